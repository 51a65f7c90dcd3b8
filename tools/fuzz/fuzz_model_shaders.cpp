// The model file reader on an arbitrary .zmm file with shaders available:
// normal-mapped materials build their tangents (see fuzz_model.h).
#include "fuzz_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::RunModelReader(data, size, true);
}
