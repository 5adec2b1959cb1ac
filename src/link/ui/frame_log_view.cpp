/*
 * Shows the lines of a FrameLog in a read-only text view, with buttons and context-menu actions
 * that copy or save them. It first loads the lines the log already holds, then hooks the log's
 * onLine and onCleared callbacks, and unhooks them on destruction. following_ records whether the
 * view is scrolled to the bottom. The scroll bar's handlers use it to keep the newest line in
 * view.
 */
#include "link/ui/frame_log_view.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/file_writes.h"
#include "core/message_boxes.h"
#include "core/ui/file_dialogs.h"

namespace orvet {

FrameLogView::FrameLogView(Platform& platform, FrameLog& log, QWidget* parent)
    : QWidget(parent),
      Lines(new QPlainTextEdit),
      Note(new QLabel),
      CopyButton(new QPushButton(QStringLiteral("Копировать"))),
      SaveButton(new QPushButton(QStringLiteral("Сохранить…"))),
      platform_(platform),
      log_(log) {
    setObjectName(QStringLiteral("FrameLogView"));
    Lines->setObjectName(QStringLiteral("FrameLogLines"));
    Lines->setReadOnly(true);
    Lines->setLineWrapMode(QPlainTextEdit::NoWrap);
    Lines->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The view holds no more than the log keeps: the oldest lines go first.
    Lines->setMaximumBlockCount(log.capacity());
    auto* copyAction = new QAction(CopyButton->text(), Lines);
    auto* saveAction = new QAction(SaveButton->text(), Lines);
    Lines->setContextMenuPolicy(Qt::ActionsContextMenu);
    Lines->addActions({copyAction, saveAction});

    auto* title = new QLabel(QStringLiteral("<b>%1</b>").arg(kCaption));
    auto* bar = new QHBoxLayout;
    bar->addWidget(title);
    bar->addWidget(Note, 1);
    bar->addWidget(CopyButton);
    bar->addWidget(SaveButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addLayout(bar);
    layout->addWidget(Lines, 1);

    for (const QString& line : log.lines())
        Lines->appendPlainText(line);
    showNote();
    // The callback is set only after the existing lines are loaded, so no line is shown twice.
    log_.onLine = [this](const QString& line) {
        Lines->appendPlainText(line);
        showNote();
    };
    // The newest line stays in view unless the user has scrolled back to read. The text is
    // laid out after the append, so the range grows later and is followed then.
    QScrollBar* scroll = Lines->verticalScrollBar();
    // This runs after layout, once the range has grown. It scrolls to the new maximum only if the
    // user was at the bottom before.
    connect(scroll, &QScrollBar::rangeChanged, this, [this, scroll](int, int maximum) {
        if (following_)
            scroll->setValue(maximum);
    });
    connect(scroll, &QScrollBar::valueChanged, this,
            [this, scroll](int value) { following_ = value == scroll->maximum(); });
    log_.onCleared = [this] {
        Lines->clear();
        showNote();
    };

    // save gets its path through this function. An empty result means the user cancelled.
    chooseFile = [this] {
        return chooseFileToSave(this, platform_.messages, kCaption,
                                QStringLiteral("Текстовые файлы (*.txt);;Все файлы (*)"));
    };
    connect(CopyButton, &QPushButton::clicked, this, &FrameLogView::copy);
    connect(SaveButton, &QPushButton::clicked, this, &FrameLogView::save);
    connect(copyAction, &QAction::triggered, this, &FrameLogView::copy);
    connect(saveAction, &QAction::triggered, this, &FrameLogView::save);
}

FrameLogView::~FrameLogView() {
    // The log's callbacks capture this view, so they are cleared before it is destroyed to stop
    // the log calling into freed memory.
    log_.onLine = nullptr;
    log_.onCleared = nullptr;
}

void FrameLogView::showNote() {
    Note->setText(log_.droppedNote());
}

void FrameLogView::copy() {
    QString selected = Lines->textCursor().selectedText();
    // A selection joins its lines with the paragraph separator.
    QGuiApplication::clipboard()->setText(
        selected.isEmpty() ? log_.text() : selected.replace(QChar::ParagraphSeparator, u'\n'));
}

void FrameLogView::save() {
    const QString path = chooseFile();
    if (path.isEmpty())
        return;
    // writeWholeFile returns an empty string on success. Otherwise it returns the reason, which is
    // shown together with the file's path.
    const QString reason = writeWholeFile(path, log_.text().toUtf8());
    if (reason.isEmpty())
        return;
    platform_.messages.error(QStringLiteral("Журнал не удается записать в файл «%1»: %2")
                                 .arg(QDir::toNativeSeparators(path), reason),
                             kCaption);
}

}  // namespace orvet
