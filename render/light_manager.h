// The world's OpenGL lights.
#pragma once

class ZEngine;

class ZLightManager {
 public:
  explicit ZLightManager(ZEngine* engine);
  ~ZLightManager();
  ZLightManager(const ZLightManager&) = delete;
  ZLightManager& operator=(const ZLightManager&) = delete;

  // The GL light model of a new context: black global ambient, specular
  // added after texturing.
  void SetupLightModel();
  // Flicker and blending, once per frame (frame time 0 while paused).
  void Update(float dt);
  // Positions of the lights under the current modelview.
  void ApplyPositions();
  // Deletes every light (world reset).
  void DestroyAll();
  // The number of lights; normal-mapped drawing runs one pass per light.
  int GetLightCount() const;

 private:
  ZEngine* engine_;
};
