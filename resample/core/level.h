// Included only by sources that are compiled once per instruction-set level.
// The build defines VELMORA_RESAMPLE_LEVEL (0..4) together with that level's
// -m flags; everything such a source defines lives in the level's own
// namespace so that no inline or template code of a higher level can be
// merged into a lower level's object at link time.
#pragma once

#include "resample/core/level_routines.h"

#ifndef VELMORA_RESAMPLE_LEVEL
#error "compile this source through the per-level build only"
#endif

#if VELMORA_RESAMPLE_LEVEL == 0
#define RS_NS l0
#define RS_L(name) name##_L0
#elif VELMORA_RESAMPLE_LEVEL == 1
#define RS_NS l1
#define RS_L(name) name##_L1
#elif VELMORA_RESAMPLE_LEVEL == 2
#define RS_NS l2
#define RS_L(name) name##_L2
#elif VELMORA_RESAMPLE_LEVEL == 3
#define RS_NS l3
#define RS_L(name) name##_L3
#elif VELMORA_RESAMPLE_LEVEL == 4
#define RS_NS l4
#define RS_L(name) name##_L4
#else
#error "unknown level"
#endif

#define RS_LEVEL VELMORA_RESAMPLE_LEVEL

// The plain level never uses vector intrinsics; the others include the
// header of their own instruction set only.
#if RS_LEVEL >= 1
#include <emmintrin.h>
#endif
#if RS_LEVEL >= 2
#include <pmmintrin.h>
#endif
#if RS_LEVEL >= 3
#include <tmmintrin.h>
#endif
#if RS_LEVEL >= 4
#include <smmintrin.h>
#endif
