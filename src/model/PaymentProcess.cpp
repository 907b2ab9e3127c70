#include "model/PaymentProcess.h"

#include "model/BmEntity.h"

namespace zorv::PaymentProcesses {

namespace {
// Reply classes by their registered names: the reply entities live in a
// higher layer, which the model does not see.
struct ReplyRow {
    const char* className;
    PaymentProcess process;
};
constexpr ReplyRow kReplies[] = {
    {"PmFastPayment", PaymentProcess::FastPayment},
    {"PmCaptureEntity", PaymentProcess::Capture},
    {"PmEmvAdviceEntity", PaymentProcess::EmvAdvice},
    {"PmEmvclAuthorizeEntity", PaymentProcess::EmvclAuthorize},
    {"PmInquiry", PaymentProcess::Inquiry},
    {"PmInquiryOrderInfo", PaymentProcess::Inquiry},
};
} // namespace

PaymentProcess fromEntity(const BmEntity* reply) {
    if (!reply)
        return PaymentProcess::None;
    const QString& name = reply->entityClass().name;
    for (const ReplyRow& row : kReplies)
        if (name == QLatin1String(row.className))
            return row.process;
    return PaymentProcess::None;
}

} // namespace zorv::PaymentProcesses
