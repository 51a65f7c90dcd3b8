// ResizeWithTap4Weights and ResizeWithTap6Weights end to end: random images
// that end on a guard page (the last tap on the last pixel of the last row),
// every element type, layout, stride and planes, cubic records for four taps
// and Lanczos-3 records for six; every level against the model of its own
// order, the SSE levels against each other, 8-bit results against the same
// records in double; records at any address; the identity records; the
// refusals, each before a byte is written; and recorded hashes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "records_models.h"
#include "resample/core/buffers.h"
#include "support/test_support.h"

using namespace rrtest;

namespace {

// Drives the four- and six-tap record entries at every runnable level and compares their bytes
// with per-level models, with each other, with a double reference and with recorded hashes.
// MakeRequest draws a random geometry with a base row and column per destination pixel and a
// weight record for each, MakeSource fills the source planes from the same generator, and Call
// passes both to the entry of one level, handing over an array of plane pointers when the shape is
// planar. Model runs the same request through ModelResize for the element type. MakeOutput fills
// every destination byte with 0xA5, so bytes an entry skips stay visible. Each test draws from its
// generator in a fixed order, so changing any draw changes every later case and the recorded
// hashes.
int ElemSize(int32_t elem) { return elem == RESAMPLE_ELEM_U8 ? 1 : elem == RESAMPLE_ELEM_F32 ? 4 : 2; }

// layout is channels per pixel, stride is elements from one pixel to the next, and a non-zero
// planar puts each channel in its own plane, where P() treats the pixel as one element.
struct Shape {
  int32_t layout, stride, planar;
};
// One channel, packed three, three at stride four, packed four, then planar three and planar four.
const Shape kShapes[] = {{1, 1, 0}, {3, 3, 0}, {3, 4, 0}, {4, 4, 0}, {3, 0, 1}, {4, 0, 1}};

// Positions and fractions along one axis: the centre of destination pixel i
// over n source pixels, its base held inside lo .. hi.
void Axis(int32_t srcN, int32_t dstN, int32_t lo, int32_t hi, std::vector<int32_t>* base,
          std::vector<double>* frac) {
  for (int32_t i = 0; i < dstN; ++i) {
    // Worked example: srcN = 10, dstN = 4, i = 0 gives pos = 0.5 × 2.5 - 0.5 = 0.75, base 0 and
    // fraction 0.75; with lo = 1 the base becomes 1 and the fraction 0, the record of a pixel
    // centred on its base.
    const double pos = (i + 0.5) * srcN / dstN - 0.5;
    int32_t b = int32_t(std::floor(pos));
    double t = pos - b;
    if (b < lo) {
      b = lo;
      t = 0;
    }
    if (b > hi) {
      b = hi;
      t = 0;
    }
    base->push_back(b);
    frac->push_back(t);
  }
}

// Keys' cubic (a = -0.5) at the taps -1 .. +2.
Tap4Weights Cubic(double t) {
  auto k = [](double x) {
    x = std::fabs(x);
    if (x < 1) return (1.5 * x - 2.5) * x * x + 1;
    if (x < 2) return ((-0.5 * x + 2.5) * x - 4) * x + 2;
    return 0.0;
  };
  // The taps sit at distances 1 + t, t, 1 - t and 2 - t from the position; t = 0 gives {0, 1, 0,
  // 0}, and in exact arithmetic the four weights add up to 1 for any t.
  return {float(k(1 + t)), float(k(t)), float(k(1 - t)), float(k(2 - t))};
}

// Lanczos-3 at the taps -2 .. +3, normalised.
Tap6Weights Lanczos3(double t) {
  auto sinc = [](double x) {
    if (x == 0) return 1.0;
    const double px = 3.14159265358979323846 * x;
    return std::sin(px) / px;
  };
  double w[6], sum = 0;
  for (int k = 0; k < 6; ++k) {
    // Tap k stands at offset k - 2 from the base, so x is its signed distance from the position; t
    // = 0 puts every x on an integer and gives {0, 0, 1, 0, 0, 0}.
    const double x = (k - 2) - t;
    w[k] = sinc(x) * sinc(x / 3);
    sum += w[k];
  }
  Tap6Weights r;
  // Dividing by the sum makes the six weights add to 1 before each is rounded to float.
  for (int k = 0; k < 6; ++k) r.w[k] = float(w[k] / sum);
  return r;
}

struct Request {
  int taps = 4;
  int32_t elem = 0;
  Shape shape{};
  int32_t srcW = 0, srcH = 0, dstW = 0, dstH = 0;
  int32_t rowPad = 0, dstPad = 0;
  bool bottomUp = false;
  // rows and cols hold one base per destination row and column; only the record vectors matching
  // taps are filled.
  std::vector<int32_t> rows, cols;
  std::vector<Tap4Weights> row4, col4;
  std::vector<Tap6Weights> row6, col6;

  // Planar shapes and layout 1 both carry one element per pixel in each plane; P() is the element
  // step from pixel to pixel in memory and C() the number of elements written per pixel.
  bool OneChannel() const { return shape.planar != 0 || shape.layout == 1; }
  int Planes() const { return shape.planar == 0 ? 1 : shape.layout == 4 ? 4 : 3; }
  int32_t P() const { return OneChannel() ? 1 : shape.stride; }
  int32_t C() const { return OneChannel() ? 1 : shape.layout; }
};

// A request of random size and positions; records from `recordOf` (cubic or
// Lanczos), the last destination row on the last row a tap may stand on
// and one column on the last such column.
Request MakeRequest(int taps, int32_t elem, Shape shape, std::mt19937& rng, bool golden) {
  Request r;
  r.taps = taps;
  r.elem = elem;
  r.shape = shape;
  // before and after count the source rows or columns a tap reaches on each side of the base: 1
  // and 2 for four taps, 2 and 3 for six.
  const int32_t before = taps == 4 ? 1 : 2, after = taps == 4 ? 2 : 3;
  // Sizes start at taps + 2 so the allowed bases are never empty: four taps with srcH = 6 allow
  // bases 1 .. 3, six taps with srcH = 8 allow 2 .. 4.
  r.srcW = taps + 2 + int32_t(rng() % 30);
  r.srcH = taps + 2 + int32_t(rng() % 30);
  r.dstW = 1 + int32_t(rng() % 33);
  r.dstH = 1 + int32_t(rng() % 33);
  r.rowPad = int32_t(rng() % 3);
  r.dstPad = int32_t(rng() % 3);
  // About a quarter of the requests read the source bottom up.
  r.bottomUp = rng() % 4 == 0;
  std::vector<double> rowT, colT;
  Axis(r.srcH, r.dstH, before, r.srcH - 1 - after, &r.rows, &rowT);
  Axis(r.srcW, r.dstW, before, r.srcW - 1 - after, &r.cols, &colT);
  // The last destination row is pinned on the highest allowed base, so its last tap reads the last
  // source row; a fraction of 0.75 keeps its record from being an identity.
  r.rows.back() = r.srcH - 1 - after;
  rowT.back() = 0.75;
  // One randomly chosen column is likewise moved to the highest allowed column base.
  const size_t j = rng() % r.cols.size();
  r.cols[j] = r.srcW - 1 - after;
  // Recorded hashes take records from raw generator output only, so that
  // they do not depend on the maths library.
  auto raw = [&](int n) {
    std::vector<float> w(static_cast<size_t>(n));
    float sum = 0;
    for (auto& x : w) {
      // Weights from -0.3 to 1.099 in steps of 0.001, divided by their sum so they add to about 1;
      // a zero sum leaves them undivided.
      x = float(int32_t(rng() % 1400) - 300) / 1000.0f;
      sum += x;
    }
    for (auto& x : w) x /= sum == 0 ? 1.0f : sum;
    return w;
  };
  for (size_t i = 0; i < r.rows.size(); ++i) {
    if (taps == 4) {
      if (golden) {
        const auto w = raw(4);
        r.row4.push_back({w[0], w[1], w[2], w[3]});
      } else {
        r.row4.push_back(Cubic(rowT[i]));
      }
    } else {
      Tap6Weights rec = Lanczos3(rowT[i]);
      // In golden mode the Lanczos weights are replaced by six raw ones, so the recorded bytes
      // rest on generator output alone.
      if (golden) std::memcpy(rec.w, raw(6).data(), sizeof rec.w);
      r.row6.push_back(rec);
    }
  }
  for (size_t c = 0; c < r.cols.size(); ++c) {
    if (taps == 4) {
      if (golden) {
        const auto w = raw(4);
        r.col4.push_back({w[0], w[1], w[2], w[3]});
      } else {
        r.col4.push_back(Cubic(colT[c]));
      }
    } else {
      Tap6Weights rec = Lanczos3(colT[c]);
      if (golden) std::memcpy(rec.w, raw(6).data(), sizeof rec.w);
      r.col6.push_back(rec);
    }
  }
  return r;
}

// The source planes on guard pages (the last stored row ends on one), random
// data, and what the entries take.
struct Source {
  std::vector<std::unique_ptr<vtest::GuardedBuffer>> planes;
  // origin is image row 0 of each plane; when bottomUp is set it is the last stored row.
  const void* origin[4] = {};
  int32_t stepBytes = 0;  // signed
  // Elements per stored row, padding included.
  int32_t rowElems = 0;
};

void MakeSource(const Request& r, std::mt19937& rng, Source* s) {
  const int es = ElemSize(r.elem);
  s->rowElems = r.srcW * r.P() + r.rowPad;
  // Every row but the last takes rowElems elements and the last takes only its pixels, so the
  // buffer ends at the last pixel's final element; for example srcW = 10, P = 3, rowPad = 2, srcH
  // = 8 and 16-bit elements give (7 × 32 + 30) × 2 = 508 bytes.
  const size_t bytes = (size_t(r.srcH - 1) * s->rowElems + size_t(r.srcW) * r.P()) * size_t(es);
  for (int p = 0; p < r.Planes(); ++p) {
    s->planes.push_back(std::make_unique<vtest::GuardedBuffer>(bytes));
    uint8_t* d = s->planes.back()->data();
    for (size_t i = 0; i < bytes; i += size_t(es)) {
      const uint32_t v = rng();
      if (r.elem == RESAMPLE_ELEM_F32) {
        // Float samples are multiples of 1/64 in -1562.5 .. 1562.5; integer elements take the
        // first bytes of a raw draw, so 16-bit signed samples include negative values.
        const float f = float(int32_t(v % 200001u) - 100000) / 64.0f;
        std::memcpy(d + i, &f, 4);
      } else {
        std::memcpy(d + i, &v, size_t(es));
      }
    }
    // Bottom up, image row 0 is the last stored row and the negative step walks back toward d.
    s->origin[p] = r.bottomUp ? d + size_t(r.srcH - 1) * size_t(s->rowElems) * size_t(es) : d;
  }
  s->stepBytes = s->rowElems * es * (r.bottomUp ? -1 : 1);
}

struct Output {
  std::vector<std::vector<uint8_t>> planes;
  int32_t stepBytes = 0;
  void* ptr[4] = {};
};

Output MakeOutput(const Request& r) {
  Output o;
  const int es = ElemSize(r.elem);
  // Output rows are packed pixels plus dstPad elements, stored top down with a positive step.
  o.stepBytes = (r.dstW * r.P() + r.dstPad) * es;
  for (int p = 0; p < r.Planes(); ++p)
    o.planes.emplace_back(size_t(o.stepBytes) * size_t(r.dstH), uint8_t(0xA5));
  for (int p = 0; p < r.Planes(); ++p) o.ptr[p] = o.planes[size_t(p)].data();
  return o;
}

// One call of the level's entry, the records taken from wherever rowRec and
// colRec point.
ResampleStatus Call(int level, const Request& r, const Source& s, Output* o, const void* rowRec,
                    const void* colRec) {
  // Planar shapes pass the address of the plane pointer array; the others pass plane 0 itself.
  const void* src = r.shape.planar ? static_cast<const void*>(s.origin) : s.origin[0];
  void* dst = r.shape.planar ? static_cast<void*>(o->ptr) : o->ptr[0];
  if (r.taps == 4) {
    return gResizeWithTap4WeightsByLevel[level](
        src, {r.srcW, r.srcH}, s.stepBytes, dst, o->stepBytes, {r.dstW, r.dstH}, r.rows.data(),
        r.cols.data(), static_cast<const Tap4Weights*>(rowRec),
        static_cast<const Tap4Weights*>(colRec), r.elem, r.shape.layout, r.shape.stride,
        r.shape.planar);
  }
  return gResizeWithTap6WeightsByLevel[level](
      src, {r.srcW, r.srcH}, s.stepBytes, dst, o->stepBytes, {r.dstW, r.dstH}, r.rows.data(),
      r.cols.data(), static_cast<const Tap6Weights*>(rowRec),
      static_cast<const Tap6Weights*>(colRec), r.elem, r.shape.layout, r.shape.stride,
      r.shape.planar);
}

Output RunEntry(int level, const Request& r, const Source& s) {
  Output o = MakeOutput(r);
  const ResampleStatus st = r.taps == 4 ? Call(level, r, s, &o, r.row4.data(), r.col4.data())
                                        : Call(level, r, s, &o, r.row6.data(), r.col6.data());
  // The output is returned even when the status is wrong, so a refusal also shows as 0xA5 bytes in
  // the later comparison.
  EXPECT_EQ(st, RESAMPLE_OK);
  return o;
}

template <typename E>
Output ModelOf(int level, const Request& r, const Source& s) {
  Output o = MakeOutput(r);
  const int es = ElemSize(r.elem);
  // Geometry takes steps in elements, not bytes; each division is exact because both steps are
  // whole rows of es-byte elements, and the source step keeps its sign.
  Geometry g{r.taps, s.stepBytes / es, o.stepBytes / es, r.P(), r.C(), r.OneChannel(), r.rows,
             r.cols};
  for (int p = 0; p < r.Planes(); ++p) {
    const E* src = static_cast<const E*>(s.origin[p]);
    E* dst = reinterpret_cast<E*>(o.planes[size_t(p)].data());
    if (r.taps == 4) {
      ModelResize<E>(level, g, src, dst, r.row4, r.col4);
    } else {
      ModelResize<E>(level, g, src, dst, r.row6, r.col6);
    }
  }
  return o;
}

Output Model(int level, const Request& r, const Source& s) {
  switch (r.elem) {
    case RESAMPLE_ELEM_U8: return ModelOf<uint8_t>(level, r, s);
    case RESAMPLE_ELEM_U16: return ModelOf<uint16_t>(level, r, s);
    case RESAMPLE_ELEM_F32: return ModelOf<float>(level, r, s);
    // Any other element code is modelled as int16_t.
    default: return ModelOf<int16_t>(level, r, s);
  }
}

// 8-bit data: the records' sum in double, rounded half up and held to
// 0 .. 255, within one of every level's result.
void CheckAgainstDouble(const Request& r, const Source& s, const Output& got) {
  const int before = r.taps == 4 ? 1 : 2;
  for (int p = 0; p < r.Planes(); ++p) {
    const uint8_t* src = static_cast<const uint8_t*>(s.origin[p]);
    const uint8_t* dst = got.planes[size_t(p)].data();
    for (int32_t i = 0; i < r.dstH; ++i) {
      for (int32_t j = 0; j < r.dstW; ++j) {
        for (int c = 0; c < r.C(); ++c) {
          double sum = 0;
          for (int k = 0; k < r.taps; ++k) {
            // Tap row k sits at rows[i] + k - before, reached through the signed step so bottom-up
            // sources work too; columns step by P() elements and c picks the channel.
            const uint8_t* row = src + int64_t(r.rows[size_t(i)] + k - before) * s.stepBytes;
            double h = 0;
            for (int t = 0; t < r.taps; ++t) {
              const double x = row[int64_t(r.cols[size_t(j)] + t - before) * r.P() + c];
              h += x * (r.taps == 4 ? TapWeight(r.col4[size_t(j)], t) : r.col6[size_t(j)].w[t]);
            }
            sum += h * (r.taps == 4 ? TapWeight(r.row4[size_t(i)], k) : r.row6[size_t(i)].w[k]);
          }
          // A tolerance of one allows for the float rounding each level does inside its own sums.
          const double want = std::min(255.0, std::max(0.0, std::floor(sum + 0.5)));
          const int v = dst[int64_t(i) * got.stepBytes + int64_t(j) * r.P() + c];
          ASSERT_LE(std::fabs(v - want), 1.0) << "row " << i << " column " << j;
        }
      }
    }
  }
}

std::string Describe(const Request& r) {
  return std::to_string(r.taps) + " taps, element " + std::to_string(r.elem) + ", layout " +
         std::to_string(r.shape.layout) + " stride " + std::to_string(r.shape.stride) +
         (r.shape.planar ? " planar" : "") + ", " + std::to_string(r.srcW) + "x" +
         std::to_string(r.srcH) + " -> " + std::to_string(r.dstW) + "x" + std::to_string(r.dstH) +
         (r.bottomUp ? " bottom-up" : "");
}

// Records at an odd multiple of 4 bytes: the same bytes as aligned ones.
template <typename R>
Output RunShifted(int level, const Request& r, const Source& s, const std::vector<R>& rows,
                  const std::vector<R>& cols, size_t shift) {
  // The block holds both record arrays 32 bytes apart; the 64 spare bytes cover that gap plus a
  // shift of up to 20 on each array.
  const size_t rowBytes = rows.size() * sizeof(R), colBytes = cols.size() * sizeof(R);
  uint8_t* block = static_cast<uint8_t*>(AllocAligned(int64_t(rowBytes + colBytes + 64)));
  std::memcpy(block + shift, rows.data(), rowBytes);
  std::memcpy(block + 32 + rowBytes + shift, cols.data(), colBytes);
  Output o = MakeOutput(r);
  EXPECT_EQ(Call(level, r, s, &o, block + shift, block + 32 + rowBytes + shift), RESAMPLE_OK);
  FreeAligned(block);
  return o;
}

// 2 tap counts × 4 element codes × 6 shapes × 2 trials give 96 requests.
TEST(RecordEntries, EveryLevelFollowsItsModel) {
  std::mt19937 rng(8160);
  for (int taps : {4, 6}) {
    for (int32_t elem = 0; elem < 4; ++elem) {
      for (const Shape& shape : kShapes) {
        for (int trial = 0; trial < 2; ++trial) {
          const Request r = MakeRequest(taps, elem, shape, rng, false);
          SCOPED_TRACE(Describe(r));
          Source s;
          MakeSource(r, rng, &s);
          std::vector<Output> got(kCpuLevelCount);
          // Each runnable level must match its own model exactly; 8-bit results must also stay
          // within one of the double reference.
          for (int level : RunnableLevels()) {
            got[size_t(level)] = RunEntry(level, r, s);
            const Output want = Model(level, r, s);
            for (int p = 0; p < r.Planes(); ++p)
              ASSERT_EQ(got[size_t(level)].planes[size_t(p)], want.planes[size_t(p)])
                  << "level " << level << " plane " << p;
            if (elem == RESAMPLE_ELEM_U8) CheckAgainstDouble(r, s, got[size_t(level)]);
          }
          // Every supported level from 2 up must give level 1's bytes exactly.
          for (int level = 2; level < kCpuLevelCount; ++level) {
            if (!LevelSupported(level)) continue;
            for (int p = 0; p < r.Planes(); ++p)
              ASSERT_EQ(got[size_t(level)].planes[size_t(p)], got[1].planes[size_t(p)])
                  << "level " << level << " differs from level 1";
          }
          // The caller's records at 4 and 20 bytes past a 32-byte boundary.
          for (int level : {0, 1, 4}) {
            if (!LevelSupported(level)) continue;
            for (size_t shift : {4u, 20u}) {
              const Output o = taps == 4 ? RunShifted(level, r, s, r.row4, r.col4, shift)
                                         : RunShifted(level, r, s, r.row6, r.col6, shift);
              for (int p = 0; p < r.Planes(); ++p)
                ASSERT_EQ(o.planes[size_t(p)], got[size_t(level)].planes[size_t(p)])
                    << "level " << level << " records shifted by " << shift;
            }
          }
        }
      }
    }
  }
}

// Weight 1 at tap 0 on both axes copies the pixel under tap 0 exactly, every
// element type (negative 16-bit signed values and float included), layout
// and level; the fourth element of a three-channel pixel at stride 4 keeps
// its value.
TEST(RecordEntries, IdentityRecordsCopyExactly) {
  std::mt19937 rng(170);
  for (int taps : {4, 6}) {
    for (int32_t elem = 0; elem < 4; ++elem) {
      for (const Shape& shape : kShapes) {
        Request r = MakeRequest(taps, elem, shape, rng, false);
        // Both record kinds put weight 1 on the tap at the base itself: the second of four taps,
        // the third of six.
        for (auto& w : r.row4) w = {0, 1, 0, 0};
        for (auto& w : r.col4) w = {0, 1, 0, 0};
        for (auto& w : r.row6) w = Tap6Weights{{0, 0, 1, 0, 0, 0}};
        for (auto& w : r.col6) w = Tap6Weights{{0, 0, 1, 0, 0, 0}};
        SCOPED_TRACE(Describe(r));
        Source s;
        MakeSource(r, rng, &s);
        const int es = ElemSize(elem);
        for (int level : RunnableLevels()) {
          const Output o = RunEntry(level, r, s);
          for (int p = 0; p < r.Planes(); ++p) {
            const uint8_t* src = static_cast<const uint8_t*>(s.origin[p]);
            const uint8_t* dst = o.planes[size_t(p)].data();
            for (int32_t i = 0; i < r.dstH; ++i) {
              for (int32_t j = 0; j < r.dstW; ++j) {
                // from is the source pixel at (rows[i], cols[j]) and to is destination pixel (i,
                // j); their first C() × es bytes must match.
                const uint8_t* from =
                    src + int64_t(r.rows[size_t(i)]) * s.stepBytes + int64_t(r.cols[size_t(j)]) * r.P() * es;
                const uint8_t* to = dst + int64_t(i) * o.stepBytes + int64_t(j) * r.P() * es;
                ASSERT_EQ(std::memcmp(from, to, size_t(r.C() * es)), 0)
                    << "level " << level << " row " << i << " column " << j;
                // Elements from C() up to P() are the padding of stride-four three-channel pixels
                // and must still read 0xA5.
                for (int c = r.C(); c < r.P(); ++c)
                  for (int b = 0; b < es; ++b) ASSERT_EQ(to[c * es + b], 0xA5);
              }
            }
          }
        }
      }
    }
  }
}

// ---- refusals ---------------------------------------------------------------------

struct Refusal {
  const char* what;
  ResampleStatus want;
  int taps;
  std::function<void(Request&)> change;
  // Cases are written by position, so a case that sets srcStepBytes, dstStepBytes or srcShift
  // spells out every flag before it; nullPlane nulls the third destination plane pointer.
  bool nullSrc = false, nullDst = false, nullRows = false, nullCols = false,
       nullRowRec = false, nullColRec = false, nullPlane = false;
  // Zero keeps the default steps of kW × 4 × 2 bytes for the source and 64 for the destination.
  int32_t srcStepBytes = 0;  // non-zero: this step
  int32_t dstStepBytes = 0;
  // Applied only when the shape is not planar.
  int srcShift = 0;  // bytes added to the source pointer
};

TEST(RecordEntries, RefusalsWriteNothing) {
  const Refusal cases[] = {
      {"null source", RESAMPLE_ERR_NULL_POINTER, 6, nullptr, true},
      {"null destination", RESAMPLE_ERR_NULL_POINTER, 4, nullptr, false, true},
      {"null rows", RESAMPLE_ERR_NULL_POINTER, 6, nullptr, false, false, true},
      {"null columns", RESAMPLE_ERR_NULL_POINTER, 4, nullptr, false, false, false, true},
      {"null row records", RESAMPLE_ERR_NULL_POINTER, 6, nullptr, false, false, false, false,
       true},
      {"null column records", RESAMPLE_ERR_NULL_POINTER, 4, nullptr, false, false, false, false,
       false, true},
      {"null plane", RESAMPLE_ERR_NULL_POINTER, 6, [](Request& r) { r.shape = {4, 0, 1}; },
       false, false, false, false, false, false, true},
      // A null pointer is found before a bad size.
      {"null source and no width", RESAMPLE_ERR_NULL_POINTER, 4, [](Request& r) { r.srcW = 0; },
       true},
      {"source width 0", RESAMPLE_ERR_SIZE, 4, [](Request& r) { r.srcW = 0; }},
      {"source height -1", RESAMPLE_ERR_SIZE, 6, [](Request& r) { r.srcH = -1; }},
      {"destination width 0", RESAMPLE_ERR_SIZE, 6, [](Request& r) { r.dstW = 0; }},
      {"destination height 0", RESAMPLE_ERR_SIZE, 4, [](Request& r) { r.dstH = 0; }},
      {"element code 4", RESAMPLE_ERR_SIZE, 4, [](Request& r) { r.elem = 4; }},
      {"element code -1", RESAMPLE_ERR_SIZE, 6, [](Request& r) { r.elem = -1; }},
      {"layout 2", RESAMPLE_ERR_SIZE, 6, [](Request& r) { r.shape = {2, 2, 0}; }},
      {"three channels at stride 5", RESAMPLE_ERR_SIZE, 4, [](Request& r) { r.shape = {3, 5, 0}; }},
      {"four channels at stride 3", RESAMPLE_ERR_SIZE, 6, [](Request& r) { r.shape = {4, 3, 0}; }},
      {"16-bit step of an odd byte count", RESAMPLE_ERR_SIZE, 4,
       [](Request& r) { r.elem = RESAMPLE_ELEM_U16; }, false, false, false, false, false, false,
       false, 61},
      {"16-bit source off an element", RESAMPLE_ERR_SIZE, 6,
       [](Request& r) { r.elem = RESAMPLE_ELEM_S16; }, false, false, false, false, false, false,
       false, 0, 0, 1},
      {"six-tap row 1", RESAMPLE_ERR_SIZE, 6, [](Request& r) { r.rows[0] = 1; }},
      {"six-tap row H - 3", RESAMPLE_ERR_SIZE, 6, [](Request& r) { r.rows.back() = r.srcH - 3; }},
      {"six-tap column W - 3", RESAMPLE_ERR_SIZE, 6, [](Request& r) { r.cols[1] = r.srcW - 3; }},
      {"six-tap column 1", RESAMPLE_ERR_SIZE, 6, [](Request& r) { r.cols[0] = 1; }},
      {"rows 5 then 4", RESAMPLE_ERR_SIZE, 6,
       [](Request& r) {
         // Bases must not go down: row 5 followed by row 4 is refused.
         r.rows[0] = 5;
         r.rows[1] = 4;
       }},
      {"four-tap row 0", RESAMPLE_ERR_SIZE, 4, [](Request& r) { r.rows[0] = 0; }},
      {"four-tap row H - 2", RESAMPLE_ERR_SIZE, 4, [](Request& r) { r.rows.back() = r.srcH - 2; }},
      {"four-tap column W - 2", RESAMPLE_ERR_SIZE, 4, [](Request& r) { r.cols[2] = r.srcW - 2; }},
      {"four-tap rows 7 then 6", RESAMPLE_ERR_SIZE, 4,
       [](Request& r) {
         r.rows[2] = 7;
         r.rows[3] = 6;
       }},
      // Offsets past 32 bits: a source row step of 40 MB over 64 rows, a
      // destination step of 1 GB over 4 rows.
      {"source offsets past 32 bits", RESAMPLE_ERR_SIZE, 6, nullptr, false, false, false, false,
       false, false, false, 40000000},
      {"destination offsets past 32 bits", RESAMPLE_ERR_SIZE, 4, nullptr, false, false, false,
       false, false, false, false, 0, 1 << 30},
  };
  // The default request is a 20 × 64 three-channel 8-bit image, four destination rows and columns
  // at rising bases well inside the allowed range, and identity records; each case changes one
  // thing.
  constexpr int32_t kW = 20, kH = 64;
  std::vector<uint8_t> image(size_t(kW) * kH * 4 * 4 + 8, 0x11);
  for (const Refusal& c : cases) {
    for (int level : RunnableLevels()) {
      Request r;
      r.taps = c.taps;
      r.elem = RESAMPLE_ELEM_U8;
      r.shape = {3, 3, 0};
      r.srcW = kW;
      r.srcH = kH;
      r.dstW = 4;
      r.dstH = 4;
      const int32_t lo = c.taps == 4 ? 1 : 2;
      // For six taps lo = 2, so rows 2 .. 7 lie within 2 .. 60 and columns 2 .. 11 within 2 .. 16;
      // four taps shift both down by one.
      r.rows = {lo, lo + 2, lo + 4, lo + 5};
      r.cols = {lo, lo + 1, lo + 3, lo + 9};
      r.row4.assign(4, {0, 1, 0, 0});
      r.col4.assign(4, {0, 1, 0, 0});
      r.row6.assign(4, Tap6Weights{{0, 0, 1, 0, 0, 0}});
      r.col6.assign(4, Tap6Weights{{0, 0, 1, 0, 0, 0}});
      if (c.change) c.change(r);
      std::vector<uint8_t> out(4096, 0x5A);
      const void* planesIn[4] = {image.data(), image.data(), image.data(), image.data()};
      // Planes sit 1024 bytes apart while four rows at a 64-byte step need 256, and the whole
      // vector must still read 0x5A afterwards.
      void* planesOut[4] = {out.data(), out.data() + 1024, out.data() + 2048, out.data() + 3072};
      if (c.nullPlane) planesOut[2] = nullptr;
      const void* src = r.shape.planar ? static_cast<const void*>(planesIn)
                                       : static_cast<const void*>(image.data() + c.srcShift);
      void* dst = r.shape.planar ? static_cast<void*>(planesOut) : static_cast<void*>(out.data());
      if (c.nullSrc) src = nullptr;
      if (c.nullDst) dst = nullptr;
      // The offset cases overflow int32: 40000000 × 63 rows is 2.52e9 bytes, and 2^30 × 3 rows is
      // about 3.2e9.
      const int32_t srcStep = c.srcStepBytes != 0 ? c.srcStepBytes : kW * 4 * 2;
      const int32_t dstStep = c.dstStepBytes != 0 ? c.dstStepBytes : 64;
      const int32_t* rows = c.nullRows ? nullptr : r.rows.data();
      const int32_t* cols = c.nullCols ? nullptr : r.cols.data();
      ResampleStatus got;
      if (c.taps == 4) {
        got = gResizeWithTap4WeightsByLevel[level](
            src, {r.srcW, r.srcH}, srcStep, dst, dstStep, {r.dstW, r.dstH}, rows, cols,
            c.nullRowRec ? nullptr : r.row4.data(), c.nullColRec ? nullptr : r.col4.data(),
            r.elem, r.shape.layout, r.shape.stride, r.shape.planar);
      } else {
        got = gResizeWithTap6WeightsByLevel[level](
            src, {r.srcW, r.srcH}, srcStep, dst, dstStep, {r.dstW, r.dstH}, rows, cols,
            c.nullRowRec ? nullptr : r.row6.data(), c.nullColRec ? nullptr : r.col6.data(),
            r.elem, r.shape.layout, r.shape.stride, r.shape.planar);
      }
      EXPECT_EQ(got, c.want) << c.what << ", level " << level;
      EXPECT_EQ(out, std::vector<uint8_t>(4096, 0x5A)) << c.what << ", level " << level;
    }
  }
}

// calls counts every allocation made through the hook; the one numbered failAt returns null and
// the rest come from malloc.
struct FailingAlloc {
  static inline int calls = 0;
  static inline int failAt = 0;
  static void* Allocate(size_t n) { return ++calls == failAt ? nullptr : std::malloc(n); }
};

// Every allocation of the entries may fail: each gives RESAMPLE_ERR_NO_MEMORY
// with nothing written and nothing left allocated (the leak check sees it).
TEST(RecordEntries, NoMemoryWritesNothing) {
  std::mt19937 rng(9);
  const ResampleAllocHooks saved = gResampleAllocHooks;
  for (int taps : {4, 6}) {
    // A planar four-channel 8-bit request run at level 0.
    const Request r = MakeRequest(taps, RESAMPLE_ELEM_U8, {4, 0, 1}, rng, false);
    Source s;
    MakeSource(r, rng, &s);
    // Offsets, records, scratch rows: 4 + taps arrays.
    for (int failAt = 1; failAt <= 4 + taps; ++failAt) {
      Output o = MakeOutput(r);
      gResampleAllocHooks.allocate = FailingAlloc::Allocate;
      FailingAlloc::calls = 0;
      FailingAlloc::failAt = failAt;
      const ResampleStatus st = taps == 4 ? Call(0, r, s, &o, r.row4.data(), r.col4.data())
                                          : Call(0, r, s, &o, r.row6.data(), r.col6.data());
      // The hooks are restored straight after the call, so no allocation outside the entry goes
      // through FailingAlloc.
      gResampleAllocHooks = saved;
      EXPECT_EQ(st, RESAMPLE_ERR_NO_MEMORY) << taps << " taps, allocation " << failAt;
      // Every byte of every plane must still be 0xA5.
      for (const auto& p : o.planes)
        EXPECT_EQ(p, std::vector<uint8_t>(p.size(), 0xA5)) << taps << " taps, allocation " << failAt;
    }
  }
}

// The public entries run the member of the selected level.
TEST(RecordEntries, PublicEntriesFollowTheLevel) {
  std::mt19937 rng(33);
  for (int taps : {4, 6}) {
    const Request r = MakeRequest(taps, RESAMPLE_ELEM_F32, {3, 4, 0}, rng, false);
    Source s;
    MakeSource(r, rng, &s);
    for (int level : RunnableLevels()) {
      // gCpuLevel selects the member the public entries run, so each run must match that level's
      // model.
      gCpuLevel.store(level);
      Output o = MakeOutput(r);
      const ResampleStatus st =
          taps == 4 ? ResizeWithTap4Weights(s.origin[0], {r.srcW, r.srcH}, s.stepBytes, o.ptr[0],
                                            o.stepBytes, {r.dstW, r.dstH}, r.rows.data(),
                                            r.cols.data(), r.row4.data(), r.col4.data(), r.elem,
                                            3, 4, 0)
                    : ResizeWithTap6Weights(s.origin[0], {r.srcW, r.srcH}, s.stepBytes, o.ptr[0],
                                            o.stepBytes, {r.dstW, r.dstH}, r.rows.data(),
                                            r.cols.data(), r.row6.data(), r.col6.data(), r.elem,
                                            3, 4, 0);
      EXPECT_EQ(st, RESAMPLE_OK);
      EXPECT_EQ(o.planes[0], Model(level, r, s).planes[0]) << "level " << level;
    }
  }
  // Later tests start from level 0 again.
  gCpuLevel.store(0);
}

// ---- recorded hashes ------------------------------------------------------------------

uint64_t Fnv1a(const uint8_t* p, size_t n, uint64_t h = 1469598103934665603ull) {
  // 64-bit FNV-1a: each byte is xored in and then multiplied by the FNV prime; passing the
  // previous hash as h chains the planes into one value.
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// plain is the hash for level 0; sse is the hash every level above 0 must give.
struct Golden {
  uint64_t plain;
  uint64_t sse;
};

// One row per case, in the order the test makes them.
const std::vector<Golden> kGolden = {
#include "golden_records.inc"
};

// The bytes of a fixed set of requests (records from raw generator output),
// at the plain level and at the SSE levels. To print the rows of the code as
// it is, run with RESAMPLE_PRINT_GOLDEN=1.
TEST(RecordEntries, EveryLevelGivesTheRecordedBytes) {
  // In print mode each case prints a row from the hashes of levels 0 and 1 instead of checking
  // them.
  const bool print = std::getenv("RESAMPLE_PRINT_GOLDEN") != nullptr;
  std::mt19937 rng(20241224);
  size_t index = 0;
  for (int taps : {4, 6}) {
    for (int32_t elem = 0; elem < 4; ++elem) {
      for (const Shape& shape : kShapes) {
        // golden = true takes records from raw draws; 2 tap counts × 4 element codes × 6 shapes
        // give 48 cases.
        const Request r = MakeRequest(taps, elem, shape, rng, true);
        Source s;
        MakeSource(r, rng, &s);
        uint64_t got[kCpuLevelCount] = {};
        for (int level : RunnableLevels()) {
          const Output o = RunEntry(level, r, s);
          uint64_t h = Fnv1a(o.planes[0].data(), o.planes[0].size());
          for (size_t p = 1; p < o.planes.size(); ++p)
            h = Fnv1a(o.planes[p].data(), o.planes[p].size(), h);
          got[level] = h;
        }
        if (print) {
          std::printf("    {0x%016" PRIx64 "ull, 0x%016" PRIx64 "ull},\n", got[0], got[1]);
        } else {
          // Stops the test before it reads past the table when the table holds fewer rows than
          // cases.
          ASSERT_LT(index, kGolden.size());
          for (int level : RunnableLevels()) {
            EXPECT_EQ(got[level], level == 0 ? kGolden[index].plain : kGolden[index].sse)
                << "case " << index << ": " << Describe(r) << ", level " << level;
          }
        }
        ++index;
      }
    }
  }
  if (!print) {
    // The table must hold exactly one row per case.
    EXPECT_EQ(index, kGolden.size());
  }
}

}  // namespace
