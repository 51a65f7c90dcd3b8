// Bilinear and cubic enlargement of a 1024 x 1024 8-bit three-channel image
// to 2048 x 2048 through ResizeU8Ch3, single-threaded, at each
// instruction-set level (set through gCpuLevel, as InitCpuDispatch would).
// Levels the processor lacks are skipped.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "resample/core/resample.h"

namespace {

const std::vector<uint8_t>& Source() {
  static const std::vector<uint8_t> src = [] {
    std::vector<uint8_t> s(size_t(1024) * 1024 * 3);
    for (int y = 0; y < 1024; ++y)
      for (int x = 0; x < 1024; ++x)
        for (int c = 0; c < 3; ++c)
          s[(size_t(y) * 1024 + x) * 3 + c] =
              uint8_t(128 + 100 * std::sin(0.03 * x + c) * std::cos(0.021 * y));
    return s;
  }();
  return src;
}

// Two benchmarks call InitCpuDispatch and then compare the requested level with gCpuLevel. Running
// a level above the detected one would use instructions the processor lacks, so such a level is
// skipped before any call.
void BM_EnlargeU8Ch3_1024To2048(benchmark::State& state) {
  const int level = int(state.range(0));
  const int interpolation = int(state.range(1));
  resample::InitCpuDispatch();
  const int best = resample::gCpuLevel.load();
  if (level > best) {
    state.SkipWithError("level not available on this processor");
    return;
  }
  const auto& src = Source();
  std::vector<uint8_t> dst(size_t(2048) * 2048 * 3);
  resample::gCpuLevel.store(level);
  for (auto _ : state) {
    const auto status =
        resample::ResizeU8Ch3(src.data(), {1024, 1024}, 1024 * 3, {0, 0, 1024, 1024}, dst.data(),
                              2048 * 3, {2048, 2048}, 2.0, 2.0, interpolation);
    benchmark::DoNotOptimize(status);
    benchmark::ClobberMemory();
  }
  resample::gCpuLevel.store(best);
  // Items are output pixels, 2048 * 2048 = 4,194,304 per iteration.
  state.SetItemsProcessed(state.iterations() * 2048 * 2048);
  state.SetLabel(std::string(interpolation == resample::RESIZE_LINEAR ? "linear" : "cubic") +
                 " L" + std::to_string(level));
}

// ArgsProduct gives 5 levels times 2 interpolations, so 10 runs.
BENCHMARK(BM_EnlargeU8Ch3_1024To2048)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {resample::RESIZE_LINEAR, resample::RESIZE_CUBIC}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The memory floor: one write of the 12 MiB result.
void BM_FillResult2048(benchmark::State& state) {
  std::vector<uint8_t> dst(size_t(2048) * 2048 * 3);
  for (auto _ : state) {
    // 2048 * 2048 * 3 = 12,582,912 bytes is the least that any enlargement to this size must
    // write, so this time is the lower bound for the resize.
    std::memset(dst.data(), 1, dst.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(dst.size()));
}
BENCHMARK(BM_FillResult2048)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
