#include "platform/ui/LineBreaks.h"

#include <QFontMetricsF>
#include <QStringView>
#include <QTextBoundaryFinder>
#include <unicode/ubrk.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace zorv::LineBreaks {

namespace {

enum class Kind : std::uint8_t {
    Space,
    Hiragana,
    Prefix,
    Katakana,
    Kanji,
    // Fullwidth digits and Latin letters: a word, but one a line may break
    // anywhere inside where it is wider than the line.
    Wide,
    Other,
    // Never begins a line.
    NoStart,
    // A closing punctuation mark: never begins a line, and a line may end
    // after it.
    Stop,
    // A closing bracket: as a stop, but the particle after it stays with it.
    Close,
    // Never ends a line.
    Open,
};

const QString stops = QStringLiteral(u"、。，．！？.,!?:;：；");
const QString closings = QStringLiteral(u"）」』】〕〉》｝］’”)]}");
// Characters that never begin a line beside the closing marks: small kana,
// the prolonged sound mark, iteration marks, the middle dot and ellipses.
const QString noStart = QStringLiteral(u"ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶ"
                                       u"ーゝゞヽヾ々・…‥％%〜～");
const QString openings = QStringLiteral(u"（「『【〔〈《｛［‘“([{￥＄$");
// The brackets that quote a name, such as a button's: the name stays on one
// line where the line has room for it.
const QString quoteOpenings = QStringLiteral(u"「『");
const QString quoteClosings = QStringLiteral(u"」』");
// Between two kanji, these kana end a verb's stem that the next kanji
// continues as one compound: 読み取れ, 問い合わせ, 取り消し, 書き込め,
// 受け付け, 接続し直す. The particles that also follow a kanji (に, で, へ,
// と, て, を, が, の, は, も, や, か) are not among them: they end a phrase.
const QString compoundStems = QStringLiteral(u"いきぎしじちびみりえけげせぜねべめれ");
// The particles that end a phrase after a word: "カードが", "ICカードでは".
const QString particles = QStringLiteral(u"がをにへとではものやか");
// The brackets around a code, such as an error's number: "（1201）",
// "（コード：%@）". A bracketed code holds a digit or the place of one.
const QString codeOpenings = QStringLiteral(u"（(");
const QString codeClosings = QStringLiteral(u"）)");
// Set phrases that run from kana into a kanji and read as one word.
const QStringView setPhrases[] = {u"もう一度"};

bool inRange(char16_t c, char16_t low, char16_t high) {
    return c >= low && c <= high;
}

bool isKanji(char16_t c) {
    return inRange(c, 0x4E00, 0x9FFF) || inRange(c, 0x3400, 0x4DBF) || inRange(c, 0xF900, 0xFAFF) ||
           c == 0x3006 || c == 0x3007;
}

Kind kindOf(QChar ch) {
    const char16_t c = ch.unicode();
    if (isKanji(c))
        return Kind::Kanji;
    if (ch.isSpace() || c == 0x200B)
        return Kind::Space;
    if (stops.contains(ch))
        return Kind::Stop;
    if (closings.contains(ch))
        return Kind::Close;
    if (noStart.contains(ch))
        return Kind::NoStart;
    if (openings.contains(ch))
        return Kind::Open;
    if (inRange(c, 0x3041, 0x309F))
        return Kind::Hiragana;
    if (inRange(c, 0x30A0, 0x30FF) || inRange(c, 0xFF66, 0xFF9F))
        return Kind::Katakana;
    if (inRange(c, 0xFF10, 0xFF19) || inRange(c, 0xFF21, 0xFF3A) || inRange(c, 0xFF41, 0xFF5A))
        return Kind::Wide;
    return Kind::Other;
}

// How freely a stretch of text may break: between phrases, between the words
// of a phrase (at a change of script), between the parts of a compound, a set
// phrase or a quoted name, or anywhere the marks allow. A boundary breaks at
// its own level and every freer one; Never is no level.
enum class Level : std::uint8_t { Phrase, Word, Compound, Anywhere, Never };

bool startsWord(Kind k) {
    return k == Kind::Prefix || k == Kind::Kanji || k == Kind::Katakana || k == Kind::Wide ||
           k == Kind::Other || k == Kind::Open;
}

bool isWord(Kind k) {
    return k == Kind::Kanji || k == Kind::Katakana || k == Kind::Wide || k == Kind::Other;
}

// The level at which a line may break between a character of kind `before`
// and one of kind `after`, as the two alone decide it.
Level levelBetween(Kind before, Kind after) {
    if (after == Kind::NoStart || after == Kind::Stop || after == Kind::Close ||
        before == Kind::Open)
        return Level::Never;
    if (before == Kind::Space || before == Kind::Stop)
        return Level::Phrase;
    if (before == Kind::Close)
        return after == Kind::Hiragana ? Level::Anywhere : Level::Phrase;
    if (before == Kind::Hiragana && startsWord(after))
        return Level::Phrase;
    if (isWord(before) && isWord(after) && before != after)
        return Level::Word;
    if (before == Kind::Other && after == Kind::Other)
        return Level::Never;
    return Level::Anywhere;
}

// True when one of the set phrases runs across the boundary before text[i].
bool insideSetPhrase(QStringView text, qsizetype i) {
    for (QStringView phrase : setPhrases)
        for (qsizetype k = 1; k < phrase.size(); ++k)
            if (i >= k && i - k + phrase.size() <= text.size() &&
                text.sliced(i - k, phrase.size()) == phrase)
                return true;
    return false;
}

// codeEnds[i]: where a bracketed code that opens at text[i] closes (the
// index of its closing bracket), or 0 where none opens.
std::vector<qsizetype> bracketedCodes(QStringView text) {
    std::vector<qsizetype> ends(size_t(text.size()), 0);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!codeOpenings.contains(text[i]))
            continue;
        qsizetype end = i + 1;
        while (end < text.size() && !codeClosings.contains(text[end]) &&
               !codeOpenings.contains(text[end]) && text[end] != u'\n')
            ++end;
        if (end == text.size() || !codeClosings.contains(text[end]))
            continue;
        const QStringView inside = text.sliced(i + 1, end - i - 1);
        if (inside.contains(u"%@") ||
            std::any_of(inside.begin(), inside.end(), [](QChar c) { return c.isDigit(); }))
            ends[size_t(i)] = end;
    }
    return ends;
}

struct BreakIteratorClose {
    void operator()(UBreakIterator* it) const { ubrk_close(it); }
};

// The dictionary's word boundaries of `text`, Chinese or Japanese (one
// dictionary holds both): words[i] true where a word begins at text[i]. Opening the iterator loads
// the dictionary, so each thread keeps one and only gives it new text.
std::vector<bool> dictionaryWordStarts(const QString& text) {
    std::vector<bool> starts(size_t(text.size()) + 1, false);
    thread_local std::unique_ptr<UBreakIterator, BreakIteratorClose> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        UBreakIterator* opened = ubrk_open(UBRK_WORD, "zh", nullptr, 0, &status);
        return std::unique_ptr<UBreakIterator, BreakIteratorClose>(U_SUCCESS(status) ? opened
                                                                                     : nullptr);
    }();
    UErrorCode status = U_ZERO_ERROR;
    if (iterator)
        ubrk_setText(iterator.get(), reinterpret_cast<const UChar*>(text.constData()),
                     int32_t(text.size()), &status);
    if (!iterator || U_FAILURE(status)) {
        // Without the dictionary every character stands alone, as Qt breaks.
        std::fill(starts.begin(), starts.end(), true);
        return starts;
    }
    for (int32_t at = ubrk_first(iterator.get()); at != UBRK_DONE; at = ubrk_next(iterator.get()))
        if (at >= 0 && at <= text.size())
            starts[size_t(at)] = true;
    return starts;
}

} // namespace

bool isChinese(const QString& text) {
    return !isJapanese(text) && std::any_of(text.begin(), text.end(), [](QChar c) {
        return c.script() == QChar::Script_Han;
    });
}

std::vector<bool> chineseBreakPlaces(const QString& text, const QFontMetricsF& metrics,
                                     qreal width) {
    const qsizetype n = text.size();
    std::vector<bool> qtBreaks(size_t(n) + 1, false);
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
    for (qsizetype at = lines.toNextBoundary(); at > 0 && at < n; at = lines.toNextBoundary())
        qtBreaks[size_t(at)] = true;
    const std::vector<bool> words = dictionaryWordStarts(text);
    std::vector<bool> places(size_t(n) + 1, false);
    places[0] = places[size_t(n)] = true;
    for (qsizetype at = 1; at < n; ++at)
        places[size_t(at)] = qtBreaks[size_t(at)] && words[size_t(at)];
    // A piece wider than the line breaks wherever Qt breaks it.
    for (qsizetype from = 0; from < n;) {
        qsizetype to = from + 1;
        while (to < n && !places[size_t(to)])
            ++to;
        if (metrics.horizontalAdvance(text.mid(from, to - from).trimmed()) > width)
            for (qsizetype at = from + 1; at < to; ++at)
                places[size_t(at)] = qtBreaks[size_t(at)];
        from = to;
    }
    return places;
}

bool isJapanese(const QString& text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return inRange(c.unicode(), 0x3041, 0x30FF); });
}

std::vector<bool> japaneseBreakPlaces(const QString& text, const QFontMetricsF& metrics,
                                      qreal width) {
    const qsizetype n = text.size();
    std::vector<bool> apart(size_t(n), true);
    if (!isJapanese(text))
        return apart;
    std::vector<Kind> kinds(n);
    for (qsizetype i = 0; i < n; ++i)
        kinds[i] = kindOf(text[i]);
    // An honorific prefix belongs to the word it comes before.
    for (qsizetype i = 0; i + 1 < n; ++i)
        if ((text[i] == u'お' || text[i] == u'ご') && kinds[i + 1] == Kind::Kanji)
            kinds[i] = Kind::Prefix;

    // levels[i]: the level at which a line may break between text[i - 1] and
    // text[i]; never inside a pair of surrogates. A break between phrases
    // inside a compound verb, a set phrase or a quoted name is held back
    // until the phrase is wider than the line and has no change of script
    // to break at.
    // A bracketed code is held together and to the phrase before it in the
    // same way: "タイムアウトしました（1201）。" moves to the next line whole
    // rather than leave the code alone on it.
    const std::vector<qsizetype> codeEnds = bracketedCodes(text);
    std::vector<Level> levels(n, Level::Never);
    // inCode[i]: the boundary before text[i] is inside a bracketed code,
    // where even a space holds until the code is wider than the line.
    std::vector<bool> inCode(n, false);
    int quotes = 0;
    qsizetype codeEnd = n > 0 ? codeEnds[0] : 0;
    for (qsizetype i = 1; i < n; ++i) {
        if (kinds[i - 1] == Kind::Open && quoteOpenings.contains(text[i - 1]))
            ++quotes;
        else if (kinds[i - 1] == Kind::Close && quoteClosings.contains(text[i - 1]))
            quotes = std::max(0, quotes - 1);
        if (text[i].isLowSurrogate())
            continue;
        Level level = levelBetween(kinds[i - 1], kinds[i]);
        // A code right after a stop, as a reader's code put after a text,
        // is held to the phrase the stop ends.
        const bool codeOpens = codeEnds[size_t(i)] > 0 && kinds[i - 1] != Kind::Space;
        if (level == Level::Phrase) {
            const bool compound = kinds[i - 1] == Kind::Hiragana && kinds[i] == Kind::Kanji &&
                                  i >= 2 && kinds[i - 2] == Kind::Kanji &&
                                  compoundStems.contains(text[i - 1]);
            if (quotes > 0 || compound || insideSetPhrase(text, i) || codeOpens)
                level = Level::Compound;
        }
        inCode[i] = i <= codeEnd;
        if (inCode[i] && level < Level::Compound)
            level = Level::Compound;
        if (codeEnds[size_t(i)] > 0)
            codeEnd = codeEnds[size_t(i)];
        levels[i] = level;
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
            if (levels[i] <= level) {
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

    // A code the line had no room for with its whole phrase is not left to
    // begin a line alone: the phrase's verb goes with it, from after the
    // particle that ends the word before ("アプリケーションが" then
    // "ありません（1201）。"), where the line has room for the two.
    const std::vector<bool> wordStarts = dictionaryWordStarts(text);
    for (qsizetype i = 1; i < n; ++i) {
        if (!breakAt[i] || codeEnds[size_t(i)] == 0)
            continue;
        qsizetype verb = i; // where the phrase's stops, if any, begin
        while (verb > 1 && kinds[verb - 1] == Kind::Stop)
            --verb;
        if (kinds[verb - 1] != Kind::Hiragana)
            continue;
        qsizetype end = i + 1;
        while (end < n && !breakAt[end])
            ++end;
        for (qsizetype at = verb - 1; at > 0 && !breakAt[at] && kinds[at - 1] == Kind::Hiragana;
             --at) {
            if (!wordStarts[size_t(at)] || levels[at] == Level::Never)
                continue;
            // The word before `at`: particles alone, after a word not of kana.
            qsizetype word = at - 1;
            while (word > 0 && !wordStarts[size_t(word)])
                --word;
            const bool afterParticle = word > 0 && kinds[word - 1] != Kind::Hiragana &&
                                       std::all_of(text.begin() + word, text.begin() + at,
                                                   [](QChar c) { return particles.contains(c); });
            if (!afterParticle)
                continue;
            if (width <= 0 || widthOf(at, end) <= width) {
                breakAt[i] = false;
                breakAt[at] = true;
            }
            break;
        }
    }

    // The last phrase keeps a second character with it, where the line has
    // room for both.
    const auto last = std::find(breakAt.rbegin(), breakAt.rend(), true);
    if (last != breakAt.rend()) {
        const qsizetype cut = n - 1 - (last - breakAt.rbegin());
        qsizetype letters = 0;
        for (qsizetype i = cut; i < n; ++i)
            letters += kinds[i] != Kind::Space && kinds[i] != Kind::Stop &&
                       kinds[i] != Kind::Close && !text[i].isLowSurrogate();
        const auto before = std::find(breakAt.rbegin() + (n - cut), breakAt.rend(), true);
        const qsizetype start = before == breakAt.rend() ? 0 : n - 1 - (before - breakAt.rbegin());
        if (letters <= 1 && (width <= 0 || widthOf(start, n) <= width))
            breakAt[cut] = false;
    }

    for (qsizetype i = 1; i < n; ++i)
        apart[size_t(i)] = text[i].isLowSurrogate() || breakAt[i] ||
                           (!inCode[i] && (kinds[i - 1] == Kind::Space || kinds[i] == Kind::Space));
    return apart;
}

QString japaneseBreaks(const QString& text, const QFontMetricsF& metrics, qreal width) {
    const std::vector<bool> apart = japaneseBreakPlaces(text, metrics, width);
    QString out;
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool held = !apart[size_t(i)];
        if (held)
            out += QChar(wordJoiner);
        // Qt breaks after a space whatever joins it: a space the line must
        // not break after is a no-break one.
        const bool heldSpace = text[i] == u' ' && i + 1 < text.size() && !apart[size_t(i + 1)];
        out += heldSpace ? QChar(QChar::Nbsp) : text[i];
    }
    return out;
}

} // namespace zorv::LineBreaks
