// orvet-cli check on a store file: one finding a line and an exit status that tells whether
// the USPD may go to the device; the commands that only read work on a store the user may
// not write.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStringList>

#include "support/program_run.h"
#include "support/store_test_support.h"

namespace orvet {
namespace {

using testing::execSql;
using testing::ProgramRun;

class CheckCommand : public ::testing::Test {
protected:
    CheckCommand() {
        execSql(*store.connection, "insert into USPD (id_uspd, uspd_name) values (1, 'Котельная')");
    }
    ProgramRun run(QStringList args) {
        args.prepend(QStringLiteral("check"));
        args << "--store" << store.path() << "--paklen"
             << "255";
        return testing::runProgram(QStringLiteral(ORVET_CLI_PATH), args);
    }

    testing::TempStore store;
};

TEST_F(CheckCommand, ExitStatusTellsErrorsFromWarnings) {
    const ProgramRun clean = run({});
    EXPECT_EQ(clean.exitCode, 0) << clean.errors.toStdString();
    EXPECT_EQ(clean.out, QString());

    // An on-board input numbered K5 in first place: a warning only.
    execSql(*store.connection,
            "insert into SpecEmDChannel (id_dchannel, id_dchannel_p, type_num, id_device, name, "
            "n_channel, t_device, id_uspd) values (40, 0, 'K5', 0, 'Дверь', 0, 15, 1)");
    const ProgramRun warned = run({});
    EXPECT_EQ(warned.exitCode, 0) << warned.errors.toStdString();
    EXPECT_TRUE(
        warned.out.startsWith("предупреждение: канал K5 «Дверь»: нумерация каналов не "
                              "сплошная"))
        << warned.out.toStdString();
    EXPECT_EQ(warned.out.count('\n'), 1);

    execSql(*store.connection,
            "insert into SpecDevice (id_device, id_uspd, t_device, n_on_iface, fullname) values "
            "(5, 1, 0, 1, 'Не выбран, №1')");
    const ProgramRun failed = run({});
    EXPECT_EQ(failed.exitCode, 1) << failed.errors.toStdString();
    const QStringList lines = failed.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << failed.out.toStdString();
    EXPECT_EQ(lines[0],
              "ошибка: модуль Не выбран, №1: интерфейс не выбран; выберите интерфейс, на котором "
              "стоит модуль");
    EXPECT_TRUE(lines[1].startsWith("предупреждение: канал K5"));
}

TEST_F(CheckCommand, ACheckThatCannotRunExitsWithTwo) {
    const ProgramRun noUspd = run({"--uspd", "7"});
    EXPECT_EQ(noUspd.exitCode, 2);
    EXPECT_EQ(noUspd.out, QString());
    EXPECT_FALSE(noUspd.errors.isEmpty());

    const ProgramRun noStore =
        testing::runProgram(QStringLiteral(ORVET_CLI_PATH),
                            {"check", "--store", store.dir.filePath(QStringLiteral("missing.db"))});
    EXPECT_EQ(noStore.exitCode, 2);
    EXPECT_FALSE(noStore.errors.isEmpty());

    const ProgramRun badLength = testing::runProgram(
        QStringLiteral(ORVET_CLI_PATH), {"check", "--store", store.path(), "--paklen", "0"});
    EXPECT_EQ(badLength.exitCode, 2);
    EXPECT_FALSE(badLength.errors.isEmpty());
}

// A store file another user owns (a share, a colleague's file): the commands that only read
// it work, those that write it say at once that they cannot, and the file stays as it was.
TEST(ReadOnlyStore, IsReadByTheCommandsThatOnlyRead) {
    testing::TempStore store(testing::TempStore::Kind::File);
    execSql(*store.connection, "insert into USPD (id_uspd, uspd_name) values (1, 'Котельная')");
    execSql(*store.connection, "insert into USPD (id_uspd, uspd_name) values (2, 'Насосная')");
    store.connection->close();
    // Opened once where it may be written, the first USPD has its flag and archive rows.
    ASSERT_EQ(testing::runProgram(ORVET_CLI_PATH, {"check", "--store", store.path()}).exitCode, 0);
    QTemporaryDir out;
    // The store's folder lets SQLite make its WAL files; the file itself is only readable.
    const auto everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                          QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    for (const QString& folder : {store.dir.path(), out.path()})
        QFile::setPermissions(folder, everyone);
    QFile::setPermissions(store.path(), QFileDevice::ReadOwner | QFileDevice::ReadOther);
    const QByteArray before = testing::readFile(store.path());
    const auto run = [&](const QStringList& args) {
        if (geteuid() != 0)
            return testing::runProgram(QStringLiteral(ORVET_CLI_PATH), args);
        return testing::runProgram(
            QStringLiteral("setpriv"),
            QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", ORVET_CLI_PATH} + args);
    };
    const QString refused = "Файл базы конфигурации «" + QDir::toNativeSeparators(store.path()) +
                            "» доступен только для чтения: изменения в нем сохранить нельзя";
    const struct {
        QStringList args;
        int exitCode;
        QString refusal;  // the end of the standard error when the command is refused
    } cases[] = {
        {{"check", "--store", store.path()}, 0, {}},
        {{"report", "--store", store.path(), "--output", out.filePath("r.html")}, 0, {}},
        {{"channels", "export", "--kind", "G", "--store", store.path(), out.filePath("g.csv")},
         0,
         {}},
        {{"copy-store", store.path(), out.filePath("copy.db")}, 0, {}},
        // Another program's USPD, never opened where it may be written.
        {{"check", "--store", store.path(), "--uspd", "2"},
         2,
         "У УСПД нет строки таблицы Headline, а базу конфигурации можно только читать: откройте "
         "УСПД в окне программы на базе, доступной для записи, и она будет создана"},
        {{"compile", "--store", store.path(), "--output", out.filePath("c.dat")}, 1, refused},
        {{"clone-uspd", "--store", store.path(), "--uspd", "1"}, 1, refused},
        {{"channels", "import", "--kind", "G", "--store", store.path(), out.filePath("g.csv")},
         1,
         refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const ProgramRun done = run(c.args);
        EXPECT_EQ(done.exitCode, c.exitCode) << done.errors.toStdString();
        if (!c.refusal.isEmpty()) {
            EXPECT_TRUE(done.errors.trimmed().endsWith(c.refusal)) << done.errors.toStdString();
        }
    }
    for (const char* made : {"r.html", "g.csv", "copy.db"})
        EXPECT_TRUE(QFile::exists(out.filePath(made))) << made;
    EXPECT_FALSE(QFile::exists(out.filePath("c.dat")));
    EXPECT_EQ(testing::readFile(store.path()), before);
}

}  // namespace
}  // namespace orvet
