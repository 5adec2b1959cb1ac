/*
 * Converts values between the forms the store's fields accept and the plain numbers and text
 * callers read. FieldDef::of gives Word, Smallint, Integer and AutoInc fields their range, and
 * FieldDef::accept turns an incoming value into the stored form: null for a blank, a 64-bit
 * integer checked against that range, a finite double, or text with no control characters that
 * fits the field's size, throwing StoreError otherwise. The valueAs functions read a stored value
 * back and give 0 for an empty one, while the variantTo ones throw on null instead. Field forwards
 * its definition, value and assignment to its dataset at its column index.
 */
#include "store/field.h"

#include <QLocale>
#include <cmath>
#include <limits>

#include "core/conversion.h"
#include "store/dataset.h"
#include "store/sql_text.h"
#include "store/store_error.h"

namespace orvet {
namespace {

// The 32-bit int range, held as qint64 so that it compares with 64-bit values without overflow; it
// bounds Integer and AutoInc fields and every conversion to int.
constexpr qint64 kIntMin = std::numeric_limits<qint32>::min();
constexpr qint64 kIntMax = std::numeric_limits<qint32>::max();

// Only null or a string of nothing but whitespace is empty; a number 0 or false is a value.
bool isEmpty(const QVariant& value) {
    return value.isNull() ||
           (value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty());
}

// Bool counts as integral, so an integer field takes true as 1 and false as 0.
bool isIntegral(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return true;
        default:
            return false;
    }
}

bool isReal(const QVariant& value) {
    return value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

// The value in these messages may be anything a store holds: a blob, a megabyte of text.
QString invalidInteger(const QString& text) {
    return QStringLiteral("'%1' is not a valid integer value").arg(shownValue(text));
}

QString invalidFloat(const QString& text) {
    return QStringLiteral("'%1' не является допустимым числом").arg(shownValue(text));
}

// Text to integer with the program's conversion rules and message.
int parseInteger(const QString& text) {
    // ConversionError from strToInt becomes StoreError, so store callers catch one error type; the
    // quoted text is cut by shownValue, so a long value shows only its first 40 characters.
    try {
        return strToInt(text);
    } catch (const ConversionError&) {
        throw StoreError(invalidInteger(text));
    }
}

// Text to double; a decimal comma is read as a point (the stop-bit choice "1,5").
double parseFloat(const QString& text) {
    // " 1,5 " becomes "1.5" and reads as 1.5; QLocale::c() keeps the result the same under any
    // user locale, and a text that parses to infinity or NaN is refused by the isfinite test.
    QString normal = text.trimmed();
    normal.replace(u',', u'.');
    bool ok = false;
    const double value = QLocale::c().toDouble(normal, &ok);
    if (!ok || !std::isfinite(value))
        throw StoreError(invalidFloat(text));
    return value;
}

// Rounds to the nearest integer, halves to the even neighbour; throws when out of range.
qint64 roundToInteger(double value, qint64 minimum, qint64 maximum) {
    // nearbyint in the default rounding mode gives 2.5 -> 2 and 3.5 -> 4. The range test runs on
    // doubles: 2147483647.4 rounds to 2147483647 and passes, 2147483647.6 rounds to 2147483648 and
    // throws, and NaN fails isfinite.
    const double rounded = std::nearbyint(value);
    if (!std::isfinite(rounded) || rounded < double(minimum) || rounded > double(maximum)) {
        throw StoreError(invalidInteger(QString::number(value, 'g', 15)));
    }
    return qint64(rounded);
}

// The first C0 or C1 control character or DEL in `text` (a line break, a tab, NUL
// included), or -1.
qsizetype firstControlCharacter(QStringView text) {
    // Counts UTF-16 units, so the result is a unit index; accept turns it into a character
    // position with characterCount.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Refuses 0x00 to 0x1F and 0x7F to 0x9F; other invisible characters such as U+2028 pass.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
            return i;
    }
    return -1;
}

// Doubles print with 15 significant digits, so 0.1 shows as "0.1" and 1e20 as "1e+20"; every other
// type uses QVariant's own string form.
QString textOf(const QVariant& value) {
    if (isReal(value))
        return QString::number(value.toDouble(), 'g', 15);
    return value.toString();
}

}  // namespace

// Word gets 0..65535, Smallint -32768..32767, Integer and AutoInc the int32 range; other types
// leave minimum and maximum as FieldDef initialises them.
FieldDef FieldDef::of(const QString& name, FieldType type, int size) {
    FieldDef def;
    def.name = name;
    def.type = type;
    def.size = size;
    switch (type) {
        case FieldType::Word:
            def.minimum = 0;
            def.maximum = 65535;
            break;
        case FieldType::Smallint:
            def.minimum = -32768;
            def.maximum = 32767;
            break;
        case FieldType::AutoInc:
        case FieldType::Integer:
            def.minimum = kIntMin;
            def.maximum = kIntMax;
            break;
        default:
            break;
    }
    return def;
}

bool FieldDef::isInteger() const {
    return type == FieldType::AutoInc || type == FieldType::Word || type == FieldType::Smallint ||
           type == FieldType::Integer;
}

// Other passes untouched. A Text field turns only null or "" into null, so "  " stays as text;
// every other type treats whitespace-only text as null too.
QVariant FieldDef::accept(const QVariant& value) const {
    if (type == FieldType::Other)
        return value;
    // Blanks are a text's own; for a number they are no value.
    if (type == FieldType::Text ? value.isNull() || value.toString().isEmpty() : isEmpty(value))
        return QVariant();
    if (isInteger()) {
        qint64 number = 0;
        // Integral values are taken as they are and only then checked against the field's own
        // range.
        if (isIntegral(value)) {
            number = value.toLongLong();
        } else if (isReal(value)) {
            // A real is first bounded by int32: 70000.4 for a Word field rounds to 70000 and fails
            // the field check below with the range message, while 1e12 fails already in
            // roundToInteger with the invalid-integer message.
            number = roundToInteger(value.toDouble(), kIntMin, kIntMax);
        } else {
            number = parseInteger(value.toString());
        }
        // A Smallint given 40000 throws a message naming the field and the bounds -32768 and
        // 32767.
        if (number < minimum || number > maximum) {
            throw StoreError(QStringLiteral("%1 — недопустимое значение поля «%2»: допустимы "
                                            "значения от %3 до %4")
                                 .arg(number)
                                 .arg(name)
                                 .arg(minimum)
                                 .arg(maximum));
        }
        // Stored as qint64 for every integer type, so readers get a LongLong variant.
        return QVariant::fromValue(number);
    }
    if (type == FieldType::Float) {
        if (isIntegral(value))
            return QVariant(double(value.toLongLong()));
        if (isReal(value)) {
            const double number = value.toDouble();
            if (!std::isfinite(number))
                throw StoreError(invalidFloat(textOf(value)));
            return QVariant(number);
        }
        // Strings and any other type are read through their string form, with a decimal comma
        // allowed.
        return QVariant(parseFloat(value.toString()));
    }
    // Text fields end here, as do types not handled above; a double given to a text field is
    // stored as its 15-digit form.
    const QString text = textOf(value);
    // The reported position is 1-based and counted in characters: for "ab\n" the code is U+000A
    // (width 4, base 16, upper-cased) and the position characterCount("ab") + 1 = 3.
    if (const qsizetype at = firstControlCharacter(text); at >= 0) {
        throw StoreError(QStringLiteral("Значение поля «%1» содержит управляющий символ "
                                        "(код %2, позиция %3): такие символы в базе не хранятся")
                             .arg(name)
                             .arg(QStringLiteral("U+%1")
                                      .arg(text[at].unicode(), 4, 16, QLatin1Char('0'))
                                      .toUpper())
                             .arg(characterCount(QStringView(text).left(at)) + 1));
    }
    // Characters as the store counts them: a letter beyond the 16-bit range is one.
    if (size > 0 && characterCount(text) > size) {
        // Reached only when size is positive; a size of 0 or below sets no limit.
        throw StoreError(QStringLiteral("Значение «%1» не помещается в поле «%2»: допустимо "
                                        "не более %3 символов")
                             .arg(shownValue(text), name)
                             .arg(size));
    }
    return QVariant(text);
}

// An empty value reads as 0 instead of failing; a real rounds half to even and must fit int, an
// integral value such as 3000000000 throws, and text goes through strToInt.
int valueAsInteger(const QVariant& value) {
    if (isEmpty(value))
        return 0;
    if (isReal(value))
        return int(roundToInteger(value.toDouble(), kIntMin, kIntMax));
    if (isIntegral(value)) {
        const qint64 number = value.toLongLong();
        if (number < kIntMin || number > kIntMax) {
            throw StoreError(invalidInteger(QString::number(number)));
        }
        return int(number);
    }
    return parseInteger(value.toString());
}

// An empty value reads as 0.0, numbers convert directly, and text such as "2,5" reads as 2.5.
double valueAsFloat(const QVariant& value) {
    if (isEmpty(value))
        return 0.0;
    if (isReal(value) || isIntegral(value))
        return value.toDouble();
    return parseFloat(value.toString());
}

// Null gives a null QString; an empty string stays empty, and a double comes back at 15 digits.
QString valueAsString(const QVariant& value) {
    if (value.isNull())
        return QString();
    return textOf(value);
}

// Only isNull is tested, so null throws while a blank string still reads as 0 through
// valueAsInteger.
int variantToInteger(const QVariant& value) {
    if (value.isNull())
        throw StoreError(QStringLiteral("Invalid variant type conversion"));
    return valueAsInteger(value);
}

// Null throws, as in variantToInteger; a blank string still reads as 0.0.
double variantToFloat(const QVariant& value) {
    if (value.isNull())
        throw StoreError(QStringLiteral("Invalid variant type conversion"));
    return valueAsFloat(value);
}

// Field holds just a dataset pointer and a column index; every accessor asks the dataset again, so
// it always reflects the dataset's current row.
const FieldDef& Field::def() const {
    return dataset_->fieldDef(index_);
}

bool Field::isLookup() const {
    return dataset_->isLookupField(index_);
}

QVariant Field::value() const {
    return dataset_->currentValue(index_);
}

bool Field::isNull() const {
    return value().isNull();
}

// Field keeps no value of its own; how the value is stored is up to the dataset's assign.
void Field::setValue(const QVariant& value) {
    dataset_->assign(index_, value);
}

}  // namespace orvet
