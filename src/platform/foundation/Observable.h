/*
 * Holds a value that calls its observers on each write, and the handle that ends an observer's
 * subscription. subscribe() stores the observer in a shared State and returns a Subscription whose
 * cancel function refers to that State weakly. set() stores the new value, then calls the
 * observers in the order they subscribed. Nothing here locks, so use from several threads needs
 * outside synchronisation.
 */
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace zorv {

// Ends a subscription when destroyed (or on reset). Safe to end during a
// notification, and safe to outlive the observable.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    ~Subscription() { reset(); }
    // exchange() leaves the source definitely empty, which a plain move of std::function does not
    // promise; otherwise both objects might cancel.
    Subscription(Subscription&& o) noexcept : cancel_(std::exchange(o.cancel_, nullptr)) {}
    Subscription& operator=(Subscription&& o) noexcept {
        if (this != &o) {
            reset();
            cancel_ = std::exchange(o.cancel_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    void reset() {
        // Emptied before the call, so a repeated or nested reset() does not cancel twice.
        if (auto c = std::exchange(cancel_, nullptr))
            c();
    }
    bool active() const { return static_cast<bool>(cancel_); }

private:
    std::function<void()> cancel_;
};

// A field whose every write is announced synchronously to its observers, an
// unchanged value included, the way key-value observation announces it.
// Observers added during a notification hear from the next write on.
template <typename T> class Observable {
public:
    using Observer = std::function<void(const T& newValue, const T& oldValue)>;

    Observable() : state_(std::make_shared<State>()) {}
    explicit Observable(T initial) : value_(std::move(initial)), state_(std::make_shared<State>()) {}
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    const T& get() const { return value_; }
    operator const T&() const { return value_; }

    void set(T value) {
        // The value is replaced before anyone is told, so get() inside an observer returns the new
        // one. Observers receive value_ by reference: if A answers set(2) on a value of 1 by
        // calling set(3), B hears (3, 2) first and then (3, 1).
        T old = std::exchange(value_, std::move(value));
        // A snapshot, since observers may subscribe or cancel while it is walked; a cancelled one
        // is found empty and skipped.
        std::vector<std::shared_ptr<Observer>> targets;
        for (const auto& e : state_->entries)
            targets.push_back(e.second);
        for (const auto& o : targets)
            if (*o)
                (*o)(value_, old);
    }
    Observable& operator=(T value) {
        set(std::move(value));
        return *this;
    }

    // The result must be kept: a discarded Subscription is destroyed at once and ends the
    // subscription with it.
    [[nodiscard]] Subscription subscribe(Observer observer) {
        const unsigned long id = state_->next++;
        state_->entries.emplace_back(id, std::make_shared<Observer>(std::move(observer)));
        // Weak, so a Subscription does not keep the state alive, and cancelling after the
        // Observable is gone does nothing.
        std::weak_ptr<State> weak = state_;
        return Subscription([weak, id] {
            if (auto s = weak.lock()) {
                for (auto it = s->entries.begin(); it != s->entries.end(); ++it) {
                    if (it->first == id) {
                        *it->second = nullptr;
                        s->entries.erase(it);
                        return;
                    }
                }
            }
        });
    }

    std::size_t observerCount() const { return state_->entries.size(); }

private:
    struct State {
        std::vector<std::pair<unsigned long, std::shared_ptr<Observer>>> entries;
        unsigned long next = 1;
    };
    T value_{};
    std::shared_ptr<State> state_;
};

} // namespace zorv
