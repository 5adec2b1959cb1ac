/*
 * Turns a command's store and USPD options into an open ConfigStore with one USPD chosen.
 * runOnUspd builds a StoreSession and calls open, which runs openStore and then openUspd. The work
 * callback gets the session only when both succeed. A StoreError thrown while opening or during
 * the work is reported under the command's name and becomes the failure code.
 */
#include "store_session.h"

#include <QDir>
#include <QFileInfo>

#include "command.h"
#include "command_line.h"
#include "core/settings.h"
#include "store/store_error.h"
#include "store/store_location.h"

namespace orvet::cli {

// The store text is taken as given. --uspd is read only when set, and a value parseDecimal rejects
// is refused and leaves uspd unset.
bool StoreArguments::parse(const CommandLine& args) {
    args.readText(QStringLiteral("store"), &store);
    if (args.isSet(QStringLiteral("uspd"))) {
        const QString value = args.value(QStringLiteral("uspd"));
        int id = 0;
        if (!parseDecimal(value, &id)) {
            args.refuse(QStringLiteral("'%1' не является номером УСПД (id_uspd)").arg(value));
            return false;
        }
        uspd = id;
    }
    return true;
}

StoreSession::StoreSession(const char* command, StoreAccess access)
    : command_(command),
      access_(access),
      messages_(QStringLiteral("orvet-cli ") + QLatin1String(command)) {
}

// The && short-circuits, so openUspd, which dereferences data_, runs only after openStore has
// emplaced it.
bool StoreSession::open(const StoreArguments& arguments) {
    return openStore(arguments.store) && openUspd(arguments.uspd);
}

bool StoreSession::openStore(const QString& location) {
    // A server location skips the file check. A path must name an existing file, so a mistyped
    // path is reported and no empty store is made.
    if (!StoreLocation::parse(location).isServer() && !QFileInfo(location).isFile()) {
        report(command_, QStringLiteral("файл базы конфигурации «%1» не найден")
                             .arg(QDir::toNativeSeparators(location)));
        return false;
    }
    data_.emplace(location, access_);
    return true;
}

bool StoreSession::openUspd(std::optional<qint64> wanted) {
    Dataset& uspds = data_->tblUSPD;
    uspds.open();
    if (!wanted) {
        // With no id given, every row is scanned for the smallest ID_USPD; the first row seeds
        // `wanted` through `!wanted`. Rows with ids 7, 3, 5 give 3.
        for (uspds.first(); !uspds.eof(); uspds.next()) {
            const qint64 id = uspds.fieldByName(u"ID_USPD").asInteger();
            if (!wanted || id < *wanted)
                wanted = id;
        }
        if (!wanted) {
            report(command_, QStringLiteral("в базе конфигурации нет ни одного УСПД"));
            return false;
        }
    }
    // The datasets and module lists are opened only once the wanted USPD has been found.
    if (!uspds.locate(u"ID_USPD", *wanted)) {
        report(command_, QStringLiteral("в базе конфигурации нет УСПД с id_uspd %1").arg(*wanted));
        return false;
    }
    data_->openDatasets();
    data_->refreshModuleLists();
    return true;
}

int runOnUspd(const char* command, const StoreArguments& arguments, StoreAccess access,
              const std::function<int(StoreSession&)>& work, int failure) {
    // The try also covers constructing and opening the session, so a StoreError from opening gets
    // the same report and code as one from the work.
    try {
        StoreSession session(command, access);
        if (!session.open(arguments))
            return failure;
        return work(session);
    } catch (const StoreError& error) {
        report(command, error.message());
        return failure;
    }
}

}  // namespace orvet::cli
