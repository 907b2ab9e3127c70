// What one iPos Start may complete: a chip the card approves offline books a
// fresh order and sends its one advice, whose answer (or the inquiry after
// a lost one) is the payment's; an authorisation declined into its advice
// ends with its reading, so that the reader's batch word at the next Start,
// before that card's chip has started, asks for nothing and the new card
// pays once; and the reader lost during the reset after a refusal that
// offers the card again ends the payment with the reader's failure. Each row
// reads the gateway's money requests in order, with the order reference and
// order number each names.
#include "IposReaderEnd.h"
#include "IposRig.h"

#include "reader/ipos/MPOSService.h"
#include "sim/gateway/CommandReplies.h"
#include "support/AnswerKeyShown.h"
#include "support/TestSupport.h"
#include "support/ipos/IPosAudioRig.h"

namespace zorv::test {
namespace {

using Command = TransactionCommandType;
using K = ZorvRequestParam;
using F = GatewayFault;

QString hexOf(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex().toUpper());
}

// The key serial number of the earlier card's online word: no request may
// carry it.
constexpr const char* kEarlierCardKsn = "FFFF9876543210E00099";

// What the reader library still says of the earlier card as Start is tapped
// again, before the new card's chip has started.
enum class StrayWord {
    Batch, // batch data of an approved chip, as once a card's EMV run ended
    Online // the earlier card's online request
};

void sayStrayWord(StrayWord word) {
    ipos::MPOSService& facade = IPosAudioRig::shared().facade();
    if (word == StrayWord::Online) {
        facade.onRequestOnlineProcess(
            QStringLiteral("C00A%1C2080123456789ABCDEF").arg(QLatin1String(kEarlierCardKsn)));
        return;
    }
    facade.onRequestBatchData(hexOf(sim::onlineChipData()));
    facade.onRequestTransactionResult(TransactionResult::Approved);
}

// How the first reading goes on after the gateway answered the chip.
enum class FirstEnds {
    Pays,             // it pays (or fails) on its own
    ReaderTimesOut,   // the reader gives up on its own once it has the
                      // gateway's answer, before the batch data; Start is
                      // offered again
    RefusedForRetry,  // refused with a retry code: Start is offered again
                      // after the reset
    UnpluggedAtReset, // refused with a retry code, the reader lost during the
                      // reset that follows
    CardDeclines,     // the card declines once it has the gateway's answer,
                      // with no batch data
};

struct Row {
    std::string name;
    const char* profile;
    FirstEnds first = FirstEnds::Pays;
    // The gateway declines the chip's authorisation into its advice.
    bool declineIntoAdvice = false;
    std::optional<Command> request = std::nullopt;
    F fault = F::None;
    std::optional<InquiryAnswer> inquiry = std::nullopt;
    // The card at the reader for the Start offered again, the reader's
    // stray word said as Start is tapped; null: no new Start.
    const char* next = nullptr;
    const char* status = "success";
    const char* errorCode = nullptr;
    // The money requests in order: command, the order reference and order
    // number it names, and the order number its reply names, numbered as
    // they first appear ("-": none).
    QStringList money;
    StrayWord stray = StrayWord::Batch;
    // The occurrence of `request` that `fault` hits.
    int faultAt = 1;
    // The order the answer names, numbered as in `money`, and its method
    // code; null: not read.
    const char* answerNames = nullptr;
    // Once Start is offered again the person cancels, no new card.
    bool cancelAtStart = false;
    // The person's act where the payment's last card leads.
    std::optional<ScreenAct> act = std::nullopt;
    // The order reference the answer names, numbered as in `money` ("-":
    // no key); null: not read.
    const char* answerReference = nullptr;
    // The first `request` refused with this code, its reply naming an order
    // number; null: as `fault` says.
    const char* refusedWith = nullptr;
    // The code the gateway declines the chip into its advice with.
    const char* declinedWith = "905";
    // The gateway's answer to the chip asks for the cardholder's signature.
    bool asksSignature = false;
    // The card finishes the declined order with its advice: that advice
    // names it.
    bool adviceCompletesDecline = false;
    // How the answer carries `resultCode` ("-": no key, "null"); null: not
    // read.
    const char* resultCode = nullptr;
    // The next payment is a chip's, paid by its own two requests.
    bool nextChip = false;
    // The withdrawal of an approval fails: the failure leaves the order
    // standing.
    bool orderMayStand = false;
};

// The UnionPay signature's Cancel before the swipe's own payment.
constexpr ScreenAct kCupSignatureCancel{"PsSignatureCupShinhan", "buttonCancel"};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

const Row kRows[] = {
    // The card's own approval: one advice under a reference of its own,
    // naming no order; the signature's capture completes the order it made.
    {"OfflineApproved",
     "offline-approved",
     FirstEnds::Pays,
     false,
     std::nullopt,
     F::None,
     std::nullopt,
     nullptr,
     "success",
     nullptr,
     {"EmvAdvice R1 - O1", "Capture - O1 O1"}},
    {"OfflineApproved_AdviceRefused",
     "offline-approved",
     FirstEnds::Pays,
     false,
     Command::EmvAdvice,
     F::Refusal,
     std::nullopt,
     nullptr,
     "failure",
     "102",
     {"EmvAdvice R1 - -"}},
    {"OfflineApproved_AdviceUnanswered_InquiryNotCaptured",
     "offline-approved",
     FirstEnds::Pays,
     false,
     Command::EmvAdvice,
     F::CloseBeforeReply,
     InquiryAnswer::NotCaptured,
     nullptr,
     "failure",
     "9010",
     {"EmvAdvice R1 - -", "Inquiry R1 - O1"}},
    {"OfflineApproved_AdviceUnanswered_InquiryCaptured",
     "offline-approved",
     FirstEnds::Pays,
     false,
     Command::EmvAdvice,
     F::CloseBeforeReply,
     InquiryAnswer::Captured,
     nullptr,
     "success",
     nullptr,
     {"EmvAdvice R1 - -", "Inquiry R1 - O1", "Capture - O1 O1"}},
    // The card hands back reversal data where nothing went online: no
    // approval to book, no advice; the reader's own decline is the answer.
    {"ReversalWithNothingAuthorised",
     "reversal-offline",
     FirstEnds::Pays,
     false,
     std::nullopt,
     F::None,
     std::nullopt,
     nullptr,
     "failure",
     "5102",
     {}},
    // Declined into its advice, then the reader gives up before the batch
    // data: the decline ends with that reading. At the new Start the
    // reader's batch word before the chip completes nothing, and the new
    // card pays once, under its own reference.
    {"DeclinedIntoAdvice_ReaderTimesOut_StrayBatch_ThenOfflineApproved",
     "chip-online",
     FirstEnds::ReaderTimesOut,
     true,
     std::nullopt,
     F::None,
     std::nullopt,
     "offline-approved",
     "success",
     nullptr,
     {"EmvAuthorize R1 - O1", "EmvAdvice R2 - O2", "Capture - O2 O2"}},
    {"DeclinedIntoAdvice_ReaderTimesOut_StrayBatch_ThenChipOnline",
     "chip-online",
     FirstEnds::ReaderTimesOut,
     true,
     std::nullopt,
     F::None,
     std::nullopt,
     "chip-online",
     "success",
     nullptr,
     {"EmvAuthorize R1 - O1", "EmvAuthorize R2 - O2", "EmvAdvice R2 O2 O2"}},
    {"DeclinedIntoAdvice_ReaderTimesOut_StrayBatch_ThenSwipe",
     "chip-online",
     FirstEnds::ReaderTimesOut,
     true,
     std::nullopt,
     F::None,
     std::nullopt,
     "swipe",
     "success",
     nullptr,
     {"EmvAuthorize R1 - O1", "FastPayment R2 - O2", "Capture - O2 O2"}},
    // The reader's online word of the ended reading comes as Start is tapped
    // again, before the new card's chip has started: it asks for nothing,
    // and the new card's own online request opens the next order.
    {.name = "DeclinedIntoAdvice_ReaderTimesOut_StrayOnline_ThenChipOnline",
     .profile = "chip-online",
     .first = FirstEnds::ReaderTimesOut,
     .declineIntoAdvice = true,
     .next = "chip-online",
     .money = {"EmvAuthorize R1 - O1", "EmvAuthorize R2 - O2", "EmvAdvice R2 O2 O2"},
     .stray = StrayWord::Online,
     .answerNames = "O2 001"},
    {.name = "DeclinedIntoAdvice_ReaderTimesOut_StrayOnline_ThenOfflineApproved",
     .profile = "chip-online",
     .first = FirstEnds::ReaderTimesOut,
     .declineIntoAdvice = true,
     .next = "offline-approved",
     .money = {"EmvAuthorize R1 - O1", "EmvAdvice R2 - O2", "Capture - O2 O2"},
     .stray = StrayWord::Online,
     .answerNames = "O2 001"},
    {.name = "Approved_ReaderTimesOut_StrayOnline_ThenChipOnline",
     .profile = "chip-online",
     .first = FirstEnds::ReaderTimesOut,
     .next = "chip-online",
     .money = {"EmvAuthorize R1 - O1", "Terminate R1 - -", "EmvAuthorize R2 - O2",
               "EmvAdvice R2 O2 O2"},
     .stray = StrayWord::Online,
     .answerNames = "O2 001"},
    {.name = "Retry104_StrayOnline_ThenChipOnline",
     .profile = "chip-online",
     .first = FirstEnds::RefusedForRetry,
     .request = Command::EmvAuthorize,
     .fault = F::Retry104,
     .next = "chip-online",
     .money = {"EmvAuthorize R1 - -", "EmvAuthorize R2 - O1", "EmvAdvice R2 O1 O1"},
     .stray = StrayWord::Online,
     .answerNames = "O1 001"},
    // With the new card's own authorisation refused, that refusal is the
    // answer: the earlier card's word sent nothing to be refused.
    {.name = "Approved_ReaderTimesOut_StrayOnline_ThenChipOnlineRefused",
     .profile = "chip-online",
     .first = FirstEnds::ReaderTimesOut,
     .request = Command::EmvAuthorize,
     .fault = F::Refusal,
     .next = "chip-online",
     .status = "failure",
     .errorCode = "102",
     .money = {"EmvAuthorize R1 - O1", "Terminate R1 - -", "EmvAuthorize R2 - -"},
     .stray = StrayWord::Online,
     .faultAt = 2,
     .answerNames = "- "},
    // The reading ended with nothing standing (its approval withdrawn, its
    // advice refused for a retry) and the person cancels where Start is
    // offered again: the answer names none of that reading's orders.
    {.name = "Approved_ReaderTimesOut_ThenCancel",
     .profile = "chip-online",
     .first = FirstEnds::ReaderTimesOut,
     .status = "cancel",
     .money = {"EmvAuthorize R1 - O1", "Terminate R1 - -"},
     .answerNames = "- ",
     .cancelAtStart = true},
    {.name = "AdviceRetry104_ThenCancel",
     .profile = "chip-online",
     .first = FirstEnds::RefusedForRetry,
     .request = Command::EmvAdvice,
     .fault = F::Retry104,
     .status = "cancel",
     .money = {"EmvAuthorize R1 - O1", "EmvAdvice R1 O1 -"},
     .answerNames = "- ",
     .cancelAtStart = true},
    {.name = "SwipeRetry103_ThenCancel",
     .profile = "swipe",
     .first = FirstEnds::RefusedForRetry,
     .request = Command::Payment,
     .fault = F::Retry103,
     .status = "cancel",
     .money = {"FastPayment R1 - -"},
     .answerNames = "- ",
     .cancelAtStart = true},
    // A UnionPay card swiped, its signature cancelled before its own
    // payment: the gateway is told the reference issued for the swipe is
    // closed, and the answer names that reference and no order. After a
    // chip refused for a retry, under a reference of its own, not the chip's.
    {.name = "UnionPaySwipe_SignatureCancelled",
     .profile = "unionpay-swipe",
     .status = "failure",
     .errorCode = "9010",
     .money = {"Terminate R1 - -"},
     .answerNames = "- ",
     .act = kCupSignatureCancel,
     .answerReference = "R1"},
    {.name = "ChipRetry104_ThenAUnionPaySwipe_SignatureCancelled",
     .profile = "chip-online",
     .first = FirstEnds::RefusedForRetry,
     .request = Command::EmvAuthorize,
     .fault = F::Retry104,
     .next = "unionpay-swipe",
     .status = "failure",
     .errorCode = "9010",
     .money = {"EmvAuthorize R1 - -", "Terminate R2 - -"},
     .answerNames = "- ",
     .act = kCupSignatureCancel,
     .answerReference = "R2"},
    {.name = "AdviceRetry104_ThenAUnionPaySwipe_SignatureCancelled",
     .profile = "chip-online",
     .first = FirstEnds::RefusedForRetry,
     .request = Command::EmvAdvice,
     .fault = F::Retry104,
     .next = "unionpay-swipe",
     .status = "failure",
     .errorCode = "9010",
     .money = {"EmvAuthorize R1 - O1", "EmvAdvice R1 O1 -", "Terminate R2 - -"},
     .answerNames = "- ",
     .act = kCupSignatureCancel,
     .answerReference = "R2"},
    // A swipe refused with a code that would ask for the card again, which
    // the iPos swipe does not do: the refusal ends the payment, naming no
    // order though its reply gave one. Beside it a plain refusal, which
    // names its order.
    {.name = "SwipeRefused102_NamesItsOrder",
     .profile = "swipe",
     .request = Command::Payment,
     .status = "failure",
     .errorCode = "102",
     .money = {"FastPayment R1 - O1"},
     .answerNames = "O1 ",
     .answerReference = "R1",
     .refusedWith = "102"},
    {.name = "SwipeRefused104_NamesNoOrder",
     .profile = "swipe",
     .request = Command::Payment,
     .status = "failure",
     .errorCode = "104",
     .money = {"FastPayment R1 - O1"},
     .answerNames = "- ",
     .answerReference = "R1",
     .refusedWith = "104"},
    {.name = "SwipeRefused107_NamesNoOrder",
     .profile = "swipe",
     .request = Command::Payment,
     .status = "failure",
     .errorCode = "107",
     .money = {"FastPayment R1 - O1"},
     .answerNames = "- ",
     .answerReference = "R1",
     .refusedWith = "107"},
    // The gateway declines the chip into its advice and the card declines
    // too, sending no advice: the gateway's decline stays the answer, with
    // its code and order, as on the MP200. Beside it the approved chip the
    // card then declines: its approval is withdrawn, and the card's decline
    // is the answer, naming no order.
    {.name = "DeclinedIntoAdvice_CardDeclines",
     .profile = "chip-online",
     .first = FirstEnds::CardDeclines,
     .declineIntoAdvice = true,
     .status = "failure",
     .errorCode = "905",
     .money = {"EmvAuthorize R1 - O1"},
     .answerNames = "O1 ",
     .answerReference = "R1"},
    {.name = "Approved_CardDeclines",
     .profile = "chip-online",
     .first = FirstEnds::CardDeclines,
     .status = "failure",
     .errorCode = "5102",
     .money = {"EmvAuthorize R1 - O1", "Terminate R1 - -"},
     .answerNames = "- ",
     .answerReference = "R1"},
    // The signature's Cancel over the approved swipe: the approval is
    // withdrawn, and the 9010 of the cancelled signature names the order it
    // withdrew, with its reference. The control: the withdrawal refused, the
    // same 9010 naming the order that may stand.
    {.name = "Swipe_SignatureCancel_ApprovalWithdrawn_NamesTheOrder",
     .profile = "swipe",
     .status = "failure",
     .errorCode = "9010",
     .money = {"FastPayment R1 - O1", "Terminate R1 - -"},
     .answerNames = "O1 ",
     .act = ScreenAct{"PsSignature", "buttonCancel"},
     .answerReference = "R1",
     .resultCode = "-"},
    {.name = "Swipe_SignatureCancel_WithdrawalRefused_NamesTheOrder",
     .profile = "swipe",
     .request = Command::Terminate,
     .fault = F::Refusal,
     .status = "failure",
     .errorCode = "9010",
     .money = {"FastPayment R1 - O1", "Terminate R1 - -"},
     .answerNames = "O1 ",
     .act = ScreenAct{"PsSignature", "buttonCancel"},
     .answerReference = "R1",
     .resultCode = "-",
     .orderMayStand = true},
    // A refusal that offers the card again, the reader lost during its
    // reset: the reader's failure is the answer, and Start is not offered.
    {"SwipeRetry103_UnpluggedDuringReset",
     "swipe",
     FirstEnds::UnpluggedAtReset,
     false,
     Command::Payment,
     F::Retry103,
     std::nullopt,
     nullptr,
     "failure",
     "5107",
     {"FastPayment R1 - -"}},
    {"ChipRetry104_UnpluggedDuringReset",
     "chip-online",
     FirstEnds::UnpluggedAtReset,
     false,
     Command::EmvAuthorize,
     F::Retry104,
     std::nullopt,
     nullptr,
     "failure",
     "5107",
     {"EmvAuthorize R1 - -"}},
};

class IposReading : public IposRig, public ::testing::WithParamInterface<Row> {
protected:
    // The order number the decline into the advice gave.
    static QString declinedOrder(const Row& row) {
        return QStringLiteral("OD%1").arg(QLatin1String(row.declinedWith));
    }

    // No request after the first names the declined order.
    bool namesDeclinedOrderAgain(const Row& row) const {
        const auto& all = gateway.requests();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i].command != Command::EmvAuthorize &&
                all[i].json().value("orderID").toString() == declinedOrder(row))
                return true;
        return false;
    }

    void declineIntoAdvice(const Row& row) {
        QJsonObject declined{{"status", "failure"},
                             {"resultCode", row.declinedWith},
                             {"message", "Declined by the issuer."},
                             {"emvData", "8A023030910A1A2B3C4D5E6F70803030"},
                             {"orderID", declinedOrder(row)}};
        if (row.asksSignature)
            declined.insert("cvmr", kSignatureCvmr);
        gateway.setCommandScript(Command::EmvAuthorize,
                                 [this, declined](const sim::RecordedRequest&) {
                                     // Only the first authorisation is declined.
                                     if (declined_)
                                         return sim::ScriptedReply::json({{"status", "success"},
                                                                          {"resultCode", "000"},
                                                                          {"emvData", "8A023030"},
                                                                          {"orderID", "OD-NEW"}});
                                     declined_ = true;
                                     return sim::ScriptedReply::json(declined);
                                 });
    }

    // Start is offered again: the next card is at the reader, the person
    // taps Start, and the reader's word of no chip of this Start arrives at
    // once; or the person cancels there.
    void startAgain(const Row& row) {
        if (restarted_ || !settledOn("PsCardRead"))
            return;
        QAbstractButton* start = libraryButton("buttonStartReading");
        if (!start)
            return;
        restarted_ = true;
        if (row.cancelAtStart) {
            if (QAbstractButton* cancel = libraryButton("buttonCancel"))
                tap(cancel);
            return;
        }
        sim::TradeTerms terms = IPosAudioRig::anyTime();
        terms.amount = "1500";
        rig().present(sim::cardProfile(row.next), terms);
        tap(start);
        sayStrayWord(row.stray);
    }

    bool personHeld() const override {
        const Row& row = GetParam();
        // The Start offered again is the row's to tap.
        return FaultRig::personHeld() ||
               ((row.next || row.cancelAtStart) && firstOver_ && !restarted_ &&
                screenNow() == QLatin1String("PsCardRead"));
    }

    // No request carries the earlier card's online word.
    bool sendsEarlierCard() const {
        for (const sim::RecordedRequest& r : gateway.requests())
            if (r.json().value("ksn").toString() == QLatin1String(kEarlierCardKsn))
                return true;
        return false;
    }

    void pay(const Row& row) {
        sim::IPosCardProfile card = sim::cardProfile(row.profile);
        if (row.first == FirstEnds::ReaderTimesOut) {
            // The reader takes the gateway's data and says nothing more.
            card = sim::silentAt(card, 2);
            setOnWatch([this, row] {
                if (!firstOver_) {
                    // The reader has the gateway's answer to the chip.
                    if (!rig().player() || rig().player()->stepsTaken() <= 2)
                        return;
                    firstOver_ = readerGaveUp_ = true;
                    endReader(ReaderEnd::TimedOut);
                    letSceneHearTheReader();
                    return;
                }
                startAgain(row);
            });
        }
        if (row.first == FirstEnds::CardDeclines) {
            // The reader takes the gateway's data; the card declines.
            card = sim::silentAt(card, 2);
            setOnWatch([this] {
                if (readerGaveUp_ || !rig().player() || rig().player()->stepsTaken() <= 2)
                    return;
                readerGaveUp_ = true;
                rig().facade().onRequestTransactionResult(TransactionResult::Declined);
                letSceneHearTheReader();
            });
        }
        if (row.refusedWith)
            gateway.setFault([command = *row.request, code = row.refusedWith,
                              done = false](const sim::RecordedRequest& r) mutable
                             -> std::optional<sim::ScriptedReply> {
                if (r.command != command || std::exchange(done, true))
                    return std::nullopt;
                return sim::ScriptedReply::json({{"status", "failure"},
                                                 {"resultCode", code},
                                                 {"message", "Refused."},
                                                 {"orderID", QStringLiteral("OR%1").arg(code)}});
            });
        if (row.first == FirstEnds::RefusedForRetry) {
            setOnWatch([this, row] {
                firstOver_ = firstOver_ || sent(*row.request) > 0;
                if (firstOver_)
                    startAgain(row);
            });
        }
        if (row.declineIntoAdvice) {
            declineIntoAdvice(row);
        } else if (row.asksSignature) {
            gateway.setCommandScript(Command::EmvAuthorize, [](const sim::RecordedRequest& r) {
                QJsonObject approved = sim::defaultReply(Command::EmvAuthorize, r.json());
                approved.insert("cvmr", kSignatureCvmr);
                return sim::ScriptedReply::json(approved);
            });
        }
        if (row.first == FirstEnds::UnpluggedAtReset) {
            // The refusal's reset holds at the reader's exit; the reader is
            // pulled out meanwhile.
            injectAt(*row.request, 1, row.fault, std::nullopt,
                     [] { rig().player()->silenceNextExit(); });
            setOnWatch([this] {
                if (!readerGaveUp_ && rig().player() && rig().player()->unansweredExits() > 0) {
                    readerGaveUp_ = true;
                    rig().unplug();
                }
            });
            // The reset the reader left gives up on it.
            skipWhenHeld([this] { return readerGaveUp_; }, ipos::IPosTiming().onlineAnswerMs);
        } else if (row.request && !row.refusedWith) {
            injectAt(*row.request, row.faultAt, row.fault, row.inquiry);
        }
        orderMayStand = row.orderMayStand;
        sim::TradeTerms terms = IPosAudioRig::anyTime();
        terms.amount = "1500";
        rig().present(card, terms);
        rig().plug();
        readerActivity = [] {
            return rig().reader().receivedCount();
        };
        ZorvRequestDictionary request;
        request.insert(K::amount(), "1500");
        request.insert(K::completeView(), "0");
        startDriver({true, {}, {}, {}}, row.act);
        handler = std::make_unique<ZorvHandler>();
        handler->startPayment(header("iPOS"), request, collect());
    }

    // The last two CVM result digits "00": the cardholder signs.
    static constexpr const char* kSignatureCvmr = "1E0300";
    bool declined_ = false;
    bool readerGaveUp_ = false;
    // The first reading ended and offers Start again.
    bool firstOver_ = false;
    bool restarted_ = false;
};

TEST_P(IposReading, PaysOnceForTheOrderItsReadingHolds) {
    const Row& row = GetParam();
    pay(row);
    ASSERT_TRUE(endsWithOneAnswer());
    EXPECT_TRUE(invariantsHold(row.next ? 2 : 1));
    EXPECT_FALSE(gaveUp) << "nothing answered until the person gave up";
    EXPECT_EQ(status(), row.status) << answer().toJson().toStdString();
    EXPECT_EQ(errorCode(), row.errorCode ? QString::fromLatin1(row.errorCode) : QString());
    EXPECT_EQ(moneyTrail(), row.money);
    if (row.answerNames) {
        EXPECT_EQ(answerNames(), row.answerNames) << answer().toJson().toStdString();
    }
    if (row.answerReference) {
        EXPECT_EQ(answerReference(), row.answerReference) << answer().toJson().toStdString();
    }
    if (row.act) {
        EXPECT_TRUE(screenActDone) << "the person never got to " << row.act->control;
    }
    if (row.resultCode) {
        EXPECT_EQ(shownKey(answer(), ZorvResponseParam::resultCode()), row.resultCode)
            << answer().toJson().toStdString();
    }
    if (!row.adviceCompletesDecline) {
        EXPECT_FALSE(namesDeclinedOrderAgain(row)) << "a request completes the declined order";
    }
    EXPECT_FALSE(sendsEarlierCard()) << "a request carries the earlier card's online word";
    if (row.next || row.cancelAtStart) {
        EXPECT_TRUE(restarted_) << "Start was not offered after the reader gave up";
    }
    if (row.first == FirstEnds::UnpluggedAtReset) {
        EXPECT_TRUE(readerGaveUp_);
    }
    EXPECT_TRUE(hostScreenBack()) << "the payment left something on the host's window";
    if (!row.nextChip) {
        EXPECT_TRUE(nextSwipePaymentRuns());
        return;
    }
    // The next chip pays by its own authorisation and advice, under a
    // reference of its own, and names none of this payment's code.
    const std::size_t before = gateway.requests().size();
    const QStringList trailBefore = moneyTrail();
    gateway.setCommandScript(Command::EmvAuthorize, {});
    ASSERT_TRUE(nextCardPaymentRuns("chip-online"));
    std::vector<Command> next;
    for (std::size_t i = before; i < gateway.requests().size(); ++i)
        if (const auto& r = gateway.requests()[i]; r.command && r.command != Command::Config)
            next.push_back(*r.command);
    EXPECT_EQ(next, (std::vector<Command>{Command::EmvAuthorize, Command::EmvAdvice}));
    const QStringList trail = moneyTrail();
    ASSERT_EQ(trail.size(), trailBefore.size() + 2);
    const auto referenceOf = [](const QString& entry) {
        return entry.section(u' ', 1, 1);
    };
    const QString nextReference = referenceOf(trail.at(trail.size() - 2));
    EXPECT_NE(nextReference, "-");
    EXPECT_EQ(referenceOf(trail.last()), nextReference) << trail.join(", ").toStdString();
    for (const QString& entry : trailBefore)
        EXPECT_NE(referenceOf(entry), nextReference) << trail.join(", ").toStdString();
    EXPECT_EQ(shownKey(answer(), ZorvResponseParam::resultCode()), "null")
        << answer().toJson().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, IposReading, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return info.param.name; });

// A chip the gateway declined into its advice (905; 107 with chip data), the
// card then approving by itself with the gateway's data: its advice
// approved, or lost and the inquiry finding the order captured, or approved
// and the signature's capture after it. The success names the approved
// order, and never the decline's code: where the card-reading scene's
// approval completes the payment it reads no result code (null), and the
// capture's answer names its own. Beside each, the control: the chip
// approved online, through the same ending. The next chip pays by its own
// two requests.
std::vector<Row> adviceApprovedRows() {
    struct Ending {
        const char* name;
        std::optional<Command> request;
        F fault;
        std::optional<InquiryAnswer> inquiry;
        bool signs;
        QStringList afterAuthorisation;
        // The order the success names, numbered as in the money requests:
        // the inquiry finds it under a number of its own.
        const char* names;
        const char* resultCode;
    };
    const Ending endings[] = {
        {"AdviceApproved",
         std::nullopt,
         F::None,
         std::nullopt,
         false,
         {"EmvAdvice R1 O1 O1"},
         "O1 001",
         "null"},
        {"AdviceLost_InquiryCaptured",
         Command::EmvAdvice,
         F::CloseBeforeReply,
         InquiryAnswer::Captured,
         false,
         {"EmvAdvice R1 O1 -", "Inquiry R1 - O2"},
         "O2 001",
         "null"},
        {"AdviceApproved_Signed",
         std::nullopt,
         F::None,
         std::nullopt,
         true,
         {"EmvAdvice R1 O1 O1", "Capture - O1 O1"},
         "O1 001",
         "000"},
    };
    std::vector<Row> out;
    for (const char* code : {"905", "107", static_cast<const char*>(nullptr)})
        for (const Ending& ending : endings) {
            Row r;
            r.name = std::string(code ? std::string("DeclinedIntoAdvice") + code : "Approved") +
                     "_" + ending.name;
            r.profile = "chip-online";
            r.declineIntoAdvice = code != nullptr;
            r.declinedWith = code ? code : "905";
            r.adviceCompletesDecline = true;
            r.request = ending.request;
            r.fault = ending.fault;
            r.inquiry = ending.inquiry;
            r.money = QStringList{"EmvAuthorize R1 - O1"} + ending.afterAuthorisation;
            r.answerNames = ending.names;
            // The gateway's inquiry finds an approved order by the number
            // its approval gave; a declined one's the advice completed, by
            // one of its own.
            if (ending.inquiry && !code) {
                r.money.last() = "Inquiry R1 - O1";
                r.answerNames = "O1 001";
            }
            r.answerReference = "R1";
            r.resultCode = ending.resultCode;
            r.asksSignature = ending.signs;
            r.nextChip = true;
            out.push_back(r);
        }
    return out;
}

INSTANTIATE_TEST_SUITE_P(AdviceApproved, IposReading, ::testing::ValuesIn(adviceApprovedRows()),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace zorv::test
