// The clothing meta-script reader on an arbitrary "_meta.txt" file, as the
// player build's model loader reads it beside an avatar part.
#include <cstdlib>

#include "avatar/object_context.h"
#include "core/engine.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceMessages();
  static ZEngine* engine = [] {
    ZVariantFlags flags;
    flags.player = 1;
    auto* e = new ZEngine(flags);
    e->silent = 1;
    return e;
  }();
  const std::string file = fuzz::ScratchFolder() + "/part_meta.txt";
  fuzz::WriteFile(file, data, size);
  ZObjectContext context(engine);
  const int32_t status = context.ReadMetaScript(fuzz::ToZ(file));
  if (status != 0 && status != 4) std::abort();
  // Integers take no sign.
  if (context.clothingLayer < 0 || context.effectRed < 0 || context.effectStartX < 0 || context.effectStartY < 0)
    std::abort();
  return 0;
}
