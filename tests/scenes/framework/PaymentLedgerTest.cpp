#include "scenes/framework/PaymentLedger.h"

#include <gtest/gtest.h>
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
    bool completion;
    bool inquiry;
    bool withdrawal;
};

void PrintTo(const StateRow& row, std::ostream* os) {
    *os << row.name;
}

void sendOrder(PaymentLedger& l) {
    l.send(Ask::NewOrder, "order", [](const MoneyPass&) {});
}

const StateRow kStates[] = {
    // Nothing authorised: nothing to complete or withdraw.
    {"Fresh", [](PaymentLedger&) {}, Money::None, true, false, false, false},
    // The gateway's decline hands the card the data it finishes with: only
    // that advice completes it, and nothing stands to withdraw.
    {"DeclinedIntoAdvice",
     [](PaymentLedger& l) {
         sendOrder(l);
         l.declinedIntoAdvice();
     },
     Money::DeclinedIntoAdvice, true, true, false, false},
    {"RequestOut", sendOrder, Money::Out, false, false, false, false},
    {"ApprovedAndHeld",
     [](PaymentLedger& l) {
         sendOrder(l);
         l.approved();
     },
     Money::Held, false, true, false, true},
    {"CompletionOut",
     [](PaymentLedger& l) {
         sendOrder(l);
         l.approved();
         l.send(Ask::Completion, "advice", [](const MoneyPass&) {});
     },
     Money::Out, false, false, false, false},
    {"WithdrawalOut",
     [](PaymentLedger& l) {
         sendOrder(l);
         l.approved();
         l.send(Ask::Withdrawal, "terminate", [](const MoneyPass&) {});
     },
     Money::Withdrawing, false, false, false, false},
    {"AnswerLostInquiryDecides",
     [](PaymentLedger& l) {
         sendOrder(l);
         l.lost();
     },
     Money::InDoubt, false, false, true, false},
    {"AnswerLostNothingAsks",
     [](PaymentLedger& l) {
         sendOrder(l);
         l.unanswered();
     },
     Money::Unanswered, false, false, false, false},
    {"RefusedOnScreen",
     [](PaymentLedger& l) {
         sendOrder(l);
         l.refused();
     },
     Money::Refused, false, false, false, false},
    {"TakenAndCompleted",
     [](PaymentLedger& l) {
         sendOrder(l);
         l.approved();
         l.send(Ask::Completion, "capture", [](const MoneyPass&) {});
         l.decided();
     },
     Money::Decided, false, false, false, false},
    {"RetryAfterNothingTaken",
     [](PaymentLedger& l) {
         sendOrder(l);
         l.nothingTaken();
     },
     Money::None, true, false, false, false},
    {"ApprovalWithdrawn",
     [](PaymentLedger& l) {
         sendOrder(l);
         l.approved();
         l.send(Ask::Withdrawal, "terminate", [](const MoneyPass&) {});
         l.nothingTaken();
     },
     Money::None, true, false, false, false},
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
                {Ask::Completion, row.completion},
                {Ask::Inquiry, row.inquiry},
                {Ask::Withdrawal, row.withdrawal}};
    for (const auto& a : asks) {
        // A copy per ask: each is tried from the state the row reached.
        PaymentLedger tried = ledger;
        int sent = 0;
        EXPECT_EQ(tried.send(a.ask, "tried", [&sent](const MoneyPass&) { ++sent; }), a.allowed)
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

} // namespace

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
