// Clips made here with FFmpeg's encoders: Y'CbCr pictures tagged with their
// colour matrix and range come out in the colours the tags mean, and a
// looping clip starts again after its last picture has shown for its whole
// duration.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "media/video_decoder.h"
#include "platform/paths.h"
#include "tools/clip_encoder.h"
#include "video_fixture.h"

namespace {


struct Rgb {
  double r, g, b;  // 0..255
};

// The matrix constants of a colour space.
struct Matrix {
  double kr, kb;
};
constexpr Matrix kBt709{0.2126, 0.0722};
constexpr Matrix kBt601{0.299, 0.114};

// One sample scale: limited (16..235, chroma 16..240) or full range, at 8
// or 10 bits.
struct Range {
  bool full;
  int bits;
  double YZero() const { return full ? 0.0 : 16.0 * Scale(); }
  double YSpan() const { return full ? Max() : 219.0 * Scale(); }
  double CZero() const { return 128.0 * Scale(); }
  double CSpan() const { return full ? Max() : 224.0 * Scale(); }
  double Scale() const { return bits == 10 ? 4.0 : 1.0; }
  double Max() const { return (1 << bits) - 1; }
};

struct Ycc {
  int y, cb, cr;
};

Ycc ToYcc(const Rgb& c, const Matrix& m, const Range& range) {
  const double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
  const double y = m.kr * r + (1.0 - m.kr - m.kb) * g + m.kb * b;
  const double cb = (b - y) / (2.0 * (1.0 - m.kb));
  const double cr = (r - y) / (2.0 * (1.0 - m.kr));
  return {static_cast<int>(std::lround(range.YZero() + range.YSpan() * y)),
          static_cast<int>(std::lround(range.CZero() + range.CSpan() * cb)),
          static_cast<int>(std::lround(range.CZero() + range.CSpan() * cr))};
}

// The reference conversion of the stored samples, in 8-bit levels.
Rgb ToRgb(const Ycc& c, const Matrix& m, const Range& range) {
  const double y = (c.y - range.YZero()) / range.YSpan();
  const double cb = (c.cb - range.CZero()) / range.CSpan();
  const double cr = (c.cr - range.CZero()) / range.CSpan();
  const double r = y + 2.0 * (1.0 - m.kr) * cr;
  const double b = y + 2.0 * (1.0 - m.kb) * cb;
  const double g = (y - m.kr * r - m.kb * b) / (1.0 - m.kr - m.kb);
  const auto level = [](double v) { return std::clamp(std::round(v * 255.0), 0.0, 255.0); };
  return {level(r), level(g), level(b)};
}

constexpr int kClipWidth = 64;
constexpr int kClipHeight = 48;
// Four flat quarters, saturated enough that the matrices tell apart.
const Rgb kQuarters[4] = {{200, 30, 40}, {40, 180, 60}, {30, 60, 200}, {220, 190, 120}};

int QuarterAt(int x, int y) { return (y < kClipHeight / 2 ? 0 : 2) + (x < kClipWidth / 2 ? 0 : 1); }

// A lossless clip (FFV1) of `frames` pictures of the four quarters.
bool WriteQuarters(const std::string& path, AVPixelFormat format, AVColorSpace space, AVColorRange rangeTag,
                   const Matrix& m, const Range& range, int frames = 2) {
  ZClipEncoder clip;
  ZClipEncoder::Video video;
  video.format = format;
  video.width = kClipWidth;
  video.height = kClipHeight;
  video.rate = AVRational{25, 1};
  video.colorspace = space;
  video.range = rangeTag;
  if (!clip.Open(path, video)) return false;
  const int chromaShift = format == AV_PIX_FMT_YUV444P ? 0 : 1;
  const bool wide = range.bits > 8;
  for (int i = 0; i < frames; ++i) {
    AVFrame* f = clip.Picture();
    for (int plane = 0; plane < 3; ++plane) {
      const int shift = plane == 0 ? 0 : chromaShift;
      for (int y = 0; y < kClipHeight >> shift; ++y) {
        for (int x = 0; x < kClipWidth >> shift; ++x) {
          const Ycc c = ToYcc(kQuarters[QuarterAt(x << shift, y << shift)], m, range);
          const int v = plane == 0 ? c.y : plane == 1 ? c.cb : c.cr;
          uint8_t* row = f->data[plane] + y * f->linesize[plane];
          if (wide) {
            reinterpret_cast<uint16_t*>(row)[x] = static_cast<uint16_t>(v);
          } else {
            row[x] = static_cast<uint8_t>(v);
          }
        }
      }
    }
    if (!clip.SendPicture(i)) return false;
  }
  return clip.Finish();
}

class MadeClips : public vtest::VideoFixture {};

TEST_F(MadeClips, PicturesAreConvertedWithTheirTaggedMatrixAndRange) {
  struct Case {
    const char* what;
    AVPixelFormat format;
    AVColorSpace space;
    AVColorRange rangeTag;
    Matrix matrix;  // what the tags mean
    Range range;
  };
  const Case cases[] = {
      {"BT.709, limited", AV_PIX_FMT_YUV420P, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, kBt709, {false, 8}},
      {"BT.709, full", AV_PIX_FMT_YUV420P, AVCOL_SPC_BT709, AVCOL_RANGE_JPEG, kBt709, {true, 8}},
      {"BT.601, full, 4:4:4", AV_PIX_FMT_YUV444P, AVCOL_SPC_SMPTE170M, AVCOL_RANGE_JPEG, kBt601, {true, 8}},
      {"BT.709, limited, 10 bits", AV_PIX_FMT_YUV420P10LE, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, kBt709, {false, 10}},
      // Untagged pictures keep the usual reading: BT.601, limited range.
      {"untagged", AV_PIX_FMT_YUV420P, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED, kBt601, {false, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = (dir.Path() / "clip.mkv").string();
    ASSERT_TRUE(WriteQuarters(path, c.format, c.space, c.rangeTag, c.matrix, c.range));
    int64_t size = 0;
    FILE* file = plat::OpenRegularFile(path, size);
    ASSERT_NE(file, nullptr);
    ZVideoDecoder decoder;
    ASSERT_EQ(decoder.Open(file, size, false), ZVideoDecoder::OpenStatus::Ok);
    int pictures = 0;
    for (ZVideoDecoder::Step s; (s = decoder.Next()) != ZVideoDecoder::Step::End;) {
      if (s != ZVideoDecoder::Step::Picture) continue;
      ++pictures;
      for (int q = 0; q < 4; ++q) {
        // The middle of each quarter, away from the chroma edges.
        const int x = (q % 2) * kClipWidth / 2 + kClipWidth / 4;
        const int y = (q / 2) * kClipHeight / 2 + kClipHeight / 4;
        const uint8_t* p = decoder.Picture() + (size_t(y) * kClipWidth + x) * 3;
        const Rgb want = ToRgb(ToYcc(kQuarters[q], c.matrix, c.range), c.matrix, c.range);
        EXPECT_NEAR(p[2], want.r, 2.0) << "quarter " << q;
        EXPECT_NEAR(p[1], want.g, 2.0) << "quarter " << q;
        EXPECT_NEAR(p[0], want.b, 2.0) << "quarter " << q;
      }
    }
    EXPECT_EQ(pictures, 2);
  }
}

TEST_F(MadeClips, ALoopingClipStartsAgainAfterItsLastPictureHasShown) {
  // Eight pictures at 25 a second: the clip lasts 0.32 s, and its last
  // picture (at 0.28 s) shows for 40 ms before the end.
  const std::string path = (dir.Path() / "loop.mkv").string();
  ASSERT_TRUE(WriteQuarters(path, AV_PIX_FMT_YUV420P, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, kBt709, {false, 8}, 8));
  UseManualClock();
  ZVideoTexture* video = Show(path);
  ASSERT_NE(video, nullptr);
  constexpr double kLength = 0.32;
  constexpr double kFrame = 0.04;
  constexpr double kStep = 0.02;
  std::vector<double> rewinds;
  for (int step = 1; rewinds.size() < 10 && step <= 500; ++step) {
    const int before = video->Loops();
    Play(kStep, {video}, kStep);
    if (video->Loops() != before) rewinds.push_back(step * kStep);
  }
  ASSERT_EQ(rewinds.size(), 10u);
  for (size_t k = 0; k < rewinds.size(); ++k) {
    EXPECT_NEAR(rewinds[k], (k + 1) * kLength, kFrame + 1e-9) << "rewind " << k + 1;
  }
}

}  // namespace
