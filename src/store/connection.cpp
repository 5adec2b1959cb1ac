/*
 * Wraps one Qt SQL connection for the store's datasets. Each Connection registers its own uniquely
 * named QSqlDatabase, fetches it by that name at each use, and keeps its attached datasets so that
 * close() closes them before the database. Transaction nests by counting depth on the connection:
 * only the outermost begins, commits or rolls back, and each one begun bumps a serial. engineError
 * turns the engine's refusal into the StoreError the user reads, and open, commit, runQuery and
 * runStatement throw it.
 */
#include "store/connection.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <atomic>

#include "core/held_files.h"
#include "store/dataset.h"
#include "store/store_error.h"

namespace orvet {

Connection::Connection(const QString& name, const QString& driver) : name_(name) {
    // The counter keeps Qt connection names unique, so two Connections named "store" register
    // "orvet-store-1" and "orvet-store-2" rather than replacing each other's database.
    static std::atomic<int> counter{0};
    qtName_ = QStringLiteral("orvet-%1-%2").arg(name).arg(++counter);
    QSqlDatabase::addDatabase(driver, qtName_);
}

Connection::~Connection() {
    // Closing first lets the datasets, an unfinished transaction and the held file be dealt with
    // before the Qt registration goes.
    close();
    QSqlDatabase::removeDatabase(qtName_);
}

void Connection::setDriver(const QString& driver) {
    close();
    // The same driver keeps its database name and options; registering again under the same name
    // drops them.
    if (database().driverName() == driver)
        return;
    QSqlDatabase::removeDatabase(qtName_);
    QSqlDatabase::addDatabase(driver, qtName_);
}

bool Connection::isPostgres() const {
    return database().driverName() == QLatin1String("QPSQL");
}

QString Connection::identifier(const QString& name, QSqlDriver::IdentifierType type) const {
    // On PostgreSQL "tblUSPD" is quoted as "tbluspd", the name the table was created under.
    return database().driver()->escapeIdentifier(isPostgres() ? name.toLower() : name, type);
}

QString Connection::sameValueCondition(const QString& column) const {
    // Unlike "=", both forms treat two NULLs as equal.
    return identifier(column, QSqlDriver::FieldName) +
           (isPostgres() ? QStringLiteral(" IS NOT DISTINCT FROM ?") : QStringLiteral(" IS ?"));
}

void Connection::setServer(const QString& host, int port, const QString& user) {
    QSqlDatabase db = database();
    db.setHostName(host);
    db.setPort(port);
    db.setUserName(user);
}

namespace {
const QLatin1String kOpenReadOnly("QSQLITE_OPEN_READONLY");
}  // namespace

// The other options set (a busy time-out, say) are kept.
void Connection::setReadOnly(bool readOnly) {
    QSqlDatabase db = database();
    // The options are ';'-separated; removing any earlier entry before adding it keeps it from
    // appearing twice, e.g. "QSQLITE_BUSY_TIMEOUT=5000" becomes
    // "QSQLITE_BUSY_TIMEOUT=5000;QSQLITE_OPEN_READONLY".
    QStringList options = db.connectOptions().split(u';', Qt::SkipEmptyParts);
    options.removeIf([](const QString& option) { return option.trimmed() == kOpenReadOnly; });
    if (readOnly)
        options << kOpenReadOnly;
    db.setConnectOptions(options.join(u';'));
}

bool Connection::isReadOnly() const {
    const QStringList options = database().connectOptions().split(u';', Qt::SkipEmptyParts);
    return std::any_of(options.begin(), options.end(),
                       [](const QString& option) { return option.trimmed() == kOpenReadOnly; });
}

void Connection::setDatabaseName(const QString& databaseName) {
    database().setDatabaseName(databaseName);
}

QString Connection::databaseName() const {
    return database().databaseName();
}

void Connection::open() {
    QSqlDatabase db = database();
    if (db.isOpen())
        return;
    // The database is invalid when the driver could not be loaded.
    if (!db.isValid()) {
        throw StoreError(QStringLiteral("Драйвер базы данных %1 недоступен").arg(db.driverName()));
    }
    if (!db.open())
        throw engineError(db.lastError());
    // Only an SQLite store on disk is held; an unnamed or in-memory database has no file. close()
    // releases it.
    if (db.driverName() == QLatin1String("QSQLITE") && !db.databaseName().isEmpty() &&
        db.databaseName() != QLatin1String(":memory:"))
        heldFile_ = holdFile(db.databaseName());
}

void Connection::close() {
    for (Dataset* dataset : datasets_)
        dataset->close();
    QSqlDatabase db = database();
    if (db.isOpen()) {
        // Depth goes back to 0, so the first Transaction after reopening begins a database
        // transaction again.
        if (transactionDepth_ > 0)
            db.rollback();
        transactionDepth_ = 0;
        db.close();
    }
    if (!heldFile_.isEmpty()) {
        releaseFile(heldFile_);
        heldFile_.clear();
    }
}

bool Connection::isOpen() const {
    return database().isOpen();
}

QSqlDatabase Connection::database() const {
    // false: fetching the database does not open it.
    return QSqlDatabase::database(qtName_, false);
}

Dataset* Connection::dataset(QStringView name) const {
    // Linear search; the first dataset with the name wins.
    for (Dataset* dataset : datasets_) {
        if (dataset->name() == name)
            return dataset;
    }
    return nullptr;
}

void Connection::detach(Dataset* dataset) {
    std::erase(datasets_, dataset);
}

Connection::Transaction::Transaction(Connection& connection, Reads reads)
    : connection_(connection) {
    // Only depth 0 begins anything; without driver transactions outermost_ stays false and the
    // serial is not bumped.
    if (connection_.transactionDepth_ == 0) {
        QSqlDatabase db = connection_.database();
        if (db.driver() && db.driver()->hasFeature(QSqlDriver::Transactions)) {
            if (db.driverName() == QLatin1String("QSQLITE")) {
                // SQLite's plain BEGIN reads first and asks for the write lock at the first
                // write: another writer in between makes that write fail, or the numbers
                // read before it stale. The commit and rollback are the driver's own. A
                // read-only connection never writes (and may not take the lock).
                runStatement(connection_, connection_.isReadOnly()
                                              ? QStringLiteral("BEGIN")
                                              : QStringLiteral("BEGIN IMMEDIATE"));
            } else if (!db.transaction()) {
                throw engineError(db.lastError());
            }
            outermost_ = true;
            if (reads == Reads::Snapshot && connection_.isPostgres()) {
                try {
                    runStatement(connection_, QStringLiteral("SET TRANSACTION ISOLATION LEVEL "
                                                             "REPEATABLE READ"));
                } catch (...) {
                    // A constructor that throws runs no destructor, so the transaction begun above
                    // is rolled back here.
                    db.rollback();
                    throw;
                }
            }
            ++connection_.transactionSerial_;
        }
    }
    // Depth is counted even when the driver has no transactions, so nesting still pairs up.
    ++connection_.transactionDepth_;
}

Connection::Transaction::~Transaction() {
    if (done_)
        return;
    // close() may have rolled back already and set the depth to 0, hence the checks.
    if (connection_.transactionDepth_ > 0)
        --connection_.transactionDepth_;
    if (outermost_ && connection_.isOpen())
        connection_.database().rollback();
}

void Connection::Transaction::commit() {
    if (done_)
        return;
    // A nested commit only marks itself done; its work is committed with the outermost. If the
    // commit fails, done_ stays false and the destructor rolls back.
    if (outermost_) {
        QSqlDatabase db = connection_.database();
        if (!db.commit())
            throw engineError(db.lastError());
    }
    done_ = true;
    --connection_.transactionDepth_;
}

StoreError engineError(const QSqlError& error) {
    QString text = error.databaseText().trimmed();
    // SQLite waits for another program's write some seconds (the driver's busy time-out),
    // then gives up with SQLITE_BUSY.
    if (text.startsWith(QLatin1String("database is locked")) ||
        text.startsWith(QLatin1String("database table is locked"))) {
        return StoreError(
            QStringLiteral(
                "База конфигурации занята: в нее записывает другая программа и за несколько секунд "
                "запись не закончила. Повторите действие, когда та программа закончит, или "
                "закройте ее (%1)")
                .arg(text));
    }
    // A store file opened only for reading (StoreAccess::ReadOnly) by work that then writes:
    // a report whose channels need renumbering, say.
    if (text.startsWith(QLatin1String("attempt to write a readonly database"))) {
        return StoreError(
            QStringLiteral("Базу конфигурации можно только читать, а это действие должно в нее "
                           "записать: выполните его на копии базы, доступной для записи (%1)")
                .arg(text));
    }
    // PostgreSQL's report: "SEVERITY:  message", then DETAIL, HINT and CONTEXT lines and the
    // state code. The user is shown the message and its detail.
    static const QRegularExpression severity(QStringLiteral(R"(^\p{Lu}+:  )"));
    // E.g. "ERROR:  duplicate key value\nDETAIL:  Key (id)=(1) already exists." gives "duplicate
    // key value Key (id)=(1) already exists."; 9 is the length of "DETAIL:  ".
    if (severity.match(text).hasMatch()) {
        const QStringList lines = text.split(u'\n');
        text = lines.first().mid(severity.match(text).capturedLength());
        for (const QString& line : lines) {
            if (line.startsWith(QLatin1String("DETAIL:  ")))
                text += u' ' + line.mid(9);
        }
    }
    // Without database text, the driver's own text is used.
    return StoreError(text.isEmpty() ? error.text().trimmed() : text);
}

QSqlQuery runQuery(Connection& connection, const QString& sql, const QVariantList& values) {
    QSqlQuery query(connection.database());
    if (!query.prepare(sql))
        throw engineError(query.lastError());
    // Values bind to the positional placeholders in order.
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec())
        throw engineError(query.lastError());
    // The caller moves to the first row with next().
    return query;
}

void runStatement(Connection& connection, const QString& sql) {
    QSqlQuery query(connection.database());
    if (!query.exec(sql))
        throw engineError(query.lastError());
}

}  // namespace orvet
