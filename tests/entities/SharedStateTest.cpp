/*
 * Covers the objects that keep the state of a running refund or cancel, the single shared
 * instances, and how replies are sorted by payment step. A state starts idle, a start call clears
 * the last reply's result and card, and a copy call takes over the summary of a new reply or
 * records that none came. Observers are told of status changes through a subscription, and a small
 * recorder keeps what they hear. Most tests build their own state object instead of using the
 * shared one, so nothing is left behind for other tests.
 */
#include "EntityTestSupport.h"
#include "entities/PmCaptureEntity.h"
#include "entities/PmEmvAdviceEntity.h"
#include "entities/PmEmvAuthorizeEntity.h"
#include "entities/PmEmvclAuthorizeEntity.h"
#include "entities/PmFastPayment.h"
#include "entities/PmInquiry.h"
#include "entities/PmOrderIssueCancelEntity.h"
#include "entities/PmReportEntity.h"
#include "entities/PmSdkCancelEntity.h"
#include "entities/PmSdkRefundEntity.h"
#include "entities/PmTransactionOrderInfo.h"
#include "model/PaymentProcess.h"

#include <QThread>
#include <gtest/gtest.h>
#include <thread>

using namespace zorv;

namespace {

// Every value an observer was told, in order.
template <typename State> struct Recorder {
    // Declared before the subscription, so it exists before the callback can append to it and is
    // destroyed after it.
    QStringList heard;
    Subscription subscription;
    // The callback keeps a pointer to this recorder, which must therefore stay where it was built.
    // Subscribing does not report the present value, so the list begins with the first write made
    // afterwards.
    explicit Recorder(Observable<QString>& status)
        : subscription(status.subscribe([this](const QString& v, const QString&) { heard << v; })) {
    }
};

TEST(RefundState, OneSharedObjectStartingIdle) {
    PmSdkRefundEntity& state = PmSdkRefundEntity::instance();
    EXPECT_EQ(&state, &PmSdkRefundEntity::instance());
    // Starting values are read from a new object, as the shared one may already have been used.
    PmSdkRefundEntity fresh;
    EXPECT_EQ(fresh.sdkRefundStatus.get(), "idle");
    EXPECT_EQ(fresh.sdkErrorCode, "");
    // The observable status is listed among the text fields, and "idle" makes it the only filled
    // one.
    EXPECT_TRUE(test::filledTextFields(fresh).contains("sdkRefundStatus"));
    EXPECT_EQ(test::filledTextFields(fresh).size(), 1);
    EXPECT_EQ(fresh.convertEntityToResponseDic().size(), 38);
    // The two classes are unrelated, so their addresses are compared as plain pointers.
    EXPECT_NE(static_cast<void*>(&state), static_cast<void*>(&PmSdkCancelEntity::instance()));
}

TEST(RefundState, StartAnnouncesIdleAndClearsTheLastReplyAndItsCard) {
    PmSdkRefundEntity state;
    // Fills the state with the refund reply's fields only: they are decoded into a helper object
    // and then moved over by name. This happens before the recorder is made, so it is not heard.
    const auto reply = JsonUtility::decodeEntity<PmSdkRefundEntity>(
        test::everyTextField(PmRefundEntity::staticClass()));
    for (const FieldDef& f : PmRefundEntity::staticClass().fields)
        state.setFieldValue(f.name, reply->fieldValue(f.name));
    state.sdkErrorCode = "1006";
    Recorder<PmSdkRefundEntity> recorder(state.sdkRefundStatus);

    state.startRefund();
    // The status was idle before as well, so this shows that a start is announced even if the
    // value stays the same.
    EXPECT_EQ(recorder.heard, QStringList({"idle"}));
    EXPECT_EQ(state.sdkErrorCode, "");
    const QStringList kept = test::filledTextFields(state);
    // The outcome, the order number and what belongs to the card and its chip must not show up in
    // the next refund.
    for (const char* cleared :
         {"status", "resultCode", "message", "orderID", "cardNumber", "cardNumberToken",
          "cardExpiry", "cardProviderCode", "cardType", "emvAppId", "emvAtc", "emvAppLabel",
          "panSeqNumber", "aosa", "tvr", "tsi", "cvmType", "cvmr", "txnCryptogram"})
        EXPECT_FALSE(kept.contains(QLatin1String(cleared))) << cleared;
    // Not everything is wiped: these keep their values until something else overwrites them.
    for (const char* stays : {"transactionID", "amount", "txnVersion", "authCode", "amcNumber",
                              "centerAcquirerID", "mileageMembershipNo"})
        EXPECT_TRUE(kept.contains(QLatin1String(stays))) << stays;

    // A write by name is announced like a direct one.
    ASSERT_TRUE(state.setFieldValue("sdkRefundStatus", QStringLiteral("Fail")));
    state.sdkRefundStatus = "Fail";
    // Both writes are heard, although the second one has the same text as the first.
    EXPECT_EQ(recorder.heard, QStringList({"idle", "Fail", "Fail"}));
    EXPECT_FALSE(state.convertEntityToResponseDic().contains(ZorvResponseParam::errorCode()));
}

TEST(RefundState, CopiesTheReplySummaryOrRecordsAMissingReply) {
    PmSdkRefundEntity state;
    state.status = "before";
    state.amount = "100";
    Recorder<PmSdkRefundEntity> recorder(state.sdkRefundStatus);
    // Without a reply only the error code is set; the old status text stays and observers are told
    // nothing.
    state.copyForResultParameterWithEntity(nullptr);
    EXPECT_EQ(state.sdkErrorCode, "1006");
    EXPECT_EQ(state.status, "before");
    EXPECT_TRUE(recorder.heard.isEmpty());

    const auto reply = JsonUtility::decodeEntity<PmRefundEntity>(
        test::everyTextField(PmRefundEntity::staticClass()));
    state.copyForResultParameterWithEntity(reply.get());
    QStringList copied = test::filledTextFields(state);
    // The state's own two fields are taken out first, since "idle" and "1006" do not come from the
    // reply.
    copied.removeAll("sdkRefundStatus");
    copied.removeAll("sdkErrorCode");
    // The earlier "before" must be gone, because the copy overwrites the status with "v-status".
    // The amount is skipped, as it is not copied and still holds "100".
    for (const QString& name : copied) {
        if (name != "amount") {
            EXPECT_EQ(state.fieldValue(name).toString(), "v-" + name);
        }
    }
    EXPECT_EQ(copied.size(), 19); // 18 copied fields and the amount that was there
    EXPECT_EQ(state.amount, "100");
    EXPECT_EQ(state.amcNumber, "v-amcNumber");
    EXPECT_EQ(state.cardExpiry, "");
    // A copy that works does not reset the code left by the missing reply; startRefund() is what
    // clears it.
    EXPECT_EQ(state.sdkErrorCode, "1006");
}

TEST(CancelState, StartAnnouncesIdleAndClearsTheCard) {
    PmSdkCancelEntity state;
    EXPECT_EQ(state.sdkCancelStatus.get(), "idle");
    const auto reply = JsonUtility::decodeEntity<PmCancelEntity>(
        test::everyTextField(PmCancelEntity::staticClass()));
    state.copyForResultParameterWithEntity(reply.get());
    EXPECT_EQ(state.cardType, "v-cardType");
    EXPECT_EQ(state.centerErrorCode, "v-centerErrorCode");
    EXPECT_EQ(state.cardExpiry, ""); // not passed on
    // Filled by hand, since the copy leaves it empty and the clearing could not be seen otherwise.
    state.cardExpiry = "2512";

    Recorder<PmSdkCancelEntity> recorder(state.sdkCancelStatus);
    state.startCancel();
    EXPECT_EQ(recorder.heard, QStringList({"idle"}));
    // The full list of what is left, so it fails both when a start clears too little and when it
    // clears too much.
    EXPECT_EQ(test::filledTextFields(state),
              QStringList({"txnVersion", "transactionID", "paymentMethodCode", "centerErrorCode",
                           "paymentTime", "jpo", "authCode", "acquirerCode", "sdkCancelStatus"}));

    state.copyForResultParameterWithEntity(nullptr);
    EXPECT_EQ(state.sdkErrorCode, "1006");
    // Still the one "idle" from the start: a missing reply is recorded but not announced.
    EXPECT_EQ(recorder.heard.size(), 1);
    EXPECT_EQ(state.convertEntityToResponseDic().size(), 10);
}

TEST(SharedStates, FirstUseFromSeveralThreadsGivesOneObject) {
    // Sized before the threads start, so each thread writes only its own element and the vector
    // never grows under them.
    std::vector<const void*> seen(8);
    std::vector<std::thread> threads;
    // The index is captured by value because it changes while the threads run. Even slots take the
    // report's instance and odd ones the cancel state's.
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] {
            seen[i] = i % 2 ? static_cast<const void*>(&PmSdkCancelEntity::instance())
                            : static_cast<const void*>(&PmReportEntity::instance());
        });
    // All threads must be done before their results are read.
    for (auto& t : threads)
        t.join();
    // Slots 0 and 1 are the samples for the two classes; slot 6 is held against 0 and slot 7
    // against 1.
    for (std::size_t i = 2; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], seen[i % 2]);
}

TEST(SharedModel, RepliesAreClassifiedByTheirStep) {
    // The pointers are of the base type, so the step has to be found from the object itself. Both
    // inquiry classes share one step, and the last three entities belong to none.
    const std::pair<std::shared_ptr<BmEntity>, PaymentProcess> cases[] = {
        {std::make_shared<PmFastPayment>(), PaymentProcess::FastPayment},
        {std::make_shared<PmCaptureEntity>(), PaymentProcess::Capture},
        {std::make_shared<PmEmvAdviceEntity>(), PaymentProcess::EmvAdvice},
        {std::make_shared<PmEmvclAuthorizeEntity>(), PaymentProcess::EmvclAuthorize},
        {std::make_shared<PmInquiry>(), PaymentProcess::Inquiry},
        {std::make_shared<PmInquiryOrderInfo>(), PaymentProcess::Inquiry},
        {std::make_shared<PmEmvAuthorizeEntity>(), PaymentProcess::None},
        {std::make_shared<PmOrderIssueCancelEntity>(), PaymentProcess::None},
        {std::make_shared<PmTransactionOrderInfo>(), PaymentProcess::None},
    };
    for (const auto& [entity, step] : cases)
        EXPECT_EQ(PaymentProcesses::fromEntity(entity.get()), step)
            << entity->entityClass().name.toStdString();
}

TEST(Report, PaymentMethodsOfTheFilterList) {
    PmReportEntity e;
    const QList<PaymentMethod> defaults = e.paymentMethods();
    ASSERT_EQ(defaults.size(), 1);
    // The default filter is one empty text, so it gives one method with an empty code and not an
    // empty list.
    EXPECT_EQ(defaults[0], PaymentMethod::fromCode(""));
    e.paymentMethodCode = {"001", "ZZ9"};
    const QList<PaymentMethod> methods = e.paymentMethods();
    ASSERT_EQ(methods.size(), 2);
    EXPECT_EQ(methods[0], PaymentMethod::credit());
    // A code like this is not dropped: it keeps its text and goes into the Barcode category.
    EXPECT_EQ(methods[1].code(), "ZZ9");
    EXPECT_EQ(methods[1].category(), PaymentMethod::Category::Barcode);
}

} // namespace
