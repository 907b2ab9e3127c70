#pragma once

#include <QString>

namespace zorv {

struct ICommonEntity;

// How an MP200 transaction reports to the scene that started it.
class ITransactionController {
public:
    virtual ~ITransactionController() = default;
    virtual void showErrorMessage(const QString& text) = 0;
    // The failed request's reply, or null when no answer came.
    virtual void requestFailed(const ICommonEntity* reply) = 0;
    virtual void readerConnected(bool isPractice) = 0;
    virtual void readerInfoReceived(bool isPractice) = 0;
};

} // namespace zorv
