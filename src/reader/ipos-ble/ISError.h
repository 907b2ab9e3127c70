#pragma once

#include <QString>

namespace zorv::ipos {

// An error of a module operation: the message is its domain and its
// description, the code is negative.
struct ISError {
    QString domain;
    qint64 code = 0;
    QString errorDescription;

    static ISError make(const QString& message, qint64 code) { return {message, code, message}; }
    static ISError make(const QString& domain, qint64 code, const QString& description) {
        return {domain, code, description};
    }
    QString localizedDescription() const { return errorDescription; }
    bool operator==(const ISError&) const = default;
};

} // namespace zorv::ipos
