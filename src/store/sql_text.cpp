/*
 * Text helpers for SQL statements and for values quoted in messages. findKeyword scans a statement
 * outside quotes and parentheses, which lets withCondition splice a condition into the WHERE
 * clause ahead of ORDER, GROUP or LIMIT; singleTableOf recognises the plain one-table select with
 * a pattern. escapedText, characterCount and shownValue make a stored value fit a one-line
 * message, counting a surrogate pair as one character.
 */
#include "store/sql_text.h"

#include <QRegularExpression>

namespace orvet {
namespace {

// Letters, digits and underscore belong to a word, so "orders" or "_order" never match "order".
bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

// Position of the keyword `word` at the top level of `sql` (outside quotes and
// parentheses) at or after `from`, or -1.
qsizetype findKeyword(const QString& sql, QLatin1StringView word, qsizetype from = 0) {
    // A quote closes at the next identical character, so a doubled '' closes and reopens it and
    // the state stays right; backslashes are not treated as escapes.
    int depth = 0;
    QChar quote;
    // Quotes and parentheses are tracked from the start even when `from` is later, so nesting
    // before `from` still counts.
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            --depth;
        } else if (depth == 0 && i >= from && (i == 0 || !isWordChar(sql[i - 1])) &&
                   QStringView(sql).mid(i).startsWith(word, Qt::CaseInsensitive)) {
            const qsizetype end = i + word.size();
            if (end == sql.size() || !isWordChar(sql[end]))
                return i;
        }
    }
    return -1;
}

}  // namespace

QString withCondition(const QString& statement, const QString& condition) {
    // Only the first top-level WHERE counts; one inside a subquery is at depth 1 and skipped.
    const qsizetype where = findKeyword(statement, QLatin1StringView("where"));
    qsizetype tail = statement.size();
    for (const char* word : {"order", "group", "limit"}) {
        // Searching from WHERE makes the earliest ORDER, GROUP or LIMIT after it the tail: "SELECT
        // * FROM t WHERE a = 1 ORDER BY b" with "x = 2" becomes "SELECT * FROM t WHERE (a = 1) AND
        // x = 2 ORDER BY b".
        const qsizetype at = findKeyword(statement, QLatin1StringView(word), where < 0 ? 0 : where);
        if (at >= 0 && at < tail)
            tail = at;
    }
    const QString rest = statement.mid(tail).trimmed();
    QString head;
    if (where >= 0) {
        // where + 5 skips the five letters of the keyword; the parentheses keep an existing "a OR
        // b" together as "(a OR b) AND c".
        const QString existing = statement.mid(where + 5, tail - where - 5).trimmed();
        head = statement.left(where) + QStringLiteral("WHERE (%1) AND %2").arg(existing, condition);
    } else {
        // Without WHERE, "SELECT * FROM t LIMIT 5" with "x = 2" becomes "SELECT * FROM t WHERE x =
        // 2 LIMIT 5".
        head = statement.left(tail).trimmed() + QStringLiteral(" WHERE ") + condition;
    }
    return rest.isEmpty() ? head : head + u' ' + rest;
}

QString singleTableOf(const QString& statement) {
    // Compiled once. Only a keyword or the end may follow the table name, so "select * from t join
    // u" or "select * from t, u" gives an empty result.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*select\s+\*\s+from\s+(\w+)\s*(?:$|(?:where|order|group|limit)\b))"),
        QRegularExpression::CaseInsensitiveOption);
    const auto match = pattern.match(statement);
    return match.hasMatch() ? match.captured(1) : QString();
}

QString escapedText(QStringView text) {
    QString result;
    result.reserve(text.size());
    for (const QChar ch : text) {
        // A quote or backslash gets a backslash before it; a control character becomes \x with two
        // lower-case hex digits, so a line break shows as \x0a.
        if (ch == u'"' || ch == u'\\') {
            result += u'\\';
            result += ch;
        } else if (ch.unicode() < 0x20 || (ch.unicode() >= 0x7F && ch.unicode() <= 0x9F)) {
            result += QStringLiteral("\\x%1").arg(ch.unicode(), 2, 16, QLatin1Char('0'));
        } else {
            result += ch;
        }
    }
    return result;
}

qsizetype characterCount(QStringView text) {
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A low surrogate right after a high one adds nothing, so an emoji's two units count once;
        // a lone surrogate counts as one.
        if (!text[i].isLowSurrogate() || i == 0 || !text[i - 1].isHighSurrogate())
            ++count;
    }
    return count;
}

QString shownValue(QStringView text) {
    qsizetype end = 0;
    // Steps over at most kShownValueLength characters, two units for a surrogate pair, so the cut
    // never splits a pair: a 41-letter text keeps 40 letters and gets "…".
    for (qsizetype kept = 0; end < text.size() && kept < kShownValueLength; ++kept)
        end += text[end].isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
    // The limit counts characters before escaping, so the escaped result can be longer than 40
    // characters.
    if (end == text.size())
        return escapedText(text);
    return escapedText(text.left(end)) + QStringLiteral("…");
}

}  // namespace orvet
