#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "actor/gui/gui_manager.h"
#include "actor/inventory.h"
#include "core/engine.h"
#include "core/world.h"
#include "platform/clock.h"
#include "model/model.h"
#include "model/model_list.h"
#include "render/camera.h"

namespace {

using S = ZWorldStep;

// Writes down every step and text of the world, in order.
class Recorder : public ZWorldObserver {
 public:
  void OnStep(ZWorldStep step, float dt) override { steps.emplace_back(step, dt); }
  void OnText(int32_t box, const ZString& text) override { texts.emplace_back(box, text); }

  std::vector<ZWorldStep> Steps() const {
    std::vector<ZWorldStep> out;
    for (const auto& s : steps) out.push_back(s.first);
    return out;
  }
  float DtOf(ZWorldStep step) const {
    for (const auto& s : steps)
      if (s.first == step) return s.second;
    return -1.0f;
  }
  void Clear() {
    steps.clear();
    texts.clear();
  }

  std::vector<std::pair<ZWorldStep, float>> steps;
  std::vector<std::pair<int32_t, ZString>> texts;
};

class WorldUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetClock(&clock);
    world.SetObserver(&recorder);
    engine.running = 1;
    engine.timeLeftBox = 11;
    engine.timeLimitBox = 12;
    engine.frameRateBox = 13;
  }
  void TearDown() override { plat::SetClock(nullptr); }

  plat::ManualClock clock;
  ZEngine engine;
  ZWorld world{&engine};
  Recorder recorder;
};

}  // namespace

TEST_F(WorldUpdate, RunsEveryStepInOrderWhilePlaying) {
  auto* camera = new ZCamera(&engine);
  world.cameras.push_back(camera);
  world.currentCamera = camera;
  world.Update(0.5f);
  const std::vector<ZWorldStep> expected = {
      S::SoundUpdate,  S::TextureUpdate, S::GameTime, S::ActorUpdate, S::ParticleUpdate, S::PlayerControl,
      S::KeyToggles,   S::CameraUpdate,  S::GuiUpdate, S::FrameRate,  S::LightUpdate};
  EXPECT_EQ(recorder.Steps(), expected);
  EXPECT_FLOAT_EQ(recorder.DtOf(S::LightUpdate), 0.5f);
  EXPECT_FLOAT_EQ(engine.gameTime, 0.5f);
  ASSERT_EQ(recorder.texts.size(), 1u);
  EXPECT_EQ(recorder.texts[0].first, 13);
  // The first of 30 samples of 2 frames per second.
  EXPECT_EQ(recorder.texts[0].second, u"Frame Rate: 0");
  EXPECT_EQ(clock.SleptMs(), 0u);
}

TEST_F(WorldUpdate, TextsReachTheBoxesTheEngineNames) {
  auto* rate = new ZGuiTextBox;
  rate->id = 13;
  auto* other = new ZGuiTextBox;
  other->id = 99;
  world.guiManager->AddWindow(rate);
  world.guiManager->AddWindow(other);
  engine.showGameTimer = 1;  // box 11 does not exist: its text is dropped
  engine.timeLimit = 10.0f;
  for (int i = 0; i < 30; ++i) world.Update(0.02f);
  EXPECT_EQ(rate->GetText(), u"Frame Rate: 50");
  EXPECT_TRUE(other->GetText().empty());
}

TEST_F(WorldUpdate, DoesNothingBeforeTheWorldRuns) {
  engine.running = 0;
  world.Update(1.0f);
  EXPECT_TRUE(recorder.steps.empty());
  EXPECT_EQ(engine.gameTime, 0.0f);
}

TEST_F(WorldUpdate, TimeLimitEndsTheGameAndStopsTheUpdate) {
  engine.timeLimit = 5.0f;
  engine.showGameTimer = 1;
  engine.showTimeLimit = 1;
  engine.focus = 0;  // the sleep is past the time-limit step too
  for (int i = 1; i <= 5; ++i) {
    world.Update(1.0f);
    EXPECT_EQ(engine.gameOver, 0) << "update " << i;
  }
  EXPECT_EQ(clock.SleptMs(), 5u * 500u);
  recorder.Clear();

  world.Update(1.0f);
  EXPECT_EQ(engine.gameOver, 1);
  EXPECT_EQ(engine.lose, 1);
  EXPECT_EQ(engine.win, 0);
  const std::vector<ZWorldStep> stopped = {S::SoundUpdate, S::TextureUpdate, S::GameTime, S::TimeLimitReached};
  EXPECT_EQ(recorder.Steps(), stopped);
  ASSERT_EQ(recorder.texts.size(), 2u);
  EXPECT_EQ(recorder.texts[0], std::make_pair(int32_t{11}, ZString(u"Time Left:  0 sec")));
  EXPECT_EQ(recorder.texts[1], std::make_pair(int32_t{12}, ZString(u"Time Limit:  5 sec")));
  EXPECT_EQ(clock.SleptMs(), 5u * 500u);  // no sleep after game over

  // Later updates keep to the clock and the time-limit steps.
  recorder.Clear();
  world.Update(1.0f);
  EXPECT_EQ(recorder.Steps(), stopped);
  EXPECT_FLOAT_EQ(engine.gameTime, 7.0f);
  EXPECT_EQ(clock.SleptMs(), 5u * 500u);
}

TEST_F(WorldUpdate, TimeLeftCountsDownAndNoLimitNeverEnds) {
  engine.timeLimit = 5.0f;
  engine.showGameTimer = 1;
  world.Update(1.5f);
  ASSERT_FALSE(recorder.texts.empty());
  EXPECT_EQ(recorder.texts[0].second, u"Time Left:  4 sec");  // 3.5 rounds to even

  ZEngine other;
  ZWorld unlimited(&other);
  other.running = 1;
  for (int i = 0; i < 10; ++i) unlimited.Update(100.0f);
  EXPECT_EQ(other.gameOver, 0);
}

TEST_F(WorldUpdate, PausedRunsOnlyKeyTogglesAndCameraAndLightsGetZero) {
  auto* camera = new ZCamera(&engine);
  world.cameras.push_back(camera);
  world.currentCamera = camera;
  for (int which = 0; which < 2; ++which) {
    recorder.Clear();
    engine.pause = which == 0;
    engine.guiPause = which == 1;
    world.Update(0.25f);
    const std::vector<ZWorldStep> expected = {S::SoundUpdate, S::TextureUpdate, S::GameTime,
                                              S::KeyToggles,  S::CameraUpdate,  S::LightUpdate};
    EXPECT_EQ(recorder.Steps(), expected) << "pause kind " << which;
    EXPECT_FLOAT_EQ(recorder.DtOf(S::KeyToggles), 0.25f);
    EXPECT_FLOAT_EQ(recorder.DtOf(S::CameraUpdate), 0.25f);
    EXPECT_EQ(recorder.DtOf(S::LightUpdate), 0.0f);
    EXPECT_TRUE(recorder.texts.empty());  // the frame-rate text stands still
  }
}

TEST_F(WorldUpdate, WithoutFocusSleepsHalfASecondBeforeTheLights) {
  engine.focus = 0;
  world.Update(0.1f);
  EXPECT_EQ(clock.SleptMs(), 500u);
  const auto steps = recorder.Steps();
  ASSERT_GE(steps.size(), 2u);
  EXPECT_EQ(steps[steps.size() - 2], S::FocusSleep);
  EXPECT_EQ(steps.back(), S::LightUpdate);
  world.Update(0.1f);
  EXPECT_EQ(clock.SleptMs(), 1000u);
}

namespace {

// An inventory item that counts its destruction.
class CountedItem : public ZInventory {
 public:
  CountedItem(ZEngine* engine, int& gone) : ZInventory(engine), gone_(gone) {}
  ~CountedItem() override { ++gone_; }

 private:
  int& gone_;
};

}  // namespace

TEST_F(WorldUpdate, ResetCallsTheManagersInOrderAndEmptiesTheWorld) {
  int itemsGone = 0;
  auto* camera = new ZCamera(&engine);
  world.cameras.push_back(camera);
  world.currentCamera = camera;
  world.heightModels.push_back(nullptr);
  world.drawModels.push_back(nullptr);
  world.collisionModels.push_back(nullptr);
  world.sortedTransparencyObjects.push_back(nullptr);
  world.BuildBsp();
  world.inventory.push_back(new CountedItem(&engine, itemsGone));
  world.inventory.push_back(new CountedItem(&engine, itemsGone));
  world.weapon = new ZWeapon(&engine);
  engine.gameOver = 1;
  engine.mapLoaded = 1;

  world.Reset();
  const std::vector<ZWorldStep> expected = {
      S::ResetSpatialTrees, S::ClearModelLists, S::ClearActors,   S::ClearParticles, S::ClearGui,
      S::ClearLights,       S::ResetSpatialTrees, S::ClearTextures, S::ClearSounds,  S::EngineReset,
      S::DeleteBsp,         S::DeleteCameras,   S::ForgetActors};
  EXPECT_EQ(recorder.Steps(), expected);
  EXPECT_TRUE(world.cameras.empty());
  EXPECT_EQ(world.currentCamera, nullptr);
  EXPECT_EQ(world.bspTree, nullptr);
  EXPECT_EQ(world.bspRoot, nullptr);
  EXPECT_TRUE(world.heightModels.empty());
  EXPECT_TRUE(world.drawModels.empty());
  EXPECT_TRUE(world.collisionModels.empty());
  EXPECT_TRUE(world.sortedTransparencyObjects.empty());
  EXPECT_EQ(world.skyDome, nullptr);
  EXPECT_TRUE(world.inventory.empty());
  EXPECT_EQ(world.weapon, nullptr);
  EXPECT_EQ(itemsGone, 2);
  EXPECT_EQ(engine.gameOver, 0);
  EXPECT_EQ(engine.mapLoaded, 0);
}

TEST(World, RegistersItselfInTheEngine) {
  ZEngine engine;
  {
    ZWorld world(&engine);
    EXPECT_EQ(engine.world, &world);
    EXPECT_NE(world.actorManager, nullptr);
    EXPECT_NE(world.lightManager, nullptr);
    EXPECT_NE(world.terrainList, nullptr);
    EXPECT_FALSE(world.pathGrid.HasCells());
  }
  EXPECT_EQ(engine.world, nullptr);
}

TEST(WorldStages, ModelsJoinTheListsTheirFlagsName) {
  ZEngine engine;
  ZWorld world(&engine);
  auto make = [&](uint8_t collisions, uint8_t heights, uint8_t visible) {
    auto* m = new ZModel(&engine);
    m->collisions = collisions;
    m->heights = heights;
    m->visible = visible;
    return m;
  };
  ZModel* wall = make(1, 1, 1);    // structure: collides and shows
  ZModel* hidden = make(1, 0, 0);  // structure: collides only
  ZModel* hill = make(1, 1, 1);    // terrain: heights and shows
  ZModel* decal = make(0, 0, 1);   // terrain: shows only
  world.structureList->Add(wall);
  world.structureList->Add(hidden);
  world.terrainList->Add(hill);
  world.terrainList->Add(decal);
  EXPECT_EQ(world.SortModelLists(), 0);
  // Terrain never collides and structures never give heights here.
  EXPECT_EQ(world.collisionModels, (std::vector<ZModel*>{wall, hidden}));
  EXPECT_EQ(world.heightModels, (std::vector<ZModel*>{hill}));
  EXPECT_EQ(world.drawModels, (std::vector<ZModel*>{wall, hill, decal}));
}

TEST(WorldStages, StructuresAndScriptsRegisterTheStructureList) {
  ZEngine engine;
  ZWorld world(&engine);
  EXPECT_EQ(engine.structureModels, nullptr);
  EXPECT_EQ(world.LoadStructuresAndScripts(), 0);
  EXPECT_EQ(engine.structureModels, static_cast<ZModelList*>(world.structureList));
}
