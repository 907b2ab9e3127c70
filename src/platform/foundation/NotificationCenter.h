#pragma once

#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <vector>

namespace zorv {

// Named notifications delivered synchronously on the posting thread, in the
// order observers were added. An observer may be removed (its own or another)
// during a delivery; a removed observer is never called again.
class NotificationCenter {
public:
    using Handler = std::function<void(const QString& name, const QVariantMap& userInfo)>;
    using Token = quint64;

    static NotificationCenter& defaultCenter();

    Token addObserver(const QString& name, Handler handler);
    void removeObserver(Token token);
    void post(const QString& name, const QVariantMap& userInfo = {});

private:
    struct Entry {
        Token token;
        QString name;
        std::shared_ptr<Handler> handler;
    };
    std::vector<Entry> entries_;
    Token next_ = 1;
};

// Removes its observer when destroyed.
class NotificationObserver {
public:
    NotificationObserver() = default;
    NotificationObserver(const QString& name, NotificationCenter::Handler handler,
                         NotificationCenter& center = NotificationCenter::defaultCenter());
    ~NotificationObserver() { reset(); }
    NotificationObserver(NotificationObserver&& o) noexcept { *this = std::move(o); }
    NotificationObserver& operator=(NotificationObserver&& o) noexcept;
    NotificationObserver(const NotificationObserver&) = delete;
    NotificationObserver& operator=(const NotificationObserver&) = delete;
    void reset();

private:
    NotificationCenter* center_ = nullptr;
    NotificationCenter::Token token_ = 0;
};

} // namespace zorv
