// How a text is fitted to its box: which size of the type scale it takes, on
// one line or on lines broken at spaces, and how those lines are evened out.
// Boxes are measured from the text itself, so the rows hold in any font.
#include "platform/ui/TextFit.h"
#include "platform/ui/Label.h"
#include "platform/ui/Theme.h"

#include <QFont>
#include <QStringList>
#include <cctype>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>

using namespace zorv;

namespace {

QFont sized(int pixelSize) {
    QFont font;
    font.setPixelSize(pixelSize);
    return font;
}

// The width `text` takes on one line at `pixelSize`, rounded up.
int oneLineWidth(const QString& text, int pixelSize) {
    return int(std::ceil(TextFit::layOut(text, sized(pixelSize), 1e6).widest));
}

constexpr int kAnyLength = std::numeric_limits<int>::max();
constexpr int kTall = 400;

struct Case {
    const char* name;
    const char* text;
    int ownSize;
    int oneLineDownTo;
    // The box is as wide as `widthText` on one line at `widthSize`, plus
    // `slack` pixels.
    const char* widthText;
    int widthSize;
    int slack;
    int height;
    int size;
    qsizetype lines;
    bool fits;
};

const Case kCases[] = {
    {"one line at its own size", "Confirm the payment result", Theme::subtitleSize,
     Theme::footnoteSize, "Confirm the payment result", Theme::subtitleSize, 1, kTall,
     Theme::subtitleSize, 1, true},
    {"one line down to the footnote size, before lines at a larger one",
     "Confirm the payment result", Theme::subtitleSize, Theme::footnoteSize,
     "Confirm the payment result", Theme::footnoteSize, 1, kTall, Theme::footnoteSize, 1, true},
    {"lines at its own size where one line would take a size below the footnote",
     "Confirm the payment result", Theme::subtitleSize, Theme::footnoteSize,
     "Confirm the payment result", Theme::captionSize, 1, kTall, Theme::subtitleSize, 2, true},
    {"lines at once where one line is not asked for", "Confirm the payment result",
     Theme::subtitleSize, kAnyLength, "Confirm the payment result", Theme::footnoteSize, 1, kTall,
     Theme::subtitleSize, 2, true},
    {"a box lower than any line: the smallest size, not fitting", "Confirm the payment result",
     Theme::subtitleSize, kAnyLength, "Confirm the payment result", Theme::titleSize, 1, 1,
     Theme::captionSize, 1, false},
    {"a word too long for the box: the smallest size, not fitting", "Unconfirmable",
     Theme::bodySize, kAnyLength, "Unconf", Theme::captionSize, 0, kTall, Theme::captionSize, 1,
     false},
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class TextFitTable : public testing::TestWithParam<Case> {};

} // namespace

TEST_P(TextFitTable, TakesTheLargestSizeThatFits) {
    const Case& c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    const QSize box(oneLineWidth(QString::fromUtf8(c.widthText), c.widthSize) + c.slack, c.height);
    const TextFit fitted = TextFit::fit(text, sized(c.ownSize), box, c.oneLineDownTo);
    EXPECT_EQ(fitted.pixelSize, c.size) << fitted.lines.join('|').toStdString();
    EXPECT_EQ(fitted.lines.size(), c.lines) << fitted.lines.join('|').toStdString();
    EXPECT_EQ(fitted.fits, c.fits);
    if (c.fits) {
        EXPECT_EQ(fitted.lines.join(' '), text) << "broken at spaces only";
        EXPECT_LE(fitted.width, box.width());
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, TextFitTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// A box just too narrow for a text on one line: the greedy break leaves the
// last word alone on its line; the fitted lines keep their number and share
// the words out, in a width that holds them all.
TEST(TextFitEvenLines, NoWordIsLeftAloneOnTheLastLine) {
    const struct {
        const char* text;
        const char* greedyFirstLine;
        int pixelSize;
    } rows[] = {
        {"Swipe the card through the reader", "Swipe the card through the", Theme::bodySize},
        {"Insert the card into the reader, or swipe it",
         "Insert the card into the reader, or swipe", Theme::subtitleSize},
        {"Hasil pembayaran tidak dapat dikonfirmasi", "Hasil pembayaran tidak dapat",
         Theme::titleSize},
    };
    for (const auto& row : rows) {
        const QString text = QString::fromUtf8(row.text);
        SCOPED_TRACE(row.text);
        const QSize box(oneLineWidth(QString::fromUtf8(row.greedyFirstLine), row.pixelSize) + 1,
                        kTall);
        ASSERT_EQ(TextFit::layOut(text, sized(row.pixelSize), box.width()).lines.size(), 2)
            << "the greedy break takes two lines";
        const TextFit fitted = TextFit::fit(text, sized(row.pixelSize), box);
        ASSERT_TRUE(fitted.fits);
        EXPECT_EQ(fitted.pixelSize, row.pixelSize);
        ASSERT_EQ(fitted.lines.size(), 2) << fitted.lines.join('|').toStdString();
        EXPECT_TRUE(fitted.lines.back().contains(' '))
            << "alone on the last line: " << fitted.lines.back().toStdString();
        EXPECT_LT(fitted.width, box.width());
        const TextFit::Layout even = TextFit::layOut(text, sized(row.pixelSize), fitted.width);
        EXPECT_EQ(even.lines, fitted.lines) << "the lines are those of the width given";
        EXPECT_LE(even.widest, fitted.width);
    }
}

// A Chinese text in a label just too narrow for all but its last character
// and the marks that close it, which Qt's own breaking takes down together:
// the label lays it out on as many lines, evened out, so more than one
// character ends it; every line fits, none begins with a closing mark, and
// every character is drawn.
TEST(TextFitEvenLines, NoChineseCharacterIsLeftAloneOnTheLastLine) {
    const struct {
        const char* text;
        const char* greedyFirstLine;
        int pixelSize;
    } rows[] = {
        {"无法确认支付结果。请检查网络连接后确认结果。", "无法确认支付结果。请检查网络连接后确认结",
         Theme::bodySize},
        {"请输入会员号（最多10位字母或数字）。", "请输入会员号（最多10位字母或数", Theme::bodySize},
        {"读卡器应用仅能在MP200读卡器上更新。", "读卡器应用仅能在MP200读卡器上更",
         Theme::subtitleSize},
    };
    const QString closing = QStringLiteral(u"。，、）”");
    for (const auto& row : rows) {
        const QString text = QString::fromUtf8(row.text);
        SCOPED_TRACE(row.text);
        const int width = oneLineWidth(QString::fromUtf8(row.greedyFirstLine), row.pixelSize) + 1;
        const TextFit::Layout greedy = TextFit::layOut(text, sized(row.pixelSize), width);
        ASSERT_EQ(greedy.lines.size(), 2) << greedy.lines.join('|').toStdString();
        ASSERT_EQ(greedy.lines.front(), QString::fromUtf8(row.greedyFirstLine))
            << "the greedy break leaves one character on the last line";
        const QStringList lines = Label::lines(text, sized(row.pixelSize), width).split('\n');
        ASSERT_EQ(lines.size(), 2) << lines.join('|').toStdString();
        QString last = lines.back();
        last.removeIf([&](QChar c) { return closing.contains(c); });
        EXPECT_GT(last.size(), 1) << "alone on the last line: " << lines.back().toStdString();
        EXPECT_FALSE(closing.contains(lines.back().front())) << lines.back().toStdString();
        EXPECT_EQ(lines.join(QString()), text);
        for (const QString& line : lines)
            EXPECT_LE(oneLineWidth(line, row.pixelSize), width) << line.toStdString();
    }
}
