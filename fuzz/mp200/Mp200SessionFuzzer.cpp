// Reader bytes through the accessory session, as the reader link reads them:
// the in-memory wire delivers them in pieces of the size the input chooses and
// each announcement is answered with reads of the sizes the input chooses.
// Every byte comes out once and in order; a read of more than is buffered
// takes nothing; no announcement follows a piece larger than the read size.
#include "platform/accessory/AccessoryManager.h"
#include "platform/accessory/MemoryLink.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "reader/mp200/PcEADSessionController.h"

#include <QCoreApplication>
#include <cstdlib>

using namespace zorv;

namespace {
const QString kLinkName = QStringLiteral("fuzz-mp200-session");
const QString kProtocol = QStringLiteral("com.zorv.mp200");
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    Log::setSink([](LogArea, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const int chunk = data[0];          // 0: as written
    const quint8 readPattern = data[1]; // read sizes, cycled
    const QByteArray bytes(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));

    const std::shared_ptr<MemoryLink> link = MemoryLink::named(kLinkName);
    link->setDeliveryChunk(chunk);
    AccessoryEndpoint endpoint;
    endpoint.kind = AccessoryEndpoint::Kind::Memory;
    endpoint.address = kLinkName;
    endpoint.protocolStrings = {kProtocol};
    const AccessoryPtr accessory = AccessoryManager::shared().attach(endpoint);

    PcEADSessionController session;
    session.setupController(accessory, kProtocol);
    if (!session.openSession())
        std::abort(); // the harness itself failed

    QByteArray out;
    qsizetype lastAvailable = 0;
    int turn = 0;
    const NotificationObserver observer(
        EADSessionDataReceived, [&](const QString&, const QVariantMap& info) {
            if (info.value(EADSessionSenderKey).value<PcEADSessionController*>() != &session)
                std::abort();
            const qsizetype available = session.readBytesAvailable();
            if (available - lastAvailable > PcEADSessionController::kReadPiece ||
                available <= lastAvailable)
                std::abort(); // a piece larger than a read, or an empty one
            const qsizetype want = 1 + ((readPattern >> (turn++ % 8)) & 0x1F);
            if (const auto taken = session.readData(want)) {
                if (taken->size() != want)
                    std::abort();
                out += *taken;
            } else if (session.readBytesAvailable() != available || want <= available) {
                std::abort(); // a refused read took bytes, or a possible one was refused
            }
            lastAvailable = session.readBytesAvailable();
        });

    link->deviceWrite(bytes);
    for (int i = 0;
         i < 4 * int(bytes.size()) + 8 && out.size() + session.readBytesAvailable() < bytes.size();
         ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (session.readData(session.readBytesAvailable() + 1))
        std::abort();
    if (const auto rest = session.readData(session.readBytesAvailable()))
        out += *rest;
    if (out != bytes)
        std::abort(); // lost, doubled or reordered bytes

    session.closeSession();
    AccessoryManager::shared().detach(accessory);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return 0;
}
