// The largest single heap allocation made while an object of this class
// lives, through the address sanitizer's allocation hooks (the test build
// has them; elsewhere nothing is measured and Active() is false).
#pragma once

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace vtest {

class LargestAllocation {
 public:
  LargestAllocation() {
    Largest_().store(0);
#if defined(__SANITIZE_ADDRESS__)
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
    active_ = installed;
    Watching_().store(true);
#endif
  }
  ~LargestAllocation() { Watching_().store(false); }
  LargestAllocation(const LargestAllocation&) = delete;
  LargestAllocation& operator=(const LargestAllocation&) = delete;

  bool Active() const { return active_; }
  size_t Largest() const { return Largest_().load(); }

 private:
  static std::atomic<size_t>& Largest_() {
    static std::atomic<size_t> largest{0};
    return largest;
  }
  static std::atomic<bool>& Watching_() {
    static std::atomic<bool> watching{false};
    return watching;
  }
  static void OnMalloc(const volatile void*, size_t size) {
    if (!Watching_().load()) return;
    size_t seen = Largest_().load();
    while (size > seen && !Largest_().compare_exchange_weak(seen, size)) {
    }
  }
  static void OnFree(const volatile void*) {}

  bool active_ = false;
};

}  // namespace vtest
