#pragma once

#include "editing/ui/channel_frame.h"

class QGroupBox;
class QLabel;

namespace orvet {

class DBCheckBox;
class DBEdit;
class DBLookupComboBox;
class DBRadioGroup;
struct ChannelKind;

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
