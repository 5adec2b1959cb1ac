/*
 * Pins the binary image format and how it is written to disk. encodeImage and decodeImage are
 * checked against reference bytes and against each other in a round trip. They are also fed
 * truncated, oversized and inconsistent input. writeImageFile must replace a file only as a whole,
 * and only when the path is a regular file or a link to one. Encoding refuses headers that
 * disagree with their sections or overflow their fields, while decoding keeps the complete records
 * before a truncation and reports the rest as an error.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>

#include "core/file_writes.h"
#include "image/image.h"
#include "image/record_layout.h"
#include "image_fixtures.h"
#include "support/test_files.h"

namespace orvet {
namespace {

using testing::emptyImage;
using testing::fullImage;
using testing::goldenBytes;
using testing::readFile;
using testing::writeFile;

// With no records the image is only the 92-byte fixed part, and imageLength, computed from the
// header alone, must agree with the encoded size. Comparing hex strings with spaces makes a
// mismatch readable byte by byte.
TEST(Image, EmptyUspdIsHeaderAndArchiveBlocksOnly) {
    const Image image = emptyImage();
    const QByteArray bytes = encodeImage(image);
    EXPECT_EQ(bytes.size(), 92);
    EXPECT_EQ(imageLength(image.header), 92);
    EXPECT_EQ(bytes.toHex(' '), goldenBytes("empty.hex", image).toHex(' '));
}

TEST(Image, EverySectionInFileOrder) {
    const Image image = fullImage();
    const QByteArray bytes = encodeImage(image);
    // Each section's record size times its count, after the 92-byte fixed part, adds up to 530,
    // the length the later tests quote; the decode errors below show the 60-byte records are
    // interfaces and the 48-byte ones analog inputs.
    EXPECT_EQ(bytes.size(),
              92 + 2 * 60 + 2 * 40 + 16 + 2 * 18 + 16 + 16 + 16 + 2 * 48 + 16 + 2 * 13);
    EXPECT_EQ(imageLength(image.header), bytes.size());
    EXPECT_EQ(bytes.toHex(' '), goldenBytes("full.hex", image).toHex(' '));

    // The header's derived fields, which the golden file only shows as bytes.
    EXPECT_EQ(image.header.col_iface, 2);
    EXPECT_EQ(image.header.col_phone, 2);
    // The fields are little-endian 16-bit values: "10 00" is 16, then 4 and 2.
    EXPECT_EQ(bytes.mid(36, 6).toHex(' '),
              "10 00 04 00 02 00");                         // max_dchan, max_achan, max_nichan
    EXPECT_EQ(bytes.mid(44, 4).toHex(' '), "04 00 02 00");  // max_dochan, max_kbhachan
    EXPECT_EQ(bytes.mid(76 + 6, 2).toHex(' '), "a0 38");    // main base of 40000 records
}

// setChannelMaxima compares each module's count as a signed byte: 128 becomes -128 and loses to
// 127, 200 becomes -56 and loses to 2, and 255 becomes -1, so the maximum stays at its starting 0,
// as with no modules at all.
TEST(Image, ChannelMaximaCompareSignedBytes) {
    const auto maxima = [](std::initializer_list<qint64> dchannels) {
        Image image;
        for (const qint64 count : dchannels) {
            image.modules.append(DeviceRec{.col_dchannel = count, .col_kvna = count});
        }
        image.setChannelMaxima();
        // Both counts are set alike, so the dchannel and kvna maxima must come out equal.
        EXPECT_EQ(image.header.max_dchan, image.header.max_kbhachan);
        return image.header.max_dchan;
    };
    EXPECT_EQ(maxima({}), 0);
    EXPECT_EQ(maxima({8, 16}), 16);
    EXPECT_EQ(maxima({0}), 0);
    EXPECT_EQ(maxima({127, 128}), 127);
    EXPECT_EQ(maxima({200, 2}), 2);
    EXPECT_EQ(maxima({255}), 0);
    EXPECT_EQ(maxima({256 + 16, 3}), 16);  // the record holds the low byte
}

// Decoding the full image must give no error and no warning, and re-encoding must give the same
// bytes; modules and phones are also compared as values, not only through the bytes.
TEST(Image, BytesReadBackIntoTheSameImage) {
    const QByteArray bytes = encodeImage(fullImage());
    const DecodedImage decoded = decodeImage(bytes);
    EXPECT_TRUE(decoded.error.isEmpty()) << decoded.error.toStdString();
    EXPECT_TRUE(decoded.warnings.isEmpty()) << decoded.warnings.join('\n').toStdString();
    ASSERT_TRUE(decoded.image);
    EXPECT_EQ(encodeImage(*decoded.image).toHex(' '), bytes.toHex(' '));
    EXPECT_EQ(decoded.image->modules, fullImage().modules);
    EXPECT_EQ(decoded.image->phones, fullImage().phones);
}

TEST(Image, CountsMustMatchTheSectionsAndFitTheirFields) {
    // Returns the message of the ImageError that encodeImage throws, or an empty string when
    // encoding succeeds.
    const auto refusal = [](const Image& image) -> QString {
        try {
            encodeImage(image);
        } catch (const ImageError& error) {
            return error.message();
        }
        return {};
    };
    Image image = fullImage();
    // Only the header count changes, so the two analog records remain and the mismatch of 3
    // against 2 is what is refused.
    image.header.col_achan = 3;
    EXPECT_EQ(refusal(image), QStringLiteral("Число записей раздела «achan» в заголовке (3) не "
                                             "совпадает с числом записей (2)"));

    image = emptyImage();
    // setSectionCounts makes the header counts match the sections, so the refusals below come from
    // field width alone: 127 phones fit, 128 do not.
    image.phones.resize(127);
    image.setSectionCounts();
    EXPECT_EQ(refusal(image), QString());
    image.phones.append(PhoneRec{});
    image.setSectionCounts();
    EXPECT_EQ(refusal(image), QStringLiteral("Слишком много записей в разделе «phone»: 128, в "
                                             "образе помещается не больше 127"));

    image = emptyImage();
    // The onboard output count fits up to 65535; one record more is refused.
    image.onboardOutputs.resize(65536);
    image.setSectionCounts();
    EXPECT_EQ(refusal(image), QStringLiteral("Слишком много записей в разделе «emdochan»: 65536, "
                                             "в образе помещается не больше 65535"));
}

TEST(Image, FileIsReplacedAsAWhole) {
    // Overwriting a 4096-byte file with the 92-byte image must leave exactly the image, with no
    // tail of old bytes and no other file beside it.
    QTemporaryDir dir;
    const QString path = dir.filePath("config.dat");
    writeFile(path, QByteArray(4096, 'x'));
    writeImageFile(emptyImage(), path);
    EXPECT_EQ(readFile(path), encodeImage(emptyImage()));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList("config.dat"));
}

// A symbolic link stays a link to the image; what is not a regular file is never replaced.
TEST(Image, FileIsWrittenOnlyAsARegularFile) {
    QTemporaryDir dir;
    const QByteArray image = encodeImage(emptyImage());
    const QString target = dir.filePath("target.dat");
    writeFile(target, "old");
    const QString link = dir.filePath("link.dat");
    ASSERT_TRUE(QFile::link(target, link));
    const QString dangling = dir.filePath("dangling.dat");
    ASSERT_TRUE(QFile::link(dir.filePath("new.dat"), dangling));
    // Through a link the target is written and the link stays a link; through a dangling link the
    // file it names, new.dat, is created, which is why it appears in the listing below.
    for (const QString& path : {link, dangling}) {
        writeImageFile(emptyImage(), path);
        EXPECT_TRUE(QFileInfo(path).isSymLink()) << path.toStdString();
        EXPECT_EQ(readFile(QFileInfo(path).symLinkTarget()), image) << path.toStdString();
    }

    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString fifoLink = dir.filePath("fifo-link.dat");
    ASSERT_TRUE(QFile::link(fifo, fifoLink));
    // A FIFO, a link to a FIFO and a directory are each refused with the same message and reason.
    for (const QString& path : {fifo, fifoLink, dir.path()}) {
        try {
            writeImageFile(emptyImage(), path);
            ADD_FAILURE() << "wrote " << path.toStdString();
        } catch (const ImageError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("Файл не удается открыть: %1").arg(path));
            EXPECT_EQ(error.reason(), QStringLiteral("«%1» не является обычным файлом").arg(path));
        }
    }
    struct stat status {};
    // lstat, not stat, so the FIFO entry itself is examined and shown not to have been replaced by
    // a regular file.
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    // The listing includes system entries, so any file left behind by a refused or completed write
    // would show here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
              QStringList(
                  {"dangling.dat", "fifo", "fifo-link.dat", "link.dat", "new.dat", "target.dat"}));

    // The check alone, for what a test must not write to.
    EXPECT_EQ(notARegularFile("/dev/null"),
              QStringLiteral("«/dev/null» не является обычным файлом"));
    // An absent path and a regular file both pass the check; only an existing non-regular file is
    // named.
    EXPECT_EQ(notARegularFile(dir.filePath("absent.dat")), QString());
    EXPECT_EQ(notARegularFile(target), QString());
}

TEST(Image, FailedWriteLeavesTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("config.dat");
    writeFile(path, "old");

    // With col_iface 0 against two interface records encoding throws, and the old contents and the
    // lone directory entry must remain.
    Image bad = fullImage();
    bad.header.col_iface = 0;
    EXPECT_THROW(writeImageFile(bad, path), ImageError);
    EXPECT_EQ(readFile(path), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList("config.dat"));

    // A path in a missing directory and a directory itself both fail to open; the reason is the
    // system's, so only its presence is checked.
    for (const QString& unwritable : {dir.filePath("missing/config.dat"), dir.path()}) {
        try {
            writeImageFile(emptyImage(), unwritable);
            ADD_FAILURE() << "wrote " << unwritable.toStdString();
        } catch (const ImageError& error) {
            EXPECT_EQ(error.message(),
                      QStringLiteral("Файл не удается открыть: %1").arg(unwritable));
            EXPECT_FALSE(error.reason().isEmpty());
        }
    }
    // The missing directory must not be created along the way.
    EXPECT_FALSE(QFile::exists(dir.filePath("missing")));
    EXPECT_EQ(readFile(path), "old");
}

TEST(Image, WriteFailingHalfwayLeavesTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("config.dat");
    writeFile(path, "old");

    // Files of this process may grow to 100 bytes only, so the 530-byte image fails midway.
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ at its default, exceeding the size limit would end the process; ignored, the
    // write fails with an error instead.
    const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, so it can be raised back to the saved value afterwards.
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString message;
    QString reason;
    try {
        writeImageFile(fullImage(), path);
    } catch (const ImageError& error) {
        message = error.message();
        reason = error.reason();
    }
    // Limit and handler are restored before any expectation, so the checks and later tests run
    // without the 100-byte cap.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);

    EXPECT_EQ(message, QStringLiteral("Не удается записать файл %1").arg(path));
    // The system's own words for the failed write.
    EXPECT_EQ(reason, QStringLiteral("File too large"));
    EXPECT_EQ(readFile(path), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList("config.dat"));
}

TEST(Image, TruncatedDataIsReportedAndNotReadPastItsEnd) {
    const QByteArray whole = encodeImage(fullImage());
    const struct {
        qsizetype length;
        bool fixedPart;    // header and archive blocks read
        int interfaces;    // complete interface records read
        qsizetype phones;  // complete phone records read
    } cases[] = {
        {0, false, 0, 0},
        {59, false, 0, 0},
        {91, false, 0, 0},
        {92, true, 0, 0},
        {151, true, 0, 0},
        {152, true, 1, 0},
        {whole.size() - 1, true, 2, 1},
    };
    // Lengths under 92 give no image. From 92 on, the header and archives come back whole and only
    // complete records are kept: 151 is one byte short of the first 60-byte interface record at
    // offset 92, 152 completes it, and one byte short of the whole keeps both interfaces but only
    // one of the two phones.
    for (const auto& c : cases) {
        // An exact copy, so that a read past the end is a read past the allocation.
        const QByteArray data(whole.constData(), c.length);
        const DecodedImage decoded = decodeImage(data);
        // Every length here is short of 530, so each must report an error even when an image comes
        // back.
        EXPECT_FALSE(decoded.error.isEmpty()) << c.length;
        ASSERT_EQ(decoded.image.has_value(), c.fixedPart) << c.length;
        if (decoded.image) {
            // The header is read whole, so its counts stay those of the full image even when
            // records are missing.
            EXPECT_EQ(decoded.image->header, fullImage().header) << c.length;
            EXPECT_EQ(decoded.image->interfaces.size(), c.interfaces) << c.length;
            EXPECT_EQ(decoded.image->phones.size(), c.phones) << c.length;
        }
    }
    EXPECT_EQ(decodeImage(whole.left(91)).error,
              QStringLiteral("Файл слишком короткий для образа: 91 байт, а заголовок и блоки "
                             "архивов занимают 92"));
    EXPECT_EQ(decodeImage(whole.left(151)).error,
              QStringLiteral("Образ обрезан: запись iface[0] (смещение 92, 60 байт) выходит за "
                             "конец файла длиной 151 байт; по заголовку длина образа 530 байт"));
}

TEST(Image, CountsBeyondTheDataAreNotTrusted) {
    // The header claims 65535 analog inputs and 255 phones but the data ends after the fixed part;
    // decoding must stop at the first missing record, while the error still quotes the length the
    // header claims.
    Image image = emptyImage();
    image.header.col_achan = 65535;
    image.header.col_phone = 255;
    const DecodedImage decoded =
        decodeImage(encodeRecord(image.header) + encodeRecord(image.shortArchive) +
                    encodeRecord(image.mainArchive));
    ASSERT_TRUE(decoded.image);
    EXPECT_TRUE(decoded.image->analogInputs.isEmpty());
    EXPECT_EQ(decoded.error, QStringLiteral("Образ обрезан: запись achan[0] (смещение 92, 48 "
                                            "байт) выходит за конец файла длиной 92 байт; по "
                                            "заголовку длина образа 3149087 байт"));
}

TEST(Image, DataBeyondTheCountedRecordsIsReported) {
    const QByteArray whole = encodeImage(fullImage());
    // With 1 or 100 trailing zero bytes the counted records still decode to the same 530-byte
    // image, and the surplus is reported with both lengths.
    for (const qsizetype extra : {1, 100}) {
        const DecodedImage decoded = decodeImage(whole + QByteArray(extra, '\0'));
        ASSERT_TRUE(decoded.image);
        EXPECT_EQ(encodeImage(*decoded.image), whole);
        EXPECT_EQ(decoded.error, QStringLiteral("Образ длиннее, чем указано в заголовке: по "
                                                "заголовку 530 байт, в файле %1 (лишних %2 байт)")
                                     .arg(530 + extra)
                                     .arg(extra));
    }
}

}  // namespace
}  // namespace orvet
