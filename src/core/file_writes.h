#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QSaveFile>
#include <QString>

namespace orvet {

// The file a path names once symbolic links are followed; a link to nothing names the place
// its target would be.
QString resolvedPath(const QString& path);

// Why `path` cannot be read or replaced as a file: a message naming it when it is something
// other than a regular file (a FIFO, a device, a folder), also behind symbolic links; empty
// for a regular file and for a path where nothing is.
QString notARegularFile(const QString& path);

// The whole of a file read by readWholeFile, or why it was not.
struct FileRead {
    enum class Failure { None, NotARegularFile, Unreadable, TooLarge };
    Failure failure = Failure::None;
    QString reason;    // NotARegularFile: notARegularFile's text; Unreadable: the system's
    qint64 size = -1;  // TooLarge: the size the file showed before reading, when it did
    QByteArray bytes;  // None: the file's bytes
};

// Reads the regular file at `path` when it holds at most `largest` bytes. Nothing is read from
// anything else (a FIFO would block, a device never end), and no more than `largest` + 1 bytes
// are read from a file that grows meanwhile.
FileRead readWholeFile(const QString& path, qint64 largest);

// Whether `a` and `b` are one file on disk (the same device and inode: hard links and
// symbolic links to it included). False when either does not exist.
bool isSameFile(const QString& a, const QString& b);

// A file every program's write goes through, so that it lands whole or not at all: the bytes
// go to a temporary file beside the target (a symbolic link's target; the link stays), every
// write is checked, and the temporary file is renamed over the target only by a commit after
// all of them succeeded. A target that is not a regular file (a FIFO, a device node, a
// folder) is refused before anything is opened: renaming over it would put a regular file in
// its place. A failure leaves the old file as it was and keeps the system's reason.
class WholeFile {
public:
    explicit WholeFile(const QString& path);

    // False with reason() when the target is not a regular file or cannot be created.
    bool open();
    // False with reason() once any write failed or came short; later writes do nothing.
    bool write(QByteArrayView bytes);
    // The open file for a writer that takes a device (a PDF writer): its writes are
    // write()'s, checked the same way, and their failure shows in commit().
    QIODevice& device() { return checked_; }
    // Renames the written file over the target; false with reason() when anything failed,
    // and the target is left as it was.
    bool commit();
    // Drops what was written; the target stays as it was.
    void cancel() { file_.cancelWriting(); }

    // The system's words for the failure ("No space left on device"), or what came short.
    const QString& reason() const { return reason_; }

private:
    // A device whose every write goes through write().
    class CheckedDevice final : public QIODevice {
    public:
        explicit CheckedDevice(WholeFile& file) : file_(file) {}

    protected:
        qint64 readData(char*, qint64) override { return -1; }
        qint64 writeData(const char* data, qint64 size) override {
            return file_.write(QByteArrayView(data, size)) ? size : -1;
        }

    private:
        WholeFile& file_;
    };

    QString path_;
    QSaveFile file_;
    CheckedDevice checked_{*this};
    QString reason_;
};

// Writes `bytes` as the whole of the file at `path` through WholeFile; empty when it is
// written, else the reason.
QString writeWholeFile(const QString& path, QByteArrayView bytes);

}  // namespace orvet
