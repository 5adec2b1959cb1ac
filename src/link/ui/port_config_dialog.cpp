/*
 * A dialog for choosing the connection to the device: the direct RS232/485 line or the modem, each
 * on its own tab. On every show the two port lists are rebuilt as COM1 to COM8, each with the path
 * it maps to in the settings and a note when that path cannot be used. The controls are then set
 * from the stored settings, and shown() provides the fallback for any value that is not stored.
 * "OK" first checks the tab in use through refusal, then saves everything. An event filter on the
 * direct page shows or hides the ready-file switch.
 */
#include "link/ui/port_config_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <utility>

#include "core/conversion.h"
#include "core/texts.h"
#include "core/ui/guarded.h"
#include "serial/comm_port.h"

namespace orvet {

// The controls are created without parents; the layouts and the tab widget reparent them to the
// dialog.
PortConfigDialog::PortConfigDialog(Platform& platform, NamedPortProbe namedPorts, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      pages(new QTabWidget(this)),
      directPage(new QWidget),
      modemPage(new QWidget),
      portBox(new QComboBox),
      baudBox(new QComboBox),
      deviceEdit(new QLineEdit),
      readyImageBox(new QCheckBox(QStringLiteral("Готовый файл"))),
      phoneEdit(new QLineEdit),
      modemPortBox(new QComboBox),
      modemBaudBox(new QComboBox),
      modemDeviceEdit(new QLineEdit),
      pulseButton(new QRadioButton(QStringLiteral("импульсный"))),
      toneButton(new QRadioButton(QStringLiteral("тоновый"))),
      okButton(new QPushButton(QStringLiteral("OK"))),
      cancelButton(new QPushButton(QStringLiteral("Отмена"))),
      platform_(platform),
      namedPorts_(std::move(namedPorts)) {
    setObjectName(QStringLiteral("PortConfig"));
    setWindowTitle(QStringLiteral("Запись в УСПД ORVET-4410"));
    // The speed lists are filled once here; the port lists are rebuilt on each show, because the
    // COM mappings in the settings can change between shows.
    presetControls();
    buildDirectPage();
    buildModemPage();
    pages->addTab(directPage, QStringLiteral("RS232/485"));
    pages->addTab(modemPage, QStringLiteral("Модем"));
    buildLayout();
    connect(okButton, &QPushButton::clicked, this, &PortConfigDialog::okClick);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// What the controls show before the settings are read: the speeds listed with none chosen,
// device number 1, the ready-file switch hidden.
void PortConfigDialog::presetControls() {
    for (QComboBox* box : {baudBox, modemBaudBox}) {
        for (int rate : ConnectionSettings::baudRates())
            box->addItem(QString::number(rate));
        // Index -1 leaves no speed chosen until FormShow sets the stored one.
        box->setCurrentIndex(-1);
    }
    deviceEdit->setText(QStringLiteral("1"));
    modemDeviceEdit->setText(QStringLiteral("1"));
    // The port lists are as wide as their device paths.
    for (QComboBox* box : {portBox, modemPortBox})
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Right-to-left direction puts the check mark to the right of the text.
    readyImageBox->setLayoutDirection(Qt::RightToLeft);
    readyImageBox->setVisible(false);
}

void PortConfigDialog::buildDirectPage() {
    auto* direct = new QFormLayout(directPage);
    direct->addRow(QStringLiteral("Порт компьютера"), portBox);
    direct->addRow(QStringLiteral("Скорость (BPS)"), baudBox);
    direct->addRow(QStringLiteral("Номер устройства"), deviceEdit);
    direct->addRow(readyImageBox);
    // The filter lets eventFilter see mouse releases on the direct page.
    directPage->installEventFilter(this);
}

void PortConfigDialog::buildModemPage() {
    auto* dial = new QGroupBox(QStringLiteral("Тип набора номера"));
    auto* dialLayout = new QHBoxLayout(dial);
    dialLayout->addWidget(pulseButton);
    dialLayout->addWidget(toneButton);
    auto* dialGroup = new QButtonGroup(this);
    dialGroup->addButton(pulseButton, 0);
    dialGroup->addButton(toneButton, 1);
    // Pulse dialling is checked until FormShow sets the stored type.
    pulseButton->setChecked(true);

    auto* modem = new QFormLayout(modemPage);
    modem->addRow(QStringLiteral("Телефон"), phoneEdit);
    modem->addRow(QStringLiteral("Порт компьютера"), modemPortBox);
    modem->addRow(QStringLiteral("Скорость (BPS)"), modemBaudBox);
    modem->addRow(QStringLiteral("Номер устройства"), modemDeviceEdit);
    modem->addRow(dial);
}

// The pages over "OK" and "Отмена"; the dialog keeps the size they need.
void PortConfigDialog::buildLayout() {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    okButton->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// What stands behind a port mapping, shown after it: nothing for a device that is there.
QString PortConfigDialog::mappingNote(const QString& path) const {
    if (const auto training = namedPort(path)) {
        // The reason of a misspelt one is told by "OK"; the list stays narrow.
        return training->isEmpty() ? QStringLiteral(" (учебный УСПД)")
                                   : QStringLiteral(" (учебный УСПД задан неверно)");
    }
    // For a path with no probe answer, only its existence decides the note: an existing path gets
    // an empty note.
    return QFileInfo::exists(path) ? QString() : QStringLiteral(" (нет устройства)");
}

std::optional<QString> PortConfigDialog::namedPort(const QString& path) const {
    // Without a probe, every mapping is treated as a device path.
    return namedPorts_ ? namedPorts_(path) : std::nullopt;
}

void PortConfigDialog::fillPorts(QComboBox* box) {
    // Each COM item names the device it maps to, so a missing adapter shows before "OK".
    const int index = box->currentIndex();
    box->clear();
    // Item index n-1 is COM n; refusal relies on this when it turns the chosen index back into a
    // COM number.
    for (int n = 1; n <= 8; ++n) {
        const QString path = comPortPath(platform_.settings, n);
        // Each item reads as "COM2 — " followed by the mapped path and the note from mappingNote.
        box->addItem(QStringLiteral("COM%1 — %2%3").arg(n).arg(path, mappingNote(path)));
    }
    box->setCurrentIndex(index);
}

void PortConfigDialog::showEvent(QShowEvent* event) {
    FormShow();
    QDialog::showEvent(event);
}

void PortConfigDialog::FormShow() {
    fillPorts(portBox);
    fillPorts(modemPortBox);
    // stored() runs after the lists are refilled, so its fallback from shown() reads the restored
    // port indices.
    const ConnectionSettings c = stored();
    portBox->setCurrentIndex(c.Port);
    baudBox->setCurrentIndex(c.Baud);
    deviceEdit->setText(QString::number(c.NumDevice));
    modemPortBox->setCurrentIndex(c.ModemPort);
    modemBaudBox->setCurrentIndex(c.ModemBaud);
    modemDeviceEdit->setText(QString::number(c.ModemNumDevice));
    phoneEdit->setText(c.Phone);
    pulseButton->setChecked(c.TypeDial == ConnectionSettings::kPulseDialling);
    toneButton->setChecked(c.TypeDial == ConnectionSettings::kToneDialling);
    // The stored tab comes back, and refusal and deviceNumberText follow the tab on top.
    pages->setCurrentIndex(c.ActivePage);
}

ConnectionSettings PortConfigDialog::shown() const {
    ConnectionSettings c;
    c.Port = portBox->currentIndex();
    c.Baud = baudBox->currentIndex();
    c.ModemPort = modemPortBox->currentIndex();
    c.ModemBaud = modemBaudBox->currentIndex();
    c.Phone = phoneEdit->text();
    c.TypeDial = typeDialIndex();
    // The tab in use is part of the settings, so the next show reopens it.
    c.ActivePage = pages->currentIndex();
    return c;
}

ConnectionSettings PortConfigDialog::stored() const {
    // shown() supplies the value for every setting the store does not hold.
    return ConnectionSettings::load(platform_.settings, shown());
}

int PortConfigDialog::typeDialIndex() const {
    // The result is 0 for pulse, 1 for tone and -1 when neither button is checked.
    return pulseButton->isChecked() ? 0 : toneButton->isChecked() ? 1 : -1;
}

QString PortConfigDialog::deviceNumberText() const {
    // Tab 0 is the direct page, because the constructor adds it first.
    return pages->currentIndex() == 0 ? deviceEdit->text() : modemDeviceEdit->text();
}

QString PortConfigDialog::phone() const {
    return phoneEdit->text();
}

// The checks run in order: a port is chosen, its mapping is usable, a device number is given. The
// first one that fails decides. For example, on the modem tab with no port chosen the text is "Не
// выбран порт компьютера (Модем)." and modemPortBox gets the focus.
PortConfigDialog::Refusal PortConfigDialog::refusal() const {
    const bool direct = pages->currentIndex() == ConnectionSettings::kDirectPage;
    QComboBox* port = direct ? portBox : modemPortBox;
    QLineEdit* number = direct ? deviceEdit : modemDeviceEdit;
    const QString page = pages->tabText(pages->currentIndex());
    if (port->currentIndex() < 0)
        return {QStringLiteral("Не выбран порт компьютера (%1).").arg(page), port};
    // Index 0 is COM1, matching the order of fillPorts.
    const int comNumber = port->currentIndex() + 1;
    const QString path = comPortPath(platform_.settings, comNumber);
    // A training mapping with an empty reason is usable and needs no existing device path.
    if (const auto training = namedPort(path)) {
        if (!training->isEmpty())
            return {QStringLiteral("Порт COM%1: учебный УСПД задан неверно: %2.")
                        .arg(comNumber)
                        .arg(*training),
                    port};
    } else if (!QFileInfo::exists(path)) {
        return {
            QStringLiteral("Порт COM%1 недоступен: нет устройства %2.").arg(comNumber).arg(path),
            port};
    }
    // Text made only of spaces counts as missing. Text that is not a number is left to the
    // conversion in okClick.
    if (number->text().trimmed().isEmpty())
        return {QStringLiteral("Не указан номер устройства (%1).").arg(page), number};
    // An empty Refusal has a null control, which okClick reads as "go on".
    return {};
}

void PortConfigDialog::okClick() {
    // The line in use must be one the upload can open and address: a refusal keeps the
    // dialog open with nothing stored and the control to mend focused.
    if (const Refusal refused = refusal(); refused.control != nullptr) {
        platform_.messages.error(refused.text, texts::kError);
        // The focus goes to the control that caused the refusal, so the user can correct it at
        // once.
        refused.control->setFocus();
        return;
    }
    // Both device numbers are read before anything is stored: a refused one stores nothing.
    const bool stored = guarded(platform_.messages, [this] {
        // Both device numbers are converted, including the one on the tab not in use; an empty
        // edit is stored as 0.
        const auto number = [](QLineEdit* edit) {
            return edit->text().isEmpty() ? 0 : strToInt(edit->text());
        };
        // shown() provides every other field; only the two device numbers are replaced.
        ConnectionSettings c = shown();
        c.NumDevice = number(deviceEdit);
        c.ModemNumDevice = number(modemDeviceEdit);
        c.save(platform_.settings);
    });
    // When guarded reports a failure, the dialog stays open and nothing is accepted.
    if (stored)
        accept();
}

bool PortConfigDialog::eventFilter(QObject* watched, QEvent* event) {
    // The hidden ready-file switch: Ctrl+Shift and a click on the page show it, Ctrl+Alt
    // and a click hide it; its check mark stays for the run.
    if (watched == directPage && event->type() == QEvent::MouseButtonRelease) {
        // Only mouse-release events get here, and these carry a QMouseEvent, so the cast holds.
        const Qt::KeyboardModifiers mods = static_cast<QMouseEvent*>(event)->modifiers();
        if ((mods & Qt::ControlModifier) && (mods & Qt::ShiftModifier))
            readyImageBox->setVisible(true);
        else if ((mods & Qt::ControlModifier) && (mods & Qt::AltModifier))
            readyImageBox->setVisible(false);
    }
    // The event is passed on rather than consumed, so the page still handles the click as usual.
    return QDialog::eventFilter(watched, event);
}

}  // namespace orvet
