// Small image-file writers for the texture tool and the tests: TGA in every
// layout the reader meets (plain or run-length, rows either way, an image
// ID), PNG of any colour type (stored deflate blocks, so any bytes can be
// laid out exactly), GIF (uncompressed LZW), JPEG and BMP through
// stb_image_write, BMP with given pixel data (rows either way, run-length),
// TIFF through libtiff (orientations, either kind of alpha, CMYK). Pictures
// are given top row first.
#pragma once

#include <stb/stb_image_write.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace imgw {

using Bytes = std::vector<uint8_t>;

// A picture: `channels` bytes per pixel (3 RGB or 4 RGBA), top row first.
struct Picture {
  int width = 0;
  int height = 0;
  int channels = 3;
  Bytes pixels;
  const uint8_t* At(int x, int y) const { return &pixels[(size_t(y) * width + x) * channels]; }
  uint8_t* At(int x, int y) { return &pixels[(size_t(y) * width + x) * channels]; }
};

inline Picture MakePicture(int width, int height, int channels) {
  Picture p;
  p.width = width;
  p.height = height;
  p.channels = channels;
  p.pixels.assign(size_t(width) * height * channels, 0);
  return p;
}

inline void Put16(Bytes& b, uint32_t v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
inline void Put32BE(Bytes& b, uint32_t v) {
  b.push_back(v >> 24);
  b.push_back((v >> 16) & 0xFF);
  b.push_back((v >> 8) & 0xFF);
  b.push_back(v & 0xFF);
}

// ---- TGA ------------------------------------------------------------------

struct TgaOptions {
  bool runLength = false;
  bool topDown = false;  // descriptor bit 5: the first stored row is the top one
  int idLength = 0;
  // Header fields written as given (the picture's own values when negative).
  int imageType = -1;
  int colourMapType = 0;
  int depth = -1;
  int width = -1;
  int height = -1;
};

// The stored pixel of (x, y): B, G, R(, A).
inline void TgaPixel(const Picture& p, int x, int y, Bytes& out) {
  const uint8_t* s = p.At(x, y);
  out.push_back(s[2]);
  out.push_back(s[1]);
  out.push_back(s[0]);
  if (p.channels == 4) out.push_back(s[3]);
}

inline Bytes WriteTga(const Picture& p, const TgaOptions& o = {}) {
  Bytes b;
  b.push_back(static_cast<uint8_t>(o.idLength));
  b.push_back(static_cast<uint8_t>(o.colourMapType));
  b.push_back(static_cast<uint8_t>(o.imageType >= 0 ? o.imageType : (o.runLength ? 10 : 2)));
  for (int i = 0; i < 5; ++i) b.push_back(0);  // colour-map start, length and entry size (no map)
  for (int i = 0; i < 4; ++i) b.push_back(0);  // origin
  Put16(b, static_cast<uint32_t>(o.width >= 0 ? o.width : p.width));
  Put16(b, static_cast<uint32_t>(o.height >= 0 ? o.height : p.height));
  b.push_back(static_cast<uint8_t>(o.depth >= 0 ? o.depth : p.channels * 8));
  b.push_back(static_cast<uint8_t>((o.topDown ? 0x20 : 0) | (p.channels == 4 ? 8 : 0)));
  for (int i = 0; i < o.idLength; ++i) b.push_back(static_cast<uint8_t>('A' + i % 26));
  // Pixels in storage order.
  std::vector<Bytes> stored;
  for (int r = 0; r < p.height; ++r) {
    const int y = o.topDown ? r : p.height - 1 - r;
    for (int x = 0; x < p.width; ++x) {
      Bytes px;
      TgaPixel(p, x, y, px);
      stored.push_back(px);
    }
  }
  if (!o.runLength) {
    for (const Bytes& px : stored) b.insert(b.end(), px.begin(), px.end());
    return b;
  }
  // Runs of two or more equal pixels become run packets, the rest raw packets.
  size_t i = 0;
  while (i < stored.size()) {
    size_t run = 1;
    while (i + run < stored.size() && run < 128 && stored[i + run] == stored[i]) ++run;
    if (run >= 2) {
      b.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
      b.insert(b.end(), stored[i].begin(), stored[i].end());
      i += run;
      continue;
    }
    size_t raw = 1;
    while (i + raw < stored.size() && raw < 128 &&
           !(i + raw + 1 < stored.size() && stored[i + raw] == stored[i + raw + 1])) {
      ++raw;
    }
    b.push_back(static_cast<uint8_t>(raw - 1));
    for (size_t k = 0; k < raw; ++k) b.insert(b.end(), stored[i + k].begin(), stored[i + k].end());
    i += raw;
  }
  return b;
}

// ---- PNG --------------------------------------------------------------------

inline uint32_t Crc32(const uint8_t* d, size_t n, uint32_t crc = 0) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
      t[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) crc = table[(crc ^ d[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

inline void PngChunk(Bytes& b, const char* type, const Bytes& data) {
  Put32BE(b, static_cast<uint32_t>(data.size()));
  b.insert(b.end(), type, type + 4);
  b.insert(b.end(), data.begin(), data.end());
  const uint32_t crc = Crc32(data.data(), data.size(), Crc32(reinterpret_cast<const uint8_t*>(type), 4));
  Put32BE(b, crc);
}

// A zlib stream of stored blocks.
inline Bytes StoredZlib(const Bytes& raw) {
  Bytes z = {0x78, 0x01};
  z.reserve(raw.size() + raw.size() / 65535 * 5 + 16);
  size_t pos = 0;
  do {
    const size_t n = std::min<size_t>(65535, raw.size() - pos);
    const bool last = pos + n == raw.size();
    z.push_back(last ? 1 : 0);
    Put16(z, static_cast<uint32_t>(n));
    Put16(z, static_cast<uint32_t>(~n & 0xFFFF));
    z.insert(z.end(), raw.begin() + pos, raw.begin() + pos + n);
    pos += n;
  } while (pos < raw.size());
  uint32_t a = 1, s = 0;
  const uint8_t* d = raw.data();
  for (size_t i = 0; i < raw.size();) {
    const size_t end = std::min(raw.size(), i + 5552);  // no overflow before the modulo
    for (; i < end; ++i) {
      a += d[i];
      s += a;
    }
    a %= 65521;
    s %= 65521;
  }
  Put32BE(z, (s << 16) | a);
  return z;
}

struct PngOptions {
  int colourType = 2;  // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
  Bytes palette;       // RGB triples, colour type 3
  Bytes transparency;  // tRNS contents
  bool emptyFirstData = false;  // an IDAT chunk of no bytes before the data
};

// `rows` are the image bytes for the colour type at 8 bits, top row first.
inline Bytes WritePngRaw(int width, int height, const Bytes& rows, const PngOptions& o) {
  static const int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
  const size_t rowBytes = size_t(width) * kChannels[o.colourType];
  Bytes raw((rowBytes + 1) * height, 0);  // each row starts with filter 0, none
  for (int y = 0; y < height; ++y) std::memcpy(&raw[y * (rowBytes + 1) + 1], &rows[y * rowBytes], rowBytes);
  Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  Put32BE(ihdr, static_cast<uint32_t>(width));
  Put32BE(ihdr, static_cast<uint32_t>(height));
  ihdr.push_back(8);
  ihdr.push_back(static_cast<uint8_t>(o.colourType));
  ihdr.push_back(0);
  ihdr.push_back(0);
  ihdr.push_back(0);
  PngChunk(b, "IHDR", ihdr);
  if (!o.palette.empty()) PngChunk(b, "PLTE", o.palette);
  if (!o.transparency.empty()) PngChunk(b, "tRNS", o.transparency);
  if (o.emptyFirstData) PngChunk(b, "IDAT", {});
  PngChunk(b, "IDAT", StoredZlib(raw));
  PngChunk(b, "IEND", {});
  return b;
}

// A picture as an RGB (type 2) or RGBA (type 6) PNG.
inline Bytes WritePng(const Picture& p) {
  PngOptions o;
  o.colourType = p.channels == 4 ? 6 : 2;
  return WritePngRaw(p.width, p.height, p.pixels, o);
}

// ---- GIF --------------------------------------------------------------------

// Where the picture lies on the logical screen and how its rows are stored.
struct GifFrame {
  int screenWidth = -1;  // the picture's own size when negative
  int screenHeight = -1;
  int left = 0;
  int top = 0;
  bool interlaced = false;  // rows 0, 8, 16, ..., then 4, 12, ..., 2, 6, ..., 1, 3, ...
};

// Palette indexes (at most 128 colours), written with 8-bit LZW codes that
// never grow: a clear code before every 126 literals keeps the table short.
inline Bytes WriteGif(int width, int height, const Bytes& indexes, const Bytes& paletteRgb, int transparentIndex,
                      const GifFrame& frame = {}) {
  Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
  Put16(b, static_cast<uint32_t>(frame.screenWidth >= 0 ? frame.screenWidth : width));
  Put16(b, static_cast<uint32_t>(frame.screenHeight >= 0 ? frame.screenHeight : height));
  b.push_back(0xF6);  // global table of 128 entries
  b.push_back(0);
  b.push_back(0);
  Bytes table = paletteRgb;
  table.resize(128 * 3, 0);
  b.insert(b.end(), table.begin(), table.end());
  if (transparentIndex >= 0) {
    b.insert(b.end(), {0x21, 0xF9, 4, 1, 0, 0, static_cast<uint8_t>(transparentIndex), 0});
  }
  b.push_back(0x2C);
  Put16(b, static_cast<uint32_t>(frame.left));
  Put16(b, static_cast<uint32_t>(frame.top));
  Put16(b, static_cast<uint32_t>(width));
  Put16(b, static_cast<uint32_t>(height));
  b.push_back(frame.interlaced ? 0x40 : 0);
  b.push_back(7);  // minimum code size: codes start at 8 bits
  Bytes stored;
  if (frame.interlaced) {
    for (const auto& [start, step] : {std::pair{0, 8}, std::pair{4, 8}, std::pair{2, 4}, std::pair{1, 2}}) {
      for (int y = start; y < height; y += step) {
        stored.insert(stored.end(), indexes.begin() + size_t(y) * width, indexes.begin() + size_t(y + 1) * width);
      }
    }
  } else {
    stored = indexes;
  }
  const uint32_t clear = 128, end = 129;
  Bytes codes;
  uint32_t acc = 0;
  int bits = 0;
  auto emit = [&](uint32_t code) {
    acc |= code << bits;
    bits += 8;
    while (bits >= 8) {
      codes.push_back(acc & 0xFF);
      acc >>= 8;
      bits -= 8;
    }
  };
  for (size_t i = 0; i < stored.size(); ++i) {
    if (i % 126 == 0) emit(clear);
    emit(stored[i] & 0x7F);
  }
  emit(end);
  for (size_t pos = 0; pos < codes.size(); pos += 255) {
    const size_t n = std::min<size_t>(255, codes.size() - pos);
    b.push_back(static_cast<uint8_t>(n));
    b.insert(b.end(), codes.begin() + pos, codes.begin() + pos + n);
  }
  b.push_back(0);
  b.push_back(0x3B);
  return b;
}

// ---- JPEG, BMP (stb_image_write) ---------------------------------------------

inline void AppendTo(void* context, void* data, int size) {
  auto* out = static_cast<Bytes*>(context);
  const auto* d = static_cast<const uint8_t*>(data);
  out->insert(out->end(), d, d + size);
}

inline Bytes WriteJpeg(const Picture& p, int quality = 90) {
  Bytes out;
  stbi_write_jpg_to_func(AppendTo, &out, p.width, p.height, p.channels, p.pixels.data(), quality);
  return out;
}

inline Bytes WriteBmp(const Picture& p) {
  Bytes out;
  stbi_write_bmp_to_func(AppendTo, &out, p.width, p.height, p.channels, p.pixels.data());
  return out;
}

// ---- BMP with given pixel data ---------------------------------------------------

// A BMP of the 40-byte header: `height` negative for rows stored top first,
// `compression` 0 plain, 1 RLE8, 2 RLE4; `palette` as R, G, B triples;
// `data` the pixel bytes exactly as stored. `headerSize` 64 gives the OS/2
// header (the same first 40 bytes, then 24 zero bytes); 12 the oldest one
// (16-bit sides, no compression, 3-byte palette entries).
inline Bytes WriteBmpRaw(int width, int height, int bitsPerPixel, int compression, const Bytes& paletteRgb,
                         const Bytes& data, uint32_t headerSize = 40) {
  const auto put32 = [](Bytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
  };
  const uint32_t colours = static_cast<uint32_t>(paletteRgb.size() / 3);
  const uint32_t entryBytes = headerSize == 12 ? 3 : 4;
  const uint32_t offset = 14 + headerSize + colours * entryBytes;
  Bytes b = {'B', 'M'};
  put32(b, offset + static_cast<uint32_t>(data.size()));
  put32(b, 0);
  put32(b, offset);
  put32(b, headerSize);
  if (headerSize == 12) {
    Put16(b, static_cast<uint32_t>(width));
    Put16(b, static_cast<uint32_t>(height));
    Put16(b, 1);
    Put16(b, static_cast<uint32_t>(bitsPerPixel));
  } else {
    put32(b, static_cast<uint32_t>(width));
    put32(b, static_cast<uint32_t>(height));
    Put16(b, 1);
    Put16(b, static_cast<uint32_t>(bitsPerPixel));
    put32(b, static_cast<uint32_t>(compression));
    put32(b, static_cast<uint32_t>(data.size()));
    put32(b, 2835);
    put32(b, 2835);
    put32(b, colours);
    put32(b, 0);
    b.resize(14 + headerSize, 0);
  }
  for (uint32_t i = 0; i < colours; ++i) {
    b.push_back(paletteRgb[i * 3 + 2]);
    b.push_back(paletteRgb[i * 3 + 1]);
    b.push_back(paletteRgb[i * 3]);
    if (entryBytes == 4) b.push_back(0);
  }
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// A 24-bit BMP of the picture (RGB), rows stored bottom first or top first.
inline Bytes WriteBmp24(const Picture& p, bool topDown) {
  const size_t stride = (size_t(p.width) * 3 + 3) / 4 * 4;
  Bytes data(stride * p.height, 0);
  for (int r = 0; r < p.height; ++r) {
    const int y = topDown ? r : p.height - 1 - r;
    for (int x = 0; x < p.width; ++x) {
      const uint8_t* s = p.At(x, y);
      uint8_t* o = &data[r * stride + size_t(x) * 3];
      o[0] = s[2];
      o[1] = s[1];
      o[2] = s[0];
    }
  }
  return WriteBmpRaw(p.width, topDown ? -p.height : p.height, 24, 0, {}, data);
}

// ---- TIFF (libtiff) ------------------------------------------------------------

struct TiffOptions {
  bool bigEndian = false;
  int orientation = ORIENTATION_TOPLEFT;
  // The kind of the fourth sample of an RGBA picture.
  int alphaKind = EXTRASAMPLE_UNASSALPHA;
  // A four-channel picture holds C, M, Y, K inks instead of R, G, B, A.
  bool cmyk = false;
};

// RGB, RGBA (alpha of the given kind, samples written as given) or CMYK,
// stored as given with the orientation tag set; false when it cannot be
// written.
inline bool WriteTiffFile(const std::string& path, const Picture& p, const TiffOptions& o) {
  TIFF* t = TIFFOpen(path.c_str(), o.bigEndian ? "wb" : "wl");
  if (!t) return false;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(p.width));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(p.height));
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(p.channels));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(8));
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, o.cmyk ? PHOTOMETRIC_SEPARATED : PHOTOMETRIC_RGB);
  if (o.cmyk) TIFFSetField(t, TIFFTAG_INKSET, INKSET_CMYK);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ORIENTATION, static_cast<uint16_t>(o.orientation));
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(p.height));
  if (p.channels == 4 && !o.cmyk) {
    const uint16_t extra[1] = {static_cast<uint16_t>(o.alphaKind)};
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  bool ok = true;
  Bytes row(size_t(p.width) * p.channels);
  for (int y = 0; y < p.height && ok; ++y) {
    std::memcpy(row.data(), p.At(0, y), row.size());
    ok = TIFFWriteScanline(t, row.data(), static_cast<uint32_t>(y), 0) >= 0;
  }
  TIFFClose(t);
  return ok;
}

inline bool WriteTiffFile(const std::string& path, const Picture& p, bool bigEndian = false) {
  TiffOptions o;
  o.bigEndian = bigEndian;
  return WriteTiffFile(path, p, o);
}

}  // namespace imgw
