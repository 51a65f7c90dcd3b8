// The scripted-input reader (VELMORA_INPUT) on arbitrary text. It reports
// every bad line on stderr: fuzz_input_script.options closes it (libFuzzer
// keeps its own and the sanitizers' reports).
#include <string>

#include "fuzz_support.h"
#include "platform/input_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  (void)plat::LoadInputScriptText(std::string(reinterpret_cast<const char*>(data), size), &error);
  return 0;
}
