/*
 * Builds the channel editor frame that every channel kind uses. It is a ListFrame over the kind's
 * dataset, with a context menu for add, delete, compress, CSV export and CSV import. It also has
 * factories for captions, the module list, the template list, the unit list, the correction button
 * and the description label; the panels of the kinds put these together through identityGrid and
 * fillPanel. Each command first stores what the user typed and runs its store work through
 * guarded, whose true result it takes as success before going on. The template list follows the
 * current row through the dataset's afterScroll reaction, which followTemplates fires again after
 * an add or a module choice.
 */
#include "editing/ui/channel_frame.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/file_writes.h"
#include "core/ui/file_dialogs.h"
#include "editing/channel_csv.h"
#include "editing/channel_operations.h"
#include "editing/ui/csv_import_dialog.h"
#include "editing/ui/icons.h"
#include "store/channel_kinds.h"
#include "store/config_store.h"
#include "store/store_error.h"
#include "store/ui/field_controls.h"

namespace orvet {
namespace {

const QString kCompress = QStringLiteral("Сжать группу каналов");

// A text that follows the datasets it watches: `text` is asked again after each change of
// any of them (the channel's number, or the template list re-read for its module type).
class FollowingLabel final : public QLabel, private DatasetObserver {
public:
    // Each watched dataset gets this label as an observer, and the first text is shown at once.
    // The destructor removes the label from the same datasets, so every watched dataset must still
    // exist when the label is destroyed.
    FollowingLabel(std::initializer_list<Dataset*> watched, std::function<QString()> text)
        : watched_(watched), text_(std::move(text)) {
        for (Dataset* dataset : watched_)
            dataset->addObserver(this);
        setText(text_());
    }
    ~FollowingLabel() override {
        for (Dataset* dataset : watched_)
            dataset->removeObserver(this);
    }
    FollowingLabel(const FollowingLabel&) = delete;
    FollowingLabel& operator=(const FollowingLabel&) = delete;

private:
    // Every change of every watched dataset asks for the text again, whatever kind of change it
    // is.
    void datasetChanged(Dataset&, const DatasetChange&) override { setText(text_()); }

    QList<Dataset*> watched_;
    std::function<QString()> text_;
};

}  // namespace

// kind.dataset is a pointer to a member of ConfigStore, so the frame edits the table of this kind
// inside configStore.
ChannelFrame::ChannelFrame(Platform& platform, ConfigStore& configStore, FrameHost& host,
                           const ChannelKind& kind, QList<GridColumn> columns,
                           const QString& panelTitle, const ChannelMenu& menu, QWidget* parent)
    : ListFrame(platform, host, configStore.*kind.dataset, std::move(columns), panelTitle, parent),
      contextMenu(new QMenu(this)),
      data_(configStore),
      kind_(kind),
      icon_(imChannel(0)),
      deleteQuestion_(menu.deleteQuestion) {
    contextMenu->setObjectName(QStringLiteral("PopupMenu1"));
    addItem = contextMenu->addAction(imChannel(0), menu.addText);
    addItem->setObjectName(QString::fromLatin1(menu.addName));
    addItem->setShortcut(QKeySequence(Qt::Key_Insert));
    deleteItem = contextMenu->addAction(imChannel(1), menu.deleteText);
    deleteItem->setObjectName(QString::fromLatin1(menu.deleteName));
    deleteItem->setShortcut(QKeySequence(Qt::Key_Delete));
    contextMenu->addSeparator()->setObjectName(QString::fromLatin1(menu.separatorName));
    compressItem = contextMenu->addAction(imChannel(2), kCompress);
    compressItem->setObjectName(QString::fromLatin1(menu.compressName));
    connect(addItem, &QAction::triggered, this, &ChannelFrame::addClick);
    connect(deleteItem, &QAction::triggered, this, &ChannelFrame::deleteClick);
    connect(compressItem, &QAction::triggered, this, &ChannelFrame::compressClick);
    contextMenu->addSeparator();
    csvExport = contextMenu->addAction(QStringLiteral("Экспорт в CSV…"));
    csvExport->setObjectName(QStringLiteral("csvExport"));
    csvImport = contextMenu->addAction(QStringLiteral("Импорт из CSV…"));
    csvImport->setObjectName(QStringLiteral("csvImport"));
    connect(csvExport, &QAction::triggered, this, &ChannelFrame::exportCsvClick);
    connect(csvImport, &QAction::triggered, this, &ChannelFrame::importCsvClick);
    // runImportDialog and chooseCsvFile are members that can be replaced. By default they run the
    // dialog modally and use the platform's file dialogs, with the save dialog suggesting the
    // kind's table name plus ".csv".
    runImportDialog = [](CsvImportDialog& dialog) { return dialog.exec(); };
    chooseCsvFile = [this](bool save) {
        const QString title =
            save ? QStringLiteral("Экспорт в CSV") : QStringLiteral("Импорт из CSV");
        const QString filter = QStringLiteral("Файлы CSV (*.csv);;Все файлы (*)");
        return save ? chooseFileToSave(this, platform_.messages, title, filter,
                                       QString::fromLatin1(kind_.table) + QStringLiteral(".csv"))
                    : chooseFileToOpen(this, platform_.messages, title, filter);
    };

    nameEdit = new DBEdit(dataset_, QStringLiteral("name"), platform.messages);
    nameEdit->setObjectName(QStringLiteral("DBEdit1"));
    nameLabel = caption("Label1", kName, nameEdit);
}

void ChannelFrame::addClick() {
    // addRow is given this appender: addChannel makes the row of this kind for the current USPD,
    // and then the template list is refreshed for it.
    addRow([this](Dataset&) {
        addChannel(data_, kind_);
        followTemplates();
    });
}

void ChannelFrame::followTemplates() {
    // The configuration store's reaction to a new current row: the template list offers the channel
    // type's channels (an on-board channel's type is set only once the row exists).
    if (dataset_.afterScroll)
        dataset_.afterScroll(dataset_);
}

bool ChannelFrame::hasModule() const {
    // Kinds without a countColumn always count as having a module. The others need a non-zero
    // t_device on the current row, so t_device 0 leaves the template list unavailable.
    return !kind_.countColumn || integerAt(dataset_, dataset_.currentRow(), u"t_device") != 0;
}

void ChannelFrame::showRowSettings() {
    // Without a module there are no channels to choose from.
    const bool module = hasModule();
    templateList_->setAvailable(module);
    if (templateCaption_)
        templateCaption_->setEnabled(module);
}

void ChannelFrame::deleteClick() {
    // A closed or empty list has no row to delete.
    if (!dataset_.isOpen() || dataset_.isEmpty())
        return;
    QString number;
    // Reading type_num can throw; guarded reports the failure, and the deletion is then not asked
    // about. The question is the kind's text plus the number and " - ", and deleteRow is given the
    // name column.
    if (guarded([&] { number = dataset_.fieldByName(u"type_num").asString(); }))
        deleteRow(deleteQuestion_ + number + QStringLiteral(" - "), u"name");
}

void ChannelFrame::compressClick() {
    // storeGroup must succeed first, so that a channel still pending takes part in the
    // compression.
    if (!storeGroup())
        return;
    guarded([this] {
        // Moving through the group needs none of the template lists each row would re-read.
        ConfigStore::HeldReactions held = data_.holdReactions();
        compressChannels(data_, kind_);
        held.catchUp();
    });
}

bool ChannelFrame::storeGroup() {
    // A channel just added or edited is part of the group: it is stored first.
    if (!storeTyped())
        return false;
    postRow();
    // The result is true only when the post left the row browsing, or the list is closed. A
    // refused post leaves Edit or Insert, and the command stops.
    return dataset_.state() == Dataset::State::Browse || !dataset_.isOpen();
}

void ChannelFrame::exportCsvClick() {
    if (!storeGroup())
        return;
    const QString path = chooseCsvFile(true);
    // An empty path means the user cancelled the file dialog.
    if (path.isEmpty())
        return;
    guarded([this, &path] {
        // The export reads the store through the connection for the current USPD, not the grid,
        // which is why storeGroup runs first.
        const QByteArray csv = exportChannelsCsv(data_.connection, kind_, data_.currentUspd());
        if (const QString reason = writeWholeFile(path, csv); !reason.isEmpty()) {
            throw StoreError(QStringLiteral("Файл %1 не записан: %2")
                                 .arg(QDir::toNativeSeparators(path), reason));
        }
    });
}

void ChannelFrame::importCsvClick() {
    if (!storeGroup())
        return;
    const QString path = chooseCsvFile(false);
    if (path.isEmpty())
        return;
    QByteArray bytes;
    // A file that cannot be read is reported by guarded and ends the command before any dialog.
    if (!guarded([&path, &bytes] { bytes = readCsvFile(path); }))
        return;
    // The USPD is taken once, so planning and import work on the same USPD even though the planner
    // runs later from the dialog.
    const int uspd = data_.currentUspd();
    const QString letter = QLatin1String(kind_.letter);
    // For a kind whose letter is G, the pattern line reads "G1, G2, … (таблица …)" with the kind's
    // table name.
    CsvImportDialog dialog(
        path,
        QStringLiteral("%1%2, %1%3, … (таблица %4)")
            .arg(letter)
            .arg(1)
            .arg(2)
            .arg(QLatin1String(kind_.table)),
        [this, uspd, &bytes](CsvImportMode mode) {
            // The dialog can call this again for each mode it offers. The bytes are captured by
            // reference, which holds because the dialog ends inside this method.
            return planChannelsCsv(data_.connection, kind_, uspd, bytes, mode);
        },
        this);
    if (runImportDialog(dialog) != QDialog::Accepted)
        return;
    // The plan the dialog showed is copied here and handed to the import together with the mode
    // the user settled on.
    const CsvImportPlan shown = dialog.plan();
    CsvImportPlan done;
    const bool written = guarded([&] {
        done = importChannelsCsv(data_.connection, kind_, uspd, bytes, dialog.mode(), &shown);
        // The group is read again to show the channels, from the first.
        ConfigStore::HeldReactions held = data_.holdReactions();
        // Closing and reopening reads the group again, so the imported channels replace what the
        // grid held; reactions are held meanwhile.
        dataset_.close();
        dataset_.open();
        held.catchUp();
    });
    // The counts are shown only when the whole import and the re-read have succeeded.
    if (written) {
        platform_.messages.information(
            QStringLiteral("Обновлено каналов: %1, добавлено: %2, удалено: %3")
                .arg(done.updated)
                .arg(done.added)
                .arg(done.deleted),
            QStringLiteral("Импорт из CSV"));
    }
}

QLabel* ChannelFrame::caption(const char* name, const QString& text, QWidget* control) {
    auto* label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(name));
    label->setBuddy(control);
    // The template list's caption is remembered so that showRowSettings can enable it together
    // with the list. templateList() must therefore run before the caption is made, as identityGrid
    // does.
    if (control == templateList_)
        templateCaption_ = label;
    if (auto* edit = qobject_cast<DBEdit*>(control))
        edit->setCaption(text);
    return label;
}

DBLookupComboBox* ChannelFrame::moduleList(Dataset& modules) {
    auto* list = new DBLookupComboBox(dataset_, QStringLiteral("id_device"), modules,
                                      QStringLiteral("id_device"), QStringLiteral("fullname"),
                                      platform_.messages);
    list->setObjectName(QStringLiteral("DBLookupComboBox1"));
    list->setMinimumWidth(180);
    // The choice takes effect when the drop-down closes. modules is captured by reference and must
    // outlive the list.
    connect(list, &DBLookupComboBox::closeUp, this, [this, &modules] { moduleChosen(modules); });
    return list;
}

void ChannelFrame::moduleChosen(Dataset& modules) {
    // What was typed is stored first. If chooseModule fails, the templates are not followed, so
    // the list keeps the old module's channels.
    if (!dataset_.isOpen() || dataset_.isEmpty() || !storeTyped())
        return;
    if (!guarded([&] { chooseModule(dataset_, modules); }))
        return;
    guarded([this] { followTemplates(); });
}

DBLookupComboBox* ChannelFrame::templateList(Dataset& templates, const QString& shownField,
                                             bool posted) {
    auto* list = new DBLookupComboBox(dataset_, QStringLiteral("n_channel"), templates,
                                      QStringLiteral("n_chan"), shownField, platform_.messages);
    list->setMinimumWidth(100);
    templateList_ = list;
    // With posted, choosing a template posts the row at once; without it, the row stays pending
    // until it is stored another way.
    if (posted) {
        connect(list, &DBLookupComboBox::closeUp, this, [this] {
            if (storeTyped())
                postRow();
        });
    }
    return list;
}

DBLookupComboBox* ChannelFrame::unitList() {
    auto* list = new DBLookupComboBox(dataset_, QStringLiteral("u_measure"), data_.tblUnitMeasure,
                                      QStringLiteral("ID_Units"), QStringLiteral("ShortName"),
                                      platform_.messages);
    list->setObjectName(QStringLiteral("DBLookupComboBox3"));
    list->setMinimumWidth(90);
    connect(list, &DBLookupComboBox::closeUp, this, [this] {
        if (dataset_.isOpen() && !dataset_.isEmpty() && storeTyped())
            guarded([this] { chooseUnit(dataset_, data_.tblUnitMeasure); });
    });
    return list;
}

void ChannelFrame::createCorrection(const std::array<const char*, 5>& itemNames) {
    correctionMenu = new QMenu(this);
    correctionMenu->setObjectName(QStringLiteral("puCorr"));
    // The action's index is the correction code that chooseCorrection writes and act_corr holds.
    // itemNames is read at the same index, so kCorrections must not have more entries than its
    // five names.
    for (int code = 0; code < int(kCorrections.size()); ++code) {
        QAction* item = correctionMenu->addAction(kCorrections[code].item);
        item->setObjectName(QString::fromLatin1(itemNames[code]));
        connect(item, &QAction::triggered, this, [this, code] {
            if (dataset_.isOpen() && !dataset_.isEmpty() && storeTyped())
                guarded([this, code] { chooseCorrection(dataset_, code); });
        });
        correctionItems << item;
    }
    correctionButton = new QToolButton;
    correctionButton->setObjectName(QStringLiteral("sbAct"));
    correctionButton->setAutoRaise(true);
    // The button shows entry 0 until showCorrection reads the row's act_corr.
    correctionButton->setText(kCorrections[0].caption);
    correctionButton->setToolTip(kCorrections[0].item);
    correctionButton->setFixedWidth(28);
    // A click or the context menu opens the actions; from the keyboard Space does.
    correctionButton->setMenu(correctionMenu);
    correctionButton->setPopupMode(QToolButton::InstantPopup);
    correctionButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    // A right click opens the same menu at the point clicked, mapped to screen coordinates.
    correctionButton->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(correctionButton, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { correctionMenu->popup(correctionButton->mapToGlobal(at)); });
    correctionEdit = new DBEdit(dataset_, QStringLiteral("coef_corr"), platform_.messages);
    correctionEdit->setObjectName(QStringLiteral("DBCorr"));
    correctionEdit->setFixedWidth(kNumberWidth);
    corrLabel = caption("Label12", QStringLiteral("Коэффициент коррекции"), correctionEdit);
}

void ChannelFrame::showCorrection() {
    const int code = integerAt(dataset_, dataset_.currentRow(), u"act_corr");
    if (code < 0 || code >= int(kCorrections.size()))
        return;  // an unknown code leaves button and coefficient as they are
    correctionButton->setText(kCorrections[code].caption);
    correctionButton->setToolTip(kCorrections[code].item);
    // The coefficient edit is enabled only for codes that take a coefficient and only on an open
    // dataset; the label does not depend on whether the dataset is open.
    const bool coefficient = correctionHasCoefficient(code);
    correctionEdit->setEnabled(coefficient && dataset_.isOpen());
    corrLabel->setEnabled(coefficient);
}

void ChannelFrame::checkDivisionOnLeaving(QWidget* group) {
    // Focus is watched across the whole application; focusMoved decides whether a change of focus
    // leaves the group.
    divisionGroup_ = group;
    connect(qApp, &QApplication::focusChanged, this, &ChannelFrame::focusMoved);
}

void ChannelFrame::focusMoved(QWidget* from, QWidget* to) {
    // Only a move to another control of the window leaves the group; a menu or a message
    // box taking the focus for a while does not.
    if (!containsWidget(divisionGroup_, from) || !to || containsWidget(divisionGroup_, to) ||
        to->window() != window())
        return;
    if (!dataset_.isOpen() || dataset_.isEmpty())
        return;
    // The coefficient typed last counts.
    if (!correctionEdit->commit())
        return;
    // checkDivision returns a notice only when the row's values would divide by zero; it is shown,
    // and the focus stays where it went.
    guarded([this] {
        if (const std::optional<Notice> refusal = checkDivision(dataset_))
            platform_.messages.showNotice(*refusal);
    });
}

void ChannelFrame::postRow() {
    const Dataset::State state = dataset_.state();
    // Only a pending row is posted; in any other state this does nothing, and a refused post is
    // reported by guarded.
    if (state == Dataset::State::Edit || state == Dataset::State::Insert)
        guarded([this] { dataset_.post(); });
}

QLabel* ChannelFrame::descriptionLabel(Dataset& templates) {
    // The label watches both the channel list and the template list, so its text follows the
    // channel's number and a template list read again.
    auto* label = new FollowingLabel({&dataset_, &templates},
                                     [this, &templates] { return templateDescription(templates); });
    label->setObjectName(QStringLiteral("DBText1"));
    return label;
}

QString ChannelFrame::templateDescription(const Dataset& templates) const {
    // The text is empty for a closed dataset, a closed template list, a channel without a module,
    // no current row or a null n_channel. Otherwise it is the description of the template whose
    // n_chan equals the channel's n_channel.
    if (!dataset_.isOpen() || !templates.isOpen() || !hasModule())
        return {};
    const int row = dataset_.currentRow();
    if (row < 0)
        return {};
    const QVariant number = dataset_.value(row, dataset_.fieldIndex(u"n_channel"));
    if (number.isNull())
        return {};
    const QVariant description = templates.lookup(u"n_chan", number, u"description");
    return description.isNull() ? QString() : description.toString();
}

QGridLayout* ChannelFrame::identityGrid(QWidget* besideName, DBLookupComboBox* modules,
                                        const QString& numberText, QWidget* description) {
    auto* grid = settingsGrid();
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(nameEdit, 0, 1);
    if (besideName)
        grid->addWidget(besideName, 0, 2);
    // The grid has the name on row 0, then the module list on row 1 (spanning columns 1 and 2)
    // when one is given. The template list follows on row 2 with a module list, or on row 1
    // without one.
    int row = 1;
    if (modules) {
        grid->addWidget(caption("Label2", kModule, modules), row, 0);
        grid->addWidget(modules, row++, 1, 1, 2);
    }
    grid->addWidget(caption("Label3", numberText, templateList_), row, 0);
    grid->addWidget(templateList_, row, 1);
    if (description) {
        // A long description does not widen the panel.
        description->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        description->setMinimumWidth(60);
        grid->addWidget(description, row, 2);
    }
    // A wider window leaves the controls their size and its room right of them.
    grid->setColumnStretch(4, 1);
    return grid;
}

void ChannelFrame::fillPanel(std::initializer_list<QLayout*> parts) {
    auto* panel = new QVBoxLayout(settingsPanel);
    // The side margins are zero and the bottom margin is 4. The stretch added at the end keeps the
    // parts at the top of the panel.
    panel->setContentsMargins(0, panel->contentsMargins().top(), 0, 4);
    panel->setSpacing(2);
    for (QLayout* part : parts)
        panel->addLayout(part);
    panel->addStretch();
}

QWidget* ChannelFrame::disabledHolder(QWidget* control) {
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(control);
    // Disabling the holder keeps the control disabled even when the control itself is set enabled
    // later.
    holder->setEnabled(false);
    return holder;
}

QGridLayout* ChannelFrame::settingsGrid(QWidget* parent) {
    // With a parent, the grid becomes that widget's layout; without one, the caller adds it to
    // another layout, as fillPanel does.
    auto* grid = parent ? new QGridLayout(parent) : new QGridLayout;
    grid->setContentsMargins(9, 4, 9, 4);
    grid->setVerticalSpacing(4);
    return grid;
}

}  // namespace orvet
