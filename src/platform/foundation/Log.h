#pragma once

#include <QDebug>
#include <QLoggingCategory>
#include <QString>
#include <functional>

namespace zorv {

enum class LogArea { Bundle, Settings, Gateway, Entity, Ui, Scene, Api, Mp200, IPos, Update };

// The area's short name ("gateway"); its logging category is "zorv.<name>".
const char* logAreaName(LogArea area);

// The library's console log. Each area is a Qt logging category, so a host
// turns areas off as in any Qt program (QT_LOGGING_RULES="zorv.gateway=false",
// QLoggingCategory::setFilterRules); all are on by default. Lines go out as
// info messages through Qt's message handler, unless a sink is set: then
// every line of an enabled area goes to the sink instead, so tests can read
// what would have been printed (and check that no secret is in it).
class Log {
public:
    using Sink = std::function<void(LogArea, const QString&)>;
    static const QLoggingCategory& category(LogArea area);
    // Whether lines of `area` are written at all. A caller that builds a
    // costly line asks first.
    static bool enabled(LogArea area) { return category(area).isInfoEnabled(); }
    static void write(LogArea area, const QString& line);
    // Replaces the sink; an empty function restores the console. Returns the old one.
    static Sink setSink(Sink sink);
};

// Streams like qDebug() and writes one line to the log when it goes out of scope.
class LogLine {
public:
    explicit LogLine(LogArea area) : area_(area), debug_(&text_) {}
    ~LogLine() { Log::write(area_, text_); }
    LogLine(const LogLine&) = delete;
    LogLine& operator=(const LogLine&) = delete;

    // Texts streamed after this are written without quotes.
    LogLine& noquote() {
        debug_.noquote();
        return *this;
    }

    template <typename T> LogLine& operator<<(const T& v) {
        debug_ << v;
        return *this;
    }

private:
    LogArea area_;
    QString text_;
    QDebug debug_;
};

} // namespace zorv

// `zlog(area) << a << b;` writes one line to the area's log. When the area is
// off, nothing after zlog(area) is evaluated, as with qCInfo.
#define zlog(area)                                                                                 \
    for (bool zorvLogLineOn_ = ::zorv::Log::enabled(area); zorvLogLineOn_; zorvLogLineOn_ = false) \
    ::zorv::LogLine(area)
