/*
 * Each setter compares its request with the value it last sent and calls GL only on a change, or
 * on every request when caching is off. Texture-unit state is kept per unit and applies to the
 * active unit. When that unit is unknown or outside 0 to 2, the unit calls go straight to GL
 * without being recorded. The program hand-overs record the textures the shader manager bound, so
 * a later bind of the same texture on those units is skipped.
 */
#include "render/gl_state_cache.h"

#include <GL/glew.h>

#include "render/shader_manager.h"

namespace {

// The manager's index of a program name; an unknown name is fixed function,
// as the manager itself takes it.
int ProgramNumber(const ZShaderManager& programs, ZStringView name) {
  const std::vector<ZString>& names = programs.GetNames();
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int>(i);
  return 0;
}

}  // namespace

ZGlStateCache::ZGlStateCache(ZShaderManager* programs, bool enabled) : programs_(programs), enabled_(enabled) {}

// Rebuilds the object from its constructor, keeping only the shader manager and the enabled flag.
void ZGlStateCache::Forget() { *this = ZGlStateCache(programs_, enabled_); }

// True only when caching is on and the state already matches. Otherwise the wanted value is stored
// and the caller issues the GL call.
bool ZGlStateCache::Skip(int8_t& state, bool on) {
  const int8_t wanted = on ? kOn : kOff;
  if (enabled_ && state == wanted) return true;
  state = wanted;
  return false;
}

ZGlStateCache::Unit* ZGlStateCache::Current() {
  return active_ >= 0 && active_ < kUnits ? &units_[active_] : nullptr;
}

void ZGlStateCache::CullFace(bool on) {
  if (Skip(cull_, on)) return;
  if (on)
    glEnable(GL_CULL_FACE);
  else
    glDisable(GL_CULL_FACE);
}

void ZGlStateCache::Material(float shininess, const float specular[4]) {
  if (enabled_ && materialKnown_ && shininess_ == shininess && specular_[0] == specular[0] &&
      specular_[1] == specular[1] && specular_[2] == specular[2] && specular_[3] == specular[3])
    return;
  materialKnown_ = true;
  shininess_ = shininess;
  for (int i = 0; i < 4; ++i) specular_[i] = specular[i];
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
}

void ZGlStateCache::UseProgram(ZStringView name, int index) {
  if (!programs_) return;
  const int number = ProgramNumber(*programs_, name);
  // Fixed function takes no light index.
  const int lightIndex = number == 0 ? 0 : index;
  if (enabled_ && programKnown_ && program_ == number && programIndex_ == lightIndex) return;
  programs_->UseShader(name, index);
  programKnown_ = true;
  // The stored program is the manager's current one after the call, not the looked-up number.
  program_ = programs_->GetCurrent();
  programIndex_ = program_ == 0 ? 0 : index;
}

bool ZGlStateCache::SamplersSet(int program) const {
  // Only programs 1 to 31 have a bit, so program 0 and any program from 32 up always redo the
  // hand-over.
  return program > 0 && program < 32 && (samplerPrograms_ >> program & 1u) != 0;
}

void ZGlStateCache::ProgramTextures2(uint32_t colour, uint32_t normal) {
  if (!programs_) return;
  const int program = programs_->GetCurrent();
  // The skip still makes unit 1 active, so callers find the same active unit as after a real
  // hand-over.
  if (enabled_ && SamplersSet(program) && units_[0].texture == colour && units_[1].texture == normal) {
    ActiveUnit(1);
    return;
  }
  programs_->BindTextures2(colour, normal);
  if (program == 0) return;  // nothing was handed over
  units_[0].texture = colour;
  units_[1].texture = normal;
  active_ = 1;
  if (program < 32) samplerPrograms_ |= 1u << program;
}

void ZGlStateCache::ProgramTextures3(uint32_t colour, uint32_t normal, uint32_t specular) {
  if (!programs_) return;
  const int program = programs_->GetCurrent();
  if (enabled_ && SamplersSet(program) && units_[0].texture == colour && units_[1].texture == normal &&
      units_[2].texture == specular) {
    ActiveUnit(2);
    return;
  }
  programs_->BindTextures3(colour, normal, specular);
  if (program == 0) return;
  units_[0].texture = colour;
  units_[1].texture = normal;
  units_[2].texture = specular;
  active_ = 2;
  if (program < 32) samplerPrograms_ |= 1u << program;
}

void ZGlStateCache::ActiveUnit(int unit) {
  if (enabled_ && active_ == unit) return;
  active_ = unit;
  glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
}

void ZGlStateCache::Texturing(bool on) {
  Unit* u = Current();
  if (u && Skip(u->texturing, on)) return;
  if (on)
    glEnable(GL_TEXTURE_2D);
  else
    glDisable(GL_TEXTURE_2D);
}

void ZGlStateCache::BindTexture(uint32_t id) {
  Unit* u = Current();
  if (u) {
    if (enabled_ && u->texture == id) return;
    u->texture = id;
  }
  glBindTexture(GL_TEXTURE_2D, id);
}

void ZGlStateCache::ModulateTexture() {
  Unit* u = Current();
  if (u && Skip(u->modulate, true)) return;
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

void ZGlStateCache::Blend(bool on) {
  if (Skip(blend_, on)) return;
  if (on)
    glEnable(GL_BLEND);
  else
    glDisable(GL_BLEND);
}

void ZGlStateCache::BlendFunc(uint32_t source, uint32_t destination) {
  // Both factors go into one 64-bit key, source in the high half, so a single compare covers the
  // pair.
  const int64_t key = static_cast<int64_t>(source) << 32 | destination;
  if (enabled_ && blendFunc_ == key) return;
  blendFunc_ = key;
  glBlendFunc(source, destination);
}

void ZGlStateCache::AlphaTest(bool on) {
  if (Skip(alphaTest_, on)) return;
  if (on)
    glEnable(GL_ALPHA_TEST);
  else
    glDisable(GL_ALPHA_TEST);
}

void ZGlStateCache::AlphaGreater(float reference) {
  // The known flag is needed because any float, 0 included, is a valid reference.
  if (enabled_ && alphaKnown_ && alphaReference_ == reference) return;
  alphaKnown_ = true;
  alphaReference_ = reference;
  glAlphaFunc(GL_GREATER, reference);
}

void ZGlStateCache::DepthFunc(uint32_t function) {
  // The -1 start can never equal a 32-bit unsigned function widened to 64 bits, so the first call
  // always reaches GL.
  if (enabled_ && depthFunc_ == function) return;
  depthFunc_ = function;
  glDepthFunc(function);
}

void ZGlStateCache::TangentArray(bool on) {
  if (Skip(tangents_, on)) return;
  if (on)
    glEnableVertexAttribArrayARB(1);
  else
    glDisableVertexAttribArrayARB(1);
}
