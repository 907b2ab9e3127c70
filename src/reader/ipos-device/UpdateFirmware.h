#pragma once

#include "reader/ipos-device/IPosFacade.h"
#include "reader/ipos-device/Vpos.h"

namespace zorv::ipos {

// Key loading, MACs, PIN-key encryption, public-key download and firmware or
// configuration transfer. Key material passes through unchanged and is kept
// nowhere here; the reader decides whether it is accepted.
class UpdateFirmware {
public:
    explicit UpdateFirmware(IPosFacade* esc) : esc(esc) {}

    void doCalculateMac(Vpos& pos, const QByteArray& data, qint64 delaySeconds);
    void doSingleMac(Vpos& pos, const QByteArray& data, qint64 delaySeconds);
    void doDoubleMac(Vpos& pos, const QByteArray& data, qint64 delaySeconds);
    void doPinKey_TDES(Vpos& pos, const QByteArray& data, qint64 delaySeconds);
    // `data` is hex text; `otype` is not sent. Malformed hex: error 7.
    void ufDoCbcMac(Vpos& pos, qint64 keyLen, qint64 atype, qint64 otype, const QString& data,
                    qint64 delaySeconds);

    void doUpdateFirmware_tmk_zz(Vpos& pos, const QByteArray& data, qint64 delaySeconds);
    void doUpdateFirmware_tsk_zz(Vpos& pos, const QByteArray& workKey, const QByteArray& transKey,
                                 qint64 delaySeconds);
    void doSetMasterKey(Vpos& pos, const QByteArray& data, qint64 delaySeconds);
    void doUpdateMasterKey_zorv(Vpos& pos, qint64 step, const QByteArray& data,
                                qint64 delaySeconds);
    void doUpdateMasterKey_by_random(Vpos& pos, qint64 step, const QByteArray& data,
                                     qint64 delaySeconds);
    void downloadRsaPublicKey(Vpos& pos, const QByteArray& data, qint64 delaySeconds);

    void doUpdateFrimware(Vpos& pos, const QByteArray& image);
    bool doSendPublicPacket(Vpos& pos, const QByteArray& packet);
    // True when the reply passed the reply check.
    bool doUnPublicPacket(Vpos& pos, const QString& hex, qint64 delaySeconds);

    // Bytes of one CBC-MAC part.
    static constexpr int CbcMacPartBytes = 320;
    // Bytes of one image part, and the multiples a whole image and a public
    // packet must be.
    static constexpr int ImagePartBytes = 128;
    static constexpr int FirmwareMultiple = 256;
    static constexpr int PublicPacketMultiple = 128;

    // The dictionaries of the replies, for a reply whose result is 0. None
    // when a length in the reply runs past its data.
    static std::optional<TextDictionary> parseMasterKeyStep(const CommandUplink& reply,
                                                            qint64 step);
    static TextDictionary parseRandomStep(const CommandUplink& reply, qint64 step);
    static std::optional<TextDictionary> parseRsaPublicKey(const CommandUplink& reply);

private:
    Reply exchange(Vpos& pos, quint8 code, quint8 subCode, qint64 seconds, const QByteArray& data);
    // Sends the image in parts; false when a part was refused.
    bool sendParts(Vpos& pos, const QByteArray& image);
    // The reader's finish and unpack results as the listener knows them.
    void reportTransferResult(quint8 result);
    void macExchange(Vpos& pos, quint8 subCode, const QByteArray& data, qint64 delaySeconds,
                     bool pinKey);

    IPosFacade* esc;
};

} // namespace zorv::ipos
