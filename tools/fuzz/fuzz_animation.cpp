// The animation file reader on an arbitrary .zma beside the demo's walker,
// loaded as a world loads an actor: the actor flag set (parents linked and
// FREE-RUN clips started), a path grid for the square lists, shaders on.
// What was read is then played, saved and restored.
#include <cstdio>
#include <cstdlib>

#include "foundation/io/file_loader.h"
#include "fuzz_walker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZEngine& engine = fuzz::WorldEngine();
  const std::string& model = fuzz::WalkerModel();
  const std::string clip = fuzz::ScratchFolder() + "/walker_fuzz.zma";
  fuzz::WriteFile(clip, data, size);

  ZActor actor(&engine);
  actor.actor = 1;
  actor.othersCollideAgainst = true;
  const int rc = actor.ReadModelFiles(fuzz::ToZ(model));
  if (rc != 0 && rc != 1) std::abort();
  if (std::getenv("FUZZ_VERBOSE"))
    std::fprintf(stderr, "read %d, %zu clips, %zu morphs\n", rc, actor.clips.size(), actor.morphNames.size());
  // Every object holds one track per clip.
  for (const ZObject* o : actor.objects)
    if (o->tracks.size() != actor.clips.size()) std::abort();
  fuzz::PlayClips(actor);

  // The saved state of every object, taken back by a clone.
  const std::string saved = fuzz::ScratchFolder() + "/saved.bin";
  {
    ZFileLoader writer(&engine);
    if (writer.OpenForWrite(fuzz::ToZ(saved), false) != 0) std::abort();
    for (const ZObject* o : actor.objects) o->WriteRaw(writer);
    writer.Close();
  }
  ZFileLoader reader(&engine);
  uint8_t* bytes = nullptr;
  if (reader.ReadBinaryFile(fuzz::ToZ(saved), &bytes, false) == 0) {
    size_t offset = 0;
    for (const ZObject* o : actor.objects) {
      ZObject copy(*o);
      if (!copy.RestoreRaw(bytes, static_cast<size_t>(reader.Size()), offset)) std::abort();
    }
  }
  return 0;
}
