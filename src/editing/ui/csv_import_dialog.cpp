/*
 * Builds the import preview and keeps its summary in step with the chosen mode. The constructor
 * lays out the file caption, three mode buttons registered in a button group under their
 * CsvImportMode values, a summary label, a read-only list of refused lines and the buttons. It
 * calls showPlan once for the initial Update choice, and again whenever another button becomes
 * checked. showPlan runs the planner for mode() and stores the result in plan_. From that result,
 * or from a caught StoreError, it fills the summary and the list and enables or disables the
 * import button.
 */
#include "editing/ui/csv_import_dialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "store/store_error.h"

namespace orvet {

CsvImportDialog::CsvImportDialog(const QString& fileName, const QString& group, Planner plan,
                                 QWidget* parent)
    : QDialog(parent), planner_(std::move(plan)), modes_(new QButtonGroup(this)) {
    setObjectName(QStringLiteral("CsvImportDialog"));
    setWindowTitle(QStringLiteral("Импорт из CSV"));

    auto* file = new QLabel(QStringLiteral("Файл: %1\nГруппа каналов: %2")
                                .arg(QDir::toNativeSeparators(fileName), group));
    file->setTextInteractionFlags(Qt::TextSelectableByMouse);
    file->setWordWrap(true);

    auto* choices = new QGroupBox(QStringLiteral("Каналы группы"));
    updateChoice = new QRadioButton(
        QStringLiteral("&Обновить каналы с номерами из файла, остальные строки добавить"));
    appendChoice = new QRadioButton(QStringLiteral("&Добавить все строки как новые каналы"));
    replaceChoice =
        new QRadioButton(QStringLiteral("&Заменить: удалить все каналы группы и добавить строки"));
    // The button ids are the CsvImportMode values, so mode() can cast checkedId() straight back to
    // the enum.
    modes_->addButton(updateChoice, int(CsvImportMode::Update));
    modes_->addButton(appendChoice, int(CsvImportMode::Append));
    modes_->addButton(replaceChoice, int(CsvImportMode::Replace));
    // Checked before the idToggled connection exists, so no plan is built here; the explicit
    // showPlan call below builds the first one.
    updateChoice->setChecked(true);
    auto* choiceLayout = new QVBoxLayout(choices);
    for (QRadioButton* choice : {updateChoice, appendChoice, replaceChoice})
        choiceLayout->addWidget(choice);

    summary = new QLabel;
    summary->setObjectName(QStringLiteral("summary"));
    summary->setWordWrap(true);
    summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    refusals = new QPlainTextEdit;
    refusals->setObjectName(QStringLiteral("refusals"));
    refusals->setReadOnly(true);
    refusals->setLineWrapMode(QPlainTextEdit::NoWrap);
    refusals->setTabChangesFocus(true);

    auto* buttons = new QDialogButtonBox;
    importButton =
        buttons->addButton(QStringLiteral("&Импортировать"), QDialogButtonBox::AcceptRole);
    cancelButton = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    // Enter never writes: the import is a click or Alt+И away.
    importButton->setAutoDefault(false);
    cancelButton->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(file);
    layout->addWidget(choices);
    layout->addWidget(summary);
    layout->addWidget(refusals, 1);
    // Takes the room of a hidden list, so that the rest keeps together at the top.
    layout->addStretch();
    layout->addWidget(buttons);
    // The width is the choices' own: none of their texts is ever cut.
    setMinimumHeight(360);
    resize(640, 440);

    // idToggled fires for the button turned off as well as the one turned on. Acting only on
    // `checked` gives one planner call per switch: Update to Append sends two signals and plans
    // once.
    connect(modes_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            showPlan();
    });
    showPlan();
    cancelButton->setFocus();
}

CsvImportMode CsvImportDialog::mode() const {
    // Always one of the three ids, because a QButtonGroup is exclusive by default and Update is
    // checked in the constructor.
    return CsvImportMode(modes_->checkedId());
}

void CsvImportDialog::showPlan() {
    QString failure;
    try {
        plan_ = planner_(mode());
    } catch (const StoreError& error) {
        // A planner failure leaves an empty plan, so plan() reports zero counts rather than the
        // plan of an earlier mode.
        plan_ = CsvImportPlan();
        failure = error.message();
    }
    // A failure and refused lines both show the list and block the import. For example, a plan
    // with 2 refusals shows the counts plus the refusal note, lists the two lines and disables
    // "Импортировать".
    const bool refused = !failure.isEmpty() || !plan_.refusals.isEmpty();
    if (!failure.isEmpty()) {
        summary->setText(QStringLiteral("Файл не может быть импортирован:"));
        refusals->setPlainText(failure);
    } else {
        QString text = QStringLiteral(
                           "Файл прочитан в кодировке %1.\nБудет обновлено каналов: "
                           "%2, добавлено: %3, удалено: %4.")
                           .arg(plan_.encoding)
                           .arg(plan_.updated)
                           .arg(plan_.added)
                           .arg(plan_.deleted);
        if (!plan_.refusals.isEmpty()) {
            text += QStringLiteral(
                        "\nСтрок с ошибками: %1. Пока они есть, ничего не будет "
                        "записано: исправьте файл и импортируйте его снова.")
                        .arg(plan_.refusals.size());
        }
        summary->setText(text);
        refusals->setPlainText(plan_.refusals.join(u'\n'));
    }
    refusals->setVisible(refused);
    importButton->setEnabled(!refused);
}

}  // namespace orvet
