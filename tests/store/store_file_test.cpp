#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <functional>

#include "store/store_error.h"
#include "store/store_file.h"
#include "support/store_test_support.h"

namespace orvet {
namespace {

using testing::execSql;
using testing::queryValue;
using testing::readFile;
using testing::storeErrorOf;
using testing::writeFile;

TEST(StoreFile, CreatesAMissingStoreOnceWithReferenceRowsAndWal) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Config.db");
    {
        Connection connection("file", "QSQLITE");
        EXPECT_TRUE(openStoreFile(connection, path));
        EXPECT_EQ(queryValue(connection, "PRAGMA journal_mode").toString(), QLatin1String("wal"));
        EXPECT_EQ(queryValue(connection, "SELECT count(*) FROM Port").toInt(), 8);
        execSql(connection, "INSERT INTO USPD (uspd_name) VALUES ('A')");
    }
    // Nothing of the build is left beside the store.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Config.db"});

    Connection again("file", "QSQLITE");
    EXPECT_FALSE(openStoreFile(again, path));
    EXPECT_EQ(queryValue(again, "SELECT uspd_name FROM USPD").toString(), QLatin1String("A"));
}

TEST(StoreFile, AFailedCreationLeavesNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath("missing/Config.db");
    Connection connection("file", "QSQLITE");
    const QString message = storeErrorOf([&] { openStoreFile(connection, path); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("Не удается создать базу конфигурации «%1»: ")
                                       .arg(QDir::toNativeSeparators(path))))
        << message.toStdString();
    EXPECT_FALSE(connection.isOpen());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// An unusable file is reported in the program's words, stays byte for byte as it was, and
// leaves the connection closed.
TEST(StoreFile, RefusesUnusableFilesWithoutTouchingThem) {
    const auto storeWith = [](const QString& path, const QString& change) {
        Connection connection("build", "QSQLITE");
        openStoreFile(connection, path);
        execSql(connection, "INSERT INTO USPD (uspd_name) VALUES ('kept')");
        for (const QString& statement : change.split(u';'))
            execSql(connection, statement);
    };
    QByteArray noise(5000, '\0');
    for (char& byte : noise)
        byte = char(QRandomGenerator::global()->generate());
    noise.replace(0, 16, "not a database!!");

    const struct {
        const char* name;
        std::function<void(const QString&)> make;
        QString message;  // %1: the path
    } cases[] = {
        {"random bytes", [&](const QString& path) { writeFile(path, noise); },
         "Файл «%1» не является базой данных конфигурации"},
        {"empty file", [](const QString& path) { writeFile(path, {}); },
         "Файл «%1» не является базой конфигурации: в нем нет таблиц"},
        {"table missing", [&](const QString& path) { storeWith(path, "DROP TABLE SpecKBHA"); },
         "В базе конфигурации «%1» нет таблицы SpecKBHA"},
        {"field missing",
         [&](const QString& path) {
             storeWith(path, "ALTER TABLE SpecDevice DROP COLUMN num_mod");
         },
         "В таблице SpecDevice базы конфигурации «%1» нет поля num_mod"},
        // A copy of a table keeps its columns but not its key.
        {"key missing",
         [&](const QString& path) {
             storeWith(path,
                       "ALTER TABLE SpecKBHA RENAME TO Old;"
                       "CREATE TABLE SpecKBHA AS SELECT * FROM Old; DROP TABLE Old");
         },
         "В таблице SpecKBHA базы конфигурации «%1» поле id_kvna не является ключом"},
        {"text field of a number type",
         [&](const QString& path) {
             storeWith(path,
                       "ALTER TABLE SpecDChannel DROP COLUMN type_num;"
                       "ALTER TABLE SpecDChannel ADD COLUMN type_num INTEGER");
         },
         "В таблице SpecDChannel базы конфигурации «%1» поле type_num другого типа: INTEGER"},
        {"number field of a text type",
         [&](const QString& path) {
             storeWith(path,
                       "ALTER TABLE SpecDevice DROP COLUMN col_dchannel;"
                       "ALTER TABLE SpecDevice ADD COLUMN col_dchannel VARCHAR(5)");
         },
         "В таблице SpecDevice базы конфигурации «%1» поле col_dchannel другого типа: "
         "VARCHAR(5)"},
        {"folder", [](const QString& path) { QDir().mkdir(path); },
         "«%1» — папка, а не файл базы конфигурации"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("Config.db");
        c.make(path);
        const bool folder = QFileInfo(path).isDir();
        const QByteArray before = folder ? QByteArray() : readFile(path);

        Connection connection("file", "QSQLITE");
        EXPECT_EQ(storeErrorOf([&] { openStoreFile(connection, path); }),
                  c.message.arg(QDir::toNativeSeparators(path)));
        EXPECT_FALSE(connection.isOpen());
        if (!folder) {
            EXPECT_EQ(readFile(path), before);
        }
    }
}

// A store another program keeps writing: the wait ends with the program's words for it.
TEST(StoreFile, AStoreAnotherProgramWritesIsSaidToBeBusy) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Config.db");
    Connection writer("writer", "QSQLITE");
    openStoreFile(writer, path);
    execSql(writer, "BEGIN IMMEDIATE");
    Connection waiting("waiting", "QSQLITE");
    waiting.database().setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=50"));
    openStoreFile(waiting, path);
    // Opening the store keeps the options the connection was given.
    EXPECT_EQ(waiting.database().connectOptions(), QStringLiteral("QSQLITE_BUSY_TIMEOUT=50"));
    const QString message =
        storeErrorOf([&] { runStatement(waiting, "INSERT INTO USPD (uspd_name) VALUES ('B')"); });
    EXPECT_EQ(message,
              QStringLiteral("База конфигурации занята: в нее записывает другая программа и за "
                             "несколько секунд запись не закончила. Повторите действие, когда та "
                             "программа закончит, или закройте ее (database is locked)"));
    execSql(writer, "ROLLBACK");
    execSql(waiting, "INSERT INTO USPD (uspd_name) VALUES ('B')");
}

// What `work` returns, run as a user who may not write files owned by root (the user
// "nobody" in a child process when the tests run as root).
QString asAnotherUser(const std::function<QString()>& work) {
    if (geteuid() != 0)
        return work();
    int channel[2];
    if (pipe(channel) != 0)
        return QStringLiteral("no pipe");
    const pid_t child = fork();
    if (child < 0)
        return QStringLiteral("no fork");
    if (child == 0) {
        close(channel[0]);
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        const QByteArray text = work().toUtf8();
        _exit(write(channel[1], text.constData(), size_t(text.size())) == text.size() ? 0 : 3);
    }
    close(channel[1]);
    QByteArray text;
    char buffer[512];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, n);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QStringLiteral("child ended with status %1").arg(status);
    return QString::fromUtf8(text);
}

// A store file the user may not write is refused at start for work that writes, rather than
// failing at every later edit, and read unchanged by work that only reads; a folder SQLite
// cannot make its WAL file in is said so. As root every file is writable, so the attempts run
// as an unprivileged user.
TEST(StoreFile, AReadOnlyFileIsReadByWorkThatOnlyReads) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Config.db");
    {
        Connection connection("build", "QSQLITE");
        openStoreFile(connection, path);
        execSql(connection, "INSERT INTO USPD (uspd_name) VALUES ('Котельная')");
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadOther);
    // The folder is written by everyone or by no one, the owner included when the tests do
    // not run as root.
    const auto folderWritable = [&](bool writable) {
        QFile::Permissions folder = QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                    QFileDevice::ReadOther | QFileDevice::ExeOther;
        if (writable)
            folder |= QFileDevice::WriteOwner | QFileDevice::WriteOther;
        QFile::setPermissions(dir.path(), folder);
    };
    const QByteArray before = readFile(path);
    const auto attempt = [&](StoreAccess access) {
        return asAnotherUser([&] {
            Connection connection("file", "QSQLITE");
            try {
                openStoreFile(connection, path, access);
                const QString name =
                    queryValue(connection, "SELECT uspd_name FROM USPD").toString();
                Connection::Transaction transaction(connection);
                return name + " | " +
                       storeErrorOf([&] { runStatement(connection, "DELETE FROM USPD"); });
            } catch (const StoreError& error) {
                return error.message();
            }
        });
    };
    const QString shown = QDir::toNativeSeparators(path);
    const struct {
        bool folderWritable;
        StoreAccess access;
        QString result;
    } cases[] = {
        {false, StoreAccess::ReadWrite,
         "Файл базы конфигурации «" + shown +
             "» доступен только для чтения: изменения в нем сохранить нельзя"},
        {true, StoreAccess::ReadWrite,
         "Файл базы конфигурации «" + shown +
             "» доступен только для чтения: изменения в нем сохранить нельзя"},
        {true, StoreAccess::ReadOnly,
         "Котельная | Базу конфигурации можно только читать, а это действие должно в нее "
         "записать: выполните его на копии базы, доступной для записи (attempt to write a "
         "readonly database)"},
        {false, StoreAccess::ReadOnly,
         "Базу конфигурации «" + shown +
             "» можно только читать, а в ее папку нельзя записать служебный файл, без которого "
             "SQLite ее не читает: скопируйте файл базы в свою папку и укажите копию"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result.toStdString());
        folderWritable(c.folderWritable);
        EXPECT_EQ(attempt(c.access), c.result);
        EXPECT_EQ(readFile(path), before);
        // What the reading left beside the store is SQLite's own: the next reader opens it.
        folderWritable(true);
        for (const char* suffix : {"-wal", "-shm"})
            QFile::remove(path + suffix);
    }
}

}  // namespace
}  // namespace orvet
