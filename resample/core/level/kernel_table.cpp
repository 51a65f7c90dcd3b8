// The kernel table of this level: 48 slots in six groups, columns by element
// code. Where two levels run the same code one routine serves both tables.
#include "resample/core/level.h"
#include "resample/core/tap4_routines.h"
#include "resample/supersample/tap6_kernels.h"

namespace resample::RS_NS {

namespace {
constexpr ResizeKernelEntry Near(NearestKernel k) { return {.nearest = k}; }
constexpr ResizeKernelEntry Linear(LinearKernel k) { return {.linear = k}; }
constexpr ResizeKernelEntry Cubic(CubicKernel k) { return {.cubic = k}; }
constexpr ResizeKernelEntry Tap4(Tap4Kernel k) { return {.tap4 = k}; }
constexpr ResizeKernelEntry Lanczos(LanczosKernel k) { return {.lanczos = k}; }
constexpr ResizeKernelEntry Tap6(Tap6Kernel k) { return {.tap6 = k}; }
}  // namespace

#if RS_LEVEL <= 2
#define RS_NEAR_U8CH3 RS_L(ResizeNearestU8Ch3)
#define RS_NEAR_U16CH3 RS_L(ResizeNearestU16Ch3)
#define RS_NEAR_F32CH3 RS_L(ResizeNearestF32Ch3)
#define RS_NEAR_U8CH1 RS_L(ResizeNearestU8Ch1)
#define RS_NEAR_U16CH1 RS_L(ResizeNearestU16Ch1)
#define RS_NEAR_F32CH1 RS_L(ResizeNearestF32Ch1)
#else
// SSSE3 and SSE4.1 share one routine per slot in slots 0 to 7.
#define RS_NEAR_U8CH3 l3::ResizeNearestU8Ch3_L4
#define RS_NEAR_U16CH3 l3::ResizeNearestU16Ch3_L3
#define RS_NEAR_F32CH3 l3::ResizeNearestF32Ch3_L3
#define RS_NEAR_U8CH1 l3::ResizeNearestU8Ch1_L3
#define RS_NEAR_U16CH1 l3::ResizeNearestU16Ch1_L4
#define RS_NEAR_F32CH1 l3::ResizeNearestF32Ch1_L4
#endif

// Four-tap float kernels: SSE2's one-channel member serves SSE3, and SSSE3
// compiles the members of SSE4.1 for both.
#if RS_LEVEL == 2
#define RS_TAP4_F32CHN RS_L(Resize4TapF32ChN)
#define RS_TAP4_F32CH1 l1::Resize4TapF32Ch1_L1
#elif RS_LEVEL >= 3
#define RS_TAP4_F32CHN l3::Resize4TapF32ChN_L4
#define RS_TAP4_F32CH1 l3::Resize4TapF32Ch1_L4
#else
#define RS_TAP4_F32CHN RS_L(Resize4TapF32ChN)
#define RS_TAP4_F32CH1 RS_L(Resize4TapF32Ch1)
#endif

const ResizeKernelEntry RS_L(gResizeKernelTable)[KERNEL_TABLE_SLOTS] = {
    // 0 .. 11: nearest neighbour; 16-bit signed copies like 16-bit unsigned.
    Near(RS_NEAR_U8CH3), Near(RS_NEAR_U16CH3), Near(RS_NEAR_F32CH3), Near(RS_NEAR_U16CH3),
    Near(RS_NEAR_U8CH1), Near(RS_NEAR_U16CH1), Near(RS_NEAR_F32CH1), Near(RS_NEAR_U16CH1),
    Near(RS_L(ResizeNearestU8Ch4)), Near(RS_L(ResizeNearestU16Ch4)),
    Near(RS_L(ResizeNearestF32Ch4)), Near(RS_L(ResizeNearestU16Ch4)),
    // 12 .. 19: bilinear, layouts 3 and 4 then one channel (and planes).
    Linear(RS_L(ResizeLinearU8ChN)), Linear(RS_L(ResizeLinearU16ChN)),
    Linear(RS_L(ResizeLinearF32ChN)), Linear(RS_L(ResizeLinearS16ChN)),
    Linear(RS_L(ResizeLinearU8Ch1)), Linear(RS_L(ResizeLinearU16Ch1)),
    Linear(RS_L(ResizeLinearF32Ch1)), Linear(RS_L(ResizeLinearS16Ch1)),
    // 20 .. 25: cubic; no 16-bit signed column.
    Cubic(RS_L(ResizeCubicU8ChN)), Cubic(RS_L(ResizeCubicU16ChN)), Cubic(RS_L(ResizeCubicF32ChN)),
    Cubic(RS_L(ResizeCubicU8Ch1)), Cubic(RS_L(ResizeCubicU16Ch1)), Cubic(RS_L(ResizeCubicF32Ch1)),
    // 26 .. 33: 4-tap coefficient records, layouts 3 and 4 then one channel.
    Tap4(RS_L(Resize4TapU8ChN)), Tap4(RS_L(Resize4TapU16ChN)), Tap4(RS_TAP4_F32CHN),
    Tap4(RS_L(Resize4TapS16ChN)), Tap4(RS_L(Resize4TapU8Ch1)), Tap4(RS_L(Resize4TapU16Ch1)),
    Tap4(RS_TAP4_F32CH1), Tap4(RS_L(Resize4TapS16Ch1)),
    // 34 .. 39: Lanczos.
    Lanczos(RS_L(ResizeLanczosU8ChN)), Lanczos(RS_L(ResizeLanczosU16ChN)),
    Lanczos(RS_L(ResizeLanczosF32ChN)), Lanczos(RS_L(ResizeLanczosU8Ch1)),
    Lanczos(RS_L(ResizeLanczosU16Ch1)), Lanczos(RS_L(ResizeLanczosF32Ch1)),
    // 40 .. 47: 6-tap coefficient records, every level its own.
    Tap6(RS_L(Resize6TapU8ChN)), Tap6(RS_L(Resize6TapU16ChN)), Tap6(RS_L(Resize6TapF32ChN)),
    Tap6(RS_L(Resize6TapS16ChN)), Tap6(RS_L(Resize6TapU8Ch1)), Tap6(RS_L(Resize6TapU16Ch1)),
    Tap6(RS_L(Resize6TapF32Ch1)), Tap6(RS_L(Resize6TapS16Ch1)),
};

}  // namespace resample::RS_NS
