/*
 * Lays out each list editor as a read-only grid over a dataset, above a settings panel, in a
 * vertical splitter. A derived frame fills settingsPanel and then calls finishFrame. finishFrame
 * hooks up the context menu, registers the frame as an observer of the dataset and shows the
 * current row. After that, every dataset change re-runs showRowSettings and the panel's enabling,
 * and a change of state from Edit or Insert back to Browse calls rowSettled. addRow and deleteRow
 * run their store work through guarded, so a store error ends as a message box rather than an
 * exception.
 */
#include "editing/ui/list_frame.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "core/texts.h"
#include "store/store_error.h"
#include "store/ui/field_controls.h"

namespace orvet {
namespace {

// The grid's first share of the splitter: as much as it may take.
constexpr int kGrowing = 10000;

// Draws the row's icon at full size in the cell's top-left corner, untinted also in the
// selected row.
class RowIconDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Takes the icon out of a filled copy of the option and clears HasDecoration, so the style
    // draws only the background, selection and text. The icon is then painted separately into a
    // 16×16 box one pixel in from the cell's corner, in QIcon's Normal mode, which keeps it from
    // being tinted in a selected row.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        const QIcon icon = background.icon;
        background.icon = QIcon();
        background.features &= ~QStyleOptionViewItem::HasDecoration;
        const QWidget* view = option.widget;
        QStyle* style = view ? view->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, view);
        icon.paint(painter, QRect(option.rect.topLeft() + QPoint(1, 1), QSize(16, 16)),
                   Qt::AlignLeft | Qt::AlignTop);
    }
};

}  // namespace

bool containsWidget(const QWidget* outer, const QWidget* widget) {
    return widget && (widget == outer || outer->isAncestorOf(widget));
}

void keepSelectionVisible(QAbstractItemView* view) {
    // Copies the Active group's Highlight and HighlightedText into the Inactive group, so the
    // unfocused view draws its selection with the focused colours.
    QPalette palette = view->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    view->setPalette(palette);
}

void keepPlaceWhenHidden(std::initializer_list<QWidget*> widgets) {
    for (QWidget* widget : widgets) {
        QSizePolicy policy = widget->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        widget->setSizePolicy(policy);
    }
}

// Each failing check gives 0 rather than an error. Examples: a closed dataset, row -1, row equal
// to rowCount, or an unknown field name. A StoreError from the conversion also gives 0, so an
// empty or non-numeric cell reads as 0.
int integerAt(const Dataset& dataset, int row, QStringView field) {
    const int index = dataset.fieldIndex(field);
    if (!dataset.isOpen() || row < 0 || row >= dataset.rowCount() || index < 0)
        return 0;
    try {
        return valueAsInteger(dataset.value(row, index));
    } catch (const StoreError&) {
        return 0;
    }
}

ListFrame::ListFrame(Platform& platform, FrameHost& host, Dataset& dataset,
                     QList<GridColumn> columns, const QString& panelTitle, QWidget* parent)
    : QWidget(parent),
      listView(new QTableView),
      listSplitter(new QSplitter(Qt::Vertical)),
      settingsPanel(new QGroupBox(panelTitle)),
      platform_(platform),
      dataset_(dataset),
      model_(new DatasetTableModel(dataset, columns, platform.messages, this)),
      host_(host) {
    listView->setObjectName(QStringLiteral("DBGrid1"));
    // A first column with no field becomes the icon column. The model asks the lambda for column
    // 0's DecorationRole, which calls the virtual rowIcon, and the delegate draws the result.
    if (!columns.isEmpty() && columns.front().field.isEmpty()) {
        model_->decoration = [this](int row, int column, int role) -> QVariant {
            if (column != 0 || role != Qt::DecorationRole)
                return {};
            return rowIcon(row);
        };
        listView->setItemDelegateForColumn(0, new RowIconDelegate(listView));
    }
    bindGrid(listView, model_);
    listView->setSelectionBehavior(QAbstractItemView::SelectRows);
    listView->setSelectionMode(QAbstractItemView::SingleSelection);
    listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the grid for the settings panel (rows are chosen with the arrow keys).
    listView->setTabKeyNavigation(false);
    listView->setMinimumHeight(105);
    // Row height follows the font: its line height plus 6 pixels.
    listView->verticalHeader()->setDefaultSectionSize(listView->fontMetrics().height() + 6);
    listView->verticalHeader()->setMinimumWidth(14);
    listView->horizontalHeader()->setHighlightSections(false);
    keepSelectionVisible(listView);

    settingsPanel->setObjectName(QStringLiteral("GroupBox1"));
    listSplitter->setObjectName(QStringLiteral("Splitter1"));
    listSplitter->addWidget(listView);
    listSplitter->addWidget(settingsPanel);
    // A larger window gives its height to the grid, up to the grid's limit
    // (limitListHeight); the panel keeps what its settings need.
    listSplitter->setStretchFactor(0, 1);
    listSplitter->setStretchFactor(1, 0);
    // Neither the grid nor the panel can be dragged down to nothing. The grid's own floor is its
    // 105-pixel minimum.
    listSplitter->setChildrenCollapsible(false);
    // Dragging the handle re-applies the height limit, as does resizing (resizeEvent).
    connect(listSplitter, &QSplitter::splitterMoved, this, &ListFrame::limitListHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(listSplitter);
}

ListFrame::~ListFrame() {
    // Only a frame that finishFrame registered is removed again. finished_ is set in the same step
    // as addObserver.
    if (finished_)
        dataset_.removeObserver(this);
}

void ListFrame::finishFrame(QMenu* menu) {
    listView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(listView, &QWidget::customContextMenuRequested, menu,
            [this, menu](const QPoint& at) { menu->popup(listView->viewport()->mapToGlobal(at)); });
    for (QAction* action : menu->actions()) {
        if (action->shortcut().isEmpty())
            continue;
        // Items that have a key are added to the grid with WidgetShortcut, so their keys act only
        // while the grid has the focus and not elsewhere in the window.
        action->setShortcutContext(Qt::WidgetShortcut);
        listView->addAction(action);
    }
    dataset_.addObserver(this);
    finished_ = true;
    // The grid gets an oversized share and the panel its size hint; the splitter then fits both to
    // its real height.
    listSplitter->setSizes({kGrowing, settingsPanel->sizeHint().height()});
    // No change has reached the frame before it became an observer, so the panel is brought in
    // line with the current row here.
    showRowSettings();
    enablePanel();
}

void ListFrame::enablePanel() {
    // Without a row there is nothing to edit: a value typed there would have no row to go to.
    settingsPanel->setEnabled(dataset_.isOpen() && !dataset_.isEmpty());
}

bool ListFrame::storeTyped() {
    const QList<DBEdit*> edits = settingsPanel->findChildren<DBEdit*>();
    // all_of stops at the first refused commit, so the edits after it keep their text uncommitted.
    return std::all_of(edits.begin(), edits.end(), [](DBEdit* edit) { return edit->commit(); });
}

void ListFrame::addRow(const std::function<void(Dataset&)>& add) {
    if (!storeTyped())
        return;
    // Nothing is added when an edit refused its value. A failure of add is only shown; the grid
    // still gets the focus.
    guarded([&] { add(dataset_); });
    listView->setFocus();
}

void ListFrame::deleteRow(const QString& question, QStringView nameField) {
    if (!dataset_.isOpen() || dataset_.isEmpty())
        return;
    QString name;
    // The name is appended directly to `question`, so the question carries its own spacing or
    // punctuation. A name that cannot be read stops the deletion before anything is asked.
    if (!guarded([&] { name = dataset_.fieldByName(nameField).asString(); }))
        return;
    if (!platform_.messages.question(question + name, texts::kConfirm))
        return;
    guarded([this] { dataset_.remove(); });
}

void ListFrame::limitListHeight() {
    // Example: 400 pixels of room and a panel hint of 220 give 400 − 220 − 30 = 150. With 300 of
    // room the result, 50, is raised to the grid's 105-pixel minimum.
    const int limit = host_.workAreaRoom() - settingsPanel->sizeHint().height() - 30;
    listView->setMaximumHeight(std::max(limit, listView->minimumHeight()));
}

void ListFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    limitListHeight();
}

void ListFrame::datasetChanged(Dataset&, const DatasetChange& change) {
    // Row-dependent settings and the panel's enabling follow every kind of change, not only state
    // changes.
    showRowSettings();
    enablePanel();
    if (change.kind != DatasetChange::StateChanged)
        return;
    const Dataset::State state = dataset_.state();
    const bool wasEditing = editing_;
    // Example: Insert → Browse (a post or a cancel) calls rowSettled once. Browse → Browse and
    // Browse → Edit do not. editing_ is updated before the call.
    editing_ = state == Dataset::State::Edit || state == Dataset::State::Insert;
    if (wasEditing && state == Dataset::State::Browse)
        rowSettled();
}

}  // namespace orvet
