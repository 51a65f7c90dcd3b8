// Nearest-neighbour kernels: every destination pixel is a copy of the source
// pixel that the driver's row and column maps point at. Elements move through
// plain integer loads and stores of their own width (8-bit three-channel
// pixels at stride 3 as one 4-byte move each), so float bit patterns (NaN
// payloads, signed zeros) arrive unchanged.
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

// Three 8-bit channels at pixel stride 3 (the video road): each pixel moves as
// one 4-byte load and store. The store's fourth byte lands on the next
// destination pixel's first byte, which that pixel's move then overwrites.
// The row's last column moves exactly 3 bytes, so nothing past the row is
// written; so does every column from the first one whose source pixel is the
// rightmost that the map reaches, whose fourth byte may lie past the source
// image (for the maps of the driver: the columns on the region's last pixel).
// A 4-byte read at any other column ends at or before the last byte of that
// rightmost pixel in the same row. Stride 4 keeps the element copy: element 3
// of a destination pixel is never written.
void NearestU8Ch3Packed(const void* srcRoiStart, void* dst, int32_t dstStep, int32_t dstWidth,
                        int32_t dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets) {
  if (dstWidth <= 0) return;
  int32_t rightmost = colOffsets[0];
  for (int32_t j = 1; j < dstWidth; ++j)
    if (colOffsets[j] > rightmost) rightmost = colOffsets[j];
  int32_t wide = 0;
  while (wide < dstWidth - 1 && colOffsets[wide] < rightmost) ++wide;
  const uint8_t* src = static_cast<const uint8_t*>(srcRoiStart);
  uint8_t* out = static_cast<uint8_t*>(dst);
  auto move4 = [](const uint8_t* s, uint8_t* d) {
    uint32_t v;
    std::memcpy(&v, s, 4);
    std::memcpy(d, &v, 4);
  };
  for (int32_t i = 0; i < dstHeight; ++i) {
    const uint8_t* srow = src + rowOffsets[i];
    uint8_t* drow = out + static_cast<ptrdiff_t>(i) * dstStep;
    int32_t j = 0;
    for (; j + 4 <= wide; j += 4) {
      move4(srow + colOffsets[j], drow + 3 * j);
      move4(srow + colOffsets[j + 1], drow + 3 * j + 3);
      move4(srow + colOffsets[j + 2], drow + 3 * j + 6);
      move4(srow + colOffsets[j + 3], drow + 3 * j + 9);
    }
    for (; j < wide; ++j) move4(srow + colOffsets[j], drow + 3 * j);
    for (; j < dstWidth; ++j) {
      const uint8_t* s = srow + colOffsets[j];
      uint8_t* d = drow + 3 * j;
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
    }
  }
}

template <bool Paired>
void NearestU8Ch3(const void* srcRoiStart, void* dst, int32_t dstStep, int32_t dstWidth,
                  int32_t dstHeight, const int32_t* rowOffsets, const int32_t* colOffsets,
                  int32_t pixelStride) {
  if (pixelStride == 3)
    NearestU8Ch3Packed(srcRoiStart, dst, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets);
  else
    NearestCopy<uint8_t, 3, 0, Paired>(srcRoiStart, dst, dstStep, dstWidth, dstHeight, rowOffsets,
                                       colOffsets, pixelStride);
}

}  // namespace

#define RS_NEAREST_BODY(T, C, D, P) \
  { NearestCopy<T, C, D, P>(srcRoiStart, dst, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets, pixelStride); }

#define RS_NEAREST_U8CH3_BODY \
  { NearestU8Ch3<kPaired>(srcRoiStart, dst, dstStep, dstWidth, dstHeight, rowOffsets, colOffsets, pixelStride); }

#if RS_LEVEL <= 2
void RS_L(ResizeNearestU8Ch3)(RS_NEAREST_ARGS) RS_NEAREST_U8CH3_BODY
void RS_L(ResizeNearestU16Ch3)(RS_NEAREST_ARGS) RS_NEAREST_BODY(uint16_t, 3, 0, kPaired)
void RS_L(ResizeNearestF32Ch3)(RS_NEAREST_ARGS) RS_NEAREST_BODY(uint32_t, 3, 0, kPaired)
void RS_L(ResizeNearestU8Ch1)(RS_NEAREST_ARGS) RS_NEAREST_BODY(uint8_t, 1, 1, kPaired)
void RS_L(ResizeNearestU16Ch1)(RS_NEAREST_ARGS) RS_NEAREST_BODY(uint16_t, 1, 1, kPaired)
void RS_L(ResizeNearestF32Ch1)(RS_NEAREST_ARGS) RS_NEAREST_BODY(uint32_t, 1, 1, kPaired)
#elif RS_LEVEL == 3
// One routine each for the SSSE3 and SSE4.1 tables, compiled here so that
// it runs on an SSSE3 processor.
void ResizeNearestU8Ch3_L4(RS_NEAREST_ARGS) RS_NEAREST_U8CH3_BODY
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
