// The area-averaging kernels and row accumulators of every level, and a
// scalar model of what each level is meant to compute, written out from the
// rules (bands, weights, order and precision of every sum) rather than from
// the library's code.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "resample/core/supersample_plan.h"
#include "resample/supersample/supersample_kernels.h"
#include "resample_test_util.h"

namespace rstest {

struct SsLevel {
  int level;
  decltype(&ResizeSuperSampleU8Ch1_L0) u8c1;
  decltype(&ResizeSuperSampleU8Ch3_L0) u8c3;
  decltype(&ResizeSuperSampleU8Ch4_L0) u8c4;
  decltype(&ResizeSuperSampleU16Ch1_L0) u16c1;
  decltype(&ResizeSuperSampleU16Ch3_L0) u16c3;
  decltype(&ResizeSuperSampleU16Ch4_L0) u16c4;
  decltype(&ResizeSuperSampleF32Ch1_L0) f32c1;
  decltype(&ResizeSuperSampleF32Ch3_L0) f32c3;
  decltype(&ResizeSuperSampleF32Ch4_L0) f32c4;
  decltype(&AccumulateRowsU8Ch1_L0) accU8c1;
  decltype(&AccumulateRowsU8Ch3_L0) accU8c3;
  decltype(&AccumulateRowsU8Ch4_L0) accU8c4;
  decltype(&AccumulateRowsU16Ch1_L0) accU16c1;
  decltype(&AccumulateRowsU16Ch3_L0) accU16c3;
  decltype(&AccumulateRowsU16Ch4_L0) accU16c4;
  decltype(&AccumulateRowsF32Ch1_L0) accF32c1;
  decltype(&AccumulateRowsF32Ch3_L0) accF32c3;
  decltype(&AccumulateRowsF32Ch4_L0) accF32c4;
  decltype(&ResizeBySuperSampling_L0) driver;
  ResizeImageEntry image;
};

#define RT_SS_LEVEL(n)                                                                         \
  SsLevel {                                                                                    \
    n, ResizeSuperSampleU8Ch1_L##n, ResizeSuperSampleU8Ch3_L##n, ResizeSuperSampleU8Ch4_L##n,  \
        ResizeSuperSampleU16Ch1_L##n, ResizeSuperSampleU16Ch3_L##n,                           \
        ResizeSuperSampleU16Ch4_L##n, ResizeSuperSampleF32Ch1_L##n,                            \
        ResizeSuperSampleF32Ch3_L##n, ResizeSuperSampleF32Ch4_L##n, AccumulateRowsU8Ch1_L##n,  \
        AccumulateRowsU8Ch3_L##n, AccumulateRowsU8Ch4_L##n, AccumulateRowsU16Ch1_L##n,         \
        AccumulateRowsU16Ch3_L##n, AccumulateRowsU16Ch4_L##n, AccumulateRowsF32Ch1_L##n,       \
        AccumulateRowsF32Ch3_L##n, AccumulateRowsF32Ch4_L##n, ResizeBySuperSampling_L##n,      \
        ResizeImage_L##n                                                                       \
  }

inline std::vector<SsLevel> SsLevels() {
  static const SsLevel all[] = {RT_SS_LEVEL(0), RT_SS_LEVEL(1), RT_SS_LEVEL(2), RT_SS_LEVEL(3),
                                RT_SS_LEVEL(4)};
  std::vector<SsLevel> out;
  for (const SsLevel& l : all)
    if (LevelSupported(l.level)) out.push_back(l);
  return out;
}

// ---- the model ----------------------------------------------------------------

// One kernel call: elements of type elem (0 U8, 1 U16, 2 F32), E elements
// per pixel of which C are averaged (C == 1 is the one-channel kernel).
struct SsCall {
  int elem;
  int E, C;
  int32_t srcWidth, srcHeight, dstWidth, dstHeight;
  double xScale, yScale, areaNorm;
  int32_t ssCase;
};

// A weighted term of a band: index, weight, and whether it is a whole row
// or column (weight exactly 1, added without a product).
struct Term {
  int64_t index;
  double weight;
  bool whole;
};

// The bands of one axis as the rules give them: whole axis steps when the
// scale is whole; otherwise the first band takes its remainder without a
// test, and a later band skips a shared row or column whose carried part is
// 1e-7 or less. Indices at or past `limit` are left out.
inline std::vector<std::vector<Term>> SsBands(double scale, bool fractional, int64_t count,
                                              int64_t limit) {
  std::vector<std::vector<Term>> bands(static_cast<size_t>(count));
  const int64_t whole = static_cast<int64_t>(std::floor(scale));
  const double frac = scale - double(whole);
  int64_t shared = 0;
  double rem = 0;
  for (int64_t i = 0; i < count; ++i) {
    std::vector<Term> t;
    if (!fractional) {
      for (int64_t r = i * whole; r < (i + 1) * whole; ++r) t.push_back({r, 1.0, true});
    } else if (i == 0) {
      for (int64_t r = 0; r < whole; ++r) t.push_back({r, 1.0, true});
      shared = whole;
      rem = frac;
      t.push_back({shared, rem, false});
    } else {
      const double carried = 1.0 - rem;
      const double n = std::floor(scale - carried + 1e-7);
      rem = scale - carried - n;
      if (carried > 1e-7) t.push_back({shared, carried, false});
      for (int64_t r = shared + 1; r <= shared + int64_t(n); ++r) t.push_back({r, 1.0, true});
      shared += int64_t(n) + 1;
      if (rem > 1e-7) t.push_back({shared, rem, false});
    }
    std::vector<Term> kept;
    for (const Term& x : t)
      if (x.index < limit) kept.push_back(x);
    bands[size_t(i)] = kept;
  }
  return bands;
}

// The sum of a pixel's column terms at a level. `vals` holds the column
// sums of the accumulator row; `oneChannel` selects the run order, `blocked`
// whether the whole columns take it.
inline float SsPixelSum(const std::vector<float>& vals, const std::vector<Term>& cols, int level,
                        bool oneChannel, bool blocked) {
  auto product = [&](const Term& t) { return float(double(vals[size_t(t.index)]) * t.weight); };
  // Split into lead, whole run, end.
  std::vector<Term> whole;
  bool hasLead = false, hasEnd = false;
  Term leadT{}, endT{};
  for (size_t i = 0; i < cols.size(); ++i) {
    if (cols[i].whole) {
      whole.push_back(cols[i]);
    } else if (i == 0) {
      // A weighted term ahead of the whole columns is the lead (the first
      // pixel of a row always starts with whole column 0).
      leadT = cols[i];
      hasLead = true;
    } else {
      endT = cols[i];
      hasEnd = true;
    }
  }
  if (level == 0) {
    double s = hasLead ? double(vals[size_t(leadT.index)]) * leadT.weight : 0.0;
    for (const Term& t : whole) s += double(vals[size_t(t.index)]);
    if (hasEnd) s += double(vals[size_t(endT.index)]) * endT.weight;
    return float(s);
  }
  float s = hasLead ? product(leadT) : 0.0f;
  if (oneChannel) {
    const int64_t lanes = level >= 2 ? 8 : 4;
    const int64_t n = int64_t(whole.size());
    const int64_t a = n ? whole.front().index : 0;
    const int64_t p = (4 - a % 4) % 4;
    auto e = [&](int64_t i) { return vals[size_t(a + i)]; };
    if (!blocked || n < p + lanes) {
      for (int64_t i = 0; i < n; ++i) s += e(i);
    } else {
      for (int64_t i = 0; i < p; ++i) s += e(i);
      const int64_t m = (n - p) / lanes;
      // The lanes of the vector sums: lane j of group g holds the elements
      // whose index from the boundary is j modulo 4 within group g.
      float g[2][4] = {{s, 0, 0, 0}, {0, 0, 0, 0}};
      for (int64_t b = 0; b < m; ++b)
        for (int64_t q = 0; q < lanes; ++q) g[q / 4][q % 4] += e(p + lanes * b + q);
      if (lanes == 8) {
        float c[4];
        for (int j = 0; j < 4; ++j) c[j] = g[0][j] + g[1][j];
        s = (c[0] + c[1]) + (c[2] + c[3]);
      } else {
        s = (g[0][0] + g[0][2]) + (g[0][1] + g[0][3]);
      }
      for (int64_t i = p + lanes * m; i < n; ++i) s += e(i);
    }
  } else if (level == 1) {
    for (const Term& t : whole) s += vals[size_t(t.index)];
  } else {
    float odd = 0.0f;
    size_t j = 0;
    for (; j + 1 < whole.size(); j += 2) {
      s += vals[size_t(whole[j].index)];
      odd += vals[size_t(whole[j + 1].index)];
    }
    s = s + odd;
    if (j < whole.size()) s += vals[size_t(whole[j].index)];
  }
  if (hasEnd) s += product(endT);
  return s;
}

// What a kernel of `level` writes: dstHeight x dstWidth x C values (integers
// for 8- and 16-bit data). get(row, element) reads the source.
template <typename Get>
std::vector<double> SsModel(const SsCall& k, int level, Get get) {
  const bool fx = k.ssCase == 2 || k.ssCase == 3;
  const bool fy = k.ssCase == 1 || k.ssCase == 3;
  const auto rowBands = SsBands(k.yScale, fy, k.dstHeight, k.srcHeight);
  const auto colBands = SsBands(k.xScale, fx, k.dstWidth, k.srcWidth);
  const double top = k.elem == 0 ? 255.0 : 65535.0;
  std::vector<double> out;
  for (int32_t i = 0; i < k.dstHeight; ++i) {
    const auto& rows = rowBands[size_t(i)];
    for (int32_t kx = 0; kx < k.dstWidth; ++kx) {
      const std::vector<Term>& cols = colBands[size_t(kx)];
      for (int c = 0; c < k.C; ++c) {
        if (k.ssCase == 0 && k.elem != 2) {
          uint64_t s = 0;
          for (const Term& r : rows)
            for (const Term& col : cols) s += uint64_t(get(r.index, col.index * k.E + c));
          const double v = double(s) * k.areaNorm + 0.5;
          out.push_back(v >= top + 1 ? top : std::trunc(v));
          continue;
        }
        // The accumulator row's column sums, for the columns this pixel uses.
        std::vector<float> vals(size_t(k.srcWidth), 0.0f);
        for (const Term& col : cols) {
          float a = 0.0f;
          if (k.ssCase == 0) {
            const bool trailing = k.C == 1 && level >= 1 &&
                                  col.index >= k.srcWidth - k.srcWidth % 16;
            double d = 0;
            for (const Term& r : rows) {
              const float v = float(get(r.index, col.index * k.E + c));
              if (trailing) {
                d += v;
              } else {
                a += v;
              }
            }
            if (trailing) a = float(d);
          } else {
            for (const Term& r : rows) {
              const double v = get(r.index, col.index * k.E + c);
              if (r.whole) {
                a += float(v);
              } else if (level == 0) {
                a = float(double(a) + v * r.weight);
              } else {
                a += float(v * r.weight);
              }
            }
          }
          vals[size_t(col.index)] = a;
        }
        const float s = SsPixelSum(vals, cols, level, k.C == 1, k.ssCase != 1);
        const double scaled = double(s) * k.areaNorm;
        if (k.elem == 2) {
          out.push_back(double(float(scaled)));
        } else {
          const double v = scaled + 0.5;
          out.push_back(v >= top + 1 ? top : std::trunc(v));
        }
      }
    }
  }
  return out;
}

}  // namespace rstest
