#include "core/held_files.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

namespace orvet {
namespace {

const char* const kCompanions[] = {"", "-wal", "-shm", "-journal"};

QMutex& heldMutex() {
    static QMutex mutex;
    return mutex;
}

// Held names (the canonical path of each file and of its companions) and how often each
// was held.
QHash<QString, int>& heldNames() {
    static QHash<QString, int> names;
    return names;
}

// `path` as one name per file: the canonical path when it exists, otherwise its folder's
// canonical path and its own name. stat() only: nothing is opened.
QString canonical(const QString& path) {
    const QFileInfo info(path);
    QString existing = info.canonicalFilePath();
    if (!existing.isEmpty())
        return existing;
    const QString folder = info.absoluteDir().canonicalPath();
    return folder.isEmpty() ? info.absoluteFilePath() : folder + u'/' + info.fileName();
}

}  // namespace

QString holdFile(const QString& path) {
    QString base = canonical(path);
    const QMutexLocker lock(&heldMutex());
    for (const char* companion : kCompanions)
        ++heldNames()[base + QLatin1String(companion)];
    return base;
}

void releaseFile(const QString& heldName) {
    const QString& base = heldName;
    const QMutexLocker lock(&heldMutex());
    for (const char* companion : kCompanions) {
        const auto found = heldNames().find(base + QLatin1String(companion));
        if (found != heldNames().end() && --*found <= 0)
            heldNames().erase(found);
    }
}

bool isHeldFile(const QString& path) {
    if (path.isEmpty())
        return false;
    const QString name = canonical(path);
    const QMutexLocker lock(&heldMutex());
    return heldNames().contains(name);
}

QString heldFileRefusal(const QString& path) {
    return QStringLiteral(
               "Файл «%1» — база конфигурации, открытая программой (или ее служебный "
               "файл): читать или записывать его как другой файл нельзя. Выберите "
               "другой файл.")
        .arg(QDir::toNativeSeparators(path));
}

}  // namespace orvet
