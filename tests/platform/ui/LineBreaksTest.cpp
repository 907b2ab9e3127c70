// Where a Japanese text breaks into lines: between phrases, with compound
// verbs, set phrases, quoted names and a bracket's particle kept whole where
// the line has room, and anywhere inside a run wider than the line. Each line
// is as wide as a text of its row, so the rows hold in any font.
#include "platform/ui/LineBreaks.h"

#include <QFont>
#include <QFontMetricsF>
#include <QStringList>
#include <QTextLayout>
#include <gtest/gtest.h>
#include <ostream>

using namespace zorv;

namespace {

QFont japaneseFont() {
    QFont font;
    font.setPixelSize(16);
    return font;
}

// The lines a word-wrapping label `width` pixels wide draws `text` on, once
// broken, joined by " / ".
QString drawnLines(const QString& text, qreal width) {
    QTextLayout layout(LineBreaks::japaneseBreaks(text, QFontMetricsF(japaneseFont()), width),
                       japaneseFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << layout.text()
                     .mid(line.textStart(), line.textLength())
                     .remove(QChar(LineBreaks::wordJoiner))
                     .replace(QChar(QChar::Nbsp), QLatin1Char(' '))
                     .trimmed();
    }
    layout.endLayout();
    return lines.join(QStringLiteral(" / "));
}

struct BreakCase {
    const char* name;
    const char* text;
    // The line is as wide as this text: where the text would break badly.
    const char* line;
    const char* lines;
};

const BreakCase kBreakCases[] = {
    {"a compound verb stays whole: 読み取れ", "非接触カードを読み取れませんでした",
     "非接触カードを読み取れ", "非接触カードを / 読み取れませんでした"},
    {"the magstripe failure breaks before its verb",
     "カードの磁気ストライプを読み取れませんでした(1201)", "カードの磁気ストライプを読み取",
     "カードの磁気ストライプを / 読み取れませんでした(1201)"},
    {"読み取られ", "時間内にカードが読み取られませんでした。", "時間内にカードが読み取られ",
     "時間内にカードが / 読み取られませんでした。"},
    {"読み取り", "カードの読み取りに失敗しました", "カードの読み取",
     "カードの / 読み取りに / 失敗しました"},
    {"読み取って", "QRコードを読み取ってください。", "QRコードを読み取って",
     "QRコードを / 読み取ってください。"},
    {"問い合わせ", "サポートまでお問い合わせください。", "サポートまでお問い合わ",
     "サポートまで / お問い合わせください。"},
    {"取り消され", "この注文はすでに取り消されています。", "この注文はすでに取り消",
     "この注文はすでに / 取り消されています。"},
    {"書き込め", "カードリーダーがデータを書き込めませんでした。", "カードリーダーがデータを書き込",
     "カードリーダーがデータを / 書き込めませんでした。"},
    {"受け付け", "更新サーバーが更新を受け付けませんでした。", "更新サーバーが更新を受け付",
     "更新サーバーが更新を / 受け付けませんでした。"},
    {"接続し直して", "カードリーダーを識別できませんでした。接続し直してください。",
     "カードリーダーを識別できませんでした。接続し",
     "カードリーダーを識別できませんでした。 / 接続し直してください。"},
    {"a set phrase stays whole: もう一度", "カードリーダーが処理中です。もう一度お試しください。",
     "カードリーダーが処理中です。もう", "カードリーダーが処理中です。 / もう一度お試しください。"},
    {"a closing bracket keeps the particle after it",
     "この加盟店では「クレジットカード」をご利用いただけません。",
     "この加盟店では「クレジットカード」",
     "この加盟店では / 「クレジットカード」を / ご利用いただけません。"},
    {"a quoted button name stays on one line",
     "受信できませんでした。「結果を確認」を押してください。", "受信できませんでした。「結果を",
     "受信できませんでした。 / 「結果を確認」を / 押してください。"},
    {"a quoted name wider than the line breaks between its phrases",
     "「取引履歴を確認する」を押してください。", "押してください。",
     "「取引履歴を / 確認する」を / 押してください。"},
    {"a bracketed code keeps to its phrase where the line has room",
     "サーバーの応答待ちでタイムアウトしました（1201）。",
     "サーバーの応答待ちでタイムアウトしました",
     "サーバーの応答待ちで / タイムアウトしました（1201）。"},
    {"a bracketed code with a word and a space stays whole",
     "カードのICアプリケーションがロックされています（コード 1201）。",
     "カードのICアプリケーションがロックされています（コード",
     "カードのICアプリケーションが / ロックされています（コード 1201）。"},
    {"a bracketed place of a code keeps to its phrase",
     "カードリーダーが応答しませんでした（%@）。", "カードリーダーが応答しませんでした",
     "カードリーダーが / 応答しませんでした（%@）。"},
    {"a phrase with its code wider than the line breaks before the code",
     "タイムアウトしました（1201）。", "タイムアウトしました", "タイムアウトしました / （1201）。"},
    {"a code put after a text's stop keeps to its phrase",
     "カードの磁気ストライプを読み取れませんでした。(1201)",
     "カードの磁気ストライプを読み取れませんでした。",
     "カードの磁気ストライプを / 読み取れませんでした。(1201)"},
    {"a code whose phrase is wider than the line takes the verb after the particle",
     "カードがロックされているか、決済アプリケーションがありません（1201）。",
     "カードがロックされているか、決済",
     "カードがロックされているか、決済 / アプリケーションが / ありません（1201）。"},
    {"a bracketed remark without a code breaks before its bracket",
     "接続できませんでした（サーバー停止中）。", "接続できませんでした（サーバー",
     "接続できませんでした / （サーバー停止中）。"},
    {"the last phrase is not a single character where the line has room for the one before",
     "エラーが発生しました。コード：7", "エラーが発生しました。コード：",
     "エラーが発生しました。 / コード：7"},
    {"a fullwidth number wider than the line breaks inside", "カード番号：１２３４５６７８９０１２",
     "カード番号：", "カード番号： / １２３４５６ / ７８９０１２"},
    {"fullwidth letters wider than the line break inside", "会員ＩＤはＡＢＣＤＥＦＧＨＩＪです",
     "会員ＩＤは", "会員ＩＤは / ＡＢＣＤＥ / ＦＧＨＩＪ / です"},
};

void PrintTo(const BreakCase& c, std::ostream* os) {
    *os << c.name;
}

class LineBreaksTable : public testing::TestWithParam<BreakCase> {};

} // namespace

TEST_P(LineBreaksTable, BreaksBetweenPhrasesWhereTheLineHasRoom) {
    const BreakCase& c = GetParam();
    // A quarter of a character to spare: a text drawn with its joiners may
    // lose a kerning the plain text has.
    const QFont font = japaneseFont();
    const qreal width =
        QFontMetricsF(font).horizontalAdvance(QString::fromUtf8(c.line)) + font.pixelSize() / 4.0;
    EXPECT_EQ(drawnLines(QString::fromUtf8(c.text), width).toStdString(), c.lines);
}

INSTANTIATE_TEST_SUITE_P(Japanese, LineBreaksTable, testing::ValuesIn(kBreakCases));
