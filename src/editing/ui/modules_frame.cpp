/*
 * Builds the I/O module editor on top of ListFrame: a five-column list of the store's
 * tblSpecDevice rows plus a settings panel whose controls are bound to the same dataset_. The
 * constructor creates the controls, then lays them out, then wires their reactions, and each step
 * relies on the one before it. Choosing a type or an interface, or leaving the number edit, goes
 * through updateIdentity, which runs updateModuleIdentity inside guarded. The fill and copy menu
 * commands go through runBulk, which first posts any pending edit and hides the progress window
 * when the command ends. showRowSettings reads the current row's t_device to decide which controls
 * are visible.
 */
#include "editing/ui/modules_frame.h"

#include <QAction>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "editing/channel_fill.h"
#include "editing/module_operations.h"
#include "editing/ui/bulk_progress_window.h"
#include "editing/ui/icons.h"
#include "store/config_store.h"
#include "store/ui/field_controls.h"

namespace orvet {
namespace {

// Used as a label text, as an edit caption, and in buildPasswordRow to measure where the shared
// edit column begins.
const QString kPasswordText = QStringLiteral("Пароль:");
const QString kModemNumberText = QStringLiteral("Номер модема:");

// The label gets no parent here; it gets one later, when a layout takes it or when
// buildPasswordRow reparents it.
QLabel* label(const char* name, const QString& text) {
    auto* result = new QLabel(text);
    result->setObjectName(QString::fromLatin1(name));
    return result;
}

}  // namespace

// The construction steps run in order: the layout steps place controls that the create steps made,
// and the reactions are connected only once every control exists.
ModulesFrame::ModulesFrame(Platform& platform, ConfigStore& configStore, FrameHost& host,
                           QWidget* parent)
    : ListFrame(platform, host, configStore.tblSpecDevice,
                {{QString(), QString(), 18, true},
                 {QStringLiteral("TDevice"), QStringLiteral("Тип"), 90, true},
                 {QStringLiteral("NPort"), QStringLiteral("Порт"), 48, true, Qt::AlignHCenter},
                 {QStringLiteral("n_on_iface"), QStringLiteral("№ на интерфейсе"), 97, true,
                  Qt::AlignHCenter},
                 {QStringLiteral("t_pool"), QStringLiteral("Такт опроса (мс)"), 99, true,
                  Qt::AlignHCenter}},
                QStringLiteral("Настройка устройства"), parent),
      contextMenu(new QMenu(this)),
      progressWindow(new BulkProgressWindow(&host.ownerWindow())),
      data_(configStore),
      passwordRow_(new QWidget) {
    setObjectName(QStringLiteral("DevConf"));
    // imgDev(0) through imgDev(4) fill the five slots, and rowIcon later indexes these slots.
    for (int i = 0; i < int(rowIcons_.size()); ++i)
        rowIcons_[i] = imgDev(i);
    buildPopupMenu();
    fitTypeColumn();
    createIdentityControls();
    createTimingControls();
    createPasswordControls();
    // The periods that type 0 does not show share the timing group's second row, which goes
    // away with them.
    keepPlaceWhenHidden({retransBox, retransArrow, retransPortLabel, retransPortBox,
                         retransNumberLabel, retransNumberEdit});
    buildSettingsPanel();
    wireIdentityReactions();
    finishFrame(contextMenu);
}

void ModulesFrame::buildPopupMenu() {
    contextMenu->setObjectName(QStringLiteral("PopupDev"));
    // Insert and Delete act as shortcuts for adding and deleting a row.
    addItem = contextMenu->addAction(imgDev(0), QStringLiteral("Добавить модуль УСО"));
    addItem->setObjectName(QStringLiteral("N1"));
    addItem->setShortcut(QKeySequence(Qt::Key_Insert));
    deleteItem = contextMenu->addAction(imgDev(1), QStringLiteral("Удалить модуль УСО"));
    deleteItem->setObjectName(QStringLiteral("N2"));
    deleteItem->setShortcut(QKeySequence(Qt::Key_Delete));
    copyMenu = contextMenu->addMenu(imgDev(5), QStringLiteral("Копировать"));
    copyMenu->setObjectName(QStringLiteral("N5"));
    // copyItems is filled in the same order as kCopyCounts, and the loop below depends on that
    // index match for the names and counts.
    for (int count : kCopyCounts)
        copyItems << copyMenu->addAction(QStringLiteral("%1x").arg(count));
    contextMenu->addSeparator()->setObjectName(QStringLiteral("N3"));
    fillItem = contextMenu->addAction(QStringLiteral("Добавить все каналы УСО"));
    fillItem->setObjectName(QStringLiteral("N4"));
    fillAllItem = contextMenu->addAction(QStringLiteral("Все каналы всех модулей"));
    fillAllItem->setObjectName(QStringLiteral("N6"));
    for (int i = 0; i < copyItems.size(); ++i) {
        copyItems[i]->setObjectName(QStringLiteral("N%1x1").arg(kCopyCounts[i]));
        // The count is captured by value, so each action keeps its own count; for a count of 10
        // the object name is "N10x1" and the call is copyClick(10).
        connect(copyItems[i], &QAction::triggered, this,
                [this, count = kCopyCounts[i]] { copyClick(count); });
    }
    connect(fillItem, &QAction::triggered, this, &ModulesFrame::fillClick);
    connect(fillAllItem, &QAction::triggered, this, &ModulesFrame::fillAllClick);
    connect(addItem, &QAction::triggered, this, &ModulesFrame::addClick);
    connect(deleteItem, &QAction::triggered, this, &ModulesFrame::deleteClick);
}

// The type column takes the longest type name the store offers.
void ModulesFrame::fitTypeColumn() {
    // The width starts from the column's configured width, so the loop can only widen the column.
    int typeWidth = listView->columnWidth(1);
    // If the field is missing, the index is negative, the loop does not run, and the width is left
    // unchanged.
    const int typeName = data_.tblTypeDevice.fieldIndex(u"t_device");
    for (int row = 0; typeName >= 0 && row < data_.tblTypeDevice.recordCount(); ++row) {
        const QString name = valueAsString(data_.tblTypeDevice.value(row, typeName));
        // Each name adds 8 px of padding to its text advance, and the widest result wins.
        typeWidth = std::max(typeWidth, listView->fontMetrics().horizontalAdvance(name) + 8);
    }
    listView->setColumnWidth(1, typeWidth);
}

// Type, interface and number, and the second interface and number of a retransmission.
void ModulesFrame::createIdentityControls() {
    MessageBoxes& messages = platform_.messages;
    const QString key = QStringLiteral("key");
    const QString ifaceKey = QStringLiteral("id_iface_s");
    const QString portName = QStringLiteral("NPort");
    // The box writes the chosen type's key into the dataset's t_device field and shows that type's
    // t_device from tblTypeDevice.
    typeBox = new DBLookupComboBox(dataset_, QStringLiteral("t_device"), data_.tblTypeDevice, key,
                                   QStringLiteral("t_device"), messages);
    typeBox->setObjectName(QStringLiteral("devType"));
    // The box stores id_iface_s and shows the interface's NPort; the retransmission port box below
    // uses the same lookup but writes id_iface_s2.
    portBox = new DBLookupComboBox(dataset_, ifaceKey, data_.tblSpecInterFace, ifaceKey, portName,
                                   messages);
    portBox->setObjectName(QStringLiteral("devPort"));
    numberEdit = new DBEdit(dataset_, QStringLiteral("n_on_iface"), messages);
    numberEdit->setObjectName(QStringLiteral("devNOnIface"));
    retransBox = new DBCheckBox(QStringLiteral("Ретрансляция"), dataset_,
                                QStringLiteral("fl_retrans"), messages);
    retransBox->setObjectName(QStringLiteral("Retrans"));
    retransArrow = label("Label9", QStringLiteral("-->"));
    retransPortLabel = label("Label10", QStringLiteral("Порт"));
    retransPortBox = new DBLookupComboBox(dataset_, QStringLiteral("id_iface_s2"),
                                          data_.tblSpecInterFace, ifaceKey, portName, messages);
    retransPortBox->setObjectName(QStringLiteral("devPort2"));
    retransNumberLabel = label("Label11", QStringLiteral("Номер на интерфейсе"));
    retransNumberEdit = new DBEdit(dataset_, QStringLiteral("n_on_iface2"), messages);
    retransNumberEdit->setObjectName(QStringLiteral("devNOnIface2"));
    retransPortLabel->setBuddy(retransPortBox);
    retransNumberLabel->setBuddy(retransNumberEdit);
    retransNumberEdit->setCaption(retransNumberLabel->text());
}

// The poll and start periods and the answer and byte timeouts, in timingBox.
void ModulesFrame::createTimingControls() {
    MessageBoxes& messages = platform_.messages;
    timingBox = new QGroupBox;
    timingBox->setObjectName(QStringLiteral("GroupBox2"));
    // As wide as its periods need: the panel's extra width stays beside it.
    timingBox->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    pollPeriodLabel = label("Label3", QStringLiteral("Такт опроса (мс)"));
    pollPeriodEdit = new DBEdit(dataset_, QStringLiteral("t_pool"), messages);
    pollPeriodEdit->setObjectName(QStringLiteral("DBEdit1"));
    answerTimeoutLabel = label("Label6", QStringLiteral("Таймаут ответа (мс)"));
    answerTimeoutEdit = new DBEdit(dataset_, QStringLiteral("to_answer"), messages);
    answerTimeoutEdit->setObjectName(QStringLiteral("DBEdit2"));
    startPeriodLabel = label("Label8", QStringLiteral("Такт старта устройства (мс)"));
    startPeriodEdit = new DBEdit(dataset_, QStringLiteral("t_start"), messages);
    startPeriodEdit->setObjectName(QStringLiteral("DBEdit4"));
    byteTimeoutLabel = label("Label7", QStringLiteral("Таймаут приема байта (мс)"));
    byteTimeoutEdit = new DBEdit(dataset_, QStringLiteral("to_byte_receive"), messages);
    byteTimeoutEdit->setObjectName(QStringLiteral("DBEdit3"));
}

void ModulesFrame::createPasswordControls() {
    passwordLabel = label("Label12", kPasswordText);
    passwordEdit = new DBEdit(dataset_, QStringLiteral("password"), platform_.messages);
    passwordEdit->setObjectName(QStringLiteral("devPsw"));
    passwordEdit->setCaption(kPasswordText);
    modemNumberEdit = new DBEdit(dataset_, QStringLiteral("num_mod"), platform_.messages);
    modemNumberEdit->setObjectName(QStringLiteral("NumMod"));
    modemNumberEdit->setCaption(kModemNumberText);
}

void ModulesFrame::buildSettingsPanel() {
    QGridLayout* identity = buildIdentityGrid();
    QHBoxLayout* timingRow = buildTimingRow();
    buildPasswordRow();
    // The layout keeps the panel's top margin and sets the other margins to zero.
    auto* panel = new QVBoxLayout(settingsPanel);
    panel->setContentsMargins(0, panel->contentsMargins().top(), 0, 0);
    panel->addLayout(identity);
    panel->addLayout(timingRow);
    panel->addWidget(passwordRow_);
    // The stretch keeps the three rows packed at the top when the panel is taller than they need.
    panel->addStretch();
}

// Type, interface and number; below them the second interface of a retransmission.
QGridLayout* ModulesFrame::buildIdentityGrid() {
    auto* identity = new QGridLayout;
    identity->setContentsMargins(9, 0, 9, 0);
    // Captions go in columns 0, 2 and 4 and their controls in columns 1, 3 and 5.
    const std::pair<const char*, QWidget*> identityRow[] = {
        {"Тип", typeBox}, {"Порт", portBox}, {"Номер на интерфейсе", numberEdit}};
    int column = 0;
    for (const auto& [text, control] : identityRow) {
        auto* caption = new QLabel(QString::fromUtf8(text));
        caption->setBuddy(control);
        identity->addWidget(caption, 0, column++);
        identity->addWidget(control, 0, column++);
    }
    numberEdit->setCaption(QStringLiteral("Номер на интерфейсе"));
    typeBox->setMinimumWidth(130);
    portBox->setMinimumWidth(70);
    retransPortBox->setMinimumWidth(70);
    // The retransmission port and number use columns 2 to 5, so they line up under the first row's
    // port and number.
    addRetransmissionRow(identity);
    // Column 6 stays empty and takes all extra width, so columns 0 to 5 keep their natural sizes.
    identity->setColumnStretch(6, 1);
    return identity;
}

void ModulesFrame::addRetransmissionRow(QGridLayout* identity) {
    auto* retransmission = new QHBoxLayout;
    retransmission->addWidget(retransBox);
    retransmission->addStretch();
    retransmission->addWidget(retransArrow);
    // The check box and the arrow together span columns 0 and 1, under the type caption and box.
    identity->addLayout(retransmission, 1, 0, 1, 2);
    identity->addWidget(retransPortLabel, 1, 2);
    identity->addWidget(retransPortBox, 1, 3);
    identity->addWidget(retransNumberLabel, 1, 4);
    identity->addWidget(retransNumberEdit, 1, 5);
}

// timingBox with the periods in two columns, kept to the left of the panel: the time-outs
// every type has in the first row, the poll and start periods in the second. A time is never
// negative.
QHBoxLayout* ModulesFrame::buildTimingRow() {
    auto* timing = new QGridLayout(timingBox);
    const std::pair<QLabel*, DBEdit*> periods[] = {{answerTimeoutLabel, answerTimeoutEdit},
                                                   {byteTimeoutLabel, byteTimeoutEdit},
                                                   {pollPeriodLabel, pollPeriodEdit},
                                                   {startPeriodLabel, startPeriodEdit}};
    // The row is i / 2 and the column is (i % 2) * 2. Time-outs i=0 and i=1 fill row 0 at columns
    // 0/1 and 2/3, and the periods i=2 and i=3 fill row 1 at the same columns.
    for (int i = 0; i < 4; ++i) {
        const auto& [caption, edit] = periods[i];
        caption->setBuddy(edit);
        edit->setCaption(caption->text());
        // The upper bound is the largest qint64, so only the lower bound of 0 limits input.
        edit->setRange(0, std::numeric_limits<qint64>::max());
        timing->addWidget(caption, i / 2, (i % 2) * 2);
        timing->addWidget(edit, i / 2, (i % 2) * 2 + 1);
    }
    auto* timingRow = new QHBoxLayout;
    timingRow->setContentsMargins(9, 0, 9, 0);
    timingRow->addWidget(timingBox);
    timingRow->addStretch();
    return timingRow;
}

// One label for the password and the modem number, moved with the type; the two edits share
// one place.
void ModulesFrame::buildPasswordRow() {
    // passwordRow_ has no layout, so its children are positioned by hand with setGeometry here and
    // move in showRowSettings.
    for (QWidget* child :
         {static_cast<QWidget*>(passwordLabel), static_cast<QWidget*>(passwordEdit),
          static_cast<QWidget*>(modemNumberEdit)}) {
        child->setParent(passwordRow_);
    }
    passwordRow_->setObjectName(QStringLiteral("passwordRow"));
    const int editHeight = passwordEdit->sizeHint().height();
    // The labels start at 56 px for the password and 16 px for the modem number, matching
    // showRowSettings. The edits start 6 px past whichever label ends later. For example, with
    // texts 50 and 90 px wide, max(106, 106) + 6 = 112.
    const int editLeft = std::max(56 + fontMetrics().horizontalAdvance(kPasswordText),
                                  16 + fontMetrics().horizontalAdvance(kModemNumberText)) +
                         6;
    // One size for both, at least what the modem number's range needs.
    const int editWidth = std::max(90, modemNumberEdit->minimumWidth());
    for (DBEdit* edit : {passwordEdit, modemNumberEdit}) {
        // The fixed width stops the edit's size hint from changing the shared place.
        edit->setFixedWidth(editWidth);
        edit->setGeometry(editLeft, 4, editWidth, editHeight);
    }
    // The row leaves 4 px above and below the edit, since the edits are placed at y = 4.
    passwordRow_->setFixedHeight(editHeight + 8);
}

void ModulesFrame::wireIdentityReactions() {
    // The identity update runs when the drop-down closes.
    connect(typeBox, &DBLookupComboBox::closeUp, this, &ModulesFrame::typeChosen);
    connect(portBox, &DBLookupComboBox::closeUp, this, &ModulesFrame::portChosen);
    // eventFilter turns a FocusOut on this edit into numberLeft.
    numberEdit->installEventFilter(this);
    // After the box has stored its state.
    connect(retransBox, &QCheckBox::clicked, this, &ModulesFrame::retransmissionClick);
}

void ModulesFrame::addClick() {
    addRow(addModule);
}

void ModulesFrame::deleteClick() {
    deleteRow(QStringLiteral("Удалить устройство?\n"), u"TDevice");
}

void ModulesFrame::typeChosen() {
    updateIdentity();
}

void ModulesFrame::portChosen() {
    updateIdentity();
}

void ModulesFrame::numberLeft() {
    // The identity is updated only when commit reports success, so a value that was not taken
    // changes nothing.
    if (numberEdit->commit())
        updateIdentity();
}

void ModulesFrame::updateIdentity() {
    // Without a module there is nothing to update (and nothing to create).
    if (!dataset_.isOpen() || dataset_.isEmpty())
        return;
    // The update runs inside guarded, which also handles a failing update.
    guarded([this] { updateModuleIdentity(data_); });
}

bool ModulesFrame::runBulk(const std::function<void()>& command) {
    // Nothing runs when the dataset is closed or when storeTyped returns false.
    if (!dataset_.isOpen() || !storeTyped())
        return false;
    const Dataset::State state = dataset_.state();
    // A row still in Edit or Insert is posted first, so the bulk command works on the stored
    // module; if the post fails, the command is not run.
    if ((state == Dataset::State::Edit || state == Dataset::State::Insert) &&
        !guarded([this] { dataset_.post(); }))
        return false;
    return guarded([&] {
        // The window closes before a failure is shown.
        const auto close = qScopeGuard([this] { progressWindow->hide(); });
        command();
    });
}

void ModulesFrame::fillClick() {
    // An open but empty dataset returns quietly with no message; a closed dataset is turned away
    // later by runBulk.
    if (dataset_.isOpen() && dataset_.isEmpty())
        return;
    FillResult result;
    // The report is shown only when runBulk succeeded; otherwise result stays default-constructed
    // and is not shown.
    if (runBulk([&] { result = fillModuleChannels(data_, *progressWindow); }))
        platform_.messages.information(result.report, QString());
}

void ModulesFrame::fillAllClick() {
    FillResult result;
    if (runBulk([&] { result = fillAllModules(data_, *progressWindow); }))
        platform_.messages.information(result.report, QString());
}

void ModulesFrame::copyClick(int count) {
    // Copying shows no report, only what runBulk itself shows on failure.
    runBulk([&] { copyModule(data_, count, *progressWindow); });
}

void ModulesFrame::retransmissionClick() {
    // On any type other than kNewModuleType the click is undone. fl_retrans is written as 0, with
    // the row put into edit first if it was browsing, and the box is unchecked.
    if (integerAt(dataset_, dataset_.currentRow(), u"t_device") != kNewModuleType) {
        guarded([this] {
            if (dataset_.state() == Dataset::State::Browse)
                dataset_.edit();
            dataset_.fieldByName(u"fl_retrans").setAsInteger(0);
        });
        // The box is unchecked even when the guarded write fails, so the box can differ from the
        // stored field.
        retransBox->setChecked(false);
        return;
    }
    // For kNewModuleType, the retransmission controls follow the box's new state.
    showRetransmission();
}

bool ModulesFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == numberEdit && event->type() == QEvent::FocusOut) {
        // Only a move of the focus inside the window leaves the edit; a menu or another
        // window taking the focus for a while does not.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            numberLeft();
    }
    // The event is always passed on and never consumed here.
    return QWidget::eventFilter(watched, event);
}

void ModulesFrame::showRowSettings() {
    const int type = integerAt(dataset_, dataset_.currentRow(), u"t_device");
    const bool newType = type == kNewModuleType;
    // Only kNewModuleType shows the retransmission box, and that type hides the poll and start
    // periods that share the timing group's second row.
    retransBox->setVisible(newType);
    for (QWidget* period :
         {static_cast<QWidget*>(pollPeriodLabel), static_cast<QWidget*>(pollPeriodEdit),
          static_cast<QWidget*>(startPeriodLabel), static_cast<QWidget*>(startPeriodEdit)}) {
        period->setVisible(!newType);
    }
    const bool password = hasPassword(type);
    const bool modemNumber = hasModemNumber(type);
    passwordEdit->setVisible(password);
    modemNumberEdit->setVisible(modemNumber);
    // One label serves both edits; it is shown when either edit is shown.
    passwordLabel->setVisible(password || modemNumber);
    if (password || modemNumber) {
        // When a type has both a password and a modem number, the label shows the password text
        // and is placed at the password offset.
        passwordLabel->setText(password ? kPasswordText : kModemNumberText);
        passwordLabel->adjustSize();
        // The row starts where the panel's frame ends; the label's place is measured from
        // the panel's edge.
        passwordLabel->move(
            (password ? 56 : 16) - settingsPanel->contentsRect().left(),
            passwordEdit->y() + (passwordEdit->height() - passwordLabel->height()) / 2);
    }
    showRetransmission();
}

void ModulesFrame::showRetransmission() {
    // The five controls follow the box's checked state; the box's own visibility is set in
    // showRowSettings.
    const bool shown = retransBox->isChecked();
    for (QWidget* control :
         {static_cast<QWidget*>(retransArrow), static_cast<QWidget*>(retransPortLabel),
          static_cast<QWidget*>(retransNumberLabel), static_cast<QWidget*>(retransPortBox),
          static_cast<QWidget*>(retransNumberEdit)}) {
        control->setVisible(shown);
    }
}

QIcon ModulesFrame::rowIcon(int row) const {
    // moduleIcon maps the row's type and fl_retrans to a slot in rowIcons_, which must be between
    // 0 and 4.
    return rowIcons_[moduleIcon(integerAt(dataset_, row, u"t_device"),
                                integerAt(dataset_, row, u"fl_retrans"))];
}

}  // namespace orvet
