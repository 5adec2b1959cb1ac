#include "store/store_location.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include "store/connection.h"
#include "store/store_error.h"
#include "store/store_file.h"
#include "store/store_server.h"

namespace orvet {
namespace {

bool isServerAddress(const QString& text) {
    return text.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

// The password an address holds between "user:" and "@", or empty.
QString passwordIn(const QString& text) {
    static const QRegularExpression password(QStringLiteral("^[a-z]+://[^/@:?#]*:([^/@?#]*)@"),
                                             QRegularExpression::CaseInsensitiveOption);
    return password.match(text).captured(1);
}

}  // namespace

StoreLocation StoreLocation::parse(const QString& text) {
    StoreLocation location;
    if (!isServerAddress(text)) {
        location.path = text;
        return location;
    }
    // A message shows the address, and the URL parser's words quote it, without its
    // password.
    const QString password = passwordIn(text);
    const auto masked = [&password](QString shown) {
        if (password.isEmpty())
            return shown;
        // Both the password as written and its percent-encoded form are replaced, so either
        // spelling is hidden in the address and in the parser's error text.
        for (const QString& written :
             {password, QString::fromLatin1(QUrl::toPercentEncoding(password))})
            shown.replace(written, QStringLiteral("***"));
        return shown;
    };
    const auto refused = [&](const QString& why) {
        return StoreError(QStringLiteral("Адрес базы конфигурации «%1» не подходит: %2")
                              .arg(masked(text), masked(why)));
    };
    // StrictMode makes stray characters and bad percent escapes an error instead of having them
    // silently corrected.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        throw refused(url.errorString());
    if (!url.password().isEmpty()) {
        // The address is kept in the settings and shown in messages: a password there
        // would be written down in plain text.
        throw StoreError(
            QStringLiteral("Адрес базы конфигурации не должен содержать пароль. "
                           "Укажите пароль в файле ~/.pgpass или в переменной "
                           "окружения PGPASSWORD."));
    }
    location.kind = Kind::Server;
    location.host = url.host();
    // Without a port in the authority this is -1, which lets a "port" query item fill it below.
    location.port = url.port(-1);
    location.user = url.userName();
    // Drops the leading "/": "/store" gives "store". An empty path, or "/a/b", is refused further
    // down.
    location.database = url.path().mid(1);
    const QUrlQuery query(url);
    // A host or port item fills its field only while the authority left it empty. A second host
    // item, a port given both ways, or any other key falls to the last branch and refuses the
    // address.
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key == QLatin1String("host") && location.host.isEmpty()) {
            location.host = value;
        } else if (key == QLatin1String("port") && location.port < 0) {
            bool ok = false;
            location.port = value.toInt(&ok);
            // A port that fails to convert, or lies outside 1..65535 (for example "?port=70000"),
            // is refused.
            if (!ok || location.port <= 0 || location.port > 65535)
                throw refused(QStringLiteral("порт «%1» не является номером порта").arg(value));
        } else {
            throw refused(QStringLiteral("неизвестный параметр «%1»").arg(key));
        }
    }
    if (location.database.isEmpty() || location.database.contains(u'/'))
        throw refused(QStringLiteral("не указано имя базы данных"));
    return location;
}

// The address is rebuilt from the fields, so it never holds a password and always uses the
// postgresql scheme.
QString StoreLocation::shown() const {
    if (!isServer())
        return QDir::toNativeSeparators(path);
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    url.setUserName(user);
    url.setPath(u'/' + database);
    // The port joins the query only when it is set; a TCP host below takes setPort(-1), which
    // leaves the port out.
    if (host.startsWith(u'/')) {
        // A socket folder cannot stand in the host part of an address.
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("host"), host);
        if (port > 0)
            query.addQueryItem(QStringLiteral("port"), QString::number(port));
        url.setQuery(query);
    } else {
        url.setHost(host);
        url.setPort(port);
    }
    return url.toString();
}

bool openStore(Connection& connection, const StoreLocation& location, StoreAccess access) {
    if (location.isServer()) {
        openServerStore(connection, location);
        // A server store is never created here, so false is returned.
        return false;
    }
    connection.setDriver(QStringLiteral("QSQLITE"));
    return openStoreFile(connection, location.path, access);
}

}  // namespace orvet
