#include "DemoAutoRun.h"

#include "DemoOperations.h"
#include "DemoRunner.h"
#include "platform/foundation/Log.h"
#include "sim/gateway/FakeGateway.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <cstdio>

namespace zorv::demo {

namespace {

// One captured order, so the history search shows what a merchant sees.
sim::ScriptedReply historyWithOneOrder(const sim::RecordedRequest&) {
    const QJsonObject order{{"orderID", "O0000000001"},
                            {"orderReferenceID", "KXNQBLWE-0001"},
                            {"amount", "1200"},
                            {"paymentMethodCode", "001"},
                            {"orderStatus", "capture"},
                            {"paymentTime", "20261213101500"},
                            {"cardNumber", "411111******1111"}};
    return sim::ScriptedReply::json(
        {{"status", "success"}, {"resultCode", "000"}, {"orderInfos", QJsonArray{order}}});
}

} // namespace

int runAutoDemo() {
    sim::FakeGateway gateway;
    const ZorvRequestDictionary header = demoHeader();
    gateway.setAccount(header.value(ZorvRequestParam::userId()),
                       header.value(ZorvRequestParam::userPassword()));
    gateway.setRefuseBadBodies(true);
    gateway.setCommandScript(TransactionCommandType::Search, historyWithOneOrder);
    if (!gateway.listenPlain()) {
        std::fputs("zorv-demo: the fake gateway could not listen on 127.0.0.1\n", stderr);
        return 1;
    }
    QTemporaryDir overlay;
    if (!overlay.isValid() || !gateway.pointLibraryHere(overlay.path())) {
        std::fputs("zorv-demo: could not write the gateway settings\n", stderr);
        return 1;
    }
    QDir().mkpath(QStringLiteral("out/demo"));
    // The library's exchange log goes to a file, so the terminal shows the
    // responses alone.
    auto log = std::make_shared<QFile>(QStringLiteral("out/demo/zorv.log"));
    if (log->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        Log::setSink([log](LogArea, const QString& line) {
            log->write(line.toUtf8());
            log->write("\n");
        });

    ZorvHandler handler;
    for (const DemoOperation& operation : demoOperations()) {
        const ZorvResponseDictionary response =
            runAndWait(handler, operation, header, sampleRequestOf(operation));
        std::printf("== %s\n%s\n", operation.name, response.toJson().constData());
        std::fflush(stdout);
    }
    if (log->isOpen())
        std::printf("The library's log is in %s\n", qPrintable(log->fileName()));
    return 0;
}

} // namespace zorv::demo
