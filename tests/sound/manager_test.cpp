// The sound manager on the null device: regions, the file cache, actor
// sound instances and their lists.
#include <AL/al.h>

#include <filesystem>

#include "actor/actor.h"
#include "actor/actor_event.h"
#include "core/world.h"
#include "model/object.h"
#include "render/camera.h"
#include "sound_fixture.h"
#include "support/test_support.h"
#include "wav_files.h"

using vtest::MakeWav;
using vtest::WaitUntil;
using vtest::WavSpec;

namespace {

// The project folder is the temp dir, so sound file names resolve under its sounds folder. The
// world has one camera, which is current, so Update has a listener and a region position.
class SoundManagerTest : public vtest::SoundFixture {
 protected:
  void SetUp() override {
    SoundFixture::SetUp();
    engine->projectFolder = plat::Utf8ToUtf16(dir.Path().string());
    world = std::make_unique<ZWorld>(engine.get());
    camera = new ZCamera(engine.get());
    world->cameras.push_back(camera);
    world->currentCamera = camera;
  }
  void TearDown() override {
    // Sounds go before the world they look at.
    manager->Clear();
    // The world goes before the fixture's own teardown.
    world.reset();
    SoundFixture::TearDown();
  }
  void WriteSound(const std::string& name, const WavSpec& spec) { dir.Write("sounds/" + name, MakeWav(spec)); }

  // Returns -1 when the sound has no current source, keeping "no source yet" apart from a real
  // gain of 0.
  static float Gain(const ZSound* s) {
    float g = -1.0f;
    if (s->CurrentSource()) alGetSourcef(s->CurrentSource(), AL_GAIN, &g);
    return g;
  }

  vtest::TempDir dir;
  std::unique_ptr<ZWorld> world;
  ZCamera* camera = nullptr;
};

// Long enough to stream through a whole test.
const WavSpec kLong{1, 1, 8000, 16, 400000};
// Used where the instance must end within a WaitUntil.
const WavSpec kShort{1, 1, 1000000, 16, 1000};

}  // namespace

TEST_F(SoundManagerTest, RegionsWeightAmbientSoundsAndPauseOnTheEdge) {
  WriteSound("a.wav", kLong);
  ASSERT_TRUE(manager->RegisterAmbientSound(u"a", u"a.wav"));
  ASSERT_TRUE(manager->RegisterAmbientSound(u"b", u"a.wav"));
  // A second registration under an existing name is refused.
  EXPECT_FALSE(manager->RegisterAmbientSound(u"a", u"a.wav"));
  manager->AddNamedRegion(u"wide", 0, 100, 200, 0);
  manager->AddNamedRegion(u"narrow", 40, 100, 60, 0);
  EXPECT_TRUE(manager->HasRegion(u"wide"));
  EXPECT_FALSE(manager->HasRegion(u"other"));
  ZSound* a = manager->FindAmbientSound(u"a");
  ZSound* b = manager->FindAmbientSound(u"b");
  manager->AddSoundToRegion(a, u"wide");
  manager->AddSoundToRegion(b, u"narrow");
  // Every ambient sound now belongs to a region.
  EXPECT_TRUE(manager->OutsideRegions().empty());

  camera->SetPosition(ZVec3(50.0f, 30.0f, 5.0f));
  manager->Update();
  EXPECT_FLOAT_EQ(manager->Regions()[0].normalizedWeight, 0.75f);
  EXPECT_FLOAT_EQ(manager->Regions()[1].normalizedWeight, 0.25f);
  // The AL gain is polled until it reaches each region's normalized weight.
  EXPECT_TRUE(WaitUntil([&] { return std::abs(Gain(a) - 0.75f) < 1e-6f && std::abs(Gain(b) - 0.25f) < 1e-6f; }))
      << Gain(a) << " " << Gain(b);
  EXPECT_FALSE(a->IsPaused());

  // On the edge of the narrow region, and at 0.9 inside the wide one
  // (truncated onto its edge): both are outside.
  for (const ZVec3& p : {ZVec3(40.0f, 30.0f, 0.0f), ZVec3(0.9f, 30.0f, 0.0f)}) {
    camera->SetPosition(p);
    manager->Update();
    EXPECT_TRUE(b->IsPaused());
  }
  EXPECT_TRUE(a->IsPaused());
  // IsPaused is the manager's flag; this waits until the AL source itself reports paused.
  EXPECT_TRUE(WaitUntil([&] {
    ALint st = 0;
    alGetSourcei(a->CurrentSource(), AL_SOURCE_STATE, &st);
    return st == AL_PAUSED;
  }));
  // Back inside both regions, both resume.
  camera->SetPosition(ZVec3(50.0f, 30.0f, 0.0f));
  manager->Update();
  EXPECT_FALSE(a->IsPaused());
  EXPECT_FALSE(b->IsPaused());
}

TEST_F(SoundManagerTest, UnnamedRegionTakesTheSoundsSinceTheLastOne) {
  WriteSound("a.wav", kLong);
  ASSERT_TRUE(manager->RegisterAmbientSound(u"a", u"a.wav"));
  ASSERT_TRUE(manager->AddRegionForNewSounds(0, 100, 200, 0));
  ASSERT_TRUE(manager->RegisterAmbientSound(u"b", u"a.wav"));
  ASSERT_TRUE(manager->RegisterAmbientSound(u"c", u"a.wav"));
  ASSERT_TRUE(manager->AddRegionForNewSounds(300, 100, 400, 0));
  ASSERT_EQ(manager->Regions().size(), 2u);
  EXPECT_EQ(manager->Regions()[0].sounds.size(), 1u);
  EXPECT_EQ(manager->Regions()[1].sounds.size(), 2u);
  // They stay outside every named region too: full gain, paused by region.
  EXPECT_EQ(manager->OutsideRegions().size(), 3u);
  camera->SetPosition(ZVec3(50.0f, 30.0f, 0.0f));
  manager->Update();
  manager->Update();
  EXPECT_FALSE(manager->FindAmbientSound(u"a")->IsPaused());
  // The camera at x = 50 is outside the 300..400 region, so b and c pause while a plays.
  EXPECT_TRUE(manager->FindAmbientSound(u"b")->IsPaused());
  EXPECT_TRUE(manager->FindAmbientSound(u"c")->IsPaused());
}

TEST_F(SoundManagerTest, SmallFilesAreCachedUntilTheLimit) {
  // 1,048,576 bytes is not cached and 1,048,575 is, so a file is cached only below that size.
  const std::string big(1048576, 'x');
  const std::string almost(1048575, 'x');
  dir.Write("sounds/almost.wav", almost);
  dir.Write("sounds/big.wav", big);
  const ZString folder = engine->projectFolder + u"\\sounds\\";
  EXPECT_NE(manager->GetCachedFile(folder + u"almost.wav").bytes, nullptr);
  EXPECT_EQ(manager->GetCachedFile(folder + u"big.wav").bytes, nullptr);
  EXPECT_EQ(manager->CacheTotal(), 1048575);
  // The same path is read once.
  EXPECT_EQ(manager->GetCachedFile(folder + u"almost.wav").bytes, manager->GetCachedFile(folder + u"almost.wav").bytes);
  EXPECT_EQ(manager->CacheTotal(), 1048575);
  // Fill up to one byte below the limit through links to one file.
  const std::string million(1000000, 'y');
  // Each link name is cached separately, so the one 1,000,000-byte file counts once per path. Only
  // m0..m14 are read: 1,048,575 + 15 * 1,000,000 = 16,048,575.
  const auto one = dir.Write("sounds/m0.wav", million);
  for (int i = 1; i < 16; ++i) {
    std::filesystem::create_symlink(one, dir.Path() / "sounds" / ("m" + std::to_string(i) + ".wav"));
  }
  for (int i = 0; i < 15; ++i) {
    EXPECT_NE(manager->GetCachedFile(folder + u"m" + plat::Utf8ToUtf16(std::to_string(i)) + u".wav").bytes, nullptr);
  }
  EXPECT_EQ(manager->CacheTotal(), 16048575);
  // 728,640 bytes bring the total to 16,777,215; one more byte would reach the limit and is
  // refused.
  dir.Write("sounds/fill.wav", std::string(16777215 - 16048575, 'z'));
  EXPECT_NE(manager->GetCachedFile(folder + u"fill.wav").bytes, nullptr);
  EXPECT_EQ(manager->CacheTotal(), 16777215);
  dir.Write("sounds/one.wav", std::string(1, 'z'));
  EXPECT_EQ(manager->GetCachedFile(folder + u"one.wav").bytes, nullptr) << "would reach the limit";
  EXPECT_EQ(manager->CacheTotal(), 16777215);
  manager->Clear();
  EXPECT_EQ(manager->CacheTotal(), 0);
}

TEST_F(SoundManagerTest, OneInstancePerEventAndOwner) {
  WriteSound("s.wav", kLong);
  ASSERT_TRUE(manager->RegisterSound(u"s", u"s.wav"));
  ASSERT_TRUE(manager->RegisterSound(u"loop", u"s.wav"));
  EXPECT_FALSE(manager->RegisterSound(u"s", u"s.wav"));
  // Makes "loop" a looping template.
  manager->SetSoundLoop(u"loop", 1.0f, 0.0f, 0.0f, false);
  // With the gate open, instances start their threads at once.
  engine->soundStartGate = 1;
  ZActor owner(engine.get());
  ZActor other(engine.get());
  ZSoundParams p;
  p.soundName = u"s";
  ZSound* first = manager->PlayActorSound(p, &owner, 7, false);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->HasThread());
  // One instance per owner and event id: a repeat returns null, while another id or owner gets its
  // own. This leaves four instances: (owner, 7), (owner, 8), (other, 7) and the loop.
  EXPECT_EQ(manager->PlayActorSound(p, &owner, 7, false), nullptr);
  EXPECT_EQ(manager->PlayActorSound(p, &owner, 7, true), nullptr) << "the flag needs a looping template";
  EXPECT_NE(manager->PlayActorSound(p, &owner, 8, false), nullptr);
  EXPECT_NE(manager->PlayActorSound(p, &other, 7, false), nullptr);
  p.soundName = u"loop";
  // A looping template needs the flag set, and a non-looping one refuses it.
  EXPECT_EQ(manager->PlayActorSound(p, &owner, 7, false), nullptr);
  EXPECT_NE(manager->PlayActorSound(p, &owner, 7, true), nullptr);
  p.soundName = u"missing";
  EXPECT_EQ(manager->PlayActorSound(p, &owner, 9, false), nullptr);
  EXPECT_EQ(manager->Instances().size(), 4u);
}

TEST_F(SoundManagerTest, RemovingAnActorStopsOnlyItsLinkedInstances) {
  WriteSound("s.wav", kLong);
  ASSERT_TRUE(manager->RegisterSound(u"s", u"s.wav"));
  ZSound* tmpl = manager->FindSound(u"s");
  ASSERT_TRUE(manager->AddSoundLink(tmpl, u"mouth", 1, u"robot", u"head"));
  EXPECT_FALSE(manager->AddSoundLink(tmpl, u"mouth", 1, u"robot", u"head"));
  // A link to an absent actor is accepted here; only playing through it fails.
  ASSERT_TRUE(manager->AddSoundLink(tmpl, u"foot", 0, u"nobody", u"leg"));

  ZActor actor(engine.get());
  actor.firstName = u"robot";
  actor.secondName = u"robot1";
  auto* head = new ZObject(engine.get());
  head->name = u"head";
  head->objectMatrix.SetTranslation(1.0f, 2.0f, 3.0f);
  actor.objects.push_back(head);
  // firstName matches the link's actor name, and head is its part.
  actor.position = ZVec3(100.0f, 0.0f, 0.0f);

  ZSoundParams linked;
  linked.soundName = u"s";
  linked.linkName = u"mouth";
  ZSoundParams unlinked;
  unlinked.soundName = u"s";
  unlinked.position = ZVec3(5.0f, 5.0f, 5.0f);
  ZSoundParams noPart = linked;
  noPart.linkName = u"foot";

  // Before play: both wait on the pending list.
  ZSound* a = manager->PlayActorSound(linked, &actor, 1, false);
  ZSound* b = manager->PlayActorSound(unlinked, &actor, 2, false);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(manager->PlayActorSound(noPart, &actor, 3, false), nullptr) << "a link that attaches nowhere";
  EXPECT_EQ(manager->Instances().size(), 2u);
  EXPECT_EQ(manager->Pending().size(), 2u);
  EXPECT_EQ(a->GetActor(), &actor);
  EXPECT_EQ(b->GetActor(), nullptr);

  // With the gate still 0, Update positions instances but starts none.
  manager->Update();
  EXPECT_EQ(manager->Pending().size(), 2u) << "the gate is closed";
  EXPECT_FALSE(a->HasThread());
  // The linked instance follows its part: the point in the part's frame,
  // then the actor's place.
  const ZVec3 at = a->GetPosition();
  // The part's translation (1, 2, 3) plus the actor's position (100, 0, 0).
  EXPECT_FLOAT_EQ(at.x, 101.0f);
  EXPECT_FLOAT_EQ(at.y, 2.0f);
  EXPECT_FLOAT_EQ(at.z, 3.0f);

  // Only a is attached to the actor; b has no actor and stays.
  manager->RemoveActorSounds(&actor);
  EXPECT_EQ(manager->Instances().size(), 1u);
  EXPECT_EQ(manager->Pending().size(), 1u) << "the removed instance leaves the pending list too";
  EXPECT_EQ(manager->Instances()[0], b);

  engine->soundStartGate = 1;
  manager->Update();
  EXPECT_TRUE(manager->Pending().empty());
  EXPECT_TRUE(b->HasThread());
  ZSound* c = manager->PlayActorSound(linked, &actor, 4, false);
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->HasThread()) << "after play starts, instances start at once";
  manager->RemoveActorSounds(&actor);
  ASSERT_EQ(manager->Instances().size(), 1u);
  EXPECT_EQ(manager->Instances()[0], b);
}

TEST_F(SoundManagerTest, FinishedInstancesGoAndStopFindsByTarget) {
  WriteSound("short.wav", kShort);
  WriteSound("long.wav", kLong);
  ASSERT_TRUE(manager->RegisterSound(u"short", u"short.wav"));
  ASSERT_TRUE(manager->RegisterSound(u"long", u"long.wav"));
  engine->soundStartGate = 1;
  ZActor actor(engine.get());
  ZSoundParams p;
  p.soundName = u"short";
  ZSound* s = manager->PlayActorSound(p, &actor, 1, false);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(WaitUntil([&] { return s->IsFinished(); }));
  manager->Update();
  EXPECT_TRUE(manager->Instances().empty());

  p.soundName = u"long";
  p.targetName = u"door";
  ZSound* l = manager->PlayActorSound(p, &actor, 2, false);
  ASSERT_NE(l, nullptr);
  // The arguments are name, actor, link and target. A request with no actor and no link finds the
  // instance by its target.
  EXPECT_EQ(manager->FindActorSound(u"long", nullptr, u"", u"door"), l);
  EXPECT_EQ(manager->FindActorSound(u"long", &actor, u"", u"window"), nullptr);
  // An unlinked instance has no attached actor: a request without one and
  // without a link finds it whatever the target.
  EXPECT_EQ(manager->FindActorSound(u"long", nullptr, u"", u"window"), l);
  EXPECT_EQ(manager->FindActorSound(u"short", nullptr, u"", u"door"), nullptr);
  // Stop marks it finished, and the next Update removes it from the list.
  manager->StopActorSound(u"long", nullptr, u"", u"door");
  EXPECT_TRUE(l->IsFinished());
  manager->Update();
  EXPECT_TRUE(manager->Instances().empty());
}

TEST_F(SoundManagerTest, OutOfRangeLoopingInstanceFallsSilentForGood) {
  WriteSound("s.wav", kLong);
  ASSERT_TRUE(manager->RegisterSound(u"s", u"s.wav"));
  ASSERT_TRUE(manager->SetSoundFalloff(u"s", 500.0f, 10.0f, 1.0f));
  EXPECT_FALSE(manager->SetSoundFalloff(u"none", 500.0f, 10.0f, 1.0f));
  manager->SetSoundLoop(u"s", 0.0f, 0.0f, 0.0f, false);
  engine->soundStartGate = 1;
  ZActor actor(engine.get());
  ZSoundParams p;
  p.soundName = u"s";
  // 600 units from the camera at the origin, which puts the sound out of range under this falloff.
  p.position = ZVec3(600.0f, 0.0f, 0.0f);
  camera->SetPosition(ZVec3());
  ZSound* s = manager->PlayActorSound(p, &actor, 1, false);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(WaitUntil([&] {
    manager->Update();
    return !s->IsRunning();
  }));
  // Out of range it stops running but is neither finished nor removed.
  EXPECT_FALSE(s->IsFinished());
  ASSERT_EQ(manager->Instances().size(), 1u);
  const int plays = s->PlaysStarted();
  EXPECT_LE(plays, 1);
  // Back in range: nothing starts it again.
  camera->SetPosition(ZVec3(600.0f, 0.0f, 0.0f));
  manager->Update();
  // Gives any restart time to show before the checks.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(s->IsRunning());
  EXPECT_EQ(s->CurrentSource(), 0u);
  EXPECT_EQ(s->PlaysStarted(), plays);
  ASSERT_EQ(manager->Instances().size(), 1u);
}

TEST_F(SoundManagerTest, ClearEndsEveryStreamingThread) {
  WriteSound("s.wav", kLong);
  ASSERT_TRUE(manager->RegisterSound(u"s", u"s.wav"));
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(manager->RegisterAmbientSound(u"a" + plat::Utf8ToUtf16(std::to_string(i)), u"s.wav"));
  }
  engine->soundStartGate = 1;
  ZActor actor(engine.get());
  ZSoundParams p;
  p.soundName = u"s";
  // Ten actor instances alongside ten ambient sounds, all streaming the same file.
  for (int i = 0; i < 10; ++i) ASSERT_NE(manager->PlayActorSound(p, &actor, i, false), nullptr);
  manager->Update();
  for (ZSound* s : manager->Ambient()) EXPECT_TRUE(s->HasThread());
  EXPECT_TRUE(WaitUntil([&] {
    for (ZSound* s : manager->Instances())
      if (!s->CurrentSource()) return false;
    return true;
  }));
  // Clear must end all twenty streams, empty both lists and drop the templates without logging a
  // message.
  manager->Clear();
  EXPECT_TRUE(manager->Instances().empty());
  EXPECT_TRUE(manager->Ambient().empty());
  EXPECT_EQ(manager->FindSound(u"s"), nullptr);
  EXPECT_TRUE(log.messages.empty());
  // A reload registers afresh.
  ASSERT_TRUE(manager->RegisterSound(u"s", u"s.wav"));
}

TEST_F(SoundManagerTest, ListenerFollowsTheCameraOrTheActiveActor) {
  camera->SetPosition(ZVec3(10.0f, 20.0f, 30.0f));
  camera->SetLookAt(ZVec3(10.0f, 25.0f, 30.0f));
  manager->Update();
  float pos[3] = {};
  float orientation[6] = {};
  alGetListenerfv(AL_POSITION, pos);
  alGetListenerfv(AL_ORIENTATION, orientation);
  EXPECT_FLOAT_EQ(pos[1], 20.0f);
  // OpenAL orientation is the at-vector then the up-vector. Looking along +y gives at (0, 1, 0),
  // and up +z gives element 5.
  EXPECT_FLOAT_EQ(orientation[1], 1.0f);
  EXPECT_FLOAT_EQ(orientation[5], 1.0f);

  ZActor actor(engine.get());
  actor.position = ZVec3(-5.0f, 6.0f, 7.0f);
  actor.rotation[2] = 90.0f;  // facing along +x
  world->activeActor = &actor;
  // Mode 1 takes the listener from the world's active actor.
  manager->SetListenerMode(1);
  EXPECT_EQ(manager->GetListenerMode(), 1);
  manager->Update();
  alGetListenerfv(AL_POSITION, pos);
  alGetListenerfv(AL_ORIENTATION, orientation);
  EXPECT_FLOAT_EQ(pos[0], -5.0f);
  EXPECT_NEAR(orientation[0], 1.0f, 1e-6f);
  // Cleared before the stack actor goes out of scope.
  world->activeActor = nullptr;
}
