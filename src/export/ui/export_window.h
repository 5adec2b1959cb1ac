#pragma once

#include <QDialog>

#include "core/platform.h"
#include "export/dispatch_database.h"
#include "store/ui/dataset_table_model.h"

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace orvet {

class ConnectionStringDialog;
class ConfigStore;

// The connection page: the connection string, the dispatch database's USPDs to choose the
// target from, and the buttons that connect and go on to the preview.
class ExportConnectionPage : public QWidget {
    Q_OBJECT
public:
    explicit ExportConnectionPage(QWidget* parent = nullptr);

    QGroupBox* connectionBox;
    QLineEdit* connectionEdit;
    QPushButton* buildButton;
    QGroupBox* targetBox;
    QTableView* targetList;
    QPushButton* connectButton;
    QPushButton* cancelButton;
    QPushButton* nextButton;
};

// The preview page: the planned changes in ChPreview, edited in place, and the buttons that
// apply them, go back or call the export off.
class ExportPreviewPage : public QWidget {
    Q_OBJECT
public:
    explicit ExportPreviewPage(QWidget* parent = nullptr);

    // Puts the wait panel with `text` over the grid and paints it at once; an empty text
    // removes it.
    void showWaitPanel(const QString& text);

    QTableView* previewList;
    QLabel* waitPanel;  // the wait panel
    QPushButton* applyButton;
    QPushButton* backButton;
    QPushButton* cancelButton;
    QAction* deleteRowAction;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeWaitPanel();
};

// "Экспорт каналов в базу данных": the export of the current USPD's channels into the
// dispatch database, shown modally. It keeps the dispatch database's connection for the
// whole session; each closing puts it back on its connection page.
class ExportWindow : public QDialog {
    Q_OBJECT
public:
    static inline const QString kCaption = QStringLiteral("Экспорт каналов в базу данных");
    static inline const QString kBuilding = QStringLiteral("Пожалуйста подождите...");
    static inline const QString kApplying = QStringLiteral("Идет экспорт. Подождите...");
    static inline const QString kDone = QStringLiteral("Экспорт в БД (ADO) завершен");
    static inline const QString kNoTarget = QStringLiteral(
        "В базе данных диспетчеризации нет УСПД, к которому можно приписать каналы.");
    static inline const QString kAskDeleteRow = QStringLiteral("Удалить запись?");

    ExportWindow(Platform& platform, ConfigStore& configStore, QWidget* parent = nullptr);
    ~ExportWindow() override;

    DispatchDatabase& dispatch() { return dispatch_; }

    // Connection page.
    void buildClick();          // "Построить..."
    void connectClick();        // "Соединиться"
    void connectCancelClick();  // "Отмена"
    void nextClick();           // "Дальше >>"
    // Preview page.
    void applyClick();          // "Поехали >>"
    void backClick();           // "<< Назад"
    void previewCancelClick();  // "Отмена"
    void deleteRowClick();

    // Closing the window (its close button, Escape) is the shown page's "Отмена".
    void reject() override;
    void done(int result) override;

    ExportConnectionPage* connectPage;
    ExportPreviewPage* previewPage;
    ConnectionStringDialog* connectionStringDialog;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showConnectionPage();
    void showPreviewPage();
    // The target list shows the columns of USD this database has, titled by their names.
    void showUsdColumns();
    // Stores the preview row being edited in the grid; false when it was refused.
    bool settlePreview();

    Platform& platform_;
    ConfigStore& data_;
    DispatchDatabase dispatch_;
    DatasetTableModel* usdModel_ = nullptr;
    DatasetTableModel* previewModel_;
    int target_ = 0;
};

}  // namespace orvet
