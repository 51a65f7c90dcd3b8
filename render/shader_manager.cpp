#include "render/shader_manager.h"

ZShaderManager::ZShaderManager(ZEngine* engine) : engine_(engine) {}
ZShaderManager::~ZShaderManager() = default;

void ZShaderManager::Init() {
  if (initialised_) return;
  initialised_ = true;
}

// No program is loaded yet: everything draws with fixed function.
int ZShaderManager::UseShader(ZStringView, int) { return 0; }
bool ZShaderManager::HasShader(ZStringView name) const { return name == u"fixedfunction"; }
void ZShaderManager::BindTexture(int) {}
void ZShaderManager::BindTextures2(int, int) {}
void ZShaderManager::BindTextures3(int, int, int) {}
