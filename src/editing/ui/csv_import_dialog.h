#pragma once

#include <QDialog>
#include <functional>

#include "editing/channel_csv.h"

class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace orvet {

// "Импорт из CSV": what importing a file will do before anything is written. The user picks
// how the file meets the group's channels (update the channels with the file's numbers and add
// the others, add every line, or replace the group); the dialog shows for that choice how the
// file was read, how many channels are updated, added and deleted, and the refused lines.
// "Импортировать" is there only when no line is refused; "Отмена" is the default button.
class CsvImportDialog : public QDialog {
    Q_OBJECT
public:
    // `plan` reads the file against the store for a mode; a StoreError it throws is shown in
    // place of the counts.
    using Planner = std::function<CsvImportPlan(CsvImportMode)>;

    CsvImportDialog(const QString& fileName, const QString& group, Planner plan,
                    QWidget* parent = nullptr);

    CsvImportMode mode() const;
    // The plan shown for the chosen mode (empty counts when it could not be made).
    const CsvImportPlan& plan() const { return plan_; }

    QRadioButton* updateChoice;
    QRadioButton* appendChoice;
    QRadioButton* replaceChoice;
    QLabel* summary;
    QPlainTextEdit* refusals;
    QPushButton* importButton;
    QPushButton* cancelButton;

private:
    void showPlan();

    Planner planner_;
    QButtonGroup* modes_;
    CsvImportPlan plan_;
};

}  // namespace orvet
