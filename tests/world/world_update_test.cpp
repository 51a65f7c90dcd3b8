/*
 * Checks the order in which ZWorld::Update, the load stages and Reset call the world's managers,
 * and how Update gates that work on running, pause, focus and the time limit. The fixture gives
 * the engine and world recording doubles and a spy clock that all write into one CallLog, so each
 * test compares the ordered call names with an expected list. It also creates the three overlay
 * text boxes whose ids the engine holds, so tests can read the frame-rate and timer texts back.
 * The last tests check how the world registers in the engine and how SortModelLists splits models
 * by their flags.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor/gui/gui_manager.h"
#include "actor/inventory.h"
#include "core/engine.h"
#include "core/world.h"
#include "manager_doubles.h"
#include "model/model.h"
#include "model/model_list.h"
#include "platform/clock.h"
#include "render/camera.h"
#include "support/test_support.h"

using namespace wtest;

namespace {

using Calls = std::vector<std::string>;

// The world with a double of every manager it calls, and the overlay's text
// boxes the engine names.
class WorldUpdate : public ::testing::Test {
 protected:
  // Installs the spy clock so sleeps are logged and summed rather than taken, and sets running
  // because Update does nothing while it is 0.
  void SetUp() override {
    plat::SetClock(&clock);
    engine.running = 1;
    engine.timeLeftBox = 11;
    engine.timeLimitBox = 12;
    engine.frameRateBox = 13;
    // One text box for each id set just above, so the time-left, time-limit and frame-rate texts
    // each have a window to land in.
    for (int id : {11, 12, 13}) {
      auto* box = new ZGuiTextBox(&engine);
      managers.gui->AddWindow(box);
      box->id = id;  // the ids the engine names above
    }
  }
  // Unhooks the spy clock, which is destroyed with the fixture, so no later code reaches it.
  void TearDown() override { plat::SetClock(nullptr); }

  // Pushes the camera and makes it current; the camera update, the ground-height lookup and weapon
  // aiming only happen with a current camera.
  SpyCamera* AddCamera() {
    auto* camera = new SpyCamera(&engine, log);
    world.cameras.push_back(camera);
    world.currentCamera = camera;
    return camera;
  }
  // Casts without a check, so only ids that name an existing text box may be passed.
  ZString BoxText(int id) { return static_cast<ZGuiTextBox*>(managers.gui->FindWindow(id))->GetText(); }

  // Members are built in declaration order: the log before the clock and doubles that write into
  // it, the engine before the world that registers in it, and the doubles last since they are
  // installed into both.
  CallLog log;
  SpyClock clock{log};
  ZEngine engine;
  ZWorld world{&engine};
  Doubles managers = InstallDoubles(engine, world, log);
};

}  // namespace

TEST_F(WorldUpdate, CallsEveryManagerInOrderWhilePlaying) {
  AddCamera();
  world.Update(0.5f);
  // Fixes the full order of one playing frame with a camera, so any added or moved manager call
  // fails here.
  const Calls expected = {"sound.Update",
                          "textures.Update(0.5)",
                          "actors.Update(0.5)",
                          "particles.Update(0.5)",
                          "actors.UpdatePlayerControl(0.5)",
                          "actors.UpdateKeyToggles(0.5)",
                          "camera.Update(0.5)",
                          // The walking camera keeps its eye over the ground.
                          "ground.FindGroundHeight",
                          "gui.Update(0.5)",
                          "lights.Update(0.5)"};
  EXPECT_EQ(log.calls, expected);
  // Game time advances by the step.
  EXPECT_FLOAT_EQ(engine.gameTime, 0.5f);
  // The first of 30 samples of 2 frames per second.
  EXPECT_EQ(BoxText(13), u"Frame Rate: 0");
  // The timer boxes stay empty because the fixture leaves the timer flags unset.
  EXPECT_TRUE(BoxText(11).empty());
  EXPECT_TRUE(BoxText(12).empty());
  // With focus left as the engine sets it, no sleep happens.
  EXPECT_EQ(clock.SleptMs(), 0u);
}

TEST_F(WorldUpdate, TheWeaponAimsOnlyWithTheAimKeyAndACamera) {
  world.weapon = new SpyWeapon(&engine, log);
  // Aim needs both moveR set and a current camera; projectiles update either way.
  engine.moveR = 1;
  world.Update(0.5f);  // no camera: nothing to aim along
  // Only keeps just the listed names in logged order, so the check pins the weapon calls between
  // the gui and light updates.
  EXPECT_EQ(log.Only({"gui.Update(0.5)", "weapon.Aim", "weapon.UpdateProjectiles(0.5)", "lights.Update(0.5)"}),
            (Calls{"gui.Update(0.5)", "weapon.UpdateProjectiles(0.5)", "lights.Update(0.5)"}));
  AddCamera();
  log.Clear();
  world.Update(0.5f);
  EXPECT_EQ(log.Only({"gui.Update(0.5)", "weapon.Aim", "weapon.UpdateProjectiles(0.5)", "lights.Update(0.5)"}),
            (Calls{"gui.Update(0.5)", "weapon.Aim", "weapon.UpdateProjectiles(0.5)", "lights.Update(0.5)"}));
  // Clearing moveR while the camera stays drops the aim alone.
  engine.moveR = 0;
  log.Clear();
  world.Update(0.5f);
  EXPECT_FALSE(log.Has("weapon.Aim"));
  EXPECT_TRUE(log.Has("weapon.UpdateProjectiles(0.5)"));
}

TEST_F(WorldUpdate, TextsReachTheBoxesTheEngineNames) {
  // A box with an id the engine does not name must stay untouched.
  auto* other = new ZGuiTextBox(&engine);
  managers.gui->AddWindow(other);
  other->id = 99;
  engine.timeLeftBox = 21;  // no window carries it: its text is dropped
  engine.showGameTimer = 1;
  engine.timeLimit = 10.0f;
  // Thirty steps of 0.02 s fill the sample window: 1 / 0.02 = 50 frames per second.
  for (int i = 0; i < 30; ++i) world.Update(0.02f);
  EXPECT_EQ(BoxText(13), u"Frame Rate: 50");
  // Box 11 is no longer the engine's time-left box, so it keeps its empty text.
  EXPECT_TRUE(BoxText(11).empty());
  EXPECT_TRUE(other->GetText().empty());
}

TEST_F(WorldUpdate, DoesNothingBeforeTheWorldRuns) {
  // With running cleared, Update returns before any manager call and before advancing game time.
  engine.running = 0;
  world.Update(1.0f);
  EXPECT_TRUE(log.calls.empty());
  EXPECT_EQ(engine.gameTime, 0.0f);
}

TEST_F(WorldUpdate, TimeLimitEndsTheGameAndStopsTheUpdate) {
  engine.timeLimit = 5.0f;
  engine.showGameTimer = 1;
  engine.showTimeLimit = 1;
  engine.focus = 0;  // the sleep is past the time-limit test too
  // Five 1-second steps bring game time to 5, equal to the limit, and the game goes on.
  for (int i = 1; i <= 5; ++i) {
    world.Update(1.0f);
    EXPECT_EQ(engine.gameOver, 0) << "update " << i;
  }
  // Each of the five steps slept 500 ms with focus cleared: 5 × 500 = 2500.
  EXPECT_EQ(clock.SleptMs(), 5u * 500u);
  log.Clear();
  // Blanking the frame-rate box lets the check below show the ending update never rewrites it.
  static_cast<ZGuiTextBox*>(managers.gui->FindWindow(13))->SetText(u"");

  // This sixth step takes game time to 6, past the 5-second limit.
  world.Update(1.0f);
  EXPECT_EQ(engine.gameOver, 1);
  EXPECT_EQ(engine.lose, 1);
  EXPECT_EQ(engine.win, 0);
  // After the sound and texture updates the world stops: no actors, camera, gui, lights or sleep.
  const Calls stopped = {"sound.Update", "textures.Update(1)"};
  EXPECT_EQ(log.calls, stopped);
  // Time left shows 0 even though game time is a second past the limit.
  EXPECT_EQ(BoxText(11), u"Time Left:  0 sec");
  EXPECT_EQ(BoxText(12), u"Time Limit:  5 sec");
  EXPECT_TRUE(BoxText(13).empty());  // no frame rate after game over
  EXPECT_EQ(clock.SleptMs(), 5u * 500u);  // and no sleep

  // Later updates keep to the clock and the time-limit test.
  log.Clear();
  world.Update(1.0f);
  EXPECT_EQ(log.calls, stopped);
  // Game time keeps counting after game over: six steps plus this one make 7.
  EXPECT_FLOAT_EQ(engine.gameTime, 7.0f);
  EXPECT_EQ(clock.SleptMs(), 5u * 500u);
}

TEST_F(WorldUpdate, TimeLeftCountsDownAndNoLimitNeverEnds) {
  // 5 − 1.5 leaves 3.5 seconds.
  engine.timeLimit = 5.0f;
  engine.showGameTimer = 1;
  world.Update(1.5f);
  EXPECT_EQ(BoxText(11), u"Time Left:  4 sec");  // 3.5 rounds to even

  // A second engine whose time limit is left as constructed; ten 100-second steps, 1000 seconds in
  // all, never end its game.
  ZEngine other;
  ZWorld unlimited(&other);
  other.running = 1;
  for (int i = 0; i < 10; ++i) unlimited.Update(100.0f);
  EXPECT_EQ(other.gameOver, 0);
}

TEST_F(WorldUpdate, PausedRunsOnlyKeyTogglesAndCameraAndLightsGetZero) {
  AddCamera();
  // Runs once with pause set and once with guiPause set, expecting the same calls from each.
  for (int which = 0; which < 2; ++which) {
    log.Clear();
    engine.pause = which == 0;
    engine.guiPause = which == 1;
    world.Update(0.25f);
    // Actor, particle and gui updates are skipped, the camera still updates but without the
    // ground-height lookup, and the lights receive a zero step.
    const Calls expected = {"sound.Update", "textures.Update(0.25)", "actors.UpdateKeyToggles(0.25)",
                            "camera.Update(0.25)", "lights.Update(0)"};
    EXPECT_EQ(log.calls, expected) << "pause kind " << which;
    EXPECT_TRUE(BoxText(13).empty());  // the frame-rate text stands still
  }
}

// A pause (Ctrl+P's, or a shown box's) stops the actors, not the clock: the
// game time and the overlay's own time-left box run on, and the time limit
// ends the game while the world is paused.
TEST_F(WorldUpdate, PausedTheClockAndTheTimeLimitRunOn) {
  // A one-second limit stepped in quarters: 1 − 0.25 = 0.75 shows as 1, after four steps 0 is left
  // with the game still on, and the fifth step ends it.
  engine.timeLimit = 1.0f;
  engine.showGameTimer = 1;
  for (int which = 0; which < 2; ++which) {
    SCOPED_TRACE(which == 0 ? "pause" : "gui pause");
    // Game time and the end flags are reset so the second pause kind starts afresh.
    engine.gameTime = 0.0f;
    engine.gameOver = engine.lose = 0;
    engine.pause = which == 0;
    engine.guiPause = which == 1;
    world.Update(0.25f);
    EXPECT_FLOAT_EQ(engine.gameTime, 0.25f);
    EXPECT_EQ(BoxText(11), u"Time Left:  1 sec");  // 0.75
    for (int i = 0; i < 3; ++i) world.Update(0.25f);
    EXPECT_EQ(engine.gameOver, 0);
    EXPECT_EQ(BoxText(11), u"Time Left:  0 sec");
    log.Clear();
    world.Update(0.25f);
    EXPECT_EQ(engine.gameOver, 1);
    EXPECT_EQ(engine.lose, 1);
    // The ending update skips the actors' update.
    EXPECT_FALSE(log.Has("actors.Update(0.25)"));
  }
}

TEST_F(WorldUpdate, WithoutFocusSleepsHalfASecondBeforeTheLights) {
  // With focus cleared each update sleeps 500 ms just before the lights update, so the total goes
  // 500 then 1000.
  engine.focus = 0;
  world.Update(0.1f);
  EXPECT_EQ(clock.SleptMs(), 500u);
  // Guards the indexing below against a log shorter than two calls.
  ASSERT_GE(log.calls.size(), 2u);
  EXPECT_EQ(log.calls[log.calls.size() - 2], "clock.Sleep(500)");
  EXPECT_EQ(log.calls.back(), "lights.Update(0.1)");
  world.Update(0.1f);
  EXPECT_EQ(clock.SleptMs(), 1000u);
}

// Each load stage runs on its own in table order, must return 0 and must make exactly its listed
// calls; sorting and the saved-game stage call no logged manager.
TEST_F(WorldUpdate, LoadStagesCallTheManagersInOrder) {
  vtest::TempDir project;
  // The project folder points at a fresh temporary directory.
  engine.projectFolder = plat::Utf8ToUtf16(project.Path().string());
  auto* wall = new ZModel(&engine);
  wall->visible = 1;
  // A visible structure gives the sorting stage something to put in drawModels.
  managers.structures->Add(wall);
  const struct {
    const char* stage;
    // Member-function pointer to the stage, called on the fixture's world below.
    int (ZWorld::*run)();
    Calls calls;
  } stages[] = {
      {"terrain", &ZWorld::LoadTerrain, {"terrain.LoadFolder"}},
      {"structures and scripts", &ZWorld::LoadStructuresAndScripts, {"structures.LoadFolder"}},
      {"sorting", &ZWorld::SortModelLists, {}},
      {"actor templates", &ZWorld::LoadActorTemplates, {"actors.LoadActorTemplates", "actors.GetLiveActors"}},
      {"saved game", &ZWorld::RestoreSavedGame, {}},
      {"collision tree", &ZWorld::BuildCollisionTree, {"collision.Build", "collision.AddActorFaces"}},
      {"ground tree", &ZWorld::BuildGroundTree, {"ground.AddActorFaces", "ground.Build"}},
      {"scene trees", &ZWorld::BuildSceneTrees,
       {"octree.Build", "terrain.FreePlanes", "structures.FreePlanes", "actors.DropActorsOnTerrain",
        "actors.FindCameraLinkedActor"}},
      {"automatic actions", &ZWorld::StartAutoActions, {"actors.StartAutoActions"}},
  };
  for (const auto& s : stages) {
    log.Clear();
    // Stages share the one world, so each sees what the earlier ones left.
    EXPECT_EQ((world.*s.run)(), 0) << s.stage;
    EXPECT_EQ(log.calls, s.calls) << s.stage;
  }
  // The sorting stage put the visible wall into drawModels, and no later stage changed it.
  EXPECT_EQ(world.drawModels, std::vector<ZModel*>{wall});
}

namespace {

// An inventory item that counts its destruction.
class CountedItem : public ZInventory {
 public:
  // Keeps a reference to the counter, which must outlive the item.
  CountedItem(ZEngine* engine, int& gone) : ZInventory(engine), gone_(gone) {}
  // Counts each destruction so the test can see the world deleted its items.
  ~CountedItem() override { ++gone_; }

 private:
  int& gone_;
};

}  // namespace

TEST_F(WorldUpdate, ResetCallsTheManagersInOrderAndEmptiesTheWorld) {
  int itemsGone = 0;
  AddCamera();
  // Null entries are enough to show that Reset empties these lists.
  world.heightModels.push_back(nullptr);
  world.drawModels.push_back(nullptr);
  world.collisionModels.push_back(nullptr);
  world.sortedTransparencyObjects.push_back(nullptr);
  world.BuildBsp();
  // Replaces the tree BuildBsp made with a spy that logs bsp.deleted when Reset deletes it.
  delete world.bspTree;
  world.bspTree = new SpyBspTree(&engine, log);
  world.inventory.push_back(new CountedItem(&engine, itemsGone));
  world.inventory.push_back(new CountedItem(&engine, itemsGone));
  world.weapon = new ZWeapon(&engine);
  engine.gameOver = 1;
  engine.mapLoaded = 1;

  world.Reset();
  // Collision, ground and octree are cleared twice, before the structures and again after the
  // lights; the BSP tree and the camera are deleted last.
  const Calls expected = {"collision.Clear", "ground.Clear",   "octree.Clear",     "structures.Clear",
                          "terrain.Clear",   "actors.Clear",   "particles.Clear",  "gui.Clear",
                          "lights.DestroyAll", "collision.Clear", "ground.Clear",  "octree.Clear",
                          "textures.Clear",  "sound.Clear",    "bsp.deleted",      "camera.deleted"};
  EXPECT_EQ(log.calls, expected);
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
  // Both inventory items were destroyed, once each.
  EXPECT_EQ(itemsGone, 2);
  // The engine's own reset ran.
  EXPECT_EQ(engine.gameOver, 0);
  EXPECT_EQ(engine.mapLoaded, 0);
}

// The world sets engine.world when built and clears it when destroyed, checked once the inner
// scope ends.
TEST(World, RegistersItselfInTheEngine) {
  ZEngine engine;
  {
    ZWorld world(&engine);
    EXPECT_EQ(engine.world, &world);
    EXPECT_NE(world.actorManager, nullptr);
    EXPECT_NE(world.lightManager, nullptr);
    EXPECT_NE(world.terrainList, nullptr);
    // A new world's path grid has no cells.
    EXPECT_FALSE(world.pathGrid.HasCells());
  }
  EXPECT_EQ(engine.world, nullptr);
}

TEST(WorldStages, ModelsJoinTheListsTheirFlagsName) {
  ZEngine engine;
  ZWorld world(&engine);
  // Sets only the three flags under test on a fresh model.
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
  // Fills three lists: collision from structures with collisions set, heights from terrain with
  // heights set, draw from visible models of both.
  EXPECT_EQ(world.SortModelLists(), 0);
  // Terrain never collides and structures never give heights here.
  EXPECT_EQ(world.collisionModels, (std::vector<ZModel*>{wall, hidden}));
  EXPECT_EQ(world.heightModels, (std::vector<ZModel*>{hill}));
  // Structures come before terrain in the draw list, each in the order added.
  EXPECT_EQ(world.drawModels, (std::vector<ZModel*>{wall, hill, decal}));
}

TEST(WorldStages, StructuresAndScriptsRegisterTheStructureList) {
  ZEngine engine;
  ZWorld world(&engine);
  // structureModels stays null until LoadStructuresAndScripts registers the world's structure list
  // in the engine.
  EXPECT_EQ(engine.structureModels, nullptr);
  EXPECT_EQ(world.LoadStructuresAndScripts(), 0);
  EXPECT_EQ(engine.structureModels, static_cast<ZModelList*>(world.structureList));
}
