/*
 * Tests the store-level editing operations addInterface, addModule and updateModuleIdentity with
 * no window involved. The fixture adds one USPD, opens the store's datasets and refreshes the
 * module lists. Helpers then build interfaces and pending modules directly in the datasets. Each
 * test checks either the dataset's current fields or the rows actually stored, read back through
 * SQL. Together the tests pin down the defaults of new rows, that updateModuleIdentity names,
 * counts and posts a module, and that counts are copied from TypeDevice at each call while
 * existing channels stay.
 */
#include <gtest/gtest.h>

#include "editing/interface_operations.h"
#include "editing/module_operations.h"
#include "support/store_rig.h"
#include "support/store_test_support.h"

namespace orvet {
namespace {

using testing::execSql;
using testing::queryValue;

class EditorOperations : public ::testing::Test {
protected:
    // The USPD's id is kept in uspd, which expectStored uses to pick rows. The datasets are opened
    // and the module lists refreshed before any test body runs.
    EditorOperations() {
        uspd = rig.addUspd(QStringLiteral("Котельная"));
        data.openDatasets();
        data.refreshModuleLists();
    }

    // A stored interface on port code `port`; returns its id_iface_s.
    int storedInterface(int port) {
        // Sets only the port on the new line, posts it, and reads back the id the store gave it.
        // The dataset stays on that row.
        Dataset& ifaces = data.tblSpecInterFace;
        addInterface(ifaces);
        ifaces.fieldByName(u"port").setAsInteger(port);
        ifaces.post();
        return ifaces.fieldByName(u"id_iface_s").asInteger();
    }
    // A new module of `type` on interface `iface` with number `number`, still pending.
    void newModule(int type, int iface, int number) {
        // Leaves the module in Insert state, so nothing is stored until a post; in these tests
        // that post is updateModuleIdentity.
        Dataset& modules = data.tblSpecDevice;
        addModule(modules);
        modules.fieldByName(u"t_device").setAsInteger(type);
        modules.fieldByName(u"id_iface_s").setAsInteger(iface);
        modules.fieldByName(u"n_on_iface").setAsInteger(number);
    }
    QString fullname() { return data.tblSpecDevice.fieldByName(u"fullname").asString(); }
    QVariant stored(const QString& sql) { return queryValue(data.connection, sql); }
    // Compares the fields of the current USPD's only row of `table` (empty: no value).
    void expectStored(const QString& table,
                      std::initializer_list<std::pair<const char*, QVariant>> expected) {
        // Selects by id_uspd alone, so each query reads the single row the fixture's USPD has in
        // that table.
        const QString row = QStringLiteral(" from %1 where id_uspd=%2").arg(table).arg(uspd);
        for (const auto& [field, value] : expected) {
            const QVariant actual = stored(QStringLiteral("select ") + field + row);
            // Nullness is compared first; an empty QVariant in `expected` means the column must be
            // NULL.
            EXPECT_EQ(actual.isNull(), value.isNull()) << field;
            if (!value.isNull()) {
                // Values are compared as doubles so integers and fractional settings share one
                // rule: stop bits stored as 1 match 1.0.
                EXPECT_EQ(actual.toDouble(), value.toDouble()) << field;
            }
        }
    }

    // rig must be declared before data, because members are initialised in declaration order and
    // data binds to rig.data.
    testing::StoreRig rig;
    ConfigStore& data = *rig.data;
    int uspd = 0;
};

TEST_F(EditorOperations, NewInterfaceHasTheSettingsOfANewLineAndStaysPending) {
    Dataset& ifaces = data.tblSpecInterFace;
    addInterface(ifaces);
    // Before the post the new line is pending: the dataset is in Insert and counts no records yet.
    EXPECT_EQ(ifaces.state(), Dataset::State::Insert);
    EXPECT_EQ(ifaces.recordCount(), 0);
    ifaces.post();
    expectStored("SpecInterFace", {{"t_iface", 0},
                                   {"port", 0},
                                   {"baud", 0},
                                   {"DTR_enable", 0},
                                   {"parity", 0},
                                   {"data", 8},
                                   {"stop", 1.0},
                                   {"initstring", {}},
                                   {"id_iface", {}},
                                   {"col_device", {}},
                                   {"state_iface", {}}});
}

TEST_F(EditorOperations, NewModuleHasTheSettingsOfANewModuleAndStaysPending) {
    Dataset& modules = data.tblSpecDevice;
    addModule(modules);
    EXPECT_EQ(modules.state(), Dataset::State::Insert);
    // A pending module is not yet offered in the analog-input module list.
    EXPECT_EQ(data.DADevice.recordCount(), 0);
    modules.post();
    expectStored("SpecDevice", {{"t_device", 0},
                                {"id_iface_s", 0},
                                {"n_on_iface", 0},
                                {"fl_retrans", 0},
                                {"id_iface_s2", 0},
                                {"n_on_iface2", 0},
                                {"t_pool", 1000},
                                {"to_answer", 1000},
                                {"to_byte_receive", 10},
                                {"t_start", 1000},
                                {"num_mod", 0},
                                {"fullname", {}},
                                {"password", {}},
                                {"col_achannel", {}},
                                {"col_nichannel", {}},
                                {"id_device_p", {}}});
}

TEST_F(EditorOperations, IdentityUpdateNamesCountsAndPostsTheModule) {
    const int com2 = storedInterface(2);
    // Type 6 on the COM2 interface with number 3; the name checked below is built from the type's
    // name, the port name and the number.
    newModule(6, com2, 3);
    updateModuleIdentity(data);

    Dataset& modules = data.tblSpecDevice;
    // Browse here shows that updateModuleIdentity posted the module itself.
    EXPECT_EQ(modules.state(), Dataset::State::Browse);
    EXPECT_EQ(fullname(), QStringLiteral("Смешанный, на COM2, №3"));
    const QString row = QStringLiteral(" from SpecDevice where id_device=%1")
                            .arg(modules.fieldByName(u"id_device").asInteger());
    EXPECT_EQ(stored("select fullname" + row).toString(), QStringLiteral("Смешанный, на COM2, №3"));
    // The expected channel counts come from the type's row in TypeDevice, copied into the module
    // at the update.
    const std::pair<const char*, int> counts[] = {
        {"col_achannel", 4},  {"col_dchannel", 4}, {"col_aochannel", 2},
        {"col_dochannel", 2}, {"col_kvna", 0},     {"col_nichannel", 0},
    };
    for (const auto& [field, count] : counts)
        EXPECT_EQ(stored(QStringLiteral("select ") + field + row).toInt(), count) << field;
    // The post refreshed the module lists: the type has analog inputs but no KBHA channels.
    EXPECT_EQ(data.DADevice.recordCount(), 1);
    EXPECT_EQ(data.DKBHADevice.recordCount(), 0);
}

// Type 1 starts with 8 analog inputs. One channel row is then written straight into the store, and
// the type row is changed to 12 and re-read.
TEST_F(EditorOperations, CountsFollowTheTypeAtEveryUpdateAndChannelsStay) {
    newModule(1, storedInterface(1), 1);
    updateModuleIdentity(data);
    Dataset& modules = data.tblSpecDevice;
    const int module = modules.fieldByName(u"id_device").asInteger();
    execSql(data.connection,
            QStringLiteral("insert into SpecAChannel (id_uspd, id_device, t_device) values (%1, "
                           "%2, 1)")
                .arg(uspd)
                .arg(module));
    execSql(data.connection, "update TypeDevice set col_achannel=12 where key=1");
    data.tblTypeDevice.close();
    data.tblTypeDevice.open();

    // The module still holds 8: counts are copied at an update, not looked up live from the type.
    EXPECT_EQ(modules.fieldByName(u"col_achannel").asInteger(), 8);
    updateModuleIdentity(data);
    // After the next update the count is 12, yet the single channel row is still there: updating
    // counts adds and removes no channels.
    EXPECT_EQ(modules.fieldByName(u"col_achannel").asInteger(), 12);
    EXPECT_EQ(
        stored(QStringLiteral("select count(*) from SpecAChannel where id_device=%1").arg(module))
            .toInt(),
        1);
}

// What is not known is left out of the name, and nothing is taken from another row: each
// case starts from a module fully named on COM2.
TEST_F(EditorOperations, NameIsBuiltFromWhatIsKnown) {
    // Three interfaces are stored on ports 2, 0 and 5. The test relies on last() landing on the
    // port-5 row, so `deleted` ends up an id that no interface row has.
    const int com2 = storedInterface(2);
    const int noPortName = storedInterface(0);
    const int deleted = storedInterface(5);
    data.tblSpecInterFace.last();
    data.tblSpecInterFace.remove();

    const struct {
        const char* what;
        int type;
        int iface;
        const char* name;
        int analogInputs;
    } cases[] = {
        {"known type and port", 1, com2, "Аналог-8, на COM2, №3", 8},
        {"no interface", 1, 0, "Аналог-8, №3", 8},
        {"deleted interface", 1, deleted, "Аналог-8, №3", 8},
        {"port the store does not name", 1, noPortName, "Аналог-8, №3", 8},
        {"type the store does not hold", 42, com2, "Тип 42, на COM2, №3", 0},
        {"neither", 42, deleted, "Тип 42, №3", 0},
    };
    Dataset& modules = data.tblSpecDevice;
    // Every case first names a module of type 7 on COM2, number 9, with 4 KBHA channels. A case
    // that leaves something out of the name, or reports 0 counts, therefore proves nothing was
    // carried over from the earlier state.
    for (const auto& c : cases) {
        newModule(7, com2, 9);
        updateModuleIdentity(data);
        ASSERT_EQ(fullname(), QStringLiteral("КВНА-4, на COM2, №9"));
        ASSERT_EQ(modules.fieldByName(u"col_kvna").asInteger(), 4);

        modules.edit();
        modules.fieldByName(u"t_device").setAsInteger(c.type);
        modules.fieldByName(u"id_iface_s").setAsInteger(c.iface);
        modules.fieldByName(u"n_on_iface").setAsInteger(3);
        updateModuleIdentity(data);
        EXPECT_EQ(fullname(), QString::fromUtf8(c.name)) << c.what;
        EXPECT_EQ(modules.fieldByName(u"col_achannel").asInteger(), c.analogInputs) << c.what;
        EXPECT_EQ(modules.fieldByName(u"col_kvna").asInteger(), 0) << c.what;
        EXPECT_EQ(modules.state(), Dataset::State::Browse) << c.what;
    }
}

}  // namespace
}  // namespace orvet
