// The world's lights, at most eight, mapped one to one onto GL_LIGHT0..7 in
// creation order. The world script creates and tunes them by name; the world
// updates them every frame and re-sends their positions under the view; the
// normal-map drawing runs one pass per light. UI thread only, with the GL
// context current.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/text.h"

class ZEngine;
class ZLight;

class ZLightManager {
 public:
  static constexpr int kMaxLights = 8;

  explicit ZLightManager(ZEngine* engine);
  ~ZLightManager();
  ZLightManager(const ZLightManager&) = delete;
  ZLightManager& operator=(const ZLightManager&) = delete;

  // The GL light model of a new context: black global ambient, specular
  // added after texturing.
  void SetupLightModel();
  // Components 0..255, clamped; replaces the light model's ambient.
  void SetGlobalAmbient(float r, float g, float b);

  // A new enabled light on the next GL light. `kind` (0 point,
  // 1 directional) is not used further. False, after a message, past eight.
  bool CreateLight(ZStringView name, int kind, bool positional, bool worldFixed);
  // Index of the first light with exactly that name; -1 after a message.
  int FindLight(ZStringView name);

  // Each forwards to the light's operation; false (after FindLight's
  // message) for a name no light has.
  bool SetLightDisplayName(ZStringView name, ZStringView displayName);
  bool SetLightPosition(ZStringView name, float x, float y, float z);
  bool SetLightAmbient(ZStringView name, float r, float g, float b);
  bool SetLightDiffuse(ZStringView name, float r, float g, float b);
  bool SetLightSpecular(ZStringView name, float r, float g, float b);
  bool SetLightFlicker(ZStringView name, float amount);
  bool SetLightIntensity(ZStringView name, float value);
  bool SetLightSlowAttenuation(ZStringView name, float value);
  bool SetLightFastAttenuation(ZStringView name, float value);
  bool SetLightMaxIntensity(ZStringView name, float value);
  bool SetLightMinSlowAttenuation(ZStringView name, float value);
  bool SetLightMaxSlowAttenuation(ZStringView name, float value);
  bool SetLightMinFastAttenuation(ZStringView name, float value);
  bool SetLightMaxFastAttenuation(ZStringView name, float value);
  bool SetLightFastSlowRatio(ZStringView name, float ratio);
  bool SetLightSpotParameters(ZStringView name, float cutoff, float dx, float dy, float dz, float exponent);
  // Adds the rectangle and gives the light the manager's region attachment.
  bool AddLightRegion(ZStringView name, int32_t xLower, int32_t yUpper, int32_t xUpper, int32_t yLower);

  // 0: regions follow the current camera; 1: the active actor. Given to
  // every light now and to every light that later gets a region.
  void SetRegionAttachment(int mode);
  int GetRegionAttachment() const { return regionAttachment_; }

  // Flicker and blending, once per frame (frame time 0 while paused).
  void Update(float dt);
  // Positions of the lights under the current modelview.
  void ApplyPositions();
  // Disables and deletes every light (world reset, destructor).
  void DestroyAll();

  int GetLightCount() const { return static_cast<int>(lights_.size()); }
  // The light of an index, or null.
  ZLight* GetLight(int index) const;

 private:
  ZLight* Find(ZStringView name);

  ZEngine* engine_;
  std::vector<ZLight*> lights_;  // entry i drives GL_LIGHT0 + i
  int regionAttachment_ = 0;
};
