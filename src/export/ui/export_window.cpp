/*
 * Runs the export of channels into the dispatch database as a two-page dialog whose pages share
 * one layout and are shown one at a time. On the connection page the string is stored and
 * connected through dispatch_, and the target grid is rebound to dispatch_.tblUSD after every
 * attempt. "Дальше >>" reads the current target, switches to the preview page and builds the plan
 * into the configuration store's tblChPreview under a wait panel; "Поехали >>" applies that plan
 * and closes the dialog. Every dispatch operation runs through attempt(), so a std::exception
 * becomes a message without the connection's password. Every done() puts the dialog back on its
 * connection page.
 */
#include "export/ui/export_window.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <exception>

#include "core/texts.h"
#include "export/export_plan.h"
#include "export/ui/connection_string_dialog.h"
#include "store/config_store.h"

namespace orvet {
namespace {

// The button is never auto-default, so only a button explicitly made default (the connection
// page's "Соединиться") reacts to Enter.
QPushButton* button(const char* name, const QString& text) {
    auto* result = new QPushButton(text);
    result->setObjectName(QString::fromLatin1(name));
    // Enter in a grid or an edit must not press a button of the page by accident.
    result->setAutoDefault(false);
    return result;
}

// Both pages build their grids here, so both views carry the object name "DBGrid1" and allow a
// single selection.
QTableView* grid() {
    auto* view = new QTableView;
    view->setObjectName(QStringLiteral("DBGrid1"));
    // Tab leaves the grid for the buttons (cells are reached with the arrow keys).
    view->setTabKeyNavigation(false);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows are the font's height plus 6 pixels; a 13-pixel font gives 19-pixel rows.
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->verticalHeader()->setMinimumWidth(14);
    view->horizontalHeader()->setHighlightSections(false);
    return view;
}

// The preview grid's columns; the action, the channel's identity and the unit's name are
// only shown.
QList<GridColumn> previewColumns() {
    // Field names are dataset field names; width and read-only flag go into GridColumn as they
    // stand.
    const struct {
        const char* field;
        const char* title;
        int width;
        bool readOnly;
    } columns[] = {
        {"NAction", "Действие", 80, true},
        {"typechan", "Тип", 30, true},
        {"numchan", "Номер", 45, true},
        {"name", "Название", 160, false},
        {"needmain", "Основные интервалы", 40, false},
        {"needshort", "Короткие интервалы", 40, false},
        {"needsumm", "Накопительные интервалы", 40, false},
        {"needcurrent", "Текщие значения", 40, false},
        {"needcurrdiskret", "Текущие состояния", 40, false},
        {"needevents", "События", 40, false},
        {"needtimecurr", "Накопительные с привязкой ко времени", 40, false},
        {"typedevice", "Тип устройства", 40, false},
        {"num_iface", "Номер интерфейса", 40, false},
        {"numdevice", "Номер устройства", 40, false},
        {"numchandev", "Номер канала устройства", 40, false},
        {"UnitMeasure", "Единицы измерения", 60, true},
    };
    QList<GridColumn> result;
    for (const auto& column : columns) {
        // Field names are read as Latin-1 and the Cyrillic titles as UTF-8.
        result.append({QString::fromLatin1(column.field), QString::fromUtf8(column.title),
                       column.width, column.readOnly});
    }
    return result;
}

// What a dispatch database operation raised, as the user sees it: its text without the
// password of `connectString`; empty when it succeeded.
QString attempt(const QString& connectString, const std::function<void()>& action) {
    // Only std::exception is caught; any other exception passes on to the caller. The password to
    // strip comes from parsing `connectString`, not from the live connection.
    try {
        action();
        return {};
    } catch (const std::exception& error) {
        return withoutPassword(QString::fromUtf8(error.what()),
                               readConnectionString(connectString).password);
    }
}

// The colours of a preview row by its action (ChPreview.recaction): add rows green, delete
// rows red, both with white text; none (the grid's own) for the others.
QVariant previewRowColour(int action, int role) {
    // Example: kDeleteChannel with Qt::BackgroundRole gives red, with Qt::ForegroundRole white,
    // with Qt::DisplayRole an invalid QVariant; any other action gives an invalid QVariant for
    // every role.
    if (action != kAddChannel && action != kDeleteChannel)
        return {};
    if (role == Qt::BackgroundRole)
        return action == kAddChannel ? QColor(0, 128, 0) : QColor(255, 0, 0);
    if (role == Qt::ForegroundRole)
        return QColor(Qt::white);
    return {};
}

// Preview cells take their row's colours; a selected cell keeps them and shows its text in
// the highlight-text colour.
class PreviewCellDelegate final : public FieldEditorDelegate {
public:
    using FieldEditorDelegate::FieldEditorDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

void PreviewCellDelegate::initStyleOption(QStyleOptionViewItem* option,
                                          const QModelIndex& index) const {
    FieldEditorDelegate::initStyleOption(option, index);
    // Unselected cells keep the base delegate's options unchanged.
    if (!(option->state & QStyle::State_Selected))
        return;
    // The selected cell keeps its row's colour; its text is the highlight text in any row.
    const QColor highlightText = option->palette.color(QPalette::Active, QPalette::HighlightedText);
    // Only coloured rows (add or delete) lose the selected state, so the style does not paint the
    // highlight over their colour; plain rows keep the normal selection highlight.
    if (index.data(Qt::BackgroundRole).isValid())
        option->state &= ~QStyle::State_Selected;
    // Both text roles get the same colour, so the text looks the same whether or not the selected
    // state was cleared.
    option->palette.setColor(QPalette::Text, highlightText);
    option->palette.setColor(QPalette::HighlightedText, highlightText);
}

}  // namespace

ExportConnectionPage::ExportConnectionPage(QWidget* parent)
    : QWidget(parent),
      connectionBox(new QGroupBox(QStringLiteral("Строка соединения"))),
      connectionEdit(new QLineEdit),
      buildButton(button("Button4", QStringLiteral("Построить..."))),
      targetBox(
          new QGroupBox(QStringLiteral("Выберете УСПД к которому должны быть приписаны каналы"))),
      targetList(grid()),
      connectButton(button("Button3", QStringLiteral("Соединиться"))),
      cancelButton(button("Button1", QStringLiteral("Отмена"))),
      nextButton(button("Button2", QStringLiteral("Дальше >>"))) {
    setObjectName(QStringLiteral("ConnectParam1"));
    connectionBox->setObjectName(QStringLiteral("GroupBox1"));
    targetBox->setObjectName(QStringLiteral("GroupBox2"));
    connectionEdit->setObjectName(QStringLiteral("Edit1"));
    // Enter in the connection string connects.
    connectButton->setDefault(true);
    // Next stays disabled until connectClick succeeds; building a new string and both cancels
    // disable it again.
    nextButton->setEnabled(false);
    // The target list is whole-row and read-only: it only chooses, nothing is edited here.
    targetList->setSelectionBehavior(QAbstractItemView::SelectRows);
    targetList->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto* stringLayout = new QHBoxLayout(connectionBox);
    stringLayout->addWidget(connectionEdit, 1);
    stringLayout->addWidget(buildButton);
    auto* gridLayout = new QVBoxLayout(targetBox);
    gridLayout->addWidget(targetList);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(connectButton);
    buttons->addStretch();
    buttons->addWidget(cancelButton);
    buttons->addWidget(nextButton);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(connectionBox);
    layout->addWidget(targetBox, 1);
    layout->addLayout(buttons);
    // Tab follows the visual order: edit, build, list, connect, cancel, next.
    setTabOrder(connectionEdit, buildButton);
    setTabOrder(buildButton, targetList);
    setTabOrder(targetList, connectButton);
    setTabOrder(connectButton, cancelButton);
    setTabOrder(cancelButton, nextButton);
}

ExportPreviewPage::ExportPreviewPage(QWidget* parent)
    : QWidget(parent),
      previewList(grid()),
      waitPanel(new QLabel(this)),
      applyButton(button("Button1", QStringLiteral("Поехали >>"))),
      backButton(button("Button2", QStringLiteral("<< Назад"))),
      cancelButton(button("Button3", QStringLiteral("Отмена"))),
      deleteRowAction(new QAction(QStringLiteral("Удалить строку"), this)) {
    setObjectName(QStringLiteral("ChangeParam1"));
    // The preview is edited cell by cell, started by double click, the edit key or typing.
    previewList->setSelectionBehavior(QAbstractItemView::SelectItems);
    previewList->setEditTriggers(QAbstractItemView::DoubleClicked |
                                 QAbstractItemView::EditKeyPressed |
                                 QAbstractItemView::AnyKeyPressed);

    // The keys of the program's other grids, and Ctrl+Delete; they work while the grid itself
    // has the focus, not inside a cell editor.
    deleteRowAction->setObjectName(QStringLiteral("DeleteRow"));
    deleteRowAction->setShortcuts(
        {QKeySequence(Qt::Key_Delete), QKeySequence(Qt::CTRL | Qt::Key_Delete)});
    deleteRowAction->setShortcutContext(Qt::WidgetShortcut);
    previewList->addAction(deleteRowAction);
    // The menu is the page's child; using it as the connection's context drops the lambda once the
    // menu is gone.
    auto* menu = new QMenu(this);
    menu->addAction(deleteRowAction);
    previewList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(
        previewList, &QWidget::customContextMenuRequested, menu,
        [this, menu](const QPoint& at) { menu->popup(previewList->viewport()->mapToGlobal(at)); });

    // The wait panel is a child of the page but not in its layout, so it floats over the grid and
    // is placed by placeWaitPanel.
    waitPanel->setObjectName(QStringLiteral("Panel1"));
    waitPanel->setFixedSize(200, 50);
    waitPanel->setAlignment(Qt::AlignCenter);
    waitPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    waitPanel->setAutoFillBackground(true);
    waitPanel->hide();

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(backButton);
    buttons->addStretch();
    buttons->addWidget(cancelButton);
    buttons->addWidget(applyButton);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(previewList, 1);
    layout->addLayout(buttons);
    setTabOrder(previewList, backButton);
    setTabOrder(backButton, cancelButton);
    setTabOrder(cancelButton, applyButton);
}

void ExportPreviewPage::showWaitPanel(const QString& text) {
    if (text.isEmpty()) {
        waitPanel->hide();
        return;
    }
    waitPanel->setText(text);
    // A page shown just now has its final size only once its layout has run.
    layout()->activate();
    placeWaitPanel();
    waitPanel->show();
    waitPanel->raise();
    // repaint() paints at once, so the panel is visible even while the work that follows keeps the
    // event loop busy.
    repaint();
}

void ExportPreviewPage::placeWaitPanel() {
    // Grid and panel are both children of the page, so their geometries share coordinates.
    // Example: a 700x400 grid at (0,0) centres a 200x50 panel with its top-left at (250,175).
    QRect panel = waitPanel->rect();
    panel.moveCenter(previewList->geometry().center());
    waitPanel->move(panel.topLeft());
}

void ExportPreviewPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The panel is recentred on every resize, hidden or not, so it is in place when next shown.
    placeWaitPanel();
}

// The pages start parentless and become the dialog's children when the layout below takes them.
ExportWindow::ExportWindow(Platform& platform, ConfigStore& configStore, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      connectPage(new ExportConnectionPage),
      previewPage(new ExportPreviewPage),
      connectionStringDialog(new ConnectionStringDialog(platform, this)),
      platform_(platform),
      data_(configStore),
      previewModel_(new DatasetTableModel(configStore.tblChPreview, previewColumns(),
                                          platform.messages, this)) {
    setObjectName(QStringLiteral("frmExpToDB"));
    setWindowTitle(kCaption);
    setMinimumSize(520, 340);
    resize(720, 480);

    // Only the two colour roles are answered; a preview without a "recaction" field or a row past
    // its end is left uncoloured.
    previewModel_->decoration = [this](int row, int, int role) -> QVariant {
        if (role != Qt::BackgroundRole && role != Qt::ForegroundRole)
            return {};
        const Dataset& preview = data_.tblChPreview;
        const int field = preview.fieldIndex(u"recaction");
        if (field < 0 || row >= preview.rowCount())
            return {};
        return previewRowColour(preview.value(row, field).toInt(), role);
    };
    bindGrid(previewPage->previewList, previewModel_);
    // bindGrid gives the grid the plain field delegate; the preview draws its rows coloured.
    QAbstractItemDelegate* plain = previewPage->previewList->itemDelegate();
    previewPage->previewList->setItemDelegate(new PreviewCellDelegate(previewPage->previewList));
    delete plain;
    // tblUSD is not open yet, so the first target model lists every name of kUsdColumns.
    showUsdColumns();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(connectPage);
    layout->addWidget(previewPage);
    // The dialog is not visible yet, so this only picks the page; focus is set from showEvent.
    showConnectionPage();

    connect(connectPage->buildButton, &QPushButton::clicked, this, &ExportWindow::buildClick);
    connect(connectPage->connectButton, &QPushButton::clicked, this, &ExportWindow::connectClick);
    connect(connectPage->cancelButton, &QPushButton::clicked, this,
            &ExportWindow::connectCancelClick);
    connect(connectPage->nextButton, &QPushButton::clicked, this, &ExportWindow::nextClick);
    connect(previewPage->applyButton, &QPushButton::clicked, this, &ExportWindow::applyClick);
    connect(previewPage->backButton, &QPushButton::clicked, this, &ExportWindow::backClick);
    connect(previewPage->cancelButton, &QPushButton::clicked, this,
            &ExportWindow::previewCancelClick);
    connect(previewPage->deleteRowAction, &QAction::triggered, this, &ExportWindow::deleteRowClick);
}

ExportWindow::~ExportWindow() {
    // The target list follows the dispatch database's tblUSD, which goes before the widgets.
    delete usdModel_;
}

void ExportWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Each showing reloads the stored connection string, dropping whatever was typed last time.
    connectPage->connectionEdit->setText(DispatchDatabase::storedConnectString(platform_.settings));
    showConnectionPage();
}

void ExportWindow::showConnectionPage() {
    previewPage->hide();
    connectPage->show();
    // Focus is only moved while the dialog is shown.
    if (isVisible())
        connectPage->connectionEdit->setFocus();
}

void ExportWindow::showPreviewPage() {
    connectPage->hide();
    previewPage->show();
    // The dialog's layout runs at once so the preview page has its size before nextClick centres
    // the wait panel on it.
    layout()->activate();
}

void ExportWindow::showUsdColumns() {
    Dataset& usd = dispatch_.tblUSD;
    QList<GridColumn> columns;
    for (const QString& column : kUsdColumns) {
        // With tblUSD open only the columns it has are listed; while closed, all kUsdColumns are.
        if (!usd.isOpen() || usd.fieldIndex(column) >= 0)
            columns.append({column, column, 0, true});
    }
    // The old model and the delegate the grid had before bindGrid are deleted only after the grid
    // is bound to the new ones, so the view never points at a deleted object.
    DatasetTableModel* old = usdModel_;
    QAbstractItemDelegate* oldDelegate = connectPage->targetList->itemDelegate();
    usdModel_ = new DatasetTableModel(usd, columns, platform_.messages, this);
    bindGrid(connectPage->targetList, usdModel_);
    delete old;
    delete oldDelegate;
}

void ExportWindow::buildClick() {
    const QString built = connectionStringDialog->build(connectPage->connectionEdit->text());
    // An empty result changes nothing: connection, string and Next stay as they were.
    if (built.isEmpty())
        return;
    // The new string is the connection's from now on: the old connection is over.
    dispatch_.ADOConnection2.close();
    dispatch_.ADOConnection2.setDatabaseName(built);
    // The target list belonged to the closed connection, so going on needs a new connect.
    connectPage->nextButton->setEnabled(false);
    connectPage->connectionEdit->setText(built);
}

void ExportWindow::connectClick() {
    connectPage->nextButton->setEnabled(false);
    const QString connectString = connectPage->connectionEdit->text();
    // The string is kept before it is tried: a failed attempt can be corrected next time.
    const QString failure = attempt(connectString, [&] {
        DispatchDatabase::storeConnectString(platform_.settings, connectString);
        dispatch_.connectTo(connectString);
    });
    // Rebound after success and failure alike, so the list matches whatever state tblUSD is left
    // in.
    showUsdColumns();
    if (!failure.isEmpty()) {
        platform_.messages.error(failure, texts::kError);
        return;
    }
    connectPage->nextButton->setEnabled(true);
    connectPage->targetList->setFocus();
}

void ExportWindow::connectCancelClick() {
    // Only the channels are closed; the connection and tblUSD stay as they are for the next
    // showing.
    dispatch_.tblChannels.close();
    connectPage->nextButton->setEnabled(false);
    done(QDialog::Rejected);
}

void ExportWindow::nextClick() {
    const QString connectString = connectPage->connectionEdit->text();
    Dataset& usd = dispatch_.tblUSD;
    // A closed or empty USPD list has no target to choose, so nothing is built.
    if (!usd.isOpen() || usd.isEmpty()) {
        platform_.messages.warning(kNoTarget, texts::kAttention);
        return;
    }
    int target = 0;
    // target_ changes only when reading the current target succeeds; a failure keeps the previous
    // one.
    QString failure = attempt(connectString, [&] { target = dispatch_.currentTarget(); });
    if (failure.isEmpty()) {
        target_ = target;
        showPreviewPage();
        previewPage->showWaitPanel(kBuilding);
        failure = attempt(connectString, [this] { buildPreview(data_, dispatch_, target_); });
        // The wait panel is hidden whether the build succeeded or not, since attempt() returns
        // instead of throwing.
        previewPage->showWaitPanel({});
    }
    if (!failure.isEmpty()) {
        // A plan cut short would apply only part of the changes: back to the choice.
        showConnectionPage();
        platform_.messages.error(failure, texts::kError);
        return;
    }
    previewPage->previewList->setFocus();
}

bool ExportWindow::settlePreview() {
    Dataset& preview = data_.tblChPreview;
    // With no row being edited or inserted there is nothing to store and the page may be left.
    if (preview.state() != Dataset::State::Edit && preview.state() != Dataset::State::Insert)
        return true;
    // The result is whatever guarded() reports for the post.
    return previewModel_->guarded([&preview] { preview.post(); });
}

void ExportWindow::applyClick() {
    // A refused row keeps the user on the preview page with nothing applied.
    if (!settlePreview())
        return;
    previewPage->showWaitPanel(kApplying);
    const QString failure = attempt(connectPage->connectionEdit->text(),
                                    [this] { applyPreview(data_, dispatch_, target_); });
    previewPage->showWaitPanel({});
    if (!failure.isEmpty()) {
        // Nothing was written; the plan stays for another try.
        platform_.messages.error(failure, texts::kError);
        return;
    }
    // The completion message has no title.
    platform_.messages.information(kDone, QString());
    // tblUSD stays open after a successful export; only the channels are closed.
    dispatch_.tblChannels.close();
    connectPage->nextButton->setEnabled(false);
    done(QDialog::Accepted);
}

void ExportWindow::backClick() {
    if (!settlePreview())
        return;
    showConnectionPage();
}

void ExportWindow::previewCancelClick() {
    // The result is ignored: cancelling goes on even when the edited row is refused.
    settlePreview();
    dispatch_.tblChannels.close();
    // Unlike the connection page's cancel, this also closes the USPD list.
    dispatch_.tblUSD.close();
    connectPage->nextButton->setEnabled(false);
    done(QDialog::Rejected);
}

void ExportWindow::deleteRowClick() {
    Dataset& preview = data_.tblChPreview;
    // Nothing to delete on a closed or empty preview; the question is asked only when there is a
    // row.
    if (!preview.isOpen() || preview.isEmpty())
        return;
    if (!platform_.messages.question(kAskDeleteRow, texts::kConfirm))
        return;
    // Removes the current preview row through guarded(), the same path used for posting.
    previewModel_->guarded([&preview] { preview.remove(); });
}

void ExportWindow::reject() {
    // Both branches end in done(QDialog::Rejected) after closing their own datasets.
    if (previewPage->isVisible())
        previewCancelClick();
    else
        connectCancelClick();
}

void ExportWindow::done(int result) {
    // The dialog is hidden before the page switch, so showConnectionPage only picks the page and
    // sets no focus.
    QDialog::done(result);
    showConnectionPage();
}

}  // namespace orvet
