// The TGA reader on generated files: every stored layout of one picture,
// the power-of-two stretch, and the headers and data it refuses.
#include <gtest/gtest.h>

#include <algorithm>

#include "largest_allocation.h"
#include "render/image_decoder.h"
#include "tools/image_writers.h"

namespace {

using image::DecodedImage;
using image::DecodeTga;
using imgw::Bytes;
using imgw::Picture;

// A picture whose every pixel differs.
Picture Sample(int w, int h, int channels) {
  Picture p = imgw::MakePicture(w, h, channels);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* o = p.At(x, y);
      o[0] = static_cast<uint8_t>(x * 40 + 1);
      o[1] = static_cast<uint8_t>(y * 60 + 2);
      o[2] = static_cast<uint8_t>(x * 7 + y * 11 + 3);
      if (channels == 4) o[3] = static_cast<uint8_t>(255 - x * 30 - y);
    }
  }
  return p;
}

// The picture as the reader must hand it on: rows from the bottom up.
Bytes BottomUp(const Picture& p) {
  Bytes out;
  for (int y = p.height - 1; y >= 0; --y) out.insert(out.end(), p.At(0, y), p.At(0, y) + p.width * p.channels);
  return out;
}

int Decode(const Bytes& file, DecodedImage& out, bool powerOfTwo = true) {
  return DecodeTga(file.data(), file.size(), powerOfTwo, out);
}

TEST(TgaReader, EveryStoredLayoutGivesTheSamePixels) {
  // 4 x 2 needs no stretch; 5 x 3 is read with the stretch off.
  struct Size {
    int w, h;
    bool powerOfTwo;
  };
  for (const Size size : {Size{4, 2, true}, Size{5, 3, false}}) {
    for (int channels : {3, 4}) {
      const Picture p = Sample(size.w, size.h, channels);
      for (bool runLength : {false, true}) {
        for (bool topDown : {false, true}) {
          for (int idLength : {0, 10}) {
            imgw::TgaOptions o;
            o.runLength = runLength;
            o.topDown = topDown;
            o.idLength = idLength;
            DecodedImage out;
            SCOPED_TRACE(testing::Message() << size.w << "x" << size.h << " channels " << channels << " rle "
                                            << runLength << " top-down " << topDown << " id " << idLength);
            ASSERT_EQ(Decode(imgw::WriteTga(p, o), out, size.powerOfTwo), 0);
            EXPECT_EQ(out.width, size.w);
            EXPECT_EQ(out.height, size.h);
            EXPECT_EQ(out.hasAlpha, channels == 4);
            EXPECT_EQ(out.pixels, BottomUp(p));
          }
        }
      }
    }
  }
}

TEST(TgaReader, RunLengthRunsAndRawPacketsMix) {
  Picture p = imgw::MakePicture(200, 3, 3);  // a run longer than one packet
  for (int x = 150; x < 200; ++x) p.At(x, 1)[0] = static_cast<uint8_t>(x);
  imgw::TgaOptions o;
  o.runLength = true;
  DecodedImage out;
  ASSERT_EQ(Decode(imgw::WriteTga(p, o), out, false), 0);
  EXPECT_EQ(out.pixels, BottomUp(p));
}

TEST(TgaReader, StretchFollowsTheLinearRule) {
  // 300 x 200 stored bottom-up: red is the column (mod 256), green 37 times
  // the stored row (mod 256), blue 0.
  Picture p = imgw::MakePicture(300, 200, 3);
  for (int y = 0; y < 200; ++y) {
    const int stored = 199 - y;
    for (int x = 0; x < 300; ++x) {
      p.At(x, y)[0] = static_cast<uint8_t>(x % 256);
      p.At(x, y)[1] = static_cast<uint8_t>(stored * 37 % 256);
    }
  }
  DecodedImage out;
  ASSERT_EQ(Decode(imgw::WriteTga(p), out), 0);
  ASSERT_EQ(out.width, 512);
  ASSERT_EQ(out.height, 256);
  ASSERT_EQ(out.pixels.size(), 512u * 256 * 3);
  struct Texel {
    const char* why;
    int x, y;
    uint8_t r, g;
  };
  const Texel cases[] = {
      // x 511 samples 299.414: column 299 (red 43, green 0) blends with the
      // first pixel of the next row (red 0, green 37).
      {"row end blends with the next row", 511, 0, 25, 15},
      // x 64 samples 37.5: a fraction of exactly one half goes down.
      {"half goes down", 64, 0, 37, 0},
      {"fraction above a half goes up", 1, 0, 1, 0},
      // Row 5 samples 3.90625 between stored rows 3 (green 111) and 4 (148).
      {"vertical blend", 0, 5, 0, 145},
      // Row 255 samples 199.22: the row past the last repeats it.
      {"last row repeats", 0, 255, 0, 195},
      // The last pixel of the image has nothing after it: it repeats itself.
      {"last pixel repeats", 511, 255, 43, 195},
  };
  for (const Texel& t : cases) {
    const uint8_t* px = &out.pixels[(size_t(t.y) * 512 + t.x) * 3];
    EXPECT_EQ(px[0], t.r) << t.why;
    EXPECT_EQ(px[1], t.g) << t.why;
    EXPECT_EQ(px[2], 0) << t.why;
  }
}

TEST(TgaReader, OneByOneAndPowerOfTwoSidesKeepTheirSize) {
  for (int side : {1, 256}) {
    const Picture p = Sample(side, side, 3);
    DecodedImage out;
    ASSERT_EQ(Decode(imgw::WriteTga(p), out), 0);
    EXPECT_EQ(out.width, side);
    EXPECT_EQ(out.height, side);
    EXPECT_EQ(out.pixels, BottomUp(p));
  }
}

TEST(TgaReader, RefusedHeadersAndData) {
  const Picture p = Sample(4, 4, 3);
  const Bytes good = imgw::WriteTga(p);
  imgw::TgaOptions rle;
  rle.runLength = true;
  struct Case {
    const char* why;
    Bytes file;
    int status;
  };
  std::vector<Case> cases;
  auto with = [&](auto change) {
    imgw::TgaOptions o;
    change(o);
    return imgw::WriteTga(p, o);
  };
  cases.push_back({"16 bits", with([](imgw::TgaOptions& o) { o.depth = 16; }), 13});
  cases.push_back({"8 bits", with([](imgw::TgaOptions& o) { o.depth = 8; }), 13});
  cases.push_back({"40 bits", with([](imgw::TgaOptions& o) { o.depth = 40; }), 13});
  cases.push_back({"grey type 3", with([](imgw::TgaOptions& o) { o.imageType = 3; }), 12});
  cases.push_back({"colour-mapped", with([](imgw::TgaOptions& o) {
                     o.colourMapType = 1;
                     o.imageType = 1;
                   }),
                   1});
  cases.push_back({"truncated pixels", Bytes(good.begin(), good.end() - 1), 11});
  cases.push_back({"truncated header", Bytes(good.begin(), good.begin() + 17), 11});
  cases.push_back({"image ID past the end", Bytes(good.begin(), good.begin() + 18), 11});
  cases.back().file[0] = 30;
  {
    // The last run packet claims two pixels more than the image has.
    Bytes f = imgw::WriteTga(imgw::MakePicture(4, 4, 3), rle);
    ASSERT_EQ(f.size(), 18u + 4);  // one run of 16
    f[18] = 0x80 | 17;
    cases.push_back({"run two pixels past the end", f, 11});
  }
  {
    Bytes f = imgw::WriteTga(p, rle);
    f.pop_back();
    cases.push_back({"run-length data cut short", f, 11});
  }
  for (const Case& c : cases) {
    DecodedImage out;
    EXPECT_EQ(Decode(c.file, out), c.status) << c.why;
    EXPECT_TRUE(out.pixels.empty()) << c.why;
    EXPECT_EQ(out.width, 0) << c.why;
    EXPECT_FALSE(out.hasAlpha) << c.why;
  }
}

TEST(TgaReader, HugeRunLengthHeadersAreRefusedBeforeAnythingIsMade) {
  // A few packets under a header that claims 65535 x 65535 pixels (and,
  // with the stretch off, 16000 x 16000: under the side limit, but far more
  // pixels than the data could hold).
  struct Case {
    int side;
    bool powerOfTwo;
  };
  for (const Case c : {Case{65535, true}, Case{65535, false}, Case{16000, false}}) {
    imgw::TgaOptions o;
    o.runLength = true;
    o.width = o.height = c.side;
    Bytes f = imgw::WriteTga(imgw::MakePicture(4, 4, 4), o);
    for (int i = 0; i < 100; ++i) f.insert(f.end(), {0xFF, 1, 2, 3, 4});
    vtest::LargestAllocation watch;
    DecodedImage out;
    EXPECT_EQ(Decode(f, out, c.powerOfTwo), 11) << c.side;
    if (watch.Active()) {
      EXPECT_LT(watch.Largest(), size_t(1) << 20) << c.side;
    }
  }
}

}  // namespace
