/*
 * Owns up to eight heap-allocated lights, each driving GL_LIGHT0 plus its creation index, and lets
 * the script reach them by name. Every named setter goes through Find, which reports an unknown
 * name once through FindLight and returns null, so the setter does nothing and answers false. Per
 * frame, Update runs each light's blend and flicker, then ApplyPositions re-sends the positions
 * once the view is loaded. DestroyAll disables and deletes the lights, so the next CreateLight
 * starts again at GL_LIGHT0.
 */
#include "render/light_manager.h"

#include <GL/glew.h>

#include <algorithm>

#include "core/engine.h"
#include "render/light.h"

namespace {

// Title of every message box this file shows.
constexpr char16_t kLightError[] = u"Light Error";
// The message buffer of the light errors holds 256 characters with its end.
constexpr size_t kMessageLimit = 255;

}  // namespace

ZLightManager::ZLightManager(ZEngine* engine) : engine_(engine) {}

ZLightManager::~ZLightManager() { DestroyAll(); }

// Black global ambient, so only the lights and SetGlobalAmbient light the scene; separate specular
// adds highlights after texturing instead of having the texture darken them.
void ZLightManager::SetupLightModel() {
  const GLfloat ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
}

// Each component is clamped and scaled to GL's 0..1, with alpha fixed at 1: 300 clamps to 255 and
// becomes 1.0, 127.5 becomes 0.5, and -4 becomes 0.
void ZLightManager::SetGlobalAmbient(float r, float g, float b) {
  const GLfloat ambient[4] = {std::clamp(r, 0.0f, 255.0f) / 255.0f, std::clamp(g, 0.0f, 255.0f) / 255.0f,
                              std::clamp(b, 0.0f, 255.0f) / 255.0f, 1.0f};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
}

// The limit check keeps the index within GL_LIGHT0..7; a failed create leaves the list as it was.
bool ZLightManager::CreateLight(ZStringView name, int, bool positional, bool worldFixed) {
  if (lights_.size() >= static_cast<size_t>(kMaxLights)) {
    engine_->ShowMessage(kLightError, u"Maximum number of lights (8) exceeded!");
    return false;
  }
  // The light index equals the list size before the push: the third light (size 2) gets GL_LIGHT2.
  const uint32_t glLight = GL_LIGHT0 + static_cast<uint32_t>(lights_.size());
  ZLight* light = new ZLight(engine_, name, worldFixed, positional, glLight);
  lights_.push_back(light);
  light->Enable(true);
  return true;
}

// A linear scan, so with duplicate names the earliest created light wins and later ones cannot be
// reached by name.
int ZLightManager::FindLight(ZStringView name) {
  for (size_t i = 0; i < lights_.size(); ++i)
    if (lights_[i]->GetName() == name) return static_cast<int>(i);
  ZString text = plat::Format(u"Light \"%s\" is not a recognized light.", name);
  // Keeps the message within the 256-character buffer: a text of 300 characters keeps its first
  // 255.
  if (text.size() > kMessageLimit) text.resize(kMessageLimit);
  engine_->ShowMessage(kLightError, text);
  return -1;
}

ZLight* ZLightManager::Find(ZStringView name) {
  const int i = FindLight(name);
  return i < 0 ? nullptr : lights_[static_cast<size_t>(i)];
}

ZLight* ZLightManager::GetLight(int index) const {
  if (index < 0 || index >= GetLightCount()) return nullptr;
  return lights_[static_cast<size_t>(index)];
}

// Each forwarder relies on Find, so an unknown name has already shown its message by the time it
// returns false.
bool ZLightManager::SetLightDisplayName(ZStringView name, ZStringView displayName) {
  ZLight* l = Find(name);
  if (l) l->SetDisplayName(displayName);
  return l != nullptr;
}

bool ZLightManager::SetLightPosition(ZStringView name, float x, float y, float z) {
  ZLight* l = Find(name);
  if (l) l->SetPosition(x, y, z);
  return l != nullptr;
}

bool ZLightManager::SetLightAmbient(ZStringView name, float r, float g, float b) {
  ZLight* l = Find(name);
  if (l) l->SetAmbient(r, g, b);
  return l != nullptr;
}

bool ZLightManager::SetLightDiffuse(ZStringView name, float r, float g, float b) {
  ZLight* l = Find(name);
  if (l) l->SetDiffuse(r, g, b);
  return l != nullptr;
}

bool ZLightManager::SetLightSpecular(ZStringView name, float r, float g, float b) {
  ZLight* l = Find(name);
  if (l) l->SetSpecular(r, g, b);
  return l != nullptr;
}

bool ZLightManager::SetLightFlicker(ZStringView name, float amount) {
  ZLight* l = Find(name);
  if (l) l->SetFlicker(amount);
  return l != nullptr;
}

bool ZLightManager::SetLightIntensity(ZStringView name, float value) {
  ZLight* l = Find(name);
  if (l) l->SetIntensity(value);
  return l != nullptr;
}

bool ZLightManager::SetLightSlowAttenuation(ZStringView name, float value) {
  ZLight* l = Find(name);
  if (l) l->SetSlowAttenuation(value);
  return l != nullptr;
}

bool ZLightManager::SetLightFastAttenuation(ZStringView name, float value) {
  ZLight* l = Find(name);
  if (l) l->SetFastAttenuation(value);
  return l != nullptr;
}

bool ZLightManager::SetLightMaxIntensity(ZStringView name, float value) {
  ZLight* l = Find(name);
  if (l) l->SetMaxIntensity(value);
  return l != nullptr;
}

bool ZLightManager::SetLightMinSlowAttenuation(ZStringView name, float value) {
  ZLight* l = Find(name);
  if (l) l->SetMinSlowAttenuation(value);
  return l != nullptr;
}

bool ZLightManager::SetLightMaxSlowAttenuation(ZStringView name, float value) {
  ZLight* l = Find(name);
  if (l) l->SetMaxSlowAttenuation(value);
  return l != nullptr;
}

bool ZLightManager::SetLightMinFastAttenuation(ZStringView name, float value) {
  ZLight* l = Find(name);
  if (l) l->SetMinFastAttenuation(value);
  return l != nullptr;
}

bool ZLightManager::SetLightMaxFastAttenuation(ZStringView name, float value) {
  ZLight* l = Find(name);
  if (l) l->SetMaxFastAttenuation(value);
  return l != nullptr;
}

bool ZLightManager::SetLightFastSlowRatio(ZStringView name, float ratio) {
  ZLight* l = Find(name);
  if (l) l->SetFastSlowRatio(ratio);
  return l != nullptr;
}

bool ZLightManager::SetLightSpotParameters(ZStringView name, float cutoff, float dx, float dy, float dz,
                                           float exponent) {
  ZLight* l = Find(name);
  if (l) l->SetSpot(cutoff, dx, dy, dz, exponent);
  return l != nullptr;
}

bool ZLightManager::AddLightRegion(ZStringView name, int32_t xLower, int32_t yUpper, int32_t xUpper,
                                   int32_t yLower) {
  ZLight* l = Find(name);
  if (!l) return false;
  l->AddRegion(xLower, yUpper, xUpper, yLower);
  // Re-applied on every add, so the light carries the manager's current mode alongside its new
  // rectangle.
  l->SetRegionAttachment(regionAttachment_);
  return true;
}

void ZLightManager::SetRegionAttachment(int mode) {
  regionAttachment_ = mode;
  for (ZLight* l : lights_) l->SetRegionAttachment(mode);
}

// Selects the modelview matrix before the lights run, so any matrix they touch is the modelview
// and not the projection or texture one.
void ZLightManager::Update(float dt) {
  glMatrixMode(GL_MODELVIEW);
  for (ZLight* l : lights_) l->UpdateBlend(dt);
}

// GL transforms a light position by the modelview in force when it is sent, so this must run after
// the view is loaded and before the geometry it lights.
void ZLightManager::ApplyPositions() {
  glMatrixMode(GL_MODELVIEW);
  for (ZLight* l : lights_) l->ApplyPosition();
}

void ZLightManager::DestroyAll() {
  for (ZLight* l : lights_) {
    // Disabling first keeps the GL light from staying on after its object is deleted; it needs the
    // context current.
    l->Enable(false);
    delete l;
  }
  lights_.clear();
}
