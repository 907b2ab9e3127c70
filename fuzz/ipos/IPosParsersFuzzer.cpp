// Feeds arbitrary bytes to every parser of what an iPos reader returns: the
// trade reply layouts, the PIN reply, the EMV result and application list,
// the chip-data layouts (as the hex text the application hands back), the
// TLV reader and the replies of the card services and on-reader entry. None may read outside its
// input or fail; a hex field a chip parser keeps as it stands must come from the text itself.
#include "platform/foundation/Log.h"
#include "reader/ipos-device/DoEmvApp.h"
#include "reader/ipos-device/DoTrade.h"
#include "reader/ipos-device/IccApdu.h"
#include "reader/ipos-device/Packet.h"
#include "reader/ipos-device/UtilPrefix.h"
#include "reader/ipos/PcIposCardInfo.h"
#include "reader/ipos/PcIposTlvTool.h"
#include "reader/ipos/ServiceReplies.h"

#include <cstdlib>

using namespace zorv;
using namespace zorv::ipos;

namespace {
CommandUplink replyOf(const QByteArray& data) {
    Packet p = Packet::withLength(int(data.size()));
    p.setCmdID(CmdId::Final);
    p.setDataField(data);
    p.buildCRC();
    return CommandUplink(std::make_shared<const Packet>(std::move(p)));
}

void checkKeptAsTheyStand(const QString& text, const QMap<QString, QString>& d) {
    static const QStringList converted = {"maskedPAN",    "formatID",     "track1Length",
                                          "track2Length", "track3Length", "encTracks"};
    for (auto it = d.begin(); it != d.end(); ++it)
        if (!converted.contains(it.key()) && !text.contains(it.value()))
            std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Log::setSink([](LogArea, const QString&) {});
    Packet::setDesKey(QByteArray::fromHex("0123456789ABCDEF"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 70000)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    const CommandUplink reply = replyOf(bytes);
    (void)DoTrade::parseStandard(reply);
    (void)DoTrade::parseMacProtected(reply);
    (void)DoTrade::parseCompact(reply);
    (void)DoTrade::parsePin(reply);
    (void)DoEmvApp::applicationList(reply);
    (void)DoEmvApp::parseEmvResult(bytes);

    // What a reader of length-prefixed fields returns comes from the input.
    const CardPowerReply power = CardPowerReply::read(reply);
    if (power.ok &&
        (power.ksn.size() != 20 || !UtilPrefix::byteArray2Hex(bytes).contains(power.atr)))
        std::abort();
    (void)ApduReply::read(reply);
    if (const auto pin = ServiceReplies::pinEntry(bytes); pin && pin->size() != 3)
        std::abort();
    if (const auto tracks = ServiceReplies::magneticTracks(bytes)) {
        qsizetype total = 0;
        for (const QString& track : *tracks)
            total += track.size();
        if (total > bytes.size() * 4)
            std::abort();
    }
    if (const auto card = ServiceReplies::cpuCard(bytes); card && card->size() != 7)
        std::abort();
    (void)ServiceReplies::gasInitialisation(bytes);
    (void)ServiceReplies::amountConfirmed(bytes);

    const QString hex = UtilPrefix::byteArray2Hex(bytes);
    for (const auto& parse : {&UtilPrefix::anlysData, &UtilPrefix::anlysData_lp,
                              &UtilPrefix::anlysData_hh, &UtilPrefix::anlysDataCombined})
        checkKeptAsTheyStand(hex, parse(hex));
    // The same parsers on text that is not all hex digits.
    const QString latin = QString::fromLatin1(bytes);
    for (const auto& parse : {&UtilPrefix::anlysData, &UtilPrefix::anlysData_lp,
                              &UtilPrefix::anlysData_hh, &UtilPrefix::anlysDataCombined})
        checkKeptAsTheyStand(latin, parse(latin));

    const QMap<QString, QString> tlv = PcIposTlvTool::parse(hex);
    for (auto it = tlv.begin(); it != tlv.end(); ++it)
        if (!hex.contains(it.key()) || !hex.contains(it.value()))
            std::abort();
    (void)PcIposTlvTool::parse(latin);
    PcIposCardInfo info;
    info.setTlv(latin);
    return 0;
}
