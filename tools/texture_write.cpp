// Writes the image files of the demo world and the seeds of the image
// fuzzers, all drawn here from a few lines of arithmetic.
//
//   texture_write demo demo/Level/textures
//   texture_write seeds tools/fuzz/corpus
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "tools/image_writers.h"

namespace {

using imgw::Bytes;
using imgw::Picture;

// Opens in binary mode and prints the path and size even after a short write. It returns false
// only when the file cannot be opened or not every byte went out, so callers can fold results with
// &= and still write every other file.
bool Save(const std::string& path, const Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "texture_write: cannot write %s\n", path.c_str());
    return false;
  }
  // With an element size of 1, fwrite returns a byte count, so a short write shows as a count
  // below bytes.size().
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  std::fclose(f);
  std::printf("%s (%zu bytes)\n", path.c_str(), bytes.size());
  return ok;
}

// A repeatable hash of a pixel position: 0..255.
int Noise(int x, int y, int seed) {
  // The products and sums are unsigned, so they wrap modulo 2^32 for any x, y and seed, negatives
  // included after the cast. The same three inputs always give the same byte.
  uint32_t v = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
               static_cast<uint32_t>(seed) * 2246822519u;
  v = (v ^ (v >> 13)) * 1274126177u;
  return static_cast<int>((v ^ (v >> 16)) & 0xFF);
}

// Saturates before narrowing: 300 becomes 255 rather than wrapping to 44, and -5 becomes 0.
uint8_t Clamp(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Terrain: green with speckles.
Picture Grass(int side) {
  Picture p = imgw::MakePicture(side, side, 3);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      // Noise / 8 is 0..31, so red stays in 40..71, green in 110..172 and blue in 30..45; Clamp
      // never cuts anything here.
      const int n = Noise(x, y, 1) / 8;
      uint8_t* o = p.At(x, y);
      o[0] = Clamp(40 + n);
      o[1] = Clamp(110 + n * 2);
      o[2] = Clamp(30 + n / 2);
    }
  }
  return p;
}

// Structures: courses of bricks with mortar lines, flat colours so that
// run-length packets carry most of it.
Picture Bricks(int side) {
  Picture p = imgw::MakePicture(side, side, 3);
  for (int y = 0; y < side; ++y) {
    // Each course is 8 rows, and its row 7 is mortar. Odd courses shift by 8 columns, so the
    // vertical joint falls at x = 15 in course 0 and at x = 7 in course 1.
    const int course = y / 8;
    for (int x = 0; x < side; ++x) {
      const bool mortar = y % 8 == 7 || (x + (course % 2) * 8) % 16 == 15;
      // The brick index plus the course, taken modulo 3 and times 12, gives 0, 12 or 24. For
      // example, x = 20 in course 1 gives (28 / 16 + 1) % 3 * 12 = 24.
      const int shade = (((x + (course % 2) * 8) / 16) + course) % 3 * 12;
      uint8_t* o = p.At(x, y);
      o[0] = mortar ? 200 : Clamp(150 + shade);
      o[1] = mortar ? 196 : Clamp(70 + shade / 2);
      o[2] = mortar ? 188 : 50;
    }
  }
  return p;
}

// Foliage: leaf discs on a clear background.
Picture Leaves(int side) {
  Picture p = imgw::MakePicture(side, side, 4);
  // Centres are fixed pixel positions. With side 3 every pixel is more than 7 from every centre,
  // since (2, 2) lies about 9.2 from (8, 9), so that picture comes out fully clear.
  const int centres[4][2] = {{8, 9}, {22, 7}, {13, 21}, {25, 24}};
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      float cover = 0.0f;
      for (const auto& c : centres) {
        const float d = std::hypot(float(x - c[0]), float(y - c[1]));
        // A disc of radius about 7 with a one-pixel soft edge: distance 6 or less gives 1,
        // distance 6.5 gives 0.5, and 7 or more gives 0. Where discs overlap, the larger cover
        // wins.
        cover = std::fmax(cover, std::fmin(1.0f, std::fmax(0.0f, 7.0f - d)));
      }
      uint8_t* o = p.At(x, y);
      o[0] = Clamp(50 + Noise(x, y, 2) / 10);
      o[1] = Clamp(120 + Noise(x, y, 3) / 6);
      o[2] = 40;
      // The + 0.5 rounds to nearest, so a cover of 0.5 gives alpha 128.
      o[3] = Clamp(static_cast<int>(cover * 255.0f + 0.5f));
    }
  }
  return p;
}

// Windows: a blue pane fading from clear at the top to half opaque.
Picture Glass(int side) {
  Picture p = imgw::MakePicture(side, side, 4);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const bool frame = x < 2 || y < 2 || x >= side - 2 || y >= side - 2;
      uint8_t* o = p.At(x, y);
      o[0] = frame ? 90 : 150;
      o[1] = frame ? 70 : 190;
      o[2] = frame ? 50 : 230;
      // Inside the two-pixel border, alpha grows with the row. With side 16, y = 15 gives 40 +
      // 1320 / 16 = 122.
      o[3] = frame ? 255 : Clamp(40 + y * 88 / side);
    }
  }
  return p;
}

// The demo's window: a wooden frame and cross bar, opaque, around four
// panes of tinted glass, clearer at the top, with two light streaks. The
// alpha channel is what shows: the textures script marks the file so that
// it blends instead of being cut at 0.9.
Picture Window(int side) {
  Picture p = imgw::MakePicture(side, side, 4);
  // Integer division: side 64 gives rim 4 and mid 32. Any side under 16 gives rim 0, which leaves
  // no frame and no bar.
  const int rim = side / 16, mid = side / 2;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const bool frame = x < rim || y < rim || x >= side - rim || y >= side - rim;
      // 2x + 1 - side is twice the pixel centre's offset from the middle. With side 64 and rim 4,
      // the test holds for x = 30..33, a bar four pixels wide.
      const bool bar = std::abs(2 * x + 1 - side) < rim || std::abs(2 * y + 1 - side) < rim;
      // With side 64, the first streak covers x + y from 34 to 38 and the second covers 43 to 44.
      const int diagonal = (x + y) * 100 / side;
      const bool streak = (diagonal >= 52 && diagonal < 60) || (diagonal >= 66 && diagonal < 69);
      uint8_t* o = p.At(x, y);
      // Frame and bar are tested first, so the wood hides any streak that crosses it.
      if (frame || bar) {
        const int grain = Noise(x, y, 4) / 24;
        o[0] = Clamp(96 + grain);
        o[1] = Clamp(68 + grain);
        o[2] = Clamp(42 + grain / 2);
        o[3] = 255;
      } else if (streak) {
        o[0] = 225;
        o[1] = 236;
        o[2] = 240;
        o[3] = 170;
      } else {
        o[0] = 110;
        o[1] = 160;
        o[2] = 180;
        // With side 64, row 31 gives alpha 110 + 29 = 139 and row 32 gives 110 + 30 + 10 = 150, a
        // step up for the lower panes.
        o[3] = Clamp(110 + y * 60 / side + (y >= mid ? 10 : 0));
      }
    }
  }
  return p;
}

// Planks: wavy grain in brown.
Picture Wood(int side) {
  Picture p = imgw::MakePicture(side, side, 3);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      // The inner sine of y bends the vertical grain lines. The cast truncates toward zero, so v
      // stays in -18..18 and red in 122..158 without clamping.
      const float grain = std::sin((x + 3.0f * std::sin(y * 0.2f)) * 0.8f);
      const int v = static_cast<int>(grain * 18.0f);
      uint8_t* o = p.At(x, y);
      o[0] = Clamp(140 + v);
      o[1] = Clamp(95 + v);
      o[2] = Clamp(55 + v / 2);
    }
  }
  return p;
}

// &= does not short-circuit, so every file is attempted; a single failure makes the result 1.
int WriteDemo(const std::string& dir) {
  bool ok = true;
  ok &= Save(dir + "/grass.tga", imgw::WriteTga(Grass(32)));
  imgw::TgaOptions rle;
  rle.runLength = true;
  ok &= Save(dir + "/bricks.tga", imgw::WriteTga(Bricks(64), rle));
  imgw::TgaOptions topDown;
  topDown.topDown = true;
  ok &= Save(dir + "/leaves.tga", imgw::WriteTga(Leaves(32), topDown));
  // The PNG holds the Window picture, not Glass.
  ok &= Save(dir + "/glass.png", imgw::WritePng(Window(64)));
  ok &= Save(dir + "/wood.jpg", imgw::WriteJpeg(Wood(64), 85));
  return ok ? 0 : 1;
}

int WriteSeeds(const std::string& root) {
  const std::string tga = root + "/fuzz_tga", other = root + "/fuzz_image", script = root + "/fuzz_texture_script";
  // A failing mkdir, such as for a folder that already exists, is ignored; a folder that truly
  // cannot be made shows up later as a failed Save.
  for (const std::string& d : {tga, other, script}) ::mkdir(d.c_str(), 0755);
  bool ok = true;
  const Picture rgb = Bricks(16);
  const Picture rgba = Glass(16);
  imgw::TgaOptions o;
  ok &= Save(tga + "/plain24.tga", imgw::WriteTga(Grass(5)));
  o.topDown = true;
  o.idLength = 10;
  ok &= Save(tga + "/plain32_topdown_id.tga", imgw::WriteTga(Leaves(3), o));
  // Resetting to defaults keeps the top-down and ID settings of the previous file out of rle24 and
  // rle32.
  o = {};
  o.runLength = true;
  ok &= Save(tga + "/rle24.tga", imgw::WriteTga(rgb, o));
  ok &= Save(tga + "/rle32.tga", imgw::WriteTga(rgba, o));
  // Set on top of runLength, so this file is both run-length and top-down.
  o.topDown = true;
  ok &= Save(tga + "/rle32_topdown.tga", imgw::WriteTga(Leaves(7), o));

  ok &= Save(other + "/rgb.png", imgw::WritePng(rgb));
  ok &= Save(other + "/rgba.png", imgw::WritePng(Glass(8)));
  imgw::PngOptions pal;
  pal.colourType = 3;
  // Three palette colours with a two-entry tRNS: index 0 gets alpha 0, index 1 gets 128, and index
  // 2 stays opaque.
  pal.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255};
  pal.transparency = {0, 128};
  ok &= Save(other + "/palette_trns.png", imgw::WritePngRaw(4, 2, {0, 1, 2, 1, 2, 0, 1, 0}, pal));
  imgw::PngOptions grey;
  grey.colourType = 4;
  // Colour type 4 stores grey then alpha, two bytes per pixel, so a 2 by 2 picture needs 8 bytes.
  ok &= Save(other + "/grey_alpha.png", imgw::WritePngRaw(2, 2, {10, 255, 20, 128, 30, 0, 40, 64}, grey));
  ok &= Save(other + "/wood.jpg", imgw::WriteJpeg(Wood(16), 75));
  ok &= Save(other + "/bricks.bmp", imgw::WriteBmp(Bricks(8)));
  // 4 by 3 needs 12 indexes. WriteGif pads the three colours to its 128-entry table, and index 2
  // is transparent.
  ok &= Save(other + "/dots.gif", imgw::WriteGif(4, 3, {0, 1, 2, 0, 1, 2, 2, 1, 0, 0, 0, 1}, {0, 0, 0, 255, 255, 0, 0, 128, 255}, 2));
  imgw::GifFrame gifFrame;
  gifFrame.interlaced = true;
  gifFrame.screenWidth = 5;
  gifFrame.screenHeight = 10;
  gifFrame.left = 1;
  // 27 bytes fill 3 by 9 with index 1, placed one column in on a 5 by 10 screen.
  ok &= Save(other + "/interlaced_placed.gif",
             imgw::WriteGif(3, 9, Bytes(27, 1), {0, 0, 0, 255, 255, 0, 0, 128, 255}, 0, gifFrame));
  imgw::PngOptions emptyFirst;
  emptyFirst.emptyFirstData = true;
  // Default colour type 2 is RGB, so 2 by 2 takes 12 bytes.
  ok &= Save(other + "/empty_first_idat.png", imgw::WritePngRaw(2, 2, Bytes(12, 77), emptyFirst));
  ok &= Save(other + "/topdown.bmp", imgw::WriteBmp24(Bricks(5), true));
  // Run-length BMP: runs, stored indexes, moves, row and picture ends, and
  // runs longer than their row.
  const Bytes bmpPalette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0, 255, 255, 255};
  ok &= Save(other + "/rle8.bmp", imgw::WriteBmpRaw(6, 4, 8, 1, bmpPalette,
                                                    {4, 1, 9, 2, 0, 0, 0, 3, 2, 3, 1, 0, 1, 0, 0, 0, 0, 2, 2, 1,
                                                     2, 3, 0, 0, 0, 6, 0, 1, 2, 3, 4, 0, 0, 1}));
  ok &= Save(other + "/rle4.bmp", imgw::WriteBmpRaw(7, 3, 4, 2, bmpPalette,
                                                    {5, 0x12, 0, 0, 0, 3, 0x31, 0x20, 2, 0x44, 0, 2, 1, 0,
                                                     20, 0x30, 0, 5, 0x01, 0x23, 0x40, 0, 0, 1}));
  // The TIFF writer writes its own files, so Save's per-file print is replaced by the summary line
  // further down.
  ok &= imgw::WriteTiffFile(other + "/rgba_le.tif", Glass(4), false);
  ok &= imgw::WriteTiffFile(other + "/rgb_be.tif", Bricks(4), true);
  imgw::TiffOptions tiff;
  tiff.orientation = ORIENTATION_RIGHTTOP;
  ok &= imgw::WriteTiffFile(other + "/turned.tif", Bricks(5), tiff);
  tiff.orientation = ORIENTATION_LEFTBOT;
  tiff.alphaKind = EXTRASAMPLE_ASSOCALPHA;
  ok &= imgw::WriteTiffFile(other + "/turned_associated.tif", Glass(3), tiff);
  // Resetting brings back top-left orientation and the default alpha kind. With cmyk set, the four
  // channels of Glass are written as ink samples.
  tiff = {};
  tiff.cmyk = true;
  ok &= imgw::WriteTiffFile(other + "/cmyk.tif", Glass(4), tiff);
  std::printf("%s/{rgba_le,rgb_be,turned,turned_associated,cmyk}.tif\n", other.c_str());

  const std::string crlf = "\r\n";
  // Script lines end in CRLF; the file mixes a comment line, a blank line and both spellings of
  // the greyscale command.
  auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
  ok &= Save(script + "/entries.txt", text("// foliage" + crlf + "transparency_grayscale \"leaf.tga\"" + crlf +
                                           "transparency_greyscale \"Fern.TGA\"" + crlf + crlf +
                                           "transparency_bw \"fence.png\"" + crlf + "endscript" + crlf));
  ok &= Save(script + "/bad_command.txt", text("transparency_bw \"a.tga\"" + crlf + "transparency_bw a.tga" + crlf +
                                               "bogus \"b.tga\"" + crlf + "transparency_bw \"c.tga\"" + crlf));
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Anything other than exactly a mode and a folder, or an unknown mode, gets the usage text and
  // 2, apart from the 1 of a failed write.
  if (argc == 3 && std::string(argv[1]) == "demo") return WriteDemo(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "seeds") return WriteSeeds(argv[2]);
  std::fprintf(stderr, "usage: texture_write demo <textures folder> | seeds <corpus folder>\n");
  return 2;
}
