// Horizontal six-tap edge passes for three and four channels: a whole source
// row into a FilteredRow. Taps left of the image's first pixel or right of
// its last take that edge pixel, the weights of all taps landing on it added
// first. The SSE levels compute only the few columns at the two ends here and
// hand the run between them to the interior pass in one call; the plain level
// computes every column itself.
#include <cstddef>
#include <cstdint>

#include "resample/core/level.h"
#include "resample/lanczos/lanczos_passes.h"

namespace resample::RS_NS {

namespace {

#if RS_LEVEL == 0
using Acc = double;  // one rounding per element, on the store
#else
using Acc = float;  // every product and sum rounded to single precision
#endif

template <typename T>
struct Row {
  const T* src;
  ptrdiff_t stride;
  Acc operator()(int32_t pixel, int ch) const { return static_cast<Acc>(src[pixel * stride + ch]); }
};

// Column classes. c is the centre pixel, W the row width; the groupings are
// fixed per level because they decide the last bit.
template <typename T>
Acc LeftA(const Row<T>& p, const float* w, int ch) {
  const Acc w0 = w[0], w1 = w[1], w2 = w[2], w3 = w[3], w4 = w[4], w5 = w[5];
#if RS_LEVEL == 0
  return ((w0 + w1) + w2) * p(0, ch) + ((w3 * p(1, ch) + w4 * p(2, ch)) + w5 * p(3, ch));
#else
  return ((w0 + w1) + w2) * p(0, ch) + ((w3 * p(1, ch) + w5 * p(3, ch)) + w4 * p(2, ch));
#endif
}

template <typename T>
Acc LeftB(const Row<T>& p, const float* w, int32_t c, int ch) {
  const Acc w0 = w[0], w1 = w[1], w2 = w[2], w3 = w[3], w4 = w[4], w5 = w[5];
#if RS_LEVEL == 0
  return (w0 + w1) * p(c - 1, ch) +
         (((w2 * p(c, ch) + w3 * p(c + 1, ch)) + w4 * p(c + 2, ch)) + w5 * p(c + 3, ch));
#else
  return (w0 + w1) * p(c - 1, ch) +
         (((w2 * p(c, ch) + w3 * p(c + 1, ch)) + w5 * p(c + 3, ch)) + w4 * p(c + 2, ch));
#endif
}

#if RS_LEVEL == 0
template <typename T>
Acc Middle(const Row<T>& p, const float* w, int32_t c, int ch) {
  const Acc w0 = w[0], w1 = w[1], w2 = w[2], w3 = w[3], w4 = w[4], w5 = w[5];
  return ((((w0 * p(c - 2, ch) + w1 * p(c - 1, ch)) + w2 * p(c, ch)) + w3 * p(c + 1, ch)) +
          w4 * p(c + 2, ch)) +
         w5 * p(c + 3, ch);
}
#endif

template <typename T>
Acc RightC(const Row<T>& p, const float* w, int32_t W, int ch) {
  const Acc w0 = w[0], w1 = w[1], w2 = w[2], w3 = w[3], w4 = w[4], w5 = w[5];
  return (w4 + w5) * p(W - 1, ch) +
         (((w0 * p(W - 5, ch) + w1 * p(W - 4, ch)) + w2 * p(W - 3, ch)) + w3 * p(W - 2, ch));
}

template <typename T>
Acc RightD(const Row<T>& p, const float* w, int32_t W, int ch) {
  const Acc w0 = w[0], w1 = w[1], w2 = w[2], w3 = w[3], w4 = w[4], w5 = w[5];
#if RS_LEVEL == 0
  const Acc folded = (w3 + w4) + w5;
#else
  const Acc folded = (w3 + w5) + w4;
#endif
  return folded * p(W - 1, ch) + ((w0 * p(W - 4, ch) + w1 * p(W - 3, ch)) + w2 * p(W - 2, ch));
}

template <typename T>
Acc RightE(const Row<T>& p, const float* w, int32_t W, int ch) {
  const Acc w0 = w[0], w1 = w[1], w2 = w[2], w3 = w[3], w4 = w[4], w5 = w[5];
#if RS_LEVEL == 0
  const Acc folded = ((w2 + w3) + w4) + w5;
#else
  const Acc folded = ((w2 + w3) + w5) + w4;
#endif
  return folded * p(W - 1, ch) + (w0 * p(W - 3, ch) + w1 * p(W - 2, ch));
}

// The walk over the columns in at most six runs: left A, left B, interior,
// right C, D, E. An entry that fits none of the runs still to come ends the
// pass. `interior(i0, n)` filters columns i0 .. i0 + n - 1 at the SSE levels.
template <int kChannels, typename T, typename InteriorRun>
void EdgePass(const T* srcRow, int32_t stride, const int32_t* offsets, const Tap6Weights* weights,
              float* dst, int32_t dstWidth, int32_t leftAvailable, int32_t W,
              InteriorRun interior) {
  const Row<T> p{srcRow, stride};
  int32_t i = 0;
  auto put = [&](int32_t col, auto value) {
    for (int ch = 0; ch < kChannels; ++ch)
      dst[kChannels * col + ch] = static_cast<float>(value(ch));
  };
  if (leftAvailable == 0) {
    for (; i < dstWidth && offsets[i] == 0; ++i)
      put(i, [&](int ch) { return LeftA(p, weights[i].w, ch); });
    for (; i < dstWidth && offsets[i] == stride; ++i)
      put(i, [&](int ch) { return LeftB(p, weights[i].w, 1, ch); });
  } else if (leftAvailable == 1) {
    for (; i < dstWidth && offsets[i] == 0; ++i)
      put(i, [&](int ch) { return LeftB(p, weights[i].w, 0, ch); });
  }
  const int32_t rightC = (W - 3) * stride;
  const int32_t i0 = i;
  while (i < dstWidth && offsets[i] < rightC) {
#if RS_LEVEL == 0
    const int32_t c = offsets[i] / stride;
    put(i, [&](int ch) { return Middle(p, weights[i].w, c, ch); });
#endif
    ++i;
  }
  if (i > i0) interior(i0, i - i0);
  for (; i < dstWidth && offsets[i] == rightC; ++i)
    put(i, [&](int ch) { return RightC(p, weights[i].w, W, ch); });
  for (; i < dstWidth && offsets[i] == rightC + stride; ++i)
    put(i, [&](int ch) { return RightD(p, weights[i].w, W, ch); });
  for (; i < dstWidth && offsets[i] == rightC + 2 * stride; ++i)
    put(i, [&](int ch) { return RightE(p, weights[i].w, W, ch); });
}

}  // namespace

#if RS_LEVEL == 0
#define RS_INTERIOR_CH3(Interior) [](int32_t, int32_t) {}
#define RS_INTERIOR_CH4(Interior) [](int32_t, int32_t) {}
#else
#define RS_INTERIOR_CH3(Interior)                                                           \
  [&](int32_t i0, int32_t n) {                                                              \
    RS_L(Interior)(srcRow, pixelStride, colOffsets + i0, colWeights + i0, dst + 3 * i0, n); \
  }
#define RS_INTERIOR_CH4(Interior)                                              \
  [&](int32_t i0, int32_t n) {                                                 \
    RS_L(Interior)(srcRow, colOffsets + i0, colWeights + i0, dst + 4 * i0, n); \
  }
#endif

#define RS_EDGE_CH3(Name, Interior, T)                                                     \
  void RS_L(Name)(const T* srcRow, int32_t pixelStride, const int32_t* colOffsets,         \
                  const Tap6Weights* colWeights, float* dst, int32_t dstWidth,             \
                  int32_t leftAvailable, int32_t rowWidth) {                               \
    EdgePass<3>(srcRow, pixelStride, colOffsets, colWeights, dst, dstWidth, leftAvailable, \
                rowWidth, RS_INTERIOR_CH3(Interior));                                      \
  }
#define RS_EDGE_CH4(Name, Interior, T)                                                       \
  void RS_L(Name)(const T* srcRow, const int32_t* colOffsets, const Tap6Weights* colWeights, \
                  float* dst, int32_t dstWidth, int32_t leftAvailable, int32_t rowWidth) {   \
    EdgePass<4>(srcRow, 4, colOffsets, colWeights, dst, dstWidth, leftAvailable, rowWidth,   \
                RS_INTERIOR_CH4(Interior));                                                  \
  }

RS_EDGE_CH3(HFilter6TapEdgeU8Ch3, HFilter6TapU8Ch3, uint8_t)
RS_EDGE_CH3(HFilter6TapEdgeU16Ch3, HFilter6TapU16Ch3, uint16_t)
RS_EDGE_CH3(HFilter6TapEdgeF32Ch3, HFilter6TapF32Ch3, float)
RS_EDGE_CH4(HFilter6TapEdgeU8Ch4, HFilter6TapU8Ch4, uint8_t)
RS_EDGE_CH4(HFilter6TapEdgeU16Ch4, HFilter6TapU16Ch4, uint16_t)
RS_EDGE_CH4(HFilter6TapEdgeF32Ch4, HFilter6TapF32Ch4, float)

#undef RS_EDGE_CH3
#undef RS_EDGE_CH4
#undef RS_INTERIOR_CH3
#undef RS_INTERIOR_CH4

}  // namespace resample::RS_NS
