// The model file reader on an arbitrary .zmm file, shaders off (see
// fuzz_model.h).
#include "fuzz_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::RunModelReader(data, size, false);
}
