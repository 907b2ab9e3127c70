#pragma once

#include <QDebug>
#include <QString>
#include <functional>

namespace zorv {

enum class LogArea { Bundle, Settings, Gateway, Entity, Ui, Scene, Api, Mp200, IPos, Update };

const char* logAreaName(LogArea area);

// The library's console log. Every line goes through one sink so tests can
// read what would have been printed (and check that no secret is in it).
class Log {
public:
    using Sink = std::function<void(LogArea, const QString&)>;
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

inline LogLine zlog(LogArea area) {
    return LogLine(area);
}

} // namespace zorv
