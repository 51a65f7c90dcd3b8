// Lanczos resizes end to end through the public entries and the general
// driver, against independent scalar models of each level's arithmetic and
// against an exact Lanczos-3 computed in double.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <numbers>
#include <type_traits>

#include "lanczos_test_util.h"
#include "resample/core/resample.h"
#include "support/test_support.h"

namespace {

using namespace lztest;
using resample::ImageRect;
using resample::ImageSize;

using ResizeFn = resample::ResampleStatus (*)(const uint8_t*, ImageSize, int32_t, ImageRect,
                                              uint8_t*, int32_t, ImageSize, double, double, int);
const ResizeFn kResizeU8Ch3[] = LZ_LEVELS(ResizeU8Ch3);
const ResizeFn kResizeU8Ch4[] = LZ_LEVELS(ResizeU8Ch4);

using DriverFn = resample::ResampleStatus (*)(const void*, ImageSize, int32_t, ImageRect, void*,
                                              int32_t, ImageSize, double, double, double, double,
                                              int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
const DriverFn kDriver[] = LZ_LEVELS(ResizeByInterpolation);

// ---------------------------------------------------------------------------
// The sampling grid of the driver: position 0 on the region's first pixel,
// the ideal last position on its last, accumulated by repeated addition.
struct Grid {
  std::vector<int32_t> base;
  std::vector<double> frac;
};

Grid MakeGrid(int roiLength, double factor, int count) {
  Grid g;
  const double ideal = roiLength * factor;
  const double step = ideal > 1 ? (roiLength - 1) / (ideal - 1) : 0;
  double pos = 0;
  for (int i = 0; i < count; ++i) {
    const int32_t k = int32_t(pos + 1e-7);
    g.base.push_back(k);
    g.frac.push_back(pos - k);
    pos += step;
  }
  return g;
}

// The library's weights for the grid, from the builder of `level`.
std::vector<Tap6Weights> LibraryWeights(const Grid& g, int level) {
  std::vector<float> f(g.frac.begin(), g.frac.end());
  std::vector<Tap6Weights> w(f.size());
  if (level == 0)
    resample::BuildLanczosWeights_L0(f.data(), int32_t(f.size()), w.data());
  else {
    using Builder = void (*)(const float*, int32_t, Tap6Weights*, const float*);
    const Builder builders[] = {nullptr, resample::BuildLanczosWeights_L1,
                                resample::BuildLanczosWeights_L2, resample::BuildLanczosWeights_L3,
                                resample::BuildLanczosWeights_L4};
    builders[level](f.data(), int32_t(f.size()), w.data(), resample::gLanczos3Table);
  }
  return w;
}

// An image of any element type, `elems` elements per pixel, rows top-down.
template <typename T>
struct Image {
  int width, height, elems;
  T* data;
  const T& At(int x, int y, int e) const { return data[(size_t(y) * width + x) * elems + e]; }
};

// One source axis seen from the region: pixels from -before to after - 1.
struct Span {
  int before, after;
  int Clamp(int i) const { return std::clamp(i, -before, after - 1); }
};

// Independent model of the library's arithmetic at one level: every tap
// clamped to the image; where taps meet on an edge pixel their weights are
// added first and multiply it once. The plain level works in double and
// sums in tap order; the SSE levels work in float, sum the taps in the order
// 0, 1, 2, 3, 5, 4 at the ends of a row and pairwise inside it. With one
// channel the SSE levels sum the even and the odd taps of an inside column
// apart, in an order set by the address of its weight record in the
// driver's column table (which starts on a 32-byte boundary): form A on a
// 16-byte boundary, form B 8 bytes past one, and form A for the last column
// of an odd run of inside columns.
template <typename T>
struct LevelModel {
  bool sse;
  const Image<T>* img;
  int x0, y0, channels;
  Span xs, ys;
  Grid gx, gy;
  std::vector<Tap6Weights> wx, wy;
  std::map<int, std::vector<float>> rows;
  // One channel: the column table as the driver lays it out, and the run of
  // inside columns [insideBegin, insideEnd).
  std::shared_ptr<AlignedFloats> table;
  int insideBegin = 0, insideEnd = 0;

  void PlaceColumnTable() {
    table = std::make_shared<AlignedFloats>(6 * wx.size());
    for (size_t i = 0; i < wx.size(); ++i)
      for (int k = 0; k < 6; ++k) (*table)[6 * i + k] = wx[i].w[k];
    auto inside = [&](int i) {
      const int c = gx.base[size_t(i)];
      return xs.Clamp(c - 2) == c - 2 && xs.Clamp(c + 3) == c + 3;
    };
    const int n = int(wx.size());
    insideBegin = 0;
    while (insideBegin < n && !inside(insideBegin)) ++insideBegin;
    insideEnd = insideBegin;
    while (insideEnd < n && inside(insideEnd)) ++insideEnd;
  }

  // Form A or B of one inside column, from its record's address.
  template <typename Acc>
  Acc EvenOdd(int i, const Acc t[6]) const {
    const auto* record = table->data() + 6 * size_t(i);
    const bool lone = (insideEnd - insideBegin) % 2 == 1 && i == insideEnd - 1;
    if (lone || reinterpret_cast<uintptr_t>(record) % 16 == 0)
      return ((t[0] + t[4]) + t[2]) + ((t[1] + t[5]) + t[3]);
    return ((t[0] + t[2]) + t[4]) + ((t[1] + t[3]) + t[5]);
  }

  template <typename Acc>
  Acc Column(int y, int i, int ch) const {
    const int c = gx.base[i];
    const float* w = wx[i].w;
    auto p = [&](int x) { return Acc(img->At(x0 + x, y0 + y, ch)); };
    int pix[6];
    bool clamped = false;
    int edge = 0;
    for (int k = 0; k < 6; ++k) {
      pix[k] = xs.Clamp(c + k - 2);
      if (pix[k] != c + k - 2) {
        clamped = true;
        edge = pix[k];
      }
    }
    if (!clamped) {
      if (!sse) {
        Acc s = Acc(w[0]) * p(pix[0]);
        for (int k = 1; k < 6; ++k) s = s + Acc(w[k]) * p(pix[k]);
        return s;
      }
      if (table) {
        Acc t[6];
        for (int k = 0; k < 6; ++k) t[k] = Acc(w[k]) * p(pix[k]);
        return EvenOdd(i, t);
      }
      const Acc a = Acc(w[0]) * p(pix[0]) + Acc(w[1]) * p(pix[1]);
      const Acc b = Acc(w[2]) * p(pix[2]) + Acc(w[3]) * p(pix[3]);
      const Acc d = Acc(w[4]) * p(pix[4]) + Acc(w[5]) * p(pix[5]);
      return (a + b) + d;
    }
    static const int kPlain[6] = {0, 1, 2, 3, 4, 5}, kSse[6] = {0, 1, 2, 3, 5, 4};
    const int* order = sse ? kSse : kPlain;
    bool haveFold = false, haveRest = false;
    Acc fold = 0, rest = 0;
    for (int n = 0; n < 6; ++n) {
      const int k = order[n];
      if (pix[k] == edge) {
        fold = haveFold ? Acc(fold + Acc(w[k])) : Acc(w[k]);
        haveFold = true;
      } else {
        const Acc term = Acc(w[k]) * p(pix[k]);
        rest = haveRest ? Acc(rest + term) : term;
        haveRest = true;
      }
    }
    return fold * p(edge) + rest;
  }

  const std::vector<float>& Row(int y) {
    auto it = rows.find(y);
    if (it != rows.end()) return it->second;
    std::vector<float> out(gx.base.size() * channels);
    for (size_t i = 0; i < gx.base.size(); ++i)
      for (int ch = 0; ch < channels; ++ch)
        out[i * channels + ch] =
            sse ? Column<float>(y, int(i), ch) : float(Column<double>(y, int(i), ch));
    return rows.emplace(y, std::move(out)).first->second;
  }

  // The sum that the vertical pass forms for destination row `row`, one per
  // filtered element.
  std::vector<double> VerticalSums(int row) {
    const int c = gy.base[row];
    const float* w = wy[row].w;
    const float* r[6];
    for (int k = 0; k < 6; ++k) r[k] = Row(ys.Clamp(c + k - 2)).data();
    std::vector<double> sums(gx.base.size() * channels);
    for (size_t e = 0; e < sums.size(); ++e) {
      if (!sse) {
        double s = double(r[0][e]) * w[0] + double(r[1][e]) * w[1];
        for (int k = 2; k < 6; ++k) s += double(r[k][e]) * w[k];
        sums[e] = s;
      } else {
        float s = 0.0f;
        for (int k = 0; k < 6; ++k) s = s + r[k][e] * w[k];
        sums[e] = s;
      }
    }
    return sums;
  }

  void Forget(int belowRow) { rows.erase(rows.begin(), rows.lower_bound(belowRow)); }
};

template <typename T>
T ToElement(double s, bool sse);
template <>
uint8_t ToElement<uint8_t>(double s, bool sse) {
  const double v = sse ? double(float(s) + 0.5000001f) : s + 0.5000001;
  return uint8_t(std::clamp(std::trunc(v), 0.0, 255.0));
}
template <>
uint16_t ToElement<uint16_t>(double s, bool sse) {
  const double v = sse ? double(float(s) + 0.5000001f) : s + 0.5000001;
  return uint16_t(std::clamp(std::trunc(v), 0.0, 65535.0));
}
template <>
float ToElement<float>(double s, bool) {
  return float(s);
}

struct Request {
  int srcW, srcH;
  ImageRect roi;
  double fx, fy;
  int dstW, dstH;
};

// The model's whole destination, `elems` elements per pixel of which the
// first `channels` are computed; the others keep `keep`.
template <typename T>
std::vector<T> ModelResize(const Image<T>& img, const Request& r, int channels, int level,
                           T keep = T(0)) {
  LevelModel<T> m;
  m.sse = level > 0;
  m.img = &img;
  m.x0 = r.roi.x;
  m.y0 = r.roi.y;
  m.channels = channels;
  m.xs = Span{r.roi.x, r.srcW - r.roi.x};
  m.ys = Span{r.roi.y, r.srcH - r.roi.y};
  m.gx = MakeGrid(std::min(r.roi.width, r.srcW - r.roi.x), r.fx, r.dstW);
  m.gy = MakeGrid(std::min(r.roi.height, r.srcH - r.roi.y), r.fy, r.dstH);
  m.wx = LibraryWeights(m.gx, level);
  m.wy = LibraryWeights(m.gy, level);
  if (channels == 1 && m.sse) m.PlaceColumnTable();
  std::vector<T> out(size_t(r.dstW) * r.dstH * img.elems, keep);
  for (int j = 0; j < r.dstH; ++j) {
    m.Forget(m.ys.Clamp(m.gy.base[j] - 2));
    const std::vector<double> sums = m.VerticalSums(j);
    for (int i = 0; i < r.dstW; ++i)
      for (int ch = 0; ch < channels; ++ch)
        out[(size_t(j) * r.dstW + i) * img.elems + ch] =
            ToElement<T>(sums[size_t(i) * channels + ch], m.sse);
  }
  return out;
}

// Exact Lanczos-3 on the same grid: weights from sin, normalised, all sums in
// double, rounded once to nearest.
double Lanczos3(double x) {
  if (x == 0) return 1;
  if (std::fabs(x) >= 3) return 0;
  const double px = std::numbers::pi * x;
  return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}

std::vector<std::array<double, 6>> ExactWeights(const Grid& g) {
  std::vector<std::array<double, 6>> out;
  for (double t : g.frac) {
    std::array<double, 6> w;
    double s = 0;
    for (int k = 0; k < 6; ++k) s += (w[k] = Lanczos3(k - 2 - t));
    for (double& x : w) x /= s;
    out.push_back(w);
  }
  return out;
}

std::vector<uint8_t> ExactResize(const Image<uint8_t>& img, const Request& r, int channels) {
  const Span xs{r.roi.x, r.srcW - r.roi.x}, ys{r.roi.y, r.srcH - r.roi.y};
  const Grid gx = MakeGrid(r.roi.width, r.fx, r.dstW), gy = MakeGrid(r.roi.height, r.fy, r.dstH);
  const auto wx = ExactWeights(gx), wy = ExactWeights(gy);
  std::map<int, std::vector<double>> rows;
  auto row = [&](int y) -> const std::vector<double>& {
    auto it = rows.find(y);
    if (it != rows.end()) return it->second;
    std::vector<double> out(size_t(r.dstW) * channels);
    for (int i = 0; i < r.dstW; ++i)
      for (int ch = 0; ch < channels; ++ch) {
        double s = 0;
        for (int k = 0; k < 6; ++k)
          s += wx[i][k] * img.At(r.roi.x + xs.Clamp(gx.base[i] + k - 2), r.roi.y + y, ch);
        out[size_t(i) * channels + ch] = s;
      }
    return rows.emplace(y, std::move(out)).first->second;
  };
  std::vector<uint8_t> out(size_t(r.dstW) * r.dstH * img.elems);
  for (int j = 0; j < r.dstH; ++j) {
    rows.erase(rows.begin(), rows.lower_bound(ys.Clamp(gy.base[j] - 2)));
    const double* rk[6];
    for (int k = 0; k < 6; ++k) rk[k] = row(ys.Clamp(gy.base[j] + k - 2)).data();
    for (size_t e = 0; e < size_t(r.dstW) * channels; ++e) {
      double s = 0;
      for (int k = 0; k < 6; ++k) s += wy[j][k] * rk[k][e];
      out[(size_t(j) * r.dstW + e / channels) * img.elems + e % channels] =
          uint8_t(std::clamp(std::floor(s + 0.5), 0.0, 255.0));
    }
  }
  return out;
}

// A photograph-like test picture: smooth shading with sharp-edged shapes
// (which overshoot and exercise the clamping) and a little texture. Built
// from per-column and per-row tables, since large pictures are filled here.
struct Picture {
  int w, h;
  std::vector<double> sx[3], sy[3], tx, ux, ty, uy;
  Picture(int w_, int h_) : w(w_), h(h_), tx(w_), ux(w_), ty(h_), uy(h_) {
    for (int ch = 0; ch < 3; ++ch) {
      for (int x = 0; x < w; ++x) {
        sx[ch].push_back(std::sin(6.0 * x / w + 2.0 * ch));
      }
      for (int y = 0; y < h; ++y) {
        sy[ch].push_back(std::cos(4.5 * y / h - ch));
      }
    }
    for (int x = 0; x < w; ++x) {
      tx[x] = std::sin(0.09 * x);
      ux[x] = std::cos(0.09 * x);
    }
    for (int y = 0; y < h; ++y) {
      ty[y] = std::cos(0.18 * y);
      uy[y] = std::sin(0.18 * y);
    }
  }
  uint8_t operator()(int x, int y, int ch) const {
    double value = 128 + 90 * sx[ch][x] * sy[ch][y] + 20 * (tx[x] * ty[y] + ux[x] * uy[y]);
    if ((x / 97 + y / 61) % 7 == 0) value = ch == 1 ? 250 : 5;  // hard-edged blocks
    return uint8_t(std::clamp(value, 0.0, 255.0));
  }
};

// Fills a buffer (guard-paged: the image's last byte touches the guard).
Image<uint8_t> FillPicture(vtest::GuardedBuffer& buf, int w, int h, int elems) {
  Image<uint8_t> img{w, h, elems, buf.data()};
  const Picture picture(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int e = 0; e < elems; ++e)
        buf.data()[(size_t(y) * w + x) * elems + e] = picture(x, y, e % 3);
  return img;
}

void CheckLargeThreeChannel(const Request& r) {
  vtest::GuardedBuffer src(size_t(r.srcW) * r.srcH * 3);
  const Image<uint8_t> img = FillPicture(src, r.srcW, r.srcH, 3);
  // The models run beside the library (one for the plain level, one for the
  // SSE levels, whose builders give the same weights, and the exact one).
  auto model0 = std::async(std::launch::async, [&] { return ModelResize(img, r, 3, 0); });
  auto model1 = std::async(std::launch::async, [&] { return ModelResize(img, r, 3, 1); });
  auto exact = std::async(std::launch::async, [&] { return ExactResize(img, r, 3); });
  const size_t dstBytes = size_t(r.dstW) * r.dstH * 3;
  std::vector<std::vector<uint8_t>> out(kLevels);
  for (int level = 0; level < kLevels; ++level) {
    vtest::GuardedBuffer dst(dstBytes);
    ASSERT_EQ(
        kResizeU8Ch3[level](src.data(), {r.srcW, r.srcH}, r.srcW * 3, r.roi, dst.data(), r.dstW * 3,
                            {r.dstW, r.dstH}, r.fx, r.fy, resample::RESIZE_LANCZOS),
        resample::RESAMPLE_OK);
    out[level].assign(dst.data(), dst.data() + dstBytes);
  }
  for (int level = 2; level < kLevels; ++level)
    EXPECT_TRUE(out[level] == out[1]) << "level " << level;
  EXPECT_TRUE(model0.get() == out[0]) << "plain level differs from its model";
  EXPECT_TRUE(model1.get() == out[1]) << "SSE levels differ from their model";
  const std::vector<uint8_t> reference = exact.get();
  for (int level : {0, 1}) {
    size_t equal = 0, worst = 0;
    for (size_t i = 0; i < dstBytes; ++i) {
      const size_t d = size_t(std::abs(int(out[level][i]) - int(reference[i])));
      equal += d == 0;
      worst = std::max(worst, d);
    }
    EXPECT_LE(worst, 1u) << "level " << level;
    EXPECT_GE(double(equal) / double(dstBytes), 0.999) << "level " << level;
  }
}

TEST(LanczosResize, ThreeThousandByTwoThousandTo2048) {
  CheckLargeThreeChannel(
      {3000, 2000, {0, 0, 3000, 2000}, 2048.0 / 3000, 2048.0 / 3000, 2048, 1365});
}

TEST(LanczosResize, FourK_SquareToHalf) {
  CheckLargeThreeChannel({4096, 4096, {0, 0, 4096, 4096}, 0.5, 0.5, 2048, 2048});
}

// Vertical and horizontal enlargement (the single-advance ring), and a mixed
// request, each equal to its model at every level.
TEST(LanczosResize, EnlargementAndMixedFactorsFollowTheModels) {
  const Request requests[] = {{40, 30, {0, 0, 40, 30}, 2.5, 2.5, 100, 75},
                              {41, 33, {0, 0, 41, 33}, 0.5, 3.0, 20, 99},
                              {64, 9, {0, 0, 64, 9}, 1.0, 1.0, 64, 9}};
  for (const auto& r : requests) {
    vtest::GuardedBuffer src(size_t(r.srcW) * r.srcH * 3);
    const Image<uint8_t> img = FillPicture(src, r.srcW, r.srcH, 3);
    for (int level = 0; level < kLevels; ++level) {
      std::vector<uint8_t> dst(size_t(r.dstW) * r.dstH * 3);
      ASSERT_EQ(
          kResizeU8Ch3[level](src.data(), {r.srcW, r.srcH}, r.srcW * 3, r.roi, dst.data(),
                              r.dstW * 3, {r.dstW, r.dstH}, r.fx, r.fy, resample::RESIZE_LANCZOS),
          resample::RESAMPLE_OK);
      EXPECT_TRUE(dst == ModelResize(img, r, 3, level))
          << "level " << level << " " << r.dstW << "x" << r.dstH;
    }
  }
}

// A region inside a larger image takes its neighbours' pixels as taps: the
// result differs from resizing the same region cropped on its own, and
// equals the model that reads those neighbours.
TEST(LanczosResize, RegionReadsItsRealNeighbours) {
  const int w = 64, h = 48;
  vtest::GuardedBuffer src(size_t(w) * h * 3);
  std::mt19937 rng(41);
  for (size_t i = 0; i < src.size(); ++i) src.data()[i] = uint8_t(rng());
  const Image<uint8_t> img{w, h, 3, src.data()};
  const ImageRect roi{16, 12, 32, 24};
  std::vector<uint8_t> cropped(size_t(roi.width) * roi.height * 3);
  for (int y = 0; y < roi.height; ++y)
    std::memcpy(&cropped[size_t(y) * roi.width * 3], &img.At(roi.x, roi.y + y, 0),
                size_t(roi.width) * 3);
  for (double f : {0.75, 1.5}) {
    const int dw = int(roi.width * f), dh = int(roi.height * f);
    const Request inside{w, h, roi, f, f, dw, dh};
    for (int level = 0; level < kLevels; ++level) {
      std::vector<uint8_t> a(size_t(dw) * dh * 3), b(a.size());
      ASSERT_EQ(kResizeU8Ch3[level](src.data(), {w, h}, w * 3, roi, a.data(), dw * 3, {dw, dh}, f,
                                    f, resample::RESIZE_LANCZOS),
                resample::RESAMPLE_OK);
      ASSERT_EQ(kResizeU8Ch3[level](cropped.data(), {roi.width, roi.height}, roi.width * 3,
                                    {0, 0, roi.width, roi.height}, b.data(), dw * 3, {dw, dh}, f, f,
                                    resample::RESIZE_LANCZOS),
                resample::RESAMPLE_OK);
      EXPECT_TRUE(a == ModelResize(img, inside, 3, level)) << "level " << level;
      EXPECT_FALSE(a == b) << "level " << level;
    }
  }
}

// Rows stored bottom-up (a negative step) give the same result.
TEST(LanczosResize, BottomUpSourceGivesTheSameResult) {
  const int w = 50, h = 40, dw = 33, dh = 27;
  const double f = 0.66;
  vtest::GuardedBuffer src(size_t(w) * h * 3);
  const Image<uint8_t> img = FillPicture(src, w, h, 3);
  std::vector<uint8_t> flipped(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y)
    std::memcpy(&flipped[size_t(h - 1 - y) * w * 3], &img.At(0, y, 0), size_t(w) * 3);
  for (int level = 0; level < kLevels; ++level) {
    std::vector<uint8_t> a(size_t(dw) * dh * 3), b(a.size());
    kResizeU8Ch3[level](src.data(), {w, h}, w * 3, {0, 0, w, h}, a.data(), dw * 3, {dw, dh}, f, f,
                        resample::RESIZE_LANCZOS);
    kResizeU8Ch3[level](&flipped[size_t(h - 1) * w * 3], {w, h}, -w * 3, {0, 0, w, h}, b.data(),
                        dw * 3, {dw, dh}, f, f, resample::RESIZE_LANCZOS);
    EXPECT_TRUE(a == b) << "level " << level;
  }
}

// The four-channel entry filters alpha like the other channels: an image
// whose alpha repeats its red channel keeps them equal, and every channel
// equals the model. The public entry runs the selected level.
TEST(LanczosResize, FourChannelEntryTreatsAlphaLikeColour) {
  const int w = 300, h = 200, dw = 128, dh = 85;
  const double f = 128.0 / 300;
  vtest::GuardedBuffer src(size_t(w) * h * 4);
  Image<uint8_t> img = FillPicture(src, w, h, 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) src.data()[(size_t(y) * w + x) * 4 + 3] = img.At(x, y, 0);
  const Request r{w, h, {0, 0, w, h}, f, f, dw, dh};
  for (int level = 0; level < kLevels; ++level) {
    vtest::GuardedBuffer dst(size_t(dw) * dh * 4);
    ASSERT_EQ(kResizeU8Ch4[level](src.data(), {w, h}, w * 4, r.roi, dst.data(), dw * 4, {dw, dh}, f,
                                  f, resample::RESIZE_LANCZOS),
              resample::RESAMPLE_OK);
    const std::vector<uint8_t> out(dst.data(), dst.data() + dst.size());
    EXPECT_TRUE(out == ModelResize(img, r, 4, level)) << "level " << level;
    for (size_t p = 0; p < size_t(dw) * dh; ++p) ASSERT_EQ(out[4 * p + 3], out[4 * p]) << level;
  }
  std::vector<uint8_t> viaEntry(size_t(dw) * dh * 4), direct(viaEntry.size());
  ASSERT_EQ(resample::ResizeU8Ch4(src.data(), {w, h}, w * 4, r.roi, viaEntry.data(), dw * 4,
                                  {dw, dh}, f, f, resample::RESIZE_LANCZOS),
            resample::RESAMPLE_OK);
  kResizeU8Ch4[resample::gCpuLevel.load()](src.data(), {w, h}, w * 4, r.roi, direct.data(), dw * 4,
                                           {dw, dh}, f, f, resample::RESIZE_LANCZOS);
  EXPECT_TRUE(viaEntry == direct);
}

// Through the driver: three channels in four-element pixels keep every
// fourth element, and the 16-bit and float kernels follow their models.
TEST(LanczosResize, OtherElementTypesAndSkipAlphaThroughTheDriver) {
  const int w = 37, h = 29, dw = 23, dh = 41;
  const double fx = 23.0 / 37, fy = 41.0 / 29;
  const Request r{w, h, {0, 0, w, h}, fx, fy, dw, dh};
  std::vector<uint8_t> u8(size_t(w) * h * 4);
  std::vector<uint16_t> u16(u8.size());
  std::vector<float> f32(u8.size());
  const Picture picture(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int e = 0; e < 4; ++e) {
        const size_t i = (size_t(y) * w + x) * 4 + e;
        u8[i] = picture(x, y, e % 3);
        u16[i] = uint16_t(u8[i] * 257 + x);
        f32[i] = u8[i] / 255.0f - 0.25f;
      }
  for (int level = 0; level < kLevels; ++level) {
    std::vector<uint8_t> o8(size_t(dw) * dh * 4, 0xAB);
    ASSERT_EQ(kDriver[level](u8.data(), {w, h}, w * 4, r.roi, o8.data(), dw * 4, {dw, dh}, fx, fy,
                             0, 0, 4, resample::RESAMPLE_LAYOUT_3CH, resample::RESAMPLE_ELEM_U8, 0,
                             resample::RESIZE_LANCZOS, resample::RESAMPLE_FACTORS_SCALE),
              resample::RESAMPLE_OK);
    EXPECT_TRUE(o8 == ModelResize(Image<uint8_t>{w, h, 4, u8.data()}, r, 3, level, uint8_t(0xAB)))
        << level;

    std::vector<uint16_t> o16(size_t(dw) * dh * 4);
    ASSERT_EQ(kDriver[level](u16.data(), {w, h}, w * 8, r.roi, o16.data(), dw * 8, {dw, dh}, fx, fy,
                             0, 0, 4, resample::RESAMPLE_LAYOUT_4CH, resample::RESAMPLE_ELEM_U16, 0,
                             resample::RESIZE_LANCZOS, resample::RESAMPLE_FACTORS_SCALE),
              resample::RESAMPLE_OK);
    EXPECT_TRUE(o16 == ModelResize(Image<uint16_t>{w, h, 4, u16.data()}, r, 4, level)) << level;

    std::vector<float> of(size_t(dw) * dh * 4, 7.0f);
    ASSERT_EQ(
        kDriver[level](f32.data(), {w, h}, w * 16, r.roi, of.data(), dw * 16, {dw, dh}, fx, fy, 0,
                       0, 4, resample::RESAMPLE_LAYOUT_3CH, resample::RESAMPLE_ELEM_F32, 0,
                       resample::RESIZE_LANCZOS, resample::RESAMPLE_FACTORS_SCALE),
        resample::RESAMPLE_OK);
    const auto model = ModelResize(Image<float>{w, h, 4, f32.data()}, r, 3, level, 7.0f);
    for (size_t i = 0; i < of.size(); ++i)
      ASSERT_EQ(Bits(of[i]), Bits(model[i])) << level << " " << i;
  }
}

// ---------------------------------------------------------------------------
// One channel and planes, through ResizeImage.

using ImageFn = resample::ResampleStatus (*)(const void*, ImageSize, int32_t, ImageRect, void*,
                                             int32_t, ImageSize, double, double, int, int32_t,
                                             int32_t, int32_t, int32_t);
const ImageFn kResizeImage[] = LZ_LEVELS(ResizeImage);

template <typename T>
constexpr int32_t kElem = std::is_same_v<T, uint8_t>    ? resample::RESAMPLE_ELEM_U8
                          : std::is_same_v<T, uint16_t> ? resample::RESAMPLE_ELEM_U16
                                                        : resample::RESAMPLE_ELEM_F32;

// Samples of each type from a picture byte: 16-bit values use the full
// range, floats run from -0.25 to 0.75.
template <typename T>
T FromByte(uint8_t v, int x) {
  (void)x;
  if constexpr (std::is_same_v<T, uint8_t>) return v;
  if constexpr (std::is_same_v<T, uint16_t>) return uint16_t(v * 256 + (x * 37) % 256);
  if constexpr (std::is_same_v<T, float>) return v / 255.0f - 0.25f;
}

// One plane, its last element against a guard page. `variant` picks the
// picture channel (and inverts it from 3 on), so planes differ.
template <typename T>
struct Plane {
  int w, h;
  std::unique_ptr<vtest::GuardedBuffer> buf;
  Plane(int w_, int h_, int variant)
      : w(w_), h(h_), buf(std::make_unique<vtest::GuardedBuffer>(size_t(w_) * h_ * sizeof(T))) {
    const Picture picture(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t v = picture(x, y, variant % 3);
        data()[size_t(y) * w + x] = FromByte<T>(variant >= 3 ? uint8_t(255 - v) : v, x);
      }
  }
  T* data() { return reinterpret_cast<T*>(buf->data()); }
  Image<T> image() { return Image<T>{w, h, 1, data()}; }
};

template <typename T>
bool SameBits(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

Request MakeRequest(int w, int h, ImageRect roi, double fx, double fy) {
  return {w, h, roi, fx, fy, int(roi.width * fx + 1e-7), int(roi.height * fy + 1e-7)};
}

template <typename T>
std::vector<T> ResizeOne(int level, const T* src, const Request& r, int32_t stride = 1) {
  std::vector<T> out(size_t(r.dstW) * r.dstH);
  EXPECT_EQ(kResizeImage[level](src, {r.srcW, r.srcH}, r.srcW * int32_t(sizeof(T)), r.roi,
                                out.data(), r.dstW * int32_t(sizeof(T)), {r.dstW, r.dstH}, r.fx,
                                r.fy, resample::RESIZE_LANCZOS, kElem<T>,
                                resample::RESAMPLE_LAYOUT_1CH, stride, 0),
            resample::RESAMPLE_OK);
  return out;
}

// Enlarging, shrinking and mixed requests on regions at 0, at 1 and inside
// the image: the SSE levels agree, each level equals its model, and 8-bit
// results lie within one of an exact Lanczos-3.
template <typename T>
void CheckOneChannel() {
  const Request requests[] = {MakeRequest(57, 43, {0, 0, 57, 43}, 2.5, 1.75),
                              MakeRequest(97, 61, {0, 0, 97, 61}, 0.4, 0.45),
                              MakeRequest(64, 48, {1, 1, 50, 40}, 0.7, 1.3),
                              MakeRequest(80, 60, {11, 7, 45, 33}, 0.6, 2.2),
                              MakeRequest(31, 9, {0, 1, 31, 8}, 1.0, 1.0)};
  for (const Request& r : requests) {
    Plane<T> plane(r.srcW, r.srcH, 1);
    const Image<T> img = plane.image();
    std::vector<std::vector<T>> out(kLevels);
    for (int level = 0; level < kLevels; ++level) {
      out[level] = ResizeOne(level, plane.data(), r);
      EXPECT_TRUE(SameBits(out[level], ModelResize(img, r, 1, level)))
          << "level " << level << " elem " << kElem<T> << " " << r.dstW << "x" << r.dstH;
    }
    for (int level = 2; level < kLevels; ++level)
      EXPECT_TRUE(SameBits(out[level], out[1])) << "level " << level;
    if constexpr (std::is_same_v<T, uint8_t>) {
      const std::vector<uint8_t> exact = ExactResize(img, r, 1);
      for (int level : {0, 1})
        for (size_t i = 0; i < exact.size(); ++i)
          ASSERT_LE(std::abs(int(out[level][i]) - int(exact[i])), 1)
              << "level " << level << " element " << i;
    }
  }
}

TEST(LanczosResizeOneChannel, EveryElementTypeFollowsTheModels) {
  CheckOneChannel<uint8_t>();
  CheckOneChannel<uint16_t>();
  CheckOneChannel<float>();
}

// Each plane of a planar resize is the one-channel resize of that plane
// alone, and stays the same whatever the other planes hold.
template <typename T>
void CheckPlanes(int planeCount) {
  const Request r = MakeRequest(45, 38, {3, 2, 39, 33}, 0.55, 1.6);
  std::vector<Plane<T>> planes;
  for (int p = 0; p < planeCount; ++p) planes.emplace_back(r.srcW, r.srcH, p);
  const int32_t layout =
      planeCount == 4 ? resample::RESAMPLE_LAYOUT_4CH : resample::RESAMPLE_LAYOUT_3CH;
  auto resizePlanes = [&](int level) {
    std::vector<std::vector<T>> out(size_t(planeCount), std::vector<T>(size_t(r.dstW) * r.dstH));
    const void* src[4] = {};
    void* dst[4] = {};
    for (int p = 0; p < planeCount; ++p) {
      src[p] = planes[size_t(p)].data();
      dst[p] = out[size_t(p)].data();
    }
    EXPECT_EQ(kResizeImage[level](src, {r.srcW, r.srcH}, r.srcW * int32_t(sizeof(T)), r.roi, dst,
                                  r.dstW * int32_t(sizeof(T)), {r.dstW, r.dstH}, r.fx, r.fy,
                                  resample::RESIZE_LANCZOS, kElem<T>, layout, 0, 1),
              resample::RESAMPLE_OK);
    return out;
  };
  for (int level = 0; level < kLevels; ++level) {
    const auto out = resizePlanes(level);
    for (int p = 0; p < planeCount; ++p)
      EXPECT_TRUE(SameBits(out[size_t(p)], ResizeOne(level, planes[size_t(p)].data(), r)))
          << "level " << level << " plane " << p << " of " << planeCount;
    EXPECT_FALSE(SameBits(out[0], out[1]));
    // New data in plane 1 changes plane 1 only.
    Plane<T> saved(r.srcW, r.srcH, 1);
    std::swap(planes[1], saved);
    for (int y = 0; y < r.srcH; ++y)
      for (int x = 0; x < r.srcW; ++x)
        planes[1].data()[size_t(y) * r.srcW + x] = FromByte<T>(uint8_t(x * 7 + y * 3), x);
    const auto changed = resizePlanes(level);
    std::swap(planes[1], saved);
    for (int p = 0; p < planeCount; ++p)
      EXPECT_EQ(SameBits(changed[size_t(p)], out[size_t(p)]), p != 1)
          << "level " << level << " plane " << p << " of " << planeCount;
  }
}

TEST(LanczosResizeOneChannel, PlanesAreResizedOneByOne) {
  for (int planeCount : {3, 4}) {
    CheckPlanes<uint8_t>(planeCount);
    CheckPlanes<uint16_t>(planeCount);
    CheckPlanes<float>(planeCount);
  }
}

// One channel is one element per pixel: a stride of 3 gives the stride-1
// result, for a region in the image's bottom-right corner too, and the
// public entry runs the selected level.
TEST(LanczosResizeOneChannel, StrideThreeIsStrideOne) {
  for (const Request& r : {MakeRequest(40, 30, {28, 20, 12, 10}, 1.5, 1.5),
                           MakeRequest(40, 30, {0, 0, 40, 30}, 0.45, 0.6)}) {
    Plane<uint8_t> u8(r.srcW, r.srcH, 2);
    Plane<float> f32(r.srcW, r.srcH, 2);
    for (int level = 0; level < kLevels; ++level) {
      const auto one = ResizeOne(level, u8.data(), r);
      EXPECT_TRUE(one == ResizeOne(level, u8.data(), r, 3)) << "level " << level;
      EXPECT_TRUE(one == ModelResize(u8.image(), r, 1, level)) << "level " << level;
      EXPECT_TRUE(SameBits(ResizeOne(level, f32.data(), r), ResizeOne(level, f32.data(), r, 3)))
          << "level " << level;
    }
    std::vector<uint8_t> viaEntry(size_t(r.dstW) * r.dstH);
    ASSERT_EQ(resample::ResizeImage(u8.data(), {r.srcW, r.srcH}, r.srcW, r.roi, viaEntry.data(),
                                    r.dstW, {r.dstW, r.dstH}, r.fx, r.fy, resample::RESIZE_LANCZOS,
                                    resample::RESAMPLE_ELEM_U8, resample::RESAMPLE_LAYOUT_1CH, 3,
                                    0),
              resample::RESAMPLE_OK);
    EXPECT_TRUE(viaEntry == ResizeOne(resample::gCpuLevel.load(), u8.data(), r));
  }
}

}  // namespace
