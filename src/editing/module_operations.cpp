/*
 * Keeps the rules that depend on a module's type number, and builds module rows and their
 * identity. addModule appends a row with the settings of a new module and leaves it pending. Once
 * the type, interface or number has been set, updateModuleIdentity copies the type's channel
 * counts from tblTypeDevice, rebuilds fullname and posts the row. The two moduleFullname overloads
 * keep the store lookups apart from the text format, so the format can be used with names that are
 * already known.
 */
#include "editing/module_operations.h"

#include "store/config_store.h"

namespace orvet {
namespace {

// The six count columns that updateModuleIdentity copies under the same name from the type's
// TypeDevice row into the module row, so each name must exist in both tables.
const char16_t* const kCounts[] = {u"col_achannel",  u"col_dchannel", u"col_aochannel",
                                   u"col_dochannel", u"col_kvna",     u"col_nichannel"};

}  // namespace

bool hasPassword(int type) {
    return type == 17 || type == 19;
}

bool hasModemNumber(int type) {
    return type == 23 || type == 24;
}

// Retransmission is read only for type 0. For example, (0, 1) gives 4, (0, 0) gives 2, (7, 1)
// gives 3 and (5, 1) gives 0.
int moduleIcon(int type, int retransmission) {
    if (type == kNewModuleType)
        return retransmission == 1 ? 4 : 2;
    return type == kKbhaModuleType ? 3 : 0;
}

void addModule(Dataset& modules) {
    modules.append();
    // Only integer columns are set here; the name, the channel counts and the password keep
    // whatever the append gave them.
    const std::pair<const char16_t*, int> defaults[] = {
        {u"t_device", kNewModuleType},
        {u"id_iface_s", 0},
        {u"n_on_iface", 0},
        {u"fl_retrans", 0},
        {u"id_iface_s2", 0},
        {u"n_on_iface2", 0},
        {u"t_pool", 1000},
        {u"to_answer", 1000},
        {u"to_byte_receive", 10},
        {u"t_start", 1000},
        {u"num_mod", 0},
    };
    for (const auto& [field, value] : defaults)
        modules.fieldByName(field).setAsInteger(value);
}

// For example, ("Аналог-8", "COM1", 1) gives "Аналог-8, на COM1, №1", and an empty port name gives
// "Аналог-8, №1".
QString moduleFullname(const QString& typeName, const QString& portName, int number) {
    QString name = typeName;
    if (!portName.isEmpty())
        name += QStringLiteral(", на ") + portName;
    return name + QStringLiteral(", №") + QString::number(number);
}

QString moduleFullname(const ConfigStore& data, int type, const QVariant& iface, int number) {
    const Dataset& types = data.tblTypeDevice;
    // A type counts as known when looking up its own key returns non-null; an unknown key 12 is
    // named "Тип 12".
    const bool typeKnown = !types.lookup(u"key", type, u"key").isNull();
    const QString typeName = typeKnown ? valueAsString(types.lookup(u"key", type, u"t_device"))
                                       : QStringLiteral("Тип %1").arg(type);
    // This is a chained lookup: the interface key gives its port key, and that key gives tblPort's
    // name. When any link is missing, the port name comes out empty and the port part is left out.
    const QVariant port = data.tblSpecInterFace.lookup(u"id_iface_s", iface, u"port");
    const QString portName = valueAsString(data.tblPort.lookup(u"key", port, u"portname"));
    return moduleFullname(typeName, portName, number);
}

void updateModuleIdentity(ConfigStore& data) {
    Dataset& modules = data.tblSpecDevice;
    modules.edit();
    const int type = modules.fieldByName(u"t_device").asInteger();
    const Dataset& types = data.tblTypeDevice;
    // Everything is looked up by key, so a part the store lacks stays empty instead of
    // taking the text of whichever row a list stood on.
    const bool typeKnown = !types.lookup(u"key", type, u"key").isNull();
    // For an unknown type, all six counts become 0, so the module offers no channels.
    for (const char16_t* count : kCounts) {
        modules.fieldByName(count).setAsInteger(
            typeKnown ? valueAsInteger(types.lookup(u"key", type, count)) : 0);
    }
    modules.fieldByName(u"fullname")
        .setAsString(moduleFullname(data, type, modules.fieldByName(u"id_iface_s").value(),
                                    modules.fieldByName(u"n_on_iface").asInteger()));
    // Retransmission exists only for type 0: a module of another type does not keep it.
    if (type != kNewModuleType)
        modules.fieldByName(u"fl_retrans").setAsInteger(0);
    modules.post();
}

}  // namespace orvet
