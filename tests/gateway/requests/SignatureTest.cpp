/*
 * Checks how four payment requests travel with and without a signature image: with one they go as
 * a multipart upload under a progress bar, without one as a plain request under an overlay. The
 * tests hand run() a lambda that sends; run() supplies the two reply actions and waits for the
 * report before the recorded request is examined. The singleton payment record carries the payment
 * method and the order reference from one request to the next, so the tests set it before sending
 * and read it afterwards.
 */
#include "RequestFixture.h"
#include "support/LedgerPass.h"

#include "gateway/requests/PrCapture.h"
#include "gateway/requests/PrEmvAdvice.h"
#include "gateway/requests/PrEmvclAuthorize.h"
#include "gateway/requests/PrFastPayment.h"
#include "model/PmTransactionEntity.h"

using namespace zorv;
using namespace zorv::test;

namespace {

// The eight-byte PNG header and five letters, 13 bytes in all. The 0x89 byte is not valid UTF-8 by
// itself, so passing the image through a text conversion would change it and fail the byte
// comparison.
const QByteArray kSignature("\x89PNG\r\n\x1a\nIMAGE", 13);

class Signature : public RequestFixture {
public:
    void SetUp() override {
        RequestFixture::SetUp();
        // Must follow the base SetUp, which resets the record.
        PmTransactionEntity::instance().orderReferenceId = kPreviousReference;
    }

    // E cannot be deduced from the lambda, so callers name it. The actions hold a reference to the
    // local outcome, which is why the wait has to come before the return.
    template <typename E, typename Send> Outcome run(Send send) {
        Outcome o;
        auto [success, failure] = into<E>(o);
        send(success, failure);
        waitForOneReport(o);
        return o;
    }
};

} // namespace

TEST_F(Signature, UploadsCarryTheImageAndTheTextBody) {
    struct Case {
        const char* name;
        std::function<Outcome(Signature&, const QByteArray&)> send;
        QString path;
        QJsonObject body; // besides txnType, txnVersion and a made reference
        bool newReference;
    };
    const Case cases[] = {
        {"UnionPay fast payment",
         [](Signature& t, const QByteArray& image) {
             PrFastPayment r;
             r.setAmount(1200);
             r.setWithCapture(true);
             r.setCaptureFlag(true);
             // Sixteen characters, hence the "16" expected as pinLength, which the caller never
             // sets.
             r.setPinBlock("0123456789ABCDEF");
             return t.run<PmFastPayment>([&](auto s, auto f) {
                 test::withMoneyPass(
                     [&](const MoneyPass& p) { r.sendWithSignature(p, image, s, f); });
             });
         },
         "FastPayment",
         {{"amount", "1200"},
          {"withCapture", "1"},
          {"captureFlag", "1"},
          {"pinBlock", "0123456789ABCDEF"},
          {"pinLength", "16"},
          {"signExist", "1"},
          {"paymentMethodCode", "002"}},
         true},
        {"EMV advice",
         [](Signature& t, const QByteArray& image) {
             PrEmvAdvice r;
             r.setWithCapture(false);
             r.setEmvData("ENC-EMV");
             return t.run<PmEmvAdviceEntity>([&](auto s, auto f) {
                 test::withMoneyPass(
                     [&](const MoneyPass& p) { r.sendWithSignature(p, image, s, f); });
             });
         },
         "EmvAdvice",
         {{"withCapture", "0"}, {"emvData", "ENC-EMV"}, {"signExist", "1"}},
         false},
        {"contactless authorise with a PIN",
         [](Signature& t, const QByteArray& image) {
             PrEmvclAuthorize r;
             // True is sent as "10"; WireTest shows false sent as "11".
             r.setDataType(true);
             r.setPinBlock("0123456789ABCDEF");
             return t.run<PmEmvclAuthorizeEntity>([&](auto s, auto f) {
                 test::withMoneyPass(
                     [&](const MoneyPass& p) { r.sendWithSignature(p, image, s, f); });
             });
         },
         "EmvclAuthorize",
         {{"dataType", "10"},
          {"pinBlock", "0123456789ABCDEF"},
          {"pinLength", "16"},
          {"signExist", "1"}},
         true},
        {"capture",
         [](Signature& t, const QByteArray& image) {
             PrCapture r;
             r.setOrderID("ORD-8");
             // The preset "0" must lose: sending with an image writes signExist as "1" over it.
             r.setMyParams({{"orderID", "ORD-8"}, {"signExist", "0"}});
             return t.run<PmCaptureEntity>([&](auto s, auto f) {
                 test::withMoneyPass(
                     [&](const MoneyPass& p) { r.sendWithSignature(p, image, s, f); });
             });
         },
         "Capture",
         {{"orderID", "ORD-8"}, {"signExist", "1"}},
         false},
    };
    // The fast payment is given no method of its own and takes "002" from this record. The other
    // three bodies expect no paymentMethodCode, so the record's method must not leak into them.
    PmTransactionEntity::instance().paymentMethod = PaymentMethod::unionPay();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restored for every case, because the fast payment and the contactless authorisation
        // leave a new reference behind.
        PmTransactionEntity::instance().orderReferenceId = kPreviousReference;
        progressBarsShown = 0;
        const Outcome o = c.send(*this, kSignature);
        EXPECT_EQ(o.kind, Outcome::Success);

        const auto& r = lastRequest();
        EXPECT_EQ(r.path, "/qlrt/App/" + c.path);
        ASSERT_TRUE(r.isMultipart());
        EXPECT_EQ(r.part("signature"), kSignature);
        QJsonObject expected = c.body;
        // The type is looked up from the command recorded with the request; WireTest spells the
        // same texts out.
        expected.insert("txnType", TransactionCommandTypes::rawValue(*r.command));
        expected.insert("txnVersion", "230");
        const QString reference = PmTransactionEntity::instance().orderReferenceId;
        if (c.newReference) {
            EXPECT_NE(reference, kPreviousReference);
            expected.insert("orderReferenceID", reference);
        } else {
            EXPECT_EQ(reference, kPreviousReference);
            // A capture leaves the record's reference alone and does not send it either, so its
            // expected body gets none.
            if (c.path != "Capture")
                expected.insert("orderReferenceID", kPreviousReference);
        }
        // Whole objects are compared, so an extra key fails as surely as a missing or wrong one.
        EXPECT_EQ(r.json(), expected) << r.body.toStdString();
        EXPECT_EQ(progressBarsShown, 1);
        // Not reset inside the loop: an overlay shown by any earlier case would still be counted
        // here.
        EXPECT_EQ(overlaysShown, 0);
    }
}

TEST_F(Signature, WithoutAnImageTheyGoAsPlainRequestsWithTheOverlay) {
    // A null array and an empty, non-null one must both count as no image.
    for (const QByteArray& image : {QByteArray(), QByteArray("")}) {
        overlaysShown = 0;
        PrFastPayment payment;
        run<PmFastPayment>([&](auto s, auto f) {
            test::withMoneyPass(
                [&](const MoneyPass& p) { payment.sendWithSignature(p, image, s, f); });
        });
        EXPECT_FALSE(lastRequest().isMultipart());
        // No capture flag was set on this request, so "1" is its default.
        EXPECT_EQ(lastRequest().json().value("captureFlag"), "1");
        // Without an image the fast payment leaves signExist out altogether, while the other three
        // requests below send it as "0".
        EXPECT_FALSE(lastRequest().json().contains("signExist"));

        PrEmvAdvice advice;
        run<PmEmvAdviceEntity>([&](auto s, auto f) {
            test::withMoneyPass(
                [&](const MoneyPass& p) { advice.sendWithSignature(p, image, s, f); });
        });
        EXPECT_EQ(lastRequest().json().value("signExist"), "0");

        PrEmvclAuthorize contactless;
        run<PmEmvclAuthorizeEntity>([&](auto s, auto f) {
            test::withMoneyPass(
                [&](const MoneyPass& p) { contactless.sendWithSignature(p, image, s, f); });
        });
        EXPECT_EQ(lastRequest().json().value("signExist"), "0");

        PrCapture capture;
        run<PmCaptureEntity>([&](auto s, auto f) {
            test::withMoneyPass(
                [&](const MoneyPass& p) { capture.sendWithSignature(p, image, s, f); });
        });
        EXPECT_EQ(lastRequest().json().value("signExist"), "0");

        // One overlay for each of the four requests sent in this round.
        EXPECT_EQ(overlaysShown, 4);
        EXPECT_EQ(progressBarsShown, 0);
    }
}

TEST_F(Signature, FastPaymentSendsOneMethodCodePerPaymentOnBothPaths) {
    struct Case {
        PaymentMethod method;
        QString code;
    };
    // An unknown method falls back to "001", the code of credit.
    const Case cases[] = {{PaymentMethod::credit(), "001"},
                          {PaymentMethod::unionPay(), "002"},
                          {PaymentMethod::unknown(), "001"}};
    for (const Case& c : cases) {
        // Two cases share the code "001", so the method's own code is added to tell them apart.
        SCOPED_TRACE(c.code.toStdString() + " for " + c.method.code().toStdString());
        PmTransactionEntity::instance().paymentMethod = c.method;
        // The empty image takes the plain path and the real one the multipart path, which makes
        // six requests over the three methods.
        for (const QByteArray& image : {QByteArray(), kSignature}) {
            PrFastPayment r;
            run<PmFastPayment>([&](auto s, auto f) {
                test::withMoneyPass(
                    [&](const MoneyPass& p) { r.sendWithSignature(p, image, s, f); });
            });
            EXPECT_EQ(lastRequest().json().value("paymentMethodCode"), c.code);
        }
    }
}

TEST_F(Signature, AdviceFollowsItsAuthorisationUnderOneReference) {
    // With the record empty, the reference found after the authorisation can only have been put
    // there by it.
    PmTransactionEntity::instance().orderReferenceId.clear();
    PrEmvclAuthorize authorise;
    run<PmEmvclAuthorizeEntity>([&](auto s, auto f) {
        test::withMoneyPass([&](const MoneyPass& p) { authorise.send(p, s, f); });
    });
    const QString sent = lastRequest().json().value("orderReferenceID").toString();
    EXPECT_EQ(PmTransactionEntity::instance().orderReferenceId, sent);

    PrEmvAdvice advice;
    run<PmEmvAdviceEntity>([&](auto s, auto f) {
        // The advice is given no reference; it has to pick up the one the authorisation left in
        // the record.
        test::withMoneyPass([&](const MoneyPass& p) { advice.send(p, true, s, f); });
    });
    EXPECT_EQ(lastRequest().json().value("orderReferenceID"), sent);

    // An advice with no reference in the record makes one and keeps it.
    PmTransactionEntity::instance().orderReferenceId.clear();
    PrEmvAdvice orphan;
    run<PmEmvAdviceEntity>([&](auto s, auto f) {
        // This advice goes as an upload, so the reference has to be made and stored on the
        // multipart path too.
        test::withMoneyPass(
            [&](const MoneyPass& p) { orphan.sendWithSignature(p, kSignature, s, f); });
    });
    const QString made = lastRequest().json().value("orderReferenceID").toString();
    EXPECT_TRUE(made.startsWith("KXNQBLWE-"));
    EXPECT_EQ(PmTransactionEntity::instance().orderReferenceId, made);
}
