// Lanczos downscale of a 4096 x 4096 8-bit image to 2048 x 2048, three
// channels (the image decoder's road for large pictures) and one channel
// through ResizeImage, single-threaded, at each instruction-set level.
// Levels the processor lacks are skipped.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "resample/core/resample.h"

namespace {

using Resize = resample::ResampleStatus (*)(const uint8_t*, resample::ImageSize, int32_t,
                                            resample::ImageRect, uint8_t*, int32_t,
                                            resample::ImageSize, double, double, int);

// Indexed by range(0), whose values 0 to 4 come from DenseRange(0, 4). A level's function is
// called directly rather than through gCpuLevel, so nothing has to be restored after the run.
const Resize kLevels[] = {resample::ResizeU8Ch3_L0, resample::ResizeU8Ch3_L1,
                          resample::ResizeU8Ch3_L2, resample::ResizeU8Ch3_L3,
                          resample::ResizeU8Ch3_L4};

// Built once on first use: 4096 * 4096 * 3 = 50,331,648 bytes (48 MiB). Since sin times cos stays
// within [-1, 1], each value lies in 28..228 and the cast to uint8_t never wraps.
// BM_MemcpySource4096 copies this same buffer.
const std::vector<uint8_t>& Source() {
  static const std::vector<uint8_t> src = [] {
    std::vector<uint8_t> s(size_t(4096) * 4096 * 3);
    for (int y = 0; y < 4096; ++y)
      for (int x = 0; x < 4096; ++x)
        for (int c = 0; c < 3; ++c)
          s[(size_t(y) * 4096 + x) * 3 + c] =
              uint8_t(128 + 100 * std::sin(0.01 * x + c) * std::cos(0.013 * y));
    return s;
  }();
  return src;
}

void BM_LanczosU8Ch3_4096To2048(benchmark::State& state) {
  const int level = int(state.range(0));
  resample::InitCpuDispatch();
  if (level > resample::gCpuLevel.load()) {
    state.SkipWithError("level not available on this processor");
    return;
  }
  const auto& src = Source();
  // The destination is allocated outside the loop, so only the resize is timed.
  std::vector<uint8_t> dst(size_t(2048) * 2048 * 3);
  for (auto _ : state) {
    const auto status =
        kLevels[level](src.data(), {4096, 4096}, 4096 * 3, {0, 0, 4096, 4096}, dst.data(), 2048 * 3,
                       {2048, 2048}, 0.5, 0.5, resample::RESIZE_LANCZOS);
    benchmark::DoNotOptimize(status);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 2048 * 2048);
  state.SetLabel("L" + std::to_string(level));
}

BENCHMARK(BM_LanczosU8Ch3_4096To2048)
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

using ResizeImageFn = resample::ResampleStatus (*)(const void*, resample::ImageSize, int32_t,
                                                   resample::ImageRect, void*, int32_t,
                                                   resample::ImageSize, double, double, int,
                                                   int32_t, int32_t, int32_t, int32_t);
// Same order as kLevels, so the same range(0) picks the matching level.
const ResizeImageFn kImageLevels[] = {resample::ResizeImage_L0, resample::ResizeImage_L1,
                                      resample::ResizeImage_L2, resample::ResizeImage_L3,
                                      resample::ResizeImage_L4};

// The same pattern as Source without the per-channel phase, at one byte per pixel (16 MiB).
const std::vector<uint8_t>& OneChannelSource() {
  static const std::vector<uint8_t> src = [] {
    std::vector<uint8_t> s(size_t(4096) * 4096);
    for (int y = 0; y < 4096; ++y)
      for (int x = 0; x < 4096; ++x)
        s[size_t(y) * 4096 + x] = uint8_t(128 + 100 * std::sin(0.01 * x) * std::cos(0.013 * y));
    return s;
  }();
  return src;
}

void BM_LanczosU8Ch1_4096To2048(benchmark::State& state) {
  const int level = int(state.range(0));
  resample::InitCpuDispatch();
  if (level > resample::gCpuLevel.load()) {
    state.SkipWithError("level not available on this processor");
    return;
  }
  const auto& src = OneChannelSource();
  std::vector<uint8_t> dst(size_t(2048) * 2048);
  for (auto _ : state) {
    // The strides here are plain widths because each pixel is a single byte. The element type and
    // layout constants select 8-bit single-channel data.
    const auto status = kImageLevels[level](
        src.data(), {4096, 4096}, 4096, {0, 0, 4096, 4096}, dst.data(), 2048, {2048, 2048}, 0.5,
        0.5, resample::RESIZE_LANCZOS, resample::RESAMPLE_ELEM_U8, resample::RESAMPLE_LAYOUT_1CH,
        1, 0);
    benchmark::DoNotOptimize(status);
    benchmark::ClobberMemory();
  }
  // Items are counted as output pixels, as in the three-channel run, so the two rates can be
  // compared.
  state.SetItemsProcessed(state.iterations() * 2048 * 2048);
  state.SetLabel("L" + std::to_string(level));
}

BENCHMARK(BM_LanczosU8Ch1_4096To2048)
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The memory floor of the resize: one copy of the 48 MiB source. Compare the
// resize with this figure from the same run, not across runs.
void BM_MemcpySource4096(benchmark::State& state) {
  // The copy target is allocated once, outside the loop. The byte count below is the source size
  // only, even though memcpy both reads and writes it.
  const auto& src = Source();
  std::vector<uint8_t> copy(src.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), src.data(), src.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(src.size()));
}
BENCHMARK(BM_MemcpySource4096)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
