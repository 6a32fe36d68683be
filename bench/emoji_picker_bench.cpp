// The full emoji picker's search, one keystroke at a time, as a user types into its search field:
//   search_only           the catalogue's search of one query (trim and lower-case, walk of the 270 entries,
//                         keyword match, duplicates dropped);
//   keystroke_to_repaint  the field's new text through the picker (query, search, grid model, tabs or result shown)
//                         and the synchronous repaint of the picker, offscreen.
// The keystrokes type "tim", "love", "cuoi", "sao", "khoc" and "o" letter by letter, each followed by the backspaces
// that empty the field again (the empty field brings the category tabs back), so every figure averages over
// matching, narrowing, empty and tab-restoring keystrokes. Target: at most 1 ms per keystroke.
//
// Run: build the Release tree, then `build-release/bench/emoji_picker_bench`.

#include "features/chat_cards/full_emoji_catalogue.h"
#include "features/chat_cards/full_emoji_picker_dialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The field's text after each keystroke.
QStringList keystrokes()
{
    QStringList states;
    for (const QString& word : {u"tim"_s, u"love"_s, u"cuoi"_s, u"sao"_s, u"khoc"_s, u"o"_s}) {
        for (qsizetype i = 1; i <= word.size(); ++i)
            states << word.left(i);
        for (qsizetype i = word.size() - 1; i >= 0; --i)
            states << word.left(i);
    }
    return states;
}

void searchOnly(benchmark::State& state)
{
    const QStringList typed = keystrokes();
    qsizetype next = 0;
    qsizetype found = 0;
    for (auto _ : state) {
        const QStringList result =
            zv::FullEmojiCatalogue::search(zv::FullEmojiCatalogue::normalizedQuery(typed[next]));
        found += result.size();
        benchmark::DoNotOptimize(result);
        next = (next + 1) % typed.size();
    }
    state.counters["keystrokes"] = double(typed.size());
    benchmark::DoNotOptimize(found);
}
BENCHMARK(searchOnly)->Name("search_only")->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void keystrokeToRepaint(benchmark::State& state)
{
    auto* picker = new zv::FullEmojiPickerDialog([](const QString&) {});
    std::unique_ptr<QWidget> window(picker);
    picker->resize(zv::FullEmojiPickerDialog::kDialogWidth, zv::FullEmojiPickerDialog::kDialogHeight);
    picker->QWidget::show();
    QApplication::processEvents();
    picker->repaint();
    const QStringList typed = keystrokes();
    qsizetype next = 0;
    for (auto _ : state) {
        picker->searchField()->setText(typed[next]);
        picker->repaint();
        next = (next + 1) % typed.size();
    }
    state.counters["keystrokes"] = double(typed.size());
}
BENCHMARK(keystrokeToRepaint)->Name("keystroke_to_repaint")->Unit(benchmark::kMicrosecond)->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
