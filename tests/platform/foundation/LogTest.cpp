#include "platform/foundation/Log.h"

#include <QLoggingCategory>
#include <gtest/gtest.h>

using namespace zorv;

namespace {

// Qt's filter rules for the length of a test; the sink reads what is written.
class LogUnderRules {
public:
    explicit LogUnderRules(const QString& rules)
        : previous_(Log::setSink([this](LogArea area, const QString& line) {
              lines << QStringLiteral("%1|%2").arg(QLatin1String(logAreaName(area)), line);
          })) {
        QLoggingCategory::setFilterRules(rules);
    }
    ~LogUnderRules() {
        QLoggingCategory::setFilterRules(QString());
        Log::setSink(previous_);
    }
    QStringList lines;

private:
    Log::Sink previous_;
};

} // namespace

// Each area is its own category: the rules a host writes for any Qt program
// turn exactly the named areas off, and an area that is off evaluates nothing
// of its line.
TEST(LogCategories, RulesTurnAreasOffOneByOne) {
    struct Case {
        const char* rules;
        QStringList expected;
    };
    // QDebug's spacing leaves a blank after the last item, as it always has.
    const QStringList both = {"gateway|sent 1 \"A\" ", "mp200|read 1 \"A\" "};
    const Case cases[] = {
        {"", both},
        {"zorv.gateway=false", {both[1]}},
        {"zorv.gateway.info=false", {both[1]}},
        {"zorv.mp200=false", {both[0]}},
        {"zorv.*=false", {}},
        {"*.debug=false", both},
        {"zorv.*=false\nzorv.mp200=true", {both[1]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rules);
        LogUnderRules log(QString::fromLatin1(c.rules));
        int built = 0;
        const auto part = [&built] {
            ++built;
            return QStringLiteral("A");
        };
        zlog(LogArea::Gateway) << "sent" << 1 << part();
        zlog(LogArea::Mp200) << "read" << 1 << part();
        EXPECT_EQ(log.lines, c.expected);
        EXPECT_EQ(built, c.expected.size());
        EXPECT_EQ(Log::enabled(LogArea::Gateway), c.expected.contains(both[0]));

        // A line written directly obeys the same rules.
        log.lines.clear();
        Log::write(LogArea::Gateway, QStringLiteral("sent 1 \"A\" "));
        EXPECT_EQ(log.lines, c.expected.filter(QStringLiteral("gateway|")));
    }
}

TEST(LogCategories, EveryAreaHasItsOwnNamedCategory) {
    QStringList names;
    for (LogArea area :
         {LogArea::Bundle, LogArea::Settings, LogArea::Gateway, LogArea::Entity, LogArea::Ui,
          LogArea::Scene, LogArea::Api, LogArea::Mp200, LogArea::IPos, LogArea::Update}) {
        const QString name = QString::fromLatin1(Log::category(area).categoryName());
        EXPECT_EQ(name, QStringLiteral("zorv.") + QLatin1String(logAreaName(area)));
        names << name;
    }
    names.removeDuplicates();
    EXPECT_EQ(names.size(), 10);
}
