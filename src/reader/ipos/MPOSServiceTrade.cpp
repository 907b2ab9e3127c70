/*
 * Runs card trades on the reader, from the caller's request to the teardown. The entry points
 * refuse to start unless the service is disconnected, store the terms in members and hand over to
 * onDoTrade(). The business bodies at the end read those members back, wait for the amount and the
 * time, and pass the terms to trade_ or emv_. In between, the answer methods store a value first
 * and then release whatever waits for it. Each trade body notes teardowns_ at its start, so that
 * after a wait it can tell whether its run has already been ended and must not disconnect again.
 */
#include "reader/ipos/MPOSService.h"

#include "platform/foundation/Log.h"
#include "reader/ipos-device/UtilPrefix.h"

#include <QDate>

namespace zorv::ipos {

namespace {
constexpr qint64 TerminalTimeLength = 14;
constexpr qint64 RandomLength = 6;
// Exclusive bound: indexes 0 to 4 pass.
constexpr qint64 KeyIndexLimit = 5;
// Exclusive bound: 24 characters pass, 25 are refused.
constexpr qint64 PinTransDataLimit = 25;
constexpr qint64 PinMinDigits = 4;
constexpr qint64 PinMaxDigits = 12;
// Stored as the selected index when the choice of application is cancelled.
constexpr qint64 NoApplication = 9;
constexpr qint64 MaxAmountDigits = 8;

constexpr qint64 DisplayProcessing = 1;
constexpr qint64 DisplayRemoveCard = 2;
constexpr qint64 DisplayCancelled = 5;

// Accepts ASCII digits only, where QChar::isDigit() would also take digits of other scripts. Empty
// text is false, so callers that allow an absent value must test for that first.
bool allDigits(const QString& text) {
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= '0' && c <= '9'; });
}

// A terminal time travels as BCD: decimal digits, two to a byte.
bool isTimeDigits(const QString& text) {
    return allDigits(text) && text.size() % 2 == 0;
}

// Relies on the strict conversion, which yields no value for text it cannot turn into bytes.
bool isHex(const QString& text) {
    return UtilPrefix::hexToBytesStrict(text).has_value();
}

// A missing key or a value that is not a number reads as 0, so a dictionary without "keyIndex"
// selects index 0.
qint64 intOf(const QVariantMap& map, const char* key) {
    return map.value(QLatin1String(key)).toLongLong();
}

QString textOf(const QVariantMap& map, const char* key) {
    return map.value(QLatin1String(key)).toString();
}
} // namespace

// --- trade types ---

QString MPOSService::getTradeType(qint64 transactionType) {
    // Indexed by transaction type; the values do not simply count up. Type 3 gives "04" and type 4
    // gives "05", the two codes the amount checks below compare with; type 12 gives byte 16,
    // written "10", and type 16 gives "0A". A type outside 0 to 16 falls back to "01".
    static constexpr int ReaderByte[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16, 17, 18, 19, 10};
    const int byte =
        transactionType >= 0 && transactionType <= 16 ? ReaderByte[transactionType] : 1;
    return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
}

// --- trades ---

void MPOSService::doTrade(qint64 timeoutSeconds) {
    // While a connection is up the call returns without an error callback, and the terms of the
    // trade in progress stay untouched.
    if (!isDisconnected())
        return;
    setM_keyIndex(0);
    setDo_trade_timeout(timeoutSeconds);
    setDoTradeMode(0);
    onDoTrade(0);
}

void MPOSService::doTrade(const QString& terminalTime, qint64 timeoutSeconds) {
    if (!isDisconnected())
        return;
    if (terminalTime.size() != TerminalTimeLength || !isTimeDigits(terminalTime)) {
        onError(ErrorPrefix::InputInvalidFormat);
        return;
    }
    setM_keyIndex(0);
    // The 14 digits fill seven BCD bytes and the appended FF makes the eighth. The check has to
    // come before this, as FF would fail the digit test.
    setTerminalTime(terminalTime + QStringLiteral("FF"));
    setDo_trade_timeout(timeoutSeconds);
    setDoTradeMode(0);
    onDoTrade(0);
}

void MPOSService::doTrade(const QString& random, const QString& extra, qint64 timeoutSeconds) {
    if (!isDisconnected())
        return;
    if (random.size() != RandomLength || !isHex(random)) {
        onError(ErrorPrefix::InputInvalidFormat);
        return;
    }
    setM_keyIndex(0);
    setM_randomString(random);
    setM_extraString(extra);
    setDo_trade_timeout(timeoutSeconds);
    setDoTradeMode(0);
    onDoTrade(0);
}

// Random and extra data are emptied here because pollCardTerms() passes on whatever the members
// hold, which could otherwise be the values of an earlier trade.
void MPOSService::doTrade(qint64 keyIndex, qint64 timeoutSeconds) {
    if (!isDisconnected())
        return;
    setM_keyIndex(keyIndex);
    setM_randomString(QStringLiteral(""));
    setM_extraString(QStringLiteral(""));
    setDo_trade_timeout(timeoutSeconds);
    setDoTradeMode(0);
    onDoTrade(0);
}

void MPOSService::doTrade(const QString& terminalTime, const QString& random, const QString& extra,
                          qint64 keyIndex, qint64 timeoutSeconds) {
    if (!isDisconnected())
        return;
    // Here random and time are optional, but one that is given must meet the same length and digit
    // rules as in the shorter overloads.
    const bool randomOk = random.isEmpty() || (random.size() == RandomLength && isHex(random));
    const bool timeOk = terminalTime.isEmpty() ||
                        (terminalTime.size() == TerminalTimeLength && isTimeDigits(terminalTime));
    if (keyIndex < 0 || keyIndex >= KeyIndexLimit || !randomOk || !timeOk) {
        onError(ErrorPrefix::InputInvalidFormat);
        return;
    }
    // With no time given, the stored value is "FF" alone.
    setTerminalTime(terminalTime + QStringLiteral("FF"));
    setM_keyIndex(keyIndex);
    setM_randomString(random);
    setM_extraString(extra);
    setDo_trade_timeout(timeoutSeconds);
    setDoTradeMode(0);
    onDoTrade(0);
}

// Checks and stores the terms of a trade given as a dictionary; the caller starts the trade only
// on true. The mode value is 0 for doTradeAll() and 1 for doCheckCardAll(). On false the error has
// already been reported through onError().
bool MPOSService::storeTradeDictionary(const QVariantMap& trade, qint64 doTradeModeValue) {
    const QString display = textOf(trade, "customDisplayString");
    const qint64 keyIndex = intOf(trade, "keyIndex");
    setCustomDisplayString(display);
    setM_keyIndex(keyIndex);
    if (keyIndex < 0 || keyIndex >= KeyIndexLimit) {
        onError(ErrorPrefix::InputInvalidFormat);
        return false;
    }
    const QString time = textOf(trade, "TransactionTime");
    const QString random = textOf(trade, "random");
    const QString currency = textOf(trade, "currencyCode");
    // Time and currency may be empty. Unlike the overloads above, no fixed length is asked of the
    // time, only an even number of digits.
    if ((!time.isEmpty() && !isTimeDigits(time)) || !isHex(random) ||
        (!currency.isEmpty() && !UtilPrefix::currencyBytes(currency)) || !isHex(display)) {
        onError(ErrorPrefix::InputInvalidFormat);
        return false;
    }
    // Two hex digits make one byte, so 510 characters are 255 bytes and pass, while 512 are 256
    // and are refused. 255 is the most a single length byte can express.
    if (display.size() / 2 > 255) {
        onError(ErrorPrefix::InputOutOfRange);
        return false;
    }
    setTerminalTime(time + QStringLiteral("FF"));
    setM_randomString(random);
    setM_extraString(textOf(trade, "extraData"));
    setCurrencyCode(currency);
    setDo_trade_timeout(intOf(trade, "timeoutS"));
    cardTmode_.store(intOf(trade, "cardTradeMode"));
    // The type is stored as the reader's two-digit code, not as the caller's number, since the
    // later checks compare codes.
    setTradeType(getTradeType(intOf(trade, "transactionType")));
    setDoTradeMode(doTradeModeValue);
    return true;
}

void MPOSService::doTradeAll(const QVariantMap& trade) {
    if (isDisconnected() && storeTradeDictionary(trade, 0))
        onDoTrade(0);
}

void MPOSService::doCheckCardAll(const QVariantMap& trade) {
    if (isDisconnected() && storeTradeDictionary(trade, 1))
        onDoTrade(0);
}

void MPOSService::doCheckCard(qint64 timeoutSeconds) {
    if (!isDisconnected())
        return;
    setM_keyIndex(0);
    setDo_trade_timeout(timeoutSeconds);
    setDoTradeMode(1);
    onDoTrade(0);
}

// Clearing the keyboard flag moves the amount step: doTrade__() then polls for a card without
// asking for an amount, and doEmvTrade__() waits for it once a chip card is in play.
void MPOSService::doTradeNoPinpad(qint64 timeoutSeconds) {
    setIsKeyboard(false);
    doCheckCard(timeoutSeconds);
}

void MPOSService::doTrade_QF(qint64 tradeMode, const QString& random, const QString& extra,
                             qint64 timeoutSeconds) {
    // This test comes before the connection test, so a missing session key is reported even while
    // another trade is running.
    if (!desKeySet_.load()) {
        zlog(LogArea::IPos) << "[MPOSService] MAC-protected trade refused: no session key set";
        onError(ErrorPrefix::Mac);
        return;
    }
    if (!isDisconnected())
        return;
    setDo_trade_timeout(timeoutSeconds);
    setM_randomString(random);
    setM_extraString(extra);
    setM_tradeMode(tradeMode);
    setDoTradeMode(0);
    onDoTrade(3);
}

void MPOSService::getPin(const QString& pinTransData) {
    if (!isDisconnected())
        return;
    if (pinTransData.size() >= PinTransDataLimit) {
        onError(ErrorPrefix::InputOutOfRange);
        return;
    }
    setTransactionData(pinTransData);
    onDoTrade(8);
}

// --- answers to a running trade ---

void MPOSService::doEmvApp(qint64 emvOption) {
    setEmvOption(emvOption);
    doMyBusiness(2);
}

void MPOSService::setAmount(const QString& amount, const QString& cashback, const QString& currency,
                            qint64 transactionType) {
    setAmount(amount, cashback, currency, transactionType, true);
}

// Answers the wait in amountHandShake() or doEmvTrade__(). A bad currency returns before the
// confirmation, so the trade goes on waiting and the caller can answer again. The amounts are not
// checked here; cheeckAmt() and cheeckCashbackAmt() do that once the wait is over.
void MPOSService::setAmount(const QString& amount, const QString& cashback, const QString& currency,
                            qint64 transactionType, bool posDisplayAmount) {
    if (!currency.isEmpty() && !UtilPrefix::currencyBytes(currency)) {
        onError(ErrorPrefix::InputInvalidFormat);
        return;
    }
    setTradeAmount(amount);
    setCashbackAmount(cashback);
    setCurrencyCode(currency);
    setTradeType(getTradeType(transactionType));
    setPosDisplayAmountFlag(posDisplayAmount);
    // Must stay last: the waiting trade reads the members stored above as soon as it is released.
    wsa_.confirmWaitSetAmount();
}

void MPOSService::cancelSetAmount() {
    wsa_.cancelWaitSetAmount();
}

// Types 1 and 2 choose a fixed icon code, type 3 sends the caller's own text as the hex of its
// characters, and any other type gets "01".
void MPOSService::setAmountIcon(qint64 type, const QString& icon) {
    switch (type) {
    case 1:
        setAmtIcon(QStringLiteral("02"));
        break;
    case 2:
        setAmtIcon(QStringLiteral("03"));
        break;
    case 3:
        // Empty text is stored as it is, without going through the conversion.
        setAmtIcon(icon.isEmpty()
                       ? icon
                       : UtilPrefix::byteArray2Hex(UtilPrefix::stringFormatTAscii(icon)));
        break;
    default:
        setAmtIcon(QStringLiteral("01"));
        break;
    }
}

void MPOSService::sendTime(const QString& terminalTime) {
    // Twelve digits lack the century, which is taken from the system date: in a year 20xx,
    // "240131120000" becomes "20240131120000".
    const QString time =
        terminalTime.size() == 12
            ? QDate::currentDate().toString(QStringLiteral("yyyy")).left(2) + terminalTime
            : terminalTime;
    // A refused time leaves the flag down, so waitTerminalTime() keeps waiting and a corrected
    // time can still arrive before its limit.
    if (!isTimeDigits(time)) {
        onError(ErrorPrefix::InputInvalidFormat);
        return;
    }
    setTerminalTime(time);
    setTerminalTimeFlag(true);
}

// The index is stored before the state changes, so that whatever acts on Answered finds it in
// place. The other EMV answers below keep the same order.
void MPOSService::selectEmvApp(qint64 index) {
    setSelectEmvAppIndex(index);
    emv_.setEmvTradeState(DoEmvApp::Answered);
}

void MPOSService::cancelSelectEmvApp() {
    setSelectEmvAppIndex(NoApplication);
    emv_.setEmvTradeState(DoEmvApp::Refused);
}

// Shares one state with the application, online and PIN answers, so it must be called only in
// reply to the question now pending.
void MPOSService::finalConfirm(bool confirmed) {
    emv_.setEmvTradeState(confirmed ? DoEmvApp::Answered : DoEmvApp::Refused);
}

void MPOSService::isServerConnected(bool connected) {
    emv_.setEmvTradeState(connected ? DoEmvApp::Answered : DoEmvApp::Refused);
}

void MPOSService::sendOnlineProcessResult(const QString& tlv) {
    emv_.setEmvGoOnlineData(tlv);
    emv_.setEmvTradeState(DoEmvApp::Answered);
}

void MPOSService::sendPinEntryResult(const QString& pin) {
    // No PIN is the cardholder's choice to go on without one.
    if (pin.isEmpty()) {
        emv_.setEmvPin(QLatin1String(DoEmvApp::BypassPin));
        emv_.setEmvTradeState(DoEmvApp::Answered);
        return;
    }
    // A PIN must have 4 to 12 digits. A refused one leaves the trade state alone, so the question
    // stays open for another try.
    if (pin.size() < PinMinDigits || pin.size() > PinMaxDigits || !allDigits(pin)) {
        onError(ErrorPrefix::InputInvalidFormat);
        return;
    }
    emv_.setEmvPin(pin);
    emv_.setEmvTradeState(DoEmvApp::Answered);
}

// Cancelling and bypassing both leave an empty PIN; the state is what tells them apart, Refused
// here and Answered in bypassPinEntry().
void MPOSService::cancelPinEntry() {
    emv_.setEmvPin(QString());
    emv_.setEmvTradeState(DoEmvApp::Refused);
}

void MPOSService::bypassPinEntry() {
    emv_.setEmvPin(QString());
    emv_.setEmvTradeState(DoEmvApp::Answered);
}

// Stores the mode only after a teardown under way and any running trade are out of the way. It can
// return without storing it, and reports nothing when it does.
void MPOSService::setCardTradeMode(qint64 mode) {
    if (discontState() == 1) {
        waitState(timing_.teardownWaitMs, [this] { return discontState() != 1; });
        if (discontState() == 0)
            return;
    }
    // Each round waits for the trade to end and then disconnects to hurry it. With busyTeardowns
    // at 3, rounds one to three disconnect and the fourth gives up if the flag is still up.
    for (int sleeps = 1; isTradeFlag(); ++sleeps) {
        waitState(timing_.busyRetryMs, [this] { return !isTradeFlag(); });
        if (sleeps > timing_.busyTeardowns && isTradeFlag())
            return;
        disConnect();
    }
    cardTmode_.store(mode);
}

// --- business bodies ---

PollCardTerms MPOSService::pollCardTerms() const {
    PollCardTerms t;
    t.amount = tradeAmount();
    t.timeoutSeconds = do_trade_timeout();
    t.amtIcon = amtIcon();
    t.terminalTime = terminalTime();
    t.random = m_randomString();
    t.extra = m_extraString();
    t.keyIndex = m_keyIndex();
    t.cardTradeMode = cardTmode();
    t.transactionType = tradeType();
    t.currencyCode = currencyCode();
    t.customDisplay = customDisplayString();
    return t;
}

// Checks the stored amount and may rewrite it, so it has to run before the amount is copied into
// the trade terms. "1250" passes, "0125" is refused for its leading zero, and nine digits are out
// of range.
bool MPOSService::cheeckAmt() {
    setPosInputAmountFlag(false);
    const QString amount = tradeAmount();
    std::optional<ErrorPrefix> error;
    if (amount.isEmpty()) {
        // Code "05", transaction type 4, is the one type that may go without an amount.
        if (tradeType() != QLatin1String("05"))
            error = ErrorPrefix::InputInvalid;
    } else if (amount == QLatin1String(DoEmvApp::KeyedOnReader)) {
        setPosInputAmountFlag(true); // keyed in on the reader
    } else if (amount == QLatin1String("00000000")) {
        // Exactly eight zeros mean no amount. This case must precede the leading-zero test, which
        // would refuse it.
        setTradeAmount(QStringLiteral(""));
    } else if (amount.size() > MaxAmountDigits) {
        error = ErrorPrefix::InputOutOfRange;
    } else if (amount.startsWith(QLatin1Char('0'))) {
        error = ErrorPrefix::InputInvalid;
    } else if (!allDigits(amount)) {
        error = ErrorPrefix::InputInvalidFormat;
    }
    if (error)
        onError(*error);
    return !error;
}

// Applies only to code "04", transaction type 3. There the cashback is mandatory, and no special
// values are accepted as they are for the amount.
bool MPOSService::cheeckCashbackAmt() {
    if (tradeType() != QLatin1String("04"))
        return true;
    const QString cashback = cashbackAmount();
    std::optional<ErrorPrefix> error;
    if (cashback.isEmpty())
        error = ErrorPrefix::InputInvalid;
    else if (cashback.size() > MaxAmountDigits)
        error = ErrorPrefix::InputOutOfRange;
    else if (cashback.startsWith(QLatin1Char('0')))
        error = ErrorPrefix::InputInvalid;
    else if (!allDigits(cashback))
        error = ErrorPrefix::InputInvalidFormat;
    if (error)
        onError(*error);
    return !error;
}

// Waits for setAmount() and checks what it stored; false means the caller must simply return. The
// run argument is the teardown count taken when the body began.
bool MPOSService::amountHandShake(quint64 run) {
    if (!wsa_.waitSetAmountState(timing_.ms(do_trade_timeout()),
                                 [&] { return stoppedSince(run); })) {
        // The wait also fails when the run was stopped from outside. That teardown is already
        // done, so no result is reported and no second disconnect is made.
        if (stoppedSince(run))
            return false;
        onRequestTransactionResult(TransactionResult::Cancelled);
        disConnect();
        return false;
    }
    if (stoppedSince(run))
        return false;
    if (!cheeckAmt() || !cheeckCashbackAmt()) {
        disConnect();
        return false;
    }
    return true;
}

void MPOSService::doTrade__() {
    const quint64 run = teardowns_.load();
    Vpos* p = pos();
    if (!p)
        return disConnect();
    // With the keyboard flag set the amount is settled before the card is polled. Without it the
    // amount comes later, in doEmvTrade__(), and the icon is emptied so that none from an earlier
    // trade is sent.
    if (isKeyboard()) {
        if (!amountHandShake(run))
            return;
        onRequestWaitingUser();
    } else {
        setAmtIcon(QStringLiteral(""));
    }
    // A false result means the trade goes on, so the connection stays up for the next step.
    const bool over = trade_.doTrade(*p, pollCardTerms());
    if (over && !stoppedSince(run))
        disConnect();
}

void MPOSService::doTrade_QF__() {
    const quint64 run = teardowns_.load();
    Vpos* p = pos();
    if (!p)
        return disConnect();
    if (!amountHandShake(run))
        return;
    onRequestWaitingUser();
    const bool over = trade_.doTrade(m_tradeMode(), m_randomString(), tradeAmount(),
                                     m_extraString(), do_trade_timeout(), *p);
    if (over && !stoppedSince(run))
        disConnect();
}

// The reader is told to leave the transaction first, while the connection is still there to carry
// the command; the caller then gets the displays and the result, and the teardown comes last.
void MPOSService::terminateEmvRun(Vpos& pos) {
    exit_pos_trade(pos, false);
    onRequestDisplay(DisplayCancelled);
    onRequestDisplay(DisplayRemoveCard);
    onRequestTransactionResult(TransactionResult::Terminated);
    disConnect();
}

bool MPOSService::waitTerminalTime(Vpos& pos, quint64 run) {
    // The flag must fall before the request goes out. Lowered afterwards, it could wipe out an
    // answer that sendTime() gave from within the callback.
    setTerminalTimeFlag(false);
    onRequestTime();
    waitState(timing_.answerWaitMs, [&] { return terminalTimeFlag() || stoppedSince(run); });
    if (stoppedSince(run))
        return false;
    if (!terminalTimeFlag()) {
        terminateEmvRun(pos);
        return false;
    }
    return true;
}

void MPOSService::doEmvTrade__() {
    const quint64 run = teardowns_.load();
    Vpos* p = pos();
    if (!p)
        return disConnect();
    if (!isTradeFlag()) {
        // No trade owns the reader: there is no chip card to go on with.
        onError(ErrorPrefix::Timeout);
        return disConnect();
    }
    // The counterpart of the keyboard branch in doTrade__(): the amount is asked for here only if
    // it was not settled before the card was polled.
    if (!isKeyboard()) {
        if (!wsa_.waitSetAmountState(timing_.ms(do_trade_timeout()),
                                     [&] { return stoppedSince(run); })) {
            if (!stoppedSince(run))
                terminateEmvRun(*p);
            return;
        }
        if (stoppedSince(run))
            return;
        // Either check failing leaves the reader mid-transaction unless it
        // is told to leave.
        if (!cheeckAmt() || !cheeckCashbackAmt()) {
            exit_pos_trade(*p, false);
            return disConnect();
        }
    }
    // On false the run has been ended already, either from outside or by terminateEmvRun(), so
    // nothing is left to do here.
    if (!waitTerminalTime(*p, run))
        return;
    onRequestDisplay(DisplayProcessing);
    EmvTerms terms;
    terms.amount = tradeAmount();
    terms.tradeType = tradeType();
    terms.terminalTime = terminalTime();
    terms.currency = currencyCode();
    terms.cashbackAmount = cashbackAmount();
    emv_.doEmvApp(*p, terms);
    if (!stoppedSince(run))
        disConnect();
}

void MPOSService::doMyBusinessGetPin() {
    if (Vpos* p = pos())
        trade_.doGetPin(*p, transactionData());
}

} // namespace zorv::ipos
