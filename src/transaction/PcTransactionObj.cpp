#include "transaction/PcTransactionObj.h"

#include "entities/PmInquiryOrderInfo.h"
#include "entities/PmMileAccrual.h"
#include "gateway/requests/PrMileAccrual.h"
#include "model/PmTransactionEntity.h"
#include "transaction/PcTransactionController.h"

namespace zorv {

namespace {

std::shared_ptr<PrMileAccrual> newRequest(const QString& orderReference, qint64 amount,
                                          const QString& orderDescription) {
    auto request = std::make_shared<PrMileAccrual>();
    request->setOrderReferenceID(orderReference);
    request->setAmount(amount);
    request->setOrderDescription(orderDescription);
    return request;
}

} // namespace

void PcTransactionObj::sendMileAccrualByManualInput(const MoneyPass& pass,
                                                    const QString& orderReference, qint64 amount,
                                                    const QString& orderDescription,
                                                    const QString& memberNumber,
                                                    const PaymentMethod& method, Action approval,
                                                    Action failure) {
    auto request = newRequest(orderReference, amount, orderDescription);
    request->setDataType(AnamileDataType::manual);
    request->setAmcNumber(memberNumber);
    request->setMileageMembershipNo(memberNumber);
    request->setPaymentMethodCode(method);
    send(pass, std::move(request), false, std::move(approval), std::move(failure));
}

std::shared_ptr<PrMileAccrual> PcTransactionObj::mileAccrualByQr(const QString& orderReference,
                                                                 qint64 amount,
                                                                 const QString& orderDescription,
                                                                 const QString& codeData) {
    auto request = newRequest(orderReference, amount, orderDescription);
    request->setDataType(AnamileDataType::barcode);
    request->setCodeData(codeData);
    request->setPaymentMethodCode(PaymentMethod::anaMileage());
    return request;
}

void PcTransactionObj::sendMileAccrualByQr(const MoneyPass& pass, const QString& orderReference,
                                           qint64 amount, const QString& orderDescription,
                                           const QString& codeData, Action approval,
                                           Action failure) {
    send(pass, mileAccrualByQr(orderReference, amount, orderDescription, codeData), false,
         std::move(approval), std::move(failure));
}

void PcTransactionObj::sendMileAccrualByCard(const MoneyPass& pass, const QString& orderReference,
                                             qint64 amount, const QString& orderDescription,
                                             const QString& readerSerial, const QString& trackData,
                                             const QString& ksn, bool jis2, Action approval,
                                             Action failure) {
    std::shared_ptr<PrMileAccrual> request = PcTransactionController::makeMileAccrualRequest(
        orderReference, amount, orderDescription, readerSerial, trackData, ksn, jis2);
    send(pass, std::move(request), true, std::move(approval), std::move(failure));
}

void PcTransactionObj::send(const MoneyPass& pass, std::shared_ptr<PrMileAccrual> request,
                            bool storeFailureMessage, Action approval, Action failure) {
    const qint64 amount = request->amount();
    const QString description = request->orderDescription();
    // The request lives until its answer; the actions hold it.
    request->send(
        pass,
        [request, approval, amount, description](std::shared_ptr<PmMileAccrual> reply) {
            handleMileAccrualResult(reply.get(), amount, description);
            if (approval)
                approval(reply);
        },
        [request, failure, storeFailureMessage](std::shared_ptr<PmMileAccrual> reply) {
            if (storeFailureMessage)
                PmTransactionEntity::instance().card.qlrsMessage =
                    reply ? std::optional<QString>(reply->message) : std::nullopt;
            if (failure)
                failure(reply);
        });
}

bool PcTransactionObj::storeAccrualFacts(const BmEntity* result) {
    if (!dynamic_cast<const PmMileAccrual*>(result) &&
        !dynamic_cast<const PmInquiryOrderInfo*>(result))
        return false;
    // Both kinds publish these under the same names.
    const auto text = [result](const char* name) {
        return result->fieldValue(QString::fromLatin1(name)).toString();
    };
    CardFacts& card = PmTransactionEntity::instance().card;
    card.receiptStoredURL = text("receiptURL");
    card.paymentTime = text("paymentTime");
    card.transactionID = text("transactionID");
    card.amcNumber = text("amcNumber");
    card.mileageMembershipNo = text("mileageMembershipNo");
    card.usageType = text("usageType");
    card.lastUseDate = text("lastUseDate");
    return true;
}

void PcTransactionObj::handleMileAccrualResult(const BmEntity* result, qint64 amount,
                                               const QString& orderDescription) {
    if (!storeAccrualFacts(result))
        return;
    auto& s = PmTransactionEntity::instance();
    s.card.takeOrderNumber(result->fieldText(QStringLiteral("orderID")));
    s.card.qlrsResultCode = result->fieldValue(QStringLiteral("resultCode")).toString();
    s.amount = amount;
    s.totalAmount = result->fieldValue(QStringLiteral("totalAmount")).toString();
    s.goodsDescription = orderDescription;
}

} // namespace zorv
