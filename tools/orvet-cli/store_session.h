#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "command.h"
#include "printed_messages.h"
#include "store/config_store.h"

namespace orvet::cli {

class CommandLine;

// The options of the store commands, as their registrations list them.
inline const OptionEntry kStoreOption{
    "store", "Configuration store: a file (default ./Config.db) or a postgresql:// URL.", "STORE"};
inline const OptionEntry kUspdOption{"uspd", "id_uspd of the USPD (default the smallest).", "ID"};

// The store options every store command reads: --store PATH|URL (default ./Config.db) and
// --uspd ID (default the USPD with the smallest id_uspd).
struct StoreArguments {
    QString store = ConfigStore::kStoreFile;
    std::optional<qint64> uspd;

    // Reads the options; false (with the reason reported) when they are not usable.
    bool parse(const CommandLine& args);
};

// A command's configuration store and the boxes its work is told in, with one USPD open as opening
// it in the program does. Boxes are printed as "orvet-cli COMMAND: ...".
class StoreSession {
public:
    // `access`: StoreAccess::ReadOnly for commands that only read the store.
    explicit StoreSession(const char* command, StoreAccess access = StoreAccess::ReadWrite);

    // Opens the store (an existing file only: a missing one is not created here) and makes
    // the USPD current; false, with the reason reported, when that is not possible. Throws
    // StoreError when the store cannot be used.
    bool open(const StoreArguments& arguments);
    // Opens the store at `location` (an existing file only, or a server address) with no
    // USPD chosen; false, with the reason reported, when there is no such file. Throws
    // StoreError like open().
    bool openStore(const QString& location);
    ConfigStore& data() { return *data_; }
    PrintedMessages& messages() { return messages_; }

private:
    bool openUspd(std::optional<qint64> wanted);

    const char* command_;
    StoreAccess access_;
    PrintedMessages messages_;
    std::optional<ConfigStore> data_;
};

// Opens the store and the USPD that `arguments` name for `command` with `access`, and returns
// what `work` returns on the session. A store or USPD that cannot be opened, or a StoreError
// that ends the work, is reported as "orvet-cli COMMAND: ..." and returns `failure`.
int runOnUspd(const char* command, const StoreArguments& arguments, StoreAccess access,
              const std::function<int(StoreSession&)>& work, int failure = 1);

}  // namespace orvet::cli
