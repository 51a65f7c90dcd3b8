// A small world for the actor motion and animation tests: ground and walls
// written as model files and read back, the real collision and ground trees
// over them, and actors cloned from a template whose clips are animation
// files beside its model file.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/actor_manager.h"
#include "animation/anim_files.h"
#include "core/engine.h"
#include "core/world.h"
#include "model/object.h"
#include "render/camera.h"
#include "render/collision_tree.h"
#include "render/ground_tree.h"
#include "trees/tree_world.h"

namespace mwt {

using mtest::U;
using ttest::Triangle;

struct ClipSpec {
  std::string name;
  std::string type = "IDLE";  // IDLE, WALK CYCLE, ATTACK, DEATH, MISC
  std::string repeat = "SINGLE";
  int frames = 31;
  float speed = 0.0f;
  float bodyZ = 0.0f;  // where the clip holds the body part
  std::vector<int> startSquares = {};
  std::vector<int> endSquares = {};
};

inline ZValueList ClipFile(const ClipSpec& c) {
  ZValueList h;
  h.Str(u"TYPE").Str(U(c.type)).Str(u"REPEAT").Str(U(c.repeat)).Str(u"FRAMES").Int(c.frames);
  h.Str(u"NAME").Str(U(c.name)).Str(u"SPEED").Float(c.speed);
  auto squares = [&h](const char16_t* word, const std::vector<int>& list) {
    if (list.empty()) return;
    h.Str(word).Int(static_cast<int>(list.size()));
    for (int s : list) h.Int(s);
  };
  squares(u"START_SQUARES", c.startSquares);
  squares(u"END_SQUARES", c.endSquares);
  const ZVec3 at(0.0f, 0.0f, c.bodyZ);
  return atest::Clip(atest::ClipHeader("4.2", h), {atest::KeyBlock("Body", {0, c.frames - 1}, {at, at})});
}

// A rectangle c +- u * hu +- v * hv as two triangles facing u x v.
inline std::vector<Triangle> Quad(ZVec3 c, ZVec3 u, float hu, ZVec3 v, float hv) {
  const ZVec3 a = c - u * hu - v * hv, b = c + u * hu - v * hv, d = c + u * hu + v * hv, e = c - u * hu + v * hv;
  return {Triangle{a, b, d}, Triangle{a, d, e}};
}

// Level ground at z over [x0, x1] x [y0, y1].
inline std::vector<Triangle> Floor(float z, float x0, float x1, float y0, float y1) {
  return Quad(ZVec3((x0 + x1) / 2, (y0 + y1) / 2, z), ZVec3(1, 0, 0), (x1 - x0) / 2, ZVec3(0, 1, 0), (y1 - y0) / 2);
}

// A vertical wall along the ground line from a to b, 40 high and deep,
// whose front faces the left of the direction a -> b.
inline std::vector<Triangle> Wall(ZVec3 a, ZVec3 b) {
  ZVec3 u = b - a;
  const float half = u.Length() / 2;
  u.Normalize();
  // u x v with v = (0, 0, -1) is (-u.y, u.x, 0): the left side.
  return Quad((a + b) * 0.5f, u, half, ZVec3(0, 0, -1), 20.0f);
}

struct MotionWorld {
  vtest::TempDir dir;
  ZEngine engine;
  ZWorld world{&engine};
  ZCamera* camera = nullptr;
  std::vector<std::unique_ptr<ZModel>> statics;
  int files = 0;

  MotionWorld() {
    delete engine.textureManager;
    engine.textureManager = new mtest::SpyTextures(&engine);
    camera = new ZCamera(&engine);
    world.cameras.push_back(camera);
    world.currentCamera = camera;
  }
  ZActorManager& manager() { return *world.actorManager; }

  // Writes the triangles as a one-part model file, reads it back and puts
  // it on the world's height list (ground) or collision list (wall).
  ZModel& AddStatic(const std::vector<Triangle>& triangles, bool ground) {
    std::vector<ZVec3> vertices;
    std::vector<std::array<int, 3>> faces;
    for (const Triangle& t : triangles) {
      const int base = static_cast<int>(vertices.size());
      vertices.insert(vertices.end(), t.begin(), t.end());
      faces.push_back({base, base + 1, base + 2});
    }
    const std::string leaf = "static" + std::to_string(++files) + ".zmm";
    const ZValueList file = mtest::Model("4.2", ground ? "TERRAIN" : "STRUCTURE", {mtest::Block("Mesh", vertices, faces)});
    dir.Write(leaf, WriteTextValues(file.entries));
    statics.push_back(std::make_unique<ZModel>(&engine));
    ZModel& m = *statics.back();
    EXPECT_EQ(m.ReadModelFiles(U((dir.Path() / leaf).string())), 0) << leaf;
    m.kind = ground ? ZModel::kTerrain : ZModel::kStructure;
    m.heights = ground ? 1 : 0;
    m.collisions = m.collisionValue1 = m.collisionValue2 = ground ? 0 : 1;
    m.BuildFacePlanes();
    if (ground)
      world.AddHeightModel(&m);
    else
      world.AddCollisionModel(&m);
    return m;
  }
  ZModel& AddGround(const std::vector<Triangle>& t) { return AddStatic(t, true); }
  ZModel& AddWall(const std::vector<Triangle>& t) { return AddStatic(t, false); }

  // Load stages 5 to 7: platform planes, the collision and ground trees.
  void BuildTrees() {
    world.RestoreSavedGame();
    world.BuildCollisionTree();
    world.BuildGroundTree();
  }

  // A template of one part, "Body", with the clips in this order and the
  // model name given (else the file's); the manager owns it.
  ZActor& Template(const std::vector<ClipSpec>& clips, ZStringView modelName = u"") {
    const std::string name = "mover" + std::to_string(++files);
    const ZValueList model =
        mtest::Model("4.2", "ACTOR", {mtest::Block("Body", {{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}}, {{0, 1, 2}})});
    dir.Write(name + ".zmm", WriteTextValues(model.entries));
    for (size_t i = 0; i < clips.size(); ++i)
      dir.Write(name + "_" + std::string(1, static_cast<char>('a' + i)) + ".zma",
                WriteTextValues(ClipFile(clips[i]).entries));
    auto* t = new ZActor(&engine);
    t->actor = 1;
    EXPECT_EQ(t->ReadModelFiles(U((dir.Path() / (name + ".zmm")).string())), 0);
    EXPECT_EQ(t->clips.size(), clips.size());
    if (!modelName.empty()) t->firstName = ZString(modelName);
    manager().AddTemplate(t);
    return *t;
  }
  ZActor& Spawn(ZActor& tmpl, ZVec3 position, float facing = 0.0f, const ZNpcBehaviour* behaviour = nullptr,
                ZStringView name = u"") {
    return *manager().SpawnActor(&tmpl, position, ZVec3(0, 0, facing), behaviour, name);
  }
  int IndexOf(const ZActor& a) {
    const auto& live = manager().LiveActors();
    const auto it = std::find(live.begin(), live.end(), &a);
    return it == live.end() ? -1 : static_cast<int>(it - live.begin());
  }
  // One frame of the actor's own update: the frame start, then the motion
  // step with its animation update.
  void Frame(ZActor& a, float dt) {
    a.previousPosition = a.position;
    a.UpdateMotion(dt, IndexOf(a));
  }
};

inline float Planar(const ZVec3& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// A record for a template's list; the template owns it.
inline ZActorEvent* AddRecord(ZActor& tmpl, ZEventList list, ZActionKind kind) {
  auto* r = new ZActorEvent;
  r->kind = kind;
  tmpl.events[list].push_back(r);
  return r;
}

}  // namespace mwt
