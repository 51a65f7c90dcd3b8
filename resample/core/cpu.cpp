// Processor detection through cpuid and the choice of the instruction-set
// level. Compiled once, for the baseline processor.
#include "resample/core/cpu.h"

#include <cpuid.h>
#include <x86intrin.h>

#include <cstring>

namespace resample {

// The chosen instruction-set level and its sub-level, written as a pair by SetLevel; a reader that
// loads the level with acquire sees the matching sub-level.
std::atomic<int> gCpuLevel{CPU_LEVEL_GENERIC};
std::atomic<int> gCpuSubLevel{0};
// Cached leaf-1 feature mask, valid only once gCpuFeatureMaskReady is true.
std::atomic<uint64_t> gCpuFeatureMask{0};
std::atomic<bool> gCpuFeatureMaskReady{false};

namespace {

// When set, replaces the cpuid instruction in every query of this file, the presence check
// included.
std::atomic<CpuidHook> gCpuidHook{nullptr};

// Whether bit 21 (ID) of the flags register can be toggled.
bool ProcessorHasCpuid() {
  // before receives the original flags from the first pushfq, which is still on the stack; after
  // receives the flags read back once bit 21 has been flipped and loaded.
  uint64_t before = 0, after = 0;
  // Steps over the red zone first: the compiler may keep locals below rsp.
  asm volatile(
      "subq $128, %%rsp\n\t"
      "pushfq\n\t"
      "pushfq\n\t"
      "xorq $0x200000, (%%rsp)\n\t"
      "popfq\n\t"
      "pushfq\n\t"
      "popq %1\n\t"
      "movq (%%rsp), %0\n\t"
      "popfq\n\t"
      "addq $128, %%rsp\n\t"
      : "=r"(before), "=r"(after)
      :
      : "cc", "memory");
  // The bit stays changed only on a processor that has cpuid; the final popfq restores the
  // original flags either way.
  return ((before ^ after) & 0x200000) != 0;
}

struct Leaf1 {
  uint32_t ecx, edx;
};

Leaf1 ReadLeaf1() {
  CpuidRegisters r{};
  ExecuteCpuid(&r, 1, 0);
  return {r.ecx, r.edx};
}

// Reads the cpuid leaf 1 bits edx 23, 25, 26 and ecx 0, 9, 19, 20, 22, the same bits the Has*
// functions read one at a time.
uint64_t MaskFromLeaf1(Leaf1 l) {
  uint64_t m = 0;
  if (l.edx & (1u << 23)) m |= CPU_FEATURE_MMX;
  if (l.edx & (1u << 25)) m |= CPU_FEATURE_SSE;
  if (l.edx & (1u << 26)) m |= CPU_FEATURE_SSE2;
  if (l.ecx & (1u << 0)) m |= CPU_FEATURE_SSE3;
  if (l.ecx & (1u << 9)) m |= CPU_FEATURE_SSSE3;
  if (l.ecx & (1u << 22)) m |= CPU_FEATURE_MOVBE;
  if (l.ecx & (1u << 19)) m |= CPU_FEATURE_SSE41;
  if (l.ecx & (1u << 20)) m |= CPU_FEATURE_SSE42;
  return m;
}

// The sub-level is stored first and the level is published with release, so an acquiring reader
// never pairs a new level with an old sub-level.
void SetLevel(int level, int sub) {
  gCpuSubLevel.store(sub, std::memory_order_relaxed);
  gCpuLevel.store(level, std::memory_order_release);
}

}  // namespace

// Clearing the ready flag makes the next ReadCpuFeatureMask rebuild the mask through the new hook
// instead of returning the mask cached from the real processor.
void SetCpuidHookForTesting(CpuidHook hook) {
  gCpuidHook.store(hook);
  gCpuFeatureMaskReady.store(false, std::memory_order_release);
  gCpuFeatureMask.store(0, std::memory_order_relaxed);
}

int HasCpuidInstruction() {
  if (CpuidHook hook = gCpuidHook.load()) {
    CpuidRegisters r{};
    // With a hook installed, its return value for leaf 0 stands in for the flags test.
    return hook(0, 0, &r) ? 1 : 0;
  }
  return ProcessorHasCpuid() ? 1 : 0;
}

void ExecuteCpuid(CpuidRegisters* record, uint32_t leaf, uint32_t subLeaf) {
  if (CpuidHook hook = gCpuidHook.load()) {
    CpuidRegisters r{};
    // The hook's return value is ignored here, and registers it does not fill stay zero.
    hook(leaf, subLeaf, &r);
    *record = r;
    return;
  }
  unsigned a = 0, b = 0, c = 0, d = 0;
  __cpuid_count(leaf, subLeaf, a, b, c, d);
  *record = {a, b, c, d};
}

int IsGenuineIntelCpu() {
  CpuidRegisters r{};
  ExecuteCpuid(&r, 0, 0);
  char vendor[12];
  std::memcpy(vendor, &r.ebx, 4);
  std::memcpy(vendor + 4, &r.edx, 4);
  std::memcpy(vendor + 8, &r.ecx, 4);
  // The vendor string is the 12 bytes of ebx, edx and ecx, in that order.
  return std::memcmp(vendor, "GenuineIntel", 12) == 0 ? 1 : 0;
}

uint32_t GetMaxCpuidLeaf() {
  CpuidRegisters r{};
  ExecuteCpuid(&r, 0, 0);
  return r.eax;
}

int HasTsc() { return (ReadLeaf1().edx >> 4) & 1; }
int HasMmx() { return (ReadLeaf1().edx >> 23) & 1; }
int HasSse() { return (ReadLeaf1().edx >> 25) & 1; }
int HasSse2() { return (ReadLeaf1().edx >> 26) & 1; }
int HasSse3() { return ReadLeaf1().ecx & 1; }
int HasSsse3() { return (ReadLeaf1().ecx >> 9) & 1; }
int HasSse41() { return (ReadLeaf1().ecx >> 19) & 1; }
int HasSse42() { return (ReadLeaf1().ecx >> 20) & 1; }
int HasMovbe() { return (ReadLeaf1().ecx >> 22) & 1; }

int HasMultipleLogicalProcessors() {
  CpuidRegisters r{};
  ExecuteCpuid(&r, 1, 0);
  // Needs both the edx bit 28 flag and a logical processor count above 1 in ebx bits 16..23.
  return ((r.edx >> 28) & 1) && ((r.ebx >> 16) & 0xFF) > 1 ? 1 : 0;
}

int GetCoresPerPackage() {
  // Leaf 4 is read only when the maximum leaf reaches it; below that, one core is assumed.
  if (GetMaxCpuidLeaf() < 4) return 1;
  CpuidRegisters r{};
  ExecuteCpuid(&r, 4, 0);
  // Bits 26..31 of leaf 4's eax hold the core count minus one.
  return static_cast<int>((r.eax >> 26) & 0x3F) + 1;
}

int HasIntel64() {
  CpuidRegisters r{};
  ExecuteCpuid(&r, 0x80000000u, 0);
  // Leaf 0x80000000 gives the highest extended leaf, so 0x80000001 is read only when it exists.
  if (r.eax < 0x80000001u) return 0;
  ExecuteCpuid(&r, 0x80000001u, 0);
  return (r.edx >> 29) & 1;
}

void ReadCpuInfo(CpuInfo* info) {
  CpuidRegisters r{};
  ExecuteCpuid(&r, 1, 0);
  const uint32_t sig = r.eax;
  // Fields of the leaf-1 signature in eax: stepping bits 0..3, model 4..7, family 8..11, type
  // 12..13, extended model 16..19, extended family 20..27. Family and model are stored raw, not
  // combined with their extended parts.
  info->family = static_cast<int32_t>((sig >> 8) & 0xF);
  info->stepping = static_cast<int32_t>(sig & 0xF);
  info->model = static_cast<int32_t>((sig >> 4) & 0xF);
  info->processorType = static_cast<int32_t>((sig >> 12) & 0x3);
  info->extendedFamily = static_cast<int32_t>((sig >> 20) & 0xFF);
  info->extendedModel = static_cast<int32_t>((sig >> 16) & 0xF);
  info->featureEdx = static_cast<int32_t>(r.edx);
  info->hasMmx = (r.edx >> 23) & 1;
  info->hasSse = (r.edx >> 25) & 1;
  info->hasSse2 = (r.edx >> 26) & 1;
  info->hasSse3 = r.ecx & 1;
  info->hasSsse3 = (r.ecx >> 9) & 1;
  info->hasSse41 = (r.ecx >> 19) & 1;
  info->hasSse42 = (r.ecx >> 20) & 1;
  info->hasMovbe = (r.ecx >> 22) & 1;
  info->hasMultipleLogicalProcessors = ((r.edx >> 28) & 1) && ((r.ebx >> 16) & 0xFF) > 1 ? 1 : 0;
  info->hasIntel64 = HasIntel64();
  info->coresPerPackage = GetCoresPerPackage();
  // Only eax and edx of leaf 2 are kept.
  ExecuteCpuid(&r, 2, 0);
  info->leaf2Eax = static_cast<int32_t>(r.eax);
  info->leaf2Edx = static_cast<int32_t>(r.edx);
}

uint64_t ReadTimeStampCounter() { return __rdtsc(); }

// Scans cpuid leaf 2 for cache descriptors; the low byte of eax must be 1. A register with bit 31
// set is skipped, as is the low byte of eax itself, so at most 15 bytes are gathered. The table
// holds (descriptor, value) pairs ending at a zero descriptor. The first row, in table order,
// whose descriptor occurs wins. No match, or a bad leaf, gives -1.
int32_t QueryCacheDescriptorValue(const int32_t* table) {
  CpuidRegisters r{};
  ExecuteCpuid(&r, 2, 0);
  if ((r.eax & 0xFF) != 1) return -1;
  uint32_t regs[4] = {r.eax, r.ebx, r.ecx, r.edx};
  uint8_t bytes[15];
  int n = 0;
  for (int k = 0; k < 4; ++k) {
    uint32_t v = (regs[k] & 0x80000000u) ? 0 : regs[k];
    if (v == 0) continue;
    for (int b = (k == 0 ? 1 : 0); b < 4; ++b) bytes[n++] = static_cast<uint8_t>(v >> (8 * b));
  }
  for (const int32_t* row = table; row[0] != 0; row += 2) {
    const uint8_t want = static_cast<uint8_t>(row[0] & 0xFF);
    for (int k = 0; k < n; ++k) {
      if (bytes[k] == want) return row[1];
    }
  }
  return -1;
}

// Without cpuid it returns 0 and leaves *mask untouched.
int ReadCpuFeatureMask(uint64_t* mask) {
  if (gCpuFeatureMaskReady.load(std::memory_order_acquire)) {
    *mask = gCpuFeatureMask.load(std::memory_order_relaxed);
    return 1;
  }
  if (!HasCpuidInstruction()) return 0;
  const uint64_t m = MaskFromLeaf1(ReadLeaf1());
  // Every builder stores the same value; the flag is published after it.
  gCpuFeatureMask.store(m, std::memory_order_relaxed);
  gCpuFeatureMaskReady.store(true, std::memory_order_release);
  *mask = m;
  return 1;
}

ResampleStatus QueryCpuFeatureMask(uint64_t* mask, CpuidRegisters* registers) {
  // The cpuid check comes before the null check, so a null mask on a processor without cpuid gets
  // the warning, not the error.
  if (!HasCpuidInstruction()) return RESAMPLE_WARN_NO_CPUID;
  if (mask == nullptr) return RESAMPLE_ERR_NULL_POINTER;
  ReadCpuFeatureMask(mask);
  // registers, when given, receives the raw leaf 1, whatever the cached mask holds.
  if (registers != nullptr) ExecuteCpuid(registers, 1, 0);
  return RESAMPLE_OK;
}

// Tries levels from the highest: SSE4.1 first, then SSSE3 with MOVBE as sub-level 2, then SSSE3,
// SSE3 and SSE2 each as sub-level 1, otherwise generic. The level is set even when the call
// returns a warning, which only reports missing cpuid or a vendor other than GenuineIntel.
ResampleStatus InitCpuDispatch() {
  uint64_t mask = 0;
  if (QueryCpuFeatureMask(&mask, nullptr) != RESAMPLE_OK) {
    SetLevel(CPU_LEVEL_GENERIC, 0);
  } else if (mask & CPU_FEATURE_SSE41) {
    SetLevel(CPU_LEVEL_SSE41, 1);
  } else if ((mask & CPU_FEATURE_MOVBE) && (mask & CPU_FEATURE_SSSE3)) {
    SetLevel(CPU_LEVEL_SSSE3, 2);
  } else if (mask & CPU_FEATURE_SSSE3) {
    SetLevel(CPU_LEVEL_SSSE3, 1);
  } else if (mask & CPU_FEATURE_SSE3) {
    SetLevel(CPU_LEVEL_SSE3, 1);
  } else if (mask & CPU_FEATURE_SSE2) {
    SetLevel(CPU_LEVEL_SSE2, 1);
  } else {
    SetLevel(CPU_LEVEL_GENERIC, 0);
  }
  return HasCpuidInstruction() && IsGenuineIntelCpu() ? RESAMPLE_OK : RESAMPLE_WARN_OTHER_VENDOR;
}

// Maps an external code to a level and sub-level. A code outside every case returns the warning
// and leaves the current level as it was.
ResampleStatus SetCpuLevelByCode(int code) {
  switch (code) {
    case -1: case 0: case 1: case 2: case 3: case 4: case 5: case 16: case 64:
      SetLevel(0, 0);
      return RESAMPLE_OK;
    case 6: case 7: case 9: case 17: case 65:
      SetLevel(1, 1);
      return RESAMPLE_OK;
    case 8: case 10: case 11: case 32: case 66:
      SetLevel(2, 1);
      return RESAMPLE_OK;
    case 33: case 34: case 67:
      SetLevel(3, 1);
      return RESAMPLE_OK;
    case 36:
      SetLevel(3, 2);
      return RESAMPLE_OK;
    case 35: case 37: case 38: case 68: case 69:
      SetLevel(4, 1);
      return RESAMPLE_OK;
    default:
      return RESAMPLE_WARN_UNKNOWN_CPU_CODE;
  }
}

// ---- Floating-point control -------------------------------------------------

uint32_t GetX87ControlWord() {
  uint16_t cw = 0;
  asm volatile("fnstcw %0" : "=m"(cw));
  return cw;
}

void LoadX87ControlWord(uint32_t word) {
  const uint16_t cw = static_cast<uint16_t>(word);
  asm volatile("fldcw %0" : : "m"(cw));
}

// Only the bits in mask change, taken from value; the old word is returned so the caller can
// restore it.
uint32_t SetX87ControlBits(uint32_t value, uint32_t mask) {
  const uint32_t old = GetX87ControlWord();
  LoadX87ControlWord((old & ~mask) | (value & mask));
  return old;
}

uint32_t SetX87ControlIfDifferent(uint32_t value, uint32_t mask) {
  const uint32_t old = GetX87ControlWord();
  if ((old & mask) != value) LoadX87ControlWord((old & ~mask) | value);
  return old;
}

uint32_t GetX87StatusWord() {
  uint16_t sw = 0;
  asm volatile("fnstsw %0" : "=m"(sw));
  return sw;
}

uint32_t ClearX87Exceptions() {
  const uint32_t sw = GetX87StatusWord();
  asm volatile("fnclex");
  return sw;
}

uint32_t GetMxcsr() { return _mm_getcsr(); }
void LoadMxcsr(uint32_t value) { _mm_setcsr(value); }

// 0x1F80 is the MXCSR power-on value: all exceptions masked, round to nearest, no flush-to-zero.
// The old value is returned.
uint32_t ResetMxcsr() {
  const uint32_t old = GetMxcsr();
  LoadMxcsr(0x1F80);
  return old;
}

uint32_t SetMxcsrBits(uint32_t value, uint32_t mask) {
  const uint32_t old = GetMxcsr();
  LoadMxcsr((old & ~mask) | (value & mask));
  return old;
}

// 0x6000 is the MXCSR rounding field. value is expected already shifted into that field, and the
// register is written only when the field differs.
uint32_t SetMxcsrRounding(uint32_t value) {
  const uint32_t old = GetMxcsr();
  if ((old & 0x6000) != value) LoadMxcsr((old & ~0x6000u) | value);
  return old;
}

// fxsave stores MXCSR_MASK at byte 28 of its 512-byte area. A zero mask is treated as no support,
// so only a non-zero mask with bit 6 set reports denormals-are-zero.
int HasDenormalsAreZero() {
  alignas(16) uint8_t area[512];
  std::memset(area, 0, sizeof area);
  asm volatile("fxsave %0" : "=m"(area));
  uint32_t mxcsrMask = 0;
  std::memcpy(&mxcsrMask, area + 28, 4);
  return mxcsrMask != 0 && (mxcsrMask & 0x40) ? 1 : 0;
}

namespace {

// Exception bits: portable encoding and x87 bits, in matching order.
constexpr uint32_t kPortableExc[6] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x80000};
// kX87Exc[k] is the x87 bit that pairs with kPortableExc[k]; the two conversions below only walk
// this pairing.
constexpr uint32_t kX87Exc[6] = {0x20, 0x10, 0x8, 0x4, 0x1, 0x2};

uint32_t X87ExcToPortable(uint32_t x) {
  uint32_t p = 0;
  for (int k = 0; k < 6; ++k) {
    if (x & kX87Exc[k]) p |= kPortableExc[k];
  }
  return p;
}

uint32_t PortableExcToX87(uint32_t p) {
  uint32_t x = 0;
  for (int k = 0; k < 6; ++k) {
    if (p & kPortableExc[k]) x |= kX87Exc[k];
  }
  return x;
}

// Example: the x87 word 0x037F carries all six exception bits, rounding 0 and precision 0x300. It
// converts to 0x8001F: the six portable exception bits, rounding 0, no precision bit (64-bit) and
// bit 12 clear.
uint32_t X87ControlToPortable(uint32_t cw) {
  uint32_t p = X87ExcToPortable(cw & 0x3F);
  p |= ((cw & 0xC00) >> 10) << 8;  // rounding: same order, 0x400 -> 0x100
  switch (cw & 0x300) {
    case 0x000: p |= 0x20000; break;  // 24-bit
    case 0x200: p |= 0x10000; break;  // 53-bit
    default: break;                   // 64-bit (0x300, and reserved 0x100)
  }
  if (cw & 0x1000) p |= 0x40000;
  return p;
}

// Clears the exception masks, precision, rounding and bit 12 of the old word (0x1F3F) and keeps
// the rest. A portable value with both precision bits or neither gives 64-bit precision.
uint32_t PortableToX87Control(uint32_t p, uint32_t oldCw) {
  uint32_t cw = oldCw & ~0x1F3Fu;
  cw |= PortableExcToX87(p);
  cw |= ((p & 0x300) >> 8) << 10;
  switch (p & 0x30000) {
    case 0x20000: break;              // 24-bit
    case 0x10000: cw |= 0x200; break;  // 53-bit
    default: cw |= 0x300; break;       // 64-bit
  }
  if (p & 0x40000) cw |= 0x1000;
  return cw;
}

}  // namespace

// mask selects which portable bits come from value. Unlike SetX87ControlBits, this returns the new
// portable value, not the old one.
uint32_t SetFpControl(uint32_t value, uint32_t mask) {
  const uint32_t oldCw = GetX87ControlWord();
  const uint32_t current = X87ControlToPortable(oldCw);
  const uint32_t next = (value & mask) | (current & ~mask);
  LoadX87ControlWord(PortableToX87Control(next, oldCw));
  return next;
}

// The low six bits of the x87 status word are the exception flags.
uint32_t GetFpStatus() { return X87ExcToPortable(GetX87StatusWord() & 0x3F); }

uint32_t ClearFpStatus() {
  const uint32_t s = GetFpStatus();
  asm volatile("fnclex");
  return s;
}

// A NaN has an all-ones exponent and a non-zero fraction; infinities have a zero fraction, so they
// are not NaN.
int IsNanDouble(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, 8);
  return ((bits >> 52) & 0x7FF) == 0x7FF && (bits & 0xFFFFFFFFFFFFFull) != 0 ? 1 : 0;
}

// Finite means the exponent is not all ones, so zeros and subnormals count as finite.
int IsFiniteDouble(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, 8);
  return ((bits >> 52) & 0x7FF) == 0x7FF ? 0 : 1;
}

}  // namespace resample
