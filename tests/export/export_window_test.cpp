/*
 * Drives the channel export window end to end with Qt Test. Each test gets a fresh StoreRig
 * holding the local channel store with one USPD, plus a new dispatch database from a shared
 * SQLite-backed DispatchServer, reached over QODBC. Tests seed both sides, press the buttons of
 * the connection page and then the preview page, and check several things: the message boxes
 * recorded by the rig's scripted messages, the preview dataset, and the rows found in the dispatch
 * tables through the file's own short-lived connections. A test has to call connectWindow before
 * goToPreview, and goToPreview before apply. The last tests exercise the connection-string dialog
 * and the string reader/builder on their own.
 */
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <memory>

#include "editing/channel_operations.h"
#include "export/dispatch_database.h"
#include "export/export_plan.h"
#include "export/ui/connection_string_dialog.h"
#include "export/ui/export_window.h"
#include "store/channel_kinds.h"
#include "store/config_store.h"
#include "support/dispatch_server.h"
#include "support/store_rig.h"

namespace orvet {
namespace {

using Box = ScriptedMessageBoxes::Box;
using Kind = ScriptedMessageBoxes::Kind;

// The function-local static builds one server on first use and shares it with every test;
// isolation comes from each test asking it for a new database in init.
testing::DispatchServer& sqliteServer() {
    static testing::DispatchServer server(testing::DispatchServer::Sqlite);
    return server;
}

// Runs `statements` on the dispatch database `connectString` through a connection of the
// test's own, each with `values` bound: text goes in bound, as the export writes it, since
// inside a statement the driver manager's 8-bit conversion of the C locale garbles it.
void dispatchSql(const QString& connectString, const QStringList& statements,
                 const QVariantList& values = {}) {
    // Both helpers use this one connection name. The inner block destroys the QSqlDatabase and
    // QSqlQuery handles before removeDatabase, so the name is free again for the next call.
    const QString name = QStringLiteral("export-window-test");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
        db.setDatabaseName(connectString);
        // On failure this records the test failure and returns from this helper only; the calling
        // test goes on.
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
        for (const QString& statement : statements) {
            QSqlQuery query(db);
            QVERIFY2(query.prepare(statement),
                     qPrintable(statement + ": " + query.lastError().text()));
            // The same values are bound to every statement. A call with several statements
            // therefore passes no values, and a call with values passes one statement whose
            // placeholders match them in number and order.
            for (const QVariant& value : values)
                query.addBindValue(value);
            QVERIFY2(query.exec(), qPrintable(statement + ": " + query.lastError().text()));
        }
    }
    QSqlDatabase::removeDatabase(name);
}

// The rows `sql` reads, one line a row with the values separated by '|'.
QStringList dispatchRows(const QString& connectString, const QString& sql) {
    const QString name = QStringLiteral("export-window-test");
    QStringList rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
        db.setDatabaseName(connectString);
        // If the database will not open, the list comes back empty. If the query fails, the list
        // holds one "failed: …" row, so a QCOMPARE against expected rows prints the driver's
        // error.
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(sql)) {
                while (query.next()) {
                    QStringList row;
                    for (int i = 0; i < query.record().count(); ++i)
                        row << query.value(i).toString().trimmed();
                    rows << row.join(QLatin1Char('|'));
                }
            } else {
                rows << QStringLiteral("failed: ") + query.lastError().text();
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

// Records what the wait panel shows each time it is painted.
class PaintWatch final : public QObject {
public:
    // Watches the panel through an event filter on itself; the watcher must not outlive the panel.
    explicit PaintWatch(QLabel* panel) : panel_(panel) { panel->installEventFilter(this); }
    // Distinct texts in paint order. A text painted several times in a row is kept once, so three
    // paints of the same text leave one entry.
    QStringList texts;
    // Geometry at the last paint, used to check the panel's size and where it sits.
    QRect geometry;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == panel_ && event->type() == QEvent::Paint) {
            if (texts.isEmpty() || texts.last() != panel_->text())
                texts << panel_->text();
            geometry = panel_->geometry();
        }
        // Returning false lets the paint go on to the label, so watching does not change what is
        // drawn.
        return false;
    }

private:
    QLabel* panel_;
};

}  // namespace

class ExportWindowTest : public QObject {
    Q_OBJECT
private slots:
    // The local USPD is added and the datasets are opened before the window is built over the
    // rig's platform and data. The window must come last because it takes both in its constructor.
    void init() {
        rig_ = std::make_unique<testing::StoreRig>();
        rig_->addUspd(QStringLiteral("УСПД"));
        rig_->data->openDatasets();
        testing::DispatchServer& server = sqliteServer();
        QVERIFY2(server.ready(), qPrintable(server.why()));
        connectString_ = server.newDatabase();
        QVERIFY2(!connectString_.isEmpty(), qPrintable(server.why()));
        window_ = std::make_unique<ExportWindow>(rig_->test.platform(), *rig_->data);
    }
    // The window is destroyed first so it lets go of the store before the rig's problems are read.
    // The problems are copied out before the rig, which owns them, is destroyed.
    void cleanup() {
        window_.reset();
        QStringList problems = rig_->problems();
        rig_.reset();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    // With no stored string the edit is empty and "Дальше >>" stays disabled. The captions are
    // checked verbatim, including their spelling.
    void firstUseStartsOnTheConnectionPageWithNothingToGoOnTo() {
        window_->show();
        QCOMPARE(window_->windowTitle(), QStringLiteral("Экспорт каналов в базу данных"));
        QVERIFY(window_->connectPage->isVisible());
        QVERIFY(!window_->previewPage->isVisible());
        QCOMPARE(window_->connectPage->connectionEdit->text(), QString());
        QVERIFY(!window_->connectPage->nextButton->isEnabled());
        const ExportConnectionPage* page = window_->connectPage;
        QCOMPARE(page->connectionBox->title(), QStringLiteral("Строка соединения"));
        QCOMPARE(page->targetBox->title(),
                 QStringLiteral("Выберете УСПД к которому должны быть приписаны каналы"));
        QCOMPARE(page->buildButton->text(), QStringLiteral("Построить..."));
        QCOMPARE(page->connectButton->text(), QStringLiteral("Соединиться"));
        QCOMPARE(page->cancelButton->text(), QStringLiteral("Отмена"));
        QCOMPARE(page->nextButton->text(), QStringLiteral("Дальше >>"));
        const ExportPreviewPage* preview = window_->previewPage;
        QCOMPARE(preview->applyButton->text(), QStringLiteral("Поехали >>"));
        QCOMPARE(preview->backButton->text(), QStringLiteral("<< Назад"));
        QCOMPARE(preview->cancelButton->text(), QStringLiteral("Отмена"));
    }

    // The string is kept, the USPDs that are no hot reserve are listed under their column
    // names, and the next opening shows the same string.
    void connectingKeepsTheStringAndListsTheUspdsToChooseFrom() {
        // HotReservFor 1 makes "Резерв котельной" a hot reserve, so only the two USPDs with 0 are
        // listed.
        addTarget(QStringLiteral("Котельная"), 0);
        addTarget(QStringLiteral("Резерв котельной"), 1);
        addTarget(QStringLiteral("Насосная"), 0);
        connectWindow();

        QCOMPARE(DispatchDatabase::storedConnectString(rig_->test.settings()), connectString_);
        QVERIFY(window_->connectPage->nextButton->isEnabled());
        QTableView* grid = window_->connectPage->targetList;
        QAbstractItemModel* model = grid->model();
        QCOMPARE(model->columnCount(), int(kUsdColumns.size()));
        for (int column = 0; column < model->columnCount(); ++column)
            QCOMPARE(model->headerData(column, Qt::Horizontal).toString(), kUsdColumns[column]);
        const int name = int(kUsdColumns.indexOf(QStringLiteral("Name")));
        QStringList names;
        for (int row = 0; row < model->rowCount(); ++row)
            names << model->index(row, name).data().toString().trimmed();
        QCOMPARE(names, QStringList({"Котельная", "Насосная"}));

        // "Отмена" hides the window. Showing it again restores the stored string but not the
        // connection.
        window_->connectPage->cancelButton->click();
        QVERIFY(!window_->isVisible());
        window_->show();
        QCOMPARE(window_->connectPage->connectionEdit->text(), connectString_);
        QVERIFY2(!window_->connectPage->nextButton->isEnabled(),
                 "after \"Отмена\" the window has to connect again");
    }

    // A database without some of the columns shows those it has.
    void theListShowsTheColumnsTheDatabaseHas() {
        // USD is replaced by a table whose columns only partly match. The list's model then has
        // just ID_USPD and Name.
        dispatchSql(connectString_,
                    {QStringLiteral("drop table USD"),
                     QStringLiteral("create table USD (ID_USPD integer primary key, Name char(30), "
                                    "HotReservFor integer default 0, Extra integer)")});
        addTarget(QStringLiteral("Котельная"), 0);
        connectWindow();
        QAbstractItemModel* model = window_->connectPage->targetList->model();
        QCOMPARE(model->columnCount(), 2);
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("ID_USPD"));
        QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Name"));
    }

    void aStringThatCannotConnectShowsTheDriversTextAndIsKept() {
        addTarget(QStringLiteral("Котельная"), 0);
        connectWindow();
        // The unknown driver makes the connect fail, and the PWD value lets the test check that
        // the shown error text leaves it out.
        const QString bad = QStringLiteral("DRIVER={Нет такого драйвера};Database=x;PWD=Тайна-42");
        window_->connectPage->connectionEdit->setText(bad);
        // Lets the error box through the scripted messages, so it can be read back from shown().
        rig_->test.messages.allowNotices();
        window_->connectPage->connectButton->click();

        const std::vector<Box>& shown = rig_->test.messages.shown();
        QCOMPARE(shown.size(), size_t(1));
        QCOMPARE(shown[0].kind, Kind::Error);
        QCOMPARE(shown[0].caption, QStringLiteral("Ошибка"));
        QVERIFY(!shown[0].text.isEmpty());
        QVERIFY2(!shown[0].text.contains(QStringLiteral("Тайна-42")), qPrintable(shown[0].text));
        QVERIFY(!window_->connectPage->nextButton->isEnabled());
        // The failing string is still stored, so the next opening shows what the user typed.
        QCOMPARE(DispatchDatabase::storedConnectString(rig_->test.settings()), bad);
    }

    void nextWithoutUspdsSaysThereIsNoneAndStays() {
        // The only USPD is a hot reserve for id 3, so the list is empty and Next has nothing to
        // build from. The local ChPreview table must stay empty.
        addTarget(QStringLiteral("Резерв"), 3);
        connectWindow();
        rig_->test.messages.expectNotice(ExportWindow::kNoTarget);
        window_->connectPage->nextButton->click();
        QCOMPARE(rig_->test.messages.shown().back().kind, Kind::Warning);
        QVERIFY(window_->connectPage->isVisible());
        QVERIFY(!window_->previewPage->isVisible());
        QCOMPARE(rowCount(u"select count(*) from ChPreview"), 0);
    }

    // Add rows green, delete rows red, both in white; update rows as the grid draws any
    // row; a selected cell keeps its row's colour. The wait panel is painted before the work.
    void previewShowsTheActionsInTheirColours() {
        // Local G1 and G2 are set against dispatch G1 and G5. That gives one row per case: G1 on
        // both sides (action 2, no colours), G2 only locally (action 1, green) and G5 only in the
        // dispatch database (action 3, red).
        const int target = addTarget(QStringLiteral("Котельная"), 0);
        addChannels(kAnalogInputs, 2);
        addDispatchChannel(target, 'G', 1);
        addDispatchChannel(target, 'G', 5);
        connectWindow();
        // The watcher is installed before Next, so the paints made while the plan is built are
        // caught.
        PaintWatch watch(window_->previewPage->waitPanel);
        goToPreview();

        // Only the building text was painted, which shows the panel was drawn before the work
        // began.
        QCOMPARE(watch.texts, QStringList({ExportWindow::kBuilding}));
        QCOMPARE(watch.geometry.size(), QSize(200, 50));
        const QPoint offCentre =
            watch.geometry.center() - window_->previewPage->previewList->geometry().center();
        // A 2-pixel tolerance allows for rounding when the 200×50 panel is centred on the grid.
        QVERIFY2(offCentre.manhattanLength() <= 2, "the wait panel is centred on the grid");
        QVERIFY(!window_->previewPage->waitPanel->isVisible());
        QTableView* grid = window_->previewPage->previewList;
        QAbstractItemModel* model = grid->model();
        QCOMPARE(actions(), QStringList({"2", "1", "3"}));
        const QColor green(0, 128, 0);
        const QColor red(255, 0, 0);
        const struct {
            int row;
            QVariant background;
            QVariant text;
        } rows[] = {{0, {}, {}}, {1, green, QColor(Qt::white)}, {2, red, QColor(Qt::white)}};
        for (const auto& row : rows) {
            for (int column = 0; column < model->columnCount(); ++column) {
                const QModelIndex cell = model->index(row.row, column);
                QCOMPARE(cell.data(Qt::BackgroundRole), row.background);
                QCOMPARE(cell.data(Qt::ForegroundRole), row.text);
            }
        }

        // Cell (1,3) of the green row is made current before the viewport is grabbed, so the
        // style's current-cell mark is in the image.
        grid->setCurrentIndex(model->index(1, 3));
        const QImage shot = grid->viewport()->grab().toImage();
        const auto colourAt = [&](int row, int column) {
            const QRect cell = grid->visualRect(model->index(row, column));
            // Sampling 2 px inside the cell's top-left corner stays clear of the grid lines.
            return shot.pixelColor(cell.topLeft() + QPoint(2, 2));
        };
        // The selected cell is green under the style's faint mark of the current cell.
        const auto near = [](const QColor& a, const QColor& b) {
            // Each channel may differ by less than 48. For example, (30,150,20) still counts as
            // green (0,128,0), which allows for the style's tint over the current cell.
            return qAbs(a.red() - b.red()) < 48 && qAbs(a.green() - b.green()) < 48 &&
                   qAbs(a.blue() - b.blue()) < 48;
        };
        QVERIFY2(near(colourAt(1, 3), green), qPrintable(colourAt(1, 3).name()));
        QCOMPARE(colourAt(1, 0), green);
        QCOMPARE(colourAt(2, 0), red);
        // The update row is drawn in the palette's Base colour, as any other row of the grid.
        QCOMPARE(colourAt(0, 0), grid->palette().color(QPalette::Base));
    }

    // Only columns 3 to 14, from "Название" to "Номер канала устройства", are editable. Action,
    // type, number and units are fixed.
    void onlyTheChannelsSettingsCanBeEdited() {
        addTarget(QStringLiteral("Котельная"), 0);
        addChannels(kAnalogInputs, 1);
        connectWindow();
        goToPreview();
        QAbstractItemModel* model = window_->previewPage->previewList->model();
        const QStringList titles{"Действие",
                                 "Тип",
                                 "Номер",
                                 "Название",
                                 "Основные интервалы",
                                 "Короткие интервалы",
                                 "Накопительные интервалы",
                                 "Текщие значения",
                                 "Текущие состояния",
                                 "События",
                                 "Накопительные с привязкой ко времени",
                                 "Тип устройства",
                                 "Номер интерфейса",
                                 "Номер устройства",
                                 "Номер канала устройства",
                                 "Единицы измерения"};
        QCOMPARE(model->columnCount(), int(titles.size()));
        for (int column = 0; column < model->columnCount(); ++column) {
            QCOMPARE(model->headerData(column, Qt::Horizontal).toString(), titles[column]);
            const bool editable = column >= 3 && column <= 14;
            QCOMPARE(bool(model->flags(model->index(0, column)) & Qt::ItemIsEditable), editable);
        }
        // The one local channel is new, so row 0 shows the name that tblTAction gives key 1.
        QCOMPARE(model->index(0, 0).data().toString(), actionName(1));
    }

    // A name typed into the grid is what the apply writes.
    void aNameEditedInPlaceIsExported() {
        const int target = addTarget(QStringLiteral("Котельная"), 0);
        addChannels(kAnalogInputs, 1);
        connectWindow();
        goToPreview();
        QTableView* grid = window_->previewPage->previewList;
        const QModelIndex name = grid->model()->index(0, 3);
        grid->setCurrentIndex(name);
        // edit() opens the delegate's editor for the name cell; findChild then reaches its
        // QLineEdit.
        grid->edit(name);
        auto* editor = grid->findChild<QLineEdit*>();
        QVERIFY(editor);
        editor->selectAll();
        editor->insert(QStringLiteral("Давление на входе"));
        QTest::keyClick(editor, Qt::Key_Return);
        // The grid stores the cell once the key has been handled.
        QTRY_COMPARE(name.data().toString(), QStringLiteral("Давление на входе"));
        // The preview dataset is left in Edit, not posted. The apply has to write the pending name
        // as well.
        QCOMPARE(rig_->data->tblChPreview.state(), Dataset::State::Edit);

        apply();
        QCOMPARE(channelsOf(target, QStringLiteral("TypeChan, NumChan, Name")),
                 QStringList({"G|1|Давление на входе"}));
    }

    // Delete and Ctrl+Delete remove the row under the cursor after "Yes"; "No" keeps it. A
    // removed row is not applied.
    void deletingAPreviewRowAsksAndLeavesItOut_data() {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("answer");
        QTest::newRow("Delete, yes") << int(Qt::NoModifier) << true;
        QTest::newRow("Ctrl+Delete, yes") << int(Qt::ControlModifier) << true;
        QTest::newRow("Delete, no") << int(Qt::NoModifier) << false;
    }
    void deletingAPreviewRowAsksAndLeavesItOut() {
        QFETCH(int, modifiers);
        QFETCH(bool, answer);
        const int target = addTarget(QStringLiteral("Котельная"), 0);
        addChannels(kAnalogInputs, 3);
        connectWindow();
        goToPreview();
        QTableView* grid = window_->previewPage->previewList;
        // Row 1 is the second channel, G2. The window is made active and the grid focused so the
        // key press reaches the grid.
        grid->setCurrentIndex(grid->model()->index(1, 0));
        QApplication::setActiveWindow(window_.get());
        grid->setFocus();
        // Scripts the confirmation with the row's answer. The test then checks it was asked under
        // the "Подтверждение" caption.
        rig_->test.messages.expectQuestion(ExportWindow::kAskDeleteRow, answer);
        QTest::keyClick(grid, Qt::Key_Delete, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(rig_->test.messages.shown().back().caption, QStringLiteral("Подтверждение"));
        QCOMPARE(grid->model()->rowCount(), answer ? 2 : 3);

        apply();
        // With "Yes", G2 is gone from the plan and so from the dispatch table; with "No", all
        // three are written.
        const QStringList expected =
            answer ? QStringList({"G|1", "G|3"}) : QStringList({"G|1", "G|2", "G|3"});
        QCOMPARE(channelsOf(target, QStringLiteral("TypeChan, NumChan")), expected);
    }

    // The apply reports its end, closes the window, and the next opening starts on the
    // connection page, which has to connect again.
    void applyingWritesTheChannelsAndClosesTheWindow() {
        // Two selectable USPDs. Row 1 of the list is "Насосная", and selecting it sends all
        // channels there and none to "Котельная".
        const int target = addTarget(QStringLiteral("Котельная"), 0);
        const int other = addTarget(QStringLiteral("Насосная"), 0);
        addChannels(kAnalogInputs, 3);
        addChannels(kCountingInputs, 2);
        connectWindow();
        // The row chosen in the list is the target.
        QTableView* usd = window_->connectPage->targetList;
        usd->setCurrentIndex(usd->model()->index(1, 0));
        goToPreview();
        // The watcher is installed after the preview was built, so it records only what is painted
        // during the apply.
        PaintWatch watch(window_->previewPage->waitPanel);

        apply();
        QCOMPARE(watch.texts, QStringList({ExportWindow::kApplying}));
        // The completion report is an Information box with kDone and an empty caption.
        QCOMPARE(rig_->test.messages.shown().back(),
                 (Box{Kind::Information, ExportWindow::kDone, QString()}));
        // Rows come sorted by TypeChan, so the two counting inputs (C) come before the three
        // analog inputs (G). The mask values are compared as written for every row.
        QCOMPARE(
            channelsOf(other, QStringLiteral("TypeChan, NumChan, ProtocolMask, WaitMask")),
            QStringList({"C|1|143|64", "C|2|143|64", "G|1|143|64", "G|2|143|64", "G|3|143|64"}));
        QVERIFY(channelsOf(target, QStringLiteral("TypeChan")).isEmpty());
        QVERIFY(!window_->isVisible());
        QCOMPARE(window_->result(), int(QDialog::Accepted));
        // After a successful apply the dispatch channel dataset is closed and the store's export
        // flag is cleared.
        QVERIFY(!window_->dispatch().tblChannels.isOpen());
        QVERIFY(!rig_->data->exportInProgress);

        window_->show();
        QVERIFY(window_->connectPage->isVisible());
        QVERIFY(!window_->previewPage->isVisible());
        QVERIFY(!window_->connectPage->nextButton->isEnabled());
        QCOMPARE(window_->connectPage->connectionEdit->text(), connectString_);
    }

    // Going back keeps the built plan. Going forward again rebuilds it from the current local
    // channels, without writing anything or showing any box.
    void backThenNextRebuildsWithoutWriting() {
        const int target = addTarget(QStringLiteral("Котельная"), 0);
        addChannels(kAnalogInputs, 2);
        connectWindow();
        goToPreview();
        const QStringList first = actions();
        window_->previewPage->backButton->click();
        QVERIFY(window_->connectPage->isVisible());
        QVERIFY(!window_->previewPage->isVisible());
        QCOMPARE(actions(), first);

        addChannels(kKbhaChannels, 1);
        goToPreview();
        // After one KBHA channel is added, the rebuilt plan has three add rows, one per local
        // channel.
        QCOMPARE(actions(), QStringList({"1", "1", "1"}));
        QVERIFY(channelsOf(target, QStringLiteral("TypeChan")).isEmpty());
        QVERIFY(rig_->test.messages.shown().empty());
    }

    // A refused row undoes the whole apply: the message is shown, the window stays on the
    // preview with its plan, and nothing is written.
    void aRefusedApplyWritesNothingAndStaysOnThePreview() {
        const int target = addTarget(QStringLiteral("Котельная"), 0);
        addChannels(kAnalogInputs, 3);
        // The trigger aborts the insert of channel number 2, so the apply fails part way through
        // its rows. The test then checks that no row at all was written.
        dispatchSql(connectString_,
                    {QStringLiteral("create trigger refuse before insert on Channels "
                                    "when new.NumChan = 2 begin "
                                    "select raise(abort, 'channel 2 refused'); end")});
        connectWindow();
        goToPreview();
        rig_->test.messages.allowNotices();
        // The button is clicked directly rather than through apply(), since apply() would expect
        // the completion report.
        window_->previewPage->applyButton->click();

        const std::vector<Box>& shown = rig_->test.messages.shown();
        QCOMPARE(shown.size(), size_t(1));
        QCOMPARE(shown[0].kind, Kind::Error);
        QVERIFY2(shown[0].text.contains(QStringLiteral("channel 2 refused")),
                 qPrintable(shown[0].text));
        QVERIFY(window_->isVisible());
        QVERIFY(window_->previewPage->isVisible());
        QVERIFY(!window_->previewPage->waitPanel->isVisible());
        QCOMPARE(window_->previewPage->previewList->model()->rowCount(), 3);
        QVERIFY(!rig_->data->exportInProgress);
        // None of the three rows was written to the dispatch table, the ones before channel 2
        // included.
        QVERIFY(channelsOf(target, QStringLiteral("TypeChan")).isEmpty());
    }

    // A build the database refuses goes back to the choice: an incomplete plan is not to be
    // applied.
    void aRefusedBuildReturnsToTheConnectionPage() {
        addTarget(QStringLiteral("Котельная"), 0);
        addChannels(kAnalogInputs, 1);
        connectWindow();
        // Channels is dropped after connecting, so the connect succeeds and only building the plan
        // fails.
        dispatchSql(connectString_, {QStringLiteral("drop table Channels")});
        rig_->test.messages.allowNotices();
        window_->connectPage->nextButton->click();

        const std::vector<Box>& shown = rig_->test.messages.shown();
        QCOMPARE(shown.size(), size_t(1));
        QCOMPARE(shown[0].kind, Kind::Error);
        QVERIFY(window_->connectPage->isVisible());
        QVERIFY(!window_->previewPage->isVisible());
        QVERIFY(!window_->previewPage->waitPanel->isVisible());
    }

    // "Отмена" on the preview (and closing the window there) writes nothing, lets go of the
    // dispatch datasets and asks for a new connection next time.
    void cancellingThePreviewWritesNothing_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Отмена") << false;
        QTest::newRow("Escape") << true;
    }
    void cancellingThePreviewWritesNothing() {
        QFETCH(bool, escape);
        const int target = addTarget(QStringLiteral("Котельная"), 0);
        addChannels(kAnalogInputs, 1);
        connectWindow();
        goToPreview();
        // Escape needs the window active and the grid focused to reach the window.
        if (escape) {
            QApplication::setActiveWindow(window_.get());
            window_->previewPage->previewList->setFocus();
            QTest::keyClick(window_->previewPage->previewList, Qt::Key_Escape);
        } else {
            window_->previewPage->cancelButton->click();
        }
        QVERIFY(!window_->isVisible());
        QVERIFY(!window_->dispatch().tblUSD.isOpen());
        QVERIFY(!window_->dispatch().tblChannels.isOpen());
        // Cancelling drops the connection as well: Next is disabled until Connect is pressed
        // again.
        QVERIFY(!window_->connectPage->nextButton->isEnabled());
        QVERIFY(channelsOf(target, QStringLiteral("TypeChan")).isEmpty());
        window_->show();
        QVERIFY(window_->connectPage->isVisible());
        QVERIFY(!window_->previewPage->isVisible());
    }

    // The keyboard reaches every button of each page, and Tab leaves the grids.
    void tabReachesEveryButton() {
        // Connects without connectWindow, so the tab order is read straight after Connect is
        // clicked.
        addTarget(QStringLiteral("Котельная"), 0);
        addChannels(kAnalogInputs, 1);
        window_->show();
        QApplication::setActiveWindow(window_.get());
        ExportConnectionPage* page = window_->connectPage;
        page->connectionEdit->setText(connectString_);
        page->connectButton->click();
        // Six stops from the edit. The list is passed once, which shows Tab leaves the grid
        // instead of moving between its cells.
        QCOMPARE(tabChain(page->connectionEdit, 6),
                 (QList<QWidget*>{page->connectionEdit, page->buildButton, page->targetList,
                                  page->connectButton, page->cancelButton, page->nextButton}));
        goToPreview();
        ExportPreviewPage* preview = window_->previewPage;
        QCOMPARE(tabChain(preview->previewList, 4),
                 (QList<QWidget*>{preview->previewList, preview->backButton, preview->cancelButton,
                                  preview->applyButton}));
    }

    // The builder reads the edit's string, shows the fields of its driver and writes the
    // built string into the edit; nothing is stored and the connection is to be made again.
    void theBuilderWritesItsStringIntoTheEdit() {
        addTarget(QStringLiteral("Котельная"), 0);
        connectWindow();
        // section('=', -1) keeps the text after the last '=' of the new database's connect string;
        // the test uses it as the file for the SQLite field.
        const QString file = sqliteServer().newDatabase().section(QLatin1Char('='), -1);
        window_->connectPage->connectionEdit->setText(
            QStringLiteral("DRIVER=SQLite3;Database=/нет/такого.db;Timeout=2000"));
        ConnectionStringDialog* dialog = window_->connectionStringDialog;
        bool ran = false;
        // The builder runs modally from the button's click. The zero-delay timer on the dialog
        // runs these checks inside its event loop once it is open, and `ran` shows that happened.
        QTimer::singleShot(0, dialog, [&] {
            ran = true;
            QCOMPARE(dialog->DriverBox->currentText(), QStringLiteral("SQLite3"));
            QVERIFY(dialog->FileEdit->isVisible());
            QVERIFY(dialog->FileButton->isVisible());
            QVERIFY(!dialog->ServerEdit->isVisible());
            QVERIFY(!dialog->PasswordEdit->isVisible());
            QCOMPARE(dialog->FileEdit->text(), QStringLiteral("/нет/такого.db"));
            dialog->FileEdit->setText(file);
            dialog->ButtonOK->click();
        });
        window_->connectPage->buildButton->click();
        QVERIFY(ran);
        // The driver comes back braced and Timeout is kept. Only the file changed.
        QCOMPARE(
            window_->connectPage->connectionEdit->text(),
            QStringLiteral("DRIVER={SQLite3};Database=") + file + QStringLiteral(";Timeout=2000"));
        // Building does not store or connect. The stored string is still the test's own, and Next
        // stays disabled until Connect is pressed.
        QCOMPARE(DispatchDatabase::storedConnectString(rig_->test.settings()), connectString_);
        QVERIFY(!window_->connectPage->nextButton->isEnabled());
        window_->connectPage->connectButton->click();
        QVERIFY(window_->connectPage->nextButton->isEnabled());
    }

    void theBuildersFieldsFollowTheDriver() {
        ConnectionStringDialog* dialog = window_->connectionStringDialog;
        QCOMPARE(dialog->PasswordEdit->echoMode(), QLineEdit::Password);
        // Every driver offered in the box has to be among those installedOdbcDrivers reports.
        const QStringList drivers = installedOdbcDrivers();
        for (int item = 0; item < dialog->DriverBox->count(); ++item)
            QVERIFY(drivers.contains(dialog->DriverBox->itemText(item)));
        bool ran = false;
        QTimer::singleShot(0, dialog, [&] {
            ran = true;
            QVERIFY(dialog->ServerEdit->isVisible());
            QVERIFY(!dialog->FileEdit->isVisible());
            QCOMPARE(dialog->ServerEdit->text(), QStringLiteral("db.local"));
            QCOMPARE(dialog->UserEdit->text(), QStringLiteral("ivan"));
            QApplication::setActiveWindow(dialog);
            QCOMPARE(
                tabChain(dialog->DriverBox, 9),
                (QList<QWidget*>{dialog->DriverBox, dialog->ServerEdit, dialog->PortEdit,
                                 dialog->DatabaseEdit, dialog->UserEdit, dialog->PasswordEdit,
                                 dialog->ButtonCheck, dialog->ButtonOK, dialog->ButtonCancel}));
            dialog->PortEdit->setText(QStringLiteral("5433"));
            dialog->ButtonOK->click();
        });
        // The input mixes key spellings and has a braced password holding ';' and a doubled '}'.
        // The output orders the keys and renames them to the driver's spellings (Uid, Pwd),
        // inserts the typed Port after Server, keeps sslmode, and adds CommLog=0 and Debug=0.
        const QString built = dialog->build(
            QStringLiteral("DRIVER={PostgreSQL Unicode};Server=db.local;Database=disp;UID=ivan;"
                           "PWD={p;w}}x};sslmode=require"));
        QVERIFY(ran);
        QCOMPARE(built, QStringLiteral("DRIVER={PostgreSQL Unicode};Server=db.local;Port=5433;"
                                       "Database=disp;Uid=ivan;Pwd={p;w}}x};sslmode=require;"
                                       "CommLog=0;Debug=0"));
    }

    // "Проверить" says whether the fields connect, and what the driver said otherwise,
    // without the password.
    void checkingTheBuiltStringNeverShowsThePassword() {
        ConnectionStringDialog* dialog = window_->connectionStringDialog;
        const QString file = sqliteServer().newDatabase().section(QLatin1Char('='), -1);
        // One SQLite file that connects, a PostgreSQL server on port 1 that should refuse, and a
        // SQLite path that cannot open. The last two carry the password, and the third also has it
        // in the path.
        const struct {
            QString string;
            Kind kind;
        } cases[] = {
            {QStringLiteral("DRIVER=SQLite3;Database=") + file, Kind::Information},
            {QStringLiteral("DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Port=1;Database=d;"
                            "Uid=ivan;Pwd=Тайна-42"),
             Kind::Error},
            {QStringLiteral("DRIVER=SQLite3;Database=/Тайна-42/нет/файла.db;Pwd=Тайна-42"),
             Kind::Error},
        };
        rig_->test.messages.allowNotices();
        for (const auto& c : cases) {
            // Messages are cleared and notices allowed again for each case, so each Check leaves
            // exactly one box.
            rig_->test.messages.clear();
            rig_->test.messages.allowNotices();
            // Inside the modal build, Check shows its box and Cancel then closes the dialog, which
            // makes build return an empty string.
            QTimer::singleShot(0, dialog, [dialog] {
                dialog->ButtonCheck->click();
                dialog->ButtonCancel->click();
            });
            QCOMPARE(dialog->build(c.string), QString());
            const std::vector<Box>& shown = rig_->test.messages.shown();
            QCOMPARE(shown.size(), size_t(1));
            QCOMPARE(shown[0].kind, c.kind);
            if (c.kind == Kind::Information)
                QCOMPARE(shown[0].text, ConnectionStringDialog::kConnected);
            QVERIFY2(!shown[0].text.isEmpty(), qPrintable(c.string));
            QVERIFY2(!shown[0].text.contains(QStringLiteral("Тайна-42")),
                     qPrintable(shown[0].text));
        }
    }

    // The drivers here do not repeat the password in their texts; one that does is masked.
    void aDriverTextThatRepeatsThePasswordIsMasked() {
        // Every occurrence of the password becomes ***. An empty password leaves the text as it
        // is.
        QCOMPARE(withoutPassword(QStringLiteral("login \"ivan\" with \"Тайна\" refused: Тайна"),
                                 QStringLiteral("Тайна")),
                 QStringLiteral("login \"ivan\" with \"***\" refused: ***"));
        QCOMPARE(withoutPassword(QStringLiteral("refused"), QString()), QStringLiteral("refused"));
    }

    // Reading and writing strings: values in braces, spaces, doubled closing braces, key
    // names as each driver wants them, keys the builder does not know kept in their order.
    void connectionStringsRoundTrip_data() {
        // Each row gives a string as typed and the string built from it. The FreeTDS row shows
        // spaces around keys and values trimmed, the trailing ';' dropped and FreeTDS's UID/PWD
        // spelling. The SQLite row shows Server and Uid dropped for a file driver. An empty string
        // builds to empty.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("built");
        QTest::newRow("psqlODBC")
            << QStringLiteral(
                   "DRIVER={PostgreSQL Unicode};Servername=db;Port=5432;Database=disp;"
                   "Username=ivan;Password=x;SSLmode=require")
            << QStringLiteral(
                   "DRIVER={PostgreSQL Unicode};Server=db;Port=5432;"
                   "Database=disp;Uid=ivan;Pwd=x;SSLmode=require;"
                   "CommLog=0;Debug=0");
        QTest::newRow("psqlODBC keeps its own log setting")
            << QStringLiteral("DRIVER={PostgreSQL ANSI};Server=db;CommLog=1")
            << QStringLiteral("DRIVER={PostgreSQL ANSI};Server=db;CommLog=1;Debug=0");
        QTest::newRow("FreeTDS")
            << QStringLiteral(
                   " driver = FreeTDS ; server = host ;PORT=1433;database=D;uid=sa;pwd={a b };"
                   "TDS_Version=7.4;")
            << QStringLiteral(
                   "DRIVER={FreeTDS};Server=host;Port=1433;Database=D;"
                   "UID=sa;PWD={a b };TDS_Version=7.4");
        QTest::newRow("SQLite file only")
            << QStringLiteral("DRIVER=SQLite3;Server=x;Uid=u;Database=/tmp/a b.db;Timeout=2000")
            << QStringLiteral("DRIVER={SQLite3};Database=/tmp/a b.db;Timeout=2000");
        QTest::newRow("SQLite braced file")
            << QStringLiteral("DRIVER={SQLite3};Database={/tmp/a;b}}.db};StepAPI=1")
            << QStringLiteral("DRIVER={SQLite3};Database={/tmp/a;b}}.db};StepAPI=1");
        QTest::newRow("empty") << QString() << QString();
    }
    void connectionStringsRoundTrip() {
        QFETCH(QString, text);
        QFETCH(QString, built);
        // The second check shows building is idempotent: reading a built string and building again
        // changes nothing.
        QCOMPARE(buildConnectionString(readConnectionString(text)), built);
        // What was built reads back to the same fields.
        QCOMPARE(buildConnectionString(readConnectionString(built)), built);
    }

private:
    // Returns the highest ID_USPD after the insert, taken as the new row's id. It is 0 if the read
    // failed, since neither an empty list nor a "failed:" row converts to a number.
    int addTarget(const QString& name, int hotReserveFor) {
        dispatchSql(connectString_,
                    {QStringLiteral("insert into USD (Name, HotReservFor) values (?, ?)")},
                    {name, hotReserveFor});
        const QStringList id =
            dispatchRows(connectString_, QStringLiteral("select max(ID_USPD) from USD"));
        return id.value(0).toInt();
    }
    // The dispatch row is named "Старый" so the test can tell it from the local names.
    void addDispatchChannel(int uspd, char letter, int number) {
        dispatchSql(connectString_,
                    {QStringLiteral("insert into Channels (ID_USPD, TypeChan, NumChan, Name) "
                                    "values (?, ?, ?, ?)")},
                    {uspd, QString(QLatin1Char(letter)), number, QStringLiteral("Старый")});
    }
    // kind.dataset is a pointer to a Dataset member of the store. Each added row is named "Канал
    // 1", "Канал 2", … and posted, with numbering restarting at each call.
    void addChannels(const ChannelKind& kind, int count) {
        Dataset& channels = (*rig_->data).*kind.dataset;
        for (int i = 0; i < count; ++i) {
            addChannel(*rig_->data, kind);
            channels.fieldByName(u"name").setAsString(QStringLiteral("Канал %1").arg(i + 1));
            channels.post();
        }
    }
    // columns is pasted into the SQL as is. Ordering by TypeChan then NumChan makes the expected
    // lists independent of insert order.
    QStringList channelsOf(int uspd, const QString& columns) {
        return dispatchRows(connectString_,
                            QStringLiteral("select %1 from Channels where ID_USPD=%2 "
                                           "order by TypeChan, NumChan")
                                .arg(columns)
                                .arg(uspd));
    }
    // Queries the local store, not the dispatch database. Returns -1 when the query yields no row.
    int rowCount(QStringView sql) {
        QSqlQuery query(rig_->data->connection.database());
        query.exec(sql.toString());
        return query.next() ? query.value(0).toInt() : -1;
    }
    // The preview's actions, row by row.
    QStringList actions() {
        Dataset& preview = rig_->data->tblChPreview;
        const int field = preview.fieldIndex(u"recaction");
        QStringList result;
        for (int row = 0; row < preview.rowCount(); ++row)
            result << preview.value(row, field).toString();
        return result;
    }
    QString actionName(int action) {
        // Maps an action key to its display text through the tblTAction lookup table.
        return rig_->data->tblTAction.lookup(u"key", action, u"action").toString();
    }
    // Focuses `from`, then presses Tab count-1 times on whichever widget has focus, recording
    // each. The list always holds `count` entries, duplicates included.
    QList<QWidget*> tabChain(QWidget* from, int count) {
        QList<QWidget*> chain{from};
        from->setFocus();
        for (int i = 1; i < count; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            chain << QApplication::focusWidget();
        }
        return chain;
    }
    void connectWindow() {
        window_->show();
        // Waits until the window is exposed, so the page visibility checks in the tests mean
        // something.
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        window_->connectPage->connectionEdit->setText(connectString_);
        window_->connectPage->connectButton->click();
        QVERIFY(window_->connectPage->nextButton->isEnabled());
    }
    void goToPreview() {
        // Next builds the plan before the preview page is shown; a refused build keeps the
        // connection page.
        window_->connectPage->nextButton->click();
        QVERIFY(window_->previewPage->isVisible());
        QVERIFY(!window_->connectPage->isVisible());
    }
    // "Поехали >>", which is to end with the completion report.
    void apply() {
        // The notice is expected before the click, because the completion box appears during the
        // click.
        rig_->test.messages.expectNotice(ExportWindow::kDone);
        window_->previewPage->applyButton->click();
    }

    // Rebuilt in init and destroyed in cleanup after the window.
    std::unique_ptr<testing::StoreRig> rig_;
    // Holds the rig's platform and data, so it is destroyed before rig_.
    std::unique_ptr<ExportWindow> window_;
    // Connect string of this test's own dispatch database, from init.
    QString connectString_;
};

}  // namespace orvet

// QTEST_MAIN provides main and the application object the widgets need. The .moc include is there
// because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(orvet::ExportWindowTest)
#include "export_window_test.moc"
