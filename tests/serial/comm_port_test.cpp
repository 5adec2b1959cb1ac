// CommPort on the virtual line, its workers run inline on the test clock: every timing
// here is exact.
#include <gtest/gtest.h>

#include <QByteArray>
#include <cerrno>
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
using testing::TestPlatform;
using Log = std::vector<std::string>;

// A port whose far end the test plays, and the events it raised.
struct Rig {
    // A paced line takes the test clock, so bytes cross it at the line speed. An unpaced line gets
    // a null clock, and its bytes arrive at once. With `calls`, the opener is wrapped so that the
    // test can count the line's read and write calls. Inline workers run the reader, the writer
    // and the status watcher on the test clock instead of their own threads.
    explicit Rig(bool paced = false, LineCalls* calls = nullptr)
        : line(paced ? &tp.clock : nullptr),
          port(tp.platform(),
               calls ? testing::countingOpener(line.opener(), *calls) : line.opener(),
               CommPort::Workers::Inline) {
        // Every event the port raises is appended to `log` as a short string such as "Open:0" or
        // "Data:3", which the tests compare whole.
        testing::recordEvents(port, log);
    }

    // The ASSERT returns only from this helper, not from the calling test. Clearing the log drops
    // the "Open:0" of the open, so later checks see only what the test itself caused.
    void open() {
        port.OpenPort();
        ASSERT_TRUE(port.Open());
        log.clear();
    }
    // Lets one status watcher cycle pass.
    void cycle() { tp.clock.advance(CommPort::kWatchPauseMs); }
    // The array starts at `max` bytes and shrinks to the count GetBlock returned. With 3 unread
    // bytes and a max of 10, the result holds 3 bytes.
    QByteArray take(int max) {
        QByteArray got(max, '\0');
        got.resize(port.GetBlock(got.data(), static_cast<std::size_t>(max)));
        return got;
    }

    // Members are built in declaration order, so `tp` must come before `line` and `port`. The line
    // takes `tp.clock`, and the port takes `tp.platform()` and `line.opener()`.
    Log log;
    TestPlatform tp;
    VirtualLine line;
    CommPort port;
};

// --- Output ring -------------------------------------------------------------------------

struct PutCase {
    const char* name;
    std::uint32_t pos;   // OutBuffPos before
    std::uint32_t used;  // bytes already queued from there
    // Bytes offered by the second PutBlock, after `used` bytes are already queued.
    int len;
    // The count the second PutBlock is expected to return, which is what still fits in the
    // 4096-byte ring.
    int copied;
};

// Gives gtest the case name to print in place of the raw struct bytes.
void PrintTo(const PutCase& c, std::ostream* os) {
    *os << c.name;
}

class SerialPutBlock : public ::testing::TestWithParam<PutCase> {};

// Output is held by hardware flow control (CTS off) while the ring is filled; raising CTS
// then shows exactly which bytes were queued, in order, across the wrap.
TEST_P(SerialPutBlock, QueuesWhatFitsAndSendsItInOrder) {
    const PutCase& c = GetParam();
    Rig rig;
    // Hardware flow control with CTS still low keeps every queued byte in the ring, so OutBuffUsed
    // can be checked before anything leaves.
    rig.port.SetComControl(ccHard);
    rig.open();
    ASSERT_EQ(rig.port.OutSize(), 4096u);
    // OutBuffPos is a public field. Setting it before queueing places the queue anywhere in the
    // ring, including across its end.
    rig.port.OutBuffPos = c.pos;
    const QByteArray queued = pattern(static_cast<int>(c.used), 1);
    ASSERT_EQ(rig.port.PutBlock(queued.constData(), queued.size()), queued.size());
    const QByteArray data = pattern(c.len, 2);

    EXPECT_EQ(rig.port.PutBlock(data.constData(), data.size()), c.copied);
    // Both PutBlocks add up in the ring. For "start free part smaller than the rest", 300 + 3700
    // covers indices 300..3999. That leaves 96 free bytes at the end and 300 at the start, 396 in
    // all, so 396 of the 500 offered bytes are queued.
    EXPECT_EQ(rig.port.OutBuffUsed(), c.used + static_cast<std::uint32_t>(c.copied));
    EXPECT_EQ(rig.line.receivedCount(), 0);

    // One watcher cycle after CTS rises drains the whole ring. The line must then hold the first
    // chunk followed by exactly the copied part of the second.
    rig.line.setCTS(true);
    rig.cycle();
    EXPECT_EQ(rig.line.takeReceived(), queued + data.left(c.copied));
    EXPECT_EQ(rig.port.OutBuffUsed(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SerialPutBlock,
    ::testing::Values(PutCase{"5000 into an empty 4096", 0, 0, 5000, 4096},
                      PutCase{"to the end exactly", 0, 0, 4096, 4096},
                      PutCase{"wraps from 4000", 4000, 0, 200, 200},
                      PutCase{"both free ends, start limited by the position", 1000, 3000, 500,
                              500},
                      PutCase{"start free part smaller than the rest", 300, 3700, 500, 396},
                      PutCase{"queue wraps, only the gap is free", 100, 4000, 200, 96},
                      PutCase{"full", 10, 4096, 1, 0}, PutCase{"nothing", 5, 5, 0, 0}));

TEST(SerialRing, PutBlockSplitsAtTheEndOfTheRing) {
    Rig rig;
    rig.port.SetComControl(ccHard);
    rig.open();
    // Starting at 4000 leaves 96 bytes before the end of the 4096-byte ring, so a 200-byte block
    // puts 96 bytes there and the remaining 104 at index 0.
    rig.port.OutBuffPos = 4000;
    const QByteArray data = pattern(200);
    ASSERT_EQ(rig.port.PutBlock(data.constData(), data.size()), 200);
    EXPECT_EQ(QByteArray(rig.port.OutBuff() + 4000, 96), data.left(96));
    EXPECT_EQ(QByteArray(rig.port.OutBuff(), 104), data.mid(96));
}

// The device link builds a frame in OutBuff and queues OutBuff itself.
TEST(SerialRing, FrameBuiltInPlaceIsQueuedUnchanged) {
    Rig rig;
    rig.open();
    const QByteArray stale = pattern(10);
    rig.port.PutBlock(stale.constData(), stale.size());
    // The stale bytes have already gone out on the line and are discarded here, so the next
    // comparison sees only the frame.
    rig.line.takeReceived();

    const QByteArray frame = pattern(300, 5);
    rig.port.FlushOutBuffer();
    // After the flush the position is set back to 0, so the frame copied to the start of OutBuff
    // is also the start of the queue.
    rig.port.OutBuffPos = 0;
    std::copy(frame.begin(), frame.end(), rig.port.OutBuff());
    // The source passed to PutBlock is the ring's own storage, the same bytes the queue is built
    // from. The test checks that the 300-byte frame goes out unchanged.
    EXPECT_EQ(rig.port.PutBlock(rig.port.OutBuff(), frame.size()), frame.size());
    EXPECT_EQ(rig.line.takeReceived(), frame);
}

// --- Input ring --------------------------------------------------------------------------

struct GetCase {
    const char* name;
    // Moving InBuffPos before any bytes arrive places the unread run anywhere, including across
    // the end of the 2048-byte ring.
    std::uint32_t pos;  // InBuffPos before the bytes arrive
    int arrive;
    int max;
    int got;
};

void PrintTo(const GetCase& c, std::ostream* os) {
    *os << c.name;
}

class SerialGetBlock : public ::testing::TestWithParam<GetCase> {};

TEST_P(SerialGetBlock, TakesUpToMaxInOrderAndKeepsTheRest) {
    const GetCase& c = GetParam();
    Rig rig;
    rig.open();
    ASSERT_EQ(rig.port.InSize(), 2048u);
    rig.port.InBuffPos = c.pos;
    const QByteArray sent = pattern(c.arrive);
    rig.line.send(sent);
    rig.cycle();
    // The ring holds at most 2048 bytes, and the rest stays in the device. Sending 2148 bytes
    // leaves 2048 in the ring and 100 behind.
    const std::uint32_t inRing =
        std::min<std::uint32_t>(static_cast<std::uint32_t>(c.arrive), 2048);
    ASSERT_EQ(rig.port.InBuffUsed(), inRing);

    EXPECT_EQ(rig.take(c.max), sent.left(c.got));
    EXPECT_EQ(rig.port.InBuffUsed(), inRing - static_cast<std::uint32_t>(c.got));
    // GetBlock wakes the reader, which fetches what the full ring had left in the device.
    rig.tp.clock.advance(1);
    EXPECT_EQ(rig.take(4096), sent.mid(c.got));
    EXPECT_EQ(rig.port.InBuffUsed(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SerialGetBlock,
    ::testing::Values(GetCase{"3 unread, max 10", 0, 3, 10, 3},
                      GetCase{"wrapped, all of it", 2000, 100, 100, 100},
                      GetCase{"wrapped, part of the first run", 2000, 100, 30, 30},
                      GetCase{"wrapped, into the second run", 2000, 100, 60, 60},
                      GetCase{"full ring, rest waits in the device", 0, 2148, 2048, 2048},
                      GetCase{"full wrapped ring", 1500, 2148, 600, 600}));

TEST(SerialRing, EmptyOrClosedPortGivesNothing) {
    Rig rig;
    char c = 'x';
    // The port is not open yet, so neither PutBlock nor GetBlock moves a byte.
    EXPECT_EQ(rig.port.PutBlock("abc", 3), 0);
    EXPECT_EQ(rig.port.GetBlock(&c, 1), 0);
    rig.open();
    EXPECT_EQ(rig.port.GetBlock(&c, 1), 0);
    // An empty ring returns 0 and leaves the caller's buffer untouched.
    EXPECT_EQ(c, 'x');
    EXPECT_EQ(rig.port.PutString(""), 0);
    EXPECT_EQ(rig.port.PutString("ab"), 2);
    EXPECT_EQ(rig.port.PutChar('c'), 1);
    // Without flow control, PutString and PutChar reach the line with no watcher cycle. The empty
    // string counts 0 bytes.
    EXPECT_EQ(rig.line.takeReceived(), "abc");
}

// The device link reads a reply in place from index 0.
TEST(SerialRing, ReplyLandsAtTheStartAfterFlushAndPositionReset) {
    Rig rig;
    rig.open();
    rig.line.send("junk");
    rig.cycle();
    // Taking 2 of the 4 junk bytes leaves 2 unread, which the flush must drop along with the
    // device queue.
    rig.take(2);
    rig.port.FlushInBuffer();
    rig.port.InBuffPos = 0;
    rig.line.send("reply");
    rig.cycle();
    ASSERT_EQ(rig.port.InBuffUsed(), 5u);
    EXPECT_EQ(QByteArray(rig.port.InBuff(), 5), "reply");
}

// A ring with no room is a full one: the reader leaves the bytes in the device.
TEST(SerialRing, ZeroSizeInputRingLeavesBytesInTheDevice) {
    Rig rig;
    // The size is set before opening, so the port opens with a ring of no room at all.
    rig.port.SetIBuffSize(0);
    rig.open();
    rig.line.send("abc");
    rig.cycle();
    EXPECT_EQ(rig.port.InBuffUsed(), 0u);
    EXPECT_EQ(rig.take(3), QByteArray());
    // The byte arrival is still reported as RxD, but no Data delivery follows because no byte
    // reached the ring.
    EXPECT_EQ(rig.log, (Log{"RxD"})) << "no data delivery";
}

TEST(SerialRing, FlushesDiscardTheRingsAndTheDeviceQueues) {
    Rig rig;
    rig.port.SetComControl(ccHard);
    rig.open();
    // Of 2100 bytes, 2048 fill the input ring and 52 stay in the device.
    rig.line.send(pattern(2100));
    rig.cycle();
    ASSERT_EQ(rig.port.InBuffUsed(), 2048u);
    rig.port.FlushInBuffer();
    EXPECT_EQ(rig.port.InBuffUsed(), 0u);
    rig.cycle();
    EXPECT_EQ(rig.port.InBuffUsed(), 0u) << "the 52 bytes left in the device were purged too";

    // The string is held by CTS and then flushed. Raising CTS afterwards must send nothing, so the
    // flush cleared the device's output queue as well as the ring.
    rig.port.PutString("held");
    rig.port.FlushOutBuffer();
    EXPECT_EQ(rig.port.OutBuffUsed(), 0u);
    rig.line.setCTS(true);
    rig.cycle();
    EXPECT_EQ(rig.line.receivedCount(), 0);
}

// --- Open, close and their events --------------------------------------------------------

TEST(SerialOpenClose, EventsOfOpenAndCloseHappenOnce) {
    Rig rig;
    // A second OpenPort and SetOpen(true) on an open port raise no second Open event.
    rig.port.OpenPort();
    rig.port.OpenPort();
    rig.port.SetOpen(true);
    EXPECT_EQ(rig.log, (Log{"Open:0"}));
    rig.log.clear();

    rig.line.send("abc");
    rig.cycle();
    EXPECT_EQ(rig.log, (Log{"RxD", "Data:3"}));
    rig.log.clear();

    rig.port.ClosePort();
    // Closing reports the 3 bytes still unread as a final Data event before Close. The ring is
    // then emptied.
    EXPECT_EQ(rig.log, (Log{"Data:3", "Close"}));
    EXPECT_FALSE(rig.port.Open());
    EXPECT_FALSE(rig.line.nearOpen());
    EXPECT_EQ(rig.port.InBuffUsed(), 0u);
    rig.log.clear();
    // Closing a closed port, and SetOpen(false), raise nothing, and no watcher runs anymore.
    rig.port.ClosePort();
    rig.port.SetOpen(false);
    rig.cycle();
    EXPECT_TRUE(rig.log.empty());
}

TEST(SerialOpenClose, FailedOpenStaysClosedAndLeavesTheReportToTheCaller) {
    Rig rig;
    rig.line.unplug();
    rig.port.OpenPort();
    EXPECT_FALSE(rig.port.Open());
    EXPECT_FALSE(rig.port.IsEnabled());
    EXPECT_TRUE(rig.log.empty()) << "no OnOpen";
    // The port shows no message of its own when opening fails, so the caller decides how to report
    // it.
    EXPECT_TRUE(rig.tp.messages.shown().empty());
    ASSERT_NE(rig.port.OutBuff(), nullptr) << "the link builds frames in it even so";
    // OutBuff exists even on a closed port, but PutBlock still queues nothing.
    EXPECT_EQ(rig.port.PutBlock(rig.port.OutBuff(), 10), 0);
    rig.port.ClosePort();
    EXPECT_TRUE(rig.log.empty());
}

TEST(SerialOpenClose, OpeningABusyDeviceFails) {
    Rig rig;
    rig.open();
    // A second port built on the same line cannot open the device while the first one holds it.
    CommPort second(rig.tp.platform(), rig.line.opener(), CommPort::Workers::Inline);
    second.OpenPort();
    EXPECT_FALSE(second.Open());
}

TEST(SerialOpenClose, RingSizeChangeReopensAnOpenPort) {
    Rig rig;
    rig.open();
    // Changing a ring size on an open port closes it, with "Data:0" because no bytes are unread,
    // and opens it again with the new size.
    rig.port.SetIBuffSize(512);
    EXPECT_EQ(rig.log, (Log{"Data:0", "Close", "Open:0"}));
    EXPECT_TRUE(rig.port.Open());
    rig.line.send(pattern(600));
    rig.cycle();
    // With a 512-byte ring, 512 of the 600 bytes are read and the rest stay in the device.
    EXPECT_EQ(rig.port.InBuffUsed(), 512u);
    rig.log.clear();
    rig.port.SetOBuffSize(100);
    EXPECT_EQ(rig.log, (Log{"Data:512", "Close", "Open:0"}));
    EXPECT_EQ(rig.port.OutBuffFree(), 100u);

    // A new port number closes the port without reopening it, unlike a ring size change.
    rig.port.SetComNumber(5);
    EXPECT_FALSE(rig.port.Open()) << "a new port number closes and does not reopen";
    EXPECT_EQ(rig.port.ComNumber(), 5);
}

TEST(SerialOpenClose, CloseSendsWhatIsQueuedUnlessCtsHoldsIt) {
    Rig rig(true);
    rig.open();
    rig.port.PutString("all of it");
    rig.port.ClosePort();
    // At 9600 bit/s with 8N1, a character takes 10 bits, about 1.04 ms. The 9 characters go out
    // within about 9.4 ms, well inside the 20 ms allowed after close.
    rig.tp.clock.advance(20);
    EXPECT_EQ(rig.line.takeReceived(), "all of it");

    rig.port.SetComControl(ccHard);
    rig.open();
    rig.port.PutString("held");
    rig.port.ClosePort();
    // CTS rises only after the close, and the held bytes are not sent, so closing dropped them.
    rig.line.setCTS(true);
    rig.tp.clock.advance(20);
    EXPECT_EQ(rig.line.receivedCount(), 0);
}

// The carrier-loss path of the device link closes the port from OnDCDSignal.
TEST(SerialOpenClose, HandlerMayCloseThePort) {
    Rig rig;
    rig.line.setDCD(true);
    rig.open();
    // The handler installed here closes the port from inside the DCD event, and it shares `log`
    // with the recorder.
    testing::closeOnCarrierLoss(rig.port, rig.log);
    rig.line.send("x");
    rig.line.setDCD(false);
    rig.cycle();
    // Once the handler closes the port, the same delivery raises no RxD and no later Data. The 1
    // unread byte is reported only by the close.
    EXPECT_EQ(rig.log, (Log{"DCD", "Data:1", "Close"})) << "no RxD and no second Data";
    EXPECT_FALSE(rig.port.Open());
    rig.log.clear();
    rig.cycle();
    EXPECT_TRUE(rig.log.empty());
    // The port can be opened again right after being closed from inside a handler.
    rig.port.OpenPort();
    EXPECT_EQ(rig.log, (Log{"Open:0"}));
}

// --- Settings ----------------------------------------------------------------------------

TEST(SerialSettings, StoredValues) {
    Rig rig;
    CommPort& port = rig.port;
    EXPECT_EQ(port.ComNumber(), 2);
    EXPECT_EQ(port.Baud(), 9600);
    EXPECT_EQ(port.DataBits(), 8);
    EXPECT_EQ(port.XoffLim(), 1024);
    EXPECT_EQ(port.MonitorEvents(),
              eventSet({evRxChar, evTxEmpty, evCTS, evDSR, evRlsd, evBreak, evError, evRing}));

    // An out-of-range data bit count sets 8 rather than keeping the previous value. After 5,
    // setting 4 yields 8, not 5.
    port.SetDataBits(9);
    EXPECT_EQ(port.DataBits(), 8);
    port.SetDataBits(5);
    EXPECT_EQ(port.DataBits(), 5);
    port.SetDataBits(4);
    EXPECT_EQ(port.DataBits(), 8);

    port.SetBaud(56000);
    EXPECT_EQ(port.Baud(), 56000);
    EXPECT_EQ(port.BaudRate(), cbr56000);
    // A rate missing from the table changes nothing: the code stays at the last valid cbr56000.
    port.SetBaud(12345);
    EXPECT_EQ(port.BaudRate(), cbr56000);
    // Code 15 is one past the 15-entry table, which runs from 0 to 14, so Baud() gives 0.
    port.SetBaudRate(static_cast<BaudRateCode>(15));
    EXPECT_EQ(port.Baud(), 0);

    port.SetXoffLim(3000);
    // XoffLim is capped at the input ring size, so 3000 becomes 2048 with the default ring.
    EXPECT_EQ(port.XoffLim(), 2048);
    port.SetIBuffSize(65353);
    port.SetXoffLim(65535);
    EXPECT_EQ(port.XoffLim(), 65353);
    // The cap holds for a 65353-byte ring. With a ring of 65354, the full 65535 is kept.
    port.SetIBuffSize(65354);
    port.SetXoffLim(65535);
    EXPECT_EQ(port.XoffLim(), 65535);
}

TEST(SerialSettings, BaudTableRoundTrips) {
    const int rates[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                         19200, 38400, 56000, 57600, 115200, 128000, 256000};
    Rig rig;
    // Each table index is the code for the rate at the same place. Setting 110 gives code 0, and
    // setting 256000 gives code 14.
    for (int i = 0; i < 15; ++i) {
        rig.port.SetBaud(rates[i]);
        EXPECT_EQ(rig.port.BaudRate(), static_cast<BaudRateCode>(i)) << rates[i];
        EXPECT_EQ(rig.port.Baud(), rates[i]);
    }
}

TEST(SerialSettings, OpenAppliesEverySettingAndLaterChangesApplyAtOnce) {
    Rig rig;
    rig.port.SetBaud(19200);
    rig.port.SetParity(paMark);
    rig.port.SetComControl(ccSoft);
    rig.port.SetEventChar('!');
    rig.open();
    LineSettings s = rig.line.nearSettings();
    EXPECT_EQ(s.baudRate, 19200);
    EXPECT_EQ(s.parity, paMark);
    EXPECT_EQ(s.control, ccSoft);
    // XON and XOFF are the ASCII DC1 (17) and DC3 (19) characters.
    EXPECT_EQ(s.xonChar, 17);
    EXPECT_EQ(s.xoffChar, 19);
    EXPECT_EQ(s.eventChar, '!');
    EXPECT_EQ(s.xoffLim, 1024);

    // These changes are made while the port is open and reach the line at once, with no reopen.
    rig.port.SetParity(paSpace);
    rig.port.SetStopBits(sb2_0);
    rig.port.SetDataBits(7);
    rig.port.SetXoffLim(100);
    s = rig.line.nearSettings();
    EXPECT_EQ(s.parity, paSpace);
    EXPECT_EQ(s.stopBits, sb2_0);
    EXPECT_EQ(s.dataBits, 7);
    EXPECT_EQ(s.xoffLim, 100);
}

// --- Modem lines ------------------------------------------------------------------

TEST(SerialModemLines, DtrAndRtsAreRecordedAndAppliedOnOpen) {
    Rig rig;
    rig.port.SetDTR(true);
    EXPECT_TRUE(rig.port.DTR());
    // A closed port only records DTR. The line sees it once the port opens.
    EXPECT_FALSE(rig.line.DTR()) << "closed: only recorded";
    rig.open();
    EXPECT_TRUE(rig.line.DTR());
    EXPECT_FALSE(rig.line.RTS());
    rig.port.SetRTS(true);
    EXPECT_TRUE(rig.line.RTS());
    rig.port.SetDTR(false);
    rig.port.SetRTS(false);
    EXPECT_FALSE(rig.line.DTR() || rig.line.RTS() || rig.port.DTR() || rig.port.RTS());

    rig.line.unplug();
    // With the device gone, the change fails and DTR() keeps its old value.
    rig.port.SetDTR(true);
    EXPECT_FALSE(rig.port.DTR()) << "a failed change is not recorded";
}

TEST(SerialModemLines, InputsFollowTheWatcherAndClearOnClose) {
    Rig rig;
    rig.line.setCTS(true);
    rig.open();
    // CTS is read when the port opens. DCD and DSR wait for the next watcher cycle.
    EXPECT_TRUE(rig.port.CTS()) << "read when the port opens";
    rig.line.setDCD(true);
    rig.line.setDSR(true);
    EXPECT_FALSE(rig.port.DCD()) << "the watcher has not seen it yet";
    rig.cycle();
    EXPECT_TRUE(rig.port.DCD() && rig.port.DSR() && rig.port.CTS());
    EXPECT_EQ(rig.log, (Log{"DCD", "DSR"}));
    rig.port.ClosePort();
    // Closing clears all four input lines, whatever the device last reported.
    EXPECT_FALSE(rig.port.CTS() || rig.port.DSR() || rig.port.DCD() || rig.port.Ring());
}

// --- Line events and their pacing --------------------------------------------------------

TEST(SerialEvents, OneDeliveryCallsHandlersInTheFixedOrder) {
    Rig rig;
    rig.port.SetMonitorEvents(rig.port.MonitorEvents() | eventSet({evRxEventChar}));
    rig.port.SetEventChar('!');
    rig.open();
    rig.port.PutString("out");
    rig.line.sendBreak();
    rig.line.raiseLineErrors(CE_FRAME | CE_OVERRUN);
    rig.line.send("in!");
    rig.line.setRing(true);
    rig.line.setDSR(true);
    rig.line.setDCD(true);
    rig.line.setCTS(true);
    rig.cycle();
    // A single delivery calls the handlers in this order, whatever order the line changes happened
    // in. Data comes last, with the 3 bytes received, and Error:10 carries both error flags raised
    // together.
    EXPECT_EQ(rig.log, (Log{"CTS", "DCD", "DSR", "Ring", "RxD", "RxEvent", "TxD", "Break",
                            "Error:10", "Data:3"}));
}

TEST(SerialEvents, ReceiveAndTransmitInOneDelivery) {
    Rig rig;
    rig.open();
    rig.line.send("x");
    rig.port.PutChar('y');
    rig.cycle();
    // The reply byte and the sent byte share one delivery: RxD comes before TxD, and Data follows
    // with the one unread byte.
    EXPECT_EQ(rig.log, (Log{"RxD", "TxD", "Data:1"}));
}

TEST(SerialEvents, MonitorEventsChoosesWhatIsReported) {
    Rig rig;
    rig.port.SetMonitorEvents(eventSet({evRlsd}));
    rig.open();
    rig.line.send("x");
    rig.line.setCTS(true);
    rig.cycle();
    // Without evRxChar, the arriving byte raises nothing and stays in the device. Without evCTS,
    // the CTS change is not reported either.
    EXPECT_TRUE(rig.log.empty()) << "no RXCHAR wait: the bytes wait in the device";
    rig.line.setDCD(true);
    rig.cycle();
    EXPECT_EQ(rig.log, (Log{"DCD"}));
}

// Bytes that arrive while the reader is idle come with the watcher's next completed wait,
// at most one per 50 ms; each delivery counts every unread byte.
struct WatchPauseCase {
    int pauseMs;                          // as set before the port opens
    // Each entry is the unread count passed to OnDataReceived and the clock time in ms at which it
    // came.
    std::vector<std::string> deliveries;  // "count@ms"
};

void PrintTo(const WatchPauseCase& c, std::ostream* os) {
    *os << "pause " << c.pauseMs << " ms";
}

class SerialWatchPause : public ::testing::TestWithParam<WatchPauseCase> {};

// Bytes at 10, 60, 80 and 300 ms: the watcher sees what arrived during its pause when the
// pause ends, and a byte after a long quiet spell at once.
TEST_P(SerialWatchPause, DeliveriesFollowThePauseOfTheWatcher) {
    const WatchPauseCase& c = GetParam();
    std::vector<std::string> at;
    Rig rig;
    rig.port.OnDataReceived = [&](CommPort&, int count) {
        at.push_back(std::to_string(count) + "@" + std::to_string(rig.tp.clock.nowMs()));
    };
    rig.port.SetWatchPauseMs(c.pauseMs);
    rig.open();
    // The pause is read when the port opens, so this later change has no effect. Each case keeps
    // the pause it opened with.
    rig.port.SetWatchPauseMs(CommPort::kWatchPauseMs);  // read when the port opens
    rig.tp.clock.advance(10);
    rig.line.send("a");
    rig.tp.clock.advance(50);
    rig.line.send("b");
    rig.tp.clock.advance(20);
    rig.line.send("c");
    // The clock has advanced 10 + 50 + 20 + 220 = 300 ms when "d" arrives. After a quiet spell it
    // is delivered at 301, 1 ms after arrival.
    rig.tp.clock.advance(220);
    rig.line.send("d");
    rig.tp.clock.advance(5);
    EXPECT_EQ(at, c.deliveries);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SerialWatchPause,
    ::testing::Values(WatchPauseCase{50, {"1@50", "3@100", "4@301"}},
                      WatchPauseCase{1, {"1@11", "2@61", "3@81", "4@301"}},
                      WatchPauseCase{0, {"1@11", "2@61", "3@81", "4@301"}},
                      WatchPauseCase{-5, {"1@11", "2@61", "3@81", "4@301"}},  // taken as 0
                      WatchPauseCase{500, {"1@50", "3@100", "4@301"}}));      // taken as 50

struct PaceCase {
    int baud;
    int dataBits;
    ParityMode parity;
    StopBitsMode stopBits;
    // At 9600 bit/s with 8N1, 10 bits per character give 960 characters per second, which is 96 in
    // 100 ms.
    int chars;  // characters that take exactly 100 ms
};

void PrintTo(const PaceCase& c, std::ostream* os) {
    *os << c.baud << " bit/s " << c.dataBits << " data bits";
}

class SerialLinePacing : public ::testing::TestWithParam<PaceCase> {};

TEST_P(SerialLinePacing, CharactersTakeTheirBitsAtTheLineSpeed) {
    const PaceCase& c = GetParam();
    Rig rig(true);
    rig.tp.messages.allowNotices();
    rig.port.SetBaud(c.baud);
    rig.port.SetDataBits(static_cast<std::uint16_t>(c.dataBits));
    rig.port.SetParity(c.parity);
    rig.port.SetStopBits(c.stopBits);
    rig.open();
    // Characters cross in both directions at once. Each must arrive in full at exactly 100 ms and
    // not before.
    rig.line.send(pattern(c.chars));
    rig.port.PutBlock(pattern(c.chars).constData(), static_cast<std::size_t>(c.chars));
    rig.tp.clock.advance(99);
    EXPECT_GT(rig.line.inFlightToNear(), 0);
    EXPECT_LT(rig.line.receivedCount(), c.chars);
    rig.tp.clock.advance(1);
    EXPECT_EQ(rig.line.inFlightToNear(), 0);
    EXPECT_EQ(rig.line.receivedCount(), c.chars);
    // The device's output queue is empty once the last character has been sent.
    EXPECT_EQ(rig.port.OutQueCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SerialLinePacing,
                         ::testing::Values(PaceCase{9600, 8, paNone, sb1_0, 96},
                                           PaceCase{1200, 7, paEven, sb1_0, 12},
                                           PaceCase{110, 8, paNone, sb2_0, 1},
                                           PaceCase{300, 5, paNone, sb1_5, 4},
                                           PaceCase{115200, 8, paNone, sb1_0, 1152}));

// The user-interface thread blocks (the pause before the restart frame) while the line goes
// on sending; the next frame's flush must not discard what was sent meanwhile.
TEST(SerialPacing, ABlockingPauseDoesNotHoldTheLineUp) {
    Rig rig(true);
    rig.open();
    rig.port.PutString("last frame");
    // The pause blocks the test thread for 500 ms while the paced line keeps sending. The 10
    // characters are on the line long before the flush.
    rig.tp.clock.pause(500);
    rig.port.FlushOutBuffer();
    EXPECT_EQ(rig.line.takeReceived(), "last frame");
}

// --- Flow control, faults ----------------------------------------------------------------

TEST(SerialFlowControl, HardwareFlowControlHoldsOutputUntilCts) {
    Rig rig;
    rig.port.SetComControl(ccHard);
    rig.open();
    rig.port.PutString("held back");
    rig.tp.clock.advance(500);
    EXPECT_EQ(rig.line.receivedCount(), 0);
    // After 500 ms with CTS low, all 9 bytes of "held back" are still in the ring.
    EXPECT_EQ(rig.port.OutBuffUsed(), 9u);
    rig.line.setCTS(true);
    rig.cycle();
    EXPECT_EQ(rig.line.takeReceived(), "held back") << "sent without another PutBlock";
    rig.cycle();
    // Two cycles give CTS then TxD: the send follows the CTS change rather than a new PutBlock.
    EXPECT_EQ(rig.log, (Log{"CTS", "TxD"}));

    rig.line.setCTS(false);
    rig.cycle();
    rig.port.PutString("then released");
    rig.tp.clock.advance(1);
    EXPECT_EQ(rig.line.receivedCount(), 0);
    // Dropping flow control releases the held string within 1 ms, while CTS is still low.
    rig.port.SetComControl(ccNone);
    rig.tp.clock.advance(1);
    EXPECT_EQ(rig.line.takeReceived(), "then released");
}

TEST(SerialFlowControl, XoffFromTheFarEndHoldsOutputUntilXon) {
    Rig rig;
    rig.port.SetComControl(ccSoft);
    rig.open();
    // The far end sends XOFF (DC3) before anything is queued, so the device stops sending.
    rig.line.send(QByteArray(1, '\x13'));
    rig.port.PutString("wait");
    EXPECT_EQ(rig.line.receivedCount(), 0);
    EXPECT_EQ(rig.port.OutQueCount(), 4) << "taken by the device, held there";
    rig.line.send(QByteArray(1, '\x11'));
    EXPECT_EQ(rig.line.takeReceived(), "wait");
    rig.cycle();
    // The XOFF and XON bytes are taken by the device and never reach the input ring.
    EXPECT_EQ(rig.port.InBuffUsed(), 0u) << "XON and XOFF are not data";
}

TEST(SerialFaults, FailingWriteIsTriedThreeTimesPerWakeUp) {
    LineCalls calls;
    Rig rig(false, &calls);
    rig.open();
    rig.line.failWrites(4, EIO);
    rig.port.PutString("abc");
    // One wake-up of the writer makes three write attempts, and then gives up until something
    // queues more.
    EXPECT_EQ(calls.writes, 3);
    rig.tp.clock.advance(1000);
    EXPECT_EQ(calls.writes, 3) << "waits for the next wake-up";
    EXPECT_EQ(rig.line.receivedCount(), 0);
    rig.port.PutChar('d');
    // Four failures outlast the first wake-up's three tries. After the wake-up caused by PutChar,
    // all four bytes reach the line.
    EXPECT_EQ(rig.line.takeReceived(), "abcd");
}

TEST(SerialFaults, FailingReadIsTriedThreeTimesPerWakeUp) {
    LineCalls calls;
    Rig rig(false, &calls);
    rig.open();
    rig.line.failReads(3, EIO);
    rig.line.send("xyz");
    rig.cycle();
    // Three failed reads use up the reader's tries for this wake-up, so "xyz" stays in the device.
    // The next arrival brings all of it in with "w".
    EXPECT_EQ(calls.reads, 3);
    EXPECT_EQ(rig.port.InBuffUsed(), 0u);
    rig.line.send("w");
    rig.cycle();
    EXPECT_EQ(rig.take(10), "xyzw");
}

// A USB adapter pulled out while the port is open.
TEST(SerialFaults, VanishedDeviceReportsOnceAndLetsThePortClose) {
    LineCalls calls;
    Rig rig(false, &calls);
    rig.line.setDCD(true);
    rig.open();
    rig.line.unplug();
    rig.cycle();
    // The loss is reported once, as one Error event after DCD. The port keeps running with DCD
    // cleared.
    EXPECT_EQ(rig.log, (Log{"DCD", "Error:1024"}));
    EXPECT_FALSE(rig.port.DCD());
    // PutString still accepts the 4 bytes into the ring, and the writer spends its three tries on
    // them.
    EXPECT_EQ(rig.port.PutString("lost"), 4);
    EXPECT_EQ(calls.writes, 3);
    rig.tp.clock.advance(1000);
    EXPECT_EQ(calls.writes + calls.reads, 3) << "nothing retries a device that is gone";
    rig.log.clear();
    rig.port.ClosePort();
    EXPECT_EQ(rig.log, (Log{"Data:0", "Close"}));
}

// --- Port numbers ------------------------------------------------------------------------

TEST(SerialPortPath, NumbersMapToDevicesThroughTheSettings) {
    TestPlatform tp;
    const Settings& settings = tp.settings();
    // Port n maps to /dev/ttyS(n-1) by default. Port 0 has no device.
    EXPECT_EQ(comPortPath(settings, 1), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(comPortPath(settings, 8), QStringLiteral("/dev/ttyS7"));
    EXPECT_EQ(comPortPath(settings, 0), QString());
    settings.writeString(QStringLiteral("COM3"), QStringLiteral("/dev/ttyUSB0"),
                         QStringLiteral("Ports"));
    // An entry under "Ports" keyed COMn overrides the default path. An empty entry falls back to
    // the default, so COM4 is /dev/ttyS3.
    settings.writeString(QStringLiteral("COM4"), QString(), QStringLiteral("Ports"));
    EXPECT_EQ(comPortPath(settings, 3), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(comPortPath(settings, 4), QStringLiteral("/dev/ttyS3")) << "empty: the default";
}

TEST(SerialPortPath, PortOpensTheMappedDevice) {
    TestPlatform tp;
    VirtualLine line;
    QStringList opened;
    LineOpener recording = [&](const QString& path, int* error) {
        opened << path;
        return line.opener()(path, error);
    };
    CommPort port(tp.platform(), recording, CommPort::Workers::Inline);
    tp.settings().writeString(QStringLiteral("COM3"), QStringLiteral("/dev/ttyUSB0"),
                              QStringLiteral("Ports"));
    port.SetComNumber(3);
    port.OpenPort();
    // Setting a new number closes the open port, so the next OpenPort opens COM2's default path.
    port.SetComNumber(2);
    port.OpenPort();
    EXPECT_EQ(opened, (QStringList{"/dev/ttyUSB0", "/dev/ttyS1"}));

    // A path given to the port wins over the number until it is taken back.
    port.ClosePort();
    // A path given directly to the port is used instead of the number's mapping.
    port.SetDevicePath(QStringLiteral("/dev/pts/7"));
    EXPECT_EQ(port.DevicePath(), QStringLiteral("/dev/pts/7"));
    port.OpenPort();
    port.ClosePort();
    port.SetDevicePath(QString());
    // Clearing the path makes DevicePath fall back to the number, COM2's /dev/ttyS1.
    EXPECT_EQ(port.DevicePath(), QStringLiteral("/dev/ttyS1"));
    EXPECT_EQ(opened.last(), QStringLiteral("/dev/pts/7"));
}

TEST(SerialPortPath, FailedOpenKeepsTheSystemsReason) {
    Rig rig;
    rig.line.unplug();
    rig.port.OpenPort();
    // The failed open keeps the system's errno. A later successful open resets it to 0.
    EXPECT_EQ(rig.port.OpenError(), ENOENT);
    rig.line.plugIn();
    rig.port.OpenPort();
    ASSERT_TRUE(rig.port.Open());
    EXPECT_EQ(rig.port.OpenError(), 0);
}

}  // namespace
}  // namespace orvet
