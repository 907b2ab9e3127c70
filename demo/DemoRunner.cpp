#include "DemoRunner.h"

#include <QEventLoop>

namespace zorv::demo {

ZorvResponseDictionary runAndWait(ZorvHandler& handler, const DemoOperation& operation,
                                  const ZorvRequestDictionary& headerParams,
                                  const ZorvRequestDictionary& requestParams) {
    QEventLoop loop;
    auto answer = std::make_shared<std::optional<ZorvResponseDictionary>>();
    (handler.*operation.call)(headerParams, requestParams,
                              [answer, &loop](const ZorvResponseDictionary& response) {
                                  *answer = response;
                                  loop.quit();
                              });
    if (!*answer)
        loop.exec();
    return **answer;
}

ZorvRequestDictionary sampleRequestOf(const DemoOperation& operation) {
    ZorvRequestDictionary params;
    for (const auto& [key, value] : operation.sampleRequest)
        params.insert(*key, QString::fromUtf8(value));
    return params;
}

} // namespace zorv::demo
