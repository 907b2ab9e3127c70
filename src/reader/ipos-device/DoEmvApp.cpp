/*
 * Runs a chip card transaction with the reader: it starts the run, follows the replies through
 * application choice, card number, PIN and interim results, then reports the final result or takes
 * it online. Questions to the application share one hand-over: a callback asks, the run blocks on
 * a condition variable, and a setter changes the state that wakes it. The PIN or online answer
 * must be stored before that state is set, because the run collects it on waking. A teardown also
 * ends a wait, and `stopped()` then keeps the run from sending more. Reading chip data alone
 * reuses the application choice.
 */
#include "reader/ipos-device/DoEmvApp.h"

#include "platform/foundation/Log.h"
#include "reader/ipos-device/SecretWipe.h"
#include "reader/ipos-device/UtilPrefix.h"

namespace zorv::ipos {

namespace {
constexpr quint8 EmvCode = 0x16;
constexpr quint8 StartSubCode = 0x30;
constexpr quint8 SelectAppSubCode = 0x31;
constexpr quint8 EmvPinSubCode = 0x32;
constexpr quint8 OnlineSubCode = 0x40;
constexpr quint8 IccDataSubCode = 0xB0;
constexpr qint64 StepSeconds = 60;
constexpr qint64 OnlineSeconds = 30;
constexpr qint64 IccDataSeconds = 30;

constexpr quint8 ResultChooseApp = 2;
constexpr quint8 ResultPinNeeded = 10;
// This and `InterimId` are compared with a reply's command identifier, while the two values above
// are compared with its result code.
constexpr quint8 CardNumberId = 0x43;
constexpr quint8 InterimId = 0x41;
// The application index that tells the reader no application was chosen.
constexpr qint64 NoApplication = 9;

constexpr qint64 DisplayRemoveCard = 2;
constexpr qint64 DisplayProcessing = 4;
constexpr qint64 DisplayPinOk = 6;

// Transaction results and packet types of the reader's EMV result.
const QString EMV_TRANS_ACCEPT = QStringLiteral("01");
const QString EMV_TRANS_DENIAL = QStringLiteral("02");
const QString EMV_TRANS_GOONLINE = QStringLiteral("03");
// Same text as `EMV_TRANS_GOONLINE`, but this one is compared with the packet type and that one
// with the transaction result.
const QString FINA_CONFIRM = QStringLiteral("03");
const QString BATCH_DC = QStringLiteral("04");
const QString OFFLINE_ADVICE = QStringLiteral("05");
const QString ONLINE_ADVICE = QStringLiteral("06");
const QString REVERSAL = QStringLiteral("07");

// Pads to two digits so the text can match the constants above: 5 gives `05`, not `5`.
QString hex2(quint8 value) {
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

// Gives 0 outside the data, so a length byte missing from a short reply reads as an empty field.
quint8 at(const QByteArray& data, qsizetype index) {
    return index >= 0 && index < data.size() ? quint8(data[index]) : 0;
}
} // namespace

// --- the hand-over with the application ---

std::optional<qint64> DoEmvApp::waitForAnswer(const std::function<void()>& request,
                                              qint64 limitMs) {
    {
        // The state is reset before the request goes out; resetting it afterwards could erase an
        // answer given from within the callback.
        std::lock_guard guard(mutex_);
        emvTradeState_ = Waiting;
    }
    // Called without the lock, since the callback may answer at once through setters that take the
    // same mutex.
    request();
    std::unique_lock lock(mutex_);
    // A teardown clears the trade flag before it refuses the answer, so a
    // run that starts waiting after it is not held.
    const bool answered = esc->timing().clock->waitFor(
        lock, cv_, limitMs, [this] { return emvTradeState_ != Waiting || stopped(); });
    // A wait ended by a teardown also counts as answered and may return `Waiting` itself, so
    // callers must test `stopped()` before acting on the value.
    const qint64 state = emvTradeState_;
    emvTradeState_ = Waiting;
    if (!answered)
        return std::nullopt;
    return state;
}

qint64 DoEmvApp::emvTradeState() const {
    std::lock_guard guard(mutex_);
    return emvTradeState_;
}

void DoEmvApp::setEmvTradeState(qint64 state) {
    {
        std::lock_guard guard(mutex_);
        emvTradeState_ = state;
    }
    // Notifies after the lock is released, so the woken run can take the mutex straight away.
    cv_.notify_all();
}

void DoEmvApp::setEmvPin(const QString& pin) {
    std::lock_guard guard(mutex_);
    // Wipes the earlier PIN first, as assignment alone would drop it without overwriting it.
    wipeSecret(emvPin_);
    emvPin_ = pin;
}

void DoEmvApp::setEmvGoOnlineData(const QString& data) {
    std::lock_guard guard(mutex_);
    wipeSecret(emvGoOnlineData_);
    emvGoOnlineData_ = data;
}

QString DoEmvApp::takeEmvPin() {
    std::lock_guard guard(mutex_);
    // Leaves an empty text behind, so a PIN is handed out once and wiping it becomes the caller's
    // duty.
    return std::exchange(emvPin_, QString());
}

QString DoEmvApp::takeEmvGoOnlineData() {
    std::lock_guard guard(mutex_);
    return std::exchange(emvGoOnlineData_, QString());
}

void DoEmvApp::wipeSecrets() {
    std::lock_guard guard(mutex_);
    wipeSecret(emvPin_);
    wipeSecret(emvGoOnlineData_);
}

qint64 DoEmvApp::encMode() const {
    std::lock_guard guard(mutex_);
    return encMode_;
}

void DoEmvApp::setEncMode(qint64 mode) {
    std::lock_guard guard(mutex_);
    encMode_ = mode;
}

QString DoEmvApp::issScriptRes() const {
    std::lock_guard guard(mutex_);
    return issScriptRes_;
}

bool DoEmvApp::isIsIssScriptRes() const {
    return !issScriptRes().isEmpty();
}

// --- commands ---

CommandData DoEmvApp::emvStartData(qint64 emvOption, const EmvTerms& t) {
    // Everything up to the currency is gathered as hex text and converted in one go; the currency
    // then follows as raw bytes.
    QString text = emvOption == 1 ? QStringLiteral("01") : QStringLiteral("00");
    text += t.tradeType + t.terminalTime + QStringLiteral("FF");
    // Decimal digits, or the marker of an amount keyed in on the reader.
    const bool amountOk = t.amount.isEmpty() || t.amount == QLatin1String(KeyedOnReader) ||
                          UtilPrefix::isPureInt(t.amount);
    // More than eight characters would overrun the four-byte amount field and make the fill count
    // below negative.
    if (t.amount.size() > 8 || !amountOk)
        return CommandData{{}, ErrorPrefix::InputInvalidFormat};
    // Fills from the left with `F`: an amount of `1250` becomes `FFFF1250`, and an empty one
    // becomes `FFFFFFFF`.
    text += QString(8 - t.amount.size(), QLatin1Char('F')) + t.amount;
    text += QStringLiteral("0000");
    const std::optional<QByteArray> currency = UtilPrefix::tradeCurrencyBytes(t.currency);
    if (!currency)
        return CommandData{{}, ErrorPrefix::InputInvalidFormat};
    // Also catches a trade type or terminal time that is not valid hex, since neither is checked
    // above.
    std::optional<QByteArray> bytes = UtilPrefix::hexToBytesStrict(text);
    if (!bytes)
        return CommandData{{}, ErrorPrefix::InputInvalidFormat};
    bytes->append(*currency);
    // This trade type repeats the amount as text and adds the cashback amount, each as a length,
    // the characters and a closing zero.
    if (t.tradeType == QLatin1String("04")) {
        for (const QString& digits : {t.amount, t.cashbackAmount}) {
            const QByteArray ascii = UtilPrefix::stringFormatTAscii(digits);
            // The length byte counts the closing zero too, so 254 characters are the most it can
            // describe; four characters give a length of 5.
            if (ascii.size() > 254)
                return CommandData{{}, ErrorPrefix::InputOutOfRange};
            bytes->append(char(ascii.size() + 1));
            bytes->append(ascii);
            bytes->append('\0');
        }
    }
    return CommandData{*bytes, std::nullopt};
}

Reply DoEmvApp::EmvStart(Vpos& pos, const QByteArray& data) {
    // The same limit goes into the frame as its timeout and to the exchange, so the two must be
    // changed together.
    return pos.exchange(CommandDownlink(EmvCode, StartSubCode, StepSeconds, data), StepSeconds);
}

Reply DoEmvApp::EmvSelectEmvApp(Vpos& pos, qint64 index) {
    return pos.exchange(
        CommandDownlink(EmvCode, SelectAppSubCode, StepSeconds, UtilPrefix::IntToHexOne(index)),
        StepSeconds);
}

CommandData DoEmvApp::pinDecisionData(const QString& pinMode, const QString& pin) {
    std::optional<QByteArray> bytes = UtilPrefix::hexToBytesStrict(pinMode);
    if (!bytes || bytes->size() != 1)
        return CommandData{{}, ErrorPrefix::InputInvalidFormat};
    const QByteArray digits = UtilPrefix::stringFormatTAscii(pin);
    // The digits follow their own count, so an empty PIN still sends a length byte of 0 after the
    // mode.
    bytes->append(char(digits.size() & 0xFF));
    bytes->append(digits);
    return CommandData{*bytes, std::nullopt};
}

Reply DoEmvApp::EMVSetEmvPin(Vpos& pos, const QByteArray& data) {
    // Kept in a named variable because the frame holds its own copy of the PIN, which has to be
    // wiped after the exchange; the caller wipes `data`.
    CommandDownlink command(EmvCode, EmvPinSubCode, StepSeconds, data);
    Reply reply = pos.exchange(command, StepSeconds);
    command.wipe();
    return reply;
}

Reply DoEmvApp::EmvGoOnline(Vpos& pos, const QByteArray& answer) {
    CommandDownlink command(EmvCode, OnlineSubCode, OnlineSeconds, answer);
    Reply reply = pos.exchange(command, OnlineSeconds);
    command.wipe();
    return reply;
}

bool DoEmvApp::stopped() const {
    // The flag alone is not enough: if a run began at count 3, a teardown makes it 4, and a new
    // trade may raise the flag again. The old run still sees the difference and stops.
    return !esc->isTradeFlag() || esc->teardownCount() != run_.load();
}

void DoEmvApp::exitTrade(Vpos& pos) {
    esc->exit_pos_trade(pos, false);
}

// --- the transaction ---

void DoEmvApp::doEmvApp(Vpos& pos, const EmvTerms& terms) {
    // Must come before the first `stopped()`, which compares the current count with this one.
    run_.store(esc->teardownCount());
    // A trade stopped before its EMV run began has been answered by the stop.
    if (stopped())
        return;
    {
        // Clears the script result of an earlier run, so it cannot be taken for this one's if the
        // run ends early.
        std::lock_guard guard(mutex_);
        issScriptRes_.clear();
    }
    const CommandData start = emvStartData(esc->emvOption(), terms);
    if (!start.ok()) {
        // Nothing has been sent to the reader yet, but the trade is still ended before the
        // application hears of the error.
        exitTrade(pos);
        esc->onError(*start.error);
        return;
    }
    Reply reply = EmvStart(pos, start.bytes);
    // Each new reply passes this check before its fields are read; when it fails, the run ends
    // here without a further report.
    if (!esc->checkCmdId(reply))
        return;
    // The reader may ask for a choice again; `chooseApplication` replaces `reply`, so the loop
    // tests the newest one.
    while (reply->result() == ResultChooseApp)
        if (chooseApplication(pos, reply) == Step::Stop)
            return;
    // This reply only delivers the card number, so the transaction goes on with the reply to a
    // fresh inquiry.
    if (reply->commandID() == CardNumberId) {
        esc->onGetCardNoResult(UtilPrefix::asciiFormatString(reply->data()));
        reply = esc->inquireResult(pos);
        if (!esc->checkCmdId(reply))
            return;
    }
    // On success `enterPin` leaves in `reply` the first answer that no longer asks for a PIN, and
    // the steps below continue from it.
    if (reply->result() == ResultPinNeeded && enterPin(pos, reply) == Step::Stop)
        return;
    // Interim replies are passed over, with one inquiry for each, until a reply with another
    // identifier brings the result.
    while (reply->commandID() == InterimId) {
        reply = esc->inquireResult(pos);
        if (!esc->checkCmdId(reply))
            return;
    }
    decide(pos, analysisEmvResult(reply->data()));
}

QStringList DoEmvApp::applicationList(const CommandUplink& reply) {
    const QByteArray data = reply.data();
    QStringList apps;
    // An empty reply reads as a count of 0 and gives an empty list.
    const int count = at(data, 0);
    qsizetype position = 1;
    for (int i = 0; i < count; ++i) {
        // Two bytes not used, then the name's length and the name.
        const qsizetype nameAt = position + 3;
        // With a first entry whose length byte, at index 3, is 3, the name takes indexes 4 to 6
        // and the next entry starts at 7.
        const int length = at(data, position + 2);
        // A name running past the data ends the list; the names already read are kept.
        if (nameAt + length > data.size())
            break;
        apps << UtilPrefix::asciiFormatString(data.mid(nameAt, length));
        position = nameAt + length;
    }
    return apps;
}

DoEmvApp::Step DoEmvApp::chooseApplication(Vpos& pos, Reply& reply) {
    const QStringList apps = applicationList(*reply);
    const std::optional<qint64> answer =
        waitForAnswer([&] { esc->onRequestSelectEmvApp(apps); }, esc->timing().answerWaitMs);
    if (stopped())
        return Step::Stop;
    // Without an answer in time the reader is still told, through `NoApplication`, rather than
    // left waiting for a choice.
    reply = EmvSelectEmvApp(pos, answer ? esc->SelectEmvAppIndex() : NoApplication);
    return esc->checkCmdId(reply) ? Step::Go : Step::Stop;
}

DoEmvApp::Step DoEmvApp::enterPin(Vpos& pos, Reply& reply) {
    // Asks afresh each time the reader replies that it still needs a PIN.
    do {
        const std::optional<qint64> answer =
            waitForAnswer([this] { esc->onRequestPinEntry(); }, esc->timing().answerWaitMs);
        // Taken out whatever the answer was, so a PIN stored without a matching answer does not
        // stay behind.
        QString pin = takeEmvPin();
        QString mode = QStringLiteral("00");
        // With four digits the command data is `01`, 4 and the digits; a bypass sends `FF` and 0;
        // a timeout or any other answer sends `00` and 0. The bypass marker is wiped so that it is
        // not sent as digits.
        if (answer == Answered) {
            mode = pin == QLatin1String(BypassPin) ? QStringLiteral("FF") : QStringLiteral("01");
            if (mode == QLatin1String("FF"))
                wipeSecret(pin);
        } else {
            wipeSecret(pin);
        }
        // Tested only after the PIN has been taken, so a stopped trade wipes it and sends nothing.
        if (stopped()) {
            wipeSecret(pin);
            return Step::Stop;
        }
        // `mode` is one of three fixed hex bytes here, so the conversion cannot fail and the error
        // is not looked at.
        CommandData data = pinDecisionData(mode, pin);
        wipeSecret(pin);
        reply = EMVSetEmvPin(pos, data.bytes);
        wipeSecret(data.bytes);
        if (!esc->checkCmdId(reply))
            return Step::Stop;
    } while (reply->result() == ResultPinNeeded);
    esc->onRequestDisplay(DisplayPinOk);
    esc->onRequestDisplay(DisplayProcessing);
    return Step::Go;
}

DoEmvApp::EmvResult DoEmvApp::parseEmvResult(const QByteArray& data) {
    TextDictionary d;
    // Data too short to hold these bytes gives `00`, which matches no outcome in `reportOutcome`.
    d["transResult"] = hex2(at(data, 2));
    d["packType"] = hex2(at(data, 3));
    const int s = at(data, 4);
    d["issScriptRes"] = UtilPrefix::byteArray2Hex(data.mid(5, s));
    const int f = at(data, 5 + s);
    d["forceAccept"] = UtilPrefix::byteArray2Hex(data.mid(6 + s, f));
    // Skips the five leading bytes, both variable fields, the second one's length byte and the
    // two-byte chip length. With s = 2 and f = 1, the second length is at index 7, its field at 8,
    // the chip length at 9 and 10, and the chip data at 11.
    const qsizetype chipAt = 8 + s + f;
    const int c = at(data, chipAt - 2) << 8 | at(data, chipAt - 1);
    const QByteArray chip = data.mid(chipAt, c);
    const QByteArray rest = chipAt + c < data.size() ? data.mid(chipAt + c) : QByteArray();
    // When more bytes follow the chip data, its two length bytes are kept in front, as the
    // `anlysData` parsers expect; otherwise the chip data stands alone.
    d["iccData"] = rest.isEmpty() ? UtilPrefix::byteArray2Hex(chip)
                                  : UtilPrefix::byteArray2Hex(data.mid(chipAt - 2, 2 + c)) +
                                        UtilPrefix::byteArray2Hex(rest);
    return EmvResult{d, at(data, 1)};
}

TextDictionary DoEmvApp::analysisEmvResult(const QByteArray& data) {
    const EmvResult result = parseEmvResult(data);
    // The mode is kept because `anlysDataCommon` later picks the layout of the card data by it.
    std::lock_guard guard(mutex_);
    encMode_ = result.encMode;
    issScriptRes_ = result.fields.value("issScriptRes");
    return result.fields;
}

bool DoEmvApp::reportOutcome(const TextDictionary& result) {
    const QString trans = result.value("transResult");
    const QString pack = result.value("packType");
    const QString icc = result.value("iccData");
    // Each known pairing of result and packet type makes three callbacks in a fixed order:
    // display, data, outcome. Any other pairing makes none and returns false, leaving the error to
    // the caller.
    if (trans == EMV_TRANS_DENIAL && (pack == ONLINE_ADVICE || pack == OFFLINE_ADVICE)) {
        esc->onRequestDisplay(DisplayRemoveCard);
        esc->onRequestBatchData(icc);
        esc->onRequestTransactionResult(TransactionResult::Declined);
    } else if ((trans == EMV_TRANS_DENIAL || trans == EMV_TRANS_ACCEPT) && pack == REVERSAL) {
        // A reversal is reported as declined even when the transaction result itself is an
        // acceptance.
        esc->onRequestDisplay(DisplayRemoveCard);
        esc->onReturnReversalData(icc);
        esc->onRequestTransactionResult(TransactionResult::Declined);
    } else if (trans == EMV_TRANS_ACCEPT && (pack == FINA_CONFIRM || pack == BATCH_DC)) {
        esc->onRequestDisplay(DisplayRemoveCard);
        esc->onRequestBatchData(icc);
        esc->onRequestTransactionResult(TransactionResult::Approved);
    } else {
        return false;
    }
    return true;
}

void DoEmvApp::decide(Vpos& pos, const TextDictionary& result) {
    zlog(LogArea::IPos) << "[DoEmvApp] EMV result" << result.value("transResult") << "packet"
                        << result.value("packType");
    // Going online is decided by the transaction result alone; the packet type counts only for
    // final results.
    if (result.value("transResult") == EMV_TRANS_GOONLINE) {
        esc->onRequestDisplay(DisplayProcessing);
        const std::optional<qint64> answer = waitForAnswer(
            [this] { esc->onRequestIsServerConnected(); }, esc->timing().answerWaitMs);
        if (stopped())
            return;
        // Silence and a refusal are treated alike, as a cancelled transaction rather than an
        // error.
        if (!answer || *answer == Refused) {
            esc->onRequestTransactionResult(TransactionResult::Cancelled);
            exitTrade(pos);
            return;
        }
        // False means only that the card's final result matched no known outcome. Timeouts, stops
        // and bad answers are dealt with inside and return true, so they are not reported twice.
        if (!goOnline(result.value("iccData"), pos)) {
            exitTrade(pos);
            esc->onError(ErrorPrefix::Unknown);
        }
        return;
    }
    if (!reportOutcome(result)) {
        exitTrade(pos);
        esc->onError(ErrorPrefix::Unknown);
    }
}

bool DoEmvApp::goOnline(const QString& iccData, Vpos& pos) {
    const std::optional<qint64> answer =
        waitForAnswer([&] { esc->onRequestOnlineProcess(iccData); }, esc->timing().onlineAnswerMs);
    if (!answer) {
        // The reader is released before the application hears of it.
        exitTrade(pos);
        esc->onError(ErrorPrefix::IccOnlineTimeout);
        return true;
    }
    QString text = takeEmvGoOnlineData();
    // As with the PIN, the answer is taken first and wiped if the trade has been stopped.
    if (stopped()) {
        wipeSecret(text);
        return true;
    }
    std::optional<QByteArray> bytes = UtilPrefix::hexToBytesStrict(text.toUpper());
    wipeSecret(text);
    if (!bytes) {
        zlog(LogArea::IPos) << "[DoEmvApp] online answer is not hex; not sent to the card";
        exitTrade(pos);
        esc->onError(ErrorPrefix::InputInvalidFormat);
        return true;
    }
    const Reply reply = EmvGoOnline(pos, *bytes);
    wipeSecret(*bytes);
    if (!esc->checkCmdId(reply))
        return true;
    const TextDictionary result = analysisEmvResult(reply->data());
    const QString icc = result.value("iccData");
    // Script results are kept only when the chip data is empty or begins with `DF31`; otherwise
    // they are cleared and `isIsIssScriptRes` turns false.
    if (!icc.isEmpty() && !icc.toUpper().startsWith(QLatin1String("DF31"))) {
        std::lock_guard guard(mutex_);
        issScriptRes_.clear();
    }
    zlog(LogArea::IPos) << "[DoEmvApp] online EMV result" << result.value("transResult") << "packet"
                        << result.value("packType");
    return reportOutcome(result);
}

// --- chip data ---

CommandData DoEmvApp::iccEmvDataCommand(const QString& fType, const QString& terminalTime,
                                        const QString& random) {
    const QByteArray randomBytes = random.toUtf8();
    const QString text = fType + QStringLiteral("0508") + terminalTime + QStringLiteral("FF") +
                         UtilPrefix::byteArray2Hex(randomBytes.left(randomBytes.size() % 256));
    // Refuses the request when `fType` or the terminal time is not valid hex; the random text is
    // already converted byte by byte.
    const std::optional<QByteArray> bytes = UtilPrefix::hexToBytesStrict(text);
    if (!bytes)
        return CommandData{{}, ErrorPrefix::InputInvalidFormat};
    return CommandData{*bytes, std::nullopt};
}

void DoEmvApp::doGetIccEmvData(Vpos& pos, const QString& fType, const QString& terminalTime,
                               const QString& random) {
    // The application choice below relies on `stopped()`, so this run needs its own teardown count
    // as well.
    run_.store(esc->teardownCount());
    esc->onRequestWaitingUser();
    const CommandData data = iccEmvDataCommand(fType, terminalTime, random);
    if (!data.ok()) {
        esc->onError(*data.error);
        return;
    }
    Reply reply = pos.exchange(CommandDownlink(EmvCode, IccDataSubCode, IccDataSeconds, data.bytes),
                               IccDataSeconds);
    if (!esc->checkCmdId(reply))
        return;
    // A reply without data means the result is still to come, so the application is told and the
    // reader is asked once more.
    if (reply->isEmpty() || reply->length() == 0) {
        esc->onRequestDisplay(1);
        reply = esc->inquireResult(pos);
        if (!esc->checkCmdId(reply))
            return;
    }
    while (reply->result() == ResultChooseApp)
        if (chooseApplication(pos, reply) == Step::Stop)
            return;
    const QByteArray bytes = reply->data();
    if (fType == QLatin1String("01")) {
        esc->onGetCardNoResult(UtilPrefix::asciiFormatString(bytes));
    } else if (fType == QLatin1String("02")) {
        // With l = 3 the service code takes indexes 1 to 3 and the track block's length is at 4;
        // the block is copied from 4 on, keeping that length byte in front.
        const int l = at(bytes, 0);
        TextDictionary d;
        d["serviceCode"] = UtilPrefix::asciiFormatString(bytes.mid(1, l));
        d["trackblock"] = UtilPrefix::byteArray2Hex(bytes.mid(l + 1, 1 + at(bytes, l + 1)));
        esc->onReturniccCashBack(d);
    } else {
        esc->onRequestBatchData(UtilPrefix::byteArray2Hex(bytes));
    }
}

TextDictionary DoEmvApp::anlysDataCommon(const QString& hex) const {
    // The layout follows the mode of the latest parsed result, or the one set by `setEncMode`, so
    // the mode must be in place before this call. Modes 0, 16 and 38 return the text unsplit under
    // `tlv`.
    switch (encMode()) {
    case 0:
    case 16:
    case 38:
        return TextDictionary{{QStringLiteral("tlv"), hex}};
    case 17:
        return UtilPrefix::anlysData(hex);
    case 23:
        return UtilPrefix::anlysData_lp(hex);
    case 32:
        return UtilPrefix::anlysData_hh(hex);
    default:
        return UtilPrefix::anlysDataCombined(hex);
    }
}

} // namespace zorv::ipos
