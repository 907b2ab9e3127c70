/*
 * Connects accessories to the shared AccessoryManager over in-memory links and a local socket,
 * opens sessions on them and checks the bytes, stream events and notifications that result. A test
 * attaches an endpoint, opens a session on the accessory it gets back, then plays the device at
 * the far end of the link. Stream events and data arrive through the event loop, so tests wait
 * with runUntil before they check them. The manager outlives each test, and the fixture detaches
 * whatever is still connected.
 */
#include "platform/accessory/AccessoryManager.h"
#include "platform/accessory/AccessorySession.h"
#include "platform/accessory/MemoryLink.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "support/TestSupport.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QUuid>
#include <gtest/gtest.h>

using namespace zorv;

namespace {

// The configured endpoints test spells this same text inside its property list, so the two must be
// changed together.
const QString kProtocol = QStringLiteral("com.zorv.test");

// The link name serves as the address. A test that asks MemoryLink::named for the same name holds
// the device end of the link this accessory uses.
AccessoryEndpoint memoryEndpoint(const QString& link) {
    AccessoryEndpoint e;
    e.kind = AccessoryEndpoint::Kind::Memory;
    e.address = link;
    e.name = QStringLiteral("Reader");
    e.protocolStrings = {kProtocol};
    e.serialNumber = QStringLiteral("SN123");
    return e;
}

// Links and sockets are found by name, so a fresh UUID keeps one test from reaching the link of
// another, or a socket left by another run.
QString uniqueName(const char* stem) {
    return QString::fromLatin1(stem) + QUuid::createUuid().toString(QUuid::Id128);
}

// Records the events of both streams and reads what arrives, in pieces of at
// most `readPiece` bytes.
struct Recorder : StreamDelegate {
    QList<StreamEvent> inputEvents, outputEvents;
    QByteArray received;
    QList<qint64> readSizes;
    qint64 readPiece = 1000;
    // Must be set before events arrive: it tells the two streams apart and is also the stream that
    // is read.
    InputStream* input = nullptr;

    // One delegate serves both streams, so the event is filed by the address of its sender.
    // Reading goes on until nothing is left, so a single event can lead to several reads: 7
    // waiting bytes with a piece size of 3 are read as 3, 3 and 1.
    void stream(AccessoryStream& s, StreamEvent e) override {
        (&s == input ? inputEvents : outputEvents).append(e);
        if (e != StreamEvent::HasBytesAvailable)
            return;
        QByteArray buf(readPiece, '\0');
        while (input->hasBytesAvailable()) {
            const qint64 n = input->read(reinterpret_cast<quint8*>(buf.data()), readPiece);
            readSizes.append(n);
            received.append(buf.constData(), n);
        }
    }
};

// Keeps a session together with the recorder its streams report to. The streams hold a plain
// pointer to the recorder, so the object has to stay in place while the session is open.
struct OpenSession {
    std::unique_ptr<AccessorySession> session;
    Recorder recorder;

    explicit OpenSession(const AccessoryPtr& accessory)
        : session(AccessorySession::create(accessory, kProtocol)) {
        // Comes before the streams are opened, so that even the first event is filed under the
        // right stream.
        recorder.input = &session->inputStream();
        for (AccessoryStream* s : std::initializer_list<AccessoryStream*>{
                 &session->inputStream(), &session->outputStream()}) {
            // The delegate is set and the stream scheduled before it opens, so that the opening
            // event is recorded too.
            s->setDelegate(&recorder);
            s->scheduleInRunLoop();
            s->open();
        }
    }
    // Members are destroyed in reverse order, the recorder before the session. Without letting go
    // of it here, the streams would be left with a pointer to a destroyed delegate.
    ~OpenSession() {
        if (session) {
            session->inputStream().setDelegate(nullptr);
            session->outputStream().setDelegate(nullptr);
        }
    }
    // Returns how many bytes the stream took, which can be fewer than were offered or none. The
    // rest is not sent again here.
    qint64 write(const QByteArray& b) {
        return session->outputStream().write(reinterpret_cast<const quint8*>(b.constData()),
                                             b.size());
    }
};

class AccessoryTest : public ::testing::Test {
protected:
    void SetUp() override { AccessoryManager::shared().registerForLocalNotifications(); }
    void TearDown() override {
        for (const auto& a : AccessoryManager::shared().connectedAccessories())
            AccessoryManager::shared().detach(a);
        AccessoryManager::shared().unregisterForLocalNotifications();
        // Runs what is still queued, so that late events of this test do not turn up in the next
        // one.
        test::drainEvents();
    }
};

} // namespace

TEST_F(AccessoryTest, AttachAndDetachAreAnnouncedWithTheAccessory) {
    QList<std::pair<QString, QVariantMap>> seen;
    auto record = [&](const QString& n, const QVariantMap& info) {
        seen.append({n, info});
    };
    NotificationObserver c(EAAccessoryDidConnectNotification, record);
    NotificationObserver d(EAAccessoryDidDisconnectNotification, record);

    const AccessoryPtr a = AccessoryManager::shared().attach(memoryEndpoint(uniqueName("a")));
    EXPECT_TRUE(AccessoryManager::shared().connectedAccessories().contains(a));
    // The second argument travels in the notification under EAAccessoryIsReconnectingKey, a key
    // that the connect notification does not carry.
    AccessoryManager::shared().detach(a, 1);

    // No event loop runs between the calls and this check, so both notifications must have been
    // delivered from within attach and detach. Stopping here also protects the indexing below.
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].first, EAAccessoryDidConnectNotification);
    EXPECT_EQ(seen[0].second.value(EAAccessoryKey).value<AccessoryPtr>(), a);
    EXPECT_FALSE(seen[0].second.contains(EAAccessoryIsReconnectingKey));
    EXPECT_EQ(seen[1].first, EAAccessoryDidDisconnectNotification);
    EXPECT_EQ(seen[1].second.value(EAAccessoryIsReconnectingKey).toInt(), 1);
    EXPECT_FALSE(a->isConnected());
    EXPECT_FALSE(AccessoryManager::shared().connectedAccessories().contains(a));
    EXPECT_EQ(AccessorySession::create(a, kProtocol), nullptr)
        << "a detached accessory opens nothing";
}

TEST_F(AccessoryTest, SessionNeedsAProtocolTheAccessorySpeaks) {
    const AccessoryPtr a = AccessoryManager::shared().attach(memoryEndpoint(uniqueName("p")));
    // An unsuitable protocol is reported by a null session, which callers have to check for.
    EXPECT_EQ(AccessorySession::create(a, QStringLiteral("com.other")), nullptr);
    EXPECT_NE(AccessorySession::create(a, kProtocol), nullptr);
}

TEST_F(AccessoryTest, MemoryLinkDeliversInPiecesAndReadsTakeAtMostTheAskedSize) {
    const QString name = uniqueName("m");
    auto link = MemoryLink::named(name);
    // 20 bytes in pieces of at most 7 arrive as 7, 7 and 6, which is why three events are expected
    // below.
    link->setDeliveryChunk(7);
    link->setDeliveryDelayMs(1);
    OpenSession s(AccessoryManager::shared().attach(memoryEndpoint(name)));
    // Smaller than a delivered piece, so that each piece takes more than one read. It is set
    // before the device writes anything.
    s.recorder.readPiece = 3;
    ASSERT_TRUE(test::runUntil([&] { return link->hostConnected(); }));
    ASSERT_TRUE(test::runUntil(
        [&] { return s.recorder.outputEvents.contains(StreamEvent::HasSpaceAvailable); }));
    EXPECT_EQ(s.recorder.outputEvents.first(), StreamEvent::OpenCompleted);

    const QByteArray message("0123456789abcdefghij");
    link->deviceWrite(message);
    ASSERT_TRUE(test::runUntil([&] { return s.recorder.received.size() == message.size(); }));
    EXPECT_EQ(s.recorder.received, message);
    EXPECT_EQ(s.recorder.inputEvents.count(StreamEvent::HasBytesAvailable), 3) << "pieces of 7";
    for (qint64 n : s.recorder.readSizes)
        EXPECT_LE(n, 3);
}

TEST_F(AccessoryTest, HostWritesMayTakeFewerBytesOrNone) {
    const QString name = uniqueName("w");
    auto link = MemoryLink::named(name);
    QByteArray atDevice;
    QObject::connect(link.get(), &MemoryLink::deviceReceived,
                     [&](const QByteArray& b) { atDevice += b; });
    OpenSession s(AccessoryManager::shared().attach(memoryEndpoint(name)));
    ASSERT_TRUE(test::runUntil([&] { return s.session->outputStream().hasSpaceAvailable(); }));

    // Of the 8 bytes offered only "abcd" is taken, so the caller has to offer "efgh" again.
    link->setHostWriteLimit(4);
    EXPECT_EQ(s.write("abcdefgh"), 4);
    link->setHostWriteLimit(0);
    // The stream reports space and yet the next write takes nothing. Having space is no promise,
    // and a result of 0 means try later with the same bytes.
    EXPECT_TRUE(s.session->outputStream().hasSpaceAvailable());
    EXPECT_EQ(s.write("efgh"), 0);
    // A negative limit lifts the restriction. The three writes took 4, 0 and 4 bytes, so the
    // device ends up with 8, none lost or doubled.
    link->setHostWriteLimit(-1);
    EXPECT_EQ(s.write("efgh"), 4);
    ASSERT_TRUE(test::runUntil([&] { return atDevice.size() == 8; }));
    EXPECT_EQ(atDevice, "abcdefgh");
}

TEST_F(AccessoryTest, HangingUpEndsTheStreamsAndDetachesTheAccessory) {
    const QString name = uniqueName("h");
    auto link = MemoryLink::named(name);
    const AccessoryPtr a = AccessoryManager::shared().attach(memoryEndpoint(name));
    OpenSession s(a);
    ASSERT_TRUE(test::runUntil([&] { return link->hostConnected(); }));
    AccessoryPtr gone;
    NotificationObserver d(EAAccessoryDidDisconnectNotification,
                           [&](const QString&, const QVariantMap& info) {
                               gone = info.value(EAAccessoryKey).value<AccessoryPtr>();
                           });
    // The device end closes the link and the test never calls detach: the manager removes the
    // accessory by itself once the stream has ended.
    link->hangUp();
    ASSERT_TRUE(test::runUntil([&] { return gone != nullptr; }));
    EXPECT_EQ(gone, a);
    EXPECT_TRUE(s.recorder.inputEvents.contains(StreamEvent::EndEncountered));
    EXPECT_FALSE(a->isConnected());
}

TEST_F(AccessoryTest, LocalSocketCarriesBytesBothWaysAndItsEndDetaches) {
    const QString socketName = uniqueName("zorv-acc-");
    QLocalServer server;
    // Removes a socket file of this name that a crashed process could have left, which would make
    // listen fail.
    QLocalServer::removeServer(socketName);
    // The server has to listen before the session opens, or there would be nothing to connect to.
    ASSERT_TRUE(server.listen(socketName));
    // Only the kind and address are replaced; the protocol stays, since the session cannot be
    // created without it.
    AccessoryEndpoint e = memoryEndpoint(QString());
    e.kind = AccessoryEndpoint::Kind::LocalSocket;
    e.address = socketName;
    const AccessoryPtr a = AccessoryManager::shared().attach(e);
    OpenSession s(a);
    ASSERT_TRUE(test::runUntil([&] { return server.hasPendingConnections(); }));
    // The server owns this socket, so the test does not delete it.
    QLocalSocket* peer = server.nextPendingConnection();
    ASSERT_TRUE(test::runUntil([&] { return s.session->outputStream().hasSpaceAvailable(); }));

    EXPECT_EQ(s.write("to-peer"), 7);
    // A socket may deliver in parts, so the test waits for all 7 bytes before reading.
    ASSERT_TRUE(test::runUntil([&] { return peer->bytesAvailable() == 7; }));
    EXPECT_EQ(peer->readAll(), "to-peer");
    peer->write("to-host");
    peer->flush();
    ASSERT_TRUE(test::runUntil([&] { return s.recorder.received == "to-host"; }));

    bool detached = false;
    NotificationObserver d(EAAccessoryDidDisconnectNotification,
                           [&](const QString&, const QVariantMap&) { detached = true; });
    // Closes the connection at once from the far side, which the host sees as the end of its
    // stream.
    peer->abort();
    ASSERT_TRUE(test::runUntil([&] { return detached; }));
    EXPECT_FALSE(a->isConnected());
}

TEST_F(AccessoryTest, ConfiguredEndpointsComeFromTheBundleAndBadEntriesAreSkipped) {
    // Only the first of the three entries can be used: the second has an unknown kind and the
    // third has no address. They must be skipped without stopping the good one from being
    // attached.
    const QString overlay = test::makeTempFolder("endpoints");
    test::writeFile(overlay, "AccessoryEndpoints.plist", R"(<?xml version="1.0"?>
<plist version="1.0"><array>
  <dict><key>kind</key><string>memory</string><key>address</key><string>cfg-link</string>
        <key>protocolStrings</key><array><string>com.zorv.test</string></array>
        <key>serialNumber</key><string>CFG001</string></dict>
  <dict><key>kind</key><string>carrier-pigeon</string><key>address</key><string>x</string></dict>
  <dict><key>kind</key><string>serial</string></dict>
</array></plist>)");
    const QString before = Bundle::current().overlayFolder();
    Bundle::current().setOverlayFolder(overlay);
    AccessoryManager::shared().attachConfiguredEndpoints();
    AccessoryManager::shared().attachConfiguredEndpoints(); // already attached: no second one
    // The bundle is shared, so its folder is put back before the checks, where a failed assertion
    // would leave the test early.
    Bundle::current().setOverlayFolder(before);

    const auto list = AccessoryManager::shared().connectedAccessories();
    // Exactly one is expected, which also relies on earlier tests having detached theirs.
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0]->serialNumber(), "CFG001");
    EXPECT_EQ(list[0]->protocolStrings(), QStringList{kProtocol});
}
