// orvet-cli clone-uspd: "Клонировать УСПД" of the USPD selection, on a store.
#include <cstdio>

#include "command.h"
#include "command_line.h"
#include "editing/uspd_clone.h"
#include "store_session.h"

namespace orvet::cli {
namespace {

// Unlike the other commands, this one requires --uspd. The USPD to copy is named explicitly rather
// than taken as a default.
int runClone(const CommandLine& args) {
    StoreArguments store;
    if (!store.parse(args))
        return 2;
    if (!store.uspd) {
        args.refuse(QStringLiteral("укажите --uspd ID клонируемого УСПД"));
        return 2;
    }
    QString name;
    // Without --name, the name stays empty and is passed on to cloneUspd as it is.
    args.readText(QStringLiteral("name"), &name);
    return runOnUspd("clone-uspd", store, StoreAccess::ReadWrite, [&](StoreSession& session) {
        ConfigStore& data = session.data();
        // The copy is written through the connection, and its new id_uspd is returned.
        const int clone = cloneUspd(data.connection, int(*store.uspd), name);
        // The USPD dataset is closed and reopened to read the table again, so that the row
        // cloneUspd just stored can be located and its name read.
        data.tblUSPD.close();
        data.tblUSPD.open();
        // Locating makes the clone the current row, which is the row fieldByName reads below.
        data.tblUSPD.locate(u"id_uspd", clone);
        std::puts(QStringLiteral("USPD %1: %2")
                      .arg(clone)
                      .arg(data.tblUSPD.fieldByName(u"uspd_name").asString())
                      .toUtf8()
                      .constData());
        return 0;
    });
}

const CommandRegistration registration({
    .name = "clone-uspd",
    .synopsis = "[--store STORE] --uspd ID [--name TEXT]",
    .summary = "store a copy of a USPD with all its rows",
    .description =
        "Stores a new USPD with a copy of every row of USPD ID (interfaces, modules, channels,\n"
        "flags, archives, callback phones), its references pointing at the copies, as\n"
        "\"Клонировать УСПД\" does. It is named TEXT, or the original's name followed by\n"
        "\" (копия)\". Prints the new id_uspd and name; on failure nothing is stored and the\n"
        "exit status is 1.",
    .options =
        {
            kStoreOption,
            {"uspd", "id_uspd of the USPD to clone.", "ID"},
            {"name", "Name of the clone (at most 50 characters).", "TEXT"},
        },
    .run = runClone,
});

}  // namespace
}  // namespace orvet::cli
