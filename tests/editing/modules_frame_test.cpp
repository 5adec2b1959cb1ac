/*
 * Qt Test GUI tests of the module editor frame inside the main window. Before each test the rig
 * gets one USPD and two interfaces, on ports 1 and 2, posted straight into the dataset so the port
 * lists offer COM1 and COM2. A main window is then opened on that USPD with the Modules node
 * selected. Tests drive the frame as a user would and check what the panel shows for each type,
 * the retransmission settings, the name and counts, the channel-editor lists, the number edits and
 * their limits, the layout, deletion with channels, and bulk fill and copy under the progress
 * window. Expected questions and notices are registered on the rig's message recorder before the
 * action that shows them.
 */
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QSqlQuery>
#include <QTableView>
#include <QtTest>

#include "editing/ui/bulk_progress_window.h"
#include "editing/ui/icons.h"
#include "editing/ui/modules_frame.h"
#include "shell/main_window.h"
#include "store/ui/field_controls.h"
#include "support/store_rig.h"
#include "support/test_stores.h"
#include "widget_helpers.h"

namespace orvet {

using testing::chooseInList;
using testing::typeText;

class ModulesFrameTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        rig_ = std::make_unique<testing::StoreRig>();
        const int uspd = rig_->addUspd("Котельная");
        Dataset& ifaces = rig_->data->tblSpecInterFace;
        // Interfaces are added before the window opens, so its port boxes are filled from the
        // start.
        for (int port : {1, 2}) {
            ifaces.append();
            ifaces.fieldByName(u"port").setAsInteger(port);
            ifaces.post();
        }
        form_ = testing::openedForm(*rig_, uspd);
        frame_ = form_->modulesFrame;
        form_->selectNode(TreeNode::Modules);
    }
    // Any problem closeAll lists fails the test, reported one problem per line.
    void cleanup() {
        const QStringList problems = testing::closeAll(form_, rig_);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    // Adding from another node switches to Modules. The new module is pending with type 0, no port
    // and the default number, timeouts and periods.
    void addMenuGivesANewModuleOfTypeZero() {
        form_->selectNode(TreeNode::UspdParameters);
        form_->addModuleAction->trigger();
        QCOMPARE(form_->selectedNode(), std::optional{TreeNode::Modules});
        QVERIFY(frame_->isVisible());
        QCOMPARE(modules().state(), Dataset::State::Insert);
        QCOMPARE(frame_->typeBox->currentText(), QStringLiteral("Не выбран"));
        QCOMPARE(frame_->portBox->currentIndex(), -1);
        QCOMPARE(frame_->numberEdit->text(), QStringLiteral("0"));
        QCOMPARE(frame_->answerTimeoutEdit->text(), QStringLiteral("1000"));
        QCOMPARE(frame_->byteTimeoutEdit->text(), QStringLiteral("10"));
        QCOMPARE(frame_->pollPeriodEdit->text(), QStringLiteral("1000"));
        QCOMPARE(frame_->startPeriodEdit->text(), QStringLiteral("1000"));
        // Type 0: retransmission offered, poll and start periods not shown.
        QVERIFY(frame_->retransBox->isVisible());
        QVERIFY(!frame_->retransBox->isChecked());
        expectVisible({frame_->answerTimeoutEdit, frame_->byteTimeoutEdit, frame_->typeBox,
                       frame_->portBox, frame_->numberEdit},
                      true);
        expectVisible({frame_->pollPeriodLabel, frame_->pollPeriodEdit, frame_->startPeriodLabel,
                       frame_->startPeriodEdit, frame_->passwordLabel, frame_->passwordEdit,
                       frame_->modemNumberEdit},
                      false);
        expectVisible(retransmissionControls(), false);
        // A type-0 module without retransmission shows imgDev(2); the tests pair each state with
        // its own image index.
        QCOMPARE(iconAt(0), image(imgDev(2)));
    }

    // Each row is one type: whether the password edit or the modem number edit shows, and the left
    // edge and text the shared label must then take in the settings panel. The label sits at x 56
    // for a password and at x 16 for a modem number; type 5 shows neither.
    void typeDecidesThePanel_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("password");
        QTest::addColumn<bool>("modemNumber");
        QTest::addColumn<int>("labelLeft");
        QTest::addColumn<QString>("label");
        QTest::newRow("17") << "Прибор учета-1" << true << false << 56 << "Пароль:";
        QTest::newRow("19") << "Прибор учета-2" << true << false << 56 << "Пароль:";
        QTest::newRow("23") << "Модемный-1" << false << true << 16 << "Номер модема:";
        QTest::newRow("24") << "Модемный-2" << false << true << 16 << "Номер модема:";
        QTest::newRow("5") << "Счетчик-4" << false << false << 0 << "";
    }
    void typeDecidesThePanel() {
        QFETCH(QString, type);
        QFETCH(bool, password);
        QFETCH(bool, modemNumber);
        QFETCH(int, labelLeft);
        QFETCH(QString, label);
        frame_->addClick();
        // Unlike a new interface, choosing a module's type posts it at once.
        chooseInList(frame_->typeBox, type);
        QCOMPARE(modules().state(), Dataset::State::Browse);
        QCOMPARE(frame_->passwordEdit->isVisible(), password);
        QCOMPARE(frame_->modemNumberEdit->isVisible(), modemNumber);
        QCOMPARE(frame_->passwordLabel->isVisible(), password || modemNumber);
        if (password || modemNumber) {
            QCOMPARE(frame_->passwordLabel->text(), label);
            // The label's top-left corner is mapped into the settings panel, so its x is measured
            // from the panel's left edge.
            const QPoint left = frame_->passwordLabel->mapTo(frame_->settingsPanel, QPoint(0, 0));
            QCOMPARE(left.x(), labelLeft);
        }
        // Both edits share one geometry, so whichever shows fills the same place.
        QCOMPARE(frame_->passwordEdit->geometry(), frame_->modemNumberEdit->geometry());
        // Any type but 0: no retransmission, both periods shown.
        QVERIFY(!frame_->retransBox->isVisible());
        expectVisible({frame_->pollPeriodLabel, frame_->pollPeriodEdit, frame_->startPeriodLabel,
                       frame_->startPeriodEdit},
                      true);
        QCOMPARE(iconAt(0), image(imgDev(0)));

        // Going back to type 0 hides the per-type edits and the periods again and offers
        // retransmission.
        chooseInList(frame_->typeBox, "Не выбран");
        expectVisible({frame_->passwordLabel, frame_->passwordEdit, frame_->modemNumberEdit,
                       frame_->pollPeriodEdit},
                      false);
        QVERIFY(frame_->retransBox->isVisible());
    }

    void retransmissionOnlyForTypeZero() {
        frame_->addClick();
        // The click sets fl_retrans in the pending module right away, before any save.
        frame_->retransBox->click();
        QCOMPARE(field(u"fl_retrans"), 1);
        expectVisible(retransmissionControls(), true);
        chooseInList(frame_->retransPortBox, "COM2");
        frame_->retransNumberEdit->setFocus();
        typeText(frame_->retransNumberEdit, "5");
        form_->saveAction->trigger();
        QSqlQuery query("select fl_retrans, id_iface_s2, n_on_iface2 from SpecDevice", db());
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), 1);
        // The stored id_iface_s2 is the id of the COM2 interface, found by its port in the
        // interfaces dataset.
        QCOMPARE(query.value(1).toInt(), ifaceId(2));
        QCOMPARE(query.value(2).toInt(), 5);
        // The icon index changes with the retransmission state: 4 with it, 2 without.
        QCOMPARE(iconAt(0), image(imgDev(4)));
        frame_->retransBox->click();
        expectVisible(retransmissionControls(), false);
        QCOMPARE(iconAt(0), image(imgDev(2)));

        chooseInList(frame_->typeBox, "КВНА-4");
        QCOMPARE(iconAt(0), image(imgDev(3)));
        // With KBHA-4 chosen, retransmission cannot be switched on: the click leaves the box
        // unchecked and the field at 0.
        frame_->retransBox->click();
        QVERIFY(!frame_->retransBox->isChecked());
        QCOMPARE(field(u"fl_retrans"), 0);
        expectVisible(retransmissionControls(), false);
    }

    void identityFollowsTypePortAndNumber() {
        frame_->addClick();
        // With no port chosen, the name has no port part, and the type's analog-input count is
        // copied in.
        chooseInList(frame_->typeBox, "Аналог-8");
        QCOMPARE(fullname(), QStringLiteral("Аналог-8, №0"));
        QCOMPARE(field(u"col_achannel"), 8);
        chooseInList(frame_->portBox, "COM2");
        QCOMPARE(fullname(), QStringLiteral("Аналог-8, на COM2, №0"));
        QCOMPARE(frame_->listView->model()->index(0, 2).data().toString(), QStringLiteral("COM2"));

        // Typing a number stores nothing. Moving focus to the grid stores it and rebuilds the
        // name, checked in the store. The second round shows a later edit is stored the same way.
        for (const char* number : {"3", "4"}) {
            frame_->numberEdit->setFocus();
            frame_->numberEdit->selectAll();
            typeText(frame_->numberEdit, number);
            QCOMPARE(modules().state(), Dataset::State::Browse);  // typing stores nothing yet
            frame_->listView->setFocus();
            QCOMPARE(modules().state(), Dataset::State::Browse);
            QCOMPARE(stored("select fullname from SpecDevice").toString(),
                     QStringLiteral("Аналог-8, на COM2, №") + number);
        }
        // Column 3 of the grid shows the number, now 4.
        QCOMPARE(frame_->listView->model()->index(0, 3).data().toString(), QStringLiteral("4"));
    }

    void moduleIsOfferedToTheChannelEditorsAtOnce() {
        ConfigStore& data = *rig_->data;
        frame_->addClick();
        chooseInList(frame_->typeBox, "Аналог-8");
        // Choosing the type posts the module, and it is at once listed for the analog channel
        // editor under its full name.
        QCOMPARE(data.DADevice.recordCount(), 1);
        QCOMPARE(data.DADevice.fieldByName(u"fullname").asString(), QStringLiteral("Аналог-8, №0"));
        QCOMPARE(data.DDDevice.recordCount(), 0);
        // A change of type moves the module from the analog list to the digital one.
        chooseInList(frame_->typeBox, "Дискрет-16");
        QCOMPARE(data.DADevice.recordCount(), 0);
        QCOMPARE(data.DDDevice.recordCount(), 1);
    }

    void saveStoresTheOtherSettings() {
        frame_->addClick();
        chooseInList(frame_->typeBox, "Прибор учета-1");
        frame_->passwordEdit->setFocus();
        // The password field holds 8 characters, so the ninth typed character is dropped.
        typeText(frame_->passwordEdit, "пароль123");
        QCOMPARE(frame_->passwordEdit->text(), QStringLiteral("пароль12"));
        frame_->pollPeriodEdit->setFocus();
        frame_->pollPeriodEdit->selectAll();
        typeText(frame_->pollPeriodEdit, "250");
        form_->saveAction->trigger();
        QSqlQuery query("select password, t_pool from SpecDevice", db());
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral("пароль12"));
        QCOMPARE(query.value(1).toInt(), 250);
        // Column 4 of the grid shows the poll period once it is saved.
        QCOMPARE(frame_->listView->model()->index(0, 4).data().toString(), QStringLiteral("250"));

        // A value the store refuses is shown and the module keeps its period.
        rig_->test.messages.allowNotices();
        frame_->pollPeriodEdit->setFocus();
        frame_->pollPeriodEdit->selectAll();
        typeText(frame_->pollPeriodEdit, "40000");
        form_->saveAction->trigger();
        QCOMPARE(rig_->test.messages.shown().size(), size_t(1));
        QCOMPARE(stored("select t_pool from SpecDevice").toInt(), 250);
    }

    // Every number edit shows its largest value whole, takes only what its field holds while
    // typing, and names its label (with the unit) in its tool tip and in a refusal.
    void numberEditsFitAndLimitTheirValues_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<QString>("widest");
        QTest::addColumn<QString>("beyond");
        const QString time = QStringLiteral(", мс: от 0 до 32767");
        QTest::newRow("t_pool") << "DBEdit1"
                                << "t_pool"
                                << "Такт опроса"
                                << "Такт опроса" + time << "32767"
                                << "99999";
        QTest::newRow("to_answer") << "DBEdit2"
                                   << "to_answer"
                                   << "Таймаут ответа"
                                   << "Таймаут ответа" + time << "32767"
                                   << "40000";
        QTest::newRow("to_byte_receive") << "DBEdit3"
                                         << "to_byte_receive"
                                         << "Таймаут приема байта"
                                         << "Таймаут приема байта" + time << "32767"
                                         << "99999";
        QTest::newRow("t_start") << "DBEdit4"
                                 << "t_start"
                                 << "Такт старта устройства"
                                 << "Такт старта устройства" + time << "32767"
                                 << "99999";
        QTest::newRow("n_on_iface") << "devNOnIface"
                                    << "n_on_iface"
                                    << "Номер на интерфейсе"
                                    << "Номер на интерфейсе: от 0 до 65535"
                                    << "65535"
                                    << "99999";
        QTest::newRow("num_mod") << "NumMod"
                                 << "num_mod"
                                 << "Номер модема"
                                 << "Номер модема: от -32768 до 32767"
                                 << "-32768"
                                 << "40000";
    }
    void numberEditsFitAndLimitTheirValues() {
        QFETCH(QString, edit);
        QFETCH(QString, field);
        QFETCH(QString, label);
        QFETCH(QString, tip);
        QFETCH(QString, widest);
        QFETCH(QString, beyond);
        // Edits are found by object name; the test fails here if one is missing.
        auto* number = frame_->findChild<DBEdit*>(edit);
        QVERIFY(number);
        QCOMPARE(number->toolTip(), tip);
        // The widest accepted value fits the text area (2 pixels of margin on either side).
        const QRect text = number->contentsRect().marginsRemoved(number->textMargins());
        QVERIFY2(text.width() - 4 > number->fontMetrics().horizontalAdvance(widest),
                 qPrintable(QString::number(number->width())));

        frame_->addClick();
        // The modem number edit shows only for a modem type. Every other edit is tried on a
        // non-zero type, where the periods show.
        chooseInList(frame_->typeBox, edit == "NumMod" ? "Модемный-1" : "Счетчик-4");
        number->setFocus();
        number->selectAll();
        // An edit whose field cannot be negative drops the minus sign, leaving "30000".
        typeText(number, "-30000");  // a minus only where the field holds negative numbers
        const bool negative = widest.startsWith('-');
        QCOMPARE(number->text(), negative ? QStringLiteral("-30000") : QStringLiteral("30000"));
        number->selectAll();
        // One character too many is refused while typing: "327679" in a period edit stays "32767",
        // and "-327689" in the modem number stays "-32768".
        typeText(number, widest + "9");  // one digit too many is not taken
        QCOMPARE(number->text(), widest);

        // A value of the right length beyond the range is refused once, by its label.
        rig_->test.messages.allowNotices();
        const int before = modules().fieldByName(field).asInteger();
        number->selectAll();
        typeText(number, beyond);
        form_->saveAction->trigger();
        QCOMPARE(rig_->test.messages.shown().size(), size_t(1));
        const QString refusal = rig_->test.messages.shown()[0].text;
        QVERIFY2(refusal.contains("«" + label + "»") && !refusal.contains(field),
                 qPrintable(refusal));
        QCOMPARE(modules().fieldByName(field).asInteger(), before);
        QCOMPARE(number->text(), QString::number(before));
    }

    // Type 0 shows the two time-outs in one row, with no half-empty row beside them.
    void timingGroupOfTypeZeroHasOneFullRow() {
        frame_->addClick();
        QVERIFY(frame_->answerTimeoutEdit->isVisible() && frame_->byteTimeoutEdit->isVisible());
        QCOMPARE(frame_->answerTimeoutEdit->y(), frame_->byteTimeoutEdit->y());
        QCOMPARE(frame_->answerTimeoutLabel->y(), frame_->byteTimeoutLabel->y());
        chooseInList(frame_->typeBox, "Счетчик-4");
        // Lets the layout place the newly shown period widgets before their positions are read.
        QApplication::processEvents();
        QCOMPARE(frame_->pollPeriodEdit->y(), frame_->startPeriodEdit->y());
        QVERIFY(frame_->pollPeriodEdit->y() > frame_->answerTimeoutEdit->y());
    }

    // A retransmitting module given another type loses the retransmission.
    void typeOtherThanZeroClearsRetransmission() {
        frame_->addClick();
        frame_->retransBox->click();
        chooseInList(frame_->retransPortBox, "COM2");
        form_->saveAction->trigger();
        QCOMPARE(stored("select fl_retrans from SpecDevice").toInt(), 1);
        chooseInList(frame_->typeBox, "Счетчик-4");
        QCOMPARE(stored("select fl_retrans from SpecDevice").toInt(), 0);
        QVERIFY(!frame_->retransBox->isChecked());
        expectVisible(retransmissionControls(), false);
        QCOMPARE(iconAt(0), image(imgDev(0)));
    }

    // Without a module the panel takes no input; Tab leaves the grid for it.
    void panelNeedsAModuleAndTabReachesIt() {
        // With no module, the whole panel and its edits are disabled.
        QVERIFY(!frame_->settingsPanel->isEnabled());
        QVERIFY(!frame_->answerTimeoutEdit->isEnabled());
        QVERIFY(!frame_->listView->tabKeyNavigation());
        frame_->addClick();
        QVERIFY(frame_->settingsPanel->isEnabled());
        form_->saveAction->trigger();
        frame_->addClick();
        form_->saveAction->trigger();
        frame_->listView->setFocus();
        // Tab from the grid must move focus into the settings panel without moving the current
        // row.
        const int row = modules().currentRow();
        QTest::keyClick(frame_->listView, Qt::Key_Tab);
        QVERIFY2(frame_->settingsPanel->isAncestorOf(QApplication::focusWidget()),
                 qPrintable(QApplication::focusWidget()->objectName()));
        QCOMPARE(modules().currentRow(), row);
        // Each question names the module by its type; both modules are type 0. After the second
        // deletion the panel is disabled again.
        rig_->test.messages.expectQuestion("Удалить устройство?\nНе выбран", true);
        frame_->deleteClick();
        rig_->test.messages.expectQuestion("Удалить устройство?\nНе выбран", true);
        frame_->deleteClick();
        QVERIFY(!frame_->settingsPanel->isEnabled());
    }

    void deleteAsksWithTheTypeAndTakesTheChannels() {
        frame_->deleteClick();  // nothing to delete: no question
        frame_->addClick();
        chooseInList(frame_->typeBox, "Аналог-8");
        // One analog channel row is posted directly, pointing at the new module, so the deletion
        // can be seen to take it too.
        Dataset& channels = rig_->data->tblSpecAChannel;
        channels.append();
        channels.fieldByName(u"id_device").setAsInteger(field(u"id_device"));
        channels.fieldByName(u"t_device").setAsInteger(1);
        channels.post();

        frame_->listView->setFocus();
        // Declined through the Delete key, the module stays. Accepted through the menu item, it
        // goes along with its channel, in the dataset and in the store.
        rig_->test.messages.expectQuestion("Удалить устройство?\nАналог-8", false);
        QTest::keyClick(frame_->listView, Qt::Key_Delete);
        QCOMPARE(modules().recordCount(), 1);
        rig_->test.messages.expectQuestion("Удалить устройство?\nАналог-8", true);
        frame_->deleteItem->trigger();
        QCOMPARE(modules().recordCount(), 0);
        QCOMPARE(channels.recordCount(), 0);
        QCOMPARE(stored("select count(*) from SpecAChannel").toInt(), 0);
    }

    // "Добавить все каналы УСО" stores the module being edited, fills it under the progress
    // window and reports; the channel editors show the new channels.
    void fillAddsTheChannelsAndReports() {
        frame_->addClick();
        chooseInList(frame_->typeBox, "Смешанный");
        frame_->addClick();
        chooseInList(frame_->typeBox, "Не выбран");
        frame_->addClick();
        chooseInList(frame_->typeBox, "КВНА-4");
        frame_->listView->selectRow(0);
        rig_->test.messages.expectNotice("Добавлены все каналы для Смешанный");
        frame_->fillItem->trigger();
        // The progress window is hidden again once filling is done, with the bar left at its
        // maximum of 10.
        QVERIFY(!frame_->progressWindow->isVisible());
        QCOMPARE(frame_->progressWindow->progressBar->maximum(), 10);
        QCOMPARE(frame_->progressWindow->progressBar->value(), 10);
        QCOMPARE(rig_->data->tblSpecAChannel.recordCount(), 4);
        QCOMPARE(rig_->data->tblSpecDOChannel.recordCount(), 2);

        // fillAllItem fills every module. The store then has 8 analog channels and 4 KBHA
        // channels, and exactly two notices have been shown.
        rig_->test.messages.expectNotice("Добавлены все каналы всех модулей");
        frame_->fillAllItem->trigger();
        QCOMPARE(stored("select count(*) from SpecAChannel").toInt(), 8);
        QCOMPARE(stored("select count(*) from SpecKBHA").toInt(), 4);
        QCOMPARE(rig_->test.messages.shown().size(), size_t(2));
    }

    // A copy stores the module being edited first; a failure closes the progress window,
    // is shown, and leaves no copy.
    void copiesAreAllOrNothing() {
        // The typed number 3 is not yet stored when the copy starts; the copy stores it first.
        frame_->addClick();
        chooseInList(frame_->typeBox, "Счетчик-4");
        frame_->numberEdit->setFocus();
        frame_->numberEdit->selectAll();
        typeText(frame_->numberEdit, "3");
        frame_->copyMenu->actions()[1]->trigger();  // "5x", the number typed stored first
        // One module and 5 copies make 6 records, and the highest number is 3 + 5 = 8.
        QCOMPARE(modules().recordCount(), 6);
        QCOMPARE(stored("select max(n_on_iface) from SpecDevice").toInt(), 8);
        QVERIFY(!frame_->progressWindow->isVisible());

        // refuseRows adds a store rule that refuses any module inserted with number 12, with the
        // message "отказ". A 10x copy from these numbers reaches 12.
        testing::refuseRows(rig_->data->connection, "refuse", "before insert on SpecDevice",
                            "new.n_on_iface=12", "отказ");
        rig_->test.messages.allowNotices();
        frame_->copyClick(10);
        // One notice carries the store's message. Neither the store nor the dataset keeps any of
        // the 10 copies, and the progress window is closed.
        QCOMPARE(rig_->test.messages.shown().size(), size_t(1));
        QVERIFY(rig_->test.messages.shown()[0].text.contains("отказ"));
        QVERIFY(!frame_->progressWindow->isVisible());
        QCOMPARE(stored("select count(*) from SpecDevice").toInt(), 6);
        QCOMPARE(modules().recordCount(), 6);
    }

    // Each menu item is recorded as text, shortcut and enabled state; a separator is recorded as
    // "-".
    void contextMenuAndGrid() {
        QStringList items;
        for (QAction* action : frame_->contextMenu->actions()) {
            items << (action->isSeparator() ? QStringLiteral("-")
                                            : action->text() + "|" + action->shortcut().toString() +
                                                  "|" + (action->isEnabled() ? "on" : "off"));
        }
        QCOMPARE(items, (QStringList{"Добавить модуль УСО|Ins|on", "Удалить модуль УСО|Del|on",
                                     "Копировать||on", "-", "Добавить все каналы УСО||on",
                                     "Все каналы всех модулей||on"}));
        QStringList copies;
        for (QAction* action : frame_->copyMenu->actions())
            copies << action->text();
        QCOMPARE(copies, (QStringList{"1x", "5x", "10x", "50x", "100x"}));

        // Column 0 has no title: it carries the row icon and is 18 pixels wide. The grid itself
        // allows no editing.
        QTableView* grid = frame_->listView;
        QStringList titles;
        for (int column = 0; column < grid->model()->columnCount(); ++column)
            titles << grid->model()->headerData(column, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{"", "Тип", "Порт", "№ на интерфейсе", "Такт опроса (мс)"}));
        QCOMPARE(grid->columnWidth(0), 18);
        QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(frame_->settingsPanel->title(), QStringLiteral("Настройка устройства"));
    }

private:
    Dataset& modules() { return rig_->data->tblSpecDevice; }
    // Reads an integer field of the module the dataset is on.
    int field(const char16_t* name) { return modules().fieldByName(name).asInteger(); }
    QString fullname() { return modules().fieldByName(u"fullname").asString(); }
    // Finds an interface's id by its port in the interfaces dataset.
    int ifaceId(int port) {
        return rig_->data->tblSpecInterFace.lookup(u"port", port, u"id_iface_s").toInt();
    }
    QSqlDatabase db() { return rig_->data->connection.database(); }
    // Returns the first column of the first row, or a null QVariant when the query gives no row.
    QVariant stored(const QString& sql) {
        QSqlQuery query(sql, db());
        return query.next() ? query.value(0) : QVariant();
    }
    QImage iconAt(int row) {
        return image(
            frame_->listView->model()->index(row, 0).data(Qt::DecorationRole).value<QIcon>());
    }
    // Icons are compared as 16 by 16 images, since QIcon has no equality of its own.
    static QImage image(const QIcon& icon) { return icon.pixmap(16, 16).toImage(); }
    // The widgets that show only while a type-0 module retransmits.
    QList<QWidget*> retransmissionControls() {
        return {frame_->retransArrow, frame_->retransPortLabel, frame_->retransNumberLabel,
                frame_->retransPortBox, frame_->retransNumberEdit};
    }
    static void expectVisible(const QList<QWidget*>& widgets, bool visible) {
        for (QWidget* widget : widgets)
            QVERIFY2(widget->isVisible() == visible, qPrintable(widget->objectName()));
    }

    std::unique_ptr<testing::StoreRig> rig_;
    std::unique_ptr<MainWindow> form_;
    ModulesFrame* frame_ = nullptr;
};

}  // namespace orvet

QTEST_MAIN(orvet::ModulesFrameTest)
#include "modules_frame_test.moc"
