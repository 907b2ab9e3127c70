/*
 * Puts a scripted card reader and its adapter behind the card scenes and gives the tests the steps
 * of a trade. SetUp installs the reader as the current link and in the screen services; what the
 * scenes ask of it is noted in `calls` and then passed to the base link. Reports go the other way,
 * made by the tests on the adapter. Resets end on a later turn or when finishResets() is called,
 * and TearDown ends held ones before the scenes and the reader go.
 */
#include "IposCardReadFixture.h"

#include "gateway/PcHttpConfig.h"
#include "model/PcLanguageManager.h"
#include "model/PmTransactionEntity.h"
#include "platform/foundation/Dispatch.h"
#include "scenes/framework/PcScreenServices.h"
#include "scenes/framework/SelectNextScene.h"
#include "support/TestSupport.h"

namespace zorv::test {

void ScriptedIposReader::finishResets() {
    // The list is emptied before the completions run: one that asks for another held reset adds to
    // the new list, not to the one being walked.
    auto held = std::exchange(heldResets, {});
    for (const Completion& c : held)
        if (c)
            c();
}

// The request is on record at once, but its completion runs on a later turn at the earliest, so
// the caller's code after resetPos() runs first.
void ScriptedIposReader::resetPos(Completion completion) {
    calls << "reset";
    IposReaderLink::resetPos({}); // the adapter's own part: card data emptied
    if (holdResets) {
        heldResets.push_back(std::move(completion));
        return;
    }
    mainAsync([completion = std::move(completion)] {
        if (completion)
            completion();
    });
}

void ScriptedIposReader::startTrade() {
    calls << "startTrade";
    IposReaderLink::startTrade();
}

void ScriptedIposReader::useOnlySwipeCard() {
    calls << "swipeOnly";
    IposReaderLink::useOnlySwipeCard();
}

void ScriptedIposReader::sendOnlineProcessResult(const QString& tlv) {
    calls << "online " + tlv;
    IposReaderLink::sendOnlineProcessResult(tlv);
}

void ScriptedIposReader::selectEmvApp(qint64 index) {
    calls << QStringLiteral("select %1").arg(index);
    IposReaderLink::selectEmvApp(index);
}

void ScriptedIposReader::cancelSelectEmvApp() {
    calls << "cancelSelect";
    IposReaderLink::cancelSelectEmvApp();
}

void ScriptedIposReader::stopTrade() {
    calls << "stopTrade";
    IposReaderLink::stopTrade();
}

void IposCardReadTest::SetUp() {
    CardSceneTest::SetUp();
    for (const auto command :
         {TransactionCommandType::Payment, TransactionCommandType::EmvAuthorize,
          TransactionCommandType::EmvAdvice, TransactionCommandType::Inquiry})
        gateway.setCommandScript(command, {});
    PcHttpConfig::instance().setCardReaderType(CardReaderType::iPos);
    PmTransactionEntity& session = PmTransactionEntity::instance();
    // SwipedCardOutcomes expects the approval to fill the order id, so none may be left from an
    // earlier test.
    session.card.orderID.reset();
    session.card.cardProviderCode.clear();
    permission.setStatus(MicrophonePermission::Status::Authorized);
    route.plug(QStringLiteral("Headset")); // the reader on the jack
    adapter = PcCardReaderiPosController::create(
        nullptr, route, permission, PcScreenServices::instance().iPosReaderStatusString);
    adapter->onRequestMposConnected();
    reader = std::make_shared<ScriptedIposReader>(adapter);
    IposReaderLink::setCurrent(reader);
    // The screens' own view of the reader, as the adapter installs it.
    PcScreenServices& services = PcScreenServices::instance();
    // The services are shared by the whole process, so they hold the reader weakly. Once it is
    // gone, presence reads false and a reset completes at once instead of leaving its caller
    // waiting.
    std::weak_ptr<ScriptedIposReader> weak = reader;
    services.isPosExist = [weak] {
        const auto r = weak.lock();
        return r && r->present;
    };
    services.resetPos = [weak](std::function<void()> done) {
        if (const auto r = weak.lock())
            r->resetPos(std::move(done));
        else if (done)
            done();
    };
}

void IposCardReadTest::TearDown() {
    reader->holdResets = false;
    reader->finishResets();
    CardSceneTest::TearDown();
    IposReaderLink::setCurrent(nullptr);
    reader.reset();
    adapter.reset();
    PcScreenServices::instance().resetForTesting();
    PcScreenServices::instance().iPosReaderStatusString.set(QString());
    permission.setHoldAnswers(false);
}

// Settling waits for Start with a present and idle reader; with a busy or absent one the wait ends
// at once. Its limit running out is not a failure here: the scene is returned all the same.
PsCardRead* IposCardReadTest::showCardRead(bool settle) {
    auto made = std::make_shared<PsCardRead>();
    shown_ = made;
    SelectNextScene::pushWhenIdle(changer(), made);
    // The fixture keeps just a weak reference, so scene() turns null when the program itself has
    // let the scene go.
    made.reset();
    if (!waitFor<PsCardRead>())
        return nullptr;
    // Settled: the first reset is over and the overlay closed.
    if (settle)
        runUntil([this] { return reader->present ? startEnabled() || !reader->idle : true; }, 3000);
    waitIdle();
    return scene();
}

PsCardRead* IposCardReadTest::scene() const {
    return shown_.lock().get();
}

void IposCardReadTest::start() {
    tap(scene()->buttonStartReading);
    // The reader's word comes over the jack, once Start's overlay is up.
    waitIdle();
    adapter->onRequestWaitingUser();
    waitIdle();
}

void IposCardReadTest::swipe(const QString& maskedPAN) {
    adapter->onMposIdResult({{"posId", "RDR-0001"}});
    adapter->onDoTradeResult(1, {{"encTrack1", "E1"},
                                 {"encTrack2", "ENC-TRACK-2"},
                                 {"encTrack3", "E3"},
                                 {"trackksn", "KSN-SWIPE"},
                                 {"track2Length", "37"},
                                 {"maskedPAN", maskedPAN}});
}

// The online data is tag, length, value: C0 0A with the ten bytes 01 to 0A, then C2 02 with 01FF.
// The gateway's request carries them as `ksn` and `emvData`.
void IposCardReadTest::insertChip() {
    adapter->onMposIdResult({{"posId", "RDR-0001"}});
    adapter->onDoTradeResult(2, {});
    // Key serial number (C0) and encrypted data (C2).
    adapter->onRequestOnlineProcess("C00A0102030405060708090AC20201FF");
}

void IposCardReadTest::approveOnCard() {
    adapter->onRequestBatchData("C00A0102030405060708090AC20201FF");
    adapter->onRequestTransactionResult(TransactionResult::Approved);
}

bool IposCardReadTest::startEnabled() const {
    return scene() && scene()->buttonStartReading->isEnabled();
}

QString IposCardReadTest::guidance() const {
    return scene()->cardReadLabel->text();
}

QString IposCardReadTest::hint() const {
    return scene()->errorMessageLabel->text();
}

QJsonObject IposCardReadTest::lastRequest(TransactionCommandType command) const {
    QJsonObject last;
    for (const auto& r : gateway.requests())
        if (r.command == command)
            last = r.json();
    return last;
}

sim::ScriptedReply IposCardReadTest::refusal(const QString& code, const QString& status,
                                             const QJsonObject& more) {
    // `more` goes in first, so the three fields below win over its entries of the same name.
    QJsonObject body = more;
    body.insert("status", status);
    body.insert("resultCode", code);
    body.insert("message", "refused " + code);
    return sim::ScriptedReply::json(body);
}

} // namespace zorv::test
