// Vertical six-tap pass: weighs six filtered rows into one destination row
// and converts each sum to the destination element type, rounded and
// saturated as level_pixels.h says.
#include <cstdint>

#include "resample/core/level.h"
#include "resample/core/level_pixels.h"
#include "resample/lanczos/lanczos_passes.h"

namespace resample::RS_NS {

namespace {

#if RS_LEVEL == 0

// The plain level sums in double precision and rounds once.
inline double Sum(const float* const r[6], const float* w, int32_t i) {
  double s = static_cast<double>(r[0][i]) * w[0] + static_cast<double>(r[1][i]) * w[1];
  s += static_cast<double>(r[2][i]) * w[2];
  s += static_cast<double>(r[3][i]) * w[3];
  s += static_cast<double>(r[4][i]) * w[4];
  s += static_cast<double>(r[5][i]) * w[5];
  return s;
}

// The sums of one destination row, in double.
inline auto RowSums(const Tap6Weights* wt, const float* const r[6]) {
  return [w = wt->w, r](int32_t i) { return Sum(r, w, i); };
}

#else  // SSE levels: single precision, four floats per step

inline __m128 Weigh(const __m128 w[6], __m128 r0, __m128 r1, __m128 r2, __m128 r3, __m128 r4,
                    __m128 r5) {
  __m128 s = _mm_setzero_ps();
  s = _mm_add_ps(s, _mm_mul_ps(r0, w[0]));
  s = _mm_add_ps(s, _mm_mul_ps(r1, w[1]));
  s = _mm_add_ps(s, _mm_mul_ps(r2, w[2]));
  s = _mm_add_ps(s, _mm_mul_ps(r3, w[3]));
  s = _mm_add_ps(s, _mm_mul_ps(r4, w[4]));
  s = _mm_add_ps(s, _mm_mul_ps(r5, w[5]));
  return s;
}

// Six float rows weighed by one record's broadcast weights.
struct Rows {
  __m128 w[6];
  const float* const* r;
  __m128 Sum4(int32_t i) const {
    return Weigh(w, _mm_load_ps(r[0] + i), _mm_load_ps(r[1] + i), _mm_load_ps(r[2] + i),
                 _mm_load_ps(r[3] + i), _mm_load_ps(r[4] + i), _mm_load_ps(r[5] + i));
  }
  // One element in lane 0, the same arithmetic as the four-lane step.
  __m128 Sum1(int32_t i) const {
    return Weigh(w, _mm_load_ss(r[0] + i), _mm_load_ss(r[1] + i), _mm_load_ss(r[2] + i),
                 _mm_load_ss(r[3] + i), _mm_load_ss(r[4] + i), _mm_load_ss(r[5] + i));
  }
};

inline Rows RowSums(const Tap6Weights* wt, const float* const r[6]) {
  Rows rows;
  for (int k = 0; k < 6; ++k) rows.w[k] = _mm_set1_ps(wt->w[k]);
  rows.r = r;
  return rows;
}

#endif

}  // namespace

#define RS_VFILTER_MEMBER(Name, T, Body)                                                      \
  void RS_L(Name)(T * dst, int32_t n, const Tap6Weights* w, const float* r0, const float* r1, \
                  const float* r2, const float* r3, const float* r4, const float* r5) {       \
    if (n <= 0) return;                                                                       \
    const float* const rows[6] = {r0, r1, r2, r3, r4, r5};                                    \
    Body<T>(dst, n, RowSums(w, rows));                                                        \
  }

RS_VFILTER_MEMBER(VFilter6TapU8, uint8_t, ConvertRow)
RS_VFILTER_MEMBER(VFilter6TapU8SkipAlpha, uint8_t, ConvertRowSkipAlpha)
RS_VFILTER_MEMBER(VFilter6TapU16, uint16_t, ConvertRow)
RS_VFILTER_MEMBER(VFilter6TapU16SkipAlpha, uint16_t, ConvertRowSkipAlpha)
RS_VFILTER_MEMBER(VFilter6TapF32, float, ConvertRow)
RS_VFILTER_MEMBER(VFilter6TapF32SkipAlpha, float, ConvertRowSkipAlpha)
RS_VFILTER_MEMBER(VFilter6TapS16, int16_t, ConvertRow)
RS_VFILTER_MEMBER(VFilter6TapS16SkipAlpha, int16_t, ConvertRowSkipAlpha)

#undef RS_VFILTER_MEMBER

}  // namespace resample::RS_NS
