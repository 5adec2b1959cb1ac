#include "editing/ui/channel_frames.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QTableView>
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

const QString kName = QStringLiteral("Наименование");
const QString kModule = QStringLiteral("Модуль УСО");
const QString kModuleChannel = QStringLiteral("Канал модуля");
const QString kCompress = QStringLiteral("Сжать группу каналов");
// The width of an edit for a number with decimals ("-12345.678").
constexpr int kNumberWidth = 75;

GridColumn iconColumn() {
    return {QString(), QString(), 18, true};
}
GridColumn numberColumn() {
    return {QStringLiteral("type_num"), QStringLiteral("№"), 48, true, Qt::AlignHCenter};
}
GridColumn nameColumn() {
    return {QStringLiteral("name"), kName, 170, true};
}
GridColumn archivedColumn() {
    return {QStringLiteral("SArchive"), QString::fromUtf8(kArchivedField.caption), 95, true,
            Qt::AlignHCenter};
}

ChannelMenu moduleChannelMenu(const QString& question) {
    return {"N1",    QStringLiteral("Добавить канал УСО"),
            "N2",    QStringLiteral("Удалить канал УСО"),
            "N3",    "m_Compress",
            question};
}
ChannelMenu onboardChannelMenu(const QString& question) {
    return {"N1",    QStringLiteral("Добавить канал"),
            "N2",    QStringLiteral("Удалить канал"),
            "N3",    "m_Compress",
            question};
}
ChannelMenu insertDeleteMenu(const QString& question) {
    return {"m_Ins", QStringLiteral("Добавить канал"),
            "m_Del", QStringLiteral("Удалить канал"),
            "N3",    "m_Compress",
            question};
}

// A row of a settings grid: captions in even columns, their controls after them.
void place(QGridLayout* grid, int row, std::initializer_list<std::pair<QWidget*, QWidget*>> cells) {
    int column = 0;
    for (const auto& [captionWidget, control] : cells) {
        if (captionWidget)
            grid->addWidget(captionWidget, row, column);
        if (control)
            grid->addWidget(control, row, column + 1);
        column += 2;
    }
}

QGridLayout* settingsGrid(QWidget* parent = nullptr) {
    auto* grid = parent ? new QGridLayout(parent) : new QGridLayout;
    grid->setContentsMargins(9, 4, 9, 4);
    grid->setVerticalSpacing(4);
    return grid;
}

// A text that follows the datasets it watches: `text` is asked again after each change of
// any of them (the channel's number, or the template list re-read for its module type).
class FollowingLabel final : public QLabel, private DatasetObserver {
public:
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
    void datasetChanged(Dataset&, const DatasetChange&) override { setText(text_()); }

    QList<Dataset*> watched_;
    std::function<QString()> text_;
};

bool contains(const QWidget* outer, const QWidget* widget) {
    return widget && (widget == outer || outer->isAncestorOf(widget));
}

}  // namespace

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
    if (!dataset_.isOpen() || dataset_.isEmpty())
        return;
    QString number;
    if (guarded([&] { number = dataset_.fieldByName(u"type_num").asString(); }))
        deleteRow(deleteQuestion_ + number + QStringLiteral(" - "), u"name");
}

void ChannelFrame::compressClick() {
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
    return dataset_.state() == Dataset::State::Browse || !dataset_.isOpen();
}

void ChannelFrame::exportCsvClick() {
    if (!storeGroup())
        return;
    const QString path = chooseCsvFile(true);
    if (path.isEmpty())
        return;
    guarded([this, &path] {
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
    if (!guarded([&path, &bytes] { bytes = readCsvFile(path); }))
        return;
    const int uspd = data_.currentUspd();
    const QString letter = QLatin1String(kind_.letter);
    CsvImportDialog dialog(
        path,
        QStringLiteral("%1%2, %1%3, … (таблица %4)")
            .arg(letter)
            .arg(1)
            .arg(2)
            .arg(QLatin1String(kind_.table)),
        [this, uspd, &bytes](CsvImportMode mode) {
            return planChannelsCsv(data_.connection, kind_, uspd, bytes, mode);
        },
        this);
    if (runImportDialog(dialog) != QDialog::Accepted)
        return;
    const CsvImportPlan shown = dialog.plan();
    CsvImportPlan done;
    const bool written = guarded([&] {
        done = importChannelsCsv(data_.connection, kind_, uspd, bytes, dialog.mode(), &shown);
        // The group is read again to show the channels, from the first.
        ConfigStore::HeldReactions held = data_.holdReactions();
        dataset_.close();
        dataset_.open();
        held.catchUp();
    });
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
    connect(list, &DBLookupComboBox::closeUp, this, [this, &modules] { moduleChosen(modules); });
    return list;
}

void ChannelFrame::moduleChosen(Dataset& modules) {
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
    correctionButton->setText(kCorrections[0].caption);
    correctionButton->setToolTip(kCorrections[0].item);
    correctionButton->setFixedWidth(28);
    // A click or the context menu opens the actions; from the keyboard Space does.
    correctionButton->setMenu(correctionMenu);
    correctionButton->setPopupMode(QToolButton::InstantPopup);
    correctionButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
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
    const bool coefficient = correctionHasCoefficient(code);
    correctionEdit->setEnabled(coefficient && dataset_.isOpen());
    corrLabel->setEnabled(coefficient);
}

void ChannelFrame::checkDivisionOnLeaving(QWidget* group) {
    divisionGroup_ = group;
    connect(qApp, &QApplication::focusChanged, this, &ChannelFrame::focusMoved);
}

void ChannelFrame::focusMoved(QWidget* from, QWidget* to) {
    // Only a move to another control of the window leaves the group; a menu or a message
    // box taking the focus for a while does not.
    if (!contains(divisionGroup_, from) || !to || contains(divisionGroup_, to) ||
        to->window() != window())
        return;
    if (!dataset_.isOpen() || dataset_.isEmpty())
        return;
    // The coefficient typed last counts.
    if (!correctionEdit->commit())
        return;
    guarded([this] {
        if (const std::optional<Notice> refusal = checkDivision(dataset_))
            platform_.messages.showNotice(*refusal);
    });
}

void ChannelFrame::postRow() {
    const Dataset::State state = dataset_.state();
    if (state == Dataset::State::Edit || state == Dataset::State::Insert)
        guarded([this] { dataset_.post(); });
}

QLabel* ChannelFrame::descriptionLabel(Dataset& templates) {
    auto* label = new FollowingLabel({&dataset_, &templates},
                                     [this, &templates] { return templateDescription(templates); });
    label->setObjectName(QStringLiteral("DBText1"));
    return label;
}

QString ChannelFrame::templateDescription(const Dataset& templates) const {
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
    holder->setEnabled(false);
    return holder;
}

// ---------------------------------------------------------------- analog inputs

AnalogInputsFrame::AnalogInputsFrame(Platform& platform, ConfigStore& configStore, FrameHost& host,
                                     QWidget* parent)
    : ChannelFrame(
          platform, configStore, host, kAnalogInputs,
          {iconColumn(),
           numberColumn(),
           nameColumn(),
           archivedColumn(),
           {QStringLiteral("TTransf"), QStringLiteral("Преобразование"), 120, true}},
          QStringLiteral("Настройка аналогового входа"),
          {"N1", QStringLiteral("Добавить канал УСО"), "N2", QStringLiteral("Удалить канал УСО"),
           "N8", "Compress", QStringLiteral("Удалить аналоговый канал?\n")},
          parent) {
    setObjectName(QStringLiteral("AChannel"));
    MessageBoxes& messages = platform.messages;
    archiveBox =
        new DBCheckBox(kind_.caption("archive"), dataset_, QStringLiteral("archive"), messages);
    archiveBox->setObjectName(QStringLiteral("DBCheckBox1"));
    moduleBox = moduleList(configStore.DADevice);
    templateBox = templateList(configStore.DNAChannel, QStringLiteral("name"), true);
    templateBox->setObjectName(QStringLiteral("DBLookupComboBox4"));
    descriptionText = descriptionLabel(configStore.DNAChannel);
    conversionBox =
        new DBLookupComboBox(dataset_, QStringLiteral("t_transf"), configStore.tblTypeTransf,
                             QStringLiteral("key"), QStringLiteral("t_transf"), messages);
    conversionBox->setObjectName(QStringLiteral("DBlpTypeTransf"));
    conversionBox->setMinimumWidth(110);
    unitBox = unitList();
    unitBox->setObjectName(QStringLiteral("DBLookupComboBox2"));
    const auto edit = [&](const char* name, const QString& field) {
        auto* result = new DBEdit(dataset_, field, messages);
        result->setObjectName(QString::fromLatin1(name));
        result->setFixedWidth(kNumberWidth);
        return result;
    };
    minCodeEdit = edit("DBMinCode", QStringLiteral("min_code"));
    maxCodeEdit = edit("DBMaxCode", QStringLiteral("max_code"));
    minValueEdit = edit("DBMinVal", QStringLiteral("min_value"));
    maxValueEdit = edit("DBMaxVal", QStringLiteral("max_value"));
    createCorrection({"N7", "N3", "N4", "N5", "N6"});
    filterBox = new DBCheckBox(QStringLiteral("Фильтрация"), dataset_, QStringLiteral("st_filter"),
                               messages);
    filterBox->setObjectName(QStringLiteral("DBCheckBox2"));
    weightEdit = edit("DBWeight", QStringLiteral("W"));
    weightLabel = caption("Label13", QStringLiteral("Вес"), weightEdit);
    callbackBox =
        new DBCheckBox(kind_.caption("callback"), dataset_, QStringLiteral("callback"), messages);
    callbackBox->setObjectName(QStringLiteral("DBCheckBox3"));
    hiLimitEdit = edit("DBEdit8", QStringLiteral("hi_lim"));
    loLimitEdit = edit("DBEdit9", QStringLiteral("lo_lim"));
    emergencyEdit = edit("DBEdit7", QStringLiteral("emerg_val"));
    buildPanel();
    connect(filterBox, &QCheckBox::clicked, this, &AnalogInputsFrame::showRowSettings);
    connect(callbackBox, &QCheckBox::clicked, this, &AnalogInputsFrame::showRowSettings);
    checkDivisionOnLeaving(conversion);
    finishFrame(contextMenu);
}

void AnalogInputsFrame::buildPanel() {
    emergency = new QGroupBox(QStringLiteral("Аварийное значение"));
    emergency->setObjectName(QStringLiteral("GroupBox3"));
    auto* emergencyRow = new QHBoxLayout(emergency);
    emergencyRow->setContentsMargins(9, 4, 9, 4);
    emergencyRow->addWidget(emergencyEdit);
    emergency->setEnabled(false);
    QGridLayout* identity = identityGrid(archiveBox, moduleBox, kModuleChannel, descriptionText);
    const int unitRow = identity->rowCount();
    identity->addWidget(caption("Label5", kind_.caption("u_measure"), unitBox), unitRow, 0);
    identity->addWidget(unitBox, unitRow, 1);
    identity->addWidget(emergency, 0, 3, 3, 1, Qt::AlignTop);

    conversion = new QGroupBox(QStringLiteral("Преобразование"));
    conversion->setObjectName(QStringLiteral("conversion"));
    auto* grid = settingsGrid(conversion);
    const std::pair<const char*, const char*> rangeNames[] = {{"Label6", "Минимум кода"},
                                                              {"Label7", "Максимум кода"},
                                                              {"Label8", "Минимум величины"},
                                                              {"Label9", "Максимум величины"}};
    DBEdit* const ranges[] = {minCodeEdit, maxCodeEdit, minValueEdit, maxValueEdit};
    for (int i = 0; i < 4; ++i)
        rangeLabels << caption(rangeNames[i].first, QString::fromUtf8(rangeNames[i].second),
                               ranges[i]);
    grid->addWidget(caption("Label4", QStringLiteral("Тип"), conversionBox), 0, 0);
    grid->addWidget(conversionBox, 0, 1, 1, 3, Qt::AlignLeft);
    place(grid, 1, {{rangeLabels[0], minCodeEdit}, {rangeLabels[1], maxCodeEdit}});
    place(grid, 2, {{rangeLabels[2], minValueEdit}, {rangeLabels[3], maxValueEdit}});
    // The correction and the filter take a row each: beside the ranges they would widen
    // the group past the smallest window.
    auto* correction = new QHBoxLayout;
    correction->setSpacing(6);
    correction->addWidget(correctionButton);
    correction->addWidget(corrLabel);
    correction->addWidget(correctionEdit);
    correction->addStretch();
    grid->addLayout(correction, 3, 0, 1, 4);
    auto* filter = new QHBoxLayout;
    filter->setSpacing(6);
    filter->addWidget(filterBox);
    filter->addSpacing(12);
    filter->addWidget(weightLabel);
    filter->addWidget(weightEdit);
    filter->addStretch();
    grid->addLayout(filter, 4, 0, 1, 4);
    grid->setColumnStretch(4, 1);

    limits = new QGroupBox(QStringLiteral("Предельное значение"));
    limits->setObjectName(QStringLiteral("GroupBox2"));
    auto* limitGrid = settingsGrid(limits);
    place(limitGrid, 0,
          {{caption("Label10", QStringLiteral("Верхнее"), hiLimitEdit), hiLimitEdit},
           {caption("Label11", QStringLiteral("Нижнее"), loLimitEdit), loLimitEdit}});
    limits->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    keepPlaceWhenHidden({limits});

    auto* callbackRow = new QHBoxLayout;
    callbackRow->setContentsMargins(9, 0, 9, 0);
    callbackRow->addWidget(callbackBox);
    callbackRow->addWidget(limits);
    callbackRow->addStretch();

    auto* conversionRow = new QHBoxLayout;
    conversionRow->setContentsMargins(9, 0, 9, 0);
    conversionRow->addWidget(conversion);

    fillPanel({identity, conversionRow, callbackRow});
}

void AnalogInputsFrame::showRowSettings() {
    ChannelFrame::showRowSettings();
    const int row = dataset_.currentRow();
    showCorrection();
    const bool ranges = integerAt(dataset_, row, u"t_transf") != 0;
    for (QWidget* control :
         {static_cast<QWidget*>(minCodeEdit), static_cast<QWidget*>(maxCodeEdit),
          static_cast<QWidget*>(minValueEdit), static_cast<QWidget*>(maxValueEdit)}) {
        control->setEnabled(ranges && dataset_.isOpen());
    }
    for (QLabel* label : rangeLabels)
        label->setEnabled(ranges);
    const bool filtered = integerAt(dataset_, row, u"st_filter") == 1;
    weightEdit->setEnabled(filtered && dataset_.isOpen());
    weightLabel->setEnabled(filtered);
    limits->setVisible(integerAt(dataset_, row, u"callback") == 1);
}

// ---------------------------------------------------------------- discrete channels

DiscreteFrame::DiscreteFrame(Platform& platform, ConfigStore& configStore, FrameHost& host,
                             const ChannelKind& kind, QList<GridColumn> columns,
                             const QString& panelTitle, const ChannelMenu& menu, Dataset* modules,
                             Dataset& templates, QWidget* parent)
    : ChannelFrame(platform, configStore, host, kind, std::move(columns), panelTitle, menu,
                   parent) {
    if (modules)
        moduleBox = moduleList(*modules);
    templateBox = templateList(templates, QStringLiteral("name"), false);
    templateBox->setObjectName(QStringLiteral("DBLookupComboBox2"));
    archiveBox = new DBCheckBox(kind_.caption("archive"), dataset_, QStringLiteral("archive"),
                                platform.messages);
    archiveBox->setObjectName(QStringLiteral("DBCheckBox1"));
    archiveBox->setToolTip(QStringLiteral("Архивировать канал"));
}

DiscreteInputsFrame::DiscreteInputsFrame(Platform& platform, ConfigStore& configStore,
                                         FrameHost& host, const ChannelKind& kind, QWidget* parent)
    : DiscreteFrame(
          platform, configStore, host, kind,
          {iconColumn(),
           numberColumn(),
           nameColumn(),
           archivedColumn(),
           {QStringLiteral("SInvers"), QStringLiteral("Инверсия"), 75, true, Qt::AlignHCenter}},
          kind.onboard() ? QStringLiteral("Настройка дискретного входа")
                         : QStringLiteral("Настройка дискретного входа УСО"),
          kind.onboard() ? onboardChannelMenu(QStringLiteral("Удалить дискретный канал?\n"))
                         : moduleChannelMenu(QStringLiteral("Удалить дискретный канал?\n")),
          kind.modules ? &(configStore.*kind.modules) : nullptr, configStore.*kind.templates,
          parent) {
    const bool onboard = kind.onboard();
    setObjectName(onboard ? QStringLiteral("EmDChannel") : QStringLiteral("DChannel"));
    MessageBoxes& messages = platform.messages;
    invertBox = new DBCheckBox(QStringLiteral("Инвертировать"), dataset_, QStringLiteral("invers"),
                               messages);
    invertBox->setObjectName(QStringLiteral("DBCheckBox2"));
    invertBox->setToolTip(QStringLiteral("Инвертировать сигнал"));
    callbackBox =
        new DBCheckBox(kind_.caption("callback"), dataset_, QStringLiteral("callback"), messages);
    callbackBox->setObjectName(QStringLiteral("DBCheckBox3"));
    callbackEventsGroup = new DBRadioGroup(
        QStringLiteral("События обратного вызова"),
        {QStringLiteral("0 --> 1"), QStringLiteral("1 --> 0"), QStringLiteral("Все")},
        {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}, dataset_,
        QStringLiteral("cbevent"), messages, 3);
    callbackEventsGroup->setObjectName(QStringLiteral("DBRadioGroup1"));

    QGridLayout* grid = identityGrid(disabledHolder(archiveBox), moduleBox,
                                     QStringLiteral("Номер дискретного входа"), nullptr);
    int row = grid->rowCount();
    if (onboard) {
        bounceTimeEdit = new DBEdit(dataset_, QStringLiteral("jingle_time"), messages);
        bounceTimeEdit->setObjectName(QStringLiteral("DBEdit2"));
        grid->addWidget(caption("Label4", QStringLiteral("Время дребезга (мс)"), bounceTimeEdit),
                        row, 0);
        grid->addWidget(bounceTimeEdit, row++, 1, Qt::AlignLeft);
    }
    grid->addWidget(invertBox, row++, 1);
    auto* callbackRow = new QHBoxLayout;
    callbackRow->addWidget(callbackBox);
    QWidget* events = disabledHolder(callbackEventsGroup);
    callbackRow->addWidget(events);
    callbackRow->addStretch();
    keepPlaceWhenHidden({callbackEventsGroup});
    grid->addLayout(callbackRow, row, 0, 1, 3);

    fillPanel({grid});
    connect(callbackBox, &QCheckBox::clicked, this, &DiscreteInputsFrame::showRowSettings);
    finishFrame(contextMenu);
}

void DiscreteInputsFrame::showRowSettings() {
    ChannelFrame::showRowSettings();
    callbackEventsGroup->setVisible(integerAt(dataset_, dataset_.currentRow(), u"callback") == 1);
}

// ---------------------------------------------------------------- discrete outputs

DiscreteOutputsFrame::DiscreteOutputsFrame(Platform& platform, ConfigStore& configStore,
                                           FrameHost& host, const ChannelKind& kind,
                                           QWidget* parent)
    : DiscreteFrame(platform, configStore, host, kind,
                    {iconColumn(), numberColumn(), nameColumn(), archivedColumn()},
                    kind.onboard() ? QStringLiteral("Настройка дискретного выхода")
                                   : QStringLiteral("Настройка дискретного выхода УСО"),
                    kind.onboard()
                        ? onboardChannelMenu(QStringLiteral("Удалить дискретный выходной канал?\n"))
                        : moduleChannelMenu(QStringLiteral("Удалить дискретный выходной канал?\n")),
                    kind.modules ? &(configStore.*kind.modules) : nullptr,
                    configStore.*kind.templates, parent) {
    const bool onboard = kind.onboard();
    setObjectName(onboard ? QStringLiteral("EmDOChannel") : QStringLiteral("DOChannel"));
    if (!onboard) {
        // The archive box stores its click at once.
        connect(archiveBox, &QCheckBox::clicked, this, [this] {
            if (storeTyped())
                postRow();
        });
    }
    initialLabel = new QLabel(QStringLiteral("Исходное состояние"));
    initialLabel->setObjectName(QStringLiteral("Label4"));
    initialLabel->setEnabled(false);
    initialState = new QGroupBox;
    initialState->setObjectName(QStringLiteral("RadioGroup1"));
    auto* states = new QHBoxLayout(initialState);
    states->setContentsMargins(9, 2, 9, 2);
    for (const QString& text : {QStringLiteral("Лог. 0"), QStringLiteral("Лог. 1")})
        states->addWidget(new QRadioButton(text));
    initialState->setEnabled(false);

    QGridLayout* grid =
        identityGrid(onboard ? disabledHolder(archiveBox) : static_cast<QWidget*>(archiveBox),
                     moduleBox, QStringLiteral("Номер дискретного выхода"), nullptr);
    const int row = grid->rowCount();
    grid->addWidget(initialLabel, row, 0);
    grid->addWidget(initialState, row, 1);
    fillPanel({grid});
    finishFrame(contextMenu);
}

// ---------------------------------------------------------------- counting inputs

CountingInputsFrame::CountingInputsFrame(Platform& platform, ConfigStore& configStore,
                                         FrameHost& host, QWidget* parent)
    : ChannelFrame(platform, configStore, host, kCountingInputs,
                   {iconColumn(), numberColumn(), nameColumn()},
                   QStringLiteral("Настройка счетного входа УСО"),
                   insertDeleteMenu(QStringLiteral("Удалить счетный канал?\n")), parent) {
    setObjectName(QStringLiteral("NIChannel"));
    moduleBox = moduleList(configStore.DNIDevice);
    templateBox = templateList(configStore.DNNIChannel, QStringLiteral("name"), false);
    templateBox->setObjectName(QStringLiteral("DBLookupComboBox2"));
    descriptionText = descriptionLabel(configStore.DNNIChannel);
    unitBox = unitList();
    createCorrection({"N1", "N2", "N4", "N5", "N6"});
    correctionEdit->setDecimals(3);
    corrLabel->setObjectName(QStringLiteral("Label5"));

    QGridLayout* grid = identityGrid(nullptr, moduleBox, kModuleChannel, descriptionText);

    conversion = new QGroupBox(QStringLiteral("Преобразование"));
    conversion->setObjectName(QStringLiteral("conversion"));
    auto* conversionGrid = settingsGrid(conversion);
    auto* correction = new QWidget;
    auto* correctionRow = new QHBoxLayout(correction);
    correctionRow->setContentsMargins(0, 0, 0, 0);
    correctionRow->addWidget(correctionButton);
    correctionRow->addWidget(corrLabel);
    conversionGrid->addWidget(correction, 0, 0);
    conversionGrid->addWidget(correctionEdit, 0, 1);
    place(conversionGrid, 1, {{caption("Label4", kind_.caption("u_measure"), unitBox), unitBox}});
    conversionGrid->setColumnStretch(2, 1);
    auto* conversionRow = new QHBoxLayout;
    conversionRow->setContentsMargins(9, 0, 9, 0);
    conversionRow->addWidget(conversion);
    conversionRow->addStretch();

    fillPanel({grid, conversionRow});
    checkDivisionOnLeaving(conversion);
    finishFrame(contextMenu);
}

void CountingInputsFrame::showRowSettings() {
    ChannelFrame::showRowSettings();
    showCorrection();
}

// ---------------------------------------------------------------- KBHA channels

KbhaFrame::KbhaFrame(Platform& platform, ConfigStore& configStore, FrameHost& host, QWidget* parent)
    : ChannelFrame(platform, configStore, host, kKbhaChannels,
                   {iconColumn(), numberColumn(), nameColumn()}, QStringLiteral("Настройка КВНА"),
                   insertDeleteMenu(QStringLiteral("Удалить канал ВНА?\n")), parent) {
    setObjectName(QStringLiteral("KBHA"));
    moduleBox = moduleList(configStore.DKBHADevice);
    templateBox = templateList(configStore.DNKBHA, QStringLiteral("name"), true);
    templateBox->setObjectName(QStringLiteral("DBLookupComboBox2"));
    descriptionText = descriptionLabel(configStore.DNKBHA);
    unitBox = unitList();

    QGridLayout* grid = identityGrid(nullptr, moduleBox, kModuleChannel, descriptionText);
    const int row = grid->rowCount();
    grid->addWidget(caption("Label4", kind_.caption("u_measure"), unitBox), row, 0);
    grid->addWidget(unitBox, row, 1);
    fillPanel({grid});
    finishFrame(contextMenu);
}

// ---------------------------------------------------------------- analog outputs

AnalogOutputsFrame::AnalogOutputsFrame(QWidget* parent)
    : QWidget(parent), notice(new QLabel(QStringLiteral("Пока не доступно"))) {
    setObjectName(QStringLiteral("AOChannel"));
    notice->setObjectName(QStringLiteral("Label1"));
    notice->setEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(notice);
    layout->addStretch();
}

}  // namespace orvet
