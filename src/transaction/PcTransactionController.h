#pragma once

#include <QString>
#include <memory>

namespace zorv {

class PrFastPayment;
class PrEmvAuthorize;
class PrEmvAdvice;
class PrEmvclAuthorize;
class PrMileAccrual;

// Base of the MP200 transaction and home of the builders that turn a
// reader's card data and the payment in progress into a gateway request,
// ready to send. The card data, key serial number and PIN block are passed
// through untouched and never logged.
class PcTransactionController {
public:
    virtual ~PcTransactionController() = default;

    static std::unique_ptr<PrFastPayment> makeFastPaymentRequest(const QString& readerSerial,
                                                                 const QString& cardData,
                                                                 const QString& ksn);
    static std::unique_ptr<PrEmvAuthorize>
    makeEmvAuthorizeRequest(const QString& readerSerial, const QString& cardData,
                            const QString& ksn, const QString& aosa, const QString& pinBlock);
    static std::unique_ptr<PrEmvAdvice> makeEmvAdviceRequest(const QString& readerSerial,
                                                             const QString& cardData,
                                                             const QString& ksn, bool signFlag,
                                                             const QString& aosa);
    static std::unique_ptr<PrEmvclAuthorize>
    makeEmvclAuthorizeRequest(const QString& readerSerial, const QString& cardData,
                              const QString& ksn, bool signFlag, const QString& aosa, bool online,
                              const QString& pinBlock);
    static std::unique_ptr<PrMileAccrual>
    makeMileAccrualRequest(const QString& orderReference, qint64 amount,
                           const QString& orderDescription, const QString& readerSerial,
                           const QString& trackData, const QString& ksn, bool jis2);
};

} // namespace zorv
