// orvet-cli channels export|import: one channel kind of a USPD to and from a CSV file.
#include <cstdio>

#include "command.h"
#include "command_line.h"
#include "core/file_writes.h"
#include "editing/channel_csv.h"
#include "store/channel_kinds.h"
#include "store_session.h"

namespace orvet::cli {
namespace {

// Finds the channel kind whose letter equals the given text by a linear pass over kChannelKinds.
// The comparison is exact and case-sensitive, so "g" or "GC" match nothing. An unset or unknown
// letter gives nullptr, which runChannels refuses with status 2.
const ChannelKind* kindOfLetter(const QString& letter) {
    for (const ChannelKind* kind : kChannelKinds) {
        if (letter == QLatin1String(kind->letter))
            return kind;
    }
    return nullptr;
}

// Writes the CSV bytes in one call. writeWholeFile returns an empty reason on success, which gives
// status 0. Any other reason is reported under the command's name and gives status 1.
int exportTo(const QString& path, const QByteArray& csv) {
    if (const QString reason = writeWholeFile(path, csv); !reason.isEmpty()) {
        report("channels", QStringLiteral("файл %1 не записан: %2").arg(path, reason));
        return 1;
    }
    return 0;
}

// Every argument check happens before any store is opened, and each failing check returns 2. The
// order is the store options, the action, the kind, and then the append/replace pair. Once the
// arguments pass, the status is whatever runOnUspd returns from the lambda.
int runChannels(const CommandLine& args) {
    StoreArguments store;
    if (!store.parse(args))
        return 2;
    // ACTION and FILE are read by position before the action is validated; QStringList::at needs
    // both positions to be present.
    const QString action = args.arguments().at(0);
    const QString path = args.arguments().at(1);
    // The kind is looked up here but only refused after the action check, so a bad action is
    // reported first.
    const ChannelKind* kind = kindOfLetter(args.value(QStringLiteral("kind")));
    if (action != QLatin1String("export") && action != QLatin1String("import")) {
        args.refuse(QStringLiteral("действие %1 не предусмотрено: export или import").arg(action));
        return 2;
    }
    if (!kind) {
        args.refuse(QStringLiteral("укажите --kind одной буквой: G, C, K, E, R, L или B"));
        return 2;
    }
    // The two import flags are read even for export. They are checked for conflict in both cases
    // but only matter for import.
    const bool append = args.isSet(QStringLiteral("append"));
    const bool replace = args.isSet(QStringLiteral("replace"));
    if (append && replace) {
        args.refuse(QStringLiteral("укажите что-то одно: --append или --replace"));
        return 2;
    }
    // Neither flag selects Update, --append selects Append and --replace selects Replace. Giving
    // both flags was refused just above.
    const CsvImportMode mode = append    ? CsvImportMode::Append
                               : replace ? CsvImportMode::Replace
                                         : CsvImportMode::Update;
    // Export opens the store read-only. Import needs read-write because it changes the kind's
    // channels.
    const bool exporting = action == QLatin1String("export");
    return runOnUspd(
        "channels", store, exporting ? StoreAccess::ReadOnly : StoreAccess::ReadWrite,
        [&](StoreSession& session) {
            ConfigStore& data = session.data();
            // Both export and import work on the USPD that runOnUspd made current, identified by
            // its id.
            const int uspd = data.currentUspd();
            if (exporting)
                return exportTo(path, exportChannelsCsv(data.connection, *kind, uspd));
            // The whole file is read and handed over with the mode. The returned plan carries the
            // encoding the file was read as and the counts of updated, added and deleted channels,
            // which are printed to stdout.
            const CsvImportPlan done =
                importChannelsCsv(data.connection, *kind, uspd, readCsvFile(path), mode);
            std::printf("read as %s\nupdated %d, added %d, deleted %d channels\n",
                        qPrintable(done.encoding), done.updated, done.added, done.deleted);
            return 0;
        });
}

// A file-scope object, so it is built during static initialization. Its constructor, defined in
// main.cpp, appends this command to the registry and keeps the registry sorted by name for the
// usage text and for dispatch.
const CommandRegistration registration({
    .name = "channels",
    .synopsis =
        "export|import --kind G|C|K|E|R|L|B [--store STORE] [--uspd ID] [--append|--replace] FILE",
    .summary = "write one channel kind of a USPD to a CSV file, or update it from one",
    .description =
        "export writes the USPD's channels of a kind to FILE: UTF-8 with a byte order mark, a\n"
        "header of the table's column names, fields separated by ';', RFC 4180 quoting,\n"
        "decimal comma, an apostrophe before a text a spreadsheet would take for a formula.\n"
        "import reads FILE as UTF-8, else as Windows-1251, and in one transaction updates the\n"
        "channels whose numbers the file gives and adds its other lines (--append adds every\n"
        "line; --replace deletes the kind's channels first); it prints how the file was read\n"
        "and how many channels were updated, added and deleted. A file with a line a channel\n"
        "cannot take (unknown column, a value the column cannot hold, a module the USPD does\n"
        "not have) is refused whole, naming each line and column, exit status 1; so is a file\n"
        "without channels, unless --replace is given.",
    .options =
        {
            {"kind", "Channel kind letter: G, C, K, E, R, L or B.", "LETTER"},
            kStoreOption,
            kUspdOption,
            {"append", "import: add every line as a new channel."},
            {"replace", "import: delete the kind's channels, then add the file's."},
        },
    .arguments = {{"ACTION", "export or import."}, {"FILE", "The CSV file."}},
    .run = runChannels,
});

}  // namespace
}  // namespace orvet::cli
