#pragma once

#include "reader/ipos-device/IPosFacade.h"
#include "reader/ipos-device/Vpos.h"

namespace zorv::ipos {

// What the poll-card command tells the reader about the trade.
struct PollCardTerms {
    QString amount;
    qint64 timeoutSeconds = 60;
    QString amtIcon;      // hex
    QString terminalTime; // hex: the digits of the time as BCD
    QString random;       // hex
    QString extra;        // ASCII
    qint64 keyIndex = 0;
    qint64 cardTradeMode = 2;
    QString transactionType; // hex, one byte
    QString currencyCode;    // hex; three digits get a leading 0
    QString customDisplay;   // hex
};

// The data field of a command, or the error that stops it being sent:
// 6 for a field too long for its length byte, 7 for malformed hex, 1 when
// the MAC cannot be made.
struct CommandData {
    QByteArray bytes;
    std::optional<ErrorPrefix> error;
    bool ok() const { return !error; }
};

// Asks the reader to read a card and turns its answer into a trade result
// and a card-data dictionary; also carries the reader's PIN entry.
class DoTrade {
public:
    explicit DoTrade(IPosFacade* esc) : esc(esc) {}

    // --- poll-card trade (the payment flow's) ---
    // Copies the facade's amount flags into the data, then clears the input
    // flag and sets the display flag.
    CommandData pollCardData(const PollCardTerms& terms);
    Reply EmvPolCard(Vpos& pos, const QByteArray& data, qint64 timeoutSeconds);
    // True when the trade is over and the link may close; false when it goes
    // on (a chip card: the EMV run follows) or was stopped from outside.
    bool doTrade(Vpos& pos, const PollCardTerms& terms);

    // --- MAC-protected trade ---
    static CommandData macTradeData(qint64 tradeMode, const QString& random, const QString& amount,
                                    const QString& extra);
    Reply doTradeEx(Vpos& pos, const QByteArray& data, qint64 timeoutSeconds);
    bool doTrade(qint64 tradeMode, const QString& random, const QString& amount,
                 const QString& extra, qint64 timeoutSeconds, Vpos& pos);

    // --- the reader's answer ---
    bool checkDoTradeResult(Vpos& pos, Reply reply);
    void doCheckCardResult(qint64 tradeResult, const CommandUplink& reply);
    void doCheckCardResult_qf(qint64 tradeResult, const CommandUplink& reply);
    void doCheckCardResult_hh(qint64 tradeResult, const CommandUplink& reply);
    static TextDictionary parseStandard(const CommandUplink& reply);
    // None when the reply's MAC is missing or wrong.
    static std::optional<TextDictionary> parseMacProtected(const CommandUplink& reply);
    static TextDictionary parseCompact(const CommandUplink& reply);

    // --- PIN entry on the reader ---
    static CommandData pinEntryData(const QString& pinTransData);
    Reply getPin(Vpos& pos, const QByteArray& data);
    void doGetPin(Vpos& pos, const QString& pinTransData);
    static TextDictionary parsePin(const CommandUplink& reply);

private:
    IPosFacade* esc;
};

} // namespace zorv::ipos
