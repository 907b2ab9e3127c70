#pragma once

#include <QString>

namespace zorv::ipos {

// The card data of one iPos trade, as the card-reading scenes read it: the
// reader identity, the key serial number and encrypted data for the gateway,
// the encrypted tracks of a swipe, the masked card number and the chip data.
class PcIposCardInfo {
public:
    QString cardReaderId;
    QString jpo;
    QString ksn;
    QString encrypedData;
    QString encTrack1;
    QString encTrack2;
    QString encTrack3;
    bool needSignature = true;
    QString maskedPAN;
    // The chip data came back as the card's reversal of an approval, not as
    // the batch data of one.
    bool reversal = false;

    const QString& tlv() const { return tlv_; }
    // Stores the chip data and takes the key serial number (tag C0) and the
    // encrypted data (tag C2) from it when it holds them.
    void setTlv(const QString& tlv);
    // Empties the identity, key serial number, encrypted data and chip data;
    // the tracks, the masked number and the signature flag stay.
    void clear();

private:
    QString tlv_;
};

} // namespace zorv::ipos
