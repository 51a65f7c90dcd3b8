#include "render/texture_manager.h"

ZTextureManager::ZTextureManager(ZEngine* engine) : engine_(engine) {}
ZTextureManager::~ZTextureManager() = default;

int ZTextureManager::LoadTextureScript(const char16_t*) { return 0; }
void ZTextureManager::Update(float) {}
void ZTextureManager::Clear() {}
void ZTextureManager::AddVideoObject(ZObject*) {}
void ZTextureManager::RemoveVideoObject(ZObject*) {}
void ZTextureManager::DispatchVideoEvents(long) {}
