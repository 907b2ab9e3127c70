#include "transaction/PcTransactionController.h"
#include "transaction/TransactionShorthands.h"

#include "gateway/requests/PrEmvAdvice.h"
#include "gateway/requests/PrEmvAuthorize.h"
#include "gateway/requests/PrEmvclAuthorize.h"
#include "gateway/requests/PrFastPayment.h"
#include "gateway/requests/PrMileAccrual.h"
#include "model/PmTransactionEntity.h"

namespace zorv {

std::unique_ptr<PrFastPayment>
PcTransactionController::makeFastPaymentRequest(const QString& readerSerial,
                                                const QString& cardData, const QString& ksn) {
    auto r = std::make_unique<PrFastPayment>();
    r->setOrderReferenceID(session().orderReferenceId);
    r->setCardReaderId(readerSerial);
    r->setAmount(session().amount);
    r->setOrderDescription(session().goodsDescription);
    r->setJpo(session().jpoCode());
    r->setCaptureFlag(true);
    r->setStripeData(cardData);
    r->setKsn(ksn);
    return r;
}

std::unique_ptr<PrEmvAuthorize>
PcTransactionController::makeEmvAuthorizeRequest(const QString& readerSerial,
                                                 const QString& cardData, const QString& ksn,
                                                 const QString& aosa, const QString& pinBlock) {
    auto r = std::make_unique<PrEmvAuthorize>();
    r->setOrderReferenceID(session().orderReferenceId);
    r->setPaymentMethodCode(session().paymentMethod.code());
    r->setCardReaderId(readerSerial);
    r->setAmount(session().amount);
    r->setOrderDescription(session().goodsDescription);
    r->setJpo(session().jpoCode());
    r->setEmvData(cardData);
    r->setKsn(ksn);
    if (!aosa.isEmpty())
        r->setAosa(aosa);
    if (!pinBlock.isEmpty())
        r->setPinBlock(pinBlock);
    return r;
}

std::unique_ptr<PrEmvAdvice>
PcTransactionController::makeEmvAdviceRequest(const QString& readerSerial, const QString& cardData,
                                              const QString& ksn, bool signFlag,
                                              const QString& aosa) {
    auto r = std::make_unique<PrEmvAdvice>();
    r->setOrderReferenceID(session().orderReferenceId);
    r->setPaymentMethodCode(session().paymentMethod.code());
    r->setCardReaderId(readerSerial);
    r->setAmount(session().amount);
    r->setOrderDescription(session().goodsDescription);
    r->setJpo(session().jpoCode());
    r->setEmvData(cardData);
    r->setKsn(ksn);
    // Without a signature the advice captures; with one, the capture follows
    // with the signature. A UnionPay chip payment always captures here.
    r->setWithCapture(PmTransactionEntity::isUnionPayChipRead() || !signFlag);
    if (!aosa.isEmpty())
        r->setAosa(aosa);
    if (session().card.orderID)
        r->setOrderID(*session().card.orderID);
    return r;
}

std::unique_ptr<PrEmvclAuthorize> PcTransactionController::makeEmvclAuthorizeRequest(
    const QString& readerSerial, const QString& cardData, const QString& ksn, bool signFlag,
    const QString& aosa, bool online, const QString& pinBlock) {
    auto r = std::make_unique<PrEmvclAuthorize>();
    r->setOrderReferenceID(session().orderReferenceId);
    r->setPaymentMethodCode(PaymentMethod::contactless().code());
    r->setCardReaderId(readerSerial);
    r->setAmount(session().amount);
    r->setOrderDescription(session().goodsDescription);
    r->setJpo(session().jpoCode());
    r->setEmvData(cardData);
    r->setKsn(ksn);
    r->setWithCapture(!signFlag);
    if (!aosa.isEmpty())
        r->setAosa(aosa);
    r->setDataType(online);
    if (!pinBlock.isEmpty())
        r->setPinBlock(pinBlock);
    return r;
}

std::unique_ptr<PrMileAccrual> PcTransactionController::makeMileAccrualRequest(
    const QString& orderReference, qint64 amount, const QString& orderDescription,
    const QString& readerSerial, const QString& trackData, const QString& ksn, bool jis2) {
    auto r = std::make_unique<PrMileAccrual>();
    r->setOrderReferenceID(orderReference);
    r->setCardReaderId(readerSerial);
    r->setAmount(amount);
    r->setOrderDescription(orderDescription);
    r->setDataType(jis2 ? AnamileDataType::jis2 : AnamileDataType::jis1Track1);
    r->setStripeData(trackData);
    r->setKsn(ksn);
    r->setPaymentMethodCode(PaymentMethod::anaMileage());
    return r;
}

} // namespace zorv
