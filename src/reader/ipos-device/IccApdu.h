#pragma once

#include "reader/ipos-device/IPosFacade.h"
#include "reader/ipos-device/Vpos.h"

#include <QMap>
#include <QStringList>

namespace zorv::ipos {

// APDU entries by number, 1 to N; each holds three hex texts: type ("FE",
// "13", "14" or "15"), the 7-byte header and the data.
using ApduBatch = QMap<qint64, QStringList>;

// What a card-power reply says, contact and contactless alike.
struct CardPowerReply {
    bool ok = false;
    QString ksn;
    QString atr;
    qint64 atrLen = 0;
    static CardPowerReply read(const CommandUplink& reply);
};

// What an APDU reply says: the card's response and the reader's length value.
struct ApduReply {
    bool ok = false;
    QString apdu;
    qint64 apduLen = 0;
    static ApduReply read(const CommandUplink& reply);
};

// Direct access to the contact chip card: power, single APDUs and batches of
// APDU entries the reader wraps for the card.
class IccApdu {
public:
    explicit IccApdu(IPosFacade* esc) : esc(esc) {}

    void powerOnIcc(Vpos& pos);
    void powerOffIcc(Vpos& pos);
    // `apdu` is strict hex: anything else is error 7, nothing sent.
    void sendApdu(Vpos& pos, const QString& apdu);
    // One batch frame; the raw reply, unchecked.
    Reply VIPOSSendApdu(Vpos& pos, const QByteArray& data);
    // Reports the results, error 7 for bad input or 17 for a card status
    // other than 90 00; a reply the facade's check refuses ends it silently.
    void DoVIPOSBatchSendApdu(Vpos& pos, const ApduBatch& batch);
    // The results of a batch that went through whole; empty otherwise.
    TextDictionary synDoVIPOSBatchSendApdu(Vpos& pos, const ApduBatch& batch);

    // The batch entry being processed.
    QStringList apduS() const { return apduS_; }

    // Bytes a type "15" chunk carries at most.
    static constexpr int ChunkBytes = 128;

private:
    struct Outcome {
        TextDictionary results;
        std::optional<ErrorPrefix> error;
        // A reply the facade's check refused: the check has spoken.
        bool refused = false;
    };
    Outcome runBatch(Vpos& pos, const ApduBatch& batch);
    // The result of one entry, or the outcome that ends the batch.
    std::optional<QString> runEntry(Vpos& pos, qint64 number, const QStringList& entry,
                                    Outcome& outcome);

    IPosFacade* esc;
    QStringList apduS_;
};

} // namespace zorv::ipos
