/*
 * Holds the table that ties each operation's name to a ZorvHandler member function and its sample
 * request values, and builds the header those calls share. Callers look an operation up by name or
 * walk the whole table, then call through the member pointer on a handler of their own. The table
 * is built on first use and is const, so pointers and references into it stay good until static
 * objects are destroyed at exit.
 */
#include "DemoOperations.h"

namespace zorv::demo {

const std::vector<DemoOperation>& demoOperations() {
    using K = ZorvRequestParam;
    // An entry such as &K::orderId() takes the address of the key the call returns, not of the
    // function, so that key must outlive the table.
    static const std::vector<DemoOperation> operations{
        {"requestSearchTransactionHistory",
         &ZorvHandler::requestSearchTransactionHistory,
         {{&K::transactionCount(), "2"}}},
        {"requestReport",
         &ZorvHandler::requestReport,
         {{&K::reportTimeFrom(), "20261201000000"},
          {&K::reportTimeTo(), "20261213235959"},
          {&K::paymentMethodCode(), "001,020"}}},
        {"requestSendReceipt",
         &ZorvHandler::requestSendReceipt,
         {{&K::orderId(), "O0000000001"}, {&K::email(), "shop@example.com"}}},
        {"requestChangePassword",
         &ZorvHandler::requestChangePassword,
         {{&K::oldPasswd(), "DemoPass1"}, {&K::newPasswd(), "DemoPass2"}}},
        {"requestTCardAccount",
         &ZorvHandler::requestTCardAccount,
         {{&K::cardReaderId(), "MP200-0001"},
          {&K::dataType(), "1"},
          {&K::stripeData(), "0123456789ABCDEF"},
          {&K::ksn(), "FFFF9876543210E00001"}}},
        {"startPayment", &ZorvHandler::startPayment, {}},
        {"requestRefund", &ZorvHandler::requestRefund, {{&K::orderId(), "O0000000001"}}},
        {"requestCancel", &ZorvHandler::requestCancel, {{&K::orderId(), "O0000000001"}}},
        {"requestReaderAppUpdateBT", &ZorvHandler::requestReaderAppUpdateBT, {}},
    };
    return operations;
}

ZorvRequestDictionary demoHeader() {
    ZorvRequestDictionary header;
    header.insert(ZorvRequestParam::userId(), QStringLiteral("demo-merchant"));
    // The same value as oldPasswd in the requestChangePassword sample.
    header.insert(ZorvRequestParam::userPassword(), QStringLiteral("DemoPass1"));
    header.insert(ZorvRequestParam::locale(), QStringLiteral("en"));
    header.insert(ZorvRequestParam::readerType(), QStringLiteral("ctMP200"));
    header.insert(ZorvRequestParam::appName(), QStringLiteral("zorv-demo"));
    header.insert(ZorvRequestParam::appVersion(), QStringLiteral("1.0"));
    return header;
}

const DemoOperation* findDemoOperation(const QString& name) {
    for (const auto& op : demoOperations())
        if (name == QLatin1String(op.name))
            return &op;
    // An unknown name gives null; the match is exact, including case.
    return nullptr;
}

} // namespace zorv::demo
