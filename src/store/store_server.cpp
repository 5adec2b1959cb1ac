/*
 * Connects to a PostgreSQL configuration store and checks it, creates its tables in an empty
 * database, and takes the advisory locks that coordinate work on a uspd across sessions.
 * openServerStore connects, then compares the server's catalogue with the built-in schema table by
 * table and field by field; any failure closes the connection. initServerStore refuses any
 * database that already has tables. It then runs, in one transaction, the statements built from
 * the schema (tables, key-following triggers and the script's indexes), followed by the reference
 * rows or the caller's fill. The lock functions take two-number keys. The open and delete locks
 * share one first number, and renumbering uses another.
 */
#include "store/store_server.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>

#include "store/connection.h"
#include "store/schema.h"
#include "store/store_error.h"
#include "store/store_location.h"

namespace orvet {
namespace {

// A column of a server table as the catalogue describes it.
struct ServerColumn {
    // For example "character varying" or "double precision", compared as text in holdsField.
    QString type;  // information_schema's data_type
    // character_maximum_length. It is NULL for unlimited text and for columns that are not
    // character columns, and toInt turns that into 0.
    int length = 0;
    bool generated = false;  // an identity column or one with a sequence default
};
using ServerTables = QHash<QString, QHash<QString, ServerColumn>>;

// Any failure to open comes back as a StoreError naming the address as shown, which never holds a
// password, with the connection closed.
void connectTo(Connection& connection, const StoreLocation& location) {
    connection.setDriver(QStringLiteral("QPSQL"));
    connection.setServer(location.host, location.port, location.user);
    connection.setDatabaseName(location.database);
    // A server that does not answer must not hold the program up for minutes.
    connection.database().setConnectOptions(
        QStringLiteral("connect_timeout=10;application_name=orvet-configurator"));
    try {
        connection.open();
    } catch (const StoreError& error) {
        connection.close();
        throw StoreError(QStringLiteral("База конфигурации «%1» не открывается: %2")
                             .arg(location.shown(), error.message()));
    }
}

// Keys are lowercased table and column names, matching the lowercased schema names they are looked
// up by. Only the current schema is read, so tables in other schemas never count.
ServerTables tablesOf(Connection& connection) {
    QSqlQuery query = runQuery(
        connection,
        QStringLiteral("SELECT table_name, column_name, data_type, character_maximum_length, "
                       "is_identity = 'YES' OR column_default LIKE 'nextval(%' "
                       "FROM information_schema.columns WHERE table_schema = current_schema()"));
    ServerTables tables;
    while (query.next()) {
        tables[query.value(0).toString().toLower()][query.value(1).toString().toLower()] = {
            query.value(2).toString(), query.value(3).toInt(), query.value(4).toBool()};
    }
    return tables;
}

// Whether a server column keeps every value the field accepts, as the field reads it back.
bool holdsField(const ServerColumn& column, const FieldDef& field) {
    const auto is = [&column](const char* type) { return column.type == QLatin1String(type); };
    switch (field.type) {
        case FieldType::Text:
            // A column with no length limit, or a field with no size, always fits. Otherwise the
            // column must be at least as long: VARCHAR(40) holds a field of size 32, but
            // VARCHAR(20) does not.
            return (is("character varying") || is("text") || is("character")) &&
                   (column.length == 0 || field.size == 0 || column.length >= field.size);
        case FieldType::Float:
            return is("double precision");
        case FieldType::AutoInc:
            // An AutoInc field also needs the server to generate the value, through identity or a
            // nextval default.
            return (is("integer") || is("bigint")) && column.generated;
        case FieldType::Word:
        case FieldType::Integer:
            return is("integer") || is("bigint");
        case FieldType::Smallint:
            // A Smallint field is also accepted in the wider integer columns, since they keep all
            // its values.
            return is("smallint") || is("integer") || is("bigint");
        case FieldType::Other:
            return true;
    }
    return false;
}

QString currentUser(Connection& connection) {
    QSqlQuery user = runQuery(connection, QStringLiteral("SELECT current_user"));
    return user.next() ? user.value(0).toString() : QString();
}

// The store's tables of the schema that this user may not read. The catalogue above shows a
// user only the columns it has rights on, so a table without them would look missing.
QStringList unreadableTables(Connection& connection) {
    // Lists ordinary and partitioned tables of the current schema that the user cannot SELECT.
    // Only names that belong to the store's schema are kept below, so unrelated unreadable tables
    // raise nothing.
    QSqlQuery query = runQuery(
        connection, QStringLiteral("SELECT c.relname FROM pg_catalog.pg_class c JOIN "
                                   "pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                                   "WHERE n.nspname = current_schema() AND c.relkind IN "
                                   "('r', 'p') AND NOT has_table_privilege(c.oid, 'SELECT')"));
    QSet<QString> found;
    while (query.next())
        found.insert(query.value(0).toString().toLower());
    QStringList unreadable;
    for (const TableDef& table : Schema::store().tables()) {
        if (found.contains(table.name.toLower()))
            unreadable << table.name;
    }
    return unreadable;
}

void checkTables(Connection& connection, const StoreLocation& location) {
    // This check runs first because, without rights, the catalogue would hide a table's columns
    // and the table would be reported as missing.
    if (const QStringList unreadable = unreadableTables(connection); !unreadable.isEmpty()) {
        throw StoreError(
            QStringLiteral("Пользователю «%1» не дано право SELECT на таблицы базы "
                           "конфигурации «%2»: %3. Права выдает владелец базы, например: "
                           "GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA "
                           "public TO %1; GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO %1")
                .arg(currentUser(connection), location.shown(),
                     unreadable.join(QStringLiteral(", "))));
    }
    const ServerTables tables = tablesOf(connection);
    const auto missing = [&](const QString& what) {
        return StoreError(QStringLiteral("В базе конфигурации «%1» нет %2. Таблицы базы "
                                         "конфигурации создает команда «orvet-cli init-store»")
                              .arg(location.shown(), what));
    };
    // When not one schema table exists, the message says the store tables are missing altogether
    // instead of naming the first one.
    bool none = true;
    for (const TableDef& table : Schema::store().tables())
        none = none && !tables.contains(table.name.toLower());
    if (none)
        throw missing(QStringLiteral("таблиц конфигурации"));
    // Otherwise the first missing table, missing field or unfit column, in schema order, stops the
    // check. Extra tables and columns on the server are not looked at.
    for (const TableDef& table : Schema::store().tables()) {
        const auto columns = tables.constFind(table.name.toLower());
        if (columns == tables.cend())
            throw missing(QStringLiteral("таблицы %1").arg(table.name));
        for (const FieldDef& field : table.fields) {
            const auto column = columns->constFind(field.name.toLower());
            if (column == columns->cend()) {
                throw StoreError(QStringLiteral("В таблице %1 базы конфигурации «%2» нет поля %3")
                                     .arg(table.name, location.shown(), field.name));
            }
            if (!holdsField(*column, field)) {
                throw StoreError(QStringLiteral("В таблице %1 базы конфигурации «%2» поле %3 "
                                                "другого типа: %4")
                                     .arg(table.name, location.shown(), field.name, column->type));
            }
        }
    }
}

// Adds a CHECK only when the field's range is narrower than the column type's own. A Smallint
// field limited to 0..100 gets " CHECK (name BETWEEN 0 AND 100)"; one spanning -32768..32767 gets
// none.
QString naturalRangeCheck(const FieldDef& field, qint64 low, qint64 high) {
    if (field.minimum <= low && field.maximum >= high)
        return {};
    return QStringLiteral(" CHECK (%1 BETWEEN %2 AND %3)")
        .arg(field.name.toLower())
        .arg(field.minimum)
        .arg(field.maximum);
}

QString columnDefinition(const FieldDef& field) {
    QString type;
    QString check;
    switch (field.type) {
        // BY DEFAULT lets an INSERT give its own key value, which the key-following trigger then
        // moves the sequence past.
        case FieldType::AutoInc:
            return field.name.toLower() + QStringLiteral(
                                              " INTEGER GENERATED BY DEFAULT AS IDENTITY "
                                              "PRIMARY KEY");
        case FieldType::Word:
            type = QStringLiteral("INTEGER");
            check = naturalRangeCheck(field, INT32_MIN, INT32_MAX);
            break;
        case FieldType::Smallint:
            type = QStringLiteral("SMALLINT");
            check = naturalRangeCheck(field, INT16_MIN, INT16_MAX);
            break;
        case FieldType::Integer:
        // An Other field becomes INTEGER, and holdsField accepts any column type for it when
        // checking.
        case FieldType::Other:
            type = QStringLiteral("INTEGER");
            check = naturalRangeCheck(field, INT32_MIN, INT32_MAX);
            break;
        case FieldType::Float:
            type = QStringLiteral("DOUBLE PRECISION");
            break;
        case FieldType::Text:
            // A field of size 0 gets unlimited TEXT.
            type = field.size > 0 ? QStringLiteral("VARCHAR(%1)").arg(field.size)
                                  : QStringLiteral("TEXT");
            break;
    }
    // Names are lowercased so that, unquoted, they match the catalogue lookups in checkTables.
    return field.name.toLower() + u' ' + type + check +
           (field.isKey ? QStringLiteral(" PRIMARY KEY") : QString());
}

// The first number of the server's two-number advisory lock keys, one per purpose.
constexpr int kOpenUspdLock = 4410;
// Different first numbers keep renumbering locks apart from open and delete locks on the same
// uspd.
constexpr int kRenumberLock = 4411;

// Reads the lock function's boolean result. No row, or a function that returns void, reads as
// false.
bool lockQuery(Connection& connection, const QString& sql, int uspd) {
    QSqlQuery query = runQuery(connection, sql, {uspd});
    return query.next() && query.value(0).toBool();
}

}  // namespace

// Moves this session's shared lock from the previous uspd to the current one; a negative previous
// means none is held. The shared lock is session-level, so it stays until unlocked or until the
// session ends.
void holdUspdOpen(Connection& connection, int previous, int current) {
    if (previous >= 0) {
        lockQuery(connection,
                  QStringLiteral("SELECT pg_advisory_unlock_shared(%1, ?)").arg(kOpenUspdLock),
                  previous);
    }
    lockQuery(connection,
              QStringLiteral("SELECT pg_advisory_lock_shared(%1, ?)").arg(kOpenUspdLock), current);
}

// This exclusive transaction lock fails at once while another session holds the shared open lock
// on this uspd. When it succeeds, it is held until the current transaction ends.
bool lockUspdForDeletion(Connection& connection, int uspd) {
    // A session's own shared lock does not stand in its way.
    return lockQuery(connection,
                     QStringLiteral("SELECT pg_try_advisory_xact_lock(%1, ?)").arg(kOpenUspdLock),
                     uspd);
}

// SET LOCAL limits the 30-second wait to the current transaction. A timeout or other failure while
// waiting is rethrown with a message saying another user is renumbering.
void lockUspdForRenumbering(Connection& connection, int uspd) {
    runStatement(connection, QStringLiteral("SET LOCAL lock_timeout = '30s'"));
    try {
        runQuery(connection,
                 QStringLiteral("SELECT pg_advisory_xact_lock(%1, ?)").arg(kRenumberLock), {uspd});
    } catch (const StoreError& error) {
        throw StoreError(QStringLiteral("УСПД перенумеровывает другой пользователь; ожидание "
                                        "прервано: %1. Повторите позже.")
                             .arg(error.message()));
    }
}

// Tables come first, then triggers, then indexes, because each later statement needs the tables to
// exist.
QStringList serverSchemaStatements(const Schema& schema, const QString& script) {
    QStringList statements;
    for (const TableDef& table : schema.tables()) {
        QStringList columns;
        for (const FieldDef& field : table.fields)
            columns.append(columnDefinition(field));
        statements.append(QStringLiteral("CREATE TABLE %1 (%2)")
                              .arg(table.name.toLower(), columns.join(QStringLiteral(", "))));
    }
    // A row stored with a key of its own (copied from another store, or written by hand)
    // moves the key's sequence past it, so that the keys the server assigns go on ascending
    // and never meet a stored one, as in the store file.
    for (const TableDef& table : schema.tables()) {
        const FieldDef* key = table.key();
        if (!key || key->type != FieldType::AutoInc)
            continue;
        const QString name = table.name.toLower();
        const QString column = key->name.toLower();
        // If the sequence's next value is 11 (last_value 10, is_called), inserting key 15 sets it
        // to 15 so the server next assigns 16. Inserting key 7 leaves it alone. A fresh sequence
        // (last_value 1, not called) moves to 1 on an explicit key 1, and the next assigned key is
        // 2.
        statements.append(
            QStringLiteral(
                "CREATE FUNCTION %1_key_follows() RETURNS trigger LANGUAGE plpgsql AS "
                "$$ BEGIN IF NEW.%2 >= (SELECT CASE WHEN is_called THEN last_value + 1 ELSE "
                "last_value END FROM %1_%2_seq) THEN PERFORM setval('%1_%2_seq', "
                "NEW.%2); END IF; RETURN NEW; END $$")
                .arg(name, column));
        // The trigger name follows the sequence naming: "<table>_<column>_seq" is PostgreSQL's
        // default name for an identity column's sequence.
        statements.append(QStringLiteral("CREATE TRIGGER %1_key_follows BEFORE INSERT ON %1 FOR "
                                         "EACH ROW EXECUTE FUNCTION %1_key_follows()")
                              .arg(name));
    }
    // The indexes are written alike for both engines.
    static const QRegularExpression index(QStringLiteral(R"(^CREATE\s+(UNIQUE\s+)?INDEX\b)"),
                                          QRegularExpression::CaseInsensitiveOption);
    // Only CREATE [UNIQUE] INDEX statements are taken from the script. Its other statements are
    // left out, as the tables come from the schema above.
    for (const QString& statement : splitStatements(script)) {
        if (index.match(statement).hasMatch())
            statements.append(statement);
    }
    return statements;
}

void openServerStore(Connection& connection, const StoreLocation& location) {
    connectTo(connection, location);
    try {
        checkTables(connection, location);
    } catch (const StoreError&) {
        // connectTo closes the connection on its own failures. This one closes it when the check
        // fails, so a refused store never stays open.
        connection.close();
        throw;
    }
}

void initServerStore(Connection& connection, const StoreLocation& location,
                     const std::function<void(Connection&)>& fill) {
    connectTo(connection, location);
    // Any table in the current schema, whether the store's or not, refuses the database. Names are
    // sorted so the message is stable.
    const ServerTables tables = tablesOf(connection);
    if (!tables.isEmpty()) {
        connection.close();
        QStringList names = tables.keys();
        names.sort();
        throw StoreError(QStringLiteral("База данных «%1» не пуста (таблицы: %2): базу "
                                        "конфигурации создают в пустой базе данных")
                             .arg(location.shown(), names.join(QStringLiteral(", "))));
    }
    try {
        // The schema statements and the rows run in one transaction that is committed only after
        // all have succeeded. A StoreError closes the connection and is reported with the address.
        Connection::Transaction transaction(connection);
        for (const QString& statement :
             serverSchemaStatements(Schema::store(), storeSchemaScript())) {
            runStatement(connection, statement);
        }
        // A caller's fill replaces the built-in reference rows entirely.
        if (fill) {
            fill(connection);
        } else {
            for (const QString& statement : splitStatements(storeReferenceScript()))
                runStatement(connection, statement);
        }
        transaction.commit();
    } catch (const StoreError& error) {
        connection.close();
        throw StoreError(QStringLiteral("Базу конфигурации «%1» создать не удалось: %2")
                             .arg(location.shown(), error.message()));
    }
}

}  // namespace orvet
