#include "scenes/framework/PaymentLedger.h"

#include "model/PmTransactionEntity.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace zorv;
using Money = PaymentLedger::Money;
using Ask = PaymentLedger::Ask;

namespace {

// A payment brought to one money state the way a flow gets there, and what
// the ledger lets out from it.
struct StateRow {
    const char* name;
    void (*reach)(PaymentLedger&);
    Money money;
    bool newOrder;
    bool advice; // from the reading that reached the state, while it lasts
    bool capture;
    bool inquiry;
    bool withdrawal;
};

void PrintTo(const StateRow& row, std::ostream* os) {
    *os << row.name;
}

void sendOrder(PaymentLedger& l) {
    l.send(Ask::NewOrder, "order", [](const MoneyPass&) {});
}

// Every row reads within this reading of the card: the first the row begins.
constexpr PaymentLedger::Reading kReading = 1;

const StateRow kStates[] = {
    // Nothing authorised: nothing to complete or withdraw.
    {"Fresh", [](PaymentLedger& l) { l.beginReading(); }, Money::None, true, false, false, false,
     false},
    // The gateway's decline hands the card the data it finishes with: only
    // that advice completes it; the card again asks for nothing, nothing
    // captures the declined order and nothing stands to withdraw.
    {"DeclinedIntoAdvice",
     [](PaymentLedger& l) {
         l.beginReading();
         sendOrder(l);
         l.declinedIntoAdvice(kReading, "905");
     },
     Money::DeclinedIntoAdvice, false, true, false, false, false},
    // The card approved offline: its advice opens the order at the gateway.
    {"ApprovedOffline", [](PaymentLedger& l) { l.approvedOffline(l.beginReading()); },
     Money::ApprovedOffline, false, true, false, false, false},
    // Its reading ended (Back, the reader's time-out, a new Start): the card
    // that could complete it is gone, and a new card may pay.
    {"DeclinedIntoAdviceOfAnEndedReading",
     [](PaymentLedger& l) {
         const auto reading = l.beginReading();
         sendOrder(l);
         l.declinedIntoAdvice(reading, "905");
         l.endReading(reading);
     },
     Money::None, true, false, false, false, false},
    {"ApprovedOfflineThenANewReading",
     [](PaymentLedger& l) {
         l.approvedOffline(l.beginReading());
         l.beginReading();
     },
     Money::None, true, false, false, false, false},
    // A decline answered after its reading ended leaves nothing to complete.
    {"DeclinedAfterItsReadingEnded",
     [](PaymentLedger& l) {
         const auto reading = l.beginReading();
         sendOrder(l);
         l.endReading(reading);
         l.declinedIntoAdvice(reading, "905");
     },
     Money::None, true, false, false, false, false},
    {"RequestOut", sendOrder, Money::Out, false, false, false, false, false},
    {"ApprovedAndHeld",
     [](PaymentLedger& l) {
         sendOrder(l);
         l.approved();
     },
     Money::Held, false, true, true, false, true},
    {"CompletionOut",
     [](PaymentLedger& l) {
         sendOrder(l);
         l.approved();
         l.send(Ask::Advice, "advice", [](const MoneyPass&) {});
     },
     Money::Out, false, false, false, false, false},
    {"WithdrawalOut",
     [](PaymentLedger& l) {
         sendOrder(l);
         l.approved();
         l.send(Ask::Withdrawal, "terminate", [](const MoneyPass&) {});
     },
     Money::Withdrawing, false, false, false, false, false},
    {"AnswerLostInquiryDecides",
     [](PaymentLedger& l) {
         sendOrder(l);
         l.lost();
     },
     Money::InDoubt, false, false, false, true, false},
    {"AnswerLostNothingAsks",
     [](PaymentLedger& l) {
         sendOrder(l);
         l.unanswered();
     },
     Money::Unanswered, false, false, false, false, false},
    {"RefusedOnScreen",
     [](PaymentLedger& l) {
         sendOrder(l);
         l.refused();
     },
     Money::Refused, false, false, false, false, false},
    {"TakenAndCompleted",
     [](PaymentLedger& l) {
         sendOrder(l);
         l.approved();
         l.send(Ask::Capture, "capture", [](const MoneyPass&) {});
         l.decided();
     },
     Money::Decided, false, false, false, false, false},
    {"RetryAfterNothingTaken",
     [](PaymentLedger& l) {
         sendOrder(l);
         l.nothingTaken();
     },
     Money::None, true, false, false, false, false},
    {"ApprovalWithdrawn",
     [](PaymentLedger& l) {
         sendOrder(l);
         l.approved();
         l.send(Ask::Withdrawal, "terminate", [](const MoneyPass&) {});
         l.nothingTaken();
     },
     Money::None, true, false, false, false, false},
};

class LedgerStates : public ::testing::TestWithParam<StateRow> {};

TEST_P(LedgerStates, LetsOutOnlyWhatTheMoneyAllows) {
    const StateRow& row = GetParam();
    PaymentLedger ledger;
    row.reach(ledger);
    ASSERT_EQ(ledger.money(), row.money) << PaymentLedger::nameOf(ledger.money());
    const struct {
        Ask ask;
        bool allowed;
    } asks[] = {{Ask::NewOrder, row.newOrder},
                {Ask::Advice, row.advice},
                {Ask::Capture, row.capture},
                {Ask::Inquiry, row.inquiry},
                {Ask::Withdrawal, row.withdrawal}};
    for (const auto& a : asks) {
        // A copy per ask: each is tried from the state the row reached.
        PaymentLedger tried = ledger;
        int sent = 0;
        EXPECT_EQ(tried.send(a.ask, kReading, "tried", [&sent](const MoneyPass&) { ++sent; }),
                  a.allowed)
            << "ask " << int(a.ask);
        EXPECT_EQ(sent, a.allowed ? 1 : 0) << "ask " << int(a.ask);
        if (!a.allowed) {
            EXPECT_EQ(tried.money(), row.money) << "a refusal books nothing";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LedgerStates, ::testing::ValuesIn(kStates),
                         [](const ::testing::TestParamInfo<StateRow>& info) {
                             return std::string(info.param.name);
                         });

// An answer in doubt names the order in doubt by what the gateway told of
// it: the number held from that order's own answer, none when the answer
// lost was its first (the number held then is an earlier attempt's).
struct DoubtRow {
    const char* name;
    void (*reach)(PaymentLedger&);
    bool namesHeldNumber;
};

void PrintTo(const DoubtRow& row, std::ostream* os) {
    *os << row.name;
}

// An order approved, then withdrawn: nothing stands.
void approveThenWithdraw(PaymentLedger& l) {
    sendOrder(l);
    l.approved();
    l.send(Ask::Withdrawal, "withdrawal", {});
    l.nothingTaken();
}

const DoubtRow kDoubts[] = {
    {"NewOrderLost",
     [](PaymentLedger& l) {
         sendOrder(l);
         l.lost();
     },
     false},
    {"RefusedThenNewOrderLost",
     [](PaymentLedger& l) {
         sendOrder(l);
         l.nothingTaken();
         sendOrder(l);
         l.lost();
     },
     false},
    {"ApprovalWithdrawnThenNewOrderLost",
     [](PaymentLedger& l) {
         approveThenWithdraw(l);
         sendOrder(l);
         l.unanswered();
     },
     false},
    {"ApprovedThenCaptureLost",
     [](PaymentLedger& l) {
         sendOrder(l);
         l.approved();
         l.send(Ask::Capture, "capture", {});
         l.lost();
     },
     true},
    {"DeclinedIntoAdviceThenAdviceLost",
     [](PaymentLedger& l) {
         l.beginReading();
         sendOrder(l);
         l.declinedIntoAdvice(kReading, "905");
         l.send(Ask::Advice, kReading, "advice", {});
         l.lost();
     },
     true},
    // The card's own approval opens an order the gateway has not numbered.
    {"ApprovalWithdrawnThenOfflineApprovalsAdviceLost",
     [](PaymentLedger& l) {
         approveThenWithdraw(l);
         l.approvedOffline(l.beginReading());
         l.send(Ask::Advice, kReading, "advice", {});
         l.lost();
     },
     false},
};

class LedgerDoubts : public ::testing::TestWithParam<DoubtRow> {};

TEST_P(LedgerDoubts, NameTheOrderInDoubtOnlyByItsOwnAnswer) {
    const DoubtRow& row = GetParam();
    PaymentLedger ledger;
    row.reach(ledger);
    ASSERT_TRUE(ledger.money() == Money::InDoubt || ledger.money() == Money::Unanswered)
        << PaymentLedger::nameOf(ledger.money());
    ledger.decided();
    const std::optional<QString> held = QStringLiteral("ORD-HELD");
    EXPECT_EQ(ledger.numberInDoubt(held), row.namesHeldNumber ? held : std::nullopt);
    EXPECT_EQ(ledger.numberInDoubt(std::nullopt), std::nullopt);
    PmTransactionEntity::instance().orderReferenceId.clear();
}

INSTANTIATE_TEST_SUITE_P(Table, LedgerDoubts, ::testing::ValuesIn(kDoubts),
                         [](const ::testing::TestParamInfo<DoubtRow>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

// A state that only the card completes answers the reading that made it:
// another reading's word (a stray advice request) completes nothing, and a
// new reading ends it, so the new card pays.
TEST(PaymentLedger, OnlyTheReadingThatMadeAStateCompletesIt) {
    PaymentLedger ledger;
    const auto first = ledger.beginReading();
    ledger.send(Ask::NewOrder, first, "chip", [](const MoneyPass&) {});
    ledger.declinedIntoAdvice(first, "905");
    EXPECT_FALSE(ledger.mayAsk(Ask::Advice, "another's advice", PaymentLedger::noReading));
    EXPECT_FALSE(ledger.mayAsk(Ask::Advice, "a later reading's advice", first + 1));
    EXPECT_FALSE(ledger.mayAsk(Ask::NewOrder, "the card again", first));

    const auto second = ledger.beginReading();
    EXPECT_EQ(ledger.money(), Money::None);
    EXPECT_FALSE(ledger.mayAsk(Ask::Advice, "the first reading's advice", first));
    EXPECT_FALSE(ledger.mayAsk(Ask::Advice, "an advice with nothing authorised", second));
    EXPECT_TRUE(ledger.mayAsk(Ask::NewOrder, "the new card", second));
    // The first reading ending late touches nothing of the second's.
    ledger.approvedOffline(second);
    ledger.endReading(first);
    EXPECT_EQ(ledger.money(), Money::ApprovedOffline);
}

// A completion or a withdrawal names the order the state is for; once the
// payment names another, none of them goes out.
TEST(PaymentLedger, ACompletionGoesOutOnlyForTheOrderItsStateNames) {
    PmTransactionEntity& session = PmTransactionEntity::instance();
    session.orderReferenceId = QStringLiteral("ref-A");
    PaymentLedger ledger;
    ledger.send(Ask::NewOrder, "card", [](const MoneyPass&) {});
    ledger.approved();
    EXPECT_EQ(ledger.order(), QStringLiteral("ref-A"));
    EXPECT_TRUE(ledger.mayAsk(Ask::Capture, "capture of A"));
    session.orderReferenceId = QStringLiteral("ref-B");
    for (const Ask ask : {Ask::Advice, Ask::Capture, Ask::Withdrawal})
        EXPECT_FALSE(ledger.mayAsk(ask, "for B")) << int(ask);

    // The card's own approval is an order of its own, under a new reference.
    PaymentLedger offline;
    const auto reading = offline.beginReading();
    offline.approvedOffline(reading);
    EXPECT_NE(offline.order(), QStringLiteral("ref-B"));
    EXPECT_EQ(session.orderReferenceId, offline.order());
    EXPECT_TRUE(offline.mayAsk(Ask::Advice, "the card's advice", reading));
    session.orderReferenceId.clear();
}

// The ledger is the payment's: a scene or transaction that reaches it keeps
// reading the same one until the call answers, and what an old payment's
// late answer books never reaches the next payment.
TEST(PaymentLedger, BelongsToOnePaymentFromItsStartToItsAnswer) {
    const auto first = PaymentLedger::begin();
    EXPECT_EQ(PaymentLedger::current(), first);
    first->send(Ask::NewOrder, "card", [](const MoneyPass&) {});
    first->approved();
    // A scene that closes and one that opens read the same money.
    EXPECT_EQ(PaymentLedger::current()->money(), Money::Held);
    EXPECT_FALSE(PaymentLedger::current()->mayAsk(Ask::NewOrder, "card again"));

    first->end();
    const auto second = PaymentLedger::begin();
    EXPECT_NE(second, first);
    first->nothingTaken(); // the first payment's late answer
    first->send(Ask::NewOrder, "late", [](const MoneyPass&) {});
    EXPECT_EQ(second->money(), Money::None);
    EXPECT_TRUE(second->mayAsk(Ask::NewOrder, "next payment's card"));
    second->end();
}

// A payment begun before the previous one is let go (its answer's turn)
// keeps its own ledger current when the previous one ends after it.
TEST(PaymentLedger, AnEarlierPaymentEndingLateLeavesTheNextOnesLedgerCurrent) {
    const auto first = PaymentLedger::begin();
    const auto second = PaymentLedger::begin();
    second->send(Ask::NewOrder, "card", [](const MoneyPass&) {});
    second->approved();
    first->end();
    EXPECT_EQ(PaymentLedger::current(), second);
    EXPECT_EQ(PaymentLedger::current()->money(), Money::Held);
    second->end();
    EXPECT_NE(PaymentLedger::current(), second);
}

TEST(PaymentLedger, AFlowWithoutAPaymentCallGetsOneLedgerUntilTheNextPayment) {
    PaymentLedger::begin()->end();
    const auto loose = PaymentLedger::current();
    EXPECT_EQ(PaymentLedger::current(), loose);
    const auto payment = PaymentLedger::begin();
    EXPECT_NE(payment, loose);
    payment->end();
}

namespace {

// What the running payment's ledger does with the card's facts (the order
// number among them) when a reading or an attempt ends: the answer names the
// order that decided it, or none.
struct CardFactsRow {
    const char* name;
    // Plays the payment; the card's facts are in the session once `read`
    // has been called (the card brought them, or the gateway answered).
    void (*play)(const std::function<void()>& read);
    bool keepsCard;
};

void PrintTo(const CardFactsRow& row, std::ostream* os) {
    *os << row.name;
}

// The running payment's chip, declined into its advice with `code`, its
// facts read.
std::shared_ptr<PaymentLedger> declinedIntoAdvice(const std::function<void()>& read,
                                                  const char* code = "905") {
    const auto l = PaymentLedger::begin();
    const auto reading = l->beginReading();
    sendOrder(*l);
    l->declinedIntoAdvice(reading, code);
    read();
    return l;
}

const CardFactsRow kCardFacts[] = {
    // The reader gave up before the card sent the advice: the decline is
    // the answer, with its order.
    {"DeclinedIntoAdvice_ReaderGivesUp",
     [](const std::function<void()>& read) {
         const auto l = declinedIntoAdvice(read);
         EXPECT_TRUE(l->readerGaveUp(kReading));
         EXPECT_EQ(l->money(), Money::None);
     },
     true},
    // Declined into its advice with a code that asks for the card again
    // (107): it refused nothing, and the reader's ending answers.
    {"DeclinedAskingForTheCardAgain_ReaderGivesUp",
     [](const std::function<void()>& read) {
         const auto l = declinedIntoAdvice(read, "107");
         EXPECT_FALSE(l->readerGaveUp(kReading));
         EXPECT_EQ(l->money(), Money::None);
     },
     false},
    // The person's Back ends the same reading: a new card may pay, and no
    // answer names the declined order.
    {"DeclinedIntoAdvice_ReadingEnds",
     [](const std::function<void()>& read) { declinedIntoAdvice(read)->endReading(kReading); },
     false},
    // The reader giving up on a reading with nothing of the gateway's in it
    // leaves nothing either.
    {"Refused_ReaderGivesUp",
     [](const std::function<void()>& read) {
         const auto l = PaymentLedger::begin();
         const auto reading = l->beginReading();
         sendOrder(*l);
         read();
         l->nothingTaken();
         EXPECT_FALSE(l->readerGaveUp(reading));
     },
     false},
    // A member or a code refused with a code that offers another in the same
    // scene (at once, or from the refusal's alert that held the payment as
    // refused): whatever ends the payment later names none of it.
    {"Refused_AnotherAttemptAsked",
     [](const std::function<void()>& read) {
         for (const bool onScreen : {false, true}) {
             const auto l = PaymentLedger::begin();
             sendOrder(*l);
             read();
             if (onScreen)
                 l->refused();
             l->anotherAttemptAsked();
             EXPECT_EQ(l->money(), Money::None);
             EXPECT_FALSE(PmTransactionEntity::instance().card.orderID) << onScreen;
         }
     },
     false},
    // A stray word over an approval held changes nothing.
    {"Held_AnotherAttemptAskedIsRefused",
     [](const std::function<void()>& read) {
         const auto l = PaymentLedger::begin();
         sendOrder(*l);
         l->approved();
         read();
         l->anotherAttemptAsked();
         EXPECT_EQ(l->money(), Money::Held);
     },
     true},
    // A payment that already answered ends its reading, or is asked for
    // another attempt, late: the running payment's card is not its own.
    {"EndedPaymentEndsItsReading",
     [](const std::function<void()>& read) {
         const auto ended = PaymentLedger::begin();
         const auto reading = ended->beginReading();
         ended->end();
         const auto running = PaymentLedger::begin();
         running->beginReading();
         read();
         ended->endReading(reading);
         EXPECT_FALSE(ended->readerGaveUp(reading));
         ended->anotherAttemptAsked();
     },
     true},
};

class LedgerCardFacts : public ::testing::TestWithParam<CardFactsRow> {};

TEST_P(LedgerCardFacts, NameOnlyTheOrderThatDecided) {
    const CardFactsRow& row = GetParam();
    PmTransactionEntity& session = PmTransactionEntity::instance();
    session.card = CardFacts{};
    row.play([&session] {
        session.card.orderID = QStringLiteral("OD-CARD");
        session.card.qlrsResultCode = QStringLiteral("905");
        // What an accrual's reply brings goes with the order it named.
        session.card.paymentTime = QStringLiteral("20010203040506");
        session.card.mileageMembershipNo = QStringLiteral("1111111111");
    });
    EXPECT_EQ(session.card.orderID,
              row.keepsCard ? std::optional<QString>(QStringLiteral("OD-CARD")) : std::nullopt);
    EXPECT_EQ(session.card.qlrsResultCode.has_value(), row.keepsCard);
    EXPECT_EQ(session.card.paymentTime.has_value(), row.keepsCard);
    EXPECT_EQ(session.card.mileageMembershipNo.isEmpty(), !row.keepsCard);
    PaymentLedger::current()->end();
    session.card = CardFacts{};
    session.orderReferenceId.clear();
}

INSTANTIATE_TEST_SUITE_P(Table, LedgerCardFacts, ::testing::ValuesIn(kCardFacts),
                         [](const ::testing::TestParamInfo<CardFactsRow>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
