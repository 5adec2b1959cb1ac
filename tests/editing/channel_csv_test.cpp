#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QStringList>

#include "editing/channel_csv.h"
#include "store/channel_kinds.h"
#include "store/store_error.h"
#include "support/store_test_support.h"

namespace orvet {
namespace {

using testing::execSql;
using testing::queryRows;

// A store with two USPDs, each with a module; USPD 1 holds channels of every kind, with
// texts that need quoting, Cyrillic, floats that need every digit and empty values.
class ChannelCsv : public ::testing::Test {
protected:
    ChannelCsv() {
        for (const char* sql :
             {"insert into USPD (id_uspd, uspd_name) values (1, 'Котельная'), (2, 'Склад')",
              "insert into SpecDevice (id_device, id_uspd, t_device) values (5, 1, 6), (6, 2, 6)",
              "insert into SpecAChannel (id_uspd, id_device, name, n_channel, min_code, max_code, "
              "min_value, max_value, emerg_val, coef_corr, act_corr, n_u_measure, type_num, "
              "id_achannel_p) values (1, 5, 'Давл; \"П1\"', 0, 0.1, 4095, -0.25, 1e6, -1, "
              "1.0000001, 3, 'кгс/см²', 'G1', 0), (1, 5, '=СУММ(A1:A2)', 1, 3.5, 20, 0, 100, 0, 1, "
              "0, '', 'G2', 1)",
              "insert into SpecNIChannel (id_uspd, id_device, name, n_channel, coef_corr, "
              "act_corr, type_num, id_nichannel_p) values (1, 5, 'Счётчик', 2, 0.001, 4, 'C1', 0)",
              "insert into SpecDChannel (id_uspd, id_device, name, n_channel, invers, cbevent, "
              "type_num, id_dchannel_p) values (1, 5, 'Дверь', 3, 1, 2, 'E1', 0)",
              "insert into SpecDOChannel (id_uspd, id_device, name, n_channel, type_num, "
              "id_dochannel_p) values (1, 5, 'Насос', 4, 'L1', 0)",
              "insert into SpecKBHA (id_uspd, id_device, name, n_channel, n_u_measure, type_num, "
              "id_kvna_p) values (1, 5, 'КВНА', 5, 'м³', 'B1', 0)",
              "insert into SpecEmDChannel (id_uspd, id_device, t_device, name, n_channel, "
              "jingle_time, type_num, id_dchannel_p) values (1, 0, 15, 'Вход платы', 1, 10000, "
              "'K1', 0)",
              "insert into SpecEmDOChannel (id_uspd, id_device, t_device, name, n_channel, "
              "type_num, id_dochannel_p) values (1, 0, 15, 'Выход платы', 2, 'R1', 0)"}) {
            execSql(*store.connection, QString::fromUtf8(sql));
        }
    }
    // Every column of the kind's rows of `uspd` but the key, in key order.
    QStringList rows(const ChannelKind& kind, int uspd = 1) {
        QStringList result =
            queryRows(*store.connection,
                      QStringLiteral("select * from %1 where id_uspd=%2 order by %3")
                          .arg(QLatin1String(kind.table))
                          .arg(uspd)
                          .arg(QLatin1String(kind.key)),
                      u'|');
        // Without the key, which comes first.
        for (QString& row : result)
            row = row.section(u'|', 1);
        return result;
    }
    CsvImportPlan plan(const QByteArray& csv, CsvImportMode mode = CsvImportMode::Update) {
        return planChannelsCsv(*store.connection, kAnalogInputs, 1, csv, mode);
    }
    CsvImportPlan import(const QByteArray& csv, CsvImportMode mode = CsvImportMode::Update) {
        return importChannelsCsv(*store.connection, kAnalogInputs, 1, csv, mode);
    }
    QString importRefusal(const QByteArray& csv, CsvImportMode mode = CsvImportMode::Update) {
        return testing::storeErrorOf([&] { import(csv, mode); });
    }
    // The analog inputs of USPD 1 as type_num|position|name, in key order.
    QStringList analogNames() {
        return queryRows(*store.connection,
                         "select type_num, id_achannel_p, name from SpecAChannel where id_uspd=1 "
                         "order by id_achannel",
                         u'|');
    }

    testing::TempStore store;
};

// "encoding: updated added deleted" of a plan, for comparing.
std::string counts(const CsvImportPlan& plan) {
    return QStringLiteral("%1: %2 %3 %4")
        .arg(plan.encoding)
        .arg(plan.updated)
        .arg(plan.added)
        .arg(plan.deleted)
        .toStdString();
}
std::string counts(const char* encoding, int updated, int added, int deleted) {
    return counts(CsvImportPlan{QString::fromUtf8(encoding), updated, added, deleted, {}});
}

// Exported channels imported back come as they were, every kind: updating them in place, or
// replacing them.
TEST_F(ChannelCsv, ExportThenImportGivesTheSameRows) {
    for (const ChannelKind* kind : kChannelKinds) {
        for (const CsvImportMode mode : {CsvImportMode::Update, CsvImportMode::Replace}) {
            SCOPED_TRACE(std::string(kind->table) +
                         (mode == CsvImportMode::Update ? " update" : " replace"));
            const QStringList before = rows(*kind);
            ASSERT_FALSE(before.isEmpty());
            const QByteArray csv = exportChannelsCsv(*store.connection, *kind, 1);
            const CsvImportPlan done = importChannelsCsv(*store.connection, *kind, 1, csv, mode);
            const int n = int(before.size());
            EXPECT_EQ(counts(done), mode == CsvImportMode::Update ? counts("UTF-8", n, 0, 0)
                                                                  : counts("UTF-8", 0, n, n));
            EXPECT_EQ(rows(*kind), before);
        }
    }
}

// The file is what spreadsheets read: a byte order mark, a header of the table's names, ';'
// between fields, quotes around a field with ';', '"' or a line break, quotes doubled, CRLF
// line ends, and an apostrophe before a text a spreadsheet would run as a formula.
TEST_F(ChannelCsv, TheFileIsWhatSpreadsheetsExpect) {
    // A line break in an older program's row is quoted too.
    execSql(*store.connection,
            "insert into SpecAChannel (id_uspd, name, type_num, id_achannel_p) values "
            "(2, 'две\nстроки', 'G1', 0)");
    const QByteArray bytes = exportChannelsCsv(*store.connection, kAnalogInputs, 1);
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QString csv = QString::fromUtf8(bytes.mid(3));
    const QStringList lines = csv.split(QStringLiteral("\r\n"));
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("id_achannel_p;type_num;id_device;")));
    EXPECT_FALSE(lines[0].contains(QStringLiteral("id_uspd")));
    EXPECT_TRUE(csv.contains(QStringLiteral(";\"Давл; \"\"П1\"\"\";")));
    EXPECT_TRUE(csv.contains(QStringLiteral(";'=СУММ(A1:A2);")));
    EXPECT_TRUE(csv.contains(QStringLiteral(";0,1;4095;-0,25;1000000;-1;")));
    EXPECT_TRUE(csv.contains(QStringLiteral(";1,0000001;3;")));
    EXPECT_EQ(lines.size(), 4);  // header, two rows, and the end of the last line
    EXPECT_TRUE(QString::fromUtf8(exportChannelsCsv(*store.connection, kAnalogInputs, 2))
                    .contains(QStringLiteral("\"две\nстроки\"")));
}

// Texts a spreadsheet would take for a formula go out guarded and come back as they were,
// apostrophes of their own included.
TEST_F(ChannelCsv, FormulaGuardsComeOffOnImport) {
    const QStringList names = {"=HYPERLINK(\"x\";\"y\")",
                               "+7 495",
                               "-1",
                               "@SUM(A1)",
                               "'=a",
                               "''",
                               "'a",
                               "a'=",
                               "'",
                               "'+'"};
    QString insert = "insert into SpecAChannel (id_uspd, name, type_num, id_achannel_p) values ";
    for (int i = 0; i < names.size(); ++i) {
        QString quoted = names[i];
        quoted.replace("'", "''");
        insert +=
            QStringLiteral("%1(2, '%2', 'G%3', %4)").arg(i ? ", " : "", quoted).arg(i + 1).arg(i);
    }
    execSql(*store.connection, insert);
    const QString csv = QString::fromUtf8(exportChannelsCsv(*store.connection, kAnalogInputs, 2));
    for (const char* guarded : {";\"'=HYPERLINK(", ";'+7 495;", ";'-1;", ";'@SUM(A1);", ";''=a;",
                                ";''';", ";'a;", ";a'=;", ";';", ";''+';"}) {
        EXPECT_TRUE(csv.contains(QString::fromUtf8(guarded))) << guarded;
    }
    importChannelsCsv(*store.connection, kAnalogInputs, 2, csv.toUtf8(), CsvImportMode::Replace);
    EXPECT_EQ(
        queryRows(*store.connection,
                  "select name from SpecAChannel where id_uspd=2 order by id_achannel_p", u'|'),
        names);
}

// The way back: an edited export updates the channels it names and adds the lines whose
// numbers the USPD does not have, after its channels; a channel named twice is refused.
TEST_F(ChannelCsv, UpdateChangesTheNamedChannelsAndAddsTheRest) {
    // Past its byte order mark.
    QString csv = QString::fromUtf8(exportChannelsCsv(*store.connection, kAnalogInputs, 1).mid(3));
    csv.replace(QStringLiteral("'=СУММ(A1:A2)"), QStringLiteral("Уровень"));
    // A line of a channel the USPD does not have, in the file's columns.
    QStringList added;
    for (const QString& column : csv.section(QStringLiteral("\r\n"), 0, 0).split(u';')) {
        const QMap<QString, QString> values = {
            {"id_achannel_p", "7"}, {"type_num", "G8"}, {"id_device", "5"}, {"name", "Новый"}};
        added << values.value(column);
    }
    csv += added.join(u';') + QStringLiteral("\r\n");
    EXPECT_EQ(counts(import(csv.toUtf8())), counts("UTF-8", 2, 1, 0));
    EXPECT_EQ(analogNames(), QStringList({"G1|0|Давл; \"П1\"", "G2|1|Уровень", "G3|2|Новый"}));

    // Without the position column, type_num names the channel.
    EXPECT_EQ(counts(import("type_num;name\nG3;Расход\nG9;Давление\n")), counts("UTF-8", 1, 1, 0));
    EXPECT_EQ(analogNames().mid(2), QStringList({"G3|2|Расход", "G4|3|Давление"}));

    EXPECT_EQ(importRefusal("type_num;name\nG1;А\nG2;Б\nG1;В\n"),
              "Строка 4: канал G1 уже указан в строке 2");
    // Appending takes every line as new, numbered after the stored channels whatever the
    // file says.
    EXPECT_EQ(counts(import("id_achannel_p;type_num;name\n0;G1;А\n", CsvImportMode::Append)),
              counts("UTF-8", 0, 1, 0));
    EXPECT_EQ(analogNames().last(), "G5|4|А");
}

// Imported channels are numbered after the channels the USPD holds when the import is
// written; into a USPD without channels, and without the numbers' columns, from the first.
TEST_F(ChannelCsv, ImportNumbersAfterTheStoredChannels) {
    const QByteArray csv = exportChannelsCsv(*store.connection, kAnalogInputs, 1);
    EXPECT_EQ(import(csv, CsvImportMode::Append).added, 2);
    EXPECT_EQ(analogNames(), QStringList({"G1|0|Давл; \"П1\"", "G2|1|=СУММ(A1:A2)",
                                          "G3|2|Давл; \"П1\"", "G4|3|=СУММ(A1:A2)"}));
    EXPECT_EQ(importChannelsCsv(*store.connection, kAnalogInputs, 2, "name\nУровень\nРасход\n",
                                CsvImportMode::Update)
                  .added,
              2);
    EXPECT_EQ(queryRows(*store.connection,
                        "select type_num, id_achannel_p, name from SpecAChannel where id_uspd=2 "
                        "order by id_achannel",
                        u'|'),
              QStringList({"G1|0|Уровень", "G2|1|Расход"}));
}

// A file from elsewhere: a subset of the columns in another order, LF line ends; the columns
// it lacks take what a new channel takes in the editors (what the compiler needs).
TEST_F(ChannelCsv, ImportTakesAnyColumnsInAnyOrder) {
    const QByteArray csv =
        "name;n_channel;id_device;min_code\n"
        "\"Уровень; м\";7;5;2,5\n"
        "Температура;8;;3.25\n";
    EXPECT_EQ(import(csv).added, 2);
    EXPECT_EQ(queryRows(*store.connection,
                        "select name, n_channel, id_device, min_code, max_code, emerg_val, "
                        "coef_corr, act_corr, W from SpecAChannel where id_uspd=1 order by "
                        "id_achannel",
                        u'|')
                  .mid(2),
              QStringList({"Уровень; м|7|5|2.5|20|-1|0|0|90", "Температура|8||3.25|20|-1|0|0|90"}));
}

// UTF-8 with or without its mark and Windows-1251 (a spreadsheet on a Russian Windows) are
// read, and the plan says which; UTF-16 and bytes neither encoding has are refused.
TEST_F(ChannelCsv, ReadsUtf8AndWindows1251) {
    const QByteArray utf8 = QStringLiteral("name\nУровень №1\n").toUtf8();
    const struct {
        QByteArray csv;
        const char* result;
    } cases[] = {
        {utf8, "UTF-8"},
        {"\xEF\xBB\xBF" + utf8, "UTF-8"},
        {"name\n\xD3\xF0\xEE\xE2\xE5\xED\xFC \xB9"
         "1\n",
         "Windows-1251"},
        {QByteArray("\xFF\xFEn\0a\0m\0e\0", 10),
         "error: Файл в кодировке UTF-16 не читается: сохраните его как CSV в UTF-8 или в "
         "Windows-1251"},
        {QByteArray("name\nA\0B\n", 9),
         "error: Строка 2: нулевой байт: файл не в кодировке UTF-8 или Windows-1251 (сохранен "
         "как UTF-16?)"},
        {"name\nA\n\xC0\x98\n",
         "error: Строка 3: байт 0x98 не означает символа ни в UTF-8, ни в Windows-1251"},
        {"\xEF\xBB\xBFname\n\xC0\n",
         "error: Файл начинается с метки UTF-8, но в нем есть байты, которых в UTF-8 не бывает"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.csv.toHex().toStdString());
        const QStringList before = analogNames();
        const QString expected = QString::fromUtf8(c.result);
        QString error;
        try {
            const CsvImportPlan done = import(c.csv, CsvImportMode::Append);
            EXPECT_EQ(done.encoding, expected);
            EXPECT_EQ(
                analogNames().last(),
                QStringLiteral("G%1|%2|Уровень №1").arg(before.size() + 1).arg(before.size()));
        } catch (const StoreError& refusal) {
            error = refusal.message();
        }
        if (expected.startsWith(QStringLiteral("error: "))) {
            EXPECT_EQ(QStringLiteral("error: ") + error, expected);
            EXPECT_EQ(analogNames(), before);
        } else {
            EXPECT_EQ(error, QString());
        }
    }
}

// A file whose lines cannot all be taken is refused with its line and column, and nothing
// changes, in every mode.
TEST_F(ChannelCsv, ARefusedFileChangesNothing) {
    const struct {
        const char* csv;
        const char* message;
    } cases[] = {
        {"name;colour\nДавление;red\n",
         "Строка 1, столбец «colour»: такого столбца в таблице SpecAChannel нет"},
        {"name;n_channel\nА;1\nБ;много\n", "Строка 3, столбец «n_channel»: "},
        {"name;W\n\"две\nстроки\";1\nБ;70000\n", "Строка 2, столбец «name»: "},
        {"name;id_device\nА;6\n", "Строка 2, столбец «id_device»: у УСПД нет модуля с ключом 6"},
        {"name;n_channel\nА;1;2\n", "Строка 2: полей 3, а столбцов в заголовке 2"},
        {"name\n\"не закрыта\n", "Строка 2: кавычка не закрыта до конца файла"},
        {"name\nАбвгдеёжзийклмнопрсту\n", "Строка 2, столбец «name»: "},
        {"name\nА\x01Б\n",
         "Строка 2, столбец «name»: Значение поля «name» содержит управляющий символ (код "
         "U+0001, позиция 2)"},
    };
    const QStringList before = rows(kAnalogInputs);
    for (const auto& c : cases) {
        for (const CsvImportMode mode :
             {CsvImportMode::Update, CsvImportMode::Append, CsvImportMode::Replace}) {
            SCOPED_TRACE(c.csv);
            const QString message = importRefusal(c.csv, mode);
            EXPECT_TRUE(message.startsWith(QString::fromUtf8(c.message))) << message.toStdString();
            EXPECT_EQ(rows(kAnalogInputs), before);
        }
    }
}

// The plan lists every refused line; the import's message the first ten and how many more.
TEST_F(ChannelCsv, ThePlanListsEveryRefusedLine) {
    QByteArray csv = "name;n_channel\nА;1\n";
    for (int i = 0; i < 12; ++i)
        csv += "Б;x\n";
    const CsvImportPlan planned = plan(csv);
    EXPECT_EQ(counts(planned), counts("UTF-8", 0, 1, 0));
    ASSERT_EQ(planned.refusals.size(), 12);
    EXPECT_EQ(planned.refusals.last(),
              "Строка 14, столбец «n_channel»: 'x' is not a valid integer value");
    const QStringList message = importRefusal(csv).split(u'\n');
    ASSERT_EQ(message.size(), 11);
    EXPECT_EQ(message.first(), planned.refusals.first());
    EXPECT_EQ(message.last(), "…и еще строк с ошибками: 2");
}

// A file without channels replaces the kind's channels only when replacing is asked for;
// the plan says how many go.
TEST_F(ChannelCsv, AnEmptyFileDeletesOnlyWhenReplacing) {
    for (const CsvImportMode mode : {CsvImportMode::Update, CsvImportMode::Append}) {
        EXPECT_EQ(importRefusal("name\r\n", mode),
                  "В файле нет ни одного канала. Чтобы удалить все каналы этого вида, "
                  "импортируйте его с заменой каналов");
    }
    EXPECT_EQ(importRefusal(""), "Строка 1: в файле нет строки с названиями столбцов");
    EXPECT_EQ(analogNames().size(), 2);
    EXPECT_EQ(counts(import("name\r\n", CsvImportMode::Replace)), counts("UTF-8", 0, 0, 2));
    EXPECT_TRUE(analogNames().isEmpty());
}

// The plan the user saw is the one carried out: when another user changed the channels in
// between, nothing is written.
TEST_F(ChannelCsv, APlanThatNoLongerHoldsWritesNothing) {
    const QByteArray csv = "type_num;name\nG2;Уровень\n";
    const CsvImportPlan shown = plan(csv);
    EXPECT_EQ(counts(shown), counts("UTF-8", 1, 0, 0));
    execSql(*store.connection, "delete from SpecAChannel where type_num='G2'");
    const QStringList before = analogNames();
    EXPECT_EQ(testing::storeErrorOf([&] {
                  importChannelsCsv(*store.connection, kAnalogInputs, 1, csv, CsvImportMode::Update,
                                    &shown);
              }),
              "Пока показывался план импорта, каналы УСПД изменил другой пользователь. Ничего "
              "не записано: начните импорт снова");
    EXPECT_EQ(analogNames(), before);
}

// Only regular files of a list's size are read: a device or a FIFO would never end.
TEST_F(ChannelCsv, ReadsOnlyRegularFilesOfAListsSize) {
    const QString fifo = store.dir.filePath("fifo.csv");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString large = store.dir.filePath("large.csv");
    QFile file(large);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(kLargestCsvFile + 1));
    file.close();
    const QString small = store.dir.filePath("small.csv");
    QFile smallFile(small);
    ASSERT_TRUE(smallFile.open(QIODevice::WriteOnly));
    smallFile.write("name\nА\n");
    smallFile.close();
    const QString notAFile = QStringLiteral(
        " — не обычный файл (устройство, канал или папка): импорт читает только "
        "файлы");
    const QString missing = store.dir.filePath("none.csv");
    const struct {
        QString path;
        QString message;
    } cases[] = {
        {"/dev/zero", "/dev/zero" + notAFile},
        {fifo, fifo + notAFile},
        {store.dir.path(), store.dir.path() + notAFile},
        {large, QStringLiteral("Файл %1 слишком велик для списка каналов: 16777217 байт, "
                               "допустимо не более 16777216")
                    .arg(large)},
        {missing, QStringLiteral("Файл %1 не прочитан: No such file or directory").arg(missing)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(testing::storeErrorOf([&] { readCsvFile(c.path); }), c.message);
    EXPECT_EQ(readCsvFile(small), QByteArray("name\nА\n"));
}

}  // namespace
}  // namespace orvet
