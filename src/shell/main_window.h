#pragma once

#include <QMainWindow>
#include <array>
#include <functional>
#include <optional>

#include "core/platform.h"
#include "editing/ui/list_frame.h"
#include "link/link_settings.h"
#include "serial/comm_port.h"
#include "serial/posix_line.h"

class QAction;
class QFrame;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class QUrl;

namespace orvet {

class Dataset;
class AboutDialog;
class AnalogInputsFrame;
class ArchiveSettingsFrame;
class OnboardModulesFrame;
class CallbackFrame;
class AnalogOutputsFrame;
class DiscreteInputsFrame;
class DiscreteOutputsFrame;
class KbhaFrame;
class CountingInputsFrame;
class ConfigStore;
class ModulesFrame;
class InterfacesFrame;
class ExportWindow;
class OpenUspdDialog;
class LinkParametersDialog;
class UploadController;
class FrameLogView;

// The nodes of the fixed navigation tree, in display order (children right after their
// parent): the absolute index of a node is its value.
enum class TreeNode {
    UspdParameters,         // "Параметры УСПД"
    Interfaces,             // "Интерфейсы"
    OnboardModules,         // "Встроенные модули"
    Callback,               // "Обратный вызов"
    Modules,                // "Внешние  модули"
    Channels,               // "Каналы"
    AnalogInputs,           // "Аналоговые входы УСО"
    AnalogOutputs,          // "Аналоговые выходы УСО"
    CountingInputs,         // "Счетные входы УСО"
    Kbha,                   // "КВНА"
    DiscreteInputs,         // "Дискретные входы"
    ModuleDiscreteInputs,   // "Дискретные входы УСО"
    DiscreteOutputs,        // "Дискретные выходы"
    ModuleDiscreteOutputs,  // "Дискретные выходы УСО"
    Archives,               // "Архивы"
};
inline constexpr int kTreeNodeCount = 15;

// The configurator's only top-level window: menu, the fixed navigation tree of the open
// USPD, and a work area showing the editor frame of the selected node. Until a USPD is
// opened it shows the black start panel.
class MainWindow : public QMainWindow, public FrameHost {
    Q_OBJECT
public:
    static inline const QString kCaption = QStringLiteral("Конфигурирование УСПД ORVET-4410");
    // Asked when the window closes during an upload.
    static inline const QString kAskStopUpload =
        QStringLiteral("Идёт запись конфигурации в УСПД. Прервать запись и выйти?");

    // Asked by "Записать в УСП&Д" when the check finds errors, or cannot run.
    static inline const QString kAskWriteWithErrors = QStringLiteral(
        "В конфигурации найдены ошибки (они в списке под рабочей областью), УСПД может "
        "работать с ней неправильно. Всё равно записать в УСПД?");
    static inline const QString kAskWriteUnchecked =
        QStringLiteral("Проверить конфигурацию не удалось. Всё равно записать в УСПД?");
    static inline const QString kNoFindings = QStringLiteral("Ошибок в конфигурации не найдено");

    // `opener` and `workers` choose the serial devices and how the port runs (tests use a
    // virtual line on the test clock).
    MainWindow(Platform& platform, ConfigStore& configStore, LineOpener opener = &PosixLine::open,
               CommPort::Workers workers = CommPort::Workers::Threads, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The link parameters in use (loaded when the window is first shown).
    LinkSettings& linkSettings() { return link_; }

    QTreeWidgetItem* node(TreeNode node) const { return nodes_[index(node)]; }
    // The selected node; none without a selection.
    std::optional<TreeNode> selectedNode() const;
    void selectNode(TreeNode node);
    // Places `frame` as the editor of `node`; it is shown while that node is selected. Nodes
    // without a frame leave the work area empty.
    void setEditor(TreeNode node, QWidget* frame);
    QWidget* editor(TreeNode node) const { return editors_[index(node)]; }
    QWidget* workArea() const { return workArea_; }
    QFrame* startPanel() const { return startPanel_; }

    // Shows the tree of an opened USPD (true) or the start panel (false).
    void showUspdLayout(bool open);

    // "Со&здать" and "&Открыть": the selection dialog with its caption, then the chosen USPD
    // is opened.
    void createClick();
    void openClick();
    // "Открыть файл конфигурации…": the chosen image becomes a new USPD of the store, which is
    // then opened; a file that is not an image is refused and the store is left as it was.
    // Bytes of the file that no compilation writes are listed in a warning.
    void openImageClick();
    // Asks for the image file to open; empty when the user cancels. A file dialog unless
    // replaced (tests answer without one).
    std::function<QString()> chooseImageFile;
    // Save: posts the dataset of the editor the selected node shows.
    void saveClick();
    // "Записать в УСП&Д": the connection dialog, then the progress window runs the upload.
    void uploadClick();
    // "Экспорт в БД (ADO)": the export window, modally, for the open USPD.
    void exportClick();
    // "Отчёт о конфигурации…": asks for the file, writes the open USPD's configuration report
    // in the format of its extension (.odt, .pdf, .html) and opens it in the user's viewer. The
    // report compiles the image, so the store is renumbered as writing into the USPD does.
    // An unknown extension, a store failure or a file that cannot be written is shown in a box.
    void reportClick();
    // Asks for the report file; empty when the user cancels. A file dialog unless replaced.
    std::function<QString()> chooseReportFile;
    // Opens the written report; QDesktopServices unless replaced (tests open nothing).
    std::function<void(const QUrl&)> openReport;
    // "Проверить конфигурацию": checks the open USPD's stored rows and lists the findings in
    // findingsList (shown while it holds any); without findings says so.
    void checkClick();
    // Double click on a finding: selects its node and locates its row.
    void findingActivated(QListWidgetItem* item);
    // "Журнал обмена" (checked): the frames of the last upload take the place under the work
    // area; unchecked, the place is closed. The place shows what was asked for last: a check
    // that finds something shows its findings there instead.
    void frameLogToggled(bool checked);

    QTreeWidget* tree;
    QSplitter* treeSplitter;
    QListWidget* findingsList;
    FrameLogView* frameLogView;
    QSplitter* workSplitter;

    QMenu* fileMenu;
    QAction* createAction;
    QAction* openAction;
    QAction* saveAction;
    QAction* openImageAction;
    QAction* uploadAction;
    QAction* exportAction;
    QAction* reportAction;
    QAction* exitAction;
    QMenu* addMenu;
    QAction* addInterfaceAction;
    QAction* addModuleAction;
    QMenu* addChannelMenu;
    QAction* addAnalogInputAction;
    QAction* addAnalogOutputAction;
    QAction* addCountingInputAction;
    QAction* addKbhaAction;
    QAction* addOnboardInputAction;
    QAction* addDiscreteInputAction;
    QAction* addOnboardOutputAction;
    QAction* addDiscreteOutputAction;
    QMenu* settingsMenu;
    QAction* linkParametersAction;
    QAction* checkAction;
    QAction* frameLogAction;
    QMenu* helpMenu;
    QAction* helpAction;
    QAction* aboutAction;

    InterfacesFrame* interfacesFrame;
    ModulesFrame* modulesFrame;
    OnboardModulesFrame* onboardModulesFrame;
    CallbackFrame* callbackFrame;
    ArchiveSettingsFrame* archiveFrame;
    AnalogInputsFrame* analogInputsFrame;
    AnalogOutputsFrame* analogOutputsFrame;
    CountingInputsFrame* countingInputsFrame;
    KbhaFrame* kbhaFrame;
    DiscreteInputsFrame* onboardInputsFrame;
    DiscreteInputsFrame* discreteInputsFrame;
    DiscreteOutputsFrame* onboardOutputsFrame;
    DiscreteOutputsFrame* discreteOutputsFrame;

    AboutDialog* aboutDialog;
    UploadController* upload;
    OpenUspdDialog* openUspdDialog;
    LinkParametersDialog* linkParametersDialog;
    ExportWindow* exportWindow;

    // FrameHost: the client height less the menu bar and what shows under the work area.
    int workAreaRoom() const override;
    QWidget& ownerWindow() override { return *this; }

protected:
    void showEvent(QShowEvent* event) override;
    // Close query: edits not yet stored are saved, dropped or kept open as the user answers
    // "Сохранить изменения?"; during an upload asks whether to stop it (a "No" keeps the
    // window); then the port is closed.
    void closeEvent(QCloseEvent* event) override;

private:
    // What the tree shows for a node, and what its editor is.
    struct NodeDef {
        TreeNode node;
        const char* text;
        std::optional<TreeNode> parent;
        int icon;  // of imButt
        // Makes the node's editor frame; null for a node that shows none.
        QWidget* (*makeEditor)(MainWindow& form);
        // The dataset that Save posts while the node is selected; null for none.
        Dataset* (*posted)(ConfigStore& data);
    };
    static const std::array<NodeDef, kTreeNodeCount>& nodeDefs();
    static int index(TreeNode node) { return static_cast<int>(node); }

    void createDialogs(LineOpener opener, CommPort::Workers workers);
    void buildMenu();
    void buildTree();
    void buildWorkArea();
    void buildEditors();
    void wireAddCommands();
    void buildStartPanel();
    void buildAnalysisList();
    // Shows `list` (findingsList or frameLogView) under the work area; none closes the place.
    void showInPlace(QWidget* list);
    void buildClientArea();
    void buildStatusBar();
    void TreeView1Change();
    void FormShow();
    void chooseUspd(const QString& caption);
    // Asks what becomes of typed values and rows not yet posted before the window closes:
    // "Да" stores them (a refusal is shown and the window stays), "Нет" drops them, "Отмена"
    // keeps the window. True when the window may close.
    bool settleEdits();
    // Stores typed values and rows not yet posted; a refusal is shown, its row stays in
    // editing and false is returned.
    bool storeEdits();
    void openChosenUspd();
    // Runs the check and lists its findings; `sayClean`: a box tells when there are none.
    // Whether the configuration is free of errors; none when the check could not run (the
    // store's refusal is shown).
    std::optional<bool> checkConfiguration(bool sayClean);

    Platform& platform_;
    ConfigStore& data_;
    LinkSettings link_;
    QWidget* workArea_;
    QFrame* startPanel_;
    std::array<QTreeWidgetItem*, kTreeNodeCount> nodes_{};
    std::array<QWidget*, kTreeNodeCount> editors_{};
    bool shown_ = false;
};

}  // namespace orvet
