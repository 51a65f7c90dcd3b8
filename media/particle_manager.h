// Particle-system templates and the live systems of the world. UI thread
// only.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/math/color.h"
#include "foundation/math/vec3.h"
#include "platform/text.h"

class ZActor;
class ZEngine;
class ZFileLoader;
class ZParticleSystem;

class ZParticleManager {
 public:
  explicit ZParticleManager(ZEngine* engine);
  // Virtual where the world calls it, so tests can watch the calls.
  virtual ~ZParticleManager();
  ZParticleManager(const ZParticleManager&) = delete;
  ZParticleManager& operator=(const ZParticleManager&) = delete;

  // Templates. Registering a name twice makes two; lookups find the first.
  ZParticleSystem* RegisterGenericSystem(ZStringView name);
  ZParticleSystem* RegisterFireSystem(ZStringView name);
  ZParticleSystem* RegisterSmokeSystem(ZStringView name);
  ZParticleSystem* RegisterTornadoSystem(ZStringView name);
  // The first template of that name (exact comparison), or null.
  ZParticleSystem* FindTemplate(ZStringView name) const;

  // The script words' setters; a null template is left alone.
  void SetEmitterVolume(ZParticleSystem* t, float x, float y, float z);
  void SetEmitterMotion(ZParticleSystem* t, const ZVec3& velocity, const ZVec3& acceleration);
  void SetParticleSize(ZParticleSystem* t, float startWidth, float startHeight, float endWidth, float endHeight);
  void SetScaleVariation(ZParticleSystem* t, float lower, float upper);
  void SetParticleLife(ZParticleSystem* t, int32_t maxParticles, float rate, float life, float variance);
  // Fire and generic templates only.
  void SetParticleColor(ZParticleSystem* t, const ZColor4& start, const ZColor4& middle, const ZColor4& end,
                        float percentage);
  void SetParticleMotion(ZParticleSystem* t, const ZVec3& velocity, const ZVec3& variance,
                         const ZVec3& acceleration);
  // The textures folder followed by file.
  void SetTransparencyMap(ZParticleSystem* t, ZStringView file);
  void SetRadial(ZParticleSystem* t);
  void SetFacingOff(ZParticleSystem* t);
  void SetFaceRotation(ZParticleSystem* t, const ZVec3& degrees);
  void SetTornadoRadius(ZParticleSystem* t, float radius);
  // Tornado templates only; any other keeps every setting.
  void SetTornadoLinearVelocity(ZParticleSystem* t, const ZVec3& velocity);
  bool AddEmitterLink(ZParticleSystem* t, ZStringView linkName, int32_t byType, ZStringView ownerName,
                      ZStringView partName, bool rotateMotion);

  // A free-standing system; null for a null template.
  ZParticleSystem* CreateSystem(ZParticleSystem* tmpl, ZStringView instanceName, const ZVec3& position,
                                float lifetime);
  // A system for an actor, bound to the part of the named link when a link
  // name is given (and then named after the link). Null for no actor, no
  // such template, or a link that does not bind.
  ZParticleSystem* CreateSystemForActor(ZStringView templateName, ZActor* actor, ZStringView linkName,
                                        ZStringView instanceName, const ZVec3& position, float lifetime,
                                        float startDelay);
  // Removes the first live system of the actor's link, or without a link
  // name the first of that instance name; nothing when no template has
  // templateName.
  void KillSystem(ZActor* actor, ZStringView templateName, ZStringView linkName, ZStringView instanceName);
  void RemoveSystemByKey(int32_t key);
  // The actor is going away: its endless systems go, the others stop
  // following it and end with their lifetime.
  void ReleaseActorSystems(ZActor* actor);
  // Takes a made system into the live list with the next instance key.
  void AddLiveSystem(ZParticleSystem* system);

  // Updates every live system; finished ones are deleted.
  virtual void Update(float dt);
  // Smoke first, then the others in list order.
  virtual void Draw();
  // Deletes all templates and live systems (world reset); keys go on.
  virtual void Clear();
  // The saved world's particle block: nothing, 0.
  int Save(ZFileLoader* writer);

  const std::vector<ZParticleSystem*>& Templates() const { return templates_; }
  const std::vector<ZParticleSystem*>& LiveSystems() const { return live_; }
  int32_t NextKey() const { return nextKey_; }

 private:
  ZParticleSystem* MakeSystem(const ZParticleSystem* tmpl, ZStringView instanceName, const ZVec3& position,
                              float lifetime, float startDelay, ZActor* actor, ZStringView linkName);
  void RemoveAt(size_t index);

  ZEngine* engine_;
  std::vector<ZParticleSystem*> templates_;
  std::vector<ZParticleSystem*> live_;
  std::vector<int32_t> drawOrder_;
  int32_t nextKey_ = 0;
};
