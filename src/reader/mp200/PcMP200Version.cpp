/*
 * Turns the version text the reader reported into a yes or no against a numeric threshold,
 * refusing text that is no plain whole number.
 */
#include "reader/mp200/PcMP200Version.h"

#include "reader/mp200/PcMP200Data.h"

namespace zorv {

bool PcMP200Version::isVersionAtLeast(int threshold, const PcMP200Data& data) {
    if (data.isNoDataConnectingCardReaderAppVersion())
        return false;
    const QString& v = data.mp200AppVersion();
    const qsizetype digitsFrom = (v.startsWith(u'+') || v.startsWith(u'-')) ? 1 : 0;
    if (v.size() == digitsFrom)
        return false;
    // Checked by hand because `toLongLong` also takes surrounding spaces: " 11" stops here, while
    // "+11" goes on and reaches 11.
    for (qsizetype i = digitsFrom; i < v.size(); ++i)
        if (v[i] < u'0' || v[i] > u'9')
            return false;
    bool ok = false;
    const qlonglong number = v.toLongLong(&ok);
    if (!ok) // more digits than a 64-bit number holds: far beyond any threshold
        return digitsFrom == 0 || v[0] == u'+';
    return number >= threshold;
}

bool PcMP200Version::isEmptyMP200Version(const PcMP200Data& data) {
    return data.mp200AppVersion() == MP200_APP_VERSION_NO_DATA;
}

} // namespace zorv
