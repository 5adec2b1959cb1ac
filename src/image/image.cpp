/*
 * Encodes, sizes, writes and reads back configuration images, and fills the header fields that
 * describe the record sections. forEachSection visits the sections in file order, and counting,
 * length, encoding and the checks all go through it, so they follow one order. encodeImage needs
 * the header counts to match the section sizes, which setSectionCounts provides. The caller should
 * call it, and setChannelMaxima, before writeImageFile. writeImageFile encodes first and only then
 * touches the file, and decodeImage passes walkImage callbacks that collect the records and
 * warnings.
 */
#include "image/image.h"

#include <QBuffer>
#include <QDir>
#include <algorithm>
#include <type_traits>

#include "core/file_writes.h"
#include "core/texts.h"
#include "image/image_reader.h"
#include "image/record_layout.h"

namespace orvet {
namespace {

constexpr qint64 kMaxRecordsOfKind = 65535;  // uint16 counts
constexpr qint64 kMaxPhones = 127;           // the device reads the count byte as signed

template <class Records>
using RecordOf = typename std::remove_cvref_t<Records>::value_type;

QString sectionName(const char* name) {
    return QStringLiteral("«%1»").arg(QLatin1String(name));
}

}  // namespace

void Image::setSectionCounts() {
    forEachSection(*this,
                   [](const char*, qint64& count, const auto& records) { count = records.size(); });
}

void Image::setChannelMaxima() {
    // Each module's count is read through a member pointer and cast to a signed byte, starting
    // from 0, so counts 3 and 200 give 3: 200 becomes -56 and never wins.
    const auto largest = [this](qint64 DeviceRec::*count) {
        qint64 result = 0;
        for (const DeviceRec& module : modules) {
            result = std::max<qint64>(result, static_cast<qint8>(module.*count));
        }
        return result;
    };
    header.max_dchan = largest(&DeviceRec::col_dchannel);
    header.max_achan = largest(&DeviceRec::col_achannel);
    header.max_nichan = largest(&DeviceRec::col_nichannel);
    header.max_dochan = largest(&DeviceRec::col_dochannel);
    header.max_kbhachan = largest(&DeviceRec::col_kvna);
}

// A temporary Image is built only so that forEachSection can pair each header count with its
// record type. Its sections stay empty. For example, col_iface = 2 adds 2 * IfaceRec::size to the
// fixed length.
qint64 imageLength(const ImageHeader& header) {
    qint64 length = kImageFixedLength;
    Image image;
    image.header = header;
    forEachSection(image, [&](const char*, qint64 count, const auto& records) {
        length += count * RecordOf<decltype(records)>::size;
    });
    return length;
}

qint64 maxImageLength() {
    qint64 length = kImageFixedLength;
    const Image image;
    forEachSection(image, [&](const char*, qint64, const auto& records) {
        using Rec = RecordOf<decltype(records)>;
        // Phones are sized at 255, above the 127 that encodeImage accepts, and every other kind at
        // 65535. The result bounds any length a header's counts can call for.
        length += (std::is_same_v<Rec, PhoneRec> ? 255 : kMaxRecordsOfKind) * Rec::size;
    });
    return length;
}

ImageError::ImageError(const QString& message, const QString& reason)
    : std::runtime_error(message.toStdString()), message_(message), reason_(reason) {
}

QByteArray encodeImage(const Image& image) {
    // Every section is checked before any byte is built. An image that exceeds a limit or
    // disagrees with its header throws with nothing encoded, and the limit is tested before the
    // count match.
    forEachSection(image, [](const char* name, qint64 count, const auto& records) {
        const qint64 limit =
            std::is_same_v<RecordOf<decltype(records)>, PhoneRec> ? kMaxPhones : kMaxRecordsOfKind;
        if (records.size() > limit) {
            throw ImageError(
                QStringLiteral("Слишком много записей в разделе %1: %2, в образе помещается не "
                               "больше %3")
                    .arg(sectionName(name))
                    .arg(records.size())
                    .arg(limit));
        }
        if (count != records.size()) {
            throw ImageError(QStringLiteral("Число записей раздела %1 в заголовке (%2) не "
                                            "совпадает с числом записей (%3)")
                                 .arg(sectionName(name))
                                 .arg(count)
                                 .arg(records.size()));
        }
    });
    QByteArray bytes;
    // After the checks, the header counts equal the section sizes, so this reservation is the
    // exact final length.
    bytes.reserve(imageLength(image.header));
    // The header and both archive blocks come before all records, which is the fixed part that
    // kImageFixedLength measures.
    bytes += encodeRecord(image.header);
    bytes += encodeRecord(image.shortArchive);
    bytes += encodeRecord(image.mainArchive);
    forEachSection(image, [&](const char*, qint64, const auto& records) {
        for (const auto& rec : records) {
            bytes += encodeRecord(rec);
        }
    });
    return bytes;
}

void writeImageFile(const Image& image, const QString& path) {
    // Encoding comes before the file is opened, so a rejected image throws while the old file is
    // still untouched.
    const QByteArray bytes = encodeImage(image);
    WholeFile file(path);
    if (!file.open())
        throw ImageError(texts::fileCannotOpen(path), file.reason());
    // The file is committed only after every byte is written. A failed write and a failed commit
    // give the same message, with the file's own reason.
    if (!file.write(bytes) || !file.commit()) {
        throw ImageError(
            QStringLiteral("Не удается записать файл %1").arg(QDir::toNativeSeparators(path)),
            file.reason());
    }
}

namespace image_errors {

QString tooShort(qint64 size) {
    return QStringLiteral(
               "Файл слишком короткий для образа: %1 байт, а заголовок и блоки архивов "
               "занимают %2")
        .arg(size)
        .arg(kImageFixedLength);
}

QString truncated(const QString& where, qint64 offset, int recordSize, qint64 size,
                  qint64 expected) {
    return QStringLiteral(
               "Образ обрезан: запись %1 (смещение %2, %3 байт) выходит за конец файла длиной "
               "%4 байт; по заголовку длина образа %5 байт")
        .arg(where)
        .arg(offset)
        .arg(recordSize)
        .arg(size)
        .arg(expected);
}

QString overlong(qint64 expected, qint64 size) {
    return QStringLiteral(
               "Образ длиннее, чем указано в заголовке: по заголовку %1 байт, в файле %2 "
               "(лишних %3 байт)")
        .arg(expected)
        .arg(size)
        .arg(size - expected);
}

QString unreadable(const QString& reason) {
    return QStringLiteral("Образ не удается дочитать: %1").arg(reason);
}

}  // namespace image_errors

// The buffer reads only `data`. Each section reserves the records the walk reports as present, and
// every complete record is appended. Warnings are gathered in the order they are found.
DecodedImage decodeImage(const QByteArray& data) {
    DecodedImage result;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    Image image;
    const ImageWalk walk = walkImage(
        buffer, data.size(), &image,
        [](const char*, qint64 present, auto& records) { records.reserve(present); },
        [](const QString&, auto& records, const auto& rec) { records.append(rec); },
        [&result](const QString& warning) { result.warnings.append(warning); });
    result.error = walk.error;
    // The error is always copied, but the image is kept only when the header and both archive
    // blocks were read. Otherwise `image` stays empty.
    if (walk.fixedPartRead)
        result.image = std::move(image);
    return result;
}

}  // namespace orvet
