/*
 * Turns a USPD's channels of one kind into CSV bytes and reads such bytes back. Export selects the
 * exported columns in key order and writes each value through csvField, then puts a UTF-8 byte
 * order mark in front. Import goes in stages: readCsv decodes the bytes (decodeCsv), splits them
 * into records (parseCsv) and maps the header names onto table columns; planLines then reads the
 * store and checks each line, collecting refusals and PlannedLine values. importChannelsCsv
 * repeats these stages inside a transaction and only then lets writeLines run the UPDATE and
 * INSERT statements. planChannelsCsv stops after planLines, so the plan it returns can be compared
 * with the one the import computes later.
 */
#include "editing/channel_csv.h"

#include <QDir>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "core/code_page.h"
#include "core/file_writes.h"
#include "editing/channel_operations.h"
#include "store/channel_kinds.h"
#include "store/connection.h"
#include "store/schema.h"
#include "store/store_error.h"
#include "store/store_server.h"

namespace orvet {
namespace {

// The one separator for writing, for the quoting test and for splitting, so exported files always
// read back with the same rule.
constexpr QChar kSeparator = u';';

// The columns a file carries: the table's, without its key and its USPD.
std::vector<const FieldDef*> exportedColumns(const ChannelKind& kind) {
    // A kind whose table the schema lacks raises StoreError instead of giving an empty column
    // list, so both export and import stop.
    const TableDef* table = Schema::store().table(QString::fromLatin1(kind.table));
    if (!table)
        throw StoreError(
            QStringLiteral("В схеме базы нет таблицы %1").arg(QLatin1String(kind.table)));
    std::vector<const FieldDef*> columns;
    // Columns keep the schema's field order. That order is used by the export header and its
    // SELECT, and these columns are the only names an import header may use. id_uspd is never a
    // file column because the import takes it from the caller.
    for (const FieldDef& field : table->fields) {
        if (!field.isKey && field.name.compare(QLatin1String("id_uspd"), Qt::CaseInsensitive) != 0)
            columns.push_back(&field);
    }
    return columns;
}

QString quotedIfNeeded(const QString& text) {
    // An empty text is quoted too, so that it comes back as a quoted empty field, which planLines
    // keeps as an empty string. Inner quotes are doubled: a"b is written as "a""b".
    if (text.isEmpty() || text.contains(kSeparator) || text.contains(u'"') ||
        text.contains(u'\n') || text.contains(u'\r')) {
        QString quoted = text;
        quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        return u'"' + quoted + u'"';
    }
    return text;
}

// Whether `text` begins as a spreadsheet formula: '=', '+', '-' or '@', and with `apostrophe`
// also an apostrophe (the one the guard puts first).
bool startsAsFormula(QStringView text, bool apostrophe) {
    if (text.isEmpty())
        return false;
    const QChar first = text.front();
    return first == u'=' || first == u'+' || first == u'-' || first == u'@' ||
           (apostrophe && first == u'\'');
}

// A text cell as written: guarded with an apostrophe where a spreadsheet would run it as a
// formula, or where the import would take an apostrophe away.
QString guardedText(const QString& text) {
    // Two cases get an apostrophe: =1+2 becomes '=1+2, and '=x becomes ''=x, so that unguardedText
    // takes off exactly one apostrophe and gives '=x back. A text such as 'abc is left as it is,
    // because unguardedText would not touch it either.
    if (startsAsFormula(text, false) ||
        (text.startsWith(u'\'') && startsAsFormula(QStringView(text).mid(1), true)))
        return u'\'' + text;
    return text;
}

// The guard of guardedText taken away.
QString unguardedText(const QString& text) {
    // Inverse of guardedText: one apostrophe is removed only when a formula character or a second
    // apostrophe follows it. For example '=1 gives =1 and ''=x gives '=x. planLines applies this
    // only to Text columns.
    if (text.startsWith(u'\'') && startsAsFormula(QStringView(text).mid(1), true))
        return text.mid(1);
    return text;
}

QString csvField(const FieldDef& column, const QVariant& value) {
    // A null is written with nothing between the separators, unlike an empty text, which
    // quotedIfNeeded writes as "".
    if (value.isNull())
        return {};
    if (column.type == FieldType::Float) {
        // 'f' with FloatingPointShortest gives the fewest digits that read back as the same
        // double, with no exponent. The point is then replaced with a comma, so 2.5 is written as
        // 2,5. planLines turns the comma back into a point before calling accept.
        return QString::number(value.toDouble(), 'f', QLocale::FloatingPointShortest)
            .replace(u'.', u',');
    }
    // Integer columns skip guardedText, so -3 is written bare and not as '-3; only text cells get
    // the apostrophe.
    if (column.isInteger())
        return QString::number(value.toLongLong());
    return quotedIfNeeded(guardedText(value.toString()));
}

// One field of a file as read: its text, whether it was quoted, and the line it starts on.
struct CsvField {
    QString text;
    // Set when the field opened with a quote. It lets a quoted empty field ("") be told apart from
    // an empty one, and parseCsv refuses text that follows the closing quote.
    bool quoted = false;
};
struct CsvRecord {
    // The file line the record starts on; a quoted field may span several lines. Every refusal for
    // the record names this line.
    int line = 0;
    std::vector<CsvField> fields;
};

// Without a column the message names only the line. Lines refused one by one are collected in
// plan.refusals, while whole-file failures are thrown through refusal.
QString refusalText(int line, const QString& column, const QString& reason) {
    if (column.isEmpty())
        return QStringLiteral("Строка %1: %2").arg(line).arg(reason);
    return QStringLiteral("Строка %1, столбец «%2»: %3").arg(line).arg(column, reason);
}

StoreError refusal(int line, const QString& column, const QString& reason) {
    return StoreError(refusalText(line, column, reason));
}

// The line of the file that byte `offset` is on.
int lineOf(const QByteArray& bytes, qsizetype offset) {
    return int(QByteArrayView(bytes).first(offset).count('\n')) + 1;
}

struct DecodedFile {
    QString text;
    QString encoding;
};

// The file's text: UTF-8 (a byte order mark dropped) when it is valid UTF-8, else
// Windows-1251.
DecodedFile decodeCsv(const QByteArray& bytes) {
    // The UTF-16 byte order marks are checked first, so such a file gets this specific message
    // rather than the NUL-byte one, since UTF-16 text of ASCII characters contains zero bytes.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        throw StoreError(QStringLiteral(
            "Файл в кодировке UTF-16 не читается: сохраните его как CSV в UTF-8 или в "
            "Windows-1251"));
    }
    // A zero byte cannot belong to a text CSV in either accepted encoding; the refusal names the
    // line it is on.
    if (const qsizetype zero = bytes.indexOf('\0'); zero >= 0) {
        throw refusal(lineOf(bytes, zero), {},
                      QStringLiteral("нулевой байт: файл не в кодировке UTF-8 или Windows-1251 "
                                     "(сохранен как UTF-16?)"));
    }
    // The mark is dropped before decoding, so it cannot end up as U+FEFF in front of the first
    // column name.
    const bool marked = bytes.startsWith("\xEF\xBB\xBF");
    const QByteArray body = marked ? bytes.mid(3) : bytes;
    // The whole body is decoded in one call; hasError then tells whether any byte sequence was
    // invalid UTF-8. A pure ASCII file is valid UTF-8 and is reported as UTF-8.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8(body);
    if (!utf8.hasError())
        return {text, QStringLiteral("UTF-8")};
    // A file carrying the UTF-8 mark says it is UTF-8, so reading it as Windows-1251 would misread
    // it; it is refused instead.
    if (marked) {
        throw StoreError(QStringLiteral(
            "Файл начинается с метки UTF-8, но в нем есть байты, которых в UTF-8 не бывает"));
    }
    text = fromCodePage(body, CodePage::Ansi);
    // A byte the code page cannot map decodes as the replacement character. Windows-1251 gives one
    // character per byte, so that character's index is also the byte's offset in body, which gives
    // both the line and the byte shown in hex.
    if (const qsizetype unknown = text.indexOf(QChar::ReplacementCharacter); unknown >= 0) {
        throw refusal(lineOf(body, unknown), {},
                      QStringLiteral("байт 0x%1 не означает символа ни в UTF-8, ни в "
                                     "Windows-1251")
                          .arg(QString::number(quint8(body[unknown]), 16).toUpper()));
    }
    return {text, QStringLiteral("Windows-1251")};
}

// Splits `text` into records; a quote that is never closed is refused.
std::vector<CsvRecord> parseCsv(const QString& text) {
    // A state machine over the characters. inQuotes holds between an opening and a closing quote.
    // fieldStarted marks that the field already has content or an opening quote, so in a"b the
    // quote stays text. line counts every line feed, those inside quotes included, so record.line
    // keeps the line a record starts on.
    std::vector<CsvRecord> records;
    CsvRecord record;
    CsvField field;
    int line = 1;
    record.line = 1;
    bool inQuotes = false;
    bool fieldStarted = false;
    const auto endField = [&] {
        record.fields.push_back(std::move(field));
        field = CsvField();
        fieldStarted = false;
    };
    const auto endRecord = [&] {
        endField();
        // A blank line carries nothing.
        if (!(record.fields.size() == 1 && record.fields[0].text.isEmpty() &&
              !record.fields[0].quoted))
            records.push_back(std::move(record));
        // By this point `line` has already been advanced past the line feed, so the next record
        // starts on the following line.
        record = CsvRecord();
        record.line = line;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (inQuotes) {
            if (c == u'"') {
                // A doubled quote inside a quoted field stands for one quote, so "a""b" gives a"b.
                // A single quote closes the field, and only a separator or a line end may follow
                // it.
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    field.text += u'"';
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                // Line breaks inside a quoted field are kept in the text and are still counted as
                // lines.
                if (c == u'\n')
                    ++line;
                field.text += c;
            }
            continue;
        }
        // A quote opens quoting only at the start of a field; x"y keeps its quote as text.
        if (c == u'"' && !fieldStarted) {
            inQuotes = true;
            field.quoted = true;
            fieldStarted = true;
        } else if (c == kSeparator) {
            endField();
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            continue;
        } else if (c == u'\n') {
            ++line;
            endRecord();
        } else {
            // After a closing quote, any character other than a separator or a line end is
            // refused, as in "ab"c. The refusal names the current line.
            if (field.quoted)
                throw refusal(line, {}, QStringLiteral("текст после закрывающей кавычки"));
            field.text += c;
            fieldStarted = true;
        }
    }
    // record.line is the line where the record holding the unclosed quote begins.
    if (inQuotes)
        throw refusal(record.line, {}, QStringLiteral("кавычка не закрыта до конца файла"));
    // A last line with no final line break still ends its record. A file ending in a line feed has
    // already ended its last record, so no empty record is added.
    if (fieldStarted || !record.fields.empty())
        endRecord();
    return records;
}

// A file read whole: how it was decoded, its header's columns and its lines.
struct CsvFile {
    // columns[i] is the table column of field i in every line. headerLine can be greater than 1
    // when blank lines, which parseCsv drops, come before the header.
    QString encoding;
    std::vector<const FieldDef*> columns;
    std::vector<CsvRecord> lines;  // after the header
    int headerLine = 1;
};

CsvFile readCsv(const ChannelKind& kind, const QByteArray& csv, CsvImportMode mode) {
    DecodedFile decoded = decodeCsv(csv);
    std::vector<CsvRecord> records = parseCsv(decoded.text);
    // An empty file, or one holding only blank lines, gives no records at all.
    if (records.empty())
        throw refusal(1, {}, QStringLiteral("в файле нет строки с названиями столбцов"));

    CsvFile file;
    file.encoding = decoded.encoding;
    file.headerLine = records.front().line;
    const std::vector<const FieldDef*> known = exportedColumns(kind);
    // Each header name is trimmed and matched against the exported columns without regard to case.
    // A key, id_uspd or an unknown name stops the whole file, and the message quotes the name as
    // written.
    for (const CsvField& name : records.front().fields) {
        const FieldDef* found = nullptr;
        for (const FieldDef* column : known) {
            if (column->name.compare(name.text.trimmed(), Qt::CaseInsensitive) == 0)
                found = column;
        }
        if (!found) {
            throw refusal(
                file.headerLine, name.text,
                QStringLiteral("такого столбца в таблице %1 нет").arg(QLatin1String(kind.table)));
        }
        // Repeats are found by comparing FieldDef pointers, so Name and name count as the same
        // column.
        for (const FieldDef* earlier : file.columns) {
            if (earlier == found)
                throw refusal(file.headerLine, name.text, QStringLiteral("столбец повторяется"));
        }
        file.columns.push_back(found);
    }
    file.lines.assign(std::make_move_iterator(records.begin() + 1),
                      std::make_move_iterator(records.end()));
    // In Replace mode a file with no lines is accepted and deletes every channel of the kind. In
    // the other modes such a file would change nothing, so it is refused.
    if (file.lines.empty() && mode != CsvImportMode::Replace) {
        throw StoreError(QStringLiteral(
            "В файле нет ни одного канала. Чтобы удалить все каналы этого вида, импортируйте "
            "его с заменой каналов"));
    }
    return file;
}

bool isNamed(const FieldDef& column, const char* name) {
    return column.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// The channels of the kind the USPD holds: position by type_num, and how many.
struct StoredChannels {
    // byNumber maps trimmed type_num text to a position; when rows share a number, the row read
    // last wins. positions holds every stored position, and count is the number of rows.
    QHash<QString, int> byNumber;
    QSet<int> positions;
    int count = 0;
};

StoredChannels storedChannels(Connection& store, const ChannelKind& kind, int idUspd) {
    StoredChannels stored;
    // The position column and the table name are placed in the SQL text; only idUspd is bound as a
    // value.
    QSqlQuery rows = runQuery(store,
                              QStringLiteral("SELECT %1, type_num FROM %2 WHERE id_uspd = ?")
                                  .arg(QLatin1String(kind.position), QLatin1String(kind.table)),
                              {idUspd});
    while (rows.next()) {
        const int position = rows.value(0).toInt();
        stored.positions.insert(position);
        stored.byNumber.insert(rows.value(1).toString().trimmed(), position);
        ++stored.count;
    }
    if (rows.lastError().isValid())
        throw engineError(rows.lastError());
    return stored;
}

// One accepted line: its values in the file's column order, and the position of the channel
// it updates (none: it is added).
struct PlannedLine {
    std::vector<QVariant> values;
    std::optional<int> updates;
};

// Reads the store and checks every line of `file`: the plan, and the lines it carries out.
CsvImportPlan planLines(Connection& store, const ChannelKind& kind, int idUspd, const CsvFile& file,
                        CsvImportMode mode, std::vector<PlannedLine>& planned) {
    CsvImportPlan plan;
    plan.encoding = file.encoding;

    // The id_device keys of the USPD's modules; a line's id_device is checked against them.
    QSet<qint64> modules;
    QSqlQuery owned = runQuery(
        store, QStringLiteral("SELECT id_device FROM SpecDevice WHERE id_uspd = ?"), {idUspd});
    while (owned.next())
        modules.insert(owned.value(0).toLongLong());
    const StoredChannels stored = storedChannels(store, kind, idUspd);
    // In Replace mode the plan counts every stored channel as deleted, and no line can update a
    // channel, because matching runs only in Update mode.
    if (mode == CsvImportMode::Replace)
        plan.deleted = stored.count;

    // The line that names each channel updated.
    QHash<int, int> updatedBy;
    for (const CsvRecord& record : file.lines) {
        // A line is refused as a whole and checking moves on to the next line, so the plan lists
        // every refused line, not just the first.
        if (record.fields.size() != file.columns.size()) {
            plan.refusals << refusalText(record.line, {},
                                         QStringLiteral("полей %1, а столбцов в заголовке %2")
                                             .arg(record.fields.size())
                                             .arg(file.columns.size()));
            continue;
        }
        PlannedLine line;
        std::optional<int> position;
        QString number;
        QString refused;
        // The loop stops at the first refused value, so each line gets at most one refusal.
        for (size_t i = 0; i < file.columns.size() && refused.isEmpty(); ++i) {
            const FieldDef& column = *file.columns[i];
            const CsvField& field = record.fields[i];
            QVariant value;
            try {
                // The guard apostrophe is removed first. A quoted empty field becomes an empty
                // string without going through accept, which is how a "" written by export comes
                // back as an empty text; an unquoted empty field goes to accept like any other
                // value.
                if (column.type == FieldType::Text) {
                    const QString text = unguardedText(field.text);
                    value = field.quoted && text.isEmpty() ? QVariant(QStringLiteral(""))
                                                           : column.accept(text);
                } else {
                    // In Float columns a decimal comma is turned into a point, so 2,5 and 2.5 both
                    // read; values of other types go to accept as written.
                    value = column.accept(column.type == FieldType::Float
                                              ? QString(field.text).replace(u',', u'.')
                                              : field.text);
                }
            } catch (const StoreError& error) {
                // accept refuses a value by throwing StoreError, and its message becomes this
                // line's refusal under the column's name.
                refused = refusalText(record.line, column.name, error.message());
                break;
            }
            // An id_device of 0 or empty means no module and is accepted; any other key must
            // belong to one of this USPD's modules.
            if (isNamed(column, "id_device") && !value.isNull() && value.toLongLong() != 0 &&
                !modules.contains(value.toLongLong())) {
                refused = refusalText(
                    record.line, column.name,
                    QStringLiteral("у УСПД нет модуля с ключом %1").arg(value.toLongLong()));
            }
            // position and number serve only to match stored channels; writeLines never writes
            // these columns from the file.
            if (isNamed(column, kind.position) && !value.isNull())
                position = int(value.toLongLong());
            if (isNamed(column, "type_num") && !value.isNull())
                number = value.toString().trimmed();
            line.values.push_back(value);
        }
        if (!refused.isEmpty()) {
            plan.refusals << refused;
            continue;
        }
        // The file's position takes precedence when the store holds it; type_num is used only when
        // the line gives no position. For example, with stored positions {0,1}, a line with
        // position 5 is added even if its type_num matches channel 1.
        if (mode == CsvImportMode::Update) {
            if (position && stored.positions.contains(*position))
                line.updates = *position;
            else if (!position && !number.isEmpty() && stored.byNumber.contains(number))
                line.updates = stored.byNumber.value(number);
        }
        if (line.updates) {
            // A second line naming a channel that is already updated is refused, and the message
            // cites the first line, with the channel shown through channelNumber.
            if (const int earlier = updatedBy.value(*line.updates); earlier > 0) {
                plan.refusals << refusalText(record.line, {},
                                             QStringLiteral("канал %1 уже указан в строке %2")
                                                 .arg(channelNumber(kind, *line.updates))
                                                 .arg(earlier));
                continue;
            }
            updatedBy.insert(*line.updates, record.line);
            ++plan.updated;
        } else {
            ++plan.added;
        }
        // Only accepted lines are planned, so updated plus added always equals planned.size().
        planned.push_back(std::move(line));
    }
    return plan;
}

// Runs `statement` prepared once with the values bound in order.
void runPrepared(QSqlQuery& statement, const QVariantList& values) {
    // Values are bound by index, so the list must follow the order of the ? marks in the
    // statement.
    for (int i = 0; i < values.size(); ++i)
        statement.bindValue(i, values[i]);
    if (!statement.exec())
        throw engineError(statement.lastError());
}

QSqlQuery prepared(Connection& store, const QString& sql) {
    // Each statement is prepared once and run for every line; a failure to prepare is thrown as an
    // engine error.
    QSqlQuery query(store.database());
    if (!query.prepare(sql))
        throw engineError(query.lastError());
    return query;
}

// Writes the planned lines: the updates, then the new channels numbered from `next`.
void writeLines(Connection& store, const ChannelKind& kind, int idUspd, const CsvFile& file,
                const std::vector<PlannedLine>& planned, int next) {
    // The position and type_num columns from the file are left out, because added channels get new
    // numbers here and updated channels keep their own.
    const auto numbering = [&kind](const FieldDef& column) {
        return isNamed(column, kind.position) || isNamed(column, "type_num");
    };
    QStringList assignments;
    // The INSERT column list starts with id_uspd, the position column and type_num, matching the
    // first three values bound at the insert. After them come the file's other columns in file
    // order, then the defaults.
    QStringList names{QStringLiteral("id_uspd"), QLatin1String(kind.position),
                      QStringLiteral("type_num")};
    for (const FieldDef* column : file.columns) {
        if (numbering(*column))
            continue;
        assignments << column->name + QStringLiteral(" = ?");
        names << column->name;
    }
    // What the file does not say takes a new channel's values in the editors.
    QVariantList defaults;
    // Defaults from kind.newRow are used only for columns the file does not name, compared without
    // regard to case. UPDATE never uses them, so an updated channel keeps its stored value in any
    // column the file lacks.
    for (const NewRowValue& value : kind.newRow) {
        const QString name = QString::fromUtf16(value.field);
        const bool inFile =
            std::any_of(file.columns.begin(), file.columns.end(), [&name](const FieldDef* column) {
                return column->name.compare(name, Qt::CaseInsensitive) == 0;
            });
        if (!inFile) {
            names << name;
            defaults << value.value();
        }
    }
    QStringList marks;
    marks.fill(QStringLiteral("?"), names.size());

    // Each statement is prepared only when first needed, so a plan made only of additions never
    // prepares the UPDATE.
    std::optional<QSqlQuery> update;
    std::optional<QSqlQuery> insert;
    for (const PlannedLine& line : planned) {
        QVariantList values;
        // The values follow file order without the numbering columns, which is the same order as
        // the assignments and as names after its first three entries.
        for (size_t i = 0; i < file.columns.size(); ++i) {
            if (!numbering(*file.columns[i]))
                values << line.values[i];
        }
        if (line.updates) {
            // When the file holds only numbering columns there is nothing to set, so an updated
            // line writes nothing even though the plan counts it as updated.
            if (assignments.isEmpty())
                continue;
            if (!update) {
                update = prepared(store, QStringLiteral("UPDATE %1 SET %2 WHERE id_uspd = ? AND "
                                                        "%3 = ?")
                                             .arg(QLatin1String(kind.table),
                                                  assignments.join(QStringLiteral(", ")),
                                                  QLatin1String(kind.position)));
            }
            // The SET values are followed by id_uspd and the position, which fill the two marks of
            // the WHERE clause.
            runPrepared(*update, values + QVariantList{idUspd, *line.updates});
            continue;
        }
        if (!insert) {
            insert = prepared(
                store, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                           .arg(QLatin1String(kind.table), names.join(u','), marks.join(u',')));
        }
        // An added channel takes position `next` and channelNumber(kind, next) as its type_num.
        // For example, with 3 stored channels in Update mode the first added line gets position 3
        // and the second gets 4.
        runPrepared(*insert,
                    QVariantList{idUspd, next, channelNumber(kind, next)} + values + defaults);
        ++next;
    }
}

}  // namespace

QByteArray readCsvFile(const QString& path) {
    // Messages show the path with the platform's own separators.
    const QString shown = QDir::toNativeSeparators(path);
    FileRead read = readWholeFile(path, kLargestCsvFile);
    switch (read.failure) {
        case FileRead::Failure::None:
            break;
        case FileRead::Failure::NotARegularFile:
            throw StoreError(
                QStringLiteral("%1 — не обычный файл (устройство, канал или папка): импорт читает "
                               "только файлы")
                    .arg(shown));
        case FileRead::Failure::Unreadable:
            throw StoreError(QStringLiteral("Файл %1 не прочитан: %2").arg(shown, read.reason));
        case FileRead::Failure::TooLarge:
            // When read.size is not negative the message also gives the file's size; otherwise it
            // gives only the limit.
            if (read.size >= 0) {
                throw StoreError(
                    QStringLiteral("Файл %1 слишком велик для списка каналов: %2 байт, "
                                   "допустимо не более %3")
                        .arg(shown)
                        .arg(read.size)
                        .arg(kLargestCsvFile));
            }
            throw StoreError(QStringLiteral("Файл %1 слишком велик для списка каналов: допустимо "
                                            "не более %2 байт")
                                 .arg(shown)
                                 .arg(kLargestCsvFile));
    }
    return std::move(read.bytes);
}

QByteArray exportChannelsCsv(Connection& store, const ChannelKind& kind, int idUspd) {
    // The same column list drives both the header and the SELECT, so rows.value(i) always belongs
    // to columns[i].
    const std::vector<const FieldDef*> columns = exportedColumns(kind);
    QStringList names;
    for (const FieldDef* column : columns)
        names << column->name;
    // Ordering by the kind's key gives the file in ascending key order.
    QSqlQuery rows =
        runQuery(store,
                 QStringLiteral("SELECT %1 FROM %2 WHERE id_uspd = ? ORDER BY %3")
                     .arg(names.join(u','), QLatin1String(kind.table), QLatin1String(kind.key)),
                 {idUspd});
    // Column names are written as they are, without quoting or guarding; every line ends in CRLF.
    QString text = names.join(kSeparator) + QStringLiteral("\r\n");
    while (rows.next()) {
        QStringList fields;
        for (int i = 0; i < int(columns.size()); ++i)
            fields << csvField(*columns[i], rows.value(i));
        text += fields.join(kSeparator) + QStringLiteral("\r\n");
    }
    // An error while fetching ends the loop early; it is thrown here so that no shortened file is
    // returned.
    if (rows.lastError().isValid())
        throw engineError(rows.lastError());
    // decodeCsv removes this mark again when the file is imported.
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

CsvImportPlan planChannelsCsv(Connection& store, const ChannelKind& kind, int idUspd,
                              const QByteArray& csv, CsvImportMode mode) {
    // Reads the store outside any transaction; the planned lines are thrown away and only the
    // counts and refusals are returned.
    const CsvFile file = readCsv(kind, csv, mode);
    std::vector<PlannedLine> planned;
    return planLines(store, kind, idUspd, file, mode, planned);
}

CsvImportPlan importChannelsCsv(Connection& store, const ChannelKind& kind, int idUspd,
                                const QByteArray& csv, CsvImportMode mode,
                                const CsvImportPlan* shown) {
    // The file is decoded and its header checked before the transaction opens, so a malformed file
    // fails without touching the store.
    const CsvFile file = readCsv(kind, csv, mode);
    Connection::Transaction transaction(store);
    // The numbers go on from what the store holds once the USPD is held for this import.
    if (store.isPostgres())
        lockUspdForRenumbering(store, idUspd);
    std::vector<PlannedLine> planned;
    CsvImportPlan plan = planLines(store, kind, idUspd, file, mode, planned);
    // A single refused line stops the whole import before anything is written.
    if (!plan.refusals.isEmpty())
        throw StoreError(refusalsText(plan));
    // The whole plan is compared: encoding, the three counts and every refusal text. Any
    // difference means the channels changed after the plan was shown.
    if (shown && !(plan == *shown)) {
        throw StoreError(QStringLiteral(
            "Пока показывался план импорта, каналы УСПД изменил другой пользователь. Ничего не "
            "записано: начните импорт снова"));
    }
    // Numbering continues from the number of rows stored now, read after planning. In Replace mode
    // those rows are deleted and numbering restarts at 0.
    int next = storedChannels(store, kind, idUspd).count;
    if (mode == CsvImportMode::Replace) {
        runQuery(store,
                 QStringLiteral("DELETE FROM %1 WHERE id_uspd = ?").arg(QLatin1String(kind.table)),
                 {idUspd});
        next = 0;
    }
    writeLines(store, kind, idUspd, file, planned, next);
    // Commit comes only after every line is written; if writeLines throws, commit is never
    // reached.
    transaction.commit();
    return plan;
}

QString refusalsText(const CsvImportPlan& plan, int shown) {
    // mid takes at most `shown` refusals. For example, 14 refusals with shown 10 give 10 lines
    // plus a line saying 4 more; exactly 10 refusals give no extra line.
    QStringList lines = plan.refusals.mid(0, shown);
    if (plan.refusals.size() > shown)
        lines << QStringLiteral("…и еще строк с ошибками: %1").arg(plan.refusals.size() - shown);
    return lines.join(u'\n');
}

}  // namespace orvet
