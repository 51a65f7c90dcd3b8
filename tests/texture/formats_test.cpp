// Decoding of every format but TGA: alpha from the file headers, straight
// alpha, transparency over black, the nearest-neighbour stretch, the large-
// image resize, and files that are short, odd or not images at all.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <jpeglib.h>

#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "core/engine.h"
#include "largest_allocation.h"
#include "render/image_decoder.h"
#include "render/texture_manager.h"
#include "resample/core/resample.h"
#include "support/test_support.h"
#include "tools/image_writers.h"

namespace {

using image::DecodedImage;
using imgw::Bytes;
using imgw::Picture;

// Returns 0 when a decoder took the file and 1 when none did, as the tests expect. powerOfTwo
// defaults to true, which stretches sides such as 3 up to 4.
int Decode(const Bytes& file, const char16_t* ext, DecodedImage& out, bool powerOfTwo = true) {
  return image::DecodeOtherImage(file.data(), file.size(), ext, powerOfTwo, out);
}

// The pixel at (x, y) counted from the top of a decoded (bottom-up) image.
const uint8_t* TopDown(const DecodedImage& d, int x, int y) {
  // Decoded rows are stored bottom row first, so top-down y maps to row height − 1 − y: in a 4-row
  // image, y = 0 reads row 3.
  const int channels = d.hasAlpha ? 4 : 3;
  return &d.pixels[(size_t(d.height - 1 - y) * d.width + x) * channels];
}

// The channels of one texel as ints, so expectations compare whole vectors and print readably on
// failure.
std::vector<int> Texel(const DecodedImage& d, int x, int y) {
  const uint8_t* p = TopDown(d, x, y);
  return std::vector<int>(p, p + (d.hasAlpha ? 4 : 3));
}

Bytes TiffBytes(const Picture& p, bool bigEndian) {
  // The TIFF writer takes a file path, so the bytes go through a temporary file and are read back.
  vtest::TempDir dir;
  const std::string path = (dir.Path() / "t.tif").string();
  EXPECT_TRUE(imgw::WriteTiffFile(path, p, bigEndian));
  const std::string s = vtest::ReadAll(path);
  return Bytes(s.begin(), s.end());
}

Picture TwoByTwoRgba() {
  // Alphas 128, 77, 255 and 0 cover half, partial, opaque and clear. The last texel keeps its
  // colour under zero alpha, so any premultiplication would show.
  Picture p = imgw::MakePicture(2, 2, 4);
  const uint8_t texels[4][4] = {{255, 0, 0, 128}, {10, 200, 30, 77}, {0, 0, 255, 255}, {1, 2, 3, 0}};
  // Texel i goes to column i % 2 and row i / 2, filling the top row first.
  for (int i = 0; i < 4; ++i) std::memcpy(p.At(i % 2, i / 2), texels[i], 4);
  return p;
}

TEST(ImageFormats, AlphaIsStraightWhereTheHeaderHasIt) {
  const Picture p = TwoByTwoRgba();
  struct Case {
    const char* why;
    Bytes file;
    const char16_t* ext;
  };
  const Case cases[] = {
      {"PNG colour type 6", imgw::WritePng(p), u".png"},
      {"little-endian TIFF", TiffBytes(p, false), u".tif"},
      {"big-endian TIFF", TiffBytes(p, true), u".tiff"},
  };
  // For each header that declares alpha, the colours come back as written, even 1, 2, 3 under
  // alpha 0. Alpha is kept straight and not applied to the colours.
  for (const Case& c : cases) {
    DecodedImage d;
    ASSERT_EQ(Decode(c.file, c.ext, d), 0) << c.why;
    ASSERT_TRUE(d.hasAlpha) << c.why;
    ASSERT_EQ(d.width, 2) << c.why;
    ASSERT_EQ(d.height, 2) << c.why;
    EXPECT_EQ(Texel(d, 0, 0), (std::vector<int>{255, 0, 0, 128})) << c.why;
    EXPECT_EQ(Texel(d, 1, 0), (std::vector<int>{10, 200, 30, 77})) << c.why;
    EXPECT_EQ(Texel(d, 0, 1), (std::vector<int>{0, 0, 255, 255})) << c.why;
    EXPECT_EQ(Texel(d, 1, 1), (std::vector<int>{1, 2, 3, 0})) << c.why;
  }
}

TEST(ImageFormats, GreyWithAlphaPngKeepsItsAlpha) {
  imgw::PngOptions o;
  // PNG colour type 4 is grey with alpha; each grey sample is copied into all three colour
  // channels beside its own alpha.
  o.colourType = 4;
  DecodedImage d;
  // No stretch is needed or asked for: false keeps the 2 × 1 size as decoded.
  ASSERT_EQ(Decode(imgw::WritePngRaw(2, 1, {90, 200, 30, 0}, o), u".png", d, false), 0);
  ASSERT_TRUE(d.hasAlpha);
  EXPECT_EQ(Texel(d, 0, 0), (std::vector<int>{90, 90, 90, 200}));
  EXPECT_EQ(Texel(d, 1, 0), (std::vector<int>{30, 30, 30, 0}));
}

TEST(ImageFormats, WithoutAlphaTransparencyLiesOverBlack) {
  // Palette: red fully clear, green half clear, blue opaque.
  imgw::PngOptions pal;
  pal.colourType = 3;
  // Three palette entries: red, green, blue. The transparency chunk gives alphas 0 and 128 to the
  // first two; the third has no entry and so is opaque.
  pal.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255};
  pal.transparency = {0, 128};
  const Bytes palettePng = imgw::WritePngRaw(3, 1, {0, 1, 2}, pal);
  // The GIF uses the same three colours; the expectations below show index 0 coming out black and
  // index 1 keeping its green.
  const Bytes gif = imgw::WriteGif(3, 1, {0, 1, 2}, {255, 0, 0, 0, 255, 0, 0, 0, 255}, 0);
  // The same RGBA picture under names whose header test finds no alpha.
  const Picture rgba = TwoByTwoRgba();

  DecodedImage d;
  ASSERT_EQ(Decode(palettePng, u".png", d), 0);
  EXPECT_FALSE(d.hasAlpha);
  ASSERT_EQ(d.width, 4);  // stretched: 3 -> 4, columns 0, 0, 1, 2
  // Without alpha, each colour is scaled by its alpha over black: red × 0 = 0, green 255 × 128 /
  // 255 = 128, and blue unchanged. The stretch repeats column 0.
  EXPECT_EQ(Texel(d, 0, 0), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(Texel(d, 1, 0), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(Texel(d, 2, 0), (std::vector<int>{0, 128, 0}));
  EXPECT_EQ(Texel(d, 3, 0), (std::vector<int>{0, 0, 255}));

  ASSERT_EQ(Decode(gif, u".gif", d, false), 0);
  EXPECT_FALSE(d.hasAlpha);
  EXPECT_EQ(Texel(d, 0, 0), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(Texel(d, 1, 0), (std::vector<int>{0, 255, 0}));

  // An RGBA PNG called ".jpg" is decoded, but its alpha test never ran.
  ASSERT_EQ(Decode(imgw::WritePng(rgba), u".jpg", d), 0);
  // The alpha test follows the name, so alpha is applied and dropped: red at alpha 128 becomes
  // 128, and (1, 2, 3) at alpha 0 becomes black.
  EXPECT_FALSE(d.hasAlpha);
  EXPECT_EQ(Texel(d, 0, 0), (std::vector<int>{128, 0, 0}));
  EXPECT_EQ(Texel(d, 1, 1), (std::vector<int>{0, 0, 0}));
}

TEST(ImageFormats, OpaqueFormatsHaveNoAlpha) {
  Picture p = imgw::MakePicture(8, 8, 3);
  // Varied bytes give the JPEG encoder something other than a flat picture.
  for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = static_cast<uint8_t>(i * 13);
  const Picture rgb3 = [] {
    Picture q = imgw::MakePicture(2, 1, 3);
    q.pixels = {10, 20, 30, 40, 50, 60};
    return q;
  }();
  struct Case {
    const char* why;
    Bytes file;
    const char16_t* ext;
  };
  const Case cases[] = {
      {"PNG colour type 2", imgw::WritePng(rgb3), u".png"},
      {"JPEG", imgw::WriteJpeg(p), u".jpg"},
      {"JPEG named .png", imgw::WriteJpeg(p), u".png"},
      {"BMP", imgw::WriteBmp(rgb3), u".bmp"},
      {"RGB TIFF", TiffBytes(rgb3, false), u".tif"},
  };
  // Each file must decode to three channels with no alpha. The JPEG named .png shows that a file
  // under the wrong name still decodes, without alpha.
  for (const Case& c : cases) {
    DecodedImage d;
    ASSERT_EQ(Decode(c.file, c.ext, d), 0) << c.why;
    EXPECT_FALSE(d.hasAlpha) << c.why;
    EXPECT_EQ(d.pixels.size(), size_t(d.width) * d.height * 3) << c.why;
  }
  DecodedImage d;
  // Two pixels in one row, with no stretch, come back byte for byte as written.
  ASSERT_EQ(Decode(imgw::WritePng(rgb3), u".png", d, false), 0);
  EXPECT_EQ(d.pixels, (Bytes{10, 20, 30, 40, 50, 60}));
}

TEST(ImageFormats, NearestStretchAndRowOrder) {
  Picture p = imgw::MakePicture(3, 3, 3);
  // Each texel's red is 10 × row + column, so its value names its source.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) p.At(x, y)[0] = static_cast<uint8_t>(10 * y + x);
  DecodedImage d;
  // true stretches 3 × 3 to 4 × 4.
  ASSERT_EQ(Decode(imgw::WritePng(p), u".png", d), 0);
  ASSERT_EQ(d.width, 4);
  ASSERT_EQ(d.height, 4);
  // Column x takes floor(3x / 4): 0, 0, 1, 2; rows alike, from the top.
  const int rows[4] = {0, 0, 1, 2}, cols[4] = {0, 0, 1, 2};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(TopDown(d, x, y)[0], 10 * rows[y] + cols[x]) << x << "," << y;
  // Without the stretch: the size as decoded, bottom row first.
  ASSERT_EQ(Decode(imgw::WritePng(p), u".png", d, false), 0);
  EXPECT_EQ(d.width, 3);
  // pixels[0] is the bottom row's first texel, row 2 and column 0, so its value is 20.
  EXPECT_EQ(d.pixels[0], 20);
}

TEST(ImageFormats, WhatNoDecoderReadsIsUnreadable) {
  const Bytes ico = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0, 0x68, 4, 0, 0, 22, 0, 0, 0};
  const Bytes emf = {1, 0, 0, 0, 0x6C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, ' ', 'E', 'M', 'F'};
  const Bytes wmf = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 0, 0};
  // A TGA under another name: stb_image would take it, we do not.
  const Bytes tga = imgw::WriteTga(imgw::MakePicture(2, 2, 3));
  const Bytes png = imgw::WritePng(imgw::MakePicture(2, 2, 3));
  const Bytes junk(200, 0x5A);
  // None of these should decode under the PNG name: other formats' headers, a TGA, filler bytes, a
  // PNG cut after 20 bytes and one missing its last 30. Each returns 1 and leaves no pixels.
  for (const Bytes& f : {ico, emf, wmf, tga, junk, Bytes(png.begin(), png.begin() + 20), Bytes(png.begin(), png.end() - 30)}) {
    DecodedImage d;
    EXPECT_EQ(Decode(f, u".png", d), 1);
    EXPECT_TRUE(d.pixels.empty());
  }
}

TEST(ImageFormats, HeaderTestsStayInsideShortFiles) {
  // Each buffer ends on an inaccessible page: a read past it faults.
  const Bytes png = imgw::WritePng(TwoByTwoRgba());
  // A PNG header holds 8 signature bytes, then a 4-byte length, a 4-byte type, a 4-byte width and
  // a 4-byte height, then bit depth at 24 and colour type at 25. Only the full 26 bytes reach the
  // colour type, which is 6 here, and no prefix decodes.
  for (size_t n = 0; n <= 26; ++n) {
    vtest::GuardedBuffer b(n);
    std::memcpy(b.data(), png.data(), n);
    // The colour type is byte 25: shorter files have no alpha.
    EXPECT_EQ(image::PngHeaderHasAlpha(b.data(), n), n == 26) << n;
    DecodedImage d;
    EXPECT_EQ(image::DecodeOtherImage(b.data(), n, u".png", true, d), 1) << n;
  }
  const Bytes tif = TiffBytes(TwoByTwoRgba(), false);
  // Every prefix of the TIFF, with results ignored: the guarded page alone checks that neither the
  // alpha test nor the decoder reads past the given length.
  for (size_t n = 0; n <= tif.size(); ++n) {
    vtest::GuardedBuffer b(n);
    std::memcpy(b.data(), tif.data(), n);
    (void)image::TiffHeaderHasAlpha(b.data(), n);
    DecodedImage d;
    (void)image::DecodeOtherImage(b.data(), n, u".tif", true, d);
  }
  // The whole file's alpha is found, so the refusals below come from the bad offsets alone.
  EXPECT_TRUE(image::TiffHeaderHasAlpha(tif.data(), tif.size()));
  // Directory offsets outside the file.
  for (uint32_t offset : {0xFFFFFFF0u, static_cast<uint32_t>(tif.size()) - 1}) {
    // Bytes 4 to 7 hold the first directory's offset. One value lies far beyond the file; the
    // other is its last byte, where the two-byte entry count cannot fit.
    Bytes bad = tif;
    std::memcpy(&bad[4], &offset, 4);
    vtest::GuardedBuffer b(bad.size());
    std::memcpy(b.data(), bad.data(), bad.size());
    EXPECT_FALSE(image::TiffHeaderHasAlpha(b.data(), bad.size())) << offset;
  }
}

TEST(ImageFormats, JpegHuffmanTablesOfMoreThan256CodesAreRefused) {
  // The reader would write such a table past the end of its arrays.
  const Bytes good = imgw::WriteJpeg(imgw::MakePicture(8, 8, 3));
  size_t dht = 0;
  while (dht + 1 < good.size() && !(good[dht] == 0xFF && good[dht + 1] == 0xC4)) ++dht;
  ASSERT_LT(dht + 1, good.size());
  const size_t first = dht + 4;  // class and slot, then sixteen code counts
  size_t firstCodes = 0;
  for (int k = 1; k <= 16; ++k) firstCodes += good[first + k];
  // The second table follows the first's class byte, its 16 counts and its code values.
  const size_t second = first + 17 + firstCodes;
  // The writer must put both tables in one segment, whose big-endian length at dht + 2 counts from
  // dht + 2.
  ASSERT_LT(second + 17, dht + 2 + (good[dht + 2] << 8 | good[dht + 3])) << "one segment, several tables";
  const auto raised = [&](size_t table) {
    Bytes f = good;
    // The counts for code lengths 15 and 16 are the last two of the sixteen; 255 each makes the
    // total at least 510, past 256.
    f[table + 15] = f[table + 16] = 255;  // at least 510 codes
    return f;
  };
  struct Case {
    const char* why;
    Bytes file;
    bool fits;
  };
  std::vector<Case> cases = {
      {"as written", good, true},
      {"first table", raised(first), false},
      {"second table of the segment", raised(second), false},
  };
  {
    Bytes f = raised(first);
    // The marker may follow a fill byte, and the check must still find the table behind it.
    f.insert(f.begin() + dht, 0xFF);  // a fill byte before the marker
    cases.push_back({"after a fill byte", f, false});
  }
  {
    Bytes f = raised(second);
    // 0xFE makes the segment a comment, so its raised counts are not tables and the file fits.
    f[dht + 1] = 0xFE;  // a comment: its bytes are never tables
    cases.push_back({"inside a comment", f, true});
  }
  {
    Bytes f = raised(second);
    // Shortens the segment to end at second − 1, so the raised table lies outside it and is not
    // read as one.
    const size_t length = second - dht - 2;  // the segment ends before it
    f[dht + 2] = static_cast<uint8_t>(length >> 8);
    f[dht + 3] = static_cast<uint8_t>(length);
    cases.push_back({"past the segment's length", f, true});
  }
  // Every refused file must also fail to decode and leave no pixels.
  for (const Case& c : cases) {
    EXPECT_EQ(image::JpegHuffmanTablesFit(c.file.data(), c.file.size()), c.fits) << c.why;
    if (!c.fits) {
      DecodedImage d;
      EXPECT_EQ(Decode(c.file, u".jpg", d), 1) << c.why;
      EXPECT_TRUE(d.pixels.empty()) << c.why;
    }
  }
  // A fuzzer's input with such a table.
  const std::string found = vtest::ReadAll((vtest::SourceDir() / "tools/fuzz/corpus/fuzz_image/dht_overflow.jpg").string());
  ASSERT_FALSE(found.empty());
  DecodedImage d;
  EXPECT_EQ(Decode(Bytes(found.begin(), found.end()), u".jpg", d), 1);
}

// A JPEG of one flat colour in the given colour space (1, 3 or 4 samples a
// pixel), top half `top` and bottom half `bottom`.
Bytes JpegIn(J_COLOR_SPACE space, int comps, const Bytes& top, const Bytes& bottom) {
  // A 16 × 16 picture: the first 8 scanlines take top and the other 8 take bottom.
  constexpr int kSide = 16;
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the output with malloc and hands it back through mem and size, so it is
  // copied and freed once compression ends.
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = c.image_height = kSide;
  c.input_components = comps;
  c.in_color_space = space;
  jpeg_set_defaults(&c);
  // Quality 100 keeps flat colours close to what was written; the check allows 3 per channel.
  jpeg_set_quality(&c, 100, TRUE);
  jpeg_start_compress(&c, TRUE);
  Bytes row(size_t(kSide) * comps);
  while (c.next_scanline < c.image_height) {
    const Bytes& v = c.next_scanline < kSide / 2 ? top : bottom;
    for (int x = 0; x < kSide; ++x) std::memcpy(&row[size_t(x) * comps], v.data(), comps);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  Bytes out(mem, mem + size);
  std::free(mem);
  return out;
}

TEST(ImageFormats, JpegColourSpacesAndRowOrder) {
  // Adobe's CMYK stores the inks inverted: 255 is no ink.
  struct Case {
    const char* why;
    Bytes file;
    std::vector<int> top, bottom;
  };
  // For CMYK, (255, 0, 0, 255) means no cyan, full magenta, full yellow and no black, so red.
  // (255, 255, 255, 128) is half black only, so grey 128.
  const Case cases[] = {
      {"RGB", JpegIn(JCS_RGB, 3, {200, 30, 40}, {20, 60, 220}), {200, 30, 40}, {20, 60, 220}},
      {"grey", JpegIn(JCS_GRAYSCALE, 1, {40}, {210}), {40, 40, 40}, {210, 210, 210}},
      {"CMYK", JpegIn(JCS_CMYK, 4, {255, 0, 0, 255}, {255, 255, 255, 128}), {255, 0, 0}, {128, 128, 128}},
  };
  for (const Case& c : cases) {
    DecodedImage d;
    ASSERT_EQ(Decode(c.file, u".jpg", d, false), 0) << c.why;
    ASSERT_EQ(d.width, 16) << c.why;
    ASSERT_EQ(d.height, 16) << c.why;
    ASSERT_FALSE(d.hasAlpha) << c.why;
    // Row 2 lies in the top half and row 13 in the bottom, away from the seam where the halves
    // blend, so each reads its flat colour.
    for (const auto& [y, want] : {std::pair{2, c.top}, std::pair{13, c.bottom}}) {
      const std::vector<int> got = Texel(d, 8, y);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 3) << c.why << " row " << y << " channel " << k;
    }
  }
}

TEST(ImageFormats, DamagedJpegsAreRefusedQuietly) {
  // Each is refused with the common failure code and leaves nothing on
  // stderr (the JPEG library would otherwise print its own complaints).
  const Bytes good = imgw::WriteJpeg(imgw::MakePicture(16, 16, 3));
  const std::string overread =
      vtest::ReadAll((vtest::SourceDir() / "tools/fuzz/corpus/fuzz_image/huffman_values_overread.jpg").string());
  ASSERT_FALSE(overread.empty());
  struct Case {
    const char* why;
    Bytes file;
  };
  const std::vector<Case> cases = {
      {"Huffman tables that sent a reader far past its arrays", Bytes(overread.begin(), overread.end())},
      {"only the start marker", Bytes(good.begin(), good.begin() + 3)},
      {"cut inside the header", Bytes(good.begin(), good.begin() + 40)},
  };
  for (const Case& c : cases) {
    DecodedImage d;
    // Stderr is captured around the decode only, so any message printed during it is caught.
    testing::internal::CaptureStderr();
    const int status = Decode(c.file, u".jpg", d);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1) << c.why;
    EXPECT_TRUE(d.pixels.empty()) << c.why;
    EXPECT_EQ(said, "") << c.why;
  }
}

TEST(ImageFormats, PngDataChunksLongerThanTheFileAreRefusedBeforeAnythingIsMade) {
  // A 2 x 2 PNG whose second IDAT chunk claims 352 MB (a fuzzer's input):
  // its room would be made before its data were looked for.
  const std::string found = vtest::ReadAll((vtest::SourceDir() / "tools/fuzz/corpus/fuzz_image/idat_length.png").string());
  ASSERT_EQ(found.size(), 130u);
  const Bytes file(found.begin(), found.end());
  // Records the largest allocation made during the decode; the bound is checked only where the
  // watch can run.
  vtest::LargestAllocation watch;
  DecodedImage d;
  EXPECT_EQ(Decode(file, u".png", d), 1);
  if (watch.Active()) {
    // Under 1 MiB: the claimed chunk length must be rejected before a buffer of that size is made.
    EXPECT_LT(watch.Largest(), size_t(1) << 20);
  }
  // The same picture whole still decodes, also with chunks after IEND that
  // claim more than is there.
  Bytes whole = imgw::WritePng(TwoByTwoRgba());
  ASSERT_EQ(Decode(whole, u".png", d), 0);
  // A chunk after IEND claims 0x7FFFFFFF bytes with only three present, and the file must still
  // decode.
  whole.insert(whole.end(), {0x7F, 0xFF, 0xFF, 0xFF, 'I', 'D', 'A', 'T', 1, 2, 3});
  EXPECT_EQ(Decode(whole, u".png", d), 0);
}

TEST(ImageFormats, SizesPastTheLimitsAreRefusedBeforeDecoding) {
  // A PNG header claiming 16385 x 1 pixels, and one claiming far more
  // pixels than a file of its size can carry.
  imgw::PngOptions o;
  for (uint32_t w : {16385u, 9000u}) {
    Bytes f = imgw::WritePngRaw(1, 1, {1, 2, 3}, o);
    // PNG widths are big-endian at bytes 16 to 19 and heights at 20 to 23. Only the low two height
    // bytes are set: 0x2328 = 9000.
    f[16] = static_cast<uint8_t>(w >> 24);
    f[17] = static_cast<uint8_t>(w >> 16);
    f[18] = static_cast<uint8_t>(w >> 8);
    f[19] = static_cast<uint8_t>(w);
    f[22] = static_cast<uint8_t>(w == 9000 ? 0x23 : 0);  // height 9000 or 1
    f[23] = static_cast<uint8_t>(w == 9000 ? 0x28 : 1);
    // The CRC covers the chunk type and its 13 data bytes, 17 in all from byte 12, and is stored
    // big-endian after them. The header therefore stays valid and only its size is refused.
    const uint32_t crc = imgw::Crc32(&f[12], 17);
    f[29] = crc >> 24;
    f[30] = (crc >> 16) & 0xFF;
    f[31] = (crc >> 8) & 0xFF;
    f[32] = crc & 0xFF;
    DecodedImage d;
    // 9000 × 9000 is 81 million pixels, far more than a file of this size can carry.
    EXPECT_EQ(Decode(f, u".png", d), 1) << w;
  }
}

// ---- Large images ----------------------------------------------------------

TEST(ImageFormats, WideJpegIsScaledToTheLimit) {
  Picture p = imgw::MakePicture(4096, 1024, 3);
  // Red rises by one every 16 columns, from 0 to 255, so source column 2048 has red 128.
  for (int y = 0; y < 1024; ++y)
    for (int x = 0; x < 4096; ++x) p.At(x, y)[0] = static_cast<uint8_t>(x / 16);
  DecodedImage d;
  ASSERT_EQ(Decode(imgw::WriteJpeg(p, 50), u".jpg", d), 0);
  // The width is halved to 2048 and the height of 1024 is kept, so result column 1024 maps back to
  // source column 2048.
  EXPECT_EQ(d.width, 2048);
  EXPECT_EQ(d.height, 1024);
  EXPECT_FALSE(d.hasAlpha);
  ASSERT_EQ(d.pixels.size(), 2048u * 1024 * 3);
  // Quality 50 and the resize allow a tolerance of 4.
  EXPECT_NEAR(TopDown(d, 1024, 512)[0], 128, 4);
}

TEST(ImageFormats, LargePngIsStretchedThenResizedWithLanczos) {
  // 3000 is stretched to the next power of two, 4096, then resized to 2048. The expected pixels
  // are built the same way here and must match exactly.
  const int side = 3000, stretched = 4096;
  Picture p = imgw::MakePicture(side, side, 3);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      uint8_t* o = p.At(x, y);
      o[0] = static_cast<uint8_t>(x * 255 / side);
      o[1] = static_cast<uint8_t>(y * 255 / side);
      o[2] = static_cast<uint8_t>(((x / 7) ^ (y / 5)) & 0xFF);
    }
  }
  DecodedImage d;
  ASSERT_EQ(Decode(imgw::WritePng(p), u".png", d), 0);
  ASSERT_EQ(d.width, 2048);
  ASSERT_EQ(d.height, 2048);

  // The 4096 x 4096 stretch (nearest, from the top), rows bottom-up, then
  // the library's three-channel Lanczos resize.
  Bytes big(size_t(stretched) * stretched * 3);
  const size_t row = size_t(stretched) * 3;
  for (int yb = 0; yb < stretched; ++yb) {
    // Output row yb, counted bottom-up, takes source row (4095 − yb) × 3000 / 4096, counted from
    // the top.
    const int sy = (stretched - 1 - yb) * side / stretched;
    uint8_t* out = &big[yb * row];
    // When that source row equals the previous output row's, the row is copied instead of sampled
    // again.
    if (yb > 0 && sy == (stretched - yb) * side / stretched) {
      std::memcpy(out, out - row, row);
      continue;
    }
    for (int x = 0; x < stretched; ++x) std::memcpy(out + x * 3, p.At(x * side / stretched, sy), 3);
  }
  Bytes expected(2048u * 2048 * 3);
  // The library's three-channel Lanczos resize of the whole 4096-square stretch into 2048 × 2048.
  ASSERT_EQ(resample::ResizeU8Ch3(big.data(), {stretched, stretched}, stretched * 3, {0, 0, stretched, stretched},
                                  expected.data(), 2048 * 3, {2048, 2048}, 0.5, 0.5, resample::RESIZE_LANCZOS),
            0);
  EXPECT_TRUE(d.pixels == expected);
}

TEST(ImageFormats, LargeRgbaKeepsColoursApartFromAlpha) {
  // One colour everywhere; alpha in 8-pixel squares of 0 and 255.
  Picture p = imgw::MakePicture(4096, 64, 4);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 4096; ++x) {
      uint8_t* o = p.At(x, y);
      o[0] = 200;
      o[1] = 100;
      o[2] = 50;
      o[3] = ((x / 8 + y / 8) % 2) ? 255 : 0;
    }
  }
  DecodedImage d;
  ASSERT_EQ(Decode(imgw::WritePng(p), u".png", d), 0);
  ASSERT_TRUE(d.hasAlpha);
  ASSERT_EQ(d.width, 2048);
  ASSERT_EQ(d.height, 64);
  // Counts texels whose colour moved at all, and tracks the alpha range. The resize must leave the
  // one colour untouched even beside clear texels, and keep alpha near 0 and 255.
  int colourOff = 0, alphaMin = 255, alphaMax = 0;
  for (size_t i = 0; i < d.pixels.size(); i += 4) {
    if (d.pixels[i] != 200 || d.pixels[i + 1] != 100 || d.pixels[i + 2] != 50) ++colourOff;
    alphaMin = std::min<int>(alphaMin, d.pixels[i + 3]);
    alphaMax = std::max<int>(alphaMax, d.pixels[i + 3]);
  }
  EXPECT_EQ(colourOff, 0);
  EXPECT_LE(alphaMin, 5);
  EXPECT_GE(alphaMax, 250);
}

TEST(ImageFormats, AFailedResizeLeavesNoPixels) {
  // The resize's work buffers cannot be had: nothing unwritten is handed on.
  struct NoWorkBuffers {
    // Saved by value and restored in the destructor, so the hooks return to normal even if an
    // assertion ends the test.
    const resample::ResampleAllocHooks saved = resample::gResampleAllocHooks;
    NoWorkBuffers() {
      resample::gResampleAllocHooks.allocate = [](size_t) -> void* { return nullptr; };
    }
    ~NoWorkBuffers() { resample::gResampleAllocHooks = saved; }
  } noWorkBuffers;
  for (int channels : {3, 4}) {
    DecodedImage d;
    // A width of 4096 needs the resize, so the denied work buffers fail the decode: status 1, no
    // pixels and zero sizes.
    EXPECT_EQ(Decode(imgw::WritePng(imgw::MakePicture(4096, 4, channels)), u".png", d), 1) << channels;
    EXPECT_TRUE(d.pixels.empty()) << channels;
    EXPECT_EQ(d.width, 0) << channels;
    EXPECT_EQ(d.height, 0) << channels;
  }
}

// Fails the decoders' allocation numbered gFailAt (1: the first of a decode).
int gAllocations = 0;
int gFailAt = 0;
// Counts every probed allocation and throws on the gFailAt-th. With gFailAt 0, no call throws,
// since the count is already 1 at the first comparison.
void FailingProbe(size_t) {
  if (++gAllocations == gFailAt) throw std::bad_alloc();
}

TEST(ImageFormats, OutOfMemoryInsideADecoderReleasesItsLibrary) {
  // Each of the decoder's own allocations fails in turn, while the library
  // holds its handle and its memory; the leak check then finds nothing.
  struct ProbeGuard {
    // Clears the probe on every exit, so other tests allocate normally.
    ~ProbeGuard() { image::SetAllocationProbe(nullptr); }
  } guard;
  Picture p = imgw::MakePicture(24, 20, 3);
  for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = static_cast<uint8_t>(i * 13);
  Bytes indexes(24 * 20);
  for (size_t i = 0; i < indexes.size(); ++i) indexes[i] = static_cast<uint8_t>(i % 3);
  const Bytes palette = {255, 0, 0, 0, 255, 0, 0, 0, 255};
  struct Case {
    const char* what;
    Bytes file;
    const char16_t* ext;
  };
  // Per their names, the BMP cases take a run-length path, a 12-byte header and a 40-byte header.
  const Case cases[] = {
      {"PNG", imgw::WritePng(p), u".png"},
      {"GIF", imgw::WriteGif(24, 20, indexes, palette, -1), u".gif"},
      {"JPEG", imgw::WriteJpeg(p), u".jpg"},
      {"TIFF", TiffBytes(p, false), u".tif"},
      {"BMP, run lengths", imgw::WriteBmpRaw(2, 2, 8, 1, palette, {2, 1, 0, 0, 2, 2, 0, 1}), u".bmp"},
      {"BMP, 12-byte header", imgw::WriteBmpRaw(2, 1, 8, 0, palette, {0, 1, 0, 0}, 12), u".bmp"},
      {"BMP, 40-byte header", imgw::WriteBmp24(p, false), u".bmp"},
  };
  for (const Case& c : cases) {
    int failures = 0;
    int status = -1;
    // Fails allocation 1, then 2, and so on, each in a new decode, until one decode completes.
    // That run's status must be 0, and at least one earlier run must have failed.
    for (int failAt = 1; failAt < 100; ++failAt) {
      gAllocations = 0;
      gFailAt = failAt;
      image::SetAllocationProbe(&FailingProbe);
      DecodedImage d;
      try {
        status = Decode(c.file, c.ext, d, false);
      } catch (const std::bad_alloc&) {
        ++failures;
        continue;
      }
      break;
    }
    image::SetAllocationProbe(nullptr);
    EXPECT_GE(failures, 1) << c.what;
    EXPECT_EQ(status, 0) << c.what << ": every allocation granted";
  }
#if defined(__SANITIZE_ADDRESS__)
  // The leak check runs only under AddressSanitizer, after every decoder has unwound from its
  // failures.
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "a decoder left memory behind";
#endif
}

// ---- Through the manager -------------------------------------------------------

TEST(ImageFormats, VlfPathReadsTheJpegBesideIt) {
  vtest::TempDir dir;
  Picture p = imgw::MakePicture(4, 4, 3);
  const Bytes jpg = imgw::WriteJpeg(p);
  dir.Write("Textures/tex.jpg", std::string(jpg.begin(), jpg.end()));
  ZEngine engine;
  ZTextureManager manager(&engine);
  // The path names a .vlf file under "textures" with a backslash, while the JPEG was written as
  // tex.jpg under "Textures". The test expects it to be found all the same.
  ZString path = plat::Utf8ToUtf16((dir.Path() / "textures").string()) + u"\\tex.vlf";
  int w = -1, h = -1;
  bool alpha = true;
  // Height comes before width in DecodeImage's arguments. On success, the path is rewritten to
  // name the .jpg it read.
  ASSERT_EQ(manager.DecodeImage(path, h, w, alpha, true), 0);
  EXPECT_EQ(path.substr(path.size() - 8), u"\\tex.jpg");
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 4);
  EXPECT_FALSE(alpha);
  // A missing file: nothing read, sizes 0.
  ZString missing = u"nowhere\\tex.png";
  // A missing file returns 1, zeroes both sizes and leaves the manager with no pixels.
  EXPECT_EQ(manager.DecodeImage(missing, h, w, alpha, true), 1);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_TRUE(manager.Pixels().empty());
}

}  // namespace
