/*
 * Four particle kinds built on ZParticleSystem: fire, a configurable general kind, smoke and a
 * tornado. Each kind's template constructor copies a configured template and then starts an
 * instance through BeginInstance. InitParticle sets a new particle's position, velocity, life,
 * size and colour, with per-second rates. UpdateColour then either adds the colour rates times the
 * step or blends three configured colours. BlendFunction picks the GL blend factors, and QuadOf,
 * where a kind defines it, gives the drawn quad.
 */
#include "media/particle_kinds.h"

#include <GL/glew.h>

#include <cmath>

#include "core/engine.h"
#include "foundation/math/frustum.h"
#include "foundation/math/matrix4.h"

namespace {

void SetColour(float out[4], float r, float g, float b, float a) {
  out[0] = r;
  out[1] = g;
  out[2] = b;
  out[3] = a;
}

void SetColour(float out[4], const ZColor4& c) { SetColour(out, c.r, c.g, c.b, c.a); }

// The change is linear: after a full life each channel has moved by its rate times that life, so a
// rate of -1/life takes a channel from 1 to 0.
void AddColourRate(ZParticle& p, float dt) {
  for (int k = 0; k < 4; ++k) p.colour[k] += p.colourRate[k] * dt;
}

// A new particle's place in the emitter box; the fire and smoke stay at the
// emitter's height.
ZVec3 BoxPosition(const ZParticleSystem& s, bool useZ) {
  // The offset is half the volume times a signed draw, so the volume is the box's full width when
  // the draws span -1 to 1.
  const float x = s.emitterPosition.x + ZParticleSystem::RandomSigned() * s.volumeX * 0.5f;
  const float y = s.emitterPosition.y + ZParticleSystem::RandomSigned() * s.volumeY * 0.5f;
  const float z = useZ ? s.emitterPosition.z + ZParticleSystem::RandomSigned() * s.volumeZ * 0.5f : s.emitterPosition.z;
  return {x, y, z};
}

ZVec3 SpreadVelocity(const ZParticleSystem& s) {
  const float x = s.particleVelocity.x + ZParticleSystem::RandomSigned() * s.velocityVariance.x;
  const float y = s.particleVelocity.y + ZParticleSystem::RandomSigned() * s.velocityVariance.y;
  const float z = s.particleVelocity.z + ZParticleSystem::RandomSigned() * s.velocityVariance.z;
  return {x, y, z};
}

}  // namespace

// ---- Fire ----

ZFire::ZFire(ZStringView name, ZEngine* owner) : ZParticleSystem(name, owner) {
  // A fire particle lives 1.3 seconds plus lifeVariance times a unit draw.
  particleLife = 1.3f;
  lifeVariance = 0.5f;
}

ZFire::ZFire(const ZFire& tmpl, ZStringView name, const ZVec3& position, float lifetimeSeconds, float delay,
             ZActor* actor, ZStringView link)
    : ZFire(tmpl) {
  BeginInstance(tmpl, name, position, lifetimeSeconds, delay, actor, link);
}

int ZFire::LoadTexture(ZStringView path) {
  // The texture is requested only when AcceptTexturePath reports true; the return value is 0 on
  // every path.
  if (AcceptTexturePath(path, texturePath, textureId)) textureId = RequestTexture(texturePath);
  return 0;
}

void ZFire::SetColours(const ZColor4& start, const ZColor4& middle, const ZColor4& end, float percentage) {
  startColour = start;
  middleColour = middle;
  endColour = end;
  // A percentage of 40 is stored as 0.4. Clearing builtInColours moves InitParticle and
  // UpdateColour to their blending branches.
  colourPercentage = percentage / 100.0f;
  builtInColours = false;
}

void ZFire::InitParticle(int32_t index) {
  ZParticle& p = Particle(index);
  p.position = BoxPosition(*this, false);
  p.velocity = SpreadVelocity(*this);
  p.acceleration = particleAcceleration;
  p.life = p.remainingLife = particleLife + RandomUnit() * lifeVariance;
  p.width = startWidth;
  p.height = startHeight;
  // A size rate of minus the size over the life shrinks the flame to zero by the end: width 2 and
  // life 1.6 give -1.25 per second.
  p.widthRate = -p.width / p.life;
  p.heightRate = -p.height / p.life;
  if (builtInColours) {
    // Green starts between 0.5 and 1 for a draw in 0 to 1 and, like alpha, falls to zero over the
    // life: g = 0.8 and life 2 give a green rate of -0.4 per second.
    const float g = 0.5f + 0.5f * RandomUnit();
    SetColour(p.colour, 1.0f, g, 0.0f, 1.0f);
    SetColour(p.colourRate, 0.0f, -g / p.life, 0.0f, -1.0f / p.life);
  } else {
    // Only the start colour is set here; UpdateColour blends the rest, so colourRate goes unused
    // on this path.
    SetColour(p.colour, startColour);
  }
}

void ZFire::UpdateColour(ZParticle& p, float dt) {
  if (builtInColours) {
    AddColourRate(p, dt);
  } else {
    BlendColours(p, startColour, middleColour, endColour, colourPercentage);
  }
}

// The square root lifts fractions: 0.25 becomes 0.5.
float ZFire::ColourFactor(float q) const { return std::sqrt(q); }

void ZFire::BlendFunction(uint32_t& source, uint32_t& destination) const {
  // This is additive blending: the source weighted by its alpha is added to what lies behind, so
  // overlapping flames brighten.
  source = GL_SRC_ALPHA;
  destination = GL_ONE;
}

void ZFire::QuadOf(ZParticle& p, ZVec3& centre, float& w, float& h) {
  // Narrow, tall flames.
  centre = p.position;
  w = p.width / 1.5f;
  h = p.height * 1.5f;
}

// ---- The general kind ----

ZGenericParticleSystem::ZGenericParticleSystem(ZStringView name, ZEngine* owner) : ZParticleSystem(name, owner) {}

ZGenericParticleSystem::ZGenericParticleSystem(const ZGenericParticleSystem& tmpl, ZStringView name,
                                               const ZVec3& position, float lifetimeSeconds, float delay,
                                               ZActor* actor, ZStringView link)
    : ZGenericParticleSystem(tmpl) {
  BeginInstance(tmpl, name, position, lifetimeSeconds, delay, actor, link);
}

int ZGenericParticleSystem::LoadTexture(ZStringView path) {
  if (AcceptTexturePath(path, texturePath, textureId)) textureId = RequestTexture(texturePath);
  return 0;
}

void ZGenericParticleSystem::SetColours(const ZColor4& start, const ZColor4& middle, const ZColor4& end,
                                        float percentage) {
  startColour = start;
  middleColour = middle;
  endColour = end;
  colourPercentage = percentage / 100.0f;
}

void ZGenericParticleSystem::InitParticle(int32_t index) {
  ZParticle& p = Particle(index);
  p.position = BoxPosition(*this, true);
  // Three signed draws times m give a direction that is normalised, so the speed is |m| whichever
  // way the particle points. Draws that are all near zero are left unnormalised and give a slower
  // particle.
  if (radial) {
    // Only the x components give the speed.
    const float m = particleVelocity.x + RandomSigned() * velocityVariance.x;
    const float dx = RandomSigned() * m;
    const float dy = RandomSigned() * m;
    const float dz = RandomSigned() * m;
    ZVec3 direction(dx, dy, dz);
    direction.Normalize();
    p.velocity = direction * m;
  } else {
    p.velocity = SpreadVelocity(*this);
  }
  p.acceleration = particleAcceleration;
  p.life = p.remainingLife = particleLife + RandomUnit() * lifeVariance;
  // One draw picks the side of 1 the scale falls on, the next how far.
  float e = 1.0f;
  // With lowerScale 0.5 and a draw of 0.4 on the lower side, e = 0.5 + 0.4 x 0.5 = 0.7.
  if (RandomSigned() < 0.0f) {
    e = lowerScale + RandomUnit() * (1.0f - lowerScale);
  } else {
    e = 1.0f + RandomUnit() * (upperScale - 1.0f);
  }
  p.width = e * startWidth;
  p.height = e * startHeight;
  // Because the rates are scaled by e, the size runs from e times the start to e times the end: e
  // = 0.7, start 1 and end 3 give 0.7 growing to 2.1.
  p.widthRate = e * (endWidth - startWidth) / p.life;
  p.heightRate = e * (endHeight - startHeight) / p.life;
  SetColour(p.colour, startColour);
}

void ZGenericParticleSystem::UpdateColour(ZParticle& p, float) {
  BlendColours(p, startColour, middleColour, endColour, colourPercentage);
}

void ZGenericParticleSystem::BlendFunction(uint32_t& source, uint32_t& destination) const {
  source = GL_SRC_ALPHA;
  destination = GL_ONE;
}

void ZGenericParticleSystem::Axes(const float modelview[16], ZVec3& right, ZVec3& up) const {
  if (facing) {
    ZParticleSystem::Axes(modelview, right, up);
    return;
  }
  // Fixed orientation: the images of the x and z axes; with no rotation the
  // quads stand upright in the x-z plane.
  ZMatrix4 m;
  // Since Rotate premultiplies, the result is Rz x Ry x Rx, so the x rotation acts first.
  m.Rotate(0, faceRotation.x);
  m.Rotate(1, faceRotation.y);
  m.Rotate(2, faceRotation.z);
  right = ZVec3(m[0], m[4], m[8]);
  up = ZVec3(m[2], m[6], m[10]);
}

// ---- Smoke ----

ZSmoke::ZSmoke(ZStringView name, ZEngine* owner) : ZParticleSystem(name, owner) {
  particleLife = 10.0f;
  lifeVariance = 3.0f;
}

ZSmoke::ZSmoke(const ZSmoke& tmpl, ZStringView name, const ZVec3& position, float lifetimeSeconds, float delay,
               ZActor* actor, ZStringView link)
    : ZSmoke(tmpl) {
  BeginInstance(tmpl, name, position, lifetimeSeconds, delay, actor, link);
}

int ZSmoke::LoadTexture(ZStringView path) {
  if (AcceptTexturePath(path, texturePath, textureId)) textureId = RequestTexture(texturePath);
  return 0;
}

void ZSmoke::InitParticle(int32_t index) {
  ZParticle& p = Particle(index);
  p.position = BoxPosition(*this, false);
  p.velocity = SpreadVelocity(*this);
  p.acceleration = particleAcceleration;
  p.life = p.remainingLife = particleLife + RandomUnit() * lifeVariance;
  p.width = startWidth;
  p.height = startHeight;
  p.widthRate = (endWidth - startWidth) / p.life;
  p.heightRate = (endHeight - startHeight) / p.life;
  // Every channel starts at 1 and falls to 0. The smoke blend scales the background by one minus
  // the colour, so a new particle is fully black and a dying one leaves the background untouched.
  SetColour(p.colour, 1.0f, 1.0f, 1.0f, 1.0f);
  const float rate = -1.0f / p.life;
  SetColour(p.colourRate, rate, rate, rate, rate);
}

void ZSmoke::UpdateColour(ZParticle& p, float dt) { AddColourRate(p, dt); }

float ZSmoke::ColourFactor(float q) const { return std::sqrt(q); }

void ZSmoke::BlendFunction(uint32_t& source, uint32_t& destination) const {
  // Darkens what lies behind.
  source = GL_ZERO;
  destination = GL_ONE_MINUS_SRC_COLOR;
}

// ---- Tornado ----

ZTornado::ZTornado(ZStringView name, ZEngine* owner) : ZParticleSystem(name, owner) {
  particleLife = 2.0f;
  lifeVariance = 1.0f;
}

ZTornado::ZTornado(const ZTornado& tmpl, ZStringView name, const ZVec3& position, float lifetimeSeconds, float delay,
                   ZActor* actor, ZStringView link)
    : ZTornado(tmpl) {
  BeginInstance(tmpl, name, position, lifetimeSeconds, delay, actor, link);
}

int ZTornado::LoadTexture(ZStringView path) {
  if (AcceptTexturePath(path, texturePath, textureId)) textureId = RequestTexture(texturePath);
  return 0;
}

void ZTornado::InitParticle(int32_t index) {
  ZParticle& p = Particle(index);
  // (radius, angle in degrees, height); the velocity holds their speeds.
  p.position = ZVec3(radius, RandomUnit() * 360.0f, emitterPosition.z);
  // These speeds use unit draws rather than signed ones, so the variance only adds.
  const float vx = particleVelocity.x + RandomUnit() * velocityVariance.x;
  const float vy = particleVelocity.y + RandomUnit() * velocityVariance.y;
  const float vz = particleVelocity.z + RandomUnit() * velocityVariance.z;
  p.velocity = ZVec3(vx, vy, vz);
  p.acceleration = particleAcceleration;
  const float life = particleLife + RandomUnit() * lifeVariance;
  p.remainingLife = life;
  const float g = 0.5f + 0.5f * RandomUnit();
  SetColour(p.colour, 1.0f, g, 0.05f, 1.0f);
  // Green falls to half its start and alpha to zero over the life: g = 0.8 and life 2 give -0.2
  // per second for green.
  SetColour(p.colourRate, 0.0f, -0.5f * g / life, 0.0f, -1.0f / life);
}

void ZTornado::UpdateColour(ZParticle& p, float dt) { AddColourRate(p, dt); }

void ZTornado::BlendFunction(uint32_t& source, uint32_t& destination) const {
  source = GL_SRC_ALPHA;
  destination = GL_ONE;
}

// Wraps whole degrees into 0 to 359, and a non-finite angle gives 0. For example, -0.5 floors to
// -1, fmod keeps -1, and adding 360 gives 359; 725.3 gives 5.
int ZTornado::TableIndex(float degrees) {
  const double whole = std::floor(static_cast<double>(degrees));
  if (!std::isfinite(whole)) return 0;
  double index = std::fmod(whole, 360.0);
  if (index < 0.0) index += 360.0;
  const int i = static_cast<int>(index);
  return i >= 360 ? i - 360 : i;
}

bool ZTornado::DrawViewTest() {
  // Without an engine or a frustum the tornado is always drawn. Otherwise the whole funnel is
  // tested as one sphere of boundingRadius around the drifted emitter.
  if (!engine || !engine->frustum) return true;
  const ZVec3 c = emitterPosition + Drift();
  return engine->frustum->TestSphere(c.x, c.y, c.z, boundingRadius);
}

void ZTornado::QuadOf(ZParticle& p, ZVec3& centre, float& w, float& h) {
  float& angle = p.position.y;
  // One subtraction keeps the stored angle from growing without end; larger angles are still
  // wrapped by TableIndex.
  if (angle >= 360.0f) angle -= 360.0f;
  const int a = TableIndex(angle);
  float c = 0.0f, sn = 0.0f;
  if (engine) {
    c = engine->cosTable[static_cast<size_t>(a)];
    sn = engine->sinTable[static_cast<size_t>(a)];
  } else {
    c = std::cos(a * 0.017453292f);
    sn = std::sin(a * 0.017453292f);
  }
  const float rho = p.position.x;
  const ZVec3 drift = Drift();
  // The particle's radius and angle place it around the emitter in x and y; its height comes from
  // z.
  centre = ZVec3(emitterPosition.x + rho * c + drift.x, emitterPosition.y + rho * sn + drift.y,
                 p.position.z + drift.z);
  const float dx = rho * c + drift.x;
  // The width grows with the x offset: dx = 12 gives 8, and anything under 8 gives 4. The height
  // takes a fresh draw on each call.
  w = dx >= 8.0f ? dx / 1.5f : 4.0f;
  h = w * (1.5f + 0.3f * RandomUnit());
}
