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

// The shape of the channel editors (channel_frames.h holds one for each kind): the current USPD's
// channels of one kind in order of creation, a panel of the selected channel's settings below them,
// and a context menu to add (Insert), delete (Delete, after a question) and compress the group
// ("Сжать группу каналов": numbers from 1 in order of creation). An added channel has the kind's
// values and the number after the stored channels; it stays pending until it is posted (Save, a
// choice from a list, moving to another row or adding the next one).
class ChannelFrame : public ListFrame {
    Q_OBJECT
public:
    // The caption of a channel's name, in the panel and the grid.
    static inline const QString kName = QStringLiteral("Наименование");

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
    // The caption of a channel's module ("Модуль УСО").
    static inline const QString kModule = QStringLiteral("Модуль УСО");
    // The width of an edit for a number with decimals ("-12345.678").
    static constexpr int kNumberWidth = 75;
    // A grid of settings rows with the panel's margins.
    static QGridLayout* settingsGrid(QWidget* parent = nullptr);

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

}  // namespace orvet
