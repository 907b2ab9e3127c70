#pragma once

#include "CardFixture.h"

#include "platform/accessory/Accessory.h"
#include "scenes/card/PsCardRead.h"
#include "sim/mp200/Mp200Simulator.h"
#include "support/SceneGrab.h"

#include <QJsonObject>
#include <QStringList>

namespace zorv::test {

// The card scenes' screen with an MP200 simulator on a local socket: the
// card-reading scene is pushed over a first scene, as the entry scenes do.
class CardReadTest : public CardSceneTest {
protected:
    void SetUp() override;
    void TearDown() override;

    void plugInReader();
    void unplugReader();
    // Pushes the card-reading scene made by the entry scenes' maker and waits
    // until it is on top (and, with a reader, until it has told the reader).
    PsCardRead* showCardRead();
    // Kinds of the messages the reader received, in order.
    QStringList readerKinds() const { return reader.receivedKinds(); }
    int readerReceived(const QString& kind) const { return int(readerKinds().count(kind)); }
    // The last message of `kind` the reader received, as JSON keys.
    QJsonObject lastToReader(const QString& kind) const;
    // Taps the only button of each alert until a result scene is on top.
    ::testing::AssertionResult tapAlertsUntilResult(int maxAlerts = 4);

    sim::Mp200Simulator reader;
    QString socketName;
    AccessoryPtr accessory;
};

} // namespace zorv::test
