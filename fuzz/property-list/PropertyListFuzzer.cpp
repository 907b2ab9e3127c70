// Reads arbitrary bytes as a property list (endpoint, language and accessory
// files) and walks the value it gives. A read either fails with a reason or
// gives a value; never both, never neither.
#include "platform/foundation/PropertyList.h"

#include <QDateTime>
#include <cstdlib>

using namespace zorv;

namespace {

void walk(const QVariant& value, int depth) {
    if (depth > 80)
        std::abort(); // deeper than the reader allows
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
        for (const QVariant& v : value.toMap())
            walk(v, depth + 1);
        break;
    case QMetaType::QVariantList:
        for (const QVariant& v : value.toList())
            walk(v, depth + 1);
        break;
    case QMetaType::QDateTime:
        if (value.toDateTime().timeSpec() != Qt::UTC)
            std::abort();
        break;
    default:
        (void)value.toString();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray xml(reinterpret_cast<const char*>(data), qsizetype(size));
    const PropertyList::Result result = PropertyList::parse(xml);
    if (result.ok() && !result.value.isValid())
        std::abort(); // success without a value
    if (!result.ok() && result.value.isValid())
        std::abort(); // a failed read that still hands out a value
    walk(result.value, 0);
    return 0;
}
