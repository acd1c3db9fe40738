// The program's own open of an update document with 10, 10,000 and a million targets, as File,
// Open and the command line do it: from the open until its window is shown with the list's rows
// drawn, in the real program over a fresh profile (run it on a display, e.g. under xvfb-run).
// peak_MiB is the memory the open needs at its peak beyond what the program held before it: the
// document and its window. bench_document times the read alone on the same files. Then Remove of
// many selected rows.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include <wx/app.h>
#include <wx/init.h>

#include "app/doc_manager.h"
#include "app/tessary_app.h"
#include "bench/document/target_documents.h"
#include "bench/support/peak_memory.h"
#include "common/tessary_doc.h"
#include "common/text_conv.h"
#include "view/target_list_ctrl.h"
#include "view/tessary_view.h"

namespace {

void Pump() {
  for (int i = 0; i < 4; ++i) {
    wxTheApp->Yield(true);
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
  }
}

// Opens path and waits until its list is drawn; its view, nullptr when nothing opened.
CTessaryAuthorView* Open(const std::string& path) {
  wxDocument* doc = TheApp().GetDocManager()->CreateDocument(FromSystemPath(path), 0);
  auto* view = doc ? wxDynamicCast(doc->GetFirstView(), CTessaryAuthorView) : nullptr;
  if (!view) return nullptr;
  Pump();
  view->GetFrame()->Update();
  return view;
}

long Rows(const CTessaryAuthorView* view) { return view ? view->GetTargetList()->GetItemCount() : -1; }

void CloseAll() {
  CTessaryDocManager* docs = TheApp().GetDocManager();
  for (wxDocument* doc : docs->GetDocumentsVector()) doc->Modify(false);
  docs->CloseDocuments(true);
  Pump();
}

void BM_OpenDocument(benchmark::State& state) {
  const std::string* path = benchdoc::DocumentFor(state, state.range(0));
  if (!path) return;
  long rows = 0;
  double peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    CloseAll();
    state.ResumeTiming();
    peak = std::max(peak, benchmem::PeakRiseMiB([&] { rows = Rows(Open(*path)); }));
  }
  CloseAll();
  if (rows != state.range(0)) state.SkipWithError("the list does not show every target");
  state.counters["peak_MiB"] = peak;
}

// Remove of the selected rows, until the list is drawn again: every row (state.range(1) 1) or
// every other one (2) of state.range(0).
void BM_RemoveSelectedRows(benchmark::State& state) {
  const long count = state.range(0), step = state.range(1);
  const std::string* path = benchdoc::DocumentFor(state, count);
  if (!path) return;
  long rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    CloseAll();
    CTessaryAuthorView* view = Open(*path);
    if (!view) break;
    CTargetListCtrl* list = view->GetTargetList();
    list->SetItemState(-1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    for (long i = 1; step > 1 && i < count; i += step) list->SetItemState(i, 0, wxLIST_STATE_SELECTED);
    state.ResumeTiming();
    view->OnRemoveTarget();
    Pump();
    rows = Rows(view);
  }
  CloseAll();
  if (rows != count - (count + step - 1) / step) state.SkipWithError("the wrong rows went");
}

}  // namespace

BENCHMARK(BM_OpenDocument)->Arg(10)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenDocument)->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RemoveSelectedRows)
    ->Args({10'000, 1})
    ->Args({10'000, 2})
    ->Args({1'000'000, 1})
    ->Args({1'000'000, 2})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // A profile of its own, so that the benchmark neither reads nor changes the user's.
  char folder[] = "/tmp/tessary-bench-open-XXXXXX";
  if (!::mkdtemp(folder)) return 1;
  ::setenv("XDG_CONFIG_HOME", folder, 1);
  ::setenv("GSETTINGS_BACKEND", "memory", 0);
  wxApp::SetInstance(new CTessaryAuthorApp);
  int wxArgc = 1;
  char* wxArgv[] = {argv[0], nullptr};
  if (!wxEntryStart(wxArgc, wxArgv)) {
    std::fprintf(stderr, "bench_open_document needs a display (run it under xvfb-run).\n");
    return 1;
  }
  int result = 1;
  if (TheApp().InitInstance({})) {
    Pump();
    benchmark::RunSpecifiedBenchmarks();
    CloseAll();
    TheApp().ExitInstance();
    result = 0;
  }
  wxEntryCleanup();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return result;
}
