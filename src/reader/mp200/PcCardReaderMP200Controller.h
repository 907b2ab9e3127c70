#pragma once

#include "platform/accessory/Accessory.h"
#include "platform/foundation/NotificationCenter.h"
#include "reader/mp200/DleFrameCutter.h"
#include "reader/mp200/PcBlueToothData.h"
#include "reader/mp200/PcMP200BluetoothConnect.h"
#include "reader/mp200/PcMP200Data.h"

#include <QByteArray>
#include <QList>
#include <functional>
#include <memory>

class QLabel;
class QWidget;
#include <vector>

namespace zorv {

// The one object through which the library talks to an MP200: it opens and
// closes the reader's accessory session as readers come and go, cuts received
// bytes into messages and hands each to the current user, and frames what the
// library sends. It reacts to platform events only while the owner tag of
// mp200Connect names it (className()).
class PcCardReaderMP200Controller {
public:
    using ConnectHandler = std::function<void()>;
    using DataHandler = std::function<void(const PcBlueToothDataPtr&)>;

    static PcCardReaderMP200Controller& instance();

    PcMP200BluetoothConnect& mp200Connect() { return mp200Connect_; }
    PcMP200Data& mp200Data() { return mp200Data_; }
    const QString& className() const { return className_; }
    bool isBackground() const { return isBackground_; }

    // Stores the handlers of the new user in place of any before and connects
    // an attached reader; true when one is connected (then `connected` has run).
    // A new user starts cutting afresh; a user registering again
    // (`keepPartialFrame`) keeps the part of a frame already received.
    // `user` is whom the handlers speak for (see hears()); it is named before
    // `connected` runs.
    bool start(ConnectHandler connected, ConnectHandler disconnected, DataHandler dataReceived,
               bool keepPartialFrame = false, std::weak_ptr<const void> user = {});
    // Drops the handlers; the link stays as it is.
    void stop();
    // `user` is the one the reader's words and its coming and going reach:
    // it started last, no stop came since, and it is still there.
    bool hears(const void* user) const;

    bool isSupportedAccessory(const AccessoryPtr& accessory) const;
    bool connectConnectedAccessories();
    // Opens the session on `accessory` when none is open; with one open on
    // a reader healing from a blink, takes `accessory` (that reader back) as
    // the session's. True while a session is open.
    bool connectAccessory(const AccessoryPtr& accessory);
    // Connects `accessory` (any attached reader when none) and tells the
    // user: true when it is the reader in session (then `connected` has run).
    // A reader that another in session keeps out is not heard.
    bool connectCardReader(const AccessoryPtr& accessory = nullptr);

    // Frames `message` and writes it; `fileData` follows the frame unframed.
    void send(const QString& message);
    void sendWithFileData(const QString& message, const QByteArray& fileData);

    void updateMP200Data(const PcBlueToothData& message);
    void resetMP200Data();

    static bool isCardReaderOnline();
    // Shows the reader's state: the prompt to present a card and a lit lamp
    // while online, the prompt to connect the reader and a dark lamp otherwise.
    // The lamp's "highlighted" property carries the state for its style.
    static void updateCardReaderStatusLabel(QLabel* label, QWidget* lamp);

    // Notification handlers.
    void _applicationDidEnterBackground();
    void _applicationDidBecomeActive();
    void _accessoryDidConnect(const QVariantMap& userInfo);
    void _accessoryDidDisconnect(const QVariantMap& userInfo);
    void _sessionDataReceived(const QVariantMap& userInfo);

private:
    PcCardReaderMP200Controller();
    ~PcCardReaderMP200Controller();
    bool isOwner() const { return mp200Connect_.nameOfInitiative() == className_; }
    // Logs the handler's name and whether it goes on: only the owner reacts.
    bool enteredAsOwner(const QString& handler) const;
    void requestReaderFacts();
    void deliver(const QByteArray& payload);
    // `accessory` is the reader in session, or that reader back from a blink
    // as a new accessory not yet taken in (its return waits in the
    // background).
    bool isReaderInSession(const AccessoryPtr& accessory) const;

    ConnectHandler didConnectCardReader_;
    ConnectHandler didDisconnectCardReader_;
    DataHandler didDataReceived_;
    std::weak_ptr<const void> user_;
    DleFrameCutter carryoverData_;
    PcMP200BluetoothConnect mp200Connect_;
    PcMP200Data mp200Data_;
    QString className_;
    bool isBackground_ = false;
    QList<AccessoryPtr> connectSkippingByBackground_;
    std::vector<NotificationObserver> observers_;
};

} // namespace zorv
