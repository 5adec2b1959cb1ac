// CommPort with its real worker threads, as the program runs it: on the virtual line and on
// a pseudo-terminal. Waits are bounded real-time waits that run the user-interface thread's
// pending calls meanwhile.
#include <gtest/gtest.h>

#include <QByteArray>
#include <algorithm>
#include <atomic>
#include <random>
#include <string>
#include <vector>

#include "serial/comm_port.h"
#include "serial/virtual_line.h"
#include "serial_test_support.h"
#include "support/test_platform.h"

namespace orvet {
namespace {

using testing::LineCalls;
using testing::pattern;
using testing::pumpUntil;
using testing::TestPlatform;
using Log = std::vector<std::string>;

// Counts the synchronised calls that workers have queued.
class CountingMainThread final : public MainThread {
public:
    // Read by the test thread while worker threads increment it, hence atomic.
    std::atomic<int> queued{0};

protected:
    // Each wake is one synchronised call a worker has queued; counting it lets a test see calls
    // that are queued but have not run.
    void wake() override { ++queued; }
};

// A CommPort on a VirtualLine whose synchronised calls go to mainThread, so they run only inside
// pump and idle. Members are built in declaration order, so log, tp, mainThread and line exist
// before platform and port take them; port is declared last and so is destroyed first.
struct ThreadRig {
    // With `calls` the opener is wrapped so line calls are counted; `pacing` is the clock the
    // virtual line paces its output on.
    explicit ThreadRig(LineCalls* calls = nullptr, Clock* pacing = nullptr)
        : line(pacing),
          platform{tp.clock, mainThread, tp.messages, tp.settings()},
          port(platform, calls ? testing::countingOpener(line.opener(), *calls) : line.opener()) {
        testing::recordEvents(port, log);
    }

    // Clearing the log after the open leaves tests only the events raised after it, without
    // "Open:0".
    void open() {
        port.OpenPort();
        ASSERT_TRUE(port.Open());
        log.clear();
    }
    // Uses pumpUntil's default limit of 5000 ms.
    bool pump(const std::function<bool()>& done) { return pumpUntil(mainThread, done); }
    // Runs pending calls for `ms` of real time.
    void idle(int ms) {
        // The condition never holds, so this always runs for the full `ms` and its false result is
        // ignored.
        pumpUntil(
            mainThread, [] { return false; }, ms);
    }
    bool logged(const std::string& entry) const {
        return std::find(log.begin(), log.end(), entry) != log.end();
    }
    // The events raised since `from`.
    Log since(std::size_t from) const {
        // `from` must not exceed log.size(); it is normally a size taken earlier, so the result is
        // what was appended since.
        return Log(log.begin() + static_cast<std::ptrdiff_t>(from), log.end());
    }

    Log log;
    TestPlatform tp;
    CountingMainThread mainThread;
    VirtualLine line;
    Platform platform;
    CommPort port;
};

TEST(SerialThreads, BytesMoveBothWays) {
    ThreadRig rig;
    rig.open();
    const QByteArray out = pattern(3000);
    // PutBlock takes all 3000 bytes at once; the writer thread sends them later, so the test pumps
    // until the line has them all.
    ASSERT_EQ(rig.port.PutBlock(out.constData(), out.size()), out.size());
    ASSERT_TRUE(rig.pump([&] { return rig.line.receivedCount() == out.size(); }));
    EXPECT_EQ(rig.line.takeReceived(), out);

    const QByteArray in = pattern(1500);
    rig.line.send(in);
    ASSERT_TRUE(rig.pump([&] { return rig.logged("Data:1500") && rig.logged("RxD"); }));
    // The buffer is larger than what was sent: GetBlock returns 1500 and the resize trims the
    // rest.
    QByteArray got(2000, '\0');
    got.resize(rig.port.GetBlock(got.data(), 2000));
    EXPECT_EQ(got, in);
}

// The writer may find the queue empty and reset its signal just as a block is queued.
TEST(SerialThreads, EveryQueuedByteIsSentWhateverTheWriterWasDoing) {
    ThreadRig rig;
    rig.open();
    QByteArray sent;
    std::mt19937 random(7);
    for (int i = 0; i < 400; ++i) {
        const char c = static_cast<char>('a' + i % 26);
        ASSERT_EQ(rig.port.PutChar(c), 1);
        sent.append(c);
        if (random() % 4 == 0)
            rig.idle(static_cast<int>(random() % 2));
    }
    ASSERT_TRUE(rig.pump([&] { return rig.line.receivedCount() == sent.size(); }));
    EXPECT_EQ(rig.line.takeReceived(), sent);
}

// With no pause or the fast exchange's 1 ms the watcher cycles for every few bytes; each
// reply still reaches the data handler whole and in order.
TEST(SerialThreads, ShortWatchPauseDeliversEveryReplyInOrder) {
    // SCOPED_TRACE tags any failure with the pause that was in use.
    for (const int pauseMs : {0, 1}) {
        SCOPED_TRACE(pauseMs);
        ThreadRig rig;
        // The pause is set before the port opens.
        rig.port.SetWatchPauseMs(pauseMs);
        rig.open();
        QByteArray got;
        // Drains everything the port holds in pieces of 16 bytes until GetBlock returns 0, so
        // bytes left over from one delivery are taken by the next.
        rig.port.OnDataReceived = [&](CommPort& port, int) {
            char buf[16];
            int n = 0;
            while ((n = port.GetBlock(buf, sizeof buf)) > 0)
                got.append(buf, n);
        };
        QByteArray expected;
        // Replies "0;" to "199;", each sent only once the previous one has fully arrived.
        for (int i = 0; i < 200; ++i) {
            const QByteArray reply = QByteArray::number(i) + ';';
            expected += reply;
            rig.line.send(reply);
            ASSERT_TRUE(rig.pump([&] { return got.size() == expected.size(); })) << i;
        }
        EXPECT_EQ(got, expected);
    }
}

TEST(SerialThreads, CloseOfAnIdlePortRaisesDataOnceThenClose) {
    ThreadRig rig;
    rig.open();
    rig.line.send("abc");
    ASSERT_TRUE(rig.pump([&] { return rig.logged("Data:3"); }));
    const std::size_t from = rig.log.size();
    rig.port.ClosePort();
    // Nobody read the three bytes, so the close's own delivery again reports 3, followed by Close.
    EXPECT_EQ(rig.since(from), (Log{"Data:3", "Close"}));
}

// A data delivery (and a line-event delivery) queued but not yet run when the close starts
// is dropped; the close raises its own one.
TEST(SerialThreads, CloseWithDeliveriesPendingRaisesDataOnce) {
    ThreadRig rig;
    rig.open();
    rig.line.send("abc");
    // Waits on the test platform's own main thread, which runs none of the port's calls.
    ASSERT_TRUE(pumpUntil(rig.tp.mainThread, [&] { return rig.mainThread.queued >= 2; }))
        << "the data and status notifiers each queue a call";
    // Nothing has run yet, because rig.mainThread was never pumped.
    EXPECT_TRUE(rig.log.empty());
    rig.port.ClosePort();
    // ClosePort runs without any pumping: both queued calls are dropped, and only the close's own
    // delivery and Close are logged.
    EXPECT_EQ(rig.log, (Log{"Data:3", "Close"}));
}

// Whatever the notifiers are doing when the close starts - waiting, queuing a call, inside
// one, just back from one - the close raises exactly one OnDataReceived and no line event.
TEST(SerialThreads, CloseRaisesExactlyOneDataReceivedInEveryInterleaving) {
    ThreadRig rig;
    std::mt19937 random(11);
    // One rig is reused: the port is opened and closed 150 times.
    for (int round = 0; round < 150; ++round) {
        rig.port.OpenPort();
        ASSERT_TRUE(rig.port.Open());
        // 1 to 40 bytes arrive and DSR changes with the round, so a data delivery and a line event
        // may both be pending; 0 to 3 ms of pumping lets the close start at different points.
        rig.line.send(pattern(1 + static_cast<int>(random() % 40)));
        rig.line.setDSR(round % 2 == 0);
        rig.idle(static_cast<int>(random() % 4));
        const std::size_t from = rig.log.size();
        rig.port.ClosePort();
        const Log closing = rig.since(from);
        ASSERT_EQ(closing.size(), 2u) << "round " << round;
        // The count varies by round, so only the "Data:" prefix is checked.
        EXPECT_EQ(closing[0].rfind("Data:", 0), 0u) << "round " << round << ": " << closing[0];
        EXPECT_EQ(closing[1], "Close");
        rig.idle(1);
        // A millisecond of pumping after the close must run no late call.
        EXPECT_EQ(rig.log.size(), from + 2) << "nothing after the close";
    }
}

// The device link closes the port from OnDCDSignal when the carrier drops; that handler
// runs inside the status notifier's synchronised call.
TEST(SerialThreads, HandlerOfTheStatusNotifierMayCloseThePort) {
    ThreadRig rig;
    // DCD is raised before the open, so the carrier is present when the port starts.
    rig.line.setDCD(true);
    rig.open();
    testing::closeOnCarrierLoss(rig.port, rig.log);
    rig.line.setDCD(false);
    ASSERT_TRUE(rig.pump([&] { return rig.logged("Close"); }));
    // Dropping the carrier logs DCD; the close inside the handler then delivers Data:0, since no
    // bytes came, and Close.
    EXPECT_EQ(rig.log, (Log{"DCD", "Data:0", "Close"}));
    EXPECT_FALSE(rig.port.Open());

    // After such a close the port can be opened again and still delivers data.
    rig.line.setDCD(true);
    rig.open();
    EXPECT_TRUE(rig.port.DCD());
    rig.line.send("again");
    ASSERT_TRUE(rig.pump([&] { return rig.logged("Data:5"); }));
}

TEST(SerialThreads, HandlerOfTheDataNotifierMayCloseThePort) {
    ThreadRig rig;
    rig.open();
    // Cleared so that the log holds only data and close entries.
    rig.port.OnRxDSignal = nullptr;
    rig.port.OnDataReceived = [&](CommPort& port, int count) {
        rig.log.push_back("Data:" + std::to_string(count));
        port.ClosePort();
    };
    rig.line.send("abc");
    ASSERT_TRUE(rig.pump([&] { return rig.logged("Close"); }));
    // The handler logs Data:3, then its ClosePort delivers again and re-enters the handler, which
    // logs Data:3 a second time; the nested ClosePort adds nothing more.
    EXPECT_EQ(rig.log, (Log{"Data:3", "Data:3", "Close"}))
        << "the close's own delivery runs inside";
    rig.open();
    rig.port.ClosePort();
}

TEST(SerialThreads, CloseSendsWhatTheWriterHasNotSentYet) {
    ThreadRig rig;
    const QByteArray block = pattern(4000);
    // In each of 20 rounds, 4000 bytes are queued and the port is closed at once; each round must
    // still find the whole block on the line.
    for (int round = 0; round < 20; ++round) {
        rig.port.OpenPort();
        ASSERT_EQ(rig.port.PutBlock(block.constData(), block.size()), block.size());
        rig.port.ClosePort();
        // takeReceived empties the line for the next round.
        ASSERT_EQ(rig.line.takeReceived(), block) << "round " << round;
    }
}

TEST(SerialThreads, HardwareFlowControlHoldsOutputUntilCts) {
    ThreadRig rig;
    rig.port.SetComControl(ccHard);
    rig.open();
    rig.port.PutString("held back");
    // With CTS low, after 120 ms nothing has reached the line and all 9 bytes of "held back" are
    // still in the port.
    rig.idle(120);
    EXPECT_EQ(rig.line.receivedCount(), 0);
    EXPECT_EQ(rig.port.OutBuffUsed(), 9u);
    rig.line.setCTS(true);
    ASSERT_TRUE(rig.pump([&] { return rig.line.receivedCount() == 9; }));
    EXPECT_EQ(rig.line.takeReceived(), "held back");
    // The CTS event may be logged after the data has moved, so it is waited for separately.
    ASSERT_TRUE(rig.pump([&] { return rig.logged("CTS"); }));

    rig.line.setCTS(false);
    // The test waits until the port sees CTS low before queuing, so "dropped" is held back when
    // the close starts.
    ASSERT_TRUE(rig.pump([&] { return !rig.port.CTS(); }));
    rig.port.PutString("dropped");
    rig.port.ClosePort();
    rig.line.setCTS(true);
    EXPECT_EQ(rig.line.receivedCount(), 0) << "a close does not send what CTS holds back";
}

// A line that takes nothing more (here: paced on a clock that does not move) cannot keep
// the close waiting for ever.
TEST(SerialThreads, CloseGivesUpOnOutputTheLineHoldsBack) {
    // A separate clock that only this test moves; the line's output drains on it.
    TestPlatform pacing;
    ThreadRig rig(nullptr, &pacing.clock);
    rig.open();
    // Exactly kOutputQueue bytes: once the port has handed them all over, the line's queue is
    // full.
    const QByteArray fill = pattern(VirtualLine::kOutputQueue);
    rig.port.PutBlock(fill.constData(), fill.size());
    ASSERT_TRUE(rig.pump([&] { return rig.port.OutBuffUsed() == 0; }));
    rig.port.PutString("no room");
    rig.idle(20);
    // The 7 bytes of "no room" stay in the port's buffer.
    EXPECT_EQ(rig.port.OutBuffUsed(), 7u);
    rig.port.ClosePort();
    EXPECT_FALSE(rig.port.Open());
    // Moving the pacing clock on lets the line give up its queue: only `fill` arrives, and the 7
    // bytes are not sent.
    pacing.clock.advance(10000);
    EXPECT_EQ(rig.line.takeReceived(), fill);
}

TEST(SerialThreads, VanishedDeviceDoesNotKeepWorkersBusy) {
    LineCalls calls;
    ThreadRig rig(&calls);
    rig.line.setDCD(true);
    rig.open();
    // After the unplug the port reports error 1024 and a DCD event, and DCD reads false.
    rig.line.unplug();
    ASSERT_TRUE(rig.pump([&] { return rig.logged("Error:1024"); }));
    EXPECT_TRUE(rig.logged("DCD"));
    EXPECT_FALSE(rig.port.DCD());
    // Queued output and 50 ms to settle; over the next 300 ms the counted line calls may grow by
    // at most 2.
    rig.port.PutString("lost");
    rig.idle(50);
    const int before = calls.total();
    rig.idle(300);
    EXPECT_LE(calls.total() - before, 2) << "no worker retries a device that is gone";
    const std::size_t from = rig.log.size();
    rig.port.ClosePort();
    // Even on a vanished device the close delivers Data:0 and then Close.
    EXPECT_EQ(rig.since(from), (Log{"Data:0", "Close"}));
}

// --- On a pseudo-terminal ----------------------------------------------------------------

struct PtyRig {
    // Opens a real PosixLine through the counting opener. The "COM1" key in the "Ports" section
    // names the pseudo-terminal's path, and SetComNumber(1) selects it.
    PtyRig() : port(tp.platform(), testing::countingOpener(&PosixLine::open, calls)) {
        testing::recordEvents(port, log);
        tp.settings().writeString(QStringLiteral("COM1"), pty.path(), QStringLiteral("Ports"));
        port.SetComNumber(1);
    }

    Log log;
    LineCalls calls;
    testing::PtyPair pty;
    TestPlatform tp;
    CommPort port;
};

TEST(SerialPty, PortTalksOverAPseudoTerminal) {
    PtyRig rig;
    ASSERT_TRUE(rig.pty.ok());
    rig.port.SetDTR(true);
    rig.port.SetRTS(true);
    rig.port.OpenPort();
    ASSERT_TRUE(rig.port.Open());
    // A pseudo-terminal has no modem lines; the open still reports code 0.
    EXPECT_EQ(rig.log, (Log{"Open:0"})) << "no modem lines is no failure";
    EXPECT_FALSE(rig.port.DCD());

    const QByteArray out = pattern(5000);
    int put = 0;
    // PutBlock may take fewer bytes than offered, so the loop offers the rest and pumps 1 ms
    // between tries.
    while (put < out.size()) {
        put += rig.port.PutBlock(out.constData() + put, static_cast<std::size_t>(out.size() - put));
        pumpUntil(
            rig.tp.mainThread, [] { return false; }, 1);
    }
    EXPECT_EQ(rig.pty.read(out.size()), out);

    rig.pty.write("ping");
    // The test waits until the port buffers all 4 bytes; GetBlock then returns 4 into the 8-byte
    // buffer.
    ASSERT_TRUE(pumpUntil(rig.tp.mainThread, [&] { return rig.port.InBuffUsed() == 4; }));
    char got[8] = {};
    EXPECT_EQ(rig.port.GetBlock(got, sizeof got), 4);
    EXPECT_EQ(QByteArray(got, 4), "ping");
    rig.port.ClosePort();
    EXPECT_EQ(rig.log.back(), "Close");
}

TEST(SerialPty, SecondPortCannotOpenTheSameDevice) {
    PtyRig rig;
    ASSERT_TRUE(rig.pty.ok());
    rig.port.OpenPort();
    ASSERT_TRUE(rig.port.Open());
    // A second port on the same settings and number 1; its open fails while the first holds the
    // device.
    CommPort second(rig.tp.platform());
    second.SetComNumber(1);
    second.OpenPort();
    EXPECT_FALSE(second.Open());
}

TEST(SerialPty, PulledDeviceIsReportedAndThePortCloses) {
    PtyRig rig;
    ASSERT_TRUE(rig.pty.ok());
    rig.port.OpenPort();
    ASSERT_TRUE(rig.port.Open());
    // Closing the controlling side makes the port report error 1024.
    rig.pty.hangUp();
    ASSERT_TRUE(pumpUntil(rig.tp.mainThread, [&] {
        return std::find(rig.log.begin(), rig.log.end(), "Error:1024") != rig.log.end();
    }));
    rig.port.PutString("lost");
    pumpUntil(
        rig.tp.mainThread, [] { return false; }, 50);
    const int before = rig.calls.total();
    pumpUntil(
        rig.tp.mainThread, [] { return false; }, 300);
    // The same bound as on the virtual line: at most 2 line calls in 300 ms after the device is
    // gone.
    EXPECT_LE(rig.calls.total() - before, 2) << "no worker spins on the vanished device";
    rig.port.ClosePort();
    EXPECT_EQ(rig.log.back(), "Close");
    EXPECT_FALSE(rig.port.Open());
}

}  // namespace
}  // namespace orvet
