// The kernel table of this level: 48 slots in six groups, columns by element
// code. Where two levels run the same code one routine serves both tables.
#include "resample/core/level.h"

namespace resample::RS_NS {

namespace {
// The groups whose kernels are not built yet stay empty; the driver refuses
// a request whose slot is empty instead of calling through it.
constexpr ResizeKernelEntry kEmpty{.nearest = nullptr};
constexpr ResizeKernelEntry Near(NearestKernel k) { return {.nearest = k}; }
constexpr ResizeKernelEntry Linear(LinearKernel k) { return {.linear = k}; }
constexpr ResizeKernelEntry Cubic(CubicKernel k) { return {.cubic = k}; }
constexpr ResizeKernelEntry Lanczos(LanczosKernel k) { return {.lanczos = k}; }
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
    // 26 .. 33: 4-tap coefficient records.
    kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty,
    // 34 .. 39: Lanczos.
    Lanczos(RS_L(ResizeLanczosU8ChN)), Lanczos(RS_L(ResizeLanczosU16ChN)),
    Lanczos(RS_L(ResizeLanczosF32ChN)), Lanczos(RS_L(ResizeLanczosU8Ch1)),
    Lanczos(RS_L(ResizeLanczosU16Ch1)), Lanczos(RS_L(ResizeLanczosF32Ch1)),
    // 40 .. 47: 6-tap coefficient records.
    kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty,
};

}  // namespace resample::RS_NS
