/*
 * Recognises port names that stand for a training USPD and serves them with a virtual device.
 * simulatedPort parses a mapping such as "sim:modem connect=800" into options, or into an error
 * text. SimulatedPorts keeps the clock, the image folder and the current VirtualUspd in a shared
 * State. Its opener turns each open of such a name into a fresh device whose complete images are
 * written to config.dat, and passes any other name on.
 */
#include "sim/simulated_ports.h"

#include <QDir>
#include <cerrno>
#include <utility>

#include "core/file_writes.h"
#include "sim/virtual_uspd.h"

namespace orvet::sim {

namespace {

const QString kDirect = QStringLiteral("sim");
const QString kModem = QStringLiteral("sim:modem");

// `text` as a whole number of at least `least`.
std::optional<int> number(const QString& text, int least) {
    bool ok = false;
    const int value = text.toInt(&ok);
    // Text that is not an integer, or is below least, gives nullopt: "0" passes for least 0 but
    // not for least 1.
    return ok && value >= least ? std::optional(value) : std::nullopt;
}

// One "name=value" setting into `port`; false when it is not one.
bool applySetting(const QString& setting, SimulatedPort& port) {
    const qsizetype equals = setting.indexOf(u'=');
    const QString name = setting.left(equals).trimmed();
    // A setting with no '=' takes its whole text as the name and an empty value, which every name
    // here rejects.
    const QString value = equals < 0 ? QString() : setting.mid(equals + 1).trimmed();
    Options& o = port.options;
    if (name == u"device") {
        const auto n = number(value, 0);
        o.device = n.value_or(-1);
        // The value is stored even when it is refused, with -1 for a non-number, but only 0 to 255
        // passes: "device=300" stores 300 and fails.
        return n.has_value() && *n <= 255;
    }
    if (name == u"firmware") {
        const QStringList parts = value.split(u'.');
        // Exactly two dot-separated parts, each 0 to 255, are needed: "1.2" gives 1 and 2, while
        // "1.2.3" fails and changes nothing.
        const auto major = parts.size() == 2 ? number(parts[0], 0) : std::nullopt;
        const auto minor = parts.size() == 2 ? number(parts[1], 0) : std::nullopt;
        if (!major || !minor || *major > 255 || *minor > 255)
            return false;
        o.major = *major;
        o.minor = *minor;
        return true;
    }
    // These settings are known only under sim:modem; under plain sim they end in false, like an
    // unknown name.
    if (name == u"connect" && o.modem) {
        const auto ms = number(value, 1);
        o.carrierDelayMs = ms.value_or(0);
        return ms.has_value();
    }
    if (name == u"drop-carrier" && o.modem) {
        const auto blocks = number(value, 1);
        o.faults.dropCarrierAfterBlocks = blocks.value_or(-1);
        return blocks.has_value();
    }
    return false;
}

}  // namespace

std::optional<SimulatedPort> simulatedPort(const QString& mapping) {
    // simplified() collapses runs of whitespace, so settings may be spaced in any way; the first
    // word is the kind.
    const QStringList parts = mapping.simplified().split(u' ');
    const QString& kind = parts.front();
    // A name outside the sim family gives nullopt, while a "sim:" prefix with an unknown kind
    // still gives a port, one that carries an error.
    if (kind != kDirect && !kind.startsWith(kDirect + u':'))
        return std::nullopt;
    SimulatedPort port;
    port.options.modem = kind == kModem;
    if (kind != kDirect && kind != kModem) {
        port.error = QStringLiteral("неизвестный вид «%1», есть sim и sim:modem").arg(kind);
        return port;
    }
    for (qsizetype i = 1; i < parts.size(); ++i) {
        if (!applySetting(parts[i], port)) {
            port.error = QStringLiteral("неверный параметр «%1»").arg(parts[i].trimmed());
            return port;
        }
    }
    return port;
}

struct SimulatedPorts::State {
    Clock& clock;
    QString imageFolder;
    std::unique_ptr<VirtualUspd> device;

    State(Clock& c, QString folder) : clock(c), imageFolder(std::move(folder)) {}

    // Keeps a complete image; an incomplete one is not an upload's result.
    void keep(const QByteArray& image) const {
        const QString reason =
            QDir().mkpath(imageFolder)
                ? writeWholeFile(QDir(imageFolder).filePath(QStringLiteral("config.dat")), image)
                : QStringLiteral("the folder cannot be made");
        if (!reason.isEmpty()) {
            qWarning("training USPD: cannot keep the image in %s: %s", qPrintable(imageFolder),
                     qPrintable(reason));
        }
    }
};

SimulatedPorts::SimulatedPorts(Clock& clock, QString imageFolder)
    : state_(std::make_shared<State>(clock, std::move(imageFolder))) {
}

SimulatedPorts::~SimulatedPorts() {
    // Its timers run on the clock, which may go before an opener that outlives this object.
    state_->device.reset();
}

QString SimulatedPorts::defaultImageFolder() {
    return QDir::temp().filePath(QStringLiteral("orvet-4410-sim"));
}

QString SimulatedPorts::imagePath() const {
    return QDir(state_->imageFolder).filePath(QStringLiteral("config.dat"));
}

VirtualUspd* SimulatedPorts::device() {
    return state_->device.get();
}

bool SimulatedPorts::delivered() const {
    return !state_->device || state_->device->line().inFlightToFar() == 0;
}

LineOpener SimulatedPorts::opener(LineOpener others) {
    // The opener holds only a weak reference, so it may outlive this object: a sim name then fails
    // with ENODEV, while a mapping with an error fails with EINVAL.
    std::weak_ptr<State> weak = state_;
    return [weak, others = std::move(others)](const QString& path,
                                              int* error) -> std::unique_ptr<SerialLine> {
        const std::optional<SimulatedPort> port = simulatedPort(path);
        if (!port)
            return others(path, error);
        const std::shared_ptr<State> state = weak.lock();
        if (!state || !port->error.isEmpty()) {
            *error = state ? EINVAL : ENODEV;
            return nullptr;
        }
        // The previous device is done with: the port closed its line before opening again.
        state->device.reset();
        state->device = std::make_unique<VirtualUspd>(state->clock, port->options);
        UspdSimulator& device = state->device->device();
        // A raw pointer to State is captured; State owns the device that holds this callback.
        device.onImage = [&device, s = state.get()](const QByteArray& image) {
            if (device.imageComplete())
                s->keep(image);
        };
        return state->device->line().opener()(path, error);
    };
}

}  // namespace orvet::sim
