#pragma once

#include "platform/ble/SimBle.h"
#include "sim/ipos/IPosSimLink.h"

#include <QMap>
#include <atomic>

namespace zorv::sim {

// A reader's Bluetooth LE module on the simulated radio: the GATT layout of
// one module kind, with the reader's bytes behind its data characteristic.
// The phone's writes feed the reader; the reader's answers leave as
// notifications of at most one payload each.
class IPosBleModule : public IPosSimLink {
public:
    enum class Profile {
        // 0xFFE0 with 0xFFE1 both ways.
        SerialGatt,
        // "ff00": "ff01" notifies, "ff02" takes writes; battery level inside.
        KeyService,
        // "ffe0" with "ffe1" both ways; battery level inside.
        ReaderService,
        // The transparent UART service with Device Information, the
        // connection-parameter and the air-patch characteristics.
        TransparentUart,
    };
    struct Options {
        std::optional<QString> name = QStringLiteral("iPos-BLE");
        int mtu = 23;
        // Advertise both "ff00" and "ffe0", "ffe0" last.
        bool bothServices = false;
        // Credits of the answer to the credit request.
        int credits = 5;
        // Reads of a parameter change that still answer "in progress".
        int parameterReadsPending = 2;
        // The module keeps its old parameters (answers them after a change).
        bool keepParameters = false;
    };

    IPosBleModule(Profile profile, const Options& options);
    explicit IPosBleModule(Profile profile) : IPosBleModule(profile, Options()) {}
    ~IPosBleModule() override;

    SimBleDevice& device() { return *device_; }
    const QString& identifier() const { return device_->identifier(); }

    void attachReader(Sink fromPhone) override;
    void detachReader() override;
    void toPhone(const QByteArray& bytes) override;

    void setBatteryLevel(int percent);
    // Credits used by the phone are not given back while set.
    void withholdCredits(bool withhold);
    // Sends an air-patch event of the module's own.
    void sendAirPatchEvent(const QByteArray& event);

    QList<QByteArray> airPatchCommands() const;
    QList<QByteArray> parameterWrites() const;
    int dataWrites() const { return dataWrites_.load(); }
    int creditsReturned() const { return creditsReturned_.load(); }
    // Largest write the module took on its data characteristic.
    int largestDataWrite() const { return largestWrite_.load(); }
    QByteArray memory(quint16 address, int length) const;
    QByteArray eeprom(quint16 address, int length) const;

    static const BleUuid& dataWriteUuid(Profile profile);
    static const BleUuid& dataNotifyUuid(Profile profile);

private:
    void onWrite(const BleUuid& c, const QByteArray& value, BleWriteType type);
    std::optional<QByteArray> onRead(const BleUuid& c);
    void airPatch(const QByteArray& command);
    QByteArray parameterRecord(quint8 status) const;

    const Profile profile_;
    const Options options_;
    SimBleDevicePtr device_;
    mutable std::mutex mutex_;
    Sink fromPhone_;
    QList<QByteArray> airPatchCommands_;
    QList<QByteArray> parameterWrites_;
    QMap<quint16, char> memory_;
    QMap<quint16, char> eeprom_;
    QByteArray parameters_ = QByteArray::fromHex("0006000c0000009001");
    int pendingReads_ = 0;
    bool creditMode_ = false;
    bool withhold_ = false;
    std::atomic<int> dataWrites_{0};
    std::atomic<int> creditsReturned_{0};
    std::atomic<int> largestWrite_{0};
};

} // namespace zorv::sim
