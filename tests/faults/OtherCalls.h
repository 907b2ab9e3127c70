#pragma once

#include "gateway/TransactionCommandType.h"
#include "zorv/ZorvHandler.h"
#include "zorv/ZorvParams.h"

#include <iterator>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace zorv::test {

using OtherCallMethod = void (ZorvHandler::*)(const ZorvRequestDictionary&,
                                              const ZorvRequestDictionary&, ZorvCompletion);

// A public call made beside a payment, what it asks, and the gateway command
// it sends (none for the reader update).
struct OtherCall {
    const char* name;
    OtherCallMethod call;
    std::vector<std::pair<const ZorvRequestParam& (*)(), const char*>> request;
    std::optional<TransactionCommandType> command;
};

inline const OtherCall kOtherCalls[] = {
    {"Update", &ZorvHandler::requestReaderAppUpdateBT, {}, std::nullopt},
    {"Refund",
     &ZorvHandler::requestRefund,
     {{&ZorvRequestParam::orderId, "ORDER-OTHER"}},
     TransactionCommandType::Refund},
    {"Cancel",
     &ZorvHandler::requestCancel,
     {{&ZorvRequestParam::orderId, "ORDER-OTHER"}},
     TransactionCommandType::Cancel},
    {"History", &ZorvHandler::requestSearchTransactionHistory, {}, TransactionCommandType::Search},
    {"Report",
     &ZorvHandler::requestReport,
     {{&ZorvRequestParam::reportTimeFrom, "20260101000000"},
      {&ZorvRequestParam::reportTimeTo, "20260102000000"}},
     TransactionCommandType::Report},
    {"Receipt",
     &ZorvHandler::requestSendReceipt,
     {{&ZorvRequestParam::orderId, "ORDER-OTHER"}, {&ZorvRequestParam::email, "shop@example.com"}},
     TransactionCommandType::Resend},
    {"Password",
     &ZorvHandler::requestChangePassword,
     {{&ZorvRequestParam::oldPasswd, "pass-7"}, {&ZorvRequestParam::newPasswd, "pass-8"}},
     TransactionCommandType::Change},
    {"PointCard",
     &ZorvHandler::requestTCardAccount,
     {{&ZorvRequestParam::cardReaderId, "R-1"},
      {&ZorvRequestParam::dataType, "1"},
      {&ZorvRequestParam::stripeData, "AB"},
      {&ZorvRequestParam::ksn, "K"}},
     TransactionCommandType::TCardAccount},
};

// The place of the call named `name` in kOtherCalls.
inline int otherCallIndex(std::string_view name) {
    for (int i = 0; i < int(std::size(kOtherCalls)); ++i)
        if (name == kOtherCalls[i].name)
            return i;
    return -1;
}

// The gateway refuses the other call's request with this code: its own
// answer then carries it.
inline const char* const kOtherRefusal = "G01";

} // namespace zorv::test
