// orvet-cli export: the export window's preview and apply on a store, with the code the
// window runs.
#include <cstdio>

#include "command.h"
#include "command_line.h"
#include "export/dispatch_database.h"
#include "export/export_plan.h"
#include "store_session.h"

namespace orvet::cli {
namespace {

// --target is read as a number, and a non-numeric value returns 2. The store options are parsed
// first.
int runExport(const CommandLine& args) {
    StoreArguments store;
    std::optional<int> target;
    if (!store.parse(args) || !args.readNumber(QStringLiteral("target"), &target))
        return 2;
    const QString connectString = args.value(QStringLiteral("connect"));
    // Both --connect and --target are required. An empty connection string counts as absent.
    if (connectString.isEmpty() || !target) {
        args.refuse(QStringLiteral("укажите --connect СТРОКА и --target ID_USPD"));
        return 2;
    }
    // The store is opened read-write because building the preview compresses each channel kind,
    // which changes the store even with --preview-only.
    return runOnUspd("export", store, StoreAccess::ReadWrite, [&](StoreSession& session) {
        DispatchDatabase dispatch;
        dispatch.connectTo(connectString);
        // If the dispatch database has no usable row for the target, the error is reported, the
        // status is 1, and no preview is built.
        if (!dispatch.locateTarget(*target)) {
            report("export", QStringLiteral("в базе данных диспетчеризации нет УСПД с ID_USPD %1 "
                                            "(или он в горячем резерве)")
                                 .arg(*target));
            return 1;
        }
        // The preview is built into the session's store first, and previewLines then reads it back
        // from there. The order matters because previewLines has nothing to read before
        // buildPreview runs.
        buildPreview(session.data(), dispatch, *target);
        const QStringList plan = previewLines(session.data());
        for (const QString& line : plan)
            std::puts(line.toUtf8().constData());
        // With --preview-only, the command stops after printing and before applyPreview, so
        // nothing is written to the dispatch database.
        if (args.isSet(QStringLiteral("preview-only")))
            return 0;
        // The preview built above is applied to the same target row.
        applyPreview(session.data(), dispatch, *target);
        std::puts(QStringLiteral("Экспорт в БД (ADO) завершен").toUtf8().constData());
        return 0;
    });
}

const CommandRegistration registration({
    .name = "export",
    .synopsis =
        "--connect ODBC-STRING --target ID_USPD [--store STORE] [--uspd ID] [--preview-only]",
    .summary = "send a USPD's channel list into the dispatch database",
    .description =
        "Builds the export preview of a USPD for the dispatch database's USD row ID_USPD\n"
        "(each channel kind is compressed first, which changes the store), prints it one\n"
        "row a line (action, letter, number, name) and applies it in one transaction\n"
        "unless --preview-only is given. On failure the database's message is printed,\n"
        "Channels stays as it was and the exit status is 1.",
    .options =
        {
            {"connect",
             "ODBC connection string, e.g. DRIVER=SQLite3;Database=/path/dispatch.db or\n"
             "DRIVER={PostgreSQL Unicode};Server=HOST;Port=5432;Database=DB;Uid=U;Pwd=P.",
             "ODBC-STRING"},
            {"target", "ID_USPD of the dispatch database's USD row.", "ID_USPD"},
            kStoreOption,
            kUspdOption,
            {"preview-only", "Print the plan and write nothing into the dispatch database."},
        },
    .run = runExport,
});

}  // namespace
}  // namespace orvet::cli
