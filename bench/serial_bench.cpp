// Serial port throughput and idle cost over a pseudo-terminal whose other side echoes.
//
// PortEvents:  PutBlock -> pty -> echo -> pty -> GetBlock, driven by OnDataReceived as the
//              program drives it (the user-interface thread sleeps between deliveries).
// PortPolling: the same, the user-interface thread calling GetBlock in a loop.
// BareLoop:    write() and read() on the same kind of pair, no port: the baseline.
// Idle*:       CPU time of the whole process over 5 s with an open, silent port.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

#include "core/main_thread.h"
#include "core/platform.h"
#include "core/qt_clock.h"
#include "serial/comm_port.h"
#include "serial/virtual_line.h"
#include "support/scripted_message_boxes.h"

namespace {

using orvet::CommPort;

// Each iteration moves 1 MiB (1 << 20 bytes) out and back; kChunk bounds every single read and
// write.
constexpr int kTransfer = 1 << 20;
constexpr int kChunk = 4096;

// The device side of a pseudo-terminal: sends back everything it receives, or, silent, only
// holds the line open.
class EchoPeer {
public:
    // The master is made non-blocking, so the reads and writes in run() return at once instead of
    // stalling the echo loop. A silent peer starts no thread and only keeps the master open.
    explicit EchoPeer(bool echo = true) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ::grantpt(master_);
        ::unlockpt(master_);
        // ptsname() returns the slave's path in a static buffer; it is copied into path_ at once.
        path_ = ::ptsname(master_);
        ::fcntl(master_, F_SETFL, O_NONBLOCK);
        if (echo)
            thread_ = std::thread([this] { run(); });
    }
    // stop_ is set before the join. run() checks it after each poll, which waits at most 10 ms, so
    // the join returns within about that time.
    ~EchoPeer() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        ::close(master_);
    }
    const std::string& path() const { return path_; }

private:
    // Bytes the master does not accept stay in pending and are written on a later pass, so no
    // echoed byte is lost.
    void run() {
        std::vector<char> pending;
        char buf[kChunk];
        while (!stop_) {
            // POLLOUT is asked for only while bytes wait. An empty pending with POLLOUT set would
            // wake poll at once on a writable master and spin the thread.
            pollfd p{master_, static_cast<short>(pending.empty() ? POLLIN : POLLIN | POLLOUT), 0};
            ::poll(&p, 1, 10);
            // The read happens whatever poll reported. On the non-blocking master an empty line
            // returns -1, which the got > 0 test ignores.
            const auto got = ::read(master_, buf, sizeof buf);
            if (got > 0)
                pending.insert(pending.end(), buf, buf + got);
            if (pending.empty())
                continue;
            const auto sent = ::write(master_, pending.data(), pending.size());
            if (sent > 0)
                pending.erase(pending.begin(), pending.begin() + sent);
        }
    }

    int master_ = -1;
    std::string path_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The program's platform with a settings file that maps COM1 to `device`.
struct BenchPlatform {
    // COM1 in the "Ports" section names `device`. The members are built in declaration order, so
    // dir exists before its settings file is named, and clock, mainThread and messages exist
    // before platform takes them.
    explicit BenchPlatform(const std::string& device)
        : platform{clock, mainThread, messages,
                   orvet::Settings::inFile(dir.filePath(QStringLiteral("settings.ini")))} {
        platform.settings.writeString(QStringLiteral("COM1"), QString::fromStdString(device),
                                      QStringLiteral("Ports"));
    }
    QTemporaryDir dir;
    orvet::QtClock clock;
    orvet::MainThread mainThread;
    orvet::ScriptedMessageBoxes messages;
    orvet::Platform platform;
};

// Byte i is the low 8 bits of i * 131; for example, i = 2 gives 262, which is stored as 6.
std::vector<char> payload() {
    std::vector<char> data(kTransfer);
    for (int i = 0; i < kTransfer; ++i)
        data[static_cast<std::size_t>(i)] = static_cast<char>(i * 131);
    return data;
}

// A port on COM1, mapped to a pseudo-terminal, open; the data to send and room to receive.
struct PtyPort {
    // The members are built in declaration order, so the peer's path exists before the settings
    // map COM1 to it, and the settings exist before the port on COM1 opens.
    explicit PtyPort(bool echo = true) : peer(echo), bench(peer.path()), port(bench.platform) {
        port.SetComNumber(1);
        port.OpenPort();
    }
    bool ready(benchmark::State& state) {
        if (!port.Open())
            state.SkipWithError("cannot open the pseudo-terminal");
        return port.Open();
    }
    EchoPeer peer;
    BenchPlatform bench;
    CommPort port;
    const std::vector<char> data = payload();
    std::vector<char> buf = std::vector<char>(kChunk);
};

// The first PutBlock sends what the port takes at once. Each delivery then reads up to one chunk
// and sends more of the rest, until waitUntil sees the full 1 MiB back.
void BM_PortEvents(benchmark::State& state) {
    PtyPort rig;
    if (!rig.ready(state))
        return;
    const std::vector<char>& data = rig.data;
    std::vector<char>& buf = rig.buf;
    int sent = 0, received = 0;
    rig.port.OnDataReceived = [&](CommPort& p, int) {
        received += p.GetBlock(buf.data(), buf.size());
        if (sent < kTransfer)
            sent += p.PutBlock(data.data() + sent, static_cast<std::size_t>(kTransfer - sent));
    };
    for (auto _ : state) {
        sent = received = 0;
        sent += rig.port.PutBlock(data.data(), kTransfer);
        rig.bench.mainThread.waitUntil([&] { return received >= kTransfer; });
    }
    state.SetBytesProcessed(state.iterations() * kTransfer);
    // The callback holds references to this function's locals; clearing it keeps later deliveries
    // from reaching them.
    rig.port.OnDataReceived = nullptr;
}

// Everything runs on one thread. runPending runs the queued main-thread work, and the 100 µs sleep
// on an empty read keeps the loop from spinning.
void BM_PortPolling(benchmark::State& state) {
    PtyPort rig;
    if (!rig.ready(state))
        return;
    const std::vector<char>& data = rig.data;
    std::vector<char>& buf = rig.buf;
    for (auto _ : state) {
        int sent = 0, received = 0;
        while (received < kTransfer) {
            if (sent < kTransfer)
                sent += rig.port.PutBlock(data.data() + sent,
                                          static_cast<std::size_t>(kTransfer - sent));
            const int got = rig.port.GetBlock(buf.data(), buf.size());
            received += got;
            rig.bench.mainThread.runPending();
            if (got == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
    state.SetBytesProcessed(state.iterations() * kTransfer);
}

// cfmakeraw turns off the slave's echo and character mapping, so the bytes come back only from the
// peer and unchanged.
void BM_BareLoop(benchmark::State& state) {
    EchoPeer peer;
    const int fd = ::open(peer.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    const std::vector<char> data = payload();
    std::vector<char> buf(kChunk);
    for (auto _ : state) {
        int sent = 0, received = 0;
        while (received < kTransfer) {
            // POLLOUT is asked for only while bytes remain to send, so poll does not wake at once
            // on a writable line after the last write.
            pollfd p{fd, static_cast<short>(sent < kTransfer ? POLLIN | POLLOUT : POLLIN), 0};
            ::poll(&p, 1, 10);
            if (sent < kTransfer) {
                const auto n = ::write(fd, data.data() + sent, std::min(kChunk, kTransfer - sent));
                if (n > 0)
                    sent += static_cast<int>(n);
            }
            const auto n = ::read(fd, buf.data(), buf.size());
            if (n > 0)
                received += static_cast<int>(n);
        }
    }
    state.SetBytesProcessed(state.iterations() * kTransfer);
    ::close(fd);
}

// Converts the process CPU time to milliseconds; for example, 1 s and 500 000 000 ns give 1500 ms.
double processCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// CPU time of the whole process while `port` (if any) sits open for 5 s of real time.
void measureIdle(benchmark::State& state, orvet::MainThread& mainThread, CommPort* port) {
    if (port != nullptr && !port->Open()) {
        state.SkipWithError("cannot open the port");
        return;
    }
    for (auto _ : state) {
        const double start = processCpuMs();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // The loop wakes every 100 ms of real time to run pending main-thread work. The counter is
        // the whole process's CPU over the 5 s, to be set against BM_IdleNoPort.
        while (std::chrono::steady_clock::now() < until) {
            mainThread.runPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        state.counters["cpu_ms_per_5s"] = processCpuMs() - start;
    }
}

void BM_IdleNoPort(benchmark::State& state) {
    orvet::MainThread mainThread;
    measureIdle(state, mainThread, nullptr);
}

void BM_IdlePtyPort(benchmark::State& state) {
    // The silent peer starts no echo thread, so the measured CPU comes from the port and the main
    // thread alone.
    PtyPort rig(false);
    measureIdle(state, rig.bench.mainThread, &rig.port);
}

void BM_IdleVirtualPort(benchmark::State& state) {
    BenchPlatform bench("virtual");
    orvet::VirtualLine line;
    line.setDCD(true);
    CommPort port(bench.platform, line.opener());
    port.OpenPort();
    measureIdle(state, bench.mainThread, &port);
}

// Real time is reported because the work waits on the echo thread and the terminal. Each idle
// benchmark runs a single iteration because one iteration already lasts 5 s.
BENCHMARK(BM_BareLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PortEvents)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PortPolling)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IdleNoPort)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IdlePtyPort)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IdleVirtualPort)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
