/*
 * Tests checkConfiguration against a fixture USPD whose stored rows should give no findings, then
 * plants one mistake at a time and expects exactly one finding with the right severity, table,
 * key, object and problem. Each planted case runs between begin and rollback on the store's
 * connection, so the fixture rows are back for the next case. One test compiles the same rows with
 * ConfigCompiler and checks that the image length the check reports through its out parameter
 * equals the written file and the compile result. It also checks the block-length boundary with
 * smallestPakLenFor and blocksFor. Another runs the module channel fill and expects only
 * value-range warnings.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QStringList>

#include "editing/channel_fill.h"
#include "editing/config_check.h"
#include "image/compiler.h"
#include "image/image.h"
#include "support/store_rig.h"
#include "support/store_test_support.h"

namespace orvet {
namespace {

using testing::execSql;
using Severity = Finding::Severity;

// A USPD the check finds nothing in: an RS485 interface on COM2, an "Аналог-8" module on it
// with its inputs 0 and 1 (G1, G2), the on-board input 0 (K1), callback off, no phones. Its
// image is 60 + 32 + 60 + 40 + 2 × 48 + 16 = 304 bytes.
class ConfigCheck : public ::testing::Test {
protected:
    // Builds the fixture rows with raw SQL. Ids are fixed so the planted cases can address them:
    // interface 10, module 20, analog inputs 30 and 31, on-board input 40.
    ConfigCheck() {
        // The id the rows below are tied to through id_uspd and the %1 placeholder.
        uspd = rig.addUspd(QStringLiteral("Котельная"));
        data.openDatasets();  // gives the USPD its Headline row
        // Interface 10 on port 2; module 20 refers to it through id_iface_s, and the planted cases
        // name it COM2.
        sql("insert into SpecInterFace (id_iface_s, port, t_iface, baud, initstring, id_uspd) "
            "values (10, 2, 2, 4, 'ATZ', %1)");
        // Module 20 of type 1, number 1 on interface 10; the analog inputs below point at it
        // through id_device 20.
        sql("insert into SpecDevice (id_device, t_device, id_iface_s, n_on_iface, fullname, "
            "password, id_uspd) values (20, 1, 10, 1, 'Аналог-8, на COM2, №1', '', %1)");
        // n = 0 gives id_achannel 30, n_channel 0 and type_num G1; n = 1 gives 31, 1 and G2. Code
        // range 0..4095, value range 0..100 and coef_corr 1.5 keep the range and division checks
        // quiet.
        for (int n : {0, 1}) {
            execSql(data.connection,
                    QStringLiteral(
                        "insert into SpecAChannel (id_achannel, id_achannel_p, type_num, "
                        "id_device, name, n_channel, t_device, min_code, max_code, min_value, "
                        "max_value, act_corr, coef_corr, emerg_val, id_uspd) values (%1, %2, "
                        "'G%3', 20, 'Давление', %2, 1, 0, 4095, 0, 100, 4, 1.5, 0, %4)")
                        .arg(30 + n)
                        .arg(n)
                        .arg(n + 1)
                        .arg(uspd));
        }
        // On-board input with id_device 0 and t_device 15; the planted case with n_channel 50
        // reports it against the board's module type.
        sql("insert into SpecEmDChannel (id_dchannel, id_dchannel_p, type_num, id_device, name, "
            "n_channel, t_device, id_uspd) values (40, 0, 'K1', 0, 'Дверь', 0, 15, %1)");
    }

    // Runs `text` with the USPD's id_uspd in place of %1.
    void sql(const QString& text) {
        // Calls arg only when the text holds %1, so statements without the placeholder go through
        // unchanged instead of tripping QString::arg on a missing argument.
        execSql(data.connection, text.contains(QStringLiteral("%1")) ? text.arg(uspd) : text);
    }
    // Literal overload reads the text as UTF-8 so the Cyrillic names and values reach the database
    // intact.
    void sql(const char* text) { sql(QString::fromUtf8(text)); }

    // Declared before data, which binds to rig.data; members initialise in declaration order, so
    // this order must stay.
    testing::StoreRig rig;
    ConfigStore& data = *rig.data;
    // Set by the constructor; 0 only until addUspd returns.
    int uspd = 0;
};

TEST_F(ConfigCheck, ACleanUspdHasNoFindings) {
    // Another USPD's mistakes are not this one's.
    execSql(data.connection,
            QStringLiteral("insert into SpecDevice (id_device, t_device, id_iface_s, n_on_iface, "
                           "id_uspd) values (90, 99, 77, 1, %1)")
                .arg(uspd + 1));
    // Both rows belong to uspd + 1: a device of unknown type 99 on missing interface 77, and an
    // empty phone. Either would be an error on this USPD, so the test proves the check filters by
    // id_uspd.
    execSql(data.connection,
            QStringLiteral("insert into CallbackPhone (phonenum, id_uspd) values ('', %1)")
                .arg(uspd + 1));

    // 255 bytes per block leaves the 304-byte image far below the 255-block limit.
    const QList<Finding> findings = checkConfiguration(data, 255);
    // Finding texts are collected only to print them if the expectation fails.
    QStringList texts;
    for (const Finding& finding : findings)
        texts << finding.text();
    EXPECT_TRUE(findings.isEmpty()) << texts.join(u'\n').toStdString();
    EXPECT_FALSE(hasErrors(findings));
    // 304 bytes in 255 blocks of 2 bytes fit.
    EXPECT_TRUE(checkConfiguration(data, 2).isEmpty());
}

// Channels made by the module editor's fill are what the check expects, but for the value
// range of the analog inputs (0..0), which the engineer still has to set.
TEST_F(ConfigCheck, FilledChannelsPassTheCheck) {
    // Adds mixed module 21 (type 6) as number 2 on interface 10, with channel counts in its col_
    // fields and no channels yet.
    sql("insert into SpecDevice (id_device, t_device, id_iface_s, n_on_iface, fullname, "
        "password, col_achannel, col_dchannel, col_aochannel, col_dochannel, id_uspd) values "
        "(21, 6, 10, 2, 'Смешанный, на COM2, №2', '', 4, 4, 2, 2, %1)");
    // Closes and reopens both datasets so they see rows inserted through raw SQL rather than
    // through the datasets.
    for (Dataset* dataset : {static_cast<Dataset*>(&data.tblSpecDevice),
                             static_cast<Dataset*>(&data.tblSpecAChannel)}) {
        dataset->close();
        dataset->open();
    }
    // Puts SpecDevice on module 21, the row the fill is expected to act on.
    ASSERT_TRUE(data.tblSpecDevice.locate(u"id_device", 21));
    BulkProgress progress;
    // The fill must create 10 channel rows for the module.
    ASSERT_EQ(fillModuleChannels(data, progress).created.size(), 10);

    const QList<Finding> findings = checkConfiguration(data, 255);
    QStringList texts;
    for (const Finding& finding : findings) {
        // Drops the value-range warnings, the one mistake the fill leaves for the engineer.
        if (finding.problem != QStringLiteral("нижняя граница значения не меньше верхней"))
            texts << finding.text();
    }
    EXPECT_TRUE(texts.isEmpty()) << texts.join(u'\n').toStdString();
    // Exactly 4 findings were all filtered out above, so the fill made 4 analog inputs, each with
    // an empty value range.
    EXPECT_EQ(findings.size(), 4);
    // Value-range findings are warnings, so they do not count as errors.
    EXPECT_FALSE(hasErrors(findings));
}

// The check measures the image the stored rows compile into as the image format counts it:
// on a USPD with every kind of channel, two interfaces and phones, its length is the compiled
// file's, and it refuses exactly the block lengths the upload would refuse.
TEST_F(ConfigCheck, MeasuresTheImageTheCompilerWrites) {
    // Second interface 11 on port 3, so the image has two interface records.
    sql("insert into SpecInterFace (id_iface_s, port, t_iface, baud, initstring, id_uspd) "
        "values (11, 3, 2, 4, '', %1)");
    sql("insert into SpecDevice (id_device, t_device, id_iface_s, n_on_iface, fullname, "
        "password, col_achannel, col_dchannel, col_aochannel, col_dochannel, id_uspd) values "
        "(21, 6, 10, 2, 'Смешанный, на COM2, №2', '', 4, 4, 2, 2, %1)");
    // Type 7 module on interface 11 with four channels counted in col_kvna.
    sql("insert into SpecDevice (id_device, t_device, id_iface_s, n_on_iface, fullname, "
        "password, col_kvna, id_uspd) values (22, 7, 11, 1, 'КВНА-4, на COM3, №1', '', 4, %1)");
    // Type 5 counting module on interface 11 with four counting inputs in col_nichannel.
    sql("insert into SpecDevice (id_device, t_device, id_iface_s, n_on_iface, fullname, "
        "password, col_nichannel, id_uspd) values (23, 5, 11, 2, 'Счетчик-4, на COM3, №2', '', "
        "4, %1)");
    // On-board output R1 on the board (id_device 0, t_device 15), filling the on-board output
    // section.
    sql("insert into SpecEmDOChannel (id_dochannel, id_dochannel_p, type_num, id_device, name, "
        "n_channel, t_device, id_uspd) values (50, 0, 'R1', 0, 'Сирена', 0, 15, %1)");
    // Two phones of 11 characters each, within the 12-character limit the check enforces.
    sql("insert into CallbackPhone (phonenum, id_uspd) values ('89001234567', %1)");
    sql("insert into CallbackPhone (phonenum, id_uspd) values ('89007654321', %1)");
    // Reopened so fillAllModules sees the modules inserted through SQL.
    data.tblSpecDevice.close();
    data.tblSpecDevice.open();
    BulkProgress progress;
    // Expected count written as per-module sums; every channel section then has rows.
    ASSERT_EQ(fillAllModules(data, progress).created.size(), 4 + 4 + 2 + 4 + 4);

    // Receives the image length the check computed; the findings are not needed here.
    qint64 checked = 0;
    checkConfiguration(data, 255, &checked);
    const QString path = rig.test.dir() + QStringLiteral("/config.dat");
    CompileProgress compiling;
    // Compiles the same stored rows into a file inside the test directory.
    const CompileResult result = ConfigCompiler(data).compile({.imagePath = path}, compiling);
    ASSERT_TRUE(result.succeeded()) << result.message.toStdString();
    // Every section must hold records, so the size comparison below covers each record kind and
    // not just an empty section.
    for (const auto& section :
         {result.image.interfaces.size(), result.image.modules.size(),
          result.image.onboardInputs.size(), result.image.onboardOutputs.size(),
          result.image.discreteInputs.size(), result.image.discreteOutputs.size(),
          result.image.kbhaChannels.size(), result.image.analogInputs.size(),
          result.image.countingInputs.size(), result.image.phones.size()})
        EXPECT_GT(section, 0);  // every section holds records
    // The checked length must equal both the bytes on disk and the size the compiler reports.
    EXPECT_EQ(checked, QFileInfo(path).size());
    EXPECT_EQ(checked, result.size);

    // The shortest block length that sends the image in 255 blocks passes; one byte less not.
    const int enough = static_cast<int>(smallestPakLenFor(checked));
    // Counts findings whose object is the whole configuration, the object the block-count finding
    // carries.
    const auto blockFindings = [&](int pakLen) {
        int found = 0;
        for (const Finding& finding : checkConfiguration(data, pakLen)) {
            if (finding.object == QStringLiteral("конфигурация"))
                ++found;
        }
        return found;
    };
    // At the smallest sufficient block length the check raises nothing, and one byte shorter it
    // raises exactly one finding.
    EXPECT_EQ(blockFindings(enough), 0);
    EXPECT_EQ(blockFindings(enough - 1), 1);
    // blocksFor confirms the same boundary on the upload side: enough fits within kMaxUploadBlocks
    // and enough - 1 does not.
    EXPECT_LE(blocksFor(checked, enough), kMaxUploadBlocks);
    EXPECT_GT(blocksFor(checked, enough - 1), kMaxUploadBlocks);
}

// One planted mistake per case: the check finds exactly it, on the right row.
struct Planted {
    // Shown through SCOPED_TRACE so a failure names its case.
    const char* name;
    QStringList statements;  // %1: the USPD's id_uspd
    // hasErrors must be true exactly when this is Error.
    Severity severity;
    // Empty for the finding about the whole configuration, which belongs to no table.
    const char* table;
    // Primary key of the offending row; 0 for the Headline and whole-configuration findings.
    int key;
    const char* object;   // a part of the finding's object
    const char* problem;  // a part of its problem
    // The last case sets 1, so 304 bytes need 304 blocks, more than 255.
    int pakLen = 255;
};

TEST_F(ConfigCheck, EachPlantedMistakeIsFoundOnItsRow) {
    // Turns UTF-8 literals into QString for the statement lists.
    const auto s = [](const char* text) { return QString::fromUtf8(text); };
    const Planted cases[] = {
        {"two modules with one number on an interface",
         {s("insert into SpecDevice (id_device, t_device, id_iface_s, n_on_iface, fullname, "
            "id_uspd) values (21, 0, 10, 1, 'Второй', %1)")},
         Severity::Error,
         "SpecDevice",
         21,
         "модуль Второй",
         "номер 1 на интерфейсе COM2 уже занят модулем Аналог-8, на COM2, №1"},
        {"a module on a deleted interface",
         {s("update SpecDevice set id_iface_s=99 where id_device=20")},
         Severity::Error,
         "SpecDevice",
         20,
         "модуль Аналог-8, на COM2, №1",
         "интерфейс модуля удалён"},
        {"a module without an interface",
         {s("insert into SpecDevice (id_device, t_device, id_iface_s, n_on_iface, id_uspd) "
            "values (21, 0, 0, 2, %1)")},
         Severity::Error,
         "SpecDevice",
         21,
         "модуль №2 (id_device 21)",
         "интерфейс не выбран"},
        {"a module type missing from TypeDevice",
         {s("insert into SpecDevice (id_device, t_device, id_iface_s, n_on_iface, fullname, "
            "id_uspd) values (21, 99, 10, 2, 'Странный', %1)")},
         Severity::Error,
         "SpecDevice",
         21,
         "модуль Странный",
         "тип модуля 99 не описан"},
        {"a channel of no module",
         {s("update SpecAChannel set id_device=77 where id_achannel=31")},
         Severity::Error,
         "SpecAChannel",
         31,
         "канал G2 «Давление»",
         "канал не привязан к модулю"},
        {"a channel number the module type lacks",
         {s("update SpecAChannel set n_channel=8 where id_achannel=31")},
         Severity::Error,
         "SpecAChannel",
         31,
         "канал G2",
         "у модуля типа «Аналог-8» нет канала номер 8"},
        {"an on-board channel number the board lacks",
         {s("update SpecEmDChannel set n_channel=50 where id_dchannel=40")},
         Severity::Error,
         "SpecEmDChannel",
         40,
         "канал K1 «Дверь»",
         "у модуля типа «Плата УСПД» нет канала номер 50"},
        {"two channels on one module channel",
         {s("update SpecAChannel set n_channel=0 where id_achannel=31")},
         Severity::Error,
         "SpecAChannel",
         31,
         "канал G2",
         "канал номер 0 модуля модуль Аналог-8, на COM2, №1 задан дважды"},
        {"numbering with a gap",
         {s("delete from SpecAChannel where id_achannel=30")},
         Severity::Warning,
         "SpecAChannel",
         31,
         "канал G2",
         "нумерация каналов не сплошная"},
        {"a type_num that does not follow the position",
         {s("update SpecEmDChannel set type_num='K7' where id_dchannel=40")},
         Severity::Warning,
         "SpecEmDChannel",
         40,
         "канал K7",
         "нумерация каналов не сплошная"},
        {"an analog input with fields the image cannot do without left empty",
         {s("update SpecAChannel set emerg_val=null, act_corr=null where id_achannel=31")},
         Severity::Error,
         "SpecAChannel",
         31,
         "канал G2",
         "не заполнены поля emerg_val, act_corr"},
        {"a code range upside down",
         {s("update SpecAChannel set min_code=4095, max_code=0 where id_achannel=30")},
         Severity::Error,
         "SpecAChannel",
         30,
         "канал G1",
         "нижняя граница кода не меньше верхней"},
        {"an empty value range",
         {s("update SpecAChannel set min_value=100 where id_achannel=30")},
         Severity::Warning,
         "SpecAChannel",
         30,
         "канал G1",
         "нижняя граница значения не меньше верхней"},
        {"an analog input divided by zero",
         {s("update SpecAChannel set coef_corr=0 where id_achannel=31")},
         Severity::Error,
         "SpecAChannel",
         31,
         "канал G2",
         "коррекция делением на коэффициент 0"},
        {"a counting input divided by zero",
         {s("insert into SpecDevice (id_device, t_device, id_iface_s, n_on_iface, fullname, "
            "id_uspd) values (21, 5, 10, 2, 'Счетчик-4, на COM2, №2', %1)"),
          s("insert into SpecNIChannel (id_nichannel, id_nichannel_p, type_num, id_device, "
            "name, n_channel, t_device, act_corr, coef_corr, id_uspd) values (60, 0, 'C1', 21, "
            "'Вода', 0, 5, 4, 0, %1)")},
         Severity::Error,
         "SpecNIChannel",
         60,
         "канал C1 «Вода»",
         "коррекция делением на коэффициент 0"},
        {"a callback phone over 12 characters",
         {s("insert into CallbackPhone (id_phone, phonenum, id_uspd) values (50, "
            "'8 912 345 6789', %1)")},
         Severity::Error,
         "CallbackPhone",
         50,
         "телефон обратного вызова «8 912 345 6789»",
         "номер длиннее 12 символов"},
        {"an empty callback phone",
         {s("insert into CallbackPhone (id_phone, phonenum, id_uspd) values (50, '', %1)")},
         Severity::Error,
         "CallbackPhone",
         50,
         "телефон обратного вызова",
         "номер телефона пуст"},
        {"a phone the OEM code page cannot hold",
         {s("insert into CallbackPhone (id_phone, phonenum, id_uspd) values (50, '8€123', %1)")},
         Severity::Error,
         "CallbackPhone",
         50,
         "«8€123»",
         "символы, которые УСПД получит как «?»"},
        {"a password the OEM code page cannot hold",
         {s("update SpecDevice set password='ключ€' where id_device=20")},
         Severity::Error,
         "SpecDevice",
         20,
         "модуль Аналог-8",
         "в пароле есть символы"},
        {"an initialisation string the ANSI code page cannot hold",
         {s("update SpecInterFace set initstring='AT☎' where id_iface_s=10")},
         Severity::Warning,
         "SpecInterFace",
         10,
         "интерфейс COM2",
         "в строке инициализации есть символы"},
        {"callback without a modem on COM1",
         {s("update Headline set callback=1 where id_uspd=%1"),
          s("insert into CallbackPhone (id_phone, phonenum, id_uspd) values (50, '123', %1)")},
         Severity::Error,
         "Headline",
         0,
         "обратный вызов",
         "интерфейса типа AT-Modem на COM1 нет"},
        {"callback with a modem on COM1 but no phone",
         {s("update Headline set callback=1 where id_uspd=%1"),
          s("insert into SpecInterFace (id_iface_s, port, t_iface, id_uspd) values "
            "(11, 1, 3, %1)")},
         Severity::Warning,
         "Headline",
         0,
         "обратный вызов",
         "телефонов нет"},
        {"an image of more than 255 blocks",
         {},
         Severity::Error,
         "",
         0,
         "конфигурация",
         "образ конфигурации (304 байт) не помещается в 255 блоков по 1 байт",
         1},
    };
    // Each case runs against the same fixture rows, so the rows must be restored after every case.
    for (const Planted& planted : cases) {
        SCOPED_TRACE(planted.name);
        // Opens a transaction that the rollback at the end of the loop body undoes, dropping the
        // planted statements.
        execSql(data.connection, QStringLiteral("begin"));
        // Runs through sql so %1 becomes the fixture USPD's id.
        for (const QString& statement : planted.statements)
            sql(statement);

        const QList<Finding> findings = checkConfiguration(data, planted.pakLen);
        // On a mismatch the first finding's text is printed; value(0) yields an empty Finding when
        // the list is empty.
        ASSERT_EQ(findings.size(), 1) << findings.value(0).text().toStdString();
        const Finding& found = findings.front();
        EXPECT_EQ(found.severity, planted.severity);
        EXPECT_EQ(found.table, QString::fromLatin1(planted.table));
        EXPECT_EQ(found.key, planted.key);
        // Object and problem are matched by substring, so the expected parts can leave out the
        // variable tails.
        EXPECT_TRUE(found.object.contains(QString::fromUtf8(planted.object)))
            << found.object.toStdString();
        EXPECT_TRUE(found.problem.contains(QString::fromUtf8(planted.problem)))
            << found.problem.toStdString();
        // Every finding must carry advice, whatever its kind.
        EXPECT_FALSE(found.advice.isEmpty());
        EXPECT_EQ(hasErrors(findings), planted.severity == Severity::Error);

        execSql(data.connection, QStringLiteral("rollback"));
    }
}

TEST_F(ConfigCheck, AFindingReadsAsOneLine) {
    // coef_corr 0 on G1 triggers only the division finding, so its text is the only one.
    sql("update SpecAChannel set coef_corr=0 where id_achannel=30");
    // The expected line shows the layout: severity, object, problem, then advice after a
    // semicolon.
    const QList<Finding> findings = checkConfiguration(data, 255);
    ASSERT_EQ(findings.size(), 1);
    EXPECT_EQ(findings.front().text(),
              QStringLiteral("ошибка: канал G1 «Давление»: коррекция делением на коэффициент 0; "
                             "задайте коэффициент коррекции, отличный от нуля"));
}

}  // namespace
}  // namespace orvet
