#pragma once

#include <QString>

namespace orvet {

// The store the configurator opens when it starts, as ConfigStore takes it: a file's
// absolute path or a server address. It is `setting` (the settings value "Store") when that is
// not empty, a file relative to `workingFolder` or a server address; else Config.db in
// `workingFolder` when that folder holds one, as a start from a terminal in a project's folder
// finds it; else Config.db in `ownFolder`, the program's own folder, which is created here when
// missing: a start from the desktop's menu, in the home folder, works there. Throws StoreError
// when the setting is a server address that cannot be used (see StoreLocation::parse) or the
// own folder cannot be created.
QString chooseStore(const QString& setting, const QString& workingFolder, const QString& ownFolder);

// The program's own folder for its store: "Зоремакс/ORVET-4410" under the user's data folder
// ($XDG_DATA_HOME, by default ~/.local/share), named as the settings are.
QString ownStoreFolder();

}  // namespace orvet
