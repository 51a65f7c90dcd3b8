// Big arrays filled once on loading: the first touch of fresh memory costs a
// page fault per 4 KiB page, which for arrays of tens of megabytes can cost
// more than filling them. These ask the kernel to back the 2 MiB-aligned
// inside of such a block with huge pages before it is first touched (a hint;
// where the kernel has none, nothing changes).
#pragma once

#include <cstddef>
#include <vector>

// Blocks smaller than this are left alone: they hold no whole huge page
// worth the system call.
inline constexpr size_t kHugePageHintBytes = size_t{4} << 20;

// The block must not have been touched yet (beyond its first and last huge
// page, which are never advised).
void AdviseHugePages(void* block, size_t bytes);

// v holds n copies of value. Storage big enough already is reused (it is
// warm); otherwise v's old storage is freed and fresh storage is advised
// before the values are written.
template <typename T, typename A>
void ResizeFresh(std::vector<T, A>& v, size_t n, const T& value = T()) {
  if (n <= v.capacity() || n * sizeof(T) < kHugePageHintBytes) {
    v.assign(n, value);
    return;
  }
  std::vector<T, A>().swap(v);
  v.reserve(n);
  AdviseHugePages(v.data(), n * sizeof(T));
  v.assign(n, value);
}

// v is empty with room for n values in fresh advised storage (for filling
// by push_back).
template <typename T, typename A>
void ReserveFresh(std::vector<T, A>& v, size_t n) {
  std::vector<T, A>().swap(v);
  v.reserve(n);
  AdviseHugePages(v.data(), n * sizeof(T));
}

// v holds a copy of the count values at first, in fresh advised storage.
template <typename T, typename A>
void AssignFresh(std::vector<T, A>& v, const T* first, size_t count) {
  ReserveFresh(v, count);
  v.assign(first, first + count);
}
