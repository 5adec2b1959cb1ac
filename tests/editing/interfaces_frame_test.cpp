/*
 * Qt Test GUI tests of the interfaces editor frame inside the main window. Each test gets a fresh
 * store rig with one USPD and a main window opened on it, with the Interfaces node selected.
 * Cleanup closes everything and fails the test if closeAll reports problems. Tests drive the frame
 * through its actions, keys, list choices and typed text. They then check the dataset state, the
 * grid model's cells and icons, widget visibility and the rows stored, read through SQL. Expected
 * questions are registered on the rig's message recorder before the action that asks them,
 * together with the answer to give.
 */
#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QSplitter>
#include <QSqlQuery>
#include <QTableView>
#include <QtTest>

#include "editing/ui/icons.h"
#include "editing/ui/interfaces_frame.h"
#include "editing/ui/modules_frame.h"
#include "shell/main_window.h"
#include "store/ui/dataset_table_model.h"
#include "support/store_rig.h"
#include "widget_helpers.h"

namespace orvet {

using testing::chooseInList;
using testing::typeText;

class InterfacesFrameTest : public QObject {
    Q_OBJECT
private slots:
    // A new rig per test, so no interface or USPD left by one test is seen by the next.
    void init() {
        rig_ = std::make_unique<testing::StoreRig>();
        uspd_ = rig_->addUspd("Котельная");
        form_ = testing::openedForm(*rig_, uspd_);
        frame_ = form_->interfacesFrame;
        form_->selectNode(TreeNode::Interfaces);
    }
    // closeAll takes both the window and the rig; any problem it lists fails this test, with one
    // problem per line.
    void cleanup() {
        const QStringList problems = testing::closeAll(form_, rig_);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    // Adding from another node must switch the tree to Interfaces and show the frame with the new
    // line pending.
    void addMenuGivesANewLineWithItsDefaults() {
        form_->selectNode(TreeNode::UspdParameters);
        form_->addInterfaceAction->trigger();
        QCOMPARE(form_->selectedNode(), std::optional{TreeNode::Interfaces});
        QVERIFY(frame_->isVisible());
        QCOMPARE(ifaces().state(), Dataset::State::Insert);
        QCOMPARE(cell(0, 2), QStringLiteral("Нет"));  // kind 0 has a reference row
        QCOMPARE(cell(0, 1), QString());              // port 0 has none
        QCOMPARE(frame_->typeBox->currentText(), QStringLiteral("Нет"));
        QCOMPARE(frame_->parityGroup->itemIndex(), 0);    // None
        QCOMPARE(frame_->dataBitsGroup->itemIndex(), 0);  // 8
        QCOMPARE(frame_->stopBitsGroup->itemIndex(), 0);  // 1
        QVERIFY(!frame_->dtrGroup->isVisible());
        QVERIFY(!frame_->initStringEdit->isVisible());
        QVERIFY(!frame_->initStringLabel->isVisible());

        // The DTR choice appears only once a named port is chosen; at port 0 it was hidden.
        chooseInList(frame_->portBox, "COM1");
        QVERIFY(frame_->dtrGroup->isVisible());
        QCOMPARE(frame_->dtrGroup->itemIndex(), 1);  // Disable
        // Save posts the pending line: the dataset returns to Browse and the port is in the store.
        form_->saveAction->trigger();
        QCOMPARE(ifaces().state(), Dataset::State::Browse);
        QCOMPARE(stored("select port from SpecInterFace").toInt(), 1);
    }

    // The grid is in port order, so the modem on COM1 is row 0 and RS232 on COM3 is row 1. Walking
    // rows 1, 0, 1 shows the panel and icon follow every move, not only the first one.
    void settingsFollowTheSelectedInterface() {
        addInterface("Модем", "COM1");
        addInterface("RS232", "COM3");
        form_->saveAction->trigger();
        const struct {
            int row;
            bool modem;
            bool dtr;
            int icon;
        } rows[] = {{1, false, false, 0}, {0, true, true, 2}, {1, false, false, 0}};
        for (const auto& r : rows) {
            // Column 1 is used because column 0 holds only the icon; the dataset's current row
            // must follow the grid's current index.
            frame_->listView->setCurrentIndex(frame_->listView->model()->index(r.row, 1));
            QCOMPARE(ifaces().currentRow(), r.row);
            QCOMPARE(frame_->initStringLabel->isVisible(), r.modem);
            QCOMPARE(frame_->initStringEdit->isVisible(), r.modem);
            QCOMPARE(frame_->dtrGroup->isVisible(), r.dtr);
            QCOMPARE(iconAt(r.row), image(imIface(r.icon)));
        }
        // A kind chosen for the row shows at once, before the row is stored.
        chooseInList(frame_->typeBox, "Модем");
        QCOMPARE(ifaces().state(), Dataset::State::Edit);
        QVERIFY(frame_->initStringEdit->isVisible());
        QCOMPARE(iconAt(1), image(imIface(2)));
        chooseInList(frame_->portBox, "COM1");
        QVERIFY(frame_->dtrGroup->isVisible());
    }

    void lineSettingsAreStoredBySave() {
        addInterface("Модем", "COM2");
        radio(frame_->parityGroup, "Odd")->click();
        radio(frame_->dataBitsGroup, "7")->click();
        radio(frame_->stopBitsGroup, "1.5")->click();
        frame_->initStringEdit->setFocus();
        // Types "AT&F" followed by 40 zeros, 44 characters in all. The edit keeps 40, so the store
        // gets "AT&F" and 36 zeros.
        typeText(frame_->initStringEdit, "AT&F" + QString(40, QChar('0')));
        QCOMPARE(frame_->initStringEdit->text().size(), 40);
        form_->saveAction->trigger();
        QSqlQuery query("select parity, data, stop, initstring, t_iface from SpecInterFace", db());
        QVERIFY(query.next());
        // Odd parity is stored as 2 and the modem kind as 3, as these checks fix.
        QCOMPARE(query.value(0).toInt(), 2);
        QCOMPARE(query.value(1).toInt(), 7);
        QCOMPARE(query.value(2).toDouble(), 1.5);
        QCOMPARE(query.value(3).toString(), "AT&F" + QString(36, QChar('0')));
        QCOMPARE(query.value(4).toInt(), 3);

        // Read back from the store, 1.5 stop bits is the middle choice.
        ifaces().close();
        ifaces().open();
        QCOMPARE(frame_->stopBitsGroup->itemIndex(), 1);
        QVERIFY(radio(frame_->stopBitsGroup, "1.5")->isChecked());
    }

    void deleteAsksWithThePortAndLeavesTheModules() {
        // With no interface in the list, deleteClick asks no question.
        frame_->deleteClick();  // nothing to delete: no question
        addInterface("RS485", "COM2");
        form_->saveAction->trigger();
        Dataset& modules = rig_->data->tblSpecDevice;
        // A module is attached to the interface directly through the dataset, so the module grid
        // can show the interface's port.
        modules.append();
        modules.fieldByName(u"id_iface_s")
            .setAsInteger(ifaces().fieldByName(u"id_iface_s").asInteger());
        modules.fieldByName(u"t_device").setAsInteger(1);
        modules.post();
        QCOMPARE(moduleGridPort(), QStringLiteral("COM2"));

        // moduleGridPort left the Modules node selected, so the test goes back. Focus on the list
        // lets the Delete key reach it.
        form_->selectNode(TreeNode::Interfaces);
        frame_->listView->setFocus();
        // The first question is declined and the row stays. The second, reached through the Delete
        // key, is accepted.
        rig_->test.messages.expectQuestion("Удалить интерфейс?\nCOM2", false);
        frame_->deleteItem->trigger();
        QCOMPARE(ifaces().recordCount(), 1);
        rig_->test.messages.expectQuestion("Удалить интерфейс?\nCOM2", true);
        QTest::keyClick(frame_->listView, Qt::Key_Delete);
        QCOMPARE(ifaces().recordCount(), 0);
        QCOMPARE(rig_->test.messages.shown().back().caption, QStringLiteral("Подтверждение"));

        // The module keeps its old id_iface_s, but with no interface of that id the module grid
        // shows no port and its port box selects nothing.
        QCOMPARE(stored("select count(*) from SpecDevice where id_iface_s > 0").toInt(), 1);
        QCOMPARE(moduleGridPort(), QString());
        QCOMPARE(form_->modulesFrame->portBox->currentIndex(), -1);
    }

    // Insert twice adds two lines, on COM3 and then COM1. Save leaves both stored.
    void interfacesAreListedByPort() {
        frame_->listView->setFocus();
        QTest::keyClick(frame_->listView, Qt::Key_Insert);
        chooseInList(frame_->portBox, "COM3");
        QTest::keyClick(frame_->listView, Qt::Key_Insert);
        chooseInList(frame_->portBox, "COM1");
        form_->saveAction->trigger();
        QCOMPARE(stored("select count(*) from SpecInterFace").toInt(), 2);
        // The list is in port order again as soon as the post is over, still on the posted
        // interface, and the module editor offers the ports in that order.
        QTRY_COMPARE(cell(0, 1), QStringLiteral("COM1"));
        QCOMPARE(cell(1, 1), QStringLiteral("COM3"));
        QCOMPARE(ifaces().fieldByName(u"port").asInteger(), 1);
        QCOMPARE(frame_->listView->currentIndex().row(), 0);
        QCOMPARE(frame_->portBox->currentText(), QStringLiteral("COM1"));
        QStringList offered;
        for (int item = 0; item < form_->modulesFrame->portBox->count(); ++item)
            offered << form_->modulesFrame->portBox->itemText(item);
        QCOMPARE(offered, (QStringList{"COM1", "COM3"}));
        // A changed port moves its interface, by moving to another row too.
        chooseInList(frame_->portBox, "COM5");
        frame_->listView->setCurrentIndex(frame_->listView->model()->index(1, 1));
        QTRY_COMPARE(cell(0, 1), QStringLiteral("COM3"));
        QCOMPARE(cell(1, 1), QStringLiteral("COM5"));
        QCOMPARE(ifaces().fieldByName(u"port").asInteger(), 3);

        // Read again, as when the USPD is opened after another one.
        testing::openUspd(*form_, *rig_->data, rig_->addUspd("Насосная"));
        QCOMPARE(frame_->listView->model()->rowCount(), 0);
        testing::openUspd(*form_, *rig_->data, uspd_);
        QCOMPARE(cell(0, 1), QStringLiteral("COM3"));
        QCOMPARE(cell(1, 1), QStringLiteral("COM5"));
    }

    // Without an interface the panel takes no input; the modem string takes at most its
    // field's 40 characters and says so.
    void panelNeedsAnInterfaceAndTheStringItsWidth() {
        // tabKeyNavigation off lets Tab leave the grid instead of moving between cells.
        QVERIFY(!frame_->settingsPanel->isEnabled());
        QVERIFY(!frame_->listView->tabKeyNavigation());
        addInterface("Модем", "COM2");
        QVERIFY(frame_->settingsPanel->isEnabled());
        QCOMPARE(frame_->initStringEdit->toolTip(),
                 QStringLiteral("Строка инициализации модема: не более 40 символов"));
        frame_->initStringEdit->setFocus();
        // 45 characters are typed; only the 40 the field holds are stored.
        typeText(frame_->initStringEdit, QString(45, QChar(u'Z')));
        form_->saveAction->trigger();
        QCOMPARE(stored("select initstring from SpecInterFace").toString(),
                 QString(40, QChar(u'Z')));
        rig_->test.messages.expectQuestion("Удалить интерфейс?\nCOM2", true);
        // After the only interface is deleted, the panel is disabled again.
        frame_->deleteClick();
        QVERIFY(!frame_->settingsPanel->isEnabled());
    }

    // Save on an empty list adds no empty interface or module.
    void saveOnEmptyListsStoresNothing() {
        // Save is triggered on both editor nodes with nothing pending.
        for (TreeNode node : {TreeNode::Interfaces, TreeNode::Modules}) {
            form_->selectNode(node);
            form_->saveAction->trigger();
        }
        QCOMPARE(stored("select count(*) from SpecInterFace").toInt(), 0);
        QCOMPARE(stored("select count(*) from SpecDevice").toInt(), 0);
        QCOMPARE(ifaces().state(), Dataset::State::Browse);
    }

    void contextMenuAndGrid() {
        QStringList items;
        for (QAction* action : frame_->contextMenu->actions())
            items << action->text() + "|" + action->shortcut().toString();
        QCOMPARE(items, (QStringList{"Добавить интерфейс|Ins", "Удалить интерфейс|Del"}));
        QTableView* grid = frame_->listView;
        QStringList titles;
        for (int column = 0; column < grid->model()->columnCount(); ++column)
            titles << grid->model()->headerData(column, Qt::Horizontal).toString();
        // Column 0 has no title: it carries the row icon and is 18 pixels wide.
        QCOMPARE(titles, (QStringList{"", "Порт", "Тип", "Скорость"}));
        QCOMPARE(grid->columnWidth(0), 18);
        QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(frame_->settingsPanel->title(), QStringLiteral("Настройка интерфейса"));
    }

    // Both editors keep their settings panel in the window: the grid grows at most to the
    // client height less the panel and 30 pixels, and less the list box while it shows.
    void gridHeightLeavesTheSettingsInTheWindow() {
        const struct {
            TreeNode node;
            QTableView* grid;
            QWidget* panel;
            std::function<void()> splitterMoved;
        } editors[] = {
            {TreeNode::Interfaces, frame_->listView, frame_->settingsPanel,
             [this] { frame_->limitListHeight(); }},
            {TreeNode::Modules, form_->modulesFrame->listView, form_->modulesFrame->settingsPanel,
             [this] { form_->modulesFrame->limitListHeight(); }},
        };
        for (const auto& editor : editors) {
            // The splitter holding the findings list is hidden first, so the limit checked next
            // leaves it out. processEvents lets the layout apply the new size before the check.
            form_->workSplitter->hide();
            form_->resize(700, 520);
            form_->selectNode(editor.node);
            QApplication::processEvents();
            // Recomputed at each call because the form's height and the panel's size hint change
            // between the checks.
            const auto limit = [&] {
                return form_->height() - form_->menuBar()->height() -
                       editor.panel->sizeHint().height() - 30;
            };
            QCOMPARE(editor.grid->maximumHeight(), limit());
            // The form then grows by 180 pixels in height; at least 150 of them must reach the
            // grid.
            const int smallGrid = editor.grid->height();
            form_->resize(800, 700);
            QTRY_COMPARE(editor.grid->maximumHeight(), limit());
            // The extra height goes to the grid, within its limit.
            QTRY_VERIFY(editor.grid->height() >= smallGrid + 150);
            QVERIFY(editor.grid->height() <= limit());
            form_->workSplitter->show();
            QVERIFY(form_->findingsList->isVisible());
            // Calls the frame's limitListHeight directly, as a splitter move would, so the shown
            // findings list is taken off the limit.
            editor.splitterMoved();
            QCOMPARE(editor.grid->maximumHeight(), limit() - form_->findingsList->height());
        }
    }

private:
    Dataset& ifaces() { return rig_->data->tblSpecInterFace; }
    QSqlDatabase db() { return rig_->data->connection.database(); }
    // Returns the first column of the first row, or a null QVariant when the query gives no row.
    QVariant stored(const QString& sql) {
        QSqlQuery query(sql, db());
        return query.next() ? query.value(0) : QVariant();
    }
    QString cell(int row, int column) {
        return frame_->listView->model()->index(row, column).data().toString();
    }
    QImage iconAt(int row) {
        return image(
            frame_->listView->model()->index(row, 0).data(Qt::DecorationRole).value<QIcon>());
    }
    // Icons are compared as 16 by 16 images, since QIcon has no equality of its own.
    static QImage image(const QIcon& icon) { return icon.pixmap(16, 16).toImage(); }
    // Looks through all descendant radio buttons by their text. If none matches, qFatal stops the
    // whole test run.
    static QRadioButton* radio(QWidget* group, const QString& text) {
        for (QRadioButton* button : group->findChildren<QRadioButton*>()) {
            if (button->text() == text)
                return button;
        }
        qFatal("no radio button %s", qPrintable(text));
    }
    // Adds a line, then sets its kind and then its port through the combo boxes, as a user would.
    void addInterface(const QString& kind, const QString& port) {
        frame_->addClick();
        chooseInList(frame_->typeBox, kind);
        chooseInList(frame_->portBox, port);
    }
    // Has a side effect: it selects the Modules node, so callers that go on editing interfaces
    // select Interfaces again.
    QString moduleGridPort() {
        form_->selectNode(TreeNode::Modules);
        return form_->modulesFrame->listView->model()->index(0, 2).data().toString();
    }

    std::unique_ptr<testing::StoreRig> rig_;
    std::unique_ptr<MainWindow> form_;
    InterfacesFrame* frame_ = nullptr;
    int uspd_ = 0;
};

}  // namespace orvet

QTEST_MAIN(orvet::InterfacesFrameTest)
#include "interfaces_frame_test.moc"
