// orvet-cli compile: compiles one USPD of a configuration store into its image, with the
// compiler the upload uses (the store is renumbered as it is there).
#include <QDir>
#include <cstdio>

#include "command.h"
#include "command_line.h"
#include "image/compiler.h"
#include "store_session.h"

namespace orvet::cli {
namespace {

// The output path defaults to CompileOptions' own default image path, so omitting --output writes
// where the compiler would write by default.
struct Arguments {
    StoreArguments store;
    QString output = CompileOptions{}.imagePath;
};

// Reads the options; false (with the reason reported) when they are not usable.
bool parse(const CommandLine& args, Arguments* parsed) {
    // readText leaves the default in place when --output is absent. The store options are parsed
    // after it and decide the result.
    args.readText(QStringLiteral("output"), &parsed->output);
    return parsed->store.parse(args);
}

// Builds "PATH: SIZE bytes; NAME COUNT, NAME COUNT…". The path uses native separators, and the
// sections appear in the order forEachSection visits them in the compiled image.
QString summary(const QString& path, const CompileResult& result) {
    QStringList counts;
    forEachSection(result.image, [&](const char* name, qint64 count, const auto&) {
        counts.append(QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(count));
    });
    return QStringLiteral("%1: %2 bytes; %3")
        .arg(QDir::toNativeSeparators(path))
        .arg(result.size)
        .arg(counts.join(QStringLiteral(", ")));
}

int runCompile(const CommandLine& args) {
    Arguments parsed;
    if (!parse(args, &parsed))
        return 2;
    // The store is opened read-write because compiling renumbers it, as writing into the USPD
    // does.
    return runOnUspd("compile", parsed.store, StoreAccess::ReadWrite, [&](StoreSession& session) {
        CompileOptions options;
        options.imagePath = parsed.output;
        CompileProgress progress;
        // The compiler works on the session's store data and reports its outcome in the result
        // rather than through the progress object.
        const CompileResult result = ConfigCompiler(session.data()).compile(options, progress);
        // On failure, the compiler's notice goes through the session's message sink, and the
        // status is 1.
        if (!result.succeeded()) {
            session.messages().showNotice(result.notice());
            return 1;
        }
        // The summary is printed only after a successful compile.
        std::puts(summary(parsed.output, result).toUtf8().constData());
        return 0;
    });
}

const CommandRegistration registration({
    .name = "compile",
    .synopsis = "[--store STORE] [--uspd ID] [--output PATH]",
    .summary = "compile a USPD of the configuration store into its configuration image",
    .description = "Compiles a USPD of the configuration store into its configuration image,\n"
                   "renumbering the store as writing into the USPD does. Prints one summary line;\n"
                   "on failure prints the message, writes no image and exits with 1.",
    .options =
        {
            kStoreOption,
            kUspdOption,
            {"output", "Image to write (default ./config.dat).", "PATH"},
        },
    .run = runCompile,
});

}  // namespace
}  // namespace orvet::cli
