/*
 * Edits the interface table as a ListFrame. The constructor gives the base four grid columns and
 * the panel title. It then builds the context menu and the data-bound line, character-format and
 * modem controls, and lays them into settingsPanel before finishFrame receives the menu.
 * showRowSettings shows the modem string only for the modem type and DTR only for COM1, both
 * judged on the current row. rowSettled queues a single sortByPort, which reopens the dataset when
 * rows are out of port order and returns to the interface that was current. rowIcon picks the bus
 * or line picture from each row's type.
 */
#include "editing/ui/interfaces_frame.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include "editing/interface_operations.h"
#include "editing/ui/icons.h"
#include "store/config_store.h"
#include "store/device_codes.h"
#include "store/ui/field_controls.h"

namespace orvet {

// The two row icons are drawn once here, so rowIcon hands back stored icons instead of drawing one
// per row.
InterfacesFrame::InterfacesFrame(Platform& platform, ConfigStore& configStore, FrameHost& host,
                                 QWidget* parent)
    : ListFrame(platform, host, configStore.tblSpecInterFace,
                {{QString(), QString(), 18, true},
                 {QStringLiteral("NPort"), QStringLiteral("Порт"), 45, true, Qt::AlignHCenter},
                 {QStringLiteral("TIface"), QStringLiteral("Тип"), 60, true, Qt::AlignHCenter},
                 {QStringLiteral("bBaud"), QStringLiteral("Скорость"), 60, true, Qt::AlignHCenter}},
                QStringLiteral("Настройка интерфейса"), parent),
      contextMenu(new QMenu(this)),
      lineIcon_(imIface(0)),
      busIcon_(imIface(2)) {
    setObjectName(QStringLiteral("IfaceTop"));
    buildPopupMenu();
    createLineControls(configStore);
    createCharacterFormatControls();
    createModemControls();
    keepPlaceWhenHidden({dtrGroup, initStringLabel, initStringEdit});
    // buildSettingsPanel places the widgets the three create calls make, so it must come after
    // them. The widgets given to keepPlaceWhenHidden are exactly the ones showRowSettings shows
    // and hides.
    buildSettingsPanel();
    finishFrame(contextMenu);
}

void InterfacesFrame::buildPopupMenu() {
    contextMenu->setObjectName(QStringLiteral("IfacePopup"));
    addItem = contextMenu->addAction(imIface(0), QStringLiteral("Добавить интерфейс"));
    addItem->setObjectName(QStringLiteral("N1"));
    addItem->setShortcut(QKeySequence(Qt::Key_Insert));
    deleteItem = contextMenu->addAction(imIface(1), QStringLiteral("Удалить интерфейс"));
    deleteItem->setObjectName(QStringLiteral("N2"));
    deleteItem->setShortcut(QKeySequence(Qt::Key_Delete));
    connect(addItem, &QAction::triggered, this, &InterfacesFrame::addClick);
    connect(deleteItem, &QAction::triggered, this, &InterfacesFrame::deleteClick);
}

// Type, COM port, speed and DTR, chosen from the store's reference tables.
void InterfacesFrame::createLineControls(ConfigStore& configStore) {
    MessageBoxes& messages = platform_.messages;
    // Each lookup writes the reference table's key into the interface row's field and shows the
    // named column; for example, portBox stores the key in `port` and shows `portname`.
    typeBox = new DBLookupComboBox(dataset_, QStringLiteral("t_iface"), configStore.tblTypeIface,
                                   QStringLiteral("key"), QStringLiteral("t_iface"), messages);
    typeBox->setObjectName(QStringLiteral("ifType"));
    portBox = new DBLookupComboBox(dataset_, QStringLiteral("port"), configStore.tblPort,
                                   QStringLiteral("key"), QStringLiteral("portname"), messages);
    portBox->setObjectName(QStringLiteral("ifPort"));
    baudBox = new DBLookupComboBox(dataset_, QStringLiteral("baud"), configStore.tblBaud,
                                   QStringLiteral("key"), QStringLiteral("baud"), messages);
    baudBox->setObjectName(QStringLiteral("ifBaud"));
    dtrGroup = new DBRadioGroup(QStringLiteral("DTR"),
                                {QStringLiteral("Enable"), QStringLiteral("Disable")},
                                {QStringLiteral("1"), QStringLiteral("0")}, dataset_,
                                QStringLiteral("DTR_enable"), messages, 2);
    dtrGroup->setObjectName(QStringLiteral("drg_DTR"));
}

// Parity, data bits and stop bits.
void InterfacesFrame::createCharacterFormatControls() {
    MessageBoxes& messages = platform_.messages;
    // The stored value is the option's index as text, "0" for None through "4" for Space, in the
    // field `parity`.
    parityGroup =
        new DBRadioGroup(QStringLiteral("Четность"),
                         {QStringLiteral("None"), QStringLiteral("Even"), QStringLiteral("Odd"),
                          QStringLiteral("Mark"), QStringLiteral("Space")},
                         {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                          QStringLiteral("3"), QStringLiteral("4")},
                         dataset_, QStringLiteral("parity"), messages);
    parityGroup->setObjectName(QStringLiteral("DBRadioGroup1"));
    dataBitsGroup = new DBRadioGroup(
        QStringLiteral("Бит данных"),
        {QStringLiteral("8"), QStringLiteral("7"), QStringLiteral("6"), QStringLiteral("5")},
        {QStringLiteral("8"), QStringLiteral("7"), QStringLiteral("6"), QStringLiteral("5")},
        dataset_, QStringLiteral("data"), messages, 2);
    dataBitsGroup->setObjectName(QStringLiteral("DBRadioGroup2"));
    // The middle value is written with a decimal comma; the store keeps 1.5.
    stopBitsGroup =
        new DBRadioGroup(QStringLiteral("Стоп-бит"),
                         {QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")},
                         {QStringLiteral("1"), QStringLiteral("1,5"), QStringLiteral("2")},
                         dataset_, QStringLiteral("stop"), messages, 2);
    stopBitsGroup->setObjectName(QStringLiteral("DBRadioGroup3"));
}

void InterfacesFrame::createModemControls() {
    initStringLabel = new QLabel(QStringLiteral("Строка инициализации модема"));
    initStringLabel->setObjectName(QStringLiteral("Label5"));
    initStringEdit = new DBEdit(dataset_, QStringLiteral("initstring"), platform_.messages);
    initStringEdit->setObjectName(QStringLiteral("DBEdit1"));
    initStringLabel->setBuddy(initStringEdit);
    initStringEdit->setCaption(initStringLabel->text());
}

// The line settings, parity and the data and stop bits side by side; the modem's
// initialisation string below them.
void InterfacesFrame::buildSettingsPanel() {
    QGridLayout* line = buildLineGrid();

    auto* frameBits = new QVBoxLayout;
    frameBits->addWidget(dataBitsGroup);
    frameBits->addWidget(stopBitsGroup);
    frameBits->addStretch();

    auto* settings = new QHBoxLayout;
    settings->addLayout(line);
    settings->addWidget(parityGroup, 0, Qt::AlignTop);
    settings->addLayout(frameBits);
    settings->addStretch();

    auto* modem = new QHBoxLayout;
    modem->addWidget(initStringLabel);
    modem->addWidget(initStringEdit, 1);

    // Constructing the layout on settingsPanel installs it there, and the nested layouts become
    // part of that panel.
    auto* panel = new QVBoxLayout(settingsPanel);
    panel->addLayout(settings);
    panel->addLayout(modem);
    panel->addStretch();
}

// The captioned type, port and speed lists, with DTR below them.
QGridLayout* InterfacesFrame::buildLineGrid() {
    auto* line = new QGridLayout;
    const std::pair<const char*, QWidget*> lineRows[] = {
        {"Тип", typeBox}, {"COM-порт", portBox}, {"Скорость (BPS)", baudBox}};
    int row = 0;
    for (const auto& [text, control] : lineRows) {
        auto* label = new QLabel(QString::fromUtf8(text));
        label->setBuddy(control);
        control->setMinimumWidth(100);
        line->addWidget(label, row, 0);
        line->addWidget(control, row, 1);
        ++row;
    }
    // After the three captioned rows `row` is 3, so DTR spans both columns of row 3 and row 4
    // takes the spare height, keeping the rows at the top.
    line->addWidget(dtrGroup, row, 0, 1, 2);
    line->setRowStretch(row + 1, 1);
    return line;
}

void InterfacesFrame::addClick() {
    addRow(addInterface);
}

void InterfacesFrame::deleteClick() {
    deleteRow(QStringLiteral("Удалить интерфейс?\n"), u"NPort");
}

void InterfacesFrame::showRowSettings() {
    const int row = dataset_.currentRow();
    // Both checks read the current row's fields: the modem string appears for kModemInterface
    // only, and the DTR group for port kCom1 only; any other row hides them.
    const bool modem = integerAt(dataset_, row, u"t_iface") == kModemInterface;
    initStringLabel->setVisible(modem);
    initStringEdit->setVisible(modem);
    dtrGroup->setVisible(integerAt(dataset_, row, u"port") == kCom1);
}

void InterfacesFrame::rowSettled() {
    // The flag folds several settles before the event loop runs into one pass. The queued call
    // runs the reopen only after the code that settled the row has returned.
    if (sortQueued_)
        return;
    sortQueued_ = true;
    QMetaObject::invokeMethod(this, &InterfacesFrame::sortByPort, Qt::QueuedConnection);
}

void InterfacesFrame::sortByPort() {
    // Cleared first, so any later rowSettled queues a new pass.
    sortQueued_ = false;
    // Nothing is done while the dataset is closed or a row is being edited or inserted.
    if (!dataset_.isOpen() || dataset_.state() != Dataset::State::Browse)
        return;
    bool sorted = true;
    // Adjacent ports must not decrease; equal ports count as sorted. With ports 1, 3, 2 the check
    // at row 2 finds 3 > 2, stops, and the dataset is reopened.
    for (int row = 1; sorted && row < dataset_.rowCount(); ++row)
        sorted = integerAt(dataset_, row - 1, u"port") <= integerAt(dataset_, row, u"port");
    if (sorted)
        return;
    // The current interface's id is kept to return to it after the reopen; if it is null, no
    // locate is tried.
    const QVariant current = dataset_.currentValue(dataset_.fieldIndex(u"id_iface_s"));
    dataset_.suspendDisplay();
    guarded([&] {
        dataset_.close();
        dataset_.open();
        if (!current.isNull())
            dataset_.locate(u"id_iface_s", current);
    });
    dataset_.resumeDisplay();
}

QIcon InterfacesFrame::rowIcon(int row) const {
    // busIcon_ for types that isBusInterface accepts, lineIcon_ for every other type.
    return isBusInterface(integerAt(dataset_, row, u"t_iface")) ? busIcon_ : lineIcon_;
}

}  // namespace orvet
