/*
 * Routes log lines by area to a replaceable sink or, when none is set, to Qt's message handler.
 * Log::write() drops lines of disabled areas first, so a sink does not see them either. The sink
 * is shared by all threads and guarded by one mutex.
 */
#include "platform/foundation/Log.h"

#include <QMutex>
#include <array>

namespace zorv {

namespace {
QMutex& sinkMutex() {
    static QMutex m;
    return m;
}
Log::Sink& sinkSlot() {
    static Log::Sink sink;
    return sink;
}

// Short name and category of each area, in the order of LogArea. The names
// are literals: Qt's logging registry keeps the pointers.
struct AreaNames {
    const char* name;
    const char* category;
};
constexpr std::array<AreaNames, 10> kAreas = {{
    {"bundle", "zorv.bundle"},
    {"settings", "zorv.settings"},
    {"gateway", "zorv.gateway"},
    {"entity", "zorv.entity"},
    {"ui", "zorv.ui"},
    {"scene", "zorv.scene"},
    {"api", "zorv.api"},
    {"mp200", "zorv.mp200"},
    {"ipos", "zorv.ipos"},
    {"update", "zorv.update"},
}};
// Update has the value 9, matching ten rows; an area inserted before it without a row of its own
// stops the build.
static_assert(size_t(LogArea::Update) + 1 == kAreas.size());

// The index pack builds each category in place inside the array, as QLoggingCategory cannot be
// copied. The static array is made once, on first use.
template <size_t... I> const QLoggingCategory& categoryAt(size_t index, std::index_sequence<I...>) {
    static const std::array<QLoggingCategory, sizeof...(I)> categories = {
        QLoggingCategory(kAreas[I].category)...};
    return categories[index];
}
} // namespace

const char* logAreaName(LogArea area) {
    const auto i = size_t(area);
    return i < kAreas.size() ? kAreas[i].name : "?";
}

const QLoggingCategory& Log::category(LogArea area) {
    return categoryAt(size_t(area), std::make_index_sequence<kAreas.size()>());
}

void Log::write(LogArea area, const QString& line) {
    const QLoggingCategory& cat = category(area);
    if (!cat.isInfoEnabled())
        return;
    Sink sink;
    {
        // Copied out so that the sink runs without the mutex held; a sink that logs or calls
        // setSink() would otherwise deadlock.
        QMutexLocker lock(&sinkMutex());
        sink = sinkSlot();
    }
    if (sink) {
        sink(area, line);
        return;
    }
    QMessageLogger(nullptr, 0, nullptr, cat.categoryName()).info().noquote() << line;
}

Log::Sink Log::setSink(Sink sink) {
    QMutexLocker lock(&sinkMutex());
    Sink old = std::move(sinkSlot());
    sinkSlot() = std::move(sink);
    return old;
}

} // namespace zorv
