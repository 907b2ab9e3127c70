#include "reader/ipos-device/AudioFrameCollector.h"

#include "reader/ipos-device/Packet.h"

namespace zorv::ipos {

namespace {
// Start byte and the two bytes of the length that follows it.
constexpr qsizetype LengthEnd = 3;
// The length counts every byte after itself but the check byte.
constexpr qsizetype LengthOverhead = 4;
} // namespace

AudioFrameCollector::Step AudioFrameCollector::take(quint8 byte) {
    if (failure_)
        return Step::Failed;
    if (expected_ && length_ == expected_)
        return Step::Whole;
    if (length_ == 0 && byte != quint8(Packet::StartByte))
        return Step::Collecting;
    if (length_ == qsizetype(bytes_.size())) {
        failure_ = "1024 bytes without a whole frame";
        return Step::Failed;
    }
    bytes_[std::size_t(length_++)] = byte;
    if (length_ == LengthEnd) {
        expected_ = (qsizetype(bytes_[1]) << 8 | bytes_[2]) + LengthOverhead;
        if (expected_ > qsizetype(bytes_.size())) {
            failure_ = "declared frame over 1024 bytes";
            return Step::Failed;
        }
    }
    return expected_ && length_ == expected_ ? Step::Whole : Step::Collecting;
}

QByteArray AudioFrameCollector::frame() const {
    return QByteArray(reinterpret_cast<const char*>(bytes_.data()), length_);
}

void AudioFrameCollector::reset() {
    bytes_.fill(0);
    length_ = 0;
    expected_ = 0;
    failure_ = nullptr;
}

} // namespace zorv::ipos
