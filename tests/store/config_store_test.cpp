/*
 * Checks ConfigStore against a store created new for each test, either a file or a database on the
 * test server. The fixture writes rows with plain SQL, then makes a USPD current in the order
 * openUspd keeps: it locates the USPD in tblUSPD, opens the detail datasets, then refreshes the
 * module lists. The detail datasets take tblUSPD as their master, so the tests check several
 * things as the current USPD changes: what each dataset shows, that deleting a USPD or a module
 * removes its rows all at once or not at all when a failure is injected, which rows opening adds,
 * the computed lookup fields, and how a hold delays the per-row reactions.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <memory>

#include "store/config_store.h"
#include "store/schema.h"
#include "store/store_error.h"
#include "support/store_test_support.h"
#include "support/test_platform.h"

namespace orvet {
namespace {

using testing::queryValue;
using testing::storeErrorOf;

// Every table whose rows belong to one USPD through id_uspd. Deleting a USPD must empty each of
// them for that USPD. The catalogue test also uses this list to decide which tbl datasets take
// tblUSPD as their master.
const QStringList kUspdTables = {
    "Headline",       "ShortArchive",    "MainArchive",   "SpecInterFace", "SpecDevice",
    "SpecAChannel",   "SpecDChannel",    "SpecDOChannel", "SpecKBHA",      "SpecNIChannel",
    "SpecEmDChannel", "SpecEmDOChannel", "CallbackPhone"};
// The channel tables whose rows also belong to a module through id_device. Deleting a module must
// remove its rows from exactly these tables.
const QStringList kModuleChannelTables = {"SpecAChannel", "SpecDChannel", "SpecDOChannel",
                                          "SpecKBHA", "SpecNIChannel"};

// The notice text expected when the store file is created; the path is shown with the platform's
// native separators.
QString createdNotice(const QString& path) {
    return QStringLiteral(
               "Файл базы конфигурации «%1» не найден. Создана новая база со "
               "справочными таблицами.")
        .arg(QDir::toNativeSeparators(path));
}

class ConfigStoreTest : public ::testing::Test {
protected:
    // Each test gets a new location under the test directory, so this construction is the one that
    // creates the store.
    ConfigStoreTest() : location_(testing::newStoreLocation(test.dir())) {
        dm = std::make_unique<ConfigStore>(path());
    }
    // The store: a file the configuration store creates, or a database on the test server.
    const QString& path() const { return location_; }

    void sql(const QString& statement) { testing::execSql(dm->connection, statement); }
    int number(const QString& statement) { return queryValue(dm->connection, statement).toInt(); }
    // Reads the key the database generated for the INSERT just run on this connection, using the
    // Postgres or the SQLite form as the connection requires.
    int lastId() {
        return number(dm->connection.isPostgres() ? "SELECT lastval()"
                                                  : "SELECT last_insert_rowid()");
    }

    // A USPD with a row in every per-USPD table: two modules (types 6 and 1) with channels
    // of every module kind, on-board channels and a phone. Returns its id_uspd.
    int addFullUspd(const QString& name) {
        sql(QStringLiteral("INSERT INTO USPD (uspd_name) VALUES ('%1')").arg(name));
        const int uspd = lastId();
        // These tables get one row per USPD, with every column but id_uspd left to its default.
        for (const char* table :
             {"Headline", "ShortArchive", "MainArchive", "SpecInterFace", "CallbackPhone"}) {
            sql(QStringLiteral("INSERT INTO %1 (id_uspd) VALUES (%2)").arg(table).arg(uspd));
        }
        // Two modules, of types 6 and 1. Each gets one row in each of the five module channel
        // tables, carrying the module's id and type. So every module channel table ends with two
        // rows for this USPD, one per module.
        for (int type : {6, 1}) {
            sql(QStringLiteral("INSERT INTO SpecDevice (id_uspd, t_device) VALUES (%1, %2)")
                    .arg(uspd)
                    .arg(type));
            const int module = lastId();
            for (const QString& table : kModuleChannelTables) {
                sql(QStringLiteral(
                        "INSERT INTO %1 (id_uspd, id_device, t_device) VALUES (%2, %3, %4)")
                        .arg(table)
                        .arg(uspd)
                        .arg(module)
                        .arg(type));
            }
        }
        // Rows with no module: id_device 0, board type 15, and -1 for interface and device number.
        // SpecAChannel gets one of these as its third row, after the rows of the two modules, and
        // the held-reaction tests rely on that position.
        for (const char* table : {"SpecEmDChannel", "SpecEmDOChannel", "SpecAChannel"}) {
            sql(QStringLiteral("INSERT INTO %1 (id_uspd, id_device, t_device, num_iface, "
                               "numdevice) VALUES (%2, 0, 15, -1, -1)")
                    .arg(table)
                    .arg(uspd));
        }
        return uspd;
    }
    // Row count and key sum of every table a cascade touches.
    QString snapshot() {
        QStringList parts;
        for (const QString& table : kUspdTables + QStringList{"USPD", "ChPreview"}) {
            // The key column comes from the schema, so each table is summed on its own primary
            // key.
            const QString key = Schema::store().table(table)->key()->name;
            parts.append(table + ":" +
                         testing::queryRows(
                             dm->connection,
                             "SELECT count(*), coalesce(sum(" + key + "), 0) FROM " + table, u'/')
                             .join(u' '));
        }
        return parts.join(' ');
    }
    int rowsOf(const QString& table, const QString& where) {
        return number(QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(table, where));
    }
    void openUspd(int id) {
        // The order matters: the USPD list must be open and positioned before the detail datasets
        // open against it. The module lists are rebuilt last, for the USPD that is then current.
        dm->tblUSPD.open();
        ASSERT_TRUE(dm->tblUSPD.locate(u"id_uspd", id));
        dm->openDatasets();
        dm->refreshModuleLists();
    }
    // Reads the field from every row by its index, without moving the dataset's current row, so
    // calling it fires no row-change reaction.
    QList<int> integers(Dataset& dataset, QStringView field) {
        QList<int> values;
        for (int row = 0; row < dataset.rowCount(); ++row) {
            values.append(valueAsInteger(dataset.value(row, dataset.fieldIndex(field))));
        }
        return values;
    }

    // Declared before location_ and dm, so the test platform exists when the location is made from
    // its directory and is destroyed only after the store.
    testing::TestPlatform test;
    QString location_;
    std::unique_ptr<ConfigStore> dm;
};

TEST_F(ConfigStoreTest, CreatesTheStoreOnceAndOpensTheStartDatasets) {
    // At start only the reference datasets and the interface list are open; the other details wait
    // until a USPD is current.
    QStringList open;
    for (Dataset* dataset : dm->connection.datasets()) {
        if (dataset->isOpen())
            open.append(dataset->name());
    }
    EXPECT_EQ(open, (QStringList{"tblPort", "tblTypeIface", "tblBaud", "tblTypeTransf", "tblSign",
                                 "tblTypeDevice", "tblSpecInterFace"}));
    EXPECT_TRUE(dm->tblSpecInterFace.isEmpty());  // no USPD is current yet
    // A new file is told once, for the caller to show: the store shows nothing itself.
    if (testing::storesOnServer())
        EXPECT_EQ(dm->creation(), std::nullopt);
    else
        EXPECT_EQ(dm->creation(),
                  Notice::information(createdNotice(path()), QCoreApplication::applicationName()));
    // Nothing has been shown through the platform's messages: the notice is only returned by
    // creation().
    EXPECT_TRUE(test.messages.shown().empty());
    dm.reset();
    ConfigStore again(path());  // an existing store: no notice
    EXPECT_EQ(again.creation(), std::nullopt);
}

TEST_F(ConfigStoreTest, ReportsAStoreThatCannotBeUsed) {
    // The fixture's store is dropped first, and the broken file is made in a separate temporary
    // directory.
    dm.reset();
    QTemporaryDir dir;
    const QString bad = dir.filePath("Config.db");
    testing::writeFile(bad, "plain text, not a database");
    EXPECT_EQ(storeErrorOf([&] { ConfigStore module(bad); }),
              QStringLiteral("Файл «%1» не является базой данных конфигурации")
                  .arg(QDir::toNativeSeparators(bad)));
    // The failed open leaves the file as it was, rather than replacing it with a new store.
    EXPECT_EQ(testing::readFile(bad), "plain text, not a database");
}

TEST_F(ConfigStoreTest, HoldsTheCatalogue) {
    const QString lists =
        "select SpecDevice.id_device, SpecDevice.fullname, TypeDevice.t_device, TypeDevice.key, "
        "SpecDevice.n_on_iface, SpecDevice.id_iface from SpecDevice, TypeDevice, USPD where "
        "TypeDevice.%1>0 and TypeDevice.key=SpecDevice.t_device and "
        "SpecDevice.id_uspd=USPD.id_uspd";
    // The analog list statement differs from the other module lists only by the missing space
    // after "id_device,", and statements are compared character by character.
    const QString analogList = QString(lists).replace("id_device, ", "id_device,");
    const std::pair<const char*, QString> catalogue[] = {
        {"tblPort", "SELECT * FROM Port"},
        {"tblTypeIface", "SELECT * FROM TypeIface"},
        {"tblBaud", "SELECT * FROM Baud"},
        {"tblTypeTransf", "SELECT * FROM TypeTransf"},
        {"tblSign", "SELECT * FROM Sign"},
        {"tblTypeDevice", "SELECT * FROM TypeDevice ORDER BY t_device"},
        {"tblUnitMeasure", "SELECT * FROM Unit_Measure"},
        {"tblNChannel", "SELECT * FROM NChannels ORDER BY id_tdevice"},
        {"tblTAction", "SELECT * FROM TAction"},
        {"tblChPreview", "SELECT * FROM ChPreview"},
        {"tblUSPD", "SELECT * FROM USPD"},
        {"tblHeadline", "SELECT * FROM Headline"},
        {"tblShortArchive", "SELECT * FROM ShortArchive"},
        {"tblMainArchive", "SELECT * FROM MainArchive"},
        {"tblSpecInterFace", "select * from SpecInterFace order by port"},
        {"tblSpecDevice", "select * from SpecDevice order by id_device"},
        {"tblSpecAChannel", "select * from SpecAChannel order by id_achannel"},
        {"tblSpecDChannel", "select * from SpecDChannel order by id_dchannel"},
        {"tblSpecDOChannel", "select * from SpecDOChannel order by id_dochannel"},
        {"tblSpecKBHA", "select * from SpecKBHA order by id_kvna"},
        {"tblSpecNIChannel", "select * from SpecNIChannel order by id_nichannel"},
        {"tblSpecEmDChannel", "select * from SpecEmDChannel order by id_dchannel"},
        {"tblSpecEmDOChannel", "select * from SpecEmDOChannel order by id_dochannel"},
        {"tblCallbackPhone", "select * from CallbackPhone"},
        {"qryWConfig", "select * from SpecDevice"},
        {"DADevice", analogList.arg("col_achannel")},
        {"DDDevice", lists.arg("col_dchannel")},
        {"DDODevice", lists.arg("col_dochannel")},
        {"DKBHADevice", lists.arg("col_kvna")},
        {"DNIDevice", lists.arg("col_nichannel")},
        {"DNAChannel",
         "select id_tdevice, n_chan, name, description from NChannels where t_channel=1"},
        {"DNDChannel", "select id_tdevice, n_chan, name from NChannels where t_channel=2"},
        {"DNDOChannel", "select id_tdevice, n_chan, name from NChannels where t_channel=4"},
        {"DNKBHA", "select id_tdevice, n_chan, name, description from NChannels where t_channel=3"},
        {"DNNIChannel",
         "select id_tdevice, n_chan, name, description from NChannels where t_channel=5"},
        {"DNEmDChannel", "select id_tdevice, n_chan, name from NChannels "},
        {"DNEmDOChannel", "select id_tdevice, n_chan, name from NChannels"},
    };
    // The catalogue's order must match the connection's dataset order exactly, because the loop
    // below pairs them by index.
    ASSERT_EQ(dm->connection.datasets().size(), std::size(catalogue));
    for (size_t i = 0; i < std::size(catalogue); ++i) {
        const auto& [name, statement] = catalogue[i];
        Dataset* dataset = dm->connection.datasets()[i];
        EXPECT_EQ(dataset->name(), name);
        EXPECT_EQ(dataset->statement(), statement) << name;
        // Only a tbl dataset over a per-USPD table follows tblUSPD. The lists and template queries
        // have no master, even when they read those tables.
        const bool detail = kUspdTables.contains(dataset->tableName()) &&
                            QLatin1String(name).startsWith(QLatin1String("tbl"));
        EXPECT_EQ(dataset->master(), detail ? &dm->tblUSPD : nullptr) << name;
    }
    EXPECT_EQ(dm->dataset(u"tblSpecKBHA"), &dm->tblSpecKBHA);
    EXPECT_EQ(dm->command.commandText(), "select * from ChPreview");
    // Unlike the catalogue's list statements, this one drops the USPD join and puts the id in as a
    // literal.
    EXPECT_EQ(ConfigStore::moduleListStatement("col_achannel", 12),
              "select SpecDevice.id_device,SpecDevice.fullname, TypeDevice.t_device, "
              "TypeDevice.key, SpecDevice.n_on_iface, SpecDevice.id_iface from SpecDevice, "
              "TypeDevice where TypeDevice.col_achannel>0 and "
              "TypeDevice.key=SpecDevice.t_device and SpecDevice.id_uspd=12");
    EXPECT_FALSE(dm->exportInProgress);
}

TEST_F(ConfigStoreTest, AUspdWithoutRowsHasEmptyDetailsAndLists) {
    // A second USPD with rows in every table is added, so an empty result shows that the filtering
    // works, not that the tables are empty.
    addFullUspd("other");
    sql("INSERT INTO USPD (uspd_name) VALUES ('empty')");
    openUspd(lastId());
    for (Dataset* dataset : dm->connection.datasets()) {
        // Datasets with an afterOpen handler are left out: opening may give the current USPD rows
        // there.
        if (dataset->master() && !dataset->afterOpen) {
            EXPECT_TRUE(dataset->isEmpty()) << dataset->name().toStdString();
        }
    }
    for (Dataset* list :
         {&dm->DADevice, &dm->DDDevice, &dm->DDODevice, &dm->DKBHADevice, &dm->DNIDevice}) {
        EXPECT_TRUE(list->isEmpty()) << list->name().toStdString();
    }
}

TEST_F(ConfigStoreTest, ShowsNoRowOfAnotherUspd) {
    const int a = addFullUspd("A");
    const int b = addFullUspd("B");
    openUspd(a);
    // Switching from a to b and back to a checks that the details and lists follow each change,
    // not only the first selection.
    for (int current : {a, b, a}) {
        ASSERT_TRUE(dm->tblUSPD.locate(u"id_uspd", current));
        dm->refreshModuleLists();
        for (Dataset* dataset : dm->connection.datasets()) {
            if (!dataset->master())
                continue;
            EXPECT_FALSE(dataset->isEmpty()) << dataset->name().toStdString();
            for (int id : integers(*dataset, u"id_uspd")) {
                EXPECT_EQ(id, current) << dataset->name().toStdString();
            }
        }
        const QList<int> modules = integers(dm->DADevice, u"id_device");
        // Both modules, of types 6 and 1, appear in the analog list, and each must belong to the
        // current USPD.
        EXPECT_EQ(modules.size(), 2);
        for (int module : modules) {
            EXPECT_EQ(number(QStringLiteral("SELECT id_uspd FROM SpecDevice WHERE id_device=%1")
                                 .arg(module)),
                      current);
        }
    }
}

TEST_F(ConfigStoreTest, DeletingAUspdDeletesAllItsRows) {
    const int a = addFullUspd("A");
    const int b = addFullUspd("B");
    // A ChPreview row whose id_uspd, 77, names neither USPD; the test expects ChPreview to be
    // empty after the deletion anyway.
    sql("INSERT INTO ChPreview (recaction, typechan, id_uspd) VALUES (1, 'G', 77)");
    QStringList kept;
    // B's row counts are recorded before the deletion, to show that deleting A leaves B untouched.
    for (const QString& table : kUspdTables)
        kept.append(QString::number(rowsOf(table, QStringLiteral("id_uspd=%1").arg(b))));

    openUspd(a);
    dm->tblUSPD.remove();
    for (const QString& table : kUspdTables) {
        EXPECT_EQ(rowsOf(table, QStringLiteral("id_uspd=%1").arg(a)), 0) << table.toStdString();
    }
    QStringList after;
    for (const QString& table : kUspdTables)
        after.append(QString::number(rowsOf(table, QStringLiteral("id_uspd=%1").arg(b))));
    EXPECT_EQ(after, kept);
    EXPECT_EQ(number("SELECT count(*) FROM ChPreview"), 0);
    // The details follow the USPD that became current.
    EXPECT_EQ(dm->currentUspd(), b);
    // After the deletion, the module details list B's two modules without being reopened by the
    // test.
    EXPECT_EQ(integers(dm->tblSpecDevice, u"id_uspd"), (QList<int>{b, b}));
}

// Fault injection: each statement of the cascade, and the deletion of the row itself, fails
// in turn. Every time, the store keeps every row and the USPD stays current.
TEST_F(ConfigStoreTest, AUspdDeletionThatFailsHalfWayDeletesNothing) {
    const int a = addFullUspd("A");
    addFullUspd("B");
    // A ChPreview row exists, and USPD A has rows everywhere, so each statement of the cascade has
    // a row to delete and its trigger can fire.
    sql("INSERT INTO ChPreview (recaction, typechan) VALUES (1, 'G')");
    openUspd(a);
    const QString before = snapshot();
    // Each pass adds a refusing trigger to a single table, expects remove() to fail with the
    // trigger's message, removes the trigger again, and then expects every row, the current USPD
    // and both list entries to be unchanged.
    for (const QString& table : kUspdTables + QStringList{"ChPreview", "USPD"}) {
        SCOPED_TRACE(table.toStdString());
        testing::refuseRows(dm->connection, "injected", "BEFORE DELETE ON " + table, {},
                            "injected failure");
        EXPECT_EQ(storeErrorOf([&] { dm->tblUSPD.remove(); }), "injected failure");
        testing::dropRefusal(dm->connection, "injected", table);
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(dm->currentUspd(), a);
        EXPECT_EQ(dm->tblUSPD.recordCount(), 2);
    }
    // With no trigger in place, the same deletion goes through, which shows that the refusals
    // alone blocked it.
    dm->tblUSPD.remove();
    EXPECT_NE(snapshot(), before);
}

TEST_F(ConfigStoreTest, DeletingAModuleDeletesItsChannelsOnly) {
    const int uspd = addFullUspd("A");
    openUspd(uspd);
    dm->tblSpecDevice.first();
    // tblSpecDevice is ordered by id_device, so the first row holds the smaller module id and
    // max(id_device) gives the other module.
    const int doomed = dm->tblSpecDevice.fieldByName(u"id_device").asInteger();
    const int kept = number(QStringLiteral("SELECT max(id_device) FROM SpecDevice"));
    // A pending insert on the channel dataset. A failed deletion must leave it pending, while a
    // successful one reloads the channel dataset and drops it.
    dm->tblSpecAChannel.append();  // dropped by the reload

    // Failing half-way deletes nothing and leaves the channel datasets alone.
    const QString before = snapshot();
    // The refusal is on SpecKBHA, one of the channel tables, so the module deletion fails partway
    // through its cascade.
    testing::refuseRows(dm->connection, "injected", "BEFORE DELETE ON SpecKBHA", {}, "no");
    EXPECT_EQ(storeErrorOf([&] { dm->tblSpecDevice.remove(); }), "no");
    testing::dropRefusal(dm->connection, "injected", "SpecKBHA");
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(dm->tblSpecAChannel.state(), Dataset::State::Insert);

    dm->tblSpecDevice.remove();
    for (const QString& table : kModuleChannelTables) {
        EXPECT_EQ(rowsOf(table, QStringLiteral("id_device=%1").arg(doomed)), 0)
            << table.toStdString();
        EXPECT_EQ(rowsOf(table, QStringLiteral("id_device=%1").arg(kept)), 1)
            << table.toStdString();
    }
    // The on-board channels (module 0) and the analog input without a module stay.
    EXPECT_EQ(rowsOf("SpecEmDChannel", "id_device=0") + rowsOf("SpecEmDOChannel", "id_device=0"),
              2);
    EXPECT_EQ(rowsOf("SpecAChannel", "id_device=0"), 1);
    // The five channel datasets show the remaining rows at once.
    EXPECT_EQ(dm->tblSpecAChannel.state(), Dataset::State::Browse);
    // The reloaded analog inputs hold the kept module's row and the row without a module; the
    // other four channel datasets hold only the kept module's row.
    EXPECT_EQ(integers(dm->tblSpecAChannel, u"id_device"), (QList<int>{kept, 0}));
    for (Dataset* channels :
         {&dm->tblSpecDChannel, &dm->tblSpecDOChannel, &dm->tblSpecKBHA, &dm->tblSpecNIChannel}) {
        EXPECT_EQ(integers(*channels, u"id_device"), QList<int>{kept})
            << channels->name().toStdString();
    }
}

TEST_F(ConfigStoreTest, PostingAModuleRefreshesTheModuleLists) {
    sql("INSERT INTO USPD (uspd_name) VALUES ('A')");
    openUspd(lastId());
    // Names the module lists that currently hold a row; the USPD has no other module, so each list
    // shows only this one.
    const auto listed = [&] {
        QStringList names;
        for (Dataset* list :
             {&dm->DADevice, &dm->DDDevice, &dm->DDODevice, &dm->DKBHADevice, &dm->DNIDevice}) {
            if (!list->isEmpty())
                names.append(list->name());
        }
        return names;
    };
    dm->tblSpecDevice.append();
    // fieldByName finds the same column whether written T_DEVICE or t_device, and this test uses
    // both spellings.
    dm->tblSpecDevice.fieldByName(u"T_DEVICE").setAsInteger(6);  // analog, discrete, outputs
    // The lists test the type's counts, not the module's own (still empty here).
    EXPECT_TRUE(listed().isEmpty());
    dm->tblSpecDevice.post();
    // Type 6 places the module in the analog, discrete and output lists. In those lists, key holds
    // the type's id and t_device holds the type's name.
    EXPECT_EQ(listed(), (QStringList{"DADevice", "DDDevice", "DDODevice"}));
    EXPECT_EQ(dm->DADevice.fieldByName(u"key").asInteger(), 6);
    EXPECT_EQ(dm->DADevice.fieldByName(u"t_device").asString(), "Смешанный");

    dm->tblSpecDevice.edit();
    dm->tblSpecDevice.fieldByName(u"t_device").setAsInteger(5);  // counting inputs only
    // Editing the type changes no list until the row is posted.
    EXPECT_EQ(listed(), (QStringList{"DADevice", "DDDevice", "DDODevice"}));
    dm->tblSpecDevice.post();
    EXPECT_EQ(listed(), QStringList{"DNIDevice"});
    // TDevice is a lookup that gives the name of the module's type.
    EXPECT_EQ(dm->tblSpecDevice.fieldByName(u"TDevice").asString(), "Счетчик-4");
}

TEST_F(ConfigStoreTest, AChannelRowBringsItsTypesTemplates) {
    sql("INSERT INTO USPD (uspd_name) VALUES ('A')");
    const int uspd = lastId();
    // Analog rows of types 1, 0, NULL and 19, in that key order. The template list follows the
    // current row's type, and rows of type 0, of an empty type, or read while an export runs leave
    // the previous templates in place.
    for (const char* type : {"1", "0", "NULL", "19"}) {
        sql(QStringLiteral("INSERT INTO SpecAChannel (id_uspd, t_device) VALUES (%1, %2)")
                .arg(uspd)
                .arg(type));
    }
    sql(QStringLiteral("INSERT INTO SpecEmDChannel (id_uspd, id_device, t_device, num_iface, "
                       "numdevice) VALUES (%1, 0, 15, -1, -1)")
            .arg(uspd));
    openUspd(uspd);
    const auto templates = [&] { return integers(dm->DNAChannel, u"id_tdevice"); };
    // A list that holds the value 1 once for each analog template of type 1; the assertion below
    // fixes that count at 8.
    const QList<int> typeOne(
        number("SELECT count(*) FROM NChannels WHERE id_tdevice=1 AND t_channel=1"), 1);
    ASSERT_EQ(typeOne.size(), 8);
    EXPECT_EQ(templates(), typeOne);  // the first row is current after opening
    EXPECT_EQ(dm->DNAChannel.statement(),
              "select id_tdevice, n_chan, name, description from NChannels where id_tdevice=1 and "
              "t_channel=1");
    dm->tblSpecAChannel.next();  // type 0
    EXPECT_EQ(templates(), typeOne);
    dm->tblSpecAChannel.next();  // empty type
    EXPECT_EQ(templates(), typeOne);
    dm->exportInProgress = true;
    dm->tblSpecAChannel.next();  // type 19, while the export runs
    EXPECT_EQ(templates(), typeOne);
    dm->exportInProgress = false;
    // Moving to the first row and then the last makes the list follow type 19, now that the export
    // has finished.
    dm->tblSpecAChannel.first();
    dm->tblSpecAChannel.last();
    EXPECT_EQ(templates(), (QList<int>{19, 19}));
    EXPECT_EQ(dm->DNAChannel.fieldByName(u"description").asString(), "Аналог. вход 1");

    // The on-board row: no module, no interface, its templates those of the board.
    EXPECT_EQ(dm->tblSpecEmDChannel.fieldByName(u"id_device").asInteger(), 0);
    EXPECT_EQ(dm->tblSpecEmDChannel.fieldByName(u"num_iface").asInteger(), -1);
    EXPECT_EQ(dm->tblSpecEmDChannel.fieldByName(u"numdevice").asInteger(), -1);
    // The on-board discrete templates use the board type 15 and the discrete channel kind 2.
    EXPECT_EQ(dm->DNEmDChannel.statement(),
              "select id_tdevice, n_chan, name from NChannels where id_tdevice=15 and t_channel=2");
    EXPECT_EQ(dm->DNEmDChannel.recordCount(),
              number("SELECT count(*) FROM NChannels WHERE id_tdevice=15 AND t_channel=2"));
}

TEST_F(ConfigStoreTest, OpeningGivesTheUspdItsFlagAndArchiveRowsOnce) {
    sql("INSERT INTO USPD (uspd_name) VALUES ('A')");
    const int a = lastId();
    sql("INSERT INTO USPD (uspd_name) VALUES ('B')");
    const int b = lastId();
    openUspd(a);
    // Opening the detail datasets gave USPD A a Headline row in which every flag is 0 and verh is
    // NULL, along with a zeroed row in each archive table.
    EXPECT_EQ(
        rowsOf("Headline", QStringLiteral("id_uspd=%1 AND need_short_int=0 AND need_main_int=0 "
                                          "AND led_enable=0 AND intchan_enable=0 AND callback=0 "
                                          "AND verh IS NULL")
                               .arg(a)),
        1);
    EXPECT_EQ(rowsOf("ShortArchive",
                     QStringLiteral("id_uspd=%1 AND short_time_min=0 AND short_records=0").arg(a)),
              1);
    EXPECT_EQ(rowsOf("MainArchive",
                     QStringLiteral("id_uspd=%1 AND main_time_min=0 AND main_records=0").arg(a)),
              1);

    // Another USPD made current while the datasets stay open gets none yet; reopening does.
    ASSERT_TRUE(dm->tblUSPD.locate(u"id_uspd", b));
    EXPECT_EQ(rowsOf("Headline", QStringLiteral("id_uspd=%1").arg(b)), 0);
    // Each dataset is opened twice, to show that a second opening finds the row the first gave and
    // adds none.
    for (Dataset* dataset : {&dm->tblHeadline, &dm->tblShortArchive, &dm->tblMainArchive}) {
        dataset->close();
        dataset->open();
        dataset->close();
        dataset->open();
    }
    for (const char* table : {"Headline", "ShortArchive", "MainArchive"}) {
        EXPECT_EQ(rowsOf(table, QStringLiteral("id_uspd=%1").arg(b)), 1) << table;
        EXPECT_EQ(rowsOf(table, QStringLiteral("id_uspd=%1").arg(a)), 1) << table;
    }
}

// Another window or command that gave the USPD its row after this one read the empty list
// (here, the moment before the row would be given): the row is read, not doubled.
TEST_F(ConfigStoreTest, ARowAnotherProgramGaveMeanwhileIsReadNotDoubled) {
    sql("INSERT INTO USPD (uspd_name) VALUES ('A')");
    const int a = lastId();
    openUspd(a);
    sql("INSERT INTO USPD (uspd_name) VALUES ('B')");
    const int b = lastId();
    // B was inserted after the USPD list opened, so the list is reread before B can be located.
    dm->tblUSPD.close();
    dm->tblUSPD.open();
    ASSERT_TRUE(dm->tblUSPD.locate(u"id_uspd", b));
    const std::pair<Dataset*, const char*> defaults[] = {{&dm->tblHeadline, "need_short_int"},
                                                         {&dm->tblShortArchive, "short_records"},
                                                         {&dm->tblMainArchive, "main_records"}};
    for (const auto& [dataset, field] : defaults) {
        SCOPED_TRACE(dataset->tableName().toStdString());
        // The dataset is closed before its handler is swapped, so that only the next open runs the
        // wrapper.
        dataset->close();
        const Dataset::Handler giveRow = dataset->afterOpen;
        const QString insert = QStringLiteral("INSERT INTO %1 (id_uspd, %2) VALUES (%3, 7)")
                                   .arg(dataset->tableName(), QLatin1String(field))
                                   .arg(b);
        bool given = false;
        // On its first run, the wrapper writes B's row with the value 7 before the store's own
        // handler runs. std::exchange makes sure this happens only once. The store must read that
        // row rather than add a second one.
        dataset->afterOpen = [&, insert](Dataset& opened) {
            if (!std::exchange(given, true))
                sql(insert);
            giveRow(opened);
        };
        dataset->open();
        // The store's handler is put back after the open, so later openings behave as usual.
        dataset->afterOpen = giveRow;
        EXPECT_EQ(rowsOf(dataset->tableName(), QStringLiteral("id_uspd=%1").arg(b)), 1);
        ASSERT_EQ(dataset->recordCount(), 1);
        EXPECT_EQ(dataset->fieldByName(QString::fromLatin1(field)).asInteger(), 7);
    }
}

TEST_F(ConfigStoreTest, AUspdWithTheKeyZeroIsCurrentLikeAnyOther) {
    // The id 0 is given explicitly, to show that a key of zero still counts as a current USPD.
    sql("INSERT INTO USPD (id_uspd, uspd_name) VALUES (0, 'Нулевой')");
    openUspd(0);
    EXPECT_TRUE(dm->hasCurrentUspd());
    EXPECT_EQ(dm->currentUspd(), 0);
    for (const char* table : {"Headline", "ShortArchive", "MainArchive"})
        EXPECT_EQ(rowsOf(table, "id_uspd=0"), 1) << table;

    // A new row is no stored USPD until it is posted; a closed list has none.
    dm->tblUSPD.append();
    EXPECT_FALSE(dm->hasCurrentUspd());
    dm->tblUSPD.cancel();
    EXPECT_TRUE(dm->hasCurrentUspd());
    dm->tblUSPD.close();
    EXPECT_FALSE(dm->hasCurrentUspd());
}

TEST_F(ConfigStoreTest, ComputesTheListsLookupFields) {
    sql("INSERT INTO USPD (uspd_name) VALUES ('A')");
    const int uspd = lastId();
    // A modem interface on port 3 with baud code 8, which the lookups below show as COM3, "Модем"
    // and 115200.
    sql(QStringLiteral(
            "INSERT INTO SpecInterFace (id_uspd, port, t_iface, baud) VALUES (%1, 3, 3, 8)")
            .arg(uspd));
    const int iface = lastId();
    // The module points at the interface through id_iface_s, so its IfToPort and port name come
    // from the interface row.
    sql(QStringLiteral("INSERT INTO SpecDevice (id_uspd, t_device, id_iface_s) VALUES (%1, 7, %2)")
            .arg(uspd)
            .arg(iface));
    sql(QStringLiteral("INSERT INTO SpecDChannel (id_uspd, archive, invers) VALUES (%1, 1, 0)")
            .arg(uspd));
    openUspd(uspd);
    const auto text = [](Dataset& dataset, const char16_t* field) {
        return dataset.fieldByName(field).asString();
    };
    EXPECT_EQ(text(dm->tblSpecInterFace, u"NPort"), "COM3");
    EXPECT_EQ(text(dm->tblSpecInterFace, u"TIface"), "Модем");
    EXPECT_EQ(text(dm->tblSpecInterFace, u"bBaud"), "115200");
    EXPECT_EQ(dm->tblSpecDevice.fieldByName(u"IfToPort").asInteger(), 3);
    EXPECT_EQ(text(dm->tblSpecDevice, u"NPORT"), "COM3");
    EXPECT_EQ(text(dm->tblSpecDevice, u"TDevice"), "КВНА-4");
    EXPECT_EQ(dm->tblSpecDevice.fieldByName(u"TChannel").asInteger(), 3);
    EXPECT_EQ(text(dm->tblSpecDChannel, u"SArchive"), "Да");
    EXPECT_EQ(text(dm->tblSpecDChannel, u"SInvers"), "Нет");

    // The interface moves to another port: the module's port follows on the next read.
    dm->tblSpecInterFace.edit();
    dm->tblSpecInterFace.fieldByName(u"port").setAsInteger(5);
    dm->tblSpecInterFace.post();
    // The module's port is looked up when it is read, so moving the interface shows without
    // reopening tblSpecDevice.
    EXPECT_EQ(text(dm->tblSpecDevice, u"NPort"), "COM5");
}

// The per-row reactions held back: a posted module and channel rows made current change no
// list until the hold catches up, which runs each reaction that came due once.
class HeldReactions : public ConfigStoreTest {
protected:
    HeldReactions() {
        // The fixture USPD with both modules is opened before the handlers are set, so the
        // counters start at 0 after the setup reads.
        openUspd(addFullUspd("A"));
        // Each refresh of the module lists opens DADevice once; each template re-query opens
        // its list once.
        dm->DADevice.afterOpen = [this](Dataset&) { ++moduleLists; };
        // These handlers replace whatever afterOpen those three datasets had, so each counter
        // counts only openings.
        dm->DNAChannel.afterOpen = [this](Dataset&) { ++analogTemplates; };
        dm->DNKBHA.afterOpen = [this](Dataset&) { ++kbhaTemplates; };
    }
    // Moves the first module to type 5 (counting inputs only, so out of the analog list) and
    // the analog inputs to their last row, the on-board one of type 15.
    void changeRows() {
        // The first module in id order is the type-6 one. Changing it to type 5 takes it out of
        // the analog list and leaves only the type-1 module there.
        dm->tblSpecDevice.first();
        dm->tblSpecDevice.edit();
        dm->tblSpecDevice.fieldByName(u"t_device").setAsInteger(5);
        dm->tblSpecDevice.post();
        // Two steps from the first analog row reach the third, the on-board row of type 15.
        dm->tblSpecAChannel.first();
        dm->tblSpecAChannel.next();
        dm->tblSpecAChannel.next();
    }

    int moduleLists = 0;
    int analogTemplates = 0;
    int kbhaTemplates = 0;
    const QString kTypeSixTemplates =
        "select id_tdevice, n_chan, name, description from NChannels where id_tdevice=6 and "
        "t_channel=1";
    const QString kOnboardTemplates =
        "select id_tdevice, n_chan, name, description from NChannels where id_tdevice=15 and "
        "t_channel=1";
};

TEST_F(HeldReactions, CatchingUpRefreshesEachDueListOnce) {
    ASSERT_EQ(dm->DADevice.recordCount(), 2);
    ASSERT_EQ(dm->DNAChannel.statement(), kTypeSixTemplates);
    {
        // While held is alive, posting the module and moving the channel row change neither the
        // module lists nor the template statement.
        ConfigStore::HeldReactions held = dm->holdReactions();
        changeRows();
        EXPECT_EQ(moduleLists, 0);
        EXPECT_EQ(analogTemplates, 0);
        EXPECT_EQ(dm->DADevice.recordCount(), 2);
        EXPECT_EQ(dm->DNAChannel.statement(), kTypeSixTemplates);

        // catchUp runs each reaction that came due: one module-list refresh, and one template
        // query for the row that is current now. The analog list drops to the type-1 module.
        held.catchUp();
        EXPECT_EQ(moduleLists, 1);
        EXPECT_EQ(analogTemplates, 1);
        EXPECT_EQ(kbhaTemplates, 0);  // no KBHA row became current
        EXPECT_EQ(dm->DADevice.recordCount(), 1);
        EXPECT_EQ(dm->DNAChannel.statement(), kOnboardTemplates);

        // Nothing is due any more, so a second catchUp runs nothing.
        held.catchUp();
        EXPECT_EQ(moduleLists + analogTemplates, 2);
    }
    EXPECT_EQ(moduleLists + analogTemplates, 2);
    // The reactions are back.
    dm->tblSpecAChannel.first();
    EXPECT_EQ(analogTemplates, 2);
    EXPECT_EQ(dm->DNAChannel.statement(), kTypeSixTemplates);
    // Posting without any change still refreshes the module lists.
    dm->tblSpecDevice.edit();
    dm->tblSpecDevice.post();
    EXPECT_EQ(moduleLists, 2);
}

TEST_F(HeldReactions, EndingTheHoldRunsNothingAndGivesTheReactionsBack) {
    {
        ConfigStore::HeldReactions held = dm->holdReactions();
        changeRows();
    }
    // Ending the hold without catchUp drops the reactions that came due, so the template list
    // still shows type 6.
    EXPECT_EQ(moduleLists, 0);
    EXPECT_EQ(analogTemplates, 0);
    EXPECT_EQ(dm->DNAChannel.statement(), kTypeSixTemplates);
    // Back on the type-6 row the list already holds its templates and is not read again; the
    // on-board row reads its own.
    dm->tblSpecAChannel.first();
    // The reaction compares the row's type with the template statement already in place, so
    // returning to type 6 opens nothing.
    EXPECT_EQ(analogTemplates, 0);
    dm->tblSpecAChannel.last();
    EXPECT_EQ(analogTemplates, 1);
    EXPECT_EQ(dm->DNAChannel.statement(), kOnboardTemplates);
    dm->tblSpecDevice.edit();
    dm->tblSpecDevice.post();
    // The lists now leave out the module that became type 5, so the analog list holds one module.
    EXPECT_EQ(moduleLists, 1);
    EXPECT_EQ(dm->DADevice.recordCount(), 1);
}

}  // namespace
}  // namespace orvet
