#pragma once

namespace zorv {

// One level of the application's input suspension, held at most once and
// released at most once however many paths try: a release without a hold,
// or a second one, changes nothing. Released when destroyed.
class InputSuspension {
public:
    InputSuspension() = default;
    ~InputSuspension() { release(); }
    InputSuspension(const InputSuspension&) = delete;
    InputSuspension& operator=(const InputSuspension&) = delete;

    void hold();
    void release();
    bool held() const { return held_; }

private:
    bool held_ = false;
};

} // namespace zorv
