#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace orvet {

class Connection;
struct ChannelKind;

// Channels of one kind as CSV, the way spreadsheets in the field read and write it: fields
// separated by ';', RFC 4180 quoting (a field with ';', '"' or a line break between double
// quotes, quotes doubled), CRLF line ends. The first line names the columns: every column of
// the kind's table but its key and id_uspd, under the table's own names. Numbers with a
// fraction are written with a decimal comma and every digit they need, as Russian spreadsheets
// show them (a decimal point is read too). An empty field is an empty value; an empty text is
// written "".
//
// A file is written in UTF-8 with a byte order mark, which tells a spreadsheet the encoding.
// A text beginning with '=', '+', '-' or '@' would be run by a spreadsheet as a formula: it is
// written with an apostrophe before it, and so is a text that begins with an apostrophe and
// one of those characters or a second apostrophe; the import takes that apostrophe away again.
// A file is read as UTF-8 (with or without the mark) when it is valid UTF-8, else as
// Windows-1251, what a spreadsheet on a Russian Windows saves; UTF-16 and bytes that are
// neither (a NUL, 0x98) are refused.

// The largest file an import reads: far beyond the channels a USPD holds.
inline constexpr qint64 kLargestCsvFile = qint64(16) * 1024 * 1024;

// The bytes of the file at `path` for an import. Throws StoreError naming the file and the
// reason when it cannot be read, is not a regular file (a device, a FIFO) or is larger than
// kLargestCsvFile; nothing is read from it then.
QByteArray readCsvFile(const QString& path);

// The channels of `kind` of USPD `idUspd`, in ascending key. Throws StoreError.
QByteArray exportChannelsCsv(Connection& store, const ChannelKind& kind, int idUspd);

// How an import treats the USPD's channels of the kind.
enum class CsvImportMode {
    // A row whose channel number (the position column, else type_num) the USPD has updates
    // that channel with the file's columns; the other rows are added.
    Update,
    // Every row is added as a new channel.
    Append,
    // The kind's channels are deleted and every row is added.
    Replace,
};

// What an import does: how it read the file, how many channels it updates, adds and
// deletes, and the lines it refuses ("Строка 3, столбец «max_code»: ...", in file order).
struct CsvImportPlan {
    QString encoding;  // "UTF-8" or "Windows-1251"
    int updated = 0;
    int added = 0;
    int deleted = 0;
    QStringList refusals;

    bool operator==(const CsvImportPlan&) const = default;
};

// The plan of importing `csv` into USPD `idUspd` in `mode`, read from the store as it is now;
// writes nothing. The header may name any of the exported columns in any order. A line is
// refused when a value is one its column cannot hold, it has more or fewer fields than the
// header, its id_device names no module of the USPD (0 or empty: no module), or in Update mode
// it names a channel an earlier line names. Throws StoreError for a file that cannot be read
// as a whole: an encoding it does not have, an unknown or repeated column, a quote never
// closed, no header, or no channel at all outside Replace mode.
CsvImportPlan planChannelsCsv(Connection& store, const ChannelKind& kind, int idUspd,
                              const QByteArray& csv, CsvImportMode mode);

// Imports `csv` as planChannelsCsv plans it, reading the store again inside one transaction
// (the USPD held against other numbering): nothing is written and StoreError is thrown when
// the plan refuses lines (the message lists them), or when `shown` is given and the plan is
// no longer that one (another user changed the channels meanwhile). Added channels are
// numbered after those the store holds then, in file order (the file's numbers are not kept);
// a column the file lacks takes the value a new channel of the kind takes in the editors, or
// in an updated channel keeps its value. Returns the plan carried out.
CsvImportPlan importChannelsCsv(Connection& store, const ChannelKind& kind, int idUspd,
                                const QByteArray& csv, CsvImportMode mode,
                                const CsvImportPlan* shown = nullptr);

// The plan's refusals as one message: the first `shown` lines, then how many more there are.
QString refusalsText(const CsvImportPlan& plan, int shown = 10);

}  // namespace orvet
