// Halving a 4096 x 4096 8-bit three-channel image to 2048 x 2048 through
// ResizeWithTap4Weights (cubic records) and ResizeWithTap6Weights (Lanczos-3
// records at the source's scale), single-threaded, at each instruction-set
// level (set through gCpuLevel, as InitCpuDispatch would). Levels the
// processor lacks are skipped. The records and positions are built once,
// outside the timing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "resample/core/resample.h"

namespace {

constexpr int32_t kSrc = 4096, kDst = 2048;

const std::vector<uint8_t>& Source() {
  static const std::vector<uint8_t> src = [] {
    std::vector<uint8_t> s(size_t(kSrc) * kSrc * 3);
    for (int y = 0; y < kSrc; ++y)
      for (int x = 0; x < kSrc; ++x)
        for (int c = 0; c < 3; ++c)
          s[(size_t(y) * kSrc + x) * 3 + c] =
              uint8_t(128 + 100 * std::sin(0.013 * x + c) * std::cos(0.009 * y));
    return s;
  }();
  return src;
}

struct Plan {
  std::vector<int32_t> pos;  // tap-0 source position per destination pixel
  std::vector<resample::Tap4Weights> cubic;
  std::vector<resample::Tap6Weights> lanczos;
};

// One axis, the same for rows and columns: the centre of each destination
// pixel, its base kept where all six taps are inside.
const Plan& Axis() {
  static const Plan plan = [] {
    Plan p;
    auto keys = [](double x) {
      x = std::fabs(x);
      if (x < 1) return (1.5 * x - 2.5) * x * x + 1;
      if (x < 2) return ((-0.5 * x + 2.5) * x - 4) * x + 2;
      return 0.0;
    };
    auto sinc = [](double x) {
      return x == 0 ? 1.0 : std::sin(3.14159265358979323846 * x) / (3.14159265358979323846 * x);
    };
    for (int32_t i = 0; i < kDst; ++i) {
      const double c = (i + 0.5) * kSrc / kDst - 0.5;
      int32_t b = int32_t(std::floor(c));
      double t = c - b;
      if (b < 2) b = 2, t = 0;
      if (b > kSrc - 4) b = kSrc - 4, t = 0;
      p.pos.push_back(b);
      p.cubic.push_back({float(keys(1 + t)), float(keys(t)), float(keys(1 - t)),
                         float(keys(2 - t))});
      resample::Tap6Weights w;
      double sum = 0, v[6];
      for (int k = 0; k < 6; ++k) {
        const double x = (k - 2) - t;
        v[k] = sinc(x) * sinc(x / 3);
        sum += v[k];
      }
      for (int k = 0; k < 6; ++k) w.w[k] = float(v[k] / sum);
      p.lanczos.push_back(w);
    }
    return p;
  }();
  return plan;
}

void BM_RecordsU8Ch3_4096To2048(benchmark::State& state) {
  const int level = int(state.range(0));
  const int taps = int(state.range(1));
  resample::InitCpuDispatch();
  const int best = resample::gCpuLevel.load();
  if (level > best) {
    state.SkipWithError("level not available on this processor");
    return;
  }
  const auto& src = Source();
  const Plan& a = Axis();
  std::vector<uint8_t> dst(size_t(kDst) * kDst * 3);
  resample::gCpuLevel.store(level);
  for (auto _ : state) {
    const auto status =
        taps == 4
            ? resample::ResizeWithTap4Weights(src.data(), {kSrc, kSrc}, kSrc * 3, dst.data(),
                                              kDst * 3, {kDst, kDst}, a.pos.data(), a.pos.data(),
                                              a.cubic.data(), a.cubic.data(),
                                              resample::RESAMPLE_ELEM_U8,
                                              resample::RESAMPLE_LAYOUT_3CH, 3, 0)
            : resample::ResizeWithTap6Weights(src.data(), {kSrc, kSrc}, kSrc * 3, dst.data(),
                                              kDst * 3, {kDst, kDst}, a.pos.data(), a.pos.data(),
                                              a.lanczos.data(), a.lanczos.data(),
                                              resample::RESAMPLE_ELEM_U8,
                                              resample::RESAMPLE_LAYOUT_3CH, 3, 0);
    if (status != resample::RESAMPLE_OK) state.SkipWithError("refused");
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  resample::gCpuLevel.store(best);
  state.SetItemsProcessed(state.iterations() * kDst * kDst);
  state.SetLabel(std::to_string(taps) + " taps L" + std::to_string(level));
}

BENCHMARK(BM_RecordsU8Ch3_4096To2048)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {4, 6}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
