/*
 * Opens a FreeType face for the file MatchFontFile picks, measures text with it and compiles
 * glBitmap display lists of its glyphs. Open drops any earlier face and installs the new Impl only
 * once the face is both created and sized, so IsOpen is false after any failed step. Creating and
 * releasing a face both hold FontLibraryMutex.
 */
#include "platform/bitmap_font.h"

#include <GL/glew.h>

#include "platform/font_match.h"

#include <cstdlib>
#include <mutex>
#include <vector>

namespace plat {

// Adding 36 (half of 72) before dividing rounds half away from zero, mirrored for negatives: 3 pt
// at 12 dpi is 36, and (36 + 36) / 72 = 1.
int FontPixelHeight(int points, int dpi) {
  const long long num = static_cast<long long>(points) * dpi;
  const long long half = 36;
  return static_cast<int>(num >= 0 ? (num + half) / 72 : -((-num + half) / 72));
}

struct BitmapFont::Impl {
  FT_Face face = nullptr;
  std::string file;
  ~Impl() {
    if (face) {
      std::lock_guard<std::mutex> lock(FontLibraryMutex());
      FT_Done_Face(face);
    }
  }
};

BitmapFont::BitmapFont() = default;
BitmapFont::~BitmapFont() = default;

bool BitmapFont::Open(const std::string& face, int pixelHeight, int weight) {
  impl_.reset();
  if (pixelHeight <= 0 || pixelHeight > 4096) return false;
  FT_Library lib = FontLibrary();
  if (!lib) return false;
  std::string file;
  int index = 0;
  if (!MatchFontFile(face, weight, false, file, index)) return false;
  auto impl = std::make_unique<Impl>();
  {
    std::lock_guard<std::mutex> lock(FontLibraryMutex());
    if (FT_New_Face(lib, file.c_str(), index, &impl->face) != 0) {
      // Cleared so the Impl destructor frees no face that was never made.
      impl->face = nullptr;
      return false;
    }
  }
  // On failure the local Impl's destructor frees the face, and impl_ stays empty from the reset
  // above.
  if (FT_Set_Pixel_Sizes(impl->face, 0, static_cast<FT_UInt>(pixelHeight)) != 0) return false;
  impl->file = file;
  impl_ = std::move(impl);
  return true;
}

bool BitmapFont::IsOpen() const { return impl_ != nullptr; }

std::string BitmapFont::FilePath() const { return impl_ ? impl_->file : std::string(); }

int BitmapFont::MeasureText(std::string_view text) const {
  if (!impl_) return 0;
  long width = 0;
  for (unsigned char c : text) {
    if (FT_Load_Char(impl_->face, c, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) != 0) continue;
    // Rounds the 26.6 fixed-point advance to the nearest pixel: 600 gives 632 >> 6 = 9. Characters
    // that fail to load add nothing.
    width += (impl_->face->glyph->advance.x + 32) >> 6;
  }
  return static_cast<int>(width);
}

int BitmapFont::TextHeight() const {
  if (!impl_ || !impl_->face->size) return 0;
  const FT_Size_Metrics& m = impl_->face->size->metrics;
  // Ascent rounded up plus the negative descent negated and rounded up: 737 and -192 give 12 + 3 =
  // 15.
  return static_cast<int>(((m.ascender + 63) >> 6) + ((-m.descender + 63) >> 6));
}

bool BitmapFont::BuildDisplayLists(unsigned first, unsigned count, unsigned listBase) const {
  if (!impl_ || listBase == 0) return false;
  // Drains earlier errors so the check at the end reports only this build's.
  while (glGetError() != GL_NO_ERROR) {
  }
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  // The bitmaps below are packed rows of whole bytes.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
  glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
  std::vector<GLubyte> rows;
  for (unsigned i = 0; i < count; ++i) {
    FT_Face f = impl_->face;
    glNewList(listBase + i, GL_COMPILE);
    if (FT_Load_Char(f, first + i, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) == 0 &&
        f->glyph->bitmap.pixel_mode == FT_PIXEL_MODE_MONO &&
        f->glyph->bitmap.pitch >= static_cast<int>((f->glyph->bitmap.width + 7) / 8)) {
      const FT_Bitmap& bm = f->glyph->bitmap;
      const float advance = static_cast<float>((f->glyph->advance.x + 32) >> 6);
      const int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
      const int bytes = (w + 7) / 8;
      rows.assign(static_cast<size_t>(bytes) * h, 0);
      // FreeType's rows run top down, glBitmap's bottom up.
      for (int y = 0; y < h; ++y) {
        const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
        std::copy(src, src + bytes, rows.begin() + static_cast<ptrdiff_t>(h - 1 - y) * bytes);
      }
      const float xorig = static_cast<float>(-f->glyph->bitmap_left);
      // Puts the bitmap bitmap_left pixels right of the raster position and its top row bitmap_top
      // above the baseline: h = 10 and bitmap_top = 8 give yorig 2, two rows below it.
      const float yorig = static_cast<float>(h - f->glyph->bitmap_top);
      glBitmap(w, h, xorig, yorig, advance, 0.0f, rows.empty() ? nullptr : rows.data());
    } else {
      // A glyph that fails still gets a list, one that draws and moves nothing, so every list in
      // the range exists.
      glBitmap(0, 0, 0.0f, 0.0f, 0.0f, 0.0f, nullptr);
    }
    glEndList();
  }
  glPopClientAttrib();
  return glGetError() == GL_NO_ERROR;
}

}  // namespace plat
