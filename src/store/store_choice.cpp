/*
 * Picks the path of the store the configurator opens at start-up, and names the program's own
 * folder for it.
 */
#include "store/store_choice.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "store/config_store.h"
#include "store/store_error.h"
#include "store/store_location.h"

namespace orvet {

QString chooseStore(const QString& setting, const QString& workingFolder,
                    const QString& ownFolder) {
    const QDir working(workingFolder);
    if (!setting.isEmpty()) {
        // A server address is returned as given; any other setting is a file path made absolute
        // against the working folder and cleaned, so "../Config.db" loses its "..".
        if (StoreLocation::parse(setting).isServer())
            return setting;
        return QDir::cleanPath(working.absoluteFilePath(setting));
    }
    QString here = QDir::cleanPath(working.absoluteFilePath(ConfigStore::kStoreFile));
    if (QFileInfo(here).isFile())
        return here;
    // mkpath also succeeds when the folder already exists, so only a failure to create it throws.
    if (!QDir().mkpath(ownFolder)) {
        throw StoreError(QStringLiteral("Не удалось создать папку для базы конфигурации «%1».")
                             .arg(QDir::toNativeSeparators(ownFolder)));
    }
    return QDir::cleanPath(QDir(ownFolder).absoluteFilePath(ConfigStore::kStoreFile));
}

QString ownStoreFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Зоремакс/ORVET-4410");
}

}  // namespace orvet
