// One particle system on its own: the frame step (emission, ageing, delays,
// lifetimes, the pool), the colour blends, size scales and the tornado's
// angles, half extents and drift.
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "particle_fixture.h"

namespace {

using vtest::kStep;

// A generic system that counts the particles it makes.
class CountingGeneric : public ZGenericParticleSystem {
 public:
  using ZGenericParticleSystem::ZGenericParticleSystem;
  // Counts every particle set up, then runs the generic set-up, so made equals particles created
  // by Emit or Update.
  void InitParticle(int32_t index) override {
    ++made;
    ZGenericParticleSystem::InitParticle(index);
  }
  int made = 0;
};

class ParticleSystemTest : public vtest::ParticleFixture {};

// One frame-step scenario: template settings, instance lifetime and delay, step size and count,
// then the expected results.
struct StepCase {
  std::string what;
  bool fire;  // else the generic kind
  int32_t pool;
  // Particles per second; negative and huge values are tested.
  float rate;
  float life;
  float variance;
  // -1 makes the instance endless.
  float lifetime;
  float delay;
  float dt;
  int steps;
  // Particles placed with Emit before the first step.
  int preEmitted;
  int expectLive;
  bool expectRunning;  // what the last Update returned
  float expectAge;
  // Only generic instances are counted, so fire cases leave it unchecked.
  int expectMade;  // -1: not checked
};

TEST_F(ParticleSystemTest, FrameStep) {
  const float kEndless = -1.0f;
  // At 10 per second and 1/30 s steps each step adds 1/3, so the third step reaches 1 and makes a
  // particle. Fire ages twice as fast: 19 steps are 38/30 s < 1.3 s, 20 are 40/30 s. With a 2 s
  // delay and 0.5 s steps the fourth step runs, age 0.5; 30/s × 0.5 s is 15, capped at pool 10.
  const StepCase cases[] = {
      {"rate 10/s: the third step makes the first", false, 100, 10, 10, 0, kEndless, 0, kStep, 3, 0, 1, true, 3 * kStep, 1},
      {"rate 10/s: ten after a second", false, 100, 10, 10, 0, kEndless, 0, kStep, 30, 0, 10, true, 1.0f, 10},
      {"fire particle of 1.3 s survives 19 ageing steps", true, 10, 0, 1.3f, 0, kEndless, 0, kStep, 19, 1, 1, true, 19 * kStep, 1},
      {"fire particle of 1.3 s goes on the 20th", true, 10, 0, 1.3f, 0, kEndless, 0, kStep, 20, 1, 0, true, 20 * kStep, 1},
      {"lifetime 0 finishes on the first running step", false, 10, 30, 10, 0, 0.0f, 0, kStep, 1, 0, 0, false, kStep, 0},
      {"start delay 2 s: three steps of 0.5 s do nothing", false, 10, 30, 10, 0, kEndless, 2.0f, 0.5f, 3, 0, 0, true, 0.0f, 0},
      {"start delay 2 s: the fourth step runs", false, 10, 30, 10, 0, kEndless, 2.0f, 0.5f, 4, 0, 10, true, 0.5f, 10},
      {"a negative rate emits nothing", false, 100, -5, 10, 0, kEndless, 0, kStep, 30, 0, 0, true, 1.0f, 0},
      {"a huge rate fills the pool and no more", false, 10, 1e30f, 10, 0, kEndless, 0, kStep, 3, 0, 10, true, 3 * kStep, 10},
      // 2 due per step into 3 entries of 0.05 s particles: step 1 makes 2,
      // step 2 one (one dropped), step 3 two after two die: 5, not 6.
      {"a full pool drops the surplus for good", false, 3, 60, 0.05f, 0, kEndless, 0, kStep, 3, 0, 3, true, 3 * kStep, 5},
      {"a pool of 0 never emits", false, 0, 30, 10, 0, kEndless, 0, kStep, 30, 0, 0, true, 1.0f, 0},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new template per case so settings never carry over between cases.
    ZParticleSystem* tmpl = c.fire ? static_cast<ZParticleSystem*>(Fire()) : Generic();
    tmpl->SetParticleLife(c.pool, c.rate, c.life, c.variance);
    std::unique_ptr<ZParticleSystem> owned;
    CountingGeneric* counted = nullptr;
    if (c.fire) {
      owned = std::make_unique<ZFire>(*static_cast<ZFire*>(tmpl), u"i", ZVec3(), c.lifetime, c.delay);
    } else {
      auto g = std::make_unique<CountingGeneric>(*static_cast<ZGenericParticleSystem*>(tmpl), u"i", ZVec3(),
                                                 c.lifetime, c.delay);
      counted = g.get();
      owned = std::move(g);
    }
    ZParticleSystem& s = *owned;
    if (c.preEmitted) {
      // Fire cases start from one particle placed before stepping, since their rate is 0.
      EXPECT_EQ(s.Emit(static_cast<uint32_t>(c.preEmitted), 0.0f), 0u);
    }
    bool running = true;
    for (int i = 0; i < c.steps; ++i) running = s.Update(c.dt);
    EXPECT_EQ(s.GetLiveParticles(), c.expectLive);
    EXPECT_EQ(running, c.expectRunning);
    EXPECT_NEAR(s.age, c.expectAge, 1e-5f);
    // The fractional part of due emissions kept between steps stays in [0, 1) for every case,
    // including negative and huge rates and a full pool.
    EXPECT_GE(s.emissionRemainder, 0.0f);
    EXPECT_LT(s.emissionRemainder, 1.0f);
    if (counted && c.expectMade >= 0) {
      EXPECT_EQ(counted->made, c.expectMade);
    }
  }
}

TEST_F(ParticleSystemTest, EndlessNeverFinishesAndLifetimeEndsEmission) {
  ZGenericParticleSystem* t = Generic();
  // Pool 100, rate 30, life 0.5.
  t->SetParticleLife(100, 30, 0.5f, 0);
  ZGenericParticleSystem endless(*t, u"e", ZVec3(), -1.0f, 0.0f);
  EXPECT_TRUE(endless.IsEndless());
  ZGenericParticleSystem timed(*t, u"t", ZVec3(), 1.0f, 0.0f);
  bool endlessRuns = true, timedRuns = true;
  int timedSteps = 0;
  // The timed system stops being stepped once it reports false, so timedSteps is its run length.
  for (int i = 0; i < 300; ++i) {
    endlessRuns = endlessRuns && endless.Update(kStep);
    if (timedRuns) {
      timedRuns = timed.Update(kStep);
      ++timedSteps;
    }
  }
  EXPECT_TRUE(endlessRuns);
  EXPECT_GT(endless.GetLiveParticles(), 0);
  EXPECT_FALSE(timedRuns);
  EXPECT_TRUE(timed.dying);
  // Emits for 1 s, then its last particles age out in 0.5 s.
  EXPECT_NEAR(timedSteps, 45, 2);
}

TEST_F(ParticleSystemTest, OutOfViewFreezesTimedSystemsButNotEndlessOnes) {
  ZGenericParticleSystem* t = Generic();
  t->SetParticleLife(100, 30, 10, 0);
  ZGenericParticleSystem timed(*t, u"t", ZVec3(), 0.5f, 0.0f);
  ZGenericParticleSystem endless(*t, u"e", ZVec3(), -1.0f, 0.0f);
  // At rate 30 each step adds one particle, giving 3 each.
  Run(timed, 3);
  Run(endless, 3);
  ASSERT_EQ(timed.GetLiveParticles(), 3);
  ASSERT_EQ(endless.GetLiveParticles(), 3);
  // Only x >= 20 is in view; both spheres sit at the origin.
  for (auto& plane : engine.frustum->planes) {
    plane[0] = 1;
    plane[1] = plane[2] = 0;
    plane[3] = -20;
  }
  Run(timed, 30);
  Run(endless, 30);
  EXPECT_FALSE(timed.visible);
  EXPECT_FALSE(endless.visible);
  EXPECT_EQ(timed.GetLiveParticles(), 3) << "frozen";
  EXPECT_FALSE(timed.dying) << "the lifetime is not tested out of view";
  // The timed system's age keeps counting out of view, but its particles do not age.
  EXPECT_NEAR(timed.age, 33 * kStep, 1e-4f);
  // The first particle, made in step one, aged during steps two and three only.
  EXPECT_NEAR(timed.GetParticle(0).remainingLife, 10 - 2 * kStep, 1e-4f);
  // 3 before plus one per step over 30 steps.
  EXPECT_EQ(endless.GetLiveParticles(), 33) << "an endless system runs on";
  OpenView();
  // Back in view, age 34/30 s is past the 0.5 s lifetime: it starts dying, still reports running
  // and emits no more.
  EXPECT_TRUE(timed.Update(kStep));
  EXPECT_TRUE(timed.dying);
  EXPECT_EQ(timed.GetLiveParticles(), 3);
}

// The largest int32 pool is cut to kMaxPoolSize, and a negative one gives an empty pool that never
// emits.
TEST_F(ParticleSystemTest, PoolIsCappedAndNeverNegative) {
  ZGenericParticleSystem* t = Generic();
  t->SetParticleLife(std::numeric_limits<int32_t>::max(), 0, 1, 0);
  ZGenericParticleSystem huge(*t, u"h", ZVec3(), -1.0f, 0.0f);
  EXPECT_EQ(huge.pool.size(), static_cast<size_t>(ZParticleSystem::kMaxPoolSize));
  t->SetParticleLife(-7, 30, 1, 0);
  ZGenericParticleSystem negative(*t, u"n", ZVec3(), -1.0f, 0.0f);
  EXPECT_TRUE(negative.pool.empty());
  Run(negative, 10);
  EXPECT_EQ(negative.GetLiveParticles(), 0);
}

TEST_F(ParticleSystemTest, TemplateDefaults) {
  const ZFire* fire = Fire();
  const ZSmoke* smoke = Smoke();
  const ZTornado* tornado = Tornado();
  const ZGenericParticleSystem* generic = Generic();
  EXPECT_FLOAT_EQ(fire->particleLife, 1.3f);
  EXPECT_FLOAT_EQ(fire->lifeVariance, 0.5f);
  EXPECT_TRUE(fire->builtInColours);
  EXPECT_FLOAT_EQ(smoke->particleLife, 10.0f);
  EXPECT_FLOAT_EQ(smoke->lifeVariance, 3.0f);
  EXPECT_FLOAT_EQ(tornado->particleLife, 2.0f);
  EXPECT_FLOAT_EQ(tornado->lifeVariance, 1.0f);
  EXPECT_FLOAT_EQ(generic->colourPercentage, 0.5f);
  for (const ZParticleSystem* s : {static_cast<const ZParticleSystem*>(fire), static_cast<const ZParticleSystem*>(smoke),
                                   static_cast<const ZParticleSystem*>(tornado),
                                   static_cast<const ZParticleSystem*>(generic)}) {
    EXPECT_EQ(s->startWidth, 0.0f);
    EXPECT_EQ(s->startHeight, 0.0f);
    EXPECT_EQ(s->endWidth, 0.0f);
    EXPECT_EQ(s->endHeight, 0.0f);
    EXPECT_FALSE(s->active) << "a template is never started";
  }
}

TEST_F(ParticleSystemTest, FaceRotationIsStoredInRadians) {
  ZGenericParticleSystem* t = Generic();
  t->SetFaceRotation(ZVec3(90, 0, 0));
  // 90 degrees becomes about pi/2 radians.
  EXPECT_NEAR(t->faceRotation.x, 1.5708f, 1e-4f);
}

// Life 4 steps, no variance: each step is a quarter of the particle's life.
TEST_F(ParticleSystemTest, ThreeColourBlend) {
  const ZColor4 red(1, 0, 0, 1), green(0, 1, 0, 1), blue(0, 0, 1, 1);
  // percentage is where the middle colour falls in the particle's life. At 50, one quarter of life
  // is halfway from start to middle: (0.5,0.5,0). At 0 the blend runs middle to end over the whole
  // life, so a quarter gives (0,0.75,0.25).
  struct Case {
    float percentage;
    int steps;
    ZColor4 want;
  } cases[] = {
      {50, 1, ZColor4(0.5f, 0.5f, 0, 1)},  // a quarter: halfway start to middle
      {50, 2, ZColor4(0, 1, 0, 1)},        // a half: the middle colour
      {50, 3, ZColor4(0, 0.5f, 0.5f, 1)},  // three quarters: halfway middle to end
      {0, 1, ZColor4(0, 0.75f, 0.25f, 1)}, // percentage 0: middle to end from birth
      {0, 2, ZColor4(0, 0.5f, 0.5f, 1)},
  };
  for (bool fireKind : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(fireKind ? "fire " : "generic ") + std::to_string(c.percentage) + "% after " +
                   std::to_string(c.steps));
      ZParticleSystem* t = nullptr;
      if (fireKind) {
        ZFire* f = Fire();
        f->SetColours(red, green, blue, c.percentage);
        EXPECT_FALSE(f->builtInColours);
        t = f;
      } else {
        ZGenericParticleSystem* g = Generic();
        g->SetColours(red, green, blue, c.percentage);
        t = g;
      }
      // The fire ages at twice the rate: give it twice the life.
      t->SetParticleLife(1, 0, (fireKind ? 8 : 4) * kStep, 0);
      std::unique_ptr<ZParticleSystem> s;
      if (fireKind) {
        s = std::make_unique<ZFire>(*static_cast<ZFire*>(t), u"i", ZVec3(), -1.0f, 0.0f);
      } else {
        s = std::make_unique<ZGenericParticleSystem>(*static_cast<ZGenericParticleSystem*>(t), u"i", ZVec3(), -1.0f,
                                                     0.0f);
      }
      // One particle, born at once, so each step is exactly a quarter of its life.
      s->Emit(1, 0.0f);
      Run(*s, c.steps);
      ASSERT_EQ(s->GetLiveParticles(), 1);
      const float* got = s->GetParticle(0).colour;
      EXPECT_NEAR(got[0], c.want.r, 1e-4f);
      EXPECT_NEAR(got[1], c.want.g, 1e-4f);
      EXPECT_NEAR(got[2], c.want.b, 1e-4f);
      EXPECT_NEAR(got[3], c.want.a, 1e-4f);
    }
  }
}

// Pool 1, life 1 s, start width 2, start height 4, end sizes 0; built-in fire colours are still
// on.
TEST_F(ParticleSystemTest, BuiltInFireColoursFadeToHalfBeforeRemoval) {
  ZFire* t = Fire();
  t->SetParticleLife(1, 0, 1.0f, 0);
  t->SetParticleSize(2, 4, 0, 0);
  ZFire s(*t, u"i", ZVec3(), -1.0f, 0.0f);
  s.Emit(1, 0.0f);
  const float g0 = s.GetParticle(0).colour[1];
  EXPECT_GE(g0, 0.5f);
  EXPECT_LE(g0, 1.0f);
  // Fire ages twice as fast, so 14 steps use 28/30 of the life.
  Run(s, 14);  // 28 thirtieths of its life: just before it goes
  ASSERT_EQ(s.GetLiveParticles(), 1);
  const ZParticle& p = s.GetParticle(0);
  // Green, alpha and width fall by half the fraction of life used: 28/30 used gives a factor of 1
  // - 14/30, about 0.53.
  EXPECT_NEAR(p.colour[1], g0 * (1 - 14 * kStep), 1e-4f);
  EXPECT_NEAR(p.colour[3], 1 - 14 * kStep, 1e-4f);
  EXPECT_NEAR(p.width, 2 * (1 - 14 * kStep), 1e-4f);
}

// Each particle gets a factor e in [0.5, 2] on its sizes; the template's and the instance's own
// sizes stay unscaled.
TEST_F(ParticleSystemTest, ScaleRangeKeepsSizesInRangeAndTemplateUnchanged) {
  ZGenericParticleSystem* t = Generic();
  t->SetParticleLife(400, 0, 1, 0);
  t->SetParticleSize(1, 2, 3, 4);
  t->SetScaleVariation(0.5f, 2.0f);
  ZGenericParticleSystem s(*t, u"i", ZVec3(), -1.0f, 0.0f);
  // 400 particles so the random factor falls both below and above 1.
  s.Emit(400, 0.0f);
  int below = 0, above = 0;
  for (int i = 0; i < s.GetLiveParticles(); ++i) {
    const ZParticle& p = s.GetParticle(i);
    const float e = p.width;  // start width 1
    EXPECT_GE(e, 0.5f);
    EXPECT_LE(e, 2.0f);
    // Start height 2 × e, so the same factor applies to both sizes.
    EXPECT_NEAR(p.height, 2 * e, 1e-5f);
    EXPECT_NEAR(p.widthRate, e * 2, 1e-5f);  // e x (3 - 1) / 1 s
    below += e < 1.0f;
    above += e > 1.0f;
  }
  EXPECT_GT(below, 0);
  EXPECT_GT(above, 0);
  for (const ZParticleSystem* x : {static_cast<const ZParticleSystem*>(t), static_cast<const ZParticleSystem*>(&s)}) {
    EXPECT_EQ(x->startWidth, 1.0f);
    EXPECT_EQ(x->startHeight, 2.0f);
    EXPECT_EQ(x->endWidth, 3.0f);
    EXPECT_EQ(x->endHeight, 4.0f);
    EXPECT_EQ(x->lowerScale, 0.5f);
    EXPECT_EQ(x->upperScale, 2.0f);
  }
}

TEST_F(ParticleSystemTest, BoundingRadius) {
  ZTornado* t = Tornado();
  t->SetParticleLife(10, 0, 2, 1);
  t->SetParticleSize(3, 1, 5, 1);
  t->SetRadius(12);
  // The radius branch takes the speed's size: a negative one still counts.
  t->SetParticleMotion(ZVec3(-2, 0, 0), ZVec3(), ZVec3());
  ZTornado withRadius(*t, u"r", ZVec3(), -1.0f, 0.0f);
  // Longest life 2 + 1 = 3 times speed 2 is 6, plus radius 12, plus the largest size 5: 23.
  EXPECT_FLOAT_EQ(withRadius.boundingRadius, 3 * 2 + 12 + 5);
  ZGenericParticleSystem* g = Generic();
  g->SetParticleLife(10, 0, 2, 1);
  g->SetParticleSize(3, 1, 5, 7);
  g->SetParticleMotion(ZVec3(3, 4, 0), ZVec3(), ZVec3());
  g->SetEmitterVolume(1, 9, 2);
  ZGenericParticleSystem plain(*g, u"p", ZVec3(), -1.0f, 0.0f);
  // Speed 5 is the length of (3,4,0); 5 × 3 + 9 + 7 is 31, where 9 and 7 are the largest volume
  // and size values given, and the expected radius is twice that, 62.
  EXPECT_FLOAT_EQ(plain.boundingRadius, 2 * (5 * 3 + 9 + 7));
}

TEST_F(ParticleSystemTest, TexturePathLongerThanTheFieldIsRefused) {
  // The texture manager reports each file it cannot read: a refused path
  // never reaches it.
  ZSmoke* t = Smoke();
  // A path of exactly the field length is kept; the file does not exist, so one message is logged
  // and the id stays -1.
  const ZString fits(ZParticleSystem::kTexturePathLength, u'a');
  t->LoadTexture(fits);
  EXPECT_EQ(t->texturePath, fits);
  EXPECT_EQ(t->textureId, -1) << "no such file";
  EXPECT_EQ(messages.messages.size(), 1u);
  // One character more: the path is cleared and no new message appears, so the load was never
  // tried.
  t->LoadTexture(fits + u"b");
  EXPECT_TRUE(t->texturePath.empty());
  EXPECT_EQ(t->textureId, -1);
  EXPECT_EQ(messages.messages.size(), 1u);
  // Through the manager: the textures folder and the name together.
  engine.texturesFolder = u"level\\textures\\";
  // Folder and 250 characters together are refused like an over-long path.
  manager.SetTransparencyMap(t, ZString(250, u'x'));
  EXPECT_TRUE(t->texturePath.empty());
  EXPECT_EQ(messages.messages.size(), 1u);
  // The accepted path joins folder and name, and its failed load adds the second message.
  manager.SetTransparencyMap(t, u"smoke.tga");
  EXPECT_EQ(t->texturePath, u"level\\textures\\smoke.tga");
  EXPECT_EQ(messages.messages.size(), 2u);
}

// ---- Tornado ----

class ExposedTornado : public ZTornado {
 public:
  using ZTornado::DrawViewTest;
  using ZTornado::ZTornado;
};

// Degrees are wrapped into [0, 360) and then cut to a whole degree: -0.5 becomes 359.5, index 359;
// -721.3 becomes 358.7, index 358; 720.9 becomes 0.9, index 0. For ±1e30 only the range is
// checked.
TEST_F(ParticleSystemTest, TornadoTableIndex) {
  const struct {
    float degrees;
    int index;
  } cases[] = {{0, 0},       {359.5f, 359}, {362.5f, 2},  {2.5f, 2},   {-0.5f, 359}, {-720, 0},
               {-721.3f, 358}, {720.9f, 0},  {1e30f, -1},  {-1e30f, -1}};
  for (const auto& c : cases) {
    const int i = ZTornado::TableIndex(c.degrees);
    if (c.index >= 0) {
      EXPECT_EQ(i, c.index) << c.degrees;
    }
    EXPECT_GE(i, 0) << c.degrees;
    EXPECT_LT(i, 360) << c.degrees;
  }
  // NaN and infinity both give index 0.
  EXPECT_EQ(ZTornado::TableIndex(std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(ZTornado::TableIndex(std::numeric_limits<float>::infinity()), 0);
}

TEST_F(ParticleSystemTest, TornadoAngleWrapsOnceAndIsDrawnAtItsWholeDegree) {
  ZTornado* t = Tornado();
  t->SetParticleLife(1, 0, 10, 0);
  t->SetRadius(12);
  ZTornado s(*t, u"i", ZVec3(), -1.0f, 0.0f);
  s.Emit(1, 0.0f);
  // The tornado keeps a particle's angle in degrees in position.y.
  ZParticle& p = s.Particle(0);
  p.position.y = 359.5f;
  p.velocity = ZVec3(0, 90, 0);
  // 90 degrees per second × 1/30 s is 3 degrees: Update leaves 362.5 unwrapped.
  s.Update(kStep);
  EXPECT_NEAR(p.position.y, 362.5f, 1e-3f);
  ZVec3 c;
  float w = 0, h = 0;
  s.QuadOf(p, c, w, h);
  EXPECT_NEAR(p.position.y, 2.5f, 1e-3f) << "stored back once reduced";
  // The centre is radius 12 times the table entries for degree 2.
  EXPECT_FLOAT_EQ(c.x, 12 * engine.cosTable[2]);
  EXPECT_FLOAT_EQ(c.y, 12 * engine.sinTable[2]);
}

TEST_F(ParticleSystemTest, TornadoFastNegativeSpinStaysInTheTables) {
  ZTornado* t = Tornado();
  t->SetParticleLife(20, 30, 100, 0);
  t->SetRadius(5);
  // Spin -720 with a spread of 50000 degrees per second gives large negative angles of either
  // sign.
  t->SetParticleMotion(ZVec3(0, -720, 0), ZVec3(0, -50000, 0), ZVec3());
  ZTornado s(*t, u"i", ZVec3(), -1.0f, 0.0f);
  for (int step = 0; step < 300; ++step) {
    s.Update(kStep);
    for (int i = 0; i < s.GetLiveParticles(); ++i) {
      ZVec3 c;
      float w = 0, h = 0;
      s.QuadOf(s.Particle(i), c, w, h);
      const int index = ZTornado::TableIndex(s.GetParticle(i).position.y);
      ASSERT_GE(index, 0);
      ASSERT_LT(index, 360);
      ASSERT_TRUE(std::isfinite(c.x) && std::isfinite(c.y));
    }
  }
  // Life 100 keeps every particle alive, so the pool of 20 is full.
  EXPECT_EQ(s.GetLiveParticles(), 20);
}

TEST_F(ParticleSystemTest, TornadoHalfExtents) {
  ZTornado* t = Tornado();
  t->SetParticleLife(1, 0, 10, 0);
  t->SetRadius(12);
  ZTornado s(*t, u"i", ZVec3(), -1.0f, 0.0f);
  s.Emit(1, 0.0f);
  ZParticle& p = s.Particle(0);
  const struct {
    float angle;
    float w;
  } cases[] = {{0, 8}, {180, 4}, {90, 4}};
  for (const auto& c : cases) {
    // The height varies between calls, so each angle is tried 20 times against the band 1.5w to
    // 1.8w.
    for (int i = 0; i < 20; ++i) {
      p.position.y = c.angle;
      ZVec3 centre;
      float w = 0, h = 0;
      s.QuadOf(p, centre, w, h);
      EXPECT_NEAR(w, c.w, 1e-5f) << c.angle;
      EXPECT_GE(h, 1.5f * c.w - 1e-5f);
      EXPECT_LE(h, 1.8f * c.w + 1e-5f);
    }
  }
}

TEST_F(ParticleSystemTest, TornadoDriftMovesDrawingAndViewSphere) {
  ZTornado* t = Tornado();
  t->SetParticleLife(5, 30, 100, 0);
  t->SetRadius(12);
  // A drift of 3 units per second along x.
  manager.SetTornadoLinearVelocity(t, ZVec3(3, 0, 0));
  // The view: only x >= 20 is inside.
  for (auto& plane : engine.frustum->planes) {
    plane[0] = 1;
    plane[1] = plane[2] = 0;
    plane[3] = -20;
  }
  ExposedTornado s(*t, u"i", ZVec3(), -1.0f, 0.0f);
  s.Update(kStep);
  // A sphere of radius 12 about the origin cannot reach x >= 20.
  EXPECT_FALSE(s.DrawViewTest()) << "radius 12 about the origin";
  Run(s, 299);
  // 300 steps of 1/30 s make 10 s, so the drift is 3 × 10 = 30 along x.
  EXPECT_NEAR(s.age, 10.0f, 1e-3f);
  EXPECT_NEAR(s.Drift().x, 30.0f, 1e-2f);
  EXPECT_TRUE(s.DrawViewTest()) << "the sphere drifted to x = 30";
  OpenView();
  ASSERT_GT(s.GetLiveParticles(), 0);
  ZParticle& p = s.Particle(0);
  p.position.y = 180;  // cos -1: dx = -12 + 30 = 18
  ZVec3 centre;
  float w = 0, h = 0;
  s.QuadOf(p, centre, w, h);
  EXPECT_NEAR(centre.x, -12 + s.Drift().x, 1e-3f);
  // The half width follows the drifted centre: 18 / 1.5 = 12.
  EXPECT_NEAR(w, (-12 + s.Drift().x) / 1.5f, 1e-3f);
}

}  // namespace
