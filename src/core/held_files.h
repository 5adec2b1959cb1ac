#pragma once

#include <QString>

namespace orvet {

// The files this process holds open through a database engine that locks them with POSIX
// record locks (a configuration store file and its companions: "-wal", "-shm", "-journal").
// Such locks belong to the process, and closing any descriptor of the file, whoever in the
// process opened it, drops every one of them: another program may then check the store
// and remove its write-ahead log under the running window, and what is saved afterwards is
// lost. Nothing but the engine may open these files; whatever opens a file the user named
// asks isHeldFile() first.

// Registers `path` and its companions and returns the name releaseFile() takes back; nests
// (each holdFile wants its releaseFile).
QString holdFile(const QString& path);
void releaseFile(const QString& heldName);

// Whether `path` names a held file or one of its companions (symbolic links and relative
// paths resolved; the file need not exist). Looks at names only: opens nothing.
bool isHeldFile(const QString& path);

// The message a refusal to open a held file gives.
QString heldFileRefusal(const QString& path);

}  // namespace orvet
