// The bottom panel's drain: 8 threads print 10,000 messages each, then one
// pump tick (UpdateColours) takes them all into the message line. Goal: the
// tick under 20 ms. The floor is the least work on the same texts: taking the
// pending list under its lock and splitting it into its texts.
//
// Needs a display (run under Xvfb); without one the benchmark is skipped.
#include "bench_toolkit.h"
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "engine/QTV_Engine.h"
#include "frame/QTV_BottomPanel.h"
#include "frame/QTV_MessageList.h"
#include "platform/QTV_OS.h"
#include "qtv_test_config_home.h"
#include "widgets/QTV_Controls.h"

namespace {

constexpr int kThreads = 8;
constexpr int kMessagesPerThread = 10000;

// The toolkit, started once for the process on the display.

void PrintFromThreads(int round) {
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, round] {
      for (int i = 0; i < kMessagesPerThread; ++i)
        QTV_OS::PrintMessage("round %d thread %d message %d of the drain", round, t, i);
    });
  for (std::thread& thread : threads) thread.join();
}

void BM_BottomPanelDrain(benchmark::State& state) {
  if (!StartToolkit()) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  const QTV_OS::Handlers savedHandlers = QTV_OS::GetHandlers();
  QTV_TestConfigHome home("bottom_panel_bench");
  QTV_Engine::SetProcessEndHandler([](int) {});
  QTV_Engine* engine = QTV_Engine::CreateInstance("Ternvale");
  if (!engine) {
    state.SkipWithError("no engine");
    return;
  }
  engine->applicationReady = 1;
  QTV_OS::SetInterfaceThread(std::this_thread::get_id());

  auto* frame = new wxFrame(nullptr, wxID_ANY, "bottom panel", wxPoint(0, 0), wxSize(1200, 200));
  QTV::GUI::BottomPanel* panel = QTV::GUI::GetBottomPanel(frame);
  frame->Show();
  panel->SetSize(frame->GetClientSize());
  panel->LayoutControls();
  wxYield();

  bench::Pair pair(bench::Versus::kFloor);
  int round = 0;
  std::string taken;
  for (auto _ : state) {
    PrintFromThreads(round++);
    const double tick = pair.TimeOurs([&] { panel->UpdateColours(); });
    // The floor: the same texts taken from a pending list as the drain takes them, each read once.
    QTV::GUI::QTV_PendingMessages pending;
    for (int i = 0; i < kThreads * kMessagesPerThread; ++i)
      pending.Append("> ", "round " + std::to_string(round) + " thread 0 message " + std::to_string(i) + " of the drain");
    size_t bytes = 0;
    pair.TimeOther([&] {
      pending.TakeAll(taken);
      QTV::GUI::QTV_PendingMessages::ForEach(taken, [&](std::string_view text) { bytes += text.size(); });
    });
    benchmark::DoNotOptimize(bytes);
    state.SetIterationTime(tick);
  }
  pair.ReportTimes(state, bench::Unit::kMs);
  state.counters["lines"] = static_cast<double>(panel->GetMessageBox()->GetCount());

  delete frame;
  QTV_OS::SetInterfaceThread(std::thread::id());
  QTV_Engine::DeleteInstance();
  QTV_Engine::SetProcessEndHandler(nullptr);
  QTV_OS::SetHandlers(savedHandlers);
}
BENCHMARK(BM_BottomPanelDrain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
