#include "render/image_decoder.h"

#include <stb/stb_image.h>
#include <tiffio.h>

#include <algorithm>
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

bool HasStbSignature(const uint8_t* d, size_t n) {
  static const uint8_t png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (n >= 8 && std::memcmp(d, png, 8) == 0) return true;
  if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return true;  // JPEG
  if (n >= 6 && (std::memcmp(d, "GIF87a", 6) == 0 || std::memcmp(d, "GIF89a", 6) == 0)) return true;
  if (n >= 2 && d[0] == 'B' && d[1] == 'M') return true;
  // Nothing else: stb_image would also take headerless data for a TGA,
  // which turns junk into pictures.
  return false;
}

// stb_image makes room for an IDAT chunk's claimed length before it reads
// the data, so a few bytes could ask for gigabytes. An IDAT chunk before
// IEND that runs past the file's end is a damaged file (its data would be
// missing anyway).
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

bool SizeAcceptable(uint64_t w, uint64_t h, size_t fileSize) {
  if (w == 0 || h == 0 || w > kMaxDecodeSide || h > kMaxDecodeSide) return false;
  const uint64_t pixels = w * h;
  return pixels <= kMaxDecodePixels && pixels <= kMaxPixelsPerFileByte * uint64_t(fileSize);
}

// Decoded RGBA pixels, top row first, in the decoder's own allocation.
using RgbaBuffer = std::unique_ptr<uint8_t, void (*)(void*)>;

RgbaBuffer NoPixels() { return RgbaBuffer(nullptr, std::free); }

bool IsJpegData(const uint8_t* d, size_t n) { return n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF; }

// libjpeg's default error handler prints and exits; these jump back to the
// decode instead and keep every message off stderr.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf back;
};

[[noreturn]] void JpegFail(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->back, 1); }
void JpegQuiet(j_common_ptr) {}
void JpegQuietLevel(j_common_ptr, int) {}

// Fills rgba (w * h * 4 bytes, top row first) from the decompressor's rows.
// Only plain data lives here, as a longjmp may leave it at any read.
bool ReadJpegRows(jpeg_decompress_struct& cinfo, uint8_t* rgba, uint8_t* row) {
  const uint32_t w = cinfo.output_width;
  const bool cmyk = cinfo.out_color_space == JCS_CMYK;
  while (cinfo.output_scanline < cinfo.output_height) {
    const uint32_t y = cinfo.output_scanline;
    JSAMPROW rows[1] = {row};
    if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) return false;
    uint8_t* out = rgba + uint64_t(y) * w * 4;
    for (uint32_t x = 0; x < w; ++x, out += 4) {
      if (cmyk) {
        // Adobe's files store the inks inverted: each channel times black.
        const uint8_t* p = row + uint64_t(x) * 4;
        out[0] = static_cast<uint8_t>((p[0] * p[3] + 127) / 255);
        out[1] = static_cast<uint8_t>((p[1] * p[3] + 127) / 255);
        out[2] = static_cast<uint8_t>((p[2] * p[3] + 127) / 255);
      } else {
        const uint8_t* p = row + uint64_t(x) * 3;
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
      }
      out[3] = 255;
    }
  }
  return true;
}

// JPEG goes through libjpeg, which checks its Huffman tables and markers as
// it reads; any fault it finds becomes a refused file.
RgbaBuffer DecodeWithJpeg(const uint8_t* d, size_t n, uint32_t& w, uint32_t& h) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegFail;
  err.mgr.output_message = JpegQuiet;
  err.mgr.emit_message = JpegQuietLevel;
  uint8_t* volatile rgba = nullptr;
  uint8_t* volatile row = nullptr;
  if (setjmp(err.back)) {
    jpeg_destroy_decompress(&cinfo);
    std::free(rgba);
    std::free(row);
    return NoPixels();
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, d, static_cast<unsigned long>(n));
  bool ok = jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK &&
            SizeAcceptable(cinfo.image_width, cinfo.image_height, n);
  if (ok) {
    const J_COLOR_SPACE in = cinfo.jpeg_color_space;
    cinfo.out_color_space = (in == JCS_CMYK || in == JCS_YCCK) ? JCS_CMYK : JCS_RGB;
    cinfo.scale_num = cinfo.scale_denom = 1;
    jpeg_start_decompress(&cinfo);
    const uint32_t ow = cinfo.output_width, oh = cinfo.output_height;
    const int comps = cinfo.output_components;
    ok = (comps == 3 || comps == 4) && (comps == 4) == (cinfo.out_color_space == JCS_CMYK) &&
         SizeAcceptable(ow, oh, n);
    if (ok) {
      rgba = static_cast<uint8_t*>(std::malloc(uint64_t(ow) * oh * 4));
      row = static_cast<uint8_t*>(std::malloc(uint64_t(ow) * comps));
      ok = rgba && row && ReadJpegRows(cinfo, rgba, row);
      if (ok) {
        jpeg_finish_decompress(&cinfo);
        w = ow;
        h = oh;
      }
    }
  }
  jpeg_destroy_decompress(&cinfo);
  std::free(row);
  if (!ok) {
    std::free(rgba);
    return NoPixels();
  }
  return RgbaBuffer(rgba, std::free);
}

RgbaBuffer DecodeWithStb(const uint8_t* d, size_t n, uint32_t& w, uint32_t& h) {
  if (n > static_cast<size_t>(INT_MAX)) return NoPixels();
  if (n >= 8 && d[0] == 0x89 && d[1] == 'P' && !PngDataChunksInsideFile(d, n)) return NoPixels();
  int iw = 0, ih = 0, comp = 0;
  if (!stbi_info_from_memory(d, static_cast<int>(n), &iw, &ih, &comp)) return NoPixels();
  if (iw <= 0 || ih <= 0 || !SizeAcceptable(uint64_t(iw), uint64_t(ih), n)) return NoPixels();
  stbi_set_flip_vertically_on_load(0);
  RgbaBuffer px(stbi_load_from_memory(d, static_cast<int>(n), &iw, &ih, &comp, 4), stbi_image_free);
  if (!px || iw <= 0 || ih <= 0 || !SizeAcceptable(uint64_t(iw), uint64_t(ih), n)) return NoPixels();
  w = static_cast<uint32_t>(iw);
  h = static_cast<uint32_t>(ih);
  return px;
}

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

RgbaBuffer DecodeWithTiff(const uint8_t* d, size_t n, uint32_t& w, uint32_t& h) {
  SilenceTiff();
  TiffMemory mem{d, n, 0};
  // "m": no memory mapping; everything goes through the read procedure.
  TIFF* tif = TIFFClientOpen("image", "rm", &mem, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize, TiffMap,
                             TiffUnmap);
  if (!tif) return NoPixels();
  RgbaBuffer rgba = NoPixels();
  uint32_t iw = 0, ih = 0;
  if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &iw) && TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &ih) &&
      SizeAcceptable(iw, ih, n)) {
    // libtiff's RGBA reader premultiplies unassociated alpha. Declared as
    // associated, the samples come through as stored: straight alpha.
    uint16_t extraCount = 0;
    uint16_t* extra = nullptr;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0 && extra &&
        extra[0] == EXTRASAMPLE_UNASSALPHA) {
      std::vector<uint16_t> kinds(extra, extra + extraCount);
      kinds[0] = EXTRASAMPLE_ASSOCALPHA;
      TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, extraCount, kinds.data());
    }
    char message[1024] = {};
    if (TIFFRGBAImageOK(tif, message)) {
      std::vector<uint32_t> raster(size_t(iw) * ih);
      if (TIFFReadRGBAImageOriented(tif, iw, ih, raster.data(), ORIENTATION_TOPLEFT, 0)) {
        rgba.reset(static_cast<uint8_t*>(std::malloc(raster.size() * 4)));
        if (rgba) {
          uint8_t* out = rgba.get();
          for (size_t i = 0; i < raster.size(); ++i) {
            const uint32_t p = raster[i];
            out[i * 4 + 0] = static_cast<uint8_t>(TIFFGetR(p));
            out[i * 4 + 1] = static_cast<uint8_t>(TIFFGetG(p));
            out[i * 4 + 2] = static_cast<uint8_t>(TIFFGetB(p));
            out[i * 4 + 3] = static_cast<uint8_t>(TIFFGetA(p));
          }
          w = iw;
          h = ih;
        }
      }
    }
  }
  TIFFClose(tif);
  return rgba;
}

uint32_t ReadU32(const uint8_t* p, bool bigEndian) {
  return bigEndian ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
                   : (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
}
uint16_t ReadU16(const uint8_t* p, bool bigEndian) {
  return bigEndian ? static_cast<uint16_t>(p[0] << 8 | p[1]) : static_cast<uint16_t>(p[1] << 8 | p[0]);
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

  uint32_t w = 0, h = 0;
  RgbaBuffer rgba = NoPixels();
  if (IsTiffData(d, n)) {
    rgba = DecodeWithTiff(d, n, w, h);
  } else if (IsJpegData(d, n)) {
    rgba = DecodeWithJpeg(d, n, w, h);
  } else if (HasStbSignature(d, n)) {
    rgba = DecodeWithStb(d, n, w, h);
  }
  if (!rgba) return DECODE_UNREADABLE;

  const int channels = alpha ? 4 : 3;
  const uint32_t W = powerOfTwo ? std::min(NextPowerOfTwo(w), kMaxStretchSide) : w;
  const uint32_t H = powerOfTwo ? std::min(NextPowerOfTwo(h), kMaxStretchSide) : h;

  // Nearest neighbour: column x takes source column floor(x * w / W), rows
  // alike, counted from the top; the rows are stored bottom first. Without
  // alpha, transparency is laid over opaque black.
  std::vector<uint32_t> columns(W);
  for (uint32_t x = 0; x < W; ++x) columns[x] = static_cast<uint32_t>(uint64_t(x) * w / W);
  std::vector<uint8_t> pixels(size_t(W) * H * channels);
  const size_t rowBytes = size_t(W) * channels;
  uint32_t previous = UINT32_MAX;
  for (uint32_t y = 0; y < H; ++y) {
    const uint32_t top = H - 1 - y;
    const uint32_t sy = static_cast<uint32_t>(uint64_t(top) * h / H);
    uint8_t* drow = &pixels[size_t(y) * rowBytes];
    if (sy == previous) {  // a row the stretch repeats
      std::memcpy(drow, drow - rowBytes, rowBytes);
      continue;
    }
    previous = sy;
    const uint8_t* srow = rgba.get() + size_t(sy) * w * 4;
    for (uint32_t x = 0; x < W; ++x) {
      const uint8_t* s = srow + size_t(columns[x]) * 4;
      uint8_t* o = drow + size_t(x) * channels;
      if (alpha) {
        o[0] = s[0];
        o[1] = s[1];
        o[2] = s[2];
        o[3] = s[3];
      } else if (s[3] == 255) {
        o[0] = s[0];
        o[1] = s[1];
        o[2] = s[2];
      } else {
        const uint32_t a = s[3];
        o[0] = static_cast<uint8_t>((s[0] * a + 127) / 255);
        o[1] = static_cast<uint8_t>((s[1] * a + 127) / 255);
        o[2] = static_cast<uint8_t>((s[2] * a + 127) / 255);
      }
    }
  }
  rgba.reset();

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
        alpha ? resample::ResizeU8Ch4(pixels.data(), srcSize, srcStep, whole, small.data(), dstStep, dstSize,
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
  out.hasAlpha = alpha;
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
