// Bilinear and cubic resizes end to end through the public entries
// (ResizeImage, ResizeU8Ch3, ResizeU8Ch4): every element type and layout,
// planes, enlarging and shrinking, regions on the image's edges, rows stored
// bottom-up. Each level must give, byte for byte, a scalar model of its own
// arithmetic on the driver's maps (which also fixes what stays untouched);
// 8-bit results must lie within 1 of the exact bilinear and Lagrange values.
// Sources end on a guard page, so a read past the image fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "interp_models.h"
#include "resample/core/resize_plan.h"
#include "support/test_support.h"

using namespace rstest;

namespace {

// Any code other than U8 or F32, S16 included, counts as 2 bytes.
int ElemSize(int elem) {
  return elem == RESAMPLE_ELEM_U8 ? 1 : elem == RESAMPLE_ELEM_F32 ? 4 : 2;
}

struct Case {
  int interp;
  int elem;
  int layout;
  int stride;  // elements per pixel (1 for one channel and for planes)
  // Nonzero means separate planes: four for the four-channel layout, three otherwise.
  int planar;
  int srcW, srcH;
  // The source region; it may reach past the image, as in the second shape of Cases.
  ImageRect roi;
  double fx, fy;
  bool bottomUp;

  std::string Name() const {
    return std::string(interp == RESIZE_LINEAR ? "linear" : "cubic") + " elem " +
           std::to_string(elem) + " layout " + std::to_string(layout) + " stride " +
           std::to_string(stride) + (planar ? " planar" : "") + " src " + std::to_string(srcW) +
           "x" + std::to_string(srcH) + " roi " + std::to_string(roi.x) + "," +
           std::to_string(roi.y) + " fx " + std::to_string(fx) + " fy " + std::to_string(fy) +
           (bottomUp ? " bottom-up" : "");
  }
};

// One image (or one plane) whose last row ends on a guard page.
struct Plane {
  // Owns the guarded allocation; the unique_ptr lets a Plane move into a vector.
  std::unique_ptr<vtest::GuardedBuffer> mem;
  const uint8_t* origin = nullptr;  // row 0
  int32_t step = 0;                 // bytes, negative for bottom-up rows
};

// Rows carry 3 padding elements, but the last row has none, so the buffer ends on the last pixel's
// last element; for example 23 x 13 pixels, 3 U8 elements each: rowElems 72, bytes 12 * 72 + 69 =
// 933.
Plane MakePlane(const Case& c, int elemsPerPixel, std::mt19937& rng) {
  const int es = ElemSize(c.elem);
  const int32_t rowElems = c.srcW * elemsPerPixel + 3;  // padded rows
  const size_t bytes = (size_t(c.srcH - 1) * rowElems + size_t(c.srcW) * elemsPerPixel) * es;
  Plane p;
  p.mem = std::make_unique<vtest::GuardedBuffer>(bytes);
  uint8_t* d = p.mem->data();
  for (size_t i = 0; i < bytes; i += es) {
    const uint32_t v = rng();
    if (c.elem == RESAMPLE_ELEM_F32) {
      // v % 60001 gives 0 to 60000; minus 10000 and divided by 37, that is about -270.3 to 1351.4,
      // so every float is finite and signs are mixed.
      const float f = float(int32_t(v % 60001u) - 10000) / 37.0f;
      std::memcpy(d + i, &f, 4);
    } else {
      // Integer elements take the first es bytes of the random word.
      std::memcpy(d + i, &v, size_t(es));
    }
  }
  p.origin = d;
  p.step = rowElems * es;
  // Bottom-up: row 0 becomes the last row in memory and the step turns negative, so row r sits at
  // origin + r * step and image row 0 now ends on the guard page.
  if (c.bottomUp) {
    p.origin = d + size_t(c.srcH - 1) * rowElems * es;
    p.step = -p.step;
  }
  return p;
}

// The whole request: source planes, destination planes and their sizes.
struct Request {
  Case c;
  std::vector<Plane> planes;
  const void* srcPlanes[4] = {};
  int32_t dstStep = 0;
  ImageSize dstSize{};
  int planeCount = 0;

  Request(const Case& cs, uint32_t seed) : c(cs) {
    std::mt19937 rng(seed);
    planeCount = c.planar ? (c.layout == RESAMPLE_LAYOUT_4CH ? 4 : 3) : 1;
    for (int p = 0; p < planeCount; ++p) {
      // Planes hold one element per pixel; packed images hold stride elements per pixel.
      planes.push_back(MakePlane(c, c.planar ? 1 : c.stride, rng));
      srcPlanes[p] = planes.back().origin;
    }
    // Two more than the scaled region on each side, so the driver must leave the rest alone;
    // example: roi 23 x 13 at 1.7 x 2.3 gives 39 + 2 = 41 by 29 + 2 = 31.
    dstSize = {int(c.roi.width * c.fx) + 2, int(c.roi.height * c.fy) + 2};
    // One extra element per row, so a write past a row's end changes a byte between rows.
    dstStep = (dstSize.width * (c.planar ? 1 : c.stride) + 1) * ElemSize(c.elem);
  }
  // Planar requests pass the array of plane origins, packed ones the single origin.
  const void* Src() const { return c.planar ? static_cast<const void*>(srcPlanes) : planes[0].origin; }
  // All planes share one step, since MakePlane builds each from the same case and the same
  // elements per pixel.
  int32_t SrcStep() const { return planes[0].step; }
  size_t DstBytes() const { return size_t(dstStep) * dstSize.height; }
};

// Destination planes filled with a pattern that the resize must keep where
// it writes nothing.
struct Output {
  // Every Output starts with the same byte pattern, 0xC3 ^ (i * 7), which varies from byte to
  // byte; got and want therefore match wherever neither is written, and a shifted write shows.
  std::vector<std::vector<uint8_t>> planes;
  void* ptrs[4] = {};
  explicit Output(const Request& r) {
    for (int p = 0; p < r.planeCount; ++p) {
      planes.emplace_back(r.DstBytes());
      for (size_t i = 0; i < r.DstBytes(); ++i) planes.back()[i] = uint8_t(0xC3 ^ (i * 7));
      ptrs[p] = planes.back().data();
    }
  }
  // Same planar rule as Request::Src.
  void* Dst(const Request& r) { return r.c.planar ? static_cast<void*>(ptrs) : ptrs[0]; }
};

// Forces the level through gCpuLevel and then puts 0 back, so later calls are not pinned to this
// level.
ResampleStatus RunAt(const Request& r, Output* out, int level) {
  gCpuLevel.store(level);
  const ResampleStatus s =
      ResizeImage(r.Src(), {r.c.srcW, r.c.srcH}, r.SrcStep(), r.c.roi, out->Dst(r), r.dstStep,
                  r.dstSize, r.c.fx, r.c.fy, r.c.interp, r.c.elem, r.c.layout, r.c.stride,
                  r.c.planar);
  gCpuLevel.store(0);
  return s;
}

// ---- the model ------------------------------------------------------------------

template <typename E>
E Get(const uint8_t* base, int64_t elem) {
  // memcpy reads at any alignment and for any element type.
  E v;
  std::memcpy(&v, base + elem * int64_t(sizeof(E)), sizeof(E));
  return v;
}
template <typename E>
void Put(uint8_t* base, int64_t elem, E v) {
  std::memcpy(base + elem * int64_t(sizeof(E)), &v, sizeof(E));
}

// Exact values in double, for the 8-bit bounds.
double ExactCubic(double p0, double p1, double p2, double p3, double t) {
  return p0 * (-t * (t - 1) * (t - 2) / 6) + p1 * ((t + 1) * (t - 1) * (t - 2) / 2) +
         p2 * (-(t + 1) * t * (t - 2) / 2) + p3 * ((t + 1) * t * (t - 1) / 6);
}

// Writes what `level` must write into `out`; for 8-bit data also checks
// each model value against the exact one.
template <typename E>
void Model(const Request& r, const ResizePlan& plan, int level, Output* out) {
  const Case& c = r.c;
  // Planes and the one-channel layout are both handled as one channel per pixel.
  const bool oneCh = c.planar || c.layout == RESAMPLE_LAYOUT_1CH;
  const int C = oneCh ? 1 : (c.layout == RESAMPLE_LAYOUT_3CH ? 3 : 4);
  // Source elements between horizontally neighbouring taps: 1 for one channel, the caller's stride
  // for three channels, 4 for four.
  const int d = oneCh ? 1 : (c.layout == RESAMPLE_LAYOUT_3CH ? c.stride : 4);
  // With three channels at stride 4, the fourth element of each destination pixel is never written
  // and must keep the Output pattern.
  const int dp = oneCh ? 1 : c.stride;  // destination pixel distance
  // Selects the cubic formulas used when the stride differs from the layout code.
  const bool skip = !oneCh && c.stride != c.layout;
  // Adding s to a row offset moves one source row down.
  const int32_t s = plan.srcStepElems;
  const int32_t w = plan.dstWidth;
  constexpr bool kFloat = std::is_same_v<E, float>;
  for (int p = 0; p < r.planeCount; ++p) {
    // The plan's offsets are relative to the region's start, which is srcOffsetBytes into each
    // plane.
    const uint8_t* src = static_cast<const uint8_t*>(r.srcPlanes[p]) + plan.srcOffsetBytes;
    uint8_t* dst = out->planes[p].data();
    for (int32_t i = 0; i < plan.dstHeight; ++i) {
      const int64_t ro = plan.rowOffsets[i];
      for (int32_t j = 0; j < w; ++j) {
        const int64_t co = plan.colOffsets[j];
        for (int q = 0; q < C; ++q) {
          // Element of channel q, k pixels right of the mapped column, in the given row; k runs
          // from -1 to 2 for cubic.
          auto at = [&](int64_t row, int k) { return Get<E>(src, row + co + int64_t(k) * d + q); };
          E v;
          double exact = 0;
          if (c.interp == RESIZE_LINEAR) {
            if constexpr (kFloat) {
              // Float bilinear takes its column weight and row fraction straight from the plan;
              // the model functions take the level, so each level's own arithmetic is reproduced.
              const float t = static_cast<const float*>(plan.colWeights)[j];
              const float f = static_cast<const float*>(plan.rowFractions)[i];
              v = ModelLinVF(ModelLinHF(at(ro, 0), at(ro, 1), t, level),
                             ModelLinHF(at(ro + s, 0), at(ro + s, 1), t, level), f, level);
            } else {
              // Two 16-bit weights per column, read as signed for S16.
              const auto* cw = static_cast<const uint16_t*>(plan.colWeights);
              const int32_t w0 = std::is_same_v<E, int16_t> ? int16_t(cw[2 * j]) : cw[2 * j];
              const int32_t w1 = std::is_same_v<E, int16_t> ? int16_t(cw[2 * j + 1]) : cw[2 * j + 1];
              const int32_t f = static_cast<const uint16_t*>(plan.rowFractions)[i];
              v = static_cast<E>(ModelLinV<E>(ModelLinH<E>(at(ro, 0), at(ro, 1), w0, w1),
                                              ModelLinH<E>(at(ro + s, 0), at(ro + s, 1), w0, w1), f));
              // Weights and fraction are in units of 1/16384; with w0 = w1 = 8192 and f = 8192 the
              // exact value is the mean of the four taps.
              auto h = [&](int64_t row) { return (double(at(row, 0)) * w0 + double(at(row, 1)) * w1) / 16384; };
              exact = (h(ro) * (16384 - f) + h(ro + s) * f) / 16384;
            }
          } else {
            // Cubic uses four columns (-1 to 2) in four rows (-1 to 2) around the mapped position.
            const float t = plan.colFractions[j];
            const float f = static_cast<const float*>(plan.rowFractions)[i];
            float rows[4];
            double exactRows[4];
            for (int k = 0; k < 4; ++k) {
              const int64_t row = ro + int64_t(k - 1) * s;
              rows[k] = ModelCubicH(float(at(row, -1)), float(at(row, 0)), float(at(row, 1)),
                                    float(at(row, 2)), t, level, C, j, w, kFloat);
              exactRows[k] = ExactCubic(at(row, -1), at(row, 0), at(row, 1), at(row, 2), t);
            }
            exact = ExactCubic(exactRows[0], exactRows[1], exactRows[2], exactRows[3], f);
            if constexpr (kFloat) {
              // skip switches the vertical step to ModelFormA for floats; for integers it indexes
              // channels as if pixels were packed by three (3 * j + q of 3 * w).
              v = skip ? ModelFormA(rows[0], rows[1], rows[2], rows[3], f, level)
                       : ModelCubicV<E>(rows[0], rows[1], rows[2], rows[3], f, level, j * C + q, w * C);
            } else {
              v = skip ? ModelCubicV<E>(rows[0], rows[1], rows[2], rows[3], f, level, 3 * j + q, 3 * w)
                       : ModelCubicV<E>(rows[0], rows[1], rows[2], rows[3], f, level, j * C + q, w * C);
            }
          }
          // Only 8-bit results are held to the exact value: clamped to 0..255, the model must lie
          // within 1.
          if constexpr (std::is_same_v<E, uint8_t>) {
            const double clamped = exact < 0 ? 0 : exact > 255 ? 255 : exact;
            EXPECT_LE(std::fabs(double(v) - clamped), 1.0)
                << c.Name() << " level " << level << " row " << i << " column " << j;
          }
          // Elements never put here keep the Output pattern, so the model also states what stays
          // untouched.
          Put<E>(dst, int64_t(i) * plan.dstStepElems + int64_t(j) * dp + q, v);
        }
      }
    }
  }
}

// Builds the plan the driver would build, models the expected bytes, then runs the level and
// compares, reporting only the first differing byte of the first differing plane.
void Expect(const Request& r, int level) {
  const Case& c = r.c;
  ResizePlan plan;
  Output probe(r);
  ASSERT_EQ(PlanResize(r.Src(), {c.srcW, c.srcH}, r.SrcStep(), c.roi, probe.Dst(r), r.dstStep,
                       r.dstSize, c.fx, c.fy, 0, 0, c.stride, c.layout, c.elem, c.planar, c.interp,
                       RESAMPLE_FACTORS_SCALE, &plan),
            RESAMPLE_OK);
  Output want(r);
  switch (c.elem) {
    case RESAMPLE_ELEM_U8: Model<uint8_t>(r, plan, level, &want); break;
    case RESAMPLE_ELEM_U16: Model<uint16_t>(r, plan, level, &want); break;
    case RESAMPLE_ELEM_F32: Model<float>(r, plan, level, &want); break;
    default: Model<int16_t>(r, plan, level, &want); break;
  }
  // The plan is freed before the real run, which builds its own.
  FreeResizePlan(&plan);
  Output got(r);
  ASSERT_EQ(RunAt(r, &got, level), RESAMPLE_OK) << c.Name();
  for (int p = 0; p < r.planeCount; ++p) {
    if (got.planes[p] == want.planes[p]) continue;
    size_t k = 0;
    while (got.planes[p][k] == want.planes[p][k]) ++k;
    ADD_FAILURE() << c.Name() << " level " << level << " plane " << p << ": first difference at byte "
                  << k << " (row " << k / r.dstStep << ")";
    return;
  }
}

// 2 interpolations times 4 element types, minus S16 cubic, is 7; times 6 layouts and 4 shapes, 168
// cases.
std::vector<Case> Cases() {
  struct Geometry {
    int w, h;
    ImageRect roi;
    double fx, fy;
    bool bottomUp;
  };
  const Geometry shapes[] = {
      {23, 13, {0, 0, 23, 13}, 1.7, 2.3, false},    // enlarging, the whole image
      {29, 17, {11, 6, 40, 40}, 0.45, 0.6, false},  // shrinking, region clipped at the corner
      {19, 11, {0, 0, 9, 7}, 2.5, 1.0, true},       // top-left region, rows bottom-up
      {4, 5, {0, 0, 4, 5}, 3.0, 0.75, false},       // every tap on an edge rule
  };
  struct Layout {
    int layout, stride, planar;
  };
  const Layout layouts[] = {{RESAMPLE_LAYOUT_1CH, 1, 0}, {RESAMPLE_LAYOUT_3CH, 3, 0},
                            {RESAMPLE_LAYOUT_3CH, 4, 0}, {RESAMPLE_LAYOUT_4CH, 4, 0},
                            {RESAMPLE_LAYOUT_3CH, 1, 1}, {RESAMPLE_LAYOUT_4CH, 1, 1}};
  std::vector<Case> out;
  for (int interp : {RESIZE_LINEAR, RESIZE_CUBIC}) {
    for (int elem : {RESAMPLE_ELEM_U8, RESAMPLE_ELEM_U16, RESAMPLE_ELEM_F32, RESAMPLE_ELEM_S16}) {
      // S16 cubic is not generated; the refusal test expects such a request to be refused.
      if (elem == RESAMPLE_ELEM_S16 && interp == RESIZE_CUBIC) continue;
      for (const Layout& l : layouts) {
        for (const Geometry& g : shapes) {
          out.push_back({interp, elem, l.layout, l.stride, l.planar, g.w, g.h, g.roi, g.fx, g.fy,
                         g.bottomUp});
        }
      }
    }
  }
  return out;
}

// Each case gets its own seed, 500 + k; the test stops at the first failing case so one fault does
// not flood the log.
TEST(ResizeImage, EveryLevelEqualsItsModel) {
  const std::vector<Case> cases = Cases();
  for (size_t k = 0; k < cases.size(); ++k) {
    const Request r(cases[k], 500 + uint32_t(k));
    for (const auto& l : RunnableLevels()) {
      Expect(r, l.level);
      if (HasFailure()) return;
    }
  }
}

// Integer bilinear results are the same at every level, all other results
// at every SSE level.
TEST(ResizeImage, LevelsAgree) {
  const std::vector<Case> cases = Cases();
  const auto levels = RunnableLevels();
  // Every third case, with seeds 900 + k, keeps the run short.
  for (size_t k = 0; k < cases.size(); k += 3) {
    const Request r(cases[k], 900 + uint32_t(k));
    // Level 0 joins only for integer bilinear; elsewhere the first SSE level that runs becomes the
    // reference.
    const bool allLevels = r.c.interp == RESIZE_LINEAR && r.c.elem != RESAMPLE_ELEM_F32;
    std::vector<std::vector<uint8_t>> first;
    for (const auto& l : levels) {
      if (l.level == 0 && !allLevels) continue;
      Output out(r);
      ASSERT_EQ(RunAt(r, &out, l.level), RESAMPLE_OK);
      if (first.empty()) {
        first = out.planes;
      } else {
        EXPECT_EQ(out.planes, first) << r.c.Name() << " level " << l.level;
      }
    }
  }
}

// The fixed-layout entries are ResizeImage with their constants.
TEST(ResizeImage, FixedEntriesAreTheGeneralEntry) {
  std::mt19937 rng(3);
  for (int ch : {3, 4}) {
    for (int interp : {RESIZE_LINEAR, RESIZE_CUBIC}) {
      // ch serves as both layout and stride, fixing the 8-bit packed entries against the general
      // one.
      Case c{interp, RESAMPLE_ELEM_U8, ch, ch, 0, 31, 21, {5, 3, 30, 30}, 1.6, 0.7, false};
      const Request r(c, rng());
      for (const auto& l : RunnableLevels()) {
        Output want(r), got(r);
        ASSERT_EQ(RunAt(r, &want, l.level), RESAMPLE_OK);
        gCpuLevel.store(l.level);
        const auto entry = ch == 3 ? ResizeU8Ch3 : ResizeU8Ch4;
        ASSERT_EQ(entry(static_cast<const uint8_t*>(r.Src()), {c.srcW, c.srcH}, r.SrcStep(), c.roi,
                        static_cast<uint8_t*>(got.Dst(r)), r.dstStep, r.dstSize, c.fx, c.fy, interp),
                  RESAMPLE_OK);
        gCpuLevel.store(0);
        EXPECT_EQ(got.planes, want.planes) << ch << " " << interp << " level " << l.level;
      }
    }
  }
}

// Lanczos on a source with a side below 8 runs as cubic, below 4 as linear:
// the image decoder's road for a 4000 x 5 picture.
TEST(ResizeImage, SmallSidesTakeLanczosToCubicAndLinear) {
  struct Small {
    int w, h;
    double f;
    ImageSize dst;
    int as;
  };
  // 4000 x 5 has a side below 8, so it runs as cubic; 0.512 on both axes gives 2048 x 2. A 3-pixel
  // width is below 4, so the second runs as linear.
  const Small smalls[] = {{4000, 5, 2048.0 / 4000, {2048, 2}, RESIZE_CUBIC},
                          {3, 100, 1.0, {3, 100}, RESIZE_LINEAR}};
  for (const Small& s : smalls) {
    const size_t bytes = size_t(s.w) * s.h * 3;
    vtest::GuardedBuffer src(bytes);
    const auto noise = RandomBytes(bytes, 44);
    std::memcpy(src.data(), noise.data(), bytes);
    for (const auto& l : RunnableLevels()) {
      gCpuLevel.store(l.level);
      // 16 bytes past the result show whether anything is written after it.
      std::vector<uint8_t> lanczos(size_t(s.dst.width) * s.dst.height * 3 + 16, 0x11);
      std::vector<uint8_t> other(lanczos.size(), 0x11);
      ASSERT_EQ(ResizeU8Ch3(src.data(), {s.w, s.h}, s.w * 3, {0, 0, s.w, s.h}, lanczos.data(),
                            s.dst.width * 3, s.dst, s.f, s.f, RESIZE_LANCZOS),
                RESAMPLE_OK);
      ASSERT_EQ(ResizeU8Ch3(src.data(), {s.w, s.h}, s.w * 3, {0, 0, s.w, s.h}, other.data(),
                            s.dst.width * 3, s.dst, s.f, s.f, s.as),
                RESAMPLE_OK);
      gCpuLevel.store(0);
      EXPECT_EQ(lanczos, other) << s.w << "x" << s.h << " level " << l.level;
      // The whole result is written, nothing after it.
      const size_t used = size_t(s.dst.width) * s.dst.height * 3;
      EXPECT_EQ(std::count(lanczos.begin() + used, lanczos.end(), 0x11), 16);
      // Some byte of the result must differ from the fill, so a call that writes nothing fails.
      EXPECT_NE(std::count(lanczos.begin(), lanczos.begin() + used, 0x11), ptrdiff_t(used));
    }
  }
}

TEST(ResizeImage, RefusalsLeaveTheDestinationUntouched) {
  // All zeros; only the refusal is under test, not pixel values.
  alignas(16) uint8_t src[64 * 64 * 8] = {};
  alignas(16) uint8_t dst[512];
  struct Refusal {
    int interp, elem, layout, stride, srcStep, dstStep, srcShift;
    ResampleStatus want;
  };
  // Each entry changes one input from a valid request: layout code, stride, interpolation with
  // element type, either step, a 2-byte source shift, or element code 4.
  const Refusal refusals[] = {
      {RESIZE_LINEAR, RESAMPLE_ELEM_U8, 2, 2, 64, 64, 0, RESAMPLE_ERR_SIZE},
      {RESIZE_LINEAR, RESAMPLE_ELEM_U8, RESAMPLE_LAYOUT_3CH, 5, 320, 64, 0, RESAMPLE_ERR_SIZE},
      {RESIZE_NEAREST, RESAMPLE_ELEM_U8, RESAMPLE_LAYOUT_4CH, 3, 256, 64, 0, RESAMPLE_ERR_SIZE},
      {RESIZE_CUBIC, RESAMPLE_ELEM_S16, RESAMPLE_LAYOUT_3CH, 3, 384, 64, 0, RESAMPLE_ERR_SIZE},
      {RESIZE_LANCZOS, RESAMPLE_ELEM_S16, RESAMPLE_LAYOUT_4CH, 4, 512, 64, 0, RESAMPLE_ERR_SIZE},
      {RESIZE_LINEAR, RESAMPLE_ELEM_U16, RESAMPLE_LAYOUT_3CH, 3, 7, 64, 0, RESAMPLE_ERR_SIZE},
      {RESIZE_LINEAR, RESAMPLE_ELEM_U16, RESAMPLE_LAYOUT_3CH, 3, 384, 63, 0, RESAMPLE_ERR_SIZE},
      {RESIZE_LINEAR, RESAMPLE_ELEM_F32, RESAMPLE_LAYOUT_1CH, 1, 256, 64, 2, RESAMPLE_ERR_SIZE},
      {RESIZE_LINEAR, 4, RESAMPLE_LAYOUT_1CH, 1, 64, 64, 0, RESAMPLE_ERR_SIZE},
  };
  for (const auto& l : RunnableLevels()) {
    gCpuLevel.store(l.level);
    for (const Refusal& f : refusals) {
      std::memset(dst, 0x5C, sizeof dst);
      EXPECT_EQ(ResizeImage(src + f.srcShift, {64, 64}, f.srcStep, {0, 0, 64, 64}, dst, f.dstStep,
                            {8, 8}, 0.125, 0.125, f.interp, f.elem, f.layout, f.stride, 0),
                f.want)
          << "level " << l.level << " refusal " << (&f - refusals);
      // A refused call must write no destination byte.
      for (uint8_t b : dst) ASSERT_EQ(b, 0x5C);
    }
    // Planes: a null plane.
    uint8_t* dstPlanes[4] = {dst, dst + 128, dst + 256, dst + 384};
    // A null third source plane must be reported before anything is written.
    const uint8_t* srcPlanes[4] = {src, src + 4096, nullptr, src + 8192};
    std::memset(dst, 0x5C, sizeof dst);
    EXPECT_EQ(ResizeImage(srcPlanes, {64, 64}, 64, {0, 0, 64, 64}, dstPlanes, 16, {8, 8}, 0.125, 0.125,
                          RESIZE_LINEAR, RESAMPLE_ELEM_U8, RESAMPLE_LAYOUT_3CH, 0, 1),
              RESAMPLE_ERR_NULL_POINTER);
    srcPlanes[2] = src + 6000;
    // Then a null fourth destination plane, under the four-channel layout, where all four planes
    // are used.
    dstPlanes[3] = nullptr;
    EXPECT_EQ(ResizeImage(srcPlanes, {64, 64}, 64, {0, 0, 64, 64}, dstPlanes, 16, {8, 8}, 0.125, 0.125,
                          RESIZE_LINEAR, RESAMPLE_ELEM_U8, RESAMPLE_LAYOUT_4CH, 0, 1),
              RESAMPLE_ERR_NULL_POINTER);
    for (uint8_t b : dst) ASSERT_EQ(b, 0x5C);
  }
  // Leaves the forced level cleared for later tests.
  gCpuLevel.store(0);
}

// One channel is one element per pixel: a caller's stride of 3 changes
// nothing, even for a region in the image's bottom-right corner, where a
// stride-scaled start would read past the image.
TEST(ResizeImage, OneChannelIgnoresTheStride) {
  constexpr int kW = 37, kH = 23;
  vtest::GuardedBuffer src(kW * kH);
  const auto noise = RandomBytes(src.size(), 8);
  std::memcpy(src.data(), noise.data(), src.size());
  // The bottom-right 9 x 7 region, whose last pixel is the buffer's last byte.
  const ImageRect corner{kW - 9, kH - 7, 9, 7};
  for (const auto& l : RunnableLevels()) {
    gCpuLevel.store(l.level);
    std::vector<uint8_t> one(20 * 20, 0x42), three(20 * 20, 0x42);
    // 2x gives an 18 x 14 result inside a 20 x 20 destination.
    ASSERT_EQ(ResizeImage(src.data(), {kW, kH}, kW, corner, one.data(), 20, {20, 20}, 2.0, 2.0,
                          RESIZE_LINEAR, RESAMPLE_ELEM_U8, RESAMPLE_LAYOUT_1CH, 1, 0),
              RESAMPLE_OK);
    ASSERT_EQ(ResizeImage(src.data(), {kW, kH}, kW, corner, three.data(), 20, {20, 20}, 2.0, 2.0,
                          RESIZE_LINEAR, RESAMPLE_ELEM_U8, RESAMPLE_LAYOUT_1CH, 3, 0),
              RESAMPLE_OK);
    gCpuLevel.store(0);
    EXPECT_EQ(one, three) << "level " << l.level;
    // Row 13, column 17 is the last result pixel; it must equal the source's last byte.
    EXPECT_EQ(one[13 * 20 + 17], src.data()[kW * kH - 1]);  // the corner pixel itself
    // Row 14 lies below the result and keeps its fill.
    EXPECT_EQ(one[14 * 20], 0x42);                          // past the 18 x 14 result
  }
}

}  // namespace
