// Image files to texture pixels: rows bottom-up, R, G, B (and A), packed
// without gaps. TGA files, run-length BMP files and BMP files of the 12-byte
// and the 64-byte (OS/2) header are read here; other files are decoded by
// libpng (PNG), libjpeg-turbo (JPEG), libtiff (TIFF), giflib (GIF) and
// stb_image (the other BMP layouts), each chosen by the file's signature. The readers work on the file's bytes, so that every
// bound is checked against its size; each image's size is checked before
// anything is made for it, and rows are decoded straight into the output
// wherever its layout allows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/text.h"

namespace image {

// Results of the decoders; the texture manager turns each into its message.
enum DecodeStatus : int {
  DECODE_OK = 0,
  DECODE_UNREADABLE = 1,     // missing, unreadable, undecodable, or a colour-mapped TGA
  DECODE_CORRUPT = 11,       // TGA data that does not match its header
  DECODE_BAD_TYPE = 12,      // TGA image type other than 2 and 10
  DECODE_BAD_DEPTH = 13,     // TGA depth other than 24 and 32 bits
};

struct DecodedImage {
  std::vector<uint8_t> pixels;  // width x height x (4 with alpha, else 3)
  int32_t width = 0;
  int32_t height = 0;
  bool hasAlpha = false;
  void Reset() {
    pixels.clear();
    width = height = 0;
    hasAlpha = false;
  }
};

// Sides of a TGA after its power-of-two stretch may not exceed this: run-
// length data can claim an image of gigabytes in a few bytes.
constexpr uint32_t kMaxTgaSide = 16384;
// The power-of-two stretch of other images stops at this side, and images
// above kLargeImageSide on a side are then scaled down to it.
constexpr uint32_t kMaxStretchSide = 8192;
constexpr uint32_t kLargeImageSide = 2048;
// What other decoders are asked to decode at all: per side, in pixels, and
// in pixels per byte of file (no encoder packs more than that, so a larger
// claim is a damaged or hostile header).
constexpr uint32_t kMaxDecodeSide = 16384;
constexpr uint64_t kMaxDecodePixels = uint64_t(1) << 26;
constexpr uint64_t kMaxPixelsPerFileByte = 16384;

// The smallest power of two at or above n (0 stays 0).
uint32_t NextPowerOfTwo(uint32_t n);

// The TGA reader: types 2 (plain) and 10 (run-length), 24 or 32 bits. With
// powerOfTwo each side is stretched to the next power of two by the linear
// rule (a horizontal pass over the pixels in storage order, then a vertical
// pass).
int DecodeTga(const uint8_t* data, size_t size, bool powerOfTwo, DecodedImage& out);

// Every other format. `extension` is the lower-cased extension with its dot;
// it only decides the alpha test (".png" colour type 4 or 6, ".tif" and
// ".tiff" with more than three samples, of which one is an alpha sample),
// and so the channel count. Alpha comes out straight (premultiplied TIFF
// samples are divided out); without alpha, transparent pixels are laid over
// opaque black. TIFF orientations are applied, turns included. With
// powerOfTwo the sides are stretched (nearest neighbour) to the next power
// of two, at most kMaxStretchSide; sides above kLargeImageSide are then
// scaled down to it with the Lanczos resize. Damaged files give
// DECODE_UNREADABLE and print nothing.
int DecodeOtherImage(const uint8_t* data, size_t size, ZStringView extension, bool powerOfTwo,
                     DecodedImage& out);

// The alpha tests of the file headers. Files too short for the bytes they
// read, and directory offsets outside the file, mean no alpha.
bool PngHeaderHasAlpha(const uint8_t* data, size_t size);
bool TiffHeaderHasAlpha(const uint8_t* data, size_t size);
bool IsTiffData(const uint8_t* data, size_t size);
// False when a JPEG holds a Huffman table of more than 256 codes where a
// reader that sums the code counts unchecked would take it (such a reader
// writes the table past its arrays); such a file is unreadable, which the
// JPEG library finds for itself. `size` must stay below INT_MAX.
bool JpegHuffmanTablesFit(const uint8_t* data, size_t size);

// Tests make the decoders' own allocations fail: the probe sees the size of
// each before it is made and may throw std::bad_alloc, which leaves the
// decode with every library handle released. Null removes it.
using AllocationProbe = void (*)(size_t bytes);
void SetAllocationProbe(AllocationProbe probe);

// Splits a path at its last separator and the last dot of the file name:
// folder with its separator, file name, extension with its dot.
void SplitImagePath(ZStringView path, ZString& folder, ZString& name, ZString& extension);

}  // namespace image
