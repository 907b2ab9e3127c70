#include "platform/ui/LineBreaks.h"

#include <QFontMetricsF>
#include <algorithm>
#include <vector>

namespace zorv::LineBreaks {

namespace {

enum class Kind { Space, Hiragana, Prefix, Katakana, Kanji, NoStart, NoEnd, Other };

// Marks after which a line may end, and before which none may begin.
const QString closingMarks = QStringLiteral(u"、。，．！？）」』】〕〉》｝］’”)]},.!?:;：；");
// Characters that never begin a line beside the closing marks: small kana,
// the prolonged sound mark, iteration marks, the middle dot and ellipses.
const QString noStart = QStringLiteral(u"ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶ"
                                       u"ーゝゞヽヾ々・…‥％%〜～");
// Characters that never end a line.
const QString noEnd = QStringLiteral(u"（「『【〔〈《｛［‘“([{￥＄$");

bool inRange(char16_t c, char16_t low, char16_t high) {
    return c >= low && c <= high;
}

bool isKanji(char16_t c) {
    return inRange(c, 0x4E00, 0x9FFF) || inRange(c, 0x3400, 0x4DBF) || inRange(c, 0xF900, 0xFAFF) ||
           c == 0x3006 || c == 0x3007;
}

Kind kindAt(const QString& text, qsizetype i) {
    const char16_t c = text[i].unicode();
    if (text[i].isSpace() || c == 0x200B)
        return Kind::Space;
    if (closingMarks.contains(text[i]) || noStart.contains(text[i]))
        return Kind::NoStart;
    if (noEnd.contains(text[i]))
        return Kind::NoEnd;
    if (inRange(c, 0x3041, 0x309F)) {
        // An honorific prefix belongs to the word it comes before.
        const bool prefix =
            (c == u'お' || c == u'ご') && i + 1 < text.size() && isKanji(text[i + 1].unicode());
        return prefix ? Kind::Prefix : Kind::Hiragana;
    }
    if (inRange(c, 0x30A0, 0x30FF) || inRange(c, 0xFF66, 0xFF9F))
        return Kind::Katakana;
    if (isKanji(c))
        return Kind::Kanji;
    return Kind::Other;
}

// How freely a stretch of text may break: between phrases, between the words
// of a phrase (at a change of script), or anywhere the marks allow.
enum class Level { Phrase, Word, Anywhere };

struct Boundary {
    Kind before;
    Kind after;
    bool afterClosingMark;
};

bool breaks(const Boundary& b, Level level) {
    if (b.after == Kind::NoStart || b.before == Kind::NoEnd)
        return false;
    if (b.before == Kind::Space || b.afterClosingMark)
        return true;
    const bool wordStarts = b.after == Kind::Prefix || b.after == Kind::Kanji ||
                            b.after == Kind::Katakana || b.after == Kind::Other ||
                            b.after == Kind::NoEnd;
    if (b.before == Kind::Hiragana && wordStarts)
        return true;
    if (level == Level::Phrase)
        return false;
    const auto word = [](Kind k) {
        return k == Kind::Kanji || k == Kind::Katakana || k == Kind::Other;
    };
    if (word(b.before) && word(b.after) && b.before != b.after)
        return true;
    return level == Level::Anywhere && !(b.before == Kind::Other && b.after == Kind::Other);
}

} // namespace

bool isJapanese(const QString& text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return inRange(c.unicode(), 0x3041, 0x30FF); });
}

QString japaneseBreaks(const QString& text, const QFontMetricsF& metrics, qreal width) {
    if (!isJapanese(text))
        return text;
    const qsizetype n = text.size();
    // boundaries[i]: between text[i - 1] and text[i]; none inside a pair of
    // surrogates.
    std::vector<Boundary> boundaries(n);
    std::vector<bool> splittable(n, false);
    for (qsizetype i = 1; i < n; ++i) {
        splittable[i] = !text[i].isLowSurrogate();
        boundaries[i] = {kindAt(text, i - 1), kindAt(text, i), closingMarks.contains(text[i - 1])};
    }
    std::vector<bool> breakAt(n, false);
    const auto widthOf = [&](qsizetype from, qsizetype to) {
        return metrics.horizontalAdvance(text.mid(from, to - from).trimmed());
    };
    // Breaks between `from` and `to` at `level`, and finer ones inside any
    // piece still wider than the line.
    const auto place = [&](auto&& self, qsizetype from, qsizetype to, Level level) -> void {
        std::vector<qsizetype> cuts{from};
        for (qsizetype i = from + 1; i < to; ++i)
            if (splittable[i] && breaks(boundaries[i], level)) {
                breakAt[i] = true;
                cuts.push_back(i);
            }
        cuts.push_back(to);
        if (level == Level::Anywhere || width <= 0)
            return;
        for (size_t k = 0; k + 1 < cuts.size(); ++k)
            if (widthOf(cuts[k], cuts[k + 1]) > width)
                self(self, cuts[k], cuts[k + 1], Level(int(level) + 1));
    };
    place(place, 0, n, Level::Phrase);

    // The last phrase keeps a second character with it, where the line has
    // room for both.
    const auto last = std::find(breakAt.rbegin(), breakAt.rend(), true);
    if (last != breakAt.rend()) {
        const qsizetype cut = n - 1 - (last - breakAt.rbegin());
        const qsizetype letters = std::count_if(text.begin() + cut, text.end(), [](QChar c) {
            return !c.isSpace() && !closingMarks.contains(c) && !c.isLowSurrogate();
        });
        const auto before = std::find(breakAt.rbegin() + (n - cut), breakAt.rend(), true);
        const qsizetype start = before == breakAt.rend() ? 0 : n - 1 - (before - breakAt.rbegin());
        if (letters <= 1 && (width <= 0 || widthOf(start, n) <= width))
            breakAt[cut] = false;
    }

    QString out;
    out.reserve(n * 2);
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && splittable[i] && !breakAt[i] && boundaries[i].before != Kind::Space &&
            boundaries[i].after != Kind::Space)
            out += QChar(wordJoiner);
        out += text[i];
    }
    return out;
}

} // namespace zorv::LineBreaks
