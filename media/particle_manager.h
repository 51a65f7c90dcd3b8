// Particle-system templates and the live systems of the world.
#pragma once

class ZActor;
class ZEngine;
class ZFileLoader;

class ZParticleManager {
 public:
  explicit ZParticleManager(ZEngine* engine);
  ~ZParticleManager();
  ZParticleManager(const ZParticleManager&) = delete;
  ZParticleManager& operator=(const ZParticleManager&) = delete;

  // Updates every live system; finished ones are deleted.
  void Update(float dt);
  // Smoke first, then the others in list order.
  void Draw();
  // Deletes all templates and live systems (world reset).
  void Clear();
  // The saved world's particle block: nothing, 0.
  int Save(ZFileLoader* writer);
  void ReleaseActorSystems(ZActor* actor);

 private:
  ZEngine* engine_;
};
