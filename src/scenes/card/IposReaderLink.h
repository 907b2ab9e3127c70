#pragma once

#include "reader/ipos-adapter/iPosReaderDelegate.h"

#include <QString>
#include <functional>
#include <memory>

namespace zorv {

class PcCardReaderiPosController;
namespace ipos {
class PcIposCardInfo;
}

// What the card scenes ask of the iPos reader adapter, in one place, so that
// a test can put a scripted reader in front of an adapter of its own. The
// link forwards every call to its adapter (the shared one unless given).
class IposReaderLink {
public:
    using Completion = std::function<void()>;

    // The link the scenes use: the shared adapter's unless a test set one.
    static IposReaderLink& current();
    // Null: back to the shared adapter.
    static void setCurrent(std::shared_ptr<IposReaderLink> link);

    // None: the shared adapter, taken at the first call.
    explicit IposReaderLink(std::shared_ptr<PcCardReaderiPosController> adapter = nullptr);
    virtual ~IposReaderLink();
    IposReaderLink(const IposReaderLink&) = delete;
    IposReaderLink& operator=(const IposReaderLink&) = delete;

    virtual void setDelegate(std::weak_ptr<iPosReaderDelegate> delegate);
    // The adapter reports to nobody, if it reported to `delegate`; another
    // scene's delegate stays.
    virtual void releaseDelegate(const iPosReaderDelegate* delegate);
    virtual const ipos::PcIposCardInfo& cardData();
    virtual void setNeedSignature(bool need);
    virtual void requestMicrophonePermission(Completion granted, Completion denied);
    virtual bool isPosExist();
    virtual bool isIdle();
    virtual void resetPos(Completion completion);
    virtual void startTrade();
    virtual void useOnlySwipeCard();
    virtual void sendOnlineProcessResult(const QString& tlv);
    virtual void selectEmvApp(qint64 index);
    virtual void cancelSelectEmvApp();
    virtual void stopTrade();

protected:
    PcCardReaderiPosController& adapter();

private:
    std::shared_ptr<PcCardReaderiPosController> adapter_;
};

} // namespace zorv
