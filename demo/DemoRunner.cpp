/*
 * Makes a callback operation look like a blocking call, by turning a local event loop until the
 * completion or the time limit ends it.
 */
#include "DemoRunner.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

namespace zorv::demo {

std::optional<ZorvResponseDictionary> runAndWait(ZorvHandler& handler,
                                                 const DemoOperation& operation,
                                                 const ZorvRequestDictionary& headerParams,
                                                 const ZorvRequestDictionary& requestParams,
                                                 int timeoutMs) {
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Shared with the completion, which may still run after a timeout has ended this function; the
    // stack's loop is gone by then, and the QPointer reads null.
    auto answer = std::make_shared<std::optional<ZorvResponseDictionary>>();
    (handler.*operation.call)(
        headerParams, requestParams,
        [answer, waiting = QPointer<QEventLoop>(&loop)](const ZorvResponseDictionary& response) {
            *answer = response;
            if (waiting)
                waiting->quit();
        });
    // The completion may already have run inside the call. Quitting a loop that has not started
    // does nothing, so exec() would then wait for an answer already given.
    if (!*answer) {
        if (timeoutMs > 0)
            limit.start(timeoutMs);
        loop.exec();
    }
    // The library lets an answered operation go on a later turn of the loop;
    // run that turn, so the next call finds it gone.
    QCoreApplication::sendPostedEvents();
    return *answer;
}

ZorvRequestDictionary sampleRequestOf(const DemoOperation& operation) {
    ZorvRequestDictionary params;
    for (const auto& [key, value] : operation.sampleRequest)
        params.insert(*key, QString::fromUtf8(value));
    return params;
}

} // namespace zorv::demo
