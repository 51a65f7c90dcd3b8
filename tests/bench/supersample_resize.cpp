// Area averaging of a 4096 x 4096 8-bit three-channel image through
// ResizeU8Ch3, single-threaded, at each instruction-set level (set through
// gCpuLevel, as InitCpuDispatch would): factor 0.5 (whole scales, integer
// sums) and 0.4 (fractional scales both ways). Levels the processor lacks
// are skipped.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "resample/core/resample.h"

namespace {

// The source is square and packed: kSide pixels per side, 3 bytes per pixel, so its row stride is
// kSide * 3.
constexpr int kSide = 4096;

const std::vector<uint8_t>& Source() {
  // Built once, on the first call, and shared by every run, so filling 48 MiB is never timed. The
  // values are 128 plus or minus at most 100, so they stay within 28 to 228 and the cast to
  // uint8_t never wraps.
  static const std::vector<uint8_t> src = [] {
    std::vector<uint8_t> s(size_t(kSide) * kSide * 3);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x)
        for (int c = 0; c < 3; ++c)
          s[(size_t(y) * kSide + x) * 3 + c] =
              uint8_t(128 + 100 * std::sin(0.013 * x + c) * std::cos(0.011 * y));
    return s;
  }();
  return src;
}

void BM_SuperSampleU8Ch3_4096(benchmark::State& state) {
  const int level = int(state.range(0));
  // range(1) holds the factor in tenths: 5 gives 0.5 and 4 gives 0.4.
  const double factor = state.range(1) / 10.0;
  resample::InitCpuDispatch();
  const int best = resample::gCpuLevel.load();
  if (level > best) {
    state.SkipWithError("level not available on this processor");
    return;
  }
  const auto& src = Source();
  // The small epsilon stops a product that lands just below a whole number from losing a pixel
  // when it is truncated: 4096 * 0.5 gives 2048, and 4096 * 0.4 = 1638.4 gives 1638.
  const int side = int(kSide * factor + 1e-7);
  std::vector<uint8_t> dst(size_t(side) * side * 3);
  resample::gCpuLevel.store(level);
  for (auto _ : state) {
    const auto status = resample::ResizeU8Ch3(src.data(), {kSide, kSide}, kSide * 3,
                                              {0, 0, kSide, kSide}, dst.data(), side * 3,
                                              {side, side}, factor, factor,
                                              resample::RESIZE_SUPERSAMPLE);
    benchmark::DoNotOptimize(status);
    benchmark::ClobberMemory();
  }
  // Put the best level back, so later runs are not left on a forced level.
  resample::gCpuLevel.store(best);
  state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
  // substr(0, 3) trims std::to_string's six decimals, so "0.500000" becomes "0.5".
  state.SetLabel("factor " + std::to_string(factor).substr(0, 3) + " L" + std::to_string(level));
}

BENCHMARK(BM_SuperSampleU8Ch3_4096)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {5, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
