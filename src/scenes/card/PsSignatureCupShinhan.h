#pragma once

#include "reader/mp200/PcBlueToothData.h"
#include "scenes/card/PsSignature.h"

#include <QString>
#include <functional>

namespace zorv {

// The signature that pays a UnionPay card read on the MP200: a swiped card
// goes to the gateway as a fast payment with capture, carrying the reader's
// card data and the signature; a card read by its chip has the UnionPay
// transaction send the advice with the signature.
class PsSignatureCupShinhan : public PsSignature {
    Q_OBJECT
public:
    // Sends the chip card's advice with the signature for the reader's
    // message and reports whether it succeeded; the UnionPay flow installs it.
    using CupAdviceSender =
        std::function<void(const PcBlueToothData& message, const QByteArray& signature,
                           std::function<void(bool succeeded)> completion)>;
    static void setCupAdviceSender(CupAdviceSender sender);

    QString readerDeviceSN;
    QString readerCardInfo;
    QString readerKsn;
    QString PINblock;
    PcBlueToothDataPtr bluetoothData;

    TransactionSceneRole transactionSceneRole() const override {
        return TransactionSceneRole::CupSignature;
    }
    void submitSignature(const QByteArray& signature) override;
    virtual void sendFastPaymentWithSignature(const QByteArray& signature);
};

} // namespace zorv
