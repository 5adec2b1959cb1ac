/*
 * Builds the about dialog from plain labels laid out beside the program icon. The e-mail and web
 * labels become links by filtering their mouse events: entering and leaving switch underline and
 * colour through setHovered, and a button release opens the mail or web address through
 * QDesktopServices. The store line stays hidden until setStore gets a non-empty name. Because the
 * layout fixes the dialog's size, the dialog grows and shrinks with that line.
 */
#include "shell/about_dialog.h"

#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "editing/ui/icons.h"
#include "orvet_version.h"

namespace orvet {

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      email_(new QLabel(kEmail, this)),
      web_(new QLabel(kWeb, this)),
      store_(new QLabel(this)) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("О программе"));

    auto* icon = new QLabel(this);
    icon->setPixmap(programIcon().pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop);

    auto* name = new QLabel(QStringLiteral("Конфигуратор УСПД ORVET-4410"), this);
    QFont bold = name->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    name->setFont(bold);

    auto* text = new QVBoxLayout;
    text->addWidget(name);
    text->addWidget(new QLabel(versionText(), this));
    text->addWidget(new QLabel(QStringLiteral("Разработка и поддержка: Зоремакс"), this));
    // Both links get this dialog as their event filter. setHovered(false) gives them their resting
    // look before the first hover.
    for (QLabel* link : {email_, web_}) {
        link->setCursor(Qt::PointingHandCursor);
        link->installEventFilter(this);
        setHovered(link, false);
        text->addWidget(link);
    }
    // The path can be selected and copied: the user looks for the file to keep a copy of it.
    store_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Hidden until setStore is given a non-empty name.
    store_->hide();
    text->addSpacing(6);
    text->addWidget(store_);

    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addSpacing(12);
    top->addLayout(text);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    // The dialog takes its layout's size hint and cannot be resized, so showing or hiding the
    // store line resizes it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString AboutDialog::versionText() {
    const QString revision = QStringLiteral(ORVET_REVISION);
    QString text = QStringLiteral("Версия ") + QStringLiteral(ORVET_VERSION);
    // Without a revision the text holds only the version.
    if (!revision.isEmpty())
        text += QStringLiteral(", сборка ") + revision;
    return text;
}

void AboutDialog::setStore(const QString& shown) {
    store_->setText(QStringLiteral("База конфигурации: ") + shown);
    // The text is set even for an empty name; the label is hidden then.
    store_->setVisible(!shown.isEmpty());
}

QString AboutDialog::mailUrl() {
    // The support subject is passed as the mailto query, so the mail program fills it in.
    return QStringLiteral("mailto:") + kEmail + QStringLiteral("?subject=Support ORVET-4410");
}

void AboutDialog::setHovered(QLabel* link, bool hovered) {
    QFont font = link->font();
    font.setUnderline(hovered);
    link->setFont(font);
    QPalette palette = link->palette();
    // Bright blue while hovered, dark blue (0, 0, 128) otherwise.
    palette.setColor(QPalette::WindowText, hovered ? QColor(Qt::blue) : QColor(0, 0, 128));
    link->setPalette(palette);
}

bool AboutDialog::eventFilter(QObject* watched, QEvent* event) {
    // qobject_cast gives null for anything that is not a label, which matches neither link and
    // goes straight to the base filter.
    auto* link = qobject_cast<QLabel*>(watched);
    if (link == email_ || link == web_) {
        switch (event->type()) {
            case QEvent::Enter:
                setHovered(link, true);
                break;
            case QEvent::Leave:
                setHovered(link, false);
                break;
            case QEvent::MouseButtonRelease:
                // The release is consumed here. Enter and Leave only restyle the link and still
                // reach the base filter.
                QDesktopServices::openUrl(QUrl(link == email_ ? mailUrl() : kWeb));
                return true;
            default:
                break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace orvet
