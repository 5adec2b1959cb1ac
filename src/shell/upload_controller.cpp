#include "shell/upload_controller.h"

#include <QEvent>
#include <QPushButton>
#include <optional>
#include <utility>

#include "link/ui/port_config_dialog.h"
#include "link/ui/progress_window.h"
#include "sim/simulated_ports.h"

namespace orvet {
namespace {

// A port mapped to the training USPD names no device: the connection dialog says so, and why
// a misspelt mapping cannot be used.
std::optional<QString> trainingPort(const QString& mapping) {
    if (const auto training = sim::simulatedPort(mapping))
        return training->error;
    return std::nullopt;
}

}  // namespace

UploadController::UploadController(Platform& platform, ConfigStore& configStore, LinkSettings& link,
                                   LineOpener opener, CommPort::Workers workers, QWidget* window)
    : QObject(window),
      port(platform, std::move(opener), workers),
      connectionDialog(new PortConfigDialog(platform, &trainingPort, window)),
      progressWindow(
          new UploadProgressWindow(platform, configStore, *connectionDialog, port, link, window)) {
    port.SetMonitorEvents(eventSet({evRxChar, evTxEmpty, evCTS, evDSR, evRlsd, evBreak, evError}));
    progressWindow->installEventFilter(this);
}

UploadController::~UploadController() {
    // They are the window's children, which would outlive the port otherwise: the progress
    // window's upload session lets go of the port's handlers when it ends.
    delete progressWindow;
    delete connectionDialog;
}

void UploadController::start() {
    if (connectionDialog->exec() == QDialog::Accepted)
        progressWindow->start();
}

bool UploadController::running() const {
    return progressWindow->isVisible();
}

void UploadController::stop() {
    if (running())
        progressWindow->cancelButton->click();
    port.SetOpen(false);
}

bool UploadController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == progressWindow &&
        (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        emit runningChanged(event->type() == QEvent::Show);
    return QObject::eventFilter(watched, event);
}

}  // namespace orvet
