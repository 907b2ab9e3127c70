#pragma once

#include <QString>

namespace zorv {

// What a person's hand that ends the payment ends it with: a control (Cancel,
// Stop), an alert's or a notice's button. It runs once the payment's money
// lets it (see PsPaymentSceneBase::personEndsPayment): cancelled, or a
// failure with its code, on the failure scene or answered at once.
struct PersonEnding {
    enum class Way {
        Cancelled,    // "cancel"
        FailureScene, // the failure scene, with the code and message
        FailsAtOnce,  // the failure answers at once, with the code
    };
    Way way = Way::Cancelled;
    const char* code = nullptr;
    const char* messageKey = nullptr; // none: the session's message stays

    static PersonEnding cancelled() { return {}; }
    // Stop while the cardholder acts on the reader.
    static PersonEnding stopped() { return {Way::FailureScene, "9001", "TransactionCanceled"}; }
    // OK on the notice that the reader's application cannot take this
    // payment (too old, or not known).
    static PersonEnding readerTooOld() { return {Way::FailureScene, "1008", "Dialog_004_1"}; }
    // OK on the alert that the microphone, the jack reader's link, is refused.
    static PersonEnding microphoneRefused() { return {Way::FailsAtOnce, "3003"}; }
    // OK on the alert that the camera is refused.
    static PersonEnding cameraRefused() { return {Way::FailsAtOnce, "3004"}; }

    bool cancels() const { return way == Way::Cancelled; }
    // The failure's message; empty with none.
    QString message() const;
    // The failure's code and message go into the session.
    void storeFailure() const;
    // The failure is the payment's answer now.
    void failAtOnce() const;
    const char* name() const;
};

} // namespace zorv
