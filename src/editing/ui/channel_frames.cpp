/*
 * The editors for each channel kind: analog inputs, discrete inputs and outputs (on the board or
 * through a module), counting inputs, KBHA channels, and a plain notice for analog outputs. Each
 * ChannelFrame constructor passes its grid columns, panel title and menu to the base, then creates
 * controls bound to the fields of dataset_. It lays them out with identityGrid, settingsGrid and
 * place, stacks the parts with fillPanel, and calls finishFrame with the context menu last. Each
 * showRowSettings override first runs the base rules, then enables or shows controls from the
 * current row's field values.
 */
#include "editing/ui/channel_frames.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "editing/channel_operations.h"
#include "store/channel_kinds.h"
#include "store/config_store.h"
#include "store/ui/field_controls.h"

namespace orvet {
namespace {

// Caption of the module channel number list; the analog, counting and KBHA frames use it, while
// the discrete frames pass their own number caption.
const QString kModuleChannel = QStringLiteral("Канал модуля");

// Has no field and no caption; every channel grid built here lists it first.
GridColumn iconColumn() {
    return {QString(), QString(), 18, true};
}

// Shows type_num centred, the number that the group's compress command renumbers from 1.
GridColumn numberColumn() {
    return {QStringLiteral("type_num"), QStringLiteral("№"), 48, true, Qt::AlignHCenter};
}

GridColumn nameColumn() {
    return {QStringLiteral("name"), ChannelFrame::kName, 170, true};
}

// The caption comes from kArchivedField, converted from its UTF-8 text.
GridColumn archivedColumn() {
    return {QStringLiteral("SArchive"), QString::fromUtf8(kArchivedField.caption), 95, true,
            Qt::AlignHCenter};
}

// The module and on-board menus differ only in their add and delete texts. All three builders name
// the separator "N3" and the compress item "m_Compress"; the analog inputs frame passes its own
// names instead.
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

// Used by the counting and KBHA frames; only the object names of add and delete differ from the
// on-board menu.
ChannelMenu insertDeleteMenu(const QString& question) {
    return {"m_Ins", QStringLiteral("Добавить канал"),
            "m_Del", QStringLiteral("Удалить канал"),
            "N3",    "m_Compress",
            question};
}

// A row of a settings grid: captions in even columns, their controls after them.
void place(QGridLayout* grid, int row, std::initializer_list<std::pair<QWidget*, QWidget*>> cells) {
    // Each pair takes two columns. For example, two pairs on row 1 put the captions in columns 0
    // and 2 and the controls in 1 and 3. A null caption or control leaves its cell empty but still
    // advances the column by 2.
    int column = 0;
    for (const auto& [captionWidget, control] : cells) {
        if (captionWidget)
            grid->addWidget(captionWidget, row, column);
        if (control)
            grid->addWidget(control, row, column + 1);
        column += 2;
    }
}

}  // namespace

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
    // A choice in the module list copies the module's identity into the channel. With `posted`
    // true, choosing a template stores the row at once.
    moduleBox = moduleList(configStore.DADevice);
    templateBox = templateList(configStore.DNAChannel, QStringLiteral("name"), true);
    templateBox->setObjectName(QStringLiteral("DBLookupComboBox4"));
    // The description of the chosen template in DNAChannel, placed in the identity grid.
    descriptionText = descriptionLabel(configStore.DNAChannel);
    // Chooses the conversion type from tblTypeTransf into the channel's t_transf. showRowSettings
    // enables the code and value ranges only when t_transf is not zero.
    conversionBox =
        new DBLookupComboBox(dataset_, QStringLiteral("t_transf"), configStore.tblTypeTransf,
                             QStringLiteral("key"), QStringLiteral("t_transf"), messages);
    conversionBox->setObjectName(QStringLiteral("DBlpTypeTransf"));
    conversionBox->setMinimumWidth(110);
    unitBox = unitList();
    unitBox->setObjectName(QStringLiteral("DBLookupComboBox2"));
    // Every numeric edit gets the same fixed width, kNumberWidth, which is sized for a value such
    // as "-12345.678".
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
    // The item for correction code 0 is named N7, and codes 1 to 4 are named N3 to N6. This call
    // must come before buildPanel, which places correctionButton, corrLabel and correctionEdit.
    createCorrection({"N7", "N3", "N4", "N5", "N6"});
    filterBox = new DBCheckBox(QStringLiteral("Фильтрация"), dataset_, QStringLiteral("st_filter"),
                               messages);
    filterBox->setObjectName(QStringLiteral("DBCheckBox2"));
    weightEdit = edit("DBWeight", QStringLiteral("W"));
    // showRowSettings enables this caption and the weight edit only when st_filter is 1.
    weightLabel = caption("Label13", QStringLiteral("Вес"), weightEdit);
    callbackBox =
        new DBCheckBox(kind_.caption("callback"), dataset_, QStringLiteral("callback"), messages);
    callbackBox->setObjectName(QStringLiteral("DBCheckBox3"));
    hiLimitEdit = edit("DBEdit8", QStringLiteral("hi_lim"));
    loLimitEdit = edit("DBEdit9", QStringLiteral("lo_lim"));
    emergencyEdit = edit("DBEdit7", QStringLiteral("emerg_val"));
    // Must follow the creation of every control above, because buildPanel only places existing
    // widgets and creates the group boxes.
    buildPanel();
    // Re-running showRowSettings on a click updates the weight edit and the limits group straight
    // away, instead of waiting for the next row change.
    connect(filterBox, &QCheckBox::clicked, this, &AnalogInputsFrame::showRowSettings);
    connect(callbackBox, &QCheckBox::clicked, this, &AnalogInputsFrame::showRowSettings);
    // Must come after buildPanel, because that is where the conversion group is created.
    checkDivisionOnLeaving(conversion);
    finishFrame(contextMenu);
}

void AnalogInputsFrame::buildPanel() {
    // The emergency value group is disabled here and nothing in this code enables it again.
    emergency = new QGroupBox(QStringLiteral("Аварийное значение"));
    emergency->setObjectName(QStringLiteral("GroupBox3"));
    auto* emergencyRow = new QHBoxLayout(emergency);
    emergencyRow->setContentsMargins(9, 4, 9, 4);
    emergencyRow->addWidget(emergencyEdit);
    emergency->setEnabled(false);
    // The archive box goes beside the name, and the module, channel number and description rows
    // follow. The unit row is then appended at rowCount, the first free row.
    QGridLayout* identity = identityGrid(archiveBox, moduleBox, kModuleChannel, descriptionText);
    const int unitRow = identity->rowCount();
    identity->addWidget(caption("Label5", kind_.caption("u_measure"), unitBox), unitRow, 0);
    identity->addWidget(unitBox, unitRow, 1);
    // Placed right of the identity rows, in column 3 and spanning rows 0 to 2, aligned to the top.
    identity->addWidget(emergency, 0, 3, 3, 1, Qt::AlignTop);

    conversion = new QGroupBox(QStringLiteral("Преобразование"));
    conversion->setObjectName(QStringLiteral("conversion"));
    auto* grid = settingsGrid(conversion);
    const std::pair<const char*, const char*> rangeNames[] = {{"Label6", "Минимум кода"},
                                                              {"Label7", "Максимум кода"},
                                                              {"Label8", "Минимум величины"},
                                                              {"Label9", "Максимум величины"}};
    // Listed in the same order as rangeNames, so caption i names edit i. rangeLabels collects the
    // captions so that showRowSettings can enable them together.
    DBEdit* const ranges[] = {minCodeEdit, maxCodeEdit, minValueEdit, maxValueEdit};
    for (int i = 0; i < 4; ++i)
        rangeLabels << caption(rangeNames[i].first, QString::fromUtf8(rangeNames[i].second),
                               ranges[i]);
    grid->addWidget(caption("Label4", QStringLiteral("Тип"), conversionBox), 0, 0);
    grid->addWidget(conversionBox, 0, 1, 1, 3, Qt::AlignLeft);
    // The layout is: row 0 holds the type across columns 1 to 3, rows 1 and 2 hold the code and
    // value ranges, and rows 3 and 4 hold the correction and the filter.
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
    // Column 4 takes the spare width, which keeps the columns used above packed to the left.
    grid->setColumnStretch(4, 1);

    limits = new QGroupBox(QStringLiteral("Предельное значение"));
    limits->setObjectName(QStringLiteral("GroupBox2"));
    auto* limitGrid = settingsGrid(limits);
    place(limitGrid, 0,
          {{caption("Label10", QStringLiteral("Верхнее"), hiLimitEdit), hiLimitEdit},
           {caption("Label11", QStringLiteral("Нижнее"), loLimitEdit), loLimitEdit}});
    // Sized to its contents. It is registered with keepPlaceWhenHidden because showRowSettings
    // hides it whenever callback is not 1.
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

    // Identity rows, conversion group, and callback with limits, stacked in that order.
    fillPanel({identity, conversionRow, callbackRow});
}

// Example: with t_transf 0, the four range edits and their captions are disabled. With t_transf
// non-zero, the edits are enabled only while the dataset is open, but the captions are enabled
// regardless. The weight edit needs st_filter exactly 1, and the limits group is shown only when
// callback is 1.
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
    // Without a modules dataset, this frame makes no module list.
    if (modules)
        moduleBox = moduleList(*modules);
    // With `posted` false, a template choice is not stored until the row is posted.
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
    // `onboard` decides the object name, the bounce time row and whether the archive box is
    // wrapped as disabled; the constructor call above also chooses the title and menu from it.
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

    // Input frames always show the archive box through disabledHolder, so it is never enabled.
    QGridLayout* grid = identityGrid(disabledHolder(archiveBox), moduleBox,
                                     QStringLiteral("Номер дискретного входа"), nullptr);
    int row = grid->rowCount();
    // Only on-board inputs have the bounce time (jingle_time) row.
    if (onboard) {
        bounceTimeEdit = new DBEdit(dataset_, QStringLiteral("jingle_time"), messages);
        bounceTimeEdit->setObjectName(QStringLiteral("DBEdit2"));
        grid->addWidget(caption("Label4", QStringLiteral("Время дребезга (мс)"), bounceTimeEdit),
                        row, 0);
        grid->addWidget(bounceTimeEdit, row++, 1, Qt::AlignLeft);
    }
    // The invert box sits in the control column, under the edits.
    grid->addWidget(invertBox, row++, 1);
    auto* callbackRow = new QHBoxLayout;
    callbackRow->addWidget(callbackBox);
    // The events group is shown but never enabled. showRowSettings shows it only when callback is
    // 1, and keepPlaceWhenHidden covers the hidden case.
    QWidget* events = disabledHolder(callbackEventsGroup);
    callbackRow->addWidget(events);
    callbackRow->addStretch();
    keepPlaceWhenHidden({callbackEventsGroup});
    grid->addLayout(callbackRow, row, 0, 1, 3);

    fillPanel({grid});
    // A click on callback re-evaluates the events group's visibility straight away.
    connect(callbackBox, &QCheckBox::clicked, this, &DiscreteInputsFrame::showRowSettings);
    finishFrame(contextMenu);
}

void DiscreteInputsFrame::showRowSettings() {
    ChannelFrame::showRowSettings();
    // Any callback value other than 1, including 0, hides the events group.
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
    // For module outputs, the archive box is editable. A click stores the typed text and then
    // posts the row; if storing is refused, the row is not posted.
    if (!onboard) {
        // The archive box stores its click at once.
        connect(archiveBox, &QCheckBox::clicked, this, [this] {
            if (storeTyped())
                postRow();
        });
    }
    // The initial state caption and its two radio buttons are disabled and bound to no field, so
    // they only display.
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

    // On the board the archive box is shown disabled; with a module it is the live box connected
    // above.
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
    // The counting correction names its items N1, N2, N4, N5 and N6 for codes 0 to 4. Its
    // coefficient edit shows three decimals.
    createCorrection({"N1", "N2", "N4", "N5", "N6"});
    correctionEdit->setDecimals(3);
    corrLabel->setObjectName(QStringLiteral("Label5"));

    // Nothing is placed beside the name for counting channels.
    QGridLayout* grid = identityGrid(nullptr, moduleBox, kModuleChannel, descriptionText);

    conversion = new QGroupBox(QStringLiteral("Преобразование"));
    conversion->setObjectName(QStringLiteral("conversion"));
    auto* conversionGrid = settingsGrid(conversion);
    // The button and its caption are wrapped in one widget so that both fit in column 0, with the
    // coefficient edit in column 1. The unit goes on row 1, and column 2 takes the spare width.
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
    // Must follow the creation of the conversion group, which it watches for the focus leaving.
    checkDivisionOnLeaving(conversion);
    finishFrame(contextMenu);
}

void CountingInputsFrame::showRowSettings() {
    ChannelFrame::showRowSettings();
    // Adds the correction display to the base module and template rules.
    showCorrection();
}

// ---------------------------------------------------------------- KBHA channels

KbhaFrame::KbhaFrame(Platform& platform, ConfigStore& configStore, FrameHost& host, QWidget* parent)
    : ChannelFrame(platform, configStore, host, kKbhaChannels,
                   {iconColumn(), numberColumn(), nameColumn()}, QStringLiteral("Настройка КВНА"),
                   insertDeleteMenu(QStringLiteral("Удалить канал ВНА?\n")), parent) {
    setObjectName(QStringLiteral("KBHA"));
    moduleBox = moduleList(configStore.DKBHADevice);
    // As for analog inputs, a template choice stores the row at once.
    templateBox = templateList(configStore.DNKBHA, QStringLiteral("name"), true);
    templateBox->setObjectName(QStringLiteral("DBLookupComboBox2"));
    descriptionText = descriptionLabel(configStore.DNKBHA);
    unitBox = unitList();

    // Identity rows, then the unit row appended at the first free row.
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
