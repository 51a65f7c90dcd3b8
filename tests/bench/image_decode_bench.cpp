// Decoding a texture file against the floor of a plain decode of the same
// file by the library itself into a buffer (libpng's simplified read for
// PNG, libjpeg-turbo's scanline read for JPEG). Each iteration runs the
// floor and the decoder side by side, in alternating order, each timed by
// the thread's processor time, so that other work on a shared machine
// counts for neither. Counters: floor_ms, decode_ms and ratio (the
// decoder's mean time over the floor's), and min_ratio (the same of the
// fastest runs, steadier on a shared machine); the target is at most 1.3
// without the power-of-two stretch. The files, about two megapixels each, are made
// here: a flat-colour screenshot, a photo (both RGB PNG) and that photo as a
// JPEG. range(1) set: the texture manager's call, stretched to 2048 x 2048.
//
// Freed buffers stay with the process (see vtest::KeepFreedMemory): where a fresh
// page costs a fault, which of the two got the pages that the other just
// gave back would otherwise decide the figures.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "render/image_decoder.h"
#include "support/test_support.h"

namespace {

constexpr int kW = 1920, kH = 1080;

using Bytes = std::vector<uint8_t>;

uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t v = x * 374761393u + y * 668265263u + seed * 2246822519u;
  v = (v ^ (v >> 13)) * 1274126177u;
  return v ^ (v >> 16);
}

uint8_t Clamp(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Windows on a desktop: flat panels, shaded title bars, icons, and lines of
// text whose glyphs have soft (grey) edges.
Bytes Screenshot() {
  Bytes p(size_t(kW) * kH * 3);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      uint8_t* o = &p[(size_t(y) * kW + x) * 3];
      int r = 58, g = 110, b = 165;  // desktop
      const int wx = x / 640, wy = y / 360;
      const int lx = x % 640, ly = y % 360;
      if (lx >= 20 && lx < 620 && ly >= 20 && ly < 340 && (wx + wy) % 3 != 2) {
        if (ly < 44) {  // title bar, shaded top to bottom
          r = 40 + wx * 20 + (44 - ly);
          g = 44 + (44 - ly);
          b = 52 + (44 - ly);
        } else if (lx < 60 && ly >= 60 && (ly - 60) % 40 < 32 && lx >= 28) {  // icons
          const int ix = lx - 28, iy = (ly - 60) % 40;
          r = 200 - ix * 3;
          g = 120 + iy * 3;
          b = 60 + ((ly - 60) / 40) * 30;
        } else {
          r = g = b = 246;
          const int line = (ly - 60) / 18, row = (ly - 60) % 18;
          if (ly >= 60 && row < 12 && lx >= 72 && lx < 600 - (line * 37) % 200) {
            // A glyph of 5 x 7 strokes in an 8 x 12 cell, each pixel the
            // share of its four subsamples that fall on a stroke.
            const int cell = (lx - 72) / 8, cx = (lx - 72) % 8;
            int ink = 0;
            if (cx < 7 && Hash(cell, line, wx + 3 * wy) % 7 != 0) {
              for (int s = 0; s < 4; ++s) {
                const int gx = (cx * 2 + (s & 1)) * 5 / 14, gy = (row * 2 + (s >> 1)) * 7 / 24;
                ink += (Hash(cell * 5 + gx, line * 7 + gy, wx + 3 * wy) & 3) == 0 ? 0 : 1;
              }
            }
            r = g = b = 246 - ink * 54;
          }
        }
      }
      o[0] = static_cast<uint8_t>(r);
      o[1] = static_cast<uint8_t>(g);
      o[2] = static_cast<uint8_t>(b);
    }
  }
  return p;
}

// Soft shapes under light sensor noise.
Bytes Photo() {
  Bytes p(size_t(kW) * kH * 3);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      uint8_t* o = &p[(size_t(y) * kW + x) * 3];
      const int n = static_cast<int>(Hash(x, y, 3) % 13) - 6;
      const int cx = x - 1100, cy = y - 500;
      const int sun = (cx * cx + cy * cy) < 200 * 200 ? 60 : 0;
      o[0] = Clamp(90 + x / 16 + sun + n);
      o[1] = Clamp(120 + y / 12 - x / 40 + sun / 2 + n);
      o[2] = Clamp(180 - y / 8 + n);
    }
  }
  return p;
}

Bytes EncodePng(const Bytes& rgb) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = kW;
  img.height = kH;
  img.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&img, nullptr, &size, 0, rgb.data(), 0, nullptr)) return {};
  Bytes out(size);
  if (!png_image_write_to_memory(&img, out.data(), &size, 0, rgb.data(), 0, nullptr)) return {};
  out.resize(size);
  return out;
}

Bytes EncodeJpeg(const Bytes& rgb) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = kW;
  c.image_height = kH;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(&rgb[size_t(c.next_scanline) * kW * 3]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  Bytes out(mem, mem + size);
  std::free(mem);
  return out;
}

const Bytes& File(int which) {
  static const Bytes files[3] = {EncodePng(Screenshot()), EncodePng(Photo()), EncodeJpeg(Photo())};
  return files[which];
}

bool FloorPng(const Bytes& f) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, f.data(), f.size())) return false;
  img.format = PNG_FORMAT_RGB;
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[PNG_IMAGE_SIZE(img)]);
  const bool ok = png_image_finish_read(&img, nullptr, buffer.get(), 0, nullptr) != 0;
  benchmark::DoNotOptimize(buffer.get());
  return ok;
}

bool FloorJpeg(const Bytes& f) {
  jpeg_decompress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_decompress(&c);
  jpeg_mem_src(&c, f.data(), static_cast<unsigned long>(f.size()));
  jpeg_read_header(&c, TRUE);
  c.out_color_space = JCS_RGB;
  jpeg_start_decompress(&c);
  const size_t stride = size_t(c.output_width) * 3;
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[stride * c.output_height]);
  while (c.output_scanline < c.output_height) {
    JSAMPROW rows[4];
    for (int i = 0; i < 4; ++i) rows[i] = buffer.get() + stride * std::min<size_t>(c.output_scanline + i, c.output_height - 1);
    jpeg_read_scanlines(&c, rows, 4);
  }
  jpeg_finish_decompress(&c);
  jpeg_destroy_decompress(&c);
  benchmark::DoNotOptimize(buffer.get());
  return true;
}

// Milliseconds of processor time this thread has used.
double ThreadMs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// range(0): 0 screenshot PNG, 1 photo PNG, 2 photo JPEG; range(1): stretch.
void BM_DecodeAgainstFloor(benchmark::State& state) {
  vtest::KeepFreedMemory();
  const int which = static_cast<int>(state.range(0));
  const bool stretch = state.range(1) != 0;
  const Bytes& f = File(which);
  if (f.empty()) {
    state.SkipWithError("could not encode the file");
    return;
  }
  const char16_t* ext = which == 2 ? u".jpg" : u".png";
  double floorMs = 0, decodeMs = 0, floorMin = 1e300, decodeMin = 1e300;
  int64_t n = 0;
  for (auto _ : state) {
    image::DecodedImage out;
    int status = 0;
    bool floorOk = true;
    double floorTime = 0, decodeTime = 0;
    const auto timeFloor = [&] {
      const double t = ThreadMs();
      floorOk = which == 2 ? FloorJpeg(f) : FloorPng(f);
      floorTime = ThreadMs() - t;
    };
    const auto timeDecode = [&] {
      const double t = ThreadMs();
      status = image::DecodeOtherImage(f.data(), f.size(), ext, stretch, out);
      decodeTime = ThreadMs() - t;
    };
    if (n % 2 == 0) {
      timeFloor();
      timeDecode();
    } else {
      timeDecode();
      timeFloor();
    }
    if (!floorOk || status != 0) {
      state.SkipWithError("a decode failed");
      break;
    }
    benchmark::DoNotOptimize(out.pixels.data());
    state.SetIterationTime(decodeTime / 1000.0);
    floorMs += floorTime;
    decodeMs += decodeTime;
    floorMin = std::min(floorMin, floorTime);
    decodeMin = std::min(decodeMin, decodeTime);
    ++n;
  }
  if (n > 0) {
    state.counters["floor_ms"] = floorMs / double(n);
    state.counters["decode_ms"] = decodeMs / double(n);
    state.counters["ratio"] = decodeMs / floorMs;
    state.counters["min_ratio"] = decodeMin / floorMin;
    state.counters["file_kB"] = double(f.size()) / 1024.0;
  }
}

BENCHMARK(BM_DecodeAgainstFloor)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->ArgNames({"file", "stretch"})
    ->UseManualTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);

}  // namespace
