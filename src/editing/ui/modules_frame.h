#pragma once

#include <QList>
#include <array>
#include <functional>

#include "editing/ui/list_frame.h"

class QAction;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QMenu;

namespace orvet {

class DBCheckBox;
class DBEdit;
class DBLookupComboBox;
class ConfigStore;
class BulkProgressWindow;

// The I/O module editor: the current USPD's modules in order of creation, and the settings
// of the selected one. Choosing a type or an interface, or leaving the number edit, updates
// the module's identity (channel counts and name) and posts it; other edits are stored when
// the row is posted (Save, or moving to another row).
class ModulesFrame : public ListFrame {
    Q_OBJECT
public:
    ModulesFrame(Platform& platform, ConfigStore& configStore, FrameHost& host,
                 QWidget* parent = nullptr);

    // "Добавить модуль УСО": a new pending module with the defaults of a new module.
    void addClick();
    // "Удалить модуль УСО": deletes the selected module and its channels after the question.
    void deleteClick();
    // The identity update after a type or an interface was chosen.
    void typeChosen();
    void portChosen();
    // The identity update when the focus leaves the number edit.
    void numberLeft();
    // Retransmission is only for type 0: on any other type the box is unchecked again.
    void retransmissionClick();
    // "Добавить все каналы УСО": every channel of the selected module from its type's
    // templates, then the report.
    void fillClick();
    // "Все каналы всех модулей": the same for every module of a type other than 0, one report.
    void fillAllClick();
    // "Копировать" → "1x" ... "100x": `count` copies of the selected module.
    void copyClick(int count);

    DBLookupComboBox* typeBox;
    DBLookupComboBox* portBox;
    DBEdit* numberEdit;
    DBCheckBox* retransBox;
    QLabel* retransArrow;
    QLabel* retransPortLabel;
    DBLookupComboBox* retransPortBox;
    QLabel* retransNumberLabel;
    DBEdit* retransNumberEdit;
    QGroupBox* timingBox;
    QLabel* pollPeriodLabel;
    DBEdit* pollPeriodEdit;
    QLabel* answerTimeoutLabel;
    DBEdit* answerTimeoutEdit;
    QLabel* startPeriodLabel;
    DBEdit* startPeriodEdit;
    QLabel* byteTimeoutLabel;
    DBEdit* byteTimeoutEdit;
    QLabel* passwordLabel;
    DBEdit* passwordEdit;
    DBEdit* modemNumberEdit;
    QMenu* contextMenu;
    QAction* addItem;
    QAction* deleteItem;
    QMenu* copyMenu;
    QList<QAction*> copyItems;  // "1x" ... "100x"
    QAction* fillItem;
    QAction* fillAllItem;
    BulkProgressWindow* progressWindow;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildPopupMenu();
    void fitTypeColumn();
    void createIdentityControls();
    void createTimingControls();
    void createPasswordControls();
    void buildSettingsPanel();
    QGridLayout* buildIdentityGrid();
    void addRetransmissionRow(QGridLayout* identity);
    QHBoxLayout* buildTimingRow();
    void buildPasswordRow();
    void wireIdentityReactions();
    // Runs a bulk command under the progress window, the module being edited stored first;
    // a failure closes the window and is shown. False when it did not run or failed.
    bool runBulk(const std::function<void()>& command);

    // The panel shows what the selected module's type has: retransmission for type 0, the
    // poll and start periods for the others, a password or a modem number for their types.
    void showRowSettings() override;
    void showRetransmission();
    void updateIdentity();
    QIcon rowIcon(int row) const override;

    ConfigStore& data_;
    QWidget* passwordRow_;
    std::array<QIcon, 5> rowIcons_;
};

}  // namespace orvet
