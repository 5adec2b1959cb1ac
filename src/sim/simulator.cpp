/*
 * Plays the device side of the upload exchange. Bytes from the line come in through receive,
 * either straight or, with the modem option, through a HayesModem that hands on the device's
 * bytes. They gather in pending_, where requests of known length are cut at once and anything else
 * ends at a quiet gap of frameGapMs. Each frame is checked for size, CRC and address, then handled
 * by its letter. Replies go out through reply and send, which apply the faults the options set.
 */
#include "sim/simulator.h"

#include <algorithm>
#include <utility>

#include "core/crc16.h"
#include "link/frame.h"

namespace orvet::sim {

UspdSimulator::UspdSimulator(Clock& clock, SimLine& line, Options options)
    : options_(std::move(options)),
      modem_(options_.modem ? std::make_unique<HayesModem>(clock, line, options_.carrierDelayMs)
                            : nullptr),
      line_(modem_ ? *modem_ : line),
      gap_(clock, 0),
      secondPart_(clock, 0),
      turnaround_(clock, 0) {
    gap_.setOnTimer([this] { frameGapElapsed(); });
    // Each callback sets its timer's interval back to 0, the value the timer is built with, before
    // it writes.
    secondPart_.setOnTimer([this] {
        secondPart_.setInterval(0);
        line_.write(secondPartBytes_);
    });
    turnaround_.setOnTimer([this] {
        turnaround_.setInterval(0);
        send(std::exchange(turnaroundBytes_, {}));
    });
    if (modem_) {
        // With a modem, line_ is the modem itself, so replies pass through it and the bytes it
        // hands to the device reach receiveFrames.
        modem_->setDevice([this](const QByteArray& bytes) { receiveFrames(bytes); });
        modem_->onLog = [this](const QString& text) { log(QStringLiteral("modem: ") + text); };
    }
}

UspdSimulator::~UspdSimulator() = default;

void UspdSimulator::log(const QString& text) {
    if (onLog)
        onLog(text);
}

void UspdSimulator::receive(const QByteArray& bytes) {
    if (modem_)
        modem_->fromTerminal(bytes);
    else
        receiveFrames(bytes);
}

void UspdSimulator::setDTR(bool on) {
    if (modem_)
        modem_->setDTR(on);
}

void UspdSimulator::receiveFrames(const QByteArray& bytes) {
    pending_ += bytes;
    takeFixedFrames();
    // Every byte restarts the quiet-gap count.
    gap_.setInterval(0);
    // The gap is armed only while bytes remain, so input that was cut into whole frames arms
    // nothing.
    if (!pending_.isEmpty())
        gap_.setInterval(options_.frameGapMs);
}

namespace {

// Length of a request with a fixed size, by its letter; 0 for 'T', whose end only the
// quiet gap after it shows.
int fixedLength(char letter) {
    switch (letter) {
        case 'L':
        case 'W':
            return 4;
        case 'X':
            return 5;
        case 'S':
            return 20;
        default:
            return 0;
    }
}

}  // namespace

int UspdSimulator::blockFrameLength() const {
    // Cutting by length needs turnaroundMs not to be negative, block 0 already received (it sets
    // blockLength_) and the block number byte at index 2.
    if (options_.turnaroundMs < 0 || blockLength_ == 0 || pending_.size() < 3 || pending_[1] != 'T')
        return 0;
    const qint64 start = qint64{static_cast<std::uint8_t>(pending_[2])} * blockLength_;
    const qint64 rest = std::clamp<qint64>(qint64{announcedSize_} - start, 0, blockLength_);
    // For blockLength_ 128 and an announced size of 300, block 2 starts at 256 and holds 44 bytes,
    // so its frame is 5 + 44 = 49: address, 'T', number, data and two CRC bytes.
    const int length = 5 + static_cast<int>(rest);
    if (pending_.size() < length)
        return 0;
    // A block whose CRC does not check there is left to the quiet gap.
    const auto* data = reinterpret_cast<const std::uint8_t*>(pending_.constData());
    const std::uint16_t crc = crc16(data, length - 2);
    return data[length - 2] == (crc & 0xFF) && data[length - 1] == (crc >> 8) ? length : 0;
}

void UspdSimulator::takeFixedFrames() {
    while (pending_.size() >= 2) {
        // The letter follows the address byte; a frame that is not yet complete stays in pending_
        // for more bytes or for the quiet gap.
        int length = fixedLength(pending_[1]);
        if (length == 0)
            length = blockFrameLength();
        if (length == 0 || pending_.size() < length)
            return;
        const QByteArray frame = pending_.left(length);
        pending_.remove(0, length);
        checkFrame(frame);
    }
}

void UspdSimulator::frameGapElapsed() {
    gap_.setInterval(0);
    const QByteArray frame = pending_;
    pending_.clear();
    if (!frame.isEmpty())
        checkFrame(frame);
}

void UspdSimulator::checkFrame(const QByteArray& frame) {
    // Four bytes is the smallest frame: address, letter and the CRC, which covers every byte
    // before it and is stored low byte first.
    if (frame.size() < 4) {
        log(QStringLiteral("ignored %1 stray bytes").arg(frame.size()));
        return;
    }
    const auto* data = reinterpret_cast<const std::uint8_t*>(frame.constData());
    const std::uint16_t crc = crc16(data, frame.size() - 2);
    if (data[frame.size() - 2] != (crc & 0xFF) || data[frame.size() - 1] != (crc >> 8)) {
        log(QStringLiteral("ignored a frame with a bad CRC"));
        return;
    }
    // Only the low byte of the device number is compared.
    if (data[0] != static_cast<std::uint8_t>(options_.device & 0xFF)) {
        log(QStringLiteral("ignored a frame for device %1").arg(data[0]));
        return;
    }
    frames_.push_back(frame);
    frameBytes_ += frame.size();
    handleFrame(frame);
}

void UspdSimulator::handleFrame(const QByteArray& frame) {
    const char letter = frame[1];
    const QByteArray payload = frame.mid(2, frame.size() - 4);
    // seen_ counts every frame of a letter, silenced or not: with silentFirst['L'] at 2, the first
    // two 'L' frames get no reply and the third does.
    if (seen_[letter]++ < options_.faults.silentFirst[letter]) {
        log(QStringLiteral("'%1': staying silent").arg(QChar::fromLatin1(letter)));
        return;
    }
    switch (letter) {
        case 'L':
            log(QStringLiteral("'L': firmware %1.%2").arg(options_.major).arg(options_.minor));
            reply('L', QByteArray(1, static_cast<char>(options_.major)) +
                           QByteArray(1, static_cast<char>(options_.minor)));
            return;
        case 'S': {
            if (payload.size() != 16)
                return;
            // The payload holds the image size in bytes 0 to 3, low byte first, and the access
            // word in bytes 10 to 15. A wrong word also counts in refused_, so it uses up one of
            // the refusals that refuseSize asks for.
            const bool wrongWord = payload.mid(10, 6) != QByteArray(kAccessWord, 6);
            if (wrongWord || refused_ < options_.faults.refuseSize) {
                ++refused_;
                log(wrongWord ? QStringLiteral("'S': wrong access word, refused")
                              : QStringLiteral("'S': refused"));
                reply('S', {}, true);
                return;
            }
            announcedSize_ = static_cast<std::uint8_t>(payload[0]) |
                             static_cast<std::uint8_t>(payload[1]) << 8 |
                             static_cast<std::uint8_t>(payload[2]) << 16 |
                             static_cast<quint32>(static_cast<std::uint8_t>(payload[3])) << 24;
            blocks_.clear();
            blockLength_ = 0;
            blocksAcked_ = 0;
            complete_ = false;
            log(QStringLiteral("'S': image of %1 bytes").arg(announcedSize_));
            reply('S');
            return;
        }
        case 'T': {
            if (payload.isEmpty())
                return;
            const int number = static_cast<std::uint8_t>(payload[0]);
            // A resent block replaces the earlier copy under its number; block 0 fixes
            // blockLength_, after which later blocks are cut by length instead of by the gap.
            blocks_[number] = payload.mid(1);
            if (number == 0)
                blockLength_ = static_cast<int>(payload.size() - 1);
            int ack = number;
            // A stale acknowledgement names the previous number, with block 0 acknowledged as 255;
            // staleAckAtBlock does this once, staleAckAlways does it for every block.
            if (options_.faults.staleAckAlways ||
                (number == options_.faults.staleAckAtBlock && !staleDone_)) {
                staleDone_ = true;
                ack = (number + 255) % 256;
                log(QStringLiteral("'T' %1: acknowledging %2 instead").arg(number).arg(ack));
            }
            reply('T', QByteArray(1, static_cast<char>(ack)));
            // The count reaches 1 on the first block, so a value below 1 never matches; the
            // hang-up comes after the acknowledgement is written or queued, and it drops any
            // pending bytes.
            if (++blocksAcked_ == options_.faults.dropCarrierAfterBlocks) {
                log(QStringLiteral("hanging up"));
                pending_.clear();
                line_.hangUp();
            }
            return;
        }
        case 'W': {
            image_.clear();
            for (const auto& [number, bytes] : blocks_)
                image_ += bytes;
            // The image is complete only when the joined blocks come to exactly the announced
            // size; onImage gets what was joined either way.
            complete_ = image_.size() == static_cast<qsizetype>(announcedSize_);
            log(QStringLiteral("'W': %1 of %2 bytes received%3")
                    .arg(image_.size())
                    .arg(announcedSize_)
                    .arg(complete_ ? QString() : QStringLiteral(" (incomplete)")));
            if (onImage)
                onImage(image_);
            return;  // 'W' is not answered
        }
        case 'X':
            if (payload.isEmpty())
                return;
            archivesCleared_ = payload[0] == 1;
            ++restarts_;
            log(archivesCleared_ ? QStringLiteral("'X': restarting, archives cleared")
                                 : QStringLiteral("'X': restarting, archives kept"));
            reply('X');
            return;
        default:
            log(QStringLiteral("'%1': unknown command, ignored").arg(QChar::fromLatin1(letter)));
    }
}

void UspdSimulator::reply(char letter, const QByteArray& payload, bool refused) {
    const Faults& faults = options_.faults;
    const int address = faults.foreignAddress >= 0 ? faults.foreignAddress : options_.device;
    const char shown = faults.replyLetter != 0 ? faults.replyLetter : letter;
    // A refusal sets the high bit of the letter shown, as in 0x80 | 'S'; the faults may replace
    // the address or the letter.
    const char command = refused ? static_cast<char>(shown | 0x80) : shown;
    QByteArray frame = buildFrame(address, static_cast<LinkCommand>(command), payload);
    if (faults.swapCrc)
        std::swap(frame[frame.size() - 2], frame[frame.size() - 1]);
    // corruptCrc is looked up by the request's letter, not the one shown; the first N replies to
    // that letter get their last CRC byte flipped with 0x5A.
    auto corrupt = faults.corruptCrc.find(letter);
    if (corrupt != faults.corruptCrc.end() && corrupted_[letter] < corrupt->second) {
        ++corrupted_[letter];
        frame[frame.size() - 1] = static_cast<char>(frame[frame.size() - 1] ^ 0x5A);
        log(QStringLiteral("'%1' reply: CRC corrupted").arg(QChar::fromLatin1(letter)));
    }
    ++replies_;
    frameBytes_ += frame.size();
    // With a turnaround delay the frame waits in turnaroundBytes_ for the timer; replies_ and
    // frameBytes_ already count it.
    if (options_.turnaroundMs > 0) {
        turnaroundBytes_ = frame;
        turnaround_.setInterval(options_.turnaroundMs);
        return;
    }
    send(frame);
}

void UspdSimulator::send(const QByteArray& frame) {
    const Faults& faults = options_.faults;
    // A split writes the first splitAt bytes at once and the rest at least 1 ms later: splitAt 3
    // on a 7-byte frame sends 3 bytes, then 4. A split point outside the frame sends the frame
    // whole.
    if (faults.splitAt > 0 && faults.splitAt < frame.size()) {
        line_.write(frame.left(faults.splitAt));
        secondPartBytes_ = frame.mid(faults.splitAt);
        secondPart_.setInterval(std::max(1, faults.splitDelayMs));
        return;
    }
    line_.write(frame);
}

}  // namespace orvet::sim
