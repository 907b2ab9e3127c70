/*
 * Keeps one process-wide callback and runs it on each version query, so no version is cached here.
 */
#include "gateway/ReaderVersionSource.h"

namespace zorv {

namespace {
std::function<QString()>& versionProvider() {
    // Created on first use, so a provider can be installed even during static initialisation.
    static std::function<QString()> p;
    return p;
}
} // namespace

void ReaderVersionSource::setMp200AppVersionProvider(std::function<QString()> p) {
    versionProvider() = std::move(p);
}

QString ReaderVersionSource::mp200AppVersion() {
    return versionProvider() ? versionProvider()() : unknownVersion;
}

} // namespace zorv
