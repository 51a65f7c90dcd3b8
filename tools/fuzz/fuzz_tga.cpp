// The TGA reader on arbitrary bytes, with the power-of-two stretch that
// textures use and without it (particles), as the texture manager calls it.
#include <cstdlib>

#include "render/image_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (bool powerOfTwo : {true, false}) {
    image::DecodedImage out;
    const int status = image::DecodeTga(data, size, powerOfTwo, out);
    if (status != 0 && status != 1 && status != 11 && status != 12 && status != 13) std::abort();
    const size_t channels = out.hasAlpha ? 4 : 3;
    if (status == 0 && out.pixels.size() != size_t(out.width) * out.height * channels) std::abort();
    if (status != 0 && (!out.pixels.empty() || out.width || out.height)) std::abort();
  }
  return 0;
}
