// A wrapped, centred label's first layout of a Chinese text as long as the
// argument, in the phone alert message's font and width: the catalogue's
// Chinese texts one after another. Every run lays out a text no label has
// laid out before (it starts with the run's number), so the layouts labels
// share between them never answer it. Run it with QT_QPA_PLATFORM=offscreen.
#include "platform/foundation/StringTable.h"
#include "platform/ui/Label.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <benchmark/benchmark.h>

#include <algorithm>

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
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QString text = QString::number(++run) + body;
        text.truncate(body.size());
        label.setText(text);
        state.ResumeTiming();
        benchmark::DoNotOptimize(label.drawnText(kPhoneAlertWidth));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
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
