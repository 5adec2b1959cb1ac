// "Записать в УСП&Д" through the windows, with the simulated USPD on a virtual line and the
// port running on the test clock.
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QtTest>

#include "core/texts.h"
#include "link/ui/frame_log_view.h"
#include "link/ui/port_config_dialog.h"
#include "link/ui/progress_window.h"
#include "shell/main_window.h"
#include "shell/upload_controller.h"
#include "sim/simulated_ports.h"
#include "sim/virtual_uspd.h"
#include "support/store_rig.h"

namespace orvet {

// Drives "Записать в УСП&Д" through MainWindow against a simulated line: a VirtualUspd or the
// training SimulatedPorts, both on the rig's test clock. Nothing happens on the line until a test
// advances that clock. Message boxes are scripted, so each question or notice a test expects must
// be declared before the action that shows it.
class UploadWindowTest : public QObject {
    Q_OBJECT
private slots:
    // Each test gets a fresh store with one USPD and opened datasets. The window is built later by
    // makeWindow or makeTrainingWindow, because the two need different line openers.
    void init() {
        rig_ = std::make_unique<testing::StoreRig>();
        previousDir_ = QDir::currentPath();
        QDir::setCurrent(rig_->test.dir());  // config.dat is written in the working folder
        rig_->addUspd(QStringLiteral("Котельная"));
        rig_->data->openDatasets();
    }
    // The window is destroyed first, ahead of the simulated line and ports it was given an opener
    // from. The working folder is restored after that.
    void cleanup() {
        form_.reset();
        uspd_.reset();
        training_.reset();
        QDir::setCurrent(previousDir_);
        // The problems are read before the rig is destroyed. They are checked only after it is
        // gone, because a failing QVERIFY returns at once and would otherwise skip the reset.
        const QStringList problems = rig_->problems();
        rig_.reset();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    // Port index 0 is COM1, and baud index 7 is the one the port later reports as 115200. Restart
    // is answered yes and clearing archives no, so the "restarted" notice follows.
    void directLineUploadsAndRestarts() {
        makeWindow({});
        auto& messages = rig_->test.messages;
        messages.expectQuestion(texts::kAskRestart, true);
        messages.expectQuestion(texts::kAskClearArchives, false);
        messages.expectNotice(texts::kRestarted);
        withDialog([this] {
            form_->upload->connectionDialog->portBox->setCurrentIndex(0);
            form_->upload->connectionDialog->baudBox->setCurrentIndex(7);
            form_->upload->connectionDialog->deviceEdit->setText("1");
        });
        QVERIFY(form_->upload->progressWindow->isVisible());
        rig_->test.clock.advance(99);
        QVERIFY(!QFileInfo::exists("config.dat"));  // the compiler starts 100 ms after "OK"
        // The hundredth millisecond runs the compiler inside advance(), so config.dat exists and
        // the compile bar is full as soon as advance() returns.
        rig_->test.clock.advance(1);
        QVERIFY(QFileInfo::exists("config.dat"));
        QCOMPARE(form_->upload->progressWindow->compileProgress->value(),
                 form_->upload->progressWindow->compileProgress->maximum());
        // Right after compiling, the TxD lamp shows activity while the port is still open.
        QCOMPARE(form_->upload->progressWindow->lamp(form_->upload->progressWindow->txdLamp),
                 int(UploadProgressWindow::Activity));
        QCOMPARE(form_->upload->port.Baud(), 115200);
        // Twenty seconds of test clock covers the whole exchange. Afterwards the device holds
        // exactly the compiled file, has restarted once, and the port and progress window are
        // closed.
        rig_->test.clock.advance(20'000);
        QCOMPARE(uspd_->device().image(), imageFile());
        QCOMPARE(uspd_->device().restarts(), 1);
        QVERIFY(!form_->upload->port.Open());
        QVERIFY(!form_->upload->progressWindow->isVisible());
        // The setting stores the combo index 7, not the rate 115200.
        QCOMPARE(rig_->test.settings().readInteger("Baud", -9), 7);
    }

    // "Журнал обмена" shows the frames of the upload as they come, and copies and saves them.
    void frameLogFollowsTheUploadAndIsCopiedAndSaved() {
        // One 'L' exchange gets a bad CRC, so the log must show the CRC error and a repeat of the
        // 'L' frame.
        sim::Options options;
        options.faults.corruptCrc['L'] = 1;
        makeWindow(options);
        // The log is opened before the upload, to show that it fills while the upload runs.
        // Opening it leaves the findings list hidden.
        form_->frameLogAction->trigger();
        FrameLogView* view = form_->frameLogView;
        QVERIFY(view->isVisible());
        QVERIFY(!form_->findingsList->isVisible());
        auto& messages = rig_->test.messages;
        // The CRC error is shown to the user as a notice. Restart is declined, so no question
        // about archives follows.
        messages.expectNotice("Ошибка CRC");
        messages.expectQuestion(texts::kAskRestart, false);
        withDialog([this] { form_->upload->connectionDialog->portBox->setCurrentIndex(0); });
        rig_->test.clock.advance(20'000);
        QCOMPARE(uspd_->device().image(), imageFile());

        const FrameLog& log = form_->upload->progressWindow->frameLog();
        QVERIFY(log.lines().size() > 4);
        // The log text ends every line with a newline, while the text view holds no trailing one;
        // hence the added '\n'.
        QCOMPARE(view->Lines->toPlainText() + '\n', log.text());
        QVERIFY(view->Lines->toPlainText().contains(
            QRegularExpression("← 'L'    6 байт \\[Ошибка CRC\\]")));
        QVERIFY(view->Lines->toPlainText().contains(
            QRegularExpression("→ 'L'    4 байт \\[повтор 1\\]")));
        QVERIFY(view->Note->text().isEmpty());

        // The button copies the whole log exactly as FrameLog renders it.
        view->CopyButton->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), log.text());
        // A selection is copied alone, one line each.
        QTextCursor cursor = view->Lines->textCursor();
        cursor.movePosition(QTextCursor::Start);
        cursor.movePosition(QTextCursor::Down, QTextCursor::KeepAnchor, 2);
        view->Lines->setTextCursor(cursor);
        view->copy();
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 log.lines()[0] + '\n' + log.lines()[1] + '\n');

        const QString saved = rig_->test.dir() + "/журнал.txt";
        // chooseFile returns a reference, so it points at a local that lives until the test ends.
        view->chooseFile = [&]() -> const QString& { return saved; };
        view->SaveButton->click();
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()), log.text());
        // A file that cannot be written is told, and nothing else changes.
        const QString unwritable = rig_->test.dir() + "/нет/журнал.txt";
        view->chooseFile = [&]() -> const QString& { return unwritable; };
        // The error message is unscripted, so notices are allowed just for save(). They are turned
        // off again so that later messages must be expected.
        messages.allowNotices();
        view->save();
        messages.allowNotices(false);
        QCOMPARE(messages.shown().back().kind, ScriptedMessageBoxes::Kind::Error);
        QVERIFY(messages.shown().back().text.startsWith(
            QStringLiteral("Журнал не удается записать в файл «%1»: ").arg(unwritable)));
        QCOMPARE(messages.shown().back().caption, FrameLogView::kCaption);

        // The next upload starts a new log.
        messages.expectQuestion(texts::kAskRestart, false);
        // The empty fill accepts the dialog with what it kept from the last "OK" (COM1). One 'L'
        // and no CRC error show that the log was cleared and that the fault happened only once.
        withDialog([] {});
        rig_->test.clock.advance(20'000);
        QCOMPARE(view->Lines->toPlainText().count("→ 'L'"), 1);
        QVERIFY(!view->Lines->toPlainText().contains("Ошибка CRC"));
    }

    // A window that stays at 0 % says why: here the link settings that cannot drive an upload.
    void progressWindowThatCannotStartSaysWhy() {
        // A packet length of 0 cannot drive an upload. The window opens, but the port is never
        // opened.
        makeWindow({});
        form_->linkSettings().PakLen = 0;
        const QString reason =
            "Длина пакета должна быть не меньше 1 байта. Запись не начата: "
            "измените параметры в окне «Параметры связи».";
        rig_->test.messages.expectNotice(reason);
        withDialog([this] { form_->upload->connectionDialog->portBox->setCurrentIndex(0); });
        // One second passes the 100 ms compile start, so the refusal has surely been reached.
        rig_->test.clock.advance(1000);
        QVERIFY(form_->upload->progressWindow->isVisible());
        QVERIFY(!form_->upload->port.Open());
        // The status line tells the user what to do, while the problem label repeats the notice.
        QCOMPARE(form_->upload->progressWindow->StatusLabel->text(),
                 "Запись не начата: нажмите «Отмена»");
        QCOMPARE(form_->upload->progressWindow->ProblemLabel->text(), reason);
        QTest::mouseClick(form_->upload->progressWindow->cancelButton, Qt::LeftButton);
        QVERIFY(!form_->upload->progressWindow->isVisible());
    }

    // With no saved settings, both port combos and the modem baud combo show no selection, both
    // device numbers default to "1", and the direct page is shown first.
    void firstUseShowsNoSelectionAndCancelLeavesThePortClosed() {
        makeWindow({});
        withDialog([this] {
            PortConfigDialog* dialog = form_->upload->connectionDialog;
            QCOMPARE(dialog->portBox->currentIndex(), -1);
            QCOMPARE(dialog->modemBaudBox->currentIndex(), -1);
            QCOMPARE(dialog->deviceEdit->text(), QStringLiteral("1"));
            QCOMPARE(dialog->modemDeviceEdit->text(), QStringLiteral("1"));
            QCOMPARE(dialog->pages->currentIndex(), 0);
            // Each port is listed with the device it maps to after " — "; makeWindow maps COM1 to
            // tty1.
            QVERIFY(dialog->portBox->itemText(0).startsWith(QStringLiteral("COM1 — ")));
            dialog->portBox->setCurrentIndex(0);
        });
        // On "OK", the chosen port is stored as 0 and the combos left unselected are stored as -1,
        // as the default of 0 shows.
        QCOMPARE(rig_->test.settings().readInteger("Port", -9), 0);
        for (const char* name : {"Baud", "ModemPort", "ModemBaud"})
            QCOMPARE(rig_->test.settings().readInteger(name, 0), -1);
        // Cancel is pressed before the clock moves. The port stays closed a second later, so the
        // pending start does not run after a cancel.
        QTest::mouseClick(form_->upload->progressWindow->cancelButton, Qt::LeftButton);
        QVERIFY(!form_->upload->progressWindow->isVisible());
        rig_->test.clock.advance(1000);
        QVERIFY(!form_->upload->port.Open());
    }

    // "OK" refuses a line the upload could not open or address, names what is wrong, stores
    // nothing and keeps the dialog open on the control to mend.
    void okRefusesAnUnusableLine_data() {
        // page is 0 for the direct line and 1 for the modem. port is the combo index (-1 for
        // none). number is the device number text. focused names the control expected to get
        // focus.
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focused");
        QTest::newRow("no port") << 0 << -1 << "1"
                                 << "Не выбран порт компьютера (RS232/485)."
                                 << "port";
        QTest::newRow("no modem port") << 1 << -1 << "1"
                                       << "Не выбран порт компьютера (Модем)."
                                       << "port";
        // Index 7 is COM8, whose device is replaced below by a path that does not exist. %1 in the
        // message stands for that path.
        QTest::newRow("device missing") << 0 << 7 << "1"
                                        << "Порт COM8 недоступен: нет устройства %1."
                                        << "port";
        QTest::newRow("empty number") << 0 << 1 << ""
                                      << "Не указан номер устройства (RS232/485)."
                                      << "number";
        // A number of only spaces counts as missing, just like an empty one.
        QTest::newRow("blank modem number") << 1 << 2 << "  "
                                            << "Не указан номер устройства (Модем)."
                                            << "number";
    }
    void okRefusesAnUnusableLine() {
        QFETCH(int, page);
        QFETCH(int, port);
        QFETCH(QString, number);
        QFETCH(QString, message);
        QFETCH(QString, focused);
        makeWindow({});
        const QString missing = rig_->test.dir() + QStringLiteral("/unplugged");
        // This runs after makeWindow, so it overrides the tty8 that makeWindow mapped to COM8.
        rig_->test.settings().writeString(QStringLiteral("COM8"), missing, QStringLiteral("Ports"));
        rig_->test.messages.expectNotice(QString(message).replace("%1", missing));
        bool stayed = false;
        QWidget* focus = nullptr;
        QWidget* expectedFocus = nullptr;
        // The upload action opens the dialog modally. A zero timer with the dialog as context
        // therefore runs inside that dialog's event loop, while trigger() has not yet returned.
        QTimer::singleShot(0, form_->upload->connectionDialog, [&] {
            PortConfigDialog* dialog = form_->upload->connectionDialog;
            dialog->pages->setCurrentIndex(page);
            (page == 0 ? dialog->portBox : dialog->modemPortBox)->setCurrentIndex(port);
            (page == 0 ? dialog->deviceEdit : dialog->modemDeviceEdit)->setText(number);
            expectedFocus =
                focused == "port"
                    ? static_cast<QWidget*>(page == 0 ? dialog->portBox : dialog->modemPortBox)
                    : (page == 0 ? dialog->deviceEdit : dialog->modemDeviceEdit);
            QTest::mouseClick(dialog->okButton, Qt::LeftButton);
            stayed = dialog->isVisible();
            focus = dialog->focusWidget();
            // Rejecting closes the dialog so that trigger() returns.
            dialog->reject();
        });
        form_->uploadAction->trigger();
        QVERIFY(stayed);
        QCOMPARE(rig_->test.messages.shown().back().caption, texts::kError);
        QCOMPARE(focus, expectedFocus);
        QVERIFY(!form_->upload->progressWindow->isVisible());
        // A default of -9 coming back means the refused "OK" wrote none of these settings.
        for (const char* name : {"Port", "NumDevice", "ModemPort", "ModemNumDevice", "ActivePage"})
            QCOMPARE(rig_->test.settings().readInteger(name, -9), -9);
    }

    // While an upload runs, "Записать в УСП&Д" waits and closing the window asks first.
    void uploadInProgressHoldsTheCommandAndTheClose() {
        makeWindow({});
        withDialog([this] { form_->upload->connectionDialog->portBox->setCurrentIndex(0); });
        QVERIFY(form_->upload->progressWindow->isVisible());
        // The command stays disabled while the upload runs.
        QVERIFY(!form_->uploadAction->isEnabled());

        // Answering no to the stop question keeps the window open and the upload running.
        rig_->test.messages.expectQuestion(MainWindow::kAskStopUpload, false);
        QVERIFY(!form_->close());
        QVERIFY(form_->upload->progressWindow->isVisible());

        // Answering yes stops the upload, closes the port and enables the command again.
        rig_->test.messages.expectQuestion(MainWindow::kAskStopUpload, true);
        QVERIFY(form_->close());
        QVERIFY(!form_->upload->progressWindow->isVisible());
        QVERIFY(!form_->upload->port.Open());
        QVERIFY(form_->uploadAction->isEnabled());
        rig_->test.clock.advance(5000);
        QVERIFY(uspd_->device().frames().empty());  // the cancel also stopped the start timer
    }

    // The device number is converted as an integer. "x1" fails with the conversion's own message,
    // and the dialog stays open.
    void nonNumericDeviceNumberKeepsTheDialogOpen() {
        makeWindow({});
        rig_->test.messages.expectNotice("'x1' is not a valid integer value");
        bool stayed = false;
        QTimer::singleShot(0, form_->upload->connectionDialog, [&] {
            form_->upload->connectionDialog->portBox->setCurrentIndex(0);
            form_->upload->connectionDialog->deviceEdit->setText("x1");
            QTest::mouseClick(form_->upload->connectionDialog->okButton, Qt::LeftButton);
            stayed = form_->upload->connectionDialog->isVisible();
            form_->upload->connectionDialog->reject();
        });
        form_->uploadAction->trigger();
        QVERIFY(stayed);
        QVERIFY(!form_->upload->progressWindow->isVisible());
    }

    // The modem raises the carrier 2000 ms after dialling, so nothing may reach the device before
    // then.
    void modemDialsToneAndWaitsForTheCarrier() {
        sim::Options options;
        options.modem = true;
        options.carrierDelayMs = 2000;
        makeWindow(options);
        rig_->test.messages.expectQuestion(texts::kAskRestart, false);
        withDialog([this] {
            PortConfigDialog* dialog = form_->upload->connectionDialog;
            dialog->pages->setCurrentIndex(1);
            dialog->phoneEdit->setText("1234");
            dialog->toneButton->setChecked(true);
            // Modem port index 2 is COM3 and modem baud index 5 is 38400, as the port reports
            // below.
            dialog->modemPortBox->setCurrentIndex(2);
            dialog->modemBaudBox->setCurrentIndex(5);
        });
        // At 1500 ms the carrier is not up yet, so the device has received no frame.
        rig_->test.clock.advance(1500);
        QCOMPARE(form_->upload->port.Baud(), 38400);
        QCOMPARE(form_->upload->port.ComNumber(), 3);
        QVERIFY(uspd_->device().frames().empty());
        rig_->test.clock.advance(30'000);
        QCOMPARE(uspd_->device().image(), imageFile());
        QVERIFY(!form_->upload->port.Open());
    }

    // The ready-file option is hidden. Ctrl+Shift+click on the direct page shows it, and
    // Ctrl+Alt+click hides it again without unchecking it.
    void readyFileSwitchAndItsUse() {
        makeWindow({});
        PortConfigDialog* dialog = form_->upload->connectionDialog;
        const auto clickPage = [dialog](Qt::KeyboardModifiers mods) {
            QTest::mouseClick(dialog->directPage, Qt::LeftButton, mods, QPoint(5, 5));
        };
        dialog->show();
        QVERIFY(!dialog->readyImageBox->isVisible());
        clickPage(Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(dialog->readyImageBox->isVisible());
        dialog->readyImageBox->setChecked(true);
        clickPage(Qt::ControlModifier | Qt::AltModifier);
        QVERIFY(!dialog->readyImageBox->isVisible());
        QVERIFY(dialog->readyImageBox->isChecked());
        dialog->hide();

        // Without a config.dat the upload stops at its 'S' frame; the window stays.
        rig_->test.messages.expectNotice(texts::kFileCannotOpen +
                                         QStringLiteral(": %1 (No such file or directory)")
                                             .arg(QDir(rig_->test.dir()).filePath("config.dat")));
        // The option stays checked, so the upload looks for an existing config.dat instead of
        // compiling one.
        withDialog([dialog] { dialog->portBox->setCurrentIndex(0); });
        rig_->test.clock.advance(5000);
        QVERIFY(form_->upload->progressWindow->isVisible());
        QVERIFY(!QFileInfo::exists("config.dat"));
        // The ready file's bar: at the short archive's end, then the connection's step.
        QCOMPARE(form_->upload->progressWindow->compileProgress->value(), 12);
        QCOMPARE(form_->upload->progressWindow->compileProgress->maximum(), 13);
        QTest::mouseClick(form_->upload->progressWindow->cancelButton, Qt::LeftButton);
        QVERIFY(!form_->upload->port.Open());

        // With one, that file goes out as it is, nothing compiled.
        const QByteArray ready(300, 'r');
        // 300 bytes of 'r' cannot come from the compiler. The device receiving them unchanged
        // shows that the file was sent without compiling.
        QFile file("config.dat");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ready);
        file.close();
        rig_->test.messages.expectQuestion(texts::kAskRestart, false);
        // The dialog keeps COM1 and the checked option from the previous "OK".
        withDialog([] {});
        rig_->test.clock.advance(10'000);
        QCOMPARE(uspd_->device().image(), ready);
    }

    // The training USPD: ports mapped to it are listed as such, and one that cannot be used
    // is refused by "OK".
    void trainingPortsAreListedAndAMisspeltOneRefused() {
        // Without the COM3 entry, the training window maps only COM1 and COM2 to the training
        // USPD.
        makeTrainingWindow();
        rig_->test.settings().writeString(QStringLiteral("COM3"), QStringLiteral("sim:fax"),
                                          QStringLiteral("Ports"));
        rig_->test.messages.expectNotice(QStringLiteral(
            "Порт COM3: учебный УСПД задан неверно: неизвестный вид «sim:fax», есть sim и "
            "sim:modem."));
        QStringList items;
        bool stayed = false;
        QTimer::singleShot(0, form_->upload->connectionDialog, [&] {
            PortConfigDialog* dialog = form_->upload->connectionDialog;
            // Both port combos list the same ports; the modem combo is read here.
            for (int i = 0; i < 3; ++i)
                items << dialog->modemPortBox->itemText(i);
            // Index 2 is COM3, whose kind "sim:fax" is unknown, so "OK" refuses it with the notice
            // above.
            dialog->portBox->setCurrentIndex(2);
            QTest::mouseClick(dialog->okButton, Qt::LeftButton);
            stayed = dialog->isVisible();
            dialog->reject();
        });
        form_->uploadAction->trigger();
        QCOMPARE(items, (QStringList{
                            "COM1 — sim (учебный УСПД)",
                            "COM2 — sim:modem drop-carrier=3 (учебный УСПД)",
                            "COM3 — sim:fax (учебный УСПД задан неверно)",
                        }));
        QVERIFY(stayed);
        QVERIFY(!form_->upload->progressWindow->isVisible());
    }

    // The direct line to the training USPD: it receives the image the compiler wrote and keeps
    // it in its own folder.
    void trainingUspdOnTheDirectLineReceivesTheCompiledImage() {
        // Both questions are answered yes, so the training USPD restarts once and clears its
        // archives.
        makeTrainingWindow();
        auto& messages = rig_->test.messages;
        messages.expectQuestion(texts::kAskRestart, true);
        messages.expectQuestion(texts::kAskClearArchives, true);
        messages.expectNotice(texts::kRestarted);
        withDialog([this] {
            form_->upload->connectionDialog->portBox->setCurrentIndex(0);
            // Baud index 3 on the direct page.
            form_->upload->connectionDialog->baudBox->setCurrentIndex(3);
            form_->upload->connectionDialog->deviceEdit->setText("1");
        });
        // Sixty seconds leaves room for the many 16-byte blocks set by makeTrainingWindow.
        rig_->test.clock.advance(60'000);
        QVERIFY(!form_->upload->progressWindow->isVisible());
        QVERIFY(!form_->upload->port.Open());
        const QByteArray compiled = imageFile();
        // With blocks of 16 bytes, more than 48 bytes means more than three blocks, so the
        // transfer really spans several of them.
        QVERIFY(compiled.size() > 48);  // more than three blocks
        // The training USPD writes what it received into its own folder, and that file must equal
        // config.dat.
        QFile kept(training_->imagePath());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), compiled);
        QCOMPARE(training_->device()->device().restarts(), 1);
        QVERIFY(training_->device()->device().archivesCleared());
    }

    // The modem path to the training USPD, which hangs up after three blocks: the dial
    // command, the carrier, and its loss ending the upload without a message.
    void trainingUspdBehindAModemLosesTheCarrierMidTransfer() {
        makeTrainingWindow();
        withDialog([this] {
            PortConfigDialog* dialog = form_->upload->connectionDialog;
            dialog->pages->setCurrentIndex(1);
            dialog->phoneEdit->setText("5551234");
            dialog->toneButton->setChecked(true);
            // Modem port index 1 is COM2, the modem that drops the carrier after three blocks.
            dialog->modemPortBox->setCurrentIndex(1);
            dialog->modemBaudBox->setCurrentIndex(3);
        });
        rig_->test.clock.advance(1000);
        sim::VirtualUspd* uspd = training_->device();
        QVERIFY(uspd != nullptr);
        // Tone dialling shows as the T after the D, followed by the number typed in.
        QCOMPARE(uspd->device().modem()->dialled(), QByteArray("DT5551234"));
        QVERIFY(uspd->device().frames().empty());
        // Before the carrier, DCD is idle while CTS already shows clear to send.
        QCOMPARE(form_->upload->progressWindow->lamp(form_->upload->progressWindow->dcdLamp),
                 int(UploadProgressWindow::Idle));
        QCOMPARE(form_->upload->progressWindow->lamp(form_->upload->progressWindow->ctsLamp),
                 int(UploadProgressWindow::ClearToSend));
        rig_->test.clock.advance(500);  // "CONNECT", then the carrier
        QVERIFY(form_->upload->port.DCD());
        QCOMPARE(form_->upload->progressWindow->lamp(form_->upload->progressWindow->dcdLamp),
                 int(UploadProgressWindow::Carrier));
        QVERIFY(form_->upload->progressWindow->isVisible());

        // The carrier drops after three 'T' frames. The port closes, the training line sees DTR
        // low, and no message is shown, as the scripted boxes confirm.
        rig_->test.clock.advance(30'000);
        QVERIFY(!form_->upload->progressWindow->isVisible());
        QVERIFY(!form_->upload->port.Open());
        QVERIFY(!uspd->line().DTR());
        QVERIFY(!uspd->device().carrier());
        // Byte 1 of each recorded frame is its command letter: the first is 'L', and exactly three
        // 'T' frames went out.
        QCOMPARE(uspd->device().frames().front().at(1), 'L');
        QCOMPARE(std::count_if(uspd->device().frames().begin(), uspd->device().frames().end(),
                               [](const QByteArray& f) { return f.at(1) == 'T'; }),
                 3);
        QVERIFY(!uspd->device().imageComplete());
        QVERIFY2(!QFileInfo::exists(training_->imagePath()), "an incomplete image is not kept");
        QVERIFY(rig_->test.messages.shown().empty());
        QVERIFY(form_->uploadAction->isEnabled());
    }

private:
    // Reads config.dat from the working folder, which init set to the test folder. A missing file
    // gives an empty array, so a comparison fails instead of the test stopping.
    static QByteArray imageFile() {
        QFile file("config.dat");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Builds the window on the virtual USPD's line opener with inline port workers, so the
    // exchange runs as the test clock is advanced. uspd_ must be set before form_, which uses its
    // line.
    void makeWindow(const sim::Options& options) {
        uspd_ = std::make_unique<sim::VirtualUspd>(rig_->test.clock, options);
        form_ = std::make_unique<MainWindow>(rig_->test.platform(), *rig_->data,
                                             uspd_->line().opener(), CommPort::Workers::Inline);
        form_->show();
        form_->uploadAction->setEnabled(true);  // as opening the USPD does
        // Every COM port maps to a device that exists; the virtual line stands behind it.
        for (int n = 1; n <= 8; ++n) {
            const QString device = rig_->test.dir() + QStringLiteral("/tty%1").arg(n);
            QFile(device).open(QIODevice::WriteOnly);
            rig_->test.settings().writeString(QStringLiteral("COM%1").arg(n), device,
                                              QStringLiteral("Ports"));
        }
    }
    // The program's ports: COM1 the training USPD on a direct line, COM2 behind a modem that
    // breaks off after three blocks, the rest devices that do not exist.
    // Blocks of 16 bytes make several of even a small image.
    void makeTrainingWindow() {
        // PakLen is written before the window is built, so the window reads 16.
        rig_->test.settings().writeInteger(QStringLiteral("PakLen"), 16);
        training_ =
            std::make_unique<sim::SimulatedPorts>(rig_->test.clock, rig_->test.dir() + "/training");
        form_ = std::make_unique<MainWindow>(rig_->test.platform(), *rig_->data,
                                             training_->opener(&PosixLine::open),
                                             CommPort::Workers::Inline);
        form_->show();
        form_->uploadAction->setEnabled(true);
        Settings& settings = rig_->test.settings();
        settings.writeString(QStringLiteral("COM1"), QStringLiteral("sim"),
                             QStringLiteral("Ports"));
        settings.writeString(QStringLiteral("COM2"), QStringLiteral("sim:modem drop-carrier=3"),
                             QStringLiteral("Ports"));
    }
    // "Записать в УСП&Д", `fill` while the connection dialog is open, then its "OK".
    void withDialog(const std::function<void()>& fill) {
        // ran shows that the dialog opened at all. stayed shows that its "OK" was refused.
        bool ran = false;
        bool stayed = false;
        QTimer::singleShot(0, form_->upload->connectionDialog, [&] {
            ran = true;
            fill();
            QTest::mouseClick(form_->upload->connectionDialog->okButton, Qt::LeftButton);
            stayed = form_->upload->connectionDialog->isVisible();
            if (stayed)
                form_->upload->connectionDialog
                    ->reject();  // a refused "OK" fails the test, not hangs it
        });
        // trigger() returns once the dialog has closed. By then an accepted "OK" has scheduled the
        // upload, which moves only when the clock is advanced.
        form_->uploadAction->trigger();
        QVERIFY(ran);
        QVERIFY(!stayed);
    }

    std::unique_ptr<testing::StoreRig> rig_;
    std::unique_ptr<sim::VirtualUspd> uspd_;
    std::unique_ptr<sim::SimulatedPorts> training_;
    std::unique_ptr<MainWindow> form_;
    QString previousDir_;
};

}  // namespace orvet

QTEST_MAIN(orvet::UploadWindowTest)
#include "upload_window_test.moc"
