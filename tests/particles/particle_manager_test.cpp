// The particle manager: templates by name, the live list's update and draw
// order, kills, keys, setters that apply to some kinds only, and systems
// that follow an actor's part through emitter links.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "model/object.h"
#include "particle_fixture.h"

namespace {

using vtest::kStep;

// Set in SetUp and cleared in TearDown, so a Logged system's Draw may only run while a test is
// active; a Draw outside that window would dereference null.
std::vector<std::string>* gLog = nullptr;

// Turns engine strings into std::string so names compare with literals and print in gtest
// messages.
std::string Utf8(const ZString& s) { return plat::Utf16ToUtf8(s); }

// Kinds whose update or drawing only report themselves.
template <typename Base>
class Logged : public Base {
 public:
  using Base::Base;
  // Counts each call and reports false once finish is set; the manager tests below show that a
  // system returning false leaves the live list.
  bool Update(float) override {
    ++updates;
    return !finish;
  }
  // Records the name rather than drawing, so the order of this log is the draw order.
  void Draw() override { gLog->push_back(Utf8(this->GetInstanceName())); }
  int updates = 0;
  bool finish = false;
};

class ParticleManagerTest : public vtest::ParticleFixture {
 protected:
  void SetUp() override {
    ParticleFixture::SetUp();
    // Must follow the base SetUp and come before any Draw, since Logged::Draw writes through gLog.
    gLog = &log;
  }
  void TearDown() override { gLog = nullptr; }

  template <typename Kind>
  Logged<Kind>* AddLogged(Kind* tmpl, ZStringView name) {
    // Copies the template with lifetime -1 (endless) and no delay, then puts it on the manager's
    // live list; the test keeps the raw pointer so it can set finish and read updates.
    auto* s = new Logged<Kind>(*tmpl, name, ZVec3(), -1.0f, 0.0f);
    manager.AddLiveSystem(s);
    return s;
  }

  std::vector<std::string> LiveNames() const {
    std::vector<std::string> names;
    // Keeps the live list's order, which the tests use to see which system took a freed slot.
    for (const ZParticleSystem* s : manager.LiveSystems()) names.push_back(Utf8(s->GetInstanceName()));
    return names;
  }

  std::vector<std::string> log;
};

// Three systems a, b, c; when b finishes, c fills its slot, but c must still be updated exactly
// once in that step.
TEST_F(ParticleManagerTest, FinishedSystemIsReplacedByTheLastAndEveryoneRunsOnce) {
  ZGenericParticleSystem* t = Generic();
  auto* a = AddLogged(t, u"a");
  auto* b = AddLogged(t, u"b");
  auto* c = AddLogged(t, u"c");
  b->finish = true;
  manager.Update(kStep);
  EXPECT_EQ(LiveNames(), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(a->updates, 1);
  EXPECT_EQ(c->updates, 1);
  // The last one finishing: nothing is run twice.
  c->finish = true;
  // When c is last its removal moves nothing, so a runs once more and nothing is updated twice.
  manager.Update(kStep);
  EXPECT_EQ(LiveNames(), (std::vector<std::string>{"a"}));
  EXPECT_EQ(a->updates, 2);
}

// Expected order: each smoke system in insertion order, then every other kind in insertion order.
TEST_F(ParticleManagerTest, SmokeIsDrawnFirst) {
  AddLogged(Fire(), u"fire");
  AddLogged(Smoke(), u"smoke1");
  AddLogged(Generic(), u"generic");
  AddLogged(Smoke(), u"smoke2");
  AddLogged(Tornado(), u"tornado");
  manager.Draw();
  EXPECT_EQ(log, (std::vector<std::string>{"smoke1", "smoke2", "fire", "generic", "tornado"}));
}

TEST_F(ParticleManagerTest, TemplatesOfOneNameUseTheFirst) {
  ZFire* first = Fire(u"f");
  ZFire* second = Fire(u"f");
  ASSERT_NE(first, second);
  EXPECT_EQ(manager.FindTemplate(u"f"), first);
  EXPECT_EQ(manager.FindTemplate(u"F"), nullptr) << "names compare exactly";
  // FindTemplate gives the first "f", so pool 50, rate 20, life 3 reach only it; the second keeps
  // pool 0 and the fire default life of 1.3.
  manager.SetParticleLife(manager.FindTemplate(u"f"), 50, 20, 3, 0);
  EXPECT_EQ(first->maxParticles, 50);
  EXPECT_EQ(second->maxParticles, 0);
  EXPECT_FLOAT_EQ(second->particleLife, 1.3f);
  ZActor actor(&engine);
  // An empty link name makes an unbound system from the first "f": 50 pool entries and life 3.
  ZParticleSystem* s = manager.CreateSystemForActor(u"f", &actor, u"", u"x", ZVec3(), -1.0f, 0.0f);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->pool.size(), 50u);
  EXPECT_FLOAT_EQ(s->particleLife, 3.0f);
  EXPECT_EQ(s->GetKind(), ZParticleSystem::Kind::kFire);
}

TEST_F(ParticleManagerTest, KillSystem) {
  ZFire* t = Fire(u"f");
  ZParticleSystem* x1 = manager.CreateSystem(t, u"x", ZVec3(), -1.0f);
  ZParticleSystem* y = manager.CreateSystem(t, u"y", ZVec3(), -1.0f);
  ZParticleSystem* x2 = manager.CreateSystem(t, u"x", ZVec3(), -1.0f);
  ASSERT_TRUE(x1 && y && x2);
  const int32_t keyX2 = x2->GetInstanceKey();
  // Arguments: actor, template name, link name, instance name; an unknown template removes
  // nothing.
  manager.KillSystem(nullptr, u"nothing", u"", u"x");
  EXPECT_EQ(manager.LiveSystems().size(), 3u) << "no template of that name";
  // Only one of the two "x" systems goes: x1 is removed and x2, last in the list, moves into slot
  // 0.
  manager.KillSystem(nullptr, u"f", u"", u"x");
  ASSERT_EQ(manager.LiveSystems().size(), 2u);
  // The last took the first's slot.
  EXPECT_EQ(manager.LiveSystems()[0]->GetInstanceKey(), keyX2);
  EXPECT_EQ(manager.LiveSystems()[1], y);
  manager.KillSystem(nullptr, u"f", u"", u"absent");
  EXPECT_EQ(manager.LiveSystems().size(), 2u);
  // The key recorded before the move still finds x2 after it has changed slots.
  manager.RemoveSystemByKey(keyX2);
  EXPECT_EQ(LiveNames(), (std::vector<std::string>{"y"}));
  // A null template, a null actor and an unknown template name each give nullptr and add nothing.
  EXPECT_EQ(manager.CreateSystem(nullptr, u"z", ZVec3(), -1.0f), nullptr);
  EXPECT_EQ(manager.CreateSystemForActor(u"f", nullptr, u"", u"z", ZVec3(), -1.0f, 0.0f), nullptr);
  ZActor actor(&engine);
  EXPECT_EQ(manager.CreateSystemForActor(u"g", &actor, u"", u"z", ZVec3(), -1.0f, 0.0f), nullptr);
}

// Instance keys come from a counter that Clear does not reset: 0 and 1, then 2 after Clear.
TEST_F(ParticleManagerTest, KeysContinueAfterClear) {
  ZSmoke* t = Smoke();
  EXPECT_EQ(manager.CreateSystem(t, u"a", ZVec3(), -1.0f)->GetInstanceKey(), 0);
  EXPECT_EQ(manager.CreateSystem(t, u"b", ZVec3(), -1.0f)->GetInstanceKey(), 1);
  manager.Clear();
  EXPECT_TRUE(manager.Templates().empty());
  EXPECT_TRUE(manager.LiveSystems().empty());
  // Clear emptied the templates, so Smoke() registers a new one here.
  EXPECT_EQ(manager.CreateSystem(Smoke(), u"c", ZVec3(), -1.0f)->GetInstanceKey(), 2);
}

TEST_F(ParticleManagerTest, KindSpecificSettersLeaveOtherKindsAlone) {
  const ZColor4 red(1, 0, 0, 1), green(0, 1, 0, 1), blue(0, 0, 1, 1);
  ZSmoke* smoke = Smoke();
  ZTornado* tornado = Tornado();
  ZFire* fire = Fire();
  ZGenericParticleSystem* generic = Generic();
  // The last argument is a whole percentage: 20 is stored as 0.2 on fire and 70 as 0.7 on generic,
  // and on fire it also turns builtInColours off.
  manager.SetParticleColor(smoke, red, green, blue, 50);
  manager.SetParticleColor(tornado, red, green, blue, 50);
  manager.SetParticleColor(fire, red, green, blue, 20);
  manager.SetParticleColor(generic, red, green, blue, 70);
  EXPECT_FALSE(fire->builtInColours);
  EXPECT_FLOAT_EQ(fire->colourPercentage, 0.2f);
  EXPECT_EQ(fire->middleColour, green);
  EXPECT_FLOAT_EQ(generic->colourPercentage, 0.7f);
  EXPECT_EQ(generic->endColour, blue);
  // Smoke and tornado particles keep their own colours.
  smoke->SetParticleLife(1, 0, 1, 0);
  ZSmoke s(*smoke, u"s", ZVec3(), -1.0f, 0.0f);
  s.Emit(1, 0.0f);
  EXPECT_EQ(s.GetParticle(0).colour[2], 1.0f);

  // The tornado velocity setter changes a tornado's linearVelocity but leaves fire's velocities
  // and colour flag alone.
  manager.SetTornadoLinearVelocity(fire, ZVec3(3, 0, 0));
  manager.SetTornadoLinearVelocity(tornado, ZVec3(4, 0, 0));
  EXPECT_EQ(tornado->linearVelocity, ZVec3(4, 0, 0));
  EXPECT_EQ(fire->emitterVelocity, ZVec3());
  EXPECT_EQ(fire->particleVelocity, ZVec3());
  EXPECT_FALSE(fire->builtInColours);
  manager.SetTornadoRadius(fire, 7);
  EXPECT_FLOAT_EQ(fire->radius, 7.0f) << "the radius is every kind's";

  // Null templates are left alone.
  manager.SetParticleLife(nullptr, 1, 1, 1, 1);
  manager.SetTransparencyMap(nullptr, u"x.tga");
  EXPECT_FALSE(manager.AddEmitterLink(nullptr, u"l", 1, u"o", u"p", false));
}

// ---- Emitter links ----

class EmitterLinkTest : public ParticleManagerTest {
 protected:
  // An actor of model "robot" with a part "hand" at its reference pose.
  std::unique_ptr<ZActor> MakeActor(ZStringView instance) {
    // An actor of first name "robot", second name the instance, unit scale and one part "hand".
    auto actor = std::make_unique<ZActor>(&engine);
    actor->firstName = u"robot";
    actor->secondName = ZString(instance);
    actor->scale = ZVec3(1, 1, 1);
    auto* hand = new ZObject(&engine);
    hand->name = u"hand";
    actor->objects.push_back(hand);
    return actor;
  }
  // Pool 100, rate 30, life 1; velocity (1,0,0), spread (0,2,0), acceleration (0,0,3). Three
  // links: "flame" (1, owner "robot", rotate motion on), "mine" (0, owner "robot1", rotate off)
  // and "nopart", whose part "foot" no actor has.
  ZFire* LinkedFire() {
    ZFire* t = Fire(u"torch");
    t->SetParticleLife(100, 30, 1, 0);
    t->SetParticleMotion(ZVec3(1, 0, 0), ZVec3(0, 2, 0), ZVec3(0, 0, 3));
    EXPECT_TRUE(manager.AddEmitterLink(t, u"flame", 1, u"robot", u"hand", true));
    EXPECT_TRUE(manager.AddEmitterLink(t, u"mine", 0, u"robot1", u"hand", false));
    EXPECT_TRUE(manager.AddEmitterLink(t, u"nopart", 1, u"robot", u"foot", false));
    return t;
  }
};

// A second link of the same name is refused even when its other fields differ.
TEST_F(EmitterLinkTest, AddEmitterLinkRefusesARepeatedName) {
  ZFire* t = Fire();
  EXPECT_TRUE(manager.AddEmitterLink(t, u"l", 1, u"robot", u"hand", false));
  EXPECT_FALSE(manager.AddEmitterLink(t, u"l", 0, u"other", u"leg", true));
  EXPECT_TRUE(manager.AddEmitterLink(t, u"L", 0, u"other", u"leg", true)) << "names compare exactly";
  ASSERT_EQ(t->GetEmitterLinks().size(), 2u);
  EXPECT_EQ(t->GetEmitterLinks()[0].partName, u"hand");
  // Over-long names are cut to their fields.
  EXPECT_TRUE(manager.AddEmitterLink(t, ZString(300, u'n'), 1, ZString(600, u'o'), ZString(300, u'p'), false));
  const ZEmitterLink& cut = t->GetEmitterLinks().back();
  EXPECT_EQ(cut.linkName.size(), ZEmitterLink::kNameLength);
  EXPECT_EQ(cut.ownerName.size(), ZEmitterLink::kOwnerNameLength);
  EXPECT_EQ(cut.partName.size(), ZEmitterLink::kNameLength);
}

// The offset (10,0,0) turned 90 degrees about z becomes (0,10,0); adding the actor's position
// (100,0,0) gives (100,10,0). The instance name "ignored" gives way to the link name.
TEST_F(EmitterLinkTest, EmitterFollowsTheActorsPlacement) {
  ZFire* t = LinkedFire();
  auto actor = MakeActor(u"robot1");
  actor->position = ZVec3(100, 0, 0);
  actor->rotation[2] = 90;
  ZParticleSystem* s = manager.CreateSystemForActor(u"torch", actor.get(), u"flame", u"ignored", ZVec3(10, 0, 0),
                                                    -1.0f, 0.0f);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetInstanceName(), u"flame") << "a bound system carries its link's name";
  EXPECT_EQ(s->GetBoundActor(), actor.get());
  EXPECT_EQ(s->GetBoundPart(), actor->objects[0]);
  EXPECT_NEAR(s->emitterPosition.x, 100, 1e-4f);
  EXPECT_NEAR(s->emitterPosition.y, 10, 1e-4f);
  EXPECT_NEAR(s->emitterPosition.z, 0, 1e-4f);
  // Rotate motion: the velocity, spread and acceleration turn with the actor.
  EXPECT_NEAR(s->particleVelocity.y, 1, 1e-5f);
  EXPECT_NEAR(s->velocityVariance.x, -2, 1e-5f);
  EXPECT_NEAR(s->particleAcceleration.z, 3, 1e-5f);
  // The template stays unbound.
  EXPECT_EQ(t->GetBoundActor(), nullptr);
  EXPECT_EQ(t->GetBoundPart(), nullptr);

  // Scale enters the drawing only; the part's pose moves the emitter.
  actor->scale = ZVec3(2, 2, 2);
  actor->objects[0]->objectMatrix.SetTranslation(0, 0, 5);
  manager.Update(kStep);
  EXPECT_EQ(s->drawScale, ZVec3(2, 2, 2));
  EXPECT_NEAR(s->emitterPosition.x, 100, 1e-4f);
  EXPECT_NEAR(s->emitterPosition.y, 10, 1e-4f);
  EXPECT_NEAR(s->emitterPosition.z, 5, 1e-4f);
  EXPECT_GT(s->GetLiveParticles(), 0);
  EXPECT_NEAR(s->GetParticle(0).position.z, 5, 1e-4f);

  // Without rotate motion the motion keeps the script's values.
  ZParticleSystem* plain = manager.CreateSystemForActor(u"torch", actor.get(), u"mine", u"", ZVec3(), -1.0f, 0.0f);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->particleVelocity, ZVec3(1, 0, 0));
  EXPECT_EQ(plain->velocityVariance, ZVec3(0, 2, 0));
}

TEST_F(EmitterLinkTest, WhoALinkBinds) {
  LinkedFire();
  auto robot1 = MakeActor(u"robot1");
  auto robot2 = MakeActor(u"robot2");
  auto other = MakeActor(u"dog1");
  other->firstName = u"dog";
  // binds says whether a system is expected; the live count must grow by one exactly then.
  const struct {
    ZActor* actor;
    const char16_t* link;
    bool binds;
  } cases[] = {
      {robot1.get(), u"flame", true},  {robot2.get(), u"flame", true},   // "type:" binds every robot
      {robot1.get(), u"mine", true},   {robot2.get(), u"mine", false},   // "name:" one instance
      {other.get(), u"flame", false},  {other.get(), u"mine", false},    // another model
      {robot1.get(), u"nopart", false},                                  // no part of that name
      {robot1.get(), u"unknown", false},
  };
  for (const auto& c : cases) {
    const size_t before = manager.LiveSystems().size();
    ZParticleSystem* s = manager.CreateSystemForActor(u"torch", c.actor, c.link, u"", ZVec3(), -1.0f, 0.0f);
    EXPECT_EQ(s != nullptr, c.binds) << Utf8(c.actor->secondName) << " " << Utf8(c.link);
    EXPECT_EQ(manager.LiveSystems().size(), before + (c.binds ? 1 : 0));
  }
}

TEST_F(EmitterLinkTest, RemovedActorEndsEndlessSystemsAndReleasesTheOthers) {
  LinkedFire();
  auto actor = MakeActor(u"robot1");
  actor->position = ZVec3(50, 0, 0);
  // The endless system follows "flame" (any robot), the 5 s one follows "mine", and the third has
  // no link.
  ZParticleSystem* endless = manager.CreateSystemForActor(u"torch", actor.get(), u"flame", u"", ZVec3(), -1.0f, 0.0f);
  ZParticleSystem* timed = manager.CreateSystemForActor(u"torch", actor.get(), u"mine", u"", ZVec3(), 5.0f, 0.0f);
  ZParticleSystem* loose = manager.CreateSystemForActor(u"torch", actor.get(), u"", u"free", ZVec3(7, 0, 0), -1.0f, 0.0f);
  ASSERT_TRUE(endless && timed && loose);
  EXPECT_EQ(loose->GetBoundActor(), nullptr) << "made without a link: unbound";
  EXPECT_EQ(loose->emitterPosition, ZVec3(7, 0, 0));
  manager.Update(kStep);

  // Expected: the endless linked system goes, the timed one is unbound and detached, and the
  // unlinked one is untouched.
  manager.ReleaseActorSystems(actor.get());
  actor.reset();  // the actor is deleted right after its release
  ASSERT_EQ(manager.LiveSystems().size(), 2u);
  EXPECT_EQ(timed->GetBoundActor(), nullptr);
  EXPECT_EQ(timed->GetBoundPart(), nullptr);
  EXPECT_TRUE(timed->detached);
  // It stays where the actor left it and emits until its lifetime ends.
  int steps = 1;
  bool alive = true;
  while (alive && steps < 400) {
    const size_t before = manager.LiveSystems().size();
    manager.Update(kStep);
    ++steps;
    alive = manager.LiveSystems().size() == before;
    if (alive) {
      EXPECT_EQ(timed->emitterPosition, ZVec3(50, 0, 0));
      // Lifetime 5 s is 150 steps of 1/30 s, so it must not be dying before step 149.
      if (steps < 149) {
        EXPECT_FALSE(timed->dying) << steps;
      }
    }
  }
  // 5 s of emission, then up to 1 s / 2 of particle life.
  EXPECT_GE(steps, 150);
  EXPECT_LE(steps, 170);
  EXPECT_EQ(LiveNames(), (std::vector<std::string>{"free"}));
  // A later system of that template without a link follows nothing.
  ZActor other(&engine);
  // Without a link the emitter stays at the given offset (1,2,3) even after an Update.
  ZParticleSystem* later = manager.CreateSystemForActor(u"torch", &other, u"", u"later", ZVec3(1, 2, 3), 2.0f, 0.0f);
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(later->GetBoundActor(), nullptr);
  manager.Update(kStep);
  EXPECT_EQ(later->emitterPosition, ZVec3(1, 2, 3));
  // Kills by link compare with the actor, never with a released one.
  manager.KillSystem(nullptr, u"torch", u"mine", u"");
  // Still "free" and "later".
  EXPECT_EQ(manager.LiveSystems().size(), 2u);
}

// Both robots bind "flame"; a kill naming actor b removes only b's system.
TEST_F(EmitterLinkTest, KillByLinkTakesTheActorsSystem) {
  LinkedFire();
  auto a = MakeActor(u"robot1");
  auto b = MakeActor(u"robot2");
  ZParticleSystem* sa = manager.CreateSystemForActor(u"torch", a.get(), u"flame", u"", ZVec3(), -1.0f, 0.0f);
  ZParticleSystem* sb = manager.CreateSystemForActor(u"torch", b.get(), u"flame", u"", ZVec3(), -1.0f, 0.0f);
  ASSERT_TRUE(sa && sb);
  manager.KillSystem(b.get(), u"torch", u"flame", u"");
  ASSERT_EQ(manager.LiveSystems().size(), 1u);
  EXPECT_EQ(manager.LiveSystems()[0], sa);
}

}  // namespace

namespace {

// The player build: repeated link names are kept, a hidden model hides its
// systems, and the model's scale and two placement matrices place the
// emitter.
TEST(PlayerEmitterLink, PlacementMatricesScaleAndVisibility) {
  // A fresh seed and an engine in the player variant, separate from the fixture's engine.
  plat::UiRandom().Seed(7);
  ZVariantFlags variants;
  variants.player = 1;
  ZEngine engine(variants);
  ZParticleManager manager(&engine);
  ZParticleSystem* t = manager.RegisterSmokeSystem(u"puff");
  t->SetParticleLife(10, 30, 1, 0);
  t->SetParticleMotion(ZVec3(1, 0, 0), ZVec3(), ZVec3());
  // Link type 1 to model "robot", part "hand", rotate motion on; this build accepts the same link
  // name twice.
  EXPECT_TRUE(manager.AddEmitterLink(t, u"l", 1, u"robot", u"hand", true));
  EXPECT_TRUE(manager.AddEmitterLink(t, u"l", 1, u"robot", u"hand", true)) << "no name test in this build";

  ZActor actor(&engine);
  actor.firstName = u"robot";
  actor.secondName = u"robot1";
  auto* hand = new ZObject(&engine);
  hand->name = u"hand";
  actor.objects.push_back(hand);
  // Scale 2, a 90 degree turn about z, an outer translation of 7 along z and a half turn inside
  // the placement matrix.
  actor.scale = ZVec3(2, 2, 2);
  actor.rotation[2] = 90;
  actor.outerMatrix.SetTranslation(0, 0, 7);
  actor.placementMatrix.Rotate(2, 3.14159265f);  // a half turn inside the model's rotation

  ZParticleSystem* s = manager.CreateSystemForActor(u"puff", &actor, u"l", u"", ZVec3(1, 0, 0), -1.0f, 0.0f);
  ASSERT_NE(s, nullptr);
  // (1, 0, 0) scaled to (2, 0, 0), half-turned to (-2, 0, 0), turned about
  // z to (0, -2, 0), then lifted by the outer matrix.
  EXPECT_NEAR(s->emitterPosition.x, 0, 1e-4f);
  EXPECT_NEAR(s->emitterPosition.y, -2, 1e-4f);
  EXPECT_NEAR(s->emitterPosition.z, 7, 1e-4f);
  // (1,0,0) half-turned is (-1,0,0) and turned about z is (0,-1,0); unlike the position it is not
  // doubled by the scale.
  EXPECT_NEAR(s->particleVelocity.y, -1, 1e-4f) << "motion turns without the translations";
  EXPECT_NEAR(s->particleVelocity.z, 0, 1e-4f);

  // Visibility is read from the actor on each Update.
  actor.visible = 0;
  s->Update(1.0f / 30.0f);
  EXPECT_TRUE(s->hidden);
  actor.visible = 1;
  s->Update(1.0f / 30.0f);
  EXPECT_FALSE(s->hidden);
  // The link makes this system endless and bound, so releasing the actor removes it and the list
  // is empty.
  manager.ReleaseActorSystems(&actor);
  EXPECT_TRUE(manager.LiveSystems().empty());
}

}  // namespace
