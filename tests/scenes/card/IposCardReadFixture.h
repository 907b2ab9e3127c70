#pragma once

#include "CardFixture.h"

#include "platform/audio/AudioRoute.h"
#include "platform/audio/MicrophonePermission.h"
#include "reader/ipos-adapter/PcCardReaderiPosController.h"
#include "scenes/card/IposReaderLink.h"
#include "scenes/card/PsCardRead.h"

#include <QJsonObject>
#include <QStringList>
#include <vector>

namespace zorv::test {

// The iPos reader as the scenes see it: an adapter without a reader library,
// whose reports the test makes, behind a link that answers presence and
// idleness as scripted, records what the scenes ask of the reader and ends
// each reset on a later turn (or when the test says).
class ScriptedIposReader : public IposReaderLink {
public:
    explicit ScriptedIposReader(std::shared_ptr<PcCardReaderiPosController> adapter)
        : IposReaderLink(adapter) {}

    bool present = true;
    bool idle = true;
    bool holdResets = false;
    QStringList calls;
    std::vector<Completion> heldResets;

    int count(const QString& call) const { return int(calls.count(call)); }
    void finishResets();

    bool isPosExist() override { return present; }
    bool isIdle() override { return idle; }
    void resetPos(Completion completion) override;
    void startTrade() override;
    void useOnlySwipeCard() override;
    void sendOnlineProcessResult(const QString& tlv) override;
    void selectEmvApp(qint64 index) override;
    void cancelSelectEmvApp() override;
    void stopTrade() override;
};

// The card scenes' screen set for the iPos reader: the card-reading scene
// over a first scene, the scripted reader, the fake gateway.
class IposCardReadTest : public CardSceneTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Pushes the card-reading scene and waits until it is on top and, when
    // `settle`, ready after its first reset (or showing the guidance
    // without a reader).
    PsCardRead* showCardRead(bool settle = true);
    PsCardRead* scene() const;
    // Taps Start and lets the reader ask for the card.
    void start();
    // A trade's reports up to a swiped card with this masked number.
    void swipe(const QString& maskedPAN = QStringLiteral("411111******1111"));
    // A trade's reports up to the chip card's online request.
    void insertChip();
    // The approval's batch data and result.
    void approveOnCard();
    bool startEnabled() const;
    QString guidance() const;
    QString hint() const;
    // Waits for the scene of that class to be on top.
    template <typename T> bool waitFor() {
        return runUntil([this] { return activeAs<T>() && !changer()->isAnimating(); });
    }
    // The last request of `command` as its JSON body.
    QJsonObject lastRequest(TransactionCommandType command) const;
    static sim::ScriptedReply refusal(const QString& code, const QString& status = "failure",
                                      const QJsonObject& more = {});

    LoopbackAudioRoute route;
    MicrophonePermission permission;
    std::shared_ptr<PcCardReaderiPosController> adapter;
    std::shared_ptr<ScriptedIposReader> reader;

private:
    std::weak_ptr<PsCardRead> shown_;
};

} // namespace zorv::test
