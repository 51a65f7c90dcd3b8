// Level choice from the processor's features, the vendor warning, the
// processor codes, and the floating-point utilities.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <thread>

#include "resample_test_util.h"

using namespace rstest;

namespace {

// Feature bits of CPUID leaf 1 that the fake processor reports in EDX and ECX.
constexpr uint32_t kEdxMmx = 1u << 23, kEdxSse = 1u << 25, kEdxSse2 = 1u << 26;
constexpr uint32_t kEcxSse3 = 1u << 0, kEcxSsse3 = 1u << 9, kEcxSse41 = 1u << 19,
                   kEcxSse42 = 1u << 20, kEcxMovbe = 1u << 22;

// Expects the globals' values before any dispatch is chosen; later tests in this file change them.
TEST(CpuLevel, StartsAtThePlainLevel) {
  EXPECT_EQ(gCpuLevel.load(), CPU_LEVEL_GENERIC);
  EXPECT_EQ(gCpuSubLevel.load(), 0);
}

TEST(CpuLevel, ChosenFromInjectedFeatures) {
  struct Case {
    uint32_t ecx, edx;
    int level, sub;
  };
  const uint32_t base = kEdxMmx | kEdxSse | kEdxSse2;
  // Each row gives ECX, EDX and the level and sub-level InitCpuDispatch must choose: MOVBE with
  // SSSE3 raises level 3 to sub-level 2, SSE4.1 alone reaches level 4 even with EDX empty, and EDX
  // without SSE2 keeps level 0 whatever ECX holds.
  const Case cases[] = {
      {kEcxSse3 | kEcxSsse3 | kEcxMovbe, base, 3, 2},
      {kEcxSse3 | kEcxSsse3 | kEcxMovbe | kEcxSse41, base, 4, 1},
      {kEcxSse41, 0, 4, 1},  // each bit is tested alone
      {kEcxSse3 | kEcxSsse3, base, 3, 1},
      {kEcxSse3 | kEcxMovbe, base, 2, 1},
      {kEcxSse3, base, 2, 1},
      {0, base, 1, 1},
      {0, kEdxMmx | kEdxSse, 0, 0},
      {kEcxSse42, kEdxMmx, 0, 0},
  };
  for (const Case& c : cases) {
    FakeCpu cpu;
    cpu.ecx1 = c.ecx;
    cpu.edx1 = c.edx;
    // The fake is installed only for this iteration, so each row starts from a fresh processor
    // answer.
    ScopedFakeCpu fake(cpu);
    EXPECT_EQ(InitCpuDispatch(), RESAMPLE_OK);
    EXPECT_EQ(gCpuLevel.load(), c.level) << std::hex << c.ecx << " " << c.edx;
    EXPECT_EQ(gCpuSubLevel.load(), c.sub) << std::hex << c.ecx << " " << c.edx;
  }
}

TEST(CpuLevel, FeatureMaskBitsFollowLeafOne) {
  FakeCpu cpu;
  cpu.ecx1 = kEcxSse3 | kEcxSsse3 | kEcxMovbe | kEcxSse41 | kEcxSse42;
  cpu.edx1 = kEdxMmx | kEdxSse | kEdxSse2;
  ScopedFakeCpu fake(cpu);
  uint64_t mask = 0;
  CpuidRegisters regs{};
  ASSERT_EQ(QueryCpuFeatureMask(&mask, &regs), RESAMPLE_OK);
  // With all eight feature bits set the mask is 0xFF, one low bit per feature.
  EXPECT_EQ(mask, 0xFFu);
  EXPECT_EQ(regs.ecx, cpu.ecx1);
  EXPECT_TRUE(gCpuFeatureMaskReady.load());
  // Built once: later answers of the processor do not change it.
  Fake().ecx1 = 0;
  uint64_t again = 0;
  // ReadCpuFeatureMask returns 1 once a mask is ready and copies it out.
  EXPECT_EQ(ReadCpuFeatureMask(&again), 1);
  EXPECT_EQ(again, 0xFFu);
}

TEST(CpuLevel, OtherVendorWarnsButKeepsTheLevel) {
  FakeCpu cpu;
  // A vendor string other than the genuine one still lets the feature bits pick the level; only
  // the status changes to a warning.
  cpu.vendor = "AuthenticAMD";
  cpu.ecx1 = kEcxSse3 | kEcxSsse3 | kEcxSse41;
  cpu.edx1 = kEdxSse2;
  ScopedFakeCpu fake(cpu);
  EXPECT_EQ(InitCpuDispatch(), RESAMPLE_WARN_OTHER_VENDOR);
  EXPECT_EQ(gCpuLevel.load(), CPU_LEVEL_SSE41);
  EXPECT_EQ(IsGenuineIntelCpu(), 0);
}

TEST(CpuLevel, NoCpuidInstruction) {
  FakeCpu cpu;
  cpu.hasCpuid = false;
  ScopedFakeCpu fake(cpu);
  // A stale level is stored first so the test can see InitCpuDispatch lower it to 0 when CPUID is
  // missing.
  gCpuLevel.store(3);
  EXPECT_EQ(QueryCpuFeatureMask(nullptr, nullptr), RESAMPLE_WARN_NO_CPUID);
  uint64_t mask = 77;
  EXPECT_EQ(ReadCpuFeatureMask(&mask), 0);
  // Without CPUID, ReadCpuFeatureMask returns 0 and leaves the caller's 77 unwritten.
  EXPECT_EQ(mask, 77u);
  EXPECT_EQ(InitCpuDispatch(), RESAMPLE_WARN_OTHER_VENDOR);
  EXPECT_EQ(gCpuLevel.load(), 0);
  EXPECT_EQ(gCpuSubLevel.load(), 0);
}

TEST(CpuLevel, NullMaskPointer) {
  FakeCpu cpu;
  ScopedFakeCpu fake(cpu);
  // With CPUID present, null outputs give the pointer error, unlike the missing-CPUID case above,
  // which answers with a warning for the same null arguments.
  EXPECT_EQ(QueryCpuFeatureMask(nullptr, nullptr), RESAMPLE_ERR_NULL_POINTER);
}

TEST(CpuLevel, RealProcessorMatchesTheCompilerView) {
  const ResampleStatus s = InitCpuDispatch();
  EXPECT_TRUE(s == RESAMPLE_OK || s == RESAMPLE_WARN_OTHER_VENDOR);
  int expected = 0;
  // The expected level is the highest of 1 to 4 that LevelSupported accepts on the processor
  // running the test.
  for (int l = 1; l <= 4; ++l) {
    if (LevelSupported(l)) expected = l;
  }
  EXPECT_EQ(gCpuLevel.load(), expected);
  EXPECT_EQ(IsGenuineIntelCpu() == 1, s == RESAMPLE_OK);
  EXPECT_EQ(HasCpuidInstruction(), 1);
  EXPECT_EQ(HasSse2(), 1);
  EXPECT_GE(GetCoresPerPackage(), 1);
  EXPECT_EQ(HasIntel64(), 1);  // every 64-bit processor reports long mode
  CpuInfo info{};
  // A sentinel in reserved shows ReadCpuInfo leaves that field as it was.
  info.reserved = 1234;
  ReadCpuInfo(&info);
  EXPECT_EQ(info.reserved, 1234);
  EXPECT_EQ(info.hasSse2, 1);
  EXPECT_EQ(info.hasSse41, HasSse41());
  // Both globals go back to the plain level so later tests do not inherit the real processor's
  // choice.
  gCpuLevel.store(0);
  gCpuSubLevel.store(0);
}

TEST(CpuLevel, LevelIsReadSafelyFromAnotherThread) {
  // A reader thread sees a whole level while the dispatch is chosen again.
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  // The reader loops until stop is set and counts every level outside 0 to 4 it sees while the
  // main thread re-runs the dispatch 200 times.
  std::thread reader([&] {
    while (!stop.load()) {
      const int l = gCpuLevel.load();
      if (l < 0 || l > 4) bad.fetch_add(1);
    }
  });
  for (int i = 0; i < 200; ++i) InitCpuDispatch();
  stop.store(true);
  reader.join();
  EXPECT_EQ(bad.load(), 0);
  gCpuLevel.store(0);
}

TEST(CpuLevel, SetByProcessorCode) {
  struct Row {
    int code, level, sub;
  };
  // Each row maps a code to the level and sub-level it must set; both globals are preset to 2 and
  // 7 so every row shows both are overwritten, including the rows that set 0 and 0.
  const Row rows[] = {{-1, 0, 0}, {0, 0, 0}, {5, 0, 0}, {16, 0, 0}, {64, 0, 0},
                      {6, 1, 1},  {9, 1, 1}, {17, 1, 1}, {65, 1, 1}, {8, 2, 1},
                      {11, 2, 1}, {32, 2, 1}, {66, 2, 1}, {33, 3, 1}, {34, 3, 1},
                      {67, 3, 1}, {36, 3, 2}, {35, 4, 1}, {37, 4, 1}, {38, 4, 1},
                      {68, 4, 1}, {69, 4, 1}};
  for (const Row& r : rows) {
    gCpuLevel.store(2);
    gCpuSubLevel.store(7);
    EXPECT_EQ(SetCpuLevelByCode(r.code), RESAMPLE_OK) << r.code;
    EXPECT_EQ(gCpuLevel.load(), r.level) << r.code;
    EXPECT_EQ(gCpuSubLevel.load(), r.sub) << r.code;
  }
  // Unknown codes return a warning and leave both preset globals as they were.
  for (int code : {12, 70, -2, 15, 39}) {
    gCpuLevel.store(2);
    gCpuSubLevel.store(1);
    EXPECT_EQ(SetCpuLevelByCode(code), RESAMPLE_WARN_UNKNOWN_CPU_CODE) << code;
    EXPECT_EQ(gCpuLevel.load(), 2);
    EXPECT_EQ(gCpuSubLevel.load(), 1);
  }
  gCpuLevel.store(0);
  gCpuSubLevel.store(0);
}

TEST(CpuLevel, CacheDescriptorLookup) {
  FakeCpu cpu;
  // eax: count 1 and descriptors 0x00, 0x2C, 0x43 in its upper bytes; ebx has
  // bit 31 set, so its bytes (0x4D among them) do not count.
  cpu.leaf2 = {0x432C0001u, 0x8000004Du, 0x00000000u, 0x00007D00u};
  ScopedFakeCpu fake(cpu);
  // Descriptor and value pairs ending at descriptor 0; the result is 2 from 0x7D even though 0x43
  // is also present, so the table is searched in its own order and the first match wins.
  const int32_t table[] = {0x4D, 16, 0x7D, 2, 0x43, 512, 0, 0};
  EXPECT_EQ(QueryCacheDescriptorValue(table), 2);
  const int32_t none[] = {0x4D, 16, 0};
  EXPECT_EQ(QueryCacheDescriptorValue(none), -1);
  // The largest cache size is derived from the same descriptors.
  EXPECT_EQ(QueryLargestCacheSize(), int64_t{2} << 20);
  // With a count other than 1 both lookups give up: -1 from the table lookup and 0 for the size.
  Fake().leaf2.eax = 0x432C0002u;  // iteration count other than 1
  EXPECT_EQ(QueryCacheDescriptorValue(table), -1);
  EXPECT_EQ(QueryLargestCacheSize(), 0);
}

TEST(FloatingPoint, NanAndFiniteTests) {
  const double qnan = std::numeric_limits<double>::quiet_NaN();
  const double snan = std::numeric_limits<double>::signaling_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(IsNanDouble(qnan), 1);
  EXPECT_EQ(IsNanDouble(snan), 1);
  EXPECT_EQ(IsNanDouble(inf), 0);
  EXPECT_EQ(IsNanDouble(-inf), 0);
  EXPECT_EQ(IsNanDouble(1.5), 0);
  EXPECT_EQ(IsFiniteDouble(qnan), 0);
  EXPECT_EQ(IsFiniteDouble(inf), 0);
  EXPECT_EQ(IsFiniteDouble(-0.0), 1);
  EXPECT_EQ(IsFiniteDouble(1e308), 1);
}

TEST(FloatingPoint, TruncateToIntUnderEveryRoundingMode) {
  for (int mode : {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO}) {
    std::fesetround(mode);
    // Truncation goes toward zero in every rounding mode, so 2.9 gives 2 and -2.9 gives -2.
    EXPECT_EQ(TruncateToInt(2.9), 2);
    EXPECT_EQ(TruncateToInt(-2.9), -2);
    EXPECT_EQ(TruncateToInt(0.5), 0);
    // Values outside the 32-bit range and NaN all come back as INT32_MIN, while 2147483647.9 just
    // below the top still truncates normally.
    EXPECT_EQ(TruncateToInt(3e9), INT32_MIN);
    EXPECT_EQ(TruncateToInt(-3e9), INT32_MIN);
    EXPECT_EQ(TruncateToInt(std::numeric_limits<double>::quiet_NaN()), INT32_MIN);
    EXPECT_EQ(TruncateToInt(2147483647.9), 2147483647);
  }
  // The default rounding mode is restored for the tests that follow.
  std::fesetround(FE_TONEAREST);
}

TEST(FloatingPoint, ControlWordsRoundTrip) {
  const uint32_t cw = GetX87ControlWord();
  // Rounding toward zero through the x87 bits, then back.
  const uint32_t old = SetX87ControlBits(0xC00, 0xC00);
  EXPECT_EQ(old, cw);
  EXPECT_EQ(GetX87ControlWord() & 0xC00, 0xC00u);
  // Clearing the rounding bits returns the previous word, which still has them set; the next check
  // then expects the starting word back, so it assumes the starting word had those bits clear.
  EXPECT_EQ(SetX87ControlIfDifferent(0, 0xC00) & 0xC00, 0xC00u);
  EXPECT_EQ(GetX87ControlWord(), cw);

  // The portable encoding: rounding down is 0x100 there, 0x400 in x87.
  const uint32_t next = SetFpControl(0x100, 0x300);
  // SetFpControl returns the new word in the portable encoding; the x87 word shows the same mode
  // at its own bit position.
  EXPECT_EQ(next & 0x300, 0x100u);
  EXPECT_EQ(GetX87ControlWord() & 0xC00, 0x400u);
  // The saved word is loaded back and pending exceptions cleared, so the status word reads 0.
  LoadX87ControlWord(cw);
  ClearX87Exceptions();
  EXPECT_EQ(GetFpStatus(), 0u);

  const uint32_t mx = GetMxcsr();
  // 0x6000 sets both MXCSR rounding bits, rounding toward zero; the call returns MXCSR as it was
  // before.
  const uint32_t before = SetMxcsrRounding(0x6000);
  EXPECT_EQ(before, mx);
  EXPECT_EQ(GetMxcsr() & 0x6000, 0x6000u);
  // ResetMxcsr returns the old value and loads 0x1F80, the power-on value with every exception
  // masked and round-to-nearest.
  EXPECT_EQ(ResetMxcsr() & 0x6000, 0x6000u);
  EXPECT_EQ(GetMxcsr(), 0x1F80u);
  // Writing with the full 0xFFFF mask restores the MXCSR saved at the start.
  SetMxcsrBits(mx, 0xFFFF);
  EXPECT_EQ(GetMxcsr(), mx);
  EXPECT_TRUE(HasDenormalsAreZero() == 0 || HasDenormalsAreZero() == 1);
  EXPECT_GT(ReadTimeStampCounter(), 0u);
}

}  // namespace
