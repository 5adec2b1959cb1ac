// The configuration store on a PostgreSQL server: addresses, creation, the checks on
// opening, the configuration store's work, and whole stores copied between a file and a server.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <future>
#include <memory>
#include <thread>

#include "editing/channel_fill.h"
#include "editing/channel_operations.h"
#include "editing/image_import.h"
#include "editing/module_operations.h"
#include "editing/uspd_clone.h"
#include "image/compiler.h"
#include "store/channel_kinds.h"
#include "store/config_store.h"
#include "store/schema.h"
#include "store/store_copy.h"
#include "store/store_error.h"
#include "store/store_location.h"
#include "store/store_server.h"
#include "support/store_test_support.h"
#include "support/test_files.h"
#include "support/test_platform.h"
#include "support/throwaway_postgres.h"

namespace orvet {
namespace {

using testing::queryRows;
using testing::queryValue;
using testing::storeErrorOf;

TEST(StoreLocationTest, ReadsFilesAndServerAddresses) {
    struct Case {
        QString text;
        StoreLocation::Kind kind;
        QString path, host;
        int port;
        QString user, database;
    };
    const Case cases[] = {
        {"Config.db", StoreLocation::Kind::File, "Config.db", {}, -1, {}, {}},
        {"/data/postgresql-notes.db",
         StoreLocation::Kind::File,
         "/data/postgresql-notes.db",
         {},
         -1,
         {},
         {}},
        {"postgresql://team@db.example:5433/uspd",
         StoreLocation::Kind::Server,
         {},
         "db.example",
         5433,
         "team",
         "uspd"},
        {"postgres://db.example/uspd",
         StoreLocation::Kind::Server,
         {},
         "db.example",
         -1,
         {},
         "uspd"},
        {"postgresql://team@/uspd?host=/run/postgresql&port=5432",
         StoreLocation::Kind::Server,
         {},
         "/run/postgresql",
         5432,
         "team",
         "uspd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const StoreLocation location = StoreLocation::parse(c.text);
        EXPECT_EQ(location.kind, c.kind);
        EXPECT_EQ(location.path, c.path);
        EXPECT_EQ(location.host, c.host);
        EXPECT_EQ(location.port, c.port);
        EXPECT_EQ(location.user, c.user);
        EXPECT_EQ(location.database, c.database);
        // What messages show reads back as the same place.
        const StoreLocation again = StoreLocation::parse(location.shown());
        EXPECT_EQ(again.host, location.host);
        EXPECT_EQ(again.port, location.port);
        EXPECT_EQ(again.database, location.database);
    }
}

TEST(StoreLocationTest, RefusesAddressesThatCannotBeUsed) {
    const std::pair<QString, QString> cases[] = {
        {"postgresql://team:secret@db.example/uspd",
         "Адрес базы конфигурации не должен содержать пароль. Укажите пароль в файле "
         "~/.pgpass или в переменной окружения PGPASSWORD."},
        {"postgresql://db.example/",
         "Адрес базы конфигурации «postgresql://db.example/» не подходит: не указано имя базы "
         "данных"},
        {"postgresql://db.example/uspd?port=x",
         "Адрес базы конфигурации «postgresql://db.example/uspd?port=x» не подходит: порт «x» "
         "не является номером порта"},
        {"postgresql://db.example/uspd?sslmode=disable",
         "Адрес базы конфигурации «postgresql://db.example/uspd?sslmode=disable» не подходит: "
         "неизвестный параметр «sslmode»"},
    };
    for (const auto& refusal : cases)
        EXPECT_EQ(storeErrorOf([&] { StoreLocation::parse(refusal.first); }), refusal.second);

    // An address too malformed to read is shown, with the parser's words, without its
    // password.
    const QString malformed = storeErrorOf(
        [] { StoreLocation::parse(QStringLiteral("postgresql://team:s3cr%t@db.example:x/uspd")); });
    EXPECT_TRUE(malformed.startsWith(QStringLiteral(
        "Адрес базы конфигурации «postgresql://team:***@db.example:x/uspd» не подходит: ")))
        << malformed.toStdString();
    EXPECT_FALSE(malformed.contains(QStringLiteral("s3cr"))) << malformed.toStdString();
}

// Databases of a server started once for the suite.
class ServerStore : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new testing::ThrowawayPostgres; }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(server_->running()) << server_->why().toStdString(); }

    // The address of a new, empty database.
    static QString newDatabase() {
        static int made = 0;
        const QString name = QStringLiteral("store_%1").arg(++made);
        EXPECT_TRUE(server_->createDatabase(name)) << server_->why().toStdString();
        return server_->storeAddress(name);
    }
    // The address of a new database with the store's tables and reference rows.
    static QString newStore() {
        QString address = newDatabase();
        Connection connection(QStringLiteral("init"), QStringLiteral("QPSQL"));
        initServerStore(connection, StoreLocation::parse(address));
        return address;
    }

    // Every row of every store table, in key (or column) order, for comparing two stores.
    static QStringList everyRow(Connection& connection) {
        QStringList rows;
        for (const TableDef& table : Schema::store().tables()) {
            QStringList columns;
            for (const FieldDef& field : table.fields)
                columns.append(field.name);
            for (const QString& row : queryRows(connection,
                                                QStringLiteral("SELECT %1 FROM %2 ORDER BY %1")
                                                    .arg(columns.join(u','), table.name),
                                                u'|')) {
                rows.append(table.name + u':' + row);
            }
        }
        return rows;
    }

    testing::TestPlatform test;
    static testing::ThrowawayPostgres* server_;
};

testing::ThrowawayPostgres* ServerStore::server_ = nullptr;

TEST_F(ServerStore, InitStoreGivesTheTablesAndRowsOfANewStoreFile) {
    const QString address = newStore();
    Connection onServer(QStringLiteral("server"), QStringLiteral("QPSQL"));
    openStore(onServer, StoreLocation::parse(address));
    testing::TempStore file(testing::TempStore::Kind::File);
    const QStringList rows = everyRow(onServer);
    EXPECT_EQ(rows, everyRow(*file.connection));
    EXPECT_GT(rows.size(), 100);

    // A second creation on the same database is refused and changes nothing.
    Connection again(QStringLiteral("again"), QStringLiteral("QPSQL"));
    EXPECT_TRUE(storeErrorOf([&] { initServerStore(again, StoreLocation::parse(address)); })
                    .startsWith(QStringLiteral("База данных «%1» не пуста (таблицы: baud, "
                                               "callbackphone, chpreview, headline, ")
                                    .arg(address)));
    EXPECT_EQ(everyRow(onServer), rows);
}

TEST_F(ServerStore, RefusesDatabasesWithoutTheStoresTables) {
    const QString empty = newDatabase();
    Connection connection(QStringLiteral("check"), QStringLiteral("QPSQL"));
    EXPECT_EQ(storeErrorOf([&] { openStore(connection, StoreLocation::parse(empty)); }),
              QStringLiteral("В базе конфигурации «%1» нет таблиц конфигурации. Таблицы базы "
                             "конфигурации создает команда «orvet-cli init-store»")
                  .arg(empty));
    EXPECT_FALSE(connection.isOpen());

    struct Case {
        const char* change;
        QString message;
    };
    const Case cases[] = {
        {"DROP TABLE callbackphone",
         "нет таблицы CallbackPhone. Таблицы базы конфигурации "
         "создает команда «orvet-cli init-store»"},
        {"ALTER TABLE specdevice DROP COLUMN fullname", "нет поля fullname"},
        {"ALTER TABLE uspd ALTER COLUMN uspd_name TYPE integer USING 0",
         "поле uspd_name другого типа: integer"},
        {"ALTER TABLE uspd ALTER COLUMN uspd_name TYPE varchar(10)",
         "поле uspd_name другого типа: character varying"},
        {"ALTER TABLE specinterface ALTER COLUMN port TYPE smallint",
         "поле port другого типа: "
         "smallint"},
        {"ALTER TABLE uspd ALTER COLUMN id_uspd DROP IDENTITY",
         "поле id_uspd другого типа: "
         "integer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        const QString address = newStore();
        {
            Connection changer(QStringLiteral("changer"), QStringLiteral("QPSQL"));
            openStore(changer, StoreLocation::parse(address));
            testing::execSql(changer, QString::fromUtf8(c.change));
        }
        const QString message =
            storeErrorOf([&] { openStore(connection, StoreLocation::parse(address)); });
        EXPECT_TRUE(message.endsWith(c.message)) << message.toStdString();
        EXPECT_TRUE(message.contains(address)) << message.toStdString();
    }

    // A user without rights on the tables (which the catalogue then hides) is told the
    // right it lacks, not that the tables are missing.
    const QString address = newStore();
    {
        Connection owner(QStringLiteral("owner"), QStringLiteral("QPSQL"));
        openStore(owner, StoreLocation::parse(address));
        testing::execSql(owner,
                         "DO $$ BEGIN CREATE ROLE reader LOGIN; EXCEPTION WHEN "
                         "duplicate_object THEN NULL; END $$");
    }
    const QString asReader =
        QString(address).replace(QStringLiteral("//orvet@"), QStringLiteral("//reader@"));
    ASSERT_NE(asReader, address);
    const QString message =
        storeErrorOf([&] { openStore(connection, StoreLocation::parse(asReader)); });
    EXPECT_TRUE(message.startsWith(
        QStringLiteral("Пользователю «reader» не дано право SELECT на таблицы базы конфигурации "
                       "«%1»: ")
            .arg(asReader)))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("USPD, "))) << message.toStdString();
}

TEST_F(ServerStore, ChecksKeepValuesOutsideTheFieldsRangesOut) {
    Connection connection(QStringLiteral("ranges"), QStringLiteral("QPSQL"));
    openStore(connection, StoreLocation::parse(newStore()));
    for (const char* refused : {"INSERT INTO SpecInterFace (port) VALUES (65536)",
                                "INSERT INTO SpecInterFace (port) VALUES (-1)",
                                "INSERT INTO SpecEmDChannel (jingle_time) VALUES (10001)",
                                "INSERT INTO USPD (uspd_name) VALUES "
                                "('123456789012345678901234567890123456789012345678901')"}) {
        QSqlQuery query(connection.database());
        EXPECT_FALSE(query.exec(QString::fromUtf8(refused))) << refused;
    }
    testing::execSql(connection, "INSERT INTO SpecInterFace (port) VALUES (65535)");
}

TEST_F(ServerStore, TheConfigStoreEditsAStoreOnTheServer) {
    ConfigStore data(newStore());
    EXPECT_TRUE(test.messages.shown().empty());  // nothing was created
    Dataset& uspd = data.tblUSPD;
    uspd.open();
    uspd.append();
    uspd.fieldByName(u"uspd_name").setAsString(QStringLiteral("Подстанция «О'Брайен»"));
    uspd.post();
    const int id = uspd.fieldByName(u"ID_USPD").asInteger();
    EXPECT_EQ(id, queryValue(data.connection, "SELECT MAX(id_uspd) FROM USPD").toInt());
    data.openDatasets();
    data.refreshModuleLists();
    EXPECT_EQ(queryValue(data.connection,
                         QStringLiteral("SELECT COUNT(*) FROM Headline WHERE id_uspd=%1").arg(id))
                  .toInt(),
              1);

    Dataset& iface = data.tblSpecInterFace;
    iface.append();
    iface.fieldByName(u"PORT").setAsInteger(1);
    iface.fieldByName(u"DTR_enable").setAsInteger(1);
    iface.fieldByName(u"stop").setAsFloat(1.5);
    iface.post();
    Dataset& module = data.tblSpecDevice;
    module.append();
    module.fieldByName(u"t_device").setAsInteger(1);
    module.fieldByName(u"id_iface_s").setValue(iface.fieldByName(u"id_iface_s").value());
    module.post();
    const int device = module.fieldByName(u"id_device").asInteger();
    EXPECT_EQ(data.DADevice.recordCount(), 1);

    Dataset& channels = data.tblSpecAChannel;
    channels.append();
    channels.fieldByName(u"id_device").setAsInteger(device);
    channels.fieldByName(u"name").setAsString(QStringLiteral("Давление"));
    channels.fieldByName(u"coef_corr").setAsFloat(0.1);
    channels.post();
    channels.edit();
    channels.fieldByName(u"W").setAsInteger(7);
    channels.post();
    channels.close();
    channels.open();
    EXPECT_EQ(channels.fieldByName(u"name").asString(), QStringLiteral("Давление"));
    EXPECT_EQ(channels.fieldByName(u"coef_corr").asFloat(), 0.1);
    EXPECT_EQ(channels.fieldByName(u"w").asInteger(), 7);

    module.remove();  // the module's channels go with it
    EXPECT_TRUE(channels.isEmpty());
    EXPECT_EQ(queryValue(data.connection, "SELECT COUNT(*) FROM SpecAChannel").toInt(), 0);
}

// Two users of one store, each with the program's ConfigStore: on the server, or on one
// store file.
class TwoUsers : public ServerStore, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        if (GetParam())
            ServerStore::SetUp();
        test.messages.allowNotices();
        const QString location =
            GetParam() ? newStore() : dir.filePath(QStringLiteral("Config.db"));
        first = std::make_unique<ConfigStore>(location);
        second = std::make_unique<ConfigStore>(location);
        test.messages.allowNotices(false);
        uspd = addUspd(*first, QStringLiteral("Первый"));
        openUspd(*first, uspd);
        openUspd(*second, uspd);
    }
    static int addUspd(ConfigStore& data, const QString& name) {
        data.tblUSPD.open();
        data.tblUSPD.append();
        data.tblUSPD.fieldByName(u"uspd_name").setAsString(name);
        data.tblUSPD.post();
        return data.tblUSPD.fieldByName(u"id_uspd").asInteger();
    }
    // Opens USPD `id` as the selection dialog does.
    static void openUspd(ConfigStore& data, int id) {
        data.tblUSPD.close();
        data.tblUSPD.open();
        ASSERT_TRUE(data.tblUSPD.locate(u"id_uspd", id));
        data.openDatasets();
        data.refreshModuleLists();
    }
    static void addInterface(ConfigStore& data, int port) {
        data.tblSpecInterFace.append();
        data.tblSpecInterFace.fieldByName(u"port").setAsInteger(port);
        data.tblSpecInterFace.fieldByName(u"stop").setAsFloat(1.5);
        data.tblSpecInterFace.post();
    }

    QTemporaryDir dir;
    testing::TestPlatform other;
    std::unique_ptr<ConfigStore> first;
    std::unique_ptr<ConfigStore> second;
    int uspd = 0;
};

TEST_P(TwoUsers, ARowChangedBySomeoneElseIsNotOverwritten) {
    addInterface(*first, 1);
    second->tblSpecInterFace.close();
    second->tblSpecInterFace.open();

    Dataset& mine = first->tblSpecInterFace;
    mine.edit();
    mine.fieldByName(u"baud").setAsInteger(4);
    mine.post();

    Dataset& theirs = second->tblSpecInterFace;
    theirs.edit();
    theirs.fieldByName(u"initstring").setAsString(QStringLiteral("ATZ"));
    EXPECT_EQ(storeErrorOf([&] { theirs.post(); }),
              QStringLiteral("Запись изменена другим пользователем. Перечитайте список."));
    // What they typed stays in the row, still in editing.
    EXPECT_EQ(theirs.state(), Dataset::State::Edit);
    EXPECT_EQ(theirs.fieldByName(u"initstring").asString(), QStringLiteral("ATZ"));
    EXPECT_EQ(queryValue(first->connection, "SELECT baud FROM SpecInterFace").toInt(), 4);
    EXPECT_TRUE(queryValue(first->connection, "SELECT initstring FROM SpecInterFace").isNull());

    // Read again, the same change goes through, and keeps the other's.
    theirs.cancel();
    theirs.close();
    theirs.open();
    theirs.edit();
    theirs.fieldByName(u"initstring").setAsString(QStringLiteral("ATZ"));
    theirs.post();
    EXPECT_EQ(
        queryRows(first->connection, "SELECT baud, initstring, stop FROM SpecInterFace", u'|'),
        QStringList("4|ATZ|1.5"));

    // A row changed meanwhile is not deleted unseen; one deleted meanwhile is simply gone.
    mine.close();
    mine.open();
    mine.edit();
    mine.fieldByName(u"data").setAsInteger(7);
    mine.post();
    EXPECT_EQ(storeErrorOf([&] { theirs.remove(); }),
              QStringLiteral("Запись изменена другим пользователем. Перечитайте список."));
    EXPECT_EQ(theirs.recordCount(), 1);
    mine.remove();
    theirs.remove();
    EXPECT_TRUE(theirs.isEmpty());
}

TEST_P(TwoUsers, AUspdOpenElsewhereIsNotDeletedOnTheServer) {
    const int spare = addUspd(*second, QStringLiteral("Запасной"));
    Dataset& uspds = first->tblUSPD;
    uspds.close();
    uspds.open();
    ASSERT_TRUE(uspds.locate(u"id_uspd", uspd));
    if (GetParam()) {
        // The second user has it open.
        EXPECT_EQ(storeErrorOf([&] { uspds.remove(); }),
                  QStringLiteral("УСПД «Первый» открыт другим пользователем: удалить его нельзя."));
        EXPECT_EQ(
            queryValue(first->connection,
                       QStringLiteral("SELECT COUNT(*) FROM Headline WHERE id_uspd=%1").arg(uspd))
                .toInt(),
            1);
        // Once they open another one, it can go.
        openUspd(*second, spare);
    }
    uspds.remove();
    EXPECT_FALSE(uspds.locate(u"id_uspd", uspd));
    EXPECT_EQ(queryValue(first->connection,
                         QStringLiteral("SELECT COUNT(*) FROM Headline WHERE id_uspd=%1").arg(uspd))
                  .toInt(),
              0);
}

TEST_P(TwoUsers, RenumberingHoldsTheUspdForItsTransaction) {
    if (!GetParam())
        GTEST_SKIP() << "a store file has one writer at a time";
    const QString held = QStringLiteral(
                             "SELECT COUNT(*) FROM pg_locks WHERE locktype = 'advisory' AND "
                             "classid = 4411 AND objid = %1 AND granted")
                             .arg(uspd);
    {
        Connection::Transaction renumbering(first->connection);
        first->lockForRenumbering();
        EXPECT_EQ(queryValue(second->connection, held).toInt(), 1);
        renumbering.commit();
    }
    EXPECT_EQ(queryValue(second->connection, held).toInt(), 0);
}

// A channel added in one window and stored after another user filled a module of the same
// USPD takes the number after theirs, not the one it showed while pending; a fill numbers on
// from what the store holds, not from what its lists held when they were read.
TEST_P(TwoUsers, NumbersAreGivenOnceWhateverTheOtherUserStoredMeanwhile) {
    Dataset& mine = first->tblSpecAChannel;
    addChannel(*first, kAnalogInputs);
    EXPECT_EQ(mine.fieldByName(u"type_num").asString(), QStringLiteral("G1"));

    const auto mixedModule = [](ConfigStore& data) {
        data.tblSpecDevice.append();
        data.tblSpecDevice.fieldByName(u"t_device").setAsInteger(6);  // 4 analog inputs
        updateModuleIdentity(data);
    };
    mixedModule(*second);
    BulkProgress progress;
    EXPECT_EQ(fillModuleChannels(*second, progress).created.mid(0, 4),
              QStringList({"G1", "G2", "G3", "G4"}));

    mine.fieldByName(u"name").setAsString(QStringLiteral("Давление"));
    mine.post();
    EXPECT_EQ(mine.fieldByName(u"type_num").asString(), QStringLiteral("G5"));
    EXPECT_EQ(mine.fieldByName(u"id_achannel_p").asInteger(), 4);

    // The first user's lists still hold one channel; its fill goes on after all five.
    mixedModule(*first);
    EXPECT_EQ(fillModuleChannels(*first, progress).created.mid(0, 4),
              QStringList({"G6", "G7", "G8", "G9"}));
    const QString numbers =
        QStringLiteral(
            "SELECT COUNT(DISTINCT type_num), COUNT(DISTINCT id_achannel_p), COUNT(*) "
            "FROM SpecAChannel WHERE id_uspd=%1")
            .arg(uspd);
    EXPECT_EQ(queryRows(first->connection, numbers, u'|'), QStringList("9|9|9"));
}

INSTANTIATE_TEST_SUITE_P(Stores, TwoUsers, ::testing::Values(true, false),
                         [](const auto& param) { return param.param ? "Server" : "File"; });

// A store file holding the USPD of the full test image, with awkward values besides.
struct FileWithUspd {
    explicit FileWithUspd(testing::TestPlatform& test) {
        test.messages.allowNotices();
        ConfigStore data(path());
        QByteArray digits;
        for (const QByteArray& line :
             testing::readFile(QStringLiteral(ORVET_IMAGE_GOLDEN_DIR "/full.hex")).split('\n')) {
            if (!line.startsWith('#'))
                digits += line + ' ';
        }
        image = QByteArray::fromHex(digits);
        uspd = importImage(data, image, QStringLiteral("Образец")).uspd;
        testing::execSql(data.connection,
                         "UPDATE SpecAChannel SET hi_lim=0.1, lo_lim=-1.7976931348623157e308, "
                         "coef_corr=1e-300, name='кавычка '' и ;' WHERE id_achannel=(SELECT "
                         "MIN(id_achannel) FROM SpecAChannel)");
        testing::execSql(data.connection, "DELETE FROM USPD WHERE id_uspd=0");
        test.messages.clear();
        test.messages.allowNotices(false);
    }
    QString path() const { return dir.filePath(QStringLiteral("Config.db")); }

    QTemporaryDir dir;
    QByteArray image;
    int uspd = 0;
};

QByteArray compiled(ConfigStore& data, int uspd, const QString& imagePath) {
    data.tblUSPD.open();
    EXPECT_TRUE(data.tblUSPD.locate(u"id_uspd", uspd));
    data.openDatasets();
    CompileProgress progress;
    EXPECT_TRUE(ConfigCompiler(data).compile({false, imagePath}, progress).succeeded());
    return testing::readFile(imagePath);
}

// A clone reads the original at one moment: a module and its channel that another user stores
// while the clone is being written come whole with it or not at all, never a channel of the
// clone left on the original's module.
TEST_F(ServerStore, ACloneReadsTheOriginalAtOneMoment) {
    const QString address = newStore();
    Connection store(QStringLiteral("clone"), QStringLiteral("QPSQL"));
    openStore(store, StoreLocation::parse(address));
    for (const char* sql :
         {"INSERT INTO uspd (id_uspd, uspd_name) VALUES (1, 'Котельная')",
          "INSERT INTO specdevice (id_device, id_uspd, t_device) VALUES (10, 1, 6)",
          "INSERT INTO specachannel (id_uspd, id_device, type_num) VALUES (1, 10, 'G1')",
          // The clone's first module waits until the other user lets it go on (lock 4410).
          "CREATE FUNCTION clone_waits() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
          "PERFORM pg_advisory_xact_lock_shared(4410); RETURN NEW; END $$",
          "CREATE TRIGGER clone_waits BEFORE INSERT ON specdevice FOR EACH ROW WHEN "
          "(NEW.id_uspd <> 1) EXECUTE FUNCTION clone_waits()"}) {
        runStatement(store, QString::fromUtf8(sql));
    }

    // The other user holds the lock, waits until the clone waits for it, then stores a module
    // with a channel on the original and lets the clone go on.
    std::promise<void> holding;
    QString otherFailure;
    std::thread other([&] {
        try {
            Connection theirs(QStringLiteral("other"), QStringLiteral("QPSQL"));
            openStore(theirs, StoreLocation::parse(address));
            runStatement(theirs, QStringLiteral("SELECT pg_advisory_lock(4410)"));
            holding.set_value();
            const QString waiting = QStringLiteral(
                "SELECT COUNT(*) FROM pg_locks WHERE locktype = 'advisory' AND objid = 4410 AND "
                "NOT granted");
            for (int tries = 0; tries < 600; ++tries) {
                QSqlQuery count = runQuery(theirs, waiting);
                if (count.next() && count.value(0).toInt() > 0)
                    break;
                QThread::msleep(50);
            }
            runStatement(theirs, QStringLiteral("INSERT INTO specdevice (id_device, id_uspd, "
                                                "t_device) VALUES (20, 1, 6)"));
            runStatement(theirs, QStringLiteral("INSERT INTO specachannel (id_uspd, id_device, "
                                                "type_num) VALUES (1, 20, 'G2')"));
            runStatement(theirs, QStringLiteral("SELECT pg_advisory_unlock(4410)"));
        } catch (const StoreError& error) {
            otherFailure = error.message();
            holding.set_value();
        }
    });
    holding.get_future().wait();
    const int clone = cloneUspd(store, 1);
    other.join();
    ASSERT_TRUE(otherFailure.isEmpty()) << otherFailure.toStdString();

    EXPECT_EQ(
        queryRows(store,
                  QStringLiteral("SELECT COUNT(*) FROM specdevice WHERE id_uspd=%1").arg(clone),
                  u'|'),
        QStringList("1"));
    // Each of the clone's channels is on a module of the clone.
    EXPECT_EQ(queryRows(store,
                        QStringLiteral("SELECT c.type_num, m.id_uspd FROM specachannel c LEFT JOIN "
                                       "specdevice m ON m.id_device = c.id_device WHERE "
                                       "c.id_uspd=%1")
                            .arg(clone),
                        u'|'),
              QStringList(QStringLiteral("G1|%1").arg(clone)));
}

TEST_F(ServerStore, CopiesAStoreToTheServerAndBackUnchanged) {
    FileWithUspd original(test);
    const QString address = newDatabase();
    copyStore(StoreLocation::parse(original.path()), StoreLocation::parse(address));

    // The same image, whichever store it came from.
    QByteArray fromServer;
    {
        ConfigStore onServer(address);
        fromServer = compiled(onServer, original.uspd, original.dir.filePath("server.dat"));
    }
    ConfigStore inFile(original.path());
    const QByteArray fromFile = compiled(inFile, original.uspd, original.dir.filePath("file.dat"));
    EXPECT_EQ(fromServer.toHex(' '), fromFile.toHex(' '));
    EXPECT_EQ(fromFile.size(), original.image.size());

    const QString back = original.dir.filePath(QStringLiteral("back.db"));
    copyStore(StoreLocation::parse(address), StoreLocation::parse(back));
    Connection a(QStringLiteral("a"), QStringLiteral("QSQLITE"));
    Connection b(QStringLiteral("b"), QStringLiteral("QSQLITE"));
    openStore(a, StoreLocation::parse(original.path()));
    openStore(b, StoreLocation::parse(back));
    EXPECT_EQ(everyRow(a), everyRow(b));
    EXPECT_EQ(queryValue(b, "SELECT name FROM SpecAChannel ORDER BY id_achannel").toString(),
              QStringLiteral("кавычка ' и ;"));

    // New keys on the server go on past the copied ones.
    Connection server(QStringLiteral("server"), QStringLiteral("QPSQL"));
    openStore(server, StoreLocation::parse(address));
    const int largest = queryValue(server, "SELECT MAX(id_achannel) FROM SpecAChannel").toInt();
    testing::execSql(server, "INSERT INTO SpecAChannel (name) VALUES ('new')");
    EXPECT_EQ(queryValue(server, "SELECT id_achannel FROM SpecAChannel WHERE name='new'").toInt(),
              largest + 1);
}

TEST_F(ServerStore, CopyStoreLeavesNothingBehindWhenRefused) {
    FileWithUspd original(test);
    const QString taken = newStore();
    EXPECT_TRUE(storeErrorOf([&] {
                    copyStore(StoreLocation::parse(original.path()), StoreLocation::parse(taken));
                }).contains(QStringLiteral("не пуста")));
    EXPECT_EQ(storeErrorOf([&] {
                  copyStore(StoreLocation::parse(taken), StoreLocation::parse(original.path()));
              }),
              QStringLiteral("Файл «%1» уже существует: копия базы конфигурации записывается "
                             "только в новый файл")
                  .arg(QDir::toNativeSeparators(original.path())));
    // A link that points nowhere is taken: the copy goes nowhere it would lead.
    const QString link = original.dir.filePath(QStringLiteral("link.db"));
    const QString nowhere = original.dir.filePath(QStringLiteral("nowhere.db"));
    ASSERT_TRUE(QFile::link(nowhere, link));
    EXPECT_EQ(storeErrorOf([&] {
                  copyStore(StoreLocation::parse(original.path()), StoreLocation::parse(link));
              }),
              QStringLiteral("Файл «%1» уже существует: копия базы конфигурации записывается "
                             "только в новый файл")
                  .arg(QDir::toNativeSeparators(link)));
    EXPECT_FALSE(QFile::exists(nowhere));
    const QString absent = original.dir.filePath(QStringLiteral("absent.db"));
    const QString target = original.dir.filePath(QStringLiteral("target.db"));
    EXPECT_EQ(storeErrorOf(
                  [&] { copyStore(StoreLocation::parse(absent), StoreLocation::parse(target)); }),
              QStringLiteral("Файл базы конфигурации «%1» не найден")
                  .arg(QDir::toNativeSeparators(absent)));
    EXPECT_FALSE(QFile::exists(target));

    // A row the server refuses (a name longer than its column) ends the copy with no table
    // left on the server.
    {
        Connection file(QStringLiteral("file"), QStringLiteral("QSQLITE"));
        openStore(file, StoreLocation::parse(original.path()));
        testing::execSql(file, "UPDATE USPD SET uspd_name=printf('%.60c', 'x')");
    }
    const QString address = newDatabase();
    const QString refused = storeErrorOf(
        [&] { copyStore(StoreLocation::parse(original.path()), StoreLocation::parse(address)); });
    EXPECT_TRUE(
        refused.contains(QStringLiteral("создать не удалось: Таблица USPD, запись id_uspd = ")))
        << refused.toStdString();
    Connection server(QStringLiteral("server"), QStringLiteral("QPSQL"));
    EXPECT_TRUE(storeErrorOf([&] {
                    openStore(server, StoreLocation::parse(address));
                }).contains(QStringLiteral("нет таблиц конфигурации")));
}

}  // namespace
}  // namespace orvet
