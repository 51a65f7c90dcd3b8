#include "render/light_manager.h"

ZLightManager::ZLightManager(ZEngine* engine) : engine_(engine) {}
ZLightManager::~ZLightManager() { DestroyAll(); }
void ZLightManager::Update(float) {}
void ZLightManager::ApplyPositions() {}
void ZLightManager::DestroyAll() {}
