// The GL state that the scene's draw loops set again and again, batch after
// batch: face culling, the fixed-function material, the program and the
// texture units (active unit, texturing, bound texture and environment of
// units 0 to 2), with blending, alpha test, depth function and the tangent
// array. A state is set only when it differs from what the cache last set.
// A cache starts knowing nothing, so the first request of each state is
// always made: one cache serves one draw sequence during which nothing else
// changes these states. UI thread only.
#pragma once

#include <cstdint>

#include "platform/text.h"

class ZShaderManager;

class ZGlStateCache {
 public:
  // `programs`: the shader manager when shaders are available, else null
  // (the program requests then do nothing). A cache that is not `enabled`
  // passes every request on: the reference its pictures are checked
  // against.
  explicit ZGlStateCache(ZShaderManager* programs, bool enabled = true);

  // Forgets everything: the next request of each state is made.
  void Forget();

  void CullFace(bool on);
  // glMaterialf (shininess) and glMaterialfv (specular) on both faces.
  void Material(float shininess, const float specular[4]);
  // The named program with its light index, through the shader manager.
  void UseProgram(ZStringView name, int index);
  // The current program's texture hand-over: units 0 and 1 (or 0 to 2),
  // ending with the last of them active, as the programs leave it.
  void ProgramTextures2(uint32_t colour, uint32_t normal);
  void ProgramTextures3(uint32_t colour, uint32_t normal, uint32_t specular);

  // Texture unit state; the unit-less calls act on the active unit.
  void ActiveUnit(int unit);
  void Texturing(bool on);
  void BindTexture(uint32_t id);
  void ModulateTexture();  // GL_TEXTURE_ENV_MODE GL_MODULATE

  void Blend(bool on);
  void BlendFunc(uint32_t source, uint32_t destination);
  void AlphaTest(bool on);
  void AlphaGreater(float reference);  // glAlphaFunc (GL_GREATER, reference)
  void DepthFunc(uint32_t function);
  void TangentArray(bool on);  // vertex attribute array 1

  int ActiveUnitIndex() const { return active_; }

 private:
  static constexpr int kUnits = 3;
  enum : int8_t { kUnknown = -1, kOff = 0, kOn = 1 };
  struct Unit {
    int8_t texturing = kUnknown;
    int64_t texture = -1;  // -1: unknown
    int8_t modulate = kUnknown;
  };
  // Whether unit `u` is one the cache keeps (and is active).
  Unit* Current();
  bool Skip(int8_t& state, bool on);
  // Sampler uniforms are set by a program's first hand-over in a sequence:
  // a later hand-over of the same textures to the same program is skipped.
  bool SamplersSet(int program) const;

  ZShaderManager* programs_;
  bool enabled_;
  int8_t cull_ = kUnknown;
  bool materialKnown_ = false;
  float shininess_ = 0.0f;
  float specular_[4] = {};
  bool programKnown_ = false;
  int program_ = -1;  // the manager's program index, 0 fixed function
  int programIndex_ = 0;
  uint32_t samplerPrograms_ = 0;  // bit per program index (the first 32)
  int active_ = -1;  // -1: unknown
  Unit units_[kUnits];
  int8_t blend_ = kUnknown;
  int64_t blendFunc_ = -1;
  int8_t alphaTest_ = kUnknown;
  bool alphaKnown_ = false;
  float alphaReference_ = 0.0f;
  int64_t depthFunc_ = -1;
  int8_t tangents_ = kUnknown;
};
