// Helpers shared by the resampling tests: which levels this processor runs,
// a scripted processor for cpuid, and reference images.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "resample/core/resample.h"

namespace rstest {

using namespace resample;

// Level 0 is the plain scalar path and always runs; levels 1 to 4 ask the compiler builtin for the
// matching SSE feature, and any other number reports false, so an unknown level is simply skipped.
inline bool LevelSupported(int level) {
  switch (level) {
    case 0: return true;
    case 1: return __builtin_cpu_supports("sse2");
    case 2: return __builtin_cpu_supports("sse3");
    case 3: return __builtin_cpu_supports("ssse3");
    case 4: return __builtin_cpu_supports("sse4.1");
    default: return false;
  }
}

// Bundles one level's entry points so a test can loop over levels and call each routine directly,
// without going through the dispatcher.
struct LevelRoutines {
  int level;
  ResampleStatus (*zero)(void*, int32_t);
  ResampleStatus (*copyFloats)(const float*, float*, int32_t);
  void* (*zeroBody)(void*, int32_t);
  void* (*copyBody)(const void*, void*, int32_t);
  MirrorEntry mirror;
  ResizeEntry resize;
  // The level's resize kernel table; the tests index it by slot 0 to 11.
  const ResizeKernelEntry* table;
};

// Built once, on first call, in level order 0 to 4, so the first runnable level is always the
// lowest one.
inline const std::vector<LevelRoutines>& Levels() {
  static const std::vector<LevelRoutines> all = {
      {0, ZeroBytes_L0, CopyFloats_L0, ZeroBytesBody_L0, CopyBytesBody_L0, MirrorU8Ch3_L0,
       ResizeU8Ch3_L0, gResizeKernelTable_L0},
      {1, ZeroBytes_L1, CopyFloats_L1, ZeroBytesBody_L1, CopyBytesBody_L1, MirrorU8Ch3_L1,
       ResizeU8Ch3_L1, gResizeKernelTable_L1},
      {2, ZeroBytes_L2, CopyFloats_L2, ZeroBytesBody_L2, CopyBytesBody_L2, MirrorU8Ch3_L2,
       ResizeU8Ch3_L2, gResizeKernelTable_L2},
      {3, ZeroBytes_L3, CopyFloats_L3, ZeroBytesBody_L3, CopyBytesBody_L3, MirrorU8Ch3_L3,
       ResizeU8Ch3_L3, gResizeKernelTable_L3},
      {4, ZeroBytes_L4, CopyFloats_L4, ZeroBytesBody_L4, CopyBytesBody_L4, MirrorU8Ch3_L4,
       ResizeU8Ch3_L4, gResizeKernelTable_L4},
  };
  return all;
}

// The levels this processor can run.
inline std::vector<LevelRoutines> RunnableLevels() {
  // Returns a filtered copy; since level 0 always passes, the result is never empty.
  std::vector<LevelRoutines> out;
  for (const auto& l : Levels()) {
    if (LevelSupported(l.level)) out.push_back(l);
  }
  return out;
}

// A processor answered by the test: vendor, leaf-1 feature words and the
// leaf-2 cache descriptors.
struct FakeCpu {
  // When false, FakeCpuid fails every query.
  bool hasCpuid = true;
  std::string vendor = "GenuineIntel";
  uint32_t ecx1 = 0, edx1 = 0;
  CpuidRegisters leaf2{0x00000001u, 0, 0, 0};
  // Counts leaf-2 queries, so a test can check how often the cache descriptors were read.
  int leaf2Queries = 0;
};

// One process-wide instance, shared by FakeCpuid and ScopedFakeCpu.
inline FakeCpu& Fake() {
  static FakeCpu cpu;
  return cpu;
}

// The subleaf is ignored. Leaf 0 reports a highest leaf of 4 and splits the vendor across ebx, edx
// and ecx in that order; 12 bytes are copied, so vendor needs at least 12 characters.
inline bool FakeCpuid(uint32_t leaf, uint32_t, CpuidRegisters* out) {
  FakeCpu& cpu = Fake();
  if (!cpu.hasCpuid) return false;
  *out = {};
  if (leaf == 0) {
    out->eax = 4;
    std::memcpy(&out->ebx, cpu.vendor.data(), 4);
    std::memcpy(&out->edx, cpu.vendor.data() + 4, 4);
    std::memcpy(&out->ecx, cpu.vendor.data() + 8, 4);
  } else if (leaf == 1) {
    out->ecx = cpu.ecx1;
    out->edx = cpu.edx1;
  } else if (leaf == 2) {
    ++cpu.leaf2Queries;
    *out = cpu.leaf2;
  }
  return true;
}

// Installs the fake processor for one scope and restores the real one.
class ScopedFakeCpu {
 public:
  // The fake is copied in before the hook goes in, so the first query already sees it.
  explicit ScopedFakeCpu(const FakeCpu& cpu) {
    Fake() = cpu;
    SetCpuidHookForTesting(FakeCpuid);
  }
  // Removes the hook, then clears both stored levels so values set under the fake processor do not
  // carry into later tests.
  ~ScopedFakeCpu() {
    SetCpuidHookForTesting(nullptr);
    gCpuLevel.store(0);
    gCpuSubLevel.store(0);
  }
};

// Keeps the low 8 bits of each mt19937 output; mt19937 is fully specified, so a seed gives the
// same bytes everywhere.
inline std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

}  // namespace rstest
