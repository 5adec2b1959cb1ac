/*
 * Qt Test cases for the dialog that creates, opens, deletes and clones USPDs, and for what opening
 * a USPD does to the main window. Each test gets a fresh StoreRig and MainWindow from init and
 * drives the dialog inside a whileOpen callback, which receives the action that shows it. Results
 * are checked through the dialog's widgets, the rig's datasets and plain SQL counts on the rig's
 * database connection. The private helpers seed USPD, interface and module rows straight through
 * the datasets, without the dialog. cleanup fails any test that left problems recorded in the rig.
 */
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtTest>
#include <functional>

#include "editing/ui/channel_frames.h"
#include "editing/widget_helpers.h"
#include "shell/main_window.h"
#include "shell/open_uspd_dialog.h"
#include "store/ui/field_controls.h"
#include "support/store_rig.h"

namespace orvet {

using testing::cellEditor;
using testing::typeText;

class OpenUspdTest : public QObject {
    Q_OBJECT
private slots:
    // A new rig and window for every test keeps rows and focus from leaking between tests; waiting
    // for exposure lets later key clicks and focus changes reach a shown window.
    void init() {
        rig_ = std::make_unique<testing::StoreRig>();
        form_ = std::make_unique<MainWindow>(rig_->test.platform(), *rig_->data);
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }
    // The window is destroyed before the problems are read, so anything reported while it tears
    // down is included; the list is copied out because the rig is gone by the time QVERIFY2 runs.
    void cleanup() {
        form_.reset();
        const QStringList problems = rig_->problems();
        rig_.reset();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    // Create path: Insert in the empty grid starts one pending row (state Insert), and OK stores
    // and opens it, so the title carries the default name with an empty enterprise after the last
    // dash.
    void addingAUspdAndPressingOkOpensIt() {
        OpenUspdDialog* dialog = form_->openUspdDialog;
        whileOpen(form_->createAction, [&] {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Создать УСПД"));
            QCOMPARE(dialog->width(), 369);
            QVERIFY(dialog->cloneItem->isEnabled());
            QCOMPARE(dialog->cloneItem->text(), QStringLiteral("Клонировать УСПД"));
            // Without an active dialog window the focus change and the Insert key would not reach
            // the grid.
            QApplication::setActiveWindow(dialog);
            dialog->uspdList->setFocus();
            QTest::keyClick(dialog->uspdList, Qt::Key_Insert);
            QCOMPARE(uspd().rowCount(), 1);
            QCOMPARE(uspd().state(), Dataset::State::Insert);
            // The click takes the focus off the grid, which stores the pending row.
            QTest::mouseClick(dialog->okButton, Qt::LeftButton);
        });
        // These checks run after the callback, when the dialog has closed and the new USPD is
        // open.
        QCOMPARE(storedCount("USPD"), 1);
        QCOMPARE(form_->windowTitle(),
                 QStringLiteral("Конфигурирование УСПД ORVET-4410 - УСПД - "));
        QVERIFY(form_->tree->isVisible());
        QVERIFY(!form_->startPanel()->isVisible());
        // Each action is checked on its own, with its text as the failure message, so a failure
        // names the disabled item.
        for (QAction* item :
             {form_->saveAction, form_->uploadAction, form_->exportAction, form_->checkAction,
              form_->addMenu->menuAction(), form_->settingsMenu->menuAction()}) {
            QVERIFY2(item->isEnabled(), qPrintable(item->text()));
        }
        QCOMPARE(form_->focusWidget(), form_->tree);
        // Opening ran the default-row reactions for the new USPD.
        QCOMPARE(storedCount("Headline"), 1);
    }

    // OK with no row chosen leaves the window in its start state: no stored USPD, start panel
    // shown, tree hidden, save disabled and the bare caption.
    void okOnAnEmptyListCreatesNothing() {
        whileOpen(form_->openAction, [&] {
            QCOMPARE(form_->openUspdDialog->windowTitle(), QStringLiteral("Открыть УСПД"));
            form_->openUspdDialog->uspdList->setFocus();
            QTest::mouseClick(form_->openUspdDialog->okButton, Qt::LeftButton);
        });
        QCOMPARE(storedCount("USPD"), 0);
        QVERIFY(form_->startPanel()->isVisible());
        QVERIFY(!form_->tree->isVisible());
        QVERIFY(!form_->saveAction->isEnabled());
        QCOMPARE(form_->windowTitle(), MainWindow::kCaption);
    }

    // Escape on a fresh row discards it (0 rows). Enter in a cell editor posts the row (Browse, 1
    // stored). Escape inside an editor drops only the pending row, leaving 1 and the dialog open.
    void enterPostsAndEscapeDrops() {
        OpenUspdDialog* dialog = form_->openUspdDialog;
        whileOpen(form_->openAction, [&] {
            QTableView* grid = dialog->uspdList;
            grid->setFocus();
            dialog->addItem->trigger();
            QTest::keyClick(grid, Qt::Key_Escape);
            QCOMPARE(uspd().rowCount(), 0);

            dialog->addItem->trigger();
            // Typing into the enterprise cell, then Enter in the cell editor.
            QApplication::setActiveWindow(dialog);
            grid->setFocus();
            // Column 1 holds the enterprise; column 0 holds the name.
            grid->setCurrentIndex(grid->model()->index(0, 1));
            QTest::keyClick(grid, Qt::Key_F2);
            QLineEdit* editor = cellEditor(grid);
            QVERIFY(editor);
            typeText(editor, "ТЭЦ-2");
            QTest::keyClick(editor, Qt::Key_Return);
            QCOMPARE(uspd().state(), Dataset::State::Browse);
            QCOMPARE(storedCount("USPD"), 1);

            // Escape inside a cell editor drops the whole pending row.
            dialog->addItem->trigger();
            // Row 1 is the newly added pending row, below the stored row at 0.
            grid->setCurrentIndex(grid->model()->index(1, 0));
            QTest::keyClick(grid, Qt::Key_F2);
            QLineEdit* nameEditor = cellEditor(grid);
            QVERIFY(nameEditor);
            typeText(nameEditor, "x");
            QTest::keyClick(nameEditor, Qt::Key_Escape);
            QCOMPARE(uspd().rowCount(), 1);
            QVERIFY(dialog->isVisible());
            // Rejecting closes the dialog without OK, so the row posted earlier stays stored but
            // nothing opens.
            dialog->reject();
        });
        QVERIFY2(!form_->tree->isVisible(), "closing without OK opens nothing");
        // The stored row keeps the default name "УСПД" with the typed enterprise, showing that
        // only the enterprise cell was edited.
        QSqlQuery query("select uspd_name, enterprise from USPD", db());
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral("УСПД"));
        QCOMPARE(query.value(1).toString(), QStringLiteral("ТЭЦ-2"));
    }

    // Without a mouse: Tab leaves the grid for "OK"; Enter stores a row being edited, and on
    // a stored row it opens the USPD.
    void keyboardReachesOkAndEnterOpens() {
        rig_->addUspd("Первый");
        // The second USPD's id is kept to check afterwards which row Enter opened.
        const int second = rig_->addUspd("Второй");
        OpenUspdDialog* dialog = form_->openUspdDialog;
        // With Tab navigation off in the table, Tab leaves the grid for the next widget instead of
        // moving between cells.
        QVERIFY(!dialog->uspdList->tabKeyNavigation());
        whileOpen(form_->openAction, [&] {
            QApplication::setActiveWindow(dialog);
            QTableView* grid = dialog->uspdList;
            grid->setFocus();
            QTest::keyClick(grid, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), dialog->okButton);
            QVERIFY(dialog->okButton->isDefault());
            QTest::keyClick(dialog->okButton, Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(QApplication::focusWidget(), grid);

            // Row 1, column 1 is the second USPD's enterprise, which later shows up in the window
            // title.
            grid->setCurrentIndex(grid->model()->index(1, 1));
            QTest::keyClick(grid, Qt::Key_F2);
            QLineEdit* editor = cellEditor(grid);
            QVERIFY(editor);
            typeText(editor, "Завод");
            QTest::keyClick(editor, Qt::Key_Return);
            QVERIFY(dialog->isVisible());  // the cell's Enter stores the row only
            QCOMPARE(uspd().state(), Dataset::State::Browse);
            // Focus is back in the grid after the editor closes; Enter on a row in Browse state
            // accepts the dialog and opens that row.
            QTest::keyClick(grid, Qt::Key_Return);
            QVERIFY(!dialog->isVisible());
        });
        QVERIFY(form_->tree->isVisible());
        // The dataset's current record is the one that was opened.
        QCOMPARE(uspd().fieldByName(u"id_uspd").asInteger(), second);
        QCOMPARE(form_->windowTitle(),
                 QStringLiteral("Конфигурирование УСПД ORVET-4410 - Второй - Завод"));
    }

    // The whole way from the keyboard, keys going where the window sends them: the window
    // takes the keyboard back from the closed dialog, arrows pick the node, Tab enters its
    // list and Insert adds a channel there.
    void keyboardOnlyFromOpeningToANewChannel() {
        rig_->addUspd("Котельная");
        QApplication::setActiveWindow(form_.get());
        QWindow* window = form_->windowHandle();
        whileOpen(form_->openAction, [&] {
            QApplication::setActiveWindow(form_->openUspdDialog);
            // The key goes to the dialog's window rather than to a chosen widget, so Qt hands it
            // to whatever has focus there, as with a real keypress.
            QTest::keyClick(form_->openUspdDialog->windowHandle(), Qt::Key_Return);
            QVERIFY(!form_->openUspdDialog->isVisible());
        });
        // QTRY_COMPARE polls until the main window becomes active again or the timeout passes,
        // because reactivation after the dialog closes need not happen at once.
        QTRY_COMPARE(QApplication::activeWindow(), form_.get());
        QCOMPARE(QApplication::focusWidget(), form_->tree);
        // Six Down presses from the tree's initial node land on AnalogInputs; this count depends
        // on the tree's node order.
        for (int step = 0; step < 6; ++step)
            QTest::keyClick(window, Qt::Key_Down);
        QCOMPARE(form_->selectedNode(), std::optional{TreeNode::AnalogInputs});
        QTest::keyClick(window, Qt::Key_Tab);
        // The cast assumes that the editor registered for AnalogInputs is a ChannelFrame.
        auto* channels = static_cast<ChannelFrame*>(form_->editor(TreeNode::AnalogInputs));
        QCOMPARE(QApplication::focusWidget(), channels->listView);
        // Insert in the channel list starts one pending row in tblSpecAChannel.
        QTest::keyClick(window, Qt::Key_Insert);
        QCOMPARE(rig_->data->tblSpecAChannel.rowCount(), 1);
        QCOMPARE(rig_->data->tblSpecAChannel.state(), Dataset::State::Insert);
    }

    // The cell editors take at most the 50 characters the name and the enterprise hold, so
    // a long name is cut while typing instead of losing the row's edit.
    void cellEditorsTakeTheFieldsWidth() {
        rig_->addUspd("Первый");
        OpenUspdDialog* dialog = form_->openUspdDialog;
        whileOpen(form_->openAction, [&] {
            QApplication::setActiveWindow(dialog);
            QTableView* grid = dialog->uspdList;
            grid->setFocus();
            // Column 0 is the name and column 1 the enterprise. Each editor reports maxLength 50,
            // so typing 55 characters over the selection keeps 50, and Enter posts them.
            for (int column : {0, 1}) {
                grid->setCurrentIndex(grid->model()->index(0, column));
                QTest::keyClick(grid, Qt::Key_F2);
                QLineEdit* editor = cellEditor(grid);
                QVERIFY(editor);
                QCOMPARE(editor->maxLength(), 50);
                editor->selectAll();
                typeText(editor, QString(55, QChar(u'Ж')));
                QTest::keyClick(editor, Qt::Key_Return);
            }
            // Rejecting keeps both posted edits, because each Enter already stored the row.
            dialog->reject();
        });
        QSqlQuery query("select uspd_name, enterprise from USPD", db());
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toString(), QString(50, QChar(u'Ж')));
        QCOMPARE(query.value(1).toString(), QString(50, QChar(u'Ж')));
    }

    // Each of two USPDs gets one interface. The first deletion attempt is answered "no" and keeps
    // both; the second is answered "yes" and removes the first USPD, after which the current row
    // is "Второй" at row 0.
    void deleteAsksAndRemovesTheUspdsRows() {
        const int first = rig_->addUspd("Первый");
        addInterface();
        rig_->addUspd("Второй");
        addInterface();
        // Making the first USPD current is what makes the delete action target it.
        uspd().locate(u"id_uspd", first);
        OpenUspdDialog* dialog = form_->openUspdDialog;
        whileOpen(form_->openAction, [&] {
            rig_->test.messages.expectQuestion("Удалить УСПД?", false);
            dialog->deleteItem->trigger();
            QCOMPARE(storedCount("USPD"), 2);
            rig_->test.messages.expectQuestion("Удалить УСПД?", true);
            dialog->deleteItem->trigger();
            QCOMPARE(uspd().fieldByName(u"uspd_name").asString(), QStringLiteral("Второй"));
            QCOMPARE(dialog->uspdList->currentIndex().row(), 0);
            dialog->reject();
        });
        QCOMPARE(storedCount("USPD"), 1);
        QCOMPARE(storedCount("SpecInterFace"), 1);
        // No interface row with the deleted USPD's id is left, so the rows that belonged to it
        // went with it.
        QCOMPARE(storedCount(QStringLiteral("SpecInterFace where id_uspd=%1").arg(first)), 0);
        // The confirmation question is shown with the "Подтверждение" caption.
        QCOMPARE(rig_->test.messages.shown().front().caption, QStringLiteral("Подтверждение"));
    }

    // Ctrl+C in the list stores a copy of the chosen USPD with its rows and chooses the copy;
    // on an empty list it does nothing.
    void cloneCopiesTheUspdAndChoosesTheCopy() {
        // First pass: with an empty list, Ctrl+C stores nothing. Second pass: the copy is stored
        // as row 1 with " (копия)" appended to its name, becomes current, and the focus stays in
        // the grid.
        OpenUspdDialog* dialog = form_->openUspdDialog;
        whileOpen(form_->openAction, [&] {
            QApplication::setActiveWindow(dialog);
            dialog->uspdList->setFocus();
            QTest::keyClick(dialog->uspdList, Qt::Key_C, Qt::ControlModifier);
            QCOMPARE(storedCount("USPD"), 0);
            dialog->reject();
        });
        rig_->addUspd("Котельная", "ТЭЦ");
        addInterface();
        whileOpen(form_->openAction, [&] {
            QApplication::setActiveWindow(dialog);
            dialog->uspdList->setFocus();
            QTest::keyClick(dialog->uspdList, Qt::Key_C, Qt::ControlModifier);
            QCOMPARE(storedCount("USPD"), 2);
            QCOMPARE(uspd().fieldByName(u"uspd_name").asString(),
                     QStringLiteral("Котельная (копия)"));
            QCOMPARE(dialog->uspdList->currentIndex().row(), 1);
            QCOMPARE(dialog->focusWidget(), dialog->uspdList);
            QTest::mouseClick(dialog->okButton, Qt::LeftButton);
        });
        // The enterprise "ТЭЦ" carried over into the copy, so it appears in the title.
        QCOMPARE(form_->windowTitle(),
                 QStringLiteral("Конфигурирование УСПД ORVET-4410 - Котельная (копия) - ТЭЦ"));
        // The copy owns its own interface row, found by the copy's id.
        QCOMPARE(storedCount(QStringLiteral("SpecInterFace where id_uspd=%1")
                                 .arg(uspd().fieldByName(u"id_uspd").asInteger())),
                 1);
    }

    // With no row to delete, no question is shown at all.
    void deleteOnAnEmptyListAsksNothing() {
        whileOpen(form_->openAction, [&] {
            form_->openUspdDialog->deleteItem->trigger();
            form_->openUspdDialog->reject();
        });
        QVERIFY(rig_->test.messages.shown().empty());
    }

    // The first USPD has one module and the second has two. Opening the second while Modules is
    // selected keeps that node and its editor, and both module datasets then hold the second
    // USPD's two rows.
    void openingASecondUspdKeepsTheNodeAndFollowsItsModules() {
        const int first = rig_->addUspd("Первый");
        addModule(1);
        const int second = rig_->addUspd("Второй", "Завод");
        addModule(2);
        addModule(6);
        // A bare QLabel is set as the Modules editor; the test only checks that it stays visible.
        auto* modulesEditor = new QLabel("модули");
        form_->setEditor(TreeNode::Modules, modulesEditor);

        openUspd(first);
        form_->selectNode(TreeNode::Modules);
        QCOMPARE(rig_->data->DADevice.recordCount(), 1);
        openUspd(second);
        QCOMPARE(form_->selectedNode(), std::optional{TreeNode::Modules});
        QVERIFY(modulesEditor->isVisible());
        QCOMPARE(form_->windowTitle(),
                 QStringLiteral("Конфигурирование УСПД ORVET-4410 - Второй - Завод"));
        QCOMPARE(rig_->data->DADevice.recordCount(), 2);
        QCOMPARE(rig_->data->tblSpecDevice.recordCount(), 2);
    }

    void saveStoresWhatTheEditorHolds() {
        const int id = rig_->addUspd("Первый");
        // The frame wraps a DBEdit bound to the interface's initstring, and it becomes the editor
        // that saving reads from.
        auto* frame = new QWidget;
        auto* init =
            new DBEdit(rig_->data->tblSpecInterFace, "initstring", rig_->test.messages, frame);
        (new QVBoxLayout(frame))->addWidget(init);
        form_->setEditor(TreeNode::Interfaces, frame);
        openUspd(id);
        addInterface();
        form_->selectNode(TreeNode::Interfaces);
        init->setText("ATZ");
        // QLineEdit::setText clears the modified flag, so it is set again here to make the text
        // count as a pending edit.
        init->setModified(true);
        form_->saveAction->trigger();
        // Saving posts the interface row, so the dataset leaves its edit state and the text
        // reaches the table.
        QCOMPARE(rig_->data->tblSpecInterFace.state(), Dataset::State::Browse);
        QSqlQuery query("select initstring from SpecInterFace", db());
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral("ATZ"));

        // Nodes without an editor to save do nothing.
        form_->selectNode(TreeNode::Callback);
        // No editor is set for Callback in this test. Any problem this save reports would still
        // fail the test in cleanup.
        form_->saveAction->trigger();
    }

private:
    Dataset& uspd() { return rig_->data->tblUSPD; }
    QSqlDatabase db() { return rig_->data->connection.database(); }
    // The argument is the rest of the FROM clause, so callers can add a where condition. It
    // returns -1 when the query yields no row, a value no test compares against.
    int storedCount(const QString& from) {
        QSqlQuery query("select count(*) from " + from, db());
        return query.next() ? query.value(0).toInt() : -1;
    }
    // The callback holds the checks and actions that need the dialog shown by command.
    void whileOpen(QAction* command, const std::function<void()>& inDialog) {
        testing::whileSelecting(*form_, command, inDialog);
    }
    void openUspd(int id) { testing::openUspd(*form_, *rig_->data, id); }
    // Only the port is set before posting; which USPD the row belongs to is left to the dataset.
    void addInterface() {
        Dataset& ifaces = rig_->data->tblSpecInterFace;
        ifaces.open();
        ifaces.append();
        ifaces.fieldByName(u"port").setAsInteger(1);
        ifaces.post();
    }
    // The type argument is stored in t_device, and nothing else is set before posting.
    void addModule(int type) {
        Dataset& modules = rig_->data->tblSpecDevice;
        modules.open();
        modules.append();
        modules.fieldByName(u"t_device").setAsInteger(type);
        modules.post();
    }

    std::unique_ptr<testing::StoreRig> rig_;
    std::unique_ptr<MainWindow> form_;
};

}  // namespace orvet

QTEST_MAIN(orvet::OpenUspdTest)
#include "open_uspd_test.moc"
