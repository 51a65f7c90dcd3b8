// The four particle-system kinds: fire, the general kind, smoke and the
// tornado. Each has a template constructor (name, engine) and a clone
// constructor that copies a template and starts the copy.
#pragma once

#include "media/particle_system.h"

class ZFire : public ZParticleSystem {
 public:
  ZFire(ZStringView templateName, ZEngine* engine);
  // With a link name the clone is bound to the actor's part first; when the
  // link does not bind, GetBoundPart() is null and the caller drops it.
  ZFire(const ZFire& tmpl, ZStringView instanceName, const ZVec3& position, float lifetime, float startDelay,
        ZActor* actor = nullptr, ZStringView linkName = {});

  Kind GetKind() const override { return Kind::kFire; }
  int LoadTexture(ZStringView path) override;
  void InitParticle(int32_t index) override;
  // Turns the built-in fire colours off.
  void SetColours(const ZColor4& start, const ZColor4& middle, const ZColor4& end, float percentage);
  void QuadOf(ZParticle& p, ZVec3& centre, float& w, float& h) override;

  float colourFactor = 1.0f;
  ZString texturePath;
  int32_t textureId = -1;
  float colourPercentage = 0.0f;
  ZColor4 startColour{0.0f, 0.0f, 0.0f, 1.0f};
  ZColor4 middleColour{0.0f, 0.0f, 0.0f, 1.0f};
  ZColor4 endColour{0.0f, 0.0f, 0.0f, 1.0f};
  bool builtInColours = true;

 protected:
  float AgeingFactor() const override { return dying ? 3.0f : 2.0f; }
  void UpdateColour(ZParticle& p, float dt) override;
  float ColourFactor(float q) const override;
  void BlendFunction(uint32_t& source, uint32_t& destination) const override;
  int TextureId() const override { return textureId; }
};

class ZGenericParticleSystem : public ZParticleSystem {
 public:
  ZGenericParticleSystem(ZStringView templateName, ZEngine* engine);
  ZGenericParticleSystem(const ZGenericParticleSystem& tmpl, ZStringView instanceName, const ZVec3& position,
                         float lifetime, float startDelay, ZActor* actor = nullptr, ZStringView linkName = {});

  Kind GetKind() const override { return Kind::kGeneric; }
  int LoadTexture(ZStringView path) override;
  void InitParticle(int32_t index) override;
  void SetColours(const ZColor4& start, const ZColor4& middle, const ZColor4& end, float percentage);

  ZColor4 startColour{0.0f, 0.0f, 0.0f, 1.0f};
  ZColor4 middleColour{0.0f, 0.0f, 0.0f, 1.0f};
  ZColor4 endColour{0.0f, 0.0f, 0.0f, 1.0f};
  float colourPercentage = 0.5f;
  float colourFactor = 1.0f;
  ZString texturePath;
  int32_t textureId = -1;

 protected:
  float AgeingFactor() const override { return 1.0f; }
  void UpdateColour(ZParticle& p, float dt) override;
  float ColourFactor(float q) const override { return q * q; }
  void BlendFunction(uint32_t& source, uint32_t& destination) const override;
  int TextureId() const override { return textureId; }
  void Axes(const float modelview[16], ZVec3& right, ZVec3& up) const override;
};

class ZSmoke : public ZParticleSystem {
 public:
  ZSmoke(ZStringView templateName, ZEngine* engine);
  ZSmoke(const ZSmoke& tmpl, ZStringView instanceName, const ZVec3& position, float lifetime, float startDelay,
         ZActor* actor = nullptr, ZStringView linkName = {});

  Kind GetKind() const override { return Kind::kSmoke; }
  int LoadTexture(ZStringView path) override;
  void InitParticle(int32_t index) override;

  float colourFactor = 1.0f;
  ZString texturePath;
  int32_t textureId = -1;

 protected:
  float AgeingFactor() const override { return 1.0f; }
  void UpdateColour(ZParticle& p, float dt) override;
  float ColourFactor(float q) const override;
  void BlendFunction(uint32_t& source, uint32_t& destination) const override;
  int TextureId() const override { return textureId; }
};

class ZTornado : public ZParticleSystem {
 public:
  ZTornado(ZStringView templateName, ZEngine* engine);
  ZTornado(const ZTornado& tmpl, ZStringView instanceName, const ZVec3& position, float lifetime, float startDelay,
           ZActor* actor = nullptr, ZStringView linkName = {});

  Kind GetKind() const override { return Kind::kTornado; }
  int LoadTexture(ZStringView path) override;
  void InitParticle(int32_t index) override;
  void SetRadius(float r) { radius = r; }
  void SetLinearVelocity(const ZVec3& v) { linearVelocity = v; }
  // Also brings an angle of 360 or more down once, as it is stored.
  void QuadOf(ZParticle& p, ZVec3& centre, float& w, float& h) override;

  // The whole degree of an angle as an index of the engine's tables:
  // floor(angle) brought into 0..359, so any angle reads inside them.
  static int TableIndex(float degrees);
  // The drift of the whole set since the instance began to run.
  ZVec3 Drift() const { return linearVelocity * age; }

  float colourFactor = 1.0f;
  ZVec3 linearVelocity;
  ZString texturePath;
  int32_t textureId = -1;

 protected:
  bool UsesViewTest() const override { return false; }
  float AgeingFactor() const override { return dying ? 2.5f : 2.0f; }
  void UpdateColour(ZParticle& p, float dt) override;
  float ColourFactor(float q) const override { return q; }
  void BlendFunction(uint32_t& source, uint32_t& destination) const override;
  int TextureId() const override { return textureId; }
  bool DrawViewTest() override;
};
