#pragma once

#include <QString>

#include <vector>

class QFontMetricsF;

namespace zorv::LineBreaks {

// A Japanese text made ready for a word-wrapping label `width` pixels wide:
// a word joiner (U+2060, drawn as nothing) wherever a line must not break,
// and a no-break space for a space it must not break at, so that lines
// break where Japanese typesetting breaks them.
//
// A line breaks before a phrase: where a run of kana particles, endings or
// okurigana gives way to the next word (a kanji, a katakana or a Latin word,
// an honorific prefix お or ご with its word), after a space, or after a
// closing mark other than a bracket followed by a particle. A compound verb
// (読み取る, 問い合わせる), a set phrase (もう一度) and a quoted name
// (「結果を確認」) are one phrase, and a bracketed code (（1201）, （コード %@）)
// one with the phrase before it. A phrase wider than the line breaks at
// changes of script between its words and inside those, and a word wider than
// the line anywhere, Latin words aside. Never before a closing mark, a small
// kana or a prolonged sound mark, nor after an opening one; and the last
// phrase is never a single character where the line has room for the one
// before it too.
//
// A text without kana is not Japanese and comes back as it is.
QString japaneseBreaks(const QString& text, const QFontMetricsF& metrics, qreal width);

// The same decision as places: apart[i] is false where a line must not break
// between text[i - 1] and text[i] (japaneseBreaks puts a word joiner there),
// true where it may or where Qt's own rules decide. All true for a text that
// is not Japanese.
std::vector<bool> japaneseBreakPlaces(const QString& text, const QFontMetricsF& metrics,
                                      qreal width);

// True when `text` holds kana.
bool isJapanese(const QString& text);

// True when `text` holds a Han character and no kana: Chinese.
bool isChinese(const QString& text);

// Where a line of a Chinese text `width` pixels wide may break: places[i] for
// the place before text[i] (the first and the last place aside) is true where
// one word ends and the next begins, as a dictionary splits the text into
// words, and Qt's own line breaking allows a break there (never before a
// closing mark nor after an opening one). Inside a word wider than the line,
// wherever Qt allows.
std::vector<bool> chineseBreakPlaces(const QString& text, const QFontMetricsF& metrics,
                                     qreal width);

// The word joiner japaneseBreaks puts in.
inline constexpr char16_t wordJoiner = 0x2060;

} // namespace zorv::LineBreaks
