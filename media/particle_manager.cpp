#include "media/particle_manager.h"

ZParticleManager::ZParticleManager(ZEngine* engine) : engine_(engine) {}
ZParticleManager::~ZParticleManager() { Clear(); }

void ZParticleManager::Update(float) {}
void ZParticleManager::Draw() {}
void ZParticleManager::Clear() {}
int ZParticleManager::Save(ZFileLoader*) { return 0; }
void ZParticleManager::ReleaseActorSystems(ZActor*) {}
