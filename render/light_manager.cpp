#include "render/light_manager.h"

#include <GL/glew.h>

ZLightManager::ZLightManager(ZEngine* engine) : engine_(engine) {}
ZLightManager::~ZLightManager() { DestroyAll(); }
void ZLightManager::Update(float) {}
void ZLightManager::ApplyPositions() {}
void ZLightManager::DestroyAll() {}

void ZLightManager::SetupLightModel() {
  const GLfloat ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
}

// No light is created yet.
int ZLightManager::GetLightCount() const { return 0; }
