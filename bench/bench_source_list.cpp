// Adding files to a long source list, on the real main window (Qt's
// offscreen platform): 20,000 names added to a list that holds 20,000
// already (and, for the drop, to an empty one, to show what the list's
// length adds), by a drop and by the open dialog (answered through the
// dialog hook), and the same 20,000 dropped again, every one refused as
// listed.
// The list is built outside the timing; each iteration starts from a new
// window. The names need no files: adding never opens them.

#include "gui/app/MainWindow.h"
#include "gui/widgets/Dialogs.h"
#include "gui/widgets/Grid.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int ListedRows = 20000;
constexpr int AddedRows = 20000;

std::vector<std::string> Names(const std::string& folder, int count)
{
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        names.push_back("/pictures/" + folder + "/picture " + std::to_string(i) + ".png");
    return names;
}

// A main window shown on a fresh account, its list holding the listed names.
std::unique_ptr<TFrUtama> ListWindow(const std::vector<std::string>& listed)
{
    auto window = std::make_unique<TFrUtama>();
    window->show();
    QApplication::processEvents();
    window->WMDropFiles(listed);
    return window;
}

void AnswerOpenDialog(const std::vector<std::string>& chosen)
{
    SetDialogHook([chosen](const TDialogRequest&) {
        TDialogAnswer answer;
        answer.ModalResult = mrOk;
        answer.Files = chosen;
        return answer;
    });
}

// Times add on a new window whose list holds listed; every iteration checks
// that the list then has expectedRows rows.
template <class TAdd>
void TimeAdding(benchmark::State& state, const std::vector<std::string>& listed, int expectedRows, TAdd add)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<TFrUtama> window = ListWindow(listed);
        state.ResumeTiming();
        add(*window);
        state.PauseTiming();
        if (window->filis->RowCount() != expectedRows)
            state.SkipWithError("the list does not hold the rows it should");
        window.reset();
        state.ResumeTiming();
    }
}

void BM_DropNewFilesOnAList(benchmark::State& state)
{
    const int listedRows = static_cast<int>(state.range(0));
    const std::vector<std::string> added = Names("added", AddedRows);
    TimeAdding(state, Names("listed", listedRows), listedRows + AddedRows,
               [&](TFrUtama& window) { window.WMDropFiles(added); });
}
BENCHMARK(BM_DropNewFilesOnAList)->Arg(0)->Arg(ListedRows)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DropListedFilesAgain(benchmark::State& state)
{
    const std::vector<std::string> listed = Names("listed", ListedRows);
    TimeAdding(state, listed, ListedRows, [&](TFrUtama& window) { window.WMDropFiles(listed); });
}
BENCHMARK(BM_DropListedFilesAgain)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenDialogNewFilesOnALongList(benchmark::State& state)
{
    AnswerOpenDialog(Names("added", AddedRows));
    TimeAdding(state, Names("listed", ListedRows), ListedRows + AddedRows,
               [](TFrUtama& window) { window.btaddfilesClick(); });
    SetDialogHook({});
}
BENCHMARK(BM_OpenDialogNewFilesOnALongList)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// The settings folder and the single-instance guard's session folder are
// temporary folders of the run; windows go to the offscreen platform.
int main(int argc, char** argv)
{
    QTemporaryDir config, runtime;
    ::setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
