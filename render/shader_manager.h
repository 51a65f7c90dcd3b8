// The GLSL programs (normal maps, the stereo composite) and GLEW start-up.
#pragma once

class ZEngine;

class ZShaderManager {
 public:
  explicit ZShaderManager(ZEngine* engine);
  ~ZShaderManager();
  ZShaderManager(const ZShaderManager&) = delete;
  ZShaderManager& operator=(const ZShaderManager&) = delete;

  // Once, at load stage 0; a second call does nothing.
  void Init();
  bool IsInitialised() const { return initialised_; }

 private:
  ZEngine* engine_;
  bool initialised_ = false;
};
