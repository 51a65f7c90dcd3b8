#include "render/image_decoder.h"

#include <gif_lib.h>
#include <png.h>
#include <stb/stb_image.h>
#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "resample/core/resample.h"

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace image {

namespace {

// ---- TGA ------------------------------------------------------------------

constexpr size_t kTgaHeaderSize = 18;

// floor(v), one up when the fraction is above one half (exactly a half goes
// down), kept inside a byte.
uint8_t RoundStretched(float v) {
  const float whole = std::floor(v);
  float r = whole + (v - whole > 0.5f ? 1.0f : 0.0f);
  if (!(r > 0.0f)) r = 0.0f;
  if (r > 255.0f) r = 255.0f;
  return static_cast<uint8_t>(r);
}

// Horizontal pass: destination pixel x of row r samples the source at
// (r * W + x) * (w / W), counted over the whole image in storage order, so
// the last pixels of a row may blend with the first of the next one. The
// sample past the last pixel repeats it.
void StretchRows(const std::vector<uint8_t>& src, uint32_t w, uint32_t h, uint32_t W, int bpp,
                 std::vector<uint8_t>& dst) {
  dst.assign(size_t(W) * h * bpp, 0);
  const uint64_t total = uint64_t(w) * h;
  const float ratio = static_cast<float>(w) / static_cast<float>(W);
  for (uint32_t r = 0; r < h; ++r) {
    for (uint32_t x = 0; x < W; ++x) {
      const float p = static_cast<float>(uint64_t(r) * W + x) * ratio;
      const float fi = std::floor(p);
      const float f = p - fi;
      uint64_t i = fi > 0.0f ? static_cast<uint64_t>(fi) : 0;
      if (i >= total) i = total - 1;
      const uint64_t j = i + 1 < total ? i + 1 : i;
      uint8_t* out = &dst[(size_t(r) * W + x) * bpp];
      for (int c = 0; c < bpp; ++c) {
        const float a = src[i * bpp + c];
        const float b = src[j * bpp + c];
        out[c] = RoundStretched(a + (b - a) * f);
      }
    }
  }
}

// Vertical pass: destination row y samples rows floor(p) and floor(p) + 1
// at p = y * (h / H); the sample past the last row repeats it.
void StretchColumns(const std::vector<uint8_t>& src, uint32_t W, uint32_t h, uint32_t H, int bpp,
                    std::vector<uint8_t>& dst) {
  dst.assign(size_t(W) * H * bpp, 0);
  const float ratio = static_cast<float>(h) / static_cast<float>(H);
  const size_t rowBytes = size_t(W) * bpp;
  for (uint32_t y = 0; y < H; ++y) {
    const float p = static_cast<float>(y) * ratio;
    const float fi = std::floor(p);
    const float f = p - fi;
    uint32_t i = fi > 0.0f ? static_cast<uint32_t>(fi) : 0;
    if (i >= h) i = h - 1;
    const uint32_t j = i + 1 < h ? i + 1 : i;
    const uint8_t* a = &src[i * rowBytes];
    const uint8_t* b = &src[j * rowBytes];
    uint8_t* out = &dst[y * rowBytes];
    for (size_t k = 0; k < rowBytes; ++k) {
      const float fa = a[k];
      out[k] = RoundStretched(fa + (static_cast<float>(b[k]) - fa) * f);
    }
  }
}

// One stored pixel (B, G, R[, A]) as R, G, B[, A].
inline void PutTgaPixel(const uint8_t* in, uint8_t* out, int bpp) {
  out[0] = in[2];
  out[1] = in[1];
  out[2] = in[0];
  if (bpp == 4) out[3] = in[3];
}

void ReverseRows(std::vector<uint8_t>& pixels, uint32_t height, size_t rowBytes) {
  for (uint32_t top = 0, bottom = height ? height - 1 : 0; top < bottom; ++top, --bottom) {
    std::swap_ranges(pixels.begin() + top * rowBytes, pixels.begin() + (top + 1) * rowBytes,
                     pixels.begin() + bottom * rowBytes);
  }
}

// ---- Other formats ----------------------------------------------------------

std::atomic<AllocationProbe> gAllocationProbe{nullptr};

// Every sized allocation of the decoders passes here first.
void ProbeAllocation(size_t bytes) {
  if (AllocationProbe probe = gAllocationProbe.load()) probe(bytes);
}

bool SizeAcceptable(uint64_t w, uint64_t h, size_t fileSize) {
  if (w == 0 || h == 0 || w > kMaxDecodeSide || h > kMaxDecodeSide) return false;
  const uint64_t pixels = w * h;
  return pixels <= kMaxDecodePixels && pixels <= kMaxPixelsPerFileByte * uint64_t(fileSize);
}

// Source rows, given top row first, become the output: rows bottom first,
// stretched (nearest neighbour) to the output's size, alpha kept or laid
// over black. A decoder asks for a row, writes it in the input layout and
// commits it; where that layout is the output's and the width is kept, the
// row it gets lies in the output itself, so it is decoded straight into
// place. Output rows that repeat a source row are copied from the first.
class PixelTarget {
 public:
  static constexpr uint32_t kBatch = 16;  // rows a decoder may hold at once

  PixelTarget(bool alphaWanted, bool powerOfTwo, size_t fileSize)
      : alphaWanted_(alphaWanted), powerOfTwo_(powerOfTwo), fileSize_(fileSize) {}

  // Sizes the output for a w x h picture; false (and nothing made) when that
  // size is refused or a size was given before. Without an alpha sample in
  // the file the output has none either.
  bool Begin(uint64_t w, uint64_t h, bool fileHasAlpha = true) {
    if (started_ || !SizeAcceptable(w, h, fileSize_)) return false;
    started_ = true;
    w_ = static_cast<uint32_t>(w);
    h_ = static_cast<uint32_t>(h);
    channels_ = alphaWanted_ && fileHasAlpha ? 4 : 3;
    W_ = powerOfTwo_ ? std::min(NextPowerOfTwo(w_), kMaxStretchSide) : w_;
    H_ = powerOfTwo_ ? std::min(NextPowerOfTwo(h_), kMaxStretchSide) : h_;
    rowBytes_ = size_t(W_) * channels_;
    ProbeAllocation(rowBytes_ * H_);
    pixels_.assign(rowBytes_ * H_, 0);
    columns_.resize(W_);
    for (uint32_t x = 0; x < W_; ++x) columns_[x] = static_cast<uint32_t>(uint64_t(x) * w_ / W_);
    // Output columns that take consecutive source columns, copied as spans.
    spans_.clear();
    for (uint32_t x = 0; x < W_; ++x) {
      if (x > 0 && columns_[x] == columns_[x - 1] + 1) {
        ++spans_.back().count;
      } else {
        spans_.push_back({x, columns_[x], 1});
      }
    }
    SetInput(channels_);
    return true;
  }

  bool Started() const { return started_; }
  int Channels() const { return channels_; }
  uint32_t OutWidth() const { return W_; }
  uint32_t OutHeight() const { return H_; }
  std::vector<uint8_t>& Pixels() { return pixels_; }

  // Bytes a pixel of the rows handed in: 3 (R, G, B) or 4 (R, G, B, A).
  void SetInput(int channels) {
    input_ = channels;
    direct_ = input_ == channels_ && W_ == w_;
  }

  // Where source row y is to be written, w x input bytes; valid until
  // kBatch further rows have been asked for.
  uint8_t* Row(uint32_t y) {
    if (IsDirect(y)) return OutRow(FirstRow(y));
    if (scratch_.empty()) {
      ProbeAllocation(size_t(kBatch) * w_ * 4);
      scratch_.resize(size_t(kBatch) * w_ * 4);
    }
    return scratch_.data() + size_t(y % kBatch) * w_ * input_;
  }

  void Commit(uint32_t y) {
    if (!IsDirect(y)) {
      Put(y, scratch_.data() + size_t(y % kBatch) * w_ * input_);
      return;
    }
    Repeat(y);
  }

  // Source row y from elsewhere, w x input bytes.
  void Put(uint32_t y, const uint8_t* src) {
    if (y >= h_ || FirstRow(y) == FirstRow(y + 1)) return;
    uint8_t* dst = OutRow(FirstRow(y));
    if (input_ == channels_ && W_ == w_) {
      std::memcpy(dst, src, rowBytes_);
    } else if (input_ == 4 && channels_ == 4) {
      Convert<4, 4>(src, dst);
    } else if (input_ == 3 && channels_ == 3) {
      Convert<3, 3>(src, dst);
    } else if (input_ == 4) {
      Convert<4, 3>(src, dst);
    } else {
      Convert<3, 4>(src, dst);
    }
    Repeat(y);
  }

 private:
  // The first output row, counted from the top, that shows source row y:
  // output row t shows source row floor(t * h / H).
  uint32_t FirstRow(uint32_t y) const { return static_cast<uint32_t>((uint64_t(y) * H_ + h_ - 1) / h_); }
  uint8_t* OutRow(uint32_t t) { return pixels_.data() + size_t(H_ - 1 - t) * rowBytes_; }
  bool IsDirect(uint32_t y) const { return direct_ && y < h_ && FirstRow(y) < FirstRow(y + 1); }

  void Repeat(uint32_t y) {
    const uint32_t first = FirstRow(y), end = FirstRow(y + 1);
    for (uint32_t t = first + 1; t < end; ++t) std::memcpy(OutRow(t), OutRow(first), rowBytes_);
  }

  template <int In, int Out>
  void Convert(const uint8_t* src, uint8_t* dst) const {
    if constexpr (In == Out) {
      for (const Span& span : spans_) {
        std::memcpy(dst + size_t(span.to) * Out, src + size_t(span.from) * In, size_t(span.count) * In);
      }
      return;
    }
    for (uint32_t x = 0; x < W_; ++x, dst += Out) {
      const uint8_t* s = src + size_t(columns_[x]) * In;
      if constexpr (Out == 4) {
        dst[0] = s[0];
        dst[1] = s[1];
        dst[2] = s[2];
        dst[3] = 255;
      } else {
        const uint32_t a = s[3];
        if (a == 255) {
          dst[0] = s[0];
          dst[1] = s[1];
          dst[2] = s[2];
        } else {
          dst[0] = static_cast<uint8_t>((s[0] * a + 127) / 255);
          dst[1] = static_cast<uint8_t>((s[1] * a + 127) / 255);
          dst[2] = static_cast<uint8_t>((s[2] * a + 127) / 255);
        }
      }
    }
  }

  const bool alphaWanted_, powerOfTwo_;
  const size_t fileSize_;
  bool started_ = false, direct_ = false;
  uint32_t w_ = 0, h_ = 0, W_ = 0, H_ = 0;
  int channels_ = 3, input_ = 3;
  size_t rowBytes_ = 0;
  std::vector<uint8_t> pixels_;
  struct Span {
    uint32_t to, from, count;
  };
  std::vector<uint32_t> columns_;
  std::vector<Span> spans_;
  std::vector<uint8_t> scratch_;
};

bool IsPngData(const uint8_t* d, size_t n) {
  static const uint8_t png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  return n >= 8 && std::memcmp(d, png, 8) == 0;
}
bool IsJpegData(const uint8_t* d, size_t n) { return n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF; }
bool IsGifData(const uint8_t* d, size_t n) {
  return n >= 6 && (std::memcmp(d, "GIF87a", 6) == 0 || std::memcmp(d, "GIF89a", 6) == 0);
}
bool IsBmpData(const uint8_t* d, size_t n) { return n >= 2 && d[0] == 'B' && d[1] == 'M'; }
// Nothing else is taken: headerless data read as a TGA would turn junk into
// pictures.

uint32_t ReadU32(const uint8_t* p, bool bigEndian) {
  return bigEndian ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
                   : (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
}
uint16_t ReadU16(const uint8_t* p, bool bigEndian) {
  return bigEndian ? static_cast<uint16_t>(p[0] << 8 | p[1]) : static_cast<uint16_t>(p[1] << 8 | p[0]);
}

// ---- PNG (libpng) ---------------------------------------------------------

// A data chunk before IEND that runs past the file's end makes a damaged
// file (its data would be missing anyway); it is refused before anything is
// made for it.
bool PngDataChunksInsideFile(const uint8_t* d, size_t n) {
  uint64_t p = 8;
  while (p + 8 <= n) {
    const uint64_t length = uint64_t(d[p]) << 24 | uint64_t(d[p + 1]) << 16 | uint64_t(d[p + 2]) << 8 | d[p + 3];
    const uint8_t* type = d + p + 4;
    if (std::memcmp(type, "IEND", 4) == 0) return true;
    if (std::memcmp(type, "IDAT", 4) == 0 && length > n - p - 8) return false;
    p += 12 + length;
  }
  return true;
}

struct MemoryReader {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

// libpng's errors jump back to the decode; its warnings are dropped. Only
// plain data lives in the frames a jump leaves.
[[noreturn]] void PngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngQuiet(png_structp, png_const_charp) {}
void PngRead(png_structp png, png_bytep out, size_t count) {
  auto* m = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (count > m->size - m->pos) png_error(png, "file ends early");
  std::memcpy(out, m->data + m->pos, count);
  m->pos += count;
}

// What a PNG decode holds, released however the decode ends: through
// libpng's jump back, a return or an exception (out of memory). Members
// changed after the jump point are volatile.
struct PngHandles {
  png_structp png = nullptr;
  png_infop info = nullptr;
  uint8_t* volatile whole = nullptr;
  png_bytep* volatile rows = nullptr;
  PngHandles() = default;
  PngHandles(const PngHandles&) = delete;
  PngHandles& operator=(const PngHandles&) = delete;
  ~PngHandles() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    std::free(whole);
    std::free(rows);
  }
};

bool DecodePng(const uint8_t* d, size_t n, PixelTarget& target) {
  if (!PngDataChunksInsideFile(d, n)) return false;
  MemoryReader source{d, n, 0};
  PngHandles held;
  held.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngQuiet);
  if (!held.png) return false;
  held.info = png_create_info_struct(held.png);
  png_structp png = held.png;
  png_infop info = held.info;
  if (!info || setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, &source, PngRead);
  png_set_user_limits(png, kMaxDecodeSide, kMaxDecodeSide);
  // Only the chunks that make the pixels are read: colour profiles, gamma
  // and text are skipped (the texture shows the stored values). Checksums
  // are not held against a file (textures that loaded before still load),
  // which also spares a pass over the data.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#ifdef PNG_IGNORE_ADLER32
  png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
  png_read_info(png, info);
  const uint32_t w = png_get_image_width(png, info);
  const uint32_t h = png_get_image_height(png, info);
  const int type = png_get_color_type(png, info);
  const bool fileAlpha = (type & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
  if (!target.Begin(w, h)) png_error(png, "size");
  // Everything becomes 8-bit RGB or RGBA: palettes and small grey depths
  // expanded, transparency entries made alpha, 16 bits cut to the high byte.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  int input = fileAlpha ? 4 : 3;
  if (!fileAlpha && target.Channels() == 4) {
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    input = 4;
  }
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const size_t rowBytes = size_t(w) * input;
  if (png_get_rowbytes(png, info) != rowBytes) png_error(png, "layout");
  target.SetInput(input);
  if (passes == 1) {
    for (uint32_t y = 0; y < h; ++y) {
      png_read_row(png, target.Row(y), nullptr);
      target.Commit(y);
    }
  } else {
    // Interlaced rows are filled in over several passes: all of them at once.
    ProbeAllocation(rowBytes * h);
    held.whole = static_cast<uint8_t*>(std::malloc(rowBytes * h));
    held.rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * h));
    if (!held.whole || !held.rows) png_error(png, "memory");
    png_bytep* const rows = held.rows;
    for (uint32_t y = 0; y < h; ++y) rows[y] = held.whole + rowBytes * y;
    png_read_image(png, rows);
    for (uint32_t y = 0; y < h; ++y) target.Put(y, rows[y]);
  }
  // What follows the image data is not read: it cannot change the pixels.
  return true;
}

// ---- JPEG (libjpeg-turbo) -------------------------------------------------

// libjpeg's default error handler prints and exits; these jump back to the
// decode instead and keep every message off stderr.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf back;
};

[[noreturn]] void JpegFail(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->back, 1); }
void JpegQuiet(j_common_ptr) {}
void JpegQuietLevel(j_common_ptr, int) {}

// Adobe's CMYK files store the inks inverted: each channel times black,
// written over the row in place as R, G, B, 255.
void InvertedCmykToRgba(uint8_t* row, uint32_t w) {
  for (uint32_t x = 0; x < w; ++x, row += 4) {
    const uint32_t k = row[3];
    row[0] = static_cast<uint8_t>((row[0] * k + 127) / 255);
    row[1] = static_cast<uint8_t>((row[1] * k + 127) / 255);
    row[2] = static_cast<uint8_t>((row[2] * k + 127) / 255);
    row[3] = 255;
  }
}

// The decompressor's rows, a batch at a time, straight into the target.
bool ReadJpegRows(jpeg_decompress_struct& cinfo, PixelTarget& target, bool cmyk) {
  while (cinfo.output_scanline < cinfo.output_height) {
    const uint32_t y = cinfo.output_scanline;
    const uint32_t want = std::min<uint32_t>(PixelTarget::kBatch, cinfo.output_height - y);
    JSAMPROW rows[PixelTarget::kBatch];
    for (uint32_t i = 0; i < want; ++i) rows[i] = target.Row(y + i);
    const JDIMENSION got = jpeg_read_scanlines(&cinfo, rows, want);
    if (got == 0 || got > want) return false;
    for (uint32_t i = 0; i < got; ++i) {
      if (cmyk) InvertedCmykToRgba(rows[i], cinfo.output_width);
      target.Commit(y + i);
    }
  }
  return true;
}

// The decompressor's memory is released however the decode ends: through
// the jump back, a return or an exception (out of memory).
struct JpegHandles {
  jpeg_decompress_struct cinfo;
  JpegError err;
  JpegHandles() {
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegFail;
    err.mgr.output_message = JpegQuiet;
    err.mgr.emit_message = JpegQuietLevel;
    // Until jpeg_create_decompress, destroying does nothing.
    cinfo.mem = nullptr;
  }
  JpegHandles(const JpegHandles&) = delete;
  JpegHandles& operator=(const JpegHandles&) = delete;
  ~JpegHandles() { jpeg_destroy_decompress(&cinfo); }
};

// libjpeg checks its Huffman tables and markers as it reads; any fault it
// finds becomes a refused file.
bool DecodeJpeg(const uint8_t* d, size_t n, PixelTarget& target) {
  JpegHandles held;
  jpeg_decompress_struct& cinfo = held.cinfo;
  if (setjmp(held.err.back)) return false;
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, d, static_cast<unsigned long>(n));
  bool ok = jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK && target.Begin(cinfo.image_width, cinfo.image_height);
  if (ok) {
    const J_COLOR_SPACE in = cinfo.jpeg_color_space;
    const bool cmyk = in == JCS_CMYK || in == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : target.Channels() == 4 ? JCS_EXT_RGBA : JCS_RGB;
    cinfo.scale_num = cinfo.scale_denom = 1;
    jpeg_start_decompress(&cinfo);
    const int comps = cinfo.output_components;
    ok = cinfo.output_width == cinfo.image_width && cinfo.output_height == cinfo.image_height &&
         comps == (cmyk ? 4 : target.Channels());
    if (ok) {
      target.SetInput(comps);
      ok = ReadJpegRows(cinfo, target, cmyk);
      if (ok) jpeg_finish_decompress(&cinfo);
    }
  }
  return ok;
}

// ---- TIFF (libtiff) -------------------------------------------------------

// libtiff reads the file's bytes through these, never past their end.
struct TiffMemory {
  const uint8_t* data;
  uint64_t size;
  uint64_t pos;
};

tmsize_t TiffRead(thandle_t h, void* buf, tmsize_t count) {
  auto* m = static_cast<TiffMemory*>(h);
  if (count <= 0 || m->pos >= m->size) return 0;
  const uint64_t n = std::min<uint64_t>(uint64_t(count), m->size - m->pos);
  std::memcpy(buf, m->data + m->pos, n);
  m->pos += n;
  return static_cast<tmsize_t>(n);
}
tmsize_t TiffWrite(thandle_t, void*, tmsize_t) { return 0; }
toff_t TiffSeek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<TiffMemory*>(h);
  uint64_t base = 0;
  if (whence == SEEK_CUR) base = m->pos;
  else if (whence == SEEK_END) base = m->size;
  const int64_t delta = static_cast<int64_t>(off);
  if (delta < 0 && uint64_t(-delta) > base) return static_cast<toff_t>(-1);
  m->pos = base + static_cast<uint64_t>(delta);
  return m->pos;
}
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t h) { return static_cast<TiffMemory*>(h)->size; }
int TiffMap(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmap(thandle_t, void*, toff_t) {}

void SilenceTiff() {
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  });
}

// The stored pixel that shows at (x, y) of the picture as a viewer shows it,
// for each orientation: where the stored first row and first column lie
// (1 top and left, 2 top and right, 3 bottom and right, 4 bottom and left;
// 5 to 8 are turned, the first row on the left or right side). sw and sh
// are the stored sides.
size_t StoredIndex(int orientation, uint32_t x, uint32_t y, uint32_t sw, uint32_t sh) {
  uint32_t c = x, r = y;
  switch (orientation) {
    case 2: c = sw - 1 - x; break;
    case 3: c = sw - 1 - x; r = sh - 1 - y; break;
    case 4: r = sh - 1 - y; break;
    case 5: c = y; r = x; break;              // first row on the left, first column at the top
    case 6: c = y; r = sh - 1 - x; break;     // first row on the right, first column at the top
    case 7: c = sw - 1 - y; r = sh - 1 - x; break;  // on the right, at the bottom
    case 8: c = sw - 1 - y; r = x; break;     // on the left, at the bottom
    default: break;
  }
  return size_t(r) * sw + c;
}

bool DecodeTiff(const uint8_t* d, size_t n, PixelTarget& target) {
  SilenceTiff();
  TiffMemory mem{d, n, 0};
  // "m": no memory mapping; everything goes through the read procedure.
  // Closed however the decode ends, an exception (out of memory) included.
  const std::unique_ptr<TIFF, void (*)(TIFF*)> held(
      TIFFClientOpen("image", "rm", &mem, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize, TiffMap, TiffUnmap),
      TIFFClose);
  TIFF* const tif = held.get();
  if (!tif) return false;
  bool ok = false;
  uint32_t sw = 0, sh = 0;
  uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
  if (orientation < ORIENTATION_TOPLEFT || orientation > ORIENTATION_LEFTBOT) orientation = ORIENTATION_TOPLEFT;
  // The stored order is read and turned here: libtiff's RGBA reader flips
  // but does not turn.
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  // libtiff's RGBA reader premultiplies unassociated alpha and passes
  // associated alpha on as stored. Declared as associated, every alpha comes
  // through as stored, and premultiplied samples are divided out below.
  bool premultiplied = false;
  uint16_t extraCount = 0;
  uint16_t* extra = nullptr;
  if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0 && extra) {
    premultiplied = extra[0] == EXTRASAMPLE_ASSOCALPHA;
    if (extra[0] == EXTRASAMPLE_UNASSALPHA) {
      std::vector<uint16_t> kinds(extra, extra + extraCount);
      kinds[0] = EXTRASAMPLE_ASSOCALPHA;
      TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, extraCount, kinds.data());
    }
  }
  char message[1024] = {};
  struct RgbaImage {
    TIFFRGBAImage img;
    bool begun = false;
    ~RgbaImage() {
      if (begun) TIFFRGBAImageEnd(&img);
    }
  } reader;
  TIFFRGBAImage& img = reader.img;
  if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &sw) && TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &sh) &&
      SizeAcceptable(sw, sh, n) && TIFFRGBAImageOK(tif, message) &&
      (reader.begun = TIFFRGBAImageBegin(&img, tif, 0, message) != 0)) {
    img.req_orientation = ORIENTATION_TOPLEFT;
    const bool turned = orientation >= ORIENTATION_LEFTTOP;
    // A file without an alpha sample (CMYK has four samples) has no alpha.
    const bool hasAlpha = img.alpha != 0;
    if (target.Begin(turned ? sh : sw, turned ? sw : sh, hasAlpha)) {
      ProbeAllocation(size_t(sw) * sh * sizeof(uint32_t));
      std::vector<uint32_t> raster(size_t(sw) * sh);
      if (TIFFRGBAImageGet(&img, raster.data(), sw, sh)) {
        const uint32_t ow = turned ? sh : sw, oh = turned ? sw : sh;
        target.SetInput(4);
        for (uint32_t y = 0; y < oh; ++y) {
          uint8_t* out = target.Row(y);
          for (uint32_t x = 0; x < ow; ++x, out += 4) {
            const uint32_t p = raster[StoredIndex(orientation, x, y, sw, sh)];
            const uint32_t a = TIFFGetA(p);
            uint32_t rgb[3] = {TIFFGetR(p), TIFFGetG(p), TIFFGetB(p)};
            if (premultiplied && a < 255) {
              for (uint32_t& c : rgb) c = a == 0 ? 0 : std::min<uint32_t>(255, (c * 255 + a / 2) / a);
            }
            out[0] = static_cast<uint8_t>(rgb[0]);
            out[1] = static_cast<uint8_t>(rgb[1]);
            out[2] = static_cast<uint8_t>(rgb[2]);
            out[3] = static_cast<uint8_t>(a);
          }
          target.Commit(y);
        }
        ok = true;
      }
    }
  }
  return ok;
}

// ---- GIF (giflib) ---------------------------------------------------------

int GifRead(GifFileType* gif, GifByteType* out, int count) {
  auto* m = static_cast<MemoryReader*>(gif->UserData);
  if (count <= 0) return 0;
  const size_t k = std::min<size_t>(size_t(count), m->size - m->pos);
  std::memcpy(out, m->data + m->pos, k);
  m->pos += k;
  return static_cast<int>(k);
}

// The first picture of the file, on a canvas of the logical screen (grown
// to hold the picture when it lies outside); the rest of the canvas is
// transparent, as is the transparent colour.
bool ReadGifPicture(GifFileType* gif, int transparent, PixelTarget& target) {
  if (DGifGetImageDesc(gif) == GIF_ERROR) return false;
  const GifImageDesc& pic = gif->Image;
  const ColorMapObject* map = pic.ColorMap ? pic.ColorMap : gif->SColorMap;
  if (!map || !map->Colors || pic.Left < 0 || pic.Top < 0 || pic.Width <= 0 || pic.Height <= 0) return false;
  const uint64_t cw = std::max<uint64_t>(uint64_t(std::max(gif->SWidth, 0)), uint64_t(pic.Left) + pic.Width);
  const uint64_t ch = std::max<uint64_t>(uint64_t(std::max(gif->SHeight, 0)), uint64_t(pic.Top) + pic.Height);
  if (!target.Begin(cw, ch)) return false;
  ProbeAllocation(size_t(cw) * ch * 4);
  uint8_t palette[256][4] = {};
  for (int i = 0; i < std::min(map->ColorCount, 256); ++i) {
    palette[i][0] = map->Colors[i].Red;
    palette[i][1] = map->Colors[i].Green;
    palette[i][2] = map->Colors[i].Blue;
    palette[i][3] = 255;
  }
  if (transparent >= 0 && transparent < 256) palette[transparent][3] = 0;
  std::vector<uint8_t> canvas(size_t(cw) * ch * 4, 0);
  std::vector<GifPixelType> line(size_t(pic.Width));
  // Interlaced rows come in four passes: every eighth row from 0, every
  // eighth from 4, every fourth from 2, every second from 1.
  static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
  const int passes = pic.Interlace ? 4 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    const int start = pic.Interlace ? kStart[pass] : 0, step = pic.Interlace ? kStep[pass] : 1;
    for (int r = start; r < pic.Height; r += step) {
      if (DGifGetLine(gif, line.data(), pic.Width) == GIF_ERROR) return false;
      uint8_t* out = &canvas[((uint64_t(pic.Top) + r) * cw + uint64_t(pic.Left)) * 4];
      for (int x = 0; x < pic.Width; ++x, out += 4) std::memcpy(out, palette[line[x]], 4);
    }
  }
  target.SetInput(4);
  for (uint32_t y = 0; y < ch; ++y) target.Put(y, &canvas[size_t(y) * cw * 4]);
  return true;
}

void CloseGif(GifFileType* gif) {
  int error = 0;
  DGifCloseFile(gif, &error);
}

bool DecodeGif(const uint8_t* d, size_t n, PixelTarget& target) {
  MemoryReader source{d, n, 0};
  int error = 0;
  // Closed however the decode ends, an exception (out of memory) included.
  const std::unique_ptr<GifFileType, void (*)(GifFileType*)> held(DGifOpen(&source, GifRead, &error), CloseGif);
  GifFileType* const gif = held.get();
  if (!gif) return false;
  bool ok = false;
  int transparent = -1;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) break;
    if (type == IMAGE_DESC_RECORD_TYPE) {
      ok = ReadGifPicture(gif, transparent, target);
      break;
    }
    if (type != EXTENSION_RECORD_TYPE) break;  // the end, before any picture
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) break;
    GraphicsControlBlock control;
    if (code == GRAPHICS_EXT_FUNC_CODE && block && DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
      transparent = control.TransparentColor;
    }
    bool broken = false;
    while (block && !broken) broken = DGifGetExtensionNext(gif, &block) == GIF_ERROR;
    if (broken) break;
  }
  return ok;
}

// ---- BMP ------------------------------------------------------------------

struct BmpHeader {
  uint32_t dataOffset = 0;
  uint32_t headerSize = 0;
  uint64_t width = 0;
  uint64_t height = 0;
  bool topDown = false;  // a negative height: the first stored row is the top one
  uint32_t bitsPerPixel = 0;
  uint32_t compression = 0;
  uint32_t coloursUsed = 0;
};

// The header sizes read by our own code as well as the run-length layouts:
// the oldest header (12 bytes, 3-byte palette entries) and the 64-byte one
// of the second OS/2 version (the 40-byte fields first, 4-byte entries).
constexpr uint32_t kBmpCoreHeader = 12, kBmpOs2Header = 64;

bool ReadBmpHeader(const uint8_t* d, size_t n, BmpHeader& h) {
  if (n < 26) return false;
  h.dataOffset = ReadU32(d + 10, false);
  h.headerSize = ReadU32(d + 14, false);
  if (h.headerSize == kBmpCoreHeader) {  // the oldest header: unsigned 16-bit sides, no compression
    h.width = ReadU16(d + 18, false);
    h.height = ReadU16(d + 20, false);
    h.bitsPerPixel = ReadU16(d + 24, false);
    return true;
  }
  if (h.headerSize < 40 || n < 14 + size_t(40)) return false;
  const int32_t w = static_cast<int32_t>(ReadU32(d + 18, false));
  const int32_t ht = static_cast<int32_t>(ReadU32(d + 22, false));
  if (w <= 0) return false;
  h.width = uint64_t(w);
  h.topDown = ht < 0;
  h.height = ht < 0 ? uint64_t(-int64_t(ht)) : uint64_t(ht);
  h.bitsPerPixel = ReadU16(d + 28, false);
  h.compression = ReadU32(d + 30, false);
  h.coloursUsed = ReadU32(d + 46, false);
  return true;
}

constexpr uint32_t kBmpRle8 = 1, kBmpRle4 = 2;

// Plain rows that the file does not hold are refused before anything is
// made: a header alone could claim a picture of any size. The last row's
// padding may be missing.
bool BmpRowsPresent(const BmpHeader& hd, size_t n) {
  const uint64_t rowBits = hd.width * hd.bitsPerPixel;
  const uint64_t stride = (rowBits + 31) / 32 * 4;
  return uint64_t(hd.dataOffset) + stride * (hd.height - 1) + (rowBits + 7) / 8 <= n;
}

// Plain rows of palette indexes (1, 4 or 8 bits, the leftmost pixel in the
// highest bits) or of B, G, R bytes (24 bits), each row padded to four
// bytes, bottom row first unless the height was negative. The palette
// follows the header, `entryBytes` an entry: B, G, R and, in four, a spare
// byte. It holds the entries the header counts (all 2^bits when it counts
// none) as far as the file goes; indexes past it are black.
bool DecodeBmpPlain(const uint8_t* d, size_t n, const BmpHeader& hd, uint32_t entryBytes, PixelTarget& target) {
  const uint32_t bits = hd.bitsPerPixel;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return false;
  if (!SizeAcceptable(hd.width, hd.height, n) || !BmpRowsPresent(hd, n)) return false;
  if (!target.Begin(hd.width, hd.height)) return false;
  const uint32_t w = static_cast<uint32_t>(hd.width), h = static_cast<uint32_t>(hd.height);
  uint8_t palette[256][3] = {};
  if (bits <= 8) {
    uint32_t entries = 1u << bits;
    if (hd.coloursUsed != 0 && hd.coloursUsed < entries) entries = hd.coloursUsed;
    const uint64_t paletteAt = 14 + uint64_t(hd.headerSize);
    for (uint32_t i = 0; i < entries && paletteAt + uint64_t(entryBytes) * (i + 1) <= n; ++i) {
      const uint8_t* e = d + paletteAt + uint64_t(entryBytes) * i;
      palette[i][0] = e[2];
      palette[i][1] = e[1];
      palette[i][2] = e[0];
    }
  }
  const uint64_t stride = (uint64_t(w) * bits + 31) / 32 * 4;
  const uint32_t perByte = bits <= 8 ? 8 / bits : 1;
  const uint32_t mask = (1u << (bits <= 8 ? bits : 8)) - 1;
  target.SetInput(3);
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* in = d + hd.dataOffset + stride * (hd.topDown ? y : h - 1 - y);
    uint8_t* out = target.Row(y);
    if (bits == 24) {
      for (uint32_t x = 0; x < w; ++x, in += 3, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
      }
    } else {
      for (uint32_t x = 0; x < w; ++x, out += 3) {
        const uint32_t shift = 8 - bits * (x % perByte + 1);
        std::memcpy(out, palette[(in[x / perByte] >> shift) & mask], 3);
      }
    }
    target.Commit(y);
  }
  return true;
}

// Run-length BMP: pairs of a count and a value. A count above 0 repeats the
// value's index (RLE8) or its two nibbles in turn (RLE4); a count of 0
// escapes: 0 ends the row, 1 ends the picture, 2 moves right and up by the
// next two bytes, and n >= 3 gives n indexes stored as they are, padded to
// an even number of bytes. Rows are stored bottom first. Pixels that runs
// would put past a row's end are dropped, and nothing is written past the
// last row; pixels no run reaches stay transparent. A file that ends
// without its end mark keeps what was decoded.
bool DecodeBmpRle(const uint8_t* d, size_t n, const BmpHeader& hd, PixelTarget& target) {
  const bool rle4 = hd.compression == kBmpRle4;
  if (hd.bitsPerPixel != (rle4 ? 4u : 8u) || hd.dataOffset > n) return false;
  if (!target.Begin(hd.width, hd.height)) return false;
  const uint32_t w = static_cast<uint32_t>(hd.width), h = static_cast<uint32_t>(hd.height);
  // The palette follows the header: B, G, R and a spare byte an entry.
  // Indexes past it are black.
  uint8_t palette[256][4] = {};
  const uint32_t entries = std::min<uint32_t>(hd.coloursUsed ? hd.coloursUsed : 256u, rle4 ? 16u : 256u);
  const uint64_t paletteAt = 14 + uint64_t(hd.headerSize);
  for (uint32_t i = 0; i < 256; ++i) palette[i][3] = 255;
  for (uint32_t i = 0; i < entries && paletteAt + 4 * (uint64_t(i) + 1) <= n; ++i) {
    const uint8_t* e = d + paletteAt + 4 * i;
    palette[i][0] = e[2];
    palette[i][1] = e[1];
    palette[i][2] = e[0];
  }
  ProbeAllocation(size_t(w) * h * 4);
  std::vector<uint8_t> canvas(size_t(w) * h * 4, 0);
  uint32_t x = 0, row = 0;  // row in storage order
  auto put = [&](uint32_t index) {
    if (x >= w) return;
    const uint32_t y = hd.topDown ? row : h - 1 - row;
    std::memcpy(&canvas[(size_t(y) * w + x) * 4], palette[index], 4);
    ++x;
  };
  size_t p = hd.dataOffset;
  while (row < h && p + 2 <= n) {
    const uint32_t count = d[p], value = d[p + 1];
    p += 2;
    if (count > 0) {
      for (uint32_t i = 0; i < count && x < w; ++i) put(rle4 ? ((i & 1) ? value & 15 : value >> 4) : value);
    } else if (value == 0) {
      x = 0;
      ++row;
    } else if (value == 1) {
      break;
    } else if (value == 2) {
      if (p + 2 > n) break;
      x = std::min<uint32_t>(w, x + d[p]);
      row += d[p + 1];
      p += 2;
    } else {
      const size_t bytes = rle4 ? (value + 1) / 2 : value;
      const size_t have = std::min(bytes, n - p);
      for (uint32_t i = 0; i < value && x < w; ++i) {
        const size_t at = rle4 ? i / 2 : i;
        if (at >= have) break;
        put(rle4 ? ((i & 1) ? d[p + at] & 15 : d[p + at] >> 4) : d[p + at]);
      }
      p += std::min(n - p, bytes + (bytes & 1));
    }
  }
  target.SetInput(4);
  for (uint32_t y = 0; y < h; ++y) target.Put(y, &canvas[size_t(y) * w * 4]);
  return true;
}

bool DecodeBmp(const uint8_t* d, size_t n, PixelTarget& target) {
  BmpHeader hd;
  if (!ReadBmpHeader(d, n, hd)) return false;
  // stb_image counts the oldest header's palette short and does not know
  // the OS/2 one; both are read here. The OS/2 compressions 3 (Huffman 1D)
  // and 4 (24-bit run lengths) are not read at all.
  if (hd.headerSize == kBmpCoreHeader) return DecodeBmpPlain(d, n, hd, 3, target);
  if (hd.headerSize == kBmpOs2Header && hd.compression == 0) return DecodeBmpPlain(d, n, hd, 4, target);
  if (hd.compression == kBmpRle8 || hd.compression == kBmpRle4) return DecodeBmpRle(d, n, hd, target);
  if (hd.headerSize == kBmpOs2Header) return false;
  // The other layouts go to stb_image once their size has been checked
  // (its own size report keeps a top-down height negative) and, for plain
  // rows, once the file is seen to hold them.
  if (n > static_cast<size_t>(INT_MAX) || !SizeAcceptable(hd.width, hd.height, n)) return false;
  if ((hd.compression == 0 || hd.compression == 3 || hd.compression == 6) && !BmpRowsPresent(hd, n)) return false;
  if (!target.Begin(hd.width, hd.height)) return false;
  int iw = 0, ih = 0, comp = 0;
  stbi_set_flip_vertically_on_load(0);
  std::unique_ptr<uint8_t, void (*)(void*)> rgba(stbi_load_from_memory(d, static_cast<int>(n), &iw, &ih, &comp, 4),
                                                 stbi_image_free);
  if (!rgba || uint64_t(iw) != hd.width || uint64_t(ih) != hd.height) return false;
  target.SetInput(4);
  for (uint32_t y = 0; y < uint32_t(ih); ++y) target.Put(y, rgba.get() + size_t(y) * iw * 4);
  return true;
}

}  // namespace

uint32_t NextPowerOfTwo(uint32_t n) {
  if (n == 0) return 0;
  uint32_t p = 1;
  while (p < n && p < (uint32_t(1) << 31)) p <<= 1;
  return p;
}

int DecodeTga(const uint8_t* d, size_t n, bool powerOfTwo, DecodedImage& out) {
  out.Reset();
  if (!d || n < kTgaHeaderSize) return DECODE_CORRUPT;
  if (d[1] == 1) return DECODE_UNREADABLE;
  bool runLength;
  if (d[2] == 10) {
    runLength = true;
  } else if (d[2] == 2) {
    runLength = false;
  } else {
    return DECODE_BAD_TYPE;
  }
  const uint32_t w = d[12] | uint32_t(d[13]) << 8;
  const uint32_t h = d[14] | uint32_t(d[15]) << 8;
  const int depth = d[16];
  if (depth != 24 && depth != 32) return DECODE_BAD_DEPTH;
  const int bpp = depth / 8;
  const uint32_t W = powerOfTwo ? NextPowerOfTwo(w) : w;
  const uint32_t H = powerOfTwo ? NextPowerOfTwo(h) : h;
  if (W > kMaxTgaSide || H > kMaxTgaSide) return DECODE_CORRUPT;

  // Everything the header promises must be there before anything is made.
  const size_t offset = kTgaHeaderSize + d[0];
  if (offset > n) return DECODE_CORRUPT;
  const size_t available = n - offset;
  const uint64_t pixels = uint64_t(w) * h;
  if (!runLength && available < pixels * bpp) return DECODE_CORRUPT;
  // A packet covers at most 128 pixels and takes a header and one pixel.
  if (runLength && available < (pixels + 127) / 128 * uint64_t(1 + bpp)) return DECODE_CORRUPT;

  std::vector<uint8_t> buffer(size_t(pixels) * bpp);
  const uint8_t* in = d + offset;
  if (!runLength) {
    for (uint64_t i = 0; i < pixels; ++i) PutTgaPixel(in + i * bpp, &buffer[i * bpp], bpp);
  } else {
    size_t pos = 0;
    uint64_t written = 0;
    while (written < pixels) {
      if (pos >= available) return DECODE_CORRUPT;
      const uint8_t header = in[pos++];
      const uint32_t count = (header & 0x7F) + 1u;
      if (written + count > pixels) return DECODE_CORRUPT;
      if (header < 128) {
        if (available - pos < size_t(count) * bpp) return DECODE_CORRUPT;
        for (uint32_t k = 0; k < count; ++k) PutTgaPixel(in + pos + size_t(k) * bpp, &buffer[(written + k) * bpp], bpp);
        pos += size_t(count) * bpp;
      } else {
        if (available - pos < size_t(bpp)) return DECODE_CORRUPT;
        for (uint32_t k = 0; k < count; ++k) PutTgaPixel(in + pos, &buffer[(written + k) * bpp], bpp);
        pos += bpp;
      }
      written += count;
    }
  }

  if (pixels > 0 && W != w) {
    std::vector<uint8_t> wide;
    StretchRows(buffer, w, h, W, bpp, wide);
    buffer.swap(wide);
  }
  if (pixels > 0 && H != h) {
    std::vector<uint8_t> tall;
    StretchColumns(buffer, W, h, H, bpp, tall);
    buffer.swap(tall);
  }
  if (pixels == 0) buffer.clear();
  // The first stored row is the top one: the buffer starts at the bottom.
  if (d[17] & 0x20) ReverseRows(buffer, pixels ? H : 0, size_t(W) * bpp);

  out.pixels.swap(buffer);
  out.width = static_cast<int32_t>(W);
  out.height = static_cast<int32_t>(H);
  out.hasAlpha = bpp == 4;
  return DECODE_OK;
}

int DecodeOtherImage(const uint8_t* d, size_t n, ZStringView extension, bool powerOfTwo, DecodedImage& out) {
  out.Reset();
  if (!d || n == 0) return DECODE_UNREADABLE;
  bool alpha = false;
  if (extension == u".png") {
    alpha = PngHeaderHasAlpha(d, n);
  } else if (extension == u".tif" || extension == u".tiff") {
    alpha = TiffHeaderHasAlpha(d, n);
  }

  PixelTarget target(alpha, powerOfTwo, n);
  bool ok = false;
  if (IsTiffData(d, n)) {
    ok = DecodeTiff(d, n, target);
  } else if (IsJpegData(d, n)) {
    ok = DecodeJpeg(d, n, target);
  } else if (IsPngData(d, n)) {
    ok = DecodePng(d, n, target);
  } else if (IsGifData(d, n)) {
    ok = DecodeGif(d, n, target);
  } else if (IsBmpData(d, n)) {
    ok = DecodeBmp(d, n, target);
  }
  if (!ok || !target.Started()) return DECODE_UNREADABLE;

  const int channels = target.Channels();
  const uint32_t W = target.OutWidth(), H = target.OutHeight();
  std::vector<uint8_t>& pixels = target.Pixels();
  uint32_t finalW = W, finalH = H;
  if (W > kLargeImageSide || H > kLargeImageSide) {
    resample::InitCpuDispatch();
    finalW = std::min(W, kLargeImageSide);
    finalH = std::min(H, kLargeImageSide);
    std::vector<uint8_t> small(size_t(finalW) * finalH * channels);
    const resample::ImageSize srcSize{static_cast<int32_t>(W), static_cast<int32_t>(H)};
    const resample::ImageRect whole{0, 0, static_cast<int32_t>(W), static_cast<int32_t>(H)};
    const resample::ImageSize dstSize{static_cast<int32_t>(finalW), static_cast<int32_t>(finalH)};
    const double xFactor = static_cast<double>(finalW) / W;
    const double yFactor = static_cast<double>(finalH) / H;
    const int32_t srcStep = static_cast<int32_t>(W) * channels;
    const int32_t dstStep = static_cast<int32_t>(finalW) * channels;
    const resample::ResampleStatus status =
        channels == 4 ? resample::ResizeU8Ch4(pixels.data(), srcSize, srcStep, whole, small.data(), dstStep, dstSize,
                                              xFactor, yFactor, resample::RESIZE_LANCZOS)
                      : resample::ResizeU8Ch3(pixels.data(), srcSize, srcStep, whole, small.data(), dstStep, dstSize,
                                              xFactor, yFactor, resample::RESIZE_LANCZOS);
    // A resize that wrote nothing must not hand on unwritten pixels.
    if (status != resample::RESAMPLE_OK) return DECODE_UNREADABLE;
    pixels.swap(small);
  }

  out.pixels.swap(pixels);
  out.width = static_cast<int32_t>(finalW);
  out.height = static_cast<int32_t>(finalH);
  out.hasAlpha = channels == 4;
  return DECODE_OK;
}

bool PngHeaderHasAlpha(const uint8_t* d, size_t n) {
  // The colour type sits ten bytes after the "R" that ends "IHDR".
  for (size_t i = 0; i <= 20 && i < n; ++i) {
    if (d[i] != 0x52) continue;
    const size_t type = i + 10;
    return type < n && (d[type] == 4 || d[type] == 6);
  }
  return false;
}

bool TiffHeaderHasAlpha(const uint8_t* d, size_t n) {
  if (n < 8) return false;
  const bool big = d[0] == 0x4D;
  const uint64_t dir = ReadU32(d + 4, big);
  if (dir + 2 > n) return false;
  const uint32_t entries = ReadU16(d + dir, big);
  for (uint32_t k = 0; k < entries; ++k) {
    const uint64_t e = dir + 2 + uint64_t(k) * 12;
    if (e + 12 > n) return false;
    if (ReadU16(d + e, big) == 258) return ReadU32(d + e + 4, big) > 3;
  }
  return false;
}

bool IsTiffData(const uint8_t* d, size_t n) {
  if (n < 4) return false;
  return (d[0] == 'I' && d[1] == 'I' && (d[2] == 42 || d[2] == 43) && d[3] == 0) ||
         (d[0] == 'M' && d[1] == 'M' && d[2] == 0 && (d[3] == 42 || d[3] == 43));
}

// stb_image adds up a Huffman table's sixteen code counts without a bound
// and writes that many code sizes and symbols into arrays of 257 and 256
// bytes. A table it could take begins four bytes after a 0xFF 0xC4 pair
// (its length first) and is followed by further tables while the length
// lasts; past the file's end it reads zeros. Each position's chain of
// tables is followed once, from the end back, so that the test stays linear.
bool JpegHuffmanTablesFit(const uint8_t* d, size_t n) {
  const auto at = [d, n](uint64_t i) -> uint32_t { return i < n ? d[i] : 0u; };
  constexpr uint32_t kNone = UINT32_MAX;  // callers keep n below INT_MAX
  // firstOverflow[p]: where the chain of tables that starts at p first meets
  // a table of more than 256 codes; kNone when it ends (a table stb_image
  // refuses, or the zeros past the end) before one.
  std::vector<uint32_t> firstOverflow(n, kNone);
  for (size_t p = n; p-- > 0;) {
    const uint32_t q = d[p];
    if ((q >> 4) > 1 || (q & 15) > 3) continue;
    uint32_t total = 0;
    for (uint64_t k = 1; k <= 16; ++k) total += at(p + k);
    if (total > 256) {
      firstOverflow[p] = static_cast<uint32_t>(p);
      continue;
    }
    const uint64_t next = uint64_t(p) + 17 + total;
    if (next < n) firstOverflow[p] = firstOverflow[next];
  }
  for (size_t i = 0; i + 1 < n; ++i) {
    if (d[i] != 0xFF || d[i + 1] != 0xC4) continue;
    const int64_t length = int64_t(at(i + 2) << 8 | at(i + 3)) - 2;
    const uint64_t start = uint64_t(i) + 4;
    if (length <= 0 || start >= n) continue;
    // The tables are read while some of the length is left.
    const uint32_t hit = firstOverflow[start];
    if (hit != kNone && hit - start < uint64_t(length)) return false;
  }
  return true;
}

void SetAllocationProbe(AllocationProbe probe) { gAllocationProbe.store(probe); }

void SplitImagePath(ZStringView path, ZString& folder, ZString& name, ZString& extension) {
  const size_t slash = path.find_last_of(u"\\/");
  const size_t start = slash == ZStringView::npos ? 0 : slash + 1;
  folder.assign(path.substr(0, start));
  const ZStringView file = path.substr(start);
  const size_t dot = file.find_last_of(u'.');
  if (dot == ZStringView::npos) {
    name.assign(file);
    extension.clear();
  } else {
    name.assign(file.substr(0, dot));
    extension.assign(file.substr(dot));
  }
}

}  // namespace image
