/*
 * Translates messages from the card reader into the callbacks of an application update. start()
 * registers three handlers with the reader controller; incoming messages then reach receiveData,
 * which selects a callback by message kind. Callbacks left empty are skipped. They should be set
 * before start(), since registering can already connect a reader.
 */
#include "update/PcMP200AppBTUpdate.h"

#include "reader/mp200/PcCardReaderMP200Controller.h"

namespace zorv {

QString PcMP200AppBTUpdate::rawValue(Status status) {
    return status == Status::FileList ? QStringLiteral("FileList") : QStringLiteral("UpdateFile");
}

std::optional<PcMP200AppBTUpdate::Status> PcMP200AppBTUpdate::statusFrom(const QString& raw) {
    // The match is exact and case-sensitive; other text gives no status.
    if (raw == QLatin1String("FileList"))
        return Status::FileList;
    if (raw == QLatin1String("UpdateFile"))
        return Status::UpdateFile;
    return std::nullopt;
}

void PcMP200AppBTUpdate::start() {
    // The object must already be owned by a shared_ptr, otherwise shared_from_this throws.
    auto self = shared_from_this();
    std::weak_ptr<PcMP200AppBTUpdate> weak = self;
    // Copied now, so assigning disconnectCardReader later does not affect this registration. The
    // connect callback, in contrast, is looked up on the router when the event arrives.
    auto disconnected = disconnectCardReader;
    // The connect handler owns the router and keeps it alive for as long as the handler is held.
    // The message handler holds a weak reference and drops messages once the router is gone, as it
    // does null ones.
    PcCardReaderMP200Controller::instance().start([self] { self->notifyCardReaderConnected(); },
                                                  [disconnected] {
                                                      if (disconnected)
                                                          disconnected();
                                                  },
                                                  [weak](const PcBlueToothDataPtr& message) {
                                                      if (auto router = weak.lock();
                                                          router && message)
                                                          router->receiveData(*message);
                                                  });
}

void PcMP200AppBTUpdate::receiveData(const PcBlueToothData& m) const {
    using K = PcBlueToothData::BTConnectionKind;
    const auto kind = m.kind();
    if (!kind)
        return;
    auto call = [](const Plain& f) {
        if (f)
            f();
    };
    switch (*kind) {
    case K::Error:
        // Codes absent from the message are passed on as empty strings, so the callback always
        // receives two values.
        if (appUpdateFailed)
            appUpdateFailed(m.errorCode.value_or(QString()),
                            m.errorTriggerCode.value_or(QString()));
        return;
    case K::TransactionCancel:
        if (transactionCancel)
            transactionCancel(m.cancelCode.value_or(QString()));
        return;
    case K::AppBTUpdateInitComplete:
        call(initComplete);
        return;
    case K::ReceivedFile: {
        // A missing status becomes empty text, which matches neither name, so the message is
        // ignored.
        const auto status = statusFrom(m.status.value_or(QString()));
        if (status == Status::FileList)
            call(receivedFileList);
        else if (status == Status::UpdateFile)
            call(receivedFile);
        return;
    }
    case K::AppBTUpdateEnd:
        call(appUpdateSuccess);
        return;
    case K::MP200Data:
        call(receivedMP200Data);
        return;
    default:
        return;
    }
}

} // namespace zorv
