// Nearest-neighbour kernels: every destination pixel is a copy of the source
// pixel that the driver's row and column maps point at. Elements move through
// plain integer loads and stores of their own width, so float bit patterns
// (NaN payloads, signed zeros) arrive unchanged.
#include <cstring>

#include "resample/core/level.h"

namespace resample::RS_NS {
namespace {

// T: element storage type; C: elements copied per pixel; D: destination
// pixel distance in elements (0 means pixelStride); Paired: take columns two
// at a time to halve the loop overhead.
template <typename T, int C, int D, bool Paired>
void NearestCopy(const void* srcRoiStart, void* dst, int32_t dstStep, int32_t dstWidth,
                 int32_t dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                 int32_t pixelStride) {
  const T* src = static_cast<const T*>(srcRoiStart);
  T* out = static_cast<T*>(dst);
  const ptrdiff_t d = D == 0 ? pixelStride : D;
  for (int32_t i = 0; i < dstHeight; ++i) {
    const T* srow = src + rowOffsets[i];
    T* drow = out + static_cast<ptrdiff_t>(i) * dstStep;
    int32_t j = 0;
    if constexpr (Paired) {
      for (; j + 1 < dstWidth; j += 2) {
        const T* s0 = srow + colOffsets[j];
        const T* s1 = srow + colOffsets[j + 1];
        T* d0 = drow + j * d;
        T* d1 = d0 + d;
        for (int c = 0; c < C; ++c) d0[c] = s0[c];
        for (int c = 0; c < C; ++c) d1[c] = s1[c];
      }
    }
    for (; j < dstWidth; ++j) {
      const T* s = srow + colOffsets[j];
      T* dp = drow + j * d;
      for (int c = 0; c < C; ++c) dp[c] = s[c];
    }
  }
}

// Columns in pairs from SSE3 on.
constexpr bool kPaired = RS_LEVEL >= 2;

}  // namespace

#define RS_NEAREST_BODY(T, C, D, P) \
  { NearestCopy<T, C, D, P>(srcRoiStart, dst, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets, pixelStride); }

#if RS_LEVEL <= 2
void RS_L(ResizeNearestU8Ch3)(RS_NEAREST_ARGS) RS_NEAREST_BODY(uint8_t, 3, 0, kPaired)
void RS_L(ResizeNearestU16Ch3)(RS_NEAREST_ARGS) RS_NEAREST_BODY(uint16_t, 3, 0, kPaired)
void RS_L(ResizeNearestF32Ch3)(RS_NEAREST_ARGS) RS_NEAREST_BODY(uint32_t, 3, 0, kPaired)
void RS_L(ResizeNearestU8Ch1)(RS_NEAREST_ARGS) RS_NEAREST_BODY(uint8_t, 1, 1, kPaired)
void RS_L(ResizeNearestU16Ch1)(RS_NEAREST_ARGS) RS_NEAREST_BODY(uint16_t, 1, 1, kPaired)
void RS_L(ResizeNearestF32Ch1)(RS_NEAREST_ARGS) RS_NEAREST_BODY(uint32_t, 1, 1, kPaired)
#elif RS_LEVEL == 3
// One routine each for the SSSE3 and SSE4.1 tables, compiled here so that
// it runs on an SSSE3 processor.
void ResizeNearestU8Ch3_L4(RS_NEAREST_ARGS) RS_NEAREST_BODY(uint8_t, 3, 0, kPaired)
void ResizeNearestU16Ch3_L3(RS_NEAREST_ARGS) RS_NEAREST_BODY(uint16_t, 3, 0, kPaired)
void ResizeNearestF32Ch3_L3(RS_NEAREST_ARGS) RS_NEAREST_BODY(uint32_t, 3, 0, kPaired)
void ResizeNearestU8Ch1_L3(RS_NEAREST_ARGS) RS_NEAREST_BODY(uint8_t, 1, 1, kPaired)
void ResizeNearestU16Ch1_L4(RS_NEAREST_ARGS) RS_NEAREST_BODY(uint16_t, 1, 1, kPaired)
void ResizeNearestF32Ch1_L4(RS_NEAREST_ARGS) RS_NEAREST_BODY(uint32_t, 1, 1, kPaired)
#endif

// Four channels: destination pixels exactly 4 elements apart, one column per
// step at every level.
void RS_L(ResizeNearestU8Ch4)(RS_NEAREST_ARGS) RS_NEAREST_BODY(uint8_t, 4, 4, false)
void RS_L(ResizeNearestU16Ch4)(RS_NEAREST_ARGS) RS_NEAREST_BODY(uint16_t, 4, 4, false)
void RS_L(ResizeNearestF32Ch4)(RS_NEAREST_ARGS) RS_NEAREST_BODY(uint32_t, 4, 4, false)

}  // namespace resample::RS_NS
