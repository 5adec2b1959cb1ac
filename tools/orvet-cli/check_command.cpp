// orvet-cli check: "Проверить конфигурацию" on a store, with the check the window runs.
#include <cstdio>

#include "command.h"
#include "command_line.h"
#include "core/settings.h"
#include "editing/config_check.h"
#include "link/link_settings.h"
#include "store_session.h"

namespace orvet::cli {
namespace {

// --paklen is optional. When it is absent, the packet length comes from the user's link settings.
int run(const CommandLine& args) {
    StoreArguments store;
    std::optional<int> pakLen;
    // readNumber returns false only for a value that is not a number; an absent option leaves
    // pakLen empty.
    if (!store.parse(args) || !args.readNumber(QStringLiteral("paklen"), &pakLen))
        return 2;
    LinkSettings link = LinkSettings::load(Settings::forUser());
    // The override is applied before validate, so an out-of-range --paklen is refused here with
    // status 2 rather than failing the check later.
    if (pakLen)
        link.PakLen = *pakLen;
    if (const QString reason = link.validate(); !reason.isEmpty()) {
        args.refuse(reason);
        return 2;
    }
    return runOnUspd(
        "check", store, StoreAccess::ReadOnly,
        [&](StoreSession& session) {
            // The same packet length that was validated above is passed to the check.
            const QList<Finding> findings = checkConfiguration(session.data(), link.PakLen);
            // Each finding is printed as one UTF-8 line on stdout.
            for (const Finding& finding : findings)
                std::puts(finding.text().toUtf8().constData());
            // Only errors set status 1; a USPD with warnings alone still exits 0.
            return hasErrors(findings) ? 1 : 0;
        },
        2);
}

const CommandRegistration registration({
    .name = "check",
    .synopsis = "[--store STORE] [--uspd ID] [--paklen N]",
    .summary = "list the mistakes in a USPD's configuration",
    .description =
        "Looks over the USPD as \"Проверить конфигурацию\" does and prints one finding a\n"
        "line: its severity (ошибка / предупреждение), the interface, module or channel it\n"
        "concerns, what is wrong and what to do. Changes nothing beyond opening the USPD\n"
        "(which gives it its Headline and archive rows when missing). Exit status 0\n"
        "without errors (warnings allowed), 1 with errors, 2 when the check could not run.",
    .options =
        {
            kStoreOption,
            kUspdOption,
            {"paklen", "Image bytes per upload block (default from the settings).", "N"},
        },
    .run = run,
});

}  // namespace
}  // namespace orvet::cli
