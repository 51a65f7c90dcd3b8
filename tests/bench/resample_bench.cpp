// Speed of the resampling library's two roads at every level the processor
// runs: video frames scaled to 1024 x 1024 by nearest neighbour and flipped,
// and the per-level zero fills and copies.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "resample/core/resample.h"

using namespace resample;

namespace {

// Maps levels 1 to 4 to the x86 features each needs, using the compiler's cpu check. Level 0 and
// any other level count as always available.
bool Supported(int level) {
  switch (level) {
    case 1: return __builtin_cpu_supports("sse2");
    case 2: return __builtin_cpu_supports("sse3");
    case 3: return __builtin_cpu_supports("ssse3");
    case 4: return __builtin_cpu_supports("sse4.1");
    default: return true;
  }
}

// A fixed seed gives every level and width the same bytes; each byte is the low byte of one
// generator output.
std::vector<uint8_t> Noise(size_t n) {
  std::mt19937 rng(1);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

void BM_VideoFrameNearest(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  const int w = static_cast<int>(state.range(1));
  // The frame is 16:9, so 640 gives 360 rows and 1920 gives 1080.
  const int h = w * 9 / 16;
  if (!Supported(level)) {
    state.SkipWithError("level not supported");
    return;
  }
  const auto src = Noise(static_cast<size_t>(w) * h * 3);
  // 1024 rows of 3072 bytes, that is 1024 three-byte pixels per row.
  std::vector<uint8_t> dst(1024 * 3072);
  for (auto _ : state) {
    // The whole frame is scaled to 1024 x 1024. For 640 x 360 the factors are 1.6 and about 2.84.
    gResizeEntryByLevel[level](src.data(), {w, h}, w * 3, {0, 0, w, h}, dst.data(), 3072,
                               {1024, 1024}, 1024.0 / w, 1024.0 / h, RESIZE_NEAREST);
    benchmark::DoNotOptimize(dst.data());
  }
}
BENCHMARK(BM_VideoFrameNearest)->ArgsProduct({{0, 1, 2, 3, 4}, {640, 1920}});

// The memory floor of a video frame: one copy of its source bytes, in the
// same run as the resize it is compared with.
void BM_VideoFrameMemcpy(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0));
  const int h = w * 9 / 16;
  const auto src = Noise(static_cast<size_t>(w) * h * 3);
  std::vector<uint8_t> dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(src.size()));
}
BENCHMARK(BM_VideoFrameMemcpy)->Arg(640)->Arg(1920);

void BM_MirrorRowOrder(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  if (!Supported(level)) {
    state.SkipWithError("level not supported");
    return;
  }
  const auto src = Noise(1024 * 3072);
  std::vector<uint8_t> dst(src.size());
  for (auto _ : state) {
    // Source and destination have the same 3072-byte stride, so the mirror only reorders rows of a
    // 1024 x 1024 three-channel image.
    gMirrorEntryByLevel[level](src.data(), 3072, dst.data(), 3072, {1024, 1024}, MIRROR_ROW_ORDER);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(state.iterations() * int64_t{1024} * 3072);
}
BENCHMARK(BM_MirrorRowOrder)->DenseRange(0, 4);

void BM_CopyFloats(benchmark::State& state) {
  using Copy = ResampleStatus (*)(const float*, float*, int32_t);
  // Indexed by level, in the same order as Supported.
  const Copy copies[5] = {CopyFloats_L0, CopyFloats_L1, CopyFloats_L2, CopyFloats_L3,
                          CopyFloats_L4};
  const int level = static_cast<int>(state.range(0));
  const int32_t count = static_cast<int32_t>(state.range(1));
  if (!Supported(level)) {
    state.SkipWithError("level not supported");
    return;
  }
  // Both vectors hold one extra float. The copy reads from one float past the start of a, so the
  // source begins 4 bytes off where b begins.
  std::vector<float> a(count + 1, 1.0f), b(count + 1);
  for (auto _ : state) {
    copies[level](a.data() + 1, b.data(), count);
    benchmark::DoNotOptimize(b.data());
  }
  // Four bytes per float copied.
  state.SetBytesProcessed(state.iterations() * int64_t{count} * 4);
}
BENCHMARK(BM_CopyFloats)->ArgsProduct({{0, 1, 2, 3, 4}, {1030, 1 << 20}});

}  // namespace
