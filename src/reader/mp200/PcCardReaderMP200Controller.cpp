/*
 * Keeps one link to a reader and passes all traffic through it. Attach and detach notifications
 * open, move or close the accessory session, received bytes go through the frame cutter to the
 * user's handler, and outgoing messages are framed and queued on the session. The notification
 * handlers touch the link only while the owner tag matches className_. The session flag, the link
 * status and the reader facts are separate state, so a path that ends a session has to bring each
 * of them up to date.
 */
#include "reader/mp200/PcCardReaderMP200Controller.h"

#include "model/PcLanguageManager.h"
#include "platform/accessory/AccessoryManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "reader/mp200/ApplicationNotificationNames.h"
#include "reader/mp200/MessageReader.h"
#include "reader/mp200/PcBluetoothJSONMP200Data.h"
#include "reader/mp200/PcBluetoothJSONSendMP200Data.h"
#include "reader/mp200/PcDELProtocol.h"
#include "reader/mp200/PcEADSessionController.h"
#include "reader/mp200/PcMP200Version.h"

#include <QLabel>
#include <QStyle>

namespace zorv {

namespace {
using K = PcBlueToothData::BTConnectionKind;

void log(const QString& line) {
    Log::write(LogArea::Mp200, line);
}

// Gives a null pointer when the key is missing or holds another type, so callers test the result.
AccessoryPtr accessoryOf(const QVariantMap& userInfo) {
    return userInfo.value(EAAccessoryKey).value<AccessoryPtr>();
}
} // namespace

PcCardReaderMP200Controller& PcCardReaderMP200Controller::instance() {
    static PcCardReaderMP200Controller controller;
    return controller;
}

PcCardReaderMP200Controller::PcCardReaderMP200Controller()
    : className_(QStringLiteral("zorv::PcCardReaderMP200Controller")) {
    auto observe = [this](const QString& name, auto handler) {
        // The stored callback captures this, so the list must not outlive the controller.
        observers_.emplace_back(name, [this, handler](const QString&, const QVariantMap& info) {
            (this->*handler)(info);
        });
    };
    observe(EAAccessoryDidConnectNotification, &PcCardReaderMP200Controller::_accessoryDidConnect);
    observe(EAAccessoryDidDisconnectNotification,
            &PcCardReaderMP200Controller::_accessoryDidDisconnect);
    observe(EADSessionDataReceived, &PcCardReaderMP200Controller::_sessionDataReceived);
    observers_.emplace_back(
        mp200::applicationDidEnterBackground,
        [this](const QString&, const QVariantMap&) { _applicationDidEnterBackground(); });
    observers_.emplace_back(
        mp200::applicationDidBecomeActive,
        [this](const QString&, const QVariantMap&) { _applicationDidBecomeActive(); });
    AccessoryManager::shared().registerForLocalNotifications();
    mp200Connect_.setReaderSessionController(std::make_unique<PcEADSessionController>());
}

PcCardReaderMP200Controller::~PcCardReaderMP200Controller() {
    // The callbacks reach into this object, so they are dropped before the session is torn down.
    observers_.clear();
    if (auto* session = mp200Connect_.readerSessionController())
        session->closeSession();
    mp200Connect_.setConnectedReaderSession(false);
    AccessoryManager::shared().unregisterForLocalNotifications();
}

bool PcCardReaderMP200Controller::start(ConnectHandler connected, ConnectHandler disconnected,
                                        DataHandler dataReceived, bool keepPartialFrame,
                                        std::weak_ptr<const void> user) {
    if (!keepPartialFrame)
        carryoverData_.reset();
    // With a reader already attached, connectCardReader runs the connect handler before start
    // returns, so all four values must be stored first.
    didConnectCardReader_ = std::move(connected);
    didDisconnectCardReader_ = std::move(disconnected);
    didDataReceived_ = std::move(dataReceived);
    user_ = std::move(user);
    return connectCardReader();
}

// Messages that arrive afterwards are still cut and still update the reader facts; deliver then
// finds no handler to call.
void PcCardReaderMP200Controller::stop() {
    didConnectCardReader_ = nullptr;
    didDisconnectCardReader_ = nullptr;
    didDataReceived_ = nullptr;
    user_.reset();
}

bool PcCardReaderMP200Controller::hears(const void* user) const {
    // The lock fails once the user is destroyed, so another object later created at the same
    // address is not taken for it.
    const auto current = user_.lock();
    return current && current.get() == user;
}

bool PcCardReaderMP200Controller::isSupportedAccessory(const AccessoryPtr& accessory) const {
    if (!accessory || accessory->protocolStrings().isEmpty())
        return false;
    const QStringList protocols =
        Bundle::current()
            .objectForInfoDictionaryKey(QStringLiteral("CardReaderProtocol"))
            .toStringList();
    // Only the first protocol string counts, the same one connectAccessory opens the session with.
    // An accessory that lists a supported protocol second is refused.
    return protocols.contains(accessory->protocolStrings().first());
}

bool PcCardReaderMP200Controller::connectConnectedAccessories() {
    for (const AccessoryPtr& accessory : AccessoryManager::shared().connectedAccessories())
        if (connectAccessory(accessory))
            return true;
    return false;
}

// The result speaks of the session, not of the argument: a second supported reader passed in while
// another is in session changes nothing and still gives true. connectCardReader tells the two
// cases apart by comparing accessories.
bool PcCardReaderMP200Controller::connectAccessory(const AccessoryPtr& accessory) {
    if (!isSupportedAccessory(accessory))
        return false;
    PcEADSessionController* session = mp200Connect_.readerSessionController();
    if (mp200Connect_.connectedReaderSession()) {
        // The reader in session healing from a blink, back as a new accessory:
        // the session goes on as that one's, so that its leaving for good,
        // by either object, is heard.
        const AccessoryPtr& inSession = session->accessory();
        if (inSession && inSession->isHealing() && accessory->isConnected() &&
            accessory->endpoint().reachesSameDevice(inSession->endpoint()))
            session->adoptReturnedAccessory(accessory);
    } else if (accessory->isConnected()) {
        // This has to come before openSession, which creates the session from the accessory and
        // protocol stored here.
        session->setupController(accessory, accessory->protocolStrings().first());
        const bool open = session->openSession();
        mp200Connect_.setConnectedReaderSession(open);
        // A new session starts cutting afresh: nothing of an earlier connection
        // may prefix its first frame.
        carryoverData_.reset();
        const QString serial = accessory->serialNumber();
        // A serial number ending in "567" gives the name "Zorv567". A failed open or a serial of
        // fewer than three characters clears the name, so that of an earlier reader does not
        // linger.
        mp200Connect_.setMp200DeviceName(
            open && serial.size() >= 3 ? QStringLiteral("Zorv") + serial.right(3) : QString());
    }
    return mp200Connect_.connectedReaderSession();
}

bool PcCardReaderMP200Controller::connectCardReader(const AccessoryPtr& accessory) {
    bool connected = accessory ? connectAccessory(accessory) : connectConnectedAccessories();
    // A reader that arrives while another is in session is not the link's:
    // the user hears of it once it takes over, never in the middle of the
    // other's dialogue.
    if (connected && accessory && mp200Connect_.readerSessionController()->accessory() != accessory)
        connected = false;
    if (connected) {
        // The facts are requested only while the version is the no-data marker, so a user who
        // starts on a link whose version is already known causes no second request.
        if (mp200Data_.mp200AppVersion() == PcMP200Version::MP200_APP_VERSION_NO_DATA)
            requestReaderFacts();
        // The status changes before the handler runs, so a handler that asks isCardReaderOnline()
        // gets the new state.
        mp200Connect_.blstatus().set(PcMP200BluetoothConnect::BT_ONLINE);
        // The handler is copied before the call because it may itself call start() or stop(),
        // which would replace the stored function while it is running.
        if (auto handler = didConnectCardReader_)
            handler();
    }
    return connected;
}

bool PcCardReaderMP200Controller::enteredAsOwner(const QString& handler) const {
    log(handler);
    if (isOwner())
        return true;
    log(QStringLiteral("  ") + handler + QStringLiteral(" return"));
    return false;
}

// Only sends the question. The answer comes later as a received message, and deliver stores its
// form and its values.
void PcCardReaderMP200Controller::requestReaderFacts() {
    send(PcBluetoothJSONSendMP200Data::makeKindMessage(rawValue(K::MP200DataRequest)));
}

void PcCardReaderMP200Controller::send(const QString& message) {
    sendWithFileData(message, QByteArray());
}

void PcCardReaderMP200Controller::sendWithFileData(const QString& message,
                                                   const QByteArray& fileData) {
    const QString framed = Send_DLE(message);
    if (framed.isEmpty())
        return;
    // File bytes are added after the text is encoded, so they go out unchanged. A message of 10
    // ASCII characters with 100 file bytes makes 10 + 4 + 100 = 114 bytes, the 4 being the frame
    // marks.
    QByteArray bytes = framed.toUtf8();
    bytes.append(fileData);
    zlog(LogArea::Mp200) << "send" << bytes.size() << "bytes";
    mp200Connect_.readerSessionController()->writeData(bytes);
}

void PcCardReaderMP200Controller::updateMP200Data(const PcBlueToothData& message) {
    log(loggableKind(message) + QStringLiteral(" MP200Data"));
    if (!message.isKind(K::MP200Data))
        return;
    // A field missing from the answer clears the stored one, so the three facts come from the same
    // answer and are not mixed with those of an earlier one.
    mp200Data_.setMp200AppMyName(message.cardRederAppName.value_or(QString()));
    mp200Data_.setMp200AppVersion(message.cardReaderAppVersion.value_or(QString()));
    mp200Data_.setMp200DeviceSN(message.deviceSN.value_or(QString()));
}

void PcCardReaderMP200Controller::resetMP200Data() {
    mp200Data_.setMp200AppMyName(QString());
    // This is the marker connectCardReader tests for, so the next reader to connect is asked for
    // its facts.
    mp200Data_.setMp200AppVersion(PcMP200Version::MP200_APP_VERSION_NO_DATA);
    mp200Data_.setIsMP200DataFormatJSON(false);
    mp200Data_.setMp200DeviceSN(QString());
}

bool PcCardReaderMP200Controller::isCardReaderOnline() {
    // Reads the link status, not the session flag. connectAccessory changes the flag alone; the
    // status follows in connectCardReader.
    return instance().mp200Connect().blstatus().get() == PcMP200BluetoothConnect::BT_ONLINE;
}

// Either widget may be null and is then left out.
void PcCardReaderMP200Controller::updateCardReaderStatusLabel(QLabel* label, QWidget* lamp) {
    const bool online = isCardReaderOnline();
    if (label)
        label->setText(localizedString(online ? QStringLiteral("swiperInsertTipStr")
                                              : QStringLiteral("PleaseInsertReader")));
    if (lamp) {
        lamp->setProperty("highlighted", online);
        // Qt does not apply style sheet rules again when a dynamic property changes; taking the
        // style off and putting it back makes the lamp follow the new value.
        lamp->style()->unpolish(lamp);
        lamp->style()->polish(lamp);
    }
}

void PcCardReaderMP200Controller::_applicationDidEnterBackground() {
    log(QStringLiteral("_applicationDidEnterBackground"));
    // Set without the owner test, so the flag is right even if ownership changes while the
    // application is in the background.
    isBackground_ = true;
}

void PcCardReaderMP200Controller::_applicationDidBecomeActive() {
    isBackground_ = false; // before the owner test: the application is active either way
    if (!enteredAsOwner(QStringLiteral("_applicationDidBecomeActive")))
        return;
    // The list is emptied before the loop, because connecting runs user code that should not find
    // accessories already being handled. The loop ends at the first reader that connects, and the
    // rest are not tried.
    const QList<AccessoryPtr> deferred = std::exchange(connectSkippingByBackground_, {});
    for (const AccessoryPtr& accessory : deferred)
        if (connectCardReader(accessory))
            break;
}

void PcCardReaderMP200Controller::_accessoryDidConnect(const QVariantMap& userInfo) {
    if (!enteredAsOwner(QStringLiteral("_accessoryDidConnect")))
        return;
    const AccessoryPtr accessory = accessoryOf(userInfo);
    if (!accessory)
        return;
    // Arrivals in the background are kept in order, and _applicationDidBecomeActive tries them
    // from the first. No session is opened for them until then.
    if (isBackground_)
        connectSkippingByBackground_.append(accessory);
    else
        connectCardReader(accessory);
}

void PcCardReaderMP200Controller::_accessoryDidDisconnect(const QVariantMap& userInfo) {
    if (!enteredAsOwner(QStringLiteral("_accessoryDidDisconnect")))
        return;
    const AccessoryPtr accessory = accessoryOf(userInfo);
    if (!accessory)
        return;
    // Stays empty when the flag is missing or is not an integer. Of the flag's values only 1 ends
    // the handler early, as a detach the reader is expected to come back from; 0 goes on like a
    // missing flag.
    std::optional<int> reconnecting;
    const QVariant flag = userInfo.value(EAAccessoryIsReconnectingKey);
    if (flag.typeId() == QMetaType::Int || flag.typeId() == QMetaType::LongLong)
        reconnecting = flag.toInt();
    if (isBackground_ && !reconnecting)
        connectSkippingByBackground_.removeOne(accessory);
    if (!isSupportedAccessory(accessory) || reconnecting == 1)
        return;

    PcEADSessionController* session = mp200Connect_.readerSessionController();
    // A copy, not a reference: connecting below may replace the pointer the session controller
    // holds, and the later comparison needs the earlier one. closeSession leaves that pointer in
    // place.
    const AccessoryPtr active = session->accessory();
    // Only the reader in session takes the session down. Another reader
    // going away leaves the link as it is: it must not cut a message in
    // flight, nor take in early the reader in session back from a blink
    // while its return waits for the application to come back; taken in
    // here, the return would be heard as a new reader (its facts forgotten,
    // a start in the older form) and heard again as the application comes
    // back.
    const bool sessionOpen = mp200Connect_.connectedReaderSession();
    const bool readerInSessionLeft = sessionOpen && isReaderInSession(accessory);
    if (sessionOpen && !readerInSessionLeft)
        return;
    if (readerInSessionLeft) {
        session->closeSession();
        // Must be cleared before connectConnectedAccessories runs. With the flag still true,
        // connectAccessory would take the closed session for an open one and open nothing.
        mp200Connect_.setConnectedReaderSession(false);
        carryoverData_.reset();
    }
    if (!connectConnectedAccessories()) {
        // Status and facts are reset before the handler runs, so the user finds the link offline
        // and no data of the reader that left.
        mp200Connect_.blstatus().set(PcMP200BluetoothConnect::BT_OFFLINE);
        resetMP200Data();
        if (auto handler = didDisconnectCardReader_)
            handler();
        return;
    }
    // The accessory held before is the one now in session, so no change of reader is announced and
    // its facts are kept.
    if (session->accessory() == active)
        return;
    // Another reader took over: the dialogue the user was in with the one
    // that left is lost as if that reader had gone alone, and what we knew
    // belonged to it. The user then hears of the new reader as of any reader
    // that arrives.
    if (readerInSessionLeft)
        if (auto handler = didDisconnectCardReader_)
            handler();
    resetMP200Data();
    // The session is already open, so this call serves to request the facts just reset, set the
    // status and run the connect handler.
    connectCardReader(session->accessory());
}

bool PcCardReaderMP200Controller::isReaderInSession(const AccessoryPtr& accessory) const {
    const AccessoryPtr& inSession = mp200Connect_.readerSessionController()->accessory();
    if (!inSession)
        return false;
    // A returned reader can be a new object, which the pointer test misses, so the endpoints are
    // compared as well, but only while the held accessory is healing. `accessory` must not be
    // null; the caller has tested it.
    return inSession == accessory ||
           (inSession->isHealing() &&
            accessory->endpoint().reachesSameDevice(inSession->endpoint()));
}

void PcCardReaderMP200Controller::_sessionDataReceived(const QVariantMap& userInfo) {
    if (!enteredAsOwner(QStringLiteral("_sessionDataReceived")))
        return;
    auto* sender = userInfo.value(EADSessionSenderKey).value<PcEADSessionController*>();
    if (!sender || !isSupportedAccessory(sender->accessory()))
        return;
    // Asks for exactly what is buffered, so readData can meet the count and leaves the buffer
    // empty for the next piece.
    const qsizetype count = sender->readBytesAvailable();
    if (count == 0)
        return;
    const auto bytes = sender->readData(count);
    if (!bytes)
        return;
    // Pieces do not follow message borders: one may finish no frame, one or several. The cutter
    // keeps an unfinished frame for the next call, which is why it is a member and is reset with
    // the session.
    for (const QByteArray& payload : carryoverData_.feed(*bytes))
        deliver(payload);
}

void PcCardReaderMP200Controller::deliver(const QByteArray& payload) {
    const PcBlueToothDataPtr message = readMessagePayload(payload);
    log(QStringLiteral("received %1, %2 bytes").arg(loggableKind(*message)).arg(payload.size()));
    // The form of the reader's MP200Data answer is the form we write from now on.
    if (message->isKind(K::MP200Data))
        mp200Data_.setIsMP200DataFormatJSON(
            dynamic_cast<const PcBluetoothJSONMP200Data*>(message.get()) != nullptr);
    // Form and facts are stored before the user's handler runs, so a handler that answers at once
    // works with the values of this message.
    updateMP200Data(*message);
    if (auto handler = didDataReceived_)
        handler(message);
}

} // namespace zorv
