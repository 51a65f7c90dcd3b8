#include "render/shader_manager.h"

ZShaderManager::ZShaderManager(ZEngine* engine) : engine_(engine) {}
ZShaderManager::~ZShaderManager() = default;

void ZShaderManager::Init() {
  if (initialised_) return;
  initialised_ = true;
}
