/*
 * Delivers named notifications by direct calls to the registered handlers. Entries share ownership
 * of their handlers with any delivery under way, which lets removal clear a handler that post()
 * has already collected. NotificationObserver ties one registration to an object's lifetime.
 */
#include "platform/foundation/NotificationCenter.h"

namespace zorv {

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const QString& name, Handler handler) {
    // Tokens start at 1, so the 0 of an empty NotificationObserver matches no entry.
    const Token t = next_++;
    entries_.push_back({t, name, std::make_shared<Handler>(std::move(handler))});
    return t;
}

void NotificationCenter::removeObserver(Token token) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->token == token) {
            *it->handler = nullptr; // a delivery in progress skips it
            entries_.erase(it);
            return;
        }
    }
}

void NotificationCenter::post(const QString& name, const QVariantMap& userInfo) {
    // Collected before any handler runs, because handlers may change entries_ and invalidate its
    // iterators. An observer added meanwhile hears only later posts.
    std::vector<std::shared_ptr<Handler>> targets;
    for (const Entry& e : entries_)
        if (e.name == name)
            targets.push_back(e.handler);
    for (const auto& h : targets)
        if (*h)
            (*h)(name, userInfo);
}

NotificationObserver::NotificationObserver(const QString& name,
                                           NotificationCenter::Handler handler,
                                           NotificationCenter& center)
    : center_(&center), token_(center.addObserver(name, std::move(handler))) {}

NotificationObserver& NotificationObserver::operator=(NotificationObserver&& o) noexcept {
    if (this != &o) {
        // Drops the registration held so far before taking over the other one. The source is then
        // emptied, so its destructor does not remove the observer that has moved here.
        reset();
        center_ = o.center_;
        token_ = o.token_;
        o.center_ = nullptr;
        o.token_ = 0;
    }
    return *this;
}

void NotificationObserver::reset() {
    if (center_)
        center_->removeObserver(token_);
    center_ = nullptr;
    token_ = 0;
}

} // namespace zorv
