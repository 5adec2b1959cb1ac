// orvet-cli report: the commissioning report of a USPD, as "Отчёт о конфигурации…" writes it.
#include <QDir>
#include <cstdio>

#include "command.h"
#include "command_line.h"
#include "core/settings.h"
#include "link/link_settings.h"
#include "report/config_report.h"
#include "store_session.h"

namespace orvet::cli {
namespace {

// --output is read before the store options are parsed. A missing --output is refused with status
// 2, even though readText does not fail.
int run(const CommandLine& args) {
    StoreArguments store;
    QString output;
    args.readText(QStringLiteral("output"), &output);
    if (!store.parse(args))
        return 2;
    if (output.isEmpty()) {
        args.refuse(QStringLiteral("укажите файл отчёта: --output FILE.odt|FILE.pdf|FILE.html"));
        return 2;
    }
    // The format is chosen by the output's extension; a path such as "out.txt" yields no format
    // and is refused with status 2.
    const std::optional<ReportFormat> format = reportFormatFor(output);
    if (!format) {
        args.refuse(QStringLiteral("файл отчёта «%1»: формат не известен, допустимы .odt, .pdf "
                                   "и .html")
                        .arg(QDir::toNativeSeparators(output)));
        return 2;
    }
    // Invalid link settings give status 1, not 2. Here they come only from the user's settings and
    // never from an argument of this command.
    const LinkSettings link = LinkSettings::load(Settings::forUser());
    if (const QString reason = link.validate(); !reason.isEmpty()) {
        report("report", reason);
        return 1;
    }
    return runOnUspd("report", store, StoreAccess::ReadOnly, [&](StoreSession& session) {
        // The report is built from the session's store with the validated packet length, then
        // written in the chosen format to the output path.
        const ReportWriteResult written =
            writeReport(configurationReport(session.data(), link.PakLen), *format, output);
        // If writing fails, the failure text goes to stderr and the status is 1.
        if (!written.written()) {
            report("report", written.failure);
            return 1;
        }
        // The written file's name is printed only after success.
        std::puts(QDir::toNativeSeparators(output).toUtf8().constData());
        return 0;
    });
}

// The report registration. The "report" name is also what main.cpp checks before any parsing to
// decide whether to create a GUI application.
const CommandRegistration registration({
    .name = "report",
    .synopsis = "[--store STORE] [--uspd ID] --output FILE.odt|FILE.pdf|FILE.html",
    .summary = "write the configuration report of a USPD",
    .description =
        "Writes the USPD's configuration report: its name and enterprise, settings,\n"
        "interfaces, modules, channels, archive depths, callback phones, the size and\n"
        "CRC-16 of its image and the findings of \"Проверить конфигурацию\". The format\n"
        "follows the extension of FILE: .odt (opens in Word), .pdf or .html. The image is\n"
        "compiled into a temporary file, which renumbers the store as writing into the\n"
        "USPD does. Prints the file's name; exit status 0 once written, 1 when the store,\n"
        "the USPD or the file fails, 2 for unusable arguments.",
    .options =
        {
            kStoreOption,
            kUspdOption,
            {"output", "Report to write: FILE.odt, FILE.pdf or FILE.html.", "FILE"},
        },
    .run = run,
});

}  // namespace
}  // namespace orvet::cli
