// Aligned buffers, zero fills and byte copies at every level.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "resample_test_util.h"
#include "support/test_support.h"

using namespace rstest;

namespace {

// Spy hooks are static so that plain function pointers in the global hook table can reach them;
// the fields keep the values from the latest call.
struct HookSpy {
  static inline size_t lastRequest = 0;
  static inline int allocations = 0;
  static inline void* lastRaw = nullptr;
  static inline void* lastReleased = nullptr;
  static inline bool fail = false;
  // Every call is counted, including ones made to fail, so a zero count proves the hook was never
  // reached.
  static void* Allocate(size_t n) {
    ++allocations;
    lastRequest = n;
    if (fail) return nullptr;
    lastRaw = std::malloc(n);
    return lastRaw;
  }
  // The pointer is recorded before it is freed so tests can compare it with lastRaw.
  static void Release(void* p) {
    lastReleased = p;
    std::free(p);
  }
};

// Each test swaps the global hooks for the spy and TearDown puts the saved ones back, so later
// tests get the earlier allocators even if an assertion fails.
class AllocHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before the overwrite below; copying afterwards would only save the spy.
    saved_ = gResampleAllocHooks;
    gResampleAllocHooks.allocate = HookSpy::Allocate;
    gResampleAllocHooks.release = HookSpy::Release;
    // The spy's statics outlive each test, so the count and failure flag are reset here;
    // lastRequest, lastRaw and lastReleased are not.
    HookSpy::allocations = 0;
    HookSpy::fail = false;
  }
  void TearDown() override { gResampleAllocHooks = saved_; }
  ResampleAllocHooks saved_{};
};

// Zero and negative counts return null before any allocation, and both free functions accept null.
TEST_F(AllocHooks, CountsBelowOneNeverReachTheHook) {
  EXPECT_EQ(AllocBuffer32(0), nullptr);
  EXPECT_EQ(AllocBuffer32(-5), nullptr);
  EXPECT_EQ(AllocBuffer16(0), nullptr);
  EXPECT_EQ(AllocBuffer8(-1), nullptr);
  EXPECT_EQ(AllocAligned(0), nullptr);
  EXPECT_EQ(HookSpy::allocations, 0);
  FreeBuffer(nullptr);
  FreeAligned(nullptr);
}

TEST_F(AllocHooks, AlignedBlocksKeepTheWholeRawAddress) {
  // Odd counts and 4097 give byte sizes that are not multiples of 32.
  for (int32_t count : {1, 3, 7, 100, 4097}) {
    for (int kind = 0; kind < 3; ++kind) {
      void* p = kind == 0 ? AllocBuffer8(count) : kind == 1 ? AllocBuffer16(count) : AllocBuffer32(count);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
      // kind 0, 1 and 2 give 1, 2 and 4 bytes per element; for example count 100 at kind 1 is 200
      // bytes.
      const size_t bytes = static_cast<size_t>(count) << kind;
      // The hook is asked for 40 bytes more than the usable size, so 200 usable bytes mean a
      // 240-byte request.
      EXPECT_EQ(HookSpy::lastRequest, bytes + 40);
      // The usable bytes lie inside the raw block and the 8 bytes before them
      // hold the raw address, which release receives.
      void* stored = nullptr;
      std::memcpy(&stored, static_cast<uint8_t*>(p) - 8, 8);
      EXPECT_EQ(stored, HookSpy::lastRaw);
      // The usable range must end within the raw block the hook returned.
      EXPECT_LE(static_cast<uint8_t*>(p) + bytes, static_cast<uint8_t*>(HookSpy::lastRaw) + bytes + 40);
      // Writing every usable byte lets a heap checker catch a block that is too short.
      std::memset(p, 0xAB, bytes);
      void* raw = HookSpy::lastRaw;
      // Releasing the aligned pointer must hand the hook the raw address, not the aligned one.
      FreeBuffer(p);
      EXPECT_EQ(HookSpy::lastReleased, raw);
    }
  }
}

TEST_F(AllocHooks, FailuresAndHugeSizesGiveNull) {
  HookSpy::fail = true;
  // A null from the hook comes back as null rather than as an aligned pointer near it.
  EXPECT_EQ(AllocBuffer32(10), nullptr);
  HookSpy::fail = false;
  // The huge sizes below must be refused before the hook runs, so the count stays at this value.
  const int before = HookSpy::allocations;
  // Byte sizes past the signed 32-bit range fail instead of wrapping.
  EXPECT_EQ(AllocBuffer32(0x40000000), nullptr);
  EXPECT_EQ(AllocBuffer16(0x7FFFFFFF), nullptr);
  EXPECT_EQ(AllocAligned(int64_t{1} << 33), nullptr);
  EXPECT_EQ(HookSpy::allocations, before);
}

TEST(ZeroAndCopy, StatusOrder) {
  for (const auto& l : RunnableLevels()) {
    uint8_t bytes[32];
    std::memset(bytes, 7, sizeof bytes);
    float a[5] = {1, 2, 3, 4, 5};
    float b[8] = {};
    // A null pointer is reported ahead of the bad size that comes with it.
    EXPECT_EQ(l.zero(nullptr, 0), RESAMPLE_ERR_NULL_POINTER);
    EXPECT_EQ(l.zero(bytes, 0), RESAMPLE_ERR_SIZE);
    EXPECT_EQ(l.zero(bytes, -3), RESAMPLE_ERR_SIZE);
    // The size errors leave the buffer untouched.
    EXPECT_EQ(bytes[0], 7);
    EXPECT_EQ(l.copyFloats(a, nullptr, 5), RESAMPLE_ERR_NULL_POINTER);
    // A null source is also reported before its zero size.
    EXPECT_EQ(l.copyFloats(nullptr, b, 0), RESAMPLE_ERR_NULL_POINTER);
    EXPECT_EQ(l.copyFloats(a, b, 0), RESAMPLE_ERR_SIZE);
    // Marks the element just past the copy, which must survive.
    b[5] = -1;
    EXPECT_EQ(l.copyFloats(a, b, 5), RESAMPLE_OK);
    EXPECT_EQ(std::memcmp(a, b, 20), 0);
    EXPECT_EQ(b[5], -1);
    // Zeroing bytes 1..30 leaves the bytes at 0 and 31 as they were.
    EXPECT_EQ(l.zero(bytes + 1, 30), RESAMPLE_OK);
    EXPECT_EQ(bytes[0], 7);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[30], 0);
    EXPECT_EQ(bytes[31], 7);
  }
}

// kPad guard bytes sit on each side of the destination, filled with kCanary.
constexpr size_t kPad = 64;
constexpr uint8_t kCanary = 0xCD;

// Every length 1..300 at every destination offset 0..31: exactly the
// requested bytes are zero and the canaries on both sides stay.
TEST(ZeroAndCopy, ZeroFillsWriteExactlyTheRequestedBytes) {
  // buf + kPad is 64-byte aligned, so the destination's alignment modulo 32 equals off.
  alignas(64) static uint8_t buf[kPad + 32 + 300 + kPad];
  // A reference filled with canaries lets memcmp check the guard regions.
  static uint8_t canary[sizeof buf];
  std::memset(canary, kCanary, sizeof canary);
  static const uint8_t zeros[300] = {};
  for (const auto& l : RunnableLevels()) {
    for (size_t len = 1; len <= 300; ++len) {
      for (size_t off = 0; off < 32; ++off) {
        std::memset(buf, kCanary, sizeof buf);
        uint8_t* d = buf + kPad + off;
        // zeroBody returns the destination it was given.
        ASSERT_EQ(l.zeroBody(d, static_cast<int32_t>(len)), d);
        ASSERT_EQ(std::memcmp(d, zeros, len), 0) << "level " << l.level << " len " << len;
        ASSERT_EQ(std::memcmp(buf, canary, kPad + off), 0) << "level " << l.level << " len " << len;
        // The tail check runs to the buffer end; for len 300 at off 31 it covers 460 - 64 - 31 -
        // 300 = 65 bytes.
        ASSERT_EQ(std::memcmp(d + len, canary, sizeof buf - kPad - off - len), 0)
            << "level " << l.level << " len " << len << " off " << off;
      }
    }
  }
}

// Copies of every length 1..300, source offsets 0..31 and destination offsets
// 0..31. The source ends exactly where its heap block ends, so a read past it
// is caught; a second pass puts the source's end on a guard page.
TEST(ZeroAndCopy, CopiesWriteExactlyTheRequestedBytes) {
  alignas(64) static uint8_t buf[kPad + 32 + 300 + kPad];
  static uint8_t canary[sizeof buf];
  std::memset(canary, kCanary, sizeof canary);
  // Reading from pattern.data() + len % 50 starts at most 49 bytes in, so 300 bytes stay within
  // the 400.
  const auto pattern = RandomBytes(400, 11);
  vtest::GuardedBuffer guarded(512);
  for (const auto& l : RunnableLevels()) {
    for (size_t srcOff = 0; srcOff < 32; ++srcOff) {
      for (size_t len = 1; len <= 300; ++len) {
        void* block = nullptr;
        // The block holds exactly srcOff + len bytes, so the source ends where the allocation
        // ends.
        ASSERT_EQ(posix_memalign(&block, 32, srcOff + len), 0);
        uint8_t* s = static_cast<uint8_t*>(block) + srcOff;
        std::memcpy(s, pattern.data() + len % 50, len);
        for (size_t dstOff = 0; dstOff < 32; ++dstOff) {
          std::memset(buf, kCanary, sizeof buf);
          uint8_t* d = buf + kPad + dstOff;
          l.copyBody(s, d, static_cast<int32_t>(len));
          ASSERT_EQ(std::memcmp(d, s, len), 0)
              << "level " << l.level << " len " << len << " src " << srcOff << " dst " << dstOff;
          ASSERT_EQ(std::memcmp(buf, canary, kPad + dstOff), 0) << "level " << l.level;
          ASSERT_EQ(std::memcmp(d + len, canary, sizeof buf - kPad - dstOff - len), 0)
              << "level " << l.level << " len " << len << " src " << srcOff << " dst " << dstOff;
        }
        // Each block is freed before the next length allocates a new one.
        std::free(block);
      }
    }
    for (size_t len = 1; len <= 300; ++len) {
      // The source's last byte is the guarded buffer's last byte.
      uint8_t* s = guarded.data() + guarded.size() - len;
      std::memcpy(s, pattern.data(), len);
      for (size_t dstOff = 0; dstOff < 32; ++dstOff) {
        std::memset(buf, kCanary, sizeof buf);
        l.copyBody(s, buf + kPad + dstOff, static_cast<int32_t>(len));
        ASSERT_EQ(std::memcmp(buf + kPad + dstOff, s, len), 0);
      }
    }
  }
}

// The mirror's row copy, with and without streaming stores, over the same
// lengths and offsets.
TEST(ZeroAndCopy, MirrorRowCopiesWriteExactlyTheRequestedBytes) {
  using RowCopy = void (*)(const uint8_t*, uint8_t*, int32_t, int);
  // Indexed by level; level 0 has no row copy and is skipped below.
  const RowCopy copies[5] = {nullptr, CopyRowBytes_L1, CopyRowBytes_L2, CopyRowBytes_L3,
                             CopyRowBytes_L4};
  alignas(64) static uint8_t buf[kPad + 32 + 300 + kPad];
  static uint8_t canary[sizeof buf];
  std::memset(canary, kCanary, sizeof canary);
  vtest::GuardedBuffer guarded(300 + 32);
  // The pattern is sized to fill the guarded buffer exactly.
  const auto pattern = RandomBytes(guarded.size(), 21);
  std::memcpy(guarded.data(), pattern.data(), guarded.size());
  for (const auto& l : RunnableLevels()) {
    if (l.level == 0) continue;
    for (int streaming : {0, 1}) {
      for (size_t len = 1; len <= 300; ++len) {
        for (size_t off = 0; off < 32; ++off) {
          // The source ends on the guard page; its start moves with the length.
          const uint8_t* s = guarded.data() + guarded.size() - len - (off % 8);
          std::memset(buf, kCanary, sizeof buf);
          uint8_t* d = buf + kPad + off;
          // Both store modes must give the same bytes and keep the canaries.
          copies[l.level](s, d, static_cast<int32_t>(len), streaming);
          ASSERT_EQ(std::memcmp(d, s, len), 0) << "level " << l.level << " len " << len;
          ASSERT_EQ(std::memcmp(buf, canary, kPad + off), 0);
          ASSERT_EQ(std::memcmp(d + len, canary, sizeof buf - kPad - off - len), 0)
              << "level " << l.level << " len " << len << " off " << off;
        }
      }
    }
  }
}

// Blocks large enough for the streaming stores give memcpy's bytes whether
// the processor's cache is known (streaming on) or not (off).
TEST(ZeroAndCopy, StreamingPathsGiveTheSameBytes) {
  // Two million bytes is the size this test gives as large enough for streaming stores.
  constexpr size_t kSize = 2000000;
  // 64-byte aligned blocks, so the offsets below decide the alignment.
  const auto bytes = RandomBytes(kSize + 64, 5);
  void* pb = nullptr;
  void* ob = nullptr;
  ASSERT_EQ(posix_memalign(&pb, 64, kSize + 64), 0);
  // 128 spare bytes cover the destination offsets plus a canary tail.
  ASSERT_EQ(posix_memalign(&ob, 64, kSize + 128), 0);
  std::unique_ptr<uint8_t, decltype(&std::free)> pattern(static_cast<uint8_t*>(pb), std::free);
  std::unique_ptr<uint8_t, decltype(&std::free)> outBlock(static_cast<uint8_t*>(ob), std::free);
  std::memcpy(pattern.get(), bytes.data(), kSize + 64);
  // View lets std::fill and indexing run over the raw block as if it were a container.
  struct View {
    uint8_t* p;
    size_t n;
    uint8_t* data() { return p; }
    uint8_t* begin() { return p; }
    uint8_t* end() { return p + n; }
    size_t size() const { return n; }
    uint8_t& operator[](size_t k) { return p[k]; }
  } out{outBlock.get(), kSize + 128};
  for (bool streaming : {true, false}) {
    FakeCpu cpu;
    // Only the first vendor string is expected to lead to cache queries, as the assertions below
    // check.
    cpu.vendor = streaming ? "GenuineIntel" : "AuthenticAMD";
    cpu.leaf2 = {0x00430001u, 0, 0, 0};  // a 512 KiB cache
    // The fake processor is installed for one pass and removed when the scope ends.
    ScopedFakeCpu fake(cpu);
    for (const auto& l : RunnableLevels()) {
      for (size_t srcOff : {0, 4, 9}) {
        for (size_t dstOff : {0, 5}) {
          // kSize - 3 leaves a tail that is not a multiple of any vector width.
          for (size_t len : {kSize, kSize - 3}) {
            std::fill(out.begin(), out.end(), kCanary);
            // Reset before each copy so the query count belongs to this call only.
            Fake().leaf2Queries = 0;
            l.copyBody(pattern.get() + srcOff, out.data() + dstOff, static_cast<int32_t>(len));
            ASSERT_EQ(std::memcmp(out.data() + dstOff, pattern.get() + srcOff, len), 0)
                << "level " << l.level << " streaming " << streaming;
            // Bytes before the destination keep the canary.
            for (size_t k = 0; k < dstOff; ++k) ASSERT_EQ(out[k], kCanary);
            // Bytes from the end of the copy to the end of the block keep the canary.
            for (size_t k = dstOff + len; k < out.size(); ++k) ASSERT_EQ(out[k], kCanary);
            // The cache is asked about exactly when streaming is possible.
            if (streaming && l.level > 0) {
              EXPECT_GT(Fake().leaf2Queries, 0) << "level " << l.level;
            } else {
              EXPECT_EQ(Fake().leaf2Queries, 0) << "level " << l.level;
            }
          }
        }
      }
      // Zero fills of kSize - 1 bytes at offsets 0 and 3 also run under the fake processor.
      for (size_t dstOff : {0, 3}) {
        std::fill(out.begin(), out.end(), kCanary);
        l.zeroBody(out.data() + dstOff, static_cast<int32_t>(kSize - 1));
        for (size_t k = 0; k < out.size(); ++k) {
          // Only positions from dstOff to dstOff + kSize - 2 must be zero; all others keep the
          // canary.
          const bool inside = k >= dstOff && k < dstOff + kSize - 1;
          ASSERT_EQ(out[k], inside ? 0 : kCanary) << "level " << l.level << " at " << k;
        }
      }
    }
  }
}

}  // namespace
