// The GLSL programs (normal maps, the stereo composite) and GLEW start-up.
#pragma once

#include "platform/text.h"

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

  // Makes the named program current for light `index` ("fixedfunction":
  // none); returns the index of the program now current, 0 for fixed
  // function. An unknown name falls back to fixed function.
  int UseShader(ZStringView name, int index);
  // Whether a program of exactly that name was loaded.
  bool HasShader(ZStringView name) const;
  // Hand textures to the current program.
  void BindTexture(int colour);
  void BindTextures2(int colour, int normal);
  void BindTextures3(int colour, int normal, int specular);

 private:
  ZEngine* engine_;
  bool initialised_ = false;
};
