/*
 * Builds the three USPD settings frames (archives, on-board modules, callback), each a titled
 * panel of controls bound to ConfigStore datasets. In the archives frame, editing an interval or
 * record count refreshes that archive's depth label. When the focus leaves the archives panel for
 * another control of the same window, the short archive is stored with its record count rounded;
 * save() does the same for whichever archive's edit holds the focus, then posts the headline.
 * Module and callback switches post the headline row as soon as they are clicked. The callback
 * frame adds and removes rows of tblCallbackPhone from a read-only table view.
 */
#include "editing/ui/uspd_settings_frames.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "core/texts.h"
#include "core/ui/guarded.h"
#include "editing/archive_settings.h"
#include "editing/ui/list_frame.h"
#include "image/image_records.h"
#include "image/image_values.h"
#include "store/config_store.h"
#include "store/store_error.h"
#include "store/ui/dataset_table_model.h"
#include "store/ui/field_controls.h"

namespace orvet {
namespace {

// Captions shared by the main and the short archive groups.
const QString kMinutes = QStringLiteral("продолжительность, мин");
const QString kRecords = QStringLiteral("число архивных записей");

// The buddy lets the label's mnemonic move the focus to the control; only a DBEdit also receives
// the text through setCaption, other controls get just the label.
QLabel* captionFor(const QString& text, QWidget* control) {
    auto* label = new QLabel(text);
    label->setBuddy(control);
    if (auto* edit = qobject_cast<DBEdit*>(control))
        edit->setCaption(text);
    return label;
}

// A frame's titled panel filling the frame; its parts go into the returned layout.
QVBoxLayout* titledPanel(QWidget* frame, const QString& title) {
    // The outer layout has zero margins, so the group box fills the frame; the returned layout
    // belongs to the group box, not to the frame.
    auto* panel = new QGroupBox(title);
    auto* outer = new QVBoxLayout(frame);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel);
    return new QVBoxLayout(panel);
}

// Stores a check box's click at once: its field was set by the click, the row is posted.
void postOnClick(DBCheckBox* box, Dataset& dataset, MessageBoxes& messages) {
    // The lambda holds dataset and messages by reference, so both must outlive the box; the box as
    // context object drops the connection when the box is destroyed.
    QObject::connect(box, &QCheckBox::clicked, box, [&dataset, &messages] {
        const Dataset::State state = dataset.state();
        // The post runs only in Edit or Insert; in any other state the click left nothing pending,
        // so nothing is posted.
        if (state == Dataset::State::Edit || state == Dataset::State::Insert)
            guarded(messages, [&dataset] { dataset.post(); });
    });
}

}  // namespace

// ---------------------------------------------------------------- archives

ArchiveSettingsFrame::ArchiveSettingsFrame(Platform& platform, ConfigStore& configStore,
                                           QWidget* parent)
    : QWidget(parent), archivesPanel(new QWidget), platform_(platform), data_(configStore) {
    setObjectName(QStringLiteral("ArchiveCFG"));
    MessageBoxes& messages = platform.messages;
    // Creates a DBEdit bound to `field` of the given dataset; `messages` is captured by reference
    // and used only while the constructor runs.
    const auto edit = [&](const char* name, Dataset& dataset, const char* field) {
        auto* result = new DBEdit(dataset, QString::fromLatin1(field), messages);
        result->setObjectName(QString::fromLatin1(name));
        return result;
    };
    // Every switch made here is bound to tblHeadline, while the values it governs live in the
    // archive datasets.
    const auto check = [&](const char* name, const QString& caption, const char* field) {
        auto* result =
            new DBCheckBox(caption, configStore.tblHeadline, QString::fromLatin1(field), messages);
        result->setObjectName(QString::fromLatin1(name));
        return result;
    };
    // need_main_int is a headline field, but main_time_min and main_records belong to
    // tblMainArchive, so the switch and its values are posted separately.
    mainArchiveBox = check("dbc_main_int", QStringLiteral("Основной интервал"), "need_main_int");
    mainIntervalEdit = edit("DBEdit1", configStore.tblMainArchive, "main_time_min");
    mainRecordsEdit = edit("DBEdit2", configStore.tblMainArchive, "main_records");
    mainDepthLabel = new QLabel;
    mainDepthLabel->setObjectName(QStringLiteral("Label9"));
    shortArchiveBox = check("DBCheckBox1", QStringLiteral("Короткий интервал"), "need_short_int");
    shortIntervalEdit = edit("DBEdit3", configStore.tblShortArchive, "short_time_min");
    shortRecordsEdit = edit("DBEdit4", configStore.tblShortArchive, "short_records");
    shortDepthLabel = new QLabel;
    shortDepthLabel->setObjectName(QStringLiteral("Label8"));
    // The event depth edits are plain QLineEdits bound to no dataset.
    inputEventsEdit = new QLineEdit;
    inputEventsEdit->setObjectName(QStringLiteral("DBEdit5"));
    outputEventsEdit = new QLineEdit;
    outputEventsEdit->setObjectName(QStringLiteral("DBEdit6"));

    auto* events =
        new QGroupBox(QStringLiteral("Глубина хранения архивов событий (событий на канал)"));
    auto* eventGrid = new QGridLayout(events);
    eventGrid->addWidget(new QLabel(QStringLiteral("дискретных входов")), 0, 0);
    eventGrid->addWidget(inputEventsEdit, 0, 1);
    eventGrid->addWidget(new QLabel(QStringLiteral("дискретных выходов")), 1, 0);
    eventGrid->addWidget(outputEventsEdit, 1, 1);
    eventGrid->setColumnStretch(2, 1);
    // No event archive depth is stored: the group shows what the device has, not a setting.
    events->setEnabled(false);

    // archivesPanel holds both archive groups and the event group, so that focusMoved can tell
    // when the focus leaves all of them.
    auto* inner = new QVBoxLayout(archivesPanel);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(
        archiveGroup(mainArchiveBox, mainIntervalEdit, mainRecordsEdit, mainDepthLabel));
    inner->addWidget(
        archiveGroup(shortArchiveBox, shortIntervalEdit, shortRecordsEdit, shortDepthLabel));
    inner->addWidget(events);
    inner->addStretch();
    titledPanel(this, QStringLiteral("Архивы"))->addWidget(archivesPanel);

    // For each archive, a change to either its minutes or its records text recomputes its depth;
    // the init-captures copy the pointers into each lambda. The direct call shows the depth of the
    // values already loaded.
    for (auto [minutes, records, depth] :
         {std::tuple{mainIntervalEdit, mainRecordsEdit, mainDepthLabel},
          std::tuple{shortIntervalEdit, shortRecordsEdit, shortDepthLabel}}) {
        for (DBEdit* changed : {minutes, records}) {
            connect(changed, &QLineEdit::textChanged, this,
                    [this, minutes = minutes, records = records, depth = depth] {
                        showDepth(minutes, records, depth);
                    });
        }
        showDepth(minutes, records, depth);
    }
    // focusChanged fires for every focus change in the application; focusMoved keeps only those
    // that matter here.
    connect(qApp, &QApplication::focusChanged, this, &ArchiveSettingsFrame::focusMoved);
}

// Row 0 holds the switch across two columns, rows 1 and 2 hold caption and edit, and the depth
// label spans both rows in column 2. The stretch in column 3 keeps everything left-aligned.
QGroupBox* ArchiveSettingsFrame::archiveGroup(DBCheckBox* box, DBEdit* minutes, DBEdit* records,
                                              QLabel* depth) {
    auto* group = new QGroupBox;
    auto* grid = new QGridLayout(group);
    grid->addWidget(box, 0, 0, 1, 2);
    grid->addWidget(captionFor(kMinutes, minutes), 1, 0);
    grid->addWidget(minutes, 1, 1);
    grid->addWidget(captionFor(kRecords, records), 2, 0);
    grid->addWidget(records, 2, 1);
    grid->addWidget(depth, 1, 2, 2, 1);
    grid->setColumnStretch(3, 1);
    return group;
}

// archiveDepth turns the two edit texts into the label text; an empty result hides the label, and
// a StoreError shows a message and leaves the label as it was.
void ArchiveSettingsFrame::showDepth(DBEdit* minutes, DBEdit* records, QLabel* depth) {
    QString text;
    try {
        text = archiveDepth(minutes->text(), records->text());
    } catch (const StoreError& error) {
        // The label keeps what it showed.
        platform_.messages.error(error.message(), texts::kError);
        return;
    }
    depth->setText(text);
    depth->setVisible(!text.isEmpty());
}

// Nothing is stored unless the focus came from inside the panel, the new widget is not null, it
// lies outside the panel, and it is in the same window. A move to a widget of another window, or
// to none, stores nothing.
void ArchiveSettingsFrame::focusMoved(QWidget* from, QWidget* to) {
    // Only a move to another control of the window leaves the archives.
    if (!containsWidget(archivesPanel, from) || !to || containsWidget(archivesPanel, to) ||
        to->window() != window())
        return;
    // Only the short archive is stored here; the main archive is stored only through save().
    storeRounded(data_.tblShortArchive, shortIntervalEdit, shortRecordsEdit, u"short_records");
}

// Returns false without touching the dataset when it is closed or empty, or when either edit's
// commit returns false; otherwise returns guarded's result.
bool ArchiveSettingsFrame::storeRounded(Dataset& archive, DBEdit* minutes, DBEdit* records,
                                        QStringView recordsField) {
    if (!archive.isOpen() || archive.isEmpty() || !minutes->commit() || !records->commit())
        return false;
    return guarded(platform_.messages, [&] {
        // The first edit/post stores the typed values, so the record count read next is the
        // committed one; the second edit/post writes the rounded count back.
        archive.edit();
        archive.post();
        const qint64 rounded = roundedRecords(archive.fieldByName(recordsField).asInteger());
        archive.edit();
        archive.fieldByName(recordsField).setAsInteger(rounded);
        archive.post();
    });
}

void ArchiveSettingsFrame::save() {
    // The focus is read once, before any posting, and both archives are compared against it.
    const QWidget* focused = QApplication::focusWidget();
    const auto store = [&](Dataset& archive, DBEdit* minutes, DBEdit* records,
                           QStringView recordsField) {
        // Only the archive whose interval or record-count edit has the focus is stored; with the
        // focus anywhere else, save does nothing.
        if (focused != minutes && focused != records)
            return;
        // The headline is posted only when the archive was stored, so the switches go in after
        // their archive's values.
        if (storeRounded(archive, minutes, records, recordsField)) {
            guarded(platform_.messages, [this] {
                data_.tblHeadline.edit();
                data_.tblHeadline.post();
            });
        }
    };
    // The focus is a single widget, so at most one of these two calls stores anything.
    store(data_.tblShortArchive, shortIntervalEdit, shortRecordsEdit, u"short_records");
    store(data_.tblMainArchive, mainIntervalEdit, mainRecordsEdit, u"main_records");
}

// ---------------------------------------------------------------- on-board modules

OnboardModulesFrame::OnboardModulesFrame(Platform& platform, ConfigStore& configStore,
                                         QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("Embdev"));
    MessageBoxes& messages = platform.messages;
    Dataset& headline = configStore.tblHeadline;
    ledIndicatorBox = new DBCheckBox(QStringLiteral("Установлен"), headline,
                                     QStringLiteral("led_enable"), messages);
    ledIndicatorBox->setObjectName(QStringLiteral("dbc_ledind"));
    onboardChannelsBox = new DBCheckBox(QStringLiteral("Использовать"), headline,
                                        QStringLiteral("intchan_enable"), messages);
    onboardChannelsBox->setObjectName(QStringLiteral("dbc_intchan"));
    QVBoxLayout* panel = titledPanel(this, QStringLiteral("Настройка встроенных модулей"));
    // The expansion module group has no box: it shows an empty titled group, and nothing is
    // connected for it.
    const std::pair<const char*, DBCheckBox*> groups[] = {
        {"Светодиодный индикатор", ledIndicatorBox},
        {"Встроенные каналы", onboardChannelsBox},
        {"Модуль расширения", nullptr},
    };
    for (const auto& [title, box] : groups) {
        auto* group = new QGroupBox(QString::fromUtf8(title));
        auto* row = new QHBoxLayout(group);
        if (box) {
            row->addWidget(box);
            postOnClick(box, headline, messages);
        }
        row->addStretch();
        // The fixed minimum height keeps the empty group as tall as the two groups that hold a
        // check box.
        group->setMinimumHeight(48);
        panel->addWidget(group);
    }
    panel->addStretch();
}

// ---------------------------------------------------------------- callback

CallbackFrame::CallbackFrame(Platform& platform, ConfigStore& configStore, QWidget* parent)
    : QWidget(parent),
      phoneEdit(new QLineEdit),
      addPhoneButton(new QPushButton(QStringLiteral("Добавить"))),
      deletePhoneButton(new QPushButton(QStringLiteral("Удалить"))),
      phoneList(new QTableView),
      note(new QLabel(QStringLiteral(
          "ВНИМАНИЕ! Функция обратного вызова применима только для интерфейса типа AT-Modem "
          "на COM1"))),
      platform_(platform),
      phones_(configStore.tblCallbackPhone) {
    setObjectName(QStringLiteral("SetCallback"));
    MessageBoxes& messages = platform.messages;
    callbackBox = new DBCheckBox(QStringLiteral("Использовать обратный вызов"),
                                 configStore.tblHeadline, QStringLiteral("callback"), messages);
    callbackBox->setObjectName(QStringLiteral("DBCheckBox1"));
    postOnClick(callbackBox, configStore.tblHeadline, messages);
    phoneEdit->setObjectName(QStringLiteral("edPhoneNum"));
    // setMaxLength counts Qt characters; addPhoneClick also checks deviceTextLength, because the
    // number's length on the device can differ from that count.
    phoneEdit->setMaxLength(PhoneRec::phonenumMax);
    addPhoneButton->setObjectName(QStringLiteral("btnPhoneAdd"));
    deletePhoneButton->setObjectName(QStringLiteral("btnPhoneDel"));
    phoneList->setObjectName(QStringLiteral("DBGrid1"));
    // The model shows only phonenum; the view below is read-only, selects whole rows and allows
    // one selection at a time.
    bindGrid(phoneList,
             new DatasetTableModel(phones_, {{QStringLiteral("phonenum"), QString(), 0, true}},
                                   messages, this));
    phoneList->horizontalHeader()->hide();
    phoneList->verticalHeader()->hide();
    phoneList->horizontalHeader()->setStretchLastSection(true);
    phoneList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    phoneList->setSelectionBehavior(QAbstractItemView::SelectRows);
    phoneList->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the table instead of moving between cells.
    phoneList->setTabKeyNavigation(false);
    keepSelectionVisible(phoneList);
    connect(addPhoneButton, &QPushButton::clicked, this, &CallbackFrame::addPhoneClick);
    connect(deletePhoneButton, &QPushButton::clicked, this, &CallbackFrame::deletePhoneClick);
    // Pressing Enter in the number edit adds the number just as the button does.
    connect(phoneEdit, &QLineEdit::returnPressed, this, &CallbackFrame::addPhoneClick);

    auto* group = new QGroupBox(QStringLiteral("Телефоны обратного вызова"));
    auto* grid = new QGridLayout(group);
    grid->addWidget(captionFor(QStringLiteral("Телефон:"), phoneEdit), 0, 0);
    grid->addWidget(phoneEdit, 0, 1);
    grid->addWidget(addPhoneButton, 0, 2);
    grid->addWidget(deletePhoneButton, 0, 3);
    grid->addWidget(phoneList, 1, 1, 1, 3);
    grid->setColumnStretch(4, 1);
    phoneList->setMaximumWidth(360);

    note->setObjectName(QStringLiteral("Label2"));
    note->setWordWrap(true);
    note->setStyleSheet(
        QStringLiteral("QLabel { color: #c00000; background: #fff4f0; "
                       "border: 1px solid #f0c8c0; border-radius: 8px; "
                       "padding: 8px; }"));
    QVBoxLayout* panel = titledPanel(this, QStringLiteral("Настройка обратного вызова"));
    panel->addWidget(callbackBox);
    panel->addWidget(group, 1);
    panel->addWidget(note);
}

void CallbackFrame::addPhoneClick() {
    // The number is trimmed first, so text made only of spaces is refused as empty.
    const QString number = phoneEdit->text().trimmed();
    if (number.isEmpty()) {
        platform_.messages.error(QStringLiteral("Не указан номер телефона."), texts::kError);
        return;
    }
    // The length is checked in device terms against PhoneRec::phonenumMax before anything is
    // appended.
    if (deviceTextLength(number) > PhoneRec::phonenumMax) {
        platform_.messages.error(
            QStringLiteral("Номер «%1» длиннее %2 символов и не помещается в конфигурацию УСПД.")
                .arg(number)
                .arg(PhoneRec::phonenumMax),
            texts::kError);
        return;
    }
    // Append, set and post run together under guarded; the edit's text is kept after adding.
    guarded(platform_.messages, [&] {
        phones_.append();
        phones_.fieldByName(u"phonenum").setAsString(number);
        phones_.post();
    });
}

// On a closed or empty dataset this returns without a message; otherwise it removes phones_'s
// current row.
void CallbackFrame::deletePhoneClick() {
    if (!phones_.isOpen() || phones_.isEmpty())
        return;
    guarded(platform_.messages, [this] { phones_.remove(); });
}

}  // namespace orvet
