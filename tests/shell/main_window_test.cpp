/*
 * Qt Test cases for MainWindow. Each test function gets a fresh StoreRig in init(), and cleanup()
 * fails it if the rig reports problems. The tests drive the window through its actions, menus,
 * tree nodes and editor frames. They queue answers to message boxes ahead of time through the test
 * platform's messages, and they swap the file dialogs and the report viewer for lambdas. Effects
 * are checked in the store by SQL queries and dataset fields. Modal windows are handled by
 * QTimer::singleShot callbacks that run once the modal loop processes events.
 */
#include <QAction>
#include <QDir>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QSqlQuery>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include "editing/ui/modules_frame.h"
#include "editing/widget_helpers.h"
#include "export/dispatch_database.h"
#include "export/ui/export_window.h"
#include "image/image.h"
#include "link/ui/frame_log_view.h"
#include "link/ui/link_parameters_dialog.h"
#include "link/ui/port_config_dialog.h"
#include "shell/about_dialog.h"
#include "shell/main_window.h"
#include "shell/open_uspd_dialog.h"
#include "shell/report_progress_window.h"
#include "shell/upload_controller.h"
#include "support/store_rig.h"

namespace orvet {

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    // test_ points into the rig, so it stays valid only until cleanup resets rig_.
    void init() {
        rig_ = std::make_unique<testing::StoreRig>();
        test_ = &rig_->test;
    }
    void cleanup() {
        // The problems are taken before the rig is destroyed and checked after it, so the rig is
        // gone even when QVERIFY2 fails and returns.
        const QStringList problems = rig_->problems();
        rig_.reset();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    void startsWithCaptionSizeAndBlackStartPanel() {
        MainWindow form(test_->platform(), *rig_->data);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        QCOMPARE(form.windowTitle(), QStringLiteral("Конфигурирование УСПД ORVET-4410"));
        QCOMPARE(form.size(), QSize(700, 520));
        QCOMPARE(form.minimumSize(), QSize(700, 520));

        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        // A tolerance of 2 pixels allows for rounding when the window is centred.
        const QPoint offCentre = form.frameGeometry().center() - available.center();
        QVERIFY2(offCentre.manhattanLength() <= 2, "the window is centred on the desktop");

        // With no USPD open, the black start panel fills the window and the tree, splitter and
        // findings list are hidden.
        QFrame* panel = form.startPanel();
        QVERIFY(panel->isVisible());
        QVERIFY(!form.tree->isVisible());
        QVERIFY(!form.treeSplitter->isVisible());
        QVERIFY(!form.findingsList->isVisible());
        QCOMPARE(panel->palette().color(QPalette::Window), QColor(Qt::black));
        QCOMPARE(panel->frameShadow(), QFrame::Sunken);
        QCOMPARE(panel->width(), form.width());
        // The grab checks the painted pixels, not only the palette.
        const QImage shot = panel->grab().toImage();
        QCOMPARE(shot.pixelColor(shot.width() / 2, shot.height() / 2), QColor(Qt::black));
    }

    void menuCaptionsShortcutsAndInitialState() {
        MainWindow form(test_->platform(), *rig_->data);
        // Each action's caption, shortcut and starting state. Save, upload, export, report and
        // check start disabled; an empty {} means no shortcut.
        const struct {
            QAction* action;
            const char* caption;
            QKeySequence shortcut;
            bool enabled;
        } items[] = {
            {form.createAction, "Со&здать", QKeySequence("Ctrl+N"), true},
            {form.openAction, "&Открыть", QKeySequence("Ctrl+O"), true},
            {form.saveAction, "&Сохранить", QKeySequence("Ctrl+S"), false},
            {form.openImageAction, "Открыть файл конфигурации…", QKeySequence("Ctrl+U"), true},
            {form.uploadAction, "Записать в УСП&Д", QKeySequence("Ctrl+D"), false},
            {form.exportAction, "Экспорт в БД (ADO)", QKeySequence("F7"), false},
            {form.reportAction, "Отчёт о конфигурации…", {}, false},
            {form.exitAction, "&Выход", QKeySequence("Alt+F4"), true},
            {form.addInterfaceAction, "Интерфейс", {}, true},
            {form.addModuleAction, "Модуль УСО", {}, true},
            {form.addAnalogInputAction, "Аналоговый вход УСО", {}, true},
            {form.addAnalogOutputAction, "Аналоговый выход УСО", {}, true},
            {form.addCountingInputAction, "Счетный вход УСО", {}, true},
            {form.addKbhaAction, "КВНА", {}, true},
            {form.addOnboardInputAction, "Дискретный вход", {}, true},
            {form.addDiscreteInputAction, "Дискретный вход УСО", {}, true},
            {form.addOnboardOutputAction, "Дискретный выход", {}, true},
            {form.addDiscreteOutputAction, "Дискретный выход УСО", {}, true},
            {form.linkParametersAction, "Параметры связи", {}, true},
            {form.checkAction, "Проверить конфигурацию", {}, false},
            {form.frameLogAction, "Журнал обмена", {}, true},
            {form.helpAction, "Справка", {}, true},
            {form.aboutAction, "&О программе", {}, true},
        };
        for (const auto& item : items) {
            QCOMPARE(item.action->text(), QString::fromUtf8(item.caption));
            QCOMPARE(item.action->shortcut(), item.shortcut);
            QCOMPARE(item.action->isEnabled(), item.enabled);
        }
        QStringList menus;
        for (QAction* menu : form.menuBar()->actions())
            menus << menu->text();
        QCOMPARE(menus, (QStringList{"&Файл", "&Добавить", "&Параметры", "По&мощь"}));
        // The Add and Parameters menus start disabled; Help does not.
        QVERIFY(!form.addMenu->menuAction()->isEnabled());
        QVERIFY(!form.settingsMenu->menuAction()->isEnabled());
        QVERIFY(form.helpMenu->menuAction()->isEnabled());
        QCOMPARE(form.addChannelMenu->title(), QStringLiteral("Канал"));
        // The separators stand where the file menu has them.
        QStringList fileMenu;
        // Separators show as "-" and other entries by object name, so both their order and where
        // the separators stand are compared.
        for (QAction* action : form.fileMenu->actions())
            fileMenu << (action->isSeparator() ? "-" : action->objectName());
        QCOMPARE(fileMenu, (QStringList{"MCreate", "MOpen", "MSave", "MOpenFrom", "-", "MSaveTo",
                                        "-", "MExpToADO", "MSWord1", "-", "MExit"}));
    }

    void treeHasFifteenFixedNodes() {
        MainWindow form(test_->platform(), *rig_->data);
        // The double space in "Внешние  модули" is part of the expected text.
        const QStringList texts{"Параметры УСПД",
                                "Интерфейсы",
                                "Встроенные модули",
                                "Обратный вызов",
                                "Внешние  модули",
                                "Каналы",
                                "Аналоговые входы УСО",
                                "Аналоговые выходы УСО",
                                "Счетные входы УСО",
                                "КВНА",
                                "Дискретные входы",
                                "Дискретные входы УСО",
                                "Дискретные выходы",
                                "Дискретные выходы УСО",
                                "Архивы"};
        // The index in `texts` of each node's parent, with -1 for a top-level node. For example,
        // "Интерфейсы" (1) is under 0, and the entries 6 to 13 are under "Каналы" (5).
        const int parents[] = {-1, 0, 0, 0, -1, -1, 5, 5, 5, 5, 5, 5, 5, 5, -1};
        // Walking the tree in display order gives the absolute indexes.
        QList<QTreeWidgetItem*> inOrder;
        for (QTreeWidgetItemIterator it(form.tree); *it; ++it)
            inOrder << *it;
        QCOMPARE(inOrder.size(), kTreeNodeCount);
        // Casting i to TreeNode relies on the enum's values following display order, which the
        // comparison with inOrder checks.
        const auto node = [&form](int i) { return form.node(static_cast<TreeNode>(i)); };
        for (int i = 0; i < kTreeNodeCount; ++i) {
            QCOMPARE(inOrder[i], node(i));
            QCOMPARE(node(i)->text(0), texts[i]);
            QCOMPARE(node(i)->parent(), parents[i] < 0 ? nullptr : node(parents[i]));
            QVERIFY2(!node(i)->icon(0).isNull(), qPrintable(texts[i]));
            // The selected node's icon is drawn as it is, not tinted into the highlight.
            const QIcon icon = node(i)->icon(0);
            QCOMPARE(icon.pixmap(16, 16, QIcon::Selected).toImage(),
                     icon.pixmap(16, 16, QIcon::Normal).toImage());
        }
        QCOMPARE(form.node(TreeNode::Kbha)->text(0), QStringLiteral("КВНА"));
        QCOMPARE(form.node(TreeNode::Archives)->text(0), QStringLiteral("Архивы"));
    }

    // Leaving with a module pending and a value typed but not stored asks first.
    void closingAsksAboutUnsavedEdits_data() {
        // Each row gives the answer to the question, the text typed into the timeout field,
        // whether the window closes, and the stored to_answer, or -1 if no row was stored.
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("stored");  // to_answer of the stored module, -1: none
        QTest::newRow("yes stores") << Answer::Yes << "250" << true << 250;
        QTest::newRow("no drops") << Answer::No << "250" << true << -1;
        QTest::newRow("cancel stays") << Answer::Cancel << "250" << false << -1;
        // 40000 is above the field's limit of 32767: "Yes" tries to store it, the notice refuses
        // it, and the window stays open.
        QTest::newRow("yes refused stays") << Answer::Yes << "40000" << false << -1;
    }
    void closingAsksAboutUnsavedEdits() {
        QFETCH(Answer, answer);
        QFETCH(QString, typed);
        QFETCH(bool, closed);
        QFETCH(int, stored);
        auto form = testing::openedForm(*rig_, rig_->addUspd("Котельная"));
        form->selectNode(TreeNode::Modules);
        // addClick leaves a new module record in Insert; the timeout text is typed but not stored.
        form->modulesFrame->addClick();
        DBEdit* timeout = form->modulesFrame->answerTimeoutEdit;
        timeout->setFocus();
        timeout->selectAll();
        testing::typeText(timeout, typed);
        // The answer is queued before close() so that the question box gets it.
        test_->messages.expectQuestionWithCancel("Сохранить изменения?", answer);
        if (typed == "40000")
            test_->messages.expectNotice(
                "Значение «40000» недопустимо для поля «Таймаут ответа»: допустимы значения от "
                "0 до 32767");
        QCOMPARE(form->close(), closed);
        // The first box shown is the question, with the caption "Подтверждение".
        QCOMPARE(test_->messages.shown().front().caption, QStringLiteral("Подтверждение"));
        QSqlQuery query("select to_answer from SpecDevice", rig_->data->connection.database());
        QCOMPARE(query.next() ? query.value(0).toInt() : -1, stored);
        if (!closed) {
            // After Cancel or a refused Yes, the module record is still being inserted.
            QCOMPARE(rig_->data->tblSpecDevice.state(), Dataset::State::Insert);
            // Nothing pending any more: the window closes without a question.
            rig_->data->tblSpecDevice.cancel();
            QVERIFY(form->close());
        }
        // Two boxes when the value is refused (the question and the notice), otherwise one.
        QCOMPARE(test_->messages.shown().size(), size_t(typed == "40000" ? 2 : 1));
    }

    // The findings list under the work area: a double click shows the row, writing asks first,
    // a clean check hides the list.
    void checkListsFindingsAndShowsTheirRows() {
        const int uspd = rig_->addUspd("Котельная");
        QSqlQuery query(rig_->data->connection.database());
        // One interface with two modules that both have number 1, giving a finding for "Второй",
        // and an analog channel that refers to module 77, which is never inserted.
        for (const QString& sql :
             {QStringLiteral("insert into SpecInterFace (id_iface_s, port, t_iface, id_uspd) "
                             "values (10, 2, 2, %1)"),
              QStringLiteral("insert into SpecDevice (id_device, t_device, id_iface_s, "
                             "n_on_iface, fullname, id_uspd) values (20, 1, 10, 1, 'Первый', "
                             "%1), (21, 0, 10, 1, 'Второй', %1)"),
              QStringLiteral("insert into SpecAChannel (id_achannel, id_achannel_p, type_num, "
                             "id_device, name, n_channel, min_code, max_code, min_value, "
                             "max_value, emerg_val, coef_corr, act_corr, id_uspd) values (30, "
                             "0, 'G1', 77, 'Давление', 0, 0, 10, 0, 1, 0, 1, 0, %1)")}) {
            QVERIFY2(query.exec(sql.arg(uspd)), qPrintable(sql));
        }
        auto form = testing::openedForm(*rig_, uspd);
        QVERIFY(!form->findingsList->isVisible());
        // The place shows what was asked for last: the frame log, then the findings.
        form->frameLogAction->trigger();
        QVERIFY(form->frameLogView->isVisible());
        QVERIFY(!form->findingsList->isVisible());
        QVERIFY(form->checkAction->isEnabled());
        form->checkAction->trigger();
        QVERIFY(form->findingsList->isVisible());
        QVERIFY(!form->frameLogView->isVisible());
        QVERIFY(!form->frameLogAction->isChecked());
        QCOMPARE(form->findingsList->count(), 2);
        QVERIFY(form->findingsList->item(0)->text().startsWith("ошибка: модуль Второй: номер 1"));
        QVERIFY(form->findingsList->item(1)->text().startsWith("ошибка: канал G1 «Давление»"));

        const struct {
            int row;
            TreeNode node;
            Dataset* dataset;
            const char* key;
            int id;
        } rows[] = {
            {0, TreeNode::Modules, &rig_->data->tblSpecDevice, "id_device", 21},
            {1, TreeNode::AnalogInputs, &rig_->data->tblSpecAChannel, "id_achannel", 30},
        };
        for (const auto& row : rows) {
            // Selecting Archives first makes the double click itself move the selection.
            form->selectNode(TreeNode::Archives);
            QWidget* viewport = form->findingsList->viewport();
            const QRect rect =
                form->findingsList->visualItemRect(form->findingsList->item(row.row));
            QTest::mouseClick(viewport, Qt::LeftButton, {}, rect.center());
            QTest::mouseDClick(viewport, Qt::LeftButton, {}, rect.center());
            QCOMPARE(form->selectedNode(), row.node);
            // The dataset's current record moves to the row the finding names.
            QCOMPARE(row.dataset->fieldByName(QString::fromLatin1(row.key)).asInteger(), row.id);
        }

        // "Нет" leaves the connection dialog unshown.
        test_->messages.expectQuestion(MainWindow::kAskWriteWithErrors, false);
        form->uploadAction->trigger();
        QVERIFY(!form->upload->connectionDialog->isVisible());

        // Removing the duplicate module and pointing the channel at module 20 makes the check
        // clean: a notice appears and the list is hidden and emptied.
        QVERIFY(query.exec("delete from SpecDevice where id_device=21"));
        QVERIFY(query.exec("update SpecAChannel set id_device=20 where id_achannel=30"));
        test_->messages.expectNotice(MainWindow::kNoFindings);
        form->checkAction->trigger();
        QVERIFY(!form->findingsList->isVisible());
        QCOMPARE(form->findingsList->count(), 0);

        // A clean check leaves the frame log where it is; unchecking the item closes the place.
        form->frameLogAction->trigger();
        test_->messages.expectNotice(MainWindow::kNoFindings);
        form->checkAction->trigger();
        QVERIFY(form->frameLogView->isVisible());
        QVERIFY(!form->findingsList->isVisible());
        form->frameLogAction->trigger();
        QVERIFY(!form->frameLogView->isVisible());
        QVERIFY(!form->workSplitter->isVisible());
    }

    // "Открыть файл конфигурации…": the chosen image becomes a new USPD, opened as the
    // selection dialog's "OK" opens one; a file that is not an image is refused with the
    // reason and the USPD that was open stays open; a cancelled dialog does nothing.
    void openingAConfigurationFileOpensItAsANewUspd() {
        // A minimal image with one interface, one module and one analog input, with its counts set
        // to match.
        Image image;
        image.interfaces = {{.speed = 9600, .port = 1, .t_iface = 1, .data = 8, .stop = 1}};
        image.modules = {{.n_on_iface = 4, .t_device = 0, .col_achannel = 1}};
        image.analogInputs = {{.min_code = 4, .max_code = 20, .emerg_val = -1, .n_channel = 0}};
        image.setSectionCounts();
        image.header.col_amod = 1;
        image.setChannelMaxima();
        image.interfaces[0].col_device = 1;
        const QString imagePath = test_->dir() + "/Котельная.dat";
        const QString textPath = test_->dir() + "/notes.txt";
        // Writes a valid image named Котельная.dat and a text file that is not an image.
        for (const auto& [path, bytes] : {std::pair{imagePath, encodeImage(image)},
                                          std::pair{textPath, QByteArray("not an image")}}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        const int uspd = rig_->addUspd("Склад");
        auto form = testing::openedForm(*rig_, uspd);
        ConfigStore& data = *rig_->data;
        const QString opened = form->windowTitle();
        const auto uspdCount = [&] {
            QSqlQuery query("select count(*) from USPD", data.connection.database());
            return query.next() ? query.value(0).toInt() : -1;
        };

        // An empty path stands for a cancelled dialog: no new USPD and no box.
        form->chooseImageFile = [] { return QString(); };
        form->openImageAction->trigger();
        QCOMPARE(uspdCount(), 1);
        QCOMPARE(test_->messages.shown().size(), size_t(0));

        form->chooseImageFile = [&]() -> const QString& { return textPath; };
        // The refusal shows decodeImage's own error text; the USPD count, the current USPD and the
        // title stay as they were.
        test_->messages.expectNotice(decodeImage("not an image").error);
        form->openImageAction->trigger();
        QCOMPARE(uspdCount(), 1);
        QCOMPARE(data.currentUspd(), uspd);
        QCOMPARE(form->windowTitle(), opened);

        // The valid image becomes a second USPD, opened with the file name in the title.
        form->chooseImageFile = [&]() -> const QString& { return imagePath; };
        form->openImageAction->trigger();
        QCOMPARE(uspdCount(), 2);
        QVERIFY(data.currentUspd() != uspd);
        QCOMPARE(form->windowTitle(), MainWindow::kCaption + QStringLiteral(" - Котельная.dat - "));
        QVERIFY(form->tree->isVisible());
        QVERIFY(form->uploadAction->isEnabled());
        QCOMPARE(data.tblSpecDevice.recordCount(), 1);
        QCOMPARE(data.tblSpecDevice.fieldByName(u"n_on_iface").asInteger(), 4);
        QCOMPARE(data.tblSpecAChannel.recordCount(), 1);
        // The new channel refers to the new module's id.
        QCOMPARE(data.tblSpecAChannel.fieldByName(u"id_device").value(),
                 data.tblSpecDevice.fieldByName(u"id_device").value());
        // The analog inputs' module list is the new USPD's.
        QVERIFY(data.DADevice.statement().endsWith("=" + QString::number(data.currentUspd())));

        // A byte no compilation writes: the image is opened, and the byte is named.
        QByteArray odd = encodeImage(image);
        odd[26] = 7;  // the header's reserved word
        {
            QFile file(imagePath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(odd);
        }
        // decodeImage gives exactly one warning for the changed byte; the notice is the fixed text
        // plus that warning, and the image still opens as a third USPD.
        const QStringList warnings = decodeImage(odd).warnings;
        QCOMPARE(warnings.size(), 1);
        test_->messages.expectNotice(
            QStringLiteral(
                "В файле есть байты, которых программа в образ не записывает. В новом УСПД их нет: "
                "при записи в УСПД на их месте будет то, что записывает программа.\n") +
            warnings.front());
        form->openImageAction->trigger();
        QCOMPARE(uspdCount(), 3);
        QCOMPARE(data.tblSpecDevice.recordCount(), 1);
    }

    // "Отчёт о конфигурации…": the chosen file gets the open USPD's report in the format of its
    // extension and is handed to the viewer; a cancelled dialog does nothing, an unknown
    // extension and an unwritable file are refused in a box and nothing is opened.
    void reportIsWrittenAndOpened() {
        const int uspd = rig_->addUspd("Склад");
        auto form = testing::openedForm(*rig_, uspd);
        QVERIFY(form->reportAction->isEnabled());
        QList<QUrl> opened;
        // The viewer is replaced, so an opened report is only recorded here.
        form->openReport = [&](const QUrl& url) { opened.append(url); };

        form->chooseReportFile = [] { return QString(); };
        form->reportAction->trigger();
        QVERIFY(opened.isEmpty());

        // .doc is not among the known extensions: the message shows the path with native
        // separators, and no file is created.
        const QString unknown = test_->dir() + "/отчёт.doc";
        form->chooseReportFile = [&]() -> const QString& { return unknown; };
        test_->messages.expectNotice(
            QStringLiteral(
                "Формат файла «%1» не известен: отчёт пишется в файлы .odt, .pdf и .html")
                .arg(QDir::toNativeSeparators(unknown)));
        form->reportAction->trigger();
        QVERIFY(opened.isEmpty());
        QVERIFY(!QFile::exists(unknown));

        // The directory "нет" does not exist, so the write fails with the system's error text.
        const QString unwritable = test_->dir() + "/нет/отчёт.html";
        form->chooseReportFile = [&]() -> const QString& { return unwritable; };
        test_->messages.expectNotice(
            QStringLiteral("Не удалось записать отчёт в файл %1: No such file or directory")
                .arg(unwritable));
        form->reportAction->trigger();
        QVERIFY(opened.isEmpty());

        // The viewer gets the file's URL, and the HTML holds the USPD name and the CRC line.
        const QString path = test_->dir() + "/отчёт.html";
        form->chooseReportFile = [&]() -> const QString& { return path; };
        form->reportAction->trigger();
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(path)});
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(file.readAll());
        QVERIFY(html.contains("Склад"));
        QVERIFY(html.contains("CRC-16 config.dat"));
    }

    // "Отмена" in the report's progress window ends the writing: no file, no box, no viewer,
    // and a report written before stays as it was.
    void cancelledReportLeavesNoFile() {
        const int uspd = rig_->addUspd("Склад");
        QSqlQuery query(rig_->data->connection.database());
        QVERIFY(
            query.prepare("insert into SpecEmDChannel (id_dchannel, id_dchannel_p, type_num, "
                          "name, id_uspd) values (?, ?, ?, ?, ?)"));
        // 250 discrete channels give the report many rows to write.
        for (int i = 0; i < 250; ++i) {
            query.addBindValue(i + 1);
            query.addBindValue(i);
            query.addBindValue(QStringLiteral("K%1").arg(i + 1));
            query.addBindValue(QStringLiteral("Вход %1").arg(i + 1));
            query.addBindValue(uspd);
            QVERIFY(query.exec());
        }
        auto form = testing::openedForm(*rig_, uspd);
        QList<QUrl> opened;
        form->openReport = [&](const QUrl& url) { opened.append(url); };
        // Two new files and one that exists beforehand with the content "old".
        for (const char* name : {"/отчёт.pdf", "/отчёт.odt", "/старый.pdf"}) {
            const QString path = test_->dir() + QString::fromUtf8(name);
            const bool existed = QString::fromUtf8(name).contains("старый");
            if (existed) {
                QFile old(path);
                QVERIFY(old.open(QIODevice::WriteOnly));
                old.write("old");
            }
            form->chooseReportFile = [&]() -> const QString& { return path; };
            // Cancels as soon as the window first lets events through.
            QTimer::singleShot(0, form.get(), [&] {
                auto* window = form->findChild<ReportProgressWindow*>();
                QVERIFY(window);
                window->cancel();
            });
            form->reportAction->trigger();
            QVERIFY2(opened.isEmpty(), name);
            // A cancel creates no file, and the existing file keeps its old content.
            QCOMPARE(QFile::exists(path), existed);
            if (existed) {
                QFile old(path);
                QVERIFY(old.open(QIODevice::ReadOnly));
                QCOMPARE(old.readAll(), QByteArray("old"));
            }
            QVERIFY(form->findChild<ReportProgressWindow*>() == nullptr);
        }
        // No other file matching *.pdf* or *.odt* is left in the directory.
        QCOMPARE(QDir(test_->dir()).entryList({"*.pdf*", "*.odt*"}, QDir::Files),
                 QStringList{"старый.pdf"});
    }

    void selectingANodeShowsOnlyItsEditor() {
        MainWindow form(test_->platform(), *rig_->data);
        // Plain labels stand in as editors, so only their visibility is checked.
        auto* interfaces = new QLabel("interfaces");
        auto* modules = new QLabel("modules");
        form.setEditor(TreeNode::Interfaces, interfaces);
        form.setEditor(TreeNode::Modules, modules);
        form.show();
        // showUspdLayout(true) shows the tree layout without opening a USPD.
        form.showUspdLayout(true);
        QVERIFY(!form.startPanel()->isVisible());
        QVERIFY(form.tree->isVisible());

        form.selectNode(TreeNode::Interfaces);
        QVERIFY(interfaces->isVisible());
        QVERIFY(!modules->isVisible());
        form.selectNode(TreeNode::Modules);
        QVERIFY(!interfaces->isVisible());
        QVERIFY(modules->isVisible());
        // A node with no editor leaves the work area empty, even right after Modules was shown.
        for (TreeNode empty :
             {TreeNode::UspdParameters, TreeNode::Channels, TreeNode::AnalogOutputs}) {
            form.selectNode(TreeNode::Modules);
            form.selectNode(empty);
            QVERIFY2(!interfaces->isVisible() && !modules->isVisible(), "work area is empty");
        }
        // "Аналоговый выход УСО" only selects its node.
        form.selectNode(TreeNode::UspdParameters);
        form.addAnalogOutputAction->trigger();
        QCOMPARE(form.selectedNode(), std::optional{TreeNode::AnalogOutputs});

        form.selectNode(TreeNode::Modules);
        // Going back to the start panel hides the editor that was shown.
        form.showUspdLayout(false);
        QVERIFY(form.startPanel()->isVisible());
        QVERIFY(!modules->isVisible());
    }

    void linkParametersLoadedWhenFirstShown() {
        // The settings are written before the window is built. "abc" is not a number, so TOAnswer
        // falls back to 2000.
        test_->settings().writeInteger("PakLen", 512);
        test_->settings().writeString("TOAnswer", "abc");
        MainWindow form(test_->platform(), *rig_->data);
        form.show();
        QCOMPARE(form.linkSettings().PakLen, 512);
        QCOMPARE(form.linkSettings().TOAnswer, 2000);
    }

    void linkParametersDialogUpdatesTheCopiesInUse() {
        MainWindow form(test_->platform(), *rig_->data);
        form.show();
        // The timer runs once the dialog's modal loop starts: it types 100 and clicks OK, after
        // which both the copy in use and the stored setting hold 100.
        QTimer::singleShot(0, form.linkParametersDialog, [&form] {
            form.linkParametersDialog->edPakLen->setText("100");
            QTest::mouseClick(form.linkParametersDialog->OKBtn, Qt::LeftButton);
        });
        form.linkParametersAction->trigger();
        QCOMPARE(form.linkSettings().PakLen, 100);
        QCOMPARE(test_->settings().readInteger("PakLen", 0), 100);
    }

    // F7 shows the export window modally on its connection page with the stored string.
    void exportCommandShowsTheExportWindow() {
        auto form = testing::openedForm(*rig_, rig_->addUspd("Котельная"));
        const QString stored = QStringLiteral("DRIVER=SQLite3;Database=dispatch.db");
        // The string is stored before F7 so that the connection page shows it; the callback checks
        // the page and closes it with Отмена.
        test_->settings().writeString(DispatchDatabase::kConnectString, stored);
        ExportWindow* window = form->exportWindow;
        bool ran = false;
        QTimer::singleShot(0, window, [&] {
            ran = true;
            QVERIFY(window->isVisible());
            QVERIFY(window->isModal());
            QCOMPARE(window->windowTitle(), QStringLiteral("Экспорт каналов в базу данных"));
            QVERIFY(window->connectPage->isVisible());
            QCOMPARE(window->connectPage->connectionEdit->text(), stored);
            QVERIFY(!window->connectPage->nextButton->isEnabled());
            window->connectPage->cancelButton->click();
        });
        QTest::keyClick(form.get(), Qt::Key_F7);
        // `ran` proves that the checks inside the callback actually ran.
        QVERIFY(ran);
        QVERIFY(!window->isVisible());
    }

    void aboutBoxLinksLightUpUnderThePointer() {
        AboutDialog box;
        box.show();
        QLabel* email = box.emailLink();
        QCOMPARE(box.windowTitle(), QStringLiteral("О программе"));
        QCOMPARE(email->palette().color(QPalette::WindowText), QColor(0, 0, 128));
        QVERIFY(!email->font().underline());
        // Enter turns the link blue and underlines it; Leave removes the underline.
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(email, &enter);
        QCOMPARE(email->palette().color(QPalette::WindowText), QColor(Qt::blue));
        QVERIFY(email->font().underline());
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(email, &leave);
        QVERIFY(!email->font().underline());
        QCOMPARE(AboutDialog::mailUrl(),
                 QStringLiteral("mailto:") + AboutDialog::kEmail + "?subject=Support ORVET-4410");
    }

private:
    // A fresh rig for each test function, made in init() and destroyed in cleanup(); test_ points
    // into it without owning it.
    std::unique_ptr<testing::StoreRig> rig_;
    testing::TestPlatform* test_ = nullptr;
};

}  // namespace orvet

QTEST_MAIN(orvet::MainWindowTest)
#include "main_window_test.moc"
