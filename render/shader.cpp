#include "render/shader.h"

#include <GL/glew.h>

#include "core/engine.h"

namespace {

// Locations are looked up at every call: programs are few and the drawing
// code sets only a handful of uniforms per pass.
void SetInt(uint32_t program, const char* name, int value) {
  const GLint location = glGetUniformLocationARB(program, name);
  if (location >= 0) glUniform1iARB(location, value);
}

void SetFloat(uint32_t program, const char* name, float value) {
  const GLint location = glGetUniformLocationARB(program, name);
  if (location >= 0) glUniform1fARB(location, value);
}

void BindUnit(uint32_t program, GLenum unit, uint32_t texture, const char* sampler, int unitIndex) {
  glActiveTexture(unit);
  glBindTexture(GL_TEXTURE_2D, texture);
  SetInt(program, sampler, unitIndex);
}

// The light being drawn, and GL's fog mode while fog is on; while it is off
// the program keeps the fog type it last had.
void SetLightAndFog(uint32_t program, int index) {
  SetInt(program, "index", index);
  if (!glIsEnabled(GL_FOG)) return;
  GLint mode = 0;
  glGetIntegerv(GL_FOG_MODE, &mode);
  int fogType = 0;
  if (mode == GL_LINEAR) fogType = 1;
  else if (mode == GL_EXP) fogType = 2;
  else if (mode == GL_EXP2) fogType = 3;
  SetInt(program, "fogType", fogType);
}

}  // namespace

ZOGLShader::~ZOGLShader() {
  if (program_ != 0) glDeleteObjectARB(program_);
}

void ZOGLNormalMapShader_Single::BindTextures2(uint32_t colour, uint32_t normal) {
  BindUnit(program_, GL_TEXTURE0, colour, "colorMap", 0);
  BindUnit(program_, GL_TEXTURE1, normal, "normalMap", 1);
}

void ZOGLNormalMapShader_Single::SetUniforms(int index) { SetLightAndFog(program_, index); }

void ZOGLNormalMapSpecularShader_Single::BindTextures3(uint32_t colour, uint32_t normal, uint32_t specular) {
  BindUnit(program_, GL_TEXTURE0, colour, "colorMap", 0);
  BindUnit(program_, GL_TEXTURE1, normal, "normalMap", 1);
  BindUnit(program_, GL_TEXTURE2, specular, "specularMap", 2);
}

void ZOGLNormalMapSpecularShader_Single::SetUniforms(int index) { SetLightAndFog(program_, index); }

void ZOGLMix8::BindTexture(uint32_t id) { BindUnit(program_, GL_TEXTURE0, id, "Sampler", 0); }

void ZOGLMix8::SetUniforms(int) {
  SetFloat(program_, "numCameras", static_cast<float>(engine_->viewCount));
  SetFloat(program_, "width", static_cast<float>(engine_->screenWidth));
  SetFloat(program_, "height", static_cast<float>(engine_->screenHeight));
}
