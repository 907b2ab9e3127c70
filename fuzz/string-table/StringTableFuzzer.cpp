// Reads arbitrary bytes as a string-table file and fills every text it holds
// with arguments that look like placeholders themselves. A broken file adds
// nothing; arguments are taken literally, never read as placeholders again.
#include "platform/foundation/StringTable.h"

#include <cstdlib>

using namespace zorv;

namespace {

void checkFormat(const QString& text, const QStringList& args) {
    const QString out = StringTable::format(text, args);
    qsizetype expected = text.size();
    const qsizetype placeholders = text.count(QLatin1String("%@"));
    for (qsizetype i = 0; i < std::min<qsizetype>(placeholders, args.size()); ++i)
        expected += args[i].size() - 2;
    if (out.size() != expected)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray json(reinterpret_cast<const char*>(data), qsizetype(size));
    const QHash<QString, QString> before{{QStringLiteral("kept"), QStringLiteral("%@ stays")}};
    QHash<QString, QString> table = before;
    QString error;
    const bool ok = StringTable::parseTable(json, table, &error);
    if (ok != error.isEmpty())
        std::abort();
    if (!ok && table != before)
        std::abort(); // a broken file must add nothing
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        checkFormat(it.value(), {it.key(), QStringLiteral("%@"), it.value()});
        checkFormat(it.value(), {});
    }
    checkFormat(QString::fromUtf8(json), {QStringLiteral("%@%@"), QString(), QStringLiteral("@")});
    return 0;
}
