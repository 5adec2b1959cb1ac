/*
 * Presents a Dataset to Qt as a flat table whose columns come from a GridColumn list, and binds it
 * to a QTableView. As the dataset's observer, the model turns each before/after change pair into
 * Qt's begin/end reset, insert and remove calls. It turns row changes into dataChanged, and
 * current-row and state changes into a vertical-header refresh that marks the current row.
 * fieldIndexes_ maps each column to a dataset field and is rebuilt on every reset. bindGrid keeps
 * the view's current row and the dataset's in step both ways, and uses notifying() to ignore view
 * moves that the model itself triggers.
 */
#include "store/ui/dataset_table_model.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QStyle>
#include <QTableView>
#include <algorithm>

#include "core/ui/guarded.h"
#include "store/ui/field_controls.h"

namespace orvet {

DatasetTableModel::DatasetTableModel(Dataset& dataset, QList<GridColumn> columns,
                                     MessageBoxes& messages, QObject* parent)
    : QAbstractTableModel(parent),
      dataset_(dataset),
      columns_(std::move(columns)),
      messages_(messages) {
    dataset_.addObserver(this);
    // Calling the reset handler directly builds the column-to-field map before any view asks for
    // data.
    datasetChanged(dataset_, {DatasetChange::Reset});
}

DatasetTableModel::~DatasetTableModel() {
    // Unregisters so the dataset never notifies a destroyed model.
    dataset_.removeObserver(this);
}

int DatasetTableModel::rowCount(const QModelIndex& parent) const {
    // A closed dataset shows no rows, and a valid parent gets none, since the table is flat.
    return parent.isValid() || !dataset_.isOpen() ? 0 : dataset_.rowCount();
}

int DatasetTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant DatasetTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // The decoration hook is consulted first for every role. A valid value it returns overrides
    // alignment and text.
    if (decoration) {
        QVariant decorated = decoration(index.row(), index.column(), role);
        if (decorated.isValid())
            return decorated;
    }
    if (role == Qt::TextAlignmentRole && columns_[index.column()].alignment)
        return (columns_[index.column()].alignment | Qt::AlignVCenter).toInt();
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    // A column whose field was not found, or any column while the dataset is closed, maps to -1
    // and shows nothing.
    const int field = fieldIndexes_.value(index.column(), -1);
    if (field < 0)
        return {};
    const QVariant value = dataset_.value(index.row(), field);
    // NULL is shown as an empty string rather than an invalid value.
    return value.isNull() ? QVariant(QString()) : value;
}

bool DatasetTableModel::guarded(const std::function<void()>& action) {
    return orvet::guarded(messages_, action);
}

bool DatasetTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Checking flags here keeps read-only, lookup, key and tableless columns from being written
    // even by a direct setData call.
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const int field = fieldIndexes_.value(index.column(), -1);
    // Moving to another row can fail, for example when the current row cannot be posted. guarded
    // then returns false and the cell is not written.
    return guarded([&] {
        if (dataset_.currentRow() != index.row())
            dataset_.moveTo(index.row());
        if (dataset_.state() == Dataset::State::Browse)
            dataset_.edit();
        const QString text = value.toString();
        // Clearing a cell stores NULL rather than an empty string.
        dataset_.assign(field, text.isEmpty() ? QVariant() : value);
    });
}

Qt::ItemFlags DatasetTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const int field = fieldIndexes_.value(index.column(), -1);
    // A column is editable only when it maps to a field, is not marked read-only, is not a lookup,
    // the dataset names a table, and the field is not a key.
    if (field >= 0 && !columns_[index.column()].readOnly && !dataset_.isLookupField(field) &&
        !dataset_.tableName().isEmpty() && !dataset_.fieldDef(field).isKey) {
        result |= Qt::ItemIsEditable;
    }
    return result;
}

QVariant DatasetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal) {
        if (role == Qt::DisplayRole && section < columns_.size())
            return columns_[section].title;
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    if (role != Qt::DisplayRole)
        return {};
    // Only the current row has a marker: "*" while inserting, "I" while editing, "▶" otherwise.
    if (section != dataset_.currentRow())
        return QString();
    switch (dataset_.state()) {
        case Dataset::State::Insert:
            return QStringLiteral("*");
        case Dataset::State::Edit:
            return QStringLiteral("I");
        default:
            return QStringLiteral("▶");
    }
}

void DatasetTableModel::datasetAboutToChange(Dataset&, const DatasetChange& change) {
    // The count is read through notifying() by bindGrid. The scope guard lowers it even when a
    // handler throws.
    ++notifying_;
    const auto done = qScopeGuard([this] { --notifying_; });
    switch (change.kind) {
        case DatasetChange::Reset:
            // resetting_ pairs one beginResetModel with one endResetModel, even if an
            // about-to-change Reset arrives twice before the Reset itself.
            if (!resetting_) {
                resetting_ = true;
                beginResetModel();
            }
            break;
        case DatasetChange::RowInserted:
            beginInsertRows({}, change.row, change.row);
            break;
        case DatasetChange::RowRemoved:
            beginRemoveRows({}, change.row, change.row);
            break;
        default:
            break;
    }
}

void DatasetTableModel::datasetChanged(Dataset&, const DatasetChange& change) {
    ++notifying_;
    const auto done = qScopeGuard([this] { --notifying_; });
    switch (change.kind) {
        case DatasetChange::Reset:
            // The map is rebuilt because the dataset's fields can differ after it is reopened. A
            // closed dataset leaves the map empty.
            fieldIndexes_.clear();
            if (dataset_.isOpen()) {
                for (const GridColumn& column : columns_)
                    fieldIndexes_ << dataset_.fieldIndex(column.field);
            }
            if (resetting_) {
                resetting_ = false;
                endResetModel();
            }
            break;
        case DatasetChange::RowInserted:
            endInsertRows();
            break;
        case DatasetChange::RowRemoved:
            endRemoveRows();
            break;
        case DatasetChange::RowChanged:
            // A changed row outside the model, such as -1, emits nothing.
            if (change.row >= 0 && change.row < rowCount()) {
                emit dataChanged(index(change.row, 0), index(change.row, columnCount() - 1));
            }
            break;
        case DatasetChange::CurrentRowChanged:
            // The whole vertical header is refreshed, because the marker leaves a row that this
            // change does not name.
            if (rowCount() > 0)
                emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
            emit currentRowChanged(change.row);
            break;
        case DatasetChange::StateChanged:
            if (rowCount() > 0)
                emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
            break;
    }
}

// Only line-edit editors are changed: typing is limited by the column's declared field and its
// range. Columns without a declared field get the default editor.
QWidget* FieldEditorDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    auto* line = qobject_cast<QLineEdit*>(editor);
    const auto* model = qobject_cast<const DatasetTableModel*>(index.model());
    if (line && model && index.column() < model->columns().size()) {
        const FieldDef* def =
            declaredField(model->dataset(), model->columns()[index.column()].field);
        if (def)
            limitTyping(line, *def, def->minimum, def->maximum);
    }
    return editor;
}

void bindGrid(QTableView* view, DatasetTableModel* model) {
    view->setModel(model);
    view->setItemDelegate(new FieldEditorDelegate(view));
    // A column is as wide as asked (the header's default minimum is wider than an icon
    // column), but never narrower than its title in the header's font.
    QHeaderView* header = view->horizontalHeader();
    for (const GridColumn& def : model->columns()) {
        // Lowers the header's minimum section size to the narrowest requested width, so narrow
        // columns are not widened to the default minimum.
        if (def.width > 0 && def.width < header->minimumSectionSize())
            header->setMinimumSectionSize(def.width);
    }
    const int margins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int column = 0; column < model->columns().size(); ++column) {
        const GridColumn& def = model->columns()[column];
        if (def.width > 0) {
            const int title = def.title.isEmpty()
                                  ? 0
                                  : header->fontMetrics().horizontalAdvance(def.title) + margins;
            view->setColumnWidth(column, std::max(def.width, title));
        }
    }
    // The view follows the dataset...
    auto showCurrent = [view, model](int row) {
        // A row outside the model, or a view already on that row, is left alone, so the view's own
        // change does not come back here.
        if (row < 0 || row >= model->rowCount())
            return;
        const QModelIndex current = view->currentIndex();
        if (current.isValid() && current.row() == row)
            return;
        // The view keeps its column and moves only the row.
        view->setCurrentIndex(model->index(row, current.isValid() ? current.column() : 0));
    };
    QObject::connect(model, &DatasetTableModel::currentRowChanged, view, showCurrent);
    // After a reset or an insertion, the view goes to the dataset's current row.
    QObject::connect(model, &QAbstractItemModel::modelReset, view,
                     [model, showCurrent] { showCurrent(model->dataset().currentRow()); });
    QObject::connect(model, &QAbstractItemModel::rowsInserted, view,
                     [model, showCurrent] { showCurrent(model->dataset().currentRow()); });
    // ... and the dataset follows the view; a refused move (a row that cannot be posted)
    // puts the view back on the dataset's row.
    QObject::connect(
        view->selectionModel(), &QItemSelectionModel::currentRowChanged, view,
        [view, model](const QModelIndex& current) {
            Dataset& dataset = model->dataset();
            // Moves caused by the model's own notifications, and moves onto the dataset's row, are
            // ignored, so the two never chase each other.
            if (model->notifying() || !current.isValid() || current.row() == dataset.currentRow()) {
                return;
            }
            const int row = current.row();
            if (!model->guarded([&] { dataset.moveTo(row); })) {
                const int back = dataset.currentRow();
                // With no current row in the dataset, the view is left where it is.
                if (back >= 0) {
                    view->setCurrentIndex(model->index(back, current.column()));
                }
            }
        });
    // Puts the view on the dataset's current row at once, before any change arrives.
    showCurrent(model->dataset().currentRow());
}

}  // namespace orvet
