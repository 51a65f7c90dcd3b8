// ZVideoTexture::ProcessSample of a 1920 x 1080 frame into the 1024 x 1024
// frame buffer at every instruction-set level: a top-down source (scaled
// straight in from the last row up), a bottom-up one (no mirror), and for
// comparison the two passes of resizing into a scratch buffer and then
// reversing its rows.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/engine.h"
#include "media/video_texture.h"
#include "resample/core/resample.h"

namespace {

constexpr int kW = 1920, kH = 1080;

bool Supported(int level) {
  switch (level) {
    case 1: return __builtin_cpu_supports("sse2");
    case 2: return __builtin_cpu_supports("sse3");
    case 3: return __builtin_cpu_supports("ssse3");
    case 4: return __builtin_cpu_supports("sse4.1");
    default: return true;
  }
}

const std::vector<uint8_t>& Frame() {
  static const std::vector<uint8_t> frame = [] {
    std::mt19937 rng(1);
    std::vector<uint8_t> v(size_t(kW) * kH * 3);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
  }();
  return frame;
}

// range(0): level; range(1): 1 top-down, 0 bottom-up.
void BM_ProcessSample(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  if (!Supported(level)) {
    state.SkipWithError("level not supported");
    return;
  }
  ZEngine engine;
  ZVideoTexture video(&engine, nullptr);  // chooses the best level
  resample::gCpuLevel = level;
  video.SetFrameFormat(kW, kH, state.range(1) != 0);
  int64_t time = 0;
  for (auto _ : state) {
    time += 1000000;  // 100 ms on: every frame is taken
    video.ProcessSample(Frame().data(), time);
  }
  if (video.FramesTaken() != static_cast<int>(state.iterations())) state.SkipWithError("frames were dropped");
  resample::InitCpuDispatch();
}
BENCHMARK(BM_ProcessSample)->ArgsProduct({{0, 1, 2, 3, 4}, {1, 0}})->Unit(benchmark::kMillisecond);

// The resize into scratch and the mirror pass it replaces.
void BM_ResizeThenMirror(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  if (!Supported(level)) {
    state.SkipWithError("level not supported");
    return;
  }
  std::vector<uint8_t> scratch(size_t(1024) * 3072), out(size_t(1024) * 3072);
  for (auto _ : state) {
    resample::gResizeEntryByLevel[level](Frame().data(), {kW, kH}, kW * 3, {0, 0, kW, kH}, scratch.data(), 3072,
                                         {1024, 1024}, 1024.0 / kW, 1024.0 / kH, resample::RESIZE_NEAREST);
    resample::gMirrorEntryByLevel[level](scratch.data(), 3072, out.data(), 3072, {1024, 1024},
                                         resample::MIRROR_ROW_ORDER);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_ResizeThenMirror)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}  // namespace
