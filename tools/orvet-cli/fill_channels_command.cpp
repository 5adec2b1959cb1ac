// orvet-cli fill-channels and copy-module: the module editor's bulk commands on a store, with
// the code the window runs.
#include <algorithm>
#include <cstdio>

#include "command.h"
#include "command_line.h"
#include "editing/channel_fill.h"
#include "store_session.h"

namespace orvet::cli {
namespace {

// Reads --module; false (with the reason reported) when it is not a number.
bool readModule(const CommandLine& args, std::optional<int>* module) {
    // Returns false only for a non-numeric --module. An absent option leaves module empty.
    return args.readNumber(QStringLiteral("module"), module);
}

// Makes the module `id` of the open USPD current; false (reported) when it has none such.
bool locateModule(const char* command, ConfigStore& data, int id) {
    // Locating the module makes it the current row of tblSpecDevice. fillModuleChannels and
    // copyModule take no id, so they act on the row found here.
    if (data.tblSpecDevice.locate(u"id_device", id))
        return true;
    // An id that does not belong to a module of the open USPD is reported under the given
    // command's name.
    report(command, QStringLiteral("у УСПД нет модуля с id_device %1").arg(id));
    return false;
}

// Writes one UTF-8 line to stdout.
void print(const QString& line) {
    std::puts(line.toUtf8().constData());
}

int runFill(const CommandLine& args) {
    StoreArguments store;
    std::optional<int> module;
    if (!store.parse(args) || !readModule(args, &module))
        return 2;
    const bool all = args.isSet(QStringLiteral("all"));
    // Exactly one of --module and --all must be given. With "--all --module 5" the test is true ==
    // true, and with neither option it is false == false; both cases are refused.
    if (all == module.has_value()) {
        args.refuse(QStringLiteral("укажите либо --module ID, либо --all"));
        return 2;
    }
    return runOnUspd("fill-channels", store, StoreAccess::ReadWrite, [&](StoreSession& session) {
        // The module is located only when --module was given. With --all, no row needs to be
        // current.
        if (module && !locateModule("fill-channels", session.data(), *module))
            return 1;
        BulkProgress progress;
        // Both paths return the numbers of the created channels and a report text.
        const FillResult result = all ? fillAllModules(session.data(), progress)
                                      : fillModuleChannels(session.data(), progress);
        // The count is printed, then the channel numbers joined by single spaces. An empty list
        // leaves "created 0 channels: ".
        print(QStringLiteral("created %1 channels: %2")
                  .arg(result.created.size())
                  .arg(result.created.join(u' ')));
        print(result.report);
        return 0;
    });
}

int runCopy(const CommandLine& args) {
    StoreArguments store;
    std::optional<int> module;
    std::optional<int> count;
    if (!store.parse(args) || !readModule(args, &module) ||
        !args.readNumber(QStringLiteral("count"), &count))
        return 2;
    // Both --module and --count are required; a missing one is refused with status 2.
    if (!module || !count) {
        args.refuse(QStringLiteral("укажите --module ID и --count N"));
        return 2;
    }
    // A count not found in kCopyCounts is refused with status 2 before the store is opened.
    if (std::find(std::begin(kCopyCounts), std::end(kCopyCounts), *count) ==
        std::end(kCopyCounts)) {
        args.refuse(QStringLiteral("число копий %1 не предусмотрено: допустимы 1, 5, 10, 50 и 100")
                        .arg(*count));
        return 2;
    }
    return runOnUspd("copy-module", store, StoreAccess::ReadWrite, [&](StoreSession& session) {
        // The module must be located first, because copyModule copies the current row of
        // tblSpecDevice.
        if (!locateModule("copy-module", session.data(), *module))
            return 1;
        ConfigStore& data = session.data();
        BulkProgress progress;
        // Returns the id_device of each copy.
        const QList<int> copies = copyModule(data, *count, progress);
        Dataset& modules = data.tblSpecDevice;
        // Each copy is located to read its name and interface number, which moves the current
        // module row. After the loop, the current row is the last copy.
        for (int copy : copies) {
            modules.locate(u"id_device", copy);
            print(QStringLiteral("module %1: %2, n_on_iface %3")
                      .arg(copy)
                      .arg(modules.fieldByName(u"fullname").asString())
                      .arg(modules.fieldByName(u"n_on_iface").asInteger()));
        }
        return 0;
    });
}

// The fill-channels registration, built and sorted into the registry at static initialization like
// every other registration.
const CommandRegistration fillRegistration({
    .name = "fill-channels",
    .synopsis = "[--store STORE] [--uspd ID] (--module ID | --all)",
    .summary = "create every channel of a module, or of all modules, from their templates",
    .description =
        "Creates every channel of one module (or of every module whose type is not 0) as\n"
        "\"Добавить все каналы УСО\" does: the channel editors' values and numbering, names\n"
        "and units from the module type's templates. Prints the new channels' numbers and\n"
        "the report; on failure nothing is stored and the exit status is 1.",
    .options =
        {
            kStoreOption,
            kUspdOption,
            {"module", "id_device of the module to fill.", "ID"},
            {"all", "Fill every module of the USPD."},
        },
    .run = runFill,
});

// The copy-module registration. --count accepts only the values checked against kCopyCounts in
// runCopy.
const CommandRegistration copyRegistration({
    .name = "copy-module",
    .synopsis = "[--store STORE] [--uspd ID] --module ID --count N",
    .summary = "append copies of a module, numbered on along its interface",
    .description =
        "Appends N copies (1, 5, 10, 50 or 100) of a module as \"Копировать\" does: its\n"
        "settings and interfaces as they are; each copy takes the next number after the\n"
        "module's that no module of the interface holds, and the name the module editor\n"
        "gives that type, port and number; no channels. Prints one line per copy; on\n"
        "failure nothing is stored and the exit status is 1.",
    .options =
        {
            kStoreOption,
            kUspdOption,
            {"module", "id_device of the module to copy.", "ID"},
            {"count", "Number of copies: 1, 5, 10, 50 or 100.", "N"},
        },
    .run = runCopy,
});

}  // namespace
}  // namespace orvet::cli
