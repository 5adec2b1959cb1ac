// orvet-cli import-image: "Открыть файл конфигурации…" of the main window, on a store.
#include <QDir>
#include <cstdio>

#include "command.h"
#include "command_line.h"
#include "editing/image_import.h"
#include "store/store_error.h"
#include "store_session.h"

namespace orvet::cli {
namespace {

// StoreArguments and runOnUspd are not used here because the command must work on a store that has
// no USPD. The store path defaults to ConfigStore::kStoreFile.
int runImport(const CommandLine& args) {
    QString storePath = ConfigStore::kStoreFile;
    args.readText(QStringLiteral("store"), &storePath);
    // value(0) yields an empty path when FILE is absent, instead of failing the way at(0) would.
    const QString path = args.arguments().value(0);
    QByteArray bytes;
    // The image is read before the store is opened, so a file that cannot be read is refused with
    // status 1 and the store is never opened.
    try {
        bytes = readImageFile(path);
    } catch (const StoreError& error) {
        report("import-image", error.message());
        return 1;
    }
    try {
        StoreSession session("import-image");
        // If the store cannot be opened, the status is 1.
        if (!session.openStore(storePath))
            return 1;
        // The new USPD is named after the image file's path through importedUspdName.
        const ImportedImage imported = importImage(session.data(), bytes, importedUspdName(path));
        // Warnings go to stderr and do not change the exit status.
        for (const QString& warning : imported.warnings)
            report("import-image", QStringLiteral("warning: ") + warning);
        std::puts(QStringLiteral("USPD %1: %2")
                      .arg(imported.uspd)
                      .arg(session.data().tblUSPD.fieldByName(u"uspd_name").asString())
                      .toUtf8()
                      .constData());
        return 0;
    } catch (const StoreError& error) {
        report("import-image",
               QDir::toNativeSeparators(path) + QStringLiteral(": ") + error.message());
        return 1;
    }
}

const CommandRegistration registration({
    .name = "import-image",
    .synopsis = "[--store STORE] FILE",
    .summary = "store a configuration image as a new USPD",
    .description =
        "Reads the configuration image FILE (a config.dat) back into a new USPD named after\n"
        "the file, as \"Открыть файл конфигурации…\" does: compiling it gives the same bytes;\n"
        "module names, channel names and units are made as the editors make them. Works on\n"
        "a store without any USPD. Prints the new id_uspd and name; a file that is not an\n"
        "image is refused with the reason, nothing is stored and the exit status is 1.",
    .options =
        {
            kStoreOption,
        },
    .arguments = {{"FILE", "Configuration image to import."}},
    .run = runImport,
});

}  // namespace
}  // namespace orvet::cli
