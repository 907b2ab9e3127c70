/*
 * Writes and reads blocks of custom data on the reader: the EMV app and CAPK configs and a user
 * data area. The request methods check any arguments, store them in the service's fields and call
 * onDoTrade with a number for the operation. The methods that do the transfer take their arguments
 * from those same fields and hand them to scp_, so the setters must run before onDoTrade.
 */
#include "reader/ipos/KeyPayload.h"
#include "reader/ipos/MPOSService.h"

namespace zorv::ipos {

namespace {
bool isBlockData(const QString& hex) {
    return !hex.isEmpty() && KeyPayload::isHex(hex);
}
} // namespace

void MPOSService::updateEmvConfig(const QString& emvApp, const QString& emvCapk) {
    if (!isBlockData(emvApp) || !isBlockData(emvCapk)) {
        onError(ErrorPrefix::InputInvalidFormat);
        return;
    }
    setEmvAppConfigString(emvApp);
    setEmvCapkConfigString(emvCapk);
    onDoTrade(15);
}

void MPOSService::readEmvAppConfig() {
    onDoTrade(16);
}

void MPOSService::readEmvCapkConfig() {
    onDoTrade(17);
}

void MPOSService::saveUserData(qint64 offset, const QString& userData) {
    if (!isDisconnected())
        return;
    if (!isBlockData(userData) || offset < 0) {
        onError(ErrorPrefix::InputInvalidFormat);
        return;
    }
    setCustomParamStrOffset(offset);
    setCustomParamStr(userData);
    onDoTrade(21);
}

void MPOSService::readUserData(qint64 offset, qint64 userDataSize) {
    if (!isDisconnected())
        return;
    // Zero passes as a size, and so does exactly MaxReadBytes; one more is refused before any
    // field changes.
    if (offset < 0 || userDataSize < 0 || userDataSize > SaveCustomParam::MaxReadBytes) {
        onError(ErrorPrefix::InputInvalidFormat);
        return;
    }
    setCustomParamStrOffset(offset);
    setCustomParamStringSize(userDataSize);
    onDoTrade(22);
}

void MPOSService::doUpdateEmvConfig() {
    Vpos* p = pos();
    if (!p)
        return;
    setCustomParamStrOffset(0);
    // The && stops at the first failure, so a failed app block means the CAPK block is not sent. A
    // single result covers both, and false can therefore also mean that the app block was already
    // updated.
    const bool ok =
        scp_.doUpdateCustomParam(*p, SaveCustomParam::EmvApp, 0, emvAppConfigString()) &&
        scp_.doUpdateCustomParam(*p, SaveCustomParam::EmvCapk, 0, emvCapkConfigString());
    onReturnCustomConfigResult(ok, QString());
}

void MPOSService::readBlock(qint64 type, qint64 offset, qint64 size) {
    Vpos* p = pos();
    // Reports only a read that fails to start; when doReadCustomParam returns true, nothing is
    // reported from here.
    if (p && !scp_.doReadCustomParam(*p, type, offset, size))
        onReturnCustomConfigResult(false, QString());
}

void MPOSService::doReadEmvAppConfig() {
    setCustomParamStrOffset(0);
    readBlock(SaveCustomParam::EmvApp, 0, 0);
}

void MPOSService::doReadEmvCapkConfig() {
    setCustomParamStrOffset(0);
    readBlock(SaveCustomParam::EmvCapk, 0, 0);
}

void MPOSService::doSaveUserData() {
    if (Vpos* p = pos()) {
        const bool ok = scp_.doUpdateCustomParam(*p, SaveCustomParam::UserData,
                                                 customParamStrOffset(), customParamStr());
        onReturnCustomConfigResult(ok, QString());
    }
}

void MPOSService::doReadUserData() {
    readBlock(SaveCustomParam::UserData, customParamStrOffset(), customParamStringSize());
}

} // namespace zorv::ipos
