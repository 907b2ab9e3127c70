#pragma once

#include "gateway/requests/MoneyPass.h"

#include <QString>
#include <functional>
#include <memory>

namespace zorv {

class BmEntity;
class PaymentMethod;
class PmMileAccrual;
class PrMileAccrual;

// Sends the mileage accrual for a typed member number, a scanned member code
// or a member card, and copies an approved result into the session. The
// caller's actions choose the next scene: the approval gets a reply whose
// status is "success", the failure any other reply, or none when no answer
// came. Exactly one of them runs, on the main thread. Holds no state: a
// caller may drop it right after sending. Each send takes the pass of the
// payment's ledger: an accrual asks for money.
class PcTransactionObj {
public:
    using Action = std::function<void(const std::shared_ptr<PmMileAccrual>& reply)>;

    void sendMileAccrualByManualInput(const MoneyPass& pass, const QString& orderReference,
                                      qint64 amount, const QString& orderDescription,
                                      const QString& memberNumber, const PaymentMethod& method,
                                      Action approval, Action failure);
    // Always for ANA, whatever airline the payment chose.
    void sendMileAccrualByQr(const MoneyPass& pass, const QString& orderReference, qint64 amount,
                             const QString& orderDescription, const QString& codeData,
                             Action approval, Action failure);
    // The request sendMileAccrualByQr sends: the scanned code is the value of
    // "codeData" and nothing else.
    static std::shared_ptr<PrMileAccrual> mileAccrualByQr(const QString& orderReference,
                                                          qint64 amount,
                                                          const QString& orderDescription,
                                                          const QString& codeData);
    // A failure also stores the reply's message (none without a reply).
    void sendMileAccrualByCard(const MoneyPass& pass, const QString& orderReference, qint64 amount,
                               const QString& orderDescription, const QString& readerSerial,
                               const QString& trackData, const QString& ksn, bool jis2,
                               Action approval, Action failure);
    // Copies an accrual reply or an inquiry's order record into the session;
    // anything else (or nothing) changes nothing. An empty order ID keeps
    // the session's.
    static void handleMileAccrualResult(const BmEntity* result, qint64 amount,
                                        const QString& orderDescription);
    // Copies what an accrual reply or an inquiry's order record tells of the
    // accrual (its time, receipt, transaction and member's fields) into the
    // card's facts, where a refusal offering another member clears it with
    // the rest; never the order number or the code, which what decides
    // writes. False, and nothing copied, for anything else.
    static bool storeAccrualFacts(const BmEntity* result);

private:
    static void send(const MoneyPass& pass, std::shared_ptr<PrMileAccrual> request,
                     bool storeFailureMessage, Action approval, Action failure);
};

} // namespace zorv
