#include "foundation/io/fresh_memory.h"

#include <sys/mman.h>

#include <cstdint>

void AdviseHugePages(void* block, size_t bytes) {
  if (!block || bytes < kHugePageHintBytes) return;
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kHuge - 1);
  if (end <= begin) return;
  // A refusal (no huge pages in this kernel) leaves ordinary pages.
  (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}
