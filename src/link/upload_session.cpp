/*
 * Builds the line an upload goes out on and runs one upload over a CommPort. The constructor
 * routes the port's data, carrier, lamp and error events into the exchange and the view, and the
 * destructor unhooks every one of them. prepareImage() compiles the store, or takes the ready
 * file, into the exchange's image path. open() then checks the link settings, reopens the port on
 * the chosen line and starts the exchange as the line's start asks. Each of the two records the
 * reason it shows in failure_, which failure() returns.
 */
#include "link/upload_session.h"

#include "core/texts.h"
#include "image/compiler.h"

namespace orvet {

// start, toneDialling and phone keep their defaults, so a direct line starts with Direct.
LineChoice LineChoice::direct(int comNumber, std::optional<int> baudRate) {
    LineChoice line;
    line.comNumber = comNumber;
    line.baudRate = baudRate;
    return line;
}

LineChoice LineChoice::modem(int comNumber, std::optional<int> baudRate, bool toneDialling,
                             const QString& phone) {
    LineChoice line = direct(comNumber, baudRate);
    line.start = Start::Modem;
    line.toneDialling = toneDialling;
    line.phone = phone;
    return line;
}

// The settings keep zero-based port indexes, so adding one gives comNumber: index 0 becomes port
// 1.
LineChoice LineChoice::fromConnection(const ConnectionSettings& connection, const QString& phone) {
    if (connection.ActivePage == ConnectionSettings::kDirectPage)
        return direct(connection.Port + 1, ConnectionSettings::baudRate(connection.Baud));
    // Every page other than the direct one takes the modem's port and speed. Tone dialling is
    // chosen unless TypeDial is pulse.
    LineChoice line =
        modem(connection.ModemPort + 1, ConnectionSettings::baudRate(connection.ModemBaud),
              connection.TypeDial != ConnectionSettings::kPulseDialling, phone);
    // A page that is neither direct nor modem keeps the modem port and speed but starts nothing,
    // so open() only opens the port.
    if (connection.ActivePage != ConnectionSettings::kModemPage)
        line.start = Start::Nothing;
    return line;
}

// line_ is declared before exchange_, so it is built first and can be handed to the exchange.
UploadSession::UploadSession(Platform& platform, CommPort& port, const LinkSettings& link,
                             UploadView& view, UploadDecisions& decisions)
    : port_(port),
      link_(link),
      view_(view),
      line_(port),
      exchange_(platform, line_, link, view, decisions) {
    // Each handler captures this, so it may only run while the session lives; the destructor
    // clears them all.
    port_.OnDataReceived = [this](CommPort&, int) { exchange_.onDataReceived(); };
    port_.OnDCDSignal = [this](CommPort& sender) { exchange_.onCarrierChanged(sender.DCD()); };
    // The lamps change only while the progress is shown.
    port_.OnRxDSignal = [this](CommPort&) {
        if (view_.isVisible())
            view_.lightRxd();
    };
    port_.OnTxDSignal = [this](CommPort&) {
        if (view_.isVisible())
            view_.dimTxd();
    };
    // The line reports a device that went away (a USB adapter pulled out, the far side of a
    // pseudo-terminal closed) as an I/O error.
    port_.OnErrorSignal = [this](CommPort&, int errors) {
        // Only the I/O error bit ends the exchange; other error bits are ignored here.
        if (errors & CE_IOE)
            exchange_.onPortLost();
    };
}

// Clearing the handlers keeps the port from calling into a destroyed session.
UploadSession::~UploadSession() {
    port_.OnDataReceived = nullptr;
    port_.OnDCDSignal = nullptr;
    port_.OnRxDSignal = nullptr;
    port_.OnTxDSignal = nullptr;
    port_.OnErrorSignal = nullptr;
}

bool UploadSession::prepareImage(ConfigStore& store, bool readyFile, CompileProgress& progress) {
    CompileOptions options;
    options.readyFile = readyFile;
    options.imagePath = exchange_.imagePath();
    const CompileResult result = ConfigCompiler(store).compile(options, progress);
    // A success clears failure_, so failure() speaks only of the last call.
    failure_ = result.succeeded() ? QString() : result.message;
    if (!result.succeeded())
        view_.tell(result.notice());
    return result.succeeded();
}

bool UploadSession::open(const LineChoice& line) {
    // Cleared first so that a success leaves no reason from an earlier call.
    failure_.clear();
    if (const QString problem = link_.validate(); !problem.isEmpty()) {
        failure_ = problem + QStringLiteral(
                                 ". Запись не начата: измените параметры в окне "
                                 "«Параметры связи».");
        view_.tell(Notice::warning(failure_, texts::kAttention));
        return false;
    }
    // A port that is already open is closed first, so the new port number and speed take effect
    // when it is reopened.
    if (port_.Open())
        port_.SetOpen(false);
    port_.FlushInBuffer();
    port_.FlushOutBuffer();
    port_.SetComNumber(line.comNumber);
    // With no speed given, the port keeps the speed it already has.
    if (line.baudRate)
        port_.SetBaud(*line.baudRate);
    // The fast exchange makes the watcher pause 1 ms; otherwise it uses CommPort's usual pause.
    port_.SetWatchPauseMs(link_.FastExchange ? kFastWatchPauseMs : CommPort::kWatchPauseMs);
    port_.SetOpen(true);
    if (!port_.Open()) {
        // The message joins the general text with the device path and the system's text for the
        // open error.
        failure_ =
            QStringLiteral("%1\n%2: %3")
                .arg(texts::kCantOpenPort, port_.DevicePath(), qt_error_string(port_.OpenError()));
        view_.tell(Notice::error(failure_, texts::kPortErrorCaption));
        return false;
    }
    // RTS and DTR are raised and the TXD lamp lit before anything is sent.
    port_.SetRTS(true);
    port_.SetDTR(true);
    view_.lightTxd();
    switch (line.start) {
        case LineChoice::Start::Direct:
            exchange_.startDirect();
            break;
        case LineChoice::Start::Modem:
            exchange_.startModem(line.toneDialling, line.phone);
            break;
        // The port stays open and the call still succeeds, but the exchange is not started.
        case LineChoice::Start::Nothing:
            break;
    }
    return true;
}

}  // namespace orvet
