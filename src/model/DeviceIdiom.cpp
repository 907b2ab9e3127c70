/*
 * Answers isPad() from the function given to setPadIdiomSource while one is set, else from a
 * user-defaults setting that is read again on each call.
 */
#include "model/DeviceIdiom.h"

#include "platform/foundation/UserDefaults.h"

namespace zorv {

namespace {
std::function<bool()>& idiomSource() {
    static std::function<bool()> source;
    return source;
}
} // namespace

bool isPad() {
    if (const auto& source = idiomSource())
        return source();
    const QString setting = UserDefaults::standard().string(QStringLiteral("ZorvDeviceIdiom"));
    return setting.compare(QStringLiteral("pad"), Qt::CaseInsensitive) == 0;
}

void setPadIdiomSource(std::function<bool()> source) {
    idiomSource() = std::move(source);
}

} // namespace zorv
