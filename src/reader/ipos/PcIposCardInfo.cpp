/*
 * Stores a trade's chip data, lifts two fields out of it and wipes them on request. A tag absent
 * from new data leaves the earlier field standing, so clear() is what separates one card from the
 * next.
 */
#include "reader/ipos/PcIposCardInfo.h"

#include "reader/ipos-device/SecretWipe.h"
#include "reader/ipos/PcIposTlvTool.h"

namespace zorv::ipos {

void PcIposCardInfo::setTlv(const QString& tlv) {
    tlv_ = tlv;
    const QMap<QString, QString> tags = PcIposTlvTool::parse(tlv);
    const auto c0 = tags.constFind(rawValue(TLVtags::TagC0));
    if (c0 != tags.constEnd())
        ksn = *c0;
    const auto c2 = tags.constFind(rawValue(TLVtags::TagC2));
    if (c2 != tags.constEnd())
        encrypedData = *c2;
}

void PcIposCardInfo::clear() {
    wipeSecret(cardReaderId);
    wipeSecret(jpo);
    wipeSecret(ksn);
    wipeSecret(encrypedData);
    wipeSecret(tlv_);
}

} // namespace zorv::ipos
