/*
 * Runs the upload of one image file to one device over a serial or modem line as a state machine:
 * 'L' checks the firmware version, 'S' announces the size, 'T' frames carry the blocks and each
 * must be acknowledged by its own number, then 'W' is sent and 'X' optionally follows. Arriving
 * bytes open a short collection window on TO_BYTE_RECEIVE; when it closes, replyWindowClosed
 * checks them and react hands accepted replies to one handler per letter, while TO_ANSWER drives
 * repeat(). send() starts a fresh frame with its repeat count at zero, repeat() sends curCmd_
 * again, and transmit() builds, sends, traces and arms the time-out. end() bumps generation_ so
 * that ask() and replyWindowClosed can tell when the exchange ended under an open question or
 * notice; stall() parks in Stalled without ending, until cancel().
 */
#include "link/upload_exchange.h"

#include <algorithm>

#include "core/conversion.h"
#include "core/texts.h"
#include "image/image.h"

namespace orvet {
namespace {

// Thrown while a request is built: the message has been shown and nothing is sent.
struct RequestRefused {
    // The text handed to stall(); buildRequest has already told the user before throwing.
    QString reason;
};

// The letters of the replies the exchange acts on; others are ignored.
bool isReplyLetter(char letter) {
    // The raw byte is cast to LinkCommand and every enumerator is listed; a byte matching none
    // falls through to the final return false. End is excluded because transmit awaits no reply to
    // it.
    switch (static_cast<LinkCommand>(letter)) {
        case LinkCommand::Link:
        case LinkCommand::Size:
        case LinkCommand::Block:
        case LinkCommand::Restart:
            return true;
        case LinkCommand::End:
            return false;
    }
    return false;
}

}  // namespace

// Both timers run on the platform clock; their callbacks capture this, and as members they are
// destroyed together with the exchange.
UploadExchange::UploadExchange(Platform& platform, LinkPort& port, const LinkSettings& link,
                               UploadView& view, UploadDecisions& decisions)
    : platform_(platform),
      port_(port),
      link_(link),
      view_(view),
      decisions_(decisions),
      TO_BYTE_RECEIVE(platform.clock, 0, true),
      TO_ANSWER(platform.clock, 5000, false) {
    TO_BYTE_RECEIVE.setOnTimer([this] { replyWindowClosed(); });
    TO_ANSWER.setOnTimer([this] { replyTimedOut(); });
}

UploadExchange::~UploadExchange() = default;

// begin() comes first, so the trace entry for 'L' is timed from this start.
void UploadExchange::startDirect() {
    begin();
    send(LinkCommand::Link);
}

void UploadExchange::begin() {
    startedMs_ = platform_.clock.nowMs();
    if (trace_)
        trace_->exchangeStarted();
}

void UploadExchange::trace(TraceEntry entry) {
    if (!trace_)
        return;
    entry.ms = platform_.clock.nowMs() - startedMs_;
    trace_->record(entry);
}

// Example: tone dialling with phone "123" sends "ATDT123\r". repeats_ and blockNo_ are reset here
// because no send() happens until the carrier rises; onCarrierChanged sends 'L' only while
// blockNo_ is 0.
void UploadExchange::startModem(bool toneDialling, const QString& phone) {
    const QString command = (toneDialling ? QStringLiteral("ATDT") : QStringLiteral("ATDP")) +
                            phone + QLatin1Char('\r');
    begin();
    port_.sendText(command.toLatin1());
    repeats_ = 0;
    blockNo_ = 0;
    state_ = State::WaitingForCarrier;
    view_.showWaiting(QStringLiteral("Ожидание несущей: набран номер %1").arg(phone));
}

void UploadExchange::onDataReceived() {
    // The window opens with the first bytes of a reply: an unchanged interval does not
    // restart it. The time-out waits meanwhile; a window without a usable reply resumes it.
    TO_BYTE_RECEIVE.setInterval(kReplyWindowMs);
    // Stopped while bytes arrive; missedReply re-arms it with the time left until answerDue_.
    TO_ANSWER.setEnabled(false);
    // Without this, even a complete reply waits the full kReplyWindowMs (100 ms) before it is
    // acted on.
    if (link_.FastExchange && replyComplete())
        replyWindowClosed();
}

bool UploadExchange::replyComplete() const {
    // While a question is open the bytes wait for its answer, as in a full window.
    if (!awaitsReply() || asking_ || !port_.isOpen())
        return false;
    // The whole buffer is compared with the expected length, so leftovers from an earlier window
    // make the sizes differ and the full window runs instead.
    int expected = 0;
    switch (curCmd_) {
        case LinkCommand::Link:
            expected = 6;  // address, letter, two version bytes, CRC
            break;
        case LinkCommand::Block:
            expected = 5;  // address, letter, block number, CRC
            break;
        case LinkCommand::Size:
        case LinkCommand::Restart:
            // Address, letter and CRC only, counted the same way as the lines above.
            expected = 4;
            break;
        case LinkCommand::End:
            return false;
    }
    const QByteArray bytes = port_.received();
    if (bytes.size() != expected)
        return false;
    int device = 0;
    try {
        device = strToInt(deviceNumber_ ? deviceNumber_() : QString());
    } catch (const ConversionError&) {
        return false;  // the full window reports it
    }
    const Reply reply =
        checkReply(reinterpret_cast<const std::uint8_t*>(bytes.constData()), bytes.size(), device);
    // An accepted reply with another letter is left to the full window, where react deals with it.
    return reply.status == Reply::Status::Accepted && reply.letter == static_cast<char>(curCmd_);
}

// Carrier changes are ignored while the progress window is hidden. A rising carrier acts only
// before the first block is acknowledged and sends 'L' after a 500 ms pause; a lost carrier ends
// the exchange in any state.
void UploadExchange::onCarrierChanged(bool present) {
    if (!view_.isVisible())
        return;
    if (present) {
        if (blockNo_ != 0)
            return;
        platform_.clock.pause(kCarrierPauseMs);
        send(LinkCommand::Link);
        return;
    }
    view_.hideProgress();
    closeLine();
    end(Outcome::CarrierLost);
}

// Works in every state, Stalled included; end() reports Cancelled through onFinished_.
void UploadExchange::cancel() {
    closeLine();
    end(Outcome::Cancelled);
}

void UploadExchange::onPortLost() {
    // Nothing is running and the port is already closed: a second loss event after the end tells
    // the user nothing again.
    if (state_ == State::Idle && !port_.isOpen())
        return;
    const QString text = QStringLiteral("Порт закрыт: устройство отключено");
    closeLine();
    view_.showProblem(text);
    view_.hideProgress();
    // end() comes before tell(), so open questions or notices are withdrawn before the warning box
    // appears.
    end(Outcome::PortLost);
    view_.tell(Notice::warning(text + QLatin1Char('.'), texts::kAttention));
}

void UploadExchange::closeLine() {
    // Stopping the time-out first keeps a repeat from firing on the closed port.
    TO_ANSWER.setEnabled(false);
    port_.setDTR(false);
    port_.close();
}

// generation_ is what ask() and replyWindowClosed compare to see whether the exchange ended under
// them; withdraw() makes an open question or notice return. onFinished_ is called last and sees
// state_ already Idle.
void UploadExchange::end(Outcome outcome) {
    TO_ANSWER.setEnabled(false);
    imageFile_.reset();
    state_ = State::Idle;
    ++generation_;
    if (asking_ || noticeOpen_)
        decisions_.withdraw();
    if (onFinished_)
        onFinished_(outcome);
}

// Unlike end(), generation_ and onFinished_ are left alone: the exchange still counts as running
// until cancel() ends it.
void UploadExchange::stall(const QString& problem) {
    TO_ANSWER.setEnabled(false);
    state_ = State::Stalled;
    view_.showWaiting(kStalled);
    view_.showProblem(problem);
    if (onStalled_)
        onStalled_();
}

// Example: the port is lost while the restart question is open; onPortLost calls end(),
// generation_ goes from 3 to 4, and ask returns no value, so the caller sends nothing more.
std::optional<bool> UploadExchange::ask(const std::function<bool()>& question) {
    // While the box is open nothing is awaited from the device (the time-out is stopped and
    // reply windows leave their bytes alone), so only the end of the exchange can overtake
    // the question.
    const int generation = generation_;
    asking_ = true;
    const bool answer = question();
    asking_ = false;
    if (generation != generation_)
        return std::nullopt;
    return answer;
}

// The status line always gets the text; only the outermost of nested notices gets a box. The
// lambda captures text and warning by reference, so it is only used while decisions_.notice()
// runs.
void UploadExchange::notify(const QString& text, bool warning) {
    view_.showProblem(text);
    if (noticeOpen_)
        return;
    noticeOpen_ = true;
    decisions_.notice([&] {
        if (warning)
            view_.tell(Notice::warning(text, texts::kAttention));
        else
            view_.tell(Notice::information(text));
    });
    noticeOpen_ = false;
}

void UploadExchange::send(LinkCommand command) {
    // A new request: the exchange has got over what an open notice reports.
    if (noticeOpen_)
        decisions_.withdraw();
    // Each new frame gets its own allowance: the limit in repeat() counts from here.
    repeats_ = 0;
    view_.showProblem(QString());
    transmit(command);
}

// Shared by send() and repeat(). problem_ is reset so that a time-out with no window in between
// counts as silence.
void UploadExchange::transmit(LinkCommand command) {
    curCmd_ = command;
    problem_ = Problem::None;
    QByteArray frame;
    try {
        frame = buildRequest(command);
    } catch (const ConversionError& error) {
        // A refused request is not repeated: the same message would come back every time.
        view_.tell(Notice::error(error.message(), texts::kError));
        stall(error.message());
        return;
    } catch (const RequestRefused& refused) {
        stall(refused.reason);
        return;
    }
    port_.sendFrame(frame);
    TraceEntry sent;
    sent.kind = TraceEntry::Kind::Sent;
    sent.letter = static_cast<char>(command);
    sent.bytes = frame;
    sent.repeat = repeats_;
    trace(sent);
    // The state follows the letter sent; 'W' returns before the time-out is armed, so Finishing
    // awaits nothing.
    switch (command) {
        case LinkCommand::Link:
            state_ = State::Link;
            break;
        case LinkCommand::Size:
            state_ = State::Announce;
            break;
        case LinkCommand::Block:
            state_ = State::Transfer;
            break;
        case LinkCommand::End:
            state_ = State::Finishing;
            return;  // no reply is awaited
        case LinkCommand::Restart:
            state_ = State::Restart;
            break;
    }
    // Kept so missedReply can resume the time-out with what is left. Example: TOAnswer 3000 sent
    // at 1000 ms gives 4000; a bad window closing at 2500 re-arms the timer for 1500.
    answerDue_ = platform_.clock.nowMs() + link_.TOAnswer;
    TO_ANSWER.setInterval(link_.TOAnswer);
    TO_ANSWER.setEnabled(true);
    showWaiting(command);
}

void UploadExchange::showWaiting(LinkCommand command) {
    switch (command) {
        case LinkCommand::Link:
            view_.showWaiting(QStringLiteral("Ожидание ответа на запрос связи ('L')"));
            return;
        case LinkCommand::Size:
            view_.showWaiting(QStringLiteral("Ожидание ответа на объявление конфигурации ('S')"));
            return;
        case LinkCommand::Block:
            view_.showWaiting(QStringLiteral("Ожидание подтверждения блоков ('T')"));
            return;
        case LinkCommand::Restart:
            view_.showWaiting(QStringLiteral("Ожидание ответа на команду перезагрузки ('X')"));
            return;
        case LinkCommand::End:
            return;
    }
}

QByteArray UploadExchange::buildRequest(LinkCommand command) {
    // A ConversionError here propagates to transmit, which shows it and stalls.
    const int device = strToInt(deviceNumber_ ? deviceNumber_() : QString());
    switch (command) {
        case LinkCommand::Link:
        case LinkCommand::End:
            return buildFrame(device, command);
        case LinkCommand::Restart:
            return buildFrame(device, command, restartPayload(clearArchives_));
        case LinkCommand::Size: {
            // Opened afresh for every 'S', a repeated one too.
            imageFile_ = std::make_unique<QFile>(imagePath_);
            if (!imageFile_->open(QIODevice::ReadOnly)) {
                const QString text = QStringLiteral("%1 (%2)").arg(
                    texts::fileCannotOpen(imagePath_), imageFile_->errorString());
                imageFile_.reset();
                view_.tell(Notice::information(text));
                throw RequestRefused{text};
            }
            const qint64 size = imageFile_->size();
            const qint64 blocks = blocksFor(size, link_.PakLen);
            // Tested after blocksFor, so an empty file is refused before the block limit is
            // checked.
            if (size == 0) {
                const QString text =
                    QStringLiteral("Файл %1 пуст: передавать нечего.").arg(imagePath_);
                view_.tell(Notice::warning(text, texts::kAttention));
                throw RequestRefused{text};
            }
            // Block numbers are one byte: a longer image could never be acknowledged whole.
            if (blocks > kMaxUploadBlocks) {
                const qint64 needed = smallestPakLenFor(size);
                // A packet length beyond the largest one is no advice to give.
                const QString text =
                    needed > LinkSettings::kMaxPakLen
                        ? QStringLiteral(
                              "Конфигурация (%1 байт) слишком велика: она не "
                              "помещается в %2 блоков даже при наибольшей длине "
                              "пакета %3 байт.")
                              .arg(size)
                              .arg(kMaxUploadBlocks)
                              .arg(LinkSettings::kMaxPakLen)
                        : QStringLiteral(
                              "Конфигурация (%1 байт) не помещается в %2 блоков по %3 "
                              "байт. Увеличьте длину пакета в окне «Параметры связи» "
                              "не меньше чем до %4 байт.")
                              .arg(size)
                              .arg(kMaxUploadBlocks)
                              .arg(link_.PakLen)
                              .arg(needed);
                view_.tell(Notice::warning(text, texts::kAttention));
                throw RequestRefused{text};
            }
            // The cast is exact because blocks has just been checked against kMaxUploadBlocks.
            blockCount_ = static_cast<int>(blocks);
            view_.setBlockCount(blockCount_);
            // A 'T' that follows reads on from the current position instead of seeking back.
            reSend_ = false;
            return buildFrame(device, command, sizePayload(static_cast<std::uint32_t>(size)));
        }
        case LinkCommand::Block: {
            if (!imageFile_) {
                view_.tell(Notice::information(texts::kFileCannotOpen));
                throw RequestRefused{texts::kFileCannotOpen};
            }
            // reSend_ is set by repeat(): a repeated 'T' seeks back and sends the same bytes.
            // Example: PakLen 64, block 2 read from 128; its repeat seeks to 128 and reads 128 to
            // 191 again.
            if (reSend_) {
                imageFile_->seek(blockPos_);
                reSend_ = false;
            }
            blockPos_ = imageFile_->pos();
            // The last block may be shorter: QFile::read returns only the bytes that are left.
            const QByteArray bytes = imageFile_->read(link_.PakLen);
            view_.lightTxd();
            return buildFrame(device, command, blockPayload(blockNo_, bytes));
        }
    }
    return {};
}

void UploadExchange::replyTimedOut() {
    TraceEntry timedOut;
    timedOut.kind = TraceEntry::Kind::TimedOut;
    timedOut.letter = static_cast<char>(curCmd_);
    // waitedMs is the full TOAnswer even when missedReply resumed the timer with less.
    timedOut.waitedMs = link_.TOAnswer;
    trace(timedOut);
    // A window that brought an unusable reply is reported as that problem rather than as silence.
    if (problem_ == Problem::None)
        repeat(Problem::Silence, QStringLiteral("нет ответа"));
    else
        repeat(problem_, problemDetail_);
}

bool UploadExchange::repeat(Problem problem, const QString& detail) {
    // Counted before the test, so repeats_ is the number of the resend about to happen.
    ++repeats_;
    const bool restart = curCmd_ == LinkCommand::Restart;
    int limit = maxRepeats_;
    if (restart)
        limit = maxRepeats_ >= 0 ? std::min(maxRepeats_, restartRepeats_) : restartRepeats_;
    const QChar letter = QChar::fromLatin1(static_cast<char>(curCmd_));
    if (limit >= 0 && repeats_ > limit) {
        closeLine();
        view_.hideProgress();
        QString text;
        if (restart)
            text = QStringLiteral("УСПД не ответил на команду перезагрузки. Порт закрыт.");
        else if (problem == Problem::Silence)
            text = QStringLiteral("УСПД не отвечает: запрос '%1' повторён %2 раз. Порт закрыт.")
                       .arg(letter)
                       .arg(limit);
        else
            text = QStringLiteral("Запрос '%1' повторён %2 раз без успеха: %3. Порт закрыт.")
                       .arg(letter)
                       .arg(limit)
                       .arg(detail);
        // end() comes before the box, so onFinished_ sees GaveUp and open boxes are withdrawn
        // first.
        end(Outcome::GaveUp);
        view_.tell(Notice::warning(text, texts::kAttention));
        return false;
    }
    const QString count = limit >= 0 ? QStringLiteral("%1 из %2").arg(repeats_).arg(limit)
                                     : QString::number(repeats_);
    if (problem == Problem::Silence)
        view_.showProblem(
            QStringLiteral("Нет ответа УСПД на %1, повтор %2").arg(requestName(), count));
    else
        view_.showProblem(
            QStringLiteral("%1: запрос '%2' послан снова (повтор %3)").arg(detail, letter, count));
    // What a garbled or ignored reply left behind would spoil the next reply.
    port_.flushInput();
    // Only 'T' uses it; a repeated 'S' reopens the file and clears it again.
    reSend_ = true;
    transmit(curCmd_);
    return true;
}

QString UploadExchange::requestName() const {
    const QChar letter = QChar::fromLatin1(static_cast<char>(curCmd_));
    if (curCmd_ == LinkCommand::Block)
        return QStringLiteral("'%1' (блок %2)").arg(letter).arg(blockNo_);
    return QStringLiteral("'%1'").arg(letter);
}

bool UploadExchange::awaitsReply() const {
    // Idle, WaitingForCarrier, Finishing and Stalled await nothing, so missedReply ignores windows
    // in those states.
    return state_ == State::Link || state_ == State::Announce || state_ == State::Transfer ||
           state_ == State::Restart;
}

void UploadExchange::missedReply(const QString& detail) {
    if (!awaitsReply())
        return;
    problem_ = Problem::Reply;
    problemDetail_ = detail;
    view_.showProblem(QStringLiteral("%1 (запрос '%2')")
                          .arg(detail, QChar::fromLatin1(static_cast<char>(curCmd_))));
    // A time-out that is not positive means nothing was armed, so nothing is resumed.
    if (link_.TOAnswer <= 0)
        return;
    const std::int64_t left = answerDue_ - platform_.clock.nowMs();
    // The due time passed while the window ran: the repeat happens now instead of arming a
    // non-positive interval.
    if (left <= 0) {
        replyTimedOut();
        return;
    }
    TO_ANSWER.setInterval(static_cast<int>(left));
    TO_ANSWER.setEnabled(true);
}

void UploadExchange::replyWindowClosed() {
    // Back to the constructor's value, so the next onDataReceived's setInterval counts as a change
    // and opens a new window.
    TO_BYTE_RECEIVE.setInterval(0);
    if (view_.isVisible())
        view_.dimRxd();
    // While the user answers a question nothing is awaited: the bytes wait in the buffer.
    if (!port_.isOpen() || asking_)
        return;
    int device = 0;
    try {
        device = strToInt(deviceNumber_ ? deviceNumber_() : QString());
    } catch (const ConversionError& error) {
        // A device number that does not convert is shown in a box; the exchange is not stalled and
        // the bytes stay.
        view_.tell(Notice::error(error.message(), texts::kError));
        return;
    }
    const QByteArray bytes = port_.received();
    if (bytes.isEmpty())
        return;
    const Reply reply =
        checkReply(reinterpret_cast<const std::uint8_t*>(bytes.constData()), bytes.size(), device);
    traceReply(bytes, reply);
    // missedReply may time out at once and give up through repeat() and end(); the comparisons
    // below then skip notices for an exchange that has ended.
    const int generation = generation_;
    switch (reply.status) {
        case Reply::Status::WrongAddress:
            // The foreign reply is dropped so it cannot mix with the next one; bytes[0] is the
            // address byte.
            port_.flushInput();
            missedReply(QStringLiteral("ответ с чужим адресом %1")
                            .arg(static_cast<std::uint8_t>(bytes[0])));
            return;
        case Reply::Status::TooShort:
        case Reply::Status::BadCrc:
            // The bytes stay: the rest of a split reply completes them in the next window.
            missedReply(QStringLiteral("Ошибка CRC"));
            if (generation == generation_)
                notify(QStringLiteral("Ошибка CRC"));
            return;
        case Reply::Status::MissingPayload: {
            port_.flushInput();
            const QString text =
                QStringLiteral("Ответ УСПД на запрос '%1' неполон и не может быть принят.")
                    .arg(QChar::fromLatin1(reply.letter));
            // Flushed first, unlike a bad CRC: an incomplete payload cannot be completed by later
            // bytes.
            missedReply(text);
            if (generation == generation_)
                notify(text, true);
            return;
        }
        case Reply::Status::Accepted:
            react(reply);
            return;
    }
}

void UploadExchange::traceReply(const QByteArray& bytes, const Reply& reply) {
    using Check = TraceEntry::Check;
    TraceEntry received;
    received.kind = TraceEntry::Kind::Received;
    received.bytes = bytes;
    // Byte 1 holds the letter in its low seven bits and the refusal flag in the high bit; with
    // fewer than two bytes both keep their defaults.
    if (bytes.size() >= 2) {
        received.letter = static_cast<char>(bytes[1] & 0x7F);
        received.refused = (static_cast<std::uint8_t>(bytes[1]) & 0x80) != 0;
    }
    switch (reply.status) {
        case Reply::Status::Accepted:
            // checkReply may accept letters this exchange does not act on; the trace marks those
            // separately.
            received.check = isReplyLetter(reply.letter) ? Check::Accepted : Check::UnknownCommand;
            break;
        case Reply::Status::WrongAddress:
            received.check = Check::ForeignAddress;
            break;
        case Reply::Status::BadCrc:
            received.check = Check::BadCrc;
            break;
        case Reply::Status::TooShort:
            received.check = Check::TooShort;
            break;
        case Reply::Status::MissingPayload:
            received.check = Check::MissingPayload;
            break;
    }
    trace(received);
}

void UploadExchange::react(const Reply& reply) {
    switch (static_cast<LinkCommand>(reply.letter)) {
        case LinkCommand::Link:
            onLinkReply(reply);
            break;
        case LinkCommand::Size:
            onSizeReply(reply);
            break;
        case LinkCommand::Block:
            onBlockReply(reply);
            break;
        case LinkCommand::Restart:
            onRestartReply();
            break;
        // No flush here: the bytes stay in the buffer until a later window or repeat clears them.
        default:
            // Other replies are ignored and their bytes stay; the request is still unanswered.
            missedReply(QStringLiteral("ответ с неизвестной командой '%1'")
                            .arg(QChar::fromLatin1(reply.letter)));
            break;
    }
}

void UploadExchange::onLinkReply(const Reply& reply) {
    // A refused 'L' is not repeated; the exchange stalls until the user cancels.
    if (reply.refused) {
        const QString text =
            QStringLiteral("УСПД не понял запроса. Возможно Firmware имеет старую версию.");
        view_.tell(Notice::warning(text, texts::kAttention));
        port_.flushInput();
        stall(text);
        return;
    }
    const auto major = static_cast<std::uint8_t>(reply.payload[0]);
    const auto minor = static_cast<std::uint8_t>(reply.payload[1]);
    // Only 2.20 to 2.29 go on without a question. Example: 2.25 sends 'S'; 2.30 or 3.5 ask the
    // user.
    const bool supported = major == 2 && minor >= 20 && minor <= 29;
    port_.flushInput();
    if (supported) {
        blockNo_ = 0;
        send(LinkCommand::Size);
        return;
    }
    // The version is shown as signed numbers, as the device's bytes read.
    const auto shownMajor = static_cast<std::int8_t>(major);
    const auto shownMinor = static_cast<std::int8_t>(minor);
    // No repeat of 'L' may fire while the user decides.
    TO_ANSWER.setEnabled(false);
    view_.showWaiting(
        QStringLiteral("Ожидание решения о версии %1.%2").arg(shownMajor).arg(shownMinor));
    const std::optional<bool> accepted =
        ask([&] { return decisions_.acceptFirmware(shownMajor, shownMinor); });
    // The exchange ended during the question; whatever ended it has already reported.
    if (!accepted)
        return;
    // What arrived while the question was open answers no request.
    port_.flushInput();
    if (*accepted) {
        blockNo_ = 0;
        send(LinkCommand::Size);
        return;
    }
    stall(QStringLiteral("Версия %1.%2 не поддерживается: продолжение отклонено")
              .arg(shownMajor)
              .arg(shownMinor));
}

void UploadExchange::onSizeReply(const Reply& reply) {
    // Flushed before either branch, so the repeat or the first 'T' starts on an empty buffer.
    port_.flushInput();
    if (!reply.refused) {
        send(LinkCommand::Block);
        return;
    }
    // Counted toward the same limit as time-outs. Example: with limit 2, the third refusal gives
    // up; passErrors_ then reaches 3 and is reset, but no notice is shown because goesOn is false.
    const bool goesOn = repeat(Problem::Refused, QStringLiteral("пароль не принят"));
    // Not reset by start or end, so refusals accumulate across exchanges until every third one.
    if (++passErrors_ >= 3) {
        passErrors_ = 0;
        if (goesOn)
            notify(QStringLiteral("Неверный пароль!"));
    }
}

void UploadExchange::onBlockReply(const Reply& reply) {
    // The refusal bit of a 'T' reply is not looked at: the number alone acknowledges.
    const auto acknowledged = static_cast<std::uint8_t>(reply.payload[0]);
    port_.flushInput();
    // Both sides are one byte, so the compare is exact for every block number.
    if (acknowledged != blockNo_) {
        // Block blockNo_ is not confirmed: it goes again, the same bytes under the same
        // number, so that the device never stores the next bytes under this number.
        repeat(Problem::WrongAck,
               QStringLiteral("подтверждён блок %1 вместо %2").arg(acknowledged).arg(blockNo_));
        return;
    }
    view_.stepBlock();
    ++blockNo_;
    // blockCount_ came from the last 'S', so the block just acknowledged was the last.
    if (blockNo_ == blockCount_) {
        imageDelivered();
        return;
    }
    send(LinkCommand::Block);
}

void UploadExchange::imageDelivered() {
    // Released before 'W', and no reply to 'W' is awaited, so the questions below run with no
    // time-out armed.
    imageFile_.reset();
    send(LinkCommand::End);
    view_.transferEnded();
    // With no value the exchange ended while the box was open, and nothing more is sent.
    const std::optional<bool> restart = ask([this] { return decisions_.restartDevice(); });
    if (!restart)
        return;
    if (*restart) {
        const std::optional<bool> clear = ask([this] { return decisions_.clearArchives(); });
        if (!clear)
            return;
        // Read by buildRequest when it builds the 'X' payload.
        clearArchives_ = *clear;
        platform_.clock.pause(kRestartPauseMs);
        // What arrived while the questions were open answers no request.
        port_.flushInput();
        send(LinkCommand::Restart);
        return;
    }
    // The output is not flushed here: the 'W' frame may still be on its way (an answer that
    // comes at once), and the close sends what is queued.
    port_.setDTR(false);
    port_.flushInput();
    port_.close();
    end(Outcome::Delivered);
}

// Reached for any accepted 'X' reply; its refusal bit is not examined.
void UploadExchange::onRestartReply() {
    closeLine();
    end(Outcome::Restarted);
    view_.tell(Notice::information(texts::kRestarted));
}

}  // namespace orvet
