#include "platform/foundation/Log.h"

#include <QMutex>
#include <cstdio>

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
} // namespace

const char* logAreaName(LogArea area) {
    switch (area) {
    case LogArea::Bundle: return "bundle";
    case LogArea::Settings: return "settings";
    case LogArea::Gateway: return "gateway";
    case LogArea::Entity: return "entity";
    case LogArea::Ui: return "ui";
    case LogArea::Scene: return "scene";
    case LogArea::Api: return "api";
    case LogArea::Mp200: return "mp200";
    case LogArea::IPos: return "ipos";
    case LogArea::Update: return "update";
    }
    return "?";
}

void Log::write(LogArea area, const QString& line) {
    Sink sink;
    {
        QMutexLocker lock(&sinkMutex());
        sink = sinkSlot();
    }
    if (sink) {
        sink(area, line);
        return;
    }
    std::fprintf(stderr, "[zorv:%s] %s\n", logAreaName(area), line.toLocal8Bit().constData());
}

Log::Sink Log::setSink(Sink sink) {
    QMutexLocker lock(&sinkMutex());
    Sink old = std::move(sinkSlot());
    sinkSlot() = std::move(sink);
    return old;
}

} // namespace zorv
