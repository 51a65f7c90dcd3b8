// The real program on the demo world: what it shows while it loads, and a
// run driven by a scripted input file.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "core/app.h"
#include "core/engine.h"
#include "core/gl_window.h"
#include "core/program.h"
#include "core/world.h"
#include "model/model.h"
#include "model/object.h"
#include "model/model_list.h"
#include "platform/events.h"
#include "platform/input_script.h"
#include "platform/message_box.h"
#include "support/test_support.h"

namespace {

class DemoRun : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string demo = (vtest::SourceDir() / "demo").string();
    tmp_.Write("system.ini", "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Velmora.exe]\nPath=" + demo +
                                 "\n\n[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Duskmere.exe]\nPath=" +
                                 demo + "\n");
    setenv("VELMORA_HKLM", (tmp_.Path() / "system.ini").c_str(), 1);
    setenv("VELMORA_HKCU", (tmp_.Path() / "user.ini").c_str(), 1);
    setenv("VELMORA_SCREENSHOT", (tmp_.Path() / "shot.png").c_str(), 1);
    plat::SetMessageHook([this](ZStringView c, ZStringView t, plat::MsgButtons, plat::MsgResult&) {
      messages_ += plat::Utf16ToUtf8(c) + ": " + plat::Utf16ToUtf8(t) + "\n";
      return true;
    });
    plat::ResetEvents();
  }
  void TearDown() override {
    plat::SetMessageHook(nullptr);
    plat::ResetEvents();
    unsetenv("VELMORA_HKLM");
    unsetenv("VELMORA_HKCU");
    unsetenv("VELMORA_SCREENSHOT");
  }
  ZProgramOptions Options(long maxFrames) {
    ZProgramOptions o;
    o.lockFile = (tmp_.Path() / "velmora.lock").string();
    o.maxFrames = maxFrames;
    o.useFixedFrameTime = true;
    o.fixedFrameTime = 1.0f / 30;
    return o;
  }

  vtest::TempDir tmp_;
  std::string messages_;
};

TEST_F(DemoRun, ShowsTheLoadingColourWhileItLoads) {
  {
    ZProgram program(Options(4));
    EXPECT_EQ(program.Run(""), 0);
    EXPECT_EQ(program.PassCount(), 4);
  }
  EXPECT_EQ(messages_, "");
  int w = 0, h = 0, n = 0;
  unsigned char* px = stbi_load((tmp_.Path() / "shot.png").c_str(), &w, &h, &n, 3);
  ASSERT_NE(px, nullptr) << "no screenshot";
  EXPECT_GT(w, 0);
  EXPECT_GT(h, 0);
  // A corner, away from any progress bar: the loading colour, or the
  // loading picture where the overlay draws it; never the play background.
  EXPECT_FALSE(px[0] == 120 && px[1] == 160 && px[2] == 210);
  stbi_image_free(px);
}

// Reading a frame back stalls the pipeline: every frame presented is kept
// on the card, and only the one written is read back, as the run ends.
TEST_F(DemoRun, ReadsBackOnlyTheFrameItWrites) {
  {
    ZProgram program(Options(20));
    ASSERT_TRUE(program.StartUp(""));
    for (int i = 0; i < 19; ++i) ASSERT_TRUE(program.Pass()) << i;
    EXPECT_FALSE(program.Pass());
    const ZGLWindow& window = *program.App()->window;
    EXPECT_EQ(window.ReadBackCount(), 0u);
    EXPECT_GT(window.SwapCount(), 0u);
    EXPECT_EQ(window.FramesKept(), window.SwapCount());
    EXPECT_FALSE(std::filesystem::exists(tmp_.Path() / "shot.png"));
    program.ShutDown();
    EXPECT_EQ(program.ExitCode(), kExitOk);
  }
  EXPECT_TRUE(std::filesystem::exists(tmp_.Path() / "shot.png"));
  EXPECT_EQ(messages_, "");
}

TEST_F(DemoRun, PlayFramesShowTheWorldOverTheScriptsBackground) {
  {
    // Twelve loading passes, the title picture until Enter is let go, then
    // play.
    ASSERT_EQ(plat::LoadInputScriptText("14 press Return\n"), 0);
    ZProgram program(Options(20));
    EXPECT_EQ(program.Run(""), 0);
  }
  EXPECT_EQ(messages_, "");
  int w = 0, h = 0, n = 0;
  unsigned char* px = stbi_load((tmp_.Path() / "shot.png").c_str(), &w, &h, &n, 3);
  ASSERT_NE(px, nullptr) << "no screenshot";
  // A play frame: nothing of the loading colour is left; the scene octree
  // draws the terrain over the demo world script's background colour
  // (120, 160, 210), where the view leaves any.
  size_t loading = 0, world = 0;
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
    const unsigned char* p = px + i * 3;
    if (p[0] == 7 && p[1] == 30 && p[2] == 57) ++loading;
    if (!(p[0] == 120 && p[1] == 160 && p[2] == 210)) ++world;
  }
  EXPECT_EQ(loading, 0u);
  EXPECT_GT(world, 0u) << "the terrain is drawn";
  stbi_image_free(px);
}

TEST_F(DemoRun, ScriptedEscapeEndsTheRun) {
  tmp_.Write("input.txt", "# Past the title, then Esc once the world is up\n14 press Return\n20 press Escape\n");
  ASSERT_TRUE(plat::LoadInputScript((tmp_.Path() / "input.txt").string()));
  ZProgram program(Options(1000));
  EXPECT_EQ(program.Run(""), 0);
  EXPECT_EQ(program.PassCount(), 20);
  EXPECT_EQ(messages_, "");
}

}  // namespace

TEST_F(DemoRun, TerrainStructuresAndMapLoadInTheirStages) {
  ZProgram program(Options(-1));
  ASSERT_TRUE(program.StartUp(""));
  ZWorld* world = program.App()->world;
  // Stage 0, then terrain and its map, then structures and scripts.
  for (int pass = 0; pass < 3; ++pass) ASSERT_TRUE(program.Pass());
  ASSERT_EQ(world->terrainList->Models().size(), 1u);
  const ZModel& hills = *world->terrainList->Models()[0];
  EXPECT_EQ(hills.kind, ZModel::kTerrain);
  EXPECT_EQ(hills.heights, 1);
  EXPECT_EQ(world->terrainList->TotalFaces(), 2048);
  // In the folder's order: the campfire, the house, the sign's lettering
  // (a TEXT model, read like any other) and its posts.
  const auto& structures = world->structureList->Models();
  ASSERT_EQ(structures.size(), 4u);
  struct Want {
    ZModel::Kind kind;
    size_t objects;
    int collisions;
  };
  const Want want[] = {{ZModel::kStructure, 2, 0}, {ZModel::kStructure, 4, 1}, {ZModel::kText, 1, 0},
                       {ZModel::kStructure, 1, 0}};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(structures[i]->kind, want[i].kind);
    EXPECT_EQ(structures[i]->objects.size(), want[i].objects);
    EXPECT_EQ(structures[i]->collisions, want[i].collisions);
  }
  // The house: walls with a doorway and a window hole, floor, roof, pane.
  EXPECT_EQ(world->structureList->TotalFaces(), 48 + 132 + 24 + structures[2]->objects[0]->faceCount);
  EXPECT_GT(structures[2]->objects[0]->faceCount, 300) << "seven extruded letters";
  // The terrain spans 3200 inches each way.
  const ZEngine& e = *program.Engine();
  EXPECT_EQ(e.mapBounds, (std::array<int32_t, 4>{-1600, 1600, 1600, -1600}));
  EXPECT_FLOAT_EQ(e.mapWidth, 3200.0f);
  EXPECT_FLOAT_EQ(e.mapHeight, 3200.0f);
  // Its map lays 32 x 32 cells of 100 inches over it, from its south-west
  // corner; the cells under the house and the campfire are closed, the
  // level ground before the house open.
  ASSERT_EQ(e.mapLoaded, 1);
  EXPECT_EQ(e.mapColumns, 32);
  EXPECT_EQ(e.mapRows, 32);
  EXPECT_FLOAT_EQ(e.mapCellSize, 100.0f);
  EXPECT_FLOAT_EQ(e.mapOriginX, -1600.0f);
  EXPECT_FLOAT_EQ(e.mapOriginY, -1600.0f);
  auto cell = [&](float x, float y) {
    return world->pathGrid.IsOpen(static_cast<int32_t>((x + 1600) / 100), static_cast<int32_t>((y + 1600) / 100));
  };
  EXPECT_FALSE(cell(0, 0)) << "the house";
  EXPECT_FALSE(cell(-110, 80)) << "the house's north-west corner";
  EXPECT_FALSE(cell(260, -240)) << "the campfire";
  EXPECT_TRUE(cell(-300, -400)) << "the ground before the house";
  EXPECT_TRUE(cell(-650, -850)) << "where the main camera starts";
  program.ShutDown();
  EXPECT_EQ(messages_, "");
}
