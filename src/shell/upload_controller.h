#pragma once

#include <QObject>

#include "core/platform.h"
#include "link/link_settings.h"
#include "serial/comm_port.h"
#include "serial/posix_line.h"

class QWidget;

namespace orvet {

class ConfigStore;
class PortConfigDialog;
class UploadProgressWindow;

// The upload of the open USPD into its device: the serial port it runs through, the
// connection dialog that chooses the line and the progress window that runs the exchange and
// shows it. The main window owns it (as a child) and gives it its link settings.
class UploadController : public QObject {
    Q_OBJECT
public:
    // `opener` and `workers` choose the serial devices and how the port runs (tests use a
    // virtual line on the test clock). The dialogs are children of `window`.
    UploadController(Platform& platform, ConfigStore& configStore, LinkSettings& link,
                     LineOpener opener, CommPort::Workers workers, QWidget* window);
    // The windows go before the port their upload runs through.
    ~UploadController() override;
    UploadController(const UploadController&) = delete;
    UploadController& operator=(const UploadController&) = delete;

    // The connection dialog; when it is accepted, the upload in the progress window.
    void start();
    // Whether an upload runs (its progress window shows).
    bool running() const;
    // Ends an upload that runs, as its "Отмена" does, and closes the port.
    void stop();

    CommPort port;
    PortConfigDialog* connectionDialog;
    UploadProgressWindow* progressWindow;

signals:
    // An upload started (true) or ended (false).
    void runningChanged(bool running);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace orvet
