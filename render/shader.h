// The GLSL programs the drawing code uses: each class knows its program's
// texture units and uniforms. The shader manager creates, links and owns
// them; the sources are in render/shaders/.
#pragma once

#include <cstdint>

class ZEngine;

class ZOGLShader {
 public:
  explicit ZOGLShader(ZEngine* engine) : engine_(engine) {}
  // Deletes the program object, if any. Virtual: the manager deletes the
  // programs through this class.
  virtual ~ZOGLShader();
  ZOGLShader(const ZOGLShader&) = delete;
  ZOGLShader& operator=(const ZOGLShader&) = delete;

  // Texture hand-over and per-draw uniforms; the program is current when
  // they run. Each binding operation leaves the last unit it used active.
  virtual void BindTextures3(uint32_t colour, uint32_t normal, uint32_t specular) {}
  virtual void BindTextures2(uint32_t colour, uint32_t normal) {}
  virtual void BindTexture(uint32_t id) {}
  virtual void SetUniforms(int index) {}

  uint32_t GetProgram() const { return program_; }
  void SetProgram(uint32_t program) { program_ = program; }
  // Drops the program object without a GL call: its context is gone and
  // took the object with it.
  void Forget() { program_ = 0; }

 protected:
  ZEngine* engine_;
  uint32_t program_ = 0;  // GLSL program object, 0 when none
};

// Normal-mapped lighting, one light per pass: unit 0 colour, unit 1 normal.
class ZOGLNormalMapShader_Single : public ZOGLShader {
 public:
  using ZOGLShader::ZOGLShader;
  void BindTextures2(uint32_t colour, uint32_t normal) override;
  void SetUniforms(int index) override;
};

// The same with a specular map on unit 2.
class ZOGLNormalMapSpecularShader_Single : public ZOGLShader {
 public:
  using ZOGLShader::ZOGLShader;
  void BindTextures3(uint32_t colour, uint32_t normal, uint32_t specular) override;
  void SetUniforms(int index) override;
};

// Interleaves the stereo views of the strip texture for the lenticular
// display.
class ZOGLMix8 : public ZOGLShader {
 public:
  using ZOGLShader::ZOGLShader;
  void BindTexture(uint32_t id) override;
  void SetUniforms(int index) override;
};
