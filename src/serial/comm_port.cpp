/*
 * Implements the serial port component: each setter stores its setting and, while a line is open,
 * pushes it to the device at once. OpenPort allocates the rings, opens the device, replays the
 * stored settings and starts either five worker threads or the inline ticker. The workers share
 * the rings under InLock and OutLock, wake each other through the four WakeSignals, and raise
 * events on the user-interface thread tagged with the session number, so a delivery from an
 * earlier opening is dropped. ClosePort stops the workers in a fixed order, raises OnDataReceived
 * once, then frees the line and empties the rings before OnClose.
 */
#include "serial/comm_port.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "serial/port_threads.h"

namespace orvet {
namespace {

// Events after which the watcher reads the modem status again.
constexpr std::uint32_t kModemEvents = EV_CTS | EV_DSR | EV_RLSD | EV_ERR | EV_RING;
// A failing read or write is tried this many times per wake-up.
constexpr int kAttempts = 3;
// How long the writer waits for a line that holds output back before it looks again, and,
// once the port is closing, how long it gives such a line before it drops what is left.
constexpr int kWritableWaitMs = 50;
constexpr int kClosingWriteGraceMs = 500;

const QString kPortsGroup = QStringLiteral("Ports");

}  // namespace

// Numbers below 1 give an empty path. Otherwise the "COM<n>" key of the Ports group is read, and a
// missing or empty value falls back to /dev/ttyS<n-1>, so COM3 with no setting gives /dev/ttyS2.
QString comPortPath(const Settings& settings, int comNumber) {
    if (comNumber < 1)
        return QString();
    const QString fallback = QStringLiteral("/dev/ttyS%1").arg(comNumber - 1);
    const QString path =
        settings.readString(QStringLiteral("COM%1").arg(comNumber), fallback, kPortsGroup);
    return path.isEmpty() ? fallback : path;
}

// Only the inline mode gets a ticker, a 1 ms timer on the platform clock; startWorkers turns it on
// for each opening and ClosePort turns it off.
CommPort::CommPort(Platform& platform, LineOpener opener, Workers workers)
    : platform_(platform), opener_(std::move(opener)), workers_(workers) {
    if (workers_ == Workers::Inline) {
        inlineTicker_ = std::make_unique<Timer>(platform_.clock, 1, false);
        inlineTicker_->setOnTimer([this] { inlineTick(); });
    }
}

// Closing first stops the running workers; reapRetired(true) then joins any notifier that ran the
// close from its own handler, waiting for it if it has not finished.
CommPort::~CommPort() {
    ClosePort();
    reapRetired(true);
}

void CommPort::SetComNumber(int number) {
    ClosePort();
    comNumber_ = number;
}

void CommPort::SetWatchPauseMs(int ms) {
    // A value above kWatchPauseMs becomes 50 and a negative one becomes 0; the pause takes effect
    // only at the next OpenPort.
    watchPauseMs_ = std::clamp(ms, 0, kWatchPauseMs);
}

void CommPort::SetOpen(bool open) {
    if (open == open_)
        return;
    if (open) {
        OpenPort();
    } else {
        ClosePort();
    }
}

// Line calls report failure as a negative errno. Only those are kept, as a positive code, and
// success leaves the previous code in place.
void CommPort::recordFailure(int result) {
    if (result < 0)
        lastError_ = -result;
}

// While closed, only the requested state is stored, and OpenPort applies it. While open, it is
// recorded only when the device call returns 0, so DTR() and RTS() show the last state the device
// accepted.
void CommPort::setControlLine(int (SerialLine::*set)(bool), bool& recorded, bool on) {
    if (!IsEnabled()) {
        recorded = on;
        return;
    }
    const int result = (line_.get()->*set)(on);
    recordFailure(result);
    if (result == 0)
        recorded = on;
}

void CommPort::SetDTR(bool on) {
    setControlLine(&SerialLine::setDTR, dtr_, on);
}

void CommPort::SetRTS(bool on) {
    setControlLine(&SerialLine::setRTS, rts_, on);
}

// Only OpenPort allocates the rings, so an open port is closed and reopened. Its buffered bytes
// are dropped, and OnClose and then OnOpen fire.
void CommPort::SetIBuffSize(std::uint32_t size) {
    const bool wasOpen = open_;
    ClosePort();
    inSize_ = size;
    if (wasOpen)
        OpenPort();
}

void CommPort::SetOBuffSize(std::uint32_t size) {
    const bool wasOpen = open_;
    ClosePort();
    outSize_ = size;
    if (wasOpen)
        OpenPort();
}

std::uint32_t CommPort::InBuffUsed() const {
    std::lock_guard lock(InLock);
    return in_.used();
}

std::uint32_t CommPort::InBuffFree() const {
    std::lock_guard lock(InLock);
    // The min keeps the result at 0, rather than wrapping, if the ring holds more than InSize.
    return inSize_ - std::min(in_.used(), inSize_);
}

std::uint32_t CommPort::OutBuffUsed() const {
    std::lock_guard lock(OutLock);
    return out_.used();
}

std::uint32_t CommPort::OutBuffFree() const {
    std::lock_guard lock(OutLock);
    return outSize_ - std::min(out_.used(), outSize_);
}

std::uint32_t CommPort::InBuffRun() const {
    std::lock_guard lock(InLock);
    return in_.heldRun(in_.held()).length;
}

int CommPort::OutQueCount() const {
    if (!IsEnabled())
        return 0;
    // A negative result from a failing device call is reported as 0.
    return std::max(line_->outQueued(), 0);
}

// The device's current settings are read, changed and written back, so each setter alters only its
// own field. While closed, only the stored member changes, and OpenPort replays it.
void CommPort::applySetting(const std::function<void(LineSettings&)>& change) {
    if (!IsEnabled())
        return;
    LineSettings settings = line_->settings();
    change(settings);
    recordFailure(line_->setSettings(settings));
}

void CommPort::SetBaud(int baud) {
    BaudRateCode rate;
    // A rate not in the BaudRateCode table leaves both the stored rate and the device untouched.
    if (baudRateOf(baud, &rate))
        SetBaudRate(rate);
}

void CommPort::SetBaudRate(BaudRateCode rate) {
    baudRate_ = rate;
    applySetting([rate](LineSettings& s) { s.baudRate = baudOf(rate); });
}

void CommPort::SetComControl(FlowControl control) {
    control_ = control;
    applySetting([control](LineSettings& s) { s.control = control; });
    // Output that CTS held back may go now; the writer finds out on its next pass.
    std::lock_guard lock(OutLock);
    if (out_.used() > 0)
        WriteSignal.set();
}

void CommPort::SetParity(ParityMode parity) {
    parity_ = parity;
    applySetting([parity](LineSettings& s) { s.parity = parity; });
}

void CommPort::SetStopBits(StopBitsMode stopBits) {
    stopBits_ = stopBits;
    applySetting([stopBits](LineSettings& s) { s.stopBits = stopBits; });
}

void CommPort::SetDataBits(std::uint16_t bits) {
    // For example, 4 or 9 is stored as 8. The lambda captures the stored value, so the member and
    // the device agree.
    dataBits_ = bits >= 5 && bits <= 8 ? bits : 8;
    applySetting([bits = dataBits_](LineSettings& s) { s.dataBits = bits; });
}

void CommPort::SetXonLim(std::uint16_t limit) {
    xonLim_ = limit;
    applySetting([limit](LineSettings& s) { s.xonLim = limit; });
}

void CommPort::SetXoffLim(std::uint16_t limit) {
    // 65353, not 65535, is where the cap stops following InSize.
    const std::uint32_t cap = inSize_ <= 65353 ? inSize_ : 65535;
    // With the default InSize of 2048, a limit of 4000 is stored and applied as 2048; a limit
    // below the cap is kept as given.
    xoffLim_ = static_cast<std::uint16_t>(std::min<std::uint32_t>(limit, cap));
    applySetting([limit = xoffLim_](LineSettings& s) { s.xoffLim = limit; });
}

void CommPort::SetEventChar(char c) {
    eventChar_ = c;
    applySetting([c](LineSettings& s) { s.eventChar = c; });
}

// A failing status read leaves the four flags as they were and returns false, so watchCycle then
// does not wake the writer.
bool CommPort::readModemStatus() {
    const int status = line_->modemStatus();
    if (status < 0)
        return false;
    const auto bits = static_cast<std::uint32_t>(status);
    cts_ = (bits & MS_CTS_ON) != 0;
    dsr_ = (bits & MS_DSR_ON) != 0;
    dcd_ = (bits & MS_RLSD_ON) != 0;
    ring_ = (bits & MS_RING_ON) != 0;
    return true;
}

QString CommPort::DevicePath() const {
    return devicePath_.isEmpty() ? comPortPath(platform_.settings, comNumber_) : devicePath_;
}

void CommPort::OpenPort() {
    if (open_)
        return;
    reapRetired(false);
    // The rings are allocated before the device is opened, so InBuff() and OutBuff() exist even
    // after a failed open. lastError_ is cleared so that OnOpen reports only the errors of this
    // sequence.
    in_.allocate(inSize_);
    out_.allocate(outSize_);

    lastError_ = 0;
    int error = 0;
    line_ = opener_(DevicePath(), &error);
    openError_ = line_ ? 0 : error;
    // The caller sees Open() stay false and reports it.
    if (!line_)
        return;
    // The setters are replayed now that IsEnabled() is true, so settings made while closed reach
    // the device. XON and XOFF have no setter and are written here at each opening.
    SetComControl(control_);
    SetBaudRate(baudRate_);
    SetParity(parity_);
    SetStopBits(stopBits_);
    SetDataBits(dataBits_);
    SetXonLim(xonLim_);
    SetXoffLim(xoffLim_);
    applySetting([](LineSettings& s) {
        s.xonChar = kXonChar;
        s.xoffChar = kXoffChar;
    });
    SetEventChar(eventChar_);

    // The watcher's first step, done here so that the flags are current when OpenPort returns.
    readModemStatus();
    // The counters are reset and the session is counted up before the workers start, so the
    // notifiers carry the new session and a queued delivery of the previous opening fails
    // delivering().
    lastEvents_ = 0;
    undeliveredEvents_ = 0;
    undeliveredErrors_ = 0;
    ++session_;
    startWorkers();
    // open_ turns true only after the workers have started, so delivering() drops anything raised
    // during setup.
    open_ = true;
    SetDTR(dtr_);
    SetRTS(rts_);
    if (OnOpen)
        OnOpen(*this, lastError_);
}

void CommPort::startWorkers() {
    // Member i of MonitorEvents is the device event bit 1 << i.
    const std::uint32_t mask = monitorEvents_ & 0x1FF;
    MainThread& mainThread = platform_.mainThread;
    if (workers_ == Workers::Inline) {
        ReadSignal.reset();
        WriteSignal.reset();
        DataSignal.reset();
        StatusSignal.reset();
        lastWaitDoneMs_ = platform_.clock.nowMs();
        inlineWaitMask_ = mask;
        inlineWatchPauseMs_ = watchPauseMs_;
        inlineTicker_->setEnabled(true);
        return;
    }
    // Each signal is reset just before its worker starts, so no wake-up left from the previous
    // opening carries over.
    statusThread_ = std::make_unique<StatusWatcher>(mainThread, *this, *line_, mask, watchPauseMs_);
    statusThread_->start();
    ReadSignal.reset();
    readThread_ = std::make_unique<ReadWorker>(mainThread, *this);
    readThread_->start();
    WriteSignal.reset();
    writeThread_ = std::make_unique<WriteWorker>(mainThread, *this);
    writeThread_->start();
    DataSignal.reset();
    readEventThread_ = std::make_unique<DataNotifier>(mainThread, *this, session_);
    readEventThread_->start();
    StatusSignal.reset();
    statusEventThread_ = std::make_unique<StatusNotifier>(mainThread, *this, session_);
    statusEventThread_->start();
}

template <typename Worker, typename Wake>
void CommPort::stopWorker(std::unique_ptr<Worker>& worker, Wake wake) {
    if (!worker)
        return;
    worker->terminate();
    wake();
    if (worker.get() == deliveringFrom_) {
        // Its synchronised call is the one running this close: it ends when that returns.
        retired_.push_back(std::move(worker));
        return;
    }
    worker->waitFor();
    worker.reset();
}

// With wait false, only workers that have finished are joined and removed; with wait true, every
// one is joined.
void CommPort::reapRetired(bool wait) {
    std::erase_if(retired_, [wait](const std::unique_ptr<WorkerThread>& worker) {
        if (!wait && !worker->finished())
            return false;
        worker->waitFor();
        return true;
    });
}

void CommPort::ClosePort() {
    // closing_ makes a ClosePort called from a handler during the close return at once. Threads
    // stop in order: the watcher through an interrupted wait, then the reader, writer and data
    // notifier. Inline, one last read and write pass runs instead.
    if (!open_ || closing_)
        return;
    closing_ = true;
    if (workers_ == Workers::Threads) {
        stopWorker(statusThread_, [this] { line_->interruptWait(); });
        stopWorker(readThread_, [this] { ReadSignal.set(); });
        stopWorker(writeThread_, [this] { WriteSignal.set(); });
        stopWorker(readEventThread_, [this] { DataSignal.set(); });
    } else {
        inlineTicker_->setEnabled(false);
        readQueued(nullptr);
        writeQueued(nullptr);
    }
    // The flags are cleared before the final delivery, so its handler sees CTS, DSR, DCD and Ring
    // off.
    cts_ = dsr_ = dcd_ = ring_ = false;
    lastEvents_ = 0;
    // The one delivery of every close; notifier deliveries that ran during the waits above
    // were dropped, so it is exactly one whatever the notifier was doing.
    if (OnDataReceived)
        OnDataReceived(*this, static_cast<int>(InBuffUsed()));
    stopWorker(statusEventThread_, [this] { StatusSignal.set(); });

    // The line is freed only after every worker that uses it has stopped.
    line_.reset();
    {
        std::lock_guard lock(InLock);
        in_.clear();
    }
    {
        std::lock_guard lock(OutLock);
        out_.clear();
    }
    open_ = false;
    closing_ = false;
    if (OnClose)
        OnClose(*this);
}

// The copy runs outside OutLock into the free space, which the writer does not touch; the count is
// added under the lock afterwards. For example, with OutSize 4096 and 4000 bytes unsent, 200 bytes
// copy 96 and return 96. Inline, the writer runs at once rather than on the next tick.
int CommPort::PutBlock(const char* data, std::size_t len) {
    if (!open_)
        return 0;
    RingBuffer::Span span;
    {
        std::lock_guard lock(OutLock);
        span = out_.held();
    }
    const std::size_t copied = out_.copyIn(span, data, len);
    if (copied > 0) {
        std::lock_guard lock(OutLock);
        out_.added(static_cast<std::uint32_t>(copied));
        WriteSignal.set();
    }
    if (copied > 0 && workers_ == Workers::Inline && !closing_)
        writeQueued(nullptr);
    return static_cast<int>(copied);
}

int CommPort::PutChar(char c) {
    return PutBlock(&c, 1);
}

int CommPort::PutString(const char* text) {
    return PutBlock(text, std::strlen(text));
}

int CommPort::GetBlock(char* buf, std::size_t max) {
    if (!open_)
        return 0;
    RingBuffer::Span span;
    {
        std::lock_guard lock(InLock);
        span = in_.held();
    }
    if (span.used == 0)
        return 0;
    const std::size_t copied = in_.copyOut(span, buf, max);
    {
        std::lock_guard lock(InLock);
        in_.removed(span, static_cast<std::uint32_t>(copied));
    }
    // The reader may have stopped on a full ring, so taking bytes out wakes it to fetch what the
    // device still holds.
    ReadSignal.set();
    return static_cast<int>(copied);
}

void CommPort::FlushInBuffer() {
    // readBusy_ keeps the flush from falling between the reader taking a ring position and
    // counting what it read. The device queue is purged before the ring is cleared.
    std::lock_guard busy(readBusy_);
    if (IsEnabled())
        recordFailure(line_->purge(true, false));
    std::lock_guard lock(InLock);
    in_.clear();
}

void CommPort::FlushOutBuffer() {
    std::lock_guard busy(writeBusy_);
    if (IsEnabled())
        recordFailure(line_->purge(false, true));
    std::lock_guard lock(OutLock);
    // WriteSignal resets manually, so it is cleared along with the ring; otherwise the writer
    // would keep waking with nothing to send.
    WriteSignal.reset();
    out_.clear();
}

void CommPort::watchCycle(const LineEvents& events) {
    lastEvents_ = events.events;
    // Events are added to the undelivered sets, so several waits completed before one dispatch are
    // reported together. StatusSignal is set after every completed wait.
    undeliveredErrors_ |= events.errors;
    undeliveredEvents_ |= events.events;
    if ((events.events & kModemEvents) && readModemStatus() && control_ == ccHard && cts_ &&
        OutBuffUsed() > 0) {
        // Output that hardware flow control held back may go on.
        WriteSignal.set();
    }
    if (events.events & EV_RXCHAR)
        ReadSignal.set();
    StatusSignal.set();
}

// Each pass asks how many bytes the device holds and reads at most the free run of the ring. For
// example, with 10 bytes queued and 4 free in the run, it reads 4 and loops for the rest. It stops
// when nothing is queued, when the ring is full, after kAttempts failures in a row, or once
// terminated.
void CommPort::readQueued(const WorkerThread* worker) {
    int failures = 0;
    for (;;) {
        int result;
        {
            std::lock_guard busy(readBusy_);
            result = line_->queued();
            if (result > 0) {
                RingBuffer::Run space;
                {
                    std::lock_guard lock(InLock);
                    space = in_.freeRun(in_.held());
                }
                const int wanted = static_cast<int>(
                    std::min<std::uint32_t>(space.length, static_cast<std::uint32_t>(result)));
                if (wanted == 0)
                    return;  // the ring is full: GetBlock wakes the reader
                result = line_->read(in_.data() + space.at, wanted);
                if (result > 0) {
                    std::lock_guard lock(InLock);
                    in_.added(static_cast<std::uint32_t>(result));
                }
            }
        }
        if (result > 0) {
            DataSignal.set();
            failures = 0;
            continue;
        }
        if (result == 0)
            return;
        if (++failures >= kAttempts || (worker != nullptr && worker->terminated()))
            return;
    }
}

// An empty ring clears the manual-reset signal so the writer sleeps. The CTS check is repeated
// after the reset, so a CTS-on seen in between is not lost. Runs are written one at a time.
void CommPort::writeQueued(const WorkerThread* worker) {
    {
        std::lock_guard lock(OutLock);
        if (out_.used() == 0) {
            WriteSignal.reset();
            return;
        }
    }
    if (heldByCts()) {
        // Reset first: the watcher sets the signal after it has seen CTS come on.
        WriteSignal.reset();
        if (heldByCts())
            return;
    }
    int failures = 0;
    int heldMs = 0;
    while (!heldByCts()) {
        int written;
        {
            std::lock_guard busy(writeBusy_);
            RingBuffer::Span span;
            {
                std::lock_guard lock(OutLock);
                span = out_.held();
            }
            if (span.used == 0)
                return;
            const RingBuffer::Run run = out_.heldRun(span);
            written = line_->write(out_.data() + run.at, static_cast<int>(run.length));
            if (written > 0) {
                std::lock_guard lock(OutLock);
                out_.removed(span, static_cast<std::uint32_t>(written));
            }
        }
        if (written > 0) {
            failures = 0;
            heldMs = 0;
            continue;
        }
        if (written == 0) {
            // Held back by the line: inline, the next tick tries again.
            if (worker == nullptr)
                return;
            // A line that accepts nothing is waited on in 50 ms steps. Once the port is closing,
            // the writer gives up after ten steps (500 ms) without progress.
            if (worker->terminated() && heldMs >= kClosingWriteGraceMs)
                return;
            line_->waitWritable(kWritableWaitMs);
            heldMs += kWritableWaitMs;
            continue;
        }
        if (++failures >= kAttempts || (worker != nullptr && worker->terminated())) {
            // Wait for the next wake-up instead of spinning on a failing device.
            WriteSignal.reset();
            return;
        }
    }
}

// A delivery goes ahead only while the port is open, not closing, and still in the opening it was
// tagged with.
bool CommPort::delivering(std::uint64_t session) const {
    return open_ && !closing_ && session == session_;
}

void CommPort::deliverData(std::uint64_t session, const WorkerThread* from) {
    if (!delivering(session))
        return;
    // The previous value is restored afterwards, so nested deliveries work and stopWorker can tell
    // whose call is running the close. The handler is copied so that a handler that replaces
    // OnDataReceived does not destroy the function that is running.
    const WorkerThread* outer = std::exchange(deliveringFrom_, from);
    auto handler = OnDataReceived;
    if (handler)
        handler(*this, static_cast<int>(InBuffUsed()));
    deliveringFrom_ = outer;
}

void CommPort::deliverStatus(std::uint64_t session, const WorkerThread* from) {
    if (!delivering(session))
        return;
    const WorkerThread* outer = std::exchange(deliveringFrom_, from);
    // Taking and zeroing the sets atomically leaves waits that complete later for the next
    // dispatch. Handlers run in this fixed order, and the dispatch stops as soon as one closes the
    // port; errors come last, with the collected CE_* bits.
    const std::uint32_t events = undeliveredEvents_.exchange(0);
    const std::uint32_t errors = undeliveredErrors_.exchange(0);
    const std::pair<std::uint32_t, Handler CommPort::*> order[] = {
        {EV_CTS, &CommPort::OnCTSSignal},     {EV_RLSD, &CommPort::OnDCDSignal},
        {EV_DSR, &CommPort::OnDSRSignal},     {EV_RING, &CommPort::OnRingSignal},
        {EV_RXCHAR, &CommPort::OnRxDSignal},  {EV_RXFLAG, &CommPort::OnRxEventSignal},
        {EV_TXEMPTY, &CommPort::OnTxDSignal}, {EV_BREAK, &CommPort::OnBreakSignal},
    };
    for (const auto& [bit, member] : order) {
        if (!(events & bit))
            continue;
        auto handler = this->*member;
        if (handler)
            handler(*this);
        if (!delivering(session))
            break;
    }
    if ((events & EV_ERR) && delivering(session)) {
        auto handler = OnErrorSignal;
        if (handler)
            handler(*this, static_cast<int>(errors));
    }
    deliveringFrom_ = outer;
}

void CommPort::inlineTick() {
    // The session is read first, so a close made by a handler during this tick stops the later
    // deliveries. The wait polls with a zero timeout only once the pause has passed, and the mark
    // moves only when events come back: with a 50 ms pause and events at 100 ms, the next poll
    // comes at 150 ms.
    const std::uint64_t session = session_;
    if (WriteSignal.take())
        writeQueued(nullptr);
    if (ReadSignal.take())
        readQueued(nullptr);
    const std::int64_t now = platform_.clock.nowMs();
    if (now - lastWaitDoneMs_ >= inlineWatchPauseMs_) {
        const LineEvents events = line_->waitEvents(inlineWaitMask_, 0);
        if (events.events != 0) {
            lastWaitDoneMs_ = now;
            watchCycle(events);
            if (ReadSignal.take())
                readQueued(nullptr);
            if (WriteSignal.take())
                writeQueued(nullptr);
        }
    }
    if (StatusSignal.take())
        deliverStatus(session, nullptr);
    if (DataSignal.take() && delivering(session))
        deliverData(session, nullptr);
}

}  // namespace orvet
