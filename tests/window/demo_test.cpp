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
  // A corner, away from any progress bar.
  EXPECT_EQ(px[0], 7);
  EXPECT_EQ(px[1], 30);
  EXPECT_EQ(px[2], 57);
  stbi_image_free(px);
}

// Reading a frame back stalls the pipeline: only the frame that is written.
TEST_F(DemoRun, ReadsBackOnlyTheFrameItWrites) {
  {
    ZProgram program(Options(20));
    ASSERT_TRUE(program.StartUp(""));
    for (int i = 0; i < 19; ++i) ASSERT_TRUE(program.Pass()) << i;
    EXPECT_EQ(program.App()->window->ReadBackCount(), 0u);
    EXPECT_FALSE(program.Pass());
    EXPECT_EQ(program.App()->window->ReadBackCount(), 1u);
    program.ShutDown();
    EXPECT_EQ(program.ExitCode(), kExitOk);
  }
  EXPECT_TRUE(std::filesystem::exists(tmp_.Path() / "shot.png"));
  EXPECT_EQ(messages_, "");
}

TEST_F(DemoRun, PlayFramesShowTheWorldOverTheScriptsBackground) {
  {
    // Twelve loading passes, the intro's, then play.
    ZProgram program(Options(20));
    EXPECT_EQ(program.Run(""), 0);
  }
  EXPECT_EQ(messages_, "");
  int w = 0, h = 0, n = 0;
  unsigned char* px = stbi_load((tmp_.Path() / "shot.png").c_str(), &w, &h, &n, 3);
  ASSERT_NE(px, nullptr) << "no screenshot";
  // A play frame: nothing of the loading colour is left; the scene octree
  // draws the terrain over the demo world script's background colour
  // (70, 110, 160), where the view leaves any.
  size_t loading = 0, world = 0;
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
    const unsigned char* p = px + i * 3;
    if (p[0] == 7 && p[1] == 30 && p[2] == 57) ++loading;
    if (!(p[0] == 70 && p[1] == 110 && p[2] == 160)) ++world;
  }
  EXPECT_EQ(loading, 0u);
  EXPECT_GT(world, 0u) << "the terrain is drawn";
  stbi_image_free(px);
}

TEST_F(DemoRun, ScriptedEscapeEndsTheRun) {
  tmp_.Write("input.txt", "# Esc once the world is up\n20 press Escape\n");
  ASSERT_TRUE(plat::LoadInputScript((tmp_.Path() / "input.txt").string()));
  ZProgram program(Options(1000));
  EXPECT_EQ(program.Run(""), 0);
  EXPECT_EQ(program.PassCount(), 20);
  EXPECT_EQ(messages_, "");
}

}  // namespace

TEST_F(DemoRun, TerrainAndHouseLoadInTheirStages) {
  ZProgram program(Options(-1));
  ASSERT_TRUE(program.StartUp(""));
  ZWorld* world = program.App()->world;
  // Stage 0, then terrain, then structures and scripts.
  for (int pass = 0; pass < 3; ++pass) ASSERT_TRUE(program.Pass());
  ASSERT_EQ(world->terrainList->Models().size(), 1u);
  ASSERT_EQ(world->structureList->Models().size(), 1u);
  const ZModel& hills = *world->terrainList->Models()[0];
  const ZModel& house = *world->structureList->Models()[0];
  EXPECT_EQ(hills.kind, ZModel::kTerrain);
  EXPECT_EQ(hills.heights, 1);
  EXPECT_EQ(world->terrainList->TotalFaces(), 2048);
  EXPECT_EQ(house.kind, ZModel::kStructure);
  EXPECT_EQ(house.collisions, 1);
  ASSERT_EQ(house.objects.size(), 2u);
  EXPECT_EQ(world->structureList->TotalFaces(), 14);
  // The terrain spans 3200 inches each way.
  const ZEngine& e = *program.Engine();
  EXPECT_EQ(e.mapBounds, (std::array<int32_t, 4>{-1600, 1600, 1600, -1600}));
  EXPECT_FLOAT_EQ(e.mapWidth, 3200.0f);
  EXPECT_FLOAT_EQ(e.mapHeight, 3200.0f);
  program.ShutDown();
  EXPECT_EQ(messages_, "");
}
