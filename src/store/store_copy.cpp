/*
 * Copies every table of the store schema from one store, a file or a server, into a new one.
 * copyStore checks that a file source exists and a file target does not, opens the source
 * read-only inside one snapshot transaction, and passes copyTables as the fill step to the
 * target's creator, createStoreFile or initServerStore. copyTable reads each table's schema
 * columns in order and writes them through one prepared insert, passing each value through its
 * field's accept.
 */
#include "store/store_copy.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>

#include "store/connection.h"
#include "store/schema.h"
#include "store/store_error.h"
#include "store/store_file.h"
#include "store/store_location.h"
#include "store/store_server.h"

namespace orvet {
namespace {

void copyTable(Connection& source, Connection& target, const TableDef& table) {
    QStringList read;
    QStringList written;
    QStringList marks;
    for (const FieldDef& field : table.fields) {
        // Names are quoted by each connection separately, since the two ends can use different
        // drivers.
        read.append(source.identifier(field.name, QSqlDriver::FieldName));
        written.append(target.identifier(field.name, QSqlDriver::FieldName));
        marks.append(QStringLiteral("?"));
    }
    QSqlQuery rows(source.database());
    // Rows are read once in order, so the driver need not keep them all.
    rows.setForwardOnly(true);
    if (!rows.exec(
            QStringLiteral("SELECT %1 FROM %2")
                .arg(read.join(u','), source.identifier(table.name, QSqlDriver::TableName)))) {
        throw engineError(rows.lastError());
    }
    QSqlQuery insert(target.database());
    if (!insert.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(target.identifier(table.name, QSqlDriver::TableName),
                                 written.join(u','), marks.join(u',')))) {
        throw engineError(insert.lastError());
    }
    // The key field's index in table.fields, found by pointer difference, or -1 when the table has
    // none; it serves only to name the failing row.
    const int key = table.key() ? int(table.key() - table.fields.data()) : -1;
    while (rows.next()) {
        try {
            // Bind positions match the SELECT list, since both are built from table.fields in the
            // same order.
            for (int i = 0; i < int(table.fields.size()); ++i) {
                // Values go through the field's own conversion, as a dataset stores them.
                insert.bindValue(i, table.fields[size_t(i)].accept(rows.value(i)));
            }
            if (!insert.exec())
                throw engineError(insert.lastError());
        } catch (const StoreError& error) {
            // A failure in accept or in the insert is rethrown with the table and, when there is a
            // key, the row's key value, as "Таблица T, запись id = 7: …".
            const QString row =
                key < 0 ? QString()
                        : QStringLiteral(", запись %1 = %2")
                              .arg(table.fields[size_t(key)].name, rows.value(key).toString());
            throw StoreError(
                QStringLiteral("Таблица %1%2: %3").arg(table.name, row, error.message()));
        }
    }
    // An error that ends the read early shows only here, after next() returns false, and would
    // otherwise pass for the table's end.
    if (rows.lastError().isValid())
        throw engineError(rows.lastError());
}

void copyTables(Connection& source, Connection& target) {
    // A server's key sequences follow the copied keys by themselves.
    for (const TableDef& table : Schema::store().tables())
        copyTable(source, target, table);
}

}  // namespace

void copyStore(const StoreLocation& from, const StoreLocation& to) {
    // A server source is not checked here; opening it reports what fails.
    if (!from.isServer() && !QFileInfo(from.path).isFile()) {
        throw StoreError(QStringLiteral("Файл базы конфигурации «%1» не найден").arg(from.shown()));
    }
    // A symbolic link counts as there even when it points nowhere: the copy goes into a new
    // file of that name only, never to wherever a link leads.
    if (!to.isServer() && (QFileInfo::exists(to.path) || QFileInfo(to.path).isSymLink())) {
        throw StoreError(QStringLiteral("Файл «%1» уже существует: копия базы конфигурации "
                                        "записывается только в новый файл")
                             .arg(to.shown()));
    }
    Connection source(QStringLiteral("copy-from"), QStringLiteral("QSQLITE"));
    source.setSchema(&Schema::store());
    // Opened ReadOnly, so the copy never changes the source.
    openStore(source, from, StoreAccess::ReadOnly);
    // One snapshot of the source: rows that others change meanwhile come in whole or not.
    Connection::Transaction snapshot(source, Connection::Transaction::Reads::Snapshot);
    const auto fill = [&source](Connection& target) { copyTables(source, target); };
    if (to.isServer()) {
        Connection target(QStringLiteral("copy-to"), QStringLiteral("QPSQL"));
        initServerStore(target, to, fill);
    } else {
        createStoreFile(to.path, fill);
    }
    // Committed only after the whole target is built; an exception from the copy skips it.
    snapshot.commit();
}

}  // namespace orvet
