#include "render/light.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "actor/actor.h"
#include "core/engine.h"
#include "core/world.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "render/camera.h"

namespace {

constexpr float kMinIntensity = 0.001f;
// Shortest time between two flicker steps, in seconds; a random extra of up
// to kFlickerSpread follows each step.
constexpr float kFlickerStep = 0.1f;
constexpr float kFlickerSpread = 0.05f;

float ClampColour(float c) { return std::clamp(c, 0.0f, 255.0f) / 255.0f; }

// Toward zero, saturating: a viewer far outside the 32-bit range (or not a
// number) must not be an undefined conversion.
int64_t TruncateToInt(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

}  // namespace

ZLight::ZLight(ZEngine* engine, ZStringView name, bool worldFixed, bool positional, uint32_t glLight)
    : engine_(engine),
      worldFixed_(worldFixed),
      positional_(positional),
      name_(name.substr(0, kMaxName)),
      glLight_(glLight) {
  lastFlickerTick_ = plat::GetClock().Ticks();
  const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  glLightfv(glLight_, GL_SPECULAR, white);
  specular_ = ZVec3(1.0f, 1.0f, 1.0f);
  // A GL light keeps its state when the world that used it is reset: a
  // reloaded world must not inherit the last one's attenuation or spot cone.
  glLightf(glLight_, GL_CONSTANT_ATTENUATION, 1.0f);
  glLightf(glLight_, GL_LINEAR_ATTENUATION, 0.0f);
  glLightf(glLight_, GL_QUADRATIC_ATTENUATION, 0.0f);
  glLightf(glLight_, GL_SPOT_CUTOFF, 180.0f);
  glLightf(glLight_, GL_SPOT_EXPONENT, 0.0f);
  const GLfloat down[3] = {0.0f, 0.0f, -1.0f};
  glLightfv(glLight_, GL_SPOT_DIRECTION, down);
  SetPosition(0.0f, 0.0f, 0.0f);
  SetAmbient(0.0f, 0.0f, 0.0f);
  SetDiffuse(255.0f, 255.0f, 255.0f);
}

void ZLight::SetDisplayName(ZStringView name) { displayName_ = ZString(name.substr(0, kMaxName)); }

void ZLight::Enable(bool on) {
  if (on) glEnable(glLight_);
  else glDisable(glLight_);
}

void ZLight::SetPosition(float x, float y, float z) {
  position_ = ZVec3(x, y, z);
  SendPosition();
}

// A world-fixed light is placed in world coordinates; any other light in
// the camera's y-up eye space, so it keeps its place relative to the camera.
// A directional light shines along its vector.
void ZLight::SendPosition() {
  const ZVec3& p = position_;
  GLfloat v[4];
  if (worldFixed_) {
    v[0] = p.x;
    v[1] = p.y;
    v[2] = p.z;
  } else {
    v[0] = p.x;
    v[1] = p.z;
    v[2] = -p.y;
  }
  if (positional_) {
    v[3] = 1.0f;
  } else {
    v[0] = -v[0];
    v[1] = -v[1];
    v[2] = -v[2];
    v[3] = 0.0f;
  }
  glLightfv(glLight_, GL_POSITION, v);
}

void ZLight::SendColour(uint32_t pname, const ZVec3& c) {
  const GLfloat v[4] = {c.x, c.y, c.z, 1.0f};
  glLightfv(glLight_, pname, v);
}

// A light given no intensity (a viewer in none of its regions) is dark
// either way; 1000 keeps infinities out of the lighting arithmetic.
void ZLight::SendConstantAttenuation() {
  glLightf(glLight_, GL_CONSTANT_ATTENUATION, 1.0f / std::max(intensity_, kMinIntensity));
}

void ZLight::SetAmbient(float r, float g, float b) {
  ambient_ = ZVec3(ClampColour(r), ClampColour(g), ClampColour(b));
  SendColour(GL_AMBIENT, ambient_);
}

void ZLight::SetDiffuse(float r, float g, float b) {
  diffuse_ = ZVec3(ClampColour(r), ClampColour(g), ClampColour(b));
  SendColour(GL_DIFFUSE, diffuse_);
}

void ZLight::SetSpecular(float r, float g, float b) {
  specular_ = ZVec3(ClampColour(r), ClampColour(g), ClampColour(b));
  SendColour(GL_SPECULAR, specular_);
}

void ZLight::SetIntensity(float value) {
  if (value < kMinIntensity) value = kMinIntensity;
  intensity_ = value;
  baseIntensity_ = value;
  glLightf(glLight_, GL_CONSTANT_ATTENUATION, 1.0f / value);
}

void ZLight::SetSlowAttenuation(float value) {
  if (!positional_) return;
  slowAttenuation_ = value / engine_->linearAttenuationDivisor;
  glLightf(glLight_, GL_LINEAR_ATTENUATION, slowAttenuation_);
}

void ZLight::SetFastAttenuation(float value) {
  if (!positional_) return;
  fastAttenuation_ = value / engine_->quadraticAttenuationDivisor;
  glLightf(glLight_, GL_QUADRATIC_ATTENUATION, fastAttenuation_);
}

void ZLight::SetFastSlowRatio(float ratio) {
  if (ratio <= 0.0f) ratio = 0.1f;
  fastSlowRatio_ = ratio;
  // What SetSlowAttenuation would store for the fast script value / ratio.
  if (positional_)
    slowAttenuation_ = fastAttenuation_ * engine_->quadraticAttenuationDivisor / ratio / engine_->linearAttenuationDivisor;
}

// The direction is sent once, under the modelview of the moment, turned
// from z-up to y-up like a camera light's position.
void ZLight::SetSpot(float cutoff, float dx, float dy, float dz, float exponent) {
  spotCutoff_ = cutoff;
  spotDirection_ = ZVec3(dx, dy, dz);
  spotExponent_ = exponent;
  glLightf(glLight_, GL_SPOT_CUTOFF, cutoff);
  const GLfloat d[3] = {dx, dz, -dy};
  glLightfv(glLight_, GL_SPOT_DIRECTION, d);
  glLightf(glLight_, GL_SPOT_EXPONENT, exponent);
  spot_ = true;
}

void ZLight::SetFlicker(float value) {
  const float was = flicker_;
  flicker_ = std::clamp(value, 0.0f, 1.0f);
  // A flicker switched on starts counting from now.
  if (was <= 0.0f && flicker_ > 0.0f) lastFlickerTick_ = plat::GetClock().Ticks();
}

void ZLight::AddRegion(int32_t xLower, int32_t yUpper, int32_t xUpper, int32_t yLower) {
  ZLightRegion r;
  r.xLower = xLower;
  r.yUpper = yUpper;
  r.xUpper = xUpper;
  r.yLower = yLower;
  r.ambient = ambient_;
  r.diffuse = diffuse_;
  r.specular = specular_;
  r.position = position_;
  r.intensity = intensity_;
  r.slowAttenuation = slowAttenuation_;
  r.fastAttenuation = fastAttenuation_;
  r.spotCutoff = spotCutoff_;
  r.spotExponent = spotExponent_;
  regions_.push_back(r);
}

void ZLight::UpdateBlend(float) {
  if (!regions_.empty()) {
    BlendRegions();
  } else if (flicker_ > 0.0f) {
    // Regions carry no flicker: a light with regions takes its intensity
    // from them alone.
    StepFlicker();
  }
}

void ZLight::BlendRegions() {
  // 1. The viewer: the active actor when the regions follow it, else the
  // current camera's eye.
  ZVec3 viewer = engine_->eyePosition;
  const ZWorld* world = engine_->world;
  if (regionAttachment_ == 1 && world && world->activeActor) {
    viewer = world->activeActor->position;
  } else if (world && world->currentCamera) {
    viewer = world->currentCamera->GetPosition();
  }
  const int64_t px = TruncateToInt(viewer.x);
  const int64_t py = TruncateToInt(viewer.y);

  // 2. Weights: the distance to the nearest edge of each region the viewer
  // is strictly inside.
  float total = 0.0f;
  for (ZLightRegion& r : regions_) {
    r.inside = r.xLower < px && px < r.xUpper && r.yLower < py && py < r.yUpper;
    r.weight = 0.0f;
    if (!r.inside) continue;
    const int64_t depth = std::min(std::min(px - r.xLower, r.xUpper - px), std::min(py - r.yLower, r.yUpper - py));
    r.weight = static_cast<float>(depth);
    total += r.weight;
  }

  // 3. The blend.
  ZVec3 position, ambient, diffuse, specular;
  float intensity = 0.0f, slow = 0.0f, fast = 0.0f, cutoff = 0.0f, exponent = 0.0f;
  for (ZLightRegion& r : regions_) {
    if (!r.inside) continue;
    const float w = r.weight / total;
    if (r.intensity < kMinIntensity) r.intensity = kMinIntensity;
    position = position.Add(r.position.Scale(w));
    ambient = ambient.Add(r.ambient.Scale(w));
    diffuse = diffuse.Add(r.diffuse.Scale(w));
    specular = specular.Add(r.specular.Scale(w));
    intensity += r.intensity * w;
    slow += r.slowAttenuation * w;
    fast += r.fastAttenuation * w;
    if (spot_) {
      cutoff += r.spotCutoff * w;
      exponent += r.spotExponent * w;
    }
  }
  position_ = position;
  ambient_ = ambient;
  diffuse_ = diffuse;
  specular_ = specular;
  intensity_ = intensity;
  slowAttenuation_ = slow;
  fastAttenuation_ = fast;
  spotCutoff_ = cutoff;
  spotExponent_ = exponent;

  // 4. To GL; the position follows with the next ApplyPosition.
  SendColour(GL_AMBIENT, ambient_);
  SendColour(GL_DIFFUSE, diffuse_);
  SendColour(GL_SPECULAR, specular_);
  SendConstantAttenuation();
  glLightf(glLight_, GL_LINEAR_ATTENUATION, slowAttenuation_);
  glLightf(glLight_, GL_QUADRATIC_ATTENUATION, fastAttenuation_);
  if (spot_) {
    glLightf(glLight_, GL_SPOT_CUTOFF, spotCutoff_);
    glLightf(glLight_, GL_SPOT_EXPONENT, spotExponent_);
  }
}

// A step dims the light to between 1 - 2 x flicker and 1 - flicker of its
// base intensity; steps come 0.1 to 0.15 s apart on the clock, paused or
// not.
void ZLight::StepFlicker() {
  const uint32_t now = plat::GetClock().Ticks();
  const float elapsed = static_cast<float>(now - lastFlickerTick_) / 1000.0f;
  if (!(elapsed > flickerInterval_ + kFlickerStep)) return;
  plat::Random& random = plat::UiRandom();
  const float r1 = static_cast<float>(random.Next()) / static_cast<float>(plat::Random::kMax);
  intensity_ = std::max(baseIntensity_ * (1.0f + flicker_ * (r1 - 2.0f)), kMinIntensity);
  SendConstantAttenuation();
  const float r2 = static_cast<float>(random.Next()) / static_cast<float>(plat::Random::kMax);
  flickerInterval_ = r2 * kFlickerSpread;
  lastFlickerTick_ = now;
}

void ZLight::ApplyPosition() {
  glPushMatrix();
  if (worldFixed_) {
    const ZVec3& p = position_;
    const GLfloat v[4] = {positional_ ? p.x : -p.x, positional_ ? p.y : -p.y, positional_ ? p.z : -p.z,
                          positional_ ? 1.0f : 0.0f};
    glLightfv(glLight_, GL_POSITION, v);
  } else if (engine_->stereo && engine_->world && engine_->world->currentCamera) {
    // Each stereo view has its own eye: a camera light goes with the camera.
    const ZVec3& eye = engine_->world->currentCamera->GetPosition();
    const GLfloat v[4] = {eye.x + position_.x, eye.y + position_.y, eye.z + position_.z, 1.0f};
    glLightfv(glLight_, GL_POSITION, v);
  }
  glPopMatrix();
}
