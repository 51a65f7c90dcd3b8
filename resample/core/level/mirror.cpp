// Mirror of an 8-bit three-channel region: rows, columns or both reversed.
// The plain level copies byte by byte; the SSE levels move rows with the
// row copy and reverse pixels four at a time. All levels give the same bytes.
#include <climits>
#include <cstring>

#include "resample/core/level.h"

namespace resample::RS_NS {

#if RS_LEVEL >= 1
void RS_L(ReverseRowU8Ch3)(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep,
                           int32_t width, int32_t height, int both) {
  for (int32_t i = 0; i < height; ++i) {
    const uint8_t* s = src + static_cast<ptrdiff_t>(i) * srcStep;
    const int32_t di = both ? height - 1 - i : i;
    uint8_t* end = dst + static_cast<ptrdiff_t>(di) * dstStep + static_cast<ptrdiff_t>(width) * 3;
    int32_t k = 0;
    // Four pixels in, three 4-byte stores out, walking back from the row end.
    for (; k + 4 <= width; k += 4, s += 12) {
      uint8_t g[12];
      for (int p = 0; p < 4; ++p) std::memcpy(g + 3 * (3 - p), s + 3 * p, 3);
      end -= 12;
      std::memcpy(end + 8, g + 8, 4);
      std::memcpy(end + 4, g + 4, 4);
      std::memcpy(end, g, 4);
    }
#if RS_LEVEL >= 2
    for (; k + 2 <= width; k += 2, s += 6) {
      end -= 6;
      std::memcpy(end + 3, s, 3);
      std::memcpy(end, s + 3, 3);
    }
#endif
    for (; k < width; ++k, s += 3) {
      end -= 3;
      std::memcpy(end, s, 3);
    }
  }
}
#endif

ResampleStatus RS_L(MirrorU8Ch3)(const uint8_t* src, int32_t srcStep, uint8_t* dst,
                                 int32_t dstStep, ImageSize size, int axis) {
  if (src == nullptr || dst == nullptr) return RESAMPLE_ERR_NULL_POINTER;
  if (size.width <= 0 || size.height <= 0) return RESAMPLE_ERR_SIZE;
  if (axis != MIRROR_ROW_ORDER && axis != MIRROR_COLUMN_ORDER && axis != MIRROR_BOTH) {
    return RESAMPLE_ERR_MIRROR_AXIS;
  }
  // A row's byte count must stay a 32-bit count; an unknown axis is reported
  // first, whatever the width.
  if (size.width > INT32_MAX / 3) return RESAMPLE_ERR_SIZE;
  const bool rows = axis != MIRROR_COLUMN_ORDER;
  const bool cols = axis != MIRROR_ROW_ORDER;
  if ((rows && size.height < 2) || (cols && size.width < 2)) return RESAMPLE_ERR_SIZE;

  const int32_t w = size.width;
  const int32_t h = size.height;
#if RS_LEVEL == 0
  for (int32_t i = 0; i < h; ++i) {
    const uint8_t* s = src + static_cast<ptrdiff_t>(i) * srcStep;
    uint8_t* d = dst + static_cast<ptrdiff_t>(rows ? h - 1 - i : i) * dstStep;
    if (cols) {
      for (int32_t k = 0; k < w; ++k) {
        uint8_t* dp = d + static_cast<ptrdiff_t>(w - 1 - k) * 3;
        dp[0] = s[3 * k];
        dp[1] = s[3 * k + 1];
        dp[2] = s[3 * k + 2];
      }
    } else {
      for (int32_t b = 0; b < w * 3; ++b) d[b] = s[b];
    }
  }
#else
  if (!cols) {
    for (int32_t i = 0; i < h; ++i) {
      RS_L(CopyRowBytes)(src + static_cast<ptrdiff_t>(i) * srcStep,
                         dst + static_cast<ptrdiff_t>(h - 1 - i) * dstStep, w * 3, 0);
    }
  } else {
    RS_L(ReverseRowU8Ch3)(src, srcStep, dst, dstStep, w, h, rows ? 1 : 0);
  }
#endif
  return RESAMPLE_OK;
}

}  // namespace resample::RS_NS
