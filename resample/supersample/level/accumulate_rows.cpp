// The row accumulators of this level: the column sums of a band of whole
// source rows for the area-averaging kernels' whole-number case.
//
// The plain level adds row after row into the accumulator row. The SSE
// levels take the pixels in blocks, keep a block's sums in registers over
// all the rows and store each written element once; their integer sums are
// the same at every level, and so are the float sums (one rounding per row),
// except the one-channel float columns that do not fill a block of 16: those
// are summed in double over all rows and rounded once. Loads never pass the
// last pixel of a row, so a row may end on the last byte of its image.
#include <cstring>

#include "resample/core/level.h"
#include "resample/supersample/supersample_kernels.h"

namespace resample::RS_NS {
namespace {

// r is 64-bit, so r * step is formed in 64 bits and a band far down a tall image does not wrap the
// offset.
inline const uint8_t* RowBytes(const void* row, int64_t r, int32_t step) {
  return static_cast<const uint8_t*>(row) + r * step;
}

// The plain form: every summed channel of every pixel, row after row. A's
// additions are 32-bit unsigned (wrapping) or single precision.
template <typename T, typename A>
void AddRows(const T* srcRow, int32_t srcStep, int32_t width, int32_t rowCount, A* acc, int E,
             int C) {
  // Nothing is written for an empty band or width, and the rest of the loop adds into acc rather
  // than storing, so acc must already hold zeros. The kernel zeroes its block before each band.
  if (width < 1 || rowCount < 1) return;
  for (int32_t r = 0; r < rowCount; ++r) {
    const T* s = reinterpret_cast<const T*>(RowBytes(srcRow, r, srcStep));
    // With every element summed, a row is one flat run of width * E elements. With three channels
    // in a four-element pixel, element 3 of each accumulator pixel is never touched.
    if (C == E) {
      const int64_t n = int64_t{width} * E;
      // For the uint32_t accumulator the addition wraps modulo 2^32, the same as the SSE levels'
      // 32-bit lane additions.
      for (int64_t e = 0; e < n; ++e) acc[e] = static_cast<A>(acc[e] + static_cast<A>(s[e]));
    } else {
      for (int64_t p = 0; p < width; ++p) {
        for (int c = 0; c < C; ++c) {
          acc[p * E + c] = static_cast<A>(acc[p * E + c] + static_cast<A>(s[p * E + c]));
        }
      }
    }
  }
}

#if RS_LEVEL >= 1

// memcpy reads exactly four bytes with no alignment demand, so the load can end on a row's last
// byte. The upper twelve bytes of the vector are zero.
inline __m128i Load4Bytes(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}
inline __m128i Load8Bytes(const void* p) {
  return _mm_loadl_epi64(static_cast<const __m128i*>(p));
}
inline __m128i Load16Bytes(const void* p) {
  return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

// The low four bytes of b as four 32-bit values.
inline __m128i WidenU8(__m128i b) {
#if RS_LEVEL >= 4
  return _mm_cvtepu8_epi32(b);
#else
  // Unpacking against zero twice widens bytes to 16 and then 32 bits, giving the same four values
  // as the SSE4.1 widening.
  const __m128i z = _mm_setzero_si128();
  return _mm_unpacklo_epi16(_mm_unpacklo_epi8(b, z), z);
#endif
}
// Sixteen bytes as four vectors of four 32-bit values, in order.
inline void WidenU8x16(__m128i b, __m128i* x) {
#if RS_LEVEL >= 4
  // Shifting by 4, 8 and 12 bytes brings each group of four bytes into the low lanes for widening.
  x[0] = _mm_cvtepu8_epi32(b);
  x[1] = _mm_cvtepu8_epi32(_mm_srli_si128(b, 4));
  x[2] = _mm_cvtepu8_epi32(_mm_srli_si128(b, 8));
  x[3] = _mm_cvtepu8_epi32(_mm_srli_si128(b, 12));
#else
  const __m128i z = _mm_setzero_si128();
  // lo holds bytes 0..7 as 16-bit values and hi holds bytes 8..15. Unpacking each again yields
  // groups 0..3, 4..7, 8..11 and 12..15 in order.
  const __m128i lo = _mm_unpacklo_epi8(b, z), hi = _mm_unpackhi_epi8(b, z);
  x[0] = _mm_unpacklo_epi16(lo, z);
  x[1] = _mm_unpackhi_epi16(lo, z);
  x[2] = _mm_unpacklo_epi16(hi, z);
  x[3] = _mm_unpackhi_epi16(hi, z);
#endif
}
// These widen 16-bit elements 0..3 and 4..7 to 32 bits with zero fill.
inline __m128i WidenU16Lo(__m128i v) { return _mm_unpacklo_epi16(v, _mm_setzero_si128()); }
inline __m128i WidenU16Hi(__m128i v) { return _mm_unpackhi_epi16(v, _mm_setzero_si128()); }

// Channels 0..2 of a four-element pixel; element 3 of the row is not written.
inline void Store3(uint32_t* p, __m128i v) {
  // Lanes 0 and 1 go out in one 64-bit store and lane 2 as a single value. Lane 3's sum is
  // dropped, so the pixel's fourth accumulator element keeps what it held.
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
  p[2] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(v, 8)));
}
inline void Store3(float* p, __m128 v) {
  // movehl moves lane 2 into lane 0 so that store_ss can write it after the low pair.
  _mm_storel_pi(reinterpret_cast<__m64*>(p), v);
  _mm_store_ss(p + 2, _mm_movehl_ps(v, v));
}

// One block of N four-lane integer vectors summed over all rows: load(p, x)
// fills x from the block's bytes in one row.
template <int N, typename Load>
inline void SumBlock(const uint8_t* p, int32_t step, int32_t rows, __m128i (&sum)[N], Load load) {
  // The sums start from zero and are stored, not added, so the SSE result does not depend on acc's
  // earlier contents.
  for (int v = 0; v < N; ++v) sum[v] = _mm_setzero_si128();
  // A block's sums stay in registers over all rows, and p moves one row step in bytes each time.
  // Each accumulator element is therefore written once per band.
  for (int32_t r = 0; r < rows; ++r, p += step) {
    __m128i x[N];
    load(p, x);
    for (int v = 0; v < N; ++v) sum[v] = _mm_add_epi32(sum[v], x[v]);
  }
}
template <int N>
inline void SumBlockF(const uint8_t* p, int32_t step, int32_t rows, __m128 (&sum)[N]) {
  for (int v = 0; v < N; ++v) sum[v] = _mm_setzero_ps();
  for (int32_t r = 0; r < rows; ++r, p += step) {
    const auto* f = reinterpret_cast<const float*>(p);
    for (int v = 0; v < N; ++v) sum[v] = _mm_add_ps(sum[v], _mm_loadu_ps(f + 4 * v));
  }
}

// The pixels that do not fill a block, one at a time with scalar sums.
template <typename T, typename A>
void AddRowsTail(const T* srcRow, int32_t srcStep, int64_t first, int32_t width,
                 int32_t rowCount, A* acc, int E, int C) {
  // The loop starts at first, the first pixel no block covered. Each pixel's channels are summed
  // over all rows in s, so C may be at most 4.
  for (int64_t p = first; p < width; ++p) {
    A s[4] = {};
    // The pointer is at pixel p of row 0, counted in elements, and is then moved by srcStep bytes
    // per row.
    const uint8_t* row = reinterpret_cast<const uint8_t*>(srcRow + p * E);
    for (int32_t r = 0; r < rowCount; ++r, row += srcStep) {
      const T* px = reinterpret_cast<const T*>(row);
      for (int c = 0; c < C; ++c) s[c] = static_cast<A>(s[c] + static_cast<A>(px[c]));
    }
    // Storing rather than adding matches the block stores. Elements from C to E-1 are left as they
    // were.
    for (int c = 0; c < C; ++c) acc[p * E + c] = s[c];
  }
}

// The stores through this pointer are aligned, so acc must sit on a 16-byte boundary. Every offset
// used below is a multiple of four elements.
inline __m128i* AccVec(uint32_t* p) { return reinterpret_cast<__m128i*>(p); }

#endif  // RS_LEVEL >= 1

}  // namespace

#if RS_LEVEL == 0

// Ch1 and Ch4 pass E equal to C. Ch3 passes pixelStride as E with three summed channels.
#define RS_PLAIN_ACC(T, E_T, A_T)                                                               \
  void AccumulateRows##T##Ch1_L0(const E_T* s, int32_t st, int32_t w, int32_t n, A_T* acc) {   \
    AddRows(s, st, w, n, acc, 1, 1);                                                           \
  }                                                                                            \
  void AccumulateRows##T##Ch4_L0(const E_T* s, int32_t st, int32_t w, int32_t n, A_T* acc) {   \
    AddRows(s, st, w, n, acc, 4, 4);                                                           \
  }                                                                                            \
  void AccumulateRows##T##Ch3_L0(const E_T* s, int32_t st, int32_t w, int32_t n, A_T* acc,     \
                                 int32_t pixelStride) {                                        \
    AddRows(s, st, w, n, acc, pixelStride, 3);                                                 \
  }
// The 8- and 16-bit sums go into uint32_t, and float sums into float.
RS_PLAIN_ACC(U8, uint8_t, uint32_t)
RS_PLAIN_ACC(U16, uint16_t, uint32_t)
RS_PLAIN_ACC(F32, float, float)
#undef RS_PLAIN_ACC

#else  // SSE levels

void RS_L(AccumulateRowsU8Ch1)(const uint8_t* s, int32_t st, int32_t w, int32_t n,
                               uint32_t* acc) {
  int64_t p = 0;
  // Blocks of 16 one-byte pixels come first, then 8, then a scalar tail. For w = 27: one block of
  // 16 (pixels 0..15), one of 8 (16..23), and the tail takes 24..26.
  for (; p + 16 <= w; p += 16) {
    __m128i sum[4];
    SumBlock<4>(s + p, st, n, sum,
                [](const uint8_t* q, __m128i(&x)[4]) { WidenU8x16(Load16Bytes(q), x); });
    for (int v = 0; v < 4; ++v) _mm_store_si128(AccVec(acc + p + 4 * v), sum[v]);
  }
  for (; p + 8 <= w; p += 8) {
    __m128i sum[2];
    SumBlock<2>(s + p, st, n, sum, [](const uint8_t* q, __m128i(&x)[2]) {
      const __m128i b = Load8Bytes(q);
      x[0] = WidenU8(b);
      // Load8Bytes left the upper half zero. The 4-byte shift puts pixels 4..7 in the low lanes.
      x[1] = WidenU8(_mm_srli_si128(b, 4));
    });
    _mm_store_si128(AccVec(acc + p), sum[0]);
    _mm_store_si128(AccVec(acc + p + 4), sum[1]);
  }
  AddRowsTail(s, st, p, w, n, acc, 1, 1);
}

void RS_L(AccumulateRowsU8Ch4)(const uint8_t* s, int32_t st, int32_t w, int32_t n,
                               uint32_t* acc) {
  int64_t p = 0;
  // A four-byte pixel fills a lane group exactly, so blocks of 4, 2 and 1 pixels cover every width
  // with no scalar tail. For w = 7: 0..3, then 4..5, then pixel 6.
  for (; p + 4 <= w; p += 4) {
    __m128i sum[4];
    SumBlock<4>(s + 4 * p, st, n, sum,
                [](const uint8_t* q, __m128i(&x)[4]) { WidenU8x16(Load16Bytes(q), x); });
    for (int v = 0; v < 4; ++v) _mm_store_si128(AccVec(acc + 4 * p + 4 * v), sum[v]);
  }
  for (; p + 2 <= w; p += 2) {
    __m128i sum[2];
    SumBlock<2>(s + 4 * p, st, n, sum, [](const uint8_t* q, __m128i(&x)[2]) {
      const __m128i b = Load8Bytes(q);
      x[0] = WidenU8(b);
      x[1] = WidenU8(_mm_srli_si128(b, 4));
    });
    _mm_store_si128(AccVec(acc + 4 * p), sum[0]);
    _mm_store_si128(AccVec(acc + 4 * p + 4), sum[1]);
  }
  if (p < w) {
    __m128i sum[1];
    SumBlock<1>(s + 4 * p, st, n, sum,
                [](const uint8_t* q, __m128i(&x)[1]) { x[0] = WidenU8(Load4Bytes(q)); });
    _mm_store_si128(AccVec(acc + 4 * p), sum[0]);
  }
}

void RS_L(AccumulateRowsU8Ch3)(const uint8_t* s, int32_t st, int32_t w, int32_t n, uint32_t* acc,
                               int32_t pixelStride) {
  int64_t p = 0;
  // A padded three-channel pixel reads like a four-channel one, and Store3 keeps element 3 of each
  // accumulator pixel unwritten.
  if (pixelStride == 4) {
    for (; p + 4 <= w; p += 4) {
      __m128i sum[4];
      SumBlock<4>(s + 4 * p, st, n, sum,
                  [](const uint8_t* q, __m128i(&x)[4]) { WidenU8x16(Load16Bytes(q), x); });
      for (int v = 0; v < 4; ++v) Store3(acc + 4 * p + 4 * v, sum[v]);
    }
    for (; p + 2 <= w; p += 2) {
      __m128i sum[2];
      SumBlock<2>(s + 4 * p, st, n, sum, [](const uint8_t* q, __m128i(&x)[2]) {
        const __m128i b = Load8Bytes(q);
        x[0] = WidenU8(b);
        x[1] = WidenU8(_mm_srli_si128(b, 4));
      });
      Store3(acc + 4 * p, sum[0]);
      Store3(acc + 4 * p + 4, sum[1]);
    }
    if (p < w) {
      __m128i sum[1];
      SumBlock<1>(s + 4 * p, st, n, sum,
                  [](const uint8_t* q, __m128i(&x)[1]) { x[0] = WidenU8(Load4Bytes(q)); });
      Store3(acc + 4 * p, sum[0]);
    }
    return;
  }
  // Four blocks of four pixels at a time (48 bytes a row); each block's
  // sums are the same as alone.
  for (; p + 16 <= w; p += 16) {
    // Sixteen packed pixels are 48 bytes, or 12 vectors of sums. Packed elements are contiguous,
    // so whole vectors are stored.
    __m128i sum[12];
    SumBlock<12>(s + 3 * p, st, n, sum, [](const uint8_t* q, __m128i(&x)[12]) {
      WidenU8x16(Load16Bytes(q), x);
      WidenU8x16(Load16Bytes(q + 16), x + 4);
      WidenU8x16(Load16Bytes(q + 32), x + 8);
    });
    for (int v = 0; v < 12; ++v) _mm_store_si128(AccVec(acc + 3 * p + 4 * v), sum[v]);
  }
  for (; p + 4 <= w; p += 4) {
    __m128i sum[3];
    SumBlock<3>(s + 3 * p, st, n, sum, [](const uint8_t* q, __m128i(&x)[3]) {
      // Four packed pixels are 12 bytes. An 8-byte and a 4-byte load stop at the twelfth byte
      // instead of reading 16.
      const __m128i b = _mm_unpacklo_epi64(Load8Bytes(q), Load4Bytes(q + 8));
      x[0] = WidenU8(b);
      x[1] = WidenU8(_mm_srli_si128(b, 4));
      x[2] = WidenU8(_mm_srli_si128(b, 8));
    });
    for (int v = 0; v < 3; ++v) _mm_store_si128(AccVec(acc + 3 * p + 4 * v), sum[v]);
  }
  // The up to three pixels left over are summed one at a time with scalar sums.
  AddRowsTail(s, st, p, w, n, acc, 3, 3);
}

void RS_L(AccumulateRowsU16Ch1)(const uint16_t* s, int32_t st, int32_t w, int32_t n,
                                uint32_t* acc) {
  int64_t p = 0;
  // Eight 16-bit pixels fill one 16-byte load. The pointer is passed as bytes because SumBlock
  // steps rows by srcStep bytes.
  for (; p + 8 <= w; p += 8) {
    __m128i sum[2];
    SumBlock<2>(reinterpret_cast<const uint8_t*>(s + p), st, n, sum,
                [](const uint8_t* q, __m128i(&x)[2]) {
                  const __m128i v = Load16Bytes(q);
                  x[0] = WidenU16Lo(v);
                  x[1] = WidenU16Hi(v);
                });
    _mm_store_si128(AccVec(acc + p), sum[0]);
    _mm_store_si128(AccVec(acc + p + 4), sum[1]);
  }
  AddRowsTail(s, st, p, w, n, acc, 1, 1);
}

void RS_L(AccumulateRowsU16Ch4)(const uint16_t* s, int32_t st, int32_t w, int32_t n,
                                uint32_t* acc) {
  int64_t p = 0;
  // Two 16-bit four-channel pixels make 16 bytes, and a last odd pixel is loaded as 8 bytes, so no
  // scalar tail is needed.
  for (; p + 2 <= w; p += 2) {
    __m128i sum[2];
    SumBlock<2>(reinterpret_cast<const uint8_t*>(s + 4 * p), st, n, sum,
                [](const uint8_t* q, __m128i(&x)[2]) {
                  const __m128i v = Load16Bytes(q);
                  x[0] = WidenU16Lo(v);
                  x[1] = WidenU16Hi(v);
                });
    _mm_store_si128(AccVec(acc + 4 * p), sum[0]);
    _mm_store_si128(AccVec(acc + 4 * p + 4), sum[1]);
  }
  if (p < w) {
    __m128i sum[1];
    SumBlock<1>(reinterpret_cast<const uint8_t*>(s + 4 * p), st, n, sum,
                [](const uint8_t* q, __m128i(&x)[1]) { x[0] = WidenU16Lo(Load8Bytes(q)); });
    _mm_store_si128(AccVec(acc + 4 * p), sum[0]);
  }
}

void RS_L(AccumulateRowsU16Ch3)(const uint16_t* s, int32_t st, int32_t w, int32_t n,
                                uint32_t* acc, int32_t pixelStride) {
  int64_t p = 0;
  if (pixelStride == 4) {
    for (; p + 2 <= w; p += 2) {
      __m128i sum[2];
      SumBlock<2>(reinterpret_cast<const uint8_t*>(s + 4 * p), st, n, sum,
                  [](const uint8_t* q, __m128i(&x)[2]) {
                    const __m128i v = Load16Bytes(q);
                    x[0] = WidenU16Lo(v);
                    x[1] = WidenU16Hi(v);
                  });
      Store3(acc + 4 * p, sum[0]);
      Store3(acc + 4 * p + 4, sum[1]);
    }
    if (p < w) {
      __m128i sum[1];
      SumBlock<1>(reinterpret_cast<const uint8_t*>(s + 4 * p), st, n, sum,
                  [](const uint8_t* q, __m128i(&x)[1]) { x[0] = WidenU16Lo(Load8Bytes(q)); });
      Store3(acc + 4 * p, sum[0]);
    }
    return;
  }
  // Four packed pixels are 12 elements, or 24 bytes: a 16-byte load plus an 8-byte load.
  for (; p + 4 <= w; p += 4) {
    __m128i sum[3];
    SumBlock<3>(reinterpret_cast<const uint8_t*>(s + 3 * p), st, n, sum,
                [](const uint8_t* q, __m128i(&x)[3]) {
                  const __m128i a = Load16Bytes(q);
                  const __m128i b = Load8Bytes(q + 16);
                  x[0] = WidenU16Lo(a);
                  x[1] = WidenU16Hi(a);
                  // The low four elements of b are elements 8..11 of the four pixels.
                  x[2] = WidenU16Lo(b);
                });
    for (int v = 0; v < 3; ++v) _mm_store_si128(AccVec(acc + 3 * p + 4 * v), sum[v]);
  }
  AddRowsTail(s, st, p, w, n, acc, 3, 3);
}

void RS_L(AccumulateRowsF32Ch1)(const float* s, int32_t st, int32_t w, int32_t n, float* acc) {
  int64_t p = 0;
  // Blocks of 16 floats are summed in single precision, one rounding per row.
  for (; p + 16 <= w; p += 16) {
    __m128 sum[4];
    SumBlockF<4>(reinterpret_cast<const uint8_t*>(s + p), st, n, sum);
    for (int v = 0; v < 4; ++v) _mm_store_ps(acc + p + 4 * v, sum[v]);
  }
  // The columns that do not fill a block: one double sum over all rows,
  // rounded to single once.
  for (; p < w; ++p) {
    // The up to fifteen leftover columns are summed in double over all rows and rounded once, so
    // their results can differ from the plain level's per-row rounding.
    double sum = 0.0;
    const uint8_t* row = reinterpret_cast<const uint8_t*>(s + p);
    for (int32_t r = 0; r < n; ++r, row += st) sum += double(*reinterpret_cast<const float*>(row));
    acc[p] = static_cast<float>(sum);
  }
}

void RS_L(AccumulateRowsF32Ch4)(const float* s, int32_t st, int32_t w, int32_t n, float* acc) {
  int64_t p = 0;
  // One four-channel float pixel is one vector, so after the blocks of four each pixel is summed
  // alone and no scalar tail is needed.
  for (; p + 4 <= w; p += 4) {
    __m128 sum[4];
    SumBlockF<4>(reinterpret_cast<const uint8_t*>(s + 4 * p), st, n, sum);
    for (int v = 0; v < 4; ++v) _mm_store_ps(acc + 4 * p + 4 * v, sum[v]);
  }
  for (; p < w; ++p) {
    __m128 sum[1];
    SumBlockF<1>(reinterpret_cast<const uint8_t*>(s + 4 * p), st, n, sum);
    _mm_store_ps(acc + 4 * p, sum[0]);
  }
}

void RS_L(AccumulateRowsF32Ch3)(const float* s, int32_t st, int32_t w, int32_t n, float* acc,
                                int32_t pixelStride) {
  int64_t p = 0;
  if (pixelStride == 4) {
    for (; p + 4 <= w; p += 4) {
      __m128 sum[4];
      SumBlockF<4>(reinterpret_cast<const uint8_t*>(s + 4 * p), st, n, sum);
      for (int v = 0; v < 4; ++v) Store3(acc + 4 * p + 4 * v, sum[v]);
    }
    // The up to three padded pixels left over are summed as scalar floats in row order, the same
    // rounding as the blocks.
    AddRowsTail(s, st, p, w, n, acc, 4, 3);
    return;
  }
  for (; p + 4 <= w; p += 4) {
    __m128 sum[3];
    // Four packed pixels are 12 floats, which fill three vectors stored whole.
    SumBlockF<3>(reinterpret_cast<const uint8_t*>(s + 3 * p), st, n, sum);
    for (int v = 0; v < 3; ++v) _mm_store_ps(acc + 3 * p + 4 * v, sum[v]);
  }
  AddRowsTail(s, st, p, w, n, acc, 3, 3);
}

#endif

}  // namespace resample::RS_NS
