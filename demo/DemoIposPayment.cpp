// Kept apart from the MP200 payments: the iPos simulator's card profile and
// the MP200's are different types of the same short name.
#include "DemoIposPayment.h"

#include "DemoOperations.h"
#include "DemoRunner.h"
#include "DemoScreenDriver.h"
#include "sim/gateway/ConfigReplies.h"
#include "sim/gateway/FakeGateway.h"
#include "tests/support/ipos/IPosAudioRig.h"

namespace zorv::demo {

void plugInIposReader(const QString& amount, const QString& profile) {
    // The rig is one shared object, so unplugIposReader() acts on the same reader that is plugged
    // in here.
    test::IPosAudioRig& rig = test::IPosAudioRig::shared();
    sim::TradeTerms terms = test::IPosAudioRig::anyTime();
    // Only the amount is replaced; the other terms stay as anyTime() gives them.
    terms.amount = amount.toLatin1();
    rig.present(sim::cardProfile(profile), terms);
    // Plugged in last, once the card and its terms are in place.
    rig.plug();
}

void unplugIposReader() {
    test::IPosAudioRig::shared().unplug();
}

std::optional<ZorvResponseDictionary> runIposPayment(sim::FakeGateway& gateway, Window& window,
                                                     ZorvHandler& handler,
                                                     const QString& grabFolder,
                                                     const QString& profile) {
    // The amount is given twice, to the simulated card here and to the request below; keep the two
    // equal.
    plugInIposReader(QStringLiteral("1500"), profile);
    gateway.setCommandScript(TransactionCommandType::Config,
                             sim::configScript(QStringLiteral("cardLump")));
    ZorvRequestDictionary header = demoHeader();
    // demoHeader() names the MP200, so the reader type is set again here.
    header.insert(ZorvRequestParam::readerType(), QStringLiteral("iPOS"));
    ZorvRequestDictionary request;
    request.insert(ZorvRequestParam::amount(), QStringLiteral("1500"));
    request.insert(ZorvRequestParam::completeView(), QStringLiteral("1"));
    std::optional<ZorvResponseDictionary> answer;
    {
        // The driver lives for this block only: it cooperates, with no named taps, while
        // runAndWait() turns the event loop.
        DemoScreenDriver driver(window, {true, {}, grabFolder, QStringLiteral("ipos-") + profile});
        answer = runAndWait(handler, *findDemoOperation(QStringLiteral("startPayment")), header,
                            request, 60'000);
    }
    // Reached after a timeout too, so neither the script nor the plugged reader carries over to
    // the next run.
    gateway.setCommandScript(TransactionCommandType::Config, {});
    unplugIposReader();
    return answer;
}

} // namespace zorv::demo
