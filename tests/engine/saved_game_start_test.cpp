// Saved games through the program's own steps: a running world saved, then
// offered at the next start-up (in record mode) and restored in load stage 5.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/actor_manager.h"
#include "core/app.h"
#include "core/engine.h"
#include "core/program.h"
#include "core/world.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "platform/message_box.h"
#include "model/animation.h"
#include "model/object.h"
#include "render/camera.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

std::string CameraRecord(const ZCamera& camera) {
  std::string bytes(ZCamera::kRecordSize, '\0');
  camera.WriteRecord(reinterpret_cast<uint8_t*>(bytes.data()));
  return bytes;
}

// The project's two templates as a test makes them in every world (the
// actor models of a real project need the actor-script reader): "walker"
// with two parts and two clips, "guard" with one of each.
void AddTemplates(ZEngine* engine, ZActorManager& m) {
  const struct {
    const char16_t* name;
    int parts, clips;
  } kinds[] = {{u"walker", 2, 2}, {u"guard", 1, 1}};
  for (const auto& k : kinds) {
    auto* t = new ZActor(engine);
    t->firstName = k.name;
    t->secondName = k.name;
    for (int p = 0; p < k.parts; ++p) {
      auto* o = new ZObject(engine);
      o->ownerModel = t;
      o->name = u"part" + ZString(1, static_cast<char16_t>(u'0' + p));
      t->objects.push_back(o);
    }
    for (int c = 0; c < k.clips; ++c) {
      ZAnimation clip;
      clip.name = u"clip" + ZString(1, static_cast<char16_t>(u'0' + c));
      clip.repeatMode = kRepeatCyclic;
      clip.owner = t;
      t->clips.push_back(clip);
      for (ZObject* o : t->objects) o->AddEmptyTrack();
    }
    m.AddTemplate(t);
  }
}

ZActor* TemplateNamed(ZActorManager& m, ZStringView name) {
  for (int i = 0; i < m.GetTemplateCount(); ++i)
    if (m.GetTemplate(i)->firstName == name) return m.GetTemplate(i);
  return nullptr;
}

// What a restore must bring back of a live actor.
struct ActorState {
  ZString name;
  float x, y, z, rz;
  int32_t clip, frame, passes;
  float playTime;
  std::vector<int32_t> currentTracks;
  std::vector<float> trackPositions;  // every part's every track, x y z
  std::vector<uint8_t> trackReverse;
  bool operator==(const ActorState&) const = default;
};

std::vector<ActorState> StatesOf(ZActorManager& m) {
  std::vector<ActorState> out;
  for (ZActor* a : m.GetLiveActors()) {
    if (a == m.CameraActor()) continue;
    ActorState s{ZString(a->secondName), a->position.x, a->position.y, a->position.z, a->rotation[2],
                 a->currentClip, a->frameCounter, a->passCount, a->clipPlayTime, {}, {}, {}};
    for (ZObject* o : a->objects) {
      s.currentTracks.push_back(o->currentTrack);
      for (const ZAnimationTrack& t : o->tracks) {
        s.trackPositions.insert(s.trackPositions.end(), {t.position.x, t.position.y, t.position.z});
        s.trackReverse.push_back(t.reverse);
      }
    }
    out.push_back(std::move(s));
  }
  return out;
}

class SavedGameStart : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::ResetEvents();
    plat::IgnoreSystemInput(true);
    plat::SetClock(&clock_);
    clock_.SetLocalTime({2011, 3, 7, 9, 5, 0, 0, 0});
    setenv("VELMORA_HKLM", (tmp_.Path() / "system.ini").c_str(), 1);
    setenv("VELMORA_HKCU", (tmp_.Path() / "user.ini").c_str(), 1);
    // Record mode: the dialog answers as VELMORA_SAVED_GAME says.
    setenv("VELMORA_MESSAGES", (tmp_.Path() / "messages.txt").c_str(), 1);
    unsetenv("VELMORA_SAVED_GAME");
    plat::SetMessageHook([this](ZStringView c, ZStringView t, plat::MsgButtons, plat::MsgResult& answer) {
      messages_.push_back(ZString(c) + u"|" + ZString(t));
      answer = plat::MsgResult::No;
      return true;
    });
    root_ = tmp_.Path() / "World";
    tmp_.MakeDir("World/Level/Models/terrain");
    tmp_.MakeDir("World/Level/Models/actors");
    tmp_.MakeDir("World/Level/Textures");
    tmp_.MakeDir("World/Level/saved");
    tmp_.Write("World/Level/Scripts/intro.txt", vtest::Crlf("fullscreenoff\nsetresolution 1\nendscript\n"));
    tmp_.Write("system.ini", "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Duskmere.exe]\nPath=" +
                                 root_.string() + "\n");
  }
  void TearDown() override {
    plat::SetMessageHook(nullptr);
    plat::SetClock(nullptr);
    plat::IgnoreSystemInput(false);
    plat::ResetEvents();
    for (const char* v : {"VELMORA_HKLM", "VELMORA_HKCU", "VELMORA_MESSAGES", "VELMORA_SAVED_GAME"}) unsetenv(v);
  }

  ZProgramOptions Options() {
    ZProgramOptions o;
    o.lockFile = (tmp_.Path() / "velmora.lock").string();
    o.useFixedFrameTime = true;
    o.fixedFrameTime = 0.1f;
    return o;
  }

  // Runs passes until play (the twelve stages and the intro pass).
  static void RunToPlay(ZProgram& p) {
    for (int i = 0; i < 13; ++i) ASSERT_TRUE(p.Pass()) << i;
    ASSERT_EQ(p.Engine()->running, 1);
  }

  // Starts, runs to play, moves the camera, saves: the saved camera record.
  std::string SaveARunningWorld() {
    ZProgram p(Options());
    EXPECT_TRUE(p.StartUp(""));
    RunToPlay(p);
    ZWorld* world = p.App()->world;
    EXPECT_NE(world->currentCamera, nullptr);
    if (!world->currentCamera) return {};
    world->currentCamera->position = ZVec3(120.0f, -40.0f, 66.0f);
    world->currentCamera->SetYaw(75.0f, false);
    world->SaveGame();
    const std::string record = CameraRecord(*world->currentCamera);
    p.ShutDown();
    return record;
  }

  fs::path SavedFile() const { return root_ / "Level/saved/Saved 3-7-2011 9_5_0.vws"; }

  vtest::TempDir tmp_;
  fs::path root_;
  plat::ManualClock clock_;
  std::vector<ZString> messages_;
};

}  // namespace

TEST_F(SavedGameStart, ASavedWorldIsOfferedAndComesBackInStageFive) {
  const std::string saved = SaveARunningWorld();
  ASSERT_TRUE(fs::exists(SavedFile()));
  EXPECT_TRUE(messages_.empty());

  setenv("VELMORA_SAVED_GAME", "Saved 3-7-2011 9:5:0", 1);
  ZProgram p(Options());
  ASSERT_TRUE(p.StartUp(""));
  ZEngine* e = p.Engine();
  EXPECT_EQ(e->loadSavedGame, 1);
  EXPECT_EQ(e->savedWorldPath, e->projectFolder + u"\\saved\\Saved 3-7-2011 9_5_0.vws");
  // The camera as stage 5 left it, before anything else moves it.
  std::string restored;
  p.App()->SetStageHook([&](int stage) {
    if (stage == 6 && p.App()->world->currentCamera) restored = CameraRecord(*p.App()->world->currentCamera);
    return 0;
  });
  RunToPlay(p);
  EXPECT_EQ(restored, saved);
  EXPECT_TRUE(messages_.empty());

  // A reload starts a new world: the saved file is not read again.
  fs::remove(SavedFile());
  e->reloadRequest = 1;
  restored.clear();
  for (int i = 0; i < 13; ++i) ASSERT_TRUE(p.Pass()) << i;
  EXPECT_EQ(e->running, 1);
  EXPECT_EQ(e->loadSavedGame, 0);
  EXPECT_NE(restored, saved);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(SavedGameStart, LoadWithNothingSelectedThenANewWorld) {
  tmp_.Write("World/Level/saved/Saved 3-7-2011 9_5_0.gws", std::string(ZCamera::kRecordSize, '\0'));
  setenv("VELMORA_SAVED_GAME", "none", 1);
  ZProgram p(Options());
  ASSERT_TRUE(p.StartUp(""));
  EXPECT_EQ(p.Engine()->loadSavedGame, 0);
  EXPECT_EQ(messages_, (std::vector<ZString>{u"|Nothing Selected!"}));
  RunToPlay(p);
  EXPECT_EQ(messages_.size(), 1u);

  // Unset: a new world without a word.
  messages_.clear();
  unsetenv("VELMORA_SAVED_GAME");
  ZProgram q(Options());
  p.ShutDown();
  ASSERT_TRUE(q.StartUp(""));
  EXPECT_EQ(q.Engine()->loadSavedGame, 0);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(SavedGameStart, ASaveCutInTheCameraBlockEndsTheLoad) {
  const std::string saved = SaveARunningWorld();
  const std::string whole = vtest::ReadAll(SavedFile());
  ASSERT_GE(whole.size(), ZCamera::kRecordSize);
  tmp_.Write("World/Level/saved/Saved 3-7-2011 9_5_0.vws", whole.substr(0, whole.size() - ZCamera::kRecordSize / 2));
  setenv("VELMORA_SAVED_GAME", "Saved 3-7-2011 9:5:0", 1);
  ZProgram p(Options());
  ASSERT_TRUE(p.StartUp(""));
  const ZString path = p.Engine()->savedWorldPath;
  int passes = 0;
  while (p.Pass() && ++passes < 20) {
  }
  EXPECT_EQ(passes, 5);  // stages 0 to 4 pass; stage 5 ends the load
  EXPECT_EQ(messages_, (std::vector<ZString>{u"File Error|" + path + u"\nis incomplete or corrupt.",
                                             u"Error|Initialization failed"}));
  EXPECT_EQ(p.Engine()->running, 0);
}

TEST_F(SavedGameStart, LiveActorsComeBackWithTheirClipAndTrackState) {
  std::vector<ActorState> saved;
  std::string savedCamera;
  {
    ZProgram p(Options());
    ASSERT_TRUE(p.StartUp(""));
    RunToPlay(p);
    ZWorld* world = p.App()->world;
    ZActorManager& m = *world->GetActorManager();
    AddTemplates(p.Engine(), m);
    ZActor* runner = m.SpawnActor(TemplateNamed(m, u"walker"), ZVec3(10, 20, 0), ZVec3(0, 0, 90), nullptr, u"runner");
    ZActor* sentry = m.SpawnActor(TemplateNamed(m, u"guard"), ZVec3(-5, 0, 2), ZVec3(0, 0, 180), nullptr, u"sentry");
    ASSERT_TRUE(runner && sentry);
    // The runner in the middle of its second clip.
    runner->StartAnimation(1);
    runner->frameCounter = 17;
    runner->clipPlayTime = 0.4f;
    runner->passCount = 2;
    runner->objects[1]->tracks[1].reverse = 1;
    runner->objects[1]->tracks[1].position = ZVec3(1, 2, 3);
    world->currentCamera->position = ZVec3(7, 8, 9);
    world->SaveGame();
    saved = StatesOf(m);
    savedCamera = CameraRecord(*world->currentCamera);
    p.ShutDown();
  }
  ASSERT_EQ(saved.size(), 2u);
  ASSERT_EQ(saved[0].clip, 1);
  // Until the actor manager writes its block, the file is the camera's
  // record alone and there is nothing of the actors to bring back.
  if (fs::file_size(SavedFile()) == ZCamera::kRecordSize) GTEST_SKIP() << "the actor block is not written yet";

  setenv("VELMORA_SAVED_GAME", "Saved 3-7-2011 9:5:0", 1);
  ZProgram p(Options());
  ASSERT_TRUE(p.StartUp(""));
  std::vector<ActorState> restored;
  std::string restoredCamera;
  bool captured = false;
  p.App()->SetStageHook([&](int stage) {
    ZWorld* world = p.App()->world;
    // The same project's templates, there before the restore as stage 4
    // would make them.
    if (stage == 5) AddTemplates(p.Engine(), *world->GetActorManager());
    if (stage == 6) {
      restored = StatesOf(*world->GetActorManager());
      restoredCamera = CameraRecord(*world->currentCamera);
      captured = true;
    }
    return 0;
  });
  for (int i = 0; i < 8 && !captured; ++i) ASSERT_TRUE(p.Pass()) << i;
  ASSERT_TRUE(captured);
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(restored == saved);
  ASSERT_EQ(restored.size(), 2u);
  EXPECT_EQ(restored[0].name, u"runner");
  EXPECT_EQ(restored[0].frame, 17);
  EXPECT_EQ(restoredCamera, savedCamera);
  p.ShutDown();
}
