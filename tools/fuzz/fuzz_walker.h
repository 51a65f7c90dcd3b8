// The demo's walker as the model the animation and morph fuzzers read their
// files beside: written once, in the text form, into the scratch folder from
// its description in the source tree. Also the engines the model fuzzers
// read with: silent, textures standing in.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "actor/actor.h"
#include "core/engine.h"
#include "core/world.h"
#include "fuzz_support.h"
#include "model/mesh_deformer.h"
#include "model/model.h"
#include "model/model_writer.h"
#include "model/object.h"
#include "render/texture_manager.h"

namespace fuzz {

// Every texture loads; none touches the graphics driver.
class StubTextures : public ZTextureManager {
 public:
  using ZTextureManager::ZTextureManager;
  int LoadTexture(ZString&, int& id, uint8_t& hasAlpha, uint8_t& transparency, bool, int, bool) override {
    id = ++next_;
    hasAlpha = 0;
    transparency = 0;
    return 0;
  }

 private:
  int next_ = 100;
};

// A silent engine, without a world, whose texture manager is a Textures;
// shaders on or off (on, normal maps make tangents).
template <typename Textures = StubTextures>
ZEngine* SilentEngine(bool shaders) {
  auto* e = new ZEngine();
  e->silent = 1;
  e->shadersAvailable = shaders ? 1 : 0;
  delete e->textureManager;
  e->textureManager = new Textures(e);
  return e;
}

// The settings of a running world: shaders on, a terrain map's path grid
// for the clips' square lists, messages answered silently.
inline ZEngine& WorldEngine() {
  static ZEngine* engine = [] {
    SilenceMessages();
    ZEngine* e = SilentEngine(true);
    auto* world = new ZWorld(e);
    world->pathGrid.Init(64, 64);
    for (int x = 0; x < 64; ++x)
      for (int y = 0; y < 64; ++y) world->pathGrid.SetCell(x, y, 1);
    e->pathGridPresent = 1;
    e->mapWidthCells = 64;
    return e;
  }();
  return *engine;
}

// The walker's model file, written on first use; its path.
inline const std::string& WalkerModel() {
  static const std::string path = [] {
    std::string here = __FILE__;
    here = here.substr(0, here.find_last_of('/'));
    std::ifstream in(here + "/../../demo/sources/walker/walker.txt", std::ios::binary);
    if (!in) std::abort();
    std::stringstream text;
    text << in.rdbuf();
    std::vector<ZValueEntry> values;
    int line = 0;
    if (!ParseValueDescription(text.str(), values, line)) std::abort();
    const std::string bytes = WriteTextValues(values);
    const std::string file = ScratchFolder() + "/walker.zmm";
    WriteFile(file, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return file;
  }();
  return path;
}

// Plays what was read: every clip started, the tracks evaluated across
// each clip and past its ends, the deformers updated with the clip lists.
inline void PlayClips(ZModel& model) {
  for (ZObject* o : model.objects)
    for (ZAnimationTrack& t : o->tracks) t.ComputeKeyDeltas();
  for (size_t c = 0; c < model.clips.size() && c < 8; ++c) {
    model.StartAnimation(static_cast<int>(c));
    const float duration = model.clips[c].duration;
    for (float t : {-1.0f, 0.0f, 0.1f, duration * 0.5f, duration, duration + 1.0f, 1.0e9f}) {
      model.clipPlayTime = t;
      for (ZObject* o : model.objects) {
        for (ZAnimationTrack& track : o->tracks) {
          track.reverse = static_cast<uint8_t>(t < 0.5f);
          track.Evaluate();
          ZVec3 at;
          track.PositionAt(at);
        }
        if (o->deformer) {
          o->deformer->Update(0.05f, {static_cast<int32_t>(c), 0}, {1.0f, 0.5f});
          o->deformer->Update(1.0f, {static_cast<int32_t>(c)}, {1.0f});
          for (int n = 0; n < o->deformer->ChannelCount(); ++n) o->deformer->SetAmount(n, t < 0.5f ? 1.0f : -0.5f);
          o->deformer->Refresh();
        }
      }
    }
  }
  if (!model.clips.empty()) model.DuplicateAnimation(0);
}

}  // namespace fuzz
