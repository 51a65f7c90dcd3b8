#include "render/texture_manager.h"

ZTextureManager::ZTextureManager(ZEngine* engine) : engine_(engine) {}
ZTextureManager::~ZTextureManager() = default;

int ZTextureManager::LoadTexture(ZString& path, int& id, uint8_t& hasAlpha, uint8_t& transparency, bool noMipmap,
                                 int kind, bool powerOfTwo) {
  path = plat::ToLower(path);
  id = -1;
  hasAlpha = 0;
  transparency = 0;
  return 1;
}

int ZTextureManager::LoadTextureScript(const char16_t*) { return 0; }
void ZTextureManager::Update(float) {}
void ZTextureManager::Clear() {}
void ZTextureManager::AddVideoObject(ZObject*) {}
void ZTextureManager::RemoveVideoObject(ZObject*) {}
void ZTextureManager::DispatchVideoEvents(long) {}
