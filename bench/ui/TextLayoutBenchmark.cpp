// A wrapped, centred label's first layout of a Chinese text as long as the
// argument, in the phone alert message's font and width: the catalogue's
// Chinese texts one after another. Every measured iteration lays out a text
// no label has laid out before: it starts with a number counted over the
// whole process, so neither a repetition nor one of the benchmark library's
// trial runs lays out a text an earlier run left in what labels share. Each
// iteration also checks that its text is new to the process, and the run
// ends with an error where one is not: a figure reported, with its label
// saying so, is that of first layouts. Run it with QT_QPA_PLATFORM=offscreen.
#include "platform/foundation/StringTable.h"
#include "platform/ui/Label.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <unordered_set>

using namespace zorv;

namespace {

constexpr int kPhoneAlertWidth = 335;
constexpr int kBodySize = 16;

// Every Chinese text of the catalogue, in the order of its keys.
QStringList chineseTexts() {
    QHash<QString, QString> texts;
    const QDir tables(QStringLiteral(":/zorv/strings/languageOptionZh"));
    for (const QString& name : tables.entryList({QStringLiteral("*.json")})) {
        QFile file(tables.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            StringTable::parseTable(file.readAll(), texts, nullptr);
    }
    QStringList keys = texts.keys();
    std::sort(keys.begin(), keys.end());
    QStringList out;
    for (const QString& key : keys)
        if (!texts.value(key).contains(QLatin1Char('\n')))
            out << texts.value(key);
    return out;
}

// `length` characters of the catalogue's texts, one after another.
QString chineseText(qsizetype length) {
    static const QStringList texts = chineseTexts();
    QString out;
    for (qsizetype i = 0; !texts.isEmpty() && out.size() < length; ++i)
        out += texts[i % texts.size()];
    out.truncate(length);
    return out;
}

// Numbers the texts of the whole process: a run of the benchmark, whether a
// repetition or one of the benchmark library's trial runs, starts where the
// last one stopped, never at a text a label laid out before.
qint64 nextTextNumber() {
    static qint64 number = 0;
    return ++number;
}

// True once for each text: the texts laid out so far in this process.
bool firstTimeLaid(const QString& text) {
    static std::unordered_set<size_t> laid;
    return laid.insert(qHash(text)).second;
}

void firstLayoutOfAChineseText(benchmark::State& state) {
    const QString body = chineseText(state.range(0));
    if (body.size() != state.range(0)) {
        state.SkipWithError("no Chinese texts in the catalogue");
        return;
    }
    QFont font;
    font.setPixelSize(kBodySize);
    Label label;
    label.setWordWrap(true);
    label.setAlignment(Qt::AlignCenter);
    label.setFont(font);
    for (auto _ : state) {
        state.PauseTiming();
        QString text = QString::number(nextTextNumber()) + body;
        text.truncate(body.size());
        if (!firstTimeLaid(text)) {
            state.SkipWithError("a text laid out before: the figure would be a lookup");
            break;
        }
        label.setText(text);
        state.ResumeTiming();
        benchmark::DoNotOptimize(label.drawnText(kPhoneAlertWidth));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetLabel("each iteration a text new to the process");
}
BENCHMARK(firstLayoutOfAChineseText)
    ->Arg(400)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
