// Processor detection and the choice of the instruction-set level, with the
// small processor and floating-point utilities that go with it.
#pragma once

#include <atomic>
#include <cstdint>

#include "resample/core/resample_types.h"

namespace resample {

// Feature mask bits, each from cpuid leaf 1.
enum : uint64_t {
  CPU_FEATURE_MMX = 0x01,
  CPU_FEATURE_SSE = 0x02,
  CPU_FEATURE_SSE2 = 0x04,
  CPU_FEATURE_SSE3 = 0x08,
  CPU_FEATURE_SSSE3 = 0x10,
  CPU_FEATURE_MOVBE = 0x20,
  CPU_FEATURE_SSE41 = 0x40,
  CPU_FEATURE_SSE42 = 0x80,
};

// 0 with level 0, 2 for SSSE3 with MOVBE, else 1. For inspection only.
extern std::atomic<int> gCpuSubLevel;
// Built at most once; the ready flag is published after the mask.
extern std::atomic<uint64_t> gCpuFeatureMask;
extern std::atomic<bool> gCpuFeatureMaskReady;

struct CpuidRegisters {
  uint32_t eax, ebx, ecx, edx;
};

struct CpuInfo {
  int32_t family;
  int32_t stepping;
  int32_t model;
  int32_t processorType;
  int32_t featureEdx;
  int32_t leaf2Eax;
  int32_t leaf2Edx;
  int32_t hasMmx;
  int32_t reserved;  // left unchanged by ReadCpuInfo
  int32_t hasSse;
  int32_t hasSse2;
  int32_t hasMultipleLogicalProcessors;
  int32_t hasSse3;
  int32_t hasIntel64;
  int32_t hasSsse3;
  int32_t coresPerPackage;
  int32_t hasSse41;
  int32_t hasSse42;
  int32_t extendedFamily;
  int32_t extendedModel;
  int32_t hasMovbe;
};

// Level choice.
ResampleStatus InitCpuDispatch();
ResampleStatus QueryCpuFeatureMask(uint64_t* mask, CpuidRegisters* registers);
int ReadCpuFeatureMask(uint64_t* mask);
ResampleStatus SetCpuLevelByCode(int code);

// Processor queries.
int HasCpuidInstruction();
int IsGenuineIntelCpu();
void ExecuteCpuid(CpuidRegisters* record, uint32_t leaf, uint32_t subLeaf);
uint32_t GetMaxCpuidLeaf();
int HasTsc();
int HasMmx();
int HasSse();
int HasSse2();
int HasSse3();
int HasSsse3();
int HasSse41();
int HasSse42();
int HasMovbe();
int HasMultipleLogicalProcessors();
int GetCoresPerPackage();
int HasIntel64();
void ReadCpuInfo(CpuInfo* record);
uint64_t ReadTimeStampCounter();
// table: rows of (descriptor, value) ending with descriptor 0.
int32_t QueryCacheDescriptorValue(const int32_t* table);

// Floating-point control. x87 words occupy the low 16 bits.
uint32_t GetX87ControlWord();
void LoadX87ControlWord(uint32_t word);
uint32_t SetX87ControlBits(uint32_t value, uint32_t mask);
uint32_t SetX87ControlIfDifferent(uint32_t value, uint32_t mask);
uint32_t GetX87StatusWord();
uint32_t ClearX87Exceptions();
uint32_t GetMxcsr();
void LoadMxcsr(uint32_t value);
uint32_t ResetMxcsr();
uint32_t SetMxcsrBits(uint32_t value, uint32_t mask);
uint32_t SetMxcsrRounding(uint32_t value);
int HasDenormalsAreZero();
// Portable encoding of the C runtime's floating-point control functions.
uint32_t SetFpControl(uint32_t value, uint32_t mask);
uint32_t GetFpStatus();
uint32_t ClearFpStatus();
int IsNanDouble(double x);
int IsFiniteDouble(double x);

// Tests answer cpuid themselves: the hook returns false for "no cpuid
// instruction", else fills the registers for the leaf. Setting a hook (or
// null for the real processor) also forgets the cached feature mask.
using CpuidHook = bool (*)(uint32_t leaf, uint32_t subLeaf, CpuidRegisters* out);
void SetCpuidHookForTesting(CpuidHook hook);

}  // namespace resample
