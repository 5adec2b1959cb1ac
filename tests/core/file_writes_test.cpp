// Files the program writes land whole or not at all, and only where a regular file is or
// will be.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>

#include "core/file_writes.h"
#include "support/qt_printers.h"
#include "support/test_files.h"

namespace orvet {
namespace {

using testing::readFile;
using testing::writeFile;

QStringList filesIn(const QTemporaryDir& dir) {
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
}

// A disk that fills up midway (here, files of the process may grow to 100 bytes only): the
// old file stays whole, nothing of the new one is left, and the reason is the system's.
TEST(WholeFile, AWriteThatFailsMidwayLeavesTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("report.html");
    writeFile(path, "old");
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // A full disk sends no signal; the limit's SIGXFSZ would end the test.
    const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const QString reason = writeWholeFile(path, QByteArray(500, 'x'));
    WholeFile device(path);
    const bool opened = device.open();
    device.device().write(QByteArray(500, 'y'));
    const bool committed = device.commit();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);

    EXPECT_EQ(reason, "File too large");
    // A writer that takes the device (a PDF) learns of it at the commit.
    EXPECT_TRUE(opened);
    EXPECT_FALSE(committed);
    EXPECT_EQ(device.reason(), "File too large");
    EXPECT_EQ(readFile(path), "old");
    EXPECT_EQ(filesIn(dir), QStringList("report.html"));
}

// A link's target is replaced and the link stays; a FIFO, a device or a folder is never
// replaced by a regular file, nor a link to one.
TEST(WholeFile, OnlyRegularFilesAreReplaced) {
    QTemporaryDir dir;
    const QString target = dir.filePath("target.csv");
    writeFile(target, "old");
    const QString link = dir.filePath("link.csv");
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_EQ(writeWholeFile(link, "new"), QString());
    EXPECT_EQ(readFile(target), "new");
    EXPECT_TRUE(QFileInfo(link).isSymLink());

    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString fifoLink = dir.filePath("fifo-link");
    ASSERT_TRUE(QFile::link(fifo, fifoLink));
    for (const QString& path : {fifo, fifoLink, QStringLiteral("/dev/null"), dir.path()}) {
        EXPECT_EQ(writeWholeFile(path, "new"),
                  QStringLiteral("«%1» не является обычным файлом").arg(path));
    }
    struct stat status {};
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    EXPECT_EQ(filesIn(dir), QStringList({"fifo", "fifo-link", "link.csv", "target.csv"}));
    EXPECT_FALSE(writeWholeFile(dir.filePath("absent/new.csv"), "new").isEmpty());
}

// One file by any name: a hard link and a symbolic link are the file itself.
TEST(WholeFile, KnowsAFileByAnyName) {
    QTemporaryDir dir;
    const QString image = dir.filePath("config.dat");
    writeFile(image, "image");
    const QString hard = dir.filePath("hard.txt");
    ASSERT_EQ(::link(QFile::encodeName(image).constData(), QFile::encodeName(hard).constData()), 0);
    const QString soft = dir.filePath("soft.txt");
    ASSERT_TRUE(QFile::link(image, soft));
    const QString other = dir.filePath("other.txt");
    writeFile(other, "image");
    EXPECT_TRUE(isSameFile(image, hard));
    EXPECT_TRUE(isSameFile(soft, image));
    EXPECT_TRUE(isSameFile(image, dir.path() + "/./config.dat"));
    EXPECT_FALSE(isSameFile(image, other));
    EXPECT_FALSE(isSameFile(image, dir.filePath("absent")));
}

}  // namespace
}  // namespace orvet
