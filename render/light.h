// One OpenGL light of the world (GL_LIGHT0..7): colours, intensity,
// attenuation, spot cone and position as the world script set them, an
// optional flicker, and optional rectangles on the ground plane whose
// settings are blended by how deep inside each one the viewer stands. The
// light manager creates, owns and drives the lights. UI thread only, with
// the GL context current.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/math/vec3.h"
#include "platform/text.h"

class ZEngine;

// One rectangle of a light, with the light's settings when it was added.
struct ZLightRegion {
  int32_t xLower = 0;  // viewer x must be greater
  int32_t yUpper = 0;  // viewer y must be smaller
  int32_t xUpper = 0;  // viewer x must be smaller
  int32_t yLower = 0;  // viewer y must be greater
  ZVec3 ambient, diffuse, specular;
  ZVec3 position;
  float intensity = 1.0f;
  float slowAttenuation = 0.0f;
  float fastAttenuation = 0.0f;
  float spotCutoff = 0.0f;
  float spotExponent = 0.0f;
  float weight = 0.0f;  // this frame's blending weight
  bool inside = false;  // the viewer is inside this frame
};

class ZLight {
 public:
  // Longest name kept, in characters.
  static constexpr size_t kMaxName = 255;

  // `glLight` is GL_LIGHT0 + the light's index. Sets GL's specular to white,
  // the position to the origin, no ambient and a white diffuse light.
  ZLight(ZEngine* engine, ZStringView name, bool worldFixed, bool positional, uint32_t glLight);
  ZLight(const ZLight&) = delete;
  ZLight& operator=(const ZLight&) = delete;

  const ZString& GetName() const { return name_; }
  void SetDisplayName(ZStringView name);
  const ZString& GetDisplayName() const { return displayName_; }

  void Enable(bool on);
  void SetPosition(float x, float y, float z);
  // Components 0..255, clamped.
  void SetAmbient(float r, float g, float b);
  void SetDiffuse(float r, float g, float b);
  void SetSpecular(float r, float g, float b);
  // At least 0.001; GL's constant attenuation is its inverse.
  void SetIntensity(float value);
  // Positional lights only: script value / 10000 (linear) and / 1,000,000
  // (quadratic).
  void SetSlowAttenuation(float value);
  void SetFastAttenuation(float value);
  // Recomputes the slow attenuation from the fast one; nothing is sent.
  void SetFastSlowRatio(float ratio);
  void SetSpot(float cutoff, float dx, float dy, float dz, float exponent);
  // 0..1; 0 is none.
  void SetFlicker(float value);
  void SetMaxIntensity(float v) { maxIntensity_ = v; }
  void SetMinSlowAttenuation(float v) { minSlowAttenuation_ = v; }
  void SetMaxSlowAttenuation(float v) { maxSlowAttenuation_ = v; }
  void SetMinFastAttenuation(float v) { minFastAttenuation_ = v; }
  void SetMaxFastAttenuation(float v) { maxFastAttenuation_ = v; }
  // 0: regions follow the current camera; 1: the world's active actor.
  void SetRegionAttachment(int mode) { regionAttachment_ = mode; }
  void AddRegion(int32_t xLower, int32_t yUpper, int32_t xUpper, int32_t yLower);

  // Per frame: the region blend, then the flicker (the frame time is not
  // used: the flicker runs on the clock's ticks).
  void UpdateBlend(float dt);
  // Per frame in the render, under the view: re-sends the position.
  void ApplyPosition();

  // ---- State, for tests and the drawing code ----
  uint32_t GetGlLight() const { return glLight_; }
  bool IsWorldFixed() const { return worldFixed_; }
  bool IsPositional() const { return positional_; }
  const ZVec3& GetPosition() const { return position_; }
  const ZVec3& GetAmbient() const { return ambient_; }
  const ZVec3& GetDiffuse() const { return diffuse_; }
  const ZVec3& GetSpecular() const { return specular_; }
  float GetIntensity() const { return intensity_; }
  float GetBaseIntensity() const { return baseIntensity_; }
  float GetSlowAttenuation() const { return slowAttenuation_; }
  float GetFastAttenuation() const { return fastAttenuation_; }
  float GetFlicker() const { return flicker_; }
  float GetFastSlowRatio() const { return fastSlowRatio_; }
  int GetRegionAttachment() const { return regionAttachment_; }
  const std::vector<ZLightRegion>& GetRegions() const { return regions_; }
  float GetMaxIntensity() const { return maxIntensity_; }
  float GetMinSlowAttenuation() const { return minSlowAttenuation_; }
  float GetMaxSlowAttenuation() const { return maxSlowAttenuation_; }
  float GetMinFastAttenuation() const { return minFastAttenuation_; }
  float GetMaxFastAttenuation() const { return maxFastAttenuation_; }

 private:
  void SendPosition();
  void SendColour(uint32_t pname, const ZVec3& c);
  void SendConstantAttenuation();
  void BlendRegions();
  void StepFlicker();

  ZEngine* engine_;
  bool worldFixed_;
  bool positional_;
  ZString name_;
  ZString displayName_;
  uint32_t glLight_;
  ZVec3 position_;
  ZVec3 ambient_, diffuse_, specular_;
  float intensity_ = 1.0f;
  float baseIntensity_ = 1.0f;
  float slowAttenuation_ = 0.0f;
  float fastAttenuation_ = 0.0f;
  float spotCutoff_ = 180.0f;
  ZVec3 spotDirection_;
  float spotExponent_ = 0.0f;
  bool spot_ = false;
  float flicker_ = 0.0f;
  uint32_t lastFlickerTick_ = 0;
  float flickerInterval_ = 0.0f;
  std::vector<ZLightRegion> regions_;
  int regionAttachment_ = 0;
  float maxIntensity_ = 2.0f;
  float minSlowAttenuation_ = 0.01f;
  float maxSlowAttenuation_ = 10.0f;
  float minFastAttenuation_ = 0.01f;
  float maxFastAttenuation_ = 0.0f;
  float fastSlowRatio_ = 0.0f;
};
