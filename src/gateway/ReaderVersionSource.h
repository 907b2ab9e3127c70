#pragma once

#include <QString>
#include <functional>

namespace zorv {

// The MP200 reader application's version as the reader reported it, sent in
// the "X-KDReader-Version" header. The reader link sits above the gateway and
// installs the provider; until then, and whenever no reader has reported,
// the version is "----".
class ReaderVersionSource {
public:
    static inline const QString unknownVersion = QStringLiteral("----");

    static void setMp200AppVersionProvider(std::function<QString()> provider);
    static QString mp200AppVersion();
};

} // namespace zorv
