// Six normalised Lanczos weights per fractional source position, read from
// the sampled kernel by linear interpolation. The plain level works in
// double; the SSE levels in float, all four alike bit for bit.
#include "resample/core/buffers.h"
#include "resample/core/level.h"

namespace resample::RS_NS {

#if RS_LEVEL == 0

void BuildLanczosWeights_L0(const float* fractions, int32_t count, Tap6Weights* weights) {
  const float* table = gLanczos3Table;
  for (int32_t i = 0; i < count; ++i) {
    const double t = fractions[i];
    float w[6];
    double sum = 0.0;
    for (int j = 0; j < 6; ++j) {
      const double a = (j - 2) - t;
      double v = 0.0;
      if (a > -3.0 && a < 3.0) {
        const double c = (a < 0 ? -a : a) * 100.0;
        const int32_t k = TruncateToInt(c);
        const double f = c - k;
        v = table[k] + (static_cast<double>(table[k + 1]) - table[k]) * f;
      }
      w[j] = static_cast<float>(v);
      sum += v;
    }
    for (int j = 0; j < 6; ++j) weights[i].w[j] = static_cast<float>(w[j] / sum);
  }
}

#else

namespace {
// Table pairs (entry k, entry k + 1) for four indices, as one 8-byte load each.
inline void Gather(const float* table, __m128i k, __m128* lo, __m128* hi) {
  alignas(16) int32_t idx[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(idx), k);
  const __m128 p01 = _mm_castsi128_ps(_mm_unpacklo_epi64(
      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(table + idx[0])),
      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(table + idx[1]))));
  const __m128 p23 = _mm_castsi128_ps(_mm_unpacklo_epi64(
      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(table + idx[2])),
      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(table + idx[3]))));
  *lo = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0));
  *hi = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1));
}

// Raw weights for four distances: |a| clamped to 3 (NaN too), so distances
// outside the support read entry 300 and the zero after it.
inline __m128 RawWeights(const float* table, __m128 a) {
  const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  const __m128 absA = _mm_min_ps(_mm_and_ps(a, absMask), _mm_set1_ps(3.0f));
  const __m128 c = _mm_mul_ps(absA, _mm_set1_ps(100.0f));
  const __m128i k = _mm_cvttps_epi32(c);
  const __m128 f = _mm_sub_ps(c, _mm_cvtepi32_ps(k));
  __m128 lo, hi;
  Gather(table, k, &lo, &hi);
  return _mm_add_ps(lo, _mm_mul_ps(_mm_sub_ps(hi, lo), f));
}
}  // namespace

void RS_L(BuildLanczosWeights)(const float* fractions, int32_t count, Tap6Weights* weights,
                               const float* table) {
  const __m128 offsets03 = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f);
  const __m128 offsets45 = _mm_setr_ps(4.0f, 5.0f, 4.0f, 5.0f);
  for (int32_t i = 0; i < count; ++i) {
    const __m128 base = _mm_set1_ps(-fractions[i] - 2.0f);
    const __m128 w03 = RawWeights(table, _mm_add_ps(base, offsets03));
    const __m128 w45 = RawWeights(table, _mm_add_ps(base, offsets45));
    alignas(16) float a[4], b[4];
    _mm_store_ps(a, w03);
    _mm_store_ps(b, w45);
    float sum = a[0] + a[1];
    sum = sum + a[3];
    sum = sum + a[2];
    sum = sum + b[0];
    sum = sum + b[1];
    const __m128 s = _mm_set1_ps(sum);
    alignas(16) float q[4], r[4];
    _mm_store_ps(q, _mm_div_ps(w03, s));
    _mm_store_ps(r, _mm_div_ps(w45, s));
    Tap6Weights& out = weights[i];
    out.w[0] = q[0];
    out.w[1] = q[1];
    out.w[2] = q[2];
    out.w[3] = q[3];
    out.w[4] = r[0];
    out.w[5] = r[1];
  }
}

#endif

}  // namespace resample::RS_NS
