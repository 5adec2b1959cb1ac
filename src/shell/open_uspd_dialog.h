#pragma once

#include <QDialog>

#include "core/platform.h"

class QAction;
class QMenu;
class QPushButton;
class QTableView;

namespace orvet {

class DatasetTableModel;
class ConfigStore;

// The USPD selection dialog: the list of USPDs in the store, edited in place, with add and
// delete; "OK" makes the row under the cursor the current USPD (the main window then opens
// it). The same dialog serves "Создать" and "Открыть"; only the caption differs.
class OpenUspdDialog : public QDialog {
    Q_OBJECT
public:
    OpenUspdDialog(Platform& platform, ConfigStore& configStore, QWidget* parent = nullptr);
    ~OpenUspdDialog() override;

    // Opens the store's connection and tblUSPD if needed, sets the caption and shows the
    // dialog modally. Returns the number of USPDs when closed by "OK", -1 otherwise.
    int choose(const QString& caption);

    QTableView* uspdList;
    QPushButton* okButton;
    QMenu* contextMenu;
    QAction* addItem;
    QAction* deleteItem;
    QAction* cloneItem;

    void addClick();
    void deleteClick();
    // "Клонировать УСПД": a copy of the chosen USPD with all its rows, chosen in its place.
    void cloneClick();
    void okClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUpGrid();
    void watchGridFocus();
    void buildPopupMenu();
    void buildLayout();
    // Focus leaves the grid: the row under the cursor is stored.
    void storeTypedUspd();

    Platform& platform_;
    ConfigStore& data_;
    DatasetTableModel* model_;
    int chosenCount_ = -1;
    QMetaObject::Connection focusWatch_;
};

}  // namespace orvet
