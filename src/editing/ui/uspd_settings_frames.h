#pragma once

#include <QWidget>

#include "core/platform.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace orvet {

class DBCheckBox;
class DBEdit;
class Dataset;
class ConfigStore;

// "Архивы": the short and the main archive of the current USPD, their switches and the depth
// each covers. Leaving the frame stores the short archive with its record count rounded up
// to a multiple of 16; Save does the same for the archive whose edit has the focus.
class ArchiveSettingsFrame : public QWidget {
    Q_OBJECT
public:
    ArchiveSettingsFrame(Platform& platform, ConfigStore& configStore, QWidget* parent = nullptr);

    // The main window's Save on "Архивы": stores and rounds the archive whose interval or
    // record-count edit has the focus, then stores the switches; nothing with the focus
    // elsewhere.
    void save();

    QWidget* archivesPanel;
    DBCheckBox* mainArchiveBox;
    DBEdit* mainIntervalEdit;  // main_time_min
    DBEdit* mainRecordsEdit;   // main_records
    QLabel* mainDepthLabel;    // the main archive's depth
    DBCheckBox* shortArchiveBox;
    DBEdit* shortIntervalEdit;  // short_time_min
    DBEdit* shortRecordsEdit;   // short_records
    QLabel* shortDepthLabel;    // the short archive's depth
    QLineEdit* inputEventsEdit;
    QLineEdit* outputEventsEdit;

private:
    QGroupBox* archiveGroup(DBCheckBox* box, DBEdit* minutes, DBEdit* records, QLabel* depth);
    void showDepth(DBEdit* minutes, DBEdit* records, QLabel* depth);
    void focusMoved(QWidget* from, QWidget* to);
    // Stores the typed values of `archive` and rounds its `recordsField`.
    bool storeRounded(Dataset& archive, DBEdit* minutes, DBEdit* records, QStringView recordsField);

    Platform& platform_;
    ConfigStore& data_;
};

// "Настройка встроенных модулей": the LED indicator and the on-board channels, each stored
// on its click.
class OnboardModulesFrame : public QWidget {
    Q_OBJECT
public:
    OnboardModulesFrame(Platform& platform, ConfigStore& configStore, QWidget* parent = nullptr);

    DBCheckBox* ledIndicatorBox;
    DBCheckBox* onboardChannelsBox;
};

// "Настройка обратного вызова": the callback switch (stored on its click) and the phone
// numbers the USPD calls back.
class CallbackFrame : public QWidget {
    Q_OBJECT
public:
    CallbackFrame(Platform& platform, ConfigStore& configStore, QWidget* parent = nullptr);

    // "Добавить": the typed number as a new phone; an empty one or one longer than the
    // configuration holds is refused with a message.
    void addPhoneClick();
    // "Удалить": the selected phone, at once; nothing on an empty list.
    void deletePhoneClick();

    DBCheckBox* callbackBox;
    QLineEdit* phoneEdit;
    QPushButton* addPhoneButton;
    QPushButton* deletePhoneButton;
    QTableView* phoneList;
    QLabel* note;  // the note on the interface callback needs

private:
    Platform& platform_;
    Dataset& phones_;
};

}  // namespace orvet
