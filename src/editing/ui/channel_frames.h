#pragma once

#include <QList>
#include <array>
#include <functional>

#include "editing/ui/list_frame.h"

class QAction;
class QGridLayout;
class QLabel;
class QLayout;
class QRadioButton;
class QToolButton;

namespace orvet {

class CsvImportDialog;
class DBCheckBox;
class DBEdit;
class DBLookupComboBox;
class DBRadioGroup;
class ConfigStore;
struct ChannelKind;

// What a channel editor's context menu says, and the object names of its items.
struct ChannelMenu {
    const char* addName;
    QString addText;
    const char* deleteName;
    QString deleteText;
    const char* separatorName;
    const char* compressName;
    // Asked before a delete, followed by the channel's type_num, " - " and its name.
    QString deleteQuestion;
};

// The shape of the channel editors: the current USPD's channels of one kind in order of
// creation, a panel of the selected channel's settings below them, and a context menu to add
// (Insert), delete (Delete, after a question) and compress the group ("Сжать группу
// каналов": numbers from 1 in order of creation). An added channel has the kind's values
// and the number after the stored channels; it stays pending until it is posted (Save, a
// choice from a list, moving to another row or adding the next one).
class ChannelFrame : public ListFrame {
    Q_OBJECT
public:
    void addClick();
    void deleteClick();
    void compressClick();
    // "Экспорт в CSV…": the group's channels into a file the user names.
    void exportCsvClick();
    // "Импорт из CSV…": the channels of a file the user picks, into the group as the user
    // chooses in the import's plan (CsvImportDialog), in one transaction.
    void importCsvClick();

    // Asks for the CSV file to write (`save`) or read; empty when the user cancels. A file
    // dialog unless replaced (tests answer without one).
    std::function<QString(bool save)> chooseCsvFile;
    // Shows the import's plan and returns the dialog's result; exec() unless replaced (tests
    // choose and answer without a modal loop).
    std::function<int(CsvImportDialog&)> runImportDialog;

    QMenu* contextMenu;
    QAction* addItem;
    QAction* deleteItem;
    QAction* compressItem;
    QAction* csvExport;
    QAction* csvImport;
    QLabel* nameLabel;
    DBEdit* nameEdit;  // "Наименование"
    // The correction, for the kinds that have one (analog and counting inputs).
    QToolButton* correctionButton = nullptr;
    QMenu* correctionMenu = nullptr;
    QList<QAction*> correctionItems;
    DBEdit* correctionEdit = nullptr;
    QLabel* corrLabel = nullptr;

protected:
    ChannelFrame(Platform& platform, ConfigStore& configStore, FrameHost& host,
                 const ChannelKind& kind, QList<GridColumn> columns, const QString& panelTitle,
                 const ChannelMenu& menu, QWidget* parent);

    // A caption for `control`, which it names in refusals.
    QLabel* caption(const char* name, const QString& text, QWidget* control);
    // "Модуль УСО" over `modules`; a choice copies the module's identity into the channel.
    DBLookupComboBox* moduleList(Dataset& modules);
    // The module channel number over the kind's templates, showing `shownField`; with
    // `posted` a choice stores the row at once.
    DBLookupComboBox* templateList(Dataset& templates, const QString& shownField, bool posted);
    // "Единицы измерения"; a choice copies the unit's short name into the channel.
    DBLookupComboBox* unitList();
    // The correction button with its menu (items named `itemNames`, codes 0 to 4), the
    // coefficient edit and its caption; the coefficient is enabled for actions 1 to 4.
    void createCorrection(const std::array<const char*, 5>& itemNames);
    // Refuses a division by zero when the focus leaves `group`.
    void checkDivisionOnLeaving(QWidget* group);
    // Stores the row being edited or added.
    void postRow();
    // Stores what is typed and the row being edited or added, before a command on the whole
    // group; false when that was refused.
    bool storeGroup();
    // The panel of a frame: its parts one below the other.
    void fillPanel(std::initializer_list<QLayout*> parts);
    // The module channel list and its caption are enabled only for a channel with a module
    // (on-board channels always have their board); the derived frames add their own rules.
    void showRowSettings() override;
    bool hasModule() const;
    // descriptionText: the description of the selected channel's template in `templates`, following
    // the channel and the list.
    QLabel* descriptionLabel(Dataset& templates);
    // Shows the correction of the current row on the button and enables the coefficient.
    void showCorrection();
    // Name (with `besideName` right of it), module (none on the board), the channel number
    // list captioned `numberText` and the template's description; rows follow below.
    QGridLayout* identityGrid(QWidget* besideName, DBLookupComboBox* modules,
                              const QString& numberText, QWidget* description);
    // A check box, radio group or other control shown but never enabled here.
    static QWidget* disabledHolder(QWidget* control);

    QIcon rowIcon(int /*row*/) const override { return icon_; }

    ConfigStore& data_;
    const ChannelKind& kind_;

private:
    void moduleChosen(Dataset& modules);
    QString templateDescription(const Dataset& templates) const;
    void followTemplates();
    void focusMoved(QWidget* from, QWidget* to);

    QIcon icon_;
    QString deleteQuestion_;
    QWidget* divisionGroup_ = nullptr;
    DBLookupComboBox* templateList_ = nullptr;
    QLabel* templateCaption_ = nullptr;
};

// Analog inputs of the USPD's modules (SpecAChannel, "G").
class AnalogInputsFrame : public ChannelFrame {
    Q_OBJECT
public:
    AnalogInputsFrame(Platform& platform, ConfigStore& configStore, FrameHost& host,
                      QWidget* parent = nullptr);

    DBCheckBox* archiveBox;  // "Архивируемый"
    DBLookupComboBox* moduleBox;
    DBLookupComboBox* templateBox;
    QLabel* descriptionText;
    QGroupBox* conversion;  // "Преобразование"
    DBLookupComboBox* conversionBox;
    DBLookupComboBox* unitBox;
    QList<QLabel*> rangeLabels;
    DBEdit* minCodeEdit;
    DBEdit* maxCodeEdit;
    DBEdit* minValueEdit;
    DBEdit* maxValueEdit;
    DBCheckBox* filterBox;  // "Фильтрация"
    QLabel* weightLabel;
    DBEdit* weightEdit;
    DBCheckBox* callbackBox;  // "Обратный вызов"
    QGroupBox* limits;        // "Предельное значение"
    DBEdit* hiLimitEdit;
    DBEdit* loLimitEdit;
    QGroupBox* emergency;  // "Аварийное значение"
    DBEdit* emergencyEdit;

private:
    void buildPanel();
    void showRowSettings() override;
};

// The part the discrete editors share: the module list (none on the board), the list of the
// module's inputs or outputs and the archive box.
class DiscreteFrame : public ChannelFrame {
    Q_OBJECT
public:
    DBLookupComboBox* moduleBox = nullptr;  // none on the board
    DBLookupComboBox* templateBox;
    DBCheckBox* archiveBox;  // "Архивируемый"

protected:
    DiscreteFrame(Platform& platform, ConfigStore& configStore, FrameHost& host,
                  const ChannelKind& kind, QList<GridColumn> columns, const QString& panelTitle,
                  const ChannelMenu& menu, Dataset* modules, Dataset& templates, QWidget* parent);
};

// Discrete inputs of the USPD's modules (`kind` kDiscreteInputs: SpecDChannel, "E") or on its
// own board (kOnboardInputs: SpecEmDChannel, "K"). The archive box is shown disabled.
class DiscreteInputsFrame : public DiscreteFrame {
    Q_OBJECT
public:
    DiscreteInputsFrame(Platform& platform, ConfigStore& configStore, FrameHost& host,
                        const ChannelKind& kind, QWidget* parent = nullptr);

    DBCheckBox* invertBox;    // "Инвертировать"
    DBCheckBox* callbackBox;  // "Обратный вызов"
    DBRadioGroup* callbackEventsGroup;
    DBEdit* bounceTimeEdit = nullptr;  // "Время дребезга (мс)", on the board only

private:
    void showRowSettings() override;
};

// Discrete outputs of the USPD's modules (`kind` kDiscreteOutputs: SpecDOChannel, "L") or on
// its own board (kOnboardOutputs: SpecEmDOChannel, "R"). The archive box works for module
// outputs only.
class DiscreteOutputsFrame : public DiscreteFrame {
    Q_OBJECT
public:
    DiscreteOutputsFrame(Platform& platform, ConfigStore& configStore, FrameHost& host,
                         const ChannelKind& kind, QWidget* parent = nullptr);

    // "Исходное состояние": shown disabled, stored nowhere.
    QLabel* initialLabel;
    QGroupBox* initialState;
};

// Counting inputs of the USPD's modules (SpecNIChannel, "C").
class CountingInputsFrame : public ChannelFrame {
    Q_OBJECT
public:
    CountingInputsFrame(Platform& platform, ConfigStore& configStore, FrameHost& host,
                        QWidget* parent = nullptr);

    DBLookupComboBox* moduleBox;
    DBLookupComboBox* templateBox;
    QLabel* descriptionText;
    QGroupBox* conversion;  // "Преобразование"
    DBLookupComboBox* unitBox;

private:
    void showRowSettings() override;
};

// KBHA channels of the USPD's modules (SpecKBHA, "B").
class KbhaFrame : public ChannelFrame {
    Q_OBJECT
public:
    KbhaFrame(Platform& platform, ConfigStore& configStore, FrameHost& host,
              QWidget* parent = nullptr);

    DBLookupComboBox* moduleBox;
    DBLookupComboBox* templateBox;
    QLabel* descriptionText;
    DBLookupComboBox* unitBox;
};

// Analog outputs: not available yet; the frame says so and edits nothing.
class AnalogOutputsFrame : public QWidget {
    Q_OBJECT
public:
    explicit AnalogOutputsFrame(QWidget* parent = nullptr);
    QLabel* notice;
};

}  // namespace orvet
