// Fonts for GL text: a face found through fontconfig ("arial" resolves to
// Liberation Sans), rendered by FreeType, measured as the desktop measures
// text and turned into one glBitmap display list per character.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace plat {

// Pixel height of a font of `points` on a display of `dpi` pixels per inch:
// points * dpi / 72 rounded half away from zero.
int FontPixelHeight(int points, int dpi);

class BitmapFont {
 public:
  BitmapFont();
  ~BitmapFont();
  BitmapFont(const BitmapFont&) = delete;
  BitmapFont& operator=(const BitmapFont&) = delete;

  // Opens the face that best matches `face` at `weight` (400 normal, 700
  // bold) with characters `pixelHeight` pixels high (the em square).
  bool Open(const std::string& face, int pixelHeight, int weight);
  bool IsOpen() const;
  // The file the face came from.
  std::string FilePath() const;

  // Width in pixels of a line of Latin-1 text: the sum of the characters'
  // advance widths.
  int MeasureText(std::string_view text) const;
  // Height in pixels of a line of text (ascent plus descent), as the
  // desktop reports it for any text in this font; 0 when not open.
  int TextHeight() const;

  // Compiles display lists listBase .. listBase + count - 1 for the
  // characters first .. first + count - 1 in the GL context current on this
  // thread. Each draws its glyph with glBitmap at the raster position and
  // moves the raster position by the advance width.
  bool BuildDisplayLists(unsigned first, unsigned count, unsigned listBase) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace plat
