/*
 * Gives the card scenes one replaceable access point to the iPos reader adapter. A scene calls
 * `current()` and then a method of the link, which passes the call on to the adapter the link was
 * built with, or else to the shared one. The link in use is process-wide state, created on demand.
 */
#include "scenes/card/IposReaderLink.h"

#include "reader/ipos-adapter/PcCardReaderiPosController.h"

namespace zorv {

namespace {
// Returned by reference so that `current` and `setCurrent` write to the same stored pointer. Being
// local to the function, it is constructed at the first call, whatever the order of static
// initialisation.
std::shared_ptr<IposReaderLink>& installed() {
    static std::shared_ptr<IposReaderLink> link;
    return link;
}
} // namespace

IposReaderLink& IposReaderLink::current() {
    std::shared_ptr<IposReaderLink>& link = installed();
    if (!link)
        link = std::make_shared<IposReaderLink>();
    return *link;
}

// Replacing the link can destroy the old one, so a reference obtained from `current` must not be
// kept across this call.
void IposReaderLink::setCurrent(std::shared_ptr<IposReaderLink> link) {
    installed() = std::move(link);
}

IposReaderLink::IposReaderLink(std::shared_ptr<PcCardReaderiPosController> adapter)
    : adapter_(std::move(adapter)) {}

IposReaderLink::~IposReaderLink() = default;

PcCardReaderiPosController& IposReaderLink::adapter() {
    return adapter_ ? *adapter_ : PcCardReaderiPosController::instance();
}

void IposReaderLink::setDelegate(std::weak_ptr<iPosReaderDelegate> delegate) {
    adapter().setDelegate(std::move(delegate));
}

void IposReaderLink::releaseDelegate(const iPosReaderDelegate* delegate) {
    // A scene may leave after its successor has registered; without this comparison it would cut
    // off the successor's reports.
    if (adapter().delegate().get() == delegate)
        adapter().setDelegate({});
}

const ipos::PcIposCardInfo& IposReaderLink::cardData() {
    return adapter().cardData();
}

void IposReaderLink::setNeedSignature(bool need) {
    adapter().setNeedSignature(need);
}

void IposReaderLink::requestMicrophonePermission(Completion granted, Completion denied) {
    adapter().requestMicrophonePermission(std::move(granted), std::move(denied));
}

bool IposReaderLink::isPosExist() {
    return adapter().isPosExist();
}

bool IposReaderLink::isIdle() {
    return adapter().isIdle();
}

void IposReaderLink::resetPos(Completion completion) {
    adapter().resetPos(std::move(completion));
}

void IposReaderLink::startTrade() {
    adapter().startTrade();
}

void IposReaderLink::useOnlySwipeCard() {
    adapter().useOnlySwipeCard();
}

void IposReaderLink::sendOnlineProcessResult(const QString& tlv) {
    adapter().sendOnlineProcessResult(tlv);
}

void IposReaderLink::selectEmvApp(qint64 index) {
    adapter().selectEmvApp(index);
}

void IposReaderLink::cancelSelectEmvApp() {
    adapter().cancelSelectEmvApp();
}

void IposReaderLink::stopTrade() {
    adapter().stopTrade();
}

} // namespace zorv
