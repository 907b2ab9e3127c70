#pragma once

#include <QString>

namespace zorv {

class PcMP200Data;

// Features the reader's application version must reach.
class PcMP200Version {
public:
    PcMP200Version() = delete;
    static inline const QString MP200_APP_VERSION_NO_DATA = QStringLiteral("----");

    // False while no version is known; otherwise the version, a signed decimal
    // whole number and nothing else, compared with `threshold`. A version that
    // is no such number passes no gate.
    static bool isVersionAtLeast(int threshold, const PcMP200Data& data);
    static bool isCorrespondedUnionPay(const PcMP200Data& data) {
        return isVersionAtLeast(5, data);
    }
    static bool isCorrespondedAnaMileageAccrual(const PcMP200Data& data) {
        return isVersionAtLeast(8, data);
    }
    static bool isCorrespondedMP200AppBTUpdate(const PcMP200Data& data) {
        return isVersionAtLeast(9, data);
    }
    static bool isCorrespondedcardThreeWay(const PcMP200Data& data) {
        return isVersionAtLeast(11, data);
    }
    // Exactly "----": an empty version does not count as empty here.
    static bool isEmptyMP200Version(const PcMP200Data& data);
};

} // namespace zorv
