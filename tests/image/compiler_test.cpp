/*
 * Tests the compiler that renumbers a USPD's rows in the configuration store and writes its image
 * file, along with cloning a USPD, importing an image back as a new USPD, and the orvet-cli
 * compile and import-image commands. Each test builds a Store: rows go into a temporary store by
 * plain SQL, open() makes a USPD current the way the program does, and compile() writes config.dat
 * into the same folder. RecordedProgress keeps every call the compiler makes on the progress bar,
 * so a test can see how far a run got before it stopped. Failures go through expectFailure: the
 * compiler shows no box itself, and its notice must show as exactly one box. Images are checked
 * against the file's bytes, against golden dumps and hex files, and by importing them and
 * compiling again.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <functional>
#include <new>

#include "editing/image_import.h"
#include "editing/uspd_clone.h"
#include "image/compiler.h"
#include "image/image_dump.h"
#include "image_fixtures.h"
#include "store/config_store.h"
#include "store/store_error.h"
#include "support/store_test_support.h"
#include "support/test_files.h"
#include "support/test_platform.h"

namespace orvet {
namespace {

using testing::goldenBytes;
using testing::goldenText;
using testing::readFile;
using testing::runCli;
using testing::writeFile;
using Box = ScriptedMessageBoxes::Box;
using BoxKind = ScriptedMessageBoxes::Kind;

// The text of a failed read of a strict field. The strict-field cases expect it as the box text,
// and the command-line failure test expects it on its error line.
const QString kInvalidConversion = QStringLiteral("Invalid variant type conversion");
// The start of the message when the image file cannot be opened. The unwritable-file test appends
// ": " and the path to it, and the command-line tests look for the same prefix in their error
// output.
const QString kFileNotOpened = QStringLiteral("Файл не удается открыть");

// The bar "Формирование описателей" as the progress window keeps it: "max 13", "at 1" ...
class RecordedProgress : public CompileProgress {
public:
    // Records "max N". Whole runs begin with "max 13", and a refusal made before any stage leaves
    // only this event.
    void setMax(int max) override { events.append(QStringLiteral("max %1").arg(max)); }
    // Keeps the position so that step() can count on from it and position() can report where a
    // failed compilation stopped.
    void setPosition(int position) override {
        position_ = position;
        events.append(QStringLiteral("at %1").arg(position_));
    }
    // Moves one past the last position, whether setPosition or an earlier step set it. For
    // example, setPosition(10) followed by step() records "at 11". The out-of-memory test
    // overrides it to throw on the first step.
    void step() override { setPosition(position_ + 1); }
    // The last position reached, which the failure tests compare with the stage they expect, such
    // as 9 for analog inputs and 12 for a run that stops at the file.
    int position() const { return position_; }

    // Events in call order, as "max 13", "at 1" and so on.
    QStringList events;

private:
    // Starts at 0, so a first step() with no setPosition records "at 1".
    int position_ = 0;
};

// The steps of a whole compilation: every stage but the last, the caller's connection set-up.
QStringList wholeRun() {
    // The list has 13 entries: "max 13" and then "at 1" to "at 12". Position 13 is never reached
    // here because the last stage belongs to the caller.
    QStringList events{"max 13"};
    for (int at = 1; at <= 12; ++at)
        events.append(QStringLiteral("at %1").arg(at));
    return events;
}

// A configuration store in a temporary folder with a ConfigStore on it. Rows go straight
// into its tables, as an earlier session of the program would have left them, and are read
// back on a connection of their own, which sees what is stored, not what the configuration store's
// connection holds uncommitted.
class Store {
public:
    // dm is built on the folder of files. files is declared before dm, so it is constructed first
    // and its path already exists when the ConfigStore opens it.
    Store() : dm(files.path()) {}

    // Builds one INSERT with the map's keys as columns and one "?" per value. QVariantMap keeps
    // its keys sorted, and keys() and the range-for below walk the same order, so each bound value
    // lines up with its column. It returns lastInsertId, the new row's key, which callers use as a
    // foreign key in later rows. A failed exec fails the test but does not stop it.
    qint64 insert(const QString& table, const QVariantMap& values) {
        QSqlQuery query(files.connection->database());
        // One placeholder per value: three values give "?,?,?".
        const QStringList marks(values.size(), QStringLiteral("?"));
        // The table and column names go into the text as they are, so they can only come from test
        // code. Only the values are bound.
        query.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(table, values.keys().join(u','), marks.join(u',')));
        for (const QVariant& value : values)
            query.addBindValue(value);
        EXPECT_TRUE(query.exec()) << table.toStdString() << ": "
                                  << query.lastError().text().toStdString();
        return query.lastInsertId().toLongLong();
    }
    // A USPD with its flag and archive rows (none when `flags` is empty).
    qint64 addUspd(const QString& name, const QVariantMap& flags = {},
                   const QVariantMap& shortArchive = {}, const QVariantMap& mainArchive = {}) {
        const qint64 uspd = insert("USPD", {{"uspd_name", name}});
        // The pairs hold references to the parameters, which stay alive for the whole loop.
        const std::pair<const char*, const QVariantMap&> rows[] = {
            {"Headline", flags}, {"ShortArchive", shortArchive}, {"MainArchive", mainArchive}};
        for (const auto& [table, values] : rows) {
            if (!values.isEmpty()) {
                // The copy gets id_uspd, so the caller's map is left unchanged.
                QVariantMap row = values;
                row.insert("id_uspd", uspd);
                insert(table, row);
            }
        }
        return uspd;
    }
    // Runs a statement on the test connection. Tests use it to empty a field, move a channel, or
    // add thousands of rows in one go.
    void sql(const QString& statement) { testing::execSql(*files.connection, statement); }
    // Every row of `statement`: columns joined by '/', rows by blanks.
    QString rows(const QString& statement) {
        // Reads on the test's own connection, as the class comment says, not on dm's.
        QSqlQuery query(files.connection->database());
        EXPECT_TRUE(query.exec(statement)) << statement.toStdString();
        QStringList result;
        while (query.next()) {
            QStringList columns;
            for (int i = 0; i < query.record().count(); ++i)
                columns.append(query.isNull(i) ? QStringLiteral("NULL")
                                               : query.value(i).toString());
            result.append(columns.join(u'/'));
        }
        // Rows are joined by blanks, so "1/0/2 2/1/1" means two rows of three columns each.
        return result.join(u' ');
    }
    // Makes `uspd` current and opens its datasets, as opening it in the program does.
    void open(qint64 uspd) {
        // The USPD table is opened first so that locate can find the row. The other datasets are
        // opened after it, so they follow the USPD that is now current.
        dm.tblUSPD.open();
        // An ASSERT in a void helper returns only from open(). The calling test keeps running,
        // with its failure already recorded.
        ASSERT_TRUE(dm.tblUSPD.locate(u"id_uspd", uspd));
        dm.openDatasets();
        dm.refreshModuleLists();
    }
    // compile() writes here and writtenImage() reads back from here, so the two always agree on
    // the file.
    QString imagePath() const { return files.dir.filePath("config.dat"); }

    // Compiles into imagePath().
    CompileResult compile(RecordedProgress& progress, CompileOptions options = {}) {
        // Any imagePath the caller set is overwritten. The other options, such as readyFile, are
        // kept. The unwritable-file test calls ConfigCompiler itself so that it can use a path of
        // its own.
        options.imagePath = imagePath();
        // Each call makes a fresh ConfigCompiler on the same ConfigStore, so only the store
        // carries anything over from one compilation to the next.
        return ConfigCompiler(dm).compile(options, progress);
    }
    // For tests that do not look at the progress: the events go to a recorder that is thrown away.
    CompileResult compile() {
        RecordedProgress progress;
        return compile(progress);
    }
    // The image file read back; fails the test unless the file holds the bytes of the image
    // the compilation returned.
    Image writtenImage(const CompileResult& result) {
        const QByteArray bytes = readFile(imagePath());
        // The bytes are compared as spaced hex, so a mismatch prints byte by byte.
        EXPECT_EQ(bytes.toHex(' '), encodeImage(result.image).toHex(' '));
        const DecodedImage decoded = decodeImage(bytes);
        EXPECT_EQ(decoded.error, QString());
        EXPECT_EQ(decoded.warnings, QStringList());
        // When decoding gives no image, an empty Image is returned and the expectations above have
        // already failed.
        return decoded.image.value_or(Image{});
    }

    // Must stay declared before dm; see the constructor.
    testing::TempStore files;
    ConfigStore dm;
};

// A USPD with every kind of object, created in an order that differs from the image's and
// with stale positions, counts and numbers everywhere; a smaller USPD before it.
struct RichUspd {
    // Inserted first, so the checks below refer to it as id_uspd=1 and to the rich USPD as
    // id_uspd=2.
    qint64 other;
    qint64 uspd;
    // Port 1, so once interfaces are put in port order this becomes interface 0, even though it
    // was created after the modem.
    qint64 line;   // interface on port 1, created second
    qint64 modem;  // interface on port 2, created first
    // The three modules, in the order they were inserted.
    qint64 m1, m2, m3;
};

// Builds both USPDs and returns their keys. Every number set below is stale on purpose, so that
// kRenumberedRich can show what the compiler rewrote.
RichUspd addRichUspd(Store& s) {
    RichUspd r;
    // The other USPD has one interface, one module and one discrete input, all with stale
    // positions. The last check of kRenumberedRich expects "3/5/2/4/E7/6/4", exactly as inserted:
    // compiling the rich USPD must not touch it.
    r.other =
        s.addUspd("Склад", {{"led_enable", 1}}, {{"short_records", 16}}, {{"main_records", 32}});
    const qint64 otherIface = s.insert(
        "SpecInterFace", {{"id_uspd", r.other}, {"port", 4}, {"id_iface", 3}, {"col_device", 5}});
    const qint64 otherModule = s.insert("SpecDevice", {{"id_uspd", r.other},
                                                       {"id_iface_s", otherIface},
                                                       {"id_iface", 2},
                                                       {"id_device_p", 4},
                                                       {"col_dchannel", 8}});
    s.insert("SpecDChannel", {{"id_uspd", r.other},
                              {"id_device", otherModule},
                              {"id_device_p", 4},
                              {"id_dchannel_p", 6},
                              {"type_num", "E7"}});

    // Both arcchannel values are stale, at 9 and 0. Of the three analog inputs below, the first
    // and third have archive 1, so both archive blocks come out as 2 after compilation.
    r.uspd = s.addUspd(
        "Котельная №1",
        {{"need_short_int", 1},
         {"need_main_int", 1},
         {"led_enable", 1},
         {"intchan_enable", 1},
         {"callback", 1}},
        {{"short_time_min", 3}, {"short_records", 304}, {"arcchannel", 9}},
        {{"main_time_min", 30}, {"main_records", 1024}, {"initial_base", 77}, {"arcchannel", 0}});
    // Port 2. It ends up second after sorting by port and carries only m2, giving "2/1/1" for
    // port, id_iface and col_device.
    r.modem = s.insert("SpecInterFace", {{"id_uspd", r.uspd},
                                         {"port", 2},
                                         {"t_iface", 3},
                                         {"baud", 5},
                                         {"data", 8},
                                         {"parity", 0},
                                         {"stop", 1.0},
                                         {"DTR_enable", 1},
                                         {"initstring", "AT&F Модем"},
                                         {"id_iface", 7},
                                         {"col_device", 0}});
    // Port 1. It carries m1 and m3, giving "1/0/2".
    r.line = s.insert("SpecInterFace", {{"id_uspd", r.uspd},
                                        {"port", 1},
                                        {"t_iface", 1},
                                        {"baud", 4},
                                        {"data", 7},
                                        {"parity", 2},
                                        {"stop", 2.0},
                                        {"DTR_enable", 0},
                                        {"id_iface", 7},
                                        {"col_device", 9}});
    // On the line interface, with stale id_iface 5 and id_device_p 7. It is renumbered to
    // id_device_p 0 and id_iface 0, with no id_iface2, shown as "0/0/NULL".
    r.m1 = s.insert("SpecDevice", {{"id_uspd", r.uspd},
                                   {"id_iface_s", r.line},
                                   {"id_iface", 5},
                                   {"t_device", 17},
                                   {"fullname", "Ввод, на COM1, №1"},
                                   {"n_on_iface", 1},
                                   {"t_pool", 1000},
                                   {"to_answer", 500},
                                   {"to_byte_receive", 20},
                                   {"t_start", 3000},
                                   {"col_achannel", 4},
                                   {"col_aochannel", 2},
                                   {"col_dchannel", 8},
                                   {"col_nichannel", 2},
                                   {"col_dochannel", 0},
                                   {"col_kvna", 0},
                                   {"fl_retrans", 0},
                                   {"password", "Пароль12"},
                                   {"id_device_p", 7}});
    // The only module with a second interface. It sits on the modem and uses the line as its
    // second interface, so it becomes "1/1/0": module 1, on interface 1, with interface 0 as its
    // second one. The image test checks that modules[1] refers to them the same way.
    r.m2 = s.insert("SpecDevice", {{"id_uspd", r.uspd},
                                   {"id_iface_s", r.modem},
                                   {"id_iface_s2", r.line},
                                   {"id_iface2", 9},
                                   {"n_on_iface2", 5},
                                   {"fl_retrans", 1},
                                   {"t_device", 0},
                                   {"n_on_iface", 2},
                                   {"num_mod", -1},
                                   {"t_pool", 250},
                                   {"to_answer", 300},
                                   {"to_byte_receive", 10},
                                   {"col_dchannel", 16},
                                   {"col_dochannel", 4},
                                   {"col_kvna", 2},
                                   {"col_nichannel", 200},
                                   {"id_device_p", 7}});
    // A module without counts, again on the line. It becomes module 2 on interface 0.
    r.m3 = s.insert("SpecDevice", {{"id_uspd", r.uspd},
                                   {"id_iface_s", r.line},
                                   {"t_device", 23},
                                   {"num_mod", 3},
                                   {"n_on_iface", 3},
                                   {"col_achannel", 0},
                                   {"col_dchannel", 0},
                                   {"col_nichannel", 0}});

    // Fields that put an onboard channel on the board: id_device 0, t_device 15, and -1 for
    // num_iface and numdevice. The import test expects these same values back on the imported
    // onboard inputs.
    const QVariantMap board{{"id_uspd", r.uspd},
                            {"id_device", 0},
                            {"t_device", 15},
                            {"num_iface", -1},
                            {"numdevice", -1}};
    // Puts a channel on a module, with a stale id_device_p of 9. Renumbering replaces that with
    // the module's position, as in "E2/1/1" for the input on m2.
    const auto on = [&](qint64 module, QVariantMap row) {
        row.insert("id_uspd", r.uspd);
        row.insert("id_device", module);
        row.insert("id_device_p", 9);
        return row;
    };
    // QVariantMap::insert(map) overwrites keys that are already present, so the board's values win
    // over anything the row sets.
    const auto onBoard = [&](QVariantMap row) {
        row.insert(board);
        return row;
    };
    // A stale type_num K5 and position 4. After compilation this is the first onboard input,
    // "K1/0".
    s.insert("SpecEmDChannel", onBoard({{"jingle_time", 10000},
                                        {"n_channel", 1},
                                        {"invers", 1},
                                        {"cbevent", 2},
                                        {"callback", 1},
                                        {"type_num", "K5"},
                                        {"id_dchannel_p", 4}}));
    s.insert("SpecEmDChannel", onBoard({{"jingle_time", 0}, {"n_channel", 2}}));
    // Discrete inputs are inserted on m1, m2 and then m1. They are numbered in key order, giving
    // "E1/0/0 E2/1/1 E3/2/0", where the last number is the position of the owning module.
    s.insert("SpecDChannel",
             on(r.m1, {{"n_channel", 3}, {"cbevent", 1}, {"callback", 1}, {"type_num", "E9"}}));
    s.insert("SpecDChannel", on(r.m2, {{"n_channel", 16}, {"invers", 1}, {"type_num", "E9"}}));
    s.insert("SpecDChannel", on(r.m1, {{"n_channel", 4}, {"type_num", "E9"}}));
    // The only onboard output, numbered "R1/0".
    s.insert("SpecEmDOChannel", onBoard({{"n_channel", 2}, {"type_num", "R3"}}));
    // Both discrete outputs belong to m2, giving "L1/0/1 L2/1/1".
    s.insert("SpecDOChannel", on(r.m2, {{"n_channel", 1}, {"type_num", "L4"}}));
    s.insert("SpecDOChannel", on(r.m2, {{"n_channel", 4}, {"type_num", "L4"}}));
    // A KBHA channel on m2, numbered "B1/0/1". Its unit text is one of the texts the image carries
    // in a code page.
    s.insert("SpecKBHA", on(r.m2, {{"n_channel", 2}, {"type_num", "B2"}, {"n_u_measure", "м³"}}));
    // Analog input 1 is archived. It has t_device 6, the value the analog template list shows
    // after compilation.
    s.insert("SpecAChannel", on(r.m1, {{"min_code", 3.5},
                                       {"max_code", 4095.0},
                                       {"min_value", -0.1},
                                       {"max_value", 100.0},
                                       {"emerg_val", -1.0},
                                       {"coef_corr", 1.0000001},
                                       {"hi_lim", 95.5},
                                       {"lo_lim", 0.25},
                                       {"act_corr", 3},
                                       {"n_channel", 1},
                                       {"st_filter", 1},
                                       {"W", 5},
                                       {"t_transf", 2},
                                       {"archive", 1},
                                       {"marchive", 0},
                                       {"callback", 1},
                                       {"t_device", 6},
                                       {"name", "Давление"},
                                       {"type_num", "G7"}}));
    // Analog input 2 is in marchive only, so it does not count in arcchannel. Its t_device 1 is
    // what the template list shows while it is current.
    s.insert("SpecAChannel", on(r.m1, {{"min_code", 2.5},
                                       {"max_code", 1000.4},
                                       {"max_value", 1e6},
                                       {"emerg_val", 0.0},
                                       {"coef_corr", 1.0},
                                       {"act_corr", 0},
                                       {"n_channel", 2},
                                       {"archive", 0},
                                       {"marchive", 1},
                                       {"t_device", 1},
                                       {"type_num", "G7"}}));
    // Analog input 3 is archived and has no limits or codes. It is still numbered, as G3.
    s.insert("SpecAChannel", on(r.m1, {{"emerg_val", 0.0},
                                       {"coef_corr", 1.0},
                                       {"act_corr", 0},
                                       {"n_channel", 3},
                                       {"archive", 1},
                                       {"type_num", "G7"}}));
    // Counting inputs on m1 and then m2, numbered "C1/0/0 C2/1/1".
    s.insert(
        "SpecNIChannel",
        on(r.m1, {{"coef_corr", 0.001}, {"act_corr", 4}, {"n_channel", 7}, {"type_num", "C5"}}));
    s.insert("SpecNIChannel",
             on(r.m2, {{"coef_corr", 2.5}, {"act_corr", 0}, {"n_channel", 1}, {"type_num", "C5"}}));
    // Two callback phones. The second one mixes digits and letters, and the round trip expects it
    // back as it was typed.
    s.insert("CallbackPhone", {{"id_uspd", r.uspd}, {"phonenum", "+74951234567"}});
    s.insert("CallbackPhone", {{"id_uspd", r.uspd}, {"phonenum", "8495доб12"}});
    return r;
}

// The SQL of a check and the rows it gives: what the rich USPD's rows hold after a
// compilation, and the other USPD's untouched rows.
struct RowsCheck {
    const char* sql;
    const char* rows;
};
// What the store must hold after a compilation of the rich USPD, as produced by Store::rows. The
// compile-again and import tests, and the unwritable-file test, reuse these same checks.
const RowsCheck kRenumberedRich[] = {
    {"SELECT port, id_iface, col_device FROM SpecInterFace WHERE id_uspd=2 ORDER BY port",
     "1/0/2 2/1/1"},
    {"SELECT id_device_p, id_iface, id_iface2 FROM SpecDevice WHERE id_uspd=2 ORDER BY id_device",
     "0/0/NULL 1/1/0 2/0/NULL"},
    {"SELECT type_num, id_dchannel_p FROM SpecEmDChannel ORDER BY id_dchannel", "K1/0 K2/1"},
    {"SELECT type_num, id_dchannel_p, id_device_p FROM SpecDChannel WHERE id_uspd=2 "
     "ORDER BY id_dchannel",
     "E1/0/0 E2/1/1 E3/2/0"},
    {"SELECT type_num, id_dochannel_p FROM SpecEmDOChannel", "R1/0"},
    {"SELECT type_num, id_dochannel_p, id_device_p FROM SpecDOChannel ORDER BY id_dochannel",
     "L1/0/1 L2/1/1"},
    {"SELECT type_num, id_kvna_p, id_device_p FROM SpecKBHA", "B1/0/1"},
    {"SELECT type_num, id_achannel_p, id_device_p FROM SpecAChannel ORDER BY id_achannel",
     "G1/0/0 G2/1/0 G3/2/0"},
    {"SELECT type_num, id_nichannel_p, id_device_p FROM SpecNIChannel ORDER BY id_nichannel",
     "C1/0/0 C2/1/1"},
    {"SELECT arcchannel FROM ShortArchive WHERE id_uspd=2 UNION ALL "
     "SELECT arcchannel FROM MainArchive WHERE id_uspd=2",
     "2 2"},
    {"SELECT i.id_iface, i.col_device, d.id_iface, d.id_device_p, c.type_num, c.id_dchannel_p, "
     "c.id_device_p FROM SpecInterFace i, SpecDevice d, SpecDChannel c WHERE i.id_uspd=1 AND "
     "d.id_uspd=1 AND c.id_uspd=1",
     "3/5/2/4/E7/6/4"},
};

// A failed compilation's result: the compiler shows nothing itself, and its notice shows
// as the one message box `expected`.
void expectFailure(testing::TestPlatform& test, const CompileResult& result, const Box& expected) {
    // The order matters. Nothing may have been shown before the notice, the notice's text is
    // announced with expectNotice before showNotice shows it, and afterwards it must be the only
    // box on record.
    EXPECT_EQ(result.outcome, CompileResult::Outcome::Failed);
    EXPECT_EQ(result.message, expected.text);
    EXPECT_EQ(test.messages.shown(), std::vector<Box>{});
    test.messages.expectNotice(expected.text);
    test.messages.showNotice(result.notice());
    EXPECT_EQ(test.messages.shown(), std::vector<Box>{expected});
}

class Compiler : public ::testing::Test {
protected:
    // Members are built in declaration order (test, store, rich), so the store exists before
    // addRichUspd fills it, and the rich USPD is current before each test begins.
    Compiler() : rich(addRichUspd(store)) { store.open(rich.uspd); }

    // Compiles, expecting the failure shown in the one message box `text` of `kind` and
    // `caption`.
    CompileResult compileFailing(BoxKind kind, const QString& text, const QString& caption,
                                 RecordedProgress& progress, const CompileOptions& options = {}) {
        // The options go through Store::compile, so any imagePath in them is replaced by the
        // store's own file.
        CompileResult result = store.compile(progress, options);
        expectFailure(test, result, {kind, text, caption});
        ConfigStore& dm = store.dm;
        // After a failure at any stage, none of these datasets may be left with its display
        // suspended or in an editing state.
        for (Dataset* dataset : std::initializer_list<Dataset*>{
                 &dm.tblSpecInterFace, &dm.tblSpecDevice, &dm.tblSpecAChannel, &dm.tblSpecDChannel,
                 &dm.tblSpecDOChannel, &dm.tblSpecKBHA, &dm.tblSpecNIChannel, &dm.tblSpecEmDChannel,
                 &dm.tblSpecEmDOChannel}) {
            EXPECT_FALSE(dataset->displaySuspended()) << dataset->name().toStdString();
            EXPECT_EQ(dataset->state(), Dataset::State::Browse) << dataset->name().toStdString();
        }
        // Every module is shown again, whatever stage the failure stopped.
        EXPECT_EQ(store.dm.tblSpecDevice.recordCount(), 3);
        return result;
    }

    testing::TestPlatform test;
    Store store;
    RichUspd rich;
};

TEST_F(Compiler, RenumbersTheStoreInImageOrder) {
    const CompileResult result = store.compile();
    ASSERT_EQ(result.outcome, CompileResult::Outcome::Written);
    for (const RowsCheck& check : kRenumberedRich)
        EXPECT_EQ(store.rows(check.sql), check.rows) << check.sql;
    // The image refers to the rows by the positions written into the store.
    const Image image = store.writtenImage(result);
    // The line on port 1 comes first in the image, although the modem was created before it.
    EXPECT_EQ(image.interfaces[0].port, 1);
    // modules[1] is m2. It sits on interface 1 (the modem) and uses interface 0 (the line) as its
    // second interface, the positions written into the store.
    EXPECT_EQ(image.modules[1].id_iface, 1);
    EXPECT_EQ(image.modules[1].id_iface2, 0);
    // The second discrete input is the one on m2, so it points to module 1.
    EXPECT_EQ(image.discreteInputs[1].id_device_p, 1);
    // The size the result reports is the size of the file on disk.
    EXPECT_EQ(result.size, QFile(store.imagePath()).size());
}

TEST_F(Compiler, RichUspdRoundTrip) {
    const CompileResult result = store.compile();
    ASSERT_EQ(result.outcome, CompileResult::Outcome::Written);
    const Image image = store.writtenImage(result);
    // Texts come back from their code pages as they were typed.
    EXPECT_EQ(image.interfaces[1].initstring, QStringLiteral("AT&F Модем"));
    EXPECT_EQ(image.modules[0].password, QStringLiteral("Пароль12"));
    EXPECT_EQ(image.phones[1].phonenum, QStringLiteral("8495доб12"));
    // The dump of the image decoded from the file must match the dump of the image the compiler
    // returned, and both must match the golden file.
    const QString dump = dumpImage(image);
    EXPECT_EQ(dump, dumpImage(result.image));
    EXPECT_EQ(dump, goldenText("compile_rich.dump", dump));
}

TEST_F(Compiler, AgainChangesNothing) {
    // The first run renumbers the store. The second run sees numbers that are already right.
    ASSERT_TRUE(store.compile().succeeded());
    const QByteArray first = readFile(store.imagePath());
    QStringList rows;
    // A snapshot of every check after the first run, so the second run can be compared with it row
    // for row.
    for (const RowsCheck& check : kRenumberedRich)
        rows.append(store.rows(check.sql));
    ASSERT_TRUE(store.compile().succeeded());
    // Compiling an already renumbered store changes neither the file nor any row.
    EXPECT_EQ(readFile(store.imagePath()), first);
    for (size_t i = 0; i < std::size(kRenumberedRich); ++i)
        EXPECT_EQ(store.rows(kRenumberedRich[i].sql), rows[int(i)]);
}

// A clone holds a copy of every row of the USPD, its modules on the copies of its
// interfaces and its channels on the copies of its modules, and compiles to the same image.
TEST_F(Compiler, ACloneCompilesToTheSameImage) {
    // The clone takes the original's name with " (копия)" added.
    const qint64 clone = cloneUspd(store.dm.connection, int(rich.uspd));
    const QString c = QString::number(clone);
    EXPECT_EQ(store.rows("SELECT uspd_name FROM USPD WHERE id_uspd=" + c),
              QStringLiteral("Котельная №1 (копия)"));
    // Every table holds as many rows for the clone as for the original.
    for (const char* table :
         {"SpecInterFace", "SpecDevice", "SpecAChannel", "SpecNIChannel", "SpecDChannel",
          "SpecDOChannel", "SpecKBHA", "SpecEmDChannel", "SpecEmDOChannel", "Headline",
          "ShortArchive", "MainArchive", "CallbackPhone"}) {
        const QString count = QStringLiteral("SELECT count(*) FROM %1 WHERE id_uspd=").arg(table);
        EXPECT_EQ(store.rows(count + c), store.rows(count + QString::number(rich.uspd))) << table;
    }
    // All three of the clone's modules join to the clone's own interfaces through id_iface_s, not
    // to the original's.
    EXPECT_EQ(store.rows("SELECT count(*) FROM SpecDevice d JOIN SpecInterFace i ON "
                         "i.id_iface_s=d.id_iface_s WHERE d.id_uspd=" +
                         c + " AND i.id_uspd=" + c),
              "3");
    // m2's copy uses the copy of the port 1 interface as its second interface.
    EXPECT_EQ(store.rows("SELECT i.port FROM SpecDevice d JOIN SpecInterFace i ON "
                         "i.id_iface_s=d.id_iface_s2 WHERE d.id_uspd=" +
                         c + " AND i.id_uspd=" + c),
              "1");
    // No channel of the clone points at a module outside the clone.
    for (const char* table :
         {"SpecAChannel", "SpecNIChannel", "SpecDChannel", "SpecDOChannel", "SpecKBHA"}) {
        EXPECT_EQ(store.rows(QStringLiteral("SELECT count(*) FROM %1 x LEFT JOIN SpecDevice d ON "
                                            "d.id_device=x.id_device AND d.id_uspd=%2 WHERE "
                                            "x.id_uspd=%2 AND d.id_device IS NULL")
                                 .arg(table, c)),
                  "0")
            << table;
    }

    // The original is compiled first, so its renumbered image is the one the clone must match.
    ASSERT_TRUE(store.compile().succeeded());
    const QByteArray original = readFile(store.imagePath());
    store.dm.tblUSPD.close();  // read again: the clone was stored behind its back
    // Opening the clone also reopens its datasets and module lists.
    store.open(clone);
    ASSERT_TRUE(store.compile().succeeded());
    EXPECT_EQ(readFile(store.imagePath()).toHex(' '), original.toHex(' '));
}

// A clone that cannot be made leaves the store as it was.
TEST_F(Compiler, ARefusedCloneAddsNothing) {
    const QString uspds = QStringLiteral("SELECT count(*) FROM USPD");
    const QString before = store.rows(uspds);
    // An unknown id_uspd is refused with a store error that names the id.
    EXPECT_EQ(testing::storeErrorOf([&] { cloneUspd(store.dm.connection, 999); }),
              QStringLiteral("В базе нет УСПД с id_uspd 999."));
    // Names the clone refuses: 51 characters, a control character, and a NUL. In each case the
    // error names the uspd_name field.
    for (const QString& name : {QString(51, u'Я'), QStringLiteral("Котельная\x01"),
                                QStringLiteral("Котельная") + QChar(0)}) {
        EXPECT_TRUE(testing::storeErrorOf([&] {
                        cloneUspd(store.dm.connection, int(rich.uspd), name);
                    }).contains(QStringLiteral("«uspd_name»")));
    }
    // None of these refusals added a USPD.
    EXPECT_EQ(store.rows(uspds), before);
    // A name cut to fit: the whole clone name holds 50 characters.
    EXPECT_EQ(cloneName(QString(50, u'Я')), QString(42, u'Я') + QStringLiteral(" (копия)"));
}

// Records what the controls bound to a dataset are told.
class ChangeLog : public DatasetObserver {
public:
    void datasetChanged(Dataset&, const DatasetChange& change) override {
        // Each change is logged as "kind:row", with the kind printed as a number. A row of -1
        // means no particular row.
        changes.append(QStringLiteral("%1:%2").arg(change.kind).arg(change.row));
    }
    QStringList changes;
};

// The values of `field` in the rows of `dataset`.
QStringList values(Dataset& dataset, QStringView field) {
    QStringList result;
    for (int row = 0; row < dataset.rowCount(); ++row)
        result.append(valueAsString(dataset.value(row, dataset.fieldIndex(field))));
    return result;
}

QStringList distinct(QStringList list) {
    // Keeps the first occurrence of each value, in its original order.
    list.removeDuplicates();
    return list;
}

TEST_F(Compiler, EditorsAreToldOnceAndShowTheFirstRenumberedRow) {
    // Moves to the second analog input, whose t_device is 1, so the template list checked next
    // follows that row.
    store.dm.tblSpecAChannel.next();
    ASSERT_EQ(distinct(values(store.dm.DNAChannel, u"id_tdevice")), QStringList{"1"});
    // The module list before compilation still shows the stale values: 5, and an empty value.
    ASSERT_EQ(values(store.dm.DNIDevice, u"id_iface"), (QStringList{"5", ""}));
    ChangeLog log;
    // The observer listens only during the compilation, so the log holds just what the compilation
    // sent.
    store.dm.tblSpecDChannel.addObserver(&log);
    RecordedProgress progress;
    ASSERT_TRUE(store.compile(progress).succeeded());
    store.dm.tblSpecDChannel.removeObserver(&log);
    // Only the resumed display: reset, state, current row 0.
    EXPECT_EQ(log.changes, (QStringList{"0:-1", "5:-1", "4:0"}));
    // Record 1 with type_num E1: after compilation the current row is the first, renumbered row.
    EXPECT_EQ(store.dm.tblSpecDChannel.recordNumber(), 1);
    EXPECT_EQ(store.dm.tblSpecDChannel.fieldByName(u"TYPE_NUM").asString(), "E1");
    EXPECT_EQ(store.dm.tblSpecDevice.recordCount(), 3);
    // A successful run goes through all 12 stages.
    EXPECT_EQ(progress.events, wholeRun());
    // The module lists show the renumbered modules; the template lists follow the rows
    // now current.
    EXPECT_EQ(values(store.dm.DNIDevice, u"id_iface"), (QStringList{"0", "0"}));
    // The template list now follows the first analog input, whose t_device is 6, in place of the 1
    // it showed before.
    EXPECT_EQ(distinct(values(store.dm.DNAChannel, u"id_tdevice")), QStringList{"6"});
}

TEST_F(Compiler, PendingRowsArePartOfTheImage) {
    Dataset& interfaces = store.dm.tblSpecInterFace;
    // An appended interface that is never posted. The compiler includes it anyway.
    interfaces.append();
    interfaces.fieldByName(u"PORT").setAsInteger(3);
    interfaces.fieldByName(u"BAUD").setAsInteger(8);
    // An edit of the flags that is still pending, with led_enable set to 0.
    store.dm.tblHeadline.edit();
    store.dm.tblHeadline.fieldByName(u"LED_ENABLE").setAsInteger(0);

    const CompileResult result = store.compile();
    ASSERT_TRUE(result.succeeded());
    const Image image = store.writtenImage(result);
    // The pending interface is on port 3, so after the ports 1 and 2 it comes third.
    ASSERT_EQ(image.interfaces.size(), 3);
    EXPECT_EQ(image.interfaces[2].port, 3);
    // Speed code 8 comes out in the image as 115200.
    EXPECT_EQ(image.interfaces[2].speed, 115200);
    EXPECT_EQ(image.header.led_enable, 0);
    // The pending edit was stored, not only written into the image.
    EXPECT_EQ(store.rows("SELECT led_enable FROM Headline WHERE id_uspd=2"), "0");
}

TEST_F(Compiler, ReadyFileGoesOnWithTheFileAsItIs) {
    // Runs once with an old file present and once with no file at all.
    for (const bool present : {true, false}) {
        if (present)
            writeFile(store.imagePath(), "old");
        RecordedProgress progress;
        CompileOptions options;
        options.readyFile = true;
        const CompileResult result = store.compile(progress, options);
        EXPECT_EQ(result.outcome, CompileResult::Outcome::ReadyFile);
        // A ready file jumps straight to stage 11, without the renumbering stages.
        EXPECT_EQ(progress.events, (QStringList{"max 13", "at 11"}));
        EXPECT_EQ(QFile::exists(store.imagePath()), present);
        if (present) {
            EXPECT_EQ(readFile(store.imagePath()), "old");
        }
        // The store keeps its stale numbers: the discrete inputs are still E9 and the interfaces
        // still 7.
        EXPECT_EQ(store.rows("SELECT type_num FROM SpecDChannel WHERE id_uspd=2"), "E9 E9 E9");
        EXPECT_EQ(store.rows("SELECT id_iface FROM SpecInterFace WHERE id_uspd=2"), "7 7");
        // Removes the file so that the second pass starts with none.
        QFile::remove(store.imagePath());
    }
}

TEST(CompilerFailures, EmptyValueOfAStrictFieldStopsAtItsRow) {
    const struct {
        const char* empty;     // empties a field of the first row of its kind (%1: module m3)
        const char* numbered;  // the kind's numbers: the first row's renumbered, the rest not
        int stage;             // the progress bar where the compilation stopped
    } cases[] = {
        {"UPDATE SpecAChannel SET emerg_val=NULL WHERE id_achannel=1", "G1 G7 G7", 9},
        {"UPDATE SpecAChannel SET coef_corr=NULL WHERE id_achannel=1", "G1 G7 G7", 9},
        {"UPDATE SpecAChannel SET act_corr=NULL WHERE id_achannel=1", "G1 G7 G7", 9},
        {"UPDATE SpecNIChannel SET coef_corr=NULL WHERE id_nichannel=1", "C1 C5", 10},
        {"UPDATE SpecNIChannel SET act_corr=NULL WHERE id_nichannel=1", "C1 C5", 10},
        {"UPDATE SpecNIChannel SET n_channel=NULL WHERE id_nichannel=1", "C1 C5", 10},
        // A counting input of a module without counting inputs keeps its own id_device_p.
        {"UPDATE SpecNIChannel SET id_device_p=NULL, id_device=%1 WHERE id_nichannel=1", "C1 C5",
         10},
    };
    // Each case gets a fresh platform and store, because a failure leaves part of the store
    // renumbered.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.empty);
        testing::TestPlatform caseTest;
        Store s;
        const RichUspd r = addRichUspd(s);
        const QString empty = QString::fromUtf8(c.empty);
        // "%1" becomes m3's key. This moves counting input 1 to a module with no counting inputs
        // and empties its id_device_p.
        s.sql(empty.contains(u'%') ? empty.arg(r.m3) : empty);
        s.open(r.uspd);
        // An old file whose bytes must survive the failure, showing that nothing was written.
        writeFile(s.imagePath(), "old");

        RecordedProgress progress;
        const CompileResult result = s.compile(progress);
        expectFailure(caseTest, result, {BoxKind::Error, kInvalidConversion, "Ошибка"});
        // Analog inputs fail at stage 9 and counting inputs at stage 10.
        EXPECT_EQ(progress.position(), c.stage);
        EXPECT_EQ(readFile(s.imagePath()), "old");
        for (Dataset* dataset :
             std::initializer_list<Dataset*>{&s.dm.tblSpecAChannel, &s.dm.tblSpecNIChannel,
                                             &s.dm.tblSpecInterFace, &s.dm.tblSpecDevice}) {
            EXPECT_FALSE(dataset->displaySuspended()) << dataset->name().toStdString();
        }
        EXPECT_EQ(s.dm.tblSpecDevice.recordCount(), 3);
        // What was renumbered before the row stays.
        const QString table = c.stage == 9 ? "SpecAChannel" : "SpecNIChannel";
        const QString key = c.stage == 9 ? "id_achannel" : "id_nichannel";
        // The failing row is the first of its kind, and it already has its new number ("G1" or
        // "C1"). The rows after it keep their stale ones.
        EXPECT_EQ(s.rows("SELECT type_num FROM " + table + " ORDER BY " + key), c.numbered);
        // The discrete inputs, from an earlier stage, stay renumbered.
        EXPECT_EQ(s.rows("SELECT type_num FROM SpecDChannel WHERE id_uspd=2"), "E1 E2 E3");
        // The archive count was not written, so it is still the stale 9.
        EXPECT_EQ(s.rows("SELECT arcchannel FROM ShortArchive WHERE id_uspd=2"), "9");
    }
}

TEST_F(Compiler, UnwritableImageFileEndsTheCompilationAfterTheRenumbering) {
    RecordedProgress progress;
    // The folder "missing" does not exist, so the file cannot be opened.
    const QString path = store.files.dir.filePath("missing/config.dat");
    // The compiler is called directly, because Store::compile would replace the path. The
    // designated initializers follow the order the fields are declared in.
    const CompileResult result =
        ConfigCompiler(store.dm).compile({.readyFile = false, .imagePath = path}, progress);
    // The box names the file and gives the system's reason on a line of its own.
    EXPECT_EQ(result.message, kFileNotOpened + QStringLiteral(": ") + path);
    ASSERT_FALSE(result.reason.isEmpty());
    // The notice adds the system's reason on a second line.
    test.messages.expectNotice(result.message + QStringLiteral("\n") + result.reason);
    test.messages.showNotice(result.notice());
    // This failure shows as an information box.
    EXPECT_EQ(test.messages.shown().back().kind, BoxKind::Information);
    // All 12 stages ran before the file was opened.
    EXPECT_EQ(progress.position(), 12);
    EXPECT_FALSE(QFile::exists(path));
    // The renumbering stays in the store even though no file was written.
    for (const RowsCheck& check : kRenumberedRich)
        EXPECT_EQ(store.rows(check.sql), check.rows) << check.sql;
    EXPECT_FALSE(store.dm.tblSpecDChannel.displaySuspended());
}

TEST_F(Compiler, LongPhoneNumberIsRefusedBeforeAnythingChanges) {
    // "8-495-1234567" is 13 characters long, one more than the 12 a number may have.
    store.insert("CallbackPhone", {{"id_uspd", rich.uspd}, {"phonenum", "8-495-1234567"}});
    const QString before = store.rows("SELECT type_num, id_device_p FROM SpecDChannel");
    RecordedProgress progress;
    compileFailing(BoxKind::Warning,
                   "Номер обратного вызова «8-495-1234567» длиннее 12 символов и не помещается "
                   "в конфигурацию УСПД. Сократите номер и повторите запись.",
                   "Ошибка", progress);
    // The refusal comes before the first stage, so only "max 13" is recorded.
    EXPECT_EQ(progress.events, QStringList{"max 13"});
    EXPECT_FALSE(QFile::exists(store.imagePath()));
    // Nothing was renumbered: the rows and interfaces are as they were.
    EXPECT_EQ(store.rows("SELECT type_num, id_device_p FROM SpecDChannel"), before);
    EXPECT_EQ(store.rows("SELECT id_iface FROM SpecInterFace WHERE id_uspd=2"), "7 7");
}

TEST_F(Compiler, PhoneNumberInTheRefusalIsEscapedAndCut) {
    // A server keeps text within its column's width, so such a long number cannot be stored there
    // to begin with.
    if (testing::storesOnServer())
        GTEST_SKIP() << "a server keeps text within its column's width: no such number is stored";
    store.insert("CallbackPhone",
                 {{"id_uspd", rich.uspd}, {"phonenum", "8\n" + QString(100'000, u'9')}});
    RecordedProgress progress;
    compileFailing(BoxKind::Warning,
                   "Номер обратного вызова «8\\x0a99999999999999999999999999999999999999…» "
                   "длиннее 12 символов и не помещается в конфигурацию УСПД. Сократите номер и "
                   "повторите запись.",
                   "Ошибка", progress);
}

// type_num holds a letter and four digits: a kind's 10000th channel cannot be numbered.
TEST_F(Compiler, MoreChannelsOfAKindThanTheirNumbersHoldAreRefusedBeforeAnythingChanges) {
    // The recursive query adds 9996 analog inputs on m1. Together with the rich USPD's 3, that
    // makes 9999, exactly as many as G1 to G9999 can number.
    store.sql(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                             "WHERE i < 9996) INSERT INTO SpecAChannel (id_uspd, id_device, "
                             "emerg_val, coef_corr, act_corr) SELECT %1, %2, 0, 1, 0 FROM n")
                  .arg(rich.uspd)
                  .arg(rich.m1));
    // 9996 and the rich USPD's 3: every channel still has its number.
    const CompileResult numbered = store.compile();
    ASSERT_TRUE(numbered.succeeded()) << numbered.message.toStdString();
    // The largest number reached is G9999. The comparison is on text, which works here because
    // every number in the G9 range has the same four-digit form.
    EXPECT_EQ(store.rows("SELECT max(type_num) FROM SpecAChannel WHERE type_num LIKE 'G9%'"),
              "G9999");

    // The 10000th analog input, one more than the numbers can hold.
    store.insert("SpecAChannel", {{"id_uspd", rich.uspd},
                                  {"id_device", rich.m1},
                                  {"emerg_val", 0},
                                  {"coef_corr", 1},
                                  {"act_corr", 0}});
    // Stale interface numbers are put back, so that the check below can show the refused run did
    // not renumber them.
    store.sql("UPDATE SpecInterFace SET id_iface=7");
    // A count and a sum of positions, taken before the run, to compare with after the refusal.
    const QString before = store.rows("SELECT count(*), sum(id_achannel_p) FROM SpecAChannel");
    RecordedProgress progress;
    compileFailing(BoxKind::Warning,
                   "У УСПД 10000 каналов в таблице SpecAChannel, а номер канала (type_num) не "
                   "бывает больше G9999: каналов одного вида может быть не больше 9999. Удалите "
                   "лишние каналы и повторите запись.",
                   "Ошибка", progress);
    EXPECT_EQ(store.rows("SELECT count(*), sum(id_achannel_p) FROM SpecAChannel"), before);
    EXPECT_EQ(store.rows("SELECT id_iface FROM SpecInterFace WHERE id_uspd=2"), "7 7");
}

TEST_F(Compiler, RunningOutOfMemoryEndsOnlyTheCompilation) {
    class Exhausted : public RecordedProgress {
    public:
        // Throws on the first stage, so the compilation ends there with a memory failure.
        void step() override { throw std::bad_alloc(); }
    } progress;
    // The memory failure shows as an information box with an empty caption.
    compileFailing(BoxKind::Information, "No enough memory", "", progress);
    EXPECT_FALSE(QFile::exists(store.imagePath()));
}

// 0 is a key like any other: such a USPD is opened and compiled.
TEST(CompilerKeys, AUspdWithTheKeyZeroCompiles) {
    testing::TestPlatform test;
    Store store;
    // Keys are set explicitly, so this USPD really does get id_uspd 0.
    store.insert("USPD", {{"id_uspd", 0}, {"uspd_name", "Нулевой"}});
    store.insert("SpecInterFace", {{"id_uspd", 0}, {"port", 1}, {"baud", 4}});
    // An onboard input with a stale n_channel. It is the only one, so it is numbered K1.
    store.insert("SpecEmDChannel", {{"id_uspd", 0}, {"t_device", 15}, {"n_channel", 3}});
    store.open(0);
    const CompileResult result = store.compile();
    ASSERT_EQ(result.outcome, CompileResult::Outcome::Written) << result.message.toStdString();
    const Image image = store.writtenImage(result);
    EXPECT_EQ(image.interfaces.size(), 1);
    EXPECT_EQ(image.onboardInputs.size(), 1);
    EXPECT_EQ(store.rows("SELECT type_num FROM SpecEmDChannel WHERE id_uspd=0"), "K1");
    // The flags row the USPD lacked was created, once, by opening it.
    EXPECT_EQ(store.rows("SELECT count(*) FROM Headline WHERE id_uspd=0"), "1");
}

TEST_F(Compiler, RefusesWithoutACurrentUspd) {
    // With the USPD table closed there is no current USPD, and the compiler refuses before writing
    // anything.
    store.dm.tblUSPD.close();
    expectFailure(
        test, store.compile(),
        {BoxKind::Warning, "Не открыт ни один УСПД: откройте УСПД и повторите запись.", "Ошибка"});
    EXPECT_FALSE(QFile::exists(store.imagePath()));
}

// Small stores for the edge cases of the image and the renumbering; each compiles into a
// checked-in dump (bytes for the empty USPD, where the layout is the point).
struct EdgeCase {
    const char* name;
    // Adds the case's rows for the USPD whose key it is given, after addUspd has stored the USPD
    // itself.
    std::function<void(Store&, qint64 uspd)> fill;
    // The flag and archive rows; empty maps add none of them.
    QVariantMap flags;
    QVariantMap shortArchive;
    QVariantMap mainArchive;
};

const EdgeCase kEdgeCases[] = {
    {"empty", [](Store&, qint64) {}, {}, {}, {}},
    // Modules keep the interface positions they had.
    {"no_interfaces",
     [](Store& s, qint64 uspd) {
         // With no interfaces, the modules keep id_iface 5 and 7 and are numbered 0 and 1, giving
         // "5/0 7/1".
         s.insert("SpecDevice", {{"id_uspd", uspd}, {"id_iface", 5}, {"n_on_iface", 1}});
         s.insert("SpecDevice", {{"id_uspd", uspd}, {"id_iface", 7}, {"n_on_iface", 2}});
     },
     {{"callback", 1}},
     {{"short_records", 300}},
     {}},
    // Port 1 comes first; speed codes 0 and 9 give no speed; stop 1.5 is 2; a second
    // interface that names no interface keeps the module's id_iface2.
    {"interfaces_by_port",
     [](Store& s, qint64 uspd) {
         // Inserted before port 1, yet it comes second after sorting by port.
         const qint64 three = s.insert("SpecInterFace", {{"id_uspd", uspd},
                                                         {"port", 3},
                                                         {"t_iface", 3},
                                                         {"baud", 9},
                                                         {"data", 8},
                                                         {"stop", 1.5},
                                                         {"initstring", "ATZ Модем"}});
         const qint64 one = s.insert(
             "SpecInterFace",
             {{"id_uspd", uspd}, {"port", 1}, {"baud", 0}, {"stop", 1.0}, {"DTR_enable", 1}});
         // id_iface_s2 999 names no interface, so this module keeps its id_iface2 of 4. It sits on
         // port 3, which is position 1, giving "1/4".
         s.insert("SpecDevice", {{"id_uspd", uspd},
                                 {"id_iface_s", three},
                                 {"id_iface_s2", 999},
                                 {"id_iface2", 4},
                                 {"n_on_iface", 1}});
         // On port 1 with port 3 as its second interface, giving "0/1".
         s.insert(
             "SpecDevice",
             {{"id_uspd", uspd}, {"id_iface_s", one}, {"id_iface_s2", three}, {"n_on_iface", 2}});
     },
     {},
     {},
     {}},
    // Discrete inputs 7, 9 and 12 are E1 to E3; the module without discrete inputs is left
    // out of col_dmod, and its input keeps the id_device_p it had.
    {"channels_by_key",
     [](Store& s, qint64 uspd) {
         // The modules get positions 0 (eight), 1 (sixteen) and 2 (none), in insertion order.
         const qint64 eight = s.insert("SpecDevice", {{"id_uspd", uspd}, {"col_dchannel", 8}});
         const qint64 sixteen = s.insert("SpecDevice", {{"id_uspd", uspd}, {"col_dchannel", 16}});
         const qint64 none = s.insert("SpecDevice", {{"id_uspd", uspd}, {"col_dchannel", 0}});
         // Keys 12, 7 and 9 are numbered in key order. Key 7, on sixteen, becomes E1 on module 1.
         // Key 9, on eight, becomes E2 on module 0. Key 12, on none, becomes E3 and keeps its
         // stale 6.
         const std::tuple<int, qint64, int> inputs[] = {
             {12, none, 1}, {7, sixteen, 2}, {9, eight, 3}};
         for (const auto& [key, module, channel] : inputs) {
             s.insert("SpecDChannel", {{"id_dchannel", key},
                                       {"id_uspd", uspd},
                                       {"id_device", module},
                                       {"id_device_p", 6},
                                       {"n_channel", channel},
                                       {"type_num", "E5"}});
         }
     },
     {},
     {},
     {}},
    // Archived inputs count in both blocks, marchive nowhere; the main base wraps.
    {"archives",
     [](Store& s, qint64 uspd) {
         const qint64 module = s.insert("SpecDevice", {{"id_uspd", uspd}, {"col_achannel", 3}});
         // The flag pairs are (1,0), (0,1) and (1,1). Two of the three have archive set, so both
         // blocks come out with arcchannel 2.
         for (const auto& [archive, marchive] : {std::pair{1, 0}, {0, 1}, {1, 1}}) {
             s.insert("SpecAChannel", {{"id_uspd", uspd},
                                       {"id_device", module},
                                       {"archive", archive},
                                       {"marchive", marchive},
                                       {"emerg_val", 0.0},
                                       {"coef_corr", 1.0},
                                       {"act_corr", 0}});
         }
     },
     {{"need_short_int", 1}, {"need_main_int", 1}},
     {{"short_time_min", 1}, {"short_records", 40000}},
     {{"main_time_min", 60}, {"main_records", 2048}, {"initial_base", 500}}},
    // Rows with nothing but their owner: every empty value compiles as 0 or "".
    {"blank_values",
     [](Store& s, qint64 uspd) {
         // An interface with nothing but its owner.
         const qint64 iface = s.insert("SpecInterFace", {{"id_uspd", uspd}});
         const qint64 module = s.insert("SpecDevice", {{"id_uspd", uspd},
                                                       {"id_iface_s", iface},
                                                       {"col_achannel", 1},
                                                       {"col_nichannel", 1},
                                                       {"col_dchannel", 1},
                                                       {"col_dochannel", 1},
                                                       {"col_kvna", 1}});
         for (const char* table :
              {"SpecEmDChannel", "SpecEmDOChannel", "SpecDChannel", "SpecDOChannel", "SpecKBHA"}) {
             // One row of each of these kinds, with only its owner and module.
             s.insert(table, {{"id_uspd", uspd}, {"id_device", module}});
         }
         // Analog and counting inputs are given the fields that must not be empty; everything else
         // is left blank.
         s.insert("SpecAChannel", {{"id_uspd", uspd},
                                   {"id_device", module},
                                   {"emerg_val", 0.0},
                                   {"coef_corr", 0.0},
                                   {"act_corr", 0}});
         s.insert("SpecNIChannel", {{"id_uspd", uspd},
                                    {"id_device", module},
                                    {"coef_corr", 0.0},
                                    {"act_corr", 0},
                                    {"n_channel", 0}});
         // A phone with no number.
         s.insert("CallbackPhone", {{"id_uspd", uspd}});
     },
     {{"id_hline", 1}},
     {{"id_sh_arc", 1}},
     {{"id_mn_arc", 1}}},
};

// Stores the edge case's USPD and opens it.
void openEdgeCase(Store& store, const EdgeCase& c) {
    // The USPD is stored first, so fill() gets its key, and it is opened only after fill() has
    // added its rows.
    const qint64 uspd = store.addUspd("УСПД", c.flags, c.shortArchive, c.mainArchive);
    c.fill(store, uspd);
    store.open(uspd);
}

TEST(CompilerEdgeCases, CompileIntoTheirGoldenImages) {
    for (const EdgeCase& c : kEdgeCases) {
        SCOPED_TRACE(c.name);
        testing::TestPlatform test;
        Store store;
        openEdgeCase(store, c);
        RecordedProgress progress;
        const CompileResult result = store.compile(progress);
        ASSERT_EQ(result.outcome, CompileResult::Outcome::Written);
        EXPECT_EQ(progress.events, wholeRun());
        const Image image = store.writtenImage(result);
        // The empty USPD is compared byte for byte with the hex file, because its layout is the
        // point of this case.
        if (QLatin1String(c.name) == "empty") {
            EXPECT_EQ(readFile(store.imagePath()).toHex(' '),
                      goldenBytes("compile_empty.hex", image).toHex(' '));
            // The flag and archive rows the USPD lacked, given by opening their datasets.
            EXPECT_EQ(store.rows("SELECT count(*) FROM Headline"), "1");
        } else {
            const QString dump = dumpImage(image);
            EXPECT_EQ(dump, goldenText(QStringLiteral("compile_%1.dump").arg(c.name), dump));
        }
    }
}

TEST(CompilerEdgeCases, RenumberingOfTheEdgeCasesInTheStore) {
    // Each case pairs an SQL statement with the rows it must give, alternating, as read by the
    // loop below.
    const std::pair<const char*, QStringList> expected[] = {
        {"no_interfaces", {"SELECT id_iface, id_device_p FROM SpecDevice", "5/0 7/1"}},
        {"interfaces_by_port",
         {"SELECT port, id_iface, col_device FROM SpecInterFace ORDER BY port", "1/0/1 3/1/1",
          "SELECT id_iface, id_iface2 FROM SpecDevice ORDER BY id_device", "1/4 0/1"}},
        {"channels_by_key",
         {"SELECT id_dchannel, type_num, id_dchannel_p, id_device_p FROM SpecDChannel ORDER BY 1",
          "7/E1/0/1 9/E2/1/0 12/E3/2/6"}},
        {"archives",
         {"SELECT arcchannel FROM ShortArchive UNION ALL SELECT arcchannel FROM "
          "MainArchive",
          "2 2"}},
    };
    for (const auto& [caseName, checks] : expected) {
        // A structured binding cannot be captured by every compiler the checks run.
        const char* name = caseName;
        SCOPED_TRACE(name);
        // Every name in the list is one of kEdgeCases, so find_if finds it.
        const EdgeCase& c =
            *std::find_if(std::begin(kEdgeCases), std::end(kEdgeCases),
                          [&](const EdgeCase& e) { return qstrcmp(e.name, name) == 0; });
        testing::TestPlatform test;
        Store store;
        openEdgeCase(store, c);
        ASSERT_TRUE(store.compile().succeeded());
        // Steps by two: checks[i] is the SQL and checks[i + 1] is what it must give.
        for (qsizetype i = 0; i < checks.size(); i += 2)
            EXPECT_EQ(store.rows(checks[i]), checks[i + 1]) << checks[i].toStdString();
    }
}

// Rows of `sql` as text that a failed check prints readably.
std::string rows(Store& store, const QString& sql) {
    // Returned as std::string, so a failed EXPECT_EQ prints the Cyrillic text readably.
    return store.rows(sql).toStdString();
}

// Importing the image of the current USPD of `store` makes a new USPD that compiles to the
// same bytes; returns the new USPD, opened.
qint64 expectImportCompilesTheSame(Store& store) {
    // Compiling first renumbers the current USPD, so its file is the reference the import must
    // reproduce.
    EXPECT_TRUE(store.compile().succeeded());
    const QByteArray original = readFile(store.imagePath());
    const QString uspds = QStringLiteral("SELECT count(*) FROM USPD");
    // The USPD count before the import. The import must add exactly one.
    const int before = store.rows(uspds).toInt();
    const ImportedImage imported = importImage(store.dm, original, "config.dat");
    EXPECT_EQ(imported.warnings, QStringList());
    EXPECT_EQ(store.rows(uspds).toInt(), before + 1);
    // The import makes the new USPD current.
    EXPECT_EQ(store.dm.currentUspd(), imported.uspd);
    // Reopened, so that its datasets and lists are read as they are now stored.
    store.open(imported.uspd);
    EXPECT_TRUE(store.compile().succeeded());
    // The new USPD compiles to exactly the original's bytes.
    EXPECT_EQ(readFile(store.imagePath()).toHex(' '), original.toHex(' '));
    return imported.uspd;
}

TEST(ImageImport, EveryEdgeCaseCompilesBackToItsBytes) {
    for (const EdgeCase& c : kEdgeCases) {
        SCOPED_TRACE(c.name);
        testing::TestPlatform test;
        Store store;
        openEdgeCase(store, c);
        expectImportCompilesTheSame(store);
    }
}

// The rich USPD comes back with what the image cannot carry rebuilt as the editors make it:
// modules on the new interfaces with their full names, channels on the new modules with
// their identity, the editors' channel names.
TEST_F(Compiler, AnImportedRichUspdCompilesBackToItsBytes) {
    const qint64 imported = expectImportCompilesTheSame(store);
    const QString u = QString::number(imported);
    // The new USPD is named after the imported file, and its enterprise stays empty.
    EXPECT_EQ(rows(store, "SELECT uspd_name, enterprise FROM USPD WHERE id_uspd=" + u),
              "config.dat/NULL");
    // Full names are rebuilt the way the editors build them, from the type name, port and number.
    // Of the modules, only m2 gets a second interface, the port 1 one.
    EXPECT_EQ(rows(store,
                   "SELECT i.port, d.n_on_iface, d.fullname, d.fl_retrans, d.password, "
                   "(SELECT port FROM SpecInterFace WHERE id_iface_s=d.id_iface_s2) "
                   "FROM SpecDevice d JOIN SpecInterFace i ON i.id_iface_s=d.id_iface_s "
                   "WHERE d.id_uspd=" +
                       u + " ORDER BY d.id_device"),
              std::string("1/1/Прибор учета-1, на COM1, №1/0/Пароль12/NULL "
                          "2/2/Не выбран, на COM2, №2/1/NULL/1 "
                          "1/3/Модемный-1, на COM1, №3/0/NULL/NULL"));
    // Discrete inputs get the editors' name and the identity of their module (t_device, num_iface
    // and numdevice).
    EXPECT_EQ(rows(store,
                   "SELECT c.type_num, c.name, d.n_on_iface, c.t_device, c.num_iface, "
                   "c.numdevice FROM SpecDChannel c JOIN SpecDevice d ON "
                   "d.id_device=c.id_device WHERE c.id_uspd=" +
                       u + " ORDER BY c.id_dchannel"),
              std::string("E1/Дискретный вход УСО/1/17/0/1 E2/Дискретный вход УСО/2/0/1/2 "
                          "E3/Дискретный вход УСО/1/17/0/1"));
    // The three analog inputs belong to the module that is number 1 on its interface.
    EXPECT_EQ(rows(store,
                   "SELECT count(*) FROM SpecAChannel c JOIN SpecDevice d ON "
                   "d.id_device=c.id_device WHERE d.n_on_iface=1 AND c.id_uspd=" +
                       u),
              "3");
    // Both onboard inputs come back on the board.
    EXPECT_EQ(rows(store,
                   "SELECT id_device, num_iface, numdevice, t_device FROM SpecEmDChannel "
                   "WHERE id_uspd=" +
                       u),
              "0/-1/-1/15 0/-1/-1/15");
    // Port 1's stop value of 2.0 and port 2's 1.0 come back as 2 and 1, with baud codes 4 and 5.
    EXPECT_EQ(
        store.rows("SELECT baud, stop FROM SpecInterFace WHERE id_uspd=" + u + " ORDER BY port"),
        "4/2 5/1");
}

// The test images of the format: the empty one and the one with every record kind, as the
// device would be given them, come back byte for byte.
TEST(ImageImport, TheFormatsFixturesCompileBackToTheirBytes) {
    for (const auto& [name, image] :
         {std::pair{"empty", testing::emptyImage()}, std::pair{"full", testing::fullImage()}}) {
        SCOPED_TRACE(name);
        testing::TestPlatform test;
        Store store;
        // The encoded fixture is both the import's input and the bytes the compilation must give
        // back.
        const QByteArray bytes = encodeImage(image);
        const ImportedImage imported = importImage(store.dm, bytes, "config.dat");
        EXPECT_EQ(imported.warnings, QStringList());
        store.open(imported.uspd);
        ASSERT_TRUE(store.compile().succeeded());
        EXPECT_EQ(readFile(store.imagePath()).toHex(' '), bytes.toHex(' '));
    }
}

// What a store cannot say: values the compiler derives come out derived, a speed without
// a code as no speed, interfaces in port order. Each case changes the full image and says
// what its import compiles to instead.
TEST(ImageImport, WhatTheStoreCannotSayComesBackAsTheCompilerMakesIt) {
    struct Case {
        const char* name;
        std::function<void(Image&)> change;
        // Applied to a fresh full image, this gives what the compilation of the import must come
        // to.
        std::function<void(Image&)> compiled;  // from the full image
    };
    // For values the compiler derives, the stored image simply comes out as the full image.
    const auto unchanged = [](Image&) {};
    const Case cases[] = {
        {"main archive base", [](Image& i) { i.mainArchive.base = 7; }, unchanged},
        {"archived inputs", [](Image& i) { i.shortArchive.arcchannel = 9; }, unchanged},
        {"modules per interface", [](Image& i) { i.interfaces[0].col_device = 4; }, unchanged},
        {"modules with discrete inputs", [](Image& i) { i.header.col_dmod = 5; }, unchanged},
        {"largest discrete input count", [](Image& i) { i.header.max_dchan = 1; }, unchanged},
        {"a speed no code gives", [](Image& i) { i.interfaces[0].speed = 300; },
         [](Image& i) { i.interfaces[0].speed = 0; }},
        {"interfaces out of port order",
         [](Image& i) { std::swap(i.interfaces[0].port, i.interfaces[1].port); },
         [](Image& i) {
             // Swapping the ports back and the interfaces themselves restores port order. The
             // modules' references follow their interfaces to the new positions.
             std::swap(i.interfaces[0].port, i.interfaces[1].port);
             std::swap(i.interfaces[0], i.interfaces[1]);
             i.modules[0].id_iface = 1;
             i.modules[1].id_iface = 0;
             i.modules[1].id_iface2 = 1;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TestPlatform test;
        Store store;
        Image changed = testing::fullImage();
        c.change(changed);
        Image expected = testing::fullImage();
        c.compiled(expected);
        const ImportedImage imported = importImage(store.dm, encodeImage(changed), "config.dat");
        // Of these, only the lost speed is worth a word.
        const QStringList speeds = imported.warnings.filter(QStringLiteral("скорость"));
        if (QLatin1String(c.name) == QLatin1String("a speed no code gives")) {
            ASSERT_EQ(speeds.size(), 1);
            // The warning names the interface and its port, and says the new interface has no
            // speed chosen.
            EXPECT_TRUE(speeds[0].startsWith(QStringLiteral("интерфейс 1 (порт ")));
            EXPECT_TRUE(speeds[0].endsWith(QStringLiteral(
                "скорость 300 бит/с программе неизвестна, у нового интерфейса скорость не "
                "выбрана")));
        } else {
            EXPECT_EQ(speeds, QStringList());
        }
        store.open(imported.uspd);
        const CompileResult result = store.compile();
        ASSERT_TRUE(result.succeeded());
        EXPECT_EQ(dumpImage(result.image), dumpImage(expected));
    }
}

// A file that is not an image, or an image the store cannot hold, adds nothing and leaves
// the USPD that was open current, its lists read again.
TEST_F(Compiler, ARefusedImportAddsNothing) {
    const QByteArray whole = encodeImage(testing::fullImage());
    Image unstorable = testing::fullImage();
    // A jingle time the store refuses, although the image itself decodes without error.
    unstorable.onboardInputs[0].jingle_time = 20000;
    const std::pair<const char*, QByteArray> files[] = {
        {"text", QByteArray("not an image")},
        {"cut short", whole.left(whole.size() - 1)},
        {"too long", whole + '\0'},
        {"jingle time the store refuses", encodeImage(unstorable)},
    };
    // Counts of USPDs, interfaces, modules, onboard inputs and flag rows in one row, so a single
    // comparison covers all of them.
    const QString count = QStringLiteral(
        "SELECT (SELECT count(*) FROM USPD) || '/' || (SELECT count(*) FROM SpecInterFace) || "
        "'/' || (SELECT count(*) FROM SpecDevice) || '/' || (SELECT count(*) FROM "
        "SpecEmDChannel) || '/' || (SELECT count(*) FROM Headline)");
    const QString before = store.rows(count);
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const DecodedImage decoded = decodeImage(bytes);
        const QString error = testing::storeErrorOf(
            [&, &data = bytes] { importImage(store.dm, data, "config.dat"); });
        EXPECT_FALSE(error.isEmpty());
        // Files that do not decode must report the decoder's own error. The refused jingle time
        // decodes fine, so it is checked only for a non-empty error.
        if (!decoded.error.isEmpty()) {
            EXPECT_EQ(error, decoded.error);
        }
        EXPECT_EQ(store.rows(count), before);
        // The rich USPD stays current, and its lists are read again with all 3 modules and both
        // USPDs.
        EXPECT_EQ(store.dm.currentUspd(), rich.uspd);
        EXPECT_EQ(store.dm.tblSpecDevice.recordCount(), 3);
        EXPECT_EQ(store.dm.tblUSPD.recordCount(), 2);
    }
}

// orvet-cli compile runs the same compiler on a store file.
class CompileCommand : public Compiler {
protected:
    // Prepends the subcommand and collects standard output and error into out and err.
    int run(const QStringList& args) { return runCli(QStringList{"compile"} + args, &out, &err); }
    QString output() const { return store.files.dir.filePath("out.dat"); }

    QString out;
    QString err;
};

TEST_F(CompileCommand, CompilesTheChosenUspdAndSummarisesTheImage) {
    const QStringList args{"--store", store.files.path(), "--output", output()};
    ASSERT_EQ(run(args + QStringList{"--uspd", QString::number(rich.uspd)}), 0)
        << err.toStdString();
    EXPECT_EQ(err, QString());
    const qint64 size = QFile(output()).size();
    // The counts in the summary are the rich USPD's: 2 interfaces, 3 modules, 2 phones, and so on.
    EXPECT_EQ(out, QStringLiteral("%1: %2 bytes; iface 2, device 3, emdchan 2, dchan 3, "
                                  "emdochan 1, dochan 2, kbhachan 1, achan 3, nichan 2, phone 2\n")
                       .arg(output())
                       .arg(size));
    for (const RowsCheck& check : kRenumberedRich)
        EXPECT_EQ(store.rows(check.sql), check.rows) << check.sql;
    // The same image as the program's own compilation of the renumbered store.
    ASSERT_TRUE(store.compile().succeeded());
    EXPECT_EQ(readFile(output()), readFile(store.imagePath()));

    // Without --uspd: the USPD with the smallest id_uspd.
    ASSERT_EQ(run(args), 0) << err.toStdString();
    EXPECT_TRUE(
        out.endsWith("iface 1, device 1, emdchan 0, dchan 1, emdochan 0, dochan 0, "
                     "kbhachan 0, achan 0, nichan 0, phone 0\n"))
        << out.toStdString();
}

TEST_F(CompileCommand, FailuresPrintTheMessageAndWriteNoFile) {
    const QStringList args{"--store", store.files.path(), "--output", output()};
    // Empties a strict field of the rich USPD's second analog input, so its compilation fails.
    store.sql("UPDATE SpecAChannel SET emerg_val=NULL WHERE id_achannel=2");
    EXPECT_EQ(run(args + QStringList{"--uspd", QString::number(rich.uspd)}), 1);
    EXPECT_EQ(err, "orvet-cli compile: Ошибка: Invalid variant type conversion\n");
    EXPECT_EQ(out, QString());
    EXPECT_FALSE(QFile::exists(output()));

    const QString unwritable = store.files.dir.filePath("missing/out.dat");
    // Without --uspd it compiles the other USPD, to a path in a folder that does not exist.
    EXPECT_EQ(run({"--store", store.files.path(), "--output", unwritable}), 1);
    EXPECT_TRUE(err.startsWith("orvet-cli compile: Файл не удается открыть: " + unwritable + "\n"))
        << err.toStdString();

    // A FIFO (or a device) is not replaced by the image: as root, "--output /dev/null"
    // would have replaced the system's /dev/null.
    const QString fifo = store.files.dir.filePath("fifo.dat");
    // A FIFO with owner-only access, made in the temporary folder.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(run({"--store", store.files.path(), "--output", fifo}), 1);
    // Two lines: the open failure, and the reason that the path is not a regular file.
    EXPECT_EQ(err, QStringLiteral("orvet-cli compile: Файл не удается открыть: %1\norvet-cli "
                                  "compile: «%1» не является обычным файлом\n")
                       .arg(fifo));
    // The FIFO is still there and was not turned into a regular file.
    EXPECT_FALSE(QFileInfo(fifo).isFile());
    EXPECT_TRUE(QFileInfo::exists(fifo));

    // An id_uspd with no USPD is refused.
    EXPECT_EQ(run(args + QStringList{"--uspd", "99"}), 1);
    EXPECT_EQ(err, "orvet-cli compile: в базе конфигурации нет УСПД с id_uspd 99\n");

    const QString absent = store.files.dir.filePath("absent.db");
    // A store file that does not exist is reported, and it is not created.
    EXPECT_EQ(run({"--store", absent, "--output", output()}), 1);
    EXPECT_EQ(
        err,
        QStringLiteral("orvet-cli compile: файл базы конфигурации «%1» не найден\n").arg(absent));
    EXPECT_FALSE(QFile::exists(absent));
    EXPECT_FALSE(QFile::exists(output()));

    // Usage errors end with exit code 2: a missing value, a value that is not a number, or an
    // unknown option.
    EXPECT_EQ(run({"--uspd"}), 2);
    EXPECT_EQ(run({"--uspd", "first"}), 2);
    EXPECT_EQ(run({"--verbose", "1"}), 2);
}

// orvet-cli import-image stores an image as a new USPD, also in a store without any.
TEST(ImportImageCommand, StoresTheImageAsANewUspdOrRefusesTheFile) {
    testing::TestPlatform test;
    Store store;
    const QString image = store.files.dir.filePath("device.dat");
    const QByteArray bytes = encodeImage(testing::fullImage());
    writeFile(image, bytes);
    QString out;
    QString err;
    ASSERT_EQ(runCli({"import-image", "--store", store.files.path(), image}, &out, &err), 0)
        << err.toStdString();
    EXPECT_EQ(err, QString());
    // The first USPD in an empty store gets key 1, and it is named after the image's file.
    EXPECT_EQ(out, "USPD 1: device.dat\n");
    store.open(1);
    ASSERT_TRUE(store.compile().succeeded());
    // The imported USPD compiles back to the fixture's bytes.
    EXPECT_EQ(readFile(store.imagePath()).toHex(' '), bytes.toHex(' '));

    const QString notImage = store.files.dir.filePath("notes.txt");
    writeFile(notImage, "not an image");
    EXPECT_EQ(runCli({"import-image", "--store", store.files.path(), notImage}, &out, &err), 1);
    // The message is the file's path followed by the decoder's own error for the same bytes.
    EXPECT_EQ(err, QStringLiteral("orvet-cli import-image: %1: %2\n")
                       .arg(notImage, decodeImage("not an image").error));
    EXPECT_EQ(out, QString());
    EXPECT_EQ(store.rows("SELECT count(*) FROM USPD"), "1");

    const QString absent = store.files.dir.filePath("absent.dat");
    EXPECT_EQ(runCli({"import-image", "--store", store.files.path(), absent}, &out, &err), 1);
    EXPECT_EQ(err, QStringLiteral("orvet-cli import-image: Файл %1 не прочитан: No such file or "
                                  "directory\n")
                       .arg(absent));
    // A device or a FIFO is never read: it would give bytes without end, or none ever.
    EXPECT_EQ(runCli({"import-image", "--store", store.files.path(), "/dev/zero"}, &out, &err), 1);
    EXPECT_EQ(err, QStringLiteral("orvet-cli import-image: Файл /dev/zero не прочитан: "
                                  "«/dev/zero» не является обычным файлом\n"));
    // The refused files added no USPD.
    EXPECT_EQ(store.rows("SELECT count(*) FROM USPD"), "1");
    // Without the image path, the command ends with the usage exit code 2.
    EXPECT_EQ(runCli({"import-image", "--store", store.files.path()}, &out, &err), 2);
}

}  // namespace
}  // namespace orvet
