#include "render/texture_manager.h"

int ZTextureManager::LoadTexture(ZString& path, int& id, uint8_t& hasAlpha, uint8_t& transparency, bool noMipmap,
                                 int kind, bool powerOfTwo) {
  path = plat::ToLower(path);
  id = -1;
  hasAlpha = 0;
  transparency = 0;
  return 1;
}
