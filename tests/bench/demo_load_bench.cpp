// How long the demo world takes to load: the program's start-up (project
// checks, intro and textures scripts, the window) and each of the twelve
// load stages, one per pass, as the main loop runs them; the counters give
// the milliseconds of each, averaged over the iterations. Run it from the
// tree's top on a display, on the machine to be measured:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build-bench/tests/bench_demo_load_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "core/engine.h"
#include "core/program.h"
#include "platform/message_box.h"
#include "platform/sdl_video.h"
#include "support/test_support.h"

namespace {

double Ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

void BM_DemoLoad(benchmark::State& state) {
  vtest::TempDir tmp;
  const std::string demo = (vtest::SourceDir() / "demo").string();
  tmp.Write("system.ini", "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Velmora.exe]\nPath=" +
                              std::string(VELMORA_BINARY_DIR) +
                              "\n\n[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Duskmere.exe]\nPath=" +
                              demo + "\n");
  setenv("VELMORA_HKLM", (tmp.Path() / "system.ini").c_str(), 1);
  setenv("VELMORA_HKCU", (tmp.Path() / "user.ini").c_str(), 1);
  setenv("VELMORA_LOCK", "off", 1);
  int messages = 0;
  plat::SetMessageHook([&](ZStringView, ZStringView, plat::MsgButtons, plat::MsgResult&) {
    ++messages;
    return true;
  });
  plat::InitVideo();
  double startUp = 0, stages[12] = {}, total = 0;
  for (auto _ : state) {
    ZProgramOptions o;
    o.lockFile = (tmp.Path() / "velmora.lock").string();
    ZProgram program(o);
    const auto t0 = std::chrono::steady_clock::now();
    if (!program.StartUp("")) {
      state.SkipWithError("the demo did not start");
      break;
    }
    auto t = std::chrono::steady_clock::now();
    startUp += Ms(t0, t);
    for (int stage = 0; stage < 12; ++stage) {
      if (!program.Pass()) {
        state.SkipWithError("a load stage failed");
        break;
      }
      const auto next = std::chrono::steady_clock::now();
      stages[stage] += Ms(t, next);
      t = next;
    }
    total += Ms(t0, t);
    if (!program.Engine()->running) state.SkipWithError("the world is not running after twelve passes");
    state.PauseTiming();
    program.ShutDown();
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  if (n > 0) {
    state.counters["startup_ms"] = startUp / n;
    for (int stage = 0; stage < 12; ++stage) state.counters["stage" + std::to_string(stage) + "_ms"] = stages[stage] / n;
    state.counters["load_ms"] = total / n;
    state.counters["messages"] = messages;
  }
  plat::SetMessageHook(nullptr);
}

}  // namespace

BENCHMARK(BM_DemoLoad)->Unit(benchmark::kMillisecond)->Iterations(5);
