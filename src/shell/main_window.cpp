/*
 * Main window of the configurator. On the left is a fixed tree of USPD sections; each section can
 * have an editor frame bound to a ConfigStore dataset. A black start panel takes the place of the
 * tree while no USPD is open. Below both is a place that shows either the configuration check's
 * findings or the frame log. nodeDefs drives the tree, the editors and the dataset that Save
 * posts. The constructor's build order matters because later steps use widgets and actions made by
 * earlier ones. Opening a USPD enables the menus, and closing first settles unstored edits and any
 * running upload.
 */
#include "shell/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "core/texts.h"
#include "core/ui/file_dialogs.h"
#include "core/ui/guarded.h"
#include "core/ui/owner_activation.h"
#include "editing/config_check.h"
#include "editing/image_import.h"
#include "editing/ui/channel_frames.h"
#include "editing/ui/icons.h"
#include "editing/ui/interfaces_frame.h"
#include "editing/ui/list_frame.h"
#include "editing/ui/modules_frame.h"
#include "editing/ui/uspd_settings_frames.h"
#include "export/ui/export_window.h"
#include "link/ui/frame_log_view.h"
#include "link/ui/link_parameters_dialog.h"
#include "link/ui/progress_window.h"
#include "report/config_report.h"
#include "shell/about_dialog.h"
#include "shell/open_uspd_dialog.h"
#include "shell/report_progress_window.h"
#include "shell/upload_controller.h"
#include "store/channel_kinds.h"
#include "store/config_store.h"
#include "store/store_error.h"
#include "store/ui/field_controls.h"

namespace orvet {
namespace {

// Creates a menu item with an object name, so it can be found by name; an empty key sequence
// leaves it without a shortcut.
QAction* addItem(QMenu* menu, const char* name, const QString& caption,
                 const QKeySequence& shortcut = {}, bool enabled = true) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(shortcut);
    action->setEnabled(enabled);
    return action;
}

}  // namespace

MainWindow::MainWindow(Platform& platform, ConfigStore& configStore, LineOpener opener,
                       CommPort::Workers workers, QWidget* parent)
    : QMainWindow(parent),
      tree(new QTreeWidget),
      treeSplitter(new QSplitter(Qt::Horizontal)),
      findingsList(new QListWidget),
      frameLogView(nullptr),
      workSplitter(new QSplitter(Qt::Vertical)),
      aboutDialog(new AboutDialog(this)),
      upload(nullptr),
      openUspdDialog(nullptr),
      linkParametersDialog(nullptr),
      exportWindow(nullptr),
      platform_(platform),
      data_(configStore),
      workArea_(new QWidget),
      startPanel_(new QFrame) {
    setObjectName(QStringLiteral("MainForm"));
    // Its dialogs and message boxes give the keyboard back to it when they close.
    new OwnerActivation(this);
    setWindowTitle(kCaption);
    setWindowIcon(programIcon());
    // The starting size is also the smallest the window can take.
    const QSize size(700, 520);
    resize(size);
    setMinimumSize(size);

    // createDialogs comes first: buildMenu connects to its dialogs and buildAnalysisList reads the
    // upload controller's progress window. The tree exists before the editors, since setEditor
    // asks for the selected node. showUspdLayout needs the frame log view and its menu action, so
    // it runs last.
    createDialogs(std::move(opener), workers);
    buildMenu();
    buildTree();
    buildWorkArea();
    buildEditors();
    wireAddCommands();
    buildStartPanel();
    buildAnalysisList();
    buildClientArea();
    buildStatusBar();
    showUspdLayout(false);
}

MainWindow::~MainWindow() {
    // The log view lets go of the progress window's log when it is deleted; both are children
    // of this window, and the progress window, created first, would go first.
    delete frameLogView;
}

void MainWindow::createDialogs(LineOpener opener, CommPort::Workers workers) {
    upload = new UploadController(platform_, data_, link_, std::move(opener), workers, this);
    // "Записать в УСП&Д" waits while an upload runs.
    connect(upload, &UploadController::runningChanged, this,
            [this](bool running) { uploadAction->setEnabled(!running); });
    openUspdDialog = new OpenUspdDialog(platform_, data_, this);
    linkParametersDialog = new LinkParametersDialog(platform_, link_, this);
    exportWindow = new ExportWindow(platform_, data_, this);
}

void MainWindow::buildMenu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    fileMenu = bar->addMenu(QStringLiteral("&Файл"));
    fileMenu->setObjectName(QStringLiteral("MFile"));
    // Save, upload, export, report and check start disabled; openChosenUspd enables them once a
    // USPD is shown.
    createAction = addItem(fileMenu, "MCreate", QStringLiteral("Со&здать"),
                           QKeySequence(Qt::CTRL | Qt::Key_N));
    openAction =
        addItem(fileMenu, "MOpen", QStringLiteral("&Открыть"), QKeySequence(Qt::CTRL | Qt::Key_O));
    saveAction = addItem(fileMenu, "MSave", QStringLiteral("&Сохранить"),
                         QKeySequence(Qt::CTRL | Qt::Key_S), false);
    openImageAction = addItem(fileMenu, "MOpenFrom", QStringLiteral("Открыть файл конфигурации…"),
                              QKeySequence(Qt::CTRL | Qt::Key_U));
    fileMenu->addSeparator()->setObjectName(QStringLiteral("N23"));
    uploadAction = addItem(fileMenu, "MSaveTo", QStringLiteral("Записать в УСП&Д"),
                           QKeySequence(Qt::CTRL | Qt::Key_D), false);
    fileMenu->addSeparator()->setObjectName(QStringLiteral("N26"));
    exportAction = addItem(fileMenu, "MExpToADO", QStringLiteral("Экспорт в БД (ADO)"),
                           QKeySequence(Qt::Key_F7), false);
    reportAction = addItem(fileMenu, "MSWord1", QStringLiteral("Отчёт о конфигурации…"), {}, false);
    fileMenu->addSeparator()->setObjectName(QStringLiteral("N1"));
    exitAction =
        addItem(fileMenu, "MExit", QStringLiteral("&Выход"), QKeySequence(Qt::ALT | Qt::Key_F4));
    connect(exitAction, &QAction::triggered, this, &QWidget::close);
    connect(createAction, &QAction::triggered, this, &MainWindow::createClick);
    connect(openAction, &QAction::triggered, this, &MainWindow::openClick);
    connect(openImageAction, &QAction::triggered, this, &MainWindow::openImageClick);
    // The file choosers and the report opener are held in members that openImageClick and
    // reportClick call, instead of calling the dialogs directly.
    chooseImageFile = [this] {
        return chooseFileToOpen(this, platform_.messages,
                                QStringLiteral("Открыть файл конфигурации"),
                                QStringLiteral("Файлы конфигурации (*.dat);;Все файлы (*)"));
    };
    connect(saveAction, &QAction::triggered, this, &MainWindow::saveClick);
    connect(uploadAction, &QAction::triggered, this, &MainWindow::uploadClick);
    connect(exportAction, &QAction::triggered, this, &MainWindow::exportClick);
    connect(reportAction, &QAction::triggered, this, &MainWindow::reportClick);
    chooseReportFile = [this] {
        return chooseFileToSave(
            this, platform_.messages, QStringLiteral("Отчёт о конфигурации"),
            QStringLiteral("Документ ODF (*.odt);;Документ PDF (*.pdf);;Страница HTML (*.html)"));
    };
    openReport = [](const QUrl& url) { QDesktopServices::openUrl(url); };

    addMenu = bar->addMenu(QStringLiteral("&Добавить"));
    addMenu->setObjectName(QStringLiteral("MAdd"));
    addInterfaceAction = addItem(addMenu, "MAddIface", QStringLiteral("Интерфейс"));
    addModuleAction = addItem(addMenu, "MAddUSO", QStringLiteral("Модуль УСО"));
    addChannelMenu = addMenu->addMenu(QStringLiteral("Канал"));
    addChannelMenu->setObjectName(QStringLiteral("MAddChan"));
    addAnalogInputAction = addItem(addChannelMenu, "N6", QStringLiteral("Аналоговый вход УСО"));
    addAnalogOutputAction = addItem(addChannelMenu, "N7", QStringLiteral("Аналоговый выход УСО"));
    addCountingInputAction = addItem(addChannelMenu, "N10", QStringLiteral("Счетный вход УСО"));
    addKbhaAction = addItem(addChannelMenu, "N2", QStringLiteral("КВНА"));
    addOnboardInputAction = addItem(addChannelMenu, "N3", QStringLiteral("Дискретный вход"));
    addDiscreteInputAction = addItem(addChannelMenu, "N8", QStringLiteral("Дискретный вход УСО"));
    addOnboardOutputAction = addItem(addChannelMenu, "N5", QStringLiteral("Дискретный выход"));
    addDiscreteOutputAction = addItem(addChannelMenu, "N9", QStringLiteral("Дискретный выход УСО"));
    // Both the menu and its menu-bar action are disabled, so the entry is greyed and cannot be
    // opened until a USPD is open.
    addMenu->setEnabled(false);
    addMenu->menuAction()->setEnabled(false);

    settingsMenu = bar->addMenu(QStringLiteral("&Параметры"));
    settingsMenu->setObjectName(QStringLiteral("MParam"));
    linkParametersAction = addItem(settingsMenu, "N11", QStringLiteral("Параметры связи"));
    checkAction =
        addItem(settingsMenu, "CheckConfig", QStringLiteral("Проверить конфигурацию"), {}, false);
    settingsMenu->setEnabled(false);
    settingsMenu->menuAction()->setEnabled(false);
    // Runs the dialog modally each time the item is chosen.
    connect(linkParametersAction, &QAction::triggered, linkParametersDialog, &QDialog::exec);
    frameLogAction = addItem(settingsMenu, "MFrameLog", FrameLogView::kCaption);
    // Its checked state follows what the shared place shows, because showInPlace sets it.
    frameLogAction->setCheckable(true);
    connect(checkAction, &QAction::triggered, this, &MainWindow::checkClick);
    connect(frameLogAction, &QAction::triggered, this, &MainWindow::frameLogToggled);

    helpMenu = bar->addMenu(QStringLiteral("По&мощь"));
    helpMenu->setObjectName(QStringLiteral("MHelp"));
    helpAction = addItem(helpMenu, "N4", QStringLiteral("Справка"));
    aboutAction = addItem(helpMenu, "MAbout", QStringLiteral("&О программе"));
    connect(aboutAction, &QAction::triggered, aboutDialog, &QDialog::exec);

    // The add items use the same icons as their tree nodes: 13 for interfaces, 6 for modules, 7
    // for every channel kind.
    for (QAction* action : {addInterfaceAction, addModuleAction})
        action->setIcon(imButt(action == addInterfaceAction ? 13 : 6));
    for (QAction* action : {addAnalogInputAction, addAnalogOutputAction, addCountingInputAction,
                            addKbhaAction, addOnboardInputAction, addDiscreteInputAction,
                            addOnboardOutputAction, addDiscreteOutputAction})
        action->setIcon(imButt(7));
}

// One entry per TreeNode, in index order, with every parent listed before its children. makeEditor
// stores the new frame in its member and returns it, or is null for a node without an editor.
// posted gives the dataset that Save posts, or is null.
const std::array<MainWindow::NodeDef, kTreeNodeCount>& MainWindow::nodeDefs() {
    using N = TreeNode;
    // Built once, on first use. The editors' makers take the window as an argument, so the table
    // holds no pointer to any window.
    static const std::array<NodeDef, kTreeNodeCount> defs{{
        {N::UspdParameters, "Параметры УСПД", {}, 4, nullptr, nullptr},
        {N::Interfaces, "Интерфейсы", N::UspdParameters, 13,
         [](MainWindow& f) -> QWidget* {
             return f.interfacesFrame = new InterfacesFrame(f.platform_, f.data_, f);
         },
         [](ConfigStore& d) -> Dataset* { return &d.tblSpecInterFace; }},
        {N::OnboardModules, "Встроенные модули", N::UspdParameters, 12,
         [](MainWindow& f) -> QWidget* {
             return f.onboardModulesFrame = new OnboardModulesFrame(f.platform_, f.data_);
         },
         [](ConfigStore& d) -> Dataset* { return &d.tblHeadline; }},
        {N::Callback, "Обратный вызов", N::UspdParameters, 15,
         [](MainWindow& f) -> QWidget* {
             return f.callbackFrame = new CallbackFrame(f.platform_, f.data_);
         },
         nullptr},
        {N::Modules,
         "Внешние  модули",
         {},
         6,
         [](MainWindow& f) -> QWidget* {
             return f.modulesFrame = new ModulesFrame(f.platform_, f.data_, f);
         },
         [](ConfigStore& d) -> Dataset* { return &d.tblSpecDevice; }},
        {N::Channels, "Каналы", {}, 7, nullptr, nullptr},
        {N::AnalogInputs, "Аналоговые входы УСО", N::Channels, 7,
         [](MainWindow& f) -> QWidget* {
             return f.analogInputsFrame = new AnalogInputsFrame(f.platform_, f.data_, f);
         },
         [](ConfigStore& d) -> Dataset* { return &d.tblSpecAChannel; }},
        {N::AnalogOutputs, "Аналоговые выходы УСО", N::Channels, 7,
         [](MainWindow& f) -> QWidget* { return f.analogOutputsFrame = new AnalogOutputsFrame; },
         nullptr},
        {N::CountingInputs, "Счетные входы УСО", N::Channels, 7,
         [](MainWindow& f) -> QWidget* {
             return f.countingInputsFrame = new CountingInputsFrame(f.platform_, f.data_, f);
         },
         [](ConfigStore& d) -> Dataset* { return &d.tblSpecNIChannel; }},
        {N::Kbha, "КВНА", N::Channels, 7,
         [](MainWindow& f) -> QWidget* {
             return f.kbhaFrame = new KbhaFrame(f.platform_, f.data_, f);
         },
         [](ConfigStore& d) -> Dataset* { return &d.tblSpecKBHA; }},
        {N::DiscreteInputs, "Дискретные входы", N::Channels, 7,
         [](MainWindow& f) -> QWidget* {
             return f.onboardInputsFrame =
                        new DiscreteInputsFrame(f.platform_, f.data_, f, kOnboardInputs);
         },
         [](ConfigStore& d) -> Dataset* { return &d.tblSpecEmDChannel; }},
        {N::ModuleDiscreteInputs, "Дискретные входы УСО", N::Channels, 7,
         [](MainWindow& f) -> QWidget* {
             return f.discreteInputsFrame =
                        new DiscreteInputsFrame(f.platform_, f.data_, f, kDiscreteInputs);
         },
         [](ConfigStore& d) -> Dataset* { return &d.tblSpecDChannel; }},
        {N::DiscreteOutputs, "Дискретные выходы", N::Channels, 7,
         [](MainWindow& f) -> QWidget* {
             return f.onboardOutputsFrame =
                        new DiscreteOutputsFrame(f.platform_, f.data_, f, kOnboardOutputs);
         },
         [](ConfigStore& d) -> Dataset* { return &d.tblSpecEmDOChannel; }},
        {N::ModuleDiscreteOutputs, "Дискретные выходы УСО", N::Channels, 7,
         [](MainWindow& f) -> QWidget* {
             return f.discreteOutputsFrame =
                        new DiscreteOutputsFrame(f.platform_, f.data_, f, kDiscreteOutputs);
         },
         [](ConfigStore& d) -> Dataset* { return &d.tblSpecDOChannel; }},
        {N::Archives,
         "Архивы",
         {},
         8,
         [](MainWindow& f) -> QWidget* {
             return f.archiveFrame = new ArchiveSettingsFrame(f.platform_, f.data_);
         },
         nullptr},
    }};
    return defs;
}

void MainWindow::buildTree() {
    tree->setObjectName(QStringLiteral("TreeView1"));
    tree->setHeaderHidden(true);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    // The fixed tree is always expanded: no branch handles at the root, and a narrow
    // indentation, keep the longest node texts within the tree's 205 pixels.
    tree->setRootIsDecorated(false);
    tree->setItemsExpandable(false);
    tree->setIndentation(8);
    tree->setMinimumWidth(42);
    tree->setMaximumWidth(205);
    // The selection stays visible when the focus is elsewhere.
    keepSelectionVisible(tree);

    for (const NodeDef& def : nodeDefs()) {
        // nodes_ and editors_ are indexed by index(node), so an entry's position in the table must
        // be that index.
        Q_ASSERT(index(def.node) == int(&def - nodeDefs().data()));
        auto* item =
            def.parent ? new QTreeWidgetItem(node(*def.parent)) : new QTreeWidgetItem(tree);
        item->setText(0, QString::fromUtf8(def.text));
        item->setToolTip(0, item->text(0));
        item->setIcon(0, imButt(def.icon));
        // selectedNode reads this index back to map an item to its TreeNode.
        item->setData(0, Qt::UserRole, index(def.node));
        nodes_[index(def.node)] = item;
    }
    // Expanded once; setItemsExpandable(false) keeps it that way.
    tree->expandAll();
    // Every change of the current item swaps the visible editor.
    connect(tree, &QTreeWidget::currentItemChanged, this, &MainWindow::TreeView1Change);
}

// The tree on the left, the selected node's editor on the right.
void MainWindow::buildWorkArea() {
    workArea_->setObjectName(QStringLiteral("workArea"));
    auto* workLayout = new QVBoxLayout(workArea_);
    workLayout->setContentsMargins(0, 0, 0, 0);
    treeSplitter->setObjectName(QStringLiteral("Splitter1"));
    treeSplitter->addWidget(tree);
    treeSplitter->addWidget(workArea_);
    // Extra width goes to the editors; the tree keeps its share.
    treeSplitter->setStretchFactor(1, 1);
    treeSplitter->setChildrenCollapsible(false);
    // 205 + 495 is the window's starting width of 700.
    treeSplitter->setSizes({205, 495});
}

void MainWindow::buildEditors() {
    for (const NodeDef& def : nodeDefs()) {
        // UspdParameters and Channels have no maker, so selecting them shows an empty work area.
        if (def.makeEditor)
            setEditor(def.node, def.makeEditor(*this));
    }
}

// The items of "Добавить" select their node, whose editor adds the row.
void MainWindow::wireAddCommands() {
    connect(addInterfaceAction, &QAction::triggered, this, [this] {
        // The node is selected first, so its editor is visible when its add command runs.
        selectNode(TreeNode::Interfaces);
        interfacesFrame->addClick();
    });
    connect(addModuleAction, &QAction::triggered, this, [this] {
        selectNode(TreeNode::Modules);
        modulesFrame->addClick();
    });
    const std::pair<QAction*, TreeNode> channels[] = {
        {addAnalogInputAction, TreeNode::AnalogInputs},
        {addCountingInputAction, TreeNode::CountingInputs},
        {addKbhaAction, TreeNode::Kbha},
        {addOnboardInputAction, TreeNode::DiscreteInputs},
        {addDiscreteInputAction, TreeNode::ModuleDiscreteInputs},
        {addOnboardOutputAction, TreeNode::DiscreteOutputs},
        {addDiscreteOutputAction, TreeNode::ModuleDiscreteOutputs}};
    for (const auto& [item, node] : channels) {
        // Each handler captures its own copy of the node.
        connect(item, &QAction::triggered, this, [this, node = node] {
            selectNode(node);
            // Each of these channel editors is used as a ChannelFrame here; AnalogOutputs is kept
            // out of the list.
            static_cast<ChannelFrame*>(editor(node))->addClick();
        });
    }
    // "Аналоговый выход УСО" only shows its editor, which has nothing to add.
    connect(addAnalogOutputAction, &QAction::triggered, this,
            [this] { selectNode(TreeNode::AnalogOutputs); });
}

void MainWindow::buildStartPanel() {
    startPanel_->setObjectName(QStringLiteral("startPanel"));
    startPanel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    startPanel_->setAutoFillBackground(true);
    QPalette palette = startPanel_->palette();
    // The panel fills its background black while no USPD is open.
    palette.setColor(QPalette::Window, Qt::black);
    startPanel_->setPalette(palette);
}

// The findings of "Проверить конфигурацию", under the work area; hidden until a check finds
// something.
void MainWindow::buildAnalysisList() {
    findingsList->setObjectName(QStringLiteral("Analis"));
    // The findings keep a fixed height, 115, below the 180 of the frame log.
    findingsList->setFixedHeight(115);
    findingsList->setIconSize(QSize(16, 16));
    findingsList->setToolTip(QStringLiteral("Двойной щелчок показывает объект"));
    workSplitter->setObjectName(QStringLiteral("Splitter2"));
    workSplitter->addWidget(findingsList);
    // The frame log shares the place; it needs the room of a few more lines.
    frameLogView = new FrameLogView(platform_, upload->progressWindow->frameLog());
    frameLogView->setFixedHeight(180);
    frameLogView->hide();
    workSplitter->addWidget(frameLogView);
    // Hidden until showInPlace is given a list to show.
    workSplitter->hide();
    connect(findingsList, &QListWidget::itemDoubleClicked, this, &MainWindow::findingActivated);
}

// The work area and the start panel share the client area (one of them shows), the
// analysis list below them.
void MainWindow::buildClientArea() {
    auto* client = new QWidget;
    auto* clientLayout = new QVBoxLayout(client);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->setSpacing(0);
    // Both get all the extra height; showUspdLayout keeps exactly one of them visible.
    clientLayout->addWidget(treeSplitter, 1);
    clientLayout->addWidget(startPanel_, 1);
    clientLayout->addWidget(workSplitter);
    setCentralWidget(client);
}

void MainWindow::buildStatusBar() {
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->setFixedHeight(19);
}

std::optional<TreeNode> MainWindow::selectedNode() const {
    const QTreeWidgetItem* item = tree->currentItem();
    if (!item)
        return std::nullopt;
    // Reverses the item data set in buildTree; no current item gives nullopt.
    return static_cast<TreeNode>(item->data(0, Qt::UserRole).toInt());
}

void MainWindow::selectNode(TreeNode node) {
    tree->setCurrentItem(nodes_[index(node)]);
}

void MainWindow::setEditor(TreeNode node, QWidget* frame) {
    editors_[index(node)] = frame;
    frame->setParent(workArea_);
    workArea_->layout()->addWidget(frame);
    // Editors made while nothing is selected, as during construction, start hidden.
    frame->setVisible(node == selectedNode() && treeSplitter->isVisible());
}

void MainWindow::TreeView1Change() {
    const std::optional<TreeNode> selected = selectedNode();
    // Hides every editor, then shows only the selected node's, if it has one.
    for (QWidget* frame : editors_) {
        if (frame)
            frame->hide();
    }
    if (selected && editor(*selected))
        editor(*selected)->show();
}

void MainWindow::showUspdLayout(bool open) {
    startPanel_->setVisible(!open);
    treeSplitter->setVisible(open);
    // The findings belong to the USPD they were found in.
    findingsList->clear();
    showInPlace(nullptr);
    if (!open) {
        for (QWidget* frame : editors_) {
            if (frame)
                frame->hide();
        }
    } else {
        // Shows the editor of whatever node is still current.
        TreeView1Change();
    }
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Later shows, for instance after a minimise, neither move the window nor reload the link
    // settings.
    if (shown_)
        return;
    shown_ = true;
    // Centred on the desktop with its frame, which is known only once the window is shown.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    // Loads the link settings on first show.
    FormShow();
}

void MainWindow::createClick() {
    chooseUspd(QStringLiteral("Создать УСПД"));
}

void MainWindow::openClick() {
    chooseUspd(QStringLiteral("Открыть УСПД"));
}

void MainWindow::openImageClick() {
    const QString path = chooseImageFile();
    // An empty path means the user cancelled the file choice.
    if (path.isEmpty())
        return;
    QStringList warnings;
    // When any step fails, guarded returns false and nothing is opened or shown.
    const bool imported = guarded(platform_.messages, [this, &path, &warnings] {
        const QByteArray bytes = readImageFile(path);
        // The store's connection is opened on first need; an open one is reused.
        if (!data_.connection.isOpen())
            data_.connection.open();
        // The new USPD's name is derived from the file's path. Warnings list bytes the import
        // could not keep.
        warnings = importImage(data_, bytes, importedUspdName(path)).warnings;
    });
    if (!imported)
        return;
    // The imported USPD is shown before the warning, so the user sees the result behind the
    // message.
    openChosenUspd();
    // Bytes that the new USPD cannot hold and that its next compilation writes as the
    // program always does.
    if (!warnings.isEmpty()) {
        platform_.messages.warning(
            QStringLiteral(
                "В файле есть байты, которых программа в образ не записывает. В новом УСПД их нет: "
                "при записи в УСПД на их месте будет то, что записывает программа.\n") +
                warnings.join(u'\n'),
            texts::kAttention);
    }
}

void MainWindow::chooseUspd(const QString& caption) {
    // A negative count means the dialog was closed without OK; zero means no USPD is left to show.
    const int count = openUspdDialog->choose(caption);
    if (count < 0)
        return;  // closed without "OK"
    // No USPD: back to the start panel with the editors hidden.
    if (count == 0) {
        showUspdLayout(false);
        return;
    }
    openChosenUspd();
}

void MainWindow::openChosenUspd() {
    // The layout is shown and the menus are enabled even when opening the datasets fails inside
    // guarded.
    showUspdLayout(true);
    guarded(platform_.messages, [this] {
        if (!data_.connection.isOpen())
            data_.connection.open();
        data_.openDatasets();
    });
    addMenu->setEnabled(true);
    addMenu->menuAction()->setEnabled(true);
    settingsMenu->setEnabled(true);
    settingsMenu->menuAction()->setEnabled(true);
    checkAction->setEnabled(true);
    saveAction->setEnabled(true);
    // Upload stays disabled while an earlier upload runs; runningChanged enables it when that
    // ends.
    uploadAction->setEnabled(!upload->running());
    exportAction->setEnabled(true);
    reportAction->setEnabled(true);
    Dataset& uspd = data_.tblUSPD;
    // Title example: the caption, then " - ", the USPD's name, " - " and its enterprise.
    setWindowTitle(kCaption + QStringLiteral(" - ") + uspd.fieldByName(u"uspd_name").asString() +
                   QStringLiteral(" - ") + uspd.fieldByName(u"enterprise").asString());
    guarded(platform_.messages, [this] { data_.refreshModuleLists(); });
    tree->setFocus();
}

void MainWindow::saveClick() {
    // Save acts only on the selected node's editor.
    const std::optional<TreeNode> selected = selectedNode();
    if (!selected || !editor(*selected))
        return;
    // The archive settings have no dataset in nodeDefs; their frame stores them itself.
    if (*selected == TreeNode::Archives) {
        archiveFrame->save();
        return;
    }
    const NodeDef& def = nodeDefs()[index(*selected)];
    // Nodes without a posted dataset, such as Callback and AnalogOutputs, have nothing for Save to
    // post.
    Dataset* dataset = def.posted ? def.posted(data_) : nullptr;
    if (!dataset)
        return;
    // A list without rows has nothing to store: putting it into editing would add an empty row.
    if (qobject_cast<ListFrame*>(editor(*selected)) && dataset->isOpen() && dataset->isEmpty())
        return;
    guarded(platform_.messages, [&] {
        // What the bound edits hold goes into the row before it is posted.
        for (DBEdit* edit : editor(*selected)->findChildren<DBEdit*>()) {
            // A value the store refuses stops the save before edit and post.
            if (!edit->commit())
                return;
        }
        // edit() then post() stores the row even when the dataset was not in editing.
        dataset->edit();
        dataset->post();
    });
}

void MainWindow::uploadClick() {
    // nullopt means the check itself failed, false that it found errors, true that it found none.
    // The first two both lead to a question; nullopt picks the unchecked wording.
    const std::optional<bool> clean = checkConfiguration(false);
    if (clean != true) {
        const QString& question = clean ? kAskWriteWithErrors : kAskWriteUnchecked;
        if (!platform_.messages.question(question, texts::kConfirm, QuestionIcon::Warning))
            return;
    }
    upload->start();
}

void MainWindow::exportClick() {
    // The export renumbers the channels from the store: what the editors hold goes there
    // first. A value the store refuses keeps its row in editing and the export waits.
    if (!storeEdits())
        return;
    // The window goes back to its connection page by itself when it closes.
    exportWindow->exec();
}

void MainWindow::reportClick() {
    static const QString caption = QStringLiteral("Отчёт о конфигурации");
    const QString path = chooseReportFile();
    if (path.isEmpty())
        return;
    // A path whose format is not known stops the report with an error before anything is built.
    const std::optional<ReportFormat> format = reportFormatFor(path);
    if (!format) {
        platform_.messages.error(
            QStringLiteral(
                "Формат файла «%1» не известен: отчёт пишется в файлы .odt, .pdf и .html")
                .arg(QDir::toNativeSeparators(path)),
            caption);
        return;
    }
    ConfigurationReport report;
    // The report is built with the link's PakLen, as the check is; a failure ends the command.
    if (!guarded(platform_.messages, [&] { report = configurationReport(data_, link_.PakLen); }))
        return;
    ReportProgressWindow progress(this);
    const ReportWriteResult result =
        writeReport(report, *format, path, [&](const QString& stage, qint64 done, qint64 total) {
            return progress.advance(stage, done, total);
        });
    // Failure and success are reported independently: an error message can appear and the written
    // file can still be opened.
    if (!result.failure.isEmpty())
        platform_.messages.error(result.failure, caption);
    if (result.written())
        openReport(QUrl::fromLocalFile(path));
}

void MainWindow::checkClick() {
    checkConfiguration(true);
}

std::optional<bool> MainWindow::checkConfiguration(bool sayClean) {
    QList<Finding> findings;
    // When the check itself fails, the old findings stay as they were.
    if (!guarded(platform_.messages,
                 [&] { findings = orvet::checkConfiguration(data_, link_.PakLen); }))
        return std::nullopt;
    findingsList->clear();
    const QIcon errorIcon = style()->standardIcon(QStyle::SP_MessageBoxCritical);
    const QIcon warningIcon = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    for (const Finding& finding : findings) {
        auto* item = new QListWidgetItem(
            finding.severity == Finding::Severity::Error ? errorIcon : warningIcon, finding.text(),
            findingsList);
        item->setToolTip(finding.text());
        // Table, key field and key go into three user roles that findingActivated reads back to
        // find the row.
        item->setData(Qt::UserRole, finding.table);
        item->setData(Qt::UserRole + 1, finding.keyField);
        item->setData(Qt::UserRole + 2, finding.key);
    }
    // Without findings the frame log, if shown, stays.
    if (!findings.isEmpty())
        showInPlace(findingsList);
    else if (!frameLogAction->isChecked())
        showInPlace(nullptr);
    if (findings.isEmpty() && sayClean) {
        platform_.messages.information(kNoFindings, QStringLiteral("Проверка конфигурации"));
    }
    // Only errors make the result false; findings that are all warnings count as clean for the
    // upload.
    return !hasErrors(findings);
}

void MainWindow::findingActivated(QListWidgetItem* item) {
    // Maps a finding's table to the tree node whose editor shows it. Both CallbackPhone and
    // Headline lead to Callback, and an unlisted table selects UspdParameters.
    static const std::pair<const char*, TreeNode> places[] = {
        {"SpecInterFace", TreeNode::Interfaces},
        {"SpecDevice", TreeNode::Modules},
        {"SpecAChannel", TreeNode::AnalogInputs},
        {"SpecNIChannel", TreeNode::CountingInputs},
        {"SpecKBHA", TreeNode::Kbha},
        {"SpecEmDChannel", TreeNode::DiscreteInputs},
        {"SpecDChannel", TreeNode::ModuleDiscreteInputs},
        {"SpecEmDOChannel", TreeNode::DiscreteOutputs},
        {"SpecDOChannel", TreeNode::ModuleDiscreteOutputs},
        {"CallbackPhone", TreeNode::Callback},
        {"Headline", TreeNode::Callback},
    };
    const QString table = item->data(Qt::UserRole).toString();
    TreeNode node = TreeNode::UspdParameters;
    // The names are distinct, so at most one entry matches.
    for (const auto& [name, place] : places) {
        if (table == QLatin1String(name))
            node = place;
    }
    selectNode(node);
    const QString keyField = item->data(Qt::UserRole + 1).toString();
    // The dataset's name is the table's with a "tbl" prefix: "SpecKBHA" gives "tblSpecKBHA". A
    // finding without a key field only selects the node.
    Dataset* dataset = data_.dataset(QStringLiteral("tbl") + table);
    if (!dataset || keyField.isEmpty())
        return;
    // A row deleted since the check is simply not found.
    guarded(platform_.messages, [&] { dataset->locate(keyField, item->data(Qt::UserRole + 2)); });
}

void MainWindow::frameLogToggled(bool checked) {
    // Unchecking the item hides the whole place, findings included.
    showInPlace(checked ? frameLogView : nullptr);
}

// nullptr hides the place, findingsList shows the findings and frameLogView shows the log.
void MainWindow::showInPlace(QWidget* list) {
    // The findings are the place's own list: it shows whenever the log does not.
    findingsList->setVisible(list != frameLogView);
    frameLogView->setVisible(list == frameLogView);
    // The menu check follows the place, so callers other than the menu item keep it in step.
    frameLogAction->setChecked(list == frameLogView);
    workSplitter->setVisible(list != nullptr);
}

bool MainWindow::settleEdits() {
    // Every bound edit in the window, across all editors, not only the visible one.
    const QList<DBEdit*> edits = findChildren<DBEdit*>();
    std::vector<Dataset*> editing;
    for (Dataset* dataset : data_.connection.datasets()) {
        if (dataset->state() == Dataset::State::Edit || dataset->state() == Dataset::State::Insert)
            editing.push_back(dataset);
    }
    // Text typed into an edit and not yet committed also counts as an unsaved change.
    const bool typed = std::any_of(edits.begin(), edits.end(),
                                   [](const DBEdit* edit) { return edit->holdsUnstoredText(); });
    if (editing.empty() && !typed)
        return true;
    switch (platform_.messages.questionWithCancel(QStringLiteral("Сохранить изменения?"),
                                                  texts::kConfirm)) {
        case Answer::Cancel:
            return false;
        case Answer::No:
            // Cancels every dataset in editing. Text typed into the edits is not committed.
            for (Dataset* dataset : editing)
                guarded(platform_.messages, [dataset] { dataset->cancel(); });
            return true;
        case Answer::Yes:
            break;
    }
    // Yes stores everything; a refused value returns false and the caller stays put.
    return storeEdits();
}

bool MainWindow::storeEdits() {
    // Any edit that cannot commit its text stops the store before anything is posted.
    for (DBEdit* edit : findChildren<DBEdit*>()) {
        if (!edit->commit())
            return false;
    }
    // Committing the edits may have put further rows into editing.
    for (Dataset* dataset : data_.connection.datasets()) {
        if (dataset->state() != Dataset::State::Edit && dataset->state() != Dataset::State::Insert)
            continue;
        // The first post that fails ends the store with false; datasets after it stay in editing.
        if (!guarded(platform_.messages, [dataset] { dataset->post(); }))
            return false;
    }
    return true;
}

int MainWindow::workAreaRoom() const {
    // Height left for the editors: the window's height less the menu bar and whichever of the
    // findings list and frame log show.
    int room = height() - menuBar()->height();
    if (findingsList->isVisible())
        room -= findingsList->height();
    if (frameLogView->isVisible())
        room -= frameLogView->height();
    return room;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Unsaved changes come first: Cancel, or a refused value, keeps the window open.
    if (!settleEdits()) {
        event->ignore();
        return;
    }
    // The user is asked only while an upload runs; declining keeps the window open.
    if (upload->running() &&
        !platform_.messages.question(kAskStopUpload, texts::kConfirm, QuestionIcon::Warning)) {
        event->ignore();
        return;
    }
    // stop() is called on every close that goes ahead, whether or not an upload runs.
    upload->stop();
    QMainWindow::closeEvent(event);
}

void MainWindow::FormShow() {
    // The link settings come from the platform's stored settings; the upload and the check both
    // read link_.
    link_ = LinkSettings::load(platform_.settings);
}

}  // namespace orvet
