// How a text is fitted to its box: which size of the type scale it takes, on
// one line or on lines broken at spaces, and how those lines are evened out.
// Boxes are measured from the text itself, so the rows hold in any font.
#include "platform/ui/TextFit.h"
#include "platform/ui/Label.h"
#include "platform/ui/Theme.h"

#include <QFont>
#include <QFontMetricsF>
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

// The lines a wrapped label draws a text on, in a room as wide as a text of
// the row: a centred text evened out, a text aligned to a side running on.
// Chinese breaks after its stops where that takes no more lines, and
// otherwise between words a dictionary knows; a text with spaces breaks after
// a sentence's stop or a comma before it evens out; no word is left alone on
// the last line where the room holds two.
TEST(WrappedLabelLines, BreakAtStopsAndBetweenWordsAndLeaveNoWordAlone) {
    using Shape = TextFit::Shape;
    const struct {
        const char* name;
        const char* text;
        // The room is as wide as this text on one line, plus one pixel.
        const char* widthText;
        Shape shape;
        // The lines, apart by '|'.
        const char* lines;
        // Words no line may break inside.
        std::initializer_list<const char*> words;
    } rows[] = {
        {"a decline breaks after its stop, not inside 顾客",
         "卡片被拒。请让顾客联系发卡机构。",
         "卡片被拒。请让顾客联系",
         Shape::Evened,
         "卡片被拒。|请让顾客联系发卡机构。",
         {}},
        {"a lost connection breaks after its stop, not inside 检查",
         "无法连接服务器。请检查网络连接后重试。",
         "无法连接服务器。请检查网络",
         Shape::Evened,
         "无法连接服务器。|请检查网络连接后重试。",
         {}},
        {"a limit breaks after its comma",
         "金额超出非接触支付限额，请插卡。",
         "金额超出非接触支付",
         Shape::Evened,
         nullptr,
         {"非接触", "支付", "限额"}},
        {"two lines without a stop to break at break between words",
         "读卡器应用已更新，读卡器即将重新启动。",
         "读卡器应用已更新，读卡",
         Shape::Evened,
         nullptr,
         {"读卡器", "重新", "启动"}},
        {"three lines break between words",
         "读卡器因错误终止了支付，该错误没有自己的错误代码。请检查读卡器后重试。",
         "读卡器因错误终止了支付，该",
         Shape::Evened,
         nullptr,
         {"读卡器", "错误", "支付", "代码", "检查", "重试"}},
        {"a sentence keeps its stop",
         "The card could not be read. Please try again.",
         "The card could not be read. Please",
         Shape::Evened,
         "The card could not be read.|Please try again.",
         {}},
        {"a short sentence keeps its stop",
         "This card has no chip. Please swipe it.",
         "This card has no chip. Please",
         Shape::Evened,
         "This card has no chip.|Please swipe it.",
         {}},
        {"no word alone where the room holds two",
         "Chip kartu menolak pembayaran.",
         "menolak pembayaran.",
         Shape::Evened,
         "Chip kartu|menolak pembayaran.",
         {}},
        {"no long word alone either",
         "Pesanan ini sudah diselesaikan.",
         "sudah diselesaikan.",
         Shape::Evened,
         "Pesanan ini|sudah diselesaikan.",
         {}},
        {"a sentence's stop outranks a comma",
         "The card could not be read. Please insert, swipe or tap the card again.",
         "Please insert, swipe or tap the card again.",
         Shape::Evened,
         "The card could not be read.|Please insert, swipe or tap the card again.",
         {}},
        {"a sentence's stop outranks a comma in Indonesian",
         "Kartu tidak dapat dibaca. Silakan masukkan, gesek, atau tempelkan kartu lagi.",
         "Silakan masukkan, gesek, atau tempelkan kartu lagi.",
         Shape::Evened,
         "Kartu tidak dapat dibaca.|Silakan masukkan, gesek, atau tempelkan kartu lagi.",
         {}},
        {"a sentence's stop outranks a comma in Vietnamese",
         "Không đọc được thẻ. Vui lòng cắm, quẹt hoặc chạm thẻ lại.",
         "Vui lòng cắm, quẹt hoặc chạm thẻ lại.",
         Shape::Evened,
         "Không đọc được thẻ.|Vui lòng cắm, quẹt hoặc chạm thẻ lại.",
         {}},
        {"a sentence's stop outranks a comma in Chinese",
         "无法确认支付结果。再次收款前，请先查看交易记录。",
         "再次收款前，请先查看交易记录。",
         Shape::Evened,
         "无法确认支付结果。|再次收款前，请先查看交易记录。",
         {}},
        {"a colon inside brackets is no stop",
         "An error occurred (code: 1201). Please contact support.",
         "An error occurred (code: 1201).",
         Shape::Evened,
         "An error occurred (code: 1201).|Please contact support.",
         {}},
        {"a colon inside brackets is no stop in Chinese",
         "发生错误（代码：1201）。请联系客服。",
         "发生错误（代码：1201）。",
         Shape::Evened,
         "发生错误（代码：1201）。|请联系客服。",
         {}},
        // No stop outranks the colon here: counted as a clause's stop, it
        // would break the line inside the brackets.
        {"a colon inside brackets is no stop without a sentence's stop beside it",
         "The reader reported an error (code: 1201) while reading",
         "The reader reported an error (code:",
         Shape::Evened,
         "The reader reported an error|(code: 1201) while reading",
         {}},
        {"a colon inside brackets is no stop in Chinese without a stop beside it",
         "读卡器在读卡时报告了错误（代码：1201）读卡已中断",
         "读卡器在读卡时报告了错误（代码：",
         Shape::Evened,
         "读卡器在读卡时报告了错误|（代码：1201）读卡已中断",
         {}},
        {"a code put after a stop goes on with the sentence",
         "与读卡器的连接已断开，请检查读卡器。(1201)",
         "与读卡器的连接已断开，请检查读卡器。",
         Shape::Evened,
         "与读卡器的连接已断开，|请检查读卡器。(1201)",
         {}},
        {"a text aligned to a side fills its lines",
         "Chọn số lần thanh toán cho khoản thanh toán này",
         "Chọn số lần thanh toán cho khoản",
         Shape::Running,
         "Chọn số lần thanh toán cho khoản|thanh toán này",
         {}},
        {"a text aligned to a side leaves no word alone",
         "Swipe the customer's mileage card through the reader.",
         "Swipe the customer's mileage card through the",
         Shape::Running,
         "Swipe the customer's mileage card through|the reader.",
         {}},
    };
    const QFont font = sized(Theme::bodySize);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString text = QString::fromUtf8(row.text);
        const int width = oneLineWidth(QString::fromUtf8(row.widthText), Theme::bodySize) + 1;
        // As the label draws them: its lines, or the text as Qt fills them.
        const QStringList lines =
            TextFit::layOut(Label::lines(text, font, width, row.shape), font, width).lines;
        const QString drawn = lines.join('|');
        if (row.lines) {
            EXPECT_EQ(drawn.toStdString(), row.lines);
        }
        EXPECT_GT(lines.size(), 1) << drawn.toStdString();
        EXPECT_EQ(lines.join(text.contains(' ') ? QStringLiteral(" ") : QString()), text);
        for (const QString& line : lines)
            EXPECT_LE(oneLineWidth(line, Theme::bodySize), width) << line.toStdString();
        for (const char* word : row.words)
            EXPECT_EQ(drawn.count(QString::fromUtf8(word)), text.count(QString::fromUtf8(word)))
                << word << " broken: " << drawn.toStdString();
        if (text.contains(' ')) {
            EXPECT_TRUE(lines.back().contains(' ')) << "alone: " << lines.back().toStdString();
        }
    }
}

// A line is measured as the sum of its pieces: where the font kerns the
// letters on either side of a place to break, the line is as narrow as the
// kerned text, so a room as wide as two kerned pairs takes two of them.
TEST(WrappedLines, ALineIsAsWideAsItsTextKernedAcrossThePlacesItMayBreak) {
    const QFont font = sized(Theme::bodySize);
    const QFontMetricsF metrics(font);
    ASSERT_LT(metrics.horizontalAdvance(QStringLiteral("AV")),
              metrics.horizontalAdvance(QStringLiteral("A")) +
                  metrics.horizontalAdvance(QStringLiteral("V")))
        << "the font kerns A and V";
    const QString text = QStringLiteral("AVAVAVAV");
    const std::vector<bool> everywhere(size_t(text.size()) + 1, true);
    const int width = int(std::ceil(metrics.horizontalAdvance(QStringLiteral("AVAV"))));
    for (const auto shape : {TextFit::Shape::Evened, TextFit::Shape::Running}) {
        const auto lines = TextFit::wrap(text, font, width, everywhere, shape, true);
        ASSERT_TRUE(lines.has_value());
        EXPECT_EQ(lines->join('|').toStdString(), "AVAV|AVAV");
    }
}
