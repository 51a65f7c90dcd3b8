// The actor block of a saved world: ZActorManager::RestoreActors on the
// input, into a world that has loaded its templates as stage 4 does with a
// saved world chosen (the camera actor and the templates "walker", two
// parts with two clips, and "guard", one part with one clip). An accepted
// block must leave the reader inside the input; a refused one (2) must leave
// it unmoved and make no actor. The restored world is then saved again and
// its actors run through removal.
//
// FUZZ_SAVED_SEED=<file> writes one well-formed block (four live actors, one
// in a clip, one with a behaviour) to the file at start-up: the seed.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "actor/actor.h"
#include "actor/actor_manager.h"
#include "actor/npc_behaviour.h"
#include "core/engine.h"
#include "foundation/io/byte_reader.h"
#include "foundation/io/file_loader.h"
#include "core/world.h"
#include "fuzz_support.h"
#include "model/animation.h"
#include "model/object.h"
#include "render/camera.h"

namespace {

void MakeTemplate(ZEngine& engine, ZActorManager& actors, const char16_t* name, int parts, int clips) {
  auto* t = new ZActor(&engine);
  t->firstName = name;
  t->secondName = name;
  for (int p = 0; p < parts; ++p) {
    auto* o = new ZObject(&engine);
    o->ownerModel = t;
    t->objects.push_back(o);
  }
  for (int c = 0; c < clips; ++c) {
    ZAnimation clip;
    clip.name = c ? u"walk" : u"idle";
    clip.owner = t;
    t->clips.push_back(clip);
    for (ZObject* o : t->objects) o->AddEmptyTrack();
  }
  actors.AddTemplate(t);
}

struct World {
  ZEngine engine;
  ZWorld world{&engine};
  World() {
    engine.world = &world;
    auto* camera = new ZCamera(&engine);
    world.cameras.push_back(camera);
    world.currentCamera = camera;
  }
  void Load() {
    world.actorManager->CreateCameraActor();
    MakeTemplate(engine, *world.actorManager, u"walker", 2, 2);
    MakeTemplate(engine, *world.actorManager, u"guard", 1, 1);
  }
};

void Save(World& w, const std::string& path) {
  ZFileLoader writer(&w.engine);
  if (writer.OpenForWrite(plat::Utf8ToUtf16(path), false) != 0) std::abort();
  w.world.actorManager->SaveActors(&writer);
  writer.Close();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* seed = std::getenv("FUZZ_SAVED_SEED");
  if (!seed) return 0;
  World w;
  w.Load();
  ZActorManager& m = *w.world.actorManager;
  ZActor* a = m.SpawnActor(m.GetTemplate(0), ZVec3(10, 20, 0), ZVec3(0, 0, 90), nullptr, u"runner");
  a->StartAnimation(1);
  a->frameCounter = 5;
  ZNpcBehaviour b(&w.engine);
  b.SetArea(1, 2, 3, 4);
  m.SpawnActor(m.GetTemplate(1), ZVec3(-5, 0, 2), ZVec3(), &b, u"sentry");
  m.SpawnActor(m.GetTemplate(0), ZVec3(0, 40, 0), ZVec3(), nullptr, u"idler");
  Save(w, seed);
  m.Clear();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceMessages();
  static World* w = new World;
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[size ? size : 1]);
  if (size) std::memcpy(bytes.get(), data, size);

  w->Load();
  ZActorManager& m = *w->world.actorManager;
  w->engine.loadSavedGame = 1;
  ZByteReader reader(bytes.get(), size);
  const int rc = m.RestoreActors(reader);
  if (rc == 0 && (reader.Position() < bytes.get() || reader.End() != bytes.get() + size)) std::abort();
  if (rc != 0 && (rc != 2 || reader.Position() != bytes.get() || m.GetLiveActors().size() != 1)) std::abort();

  if (rc == 0) {
    Save(*w, fuzz::ScratchFolder() + "/again.vws");
    for (ZActor* a : m.GetLiveActors()) {
      a->UpdateMatrix();
      if (a != m.CameraActor()) m.QueueRemoval(a);
    }
    m.RunRemovalQueue();
  }
  m.Clear();
  w->engine.loadSavedGame = 0;
  return 0;
}
