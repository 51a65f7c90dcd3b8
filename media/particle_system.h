// Particle systems: the shared base of the four kinds. One class serves as a
// template (settings only, owns the emitter links) and as a running instance
// copied from a template (owns its particle pool).
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/math/color.h"
#include "foundation/math/vec3.h"
#include "platform/text.h"

class ZActor;
class ZEngine;
class ZObject;

// One particle of a pool; plain data copied by value.
struct ZParticle {
  ZVec3 position;  // the tornado keeps (radius, angle in degrees, height) here
  ZVec3 velocity;
  ZVec3 acceleration;
  float life = 0.0f;           // seconds given at birth
  float remainingLife = 0.0f;  // removed once 0 or less
  float width = 0.0f;
  float height = 0.0f;
  float widthRate = 0.0f;
  float heightRate = 0.0f;
  float colour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float colourRate[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// A template's tie to a named part of an actor's model.
struct ZEmitterLink {
  static constexpr size_t kNameLength = 255;
  static constexpr size_t kOwnerNameLength = 511;
  ZString linkName;
  int32_t byType = 0;  // 1: owner is a model name; 0: an instance name
  ZString ownerName;
  ZString partName;
  bool rotateMotion = false;
};

class ZParticleSystem {
 public:
  enum class Kind { kFire, kGeneric, kSmoke, kTornado };
  // Names hold at most this many characters; longer ones are cut.
  static constexpr size_t kNameLength = 255;
  // Texture paths longer than this are refused.
  static constexpr size_t kTexturePathLength = 259;
  // The pool never holds more than this many particles, whatever a script
  // asks: near 2^31 entries the allocation alone would end the program.
  static constexpr int32_t kMaxPoolSize = 1000000;

  // A template.
  ZParticleSystem(ZStringView templateName, ZEngine* engine);
  virtual ~ZParticleSystem();
  ZParticleSystem& operator=(const ZParticleSystem&) = delete;

  virtual Kind GetKind() const = 0;

  // Loads the transparency map through the texture manager; always 0.
  virtual int LoadTexture(ZStringView path) = 0;
  // One frame step; false once the instance has finished.
  virtual bool Update(float dt);
  virtual void Draw();
  // Makes up to count particles at the emitter; returns how many did not fit.
  virtual uint32_t Emit(uint32_t count, float dt);
  virtual void AllocateParticles();
  virtual void FreeParticles();
  virtual void InitParticle(int32_t index) = 0;

  void Start(const ZVec3& position, float lifetime);
  // Random numbers of the UI thread's generator: r in 0..1, s in -1..1.
  static float RandomUnit();
  static float RandomSigned();
  // Centre and half extents of a particle's quad as the drawing makes it.
  virtual void QuadOf(ZParticle& p, ZVec3& centre, float& w, float& h);

  // Settings (script words).
  void SetEmitterVolume(float x, float y, float z);
  void SetEmitterMotion(const ZVec3& velocity, const ZVec3& acceleration);
  void SetParticleSize(float startWidth, float startHeight, float endWidth, float endHeight);
  void SetParticleLife(int32_t maxParticles, float emissionRate, float particleLife, float lifeVariance);
  void SetParticleMotion(const ZVec3& velocity, const ZVec3& variance, const ZVec3& acceleration);
  void SetScaleVariation(float lower, float upper);
  void SetRadial() { radial = true; }
  void SetFacingOff() { facing = false; }
  void SetFaceRotation(const ZVec3& degrees);
  void SetEmitterPosition(const ZVec3& position) { emitterPosition = position; }

  const ZString& GetName() const { return templateName; }
  const ZString& GetInstanceName() const { return instanceName; }
  const ZString& GetLinkName() const { return linkName; }
  ZActor* GetBoundActor() const { return boundActor; }
  ZObject* GetBoundPart() const { return boundPart; }
  bool IsEndless() const { return endless; }
  int32_t GetInstanceKey() const { return instanceKey; }
  void SetInstanceKey(int32_t key) { instanceKey = key; }
  int32_t GetLiveParticles() const { return liveParticles; }
  const ZParticle& GetParticle(int32_t i) const { return pool[static_cast<size_t>(i)]; }
  ZParticle& Particle(int32_t i) { return pool[static_cast<size_t>(i)]; }
  const std::vector<ZEmitterLink>& GetEmitterLinks() const { return emitterLinks; }

  // Emitter links. On a template: appends a link; false when one of that
  // name exists.
  bool AddEmitterLink(ZStringView linkName, int32_t byType, ZStringView ownerName, ZStringView partName,
                      bool rotateMotion);
  // Binds this system to the actor's part named by the link of the given
  // name among `links` (a template's). Fresh instances are bound this way,
  // never their template, so no template keeps a pointer to an actor.
  bool BindEmitterLink(const std::vector<ZEmitterLink>& links, ZActor* actor, ZStringView name);
  // Recomputes the emitter from the bound part.
  void UpdateEmitterLink();
  // The actor is going away: the emitter stays where it is from now on, and
  // nothing refers to the actor or its part any more.
  void Detach();

  // Public state, read by the manager, the kinds and tests.
  ZEngine* engine;
  float boundingRadius = 0.0f;
  ZString templateName;
  ZString instanceName;
  int32_t instanceKey = 0;
  std::vector<ZParticle> pool;
  // Sizes start at 0: a template drawn without a size draws nothing.
  float startWidth = 0.0f;
  float startHeight = 0.0f;
  float endWidth = 0.0f;
  float endHeight = 0.0f;
  float lowerScale = 1.0f;
  float upperScale = 1.0f;
  float emissionRate = 0.0f;
  ZVec3 particleVelocity;
  ZVec3 baseParticleVelocity;
  ZVec3 velocityVariance;
  ZVec3 baseVelocityVariance;
  ZVec3 particleAcceleration;
  ZVec3 baseParticleAcceleration;
  int32_t maxParticles = 0;
  int32_t liveParticles = 0;
  ZVec3 emitterPosition;
  float volumeZ = 0.0f;
  float volumeX = 0.0f;
  float volumeY = 0.0f;
  float radius = 0.0f;
  float age = 0.0f;
  float particleLife = 0.0f;
  float lifeVariance = 0.0f;
  float startDelay = 0.0f;
  float delayTimer = 0.0f;
  bool active = false;
  bool endless = false;
  float lifetime = 0.0f;
  bool dying = false;
  bool updateThisFrame = false;
  bool visible = false;
  ZVec3 emitterVelocity;
  ZVec3 emitterAcceleration;
  ZString partName;
  ZActor* boundActor = nullptr;
  ZObject* boundPart = nullptr;
  ZString linkName;
  std::vector<ZEmitterLink> emitterLinks;  // a template's only
  ZVec3 emitterOffset;
  bool rotateMotion = true;
  bool radial = false;
  float emissionRemainder = 0.0f;
  bool facing = true;
  ZVec3 faceRotation;  // radians
  ZVec3 drawScale{1.0f, 1.0f, 1.0f};
  bool detached = false;
  bool hidden = false;

 protected:
  // Each kind's clone starts as a copy of its template.
  ZParticleSystem(const ZParticleSystem&) = default;
  // The clone steps after the copy: instance name, no links, no pool, the
  // binding (when a link name is given; check GetBoundPart afterwards),
  // start and delay.
  void BeginInstance(const ZParticleSystem& tmpl, ZStringView instanceName, const ZVec3& position, float lifetime,
                     float startDelay, ZActor* actor, ZStringView linkName);

  // The kind's share of the frame step.
  virtual bool UsesViewTest() const { return true; }
  virtual float AgeingFactor() const = 0;
  virtual void UpdateColour(ZParticle& p, float dt) = 0;

  // The kind's share of the drawing.
  virtual float ColourFactor(float q) const = 0;
  virtual void BlendFunction(uint32_t& source, uint32_t& destination) const = 0;
  virtual int TextureId() const = 0;
  // The quad axes; camera facing unless the kind says otherwise.
  virtual void Axes(const float modelview[16], ZVec3& right, ZVec3& up) const;
  // The tornado tests its view here instead of in the frame step.
  virtual bool DrawViewTest() { return true; }

  // The three-colour blend of the fire and generic kinds.
  static void BlendColours(ZParticle& p, const ZColor4& start, const ZColor4& middle, const ZColor4& end,
                           float percentage);
  // Copies a path into a kind's texture fields; false when it is too long.
  static bool AcceptTexturePath(ZStringView path, ZString& texturePath, int32_t& textureId);
  // Asks the engine's texture manager for the map: the GL name or -1.
  int32_t RequestTexture(const ZString& path) const;
};
