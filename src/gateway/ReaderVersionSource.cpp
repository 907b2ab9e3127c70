#include "gateway/ReaderVersionSource.h"

namespace zorv {

namespace {
std::function<QString()>& provider() {
    static std::function<QString()> p;
    return p;
}
} // namespace

void ReaderVersionSource::setMp200AppVersionProvider(std::function<QString()> p) {
    provider() = std::move(p);
}

QString ReaderVersionSource::mp200AppVersion() {
    return provider() ? provider()() : unknownVersion;
}

} // namespace zorv
