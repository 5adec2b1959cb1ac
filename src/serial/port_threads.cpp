/*
 * Runs the loops of an open port's workers. The watcher passes every device wait's result to
 * CommPort::watchCycle. Movers run one CommPort step per wake-up of their signal. Notifiers run a
 * CommPort delivery on the main thread through synchronize. The concrete workers only bind a
 * CommPort signal and member function to these loops.
 */
#include "serial/port_threads.h"

#include <functional>

#include "serial/comm_port.h"

namespace orvet {

void StatusWatcher::execute() {
    while (!terminated()) {
        // A zero timeout only polls. When nothing is pending, a wait with an empty mask serves as
        // the pause, then the full wait blocks without a timeout.
        LineEvents events = line_.waitEvents(mask_, 0);
        if (events.events == 0) {
            // The pause before every wait that does not complete at once; a close ends it.
            line_.waitEvents(0, pauseMs_);
            if (!terminated())
                events = line_.waitEvents(mask_, -1);
        }
        // Called even when the result holds no events, for instance when a close ended the pause.
        port_.watchCycle(events);
    }
}

void PortMover::execute() {
    do {
        signal_.wait();
        std::invoke(step_, port_, this);
    } while (!terminated());
}

void PortNotifier::execute() {
    while (!terminated()) {
        signal_.wait();
        // Unlike a mover, a wake-up that arrives after termination delivers nothing.
        if (terminated())
            break;
        synchronize([this] { std::invoke(delivery_, port_, session_, this); });
    }
}

ReadWorker::ReadWorker(MainThread& mainThread, CommPort& port)
    : PortMover(mainThread, port, port.ReadSignal, &CommPort::readQueued) {
}

WriteWorker::WriteWorker(MainThread& mainThread, CommPort& port)
    : PortMover(mainThread, port, port.WriteSignal, &CommPort::writeQueued) {
}

DataNotifier::DataNotifier(MainThread& mainThread, CommPort& port, std::uint64_t session)
    : PortNotifier(mainThread, port, port.DataSignal, &CommPort::deliverData, session) {
}

StatusNotifier::StatusNotifier(MainThread& mainThread, CommPort& port, std::uint64_t session)
    : PortNotifier(mainThread, port, port.StatusSignal, &CommPort::deliverStatus, session) {
}

}  // namespace orvet
