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

void PcTransactionObj::handleMileAccrualResult(const BmEntity* result, qint64 amount,
                                               const QString& orderDescription) {
    if (!dynamic_cast<const PmMileAccrual*>(result) &&
        !dynamic_cast<const PmInquiryOrderInfo*>(result))
        return;
    // Both kinds publish these under the same names.
    const auto text = [result](const char* name) {
        return result->fieldValue(QString::fromLatin1(name)).toString();
    };
    auto& s = PmTransactionEntity::instance();
    s.card.takeOrderNumber(text("orderID"));
    s.card.qlrsResultCode = text("resultCode");
    s.card.receiptStoredURL = text("receiptURL");
    s.card.paymentTime = text("paymentTime");
    s.card.transactionID = text("transactionID");
    s.amcNumber = text("amcNumber");
    s.mileageMembershipNo = text("mileageMembershipNo");
    s.amount = amount;
    s.totalAmount = text("totalAmount");
    s.usageType = text("usageType");
    s.lastUseDate = text("lastUseDate");
    s.goodsDescription = orderDescription;
}

} // namespace zorv
