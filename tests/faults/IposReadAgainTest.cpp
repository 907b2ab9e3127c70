// The iPos reader reports the card again (its swipe, its chip's request to
// go online, its batch data that asks for the advice, the member card's
// swipe that asked for the miles) at each point where the payment's money
// stands: its request out, approved and held, lost or refused with the
// ending's alert up, its withdrawal out, its answer showing before the call
// answers, and the reader's own ending decided with its alert up; and the
// signature's Return over a held approval, then Cancel, Back, or the card
// again; and a refusal that offers the card again, during the reset that
// follows it, after which a new Start pays. No second money request goes
// out beside one that is out or stands, nor a second one for one Start;
// the first request's answer, its inquiry or the decided ending is the
// answer; an approval the answer does not keep is withdrawn, by its order;
// nothing is left on the host's window, and the next payment runs.
#include "IposReaderEnd.h"
#include "IposRig.h"

#include "model/PcLanguageManager.h"
#include "platform/ui/AlertController.h"
#include "reader/ipos/MPOSService.h"
#include "scenes/framework/PcAlertControllerManager.h"
#include "sim/gateway/CommandReplies.h"
#include "sim/gateway/ConfigReplies.h"
#include "sim/gateway/MileageScripts.h"
#include "support/TestSupport.h"
#include "support/ipos/IPosAudioRig.h"

#include <QAbstractButton>
#include <QJsonDocument>
#include <QTest>

namespace zorv::test {
namespace {

using Command = TransactionCommandType;
using K = ZorvRequestParam;
using F = GatewayFault;

// What the reader reports again; or its error, where the reading is over.
enum class Word { Swipe, OnlineRequest, BatchData, MemberCard, ReaderError };

const char* nameOf(Word word) {
    static const char* const names[] = {"Swipe", "OnlineRequest", "BatchData", "MemberCard",
                                        "ReaderError"};
    return names[int(word)];
}

// Where the money stands when it does.
enum class At {
    RequestOut,       // as the gateway receives the money request
    HeldAtReader,     // the chip's approval is with the reader, no advice yet
    HeldAtCapture,    // approved, the signature's capture arriving
    AlertUp,          // the ending's alert, after the reader's reset
    WithdrawalOut,    // as the gateway receives the withdrawal
    SignatureReturn,  // the signature's Return brought the card scene back
    ResultShowing,    // answered, its result on screen before the call answers
    ReaderEndAlertUp, // the reader's own ending, its alert up after the reset
    // Refused with a code that offers the card again: its text on screen,
    // the reader's reset still out. Start is offered after the reset, and
    // the card presented to a new Start pays.
    RetryResetOut,
    // The signature on screen over the approval the advice completed.
    SignatureShowing,
};

const char* nameOf(At at) {
    static const char* const names[] = {"RequestOut",      "HeldAtReader",     "HeldAtCapture",
                                        "AlertUp",         "WithdrawalOut",    "SignatureReturn",
                                        "ResultShowing",   "ReaderEndAlertUp", "RetryResetOut",
                                        "SignatureShowing"};
    return names[int(at)];
}

// After the signature's Return, what the person does on the card scene;
// after a refusal that offers the card again, Start with the card at the
// reader.
enum class Then { Nothing, Cancel, BackThenCancel, BackThenPayAgain, StartAgain };

const char* nameOf(Then then) {
    static const char* const names[] = {"", "_ThenCancel", "_ThenBackThenCancel",
                                        "_ThenBackThenPayAgain", "_ThenStartAgain"};
    return names[int(then)];
}

struct Row {
    const char* flow;
    const char* profile;
    At at;
    std::optional<Word> word;
    // The request `at` is at, and its fault.
    std::optional<Command> request = std::nullopt;
    F fault = F::None;
    const char* status = "success";
    const char* errorCode = nullptr;
    // The approved order is withdrawn, once, by its reference.
    bool withdraws = false;
    Then then = Then::Nothing;
    // The miles of this airline for the amount, the card read as the
    // member's; the inquiry after the accrual's lost answer finds `inquiry`.
    const char* accrual = nullptr;
    std::optional<InquiryAnswer> inquiry = std::nullopt;
    // The chip's approval asks for the cardholder's signature.
    bool signature = false;
    // The gateway declines the chip's authorisation into its advice: the
    // card finishes with the gateway's data, and nothing is approved.
    bool declinedIntoAdvice = false;
    // Paying again after Back, the card then at the reader; null: the
    // row's own.
    const char* payAgainWith = nullptr;
    std::string name = {};
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

std::vector<Row> rows() {
    std::vector<Row> out;
    const auto add = [&out](Row r) {
        r.name = std::string("ReadAgain_") + r.flow + "_At" + nameOf(r.at) +
                 (r.request ? "_" + test::nameOf(*r.request) + "_" + test::nameOf(r.fault)
                            : std::string()) +
                 (r.inquiry ? std::string("_Inquiry") + nameOf(*r.inquiry) : std::string()) +
                 (r.word ? std::string("_") + nameOf(*r.word) + "Again" : std::string()) +
                 nameOf(r.then) +
                 (r.payAgainWith ? std::string("_With_") + r.payAgainWith : std::string());
        out.push_back(r);
    };
    for (Word word : {Word::Swipe, Word::OnlineRequest}) {
        // Its request out: the first request's answer decides.
        add({"IposSwipe", "swipe", At::RequestOut, word, Command::Payment});
        add({"IposChipOnline", "chip-online", At::RequestOut, word, Command::EmvAuthorize});
        add({"IposChipOnline", "chip-online", At::RequestOut, word, Command::EmvAdvice});
        // Approved and held: nothing goes out beside it. The signature's
        // capture completes the swipe's; the chip's, held at a reader that
        // then gives up, is withdrawn and the reader's failure answers.
        add({"IposSwipe", "swipe", At::HeldAtCapture, word, Command::Capture});
        Row held{"IposChipOnline", "chip-online", At::HeldAtReader, word};
        held.status = "failure";
        held.errorCode = "5107";
        held.withdraws = true;
        add(held);
        // Declined into the advice, the card at the reader with the
        // gateway's data: nothing stands, and the card again is no new Start;
        // the reader then giving up, the decline is the answer.
        Row declined{"IposChipDeclinedIntoAdvice", "chip-online", At::HeldAtReader, word};
        declined.status = "failure";
        declined.errorCode = "102";
        declined.declinedIntoAdvice = true;
        add(declined);
        // Lost or refused, its alert up after the reset: the ending stands.
        for (const auto& [request, profile, flow] :
             {std::tuple{Command::Payment, "swipe", "IposSwipe"},
              std::tuple{Command::EmvAuthorize, "chip-online", "IposChipOnline"}}) {
            Row lost{flow,      profile, At::AlertUp, word, request, F::CloseBeforeReply,
                     "failure", "1006"};
            add(lost);
            Row refused{flow, profile, At::AlertUp, word, request, F::Refusal, "failure", "102"};
            add(refused);
        }
        // The signature's Cancel withdraws the approval: nothing beside it.
        Row withdrawing{"IposSwipe", "swipe", At::WithdrawalOut, word, Command::Terminate};
        withdrawing.status = "failure";
        withdrawing.errorCode = "9010";
        withdrawing.withdraws = true;
        add(withdrawing);
        // Back on the card scene over the approval.
        Row returned{"IposSwipe", "swipe", At::SignatureReturn, word};
        returned.status = "cancel";
        returned.withdraws = true;
        returned.then = Then::Cancel;
        add(returned);
    }
    // The batch data again while the advice is out.
    add({"IposChipOnline", "chip-online", At::RequestOut, Word::BatchData, Command::EmvAdvice});
    // The signature's Return, then the person's stop: the approval is
    // withdrawn first; paying again after Back takes the money once.
    for (Then then : {Then::Cancel, Then::BackThenCancel, Then::BackThenPayAgain}) {
        Row r{"IposSwipe", "swipe", At::SignatureReturn, std::nullopt};
        r.status = then == Then::BackThenPayAgain ? "success" : "cancel";
        r.withdraws = true;
        r.then = then;
        add(r);
    }
    // A refusal that offers the card again, during the reset that follows
    // it: the reading is over, and what the reader still reports of it asks
    // for nothing (one order per Start), nor does its error end the payment;
    // a new Start pays.
    const struct {
        const char* flow;
        const char* profile;
        Command request;
        F fault;
        std::vector<Word> words;
    } retries[] = {
        {"IposSwipe",
         "swipe",
         Command::Payment,
         F::Retry103,
         {Word::Swipe, Word::OnlineRequest, Word::ReaderError}},
        {"IposSwipe", "swipe", Command::Payment, F::Retry201, {Word::Swipe, Word::OnlineRequest}},
        {"IposChipOnline",
         "chip-online",
         Command::EmvAuthorize,
         F::Retry104,
         {Word::OnlineRequest, Word::Swipe, Word::BatchData, Word::ReaderError}},
        {"IposChipOnline",
         "chip-online",
         Command::EmvAuthorize,
         F::Retry201,
         {Word::OnlineRequest, Word::Swipe, Word::BatchData}},
        {"IposChipOnline", "chip-online", Command::EmvAdvice, F::Retry104, {Word::BatchData}},
        {"IposChipOnline", "chip-online", Command::EmvAdvice, F::Retry201, {Word::BatchData}},
    };
    for (const auto& r : retries)
        for (Word word : r.words) {
            Row retry{r.flow, r.profile, At::RetryResetOut, word, r.request, r.fault};
            retry.then = Then::StartAgain;
            add(retry);
        }
    // The chip's approval signed for, its advice answered with the card's
    // chip fields, withdrawn by the signature's Return; paid again after
    // Back with a swipe: the answer carries the swipe's fields, none of the
    // withdrawn chip's.
    Row chipThenSwipe{"IposChipSigned", "chip-online", At::SignatureReturn, std::nullopt};
    chipThenSwipe.withdraws = true;
    chipThenSwipe.then = Then::BackThenPayAgain;
    chipThenSwipe.signature = true;
    chipThenSwipe.payAgainWith = "swipe";
    add(chipThenSwipe);
    // The chip's batch data again once its advice was answered: with the
    // signature on screen over the approval it completed (the signature's
    // capture then completes it), and once the signature's Return withdrew
    // that approval (the person then cancels). No second advice goes out.
    Row signing{"IposChipSigned", "chip-online", At::SignatureShowing, Word::BatchData};
    signing.signature = true;
    add(signing);
    Row returned{"IposChipSigned", "chip-online", At::SignatureReturn, Word::BatchData};
    returned.status = "cancel";
    returned.withdraws = true;
    returned.then = Then::Cancel;
    returned.signature = true;
    add(returned);
    // The member card again over its accrual: out, then credited; its
    // answer lost with the inquiry's alert up, the inquiry deciding; refused
    // with its alert up; credited with the result showing. No second
    // accrual goes out, and the first one's answer or its inquiry decides.
    const auto member = [](At at, std::optional<Command> request, F fault = F::None) {
        Row r{"IposMemberCard", "member-jis2", at, Word::MemberCard, request, fault};
        r.accrual = "A01";
        return r;
    };
    add(member(At::RequestOut, Command::MileAccural));
    for (const auto& [inquiry, status, code] :
         {std::tuple<InquiryAnswer, const char*, const char*>{InquiryAnswer::Captured, "success",
                                                              nullptr},
          std::tuple{InquiryAnswer::NotCaptured, "failure", "9010"}}) {
        Row lost = member(At::AlertUp, Command::MileAccural, F::CloseBeforeReply);
        lost.inquiry = inquiry;
        lost.status = status;
        lost.errorCode = code;
        add(lost);
    }
    Row refused = member(At::AlertUp, Command::MileAccural, F::Refusal);
    refused.status = "failure";
    refused.errorCode = "102";
    add(refused);
    add(member(At::ResultShowing, std::nullopt));
    // The reader's own ending, decided before any money went out, its alert
    // up after the reader's reset: the card again asks for nothing, and the
    // reader's failure is the answer.
    Row memberEnded = member(At::ReaderEndAlertUp, std::nullopt);
    memberEnded.status = "failure";
    memberEnded.errorCode = "5107";
    add(memberEnded);
    Row swipeEnded{"IposSwipe", "swipe", At::ReaderEndAlertUp, Word::Swipe};
    swipeEnded.status = "failure";
    swipeEnded.errorCode = "5107";
    add(swipeEnded);
    return out;
}

bool alertUp() {
    const auto alert = PcAlertControllerManager::instance().alertView();
    return alert && alert->isViewLoaded() && alert->view()->isVisible();
}

QString hexOf(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex().toUpper());
}

// The reader library reports `word` as it would on its own.
void say(Word word) {
    ipos::MPOSService& facade = IPosAudioRig::shared().facade();
    switch (word) {
    case Word::Swipe:
        return facade.onDoTradeResult(1, swipeData(false));
    case Word::MemberCard:
        return facade.onDoTradeResult(1, swipeData(true));
    case Word::OnlineRequest:
        return facade.onRequestOnlineProcess(hexOf(sim::onlineChipData()));
    case Word::BatchData:
        facade.onRequestBatchData(hexOf(sim::onlineChipData()));
        return facade.onRequestTransactionResult(TransactionResult::Approved);
    case Word::ReaderError:
        return endReader(ReaderEnd::Error);
    }
}

class IposReadAgain : public IposRig, public ::testing::WithParamInterface<Row> {
protected:
    void sayAgain(const Row& row) {
        if (!row.word || said_)
            return;
        said_ = true;
        requestsAtWord_ = gateway.requests().size();
        say(*row.word);
        letSceneHearTheReader();
    }

    void present(const Row& row, const char* profile = nullptr) {
        sim::IPosCardProfile card = sim::cardProfile(profile ? profile : row.profile);
        // The reader holds on to the chip's approval: no batch data comes.
        if (row.at == At::HeldAtReader)
            card = sim::silentAt(card, 2);
        // The reader waits for the card until it gives up on its own.
        if (row.at == At::ReaderEndAlertUp)
            card = sim::silentAt(card, 0);
        sim::TradeTerms terms = IPosAudioRig::anyTime();
        terms.amount = amountOf(row);
        rig().present(card, terms);
    }
    static const char* amountOf(const Row& row) { return row.accrual ? "2000" : "1500"; }

    // The result of the row's answer holds the person while the reader has
    // still to speak over it.
    bool personHeld() const override {
        const Row& row = GetParam();
        return FaultRig::personHeld() ||
               (!said_ && screenHeldOn(row) && screenNow() == QLatin1String(screenHeldOn(row))) ||
               (row.then == Then::StartAgain && said_ && !restarted_);
    }

    // The screen the person waits on until the reader has spoken again.
    static const char* screenHeldOn(const Row& row) {
        switch (row.at) {
        case At::ResultShowing:
            return "PsPaymentSuccess";
        case At::SignatureShowing:
            return "PsSignature";
        default:
            return nullptr;
        }
    }

    // The refusal's reset holds at the reader's exit: the reader reports the
    // card again meanwhile. Once Start is offered, the card is at the reader
    // and the person taps Start.
    void duringRetryReset(const Row& row) {
        if (!said_) {
            if (rig().player() && rig().player()->unansweredExits() > 0)
                sayDuringReset(row);
            return;
        }
        if (restarted_ || !settledOn("PsCardRead"))
            return;
        QAbstractButton* start = libraryButton("buttonStartReading");
        if (!start)
            return;
        restarted_ = true;
        requestsAtStart_ = gateway.requests().size();
        present(row);
        tap(start);
    }

    // The reader reports `row.word` while a reset it has not answered is
    // out, and the scene hears it before that reset ends.
    void sayDuringReset(const Row& row) {
        said_ = true;
        requestsAtWord_ = gateway.requests().size();
        say(*row.word);
        drainEvents();
    }

    // The chip's authorisation is declined with the issuer's data.
    void declineIntoAdvice() {
        gateway.setCommandScript(Command::EmvAuthorize, [](const sim::RecordedRequest& r) {
            QJsonObject reply = sim::defaultReply(Command::EmvAuthorize, r.json());
            reply.insert(QStringLiteral("status"), QStringLiteral("failure"));
            reply.insert(QStringLiteral("resultCode"), QStringLiteral("102"));
            return sim::ScriptedReply::json(reply);
        });
    }

    // The chip's approval asks for a signature.
    void askForSignature() {
        gateway.setCommandScript(Command::EmvAuthorize, [](const sim::RecordedRequest& r) {
            QJsonObject reply = sim::defaultReply(Command::EmvAuthorize, r.json());
            reply.insert(QStringLiteral("cvmr"), QStringLiteral("1E0300"));
            return sim::ScriptedReply::json(reply);
        });
    }

    void pay(const Row& row) {
        present(row);
        rig().plug();
        std::optional<ScreenAct> act;
        switch (row.at) {
        case At::RequestOut:
        case At::HeldAtCapture:
            injectAt(*row.request, 1, F::None, std::nullopt, [this, row] { sayAgain(row); });
            break;
        case At::HeldAtReader:
            // The reader took the online answer and says nothing more; in
            // the same turn as the card again, it gives up on its own.
            setOnWatch([this, row] {
                if (said_ || !rig().player() || rig().player()->stepsTaken() <= 2)
                    return;
                sayAgain(row);
                endReader(ReaderEnd::Error);
                letSceneHearTheReader();
            });
            break;
        case At::AlertUp:
            injectAt(*row.request, 1, row.fault, row.inquiry);
            setOnWatch([this, row] {
                if (alertUp())
                    sayAgain(row);
            });
            break;
        case At::ResultShowing:
        case At::SignatureShowing:
            setOnWatch([this, row] {
                if (settledOn(screenHeldOn(row)))
                    sayAgain(row);
            });
            break;
        case At::ReaderEndAlertUp:
            // Once the reader waits for the card it gives up; with its
            // ending's alert up, it reports the card.
            setOnWatch([this, row] {
                if (!readerEnded_) {
                    if (!rig().player() || rig().player()->stepsTaken() == 0)
                        return;
                    readerEnded_ = true;
                    endReader(ReaderEnd::Error);
                    letSceneHearTheReader();
                    return;
                }
                if (alertUp())
                    sayAgain(row);
            });
            break;
        case At::WithdrawalOut:
            injectAt(*row.request, 1, F::None, std::nullopt, [this, row] { sayAgain(row); });
            act = ScreenAct{"PsSignature", "buttonCancel"};
            break;
        case At::SignatureReturn:
            act = ScreenAct{"PsSignature", "buttonReturn"};
            setOnWatch([this, row] { afterReturn(row); });
            break;
        case At::RetryResetOut:
            injectAt(*row.request, 1, row.fault, std::nullopt,
                     [] { rig().player()->silenceNextExit(); });
            setOnWatch([this, row] { duringRetryReset(row); });
            // Once the reader spoke, the reset gives up on its exit.
            skipWhenHeld([this] { return said_ && !restarted_; },
                         ipos::IPosTiming().onlineAnswerMs);
            break;
        }
        if (row.signature)
            askForSignature();
        if (row.declinedIntoAdvice)
            declineIntoAdvice();
        readerActivity = [] {
            return rig().reader().receivedCount();
        };
        ZorvRequestDictionary request;
        request.insert(K::amount(), amountOf(row));
        request.insert(K::inputAmountView(), "1");
        request.insert(K::completeView(), "0");
        if (row.accrual) {
            gateway.setCommandScript(Command::Config, sim::configScript("mileage"));
            gateway.setCommandScript(Command::MileAccural,
                                     sim::mileAccrualScript(sim::MileageAnswer::Credited));
            request.insert(K::paymentMethodCode(), row.accrual);
            request.insert(K::completeView(), "1");
        }
        startDriver({true, {"payButton"}, {}, {}}, act);
        handler = std::make_unique<ZorvHandler>();
        handler->startPayment(header("iPOS"), request, collect());
    }

    // Back on the card scene: the card again, then the person's stop; back
    // at the amount, the person cancels there or pays again.
    void afterReturn(const Row& row) {
        if (!screenActDone)
            return;
        if (!stopped_) {
            if (!settledOn("PsCardRead"))
                return;
            sayAgain(row);
            if (row.then == Then::Nothing)
                return;
            QAbstractButton* button =
                libraryButton(row.then == Then::Cancel ? "buttonCancel" : "buttonBack");
            if (!button)
                return;
            stopped_ = true;
            tap(button);
            return;
        }
        if (atAmount_ || !driver || !driver->describeWaiting().startsWith("PsPaymentEnter"))
            return;
        atAmount_ = true;
        // Paying again, the card is at the reader once more and a willing
        // person taps Pay; otherwise the person cancels.
        const bool payAgain = row.then == Then::BackThenPayAgain;
        if (payAgain)
            present(row, row.payAgainWith);
        driver = std::make_unique<demo::DemoScreenDriver>(
            *Application::shared().window(),
            demo::DemoActing{payAgain, {payAgain ? "payButton" : "buttonCancel"}, {}, {}});
    }

    // The reference the first money request named, and each withdrawal's.
    QString firstOrderReference() const {
        for (const auto& r : gateway.requests())
            if (r.command == Command::Payment || r.command == Command::EmvAuthorize)
                return r.json().value("orderReferenceID").toString();
        return {};
    }
    QStringList withdrawnReferences() const {
        QStringList out;
        for (const auto& r : gateway.requests())
            if (r.command == Command::Terminate)
                out << r.json().value("orderReferenceID").toString();
        return out;
    }

    // The card fields of the replies to the money requests after the last
    // withdrawal: those of the card that paid.
    QJsonObject payingCardFields() const {
        QJsonObject out;
        for (const auto& r : gateway.requests()) {
            if (r.command == Command::Terminate) {
                out = {};
                continue;
            }
            const QJsonObject reply = QJsonDocument::fromJson(r.replyBody).object();
            for (const auto& [name, key] : kCardFields)
                if (const QString v = reply.value(name).toString(); !v.isEmpty())
                    out.insert(name, v);
        }
        return out;
    }
    // The answer's card fields that are not the paying card's.
    QStringList foreignCardFields() const {
        const QJsonObject paying = payingCardFields();
        QStringList out;
        for (const auto& [name, key] : kCardFields) {
            const QString named = answer().text(key());
            if (named != paying.value(name).toString())
                out << QStringLiteral("%1=%2").arg(QLatin1String(name), named);
        }
        return out;
    }

    bool said_ = false;
    bool restarted_ = false;
    std::size_t requestsAtStart_ = 0;
    bool readerEnded_ = false;
    bool stopped_ = false;
    bool atAmount_ = false;
    std::size_t requestsAtWord_ = 0;
};

TEST_P(IposReadAgain, SendsNothingBesideTheMoneyAndAnswersOnce) {
    const Row& row = GetParam();
    pay(row);
    ASSERT_TRUE(endsWithOneAnswer());
    const int presentations =
        row.then == Then::BackThenPayAgain || row.then == Then::StartAgain ? 2 : 1;
    EXPECT_TRUE(invariantsHold(presentations));
    if (row.word) {
        EXPECT_TRUE(said_) << "the payment ended before the reader spoke again";
    }
    EXPECT_EQ(status(), row.status) << answer().toJson().toStdString();
    if (row.errorCode) {
        EXPECT_EQ(errorCode(), row.errorCode);
    }
    // One order each time the card is presented, whether the reader calls
    // it a swipe or a chip's request to go online; paying again, once more.
    EXPECT_LE(sent(Command::Payment) + sent(Command::EmvAuthorize), presentations)
        << "a second order beside the first";
    EXPECT_LE(sent(Command::EmvAdvice), presentations);
    EXPECT_LE(sent(Command::MileAccural), presentations) << "a second accrual beside the first";
    if (row.then == Then::StartAgain) {
        EXPECT_TRUE(restarted_) << "Start was not offered after the reset";
        const int beforeStart = moneyRequestsFrom(requestsAtWord_) -
                                (restarted_ ? moneyRequestsFrom(requestsAtStart_) : 0);
        EXPECT_EQ(beforeStart, 0) << "money was asked for again before the next Start";
    } else if (row.word && row.at != At::RequestOut && row.at != At::HeldAtCapture &&
               row.at != At::SignatureShowing) {
        EXPECT_EQ(moneyRequestsFrom(requestsAtWord_), 0) << "money was asked for again";
    }
    // A cancel names no order: what its reading asked for was withdrawn or
    // refused.
    if (status() == "cancel") {
        EXPECT_EQ(answer().text(ZorvResponseParam::orderId()), QString());
    }
    if (status() == "success" && row.then == Then::BackThenPayAgain) {
        EXPECT_EQ(foreignCardFields(), QStringList()) << answer().toJson().toStdString();
    }
    if (row.withdraws) {
        ASSERT_EQ(withdrawnReferences().size(), 1);
        EXPECT_FALSE(firstOrderReference().isEmpty());
        EXPECT_EQ(withdrawnReferences().front(), firstOrderReference())
            << "the withdrawal named another order";
    } else {
        EXPECT_EQ(sent(Command::Terminate), 0);
    }
    EXPECT_TRUE(hostScreenBack()) << "the payment left something on the host's window";
    EXPECT_TRUE(nextSwipePaymentRuns());
}

INSTANTIATE_TEST_SUITE_P(Table, IposReadAgain, ::testing::ValuesIn(rows()),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace zorv::test
