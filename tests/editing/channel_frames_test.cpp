/*
 * Drives the channel editors of the main window through Qt Test, acting as a user would through
 * menus, keys, focus changes and widget clicks, and checking both the widgets and the rows the
 * store holds. Before every slot, init builds a fresh store rig holding one USPD, two interfaces
 * and three modules on the second interface, then opens the main form over it. After every slot,
 * cleanup closes both and fails the test if closing reported problems. Each data-driven pair has a
 * _data slot that fills the columns and a slot that fetches them. The store is read back through
 * plain SQL helpers, and the last test compiles an image and reads it through the command-line
 * dump tool.
 */
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include "editing/module_operations.h"
#include "editing/ui/channel_frames.h"
#include "editing/ui/csv_import_dialog.h"
#include "image/compiler.h"
#include "shell/main_window.h"
#include "store/ui/field_controls.h"
#include "support/store_rig.h"
#include "widget_helpers.h"

namespace orvet {

using testing::chooseInList;
using testing::typeText;

// The channel editors in the main window, over a USPD with one line and three modules: a
// mixed module (analog inputs, discrete inputs and outputs), a counter and a KBHA module.
class ChannelFramesTest : public QObject {
    Q_OBJECT
private slots:
    // A new rig for every slot, so each test starts with no channels and with the three modules
    // below.
    void init() {
        rig_ = std::make_unique<testing::StoreRig>();
        uspd_ = rig_->addUspd("Котельная");
        ConfigStore& data = *rig_->data;
        data.openDatasets();
        Dataset& ifaces = data.tblSpecInterFace;
        // Ports 1 and 2 are posted in order, so the dataset is left on the second interface when
        // the loop ends.
        for (int port : {1, 2}) {
            ifaces.append();
            ifaces.fieldByName(u"port").setAsInteger(port);
            ifaces.post();
        }
        // Read after the loop, so this is the id of the port 2 interface, the one every module
        // below is placed on.
        const int com2 = ifaces.fieldByName(u"id_iface_s").asInteger();
        data.refreshModuleLists();
        // Pairs of module type and number on the interface: the mixed module 6 as №4, the counter
        // 5 as №2 and the KBHA module 7 as №3. The editors later list them as «Смешанный, на COM2,
        // №4», «Счетчик-4, на COM2, №2» and «КВНА-4, на COM2, №3».
        const std::pair<int, int> modules[] = {{6, 4}, {5, 2}, {7, 3}};
        for (const auto& [type, number] : modules) {
            addModule(data.tblSpecDevice);
            data.tblSpecDevice.fieldByName(u"t_device").setAsInteger(type);
            data.tblSpecDevice.fieldByName(u"id_iface_s").setAsInteger(com2);
            data.tblSpecDevice.fieldByName(u"n_on_iface").setAsInteger(number);
            // The interface's position, as the last compilation numbered it.
            data.tblSpecDevice.fieldByName(u"id_iface").setAsInteger(1);
            // Called only once the type, interface and number are set, so it works from this
            // module's final values.
            updateModuleIdentity(data);
        }
        // The form is opened over this rig's store and shows the USPD made above.
        form_ = testing::openedForm(*rig_, uspd_);
    }
    void cleanup() {
        // closeAll takes both owners and returns one line per problem found while closing; the
        // test fails with all of them joined.
        const QStringList problems = testing::closeAll(form_, rig_);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    // Every item of "Добавить" → "Канал" shows its editor with a new pending channel.
    void addItemsShowTheirEditorWithANewChannel_data() {
        QTest::addColumn<QString>("item");
        // The tree node is carried as an int and turned back into a TreeNode with TreeNode(node)
        // in the test slot.
        QTest::addColumn<int>("node");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("name");
        // The row is named after the action's object name, and the name is read as UTF-8 because
        // the expected names are Cyrillic.
        const auto row = [](const char* item, TreeNode node, const char* table, const char* number,
                            const char* name) {
            QTest::newRow(item) << item << int(node) << table << number << QString::fromUtf8(name);
        };
        // Each item is the object name of one action under the add-channel menu, paired with its
        // node, table, first number and default name.
        row("N6", TreeNode::AnalogInputs, "SpecAChannel", "G1", "Аналоговый вход УСО");
        row("N10", TreeNode::CountingInputs, "SpecNIChannel", "C1", "Счетный вход УСО");
        row("N2", TreeNode::Kbha, "SpecKBHA", "B1", "КВНА");
        row("N3", TreeNode::DiscreteInputs, "SpecEmDChannel", "K1", "Дискретный вход");
        row("N8", TreeNode::ModuleDiscreteInputs, "SpecDChannel", "E1", "Дискретный вход УСО");
        row("N5", TreeNode::DiscreteOutputs, "SpecEmDOChannel", "R1", "Дискретный выход");
        row("N9", TreeNode::ModuleDiscreteOutputs, "SpecDOChannel", "L1", "Дискретный выход УСО");
    }
    void addItemsShowTheirEditorWithANewChannel() {
        QFETCH(QString, item);
        QFETCH(int, node);
        QFETCH(QString, table);
        QFETCH(QString, number);
        QFETCH(QString, name);
        // The test starts on the USPD parameters, so the add action itself has to switch the tree
        // to the channel's node.
        form_->selectNode(TreeNode::UspdParameters);
        // The action is looked up by object name among the menu's children, and the test stops at
        // once if no action has that name.
        auto* add = form_->addChannelMenu->findChild<QAction*>(item);
        QVERIFY(add);
        add->trigger();
        QCOMPARE(form_->selectedNode(), std::optional{TreeNode(node)});
        auto* frame = qobject_cast<ChannelFrame*>(form_->editor(TreeNode(node)));
        QVERIFY(frame && frame->isVisible());
        QVERIFY(frame->listView->hasFocus());
        QVERIFY(frame->settingsPanel->isEnabled());
        QCOMPARE(frame->nameEdit->text(), name);
        // Row 0, column 1 holds the channel's number: the kind's letter followed by 1, since no
        // channel of that kind exists yet.
        QCOMPARE(grid(frame, 0, 1), number);
        QCOMPARE(stored("select count(*) from " + table).toInt(), 0);  // pending

        // Save stores it, as the editor shows it.
        form_->saveAction->trigger();
        // The || concatenation joins number and name in a single value, which must match the
        // editor's number, a space and its name.
        QCOMPARE(stored("select type_num || ' ' || name from " + table).toString(),
                 number + ' ' + name);
    }

    // "Аналоговый выход УСО" only shows the placeholder, which offers nothing.
    void analogOutputsAreAPlaceholder() {
        // This action opens the analog output node, which shows only the disabled notice and has
        // no actions of its own.
        form_->addAnalogOutputAction->trigger();
        QCOMPARE(form_->selectedNode(), std::optional{TreeNode::AnalogOutputs});
        QVERIFY(form_->analogOutputsFrame->isVisible());
        QCOMPARE(form_->analogOutputsFrame->notice->text(), QStringLiteral("Пока не доступно"));
        QVERIFY(!form_->analogOutputsFrame->notice->isEnabled());
        QVERIFY(form_->analogOutputsFrame->findChildren<QAction*>().isEmpty());
        // Saving here must not show any message, even though nothing is pending.
        form_->saveAction->trigger();  // nothing to save, nothing shown
    }

    void menusHaveTheirItemsAndKeys_data() {
        QTest::addColumn<int>("node");
        QTest::addColumn<QStringList>("items");
        // The empty strings stand for separators, whose action text is empty; the CSV items follow
        // one separator.
        const QStringList csv = {"", "Экспорт в CSV…", "Импорт из CSV…"};
        // Channel kinds that belong to a module say «канал УСО» in their add and delete items,
        // while the on-board, counting and KBHA kinds use the plain wording.
        const QStringList module =
            QStringList{"Добавить канал УСО", "Удалить канал УСО", "", "Сжать группу каналов"} +
            csv;
        const QStringList plain =
            QStringList{"Добавить канал", "Удалить канал", "", "Сжать группу каналов"} + csv;
        QTest::newRow("analog") << int(TreeNode::AnalogInputs) << module;
        QTest::newRow("discrete") << int(TreeNode::ModuleDiscreteInputs) << module;
        QTest::newRow("outputs") << int(TreeNode::ModuleDiscreteOutputs) << module;
        QTest::newRow("board in") << int(TreeNode::DiscreteInputs) << plain;
        QTest::newRow("board out") << int(TreeNode::DiscreteOutputs) << plain;
        QTest::newRow("counting") << int(TreeNode::CountingInputs) << plain;
        QTest::newRow("kbha") << int(TreeNode::Kbha) << plain;
    }
    void menusHaveTheirItemsAndKeys() {
        QFETCH(int, node);
        QFETCH(QStringList, items);
        auto* frame = channelFrame(TreeNode(node));
        QStringList texts;
        for (QAction* action : frame->contextMenu->actions())
            texts << action->text();
        QCOMPARE(texts, items);
        form_->selectNode(TreeNode(node));
        frame->listView->setFocus();
        // Insert adds a pending channel. The second Insert posts the first channel before adding
        // another, so the list shows two rows.
        QTest::keyClick(frame->listView, Qt::Key_Insert);
        QCOMPARE(frame->listView->model()->rowCount(), 1);
        QTest::keyClick(frame->listView, Qt::Key_Insert);  // posts the first
        QCOMPARE(frame->listView->model()->rowCount(), 2);
        // mid(1) drops the kind's letter, so the same check holds for every node and shows that
        // the second channel is numbered 2.
        QCOMPARE(grid(frame, 1, 1).mid(1), QStringLiteral("2"));
    }

    void deleteAsksWithNumberAndName_data() {
        QTest::addColumn<int>("node");
        QTest::addColumn<QString>("question");
        // Each question is a heading for the kind, a newline, then the channel's number and name
        // joined by " - ".
        QTest::newRow("analog") << int(TreeNode::AnalogInputs)
                                << "Удалить аналоговый канал?\nG1 - Аналоговый вход УСО";
        QTest::newRow("discrete") << int(TreeNode::ModuleDiscreteInputs)
                                  << "Удалить дискретный канал?\nE1 - Дискретный вход УСО";
        QTest::newRow("board in") << int(TreeNode::DiscreteInputs)
                                  << "Удалить дискретный канал?\nK1 - Дискретный вход";
        QTest::newRow("outputs") << int(TreeNode::ModuleDiscreteOutputs)
                                 << "Удалить дискретный выходной канал?\nL1 - Дискретный выход УСО";
        QTest::newRow("board out") << int(TreeNode::DiscreteOutputs)
                                   << "Удалить дискретный выходной канал?\nR1 - Дискретный выход";
        QTest::newRow("counting") << int(TreeNode::CountingInputs)
                                  << "Удалить счетный канал?\nC1 - Счетный вход УСО";
        QTest::newRow("kbha") << int(TreeNode::Kbha) << "Удалить канал ВНА?\nB1 - КВНА";
    }
    void deleteAsksWithNumberAndName() {
        QFETCH(int, node);
        QFETCH(QString, question);
        auto* frame = channelFrame(TreeNode(node));
        form_->selectNode(TreeNode(node));
        // With the list empty no question is queued yet, so deleting must not ask anything.
        frame->deleteClick();  // an empty list: nothing is asked
        frame->addClick();
        // The channel is saved first, so the delete below removes a stored row.
        form_->saveAction->trigger();
        // The queued answer is No, so the row stays.
        rig_->test.messages.expectQuestion(question, false);
        frame->deleteClick();
        QCOMPARE(frame->listView->model()->rowCount(), 1);
        // This time the answer is Yes and the Delete key is used instead of the command; the list
        // empties and the settings panel disables with no row left.
        rig_->test.messages.expectQuestion(question, true);
        frame->listView->setFocus();
        QTest::keyClick(frame->listView, Qt::Key_Delete);
        QCOMPARE(frame->listView->model()->rowCount(), 0);
        QVERIFY(!frame->settingsPanel->isEnabled());
    }

    // Numbers count the stored channels; compressItem makes them dense again, in creation order.
    void compressRenumbersInOrderOfCreation() {
        auto* frame = form_->analogInputsFrame;
        form_->selectNode(TreeNode::AnalogInputs);
        // Three channels, G1 to G3, stored by the save below.
        for (int i = 0; i < 3; ++i)
            frame->addClick();
        form_->saveAction->trigger();
        // Row 1 is G2, the one the expected question names.
        frame->listView->selectRow(1);
        rig_->test.messages.expectQuestion("Удалить аналоговый канал?\nG2 - Аналоговый вход УСО",
                                           true);
        frame->deleteClick();
        // A new number counts the stored channels: two remain, so the new channel is numbered 3
        // again. That gives G1, G3, G3 until the group is compressed.
        frame->addClick();
        form_->saveAction->trigger();
        QCOMPARE(column(frame, 1), QStringList({"G1", "G3", "G3"}));
        frame->compressItem->trigger();
        QCOMPARE(column(frame, 1), QStringList({"G1", "G2", "G3"}));
        // id_achannel_p counts from 0 in the same creation order, so the shown G1 to G3 correspond
        // to 0 to 2.
        QCOMPARE(storedColumn("select id_achannel_p from SpecAChannel order by id_achannel"),
                 QStringList({"0", "1", "2"}));
        QCOMPARE(frame->listView->currentIndex().row(), 0);

        // A channel just added, its name typed, is part of the group it compresses.
        frame->addClick();
        frame->nameEdit->setFocus();
        frame->nameEdit->selectAll();
        typeText(frame->nameEdit, "Расход");
        frame->compressItem->trigger();
        QCOMPARE(column(frame, 1), QStringList({"G1", "G2", "G3", "G4"}));
        QCOMPARE(stored("select name from SpecAChannel where type_num='G4'").toString(),
                 QStringLiteral("Расход"));
    }

    // The group goes to a CSV file and comes back: the dialog shows the plan for the mode the
    // user picks, "Отмена" is its default and writes nothing, and the import does what the
    // plan said; a channel still being typed is stored first; a file with refused lines can
    // only be called off.
    void csvExportAndImportTheGroup() {
        auto* frame = form_->kbhaFrame;
        form_->selectNode(TreeNode::Kbha);
        frame->addClick();
        frame->addClick();
        frame->nameEdit->setFocus();
        frame->nameEdit->selectAll();
        // The name holds the CSV separator and quotes, so the export has to quote it and the
        // import has to read it back unchanged.
        typeText(frame->nameEdit, "Задвижка; \"Ю\"");
        const QString path = rig_->test.dir() + "/b.csv";
        // The file chooser is replaced by a lambda that always returns this path, whether opening
        // or saving.
        frame->chooseCsvFile = [&path](bool) { return QString(path); };
        frame->csvExport->trigger();
        // Export stores the channel still being typed first, so both channels are in the store.
        QCOMPARE(stored("select count(*) from SpecKBHA").toInt(), 2);

        // What the dialog showed for each mode, and the answer given.
        QStringList summaries;
        bool refusalsShown = false;
        bool cancelIsDefault = false;
        // Points at the radio button that the dialog hook clicks last, which decides the mode the
        // import uses; it starts on update.
        QRadioButton* CsvImportDialog::*choice = &CsvImportDialog::updateChoice;
        int answer = QDialog::Rejected;
        // This hook stands in for running the dialog. It clicks every mode to collect the summary
        // each shows, then clicks the chosen mode and records whether refusals are shown and which
        // button is default. It returns the preset answer only while import is enabled.
        frame->runImportDialog = [&](CsvImportDialog& dialog) {
            summaries.clear();
            for (QRadioButton* mode :
                 {dialog.replaceChoice, dialog.appendChoice, dialog.updateChoice}) {
                mode->click();
                summaries << dialog.summary->text();
            }
            (dialog.*choice)->click();
            refusalsShown = !dialog.refusals->isHidden();
            cancelIsDefault = dialog.cancelButton->isDefault() &&
                              !dialog.importButton->isDefault() &&
                              !dialog.importButton->autoDefault();
            return dialog.importButton->isEnabled() ? answer : int(QDialog::Rejected);
        };
        // Traced for a file of B1 and B2 over a group of B1 and B2: replace deletes 2 and adds 2,
        // append adds 2, and update updates 2.
        const QString counts = QStringLiteral(
            "Файл прочитан в кодировке UTF-8.\nБудет обновлено каналов: %1, добавлено: %2, "
            "удалено: %3.");
        frame->csvImport->trigger();
        QCOMPARE(summaries, QStringList({counts.arg(0).arg(2).arg(2), counts.arg(0).arg(2).arg(0),
                                         counts.arg(2).arg(0).arg(0)}));
        // Cancel must be the only default, with import neither default nor auto-default, so Enter
        // cannot start an import.
        QVERIFY(cancelIsDefault);
        QVERIFY(!refusalsShown);
        // The answer was Rejected, so the group is unchanged.
        QCOMPARE(column(frame, 1), QStringList({"B1", "B2"}));

        // Updating the channels the file names changes nothing here; appending numbers the
        // file's lines on after the group's channels.
        answer = QDialog::Accepted;
        rig_->test.messages.expectNotice("Обновлено каналов: 2, добавлено: 0, удалено: 0");
        frame->csvImport->trigger();
        QCOMPARE(column(frame, 1), QStringList({"B1", "B2"}));
        // Append mode: the file's two lines become B3 and B4, after the group's B1 and B2.
        choice = &CsvImportDialog::appendChoice;
        rig_->test.messages.expectNotice("Обновлено каналов: 0, добавлено: 2, удалено: 0");
        frame->csvImport->trigger();
        QCOMPARE(column(frame, 1), QStringList({"B1", "B2", "B3", "B4"}));
        // The quoted name came back whole, so both the original and the appended copy match it
        // exactly.
        QCOMPARE(stored("select count(*) from SpecKBHA where name='Задвижка; \"Ю\"'").toInt(), 2);

        QFile bad(path);
        QVERIFY(bad.open(QIODevice::WriteOnly));
        // The line «Б;много» has a non-number channel number, which makes one refused line. The
        // import button then disables, so the hook returns Rejected and the four rows stay.
        bad.write("name;n_channel\nА;1\nБ;много\n");
        bad.close();
        frame->csvImport->trigger();
        QVERIFY(refusalsShown);
        QVERIFY(summaries.last().contains(QStringLiteral("Строк с ошибками: 1.")));
        QCOMPARE(frame->listView->model()->rowCount(), 4);

        // An empty path means the user cancelled the file choice, so the dialog never runs and no
        // summary is collected.
        frame->chooseCsvFile = [](bool) { return QString(); };  // cancelled
        summaries.clear();
        frame->csvImport->trigger();
        QVERIFY(summaries.isEmpty());
        QCOMPARE(frame->listView->model()->rowCount(), 4);
    }

    // The analog input panel follows the selected row: ranges with a conversion, the
    // coefficient with an action, the weight with filtering, the limits with a callback.
    void analogPanelFollowsTheRow() {
        auto* frame = form_->analogInputsFrame;
        form_->addAnalogInputAction->trigger();
        // A new analog channel has no correction: the button caption is "..." with tooltip «Нет»,
        // and the coefficient edit is disabled.
        QCOMPARE(frame->correctionButton->text(), QStringLiteral("..."));
        QCOMPARE(frame->correctionButton->toolTip(), QStringLiteral("Нет"));
        QVERIFY(!frame->correctionEdit->isEnabled());
        expectEnabled(
            {frame->minCodeEdit, frame->maxCodeEdit, frame->minValueEdit, frame->maxValueEdit},
            false);
        // Codes 4 to 20 are the defaults; the fill test stores the same min_code and max_code.
        QCOMPARE(frame->minCodeEdit->text(), QStringLiteral("4"));
        QCOMPARE(frame->maxCodeEdit->text(), QStringLiteral("20"));
        QVERIFY(!frame->weightEdit->isEnabled());
        QVERIFY(!frame->limits->isVisible());
        QVERIFY(frame->emergency->isVisible() && !frame->emergencyEdit->isEnabled());
        QCOMPARE(frame->emergencyEdit->text(), QStringLiteral("-1"));

        // A linear conversion enables the four range edits and their labels, and the list shows
        // the conversion in column 4.
        chooseInList(frame->conversionBox, "Линейное");
        expectEnabled(
            {frame->minCodeEdit, frame->maxCodeEdit, frame->minValueEdit, frame->maxValueEdit},
            true);
        for (QLabel* label : frame->rangeLabels)
            QVERIFY(label->isEnabled());
        QCOMPARE(grid(frame, 0, 4), QStringLiteral("Линейное"));
        // Going back to «Нет» disables the ranges again; the last edit and its label are checked
        // as samples.
        chooseInList(frame->conversionBox, "Нет");
        QVERIFY(!frame->maxValueEdit->isEnabled());
        QVERIFY(!frame->rangeLabels[3]->isEnabled());

        // The filter box enables the weight edit, whose default is 90, and a second click disables
        // it again. The callback box shows and hides the limits the same way.
        frame->filterBox->click();
        QVERIFY(frame->weightEdit->isEnabled());
        QCOMPARE(frame->weightEdit->text(), QStringLiteral("90"));
        frame->filterBox->click();
        QVERIFY(!frame->weightEdit->isEnabled());
        frame->callbackBox->click();
        QVERIFY(frame->limits->isVisible());
        frame->callbackBox->click();
        QVERIFY(!frame->limits->isVisible());

        // The correction menu: codes 0 to 4; "Разделить" gives the divisor 1.
        const QStringList captions = {"...", "+", "-", "*", "/"};
        const QStringList items = {"Нет", "Прибавить", "Вычесть", "Умножить", "Разделить"};
        QCOMPARE(frame->correctionItems.size(), qsizetype(5));
        // Each pick is stored at once, as the SQL read shows. The order ends at code 0, showing
        // that «Нет» disables the coefficient edit again.
        for (int code : {1, 2, 4, 3, 0}) {
            QCOMPARE(frame->correctionItems[code]->text(), items[code]);
            frame->correctionItems[code]->trigger();
            QCOMPARE(frame->correctionButton->text(), captions[code]);
            QCOMPARE(frame->correctionButton->toolTip(), items[code]);
            QCOMPARE(frame->correctionEdit->isEnabled(), code != 0);
            QCOMPARE(stored("select act_corr from SpecAChannel").toInt(), code);
        }
        // The coefficient is still 1 after going back to «Нет».
        QCOMPARE(stored("select coef_corr from SpecAChannel").toDouble(), 1.0);
    }

    // A divisor of 0 is refused when the focus leaves the conversion group, not before.
    void divisionByZeroIsRefusedOnLeavingTheGroup() {
        auto* frame = form_->analogInputsFrame;
        form_->addAnalogInputAction->trigger();
        // Code 4 is «Разделить».
        frame->correctionItems[4]->trigger();
        frame->correctionEdit->setFocus();
        frame->correctionEdit->selectAll();
        typeText(frame->correctionEdit, "0,25");
        // The conversion box is inside the same group, so 0,25 is already in the field but nothing
        // has been checked.
        frame->conversionBox->setFocus();  // inside the group: nothing checked yet
        Dataset& channels = rig_->data->tblSpecAChannel;
        QCOMPARE(channels.fieldByName(u"coef_corr").asFloat(), 0.25);
        // Leaving the group checks the divisor; 0,25 passes, and code 4 stays.
        frame->nameEdit->setFocus();
        QCOMPARE(channels.fieldByName(u"act_corr").asInteger(), 4);

        frame->correctionEdit->setFocus();
        frame->correctionEdit->selectAll();
        typeText(frame->correctionEdit, "0");
        // A zero divisor is still not refused while the focus stays in the group.
        frame->conversionBox->setFocus();
        QVERIFY(rig_->test.messages.shown().empty());
        rig_->test.messages.expectNotice("Деление на ноль");
        // Leaving the group refuses the zero with exactly one «Ошибка» message. The correction is
        // reset to code 0 with coefficient 0, both in the store and on the button.
        frame->nameEdit->setFocus();
        QCOMPARE(rig_->test.messages.shown().back().caption, QStringLiteral("Ошибка"));
        QCOMPARE(rig_->test.messages.shown().size(), size_t(1));
        QCOMPARE(stored("select act_corr from SpecAChannel").toInt(), 0);
        QCOMPARE(stored("select coef_corr from SpecAChannel").toDouble(), 0.0);
        QCOMPARE(frame->correctionButton->text(), QStringLiteral("..."));
    }

    // Choosing a module copies its identity; its channels and their descriptions follow.
    void moduleChoiceCopiesTheIdentity() {
        auto* frame = form_->analogInputsFrame;
        form_->addAnalogInputAction->trigger();
        // Of the three modules only the mixed one has analog inputs, so it is the only choice
        // offered.
        QCOMPARE(frame->moduleBox->count(), 1);  // only the mixed module has inputs
        // Without a module there are no module channels to offer.
        QVERIFY(!frame->templateBox->isEnabled());
        QCOMPARE(frame->templateBox->currentIndex(), -1);
        QCOMPARE(frame->descriptionText->text(), QString());
        chooseInList(frame->moduleBox, "Смешанный, на COM2, №4");
        // num_iface is 1 because init set the interface's position to 1, and numdevice 4 is the
        // module's number on that interface.
        QCOMPARE(storedRow("select t_device, num_iface, numdevice, id_device from SpecAChannel"),
                 QStringList({"6", "1", "4", moduleId(6)}));
        // Templates are chosen by name, but the store keeps their zero-based position: «Аналоговый
        // вход 2» gives n_channel 1.
        chooseInList(frame->templateBox, "Аналоговый вход 2");
        QVERIFY(frame->templateBox->isEnabled());
        QCOMPARE(frame->templateBox->count(), 4);
        QCOMPARE(stored("select n_channel from SpecAChannel").toInt(), 1);
        QCOMPARE(frame->descriptionText->text(), QStringLiteral("Аналог. вход 2"));

        // The unit box stores the unit's short name in n_u_measure.
        chooseInList(frame->unitBox, "мА");
        QCOMPARE(stored("select n_u_measure from SpecAChannel").toString(), QStringLiteral("мА"));
        // The next channel has no module yet: its module's channels are not offered.
        frame->addClick();
        QVERIFY(!frame->templateBox->isEnabled());
        QCOMPARE(frame->templateBox->currentIndex(), -1);
        QCOMPARE(frame->descriptionText->text(), QString());
        // Going back to the first row brings back its module and therefore its template.
        frame->listView->selectRow(0);
        QCOMPARE(frame->templateBox->currentText(), QStringLiteral("Аналоговый вход 2"));

        auto* kbha = form_->kbhaFrame;
        form_->addKbhaAction->trigger();
        // Chosen with the arrow key, the list closed.
        kbha->moduleBox->setFocus();
        QSignalSpy closeUp(kbha->moduleBox, &DBLookupComboBox::closeUp);
        QTest::keyClick(kbha->moduleBox, Qt::Key_Down);
        // Waits up to one second for closeUp, which may come through the event loop.
        QVERIFY(closeUp.wait(1000));
        QCOMPARE(kbha->moduleBox->currentText(), QStringLiteral("КВНА-4, на COM2, №3"));
        QCOMPARE(storedRow("select t_device, num_iface, numdevice from SpecKBHA"),
                 QStringList({"7", "1", "3"}));
        QVERIFY(kbha->templateBox->count() > 0);
    }

    // The output editor's panel is disabled without a channel and enabled by the add command.
    void outputPanelNeedsAChannel() {
        auto* frame = form_->discreteOutputsFrame;
        // The panel disables its editing controls while the list has no channel.
        form_->selectNode(TreeNode::ModuleDiscreteOutputs);
        QVERIFY(!frame->nameEdit->isEnabled());
        QVERIFY(!frame->moduleBox->isEnabled());
        QVERIFY(!frame->archiveBox->isEnabled());
        frame->addClick();
        QVERIFY(frame->nameEdit->isEnabled());
        QVERIFY(frame->moduleBox->isEnabled());
        QVERIFY(frame->archiveBox->isEnabled());
        // The initial state and its label stay disabled even after a channel is added.
        QVERIFY(!frame->initialState->isEnabled());
        QVERIFY(!frame->initialLabel->isEnabled());
        // The archive box stores its click at once.
        frame->archiveBox->click();
        QCOMPARE(stored("select archive from SpecDOChannel").toInt(), 1);
        QCOMPARE(grid(frame, 0, 3), QStringLiteral("Да"));
    }

    // An on-board input: the board's values, its callback events shown with the box and
    // never changeable, its archive box never enabled.
    void onboardInputHasTheBoardsValues() {
        auto* frame = form_->onboardInputsFrame;
        form_->addOnboardInputAction->trigger();
        form_->saveAction->trigger();
        // An on-board input takes device type 15, -1 for interface and number, callback events 3,
        // debounce 100 and the zero-based number 0.
        QCOMPARE(storedRow("select t_device, num_iface, numdevice, cbevent, jingle_time, "
                           "id_dchannel_p from SpecEmDChannel"),
                 QStringList({"15", "-1", "-1", "3", "100", "0"}));
        // On-board inputs have no module, so the frame has no module box at all.
        QVERIFY(!frame->moduleBox);
        // The board's inputs, from the start.
        QCOMPARE(frame->templateBox->count(), 8);
        QCOMPARE(frame->templateBox->currentText(), QStringLiteral("Встроенный вход 1"));
        QVERIFY(!frame->archiveBox->isEnabled());
        QVERIFY(frame->invertBox->isEnabled());
        // The callback events only show while the callback box is checked. They never enable, and
        // the third button, «Все», is the checked one.
        QVERIFY(!frame->callbackEventsGroup->isVisible());
        frame->callbackBox->click();
        QVERIFY(frame->callbackEventsGroup->isVisible());
        QVERIFY(!frame->callbackEventsGroup->isEnabled());
        const auto buttons = frame->callbackEventsGroup->findChildren<QRadioButton*>();
        QCOMPARE(buttons.size(), qsizetype(3));
        QVERIFY(buttons[2]->isChecked() && buttons[2]->text() == QStringLiteral("Все"));
        frame->callbackBox->click();
        QVERIFY(!frame->callbackEventsGroup->isVisible());

        frame->invertBox->click();
        form_->saveAction->trigger();
        QCOMPARE(grid(frame, 0, 4), QStringLiteral("Да"));
    }

    // A value its field refuses keeps the row in editing with what else was typed, and the
    // message names the label on screen.
    void refusedValueKeepsTheRowInEditing_data() {
        QTest::addColumn<int>("node");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("label");
        // edit names the DBEdit under test by object name. typed is what is keyed in and shown is
        // what the edit then holds. An empty label means the edit simply drops the typed
        // character, so no refusal is expected.
        QTest::newRow("not a number") << int(TreeNode::AnalogInputs) << "DBMaxVal"
                                      << "1e"
                                      << "1e"
                                      << "Максимум величины";
        // «x5» shows as "5": the edit does not take the letter.
        QTest::newRow("a letter") << int(TreeNode::AnalogInputs) << "DBEdit8"
                                  << "x5"
                                  << "5"
                                  << "";
        // The debounce row uses the on-board inputs, whose dataset is the one the helper below
        // maps for DiscreteInputs.
        QTest::newRow("debounce") << int(TreeNode::DiscreteInputs) << "DBEdit2"
                                  << "20000"
                                  << "20000"
                                  << "Время дребезга";
    }
    void refusedValueKeepsTheRowInEditing() {
        QFETCH(int, node);
        QFETCH(QString, edit);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, label);
        auto* frame = channelFrame(TreeNode(node));
        form_->selectNode(TreeNode(node));
        frame->addClick();
        // The dataset is looked up here so the row's state can be checked after the refusal.
        Dataset& channels = dataset(TreeNode(node));
        // These children exist only on some frames; where present they are set so the edits that
        // depend on them are enabled, as the check below requires.
        if (auto* conversion = frame->findChild<QComboBox*>("DBlpTypeTransf"))
            chooseInList(static_cast<DBLookupComboBox*>(conversion), "Линейное");
        if (auto* callback = frame->findChild<QCheckBox*>("DBCheckBox3"))
            callback->click();
        frame->nameEdit->setFocus();
        frame->nameEdit->selectAll();
        typeText(frame->nameEdit, "Насос 1");
        auto* number = frame->findChild<DBEdit*>(edit);
        QVERIFY(number && number->isEnabled());
        number->setFocus();
        number->selectAll();
        typeText(number, typed);
        QCOMPARE(number->text(), shown);
        if (label.isEmpty())
            return;  // the letter was not taken
        // Leaving the name edit posts the row, which shows exactly one refusal naming the label in
        // «». The row stays in editing with the typed name kept.
        rig_->test.messages.allowNotices();
        frame->nameEdit->setFocus();
        QCOMPARE(rig_->test.messages.shown().size(), size_t(1));
        const QString refusal = rig_->test.messages.shown()[0].text;
        QVERIFY2(refusal.contains("«" + label), qPrintable(refusal));
        QVERIFY(channels.state() != Dataset::State::Browse);
        QCOMPARE(channels.fieldByName(u"name").asString(), QStringLiteral("Насос 1"));
    }

    // The counting input's coefficient shows at most three decimals, without trailing zeros,
    // in the locale's notation but without its group separators, which no field takes back.
    void countingCoefficientIsShownWithThreeDecimals_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("shown");
        const QLocale russian(QLocale::Russian, QLocale::Russia);
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("2.5") << 2.5 << russian << "2,5";
        QTest::newRow("0.1234") << 0.1234 << russian << "0,123";
        QTest::newRow("3") << 3.0 << russian << "3";
        // Rounding to three decimals gives 0, and it is shown without a minus sign.
        QTest::newRow("-0.0001") << -0.0001 << russian << "0";
        // No group separator is shown in either locale, even for a value over a million.
        QTest::newRow("1234567.25 ru") << 1234567.25 << russian << "1234567,25";
        QTest::newRow("1234567.25 en") << 1234567.25 << english << "1234567.25";
    }
    void countingCoefficientIsShownWithThreeDecimals() {
        QFETCH(double, value);
        QFETCH(QLocale, locale);
        QFETCH(QString, shown);
        // Set before the channel is added, so the edit formats with this locale; it is reset to C
        // at the end of the slot.
        QLocale::setDefault(locale);
        auto* frame = form_->countingInputsFrame;
        form_->addCountingInputAction->trigger();
        Dataset& channels = rig_->data->tblSpecNIChannel;
        // The value is put straight into the dataset and posted, not typed, so the store keeps the
        // full value.
        channels.fieldByName(u"coef_corr").setAsFloat(value);
        channels.post();
        QCOMPARE(frame->correctionEdit->text(), shown);
        // Shown is not typed: leaving the edit stores nothing.
        frame->correctionEdit->setFocus();
        frame->nameEdit->setFocus();
        QCOMPARE(stored("select coef_corr from SpecNIChannel").toDouble(), value);
        QLocale::setDefault(QLocale::c());
    }

    // Channels made in the editors compile into the image with the values typed.
    void channelsFromTheEditorsCompileIntoTheImage() {
        auto* analog = form_->analogInputsFrame;
        form_->addAnalogInputAction->trigger();
        analog->nameEdit->setFocus();
        analog->nameEdit->selectAll();
        typeText(analog->nameEdit, "Давление");
        chooseInList(analog->moduleBox, "Смешанный, на COM2, №4");
        // Template 3 is stored as n_channel 2 and code 3 is «Умножить»; both appear in the dump
        // below.
        chooseInList(analog->templateBox, "Аналоговый вход 3");
        chooseInList(analog->conversionBox, "Линейное");
        analog->maxValueEdit->setFocus();
        analog->maxValueEdit->selectAll();
        typeText(analog->maxValueEdit, "16,5");
        analog->correctionItems[3]->trigger();
        analog->correctionEdit->setFocus();
        analog->correctionEdit->selectAll();
        typeText(analog->correctionEdit, "2");
        analog->nameEdit->setFocus();
        form_->saveAction->trigger();

        auto* counter = form_->countingInputsFrame;
        form_->addCountingInputAction->trigger();
        chooseInList(counter->moduleBox, "Счетчик-4, на COM2, №2");
        form_->saveAction->trigger();
        auto* board = form_->onboardInputsFrame;
        form_->addOnboardInputAction->trigger();
        board->bounceTimeEdit->setFocus();
        board->bounceTimeEdit->selectAll();
        typeText(board->bounceTimeEdit, "250");
        board->nameEdit->setFocus();
        // The second add posts the first on-board input with debounce 250; the second keeps the
        // default 100.
        form_->addOnboardInputAction->trigger();  // posts the first one

        const QString image = rig_->test.dir() + "/config.dat";
        CompileProgress progress;
        const CompileResult result =
            ConfigCompiler(*rig_->data).compile({.imagePath = image}, progress);
        QVERIFY2(result.succeeded(), qPrintable(result.message));
        QProcess dump;
        // The dump tool runs as a separate process and is given up to a minute; it must exit with
        // 0.
        dump.start(QStringLiteral(ORVET_CLI_PATH), {"dump-image", image});
        QVERIFY(dump.waitForFinished(60000));
        QCOMPARE(dump.exitCode(), 0);
        const QString text = QString::fromUtf8(dump.readAllStandardOutput());
        for (const char* expected :
             {"# achan: 1 x", "achan[0].n_channel = 2", "achan[0].t_transf = 1",
              "achan[0].max_value = 16.5", "achan[0].act_corr = 3", "achan[0].coef_corr = 2\n",
              "achan[0].id_device_p = 0", "# nichan: 1 x", "nichan[0].id_device_p = 1",
              "# emdchan: 2 x", "emdchan[0].jingle_time = 250", "emdchan[0].cbevent = 3",
              "emdchan[1].jingle_time = 100"}) {
            QVERIFY2(text.contains(QString::fromUtf8(expected)),
                     qPrintable(QString::fromUtf8(expected) + "\n" + text));
        }
    }

private:
    ChannelFrame* channelFrame(TreeNode node) const {
        // Editors that are not channel frames, such as the analog output placeholder, give null.
        return qobject_cast<ChannelFrame*>(form_->editor(node));
    }
    // Only the node that the refused-value rows use apart from the analog inputs is mapped; every
    // other node falls back to the analog input dataset.
    Dataset& dataset(TreeNode node) const {
        ConfigStore& data = *rig_->data;
        switch (node) {
            case TreeNode::DiscreteInputs:
                return data.tblSpecEmDChannel;
            default:
                return data.tblSpecAChannel;
        }
    }
    // Reads a cell's display text from the list's model, as the user sees it.
    static QString grid(ChannelFrame* frame, int row, int column) {
        return frame->listView->model()->index(row, column).data().toString();
    }
    static QStringList column(ChannelFrame* frame, int column) {
        QStringList values;
        for (int row = 0; row < frame->listView->model()->rowCount(); ++row)
            values << grid(frame, row, column);
        return values;
    }
    static void expectEnabled(const QList<QWidget*>& widgets, bool enabled) {
        for (QWidget* widget : widgets)
            QVERIFY2(widget->isEnabled() == enabled, qPrintable(widget->objectName()));
    }
    QSqlDatabase db() const { return rig_->data->connection.database(); }
    // The first column of the first row, or an invalid QVariant when the query returns no row.
    QVariant stored(const QString& sql) const {
        QSqlQuery query(sql, db());
        return query.next() ? query.value(0) : QVariant();
    }
    // Every column of the first row as text; empty when the query returns no row.
    QStringList storedRow(const QString& sql) const {
        QSqlQuery query(sql, db());
        QStringList values;
        if (query.next()) {
            for (int i = 0; i < query.record().count(); ++i)
                values << query.value(i).toString();
        }
        return values;
    }
    // The first column of every row, in the query's order.
    QStringList storedColumn(const QString& sql) const {
        QSqlQuery query(sql, db());
        QStringList values;
        while (query.next())
            values << query.value(0).toString();
        return values;
    }
    // init makes one module per type, so this id is the only module of that type.
    QString moduleId(int type) const {
        return stored(
                   QStringLiteral("select id_device from SpecDevice where t_device=%1").arg(type))
            .toString();
    }

    // Made in init and handed together to closeAll in cleanup; the form is opened over this rig's
    // store.
    std::unique_ptr<testing::StoreRig> rig_;
    std::unique_ptr<MainWindow> form_;
    int uspd_ = 0;
};

}  // namespace orvet

// Q_OBJECT is declared in this .cpp, so the moc output is included here for the test to build.
QTEST_MAIN(orvet::ChannelFramesTest)
#include "channel_frames_test.moc"
