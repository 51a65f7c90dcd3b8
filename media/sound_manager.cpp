#include "media/sound_manager.h"

ZSoundManager::ZSoundManager(ZEngine* engine) : engine_(engine) {}
ZSoundManager::~ZSoundManager() { Clear(); }

void ZSoundManager::Update() {}
void ZSoundManager::Clear() {}
void ZSoundManager::RemoveActorSounds(ZActor*) {}
