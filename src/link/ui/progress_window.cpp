/*
 * Shows the upload's progress and wraps its question boxes. WithdrawableDecisions passes each
 * question or notice to MessageBoxDecisions while counting the open boxes, and notes which boxes
 * were on screen before the first one; withdraw then closes only the boxes opened since.
 * UploadProgressWindow owns the upload session and serves as both its view and the compiler's
 * progress sink. start() shows the window and arms the start timer, whose handler compiles the
 * image and opens the line. The lamp timer polls DCD and CTS while the window is shown, and
 * "Отмена" stops the timer and the session and hides the window.
 */
#include "link/ui/progress_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

#include "core/ui/guarded.h"
#include "link/ui/port_config_dialog.h"
#include "serial/comm_port.h"

namespace orvet {
namespace {

// The four 8×8 lamp images: idle, carrier, clear to send, activity.
QPixmap lampImage(int index) {
    // The colours are indexed by the Lamp values: dark grey for Idle, green for Carrier, yellow
    // for ClearToSend and red for Activity.
    static const QColor colours[] = {QColor(0x40, 0x40, 0x40), QColor(0x20, 0xc0, 0x20),
                                     QColor(0xe0, 0xc0, 0x20), QColor(0xe0, 0x30, 0x30)};
    QPixmap pixmap(8, 8);
    // The transparent fill lets the window background show outside the circle.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::black);
    p.setBrush(colours[index]);
    // A rectangle from 0.5 to 7.5 puts the one-pixel outline on pixel centres, so the circle fits
    // the 8×8 image.
    p.drawEllipse(QRectF(0.5, 0.5, 7, 7));
    return pixmap;
}

}  // namespace

namespace {

// The message boxes on screen now.
QList<QPointer<QMessageBox>> visibleBoxes() {
    QList<QPointer<QMessageBox>> shown;
    // Only visible top-level message boxes are collected. QPointer lets a box that is later
    // deleted read as null instead of pointing at freed memory.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            shown << box;
    }
    return shown;
}

}  // namespace

bool WithdrawableDecisions::track(const std::function<bool()>& show) {
    // The boxes that appear while the outermost one is open are the exchange's: its boxes
    // are modal, so nobody else opens one meanwhile but the exchange itself.
    if (open_++ == 0)
        before_ = visibleBoxes();
    // The count drops again even if `show` throws. With nested calls, for example a notice inside
    // an open question, only the outermost call (0 to 1) takes the snapshot.
    const auto closed = qScopeGuard([this] { --open_; });
    return show();
}

bool WithdrawableDecisions::acceptFirmware(int major, int minor) {
    return track([&] { return boxes_.acceptFirmware(major, minor); });
}

bool WithdrawableDecisions::restartDevice() {
    return track([this] { return boxes_.restartDevice(); });
}

bool WithdrawableDecisions::clearArchives() {
    return track([this] { return boxes_.clearArchives(); });
}

void WithdrawableDecisions::notice(const std::function<void()>& show) {
    track([&] {
        show();
        // The notice has no answer; false is returned only to fit track's signature.
        return false;
    });
}

void WithdrawableDecisions::withdraw() {
    // When none of the exchange's boxes is open, nothing is closed, so boxes opened by others stay
    // on screen.
    if (open_ == 0)
        return;
    for (const QPointer<QMessageBox>& box : visibleBoxes()) {
        // done(No) ends the box's modal loop, so the question waiting on it returns its "No"
        // answer.
        if (!before_.contains(box))
            box->done(QMessageBox::No);
    }
}

// decisions_ and frameLog_ are declared before session_, so both exist before the session is built
// from them, and frameLog_ is destroyed after it.
UploadProgressWindow::UploadProgressWindow(Platform& platform, ConfigStore& configStore,
                                           PortConfigDialog& config, CommPort& port,
                                           const LinkSettings& link, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint),
      compileProgress(new QProgressBar),
      uploadProgress(new QProgressBar),
      dcdLamp(new QLabel),
      ctsLamp(new QLabel),
      rxdLamp(new QLabel),
      txdLamp(new QLabel),
      StatusLabel(new QLabel),
      ProblemLabel(new QLabel),
      cancelButton(new QPushButton(QStringLiteral("Отмена"))),
      platform_(platform),
      data_(configStore),
      config_(config),
      port_(port),
      decisions_(platform.messages),
      session_(platform, port, link, *this, decisions_),
      startTimer(platform.clock, 100, false),
      lampTimer(platform.clock, 500, true) {
    setObjectName(QStringLiteral("Prgrs"));
    setWindowTitle(QStringLiteral("Запись конфигурации в УСПД ORVET-4410"));
    // The window is non-modal, so start() returns right after show and the upload starts from the
    // timer.
    setModal(false);

    auto* group1 = new QGroupBox(QStringLiteral("Формирование описателей"));
    (new QVBoxLayout(group1))->addWidget(compileProgress);
    auto* group2 = new QGroupBox(QStringLiteral("Загрузка конфигурации"));
    (new QVBoxLayout(group2))->addWidget(uploadProgress);

    auto* lamps = new QHBoxLayout;
    const std::pair<QLabel*, const char*> named[] = {
        {dcdLamp, "DCD"}, {ctsLamp, "CTS"}, {rxdLamp, "RXD"}, {txdLamp, "TXD"}};
    for (const auto& [image, text] : named) {
        lamps->addWidget(image);
        lamps->addWidget(new QLabel(QString::fromLatin1(text)));
        lamps->addSpacing(8);
        setLamp(image, Idle);
    }
    lamps->addStretch();
    lamps->addWidget(cancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group1);
    layout->addWidget(group2);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    ProblemLabel->setObjectName(QStringLiteral("ProblemLabel"));
    ProblemLabel->setStyleSheet(QStringLiteral("color: #b00000"));
    // The lines keep room for what they usually say (one line of waiting, two of a problem
    // with its repeat count), so that the window does not jump with every repeat.
    for (QLabel* line : {StatusLabel, ProblemLabel}) {
        line->setWordWrap(true);
        line->setFixedWidth(340);
        line->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Room is kept for one line in the status label and two in the problem label, measured in
        // the font's line spacing.
        line->setMinimumHeight(line->fontMetrics().lineSpacing() * (line == StatusLabel ? 1 : 2));
        layout->addWidget(line);
    }
    layout->addLayout(lamps);
    setMinimumWidth(360);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The device number is the field of the page in use, read again for every frame.
    session_.exchange().setDeviceNumberSource([&config] { return config.deviceNumberText(); });
    // The exchange writes its frames into the window's own log, which outlives the session.
    session_.exchange().setFrameTrace(&frameLog_);
    startTimer.setOnTimer([this] { startUpload(); });
    lampTimer.setOnTimer([this] { scanLamps(); });
    connect(cancelButton, &QPushButton::clicked, this, &UploadProgressWindow::cancelClick);
}

void UploadProgressWindow::setLamp(QLabel* lamp, Lamp image) {
    lamp->setPixmap(lampImage(image));
    // The index is kept as a property, so lamp() can read the state back without comparing images.
    lamp->setProperty("lamp", int(image));
}

int UploadProgressWindow::lamp(QLabel* lamp) const {
    // A label that never had a lamp set reads as 0, which is Idle.
    return lamp->property("lamp").toInt();
}

void UploadProgressWindow::start() {
    show();
    startTimer.setEnabled(true);
}

void UploadProgressWindow::showEvent(QShowEvent* event) {
    for (QLabel* image : {dcdLamp, ctsLamp, rxdLamp, txdLamp})
        setLamp(image, Idle);
    compileProgress->setValue(0);
    uploadProgress->setValue(0);
    StatusLabel->clear();
    ProblemLabel->clear();
    // While the window is shown, the lamps are polled every 100 ms instead of the 500 ms set in
    // the constructor.
    lampTimer.setInterval(100);
    lampTimer.setEnabled(true);
    QDialog::showEvent(event);
}

void UploadProgressWindow::scanLamps() {
    if (!isVisible())
        return;
    // Only DCD and CTS are polled here; the session turns RXD and TXD on and off through the light
    // and dim calls.
    setLamp(dcdLamp, port_.DCD() ? Carrier : Idle);
    setLamp(ctsLamp, port_.CTS() ? ClearToSend : Idle);
}

void UploadProgressWindow::startUpload() {
    // The handler disables its own timer first, so each start() runs the upload once.
    startTimer.setEnabled(false);
    showWaiting(QStringLiteral("Формирование описателей"));
    bool opened = false;
    const bool ran = guarded(platform_.messages, [&] {
        // A false return leaves `opened` false while `ran` is true, so the problem line shows
        // session_.failure(). An exception caught by guarded leaves `ran` false and shows
        // "Описатели не сформированы".
        if (!session_.prepareImage(data_, config_.readyImageBox->isChecked(), *this))
            return;
        opened = session_.open(LineChoice::fromConnection(config_.stored(), config_.phone()));
        step();  // the connection set-up is the bar's last stage
    });
    // A window that stays at 0 % says why, until "Отмена".
    if (!opened) {
        showWaiting(QStringLiteral("Запись не начата: нажмите «Отмена»"));
        showProblem(ran ? session_.failure() : QStringLiteral("Описатели не сформированы"));
    }
}

void UploadProgressWindow::cancelClick() {
    // A cancel before the start timer has run also stops the compilation and the upload.
    startTimer.setEnabled(false);
    // The session is stopped before the window hides, so no further progress reaches a hidden
    // window.
    session_.cancel();
    hide();
}

void UploadProgressWindow::setBlockCount(int count) {
    uploadProgress->setMaximum(count);
}

void UploadProgressWindow::stepBlock() {
    // Each block moves the bar one step towards the maximum set by setBlockCount.
    uploadProgress->setValue(uploadProgress->value() + 1);
}

void UploadProgressWindow::transferEnded() {
    // The parent is activated because this window stays on top. The bars are reset here as well as
    // in showEvent, so a hidden window never keeps a stale position.
    lampTimer.setEnabled(false);
    hide();
    if (parentWidget())
        parentWidget()->activateWindow();
    compileProgress->setValue(0);
    uploadProgress->setValue(0);
}

void UploadProgressWindow::showWaiting(const QString& text) {
    StatusLabel->setText(text);
}

void UploadProgressWindow::tell(const Notice& notice) {
    platform_.messages.showNotice(notice);
}

void UploadProgressWindow::showProblem(const QString& text) {
    ProblemLabel->setText(text);
}

void UploadProgressWindow::setMax(int max) {
    compileProgress->setMaximum(max);
}

void UploadProgressWindow::setPosition(int position) {
    compileProgress->setValue(position);
}

void UploadProgressWindow::step() {
    // Each compile step, and the connection set-up in startUpload, moves the first bar by one.
    compileProgress->setValue(compileProgress->value() + 1);
}

}  // namespace orvet
