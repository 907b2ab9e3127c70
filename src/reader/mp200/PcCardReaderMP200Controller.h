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
    bool start(ConnectHandler connected, ConnectHandler disconnected, DataHandler dataReceived,
               bool keepPartialFrame = false);
    // Drops the handlers; the link stays as it is.
    void stop();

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

    ConnectHandler didConnectCardReader_;
    ConnectHandler didDisconnectCardReader_;
    DataHandler didDataReceived_;
    DleFrameCutter carryoverData_;
    PcMP200BluetoothConnect mp200Connect_;
    PcMP200Data mp200Data_;
    QString className_;
    bool isBackground_ = false;
    QList<AccessoryPtr> connectSkippingByBackground_;
    std::vector<NotificationObserver> observers_;
};

} // namespace zorv
