// Aligned work buffers, the truncating conversion and the cache-size query.
// Compiled once, for the baseline processor.
#include "resample/core/buffers.h"

#include <emmintrin.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "resample/core/cpu.h"

namespace resample {

ResampleAllocHooks gResampleAllocHooks = {std::malloc, std::calloc, std::realloc, std::free};

namespace {
// The raw block address is kept whole (8 bytes) just before the usable area,
// so the block is 40 bytes larger than asked and the area starts 8 .. 39
// bytes into it.
constexpr int64_t kAlignSlack = 40;
}  // namespace

void* AllocAligned(int64_t n) {
  if (n <= 0 || n > INT32_MAX) return nullptr;
  void* raw = gResampleAllocHooks.allocate(static_cast<size_t>(n + kAlignSlack));
  if (raw == nullptr) return nullptr;
  const uintptr_t u = (reinterpret_cast<uintptr_t>(raw) + (kAlignSlack - 1)) & ~uintptr_t{31};
  std::memcpy(reinterpret_cast<void*>(u - sizeof(void*)), &raw, sizeof(void*));
  return reinterpret_cast<void*>(u);
}

void FreeAligned(void* p) {
  if (p == nullptr) return;
  void* raw = nullptr;
  std::memcpy(&raw, static_cast<uint8_t*>(p) - sizeof(void*), sizeof(void*));
  gResampleAllocHooks.release(raw);
}

void* AllocBuffer8(int32_t count) { return count < 1 ? nullptr : AllocAligned(count); }
void* AllocBuffer16(int32_t count) {
  return count < 1 ? nullptr : AllocAligned(int64_t{2} * count);
}
void* AllocBuffer32(int32_t count) {
  return count < 1 ? nullptr : AllocAligned(int64_t{4} * count);
}
void FreeBuffer(void* p) { FreeAligned(p); }

int32_t TruncateToInt(double value) {
  // The truncating conversion does not depend on the rounding mode and gives
  // the integer-indefinite value for NaN and out-of-range input.
  return _mm_cvttsd_si32(_mm_set_sd(value));
}

const uint8_t gCacheDescriptorTable[kCacheDescriptorRows * 2 + 1] = {
    0x4D, 0x16, 0x4C, 0x34, 0x4B, 0x15, 0x47, 0x15, 0x4E, 0x33, 0x4A, 0x33, 0x49, 0x14,
    0x29, 0x14, 0x46, 0x14, 0x48, 0x32, 0x25, 0x13, 0x7D, 0x13, 0x85, 0x13, 0x45, 0x13,
    0x23, 0x12, 0x87, 0x12, 0x7C, 0x12, 0x78, 0x12, 0x84, 0x12, 0x44, 0x12, 0x22, 0x11,
    0x7B, 0x11, 0x80, 0x11, 0x86, 0x11, 0x3E, 0x11, 0x7F, 0x11, 0x83, 0x11, 0x43, 0x11,
    0x00};

int64_t QueryLargestCacheSize() {
  if (!IsGenuineIntelCpu()) return 0;
  CpuidRegisters r{};
  ExecuteCpuid(&r, 2, 0);
  if ((r.eax & 0xFF) != 1) return 0;
  const uint32_t regs[4] = {r.eax, r.ebx, r.ecx, r.edx};
  uint8_t bytes[15];
  int n = 0;
  for (int k = 0; k < 4; ++k) {
    const uint32_t v = (regs[k] & 0x80000000u) ? 0 : regs[k];
    if (v == 0) continue;
    for (int b = (k == 0 ? 1 : 0); b < 4; ++b) bytes[n++] = static_cast<uint8_t>(v >> (8 * b));
  }
  for (int row = 0; row < kCacheDescriptorRows; ++row) {
    const uint8_t desc = gCacheDescriptorTable[2 * row];
    for (int k = 0; k < n; ++k) {
      if (bytes[k] == desc) {
        const uint8_t code = gCacheDescriptorTable[2 * row + 1];
        return int64_t{code >> 4} << ((code & 15) + 18);
      }
    }
  }
  return 0;
}

}  // namespace resample
