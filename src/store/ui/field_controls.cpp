/*
 * Binds Qt widgets to one field of a Dataset's current row. Every widget shown here owns a
 * FieldLink that registers itself as an observer of the dataset and reads the current value. When
 * it stores a value, it first puts a browsing dataset into edit, lets guarded report any error
 * through MessageBoxes, and then calls the widget's refresh. DBEdit adds typing limits and a range
 * tooltip taken from the schema's field definition, rounded display and refusal messages. The
 * check box stores "1"/"0", the combo box offers key/text pairs read from a second dataset, the
 * radio group maps buttons onto a list of values, and DBText only shows the value.
 */
#include "store/ui/field_controls.h"

#include <QButtonGroup>
#include <QFocusEvent>
#include <QGridLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLocale>
#include <QMetaObject>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>
#include <limits>

#include "core/texts.h"
#include "core/ui/guarded.h"
#include "store/connection.h"
#include "store/schema.h"
#include "store/store_error.h"

namespace orvet {
namespace {

// The longest text a number field takes ("-1.7976931348623157e+308").
constexpr int kFloatWidth = 24;

}  // namespace

// Gives nullptr when the connection has no schema or the table is not in it; callers then apply no
// typing limits and show no tooltip.
const FieldDef* declaredField(const Dataset& dataset, QStringView field) {
    const Schema* schema = dataset.connection().schema();
    const TableDef* table = schema ? schema->table(dataset.tableName()) : nullptr;
    return table ? table->field(field) : nullptr;
}

// Text fields get a maximum length only when their size is positive. Float fields get a pattern
// validator and a width cap, and integer fields get an int validator. Other types are left as they
// are.
void limitTyping(QLineEdit* edit, const FieldDef& def, qint64 minimum, qint64 maximum) {
    if (def.type == FieldType::Text) {
        if (def.size > 0)
            edit->setMaxLength(def.size);
        return;
    }
    if (def.type == FieldType::Float) {
        // Digits, one decimal point or comma and an exponent: a letter cannot be typed.
        static const QRegularExpression kNumber(
            QStringLiteral(R"([-+]?\d*([.,]\d*)?([eE][-+]?\d*)?)"));
        // The pattern also fully matches "", "-" or "1e", so acceptable input is not always a
        // number; commit checks floats again with isNumber.
        edit->setValidator(new QRegularExpressionValidator(kNumber, edit));
        edit->setMaxLength(kFloatWidth);
        return;
    }
    if (!def.isInteger())
        return;
    // QIntValidator takes int, so a wider range is clamped: a maximum of 4294967295 becomes
    // 2147483647.
    constexpr qint64 kLowest = std::numeric_limits<int>::min();
    constexpr qint64 kHighest = std::numeric_limits<int>::max();
    // Reusing the validator lets setRange call this again without stacking a second validator on
    // the edit.
    auto* validator = edit->findChild<QIntValidator*>(QString(), Qt::FindDirectChildrenOnly);
    if (!validator) {
        validator = new QIntValidator(edit);
        edit->setValidator(validator);
    }
    validator->setRange(int(std::clamp(minimum, kLowest, kHighest)),
                        int(std::clamp(maximum, kLowest, kHighest)));
}

FieldLink::FieldLink(Dataset& dataset, QString field, MessageBoxes& messages,
                     std::function<void()> refresh)
    : dataset_(dataset),
      field_(std::move(field)),
      messages_(messages),
      refresh_(std::move(refresh)) {
    // The destructor removes the observer, so the dataset must outlive the link.
    dataset_.addObserver(this);
}

FieldLink::~FieldLink() {
    dataset_.removeObserver(this);
}

MessageBoxes& FieldLink::messages() const {
    return messages_;
}

bool FieldLink::hasRow() const {
    return dataset_.isOpen() && dataset_.currentRow() >= 0;
}

QVariant FieldLink::value() const {
    if (!hasRow())
        return {};
    const int index = dataset_.fieldIndex(field_);
    return index < 0 ? QVariant() : dataset_.currentValue(index);
}

// A null current value never holds. A value is compared after the field's accept has turned it
// into the field's type, and a conversion error counts as not holding.
bool FieldLink::holds(const QVariant& value) const {
    const QVariant current = this->value();
    if (current.isNull())
        return false;
    try {
        return dataset_.fieldDef(dataset_.fieldIndex(field_)).accept(value) == current;
    } catch (const StoreError&) {
        return false;
    }
}

// storing_ silences datasetChanged during the write. refresh_ then runs once, even after a
// refusal, so the widget ends up showing what the dataset really holds.
bool FieldLink::store(const QVariant& value) {
    storing_ = true;
    const bool stored = guarded(messages_, [&] {
        if (dataset_.state() == Dataset::State::Browse)
            dataset_.edit();
        dataset_.fieldByName(field_).setValue(value);
    });
    storing_ = false;
    refresh_();
    return stored;
}

void FieldLink::datasetChanged(Dataset&, const DatasetChange& change) {
    if (storing_)
        return;
    // Inserted or removed rows and changes to other rows leave the shown value as it is; any other
    // change refreshes.
    if (change.kind == DatasetChange::RowInserted || change.kind == DatasetChange::RowRemoved)
        return;
    if (change.kind == DatasetChange::RowChanged && change.row != dataset_.currentRow())
        return;
    refresh_();
}

namespace {
QString textOf(const QVariant& value) {
    return value.isNull() ? QString() : value.toString();
}

// A line edit keeps 2 pixels on either side of its text; the cursor needs a few more.
constexpr int kTextMargins = 2 * 2;
constexpr int kCursorRoom = 4;

// "символ", "символа" or "символов" after `count`.
QString characters(int count) {
    const int lastTwo = count % 100;
    const int last = count % 10;
    if (last == 1 && lastTwo != 11)
        return QStringLiteral("символ");
    if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14))
        return QStringLiteral("символа");
    return QStringLiteral("символов");
}

}  // namespace

DBEdit::DBEdit(Dataset& dataset, const QString& field, MessageBoxes& messages, QWidget* parent)
    : QLineEdit(parent),
      link_(dataset, field, messages, [this] { refresh(); }),
      def_(declaredField(dataset, field)) {
    // Without a declared field the edit takes any text and gets no tooltip.
    if (def_) {
        minimum_ = def_->minimum;
        maximum_ = def_->maximum;
        limitTyping(this, *def_, minimum_, maximum_);
        if (def_->isInteger())
            fitWidthToRange();
    }
    connect(this, &QLineEdit::editingFinished, this, &DBEdit::commit);
    refresh();
    describe();
}

void DBEdit::fitWidthToRange() {
    // Wide enough for the longest accepted number with the text cursor behind it.
    const QFontMetrics metrics = fontMetrics();
    const QMargins margins = textMargins();
    const int longest = std::max(metrics.horizontalAdvance(QString::number(minimum_)),
                                 metrics.horizontalAdvance(QString::number(maximum_)));
    const int text = longest + margins.left() + margins.right() + kTextMargins + kCursorRoom;
    QStyleOptionFrame option;
    option.initFrom(this);
    // The frame width counts only when a frame is drawn, so sizeFromContents adds room for it.
    option.lineWidth =
        hasFrame() ? style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this) : 0;
    setFixedWidth(
        style()
            ->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(text, metrics.height()), this)
            .width());
}

// Can only narrow the declared range: for a field declared 0..255, setRange(-10, 100) gives
// 0..100. The call is ignored for undeclared or non-integer fields.
void DBEdit::setRange(qint64 minimum, qint64 maximum) {
    if (!def_ || !def_->isInteger())
        return;
    minimum_ = std::max(minimum, def_->minimum);
    maximum_ = std::min(maximum, def_->maximum);
    limitTyping(this, *def_, minimum_, maximum_);
    fitWidthToRange();
    describe();
}

// "&Температура (°C):" loses "&" and ":" and splits into name "Температура" and unit "°C"; a
// caption without a trailing bracket becomes the name alone.
void DBEdit::setCaption(const QString& label) {
    QString name = label;
    name.remove(u'&');
    name = name.trimmed();
    if (name.endsWith(u':'))
        name.chop(1);
    static const QRegularExpression withUnit(QStringLiteral("^(.*\\S)\\s*\\(([^()]+)\\)$"));
    const QRegularExpressionMatch match = withUnit.match(name);
    name_ = match.hasMatch() ? match.captured(1) : name;
    unit_ = match.hasMatch() ? match.captured(2) : QString();
    describe();
}

// Produces, for example, "Температура, °C: от -50 до 150". Types without a range leave the tooltip
// unchanged.
void DBEdit::describe() {
    if (!def_)
        return;
    QString range;
    if (def_->isInteger()) {
        range = QStringLiteral("от %1 до %2").arg(minimum_).arg(maximum_);
    } else if (def_->type == FieldType::Text && def_->size > 0) {
        range = QStringLiteral("не более %1 %2").arg(def_->size).arg(characters(def_->size));
    } else {
        return;
    }
    const QString subject = unit_.isEmpty() ? name_ : name_ + QStringLiteral(", ") + unit_;
    setToolTip(subject.isEmpty() ? range : subject + QStringLiteral(": ") + range);
}

// A negative decimals_ shows the value's raw text, and so does a value that valueAsFloat refuses.
QString DBEdit::shown(const QVariant& value) const {
    if (decimals_ < 0 || value.isNull())
        return textOf(value);
    double number = 0;
    try {
        number = valueAsFloat(value);
    } catch (const StoreError&) {
        return textOf(value);
    }
    // Group separators ("1 234,5") would be refused when the shown text is edited.
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    QString text = locale.toString(number, 'f', decimals_);
    const QString point = locale.decimalPoint();
    // In a locale with a comma and with two decimals: 1.5 gives "1,50" and then "1,5"; 2.0 gives
    // "2,00" and then "2"; -0.001 gives "-0,00" and then "-0", shown as "0". Stripping only after
    // a point keeps the zeros of whole numbers.
    if (decimals_ > 0 && text.contains(point)) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(point))
            text.chop(point.size());
    }
    // A value that rounds to zero shows no sign.
    return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}

void DBEdit::setDecimals(int maximum) {
    decimals_ = maximum;
    refresh();
}

// Clearing the modified flag lets commit tell the text typed from the text that was shown.
void DBEdit::refresh() {
    setEnabled(link_.dataset().isOpen());
    setText(shown(link_.value()));
    setModified(false);
}

// Returns true when nothing had to be stored or the store succeeded. The scope guard clears
// committing_ on every return after it is set.
bool DBEdit::commit() {
    // The refusal of this edit is being shown (its box takes the focus): one box is enough.
    if (committing_)
        return false;
    if (!isModified() || !link_.hasRow())
        return true;
    const QString typed = text();
    // Text left as shown is not stored, so a rounded display such as "1,5" never overwrites the
    // more precise value stored under it.
    if (typed == shown(link_.value())) {
        setModified(false);
        return true;
    }
    committing_ = true;
    const auto done = qScopeGuard([this] { committing_ = false; });
    if (!typed.isEmpty() && !hasAcceptableInput())
        return refuseOutOfRange();
    if (!typed.isEmpty() && def_ && def_->type == FieldType::Float && !isNumber(typed))
        return refuseNotANumber();
    // An empty text stores null; it skips both checks above.
    return link_.store(typed.isEmpty() ? QVariant() : QVariant(typed));
}

bool DBEdit::holdsUnstoredText() const {
    return isModified() && link_.hasRow() && text() != shown(link_.value());
}

// Called only when def_ is set.
bool DBEdit::isNumber(const QString& typed) const {
    try {
        def_->accept(typed);
        return true;
    } catch (const StoreError&) {
        return false;
    }
}

bool DBEdit::refuseNotANumber() {
    link_.messages().error(QStringLiteral("Значение «%1» недопустимо для поля «%2»: нужно число")
                               .arg(text(), name_.isEmpty() ? def_->name : name_),
                           texts::kError);
    refresh();
    return false;
}

// Quotes the narrowed range from setRange, not the declared one, and then refresh puts the stored
// value back.
bool DBEdit::refuseOutOfRange() {
    const QString name = name_.isEmpty() ? def_->name : name_;
    link_.messages().error(QStringLiteral("Значение «%1» недопустимо для поля «%2»: допустимы "
                                          "значения от %3 до %4")
                               .arg(text(), name)
                               .arg(minimum_)
                               .arg(maximum_),
                           texts::kError);
    refresh();
    return false;
}

// Escape drops the typed text only when something was typed.
void DBEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && isModified()) {
        refresh();
        return;
    }
    // Enter stores only an acceptable number by itself; any other is refused here.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // QLineEdit does not emit editingFinished for input its validator refuses, so commit is called
    // here to refuse it, or to store it as null when it is empty.
    if (enter && !hasAcceptableInput()) {
        commit();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void DBEdit::focusOutEvent(QFocusEvent* event) {
    // Leaving the edit stores an acceptable text (editingFinished); an empty or out-of-range
    // number is stored or refused here, so that nothing typed is dropped without a word. A
    // menu or another window taking the focus for a while does not leave the edit.
    const bool unacceptable = isModified() && !hasAcceptableInput();
    QLineEdit::focusOutEvent(event);
    const Qt::FocusReason reason = event->reason();
    if (unacceptable && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        commit();
}

DBCheckBox::DBCheckBox(const QString& text, Dataset& dataset, const QString& field,
                       MessageBoxes& messages, QWidget* parent)
    : QCheckBox(text, parent), link_(dataset, field, messages, [this] { refresh(); }) {
    // clicked, unlike toggled, is not raised by setChecked in refresh, so only a user's click
    // stores.
    connect(this, &QCheckBox::clicked, this, [this](bool checked) {
        link_.store(checked ? QStringLiteral("1") : QStringLiteral("0"));
    });
    refresh();
}

void DBCheckBox::refresh() {
    setEnabled(link_.dataset().isOpen());
    // Anything other than "1", null included, shows unchecked.
    setChecked(textOf(link_.value()) == QLatin1String("1"));
}

DBLookupComboBox::DBLookupComboBox(Dataset& dataset, const QString& field, Dataset& source,
                                   const QString& keyField, const QString& listField,
                                   MessageBoxes& messages, QWidget* parent)
    : QComboBox(parent),
      source_(source),
      keyField_(keyField),
      listField_(listField),
      link_(dataset, field, messages, [this] { refresh(); }) {
    // Watching the source lets the list follow changes to its rows.
    source_.addObserver(this);
    connect(this, &QComboBox::activated, this, [this](int index) {
        const QVariant key = itemData(index);
        // Choosing the item already held stores nothing.
        if (key != link_.value())
            link_.store(key);
        // A choice made with the arrow keys, without the list, is a choice like any other.
        if (!closing_)
            announceCloseUp();
    });
    fill();
}

DBLookupComboBox::~DBLookupComboBox() {
    source_.removeObserver(this);
}

// The signal is queued so that listeners of closeUp run after activated has stored the choice.
void DBLookupComboBox::hidePopup() {
    QComboBox::hidePopup();
    // A choice is stored on activation, which comes after the list has closed.
    closing_ = true;
    announceCloseUp();
}

void DBLookupComboBox::announceCloseUp() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            closing_ = false;
            emit closeUp();
        },
        Qt::QueuedConnection);
}

// Moving the current row or changing the state leaves the source's rows as they were, so the list
// is rebuilt only for other changes.
void DBLookupComboBox::datasetChanged(Dataset&, const DatasetChange& change) {
    if (change.kind == DatasetChange::CurrentRowChanged ||
        change.kind == DatasetChange::StateChanged)
        return;
    fill();
}

void DBLookupComboBox::fill() {
    // Blocking signals keeps the index changes of clear and addItem from reaching listeners while
    // the list is rebuilt.
    const QSignalBlocker blocker(this);
    clear();
    if (source_.isOpen()) {
        const int key = source_.fieldIndex(keyField_);
        const int list = source_.fieldIndex(listField_);
        // A missing key or list column leaves the list empty.
        for (int row = 0; key >= 0 && list >= 0 && row < source_.recordCount(); ++row) {
            addItem(textOf(source_.value(row, list)), source_.value(row, key));
        }
    }
    refresh();
}

void DBLookupComboBox::setAvailable(bool available) {
    if (available == available_)
        return;
    available_ = available;
    refresh();
}

void DBLookupComboBox::refresh() {
    const QSignalBlocker blocker(this);
    setEnabled(link_.dataset().isOpen() && available_);
    // An unavailable combo shows no selection, whatever the field holds.
    const QVariant key = available_ ? link_.value() : QVariant();
    int found = -1;
    for (int i = 0; !key.isNull() && i < count(); ++i) {
        // Keys are compared as text, so an integer 5 matches a stored "5".
        if (itemData(i).toString() == key.toString()) {
            found = i;
            break;
        }
    }
    // -1 clears the selection when the value is not in the list.
    setCurrentIndex(found);
}

DBRadioGroup::DBRadioGroup(const QString& title, const QStringList& items,
                           const QStringList& values, Dataset& dataset, const QString& field,
                           MessageBoxes& messages, int columns, QWidget* parent)
    : QGroupBox(title, parent),
      values_(values),
      buttons_(new QButtonGroup(this)),
      link_(dataset, field, messages, [this] { refresh(); }) {
    auto* layout = new QGridLayout(this);
    // Items fill columns top to bottom, so columns must be positive. For example, 5 items in 2
    // columns give 3 rows, and item 3 lands at row 0, column 1.
    const int rows = (int(items.size()) + columns - 1) / columns;
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        buttons_->addButton(button, i);
        layout->addWidget(button, i % rows, i / rows);
    }
    connect(buttons_, &QButtonGroup::idClicked, this, [this](int id) {
        // Buttons beyond the value list, and the button whose value is already held, store
        // nothing.
        if (id < values_.size() && itemIndex() != id)
            link_.store(values_[id]);
    });
    refresh();
}

// When values repeat, the first match wins.
int DBRadioGroup::itemIndex() const {
    for (int i = 0; i < values_.size(); ++i) {
        if (link_.holds(values_[i]))
            return i;
    }
    return -1;
}

void DBRadioGroup::refresh() {
    setEnabled(link_.dataset().isOpen());
    const int index = itemIndex();
    // An exclusive group cannot uncheck its last checked button, so exclusivity is lifted while a
    // value that matches no button clears them all.
    buttons_->setExclusive(false);
    for (QAbstractButton* button : buttons_->buttons())
        button->setChecked(buttons_->id(button) == index);
    buttons_->setExclusive(true);
}

DBText::DBText(Dataset& dataset, const QString& field, MessageBoxes& messages, QWidget* parent)
    : QLabel(parent), link_(dataset, field, messages, [this] { refresh(); }) {
    refresh();
}

// Unlike the other widgets, the label is never disabled.
void DBText::refresh() {
    setText(textOf(link_.value()));
}

}  // namespace orvet
