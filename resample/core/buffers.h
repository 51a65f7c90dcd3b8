// Aligned work buffers, the truncating conversion and the cache query that
// the per-level zero fills and copies share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "resample/core/resample_types.h"

namespace resample {

struct ResampleAllocHooks {
  void* (*allocate)(size_t bytes);
  void* (*allocateZeroed)(size_t count, size_t size);
  void* (*reallocate)(void* block, size_t bytes);
  void (*release)(void* block);
};
// Only allocate and release are used.
extern ResampleAllocHooks gResampleAllocHooks;

// n usable bytes on a 32-byte boundary, null when n <= 0 or on failure.
void* AllocAligned(int64_t n);
void FreeAligned(void* p);
void* AllocBuffer8(int32_t count);
void* AllocBuffer16(int32_t count);
void* AllocBuffer32(int32_t count);
void FreeBuffer(void* p);

// Toward zero; NaN or out of range gives INT32_MIN.
int32_t TruncateToInt(double value);

// Rows of (descriptor, size code), size = (code >> 4) << ((code & 15) + 18).
constexpr int kCacheDescriptorRows = 28;
extern const uint8_t gCacheDescriptorTable[kCacheDescriptorRows * 2 + 1];
// Largest cache in bytes from cpuid leaf 2 on a recognised processor, else 0.
// Decides when the zero fills and copies stream past the cache.
int64_t QueryLargestCacheSize();

}  // namespace resample
