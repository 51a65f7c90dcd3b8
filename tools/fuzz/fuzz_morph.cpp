// The morph file reader on an arbitrary .zmd beside the demo's walker,
// loaded as a world loads an actor; the morphs read are then blended in at
// several amounts and with the clips listed.
#include <cstdio>
#include <cstdlib>

#include "fuzz_walker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZEngine& engine = fuzz::WorldEngine();
  const std::string& model = fuzz::WalkerModel();
  const std::string morph = fuzz::ScratchFolder() + "/walker_fuzz.zmd";
  fuzz::WriteFile(morph, data, size);

  ZActor actor(&engine);
  actor.actor = 1;
  const int rc = actor.ReadModelFiles(fuzz::ToZ(model));
  if (rc != 0 && rc != 1) std::abort();
  if (std::getenv("FUZZ_VERBOSE"))
    std::fprintf(stderr, "read %d, %zu clips, %zu morphs\n", rc, actor.clips.size(), actor.morphNames.size());
  // The reader leaves the text values for the next reader.
  if (gBinaryValueMode != 0) std::abort();
  for (ZObject* o : actor.objects) {
    if (!o->deformer) continue;
    for (float amount : {-1.0f, 0.0f, 0.5f, 1.0f}) {
      for (int n = 0; n < o->deformer->ChannelCount(); ++n) o->deformer->SetAmount(n, amount);
      o->deformer->Refresh();
      o->deformer->Update(0.1f, {0}, {1.0f});
    }
    ZObject clone(*o);
    clone.deformer->Refresh();
  }
  return 0;
}
