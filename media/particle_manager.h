// Particle-system templates and the live systems of the world.
#pragma once

class ZActor;
class ZEngine;
class ZFileLoader;

class ZParticleManager {
 public:
  explicit ZParticleManager(ZEngine* engine);
  // Virtual where the world calls it, so tests can watch the calls.
  virtual ~ZParticleManager();
  ZParticleManager(const ZParticleManager&) = delete;
  ZParticleManager& operator=(const ZParticleManager&) = delete;

  // Updates every live system; finished ones are deleted.
  virtual void Update(float dt);
  // Smoke first, then the others in list order.
  virtual void Draw();
  // Deletes all templates and live systems (world reset).
  virtual void Clear();
  // The saved world's particle block: nothing, 0.
  int Save(ZFileLoader* writer);
  void ReleaseActorSystems(ZActor* actor);

 private:
  ZEngine* engine_;
};
