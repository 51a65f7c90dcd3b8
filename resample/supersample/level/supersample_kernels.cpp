// The area-averaging kernels of this level, for 8-bit, 16-bit and float
// elements in one-, three- and four-channel layouts.
//
// One destination row at a time: the source rows of its band are added into
// one accumulator row (column sums), then each destination pixel adds the
// columns of its band, partly covered rows and columns weighted by the
// covered part. When both scales are whole numbers (case 0) the 8- and
// 16-bit kernels sum in integers: 32-bit column sums from the row
// accumulator (the driver keeps a band short enough for them to be exact)
// and 64-bit pixel sums, so no sum wraps. Otherwise the accumulator row is
// float and the levels differ only in the order and precision of the pixel
// sums:
//   three and four channels: the plain level sums in double and rounds once;
//     SSE2 keeps one single-precision sum in column order; SSE3 and up keep
//     two, over the whole columns at even and at odd offsets;
//   one channel: the plain level sums in double; the SSE levels add a run of
//     whole columns in vector-lane order from the accumulator's 16-byte
//     boundaries (four lanes at SSE2, two groups of four from SSE3), except
//     in the fractional-rows case, which adds in column order.
// A weighted row is added as the single-precision product at the SSE levels
// and as a double product and sum, rounded once, at the plain level.
//
// A shared row or column whose carried part is 1e-7 or less was used up by
// the band before it: it is skipped, and the band takes the whole rows or
// columns after it (a factor of one third held in single precision would
// otherwise count a row twice and shift every later band).
#include <cmath>
#include <type_traits>

#include "resample/core/buffers.h"
#include "resample/core/level.h"
#include "resample/supersample/supersample_kernels.h"

namespace resample::RS_NS {
namespace {

constexpr double kTolerance = 1e-7;

enum Layout { kOne, kThree, kFour };

inline const uint8_t* RowBytes(const void* base, int64_t r, int32_t step) {
  return static_cast<const uint8_t*>(base) + r * step;
}

void AccumulateInto(const uint8_t* s, int32_t st, int32_t w, int32_t n, uint32_t* acc,
                    Layout lay, int32_t stride) {
  if (lay == kOne) {
    RS_L(AccumulateRowsU8Ch1)(s, st, w, n, acc);
  } else if (lay == kFour) {
    RS_L(AccumulateRowsU8Ch4)(s, st, w, n, acc);
  } else {
    RS_L(AccumulateRowsU8Ch3)(s, st, w, n, acc, stride);
  }
}
void AccumulateInto(const uint16_t* s, int32_t st, int32_t w, int32_t n, uint32_t* acc,
                    Layout lay, int32_t stride) {
  if (lay == kOne) {
    RS_L(AccumulateRowsU16Ch1)(s, st, w, n, acc);
  } else if (lay == kFour) {
    RS_L(AccumulateRowsU16Ch4)(s, st, w, n, acc);
  } else {
    RS_L(AccumulateRowsU16Ch3)(s, st, w, n, acc, stride);
  }
}
void AccumulateInto(const float* s, int32_t st, int32_t w, int32_t n, float* acc, Layout lay,
                    int32_t stride) {
  if (lay == kOne) {
    RS_L(AccumulateRowsF32Ch1)(s, st, w, n, acc);
  } else if (lay == kFour) {
    RS_L(AccumulateRowsF32Ch4)(s, st, w, n, acc);
  } else {
    RS_L(AccumulateRowsF32Ch3)(s, st, w, n, acc, stride);
  }
}

// ---- vertical pass (float accumulator) --------------------------------------

template <typename T>
void WholeAdd(float* acc, const T* row, int32_t width, int E, int C) {
  if (C == E) {
    const int64_t n = int64_t{width} * E;
    for (int64_t e = 0; e < n; ++e) acc[e] += static_cast<float>(row[e]);
    return;
  }
  for (int64_t p = 0; p < width; ++p)
    for (int c = 0; c < C; ++c) acc[p * E + c] += static_cast<float>(row[p * E + c]);
}

inline void WeightedAddOne(float& a, double v, double w) {
#if RS_LEVEL == 0
  a = static_cast<float>(static_cast<double>(a) + v * w);
#else
  a += static_cast<float>(v * w);
#endif
}

template <typename T>
void WeightedAdd(float* acc, const T* row, int32_t width, int E, int C, double w) {
  if (C == E) {
    const int64_t n = int64_t{width} * E;
    for (int64_t e = 0; e < n; ++e) WeightedAddOne(acc[e], static_cast<double>(row[e]), w);
    return;
  }
  for (int64_t p = 0; p < width; ++p)
    for (int c = 0; c < C; ++c)
      WeightedAddOne(acc[p * E + c], static_cast<double>(row[p * E + c]), w);
}

// The rows of the bands, walked down the source. Rows at or below `height`
// are not read.
template <typename T>
class RowWalker {
 public:
  RowWalker(const T* src, int32_t step, int32_t height, int32_t width, int E, int C, float* acc)
      : src_(src), step_(step), height_(height), width_(width), e_(E), c_(C), acc_(acc) {}

  void Whole(int64_t first, int64_t count) {
    const int64_t end = first + count < height_ ? first + count : height_;
    for (int64_t r = first; r < end; ++r) WholeAdd(acc_, Row(r), width_, e_, c_);
  }
  void Weighted(int64_t r, double w) {
    if (r < height_) WeightedAdd(acc_, Row(r), width_, e_, c_, w);
  }

 private:
  const T* Row(int64_t r) const { return reinterpret_cast<const T*>(RowBytes(src_, r, step_)); }
  const T* src_;
  int32_t step_, height_, width_;
  int e_, c_;
  float* acc_;
};

// ---- horizontal pass ---------------------------------------------------------

// The terms of one destination pixel: an optional lead column (the shared
// column weighted by its carried part), the whole columns [w0, w1), and an
// optional end column (weighted by the remainder). All lie below srcWidth.
struct Terms {
  int64_t w0 = 0, w1 = 0;
  bool lead = false;
  int64_t leadCol = 0;
  double leadW = 0;
  bool end = false;
  int64_t endCol = 0;
  double endW = 0;
};

inline float Product(float v, double w) { return static_cast<float>(static_cast<double>(v) * w); }

// Three and four channels: element j * E + c of the accumulator is column j.
inline float PairSum(const float* acc, int E, int c, const Terms& t) {
#if RS_LEVEL == 0
  double s = t.lead ? static_cast<double>(acc[t.leadCol * E + c]) * t.leadW : 0.0;
  for (int64_t j = t.w0; j < t.w1; ++j) s += static_cast<double>(acc[j * E + c]);
  if (t.end) s += static_cast<double>(acc[t.endCol * E + c]) * t.endW;
  return static_cast<float>(s);
#elif RS_LEVEL == 1
  float s = t.lead ? Product(acc[t.leadCol * E + c], t.leadW) : 0.0f;
  for (int64_t j = t.w0; j < t.w1; ++j) s += acc[j * E + c];
  if (t.end) s += Product(acc[t.endCol * E + c], t.endW);
  return s;
#else
  float even = t.lead ? Product(acc[t.leadCol * E + c], t.leadW) : 0.0f;
  float odd = 0.0f;
  int64_t j = t.w0;
  for (; j + 1 < t.w1; j += 2) {
    even += acc[j * E + c];
    odd += acc[(j + 1) * E + c];
  }
  float s = even + odd;
  if (j < t.w1) s += acc[j * E + c];
  if (t.end) s += Product(acc[t.endCol * E + c], t.endW);
  return s;
#endif
}

#if RS_LEVEL >= 1
// n consecutive elements from acc[a] added to s0 in the order of four-lane
// vector additions that start at the first element on a 16-byte boundary:
// one group of lanes at SSE2, two from SSE3.
inline float RunSum(const float* acc, int64_t a, int64_t n, float s0) {
  constexpr int64_t kBlock = RS_LEVEL >= 2 ? 8 : 4;
  const int64_t p = (4 - a % 4) % 4;
  const float* e = acc + a;
  float s = s0;
  if (n < p + kBlock) {
    for (int64_t i = 0; i < n; ++i) s += e[i];
    return s;
  }
  for (int64_t i = 0; i < p; ++i) s += e[i];
  const int64_t m = (n - p) / kBlock;
  float g[4] = {s, 0.0f, 0.0f, 0.0f};
#if RS_LEVEL >= 2
  float h[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  for (int64_t b = 0; b < m; ++b) {
    const float* blk = e + p + 8 * b;
    for (int j = 0; j < 4; ++j) {
      g[j] += blk[j];
      h[j] += blk[4 + j];
    }
  }
  float cj[4];
  for (int j = 0; j < 4; ++j) cj[j] = g[j] + h[j];
  s = (cj[0] + cj[1]) + (cj[2] + cj[3]);
#else
  for (int64_t b = 0; b < m; ++b) {
    const float* blk = e + p + 4 * b;
    for (int j = 0; j < 4; ++j) g[j] += blk[j];
  }
  s = (g[0] + g[2]) + (g[1] + g[3]);
#endif
  for (int64_t i = p + kBlock * m; i < n; ++i) s += e[i];
  return s;
}
#endif

// One channel. `blocked`: the whole columns take the vector-lane order at
// the SSE levels (every case but fractional rows).
inline float OneSum(const float* acc, const Terms& t, bool blocked) {
#if RS_LEVEL == 0
  (void)blocked;
  return PairSum(acc, 1, 0, t);
#else
  float s = t.lead ? Product(acc[t.leadCol], t.leadW) : 0.0f;
  if (blocked) {
    s = RunSum(acc, t.w0, t.w1 - t.w0, s);
  } else {
    for (int64_t j = t.w0; j < t.w1; ++j) s += acc[j];
  }
  if (t.end) s += Product(acc[t.endCol], t.endW);
  return s;
#endif
}

// The columns of every destination pixel of a row, pixel after pixel.
class ColumnWalker {
 public:
  ColumnWalker(int32_t srcWidth, double xScale, bool fractional)
      : width_(srcWidth), scale_(xScale), frac_(fractional) {
    whole_ = static_cast<int64_t>(std::floor(xScale));
    rem_ = xScale - static_cast<double>(whole_);
  }

  Terms Next() {
    Terms t;
    if (!frac_) {
      t.w0 = Clip(k_ * whole_);
      t.w1 = Clip(k_ * whole_ + whole_);
    } else if (k_ == 0) {
      t.w1 = Clip(whole_);
      shared_ = whole_;
      t.end = shared_ < width_;  // the first remainder is taken without a test
      t.endCol = shared_;
      t.endW = rem_;
    } else {
      const double carried = 1.0 - rem_;
      const double rest = scale_ - carried;
      const double count = std::floor(rest + kTolerance);
      rem_ = rest - count;
      // A carried part of 1e-7 or less: the shared column is used up.
      t.lead = carried > kTolerance && shared_ < width_;
      t.leadCol = shared_;
      t.leadW = carried;
      t.w0 = Clip(shared_ + 1);
      shared_ += static_cast<int64_t>(count) + 1;
      t.w1 = Clip(shared_);
      t.end = rem_ > kTolerance && shared_ < width_;
      t.endCol = shared_;
      t.endW = rem_;
    }
    ++k_;
    return t;
  }

 private:
  int64_t Clip(int64_t j) const { return j < width_ ? j : width_; }
  int64_t width_;
  double scale_;
  bool frac_;
  int64_t whole_;
  double rem_;
  int64_t shared_ = 0;
  int64_t k_ = 0;
};

// ---- output --------------------------------------------------------------------

template <typename T>
inline T Rounded(double v) {
  // v is the mean plus one half, never negative; a band whose single
  // precision sums round above full scale gives full scale.
  constexpr double kCap = std::is_same_v<T, uint8_t> ? 255.5 : 65535.5;
  return static_cast<T>(static_cast<int64_t>(v < kCap ? v : kCap));
}

template <typename T>
inline T FromFloatSum(float s, double areaNorm) {
  if constexpr (std::is_same_v<T, float>) {
    return static_cast<float>(static_cast<double>(s) * areaNorm);
  } else {
    return Rounded<T>(static_cast<double>(s) * areaNorm + 0.5);
  }
}

// The whole-number case of the 8- and 16-bit kernels: pixel k of the row
// sums the column sums k * xWhole .. (k + 1) * xWhole - 1 (those below
// srcWidth) of its C channels, in 64 bits, so that no sum wraps whatever
// the band's area. E and C are fixed per instantiation.
template <typename T, int E, int C>
void WholeRow(const uint32_t* acc, T* out, int32_t srcWidth, int32_t dstWidth, int64_t xWhole,
              double areaNorm) {
  for (int64_t k = 0; k < dstWidth; ++k) {
    const int64_t w0 = k * xWhole < srcWidth ? k * xWhole : srcWidth;
    const int64_t w1 = w0 + xWhole < srcWidth ? w0 + xWhole : srcWidth;
    uint64_t s[C] = {};
    for (int64_t j = w0; j < w1; ++j)
      for (int c = 0; c < C; ++c) s[c] += acc[j * E + c];
    // Sums stay far below 2^63: they count elements of one image.
    for (int c = 0; c < C; ++c) {
      out[k * E + c] =
          Rounded<T>(static_cast<double>(static_cast<int64_t>(s[c])) * areaNorm + 0.5);
    }
  }
}

// ---- the kernel ------------------------------------------------------------------

template <typename T, Layout L>
ResampleStatus SuperSample(const T* src, T* dst, int32_t srcStep, int32_t dstStep,
                           int32_t srcWidth, int32_t dstWidth, int32_t dstHeight, double xScale,
                           double yScale, double areaNorm, int32_t pixelStride, int32_t ssCase,
                           int32_t srcHeight) {
  constexpr bool kFloat = std::is_same_v<T, float>;
  const int E = L == kOne ? 1 : L == kFour ? 4 : pixelStride;
  const int C = L == kOne ? 1 : L == kFour ? 4 : 3;
  const int64_t yWhole = static_cast<int64_t>(std::floor(yScale));
  const double yFrac = yScale - static_cast<double>(yWhole);
  if (ssCase < SS_CASE_WHOLE || ssCase > SS_CASE_FRAC_XY) return RESAMPLE_OK;

  const int64_t elems = int64_t{srcWidth} * E;
  if (srcWidth < 1 || elems > INT32_MAX / 4) return RESAMPLE_ERR_NO_MEMORY;
  const int32_t bytes = static_cast<int32_t>(elems * 4);
  const bool integer = ssCase == SS_CASE_WHOLE && !kFloat;
  void* block = ssCase == SS_CASE_WHOLE ? AllocBuffer8(bytes)
                                        : AllocBuffer32(static_cast<int32_t>(elems));
  if (block == nullptr) return RESAMPLE_ERR_NO_MEMORY;
  auto* accF = static_cast<float*>(block);
  auto* accI = static_cast<uint32_t*>(block);

  const bool fracX = ssCase == SS_CASE_FRAC_X || ssCase == SS_CASE_FRAC_XY;
  const bool fracY = ssCase == SS_CASE_FRAC_Y || ssCase == SS_CASE_FRAC_XY;
  // One channel adds runs of whole columns in lane order, but for the
  // fractional-rows case.
  const bool blocked = ssCase != SS_CASE_FRAC_Y;
  RowWalker<T> rows(src, srcStep, srcHeight, srcWidth, E, C, accF);
  int64_t row = 0;     // the row at the pointer
  double remain = 0;   // the part of the shared row that the last band took

  for (int32_t i = 0; i < dstHeight; ++i) {
    RS_L(ZeroBytes)(block, bytes);
    // Vertical pass.
    if (ssCase == SS_CASE_WHOLE) {
      const int64_t first = int64_t{i} * yWhole;
      const int64_t left = int64_t{srcHeight} - first;
      const int64_t count = yWhole < left ? yWhole : left;
      if (count >= 1) {
        const T* band = reinterpret_cast<const T*>(RowBytes(src, first, srcStep));
        if constexpr (kFloat) {
          AccumulateInto(band, srcStep, srcWidth, static_cast<int32_t>(count), accF, L,
                         pixelStride);
        } else {
          AccumulateInto(band, srcStep, srcWidth, static_cast<int32_t>(count), accI, L,
                         pixelStride);
        }
      }
    } else if (!fracY) {
      rows.Whole(int64_t{i} * yWhole, yWhole);
    } else if (i == 0) {
      rows.Whole(0, yWhole);
      row = yWhole;
      rows.Weighted(row, yFrac);  // the first remainder is taken without a test
      remain = yFrac;
    } else {
      const double carried = 1.0 - remain;
      const double rest = yScale - carried;
      const double count = std::floor(rest + kTolerance);
      remain = rest - count;
      // A carried part of 1e-7 or less: the shared row is used up.
      if (carried > kTolerance) rows.Weighted(row, carried);
      ++row;
      rows.Whole(row, static_cast<int64_t>(count));
      row += static_cast<int64_t>(count);
      if (remain > kTolerance) rows.Weighted(row, remain);
    }

    // Horizontal pass and output.
    T* out = reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(dst) + int64_t{i} * dstStep);
    if constexpr (!kFloat) {
      if (integer) {
        const int64_t xWhole = static_cast<int64_t>(std::floor(xScale));
        if (L == kOne) {
          WholeRow<T, 1, 1>(accI, out, srcWidth, dstWidth, xWhole, areaNorm);
        } else if (L == kFour) {
          WholeRow<T, 4, 4>(accI, out, srcWidth, dstWidth, xWhole, areaNorm);
        } else if (E == 4) {
          WholeRow<T, 4, 3>(accI, out, srcWidth, dstWidth, xWhole, areaNorm);
        } else {
          WholeRow<T, 3, 3>(accI, out, srcWidth, dstWidth, xWhole, areaNorm);
        }
        continue;
      }
    }
    ColumnWalker cols(srcWidth, xScale, fracX);
    for (int64_t k = 0; k < dstWidth; ++k) {
      const Terms t = cols.Next();
      T* px = out + k * E;
      if (L == kOne) {
        px[0] = FromFloatSum<T>(OneSum(accF, t, blocked), areaNorm);
      } else {
        for (int c = 0; c < C; ++c) px[c] = FromFloatSum<T>(PairSum(accF, E, c, t), areaNorm);
      }
    }
  }
  FreeBuffer(block);
  return RESAMPLE_OK;
}

}  // namespace

#define RS_SS_DEFINE(T, E_T)                                                                \
  ResampleStatus RS_L(ResizeSuperSample##T##Ch1)(RS_SS_ARGS1(E_T)) {                           \
    return SuperSample<E_T, kOne>(src, dst, srcStep, dstStep, srcWidth, dstWidth, dstHeight,   \
                                  xScale, yScale, areaNorm, 1, ssCase, srcHeight);             \
  }                                                                                            \
  ResampleStatus RS_L(ResizeSuperSample##T##Ch4)(RS_SS_ARGS1(E_T)) {                           \
    return SuperSample<E_T, kFour>(src, dst, srcStep, dstStep, srcWidth, dstWidth, dstHeight,  \
                                   xScale, yScale, areaNorm, 4, ssCase, srcHeight);            \
  }                                                                                            \
  ResampleStatus RS_L(ResizeSuperSample##T##Ch3)(RS_SS_ARGS3(E_T)) {                           \
    return SuperSample<E_T, kThree>(src, dst, srcStep, dstStep, srcWidth, dstWidth, dstHeight, \
                                    xScale, yScale, areaNorm, pixelStride, ssCase, srcHeight); \
  }
RS_SS_DEFINE(U8, uint8_t)
RS_SS_DEFINE(U16, uint16_t)
RS_SS_DEFINE(F32, float)
#undef RS_SS_DEFINE

}  // namespace resample::RS_NS
