// The layouts that authors' files come in, each decoded to the picture a
// viewer shows: BMP rows stored either way, run-length BMP and BMP of the
// oldest (12-byte) and the OS/2 (64-byte) header, TIFF in all
// eight orientations, with either kind of alpha and in CMYK, PNG with an
// empty first data chunk, interlaced and placed GIF pictures; and the same
// layouts as another tool wrote them (tests/texture/files). The expected
// pixels are written here from each layout's rule.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "largest_allocation.h"
#include "render/image_decoder.h"
#include "support/test_support.h"
#include "tools/image_writers.h"

namespace {

using image::DecodedImage;
using imgw::Bytes;
using imgw::Picture;

// Colours by letter; K is also what a pixel that no data reaches shows
// (transparent, laid over black).
const std::map<char, std::vector<int>>& Colours() {
  static const std::map<char, std::vector<int>> colours = {
      {'K', {0, 0, 0}},     {'R', {255, 0, 0}},   {'G', {0, 255, 0}},   {'B', {0, 0, 255}},
      {'Y', {255, 255, 0}}, {'C', {0, 255, 255}}, {'M', {255, 0, 255}}, {'W', {255, 255, 255}},
  };
  return colours;
}

// A picture from rows of letters, top row first ("RG/BY").
Picture Letters(const std::string& rows) {
  std::vector<std::string> lines(1);
  for (char c : rows) {
    if (c == '/') {
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  Picture p = imgw::MakePicture(static_cast<int>(lines[0].size()), static_cast<int>(lines.size()), 3);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const std::vector<int>& c = Colours().at(lines[y][x]);
      for (int k = 0; k < 3; ++k) p.At(x, y)[k] = static_cast<uint8_t>(c[k]);
    }
  }
  return p;
}

// The decoded pixels, top row first, each channel an int.
std::vector<int> TopDown(const DecodedImage& d) {
  const int channels = d.hasAlpha ? 4 : 3;
  std::vector<int> out;
  for (int y = d.height - 1; y >= 0; --y) {
    const uint8_t* row = &d.pixels[size_t(y) * d.width * channels];
    out.insert(out.end(), row, row + size_t(d.width) * channels);
  }
  return out;
}

std::vector<int> Expected(const std::string& rows) {
  const Picture p = Letters(rows);
  return std::vector<int>(p.pixels.begin(), p.pixels.end());
}

Bytes Tiff(const Picture& p, const imgw::TiffOptions& o) {
  vtest::TempDir dir;
  const std::string path = (dir.Path() / "t.tif").string();
  EXPECT_TRUE(imgw::WriteTiffFile(path, p, o));
  const std::string s = vtest::ReadAll(path);
  return Bytes(s.begin(), s.end());
}

Bytes OrientedTiff(int orientation) {
  imgw::TiffOptions o;
  o.orientation = orientation;
  return Tiff(Letters("RGB/YCM"), o);
}

Picture Rgba(int width, const std::vector<uint8_t>& texels) {
  Picture p = imgw::MakePicture(width, 1, 4);
  p.pixels = texels;
  return p;
}

// Palettes of the run-length files: indexes 0.. are R, G, B, Y, W.
const Bytes kPalette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0, 255, 255, 255};

// A palette of `size` entries, black but for the given letters from `first`.
Bytes PaletteOf(size_t size, size_t first, const std::string& letters) {
  Bytes palette(size * 3, 0);
  for (size_t i = 0; i < letters.size(); ++i) {
    const std::vector<int>& c = Colours().at(letters[i]);
    for (int k = 0; k < 3; ++k) palette[(first + i) * 3 + k] = static_cast<uint8_t>(c[k]);
  }
  return palette;
}

// 24-bit BMP rows of the picture (B, G, R, rows padded to 4 bytes), bottom
// row first or top row first.
Bytes BgrRows(const Picture& p, bool topDown) {
  const size_t stride = (size_t(p.width) * 3 + 3) / 4 * 4;
  Bytes data(stride * p.height, 0);
  for (int r = 0; r < p.height; ++r) {
    const int y = topDown ? r : p.height - 1 - r;
    for (int x = 0; x < p.width; ++x) {
      for (int k = 0; k < 3; ++k) data[r * stride + size_t(x) * 3 + k] = p.At(x, y)[2 - k];
    }
  }
  return data;
}

// The pictures of tests/texture/files/README.md made of many colours:
// pixel i, top row first, of 16 and of 256 colours.
std::vector<int> Colours16() {
  std::vector<int> out;
  for (int i = 0; i < 16; ++i) out.insert(out.end(), {(i * 53 + 17) % 256, (255 - i * 29 + 512) % 256, (i * 97 + 40) % 256});
  return out;
}
std::vector<int> Colours256() {
  std::vector<int> out;
  for (int i = 0; i < 256; ++i) out.insert(out.end(), {i, (i * 7 + 3) % 256, 255 - i});
  return out;
}

struct Case {
  const char* why;
  Bytes file;
  const char16_t* ext;
  int status;
  int width, height;
  bool alpha;
  std::vector<int> pixels;  // top row first
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  // Rows stored top first (a negative height) or bottom first: one picture.
  cases.push_back({"top-down BMP", imgw::WriteBmp24(Letters("RGB/YCM"), true), u".bmp", 0, 3, 2, false,
                   Expected("RGB/YCM")});
  cases.push_back({"bottom-up BMP", imgw::WriteBmp24(Letters("RGB/YCM"), false), u".bmp", 0, 3, 2, false,
                   Expected("RGB/YCM")});

  // Plain rows must all be there (the last row's padding may be missing).
  const Bytes bmp = imgw::WriteBmp24(Letters("RGB/YCM"), false);
  cases.push_back({"BMP without its last row's padding", Bytes(bmp.begin(), bmp.end() - 3), u".bmp", 0, 3, 2, false,
                   Expected("RGB/YCM")});
  cases.push_back({"BMP missing pixel data", Bytes(bmp.begin(), bmp.end() - 4), u".bmp", 1, 0, 0, false, {}});

  // RLE8, bottom row first: a run; three stored indexes (padded to an even
  // count) and a run of one; a move two to the right, then a run of two.
  const Bytes rle8 = {4, 1, 0, 0,  0, 3, 2, 3, 1, 0, 1, 0, 0, 0,  0, 2, 2, 0, 2, 3, 0, 1};
  cases.push_back({"RLE8", imgw::WriteBmpRaw(4, 3, 8, 1, kPalette, rle8), u".bmp", 0, 4, 3, false,
                   Expected("KKYY/BYGR/GGGG")});
  // A run of 200 in a row of 4 and a run after it: the row keeps 4; six
  // stored indexes in a row: the first 4; a move out of the picture ends it.
  const Bytes rle8Over = {200, 1, 1, 2, 0, 0,  0, 6, 0, 1, 2, 3, 0, 1, 0, 0,  1, 3, 0, 2, 0, 5, 4, 2, 0, 1};
  cases.push_back({"RLE8 runs past the row and the picture", imgw::WriteBmpRaw(4, 3, 8, 1, kPalette, rle8Over),
                   u".bmp", 0, 4, 3, false, Expected("YKKK/RGBY/GGGG")});
  // Rows stored top first (a negative height) also in run-length data.
  const Bytes rle8Top = {2, 0, 0, 0, 2, 2, 0, 1};
  cases.push_back({"RLE8 top-down", imgw::WriteBmpRaw(2, -2, 8, 1, kPalette, rle8Top), u".bmp", 0, 2, 2, false,
                   Expected("RR/BB")});
  // RLE4: a run of 5 alternates the two nibbles; three stored nibbles in two
  // bytes, then a run of two.
  const Bytes rle4 = {5, 0x12, 0, 0,  0, 3, 0x31, 0x20, 2, 0x44, 0, 1};
  cases.push_back({"RLE4", imgw::WriteBmpRaw(5, 2, 4, 2, kPalette, rle4), u".bmp", 0, 5, 2, false,
                   Expected("YGBWW/GBGBG")});
  // A run of 255 and seven stored nibbles in a row of 5; an index past the
  // palette is black.
  const Bytes rle4Over = {255, 0x12, 0, 7, 0x01, 0x23, 0x40, 0x00, 0, 0,  1, 0xF0, 0, 1};
  cases.push_back({"RLE4 runs past the row", imgw::WriteBmpRaw(5, 2, 4, 2, kPalette, rle4Over), u".bmp", 0, 5, 2,
                   false, Expected("KKKKK/GBGBG")});
  cases.push_back({"RLE8 at 4 bits a pixel", imgw::WriteBmpRaw(4, 3, 4, 1, kPalette, rle8), u".bmp", 1, 0, 0, false,
                   {}});
  cases.push_back({"RLE4 at 8 bits a pixel", imgw::WriteBmpRaw(5, 2, 8, 2, kPalette, rle4), u".bmp", 1, 0, 0, false,
                   {}});

  // The oldest header: 16-bit sides, 3-byte palette entries, always 2^bits
  // of them. Its last entries count too (indexes 252 to 255 of 8 bits, 12
  // to 15 of 4). Rows are padded to four bytes, 1-bit rows too.
  cases.push_back({"12-byte header, 8 bits, the last palette entries",
                   imgw::WriteBmpRaw(4, 2, 8, 0, PaletteOf(256, 252, "CMWR"), {252, 253, 254, 255, 255, 254, 253, 252}, 12),
                   u".bmp", 0, 4, 2, false, Expected("RWMC/CMWR")});
  Bytes palette16 = PaletteOf(16, 12, "CMWY");
  palette16[0] = 255;  // index 0 red
  cases.push_back({"12-byte header, 4 bits, indexes 12 to 15",
                   imgw::WriteBmpRaw(5, 1, 4, 0, palette16, {0xCD, 0xEF, 0x00, 0x00}, 12), u".bmp", 0, 5, 1, false,
                   Expected("CMWYR")});
  cases.push_back({"12-byte header, 1 bit",
                   imgw::WriteBmpRaw(10, 2, 1, 0, PaletteOf(2, 0, "RG"), {0xF8, 0x00, 0, 0, 0x55, 0x40, 0, 0}, 12),
                   u".bmp", 0, 10, 2, false, Expected("RGRGRGRGRG/GGGGGRRRRR")});
  cases.push_back({"12-byte header, 24 bits", imgw::WriteBmpRaw(3, 2, 24, 0, {}, BgrRows(Letters("RGB/YCM"), false), 12),
                   u".bmp", 0, 3, 2, false, Expected("RGB/YCM")});
  const Bytes core24 = imgw::WriteBmpRaw(3, 2, 24, 0, {}, BgrRows(Letters("RGB/YCM"), false), 12);
  cases.push_back({"12-byte header, rows missing", Bytes(core24.begin(), core24.end() - 4), u".bmp", 1, 0, 0, false,
                   {}});
  cases.push_back({"12-byte header, 16 bits", imgw::WriteBmpRaw(2, 1, 16, 0, {}, {0, 0, 0, 0}, 12), u".bmp", 1, 0, 0,
                   false, {}});

  // The OS/2 header: the 40-byte fields, then 24 more; 4-byte palette
  // entries, as many as it counts. Its compressions 3 and 4 are Huffman 1D
  // and 24-bit run lengths, neither read.
  cases.push_back({"64-byte header, 8 bits, an index past the palette",
                   imgw::WriteBmpRaw(4, 2, 8, 0, PaletteOf(4, 0, "RGBY"), {0, 1, 2, 3, 3, 2, 1, 7}, 64), u".bmp", 0,
                   4, 2, false, Expected("YBGK/RGBY")});
  cases.push_back({"64-byte header, 4 bits", imgw::WriteBmpRaw(5, 1, 4, 0, kPalette, {0x01, 0x23, 0x40, 0x00}, 64),
                   u".bmp", 0, 5, 1, false, Expected("RGBYW")});
  cases.push_back({"64-byte header, 24 bits, top-down",
                   imgw::WriteBmpRaw(3, -2, 24, 0, {}, BgrRows(Letters("RGB/YCM"), true), 64), u".bmp", 0, 3, 2, false,
                   Expected("RGB/YCM")});
  cases.push_back({"RLE8, 64-byte header", imgw::WriteBmpRaw(4, 3, 8, 1, kPalette, rle8, 64), u".bmp", 0, 4, 3, false,
                   Expected("KKYY/BYGR/GGGG")});
  cases.push_back({"RLE4, 64-byte header", imgw::WriteBmpRaw(5, 2, 4, 2, kPalette, rle4, 64), u".bmp", 0, 5, 2, false,
                   Expected("YGBWW/GBGBG")});
  cases.push_back({"64-byte header, Huffman 1D", imgw::WriteBmpRaw(8, 1, 1, 3, PaletteOf(2, 0, "KW"), {0, 0, 0, 0}, 64),
                   u".bmp", 1, 0, 0, false, {}});
  cases.push_back({"64-byte header, 24-bit run lengths",
                   imgw::WriteBmpRaw(2, 1, 24, 4, {}, {2, 0, 0, 255, 0, 0, 0, 1}, 64), u".bmp", 1, 0, 0, false, {}});
  cases.push_back({"64-byte header, 16 bits", imgw::WriteBmpRaw(2, 1, 16, 0, {}, {0, 0, 0, 0}, 64), u".bmp", 1, 0, 0,
                   false, {}});

  // Orientations: where the stored first row and first column lie.
  const char* const shown[9] = {nullptr,   "RGB/YCM",  "BGR/MCY",  "MCY/BGR", "YCM/RGB",
                                "RY/GC/BM", "YR/CG/MB", "MB/CG/YR", "BM/GC/RY"};
  static const char* const names[9] = {nullptr, "orientation 1", "orientation 2", "orientation 3", "orientation 4",
                                       "orientation 5", "orientation 6", "orientation 7", "orientation 8"};
  for (int o = 1; o <= 8; ++o) {
    const bool turned = o >= 5;
    cases.push_back({names[o], OrientedTiff(o), u".tif", 0, turned ? 2 : 3, turned ? 3 : 2, false, Expected(shown[o])});
  }

  // Straight alpha as stored; premultiplied colours divided by alpha
  // (200 x 51 / 255 = 40); a clear premultiplied pixel stays 0.
  imgw::TiffOptions straight, premultiplied;
  premultiplied.alphaKind = EXTRASAMPLE_ASSOCALPHA;
  cases.push_back({"unassociated alpha", Tiff(Rgba(3, {200, 100, 50, 51, 10, 20, 30, 255, 7, 8, 9, 0}), straight),
                   u".tif", 0, 3, 1, true, {200, 100, 50, 51, 10, 20, 30, 255, 7, 8, 9, 0}});
  cases.push_back({"associated alpha", Tiff(Rgba(3, {40, 20, 10, 51, 10, 20, 30, 255, 0, 0, 0, 0}), premultiplied),
                   u".tif", 0, 3, 1, true, {200, 100, 50, 51, 10, 20, 30, 255, 0, 0, 0, 0}});
  // Under a name without the alpha test, a premultiplied pixel over black
  // comes back as stored.
  cases.push_back({"associated alpha over black",
                   Tiff(Rgba(3, {40, 20, 10, 51, 10, 20, 30, 255, 0, 0, 0, 0}), premultiplied), u".jpg", 0, 3, 1,
                   false, {40, 20, 10, 10, 20, 30, 0, 0, 0}});
  // CMYK: four samples and no alpha; R = (255 - C) x (255 - K) / 255.
  imgw::TiffOptions cmyk;
  cmyk.cmyk = true;
  cases.push_back({"CMYK", Tiff(Rgba(4, {0, 255, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 51, 102, 0, 0}), cmyk), u".tif", 0, 4,
                   1, false, {255, 0, 255, 0, 0, 0, 255, 255, 255, 204, 153, 255}});

  imgw::PngOptions emptyFirst;
  emptyFirst.emptyFirstData = true;
  cases.push_back({"PNG with an empty first data chunk",
                   imgw::WritePngRaw(2, 1, {255, 0, 0, 0, 255, 0}, emptyFirst), u".png", 0, 2, 1, false,
                   Expected("RG")});

  // GIF: rows stored in the four interlace passes; a picture placed on a
  // larger screen (the rest clear); a picture larger than its screen.
  const Bytes gifPalette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
  Bytes interlacedRows;
  for (int y = 0; y < 9; ++y) interlacedRows.insert(interlacedRows.end(), {uint8_t(y % 4), uint8_t(y % 4)});
  imgw::GifFrame interlaced;
  interlaced.interlaced = true;
  cases.push_back({"interlaced GIF", imgw::WriteGif(2, 9, interlacedRows, gifPalette, -1, interlaced), u".gif", 0, 2, 9,
                   false, Expected("RR/GG/BB/YY/RR/GG/BB/YY/RR")});
  imgw::GifFrame placed;
  placed.screenWidth = 3;
  placed.screenHeight = 2;
  placed.left = 2;
  placed.top = 1;
  cases.push_back({"GIF picture placed on its screen", imgw::WriteGif(1, 1, {1}, gifPalette, -1, placed), u".gif", 0, 3,
                   2, false, Expected("KKK/KKG")});
  imgw::GifFrame small;
  small.screenWidth = small.screenHeight = 1;
  cases.push_back({"GIF picture larger than its screen", imgw::WriteGif(2, 1, {0, 2}, gifPalette, -1, small), u".gif", 0,
                   2, 1, false, Expected("RB")});
  return cases;
}

TEST(ImageLayouts, EachGivesThePixelsAViewerShows) {
  for (const Case& c : Cases()) {
    DecodedImage d;
    const int status = image::DecodeOtherImage(c.file.data(), c.file.size(), c.ext, false, d);
    EXPECT_EQ(status, c.status) << c.why;
    if (status != 0 || c.status != 0) {
      EXPECT_TRUE(d.pixels.empty()) << c.why;
      continue;
    }
    EXPECT_EQ(d.width, c.width) << c.why;
    EXPECT_EQ(d.height, c.height) << c.why;
    EXPECT_EQ(d.hasAlpha, c.alpha) << c.why;
    EXPECT_EQ(TopDown(d), c.pixels) << c.why;
  }
}

TEST(ImageLayouts, FilesAnotherToolWrote) {
  // The picture RGBYC / MWKRG / BYCMW; turned: 3 half a turn, 6 a quarter
  // clockwise, 8 a quarter the other way. Premultiplied 0 160 80 at 102
  // was stored as 0 64 32.
  struct ToolCase {
    const char* file;
    const char16_t* ext;
    int width, height;
    bool alpha;
    std::vector<int> pixels;
  };
  const ToolCase cases[] = {
      {"magick_rle8.bmp", u".bmp", 5, 3, false, Expected("RGBYC/MWKRG/BYCMW")},
      // The oldest header and the OS/2 one (the latter grown from files the
      // tools wrote with the 40-byte header); each as Pillow decodes it.
      {"magick_os2_1.bmp", u".bmp", 10, 3, false, Expected("RGRGRGRGRG/GGRRGGRRGG/RRRRRGGGGG")},
      {"magick_os2_4.bmp", u".bmp", 4, 4, false, Colours16()},
      {"magick_os2_8.bmp", u".bmp", 16, 16, false, Colours256()},
      {"magick_os2_24.bmp", u".bmp", 5, 3, false, Expected("RGBYC/MWKRG/BYCMW")},
      {"pillow_os2v2_8.bmp", u".bmp", 16, 16, false, Colours256()},
      {"pillow_os2v2_24.bmp", u".bmp", 5, 3, false, Expected("RGBYC/MWKRG/BYCMW")},
      {"magick_os2v2_4.bmp", u".bmp", 4, 4, false, Colours16()},
      {"magick_os2v2_rle8.bmp", u".bmp", 5, 3, false, Expected("RGBYC/MWKRG/BYCMW")},
      {"magick_orient3.tif", u".tif", 5, 3, false, Expected("WMCYB/GRKWM/CYBGR")},
      {"magick_orient6.tif", u".tif", 3, 5, false, Expected("BMR/YWG/CKB/MRY/WGC")},
      {"magick_orient8.tif", u".tif", 3, 5, false, Expected("CGW/YRM/BKC/GWY/RMB")},
      {"magick_cmyk.tif", u".tif", 5, 3, false, Expected("RGBYC/MWKRG/BYCMW")},
      {"magick_associated.tif", u".tif", 4, 1, true, {200, 100, 50, 51, 10, 20, 30, 255, 0, 0, 0, 0, 0, 160, 80, 102}},
  };
  for (const ToolCase& c : cases) {
    const std::string s = vtest::ReadAll((vtest::SourceDir() / "tests/texture/files" / c.file).string());
    ASSERT_FALSE(s.empty()) << c.file;
    const Bytes file(s.begin(), s.end());
    DecodedImage d;
    ASSERT_EQ(image::DecodeOtherImage(file.data(), file.size(), c.ext, false, d), 0) << c.file;
    EXPECT_EQ(d.width, c.width) << c.file;
    EXPECT_EQ(d.height, c.height) << c.file;
    EXPECT_EQ(d.hasAlpha, c.alpha) << c.file;
    EXPECT_EQ(TopDown(d), c.pixels) << c.file;
  }
}

TEST(ImageLayouts, TurnedPicturesStretchBySidesAsShown) {
  // A 3 x 2 picture shown 2 x 3 stretches to 2 x 4, not 4 x 2.
  DecodedImage d;
  ASSERT_EQ(image::DecodeOtherImage(OrientedTiff(6).data(), OrientedTiff(6).size(), u".tif", true, d), 0);
  EXPECT_EQ(d.width, 2);
  EXPECT_EQ(d.height, 4);
  // Rows 0, 0, 1, 2 of the picture as shown, from the top.
  EXPECT_EQ(TopDown(d), Expected("YR/YR/CG/MB"));
}

TEST(ImageLayouts, DamagedFilesOfTheLibrariesAreRefusedQuietly) {
  // Each library's complaint stays off stderr and the file is refused.
  Picture p = imgw::MakePicture(16, 16, 3);
  for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = static_cast<uint8_t>(i * 7);
  Bytes badDeflate = imgw::WritePng(p);
  badDeflate[43] = 0x07;  // the first block's type: one that does not exist
  Bytes badDepth = imgw::WritePng(p);
  badDepth[24] = 3;  // bits per sample
  Bytes gifIndexes(64 * 4);
  for (size_t i = 0; i < gifIndexes.size(); ++i) gifIndexes[i] = static_cast<uint8_t>(i % 3);
  const Bytes gif = imgw::WriteGif(64, 4, gifIndexes, kPalette, -1);
  const Bytes cutGif(gif.begin(), gif.begin() + static_cast<long>(gif.size() / 2));
  struct Damaged {
    const char* why;
    Bytes file;
  };
  const Damaged cases[] = {
      {"PNG with a broken deflate block", badDeflate},
      {"PNG of 3 bits a sample", badDepth},
      {"GIF cut in its picture data", cutGif},
  };
  for (const Damaged& c : cases) {
    DecodedImage d;
    testing::internal::CaptureStderr();
    const int status = image::DecodeOtherImage(c.file.data(), c.file.size(), u".png", true, d);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1) << c.why;
    EXPECT_TRUE(d.pixels.empty()) << c.why;
    EXPECT_EQ(said, "") << c.why;
  }
}

TEST(ImageLayouts, BmpRowsTheFileDoesNotHoldAreRefusedBeforeAnythingIsMade) {
  // A fuzzer's 208-byte BMP announcing 16133 x 133 pixels of 16 bits.
  const std::string found =
      vtest::ReadAll((vtest::SourceDir() / "tools/fuzz/corpus/fuzz_image/bmp_rows_missing.bmp").string());
  ASSERT_EQ(found.size(), 208u);
  const Bytes file(found.begin(), found.end());
  vtest::LargestAllocation watch;
  DecodedImage d;
  EXPECT_EQ(image::DecodeOtherImage(file.data(), file.size(), u".bmp", true, d), 1);
  if (watch.Active()) {
    EXPECT_LT(watch.Largest(), size_t(1) << 20);
  }
}

TEST(ImageLayouts, BmpCutAnywhereIsReadInsideTheFile) {
  // Each file ends on an inaccessible page: a read past it faults. Any cut
  // of run-length data that keeps the header decodes (what the data gave,
  // the rest black) or is refused; so does any cut of the two older
  // headers' files.
  for (const Case& c : Cases()) {
    const std::string why = c.why;
    if (why.rfind("RLE", 0) != 0 && why.find("-byte header") == std::string::npos) continue;
    for (size_t n = 0; n <= c.file.size(); ++n) {
      vtest::GuardedBuffer b(n);
      std::memcpy(b.data(), c.file.data(), n);
      DecodedImage d;
      const int status = image::DecodeOtherImage(b.data(), n, u".bmp", n % 2 == 0, d);
      EXPECT_TRUE(status == 0 || status == 1) << c.why << " cut at " << n;
      if (status == 0) {
        EXPECT_EQ(d.pixels.size(), size_t(d.width) * d.height * 3) << c.why << " cut at " << n;
      }
    }
  }
}

}  // namespace
