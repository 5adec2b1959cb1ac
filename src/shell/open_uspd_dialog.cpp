#include "shell/open_uspd_dialog.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "core/texts.h"
#include "editing/uspd_clone.h"
#include "store/config_store.h"
#include "store/ui/dataset_table_model.h"

namespace orvet {
namespace {

// Cell editing as in the grid itself: Enter in a cell editor stores the cell and posts the
// row, Escape drops the cell and the row's changes.
class RowKeysDelegate final : public FieldEditorDelegate {
public:
    RowKeysDelegate(std::function<void()> post, std::function<void()> cancel, QObject* parent)
        : FieldEditorDelegate(parent), post_(std::move(post)), cancel_(std::move(cancel)) {}

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* editor = qobject_cast<QWidget*>(object);
        if (editor && event->type() == QEvent::KeyPress) {
            // The cell is stored at once (the default delegate queues it), so that the post
            // that follows takes it along.
            switch (static_cast<QKeyEvent*>(event)->key()) {
                case Qt::Key_Return:
                case Qt::Key_Enter:
                    emit commitData(editor);
                    emit closeEditor(editor, NoHint);
                    post_();
                    return true;
                case Qt::Key_Escape:
                    emit closeEditor(editor, NoHint);
                    cancel_();
                    return true;
                default:
                    break;
            }
        }
        return FieldEditorDelegate::eventFilter(object, event);
    }

private:
    std::function<void()> post_;
    std::function<void()> cancel_;
};

}  // namespace

OpenUspdDialog::OpenUspdDialog(Platform& platform, ConfigStore& configStore, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      uspdList(new QTableView(this)),
      okButton(new QPushButton(QStringLiteral("OK"), this)),
      contextMenu(new QMenu(this)),
      platform_(platform),
      data_(configStore),
      model_(new DatasetTableModel(
          configStore.tblUSPD,
          {{QStringLiteral("uspd_name"), QStringLiteral("Название УСПД"), 136},
           {QStringLiteral("enterprise"), QStringLiteral("Предприятие"), 186}},
          platform.messages, this)) {
    setObjectName(QStringLiteral("frmOpenUSPD"));
    setFixedWidth(369);
    setMinimumHeight(220);
    setUpGrid();
    watchGridFocus();
    buildPopupMenu();
    buildLayout();
}

// The grid edits in place, cell by cell; Enter posts the row and Escape drops its changes.
void OpenUspdDialog::setUpGrid() {
    uspdList->setObjectName(QStringLiteral("DBGrid1"));
    bindGrid(uspdList, model_);
    uspdList->setSelectionBehavior(QAbstractItemView::SelectItems);
    uspdList->setSelectionMode(QAbstractItemView::SingleSelection);
    uspdList->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed);
    uspdList->verticalHeader()->setDefaultSectionSize(uspdList->fontMetrics().height() + 6);
    uspdList->verticalHeader()->setMinimumWidth(14);
    // Tab leaves the grid for "OK" (cells are reached with the arrow keys).
    uspdList->setTabKeyNavigation(false);
    uspdList->setContextMenuPolicy(Qt::CustomContextMenu);
    uspdList->installEventFilter(this);
    uspdList->setItemDelegate(
        new RowKeysDelegate([this] { model_->guarded([this] { data_.tblUSPD.post(); }); },
                            [this] { model_->guarded([this] { data_.tblUSPD.cancel(); }); }, this));
}

// Leaving the grid, its cell editors included, stores the row.
void OpenUspdDialog::watchGridFocus() {
    focusWatch_ =
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
            const auto inGrid = [this](QWidget* w) {
                return w && (w == uspdList || uspdList->isAncestorOf(w));
            };
            if (inGrid(old) && !inGrid(now))
                storeTypedUspd();
        });
}

void OpenUspdDialog::buildPopupMenu() {
    addItem = contextMenu->addAction(QStringLiteral("Добавить УСПД"));
    addItem->setObjectName(QStringLiteral("N1"));
    addItem->setShortcut(QKeySequence(Qt::Key_Insert));
    deleteItem = contextMenu->addAction(QStringLiteral("Удалить УСПД"));
    deleteItem->setObjectName(QStringLiteral("N2"));
    deleteItem->setShortcut(QKeySequence(Qt::Key_Delete));
    cloneItem = contextMenu->addAction(QStringLiteral("Клонировать УСПД"));
    cloneItem->setObjectName(QStringLiteral("m_Clone"));
    cloneItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    // The keys work while the grid itself has the focus, not inside a cell editor.
    for (QAction* action : {addItem, deleteItem, cloneItem}) {
        action->setShortcutContext(Qt::WidgetShortcut);
        uspdList->addAction(action);
    }
    connect(addItem, &QAction::triggered, this, &OpenUspdDialog::addClick);
    connect(deleteItem, &QAction::triggered, this, &OpenUspdDialog::deleteClick);
    connect(cloneItem, &QAction::triggered, this, &OpenUspdDialog::cloneClick);
    connect(uspdList, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        contextMenu->popup(uspdList->viewport()->mapToGlobal(at));
    });
}

// The grid over the centred "OK" button.
void OpenUspdDialog::buildLayout() {
    okButton->setObjectName(QStringLiteral("Button1"));
    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, &OpenUspdDialog::okClick);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(okButton);
    bottom->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 8);
    layout->addWidget(uspdList, 1);
    layout->addLayout(bottom);
}

OpenUspdDialog::~OpenUspdDialog() {
    // The focus moves while the child widgets go away; the dialog must not hear of it then.
    disconnect(focusWatch_);
}

int OpenUspdDialog::choose(const QString& caption) {
    model_->guarded([this] {
        if (!data_.connection.isOpen())
            data_.connection.open();
        if (!data_.tblUSPD.isOpen())
            data_.tblUSPD.open();
    });
    setWindowTitle(caption);
    chosenCount_ = -1;
    if (parentWidget()) {
        QRect frame = frameGeometry();
        frame.moveCenter(parentWidget()->frameGeometry().center());
        move(frame.topLeft());
    }
    uspdList->setFocus();
    exec();
    return chosenCount_;
}

void OpenUspdDialog::addClick() {
    model_->guarded([this] {
        Dataset& uspd = data_.tblUSPD;
        uspd.append();
        uspd.fieldByName(u"uspd_name").setAsString(QStringLiteral("УСПД"));
    });
    uspdList->setFocus();
}

void OpenUspdDialog::deleteClick() {
    Dataset& uspd = data_.tblUSPD;
    if (uspd.isEmpty())
        return;
    if (!platform_.messages.question(QStringLiteral("Удалить УСПД?"), texts::kConfirm)) {
        return;
    }
    model_->guarded([&uspd] { uspd.remove(); });
}

void OpenUspdDialog::cloneClick() {
    Dataset& uspd = data_.tblUSPD;
    storeTypedUspd();  // the USPD being typed is stored first, and is what is cloned
    if (!uspd.isOpen() || uspd.isEmpty() || uspd.state() != Dataset::State::Browse)
        return;
    model_->guarded([this, &uspd] {
        const int clone = cloneUspd(data_.connection, uspd.fieldByName(u"id_uspd").asInteger());
        // The list is read again to show the clone, which becomes the chosen row.
        uspd.close();
        uspd.open();
        uspd.locate(u"id_uspd", clone);
    });
    uspdList->setFocus();
}

void OpenUspdDialog::storeTypedUspd() {
    Dataset& uspd = data_.tblUSPD;
    // An empty list stays empty: leaving it does not create a nameless USPD.
    if (!uspd.isOpen() || uspd.isEmpty())
        return;
    model_->guarded([&uspd] {
        uspd.edit();
        uspd.post();
    });
}

void OpenUspdDialog::okClick() {
    // Reaching the button has taken the focus off the grid, which stored the row; this covers
    // a row that is still being edited all the same.
    if (data_.tblUSPD.state() != Dataset::State::Browse)
        storeTypedUspd();
    if (data_.tblUSPD.state() != Dataset::State::Browse)
        return;  // refused: the dialog stays
    chosenCount_ = data_.tblUSPD.recordCount();
    accept();
}

bool OpenUspdDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == uspdList) {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                // Enter stores the row being edited; on a stored row it opens the USPD.
                if (data_.tblUSPD.state() == Dataset::State::Browse)
                    okClick();
                else
                    model_->guarded([this] { data_.tblUSPD.post(); });
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                model_->guarded([this] { data_.tblUSPD.cancel(); });
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace orvet
