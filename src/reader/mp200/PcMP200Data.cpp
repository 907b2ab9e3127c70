/*
 * Decides whether a reader's application version is still unknown: empty or the no-data marker.
 */
#include "reader/mp200/PcMP200Data.h"

#include "reader/mp200/PcMP200Version.h"

namespace zorv {

bool PcMP200Data::isNoDataConnectingCardReaderAppVersion() const {
    const QString& v = mp200AppVersion();
    return v.isEmpty() || v == PcMP200Version::MP200_APP_VERSION_NO_DATA;
}

} // namespace zorv
