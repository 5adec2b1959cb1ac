/*
 * Creates, checks and opens SQLite files that hold the configuration store. createStoreFile builds
 * a new store in a temporary file beside the target, runs the schema script and then either a fill
 * callback or the reference script in one transaction, and renames the file into place, so a
 * failure leaves nothing under the target's name. openStoreFile creates a missing file, refuses
 * folders and unreadable files, lets an unwritable file open only for reading, then checkTables
 * compares every schema table and field with what SQLite declares; a writable store is then
 * switched to WAL.
 */
#include "store/store_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <algorithm>
#include <vector>

#include "store/connection.h"
#include "store/schema.h"
#include "store/sql_text.h"
#include "store/store_error.h"

namespace orvet {
namespace {

constexpr auto kNotADatabase = "26";  // SQLITE_NOTADB

// Paths in messages use the platform's own separators.
QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Each statement of the script runs separately, in order.
void runScript(Connection& connection, const QString& script) {
    for (const QString& statement : splitStatements(script))
        runStatement(connection, statement);
}

void removeDatabaseFiles(const QString& path) {
    // Removes the database file and the journal, WAL and shared-memory files SQLite can leave
    // beside it; results are ignored, so absent files are no error.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

}  // namespace

void createStoreFile(const QString& path, const std::function<void(Connection&)>& fill) {
    const auto failure = [&](const QString& reason) {
        return StoreError(QStringLiteral("Не удается создать базу конфигурации «%1»: %2")
                              .arg(shown(path), reason));
    };
    // The template puts the temporary file in the target's folder, so the rename at the end only
    // changes the name.
    QTemporaryFile temporary(path + QStringLiteral(".XXXXXX"));
    // Kept after closing: SQLite opens it by name, and on success it becomes the store.
    temporary.setAutoRemove(false);
    if (!temporary.open())
        throw failure(temporary.errorString());
    const QString building = temporary.fileName();
    // QTemporaryFile creates the file readable and writable by its owner only; the store is made
    // readable by group and others as well.
    temporary.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                             QFileDevice::ReadGroup | QFileDevice::ReadOther);
    // Closed so that SQLite opens the empty file on its own; an empty file is a valid new SQLite
    // database.
    temporary.close();
    try {
        Connection builder(QStringLiteral("store-create"), QStringLiteral("QSQLITE"));
        builder.setDatabaseName(building);
        builder.open();
        // Schema and data share one transaction, so a failing fill leaves no committed tables.
        Connection::Transaction transaction(builder);
        runScript(builder, storeSchemaScript());
        if (fill)
            fill(builder);
        else
            runScript(builder, storeReferenceScript());
        transaction.commit();
    } catch (const StoreError& error) {
        removeDatabaseFiles(building);
        throw failure(error.message());
    }
    // QFile::rename does not overwrite, so a file that appeared at `path` meanwhile is left alone
    // and the temporary file is removed.
    if (!QFile::rename(building, path)) {
        removeDatabaseFiles(building);
        throw failure(QStringLiteral("файл не удается переименовать"));
    }
}

namespace {

// A column of a store table as SQLite declares it.
struct StoredColumn {
    QString name;
    QString type;  // the declared type, upper case
    bool key = false;
};

// table_info gives one row per column: field 1 is the name, 2 the declared type, 5 the position in
// the primary key, 0 when the column is not part of it.
std::vector<StoredColumn> columnsOf(Connection& connection, const QString& table) {
    QSqlQuery query(connection.database());
    if (!query.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table))) {
        throw engineError(query.lastError());
    }
    std::vector<StoredColumn> columns;
    while (query.next()) {
        columns.push_back({query.value(1).toString(), query.value(2).toString().toUpper(),
                           query.value(5).toInt() > 0});
    }
    return columns;
}

// Whether a column declared `type` keeps what the field holds, by SQLite's type affinity:
// a text field needs TEXT affinity (a numeric one turns "0123" into 123); a number field
// needs a numeric one (INTEGER, REAL or NUMERIC), so that it compares as a number.
bool holdsFieldType(const QString& type, FieldType field) {
    // INT anywhere gives INTEGER affinity, then CHAR, CLOB or TEXT gives TEXT, BLOB or no type
    // gives BLOB, and anything else is numeric: "BIGINT" is integer, "VARCHAR(40)" text, "DOUBLE"
    // numeric.
    const auto has = [&type](const char* part) { return type.contains(QLatin1String(part)); };
    const bool integer = has("INT");
    const bool text = !integer && (has("CHAR") || has("CLOB") || has("TEXT"));
    const bool blob = !integer && !text && (has("BLOB") || type.isEmpty());
    if (field == FieldType::Text)
        return text;
    // A key assigned by the store is the row id, which only a column declared INTEGER is.
    if (field == FieldType::AutoInc)
        return type == QLatin1String("INTEGER");
    // Every other field type passes on an INTEGER, REAL or NUMERIC affinity and fails on "VARCHAR"
    // or no type at all.
    return !text && !blob;
}

void checkTables(Connection& connection, const QString& path) {
    QSqlQuery query(connection.database());
    // The first read of the file: a file that is not SQLite fails here with code 26 and is
    // reported as no database; any other failure is reported as not opening.
    if (!query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"))) {
        if (query.lastError().nativeErrorCode() == QLatin1String(kNotADatabase)) {
            throw StoreError(
                QStringLiteral("Файл «%1» не является базой данных конфигурации").arg(shown(path)));
        }
        throw StoreError(QStringLiteral("База конфигурации «%1» не открывается: %2")
                             .arg(shown(path), engineError(query.lastError()).message()));
    }
    QStringList tables;
    while (query.next())
        tables.append(query.value(0).toString());
    // A new or zero-byte SQLite file has no tables and is refused as a whole rather than as
    // missing its first table.
    if (tables.isEmpty()) {
        throw StoreError(
            QStringLiteral("Файл «%1» не является базой конфигурации: в нем нет таблиц")
                .arg(shown(path)));
    }
    for (const TableDef& table : Schema::store().tables()) {
        // Names are compared case-insensitively, as SQLite compares them; extra tables and columns
        // in the file are allowed.
        if (!tables.contains(table.name, Qt::CaseInsensitive)) {
            throw StoreError(QStringLiteral("В базе конфигурации «%1» нет таблицы %2")
                                 .arg(shown(path), table.name));
        }
        const std::vector<StoredColumn> columns = columnsOf(connection, table.name);
        for (const FieldDef& field : table.fields) {
            const auto column = std::find_if(columns.begin(), columns.end(), [&](const auto& c) {
                return c.name.compare(field.name, Qt::CaseInsensitive) == 0;
            });
            if (column == columns.end()) {
                throw StoreError(QStringLiteral("В таблице %1 базы конфигурации «%2» нет поля %3")
                                     .arg(table.name, shown(path), field.name));
            }
            // Only fields the schema marks as key are checked; a column that is a key in the file
            // but not in the schema passes.
            if (field.isKey && !column->key) {
                throw StoreError(QStringLiteral("В таблице %1 базы конфигурации «%2» поле %3 "
                                                "не является ключом")
                                     .arg(table.name, shown(path), field.name));
            }
            if (!holdsFieldType(column->type, field.type)) {
                throw StoreError(QStringLiteral("В таблице %1 базы конфигурации «%2» поле %3 "
                                                "другого типа: %4")
                                     .arg(table.name, shown(path), field.name,
                                          column->type.isEmpty() ? QStringLiteral("без типа")
                                                                 : shownValue(column->type)));
            }
        }
    }
}

void useWriteAheadLog(Connection& connection, const QString& path) {
    QSqlQuery query(connection.database());
    if (!query.exec(QStringLiteral("PRAGMA journal_mode = WAL")) || !query.next() ||
        query.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        throw StoreError(QStringLiteral("База конфигурации «%1» не открывается для записи: %2")
                             .arg(shown(path), engineError(query.lastError()).message()));
    }
    query.finish();
    // In WAL mode NORMAL syncs at checkpoints rather than at every commit.
    if (!query.exec(QStringLiteral("PRAGMA synchronous = NORMAL"))) {
        throw engineError(query.lastError());
    }
}

// A store in WAL mode (its header's read and write versions are 2) is read through a
// shared-memory file beside it, which a read-only connection cannot make in a folder the user
// may not write: SQLite then refuses to open it.
void checkReadableWithoutWriting(const QString& path) {
    QFile file(path);
    // An unreadable or short file gives a header under 20 bytes, is taken as not WAL, and is left
    // for the open to report.
    const QByteArray header = file.open(QIODevice::ReadOnly) ? file.read(20) : QByteArray();
    const bool wal = header.size() == 20 && header[18] == 2 && header[19] == 2;
    // With the -shm file already present or a writable folder, SQLite can read the store, so only
    // the remaining case throws.
    if (wal && !QFileInfo::exists(path + QLatin1String("-shm")) &&
        !QFileInfo(QFileInfo(path).absolutePath()).isWritable()) {
        throw StoreError(
            QStringLiteral("Базу конфигурации «%1» можно только читать, а в ее папку нельзя "
                           "записать служебный файл, без которого SQLite ее не читает: "
                           "скопируйте файл базы в свою папку и укажите копию")
                .arg(shown(path)));
    }
}

}  // namespace

// Returns true only when the file is created here; an existing file, writable or read-only, gives
// false.
bool openStoreFile(Connection& connection, const QString& path, StoreAccess access) {
    // Closes any earlier database first, so the new name and read-only flag take effect.
    connection.close();
    const QFileInfo info(path);
    bool created = false;
    bool readOnly = false;
    if (!info.exists()) {
        // A missing file is created even when ReadOnly access is asked.
        createStoreFile(path);
        created = true;
    } else if (info.isDir()) {
        throw StoreError(
            QStringLiteral("«%1» — папка, а не файл базы конфигурации").arg(shown(path)));
    } else if (!info.isReadable()) {
        throw StoreError(QStringLiteral("Нет доступа на чтение к файлу базы конфигурации «%1»")
                             .arg(shown(path)));
    } else if (!info.isWritable()) {
        // An unwritable file: ReadWrite access is refused, ReadOnly access opens it read-only.
        if (access == StoreAccess::ReadWrite) {
            throw StoreError(
                QStringLiteral("Файл базы конфигурации «%1» доступен только для чтения: "
                               "изменения в нем сохранить нельзя")
                    .arg(shown(path)));
        }
        checkReadableWithoutWriting(path);
        readOnly = true;
    }
    connection.setDatabaseName(path);
    connection.setReadOnly(readOnly);
    // The outer try closes the connection on any StoreError from the open or the checks, so a
    // failed call leaves it closed.
    try {
        try {
            connection.open();
        } catch (const StoreError& error) {
            throw StoreError(QStringLiteral("База конфигурации «%1» не открывается: %2")
                                 .arg(shown(path), error.message()));
        }
        // A read-only store is checked but keeps its journal mode, since switching to WAL would
        // write the file.
        if (readOnly) {
            checkTables(connection, path);
            return false;
        }
        checkTables(connection, path);
        // Tables are checked before the switch to WAL, so a file that is not a store is never
        // written to.
        useWriteAheadLog(connection, path);
    } catch (const StoreError&) {
        connection.close();
        throw;
    }
    return created;
}

}  // namespace orvet
