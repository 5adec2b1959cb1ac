/*
 * Helpers for the serial tests. pumpUntil polls a condition while running the main thread's queued
 * calls. recordEvents and closeOnCarrierLoss install CommPort handlers that append named entries
 * to a caller's log. countingOpener wraps each line it opens so that reads, writes, waits and
 * queue queries are tallied in a shared LineCalls. PtyPair opens a pseudo-terminal whose
 * controlling side the test drives with bounded non-blocking reads and writes. The logs and
 * LineCalls are held by reference, so they must outlive the ports and lines that use them.
 */
#include "serial_test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace orvet::testing {

// Pending calls run before done() is checked, so a condition a queued call makes true is seen at
// once. The deadline is checked only after done(), so at least one round runs even with a limit of
// 0.
bool pumpUntil(MainThread& mainThread, const std::function<bool()>& done, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        mainThread.runPending();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void recordEvents(CommPort& port, std::vector<std::string>& log) {
    // Each handler captures the log by reference and the name pointer; the names are string
    // literals, so the pointers stay valid.
    auto named = [&log](const char* name) {
        return [&log, name](CommPort&) { log.emplace_back(name); };
    };
    auto counted = [&log](const char* name) {
        return [&log, name](CommPort&, int value) {
            // For example, counted("Data") called with 3 appends "Data:3".
            log.push_back(std::string(name) + ":" + std::to_string(value));
        };
    };
    port.OnCTSSignal = named("CTS");
    port.OnDCDSignal = named("DCD");
    port.OnDSRSignal = named("DSR");
    port.OnRingSignal = named("Ring");
    port.OnRxDSignal = named("RxD");
    port.OnRxEventSignal = named("RxEvent");
    port.OnTxDSignal = named("TxD");
    port.OnBreakSignal = named("Break");
    port.OnErrorSignal = counted("Error");
    port.OnDataReceived = counted("Data");
    port.OnOpen = counted("Open");
    port.OnClose = named("Close");
}

// Byte i is (i + seed) * 31 + 7 cut to a char: with seed 0 these are 7, 38, 69, and so on.
// Neighbours differ by 31 modulo 256, which is never 0.
QByteArray pattern(int size, int seed) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i + seed) * 31 + 7);
    return bytes;
}

void closeOnCarrierLoss(CommPort& port, std::vector<std::string>& log) {
    // Replaces the OnDCDSignal handler set by recordEvents and logs every call. Only when the
    // carrier is low does it lower DTR and close the port from inside the handler.
    port.OnDCDSignal = [&log](CommPort& sender) {
        log.emplace_back("DCD");
        if (!sender.DCD()) {
            sender.SetDTR(false);
            sender.ClosePort();
        }
    };
}

namespace {

// Forwards every call to the wrapped line. Only read, write, waitEvents and queued are counted,
// the calls a busy worker would repeat.
class CountingLine final : public SerialLine {
public:
    CountingLine(std::unique_ptr<SerialLine> line, LineCalls& calls)
        : line_(std::move(line)), calls_(calls) {}

    LineSettings settings() const override { return line_->settings(); }
    int setSettings(const LineSettings& s) override { return line_->setSettings(s); }
    int queued() override {
        ++calls_.queued;
        return line_->queued();
    }
    int read(char* data, int max) override {
        ++calls_.reads;
        return line_->read(data, max);
    }
    int write(const char* data, int len) override {
        ++calls_.writes;
        return line_->write(data, len);
    }
    void waitWritable(int timeoutMs) override { line_->waitWritable(timeoutMs); }
    int outQueued() override { return line_->outQueued(); }
    int purge(bool input, bool output) override { return line_->purge(input, output); }
    int setDTR(bool on) override { return line_->setDTR(on); }
    int setRTS(bool on) override { return line_->setRTS(on); }
    int setBreak(bool on) override { return line_->setBreak(on); }
    int modemStatus() override { return line_->modemStatus(); }
    LineEvents waitEvents(std::uint32_t mask, int timeoutMs) override {
        ++calls_.waits;
        return line_->waitEvents(mask, timeoutMs);
    }
    void interruptWait() override { line_->interruptWait(); }

private:
    std::unique_ptr<SerialLine> line_;
    LineCalls& calls_;
};

}  // namespace

LineOpener countingOpener(LineOpener opener, LineCalls& calls) {
    // A failed open returns null without wrapping, and `error` stays as the inner opener set it.
    return [opener = std::move(opener), &calls](const QString& path,
                                                int* error) -> std::unique_ptr<SerialLine> {
        auto line = opener(path, error);
        if (!line)
            return nullptr;
        return std::make_unique<CountingLine>(std::move(line), calls);
    };
}

PtyPair::PtyPair() {
    // If posix_openpt fails, master_ stays negative, path_ stays empty and ok() is false.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0)
        return;
    // On a failed grant or unlock the descriptor is closed, so ok() reports the failure.
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        hangUp();
        return;
    }
    // The master is made non-blocking so that write and read below poll instead of hanging.
    path_ = QString::fromLocal8Bit(::ptsname(master_));
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair() {
    hangUp();
}

void PtyPair::write(const QByteArray& bytes) {
    qsizetype done = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The loop stops silently after 5 s even if not all bytes went out; after a write of zero or
    // less it waits up to 100 ms for the master to become writable.
    while (done < bytes.size() && std::chrono::steady_clock::now() < deadline) {
        const auto n = ::write(master_, bytes.constData() + done,
                               static_cast<std::size_t>(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        pollfd p{master_, POLLOUT, 0};
        ::poll(&p, 1, 100);
    }
}

QByteArray PtyPair::read(int count, int timeoutMs) {
    QByteArray got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Chunks of up to 4096 bytes can take the result past `count`; on a timeout, fewer bytes are
    // returned.
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
        char buf[4096];
        const auto n = ::read(master_, buf, sizeof buf);
        if (n > 0) {
            got.append(buf, n);
            continue;
        }
        pollfd p{master_, POLLIN, 0};
        ::poll(&p, 1, 10);
    }
    return got;
}

// Setting -1 makes repeated calls harmless, so the destructor after an explicit hangUp closes
// nothing twice.
void PtyPair::hangUp() {
    if (master_ >= 0)
        ::close(master_);
    master_ = -1;
}

}  // namespace orvet::testing
