/*
 * Collects the search values the host supplied under the gateway's own names and sends them in one
 * request. No value is required: an absent or empty one is left out, except the count, which falls
 * back to "1".
 */
#include "api/ZorvSearchTransactionHistory.h"

#include "api/ZorvGatewayAnswer.h"
#include "api/ZorvRequestValues.h"
#include "gateway/requests/PrHistory.h"

namespace zorv {

namespace {
using K = ZorvRequestParam;
// Optional values and the gateway's names for them ("orderReferenceID" with
// an upper-case ID, unlike the key).
const std::pair<const ZorvRequestParam& (*)(), const char*> kOptional[] = {
    {&K::orderReferenceId, "orderReferenceID"},
    {&K::orderId, "orderID"},
    {&K::registeredTimeFrom, "registeredTimeFrom"},
    {&K::registeredTimeTo, "registeredTimeTo"},
};
} // namespace

void ZorvSearchTransactionHistory::start(const ZorvRequestDictionary& requestParams,
                                         ZorvCompletion complete) {
    QMap<QString, QString> parameters;
    parameters.insert(QStringLiteral("transactionCount"),
                      ZorvRequestValues::isSupplied(requestParams, K::transactionCount())
                          ? requestParams.value(K::transactionCount())
                          : QStringLiteral("1"));
    // The table holds accessor functions rather than keys, so each key is fetched here at run time
    // and not while the program's static data is still being set up. An identifier alone gives two
    // parameters: the count and that identifier.
    for (const auto& [key, name] : kOptional)
        if (ZorvRequestValues::isSupplied(requestParams, key()))
            parameters.insert(QString::fromLatin1(name), requestParams.value(key()));
    PrHistory().send(parameters, answerWithEntity<PmTransactionHistory>(complete),
                     answerWithEntityError<PmTransactionHistory>(complete));
}

} // namespace zorv
