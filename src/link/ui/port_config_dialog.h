#pragma once

#include <QDialog>
#include <functional>
#include <optional>

#include "core/platform.h"
#include "link/link_settings.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;

namespace orvet {

// What a port mapping that names no device stands for (the training USPD of the program, say):
// none for a device path; otherwise why the mapping cannot be used, empty when it can.
using NamedPortProbe = std::function<std::optional<QString>(const QString& mapping)>;

// "Запись в УСПД ORVET-4410": the direct line or the modem with their parameters. "OK"
// stores them in the settings and accepts; the upload reads them from there, and the
// device number, phone and page from the controls.
class PortConfigDialog : public QDialog {
    Q_OBJECT
public:
    // `namedPorts` tells mappings that name no device from device paths (none: every
    // mapping is a device path).
    explicit PortConfigDialog(Platform& platform, NamedPortProbe namedPorts = {},
                              QWidget* parent = nullptr);

    // The connection as stored, with what the controls show for a value not stored.
    ConnectionSettings stored() const;
    // The "Номер устройства" text of the page in use, as the exchange reads it.
    QString deviceNumberText() const;
    QString phone() const;
    int typeDialIndex() const;

    QTabWidget* pages;
    QWidget* directPage;
    QWidget* modemPage;
    QComboBox* portBox;
    QComboBox* baudBox;
    QLineEdit* deviceEdit;
    QCheckBox* readyImageBox;
    QLineEdit* phoneEdit;
    QComboBox* modemPortBox;
    QComboBox* modemBaudBox;
    QLineEdit* modemDeviceEdit;
    QRadioButton* pulseButton;
    QRadioButton* toneButton;
    QPushButton* okButton;
    QPushButton* cancelButton;

    void okClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void presetControls();
    void buildDirectPage();
    void buildModemPage();
    void buildLayout();
    void fillPorts(QComboBox* box);
    void FormShow();
    // Why "OK" cannot go on with the page in use (no port, a port without its device, no
    // device number) and the control to mend; no control when nothing is wrong.
    struct Refusal {
        QString text;
        QWidget* control = nullptr;
    };
    Refusal refusal() const;
    // What the controls show; the device numbers count as 1, their default.
    ConnectionSettings shown() const;
    QString mappingNote(const QString& path) const;
    std::optional<QString> namedPort(const QString& path) const;

    Platform& platform_;
    NamedPortProbe namedPorts_;
};

}  // namespace orvet
