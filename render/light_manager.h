// The world's OpenGL lights.
#pragma once

class ZEngine;

class ZLightManager {
 public:
  explicit ZLightManager(ZEngine* engine);
  // Virtual where the world calls it, so tests can watch the calls.
  virtual ~ZLightManager();
  ZLightManager(const ZLightManager&) = delete;
  ZLightManager& operator=(const ZLightManager&) = delete;

  // The GL light model of a new context: black global ambient, specular
  // added after texturing.
  void SetupLightModel();
  // Flicker and blending, once per frame (frame time 0 while paused).
  virtual void Update(float dt);
  // Positions of the lights under the current modelview.
  virtual void ApplyPositions();
  // Deletes every light (world reset).
  virtual void DestroyAll();

 private:
  ZEngine* engine_;
};
