// Resizes whose bytes are fixed: a table of requests through the general
// driver (Lanczos, nearest neighbour, bilinear and cubic; every element type,
// layout and pixel stride, planes too; regions inside the image, padded and bottom-up
// rows; reductions and enlargements) with the hash of every destination
// buffer, padding included.
// The hashes were recorded from the library before its kernels were last
// restructured: any change to them is a change of results, never a speed-up.
// The plain level has hashes of its own; the SSE levels must all give the
// second hash. Sources end on a guard page, so a read past the image fails.
//
// To see the hashes of the code as it is, run the program with
// RESAMPLE_PRINT_GOLDEN=1 set: every case prints its row of the table.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "resample_test_util.h"
#include "support/test_support.h"

using namespace rstest;

namespace {

using DriverFn = ResampleStatus (*)(const void*, ImageSize, int32_t, ImageRect, void*, int32_t,
                                    ImageSize, double, double, double, double, int32_t, int32_t,
                                    int32_t, int32_t, int32_t, int32_t);
const DriverFn kDriver[kCpuLevelCount] = {ResizeByInterpolation_L0, ResizeByInterpolation_L1,
                                          ResizeByInterpolation_L2, ResizeByInterpolation_L3,
                                          ResizeByInterpolation_L4};

struct Case {
  int interpolation;
  int32_t elemType;
  int32_t layout;
  int32_t stride;  // elements per pixel
  int srcW, srcH;
  ImageRect roi;
  double fx, fy;
  int rowPad;     // elements after each source row
  bool bottomUp;  // rows stored bottom-up, negative step
  bool planar = false;  // one plane per channel (3, or 4 for the four-channel layout)
};

int ElemSize(int32_t elemType) {
  return elemType == RESAMPLE_ELEM_U8 ? 1 : elemType == RESAMPLE_ELEM_F32 ? 4 : 2;
}

// The cases, built from a fixed sequence (raw generator output only, so the
// list is the same with every standard library).
std::vector<Case> Cases() {
  std::mt19937 rng(20240611);
  auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
  std::vector<Case> cases;
  const int32_t layouts[][2] = {{RESAMPLE_LAYOUT_3CH, 3}, {RESAMPLE_LAYOUT_3CH, 4}, {RESAMPLE_LAYOUT_4CH, 4}};
  const double factors[] = {0.25, 1.0 / 3, 0.37, 0.5, 0.5, 0.61, 0.75, 0.999, 1.0, 1.25, 1.7, 2.0, 3.0};
  // Lanczos: the image's sides are at least 8 pixels.
  for (int i = 0; i < 72; ++i) {
    Case c{};
    c.interpolation = RESIZE_LANCZOS;
    c.elemType = i % 3;
    const auto& lay = layouts[(i / 3) % 3];
    c.layout = lay[0];
    c.stride = lay[1];
    c.srcW = 8 + pick(i < 60 ? 90 : 300);
    c.srcH = 8 + pick(60);
    // A region inside the image every third case: its neighbours are taps.
    if (i % 3 == 1) {
      c.roi.x = pick(4);
      c.roi.y = pick(4);
      c.roi.width = c.srcW - c.roi.x - pick(4);
      c.roi.height = c.srcH - c.roi.y - pick(4);
    } else {
      c.roi = {0, 0, c.srcW, c.srcH};
    }
    c.fx = factors[pick(13)];
    c.fy = factors[pick(13)];
    c.rowPad = pick(3) == 0 ? 5 : 0;
    c.bottomUp = pick(5) == 0;
    cases.push_back(c);
  }
  // Nearest: every layout, one channel included, tiny sources too.
  const int32_t nearLayouts[][2] = {{RESAMPLE_LAYOUT_3CH, 3}, {RESAMPLE_LAYOUT_3CH, 4},
                                    {RESAMPLE_LAYOUT_4CH, 4}, {RESAMPLE_LAYOUT_1CH, 1}};
  for (int i = 0; i < 48; ++i) {
    Case c{};
    c.interpolation = RESIZE_NEAREST;
    c.elemType = i % 3;
    const auto& lay = nearLayouts[(i / 3) % 4];
    c.layout = lay[0];
    c.stride = lay[1];
    c.srcW = 1 + pick(i < 40 ? 70 : 400);
    c.srcH = 1 + pick(40);
    if (i % 4 == 1 && c.srcW > 3 && c.srcH > 3) {
      c.roi = {pick(3), pick(3), 0, 0};
      c.roi.width = c.srcW - c.roi.x - pick(2);
      c.roi.height = c.srcH - c.roi.y - pick(2);
    } else {
      c.roi = {0, 0, c.srcW, c.srcH};
    }
    c.fx = factors[pick(13)];
    c.fy = factors[pick(13)];
    c.rowPad = pick(3) == 0 ? 3 : 0;
    c.bottomUp = pick(6) == 0;
    cases.push_back(c);
  }
  // Bilinear and cubic: every element type and layout (16-bit signed
  // bilinear only), images from 4 pixels on a side; drawn after the cases
  // above so that theirs stay as they were.
  for (int i = 0; i < 56; ++i) {
    Case c{};
    c.interpolation = i < 32 ? RESIZE_LINEAR : RESIZE_CUBIC;
    c.elemType = i < 32 ? i % 4 : i % 3;
    const auto& lay = nearLayouts[(i / 4) % 4];
    c.layout = lay[0];
    c.stride = lay[1];
    c.srcW = 4 + pick(i % 8 == 7 ? 200 : 50);
    c.srcH = 4 + pick(30);
    if (i % 3 == 1) {
      c.roi = {pick(3), pick(3), 0, 0};
      c.roi.width = c.srcW - c.roi.x - pick(2);
      c.roi.height = c.srcH - c.roi.y - pick(2);
    } else {
      c.roi = {0, 0, c.srcW, c.srcH};
    }
    c.fx = factors[pick(13)];
    c.fy = factors[pick(13)];
    c.rowPad = pick(3) == 0 ? 5 : 0;
    c.bottomUp = pick(5) == 0;
    cases.push_back(c);
  }
  // One-channel Lanczos, interleaved and planar (three and four planes).
  for (int i = 0; i < 24; ++i) {
    Case c{};
    c.interpolation = RESIZE_LANCZOS;
    c.elemType = i % 3;
    c.planar = i >= 12;
    c.layout = !c.planar ? RESAMPLE_LAYOUT_1CH : (i / 3) % 2 == 0 ? RESAMPLE_LAYOUT_3CH
                                                                  : RESAMPLE_LAYOUT_4CH;
    c.stride = 1;
    c.srcW = 8 + pick(i % 6 == 5 ? 300 : 90);
    c.srcH = 8 + pick(60);
    if (i % 3 == 1) {
      c.roi.x = pick(4);
      c.roi.y = pick(4);
      c.roi.width = c.srcW - c.roi.x - pick(4);
      c.roi.height = c.srcH - c.roi.y - pick(4);
    } else {
      c.roi = {0, 0, c.srcW, c.srcH};
    }
    c.fx = factors[pick(13)];
    c.fy = factors[pick(13)];
    c.rowPad = pick(3) == 0 ? 5 : 0;
    c.bottomUp = pick(5) == 0;
    cases.push_back(c);
  }
  return cases;
}

uint64_t Fnv1a(const uint8_t* p, size_t n, uint64_t h = 1469598103934665603ull) {
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// Runs one case at one level and hashes the whole destination buffer (each
// plane's in turn for planar data).
uint64_t RunCase(const Case& c, int level, uint64_t seed) {
  const int es = ElemSize(c.elemType);
  const int32_t rowElems = c.srcW * c.stride + c.rowPad;
  const int planes = !c.planar ? 1 : c.layout == RESAMPLE_LAYOUT_4CH ? 4 : 3;
  // The last row ends on the guard page whichever way the rows are stored.
  const size_t srcBytes =
      (size_t(c.srcH - 1) * rowElems + size_t(c.srcW) * c.stride) * size_t(es);
  std::vector<std::unique_ptr<vtest::GuardedBuffer>> src;
  std::mt19937 rng{static_cast<uint32_t>(seed)};
  for (int p = 0; p < planes; ++p) {
    src.push_back(std::make_unique<vtest::GuardedBuffer>(srcBytes));
    for (size_t i = 0; i < srcBytes; i += es) {
      const uint32_t v = rng();
      if (c.elemType == RESAMPLE_ELEM_F32) {
        const float f = float(int32_t(v % 200001u) - 100000) / 64.0f;
        std::memcpy(src.back()->data() + i, &f, 4);
      } else {
        std::memcpy(src.back()->data() + i, &v, size_t(es));
      }
    }
  }
  const void* origin[4] = {};
  int32_t srcStep = rowElems * es;
  for (int p = 0; p < planes; ++p) {
    origin[p] = src[size_t(p)]->data();
    if (c.bottomUp)
      origin[p] = src[size_t(p)]->data() + size_t(c.srcH - 1) * size_t(rowElems) * size_t(es);
  }
  if (c.bottomUp) srcStep = -srcStep;
  const int dstW = int(c.roi.width * c.fx) + 3, dstH = int(c.roi.height * c.fy) + 3;
  const int32_t dstStep = (dstW * c.stride + 2) * es;
  std::vector<std::vector<uint8_t>> dst(size_t(planes),
                                        std::vector<uint8_t>(size_t(dstStep) * size_t(dstH), 0xA5));
  void* out[4] = {};
  for (int p = 0; p < planes; ++p) out[p] = dst[size_t(p)].data();
  const ResampleStatus status = kDriver[level](
      c.planar ? static_cast<const void*>(origin) : origin[0], {c.srcW, c.srcH}, srcStep, c.roi,
      c.planar ? static_cast<void*>(out) : out[0], dstStep, {dstW, dstH}, c.fx, c.fy, 0.0, 0.0,
      c.stride, c.layout, c.elemType, c.planar ? 1 : 0, c.interpolation, RESAMPLE_FACTORS_SCALE);
  EXPECT_EQ(status, RESAMPLE_OK);
  uint64_t h = Fnv1a(dst[0].data(), dst[0].size());
  for (int p = 1; p < planes; ++p) h = Fnv1a(dst[size_t(p)].data(), dst[size_t(p)].size(), h);
  return h;
}

struct Golden {
  uint64_t plain;
  uint64_t sse;
};

// One row per case, in the order of Cases().
const std::vector<Golden> kGolden = {
#include "golden_hashes.inc"
};

TEST(GoldenResize, EveryLevelGivesTheRecordedBytes) {
  const std::vector<Case> cases = Cases();
  const bool print = std::getenv("RESAMPLE_PRINT_GOLDEN") != nullptr;
  if (!print) {
    ASSERT_EQ(kGolden.size(), cases.size());
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    uint64_t got[kCpuLevelCount] = {};
    for (const auto& l : RunnableLevels()) got[l.level] = RunCase(c, l.level, 1000 + i);
    if (print) {
      std::printf("    {0x%016" PRIx64 "ull, 0x%016" PRIx64 "ull},\n", got[0], got[1]);
      continue;
    }
    const std::string what = "case " + std::to_string(i) + ": " +
                             (c.interpolation == RESIZE_LANCZOS   ? "lanczos"
                              : c.interpolation == RESIZE_NEAREST ? "nearest"
                              : c.interpolation == RESIZE_LINEAR  ? "linear"
                                                                  : "cubic") +
                             " elem " + std::to_string(c.elemType) + " layout " +
                             std::to_string(c.layout) + " stride " + std::to_string(c.stride) +
                             " src " + std::to_string(c.srcW) + "x" + std::to_string(c.srcH) +
                             " fx " + std::to_string(c.fx) + " fy " + std::to_string(c.fy) +
                             (c.planar ? " planar" : "");
    for (const auto& l : RunnableLevels()) {
      EXPECT_EQ(got[l.level], l.level == 0 ? kGolden[i].plain : kGolden[i].sse)
          << what << " level " << l.level;
    }
  }
}

}  // namespace
