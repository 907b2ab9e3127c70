#include "reader/ipos/PcIposCardInfo.h"

#include "reader/ipos/PcIposTlvTool.h"

namespace zorv::ipos {

namespace {
void wipe(QString& text) {
    text.fill(QLatin1Char('\0'));
    text.clear();
}
} // namespace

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
    wipe(cardReaderId);
    wipe(jpo);
    wipe(ksn);
    wipe(encrypedData);
    wipe(tlv_);
}

} // namespace zorv::ipos
