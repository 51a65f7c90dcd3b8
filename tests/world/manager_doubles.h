// Test doubles of what the world calls: each is the real class with every
// call the world makes written into one shared log, in order, before the
// real work runs. The world's tests compare the log with the order the world
// must keep, so removing or moving a call fails them.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "actor/actor.h"
#include "actor/actor_manager.h"
#include "actor/gui/gui_manager.h"
#include "actor/inventory.h"
#include "core/engine.h"
#include "core/manipulator.h"
#include "core/world.h"
#include "media/particle_manager.h"
#include "media/sound_manager.h"
#include "model/model_list.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "render/bsp.h"
#include "render/camera.h"
#include "render/collision_tree.h"
#include "render/ground_tree.h"
#include "render/light_manager.h"
#include "render/octree.h"
#include "render/texture_manager.h"

namespace wtest {

class CallLog {
 public:
  // Takes the string by value and moves it in, so callers that build a name with `+` pay for no
  // extra copy.
  void Add(std::string call) { calls.push_back(std::move(call)); }
  // A call with a frame time: "name(0.25)".
  void Add(const std::string& call, float dt) {
    // The frame time becomes part of the logged text, so a test that looks for this call must
    // spell the same number the same way, as in "textures.Update(0.25)".
    calls.push_back(call + "(" + plat::Utf16ToUtf8(plat::Format(u"%g", dt)) + ")");
  }
  // Whole-string match only: "actors.Update" does not find "actors.Update(0.25)", and
  // "gui.SendEvent" does not find "gui.SendEvent(3)".
  bool Has(std::string_view call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }
  // The calls among `wanted`, in order.
  std::vector<std::string> Only(std::initializer_list<std::string_view> wanted) const {
    std::vector<std::string> out;
    for (const std::string& c : calls)
      for (std::string_view w : wanted)
        if (c == w) out.push_back(c);
    return out;
  }
  void Clear() { calls.clear(); }

  // Public so a test can compare the whole sequence or clear it between steps.
  std::vector<std::string> calls;
};

// Every double logs before it forwards. A call that the real method makes in turn therefore lands
// after its caller in the log.
class SpySoundManager : public ZSoundManager {
 public:
  SpySoundManager(ZEngine* e, CallLog& log) : ZSoundManager(e), log_(log) {}
  void Update() override { log_.Add("sound.Update"); ZSoundManager::Update(); }
  void Clear() override { log_.Add("sound.Clear"); ZSoundManager::Clear(); }

 private:
  CallLog& log_;
};

class SpyTextureManager : public ZTextureManager {
 public:
  SpyTextureManager(ZEngine* e, CallLog& log) : ZTextureManager(e), log_(log) {}
  void Update(float dt) override { log_.Add("textures.Update", dt); ZTextureManager::Update(dt); }
  void Clear() override { log_.Add("textures.Clear"); ZTextureManager::Clear(); }

 private:
  CallLog& log_;
};

class SpyActorManager : public ZActorManager {
 public:
  SpyActorManager(ZEngine* e, CallLog& log) : ZActorManager(e), log_(log) {}
  // Returns the real result unchanged; only the log entry is added.
  int LoadActorTemplates() override {
    log_.Add("actors.LoadActorTemplates");
    return ZActorManager::LoadActorTemplates();
  }
  // This is a const method yet it still logs, because `log_` is a reference and constness does not
  // reach what it refers to.
  std::vector<ZActor*> GetLiveActors() const override {
    log_.Add("actors.GetLiveActors");
    return ZActorManager::GetLiveActors();
  }
  void DropActorsOnTerrain() override {
    log_.Add("actors.DropActorsOnTerrain");
    ZActorManager::DropActorsOnTerrain();
  }
  ZActor* FindCameraLinkedActor() const override {
    log_.Add("actors.FindCameraLinkedActor");
    return ZActorManager::FindCameraLinkedActor();
  }
  void StartAutoActions() override {
    log_.Add("actors.StartAutoActions");
    ZActorManager::StartAutoActions();
  }
  void Update(float dt) override { log_.Add("actors.Update", dt); ZActorManager::Update(dt); }
  void UpdatePlayerControl(float dt) override {
    log_.Add("actors.UpdatePlayerControl", dt);
    ZActorManager::UpdatePlayerControl(dt);
  }
  void UpdateKeyToggles(float dt) override {
    log_.Add("actors.UpdateKeyToggles", dt);
    ZActorManager::UpdateKeyToggles(dt);
  }
  // The real drawing runs first, then the hook runs, and only if a hook is set. Shapes drawn by a
  // picking test therefore come after the actors.
  void DrawActorsOpaque() override {
    log_.Add("actors.DrawActorsOpaque");
    ZActorManager::DrawActorsOpaque();
    if (drawOpaque) drawOpaque();
  }
  void DrawActorsTranslucent() override {
    log_.Add("actors.DrawActorsTranslucent");
    ZActorManager::DrawActorsTranslucent();
  }
  // The real HandleClick always runs, so `removedSelf` is whatever it sets. The name is logged in
  // decimal, as in "actors.HandleClick(7)".
  ZActor* HandleClick(int32_t name, bool& removedSelf) override {
    log_.Add("actors.HandleClick(" + std::to_string(name) + ")");
    ZActor* real = ZActorManager::HandleClick(name, removedSelf);
    // `clicked` replaces only the returned actor, never what the real call did or wrote to
    // `removedSelf`.
    return clicked ? clicked : real;
  }
  void Clear() override { log_.Add("actors.Clear"); ZActorManager::Clear(); }

  // Drawn where the actors' opaque parts are (picking tests draw named
  // shapes here).
  std::function<void()> drawOpaque;
  // The actor a click hits, when set.
  ZActor* clicked = nullptr;

 private:
  CallLog& log_;
};

class SpyParticleManager : public ZParticleManager {
 public:
  SpyParticleManager(ZEngine* e, CallLog& log) : ZParticleManager(e), log_(log) {}
  void Update(float dt) override { log_.Add("particles.Update", dt); ZParticleManager::Update(dt); }
  void Draw() override { log_.Add("particles.Draw"); ZParticleManager::Draw(); }
  void Clear() override { log_.Add("particles.Clear"); ZParticleManager::Clear(); }

 private:
  CallLog& log_;
};

class SpyLightManager : public ZLightManager {
 public:
  SpyLightManager(ZEngine* e, CallLog& log) : ZLightManager(e), log_(log) {}
  void Update(float dt) override { log_.Add("lights.Update", dt); ZLightManager::Update(dt); }
  void ApplyPositions() override { log_.Add("lights.ApplyPositions"); ZLightManager::ApplyPositions(); }
  void DestroyAll() override { log_.Add("lights.DestroyAll"); ZLightManager::DestroyAll(); }

 private:
  CallLog& log_;
};

class SpyGuiManager : public ZGuiManager {
 public:
  SpyGuiManager(ZEngine* e, CallLog& log) : ZGuiManager(e), log_(log) {}
  // Only the type goes into the log; the id and the data pass through unrecorded.
  bool SendEvent(int type, int id, void* data) override {
    log_.Add("gui.SendEvent(" + std::to_string(type) + ")");
    return ZGuiManager::SendEvent(type, id, data);
  }
  void Update(float dt) override { log_.Add("gui.Update", dt); ZGuiManager::Update(dt); }
  void Draw() override { log_.Add("gui.Draw"); ZGuiManager::Draw(); }
  void Clear() override { log_.Add("gui.Clear"); ZGuiManager::Clear(); }

 private:
  CallLog& log_;
};

class SpyTerrainList : public ZTerrainList {
 public:
  SpyTerrainList(ZEngine* e, CallLog& log) : ZTerrainList(e), log_(log) {}
  int LoadFolder(ZStringView projectFolder) override {
    log_.Add("terrain.LoadFolder");
    return ZTerrainList::LoadFolder(projectFolder);
  }
  void FreePlanes() override { log_.Add("terrain.FreePlanes"); ZTerrainList::FreePlanes(); }
  void Draw() override { log_.Add("terrain.Draw"); ZTerrainList::Draw(); }
  void Clear() override { log_.Add("terrain.Clear"); ZTerrainList::Clear(); }

 private:
  CallLog& log_;
};

class SpyStructureList : public ZStructureList {
 public:
  SpyStructureList(ZEngine* e, CallLog& log) : ZStructureList(e), log_(log) {}
  int LoadFolder(ZStringView projectFolder) override {
    log_.Add("structures.LoadFolder");
    return ZStructureList::LoadFolder(projectFolder);
  }
  void FreePlanes() override { log_.Add("structures.FreePlanes"); ZStructureList::FreePlanes(); }
  void Draw() override { log_.Add("structures.Draw"); ZStructureList::Draw(); }
  void Clear() override { log_.Add("structures.Clear"); ZStructureList::Clear(); }

 private:
  CallLog& log_;
};

class SpyManipulator : public ZManipulator {
 public:
  SpyManipulator(ZEngine* e, CallLog& log) : ZManipulator(e), log_(log) {}
  bool Update() override {
    log_.Add("manipulator.Update");
    // The real Update is the left operand, so it always runs. Putting `tookMouse` first would skip
    // it whenever the flag is set. The flag can only turn a false result into true.
    return ZManipulator::Update() || tookMouse;
  }
  bool tookMouse = false;

 private:
  CallLog& log_;
};

class SpyCollisionRoot : public ZCollisionNode {
 public:
  SpyCollisionRoot(ZEngine* e, CallLog& log) : ZCollisionNode(e), log_(log) {}
  void Build() override { log_.Add("collision.Build"); ZCollisionNode::Build(); }
  void AddActorFaces() override { log_.Add("collision.AddActorFaces"); ZCollisionNode::AddActorFaces(); }
  void Clear() override { log_.Add("collision.Clear"); ZCollisionNode::Clear(); }

 private:
  CallLog& log_;
};

class SpyGroundRoot : public ZGroundNode {
 public:
  SpyGroundRoot(ZEngine* e, CallLog& log) : ZGroundNode(e), log_(log) {}
  void Build() override { log_.Add("ground.Build"); ZGroundNode::Build(); }
  void AddActorFaces() override { log_.Add("ground.AddActorFaces"); ZGroundNode::AddActorFaces(); }
  void Clear() override { log_.Add("ground.Clear"); ZGroundNode::Clear(); }
  // Every out parameter is filled by the real search and passed back untouched.
  bool FindGroundHeight(ZGroundNode* node, const ZVec3& start, const ZVec3& end, ZVec3& hit, float& height,
                        ZFaceRef& ref, bool& onActor) override {
    log_.Add("ground.FindGroundHeight");
    return ZGroundNode::FindGroundHeight(node, start, end, hit, height, ref, onActor);
  }

 private:
  CallLog& log_;
};

class SpyOctreeRoot : public ZOctreeNode {
 public:
  SpyOctreeRoot(ZEngine* e, CallLog& log) : ZOctreeNode(e), log_(log) {}
  void Build() override { log_.Add("octree.Build"); ZOctreeNode::Build(); }
  void Clear() override { log_.Add("octree.Clear"); ZOctreeNode::Clear(); }

 private:
  CallLog& log_;
};

class SpySceneRenderList : public ZOctreeRenderList {
 public:
  SpySceneRenderList(ZEngine* e, CallLog& log) : ZOctreeRenderList(e), log_(log) {}
  void Render() override { log_.Add("scene.Render"); ZOctreeRenderList::Render(); }

 private:
  CallLog& log_;
};

class SpyBspTree : public ZBspTree {
 public:
  SpyBspTree(ZEngine* e, CallLog& log) : ZBspTree(e), log_(log) {}
  // Logs when the tree is destroyed, so a test can check where in the sequence the world deletes
  // it. The CallLog must still exist when this runs.
  ~SpyBspTree() override { log_.Add("bsp.deleted"); }
  void Draw(const ZVec3& eye) override { log_.Add("bsp.Draw"); ZBspTree::Draw(eye); }

 private:
  CallLog& log_;
};

class SpyCamera : public ZCamera {
 public:
  SpyCamera(ZEngine* e, CallLog& log) : ZCamera(e), log_(log) {}
  // Same as for the BSP tree: the log must outlive the camera, since its destructor writes to it.
  ~SpyCamera() override { log_.Add("camera.deleted"); }
  void Update(float dt) override { log_.Add("camera.Update", dt); ZCamera::Update(dt); }

 private:
  CallLog& log_;
};

class SpyWeapon : public ZWeapon {
 public:
  SpyWeapon(ZEngine* e, CallLog& log) : ZWeapon(e), log_(log) {}
  void Aim(const ZVec3& eye, const ZVec3& direction) override {
    log_.Add("weapon.Aim");
    ZWeapon::Aim(eye, direction);
  }
  std::vector<ZVec3> UpdateProjectiles(float dt) override {
    log_.Add("weapon.UpdateProjectiles", dt);
    return ZWeapon::UpdateProjectiles(dt);
  }

 private:
  CallLog& log_;
};

// An actor whose drawing and walking are written down (the sky dome, the
// player).
class SpyActor : public ZActor {
 public:
  // `name_` prefixes each entry, so one SpyActor called "sky" logs "sky.DrawOpaque" and another
  // called "player" logs "player.StartWalkAction", and both can share one log.
  SpyActor(ZEngine* e, CallLog& log, std::string name) : ZActor(e), log_(log), name_(std::move(name)) {}
  void DrawOpaque() override { log_.Add(name_ + ".DrawOpaque"); ZActor::DrawOpaque(); }
  void DrawTranslucent() override { log_.Add(name_ + ".DrawTranslucent"); ZActor::DrawTranslucent(); }
  bool StartWalkAction() override {
    log_.Add(name_ + ".StartWalkAction");
    return ZActor::StartWalkAction();
  }

 private:
  CallLog& log_;
  std::string name_;
};

// A manual clock whose sleeps are written down.
class SpyClock : public plat::ManualClock {
 public:
  explicit SpyClock(CallLog& log) : log_(log) {}
  // The requested milliseconds are logged before the manual clock handles the sleep. For example,
  // Sleep(16) becomes "clock.Sleep(16)".
  void Sleep(uint32_t ms) override {
    log_.Add("clock.Sleep(" + std::to_string(ms) + ")");
    plat::ManualClock::Sleep(ms);
  }

 private:
  CallLog& log_;
};

// The doubles the engine and the world hold instead of their real managers
// (they own and delete them as they would the real ones); the scene render
// list is the caller's.
struct Doubles {
  // These pointers do not own their objects. They stay valid only while the engine or world that
  // holds them has not deleted or replaced them.
  SpySoundManager* sound;
  SpyTextureManager* textures;
  SpyCollisionRoot* collision;
  SpyGroundRoot* ground;
  SpyOctreeRoot* octree;
  SpyActorManager* actors;
  SpyParticleManager* particles;
  SpyLightManager* lights;
  SpyGuiManager* gui;
  SpyTerrainList* terrain;
  SpyStructureList* structures;
  SpyManipulator* manipulator;
};

// Each real manager is deleted and replaced by a double built on the same engine. Deleting a null
// member does nothing, so empty slots are fine. Calling this twice deletes the first set of
// doubles and leaves any earlier Doubles dangling. The BSP tree, camera, weapon, actors and clock
// doubles are not installed here.
inline Doubles InstallDoubles(ZEngine& engine, ZWorld& world, CallLog& log) {
  // Left uninitialised; every member is assigned below before the return.
  Doubles d;
  delete engine.soundManager;
  // One chained assignment stores the same object in the engine, as its base type, and in `d`, so
  // the test reaches the spy without a cast.
  engine.soundManager = d.sound = new SpySoundManager(&engine, log);
  delete engine.textureManager;
  engine.textureManager = d.textures = new SpyTextureManager(&engine, log);
  delete engine.collisionRoot;
  engine.collisionRoot = d.collision = new SpyCollisionRoot(&engine, log);
  delete engine.groundRoot;
  engine.groundRoot = d.ground = new SpyGroundRoot(&engine, log);
  delete engine.sceneOctree;
  engine.sceneOctree = d.octree = new SpyOctreeRoot(&engine, log);
  // The world's managers are built on the engine, not the world, like the real ones they replace.
  delete world.actorManager;
  world.actorManager = d.actors = new SpyActorManager(&engine, log);
  delete world.particleManager;
  world.particleManager = d.particles = new SpyParticleManager(&engine, log);
  delete world.lightManager;
  world.lightManager = d.lights = new SpyLightManager(&engine, log);
  delete world.guiManager;
  world.guiManager = d.gui = new SpyGuiManager(&engine, log);
  delete world.terrainList;
  world.terrainList = d.terrain = new SpyTerrainList(&engine, log);
  delete world.structureList;
  world.structureList = d.structures = new SpyStructureList(&engine, log);
  delete world.manipulator;
  world.manipulator = d.manipulator = new SpyManipulator(&engine, log);
  return d;
}

}  // namespace wtest
