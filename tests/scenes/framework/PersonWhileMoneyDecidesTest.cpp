// The person's hands against the payment's money, at each moment a code
// payment or an accrual passes through. The fault tables tap while the
// request is out as well, but there the application's input hold drops the
// taps before any scene sees them: only here does the moment the request is
// out reach the person's Back, switch and Cancel.
#include "scenes/framework/PersonWhileMoneyDecides.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

using namespace zorv;
using Ask = PaymentLedger::Ask;

namespace {

struct Moment {
    const char* name;
    void (*reach)(PaymentLedger&);
    // Back and the switch wait, and Cancel is kept for the money's answer.
    bool moneyDecides;
};

void PrintTo(const Moment& row, std::ostream* os) {
    *os << row.name;
}

void codePaymentOut(PaymentLedger& l) {
    l.send(Ask::NewOrder, "code payment", [](const MoneyPass&) {});
}

const Moment kMoments[] = {
    {"NothingSent", [](PaymentLedger&) {}, false},
    {"RequestOut", codePaymentOut, true},
    {"AnswerLost",
     [](PaymentLedger& l) {
         codePaymentOut(l);
         l.lost();
     },
     true},
    {"InquiryOut",
     [](PaymentLedger& l) {
         codePaymentOut(l);
         l.lost();
         l.send(Ask::Inquiry, "inquiry", [](const MoneyPass&) {});
     },
     true},
    // The wallet took nothing and offers a new code.
    {"NothingTakenCodeAgain",
     [](PaymentLedger& l) {
         codePaymentOut(l);
         l.nothingTaken();
     },
     false},
    {"Answered",
     [](PaymentLedger& l) {
         codePaymentOut(l);
         l.decided();
     },
     false},
};

class PersonWhileMoneyDecidesTable : public ::testing::TestWithParam<Moment> {};

TEST_P(PersonWhileMoneyDecidesTable, BackAndTheSwitchWaitAndCancelIsKeptOnlyWhileTheMoneyDecides) {
    const Moment& row = GetParam();
    auto ledger = std::make_shared<PaymentLedger>();
    row.reach(*ledger);
    PersonWhileMoneyDecides person(ledger);
    EXPECT_EQ(person.mayLeave("back"), !row.moneyDecides);
    EXPECT_EQ(person.keepsCancel(), row.moneyDecides);
    EXPECT_EQ(person.cancelKept(), row.moneyDecides);
}

INSTANTIATE_TEST_SUITE_P(Table, PersonWhileMoneyDecidesTable, ::testing::ValuesIn(kMoments),
                         [](const ::testing::TestParamInfo<Moment>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
