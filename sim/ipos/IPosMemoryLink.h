#pragma once

#include "reader/ipos-device/VPosMemory.h"
#include "sim/ipos/IPosSimLink.h"

namespace zorv::sim {

// The simulated reader's end of an in-memory transport. A test that lends the
// transport to another peer for a while gives it back by attaching this link.
class IPosMemoryLink : public IPosSimLink, public ipos::VPosMemoryPeer {
public:
    explicit IPosMemoryLink(ipos::VPosMemory& transport) : transport_(transport) {}
    ~IPosMemoryLink() override { detachReader(); }

    void attachReader(Sink fromPhone) override;
    void detachReader() override;
    void toPhone(const QByteArray& bytes) override { transport_.deliver(bytes); }

    void onPhoneBytes(const QByteArray& bytes) override;

private:
    ipos::VPosMemory& transport_;
    Sink fromPhone_;
};

} // namespace zorv::sim
