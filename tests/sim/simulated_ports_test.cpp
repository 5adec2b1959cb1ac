// The training USPD behind a port mapping: which mappings name it, how a port opens it, and
// the port's worker threads on its line as the program runs them.
#include <gtest/gtest.h>

#include <QDir>
#include <cerrno>
#include <optional>

#include "link/frame.h"
#include "serial/comm_port.h"
#include "serial/serial_test_support.h"
#include "sim/simulated_ports.h"
#include "sim/virtual_uspd.h"
#include "support/test_platform.h"

namespace orvet::sim {
namespace {

// Each case passes one mapping text to simulatedPort. A case with no expected value names a device
// path, not the simulator. An Expected with no fields set holds the settings of a plain sim:
// device 1, firmware 2.25, a 1000 ms connect delay, and -1 for no carrier drop. The cases show
// that the text is trimmed, that parameters are split on runs of spaces or tabs but not on commas,
// that firmware takes the form major.minor, and that drop-carrier is refused without the modem and
// refused at 0.
TEST(SimulatedPortMapping, NamesTheTrainingUspdWithItsSettings) {
    struct Expected {
        bool modem = false;
        int device = 1;
        int major = 2;
        int minor = 25;
        int connectMs = 1000;
        int dropAfter = -1;
    };
    const struct {
        const char* mapping;
        std::optional<Expected> expected;  // none: a device path
        const char* error = "";
    } cases[] = {
        {"/dev/ttyUSB0", std::nullopt},
        {"simulator", std::nullopt},
        {"./sim", std::nullopt},
        {"sim", Expected{}},
        {" sim ", Expected{}},
        {"sim:modem", Expected{.modem = true}},
        {"sim device=7 firmware=2.30", Expected{.device = 7, .minor = 30}},
        {"sim:modem  connect=3000\tdrop-carrier=4 ",
         Expected{.modem = true, .connectMs = 3000, .dropAfter = 4}},
        {"sim:fax", Expected{}, "неизвестный вид «sim:fax», есть sim и sim:modem"},
        {"sim drop-carrier=2", Expected{}, "неверный параметр «drop-carrier=2»"},  // modem only
        {"sim:modem drop-carrier=0", Expected{.modem = true}, "неверный параметр «drop-carrier=0»"},
        {"sim device=256", Expected{}, "неверный параметр «device=256»"},
        {"sim firmware=2", Expected{}, "неверный параметр «firmware=2»"},
        {"sim speed=9600", Expected{}, "неверный параметр «speed=9600»"},
        {"sim,device=2", std::nullopt},  // a path, however unlikely
        {"sim device", Expected{}, "неверный параметр «device»"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mapping);
        const std::optional<SimulatedPort> port = simulatedPort(QString::fromUtf8(c.mapping));
        // A mapping that names the simulator but cannot be used still yields a port, which carries
        // the error text; only a device path yields none.
        ASSERT_EQ(port.has_value(), c.expected.has_value());
        if (!port)
            continue;
        EXPECT_EQ(port->error, QString::fromUtf8(c.error));
        // In the error cases the expected options only mark the mapping as one for the simulator,
        // so they are not compared.
        if (!port->error.isEmpty())
            continue;
        const Options& o = port->options;
        EXPECT_EQ(o.modem, c.expected->modem);
        EXPECT_EQ(o.device, c.expected->device);
        EXPECT_EQ(o.major, c.expected->major);
        EXPECT_EQ(o.minor, c.expected->minor);
        EXPECT_EQ(o.carrierDelayMs, c.expected->connectMs);
        EXPECT_EQ(o.faults.dropCarrierAfterBlocks, c.expected->dropAfter);
    }
}

TEST(SimulatedPortMapping, OpensTheTrainingUspdOrTheDevice) {
    testing::TestPlatform test;
    SimulatedPorts training(test.clock, test.dir() + "/images");
    QStringList others;
    // The fallback opener records each path it receives and fails with ENOENT. This shows which
    // mappings reach a real device, and that the fallback's error code passes through unchanged.
    LineOpener opener = training.opener([&others](const QString& path, int* error) {
        others << path;
        *error = ENOENT;
        return std::unique_ptr<SerialLine>();
    });
    int error = 0;
    EXPECT_EQ(opener(QStringLiteral("/dev/ttyS3"), &error), nullptr);
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(others, QStringList{"/dev/ttyS3"});

    // A training mapping with an error neither reaches the fallback nor creates a device; the
    // opener reports EINVAL instead.
    EXPECT_EQ(opener(QStringLiteral("sim:fax"), &error), nullptr);
    EXPECT_EQ(error, EINVAL) << "a training mapping that cannot be used opens nothing";
    EXPECT_EQ(training.device(), nullptr);

    std::unique_ptr<SerialLine> line = opener(QStringLiteral("sim:modem device=9"), &error);
    ASSERT_NE(line, nullptr);
    ASSERT_NE(training.device(), nullptr);
    EXPECT_TRUE(training.device()->line().nearOpen());
    EXPECT_NE(training.device()->device().modem(), nullptr);
    // Only the first path has been recorded, so the training device alone served the usable sim
    // mapping.
    EXPECT_EQ(others.size(), 1);
    line.reset();

    // Each opening meets a fresh device; the previous one is gone with its timers.
    EXPECT_NE(opener(QStringLiteral("sim"), &error), nullptr);
    // The plain sim opened after the modem mapping has no modem, which shows the device was
    // replaced rather than reused.
    EXPECT_EQ(training.device()->device().modem(), nullptr);
    EXPECT_TRUE(QDir(test.dir()).entryList({"images"}).isEmpty())
        << "nothing is written before an image is received";
    // The image path already points into the images directory passed to the constructor, although
    // that directory does not exist yet.
    EXPECT_EQ(training.imagePath(), test.dir() + "/images/config.dat");
}

// The program's arrangement: the port's real worker threads on the training line, the line
// paced and the modem run by the user-interface thread's clock (here the test clock, moved
// on by the test's pump).
TEST(SerialTrainingPort, ModemConnectsAnswersAndHangsUpThroughThePortThreads) {
    testing::TestPlatform test;
    SimulatedPorts training(test.clock, test.dir());
    CommPort port(test.platform(), training.opener(&PosixLine::open));
    // pump runs the main thread's event loop, moving the test clock on by 5 each turn so that the
    // carrier delay and the line pacing advance. It returns whether done became true before
    // pumpUntil gave up.
    const auto pump = [&](const std::function<bool()>& done) {
        return testing::pumpUntil(test.mainThread, [&] {
            test.clock.advance(5);
            return done();
        });
    };
    // connect=100 shortens the carrier delay from the default of 1000, so the call connects after
    // a few pump turns.
    port.SetDevicePath(QStringLiteral("sim:modem connect=100"));
    port.SetBaud(115200);
    port.OpenPort();
    ASSERT_TRUE(port.Open());
    port.SetDTR(true);
    port.PutString("ATDT1234\r");
    ASSERT_TRUE(pump([&] { return port.DCD(); })) << "the carrier comes up";
    HayesModem* modem = training.device()->device().modem();
    // The modem stores the dial command without its AT prefix.
    EXPECT_EQ(modem->dialled(), "DT1234");

    // Everything received so far is read in one call: first the echoed command line, then CONNECT
    // between CR LF pairs.
    QByteArray seen(static_cast<int>(port.InBuffUsed()), '\0');
    port.GetBlock(seen.data(), seen.size());
    EXPECT_EQ(seen, "ATDT1234\r\r\nCONNECT\r\n");
    // With the carrier up, bytes go to the simulated device instead of the command parser. The
    // request is built for 1, the device number a mapping without device= gets, and the expected
    // answer is a Link frame with two payload bytes.
    const QByteArray request = buildFrame(1, LinkCommand::Link);
    port.PutBlock(request.constData(), request.size());
    const QByteArray reply = buildFrame(1, LinkCommand::Link, QByteArray("\x02\x19", 2));
    // The reply arrives paced, so the test waits until a whole frame's worth of bytes is buffered
    // before reading it.
    ASSERT_TRUE(
        pump([&] { return port.InBuffUsed() >= static_cast<std::uint32_t>(reply.size()); }));
    seen.resize(static_cast<int>(port.InBuffUsed()));
    port.GetBlock(seen.data(), seen.size());
    EXPECT_EQ(seen, reply);

    // Closing the port drops DTR, and the modem hangs up.
    port.ClosePort();
    // The modem reacts on the test clock, so the test keeps pumping until its carrier is gone.
    EXPECT_TRUE(pump([&] { return !modem->carrier(); }));
}

}  // namespace
}  // namespace orvet::sim
