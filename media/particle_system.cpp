/*
 * Holds the machinery the particle kinds share. The name constructor makes a template that the
 * setters fill, and BeginInstance turns a copy into a running instance, optionally bound through
 * one of the template's emitter links to a part of an actor. Update ages and moves the pooled
 * particles, drops dead ones and emits new ones at the set rate; Emit refreshes the emitter
 * position from the bound part each time. Draw renders the live particles as camera-facing
 * textured quads in immediate-mode OpenGL. Each kind steers both passes through virtual hooks for
 * ageing speed, colour, fog dimming, blend function, texture, quad shape and view tests.
 */
#include "media/particle_system.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "actor/actor.h"
#include "core/engine.h"
#include "foundation/math/frustum.h"
#include "foundation/math/matrix4.h"
#include "core/world.h"
#include "model/object.h"
#include "platform/random.h"
#include "render/camera.h"
#include "render/texture_manager.h"

namespace {

// Degrees to radians, pi over 180.
constexpr float kDegToRad = 0.017453292f;

// Keeps at most length characters and copies shorter text whole, so Cut("abcdef", 4) is "abcd".
ZString Cut(ZStringView s, size_t length) { return ZString(s.substr(0, std::min(s.size(), length))); }

}  // namespace

ZParticleSystem::ZParticleSystem(ZStringView name, ZEngine* owner)
    : engine(owner), templateName(Cut(name, kNameLength)) {}

ZParticleSystem::~ZParticleSystem() = default;

void ZParticleSystem::BeginInstance(const ZParticleSystem& tmpl, ZStringView name, const ZVec3& position,
                                    float lifetimeSeconds, float delay, ZActor* actor, ZStringView link) {
  instanceName = Cut(name, kNameLength);
  // The instance keeps no link records of its own: binding reads the template's list, and only the
  // chosen link's names are copied.
  emitterLinks.clear();
  emitterLinks.shrink_to_fit();
  pool.clear();
  liveParticles = 0;
  // An instance follows a part only through its own binding.
  boundActor = nullptr;
  boundPart = nullptr;
  detached = false;
  // Binding must come before Start, which takes the emitter position from a bound part instead of
  // from position.
  if (!link.empty()) BindEmitterLink(tmpl.emitterLinks, actor, link);
  // Once bound, position is an offset in the part's reference pose rather than a world point.
  if (boundPart) emitterOffset = position;
  Start(position, lifetimeSeconds);
  // Set after Start; Update holds back all ageing and emission until delayTimer passes it.
  startDelay = delay;
  emissionRemainder = 0.0f;
}

// Next divided by kMax, which lies in 0..1 as long as Next stays within 0..kMax; RandomSigned maps
// that onto -1..1.
float ZParticleSystem::RandomUnit() {
  return static_cast<float>(plat::UiRandom().Next()) / static_cast<float>(plat::Random::kMax);
}

float ZParticleSystem::RandomSigned() { return 2.0f * RandomUnit() - 1.0f; }

void ZParticleSystem::AllocateParticles() {
  // A negative maximum gives an empty pool, which never emits, and anything above kMaxPoolSize is
  // cut to it.
  const int32_t size = std::clamp(maxParticles, 0, kMaxPoolSize);
  pool.assign(static_cast<size_t>(size), ZParticle{});
  liveParticles = 0;
}

void ZParticleSystem::FreeParticles() {
  pool.clear();
  pool.shrink_to_fit();
  liveParticles = 0;
}

void ZParticleSystem::Start(const ZVec3& position, float lifetimeSeconds) {
  if (boundPart) {
    UpdateEmitterLink();
  } else {
    emitterPosition = position;
  }
  lifetime = lifetimeSeconds;
  AllocateParticles();
  // The larger of start and end size covers a particle at any age.
  const float w = std::max(startWidth, endWidth);
  const float h = std::max(startHeight, endHeight);
  // Radial example: life 2, variance 0.5, x speed 4, radius 3 and width 1 give 2.5 * 4 + 3 + 1 =
  // 14. Otherwise speed 5, life 2, variance 1, largest volume 2 and size 1 give 2 * (15 + 2 + 1) =
  // 36.
  if (radius > 0.0f) {
    // A negative speed would give a negative sphere, outside every view.
    boundingRadius = (particleLife + lifeVariance) * std::fabs(particleVelocity.x) + radius + w;
  } else {
    const float volume = std::max({volumeX, volumeY, volumeZ});
    boundingRadius = 2.0f * (particleVelocity.Length() * (particleLife + lifeVariance) + volume + std::max(w, h));
  }
  updateThisFrame = visible = true;
  active = true;
  // Only a lifetime of exactly -1 makes the system endless.
  endless = lifetime == -1.0f;
}

bool ZParticleSystem::Update(float dt) {
  // An inactive system stays in the manager but does nothing.
  if (!active) return true;
  delayTimer += dt;
  if (startDelay > delayTimer) return true;
  // age counts only from the end of the start delay.
  age += dt;
  // Off-screen, only endless systems go on updating; a finite one freezes its particles and emits
  // nothing, though its age still advances toward its lifetime.
  if (UsesViewTest()) {
    updateThisFrame = visible = true;
    if (engine && engine->frustum &&
        !engine->frustum->TestSphere(emitterPosition.x, emitterPosition.y, emitterPosition.z, boundingRadius)) {
      visible = false;
      updateThisFrame = endless;
    }
    if (!updateThisFrame) return true;
  }
  // The ageing factor speeds the countdown: at 2 a particle lasts half its life in seconds.
  const float k = AgeingFactor();
  for (int32_t i = 0; i < liveParticles;) {
    ZParticle& p = pool[static_cast<size_t>(i)];
    // Position moves with the old velocity before the velocity takes the acceleration.
    p.position += p.velocity * dt;
    p.velocity += p.acceleration * dt;
    p.remainingLife -= k * dt;
    p.width += p.widthRate * dt;
    p.height += p.heightRate * dt;
    UpdateColour(p, dt);
    // A dead particle is overwritten by the last live one, which has not been updated yet this
    // frame, so i stays put to update it.
    if (p.remainingLife <= 0.0f) {
      --liveParticles;
      p = pool[static_cast<size_t>(liveParticles)];
    } else {
      ++i;
    }
  }
  if (lifetime > age || lifetime == -1.0f || endless) {
    // Fractions carry over. A negative rate emits nothing (its floor would
    // become a huge unsigned count), and no frame asks for more than the
    // pool can hold.
    const double n = static_cast<double>(emissionRate) * dt + emissionRemainder;
    uint32_t whole = 0;
    if (std::isfinite(n) && n > 0.0) {
      const double floorN = std::floor(n);
      emissionRemainder = static_cast<float>(n - floorN);
      whole = static_cast<uint32_t>(std::min(floorN, static_cast<double>(pool.size())));
    } else {
      emissionRemainder = 0.0f;
    }
    Emit(whole, dt);
    return true;
  }
  // Past its lifetime the system stops emitting and reports finished only when its last particle
  // is gone, which lets the manager delete it.
  dying = true;
  return liveParticles != 0;
}

uint32_t ZParticleSystem::Emit(uint32_t count, float dt) {
  // A detached system keeps its emitter where the actor left it.
  if (boundPart || detached) {
    UpdateEmitterLink();
  } else {
    emitterPosition += emitterVelocity * dt;
  }
  // The velocity is integrated after the position move, so the move uses the previous frame's
  // velocity.
  emitterVelocity += emitterAcceleration * dt;
  // Stops when the pool is full; the count left over is returned.
  while (count > 0 && static_cast<size_t>(liveParticles) < pool.size()) {
    const int32_t index = liveParticles++;
    InitParticle(index);
    --count;
  }
  return count;
}

void ZParticleSystem::SetEmitterVolume(float x, float y, float z) {
  volumeX = x;
  volumeY = y;
  volumeZ = z;
}

void ZParticleSystem::SetEmitterMotion(const ZVec3& velocity, const ZVec3& acceleration) {
  emitterVelocity = velocity;
  emitterAcceleration = acceleration;
}

void ZParticleSystem::SetParticleSize(float sw, float sh, float ew, float eh) {
  startWidth = sw;
  startHeight = sh;
  endWidth = ew;
  endHeight = eh;
}

void ZParticleSystem::SetParticleLife(int32_t maximum, float rate, float life, float variance) {
  maxParticles = maximum;
  emissionRate = rate;
  particleLife = life;
  lifeVariance = variance;
}

void ZParticleSystem::SetParticleMotion(const ZVec3& velocity, const ZVec3& variance, const ZVec3& acceleration) {
  // The base copies keep the unrotated values, so UpdateEmitterLink rotates from them each time
  // and the rotations do not pile up.
  baseParticleVelocity = particleVelocity = velocity;
  baseVelocityVariance = velocityVariance = variance;
  baseParticleAcceleration = particleAcceleration = acceleration;
}

void ZParticleSystem::SetScaleVariation(float lower, float upper) {
  lowerScale = lower;
  upperScale = upper;
}

// Stored in radians.
void ZParticleSystem::SetFaceRotation(const ZVec3& degrees) { faceRotation = degrees * kDegToRad; }

// ---- Emitter links ----

bool ZParticleSystem::AddEmitterLink(ZStringView link, int32_t byType, ZStringView owner, ZStringView part,
                                     bool rotate) {
  // The name is cut before comparing, so two names that differ only beyond kNameLength count as
  // one.
  const ZString name = Cut(link, ZEmitterLink::kNameLength);
  // The player build keeps every record, a repeated name included.
  if (!(engine && engine->playerVariant)) {
    for (const ZEmitterLink& l : emitterLinks) {
      if (l.linkName == name) return false;
    }
  }
  emitterLinks.push_back(
      {name, byType, Cut(owner, ZEmitterLink::kOwnerNameLength), Cut(part, ZEmitterLink::kNameLength), rotate});
  return true;
}

bool ZParticleSystem::BindEmitterLink(const std::vector<ZEmitterLink>& links, ZActor* actor, ZStringView name) {
  // The actor is recorded even when no link binds; only boundPart shows success.
  boundActor = actor;
  if (!actor) return false;
  for (const ZEmitterLink& link : links) {
    // byType 1 matches the link's owner against the actor's firstName, any other value against its
    // secondName. The first link whose owner, part and link name all match wins.
    const ZString& owner = link.byType == 1 ? actor->firstName : actor->secondName;
    if (link.ownerName != owner) continue;
    for (ZObject* part : actor->objects) {
      if (part && part->name == link.partName && link.linkName == name) {
        boundPart = part;
        rotateMotion = link.rotateMotion;
        linkName = link.linkName;
        partName = link.partName;
        return true;
      }
    }
  }
  return false;
}

void ZParticleSystem::UpdateEmitterLink() {
  // A detached system neither moves its emitter nor changes hidden.
  if (detached) return;
  hidden = false;
  if (!boundPart || !boundActor) return;
  const ZModel& model = *boundActor;
  // In the player build an invisible model hides the emitter, and Draw then skips the system.
  if (engine && engine->playerVariant && !model.visible) {
    hidden = true;
    return;
  }
  // The skinning transform carries the offset, a point of the model in its
  // reference pose, to where the part is now.
  const ZMatrix4 skin = boundPart->objectMatrix.Multiply(boundPart->inverseRestMatrix);
  // The pivot is taken off before the model's rotation, which is applied about axis 0, then 1,
  // then 2, with the angles given in degrees.
  ZVec3 e = skin.TransformPoint(emitterOffset).Subtract(model.pivot);
  ZMatrix4 rotation;
  for (int axis = 0; axis < 3; ++axis) rotation.Rotate(axis, model.rotation[axis] * kDegToRad);
  ZMatrix4 motion = rotation;
  if (engine && engine->playerVariant) {
    // The player build places models through two more matrices, inside and
    // outside the rotation, and its emitters take the model's scale.
    ZMatrix4 scale;
    scale.SetScale(model.scale.x, model.scale.y, model.scale.z);
    e = rotation.Multiply(model.placementMatrix).Multiply(scale).TransformPoint(e);
    emitterPosition = model.outerMatrix.TransformPoint(e.Add(model.position));
    // The translations are dropped so that motion turns directions only.
    ZMatrix4 inner = model.placementMatrix;
    ZMatrix4 outer = model.outerMatrix;
    inner.SetTranslation(0.0f, 0.0f, 0.0f);
    outer.SetTranslation(0.0f, 0.0f, 0.0f);
    motion = outer.Multiply(rotation).Multiply(inner);
  } else {
    emitterPosition = rotation.TransformPoint(e).Add(model.position);
  }
  // Draw scales the quads around the emitter by the model's scale.
  drawScale = model.scale;
  if (rotateMotion) {
    // Directions go through the part's skin first and then the model, always starting from the
    // base values.
    particleVelocity = motion.TransformDirection(skin.TransformDirection(baseParticleVelocity));
    velocityVariance = motion.TransformDirection(skin.TransformDirection(baseVelocityVariance));
    particleAcceleration = motion.TransformDirection(skin.TransformDirection(baseParticleAcceleration));
  }
}

void ZParticleSystem::Detach() {
  // Both pointers are dropped, so nothing follows the actor again; Emit still calls
  // UpdateEmitterLink, which returns at once.
  detached = true;
  boundActor = nullptr;
  boundPart = nullptr;
}

// ---- Colours and textures shared by the kinds ----

void ZParticleSystem::BlendColours(ZParticle& p, const ZColor4& start, const ZColor4& middle, const ZColor4& end,
                                   float percentage) {
  // t is the elapsed share of the particle's life, 0 at birth and 1 at death. Example with
  // percentage 0.4: t 0.2 lies halfway from start to middle, and t 0.7 gives (0.7 - 0.4) / 0.6 =
  // 0.5, halfway from middle to end.
  const float t = (p.life - p.remainingLife) / p.life;
  ZColor4 c;
  if (percentage > t) {
    c = start.Add(middle.Subtract(start).ScaleInPlace(t / percentage));
  } else {
    c = middle.Add(end.Subtract(middle).ScaleInPlace((t - percentage) / (1.0f - percentage)));
  }
  p.colour[0] = c.r;
  p.colour[1] = c.g;
  p.colour[2] = c.b;
  p.colour[3] = c.a;
}

bool ZParticleSystem::AcceptTexturePath(ZStringView path, ZString& texturePath, int32_t& textureId) {
  // A path that is too long is refused and clears both the path and the id; an accepted path
  // leaves textureId as it was for the caller to set.
  if (path.size() > kTexturePathLength) {
    texturePath.clear();
    textureId = -1;
    return false;
  }
  texturePath = ZString(path);
  return true;
}

int32_t ZParticleSystem::RequestTexture(const ZString& path) const {
  if (!engine || !engine->textureManager) return -1;
  ZString name = path;
  int id = -1;
  uint8_t hasAlpha = 0;
  uint8_t transparency = 0;
  // No mipmaps, an image file, no stretch to powers of two.
  const int result = engine->textureManager->LoadTexture(name, id, hasAlpha, transparency, true,
                                                         ZTextureManager::kImageFile, false);
  // Any nonzero result from the texture manager counts as failure.
  return result == 0 ? id : -1;
}

// ---- Drawing ----

void ZParticleSystem::QuadOf(ZParticle& p, ZVec3& centre, float& w, float& h) {
  // The base quad is the particle's own position and size; a kind may override QuadOf.
  centre = p.position;
  w = p.width;
  h = p.height;
}

void ZParticleSystem::Axes(const float m[16], ZVec3& right, ZVec3& up) const {
  // These are the first two rows of the view rotation, the camera's right and up in world space,
  // so the quads face the camera.
  right = ZVec3(m[0], m[4], m[8]);
  up = ZVec3(m[1], m[5], m[9]);
}

void ZParticleSystem::Draw() {
  if (!active || !visible || hidden || liveParticles <= 0) return;
  if (!DrawViewTest()) return;

  // f dims the colour channels; alpha is never scaled.
  float f = 1.0f;
  const bool fog = glIsEnabled(GL_FOG) == GL_TRUE;
  // With fog on, GL fog is switched off for the particles and the colours are dimmed by distance
  // instead. Example: a far plane of 5000 and a distance of 1000 give q = 0.8, which the generic
  // kind squares to 0.64 and the tornado uses as is.
  if (fog) {
    glDisable(GL_FOG);
    float far = 5000.0f;
    if (engine && engine->world && engine->world->currentCamera) far = engine->world->currentCamera->GetFarZ();
    const ZVec3 eye = engine ? engine->eyePosition : ZVec3();
    const float d = eye.Subtract(emitterPosition).Length();
    f = far != 0.0f ? ColourFactor(std::fabs(far - d) / far) : 1.0f;
  }
  // Any sorted transparent object in the world halves the brightness.
  if (engine && engine->world && !engine->world->sortedTransparencyObjects.empty()) f *= 0.5f;

  float modelview[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
  ZVec3 right, up;
  Axes(modelview, right, up);

  // Depth writes stay off while the blended quads draw and come back on at the end; the depth test
  // is left as it is.
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  uint32_t source = GL_ONE, destination = GL_ZERO;
  BlendFunction(source, destination);
  glBlendFunc(source, destination);
  glDisable(GL_LIGHTING);
  // A map that did not load has no GL name: the quads draw untextured.
  const int id = TextureId();
  glBindTexture(GL_TEXTURE_2D, id >= 0 ? static_cast<GLuint>(id) : 0u);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

  // Each particle quad adds one to the triangle count.
  if (engine) engine->triangleCount += liveParticles;

  glPushMatrix();
  // Translate, scale, translate back: the scale is applied about the emitter, so the set grows
  // around it rather than around the origin.
  glTranslatef(emitterPosition.x, emitterPosition.y, emitterPosition.z);
  glScalef(drawScale.x, drawScale.y, drawScale.z);
  glTranslatef(-emitterPosition.x, -emitterPosition.y, -emitterPosition.z);
  glBegin(GL_QUADS);
  for (int32_t i = 0; i < liveParticles; ++i) {
    ZParticle& p = pool[static_cast<size_t>(i)];
    ZVec3 c;
    float w = 0.0f, h = 0.0f;
    QuadOf(p, c, w, h);
    glColor4f(p.colour[0] * f, p.colour[1] * f, p.colour[2] * f, p.colour[3]);
    const ZVec3 rw = right * w;
    const ZVec3 uh = up * h;
    // The corners run counter-clockwise from bottom left along right and up, each paired with the
    // matching texture corner.
    const ZVec3 corners[4] = {c - rw - uh, c + rw - uh, c + rw + uh, c - rw + uh};
    static const float kTex[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k) {
      glTexCoord2f(kTex[k][0], kTex[k][1]);
      glVertex3f(corners[k].x, corners[k].y, corners[k].z);
    }
  }
  glEnd();
  glPopMatrix();

  // Every kind, the tornado too, leaves the blend function at (one, zero).
  glBlendFunc(GL_ONE, GL_ZERO);
  // The remaining state is set to fixed values rather than to what it was before, and fog is
  // switched back on only if it was on.
  glEnable(GL_LIGHTING);
  glDisable(GL_BLEND);
  if (engine && engine->shadersAvailable) glActiveTextureARB(GL_TEXTURE0_ARB);
  glDisable(GL_TEXTURE_2D);
  glDepthMask(GL_TRUE);
  if (fog) glEnable(GL_FOG);
}
