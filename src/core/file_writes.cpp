/*
 * Reads and writes whole files, and refuses anything but a regular file, also behind symbolic
 * links. readWholeFile checks the resolved path, opens it, compares its size with the limit and
 * then reads. WholeFile writes through QSaveFile to the resolved target: open() refuses
 * non-regular targets, write() loops over short writes and keeps the first failure in reason_, and
 * commit() renames only while reason_ is empty. writeWholeFile chains open, write and commit, and
 * stops at the first false.
 */
#include "core/file_writes.h"

#include <sys/stat.h>
#include <QDir>
#include <QFileInfo>

namespace orvet {

QString resolvedPath(const QString& path) {
    QString resolved = path;
    // As many links as the system itself follows before it gives up on a loop.
    for (int links = 0; links < 40; ++links) {
        const QFileInfo info(resolved);
        if (!info.isSymLink())
            break;
        resolved = info.symLinkTarget();
    }
    return resolved;
}

QString notARegularFile(const QString& path) {
    const QFileInfo info(resolvedPath(path));
    // A path still a link after 40 hops counts as not a regular file; a path where nothing exists
    // passes with an empty message.
    if (info.isSymLink() || (info.exists() && !info.isFile())) {
        return QStringLiteral("«%1» не является обычным файлом")
            .arg(QDir::toNativeSeparators(path));
    }
    return {};
}

FileRead readWholeFile(const QString& path, qint64 largest) {
    FileRead read;
    read.reason = notARegularFile(path);
    if (!read.reason.isEmpty()) {
        read.failure = FileRead::Failure::NotARegularFile;
        return read;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        read.failure = FileRead::Failure::Unreadable;
        read.reason = file.errorString();
        return read;
    }
    if (file.size() > largest) {
        read.failure = FileRead::Failure::TooLarge;
        read.size = file.size();
        return read;
    }
    // One byte past the limit is asked for, so that a file that grew after the size check fails as
    // TooLarge, with size left at -1.
    read.bytes = file.read(largest + 1);
    if (file.error() != QFileDevice::NoError) {
        read.failure = FileRead::Failure::Unreadable;
        read.reason = file.errorString();
        read.bytes.clear();
    } else if (read.bytes.size() > largest) {
        read.failure = FileRead::Failure::TooLarge;
        read.bytes.clear();
    }
    return read;
}

bool isSameFile(const QString& a, const QString& b) {
    struct stat first {};
    struct stat second {};
    // stat() follows symbolic links, so a link and its target compare equal.
    return ::stat(QFile::encodeName(a).constData(), &first) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// file_ takes the resolved path, so the commit renames over the link's target and the link itself
// stays.
WholeFile::WholeFile(const QString& path) : path_(path), file_(resolvedPath(path)) {
}

bool WholeFile::open() {
    reason_ = notARegularFile(path_);
    if (!reason_.isEmpty())
        return false;
    // Unbuffered, so that a short or failed write shows in write()'s count: a buffered file
    // can take a cut file for a whole one at its commit.
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        reason_ = file_.errorString();
        return false;
    }
    checked_.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    return true;
}

bool WholeFile::write(QByteArrayView bytes) {
    if (!reason_.isEmpty())
        return false;
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 written = file_.write(bytes.data() + done, bytes.size() - done);
        if (written <= 0) {
            // A zero count with no error is reported by its numbers: 100 of 300 bytes gives
            // "записано 100 байт из 300".
            reason_ = file_.error() != QFileDevice::NoError
                          ? file_.errorString()
                          : QStringLiteral("записано %1 байт из %2").arg(done).arg(bytes.size());
            file_.cancelWriting();
            return false;
        }
        done += written;
    }
    return true;
}

bool WholeFile::commit() {
    // Closed before the reason check, so that it is closed on every path, failures included.
    checked_.close();
    if (!reason_.isEmpty())
        return false;
    if (!file_.commit()) {
        reason_ = file_.errorString();
        return false;
    }
    return true;
}

QString writeWholeFile(const QString& path, QByteArrayView bytes) {
    WholeFile file(path);
    if (file.open() && file.write(bytes) && file.commit())
        return {};
    return file.reason();
}

}  // namespace orvet
