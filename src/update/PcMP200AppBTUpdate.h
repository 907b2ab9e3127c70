#pragma once

#include "reader/mp200/PcBlueToothData.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace zorv {

// Routes the reader's messages during an application update to the update's
// callbacks; holds no state of its own.
class PcMP200AppBTUpdate : public std::enable_shared_from_this<PcMP200AppBTUpdate> {
public:
    enum class Status { FileList, UpdateFile };
    static QString rawValue(Status status);
    static std::optional<Status> statusFrom(const QString& raw);

    using Plain = std::function<void()>;
    Plain initComplete;
    Plain receivedFileList;
    Plain receivedFile;
    Plain appUpdateSuccess;
    std::function<void(const QString& errorCode, const QString& triggerCode)> appUpdateFailed;
    std::function<void(const QString& cancelCode)> transactionCancel;
    Plain receivedMP200Data;
    Plain connectCardReader;
    Plain disconnectCardReader;

    // Registers the router with the reader controller, which also connects
    // an attached reader.
    void start();
    void receiveData(const PcBlueToothData& message) const;
    void notifyCardReaderConnected() const {
        if (connectCardReader)
            connectCardReader();
    }
    void notifyCardReaderDisconnected() const {
        if (disconnectCardReader)
            disconnectCardReader();
    }
};

} // namespace zorv
