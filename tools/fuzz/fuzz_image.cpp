// Decoding of every other image format on arbitrary bytes: the header alpha
// tests, libtiff (orientations, both kinds of alpha), libjpeg, libpng,
// giflib, our own BMP reader (run lengths, the 12-byte header and the
// 64-byte OS/2 one) and stb_image for the other BMP layouts, the rows
// written into place, the nearest-neighbour stretch and
// the large-image resize. stb_image is compiled into this target, so that
// the sanitizers see inside it too.
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <cstdlib>

#include "render/image_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)image::PngHeaderHasAlpha(data, size);
  (void)image::TiffHeaderHasAlpha(data, size);
  // The extension only chooses the alpha test: give each file the one its
  // content asks for. The length's last bit chooses the stretch (textures
  // stretch, particles do not).
  const char16_t* ext = u".jpg";
  if (size >= 8 && data[0] == 0x89 && data[1] == 'P') ext = u".png";
  if (image::IsTiffData(data, size)) ext = u".tif";
  image::DecodedImage out;
  const int status = image::DecodeOtherImage(data, size, ext, (size & 1) == 0, out);
  if (status != 0 && status != 1) std::abort();
  const size_t channels = out.hasAlpha ? 4 : 3;
  if (status == 0 && (out.width <= 0 || out.height <= 0 || out.width > 2048 || out.height > 2048 ||
                      out.pixels.size() != size_t(out.width) * out.height * channels)) {
    std::abort();
  }
  return 0;
}
