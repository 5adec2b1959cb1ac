/*
 * Runs UploadExchange end to end against the simulated device, joined by a loopback line that is
 * both the configurator's port and the device's line on the test clock. Each Scenario sets
 * simulator options, often a fault, plus the notices, decisions and ending it expects; every
 * scenario runs with and without the fast exchange. The clock is advanced 60 seconds, then the
 * device's image, restarts and archives and the exchange's outcomes are checked. Further tests
 * cover dialing through the modem, losing the carrier mid-transfer, and the frame log of a run
 * with a silence and a bad CRC.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <string>
#include <tuple>

#include "link/fake_link.h"
#include "link/upload_exchange.h"
#include "sim/simulator.h"
#include "support/test_platform.h"

namespace orvet {
namespace {

// A line between the exchange and the simulated device on the test clock: requests reach
// the device at once, replies arrive 1 ms after the device sent them, as events do.
class Loopback final : public LinkPort, public sim::SimLine {
public:
    explicit Loopback(Clock& clock) : transit_(clock, 0) {
        transit_.setOnTimer([this] {
            // Set back to 0 before delivering, as at construction, so the next device write is
            // what sets it to 1 ms again.
            transit_.setInterval(0);
            // Once the configurator has closed the line nothing more is delivered; held bytes stay
            // in transit.
            if (!open || inTransit_.isEmpty())
                return;
            // Everything written since the last delivery arrives at once, appended to what the
            // exchange has not flushed, and only then is the exchange told there is data.
            input += inTransit_;
            inTransit_.clear();
            exchange->onDataReceived();
        });
    }

    // LinkPort: the configurator's side.
    bool isOpen() const override { return open; }
    void sendFrame(const QByteArray& frame) override { device->receive(frame); }
    void sendText(const QByteArray& text) override { device->receive(text); }
    QByteArray received() const override { return input; }
    // Drops only delivered bytes; those still in transit arrive afterwards.
    void flushInput() override { input.clear(); }
    void flushOutput() override {}
    void setDTR(bool) override {}
    void close() override { open = false; }

    // SimLine: the device's side.
    void write(const QByteArray& bytes) override {
        inTransit_ += bytes;
        transit_.setInterval(1);
    }
    // Carrier changes reach the exchange directly, with no transit delay.
    void setCarrier(bool on) override { exchange->onCarrierChanged(on); }

    // Both pointers must be set before the exchange starts; Rig sets them in its constructor.
    sim::UspdSimulator* device = nullptr;
    UploadExchange* exchange = nullptr;
    bool open = true;
    QByteArray input;

private:
    Timer transit_;
    QByteArray inTransit_;
};

struct Scenario {
    const char* name;
    sim::Options options;
    std::vector<const char*> notices;
    bool delivered;
    // The firmware question declined, as FakeDecisions logs it.
    const char* declinedFirmware = nullptr;
    // Where an exchange that does not deliver stands at the end.
    UploadExchange::State stopsIn = UploadExchange::State::Stalled;
};

// The exchange wired to a simulated device over the loopback line, with a 3000-byte image;
// `fast` turns on the fast exchange.
struct Rig {
    // Members are built in declaration order, so test, link, view and decisions exist before line,
    // exchange and device receive them; reordering the fields would hand over unbuilt objects.
    explicit Rig(const sim::Options& options, bool fast = false)
        : line(test.clock),
          exchange(test.platform(), line, link, view, decisions),
          device(test.clock, line, options) {
        link.FastExchange = fast;
        image.resize(3000);
        // The pattern varies from byte to byte, so a block placed wrongly or written twice changes
        // the device's image.
        for (int i = 0; i < image.size(); ++i)
            image[i] = static_cast<char>((i * 31) ^ (i >> 3));
        // The file closes when `file` leaves scope at the end of the constructor, so the image is
        // on disk before any test starts the exchange.
        QFile file(test.dir() + "/config.dat");
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(image);
        line.device = &device;
        line.exchange = &exchange;
        // The device number given to the exchange is the simulator's own, 300 in the Device300
        // scenario.
        exchange.setDeviceNumberSource([options] { return QString::number(options.device); });
        exchange.setImagePath(file.fileName());
        // Each finish appends an outcome, so a second report shows up as a second entry.
        exchange.setOnFinished([this](UploadExchange::Outcome o) { outcomes.push_back(o); });
    }

    testing::TestPlatform test;
    QByteArray image;
    LinkSettings link;
    FakeView view{&test.messages};
    FakeDecisions decisions;
    Loopback line;
    UploadExchange exchange;
    sim::UspdSimulator device;
    std::vector<UploadExchange::Outcome> outcomes;
};

// Every scenario ends alike with and without the fast exchange.
class ExchangeWithSimulator : public ::testing::TestWithParam<std::tuple<Scenario, bool>> {};

TEST_P(ExchangeWithSimulator, Uploads) {
    const Scenario& scenario = std::get<0>(GetParam());
    Rig rig(scenario.options, std::get<1>(GetParam()));
    auto& messages = rig.test.messages;
    for (const char* notice : scenario.notices)
        messages.expectNotice(QString::fromUtf8(notice));
    // Delivering scenarios say yes to restarting and to clearing archives, so they must end in
    // Restarted with one restart and cleared archives.
    if (scenario.delivered) {
        rig.decisions.restart = rig.decisions.clear = true;
        messages.expectNotice("УСПД перезагружен");
    }
    rig.exchange.startDirect();
    // Sixty seconds of test time covers every scenario, including its timeouts and repeats.
    rig.test.clock.advance(60'000);

    if (scenario.declinedFirmware) {
        EXPECT_EQ(rig.decisions.asked, QStringList{scenario.declinedFirmware});
    }
    if (scenario.delivered) {
        EXPECT_EQ(rig.decisions.asked, (QStringList{"restart", "clear archives"}));
        EXPECT_EQ(rig.device.image(), rig.image);
        EXPECT_TRUE(rig.device.imageComplete());
        EXPECT_EQ(rig.device.restarts(), 1);
        EXPECT_TRUE(rig.device.archivesCleared());
        EXPECT_EQ(rig.outcomes, (std::vector{UploadExchange::Outcome::Restarted}));
        EXPECT_FALSE(rig.line.open);
    } else {
        // Undelivered scenarios are checked only for where the exchange stands and that the device
        // holds no complete image.
        EXPECT_EQ(rig.exchange.state(), scenario.stopsIn);
        EXPECT_FALSE(rig.device.imageComplete());
    }
}

TEST(ExchangeThroughModem, DialsWaitsForTheCarrierAndDelivers) {
    sim::Options options;
    options.modem = true;
    options.carrierDelayMs = 3000;
    Rig rig(options);
    rig.exchange.startModem(true, "1234");
    // The carrier comes 3000 ms after dialing, so at 2999 ms no frame may have been sent.
    rig.test.clock.advance(2999);
    EXPECT_TRUE(rig.device.frames().empty()) << "no frame before the carrier";
    rig.test.clock.advance(60'000);
    // Exactly one pause, of 500 ms, is taken on the test clock during the whole run.
    EXPECT_EQ(rig.test.clock.pauses(), (std::vector<int>{500}));
    EXPECT_EQ(rig.device.image(), rig.image);
    EXPECT_EQ(rig.outcomes, (std::vector{UploadExchange::Outcome::Delivered}));
    // FakeDecisions declines the restart by default, so the outcome is Delivered and clearing
    // archives is never asked.
    EXPECT_EQ(rig.decisions.asked, QStringList{"restart"});
}

TEST(ExchangeThroughModem, CarrierLostDuringTheTransferEndsIt) {
    sim::Options options;
    options.modem = true;
    // The carrier drops after three blocks; in both window modes the exchange must end with
    // CarrierLost, close the line and hide its view.
    options.faults.dropCarrierAfterBlocks = 3;
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "fast exchange" : "full windows");
        Rig rig(options, fast);
        rig.exchange.startModem(false, "77");
        rig.test.clock.advance(60'000);
        EXPECT_EQ(rig.outcomes, (std::vector{UploadExchange::Outcome::CarrierLost}));
        EXPECT_FALSE(rig.line.open);
        EXPECT_FALSE(rig.view.visible);
        EXPECT_FALSE(rig.device.imageComplete());
    }
}

// The frame log of an upload through a bad CRC and a silence: every frame with its direction
// and letter, and what became of it. Lines are reduced to direction, letter and verdict; the
// times must not go back.
TEST(ExchangeWithSimulatorTrace, LogsEveryFrameWithItsVerdict) {
    sim::Options options;
    // The first S request goes unanswered and the first T reply carries a bad CRC, which is shown
    // as a notice.
    options.faults.silentFirst['S'] = 1;
    options.faults.corruptCrc['T'] = 1;
    Rig rig(options);
    FrameLog log;
    rig.exchange.setFrameTrace(&log);
    rig.decisions.restart = rig.decisions.clear = true;
    rig.test.messages.expectNotice("Ошибка CRC");
    rig.test.messages.expectNotice("УСПД перезагружен");
    rig.exchange.startDirect();
    rig.test.clock.advance(60'000);
    ASSERT_EQ(rig.outcomes, (std::vector{UploadExchange::Outcome::Restarted}));

    static const QRegularExpression shape(QStringLiteral(
        "^ *(\\d+)\\.(\\d{3}) (.) '(.)'(?: +(\\d+) байт)?(?: \\[([^\\]]*)\\])?(?:  (.*))?$"));
    QStringList summary;
    std::int64_t previous = 0;
    for (const QString& line : log.lines()) {
        const QRegularExpressionMatch m = shape.match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        // Times are rebuilt in milliseconds so they can be checked never to go back.
        const std::int64_t ms = m.captured(1).toLongLong() * 1000 + m.captured(2).toInt();
        EXPECT_GE(ms, previous) << line.toStdString();
        previous = ms;
        const QString verdict = m.captured(6);
        summary << m.captured(3) + m.captured(4) + (verdict.isEmpty() ? QString() : " " + verdict);
        // Lines marked × carry no bytes. For the others the count must match the dump at three
        // characters a byte, less the last space: "01 4C 01 D5" is 11 characters, and (11 + 1) / 3
        // = 4.
        if (m.captured(3) != "×") {
            EXPECT_EQ(m.captured(5).toInt(), (m.captured(7).size() + 1) / 3) << line.toStdString();
        }
    }
    EXPECT_EQ(log.lines().front(), "     0.000 → 'L'    4 байт  01 4C 01 D5");
    // After the bad CRC on the first block's reply, the exchange still waits out its 2000 ms
    // timeout before repeating the block.
    const QStringList start{
        "→L",
        "←L принят",
        "→S",
        "×S таймаут 2000 мс",
        "→S повтор 1",
        "←S принят",
        "→T",
        "←T Ошибка CRC",
        "×T таймаут 2000 мс",
        "→T повтор 1",
        "←T принят",
        "→T",
        "←T принят",
    };
    EXPECT_EQ(summary.mid(0, start.size()), start);
    // The run must end with W sent, then X sent and its reply accepted.
    EXPECT_EQ(summary.mid(summary.size() - 3), (QStringList{"→W", "→X", "←X принят"}));
    // 3000 bytes in blocks of 255: twelve blocks, the first sent twice.
    EXPECT_EQ(summary.count("→T") + summary.count("→T повтор 1"), 13);
}

// Default options with one change applied, so each Scenario below is a single expression.
sim::Options with(const std::function<void(sim::Options&)>& change) {
    sim::Options options;
    change(options);
    return options;
}

// Combine with Bool runs each scenario twice, the second time with the fast exchange and a _Fast
// suffix on its name.
INSTANTIATE_TEST_SUITE_P(
    Faults, ExchangeWithSimulator,
    ::testing::Combine(
        ::testing::Values(
            Scenario{"Clean", {}, {}, true},
            Scenario{"Device300", with([](auto& o) { o.device = 300; }), {}, true},
            Scenario{"SwappedCrc", with([](auto& o) { o.faults.swapCrc = true; }), {}, true},
            Scenario{"SplitReplies30ms",
                     with([](auto& o) {
                         o.faults.splitAt = 2;
                         o.faults.splitDelayMs = 30;
                     }),
                     {},
                     true},
            Scenario{"SilentFirstFrames",
                     with(
                         [](auto& o) {
                             o.faults.silentFirst['L'] = 2;
                             o.faults.silentFirst['T'] = 1;
                             o.faults.silentFirst['X'] = 1;
                         }),
                     {},
                     true},
            Scenario{"ThreeRefusedAccessWords",
                     with([](auto& o) { o.faults.refuseSize = 3; }),
                     {"Неверный пароль!"},
                     true},
            Scenario{"CorruptLinkReplyIsRepeated",
                     with([](auto& o) { o.faults.corruptCrc['L'] = 1; }),
                     {"Ошибка CRC"},
                     true},
            // A device that takes a block as soon as it is whole and answers
            // at once, or after a turnaround.
            Scenario{"QuickDevice", with([](auto& o) { o.turnaroundMs = 0; }), {}, true},
            Scenario{"QuickDeviceWithTurnaroundAndStaleAcknowledgement",
                     with(
                         [](auto& o) {
                             o.turnaroundMs = 5;
                             o.faults.staleAckAtBlock = 2;
                         }),
                     {},
                     true},
            Scenario{"StaleAcknowledgementResendsTheBlock",
                     with([](auto& o) { o.faults.staleAckAtBlock = 2; }),
                     {},
                     true},
            // Without a bound the window goes on asking until the user cancels.
            Scenario{"ForeignAddressRepeatsTheRequest",
                     with([](auto& o) { o.faults.foreignAddress = 9; }),
                     {},
                     false,
                     nullptr,
                     UploadExchange::State::Link},
            Scenario{"OldFirmwareDeclined",
                     with([](auto& o) { o.minor = 19; }),
                     {},
                     false,
                     "firmware 2.19"}),
        ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<Scenario, bool>>& param) {
        return std::string(std::get<0>(param.param).name) +
               (std::get<1>(param.param) ? "_Fast" : "");
    });

// Lets gtest print a parameter by its scenario name.
void PrintTo(const Scenario& s, std::ostream* os) {
    *os << s.name;
}

}  // namespace
}  // namespace orvet
