/*
 * Tests the dataset layer: appending, editing, posting, navigation, master-detail links, events,
 * lookup fields, field conversions and the SQL text helpers. DatasetContract runs each contract
 * test twice: once on a TempStore, and once on an SQLite file whose two tables are created in
 * SetUp. On each run, the table dataset uspd is the master of the query dataset phones, linked by
 * id_uspd. Recorder replaces a dataset's six event handlers and registers as its observer, logging
 * both in call order. StoreFields checks reading, conversion and range refusal on a file store.
 * The SqlText tests call the statement helpers directly.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

#include "store/command.h"
#include "store/dataset.h"
#include "store/sql_text.h"
#include "store/store_error.h"
#include "support/store_test_support.h"

namespace orvet {
namespace {

using testing::execSql;
using testing::queryValue;
using testing::storeErrorOf;
using testing::TempStore;

// What a read or an action gives: its value as text, or "error: " and the StoreError's text.
template <typename Action>
QString outcome(Action action) {
    // The result goes through QVariant::toString, so an int 7 reads "7" and a double 2.5 reads
    // "2.5". Only a StoreError becomes text; any other exception leaves the test.
    try {
        return QVariant(action()).toString();
    } catch (const StoreError& error) {
        return QStringLiteral("error: ") + error.message();
    }
}

// Records the events and observer notifications of a dataset in order.
struct Recorder : DatasetObserver {
    explicit Recorder(Dataset& observed) : dataset(observed) {
        // Each pair is a pointer to a handler member and the name to log. Any handler a test set
        // earlier is overwritten here.
        for (auto [handler, name] : {std::pair{&Dataset::beforePost, "beforePost"},
                                     {&Dataset::afterPost, "afterPost"},
                                     {&Dataset::beforeDelete, "beforeDelete"},
                                     {&Dataset::afterDelete, "afterDelete"},
                                     {&Dataset::afterOpen, "afterOpen"},
                                     {&Dataset::afterScroll, "afterScroll"}}) {
            // The name is converted once and captured by value. `this` is captured too, so the
            // destructor must clear these handlers before the Recorder goes away.
            dataset.*handler = [this, name = QString::fromLatin1(name)](Dataset&) {
                events.append(name);
            };
        }
        // Registering as an observer adds the about-to-change and changed notices to the handler
        // events.
        dataset.addObserver(this);
    }
    // Detaching first, then emptying every handler, means no lambda can reach a destroyed
    // Recorder. The handlers are left empty, not restored to what they held before.
    ~Recorder() override {
        dataset.removeObserver(this);
        for (auto handler : {&Dataset::beforePost, &Dataset::afterPost, &Dataset::beforeDelete,
                             &Dataset::afterDelete, &Dataset::afterOpen, &Dataset::afterScroll}) {
            dataset.*handler = nullptr;
        }
    }
    // The change's kind and row are printed as numbers, followed by the dataset's row count at the
    // time of the call. "about 1 0 of 0" therefore means no row existed yet.
    void datasetAboutToChange(Dataset& d, const DatasetChange& change) override {
        notices.append(
            QStringLiteral("about %1 %2 of %3").arg(change.kind).arg(change.row).arg(d.rowCount()));
    }
    void datasetChanged(Dataset& d, const DatasetChange& change) override {
        notices.append(QStringLiteral("changed %1 %2 of %3")
                           .arg(change.kind)
                           .arg(change.row)
                           .arg(d.rowCount()));
    }
    // The dataset must outlive the Recorder, because the destructor uses it.
    Dataset& dataset;
    QStringList events;
    QStringList notices;
};

// ---- The contract, on the store (declared fields) and on a plain database without
// declarations, as the dispatch database is reached. ----

enum class Backend { Store, Plain };

// The tests write field names in any letter case, so fieldByName must match names regardless of
// case on both backends.
class DatasetContract : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (GetParam() == Backend::Store) {
            // The store backend takes its connection from TempStore, which owns it. The raw
            // pointer stays valid while `store` lives.
            store = std::make_unique<TempStore>();
            connection = store->connection.get();
        } else {
            // The database file lives inside the temporary directory, so it goes away with the
            // fixture.
            plain = std::make_unique<Connection>("plain", "QSQLITE");
            plain->setDatabaseName(dir.filePath("plain.db"));
            plain->open();
            execSql(*plain,
                    "CREATE TABLE USPD (id_uspd INTEGER PRIMARY KEY AUTOINCREMENT, "
                    "uspd_name VARCHAR(50), enterprise VARCHAR(50))");
            execSql(*plain,
                    "CREATE TABLE CallbackPhone (id_phone INTEGER PRIMARY KEY "
                    "AUTOINCREMENT, phonenum VARCHAR(15), id_uspd INTEGER)");
            connection = plain.get();
        }
        // The first argument of each dataset is the name that appears in its error messages. The
        // table names are the ones the queries and count() use.
        uspd = std::make_unique<TableDataset>(*connection, "tblUSPD", "USPD");
        phones = std::make_unique<QueryDataset>(*connection, "tblCallbackPhone",
                                                "select * from CallbackPhone order by id_phone");
        // From here on, phones shows only the rows whose id_uspd equals the current uspd row's
        // id_uspd. New phone rows are given that key, as DetailShowsOnlyTheCurrentMastersRows
        // checks.
        phones->setMasterLink(*uspd, "id_uspd", "id_uspd");
    }

    // The returned key is read back from the field after post, so post must load the
    // database-assigned key into the current row.
    int addUspd(const QString& name) {
        uspd->append();
        uspd->fieldByName(u"USPD_NAME").setAsString(name);
        uspd->post();
        return uspd->fieldByName(u"ID_USPD").asInteger();
    }
    void addPhone(const QString& number) {
        phones->append();
        phones->fieldByName(u"phonenum").setAsString(number);
        phones->post();
    }
    // Reads rows by index through value() instead of moving the cursor with first/next.
    QStringList column(Dataset& dataset, QStringView field) {
        QStringList values;
        for (int row = 0; row < dataset.rowCount(); ++row) {
            values.append(valueAsString(dataset.value(row, dataset.fieldIndex(field))));
        }
        return values;
    }
    // The table name is concatenated into the SQL, so only the fixed names used by these tests are
    // passed.
    int count(const QString& table) {
        return queryValue(*connection, "SELECT count(*) FROM " + table).toInt();
    }

    // Members are destroyed in reverse order: both datasets first, then the connection owners, and
    // the directory last, after the database file is closed.
    QTemporaryDir dir;
    std::unique_ptr<TempStore> store;
    std::unique_ptr<Connection> plain;
    Connection* connection = nullptr;
    std::unique_ptr<TableDataset> uspd;
    std::unique_ptr<QueryDataset> phones;
};

// Rows appended one after another with different fields filled each store exactly what
// they hold: a field left empty takes its default, not the value of an earlier row.
TEST_P(DatasetContract, AppendedRowsStoreTheirOwnFields) {
    // Each append posts the row pending before it, and the final post stores the fifth row. No key
    // is read between rows.
    uspd->open();
    const std::pair<QString, QString> rows[] = {
        {"A", "Завод"}, {"B", ""}, {"", "ТЭЦ"}, {"D", "Завод"}, {"", ""}};
    for (const auto& [name, enterprise] : rows) {
        uspd->append();
        if (!name.isEmpty())
            uspd->fieldByName(u"uspd_name").setAsString(name);
        if (!enterprise.isEmpty())
            uspd->fieldByName(u"enterprise").setAsString(enterprise);
    }
    uspd->post();
    // coalesce turns a NULL column into '-'. So row {"B", ""} must give "B/-": its enterprise was
    // never assigned and stayed NULL.
    EXPECT_EQ(testing::queryRows(*connection,
                                 "SELECT coalesce(uspd_name, '-') || '/' || "
                                 "coalesce(enterprise, '-') FROM USPD ORDER BY id_uspd",
                                 u' ')
                  .join(u' '),
              "A/Завод B/- -/ТЭЦ D/Завод -/-");
}

TEST_P(DatasetContract, PendingRowLife) {
    uspd->open();
    EXPECT_TRUE(uspd->isEmpty());
    EXPECT_TRUE(uspd->eof() && uspd->bof());

    uspd->append();
    EXPECT_EQ(uspd->state(), Dataset::State::Insert);
    // recordCount counts stored rows only, while rowCount includes the pending one.
    EXPECT_EQ(uspd->recordCount(), 0);  // a pending row is not counted
    EXPECT_EQ(uspd->rowCount(), 1);
    // A pending row has record number 0; stored rows are numbered from 1, as the post below shows.
    EXPECT_EQ(uspd->recordNumber(), 0);
    EXPECT_FALSE(uspd->isEmpty());
    uspd->fieldByName(u"uspd_name").setAsString("A");
    EXPECT_EQ(uspd->fieldByName(u"USPD_NAME").asString(), "A");
    // The key stays null until post reads back the value the database assigned.
    EXPECT_TRUE(uspd->fieldByName(u"ID_USPD").isNull());
    EXPECT_EQ(count("USPD"), 0);

    uspd->post();
    EXPECT_EQ(uspd->state(), Dataset::State::Browse);
    EXPECT_EQ(uspd->recordCount(), 1);
    EXPECT_EQ(uspd->recordNumber(), 1);
    const int first = uspd->fieldByName(u"id_uspd").asInteger();
    EXPECT_GT(first, 0);
    EXPECT_EQ(count("USPD"), 1);

    // The next append stores the pending row first.
    uspd->append();
    uspd->fieldByName(u"uspd_name").setAsString("B");
    // The second append stores B. cancel then drops only the new empty row and returns the cursor
    // to B, row 2.
    uspd->append();
    EXPECT_EQ(uspd->recordCount(), 2);
    EXPECT_EQ(count("USPD"), 2);
    uspd->cancel();
    EXPECT_EQ(uspd->rowCount(), 2);
    EXPECT_EQ(uspd->recordNumber(), 2);
    EXPECT_EQ(uspd->fieldByName(u"uspd_name").asString(), "B");

    // Edit, cancel, edit, post.
    uspd->edit();
    uspd->fieldByName(u"uspd_name").setAsString("changed");
    // cancel restores the field values the row had when edit began.
    uspd->cancel();
    EXPECT_EQ(uspd->fieldByName(u"uspd_name").asString(), "B");
    uspd->edit();
    uspd->fieldByName(u"uspd_name").setAsString("B2");
    uspd->post();
    EXPECT_EQ(
        queryValue(*connection, "SELECT uspd_name FROM USPD ORDER BY id_uspd DESC").toString(),
        "B2");

    // Closing drops a pending row; removing a pending row only drops it.
    uspd->append();
    uspd->fieldByName(u"uspd_name").setAsString("C");
    // Closing discards the pending row C without storing it, so reopening shows only A and B2.
    uspd->close();
    uspd->open();
    EXPECT_EQ(column(*uspd, u"uspd_name"), (QStringList{"A", "B2"}));
    uspd->append();
    // remove on a pending row discards it; no DELETE reaches the table, so the count stays 2.
    uspd->remove();
    EXPECT_EQ(uspd->rowCount(), 2);
    EXPECT_EQ(count("USPD"), 2);

    // Keys are never reused.
    uspd->last();
    const int last = uspd->fieldByName(u"id_uspd").asInteger();
    uspd->remove();
    // The key of the deleted last row is not handed out again to the next insert.
    EXPECT_GT(addUspd("D"), last);
}

TEST_P(DatasetContract, EditOnAnEmptyDatasetStartsANewRow) {
    uspd->open();
    // edit with no current row starts an insert. post then stores a row whose fields all take
    // their defaults.
    uspd->edit();
    EXPECT_EQ(uspd->state(), Dataset::State::Insert);
    uspd->post();
    EXPECT_EQ(count("USPD"), 1);
    // The first remove deletes the one stored row; the second finds the dataset empty and throws.
    EXPECT_EQ(storeErrorOf([&] {
                  uspd->remove();
                  uspd->remove();
              }),
              "Набор данных «tblUSPD» пуст: удалять нечего");
}

TEST_P(DatasetContract, NavigatesStoredRows) {
    uspd->open();
    for (const char* name : {"A", "B", "C"})
        addUspd(name);
    QStringList visited;
    QList<int> numbers;
    // eof turns true only when next fails on the last row. The loop therefore visits all three
    // rows, and the cursor stays on row 3.
    for (uspd->first(); !uspd->eof(); uspd->next()) {
        visited.append(uspd->fieldByName(u"uspd_name").asString());
        numbers.append(uspd->recordNumber());
    }
    EXPECT_EQ(visited, (QStringList{"A", "B", "C"}));
    EXPECT_EQ(numbers, (QList<int>{1, 2, 3}));
    EXPECT_EQ(uspd->recordNumber(), 3);  // the cursor stays on the last row

    // last() itself sets eof, without any failed step.
    uspd->last();
    EXPECT_TRUE(uspd->eof());
    int steps = 0;
    // Trace: steps becomes 1 on row 3, then prior moves to row 2; steps becomes 2, prior moves to
    // row 1; steps becomes 3, then prior fails and sets bof. The result is 3 steps, ending on row
    // 1.
    for (; !uspd->bof(); uspd->prior())
        ++steps;
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(uspd->recordNumber(), 1);

    EXPECT_TRUE(uspd->locate(u"USPD_NAME", "C"));
    EXPECT_EQ(uspd->recordNumber(), 3);
    // A failed locate leaves the cursor where it was.
    EXPECT_FALSE(uspd->locate(u"uspd_name", "Z"));
    EXPECT_EQ(uspd->recordNumber(), 3);

    // Moving to another row posts the edited one first.
    uspd->first();
    uspd->edit();
    uspd->fieldByName(u"enterprise").setAsString("posted by moving");
    // next posts the edited row before moving, and the dataset returns to Browse.
    uspd->next();
    EXPECT_EQ(uspd->state(), Dataset::State::Browse);
    EXPECT_EQ(queryValue(*connection, "SELECT enterprise FROM USPD WHERE uspd_name='A'").toString(),
              "posted by moving");
}

TEST_P(DatasetContract, RunsEventsInsideTheOperationInOrder) {
    // rows is the number of rows stored by plain SQL before the dataset reopens. events is the
    // exact list the Recorder must log during the action alone.
    const struct {
        const char* name;
        int rows;  // stored rows before the action
        std::function<void(Dataset&)> action;
        QStringList events;
    } cases[] = {
        {"open with rows",
         2,
         [](Dataset& d) {
             d.close();
             d.open();
         },
         {"afterOpen", "afterScroll"}},
        {"open empty",
         0,
         [](Dataset& d) {
             d.close();
             d.open();
         },
         {"afterOpen"}},
        {"append", 1, [](Dataset& d) { d.append(); }, {"afterScroll"}},
        {"append over a pending row",
         1,
         [](Dataset& d) {
             d.append();
             d.append();
         },
         {"afterScroll", "beforePost", "afterPost", "afterScroll"}},
        {"edit and post",
         1,
         [](Dataset& d) {
             d.edit();
             d.post();
         },
         {"beforePost", "afterPost"}},
        {"post in browse state", 1, [](Dataset& d) { d.post(); }, {}},
        {"next", 2, [](Dataset& d) { d.next(); }, {"afterScroll"}},
        {"next at the end", 1, [](Dataset& d) { d.next(); }, {}},
        {"first", 2, [](Dataset& d) { d.first(); }, {"afterScroll"}},
        {"delete",
         2,
         [](Dataset& d) { d.remove(); },
         {"beforeDelete", "afterDelete", "afterScroll"}},
        {"delete the last row", 1, [](Dataset& d) { d.remove(); }, {"beforeDelete", "afterDelete"}},
        {"cancel a pending row",
         1,
         [](Dataset& d) {
             d.append();
             d.cancel();
         },
         {"afterScroll"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The dataset is closed before the direct DELETE and INSERTs, so it reads the new rows
        // when it reopens.
        uspd->close();
        execSql(*connection, "DELETE FROM USPD");
        for (int i = 0; i < c.rows; ++i)
            execSql(*connection, "INSERT INTO USPD (uspd_name) VALUES ('x')");
        uspd->open();
        // The Recorder is attached after open, so the open's own events are not logged. It is
        // destroyed at the end of each pass, clearing its handlers before the next case closes and
        // reopens.
        Recorder recorder(*uspd);
        c.action(*uspd);
        EXPECT_EQ(recorder.events, c.events);
    }
}

TEST_P(DatasetContract, DetailShowsOnlyTheCurrentMastersRows) {
    uspd->open();
    const int a = addUspd("A");
    const int b = addUspd("B");
    // phones opens while uspd is on B, the last row added, so b1 and b2 are given B's key.
    phones->open();
    addPhone("b1");
    addPhone("b2");
    // Moving the master to A refilters the detail; none of the phones belongs to A yet.
    uspd->first();
    EXPECT_EQ(column(*phones, u"phonenum"), QStringList{});
    addPhone("a1");
    EXPECT_EQ(phones->fieldByName(u"id_uspd").asInteger(), a);

    // phonesOf locates the master row by key, checks that every detail row carries that key, and
    // returns the numbers shown.
    const auto phonesOf = [&](int id) {
        EXPECT_TRUE(uspd->locate(u"id_uspd", id));
        for (int row = 0; row < phones->rowCount(); ++row) {
            EXPECT_EQ(valueAsInteger(phones->value(row, phones->fieldIndex(u"id_uspd"))), id);
        }
        return column(*phones, u"phonenum");
    };
    EXPECT_EQ(phonesOf(b), (QStringList{"b1", "b2"}));
    EXPECT_EQ(phonesOf(a), QStringList{"a1"});
    EXPECT_EQ(phonesOf(b), (QStringList{"b1", "b2"}));

    // The detail follows its master and scrolls to its first row.
    Recorder recorder(*phones);
    uspd->first();
    // One master move gives the detail exactly one afterScroll, to its first row.
    EXPECT_EQ(recorder.events, QStringList{"afterScroll"});

    // A pending detail row is posted before the master moves, under the old master.
    phones->append();
    phones->fieldByName(u"phonenum").setAsString("a2");
    // The pending "a2" is stored with A's key, because it is posted before the master leaves A.
    uspd->next();
    EXPECT_EQ(
        queryValue(*connection, "SELECT id_uspd FROM CallbackPhone WHERE phonenum='a2'").toInt(),
        a);

    // A master without a stored current row gives its details nothing to own.
    uspd->append();
    // While the master's current row is a pending one, the detail is empty and refuses new rows.
    EXPECT_TRUE(phones->isEmpty());
    EXPECT_EQ(
        storeErrorOf([&] { phones->append(); }),
        "В «tblCallbackPhone» нельзя добавить запись: в «tblUSPD» нет текущей сохраненной записи");
    // After cancel, the master is back on a stored row. phonesOf(b) then shows that B's details
    // are unchanged.
    uspd->cancel();
    EXPECT_EQ(phonesOf(b), (QStringList{"b1", "b2"}));

    // Deleting the master's row drops the detail's pending row with it.
    phones->append();
    phones->fieldByName(u"phonenum").setAsString("orphan");
    // The master is on B here. Removing B discards the detail's pending "orphan" instead of
    // storing it, and A's phones are untouched.
    uspd->remove();
    EXPECT_EQ(queryValue(*connection, "SELECT count(*) FROM CallbackPhone WHERE phonenum='orphan'")
                  .toInt(),
              0);
    EXPECT_EQ(phonesOf(a), (QStringList{"a1", "a2"}));
}

TEST_P(DatasetContract, ReplacesAStatementOnlyWhileClosed) {
    uspd->open();
    addUspd("A");
    phones->open();
    addPhone("1");
    addPhone("22");
    // The statement text can be replaced only while the dataset is closed.
    EXPECT_EQ(storeErrorOf([&] { phones->setSql("select * from CallbackPhone"); }),
              "Набор данных «tblCallbackPhone» открыт: заменить текст запроса невозможно");
    phones->close();
    // The new statement keeps only numbers longer than one character. The master link still
    // filters by A, so only "22" remains.
    phones->setSql("select * from CallbackPhone where length(phonenum) > 1 order by id_phone desc");
    phones->open();
    EXPECT_EQ(column(*phones, u"phonenum"), QStringList{"22"});

    // A statement reading anything but one table gives a read-only dataset.
    QueryDataset joined(*connection, "joined",
                        "select USPD.uspd_name, CallbackPhone.phonenum from USPD, CallbackPhone "
                        "where USPD.id_uspd = CallbackPhone.id_uspd");
    joined.open();
    EXPECT_EQ(joined.recordCount(), 2);
    EXPECT_EQ(storeErrorOf([&] { joined.append(); }),
              "Набор данных «joined» только для чтения: записи в нем не изменяются");
}

TEST_P(DatasetContract, ARefusedPostKeepsTheRowForCorrection) {
    // The helper from the test support installs a refusal on inserts into USPD whose name is
    // 'bad', reporting the given text. post must pass that text on as the StoreError message.
    testing::refuseRows(*connection, "refuse", "BEFORE INSERT ON USPD", "NEW.uspd_name = 'bad'",
                        "refused by the test");
    uspd->open();
    uspd->append();
    uspd->fieldByName(u"uspd_name").setAsString("bad");
    uspd->fieldByName(u"enterprise").setAsString("kept");
    EXPECT_EQ(storeErrorOf([&] { uspd->post(); }), "refused by the test");
    // After a refused post the row stays pending, with every field still holding its value, so it
    // can be corrected.
    EXPECT_EQ(uspd->state(), Dataset::State::Insert);
    EXPECT_EQ(uspd->fieldByName(u"enterprise").asString(), "kept");
    // Moving away tries to post first, so the same refusal stops the move.
    EXPECT_EQ(storeErrorOf([&] { uspd->next(); }), "refused by the test");
    uspd->fieldByName(u"uspd_name").setAsString("good");
    uspd->post();
    EXPECT_EQ(count("USPD"), 1);
}

TEST_P(DatasetContract, DeleteAndItsBeforeDeleteHandlerAreAllOrNothing) {
    uspd->open();
    const int a = addUspd("A");
    phones->open();
    addPhone("1");
    Command command(*connection, "command");
    // The handler deletes the phones through a separate Command and then throws.
    uspd->beforeDelete = [&](Dataset&) {
        command.execute(QStringLiteral("DELETE FROM CallbackPhone WHERE id_uspd=%1").arg(a));
        throw StoreError("stopped");
    };
    EXPECT_EQ(storeErrorOf([&] { uspd->remove(); }), "stopped");
    // The phone deleted inside the handler is back, so the handler's work and the delete commit or
    // roll back together.
    EXPECT_EQ(count("CallbackPhone"), 1);
    EXPECT_EQ(count("USPD"), 1);
    EXPECT_EQ(uspd->recordCount(), 1);

    // Without the throw, the handler's delete and the row's delete are both kept.
    uspd->beforeDelete = [&](Dataset&) {
        command.execute(QStringLiteral("DELETE FROM CallbackPhone WHERE id_uspd=%1").arg(a));
    };
    uspd->remove();
    EXPECT_EQ(count("CallbackPhone"), 0);
    EXPECT_EQ(count("USPD"), 0);
}

TEST_P(DatasetContract, ComputesLookupFieldsOnEveryRead) {
    uspd->open();
    addUspd("A");
    phones->open();
    addPhone("1");
    // Owner takes uspd_name from the uspd row whose id_uspd equals this phone's id_uspd.
    phones->addLookupField("Owner", "id_uspd", *uspd, "id_uspd", "uspd_name");
    // OwnerLength looks up by Owner's value in uspd_name and returns id_uspd. A lookup can
    // therefore key on another lookup field, and here it yields the master's key.
    phones->addLookupField("OwnerLength", "Owner", *uspd, "uspd_name", "id_uspd");
    EXPECT_EQ(phones->fieldByName(u"OWNER").asString(), "A");
    EXPECT_EQ(phones->fieldByName(u"ownerlength").asInteger(),
              uspd->fieldByName(u"id_uspd").asInteger());
    uspd->edit();
    uspd->fieldByName(u"uspd_name").setAsString("renamed");
    uspd->post();
    // The renamed master shows at once, because lookups are computed on each read and not stored.
    EXPECT_EQ(phones->fieldByName(u"Owner").asString(), "renamed");
    phones->edit();
    EXPECT_EQ(storeErrorOf([&] { phones->fieldByName(u"Owner").setAsString("x"); }),
              "Поле «Owner» вычисляется и не может быть изменено");
    phones->cancel();
    phones->edit();
    // A key with no matching master row gives a null lookup.
    phones->fieldByName(u"id_uspd").setAsInteger(999);
    EXPECT_TRUE(phones->fieldByName(u"Owner").isNull());
}

TEST_P(DatasetContract, SuspendedDisplayHearsNothingUntilResumed) {
    uspd->open();
    Recorder recorder(*uspd);
    uspd->append();
    // The about-notice comes before the row is added (row count 0); the changed-notice comes after
    // it (row count 1).
    EXPECT_EQ(recorder.notices.first(), "about 1 0 of 0");  // before the row exists
    EXPECT_TRUE(recorder.notices.contains("changed 1 0 of 1"));
    uspd->cancel();

    recorder.notices.clear();
    recorder.events.clear();
    uspd->suspendDisplay();
    // Suspending nests, so the first resume below still leaves the display silent.
    uspd->suspendDisplay();
    for (const char* name : {"A", "B"})
        addUspd(name);
    uspd->first();
    uspd->resumeDisplay();
    EXPECT_TRUE(recorder.notices.isEmpty());
    // Three afterScroll events: one from each addUspd append and one from first(). Handlers run
    // even while notices are held back.
    EXPECT_EQ(recorder.events.count("afterScroll"), 3);  // events still run
    uspd->resumeDisplay();
    // The last resume sends one batch of notices describing the dataset as it now stands, with two
    // rows.
    EXPECT_EQ(recorder.notices, (QStringList{"about 0 -1 of 2", "changed 0 -1 of 2",
                                             "changed 5 -1 of 2", "changed 4 0 of 2"}));
    EXPECT_EQ(uspd->recordCount(), 2);
}

TEST_P(DatasetContract, StoresAndFindsNamesWithApostrophes) {
    Command command(*connection, "command");
    const QString name = "O'Neil's \"store\"";
    // The quotes are doubled inside the SQL literal. execute returns the number of rows affected.
    EXPECT_EQ(command.execute(R"(INSERT INTO USPD (uspd_name) VALUES ('O''Neil''s "store"'))"), 1);
    uspd->open();
    EXPECT_EQ(uspd->fieldByName(u"uspd_name").asString(), name);
    addUspd("d'Artagnan");
    // Finding the row written by the dataset with a doubled-quote literal shows that the
    // apostrophe was stored as is.
    QueryDataset found(*connection, "found", "select * from USPD where uspd_name='d''Artagnan'");
    found.open();
    EXPECT_EQ(found.recordCount(), 1);
    // The failing statement's message is the driver's own text, so the expected text depends on
    // which database the connection reaches.
    EXPECT_EQ(storeErrorOf([&] { command.execute("DELETE FROM NoSuchTable"); }),
              connection->isPostgres() ? "relation \"nosuchtable\" does not exist"
                                       : "no such table: NoSuchTable");
}

INSTANTIATE_TEST_SUITE_P(Backends, DatasetContract,
                         ::testing::Values(Backend::Store, Backend::Plain), [](const auto& param) {
                             return param.param == Backend::Store ? "Store" : "Plain";
                         });

// ---- Fields of the store: empty-value rules, conversions, declared types and ranges. ----

// Values that a store file holds whatever its columns declare.
class StoreFields : public ::testing::Test {
protected:
    // The store lives in a file, so SQL can put a value of any type into any column.
    TempStore store{TempStore::Kind::File};
};

TEST_F(StoreFields, ReadWithTheEmptyValueRules) {
    execSql(*store.connection,
            "INSERT INTO SpecAChannel (name, n_channel, min_code, max_code, emerg_val, type_num) "
            "VALUES ('abc', 7, 2.5, 3.5, -0.5, '1,5')");
    TableDataset channels(*store.connection, "channels", "SpecAChannel");
    channels.open();
    const struct {
        const char* field;
        const char* integer;
        const char* real;
        const char* text;
    } cases[] = {
        {"n_u_measure", "0", "0", ""},  // empty
        {"N_CHANNEL", "7", "7", "7"},
        {"min_code", "2", "2.5", "2.5"},  // halves go to the even neighbour
        {"max_code", "4", "3.5", "3.5"},
        {"emerg_val", "0", "-0.5", "-0.5"},
        {"name", "error: 'abc' is not a valid integer value",
         "error: 'abc' не является допустимым числом", "abc"},
        {"type_num", "error: '1,5' is not a valid integer value", "1.5", "1,5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        Field field = channels.fieldByName(QString::fromLatin1(c.field));
        EXPECT_EQ(outcome([&] { return field.asInteger(); }), c.integer);
        EXPECT_EQ(outcome([&] { return field.asFloat(); }), c.real);
        EXPECT_EQ(outcome([&] { return field.asString(); }), c.text);
    }
    // The general value conversion refuses an empty value.
    const QVariant empty = channels.fieldByName(u"coef_corr").value();
    EXPECT_EQ(outcome([&] { return variantToFloat(empty); }),
              "error: Invalid variant type conversion");
    EXPECT_EQ(outcome([&] { return variantToInteger(empty); }),
              "error: Invalid variant type conversion");
    EXPECT_EQ(outcome([&] { return variantToInteger(channels.fieldByName(u"n_channel").value()); }),
              "7");
    EXPECT_EQ(storeErrorOf([&] { channels.fieldByName(u"nope"); }),
              "В наборе данных «channels» нет поля «nope»");

    // A blob reads as its bytes: the message shows them escaped, not cut at the NUL.
    execSql(*store.connection, "UPDATE SpecAChannel SET name = X'00274122'");
    // Reopening rereads the table, so the value updated behind the dataset is seen.
    channels.close();
    channels.open();
    EXPECT_EQ(outcome([&] { return channels.fieldByName(u"name").asInteger(); }),
              "error: '\\x00'A\\\"' is not a valid integer value");
}

TEST_F(StoreFields, RefuseAValueTheyCannotHoldAndKeepTheirValue) {
    const struct {
        const char* table;
        const char* field;
        QVariant value;
        QString result;  // what the field reads after the assignment
    } cases[] = {
        {"SpecEmDChannel", "jingle_time", 0, "0"},
        {"SpecEmDChannel", "jingle_time", 10000, "10000"},
        {"SpecEmDChannel", "jingle_time", "250", "250"},
        {"SpecEmDChannel", "jingle_time", 10001,
         "error: 10001 — недопустимое значение поля «jingle_time»: допустимы значения от 0 до "
         "10000"},
        {"SpecEmDChannel", "jingle_time", -1,
         "error: -1 — недопустимое значение поля «jingle_time»: допустимы значения от 0 до 10000"},
        {"SpecEmDChannel", "jingle_time", "5x", "error: '5x' is not a valid integer value"},
        {"ShortArchive", "short_time_min", 65535, "65535"},
        {"ShortArchive", "short_time_min", 65536,
         "error: 65536 — недопустимое значение поля «short_time_min»: допустимы значения от 0 до "
         "65535"},
        {"ShortArchive", "short_time_min", 2.5, "2"},
        {"ShortArchive", "short_time_min", "", ""},
        {"ShortArchive", "short_time_min", "  ", ""},
        {"SpecAChannel", "n_u_measure", "      ", "      "},
        {"SpecDevice", "t_pool", -32768, "-32768"},
        {"SpecDevice", "t_pool", 32768,
         "error: 32768 — недопустимое значение поля «t_pool»: допустимы значения от -32768 до "
         "32767"},
        {"SpecDevice", "col_kvna", "2147483647", "2147483647"},
        {"SpecDevice", "col_kvna", "2147483648",
         "error: '2147483648' is not a valid integer value"},
        {"SpecDevice", "password", "12345678", "12345678"},
        {"SpecDevice", "password", "123456789",
         "error: Значение «123456789» не помещается в поле «password»: допустимо не более 8 "
         "символов"},
        {"SpecDevice", "id_device", 5,
         "error: Поле «id_device» заполняется автоматически и не может быть изменено"},
        // Control characters never reach the store; its lengths count characters, not
        // UTF-16 units.
        {"SpecAChannel", "name", QString(QChar(0)),
         "error: Значение поля «name» содержит управляющий символ (код U+0000, позиция 1): "
         "такие символы в базе не хранятся"},
        {"SpecAChannel", "name", "Насос\n2",
         "error: Значение поля «name» содержит управляющий символ (код U+000A, позиция 6): "
         "такие символы в базе не хранятся"},
        {"SpecAChannel", "name", QString("🙂\t"),
         "error: Значение поля «name» содержит управляющий символ (код U+0009, позиция 2): "
         "такие символы в базе не хранятся"},
        {"SpecAChannel", "name", QString("a") + QChar(0x85),
         "error: Значение поля «name» содержит управляющий символ (код U+0085, позиция 2): "
         "такие символы в базе не хранятся"},
        {"SpecAChannel", "name", "a\x7f",
         "error: Значение поля «name» содержит управляющий символ (код U+007F, позиция 2): "
         "такие символы в базе не хранятся"},
        // Lengths are counted in characters, a character outside the BMP included.
        {"USPD", "uspd_name", QString("🙂").repeated(50), QString("🙂").repeated(50)},
        {"USPD", "uspd_name", QString("🙂").repeated(51),
         "error: Значение «" + QString("🙂").repeated(40) +
             "…» не помещается в поле «uspd_name»: допустимо не более 50 символов"},
        {"SpecInterFace", "stop", "1,5", "1.5"},
        {"SpecInterFace", "stop", 2, "2"},
        {"SpecInterFace", "stop", "two", "error: 'two' не является допустимым числом"},
        // The value in a message is cut, and shows every character it keeps.
        {"SpecDevice", "password", QString(100000, u'7'),
         "error: Значение «7777777777777777777777777777777777777777…» не помещается в поле "
         "«password»: допустимо не более 8 символов"},
        {"SpecDevice", "col_kvna",
         QByteArray("\x01\x00"
                    "7",
                    3),
         "error: '\\x01\\x007' is not a valid integer value"},
    };
    // Each case uses a fresh dataset with a pending row, so no case sees another's value.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " := " + c.value.toString().toStdString());
        TableDataset dataset(*store.connection, "dataset", c.table);
        dataset.open();
        dataset.append();
        Field field = dataset.fieldByName(QString::fromLatin1(c.field));
        const bool refused = c.result.startsWith(QLatin1String("error: "));
        // For a refused case the field first gets "1", so the check below proves a refused value
        // leaves the old one in place. An AutoInc key cannot be assigned, so it is skipped.
        if (refused && field.def().type != FieldType::AutoInc) {
            field.setAsString("1");
        }
        const QString before = field.asString();
        EXPECT_EQ(outcome([&] {
                      field.setValue(c.value);
                      return field.asString();
                  }),
                  c.result);
        if (refused) {
            EXPECT_EQ(field.asString(), before);
        }
        // What the field holds is what the store keeps.
        const QString held = field.asString();
        const bool key = field.def().type == FieldType::AutoInc;
        dataset.post();
        dataset.close();
        dataset.open();
        dataset.last();
        // An AutoInc key gets its value from the database, not from the assignment.
        if (!key) {
            EXPECT_EQ(dataset.fieldByName(QString::fromLatin1(c.field)).asString(), held);
        }
    }
}

TEST_F(StoreFields, AreAssignedOnlyInEditing) {
    execSql(*store.connection, "INSERT INTO USPD (uspd_name) VALUES ('A')");
    TableDataset uspd(*store.connection, "tblUSPD", "USPD");
    // Even looking up a field fails while the dataset is closed.
    EXPECT_EQ(storeErrorOf([&] { uspd.fieldByName(u"uspd_name"); }),
              "Набор данных «tblUSPD» закрыт: операция невозможна");
    uspd.open();
    // In Browse state an assignment is refused and the stored value stays "A".
    EXPECT_EQ(storeErrorOf([&] { uspd.fieldByName(u"uspd_name").setAsString("B"); }),
              "Набор данных «tblUSPD» не в режиме редактирования");
    EXPECT_EQ(uspd.fieldByName(u"uspd_name").asString(), "A");
}

// ---- Statement texts. ----

TEST(SqlText, AddsAConditionWhereItBelongs) {
    // withCondition places WHERE before ORDER BY or GROUP BY. An existing condition is wrapped in
    // parentheses and ANDed with the new one. Keywords inside string literals or subqueries are
    // not split points, and the word "order" inside the name Torder is not a clause.
    const struct {
        const char* statement;
        const char* result;
    } cases[] = {
        {"select * from T", "select * from T WHERE k = ?"},
        {"select * from T order by port", "select * from T WHERE k = ? order by port"},
        {"select * from T where a>0 and b=5", "select * from T WHERE (a>0 and b=5) AND k = ?"},
        {"SELECT * FROM T WHERE x='order by' ORDER BY y",
         "SELECT * FROM T WHERE (x='order by') AND k = ? ORDER BY y"},
        {"select * from T where a in (select b from U where c=1) group by a",
         "select * from T WHERE (a in (select b from U where c=1)) AND k = ? group by a"},
        {"select * from Torder", "select * from Torder WHERE k = ?"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withCondition(c.statement, "k = ?"), c.result) << c.statement;
}

TEST(SqlText, FindsTheOneTableAStatementReads) {
    EXPECT_EQ(singleTableOf("select * from SpecDevice order by id_device"), "SpecDevice");
    EXPECT_EQ(singleTableOf("SELECT * FROM USPD"), "USPD");
    EXPECT_EQ(singleTableOf("select * from SpecDevice where col_dchannel>0 and id_uspd=3"),
              "SpecDevice");
    // An empty string means the statement does not read exactly one table with *. Two tables give
    // empty, and so does a column list, even from one table.
    EXPECT_EQ(singleTableOf("select * from NChannels, Unit_Measure where a=b"), "");
    EXPECT_EQ(singleTableOf("select id_tdevice, n_chan from NChannels"), "");
}

TEST(SqlText, ShowsAStoredValueOnOneLineAndCutsItShort) {
    const struct {
        QString value;
        const char* shown;
    } cases[] = {
        {"", ""},
        {"8-495-123", "8-495-123"},
        {"Котельная №1", "Котельная №1"},
        {QStringLiteral("a\"b\\c"), "a\\\"b\\\\c"},
        {QStringView(u"a\0b\nc\td\x7f", 8).toString(), "a\\x00b\\x0ac\\x09d\\x7f"},
        {QString(40, u'я'), "яяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяя"},
        {QString(20'000'000, u'9'), "9999999999999999999999999999999999999999…"},
        // Cut first, so an escape is never split.
        {QString(39, u'x') + QStringLiteral("\n\n"),
         "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\\x0a…"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shownValue(c.value), QString::fromUtf8(c.shown)) << c.shown;
    // escapedText does not cut: 50 newlines at four characters each (\x0a) give 200 characters.
    EXPECT_EQ(escapedText(QString(50, u'\n')).size(), 200);
}

}  // namespace
}  // namespace orvet
