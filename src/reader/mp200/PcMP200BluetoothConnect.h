#pragma once

#include "platform/foundation/Observable.h"

#include <QString>
#include <memory>

namespace zorv {

class PcEADSessionController;

// The MP200 connection keeper: the session controller, whether a session is
// open, the name shown for the reader, the link status and the owner tag that
// decides whether the reader controller reacts to platform events.
class PcMP200BluetoothConnect {
public:
    static inline const QString BT_ONLINE = QStringLiteral("online");
    static inline const QString BT_OFFLINE = QStringLiteral("offline");

    PcMP200BluetoothConnect();
    ~PcMP200BluetoothConnect();

    PcEADSessionController* readerSessionController() const {
        return readerSessionController_.get();
    }
    void setReaderSessionController(std::unique_ptr<PcEADSessionController> controller);
    bool connectedReaderSession() const { return connectedReaderSession_; }
    void setConnectedReaderSession(bool open) { connectedReaderSession_ = open; }
    const QString& mp200DeviceName() const { return mp200DeviceName_; }
    void setMp200DeviceName(const QString& name) { mp200DeviceName_ = name; }

    // "online" or "offline"; every assignment notifies, the same value included.
    Observable<QString>& blstatus() { return blstatus_; }
    const Observable<QString>& blstatus() const { return blstatus_; }

    const QString& nameOfInitiative() const { return _nameOfInitiative_; }
    // Remembers the tag it replaces, one step deep.
    void setNameOfInitiative(const QString& tag);
    const QString& oldNameOfInitiative() const { return oldNameOfInitiative_; }
    void returnToOldNameOfInitiative() { _nameOfInitiative_ = oldNameOfInitiative_; }

private:
    std::unique_ptr<PcEADSessionController> readerSessionController_;
    bool connectedReaderSession_ = false;
    QString mp200DeviceName_;
    Observable<QString> blstatus_{BT_OFFLINE};
    QString _nameOfInitiative_;
    QString oldNameOfInitiative_;
};

} // namespace zorv
