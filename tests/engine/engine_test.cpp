/*
 * Checks ZEngine on its own, without the program loop: its angle tables, its constructor defaults,
 * the project folder it reads from the registry store, and the helpers for script units, octree
 * limits, the frame-rate window and the fullscreen size. It also checks Reset and the message
 * funnel the engine's readers report through. The fixture points both registry stores at files in
 * a temporary folder, so every ZEngine built in a test reads and writes only there. FakeDisplay
 * swaps in a display-mode source, which TearDown removes again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/engine.h"
#include "foundation/io/file_loader.h"
#include "foundation/io/key_validator.h"
#include "platform/display.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "support/test_support.h"

namespace {

// Registry stores in a temporary folder, so nothing outside the test is read
// or written (the reset creates the per-user key).
class EngineTest : public ::testing::Test {
 protected:
  // The stores are set before any test body builds a ZEngine, because the constructor already
  // reads the install path (see InstallPathFromRegistry).
  void SetUp() override {
    setenv("VELMORA_HKLM", (tmp_.Path() / "system.ini").c_str(), 1);
    setenv("VELMORA_HKCU", (tmp_.Path() / "user.ini").c_str(), 1);
  }
  void TearDown() override {
    // Puts back an empty display-mode source, so a fake installed by one test is not seen by an
    // engine built in the next.
    plat::SetDisplayModeSource({});
    unsetenv("VELMORA_HKLM");
    unsetenv("VELMORA_HKCU");
  }
  vtest::TempDir tmp_;
};

// Both lambdas capture by value, so the fake outlives this call. The desktop query always
// succeeds, reporting the given size at 32 bits and 60 Hz.
void FakeDisplay(int desktopW, int desktopH, std::vector<plat::DisplayMode> modes) {
  plat::DisplayModeSource src;
  src.desktop = [=](plat::DisplayMode& m) {
    m = {desktopW, desktopH, 32, 60};
    return true;
  };
  src.list = [=] { return modes; };
  plat::SetDisplayModeSource(src);
}

TEST_F(EngineTest, Tables) {
  ZEngine e;
  EXPECT_NEAR(e.cosTable[0], 1.0f, 1e-7f);
  EXPECT_NEAR(e.cosTable[90], 0.0f, 1e-6f);
  EXPECT_NEAR(e.sinTable[90], 1.0f, 1e-7f);
  EXPECT_NEAR(e.cosTable[180], -1.0f, 1e-7f);
  EXPECT_NEAR(e.sinTable[270], -1.0f, 1e-6f);
  EXPECT_FLOAT_EQ(e.asinTable[0], 0.0f);
  // Index i holds asin(i / 360): index 180 is asin(0.5), and 359 is the last entry checked.
  EXPECT_FLOAT_EQ(e.asinTable[180], std::asin(0.5f));
  EXPECT_FLOAT_EQ(e.asinTable[359], std::asin(359.0f / 360.0f));
  // The y-up matrix turns +y into +z.
  EXPECT_NEAR(e.yUpMatrix.m[9], 1.0f, 1e-6f);
}

TEST_F(EngineTest, Defaults) {
  ZEngine e;
  EXPECT_EQ(e.displayMode, 2);
  EXPECT_EQ(e.renderMode, 0x1C00);
  EXPECT_EQ(e.focus, 1);
  EXPECT_EQ(e.clickArmed, 1);
  EXPECT_EQ(e.systemCursorShown, 1);
  EXPECT_EQ(e.maxOctreeFaces, 1000);
  EXPECT_EQ(e.maxOctreeDepth, 5);
  EXPECT_EQ(e.loadingColor.r, 7);
  EXPECT_EQ(e.loadingColor.g, 30);
  EXPECT_EQ(e.loadingColor.b, 57);
  EXPECT_FLOAT_EQ(e.frameRateBase, 30.0f);
  EXPECT_FLOAT_EQ(e.eyeSeparation, 2.56f);
  EXPECT_FLOAT_EQ(e.imagePlaneZ, 138.0f);
  EXPECT_EQ(e.viewCount, 8);
  EXPECT_EQ(e.cameraInfoBox, -1);
  EXPECT_EQ(e.playerVariant + e.dllDesignMode + e.inputLess + e.screensaver + e.frameDumpTest + e.largeGlyphs, 0);
  EXPECT_NE(e.textureManager, nullptr);
  EXPECT_NE(e.shaderManager, nullptr);
  EXPECT_NE(e.frustum, nullptr);
  EXPECT_NE(e.fileLoader, nullptr);
  EXPECT_NE(e.fileLoader2, nullptr);
  EXPECT_NE(e.keyValidator, nullptr);
  EXPECT_EQ(e.soundManager, nullptr);
  // No install path in the registry: the current directory, lower-cased.
  EXPECT_EQ(e.projectFolder, plat::ToLower(plat::CurrentDirectory()));

  // Flags given to the constructor come through as set; a flag left unset stays 0.
  ZVariantFlags flags;
  flags.screensaver = 1;
  flags.largeGlyphs = 1;
  ZEngine v(flags);
  EXPECT_EQ(v.screensaver, 1);
  EXPECT_EQ(v.largeGlyphs, 1);
  EXPECT_EQ(v.playerVariant, 0);
}

TEST_F(EngineTest, InstallPathFromRegistry) {
  // The stored path has mixed case and a trailing backslash: the engine lower-cases it and drops
  // the separator, giving "/opt/velmora world".
  ASSERT_TRUE(plat::RegWriteString(plat::Hive::LocalMachine,
                                   u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Velmora.exe", u"Path",
                                   u"/Opt/Velmora World\\"));
  ZEngine e;
  EXPECT_EQ(e.projectFolder, u"/opt/velmora world");
  EXPECT_EQ(e.texturesFolder, e.projectFolder);
}

TEST_F(EngineTest, ScriptUnits) {
  ZEngine e;
  float len = 1.0f;
  // With scriptUnitsMeters at 0 a length is left alone; at 1 it is scaled in place by 39.37. For
  // the vector, -2 becomes -78.74 and 0.5 becomes 19.685.
  e.ApplyScriptUnits(len);
  EXPECT_FLOAT_EQ(len, 1.0f);
  e.scriptUnitsMeters = 1;
  e.ApplyScriptUnits(len);
  EXPECT_FLOAT_EQ(len, 39.37f);
  ZVec3 v(1.0f, -2.0f, 0.5f);
  e.ApplyScriptUnitsVec3(v);
  EXPECT_FLOAT_EQ(v.x, 39.37f);
  EXPECT_FLOAT_EQ(v.y, -78.74f);
  EXPECT_FLOAT_EQ(v.z, 19.685f);
}

TEST_F(EngineTest, OctreeLimits) {
  ZEngine e;
  // With 0 the built-in 1000 faces and depth 5 stay. The 200 and 8 given to SetOctreeParameters
  // appear only after ApplyOctreeDefaults(1), which also sets explicitOctreeLimits.
  e.ApplyOctreeDefaults(0);
  EXPECT_EQ(e.maxOctreeFaces, 1000);
  EXPECT_EQ(e.maxOctreeDepth, 5);
  e.SetOctreeParameters(200, 8);
  e.ApplyOctreeDefaults(1);
  EXPECT_EQ(e.maxOctreeFaces, 200);
  EXPECT_EQ(e.maxOctreeDepth, 8);
  EXPECT_EQ(e.explicitOctreeLimits, 1);
}

TEST_F(EngineTest, AverageFrameRate) {
  ZEngine e;
  // The mean is over a 30-slot window that starts at zero: one 60 gives 60 / 30 = 2. After 30
  // samples of 60 the mean is 60.
  EXPECT_FLOAT_EQ(e.AverageFrameRate(60.0f), 2.0f);
  for (int i = 1; i < 30; ++i) e.AverageFrameRate(60.0f);
  EXPECT_FLOAT_EQ(e.averageFrameRate, 60.0f);
  // A frame without a positive rate leaves the window and the mean alone.
  for (float bad : {0.0f, -30.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    EXPECT_FLOAT_EQ(e.AverageFrameRate(bad), 60.0f);
  }
  EXPECT_FLOAT_EQ(e.frameRateWindow[0], 60.0f);
  // The oldest sample drops out.
  EXPECT_FLOAT_EQ(e.AverageFrameRate(90.0f), 61.0f);
  EXPECT_FLOAT_EQ(e.frameRateWindow.back(), 90.0f);
}

TEST_F(EngineTest, ChooseFullscreenSize) {
  // A 5:4 desktop keeps the modes whose aspect lies within 0.101 of 1.25:
  // 4:3 (1.333) stays, 16:9 and 16:10 go.
  const std::vector<ZEngine::ModeSize> modes = {
      {640, 480}, {800, 600}, {1280, 720}, {1024, 768}, {1152, 864}, {1280, 1024}, {1680, 1050}};
  struct Case {
    const char* what;
    int32_t requestW, requestH;
    bool changed;
    int32_t w, h;
  } cases[] = {
      {"between two widths takes the larger", 1000, 700, true, 1024, 768},
      {"an exact width matches its own mode", 800, 600, true, 800, 600},
      {"height comes from the chosen mode", 1100, 1, true, 1152, 864},
      {"beyond the largest stays", 1920, 1200, false, 1920, 1200},
      {"below the smallest stays", 320, 240, false, 320, 240},
  };
  // With a 1280 x 1024 desktop, the modes kept are 640, 800, 1024, 1152 and 1280 wide. A request
  // of 1000 takes the smallest kept width at or above it, 1024, with that mode's height, 768.
  for (const Case& c : cases) {
    int32_t w = c.requestW, h = c.requestH;
    EXPECT_EQ(ZEngine::ChooseFullscreenSize({1280, 1024}, modes, w, h), c.changed) << c.what;
    EXPECT_EQ(w, c.w) << c.what;
    EXPECT_EQ(h, c.h) << c.what;
  }
  // Fewer than two modes of the desktop's shape: nothing changes.
  int32_t w = 1000, h = 700;
  // The 1920 x 1080 desktop has aspect 1.778, and only 1280 x 720 lies within 0.101 of it. One
  // mode is fewer than two, so the size stays.
  EXPECT_FALSE(ZEngine::ChooseFullscreenSize({1920, 1080}, modes, w, h));
  EXPECT_EQ(w, 1000);
  EXPECT_FALSE(ZEngine::ChooseFullscreenSize({1280, 1024}, {}, w, h));
  // A desktop height of 0 also leaves the size unchanged and returns false.
  EXPECT_FALSE(ZEngine::ChooseFullscreenSize({1280, 0}, modes, w, h));
}

TEST_F(EngineTest, PickFullscreenModeOnlyInFullScreen) {
  // The fake is installed before the engine is built, because its constructor already chooses from
  // these modes.
  FakeDisplay(1280, 1024, {{800, 600, 32, 60}, {1024, 768, 32, 60}, {1280, 1024, 32, 60}});
  {
    ZEngine e;  // the constructor picks for 1024 x 768
    EXPECT_EQ(e.screenWidth, 1024);
    e.screenWidth = 900;
    e.screenHeight = 1;
    // 900 is rounded up to the 1024 mode, and the height of 1 is replaced by that mode's 768.
    e.PickFullscreenMode();
    EXPECT_EQ(e.screenWidth, 1024);
    EXPECT_EQ(e.screenHeight, 768);
    e.displayMode = 1;  // windowed: no choice
    e.screenWidth = 900;
    e.PickFullscreenMode();
    EXPECT_EQ(e.screenWidth, 900);
  }
  ZVariantFlags saver;
  saver.screensaver = 1;
  // A screensaver engine keeps its size even in the default display mode.
  ZEngine s(saver);
  s.screenWidth = 900;
  s.PickFullscreenMode();
  EXPECT_EQ(s.screenWidth, 900);
}

TEST_F(EngineTest, ResetRestoresPerWorldState) {
  ZEngine e;
  e.running = e.introShowing = e.gameOver = e.win = e.quit = 1;
  e.pause = 1;
  e.guiPause = 1;
  e.focus = 0;
  e.gameTime = 12.0f;
  e.timeLimit = 30.0f;
  e.scriptUnitsMeters = 1;
  e.yUp = 1;
  e.stereo = 1;
  e.eyeSeparation = 9.0f;
  e.farZ = 1.0f;
  e.viewIndex = 3;
  e.cameraInfoBox = 4;
  e.SetOctreeParameters(10, 2);
  e.AverageFrameRate(50.0f);
  e.soundStartGate = 1;
  e.moveForward = 1;
  e.clickArmed = 0;
  e.clickPending = 1;
  e.displayMode = 1;
  e.projectVersion = 2.0f;
  // Every field set above gets its constructor default back. farZ becomes 5000, and the newest
  // frame-rate slot returns to 0.
  e.Reset();
  EXPECT_EQ(e.running + e.introShowing + e.gameOver + e.win + e.quit + e.pause + e.guiPause, 0);
  EXPECT_EQ(e.focus, 1);
  EXPECT_FLOAT_EQ(e.gameTime, 0.0f);
  EXPECT_FLOAT_EQ(e.timeLimit, 0.0f);
  EXPECT_EQ(e.scriptUnitsMeters, 0);
  EXPECT_EQ(e.yUp, 0);
  EXPECT_EQ(e.stereo, 0);
  EXPECT_FLOAT_EQ(e.eyeSeparation, 2.56f);
  EXPECT_FLOAT_EQ(e.farZ, 5000.0f);
  EXPECT_EQ(e.viewIndex, 0);
  EXPECT_EQ(e.cameraInfoBox, -1);
  EXPECT_EQ(e.maxOctreeFaces, 1000);
  EXPECT_EQ(e.explicitOctreeLimits, 0);
  EXPECT_FLOAT_EQ(e.frameRateWindow.back(), 0.0f);
  EXPECT_EQ(e.soundStartGate, 0);
  EXPECT_EQ(e.moveForward, 0);
  EXPECT_EQ(e.clickArmed, 1);
  EXPECT_EQ(e.clickPending, 0);
  // Settings only the intro script gives stay.
  EXPECT_EQ(e.displayMode, 1);
  EXPECT_FLOAT_EQ(e.projectVersion, 2.0f);
  // The per-user key now exists, without a value.
  EXPECT_TRUE(plat::RegKeyExists(plat::Hive::CurrentUser, u"SOFTWARE\\Quillmark\\Velmora"));
}

TEST_F(EngineTest, SilentFunnelShowsNothing) {
  int shown = 0;
  ZString caption, text;
  // Counts the boxes shown and keeps the caption and text of the last one.
  plat::SetMessageHook([&](ZStringView c, ZStringView t, plat::MsgButtons, plat::MsgResult&) {
    ++shown;
    caption = ZString(c);
    text = ZString(t);
    return true;
  });
  ZEngine e;
  e.ShowMessage(u"File Error", u"File not found: x");
  e.silent = 1;
  // Once silent is set, ShowMessage reaches no hook, so the first message stays the recorded one.
  e.ShowMessage(u"Error", u"hidden");
  plat::SetMessageHook(nullptr);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(caption, u"File Error");
  EXPECT_EQ(text, u"File not found: x");
}

TEST_F(EngineTest, TheEngineIsTheFunnelOfItsReaders) {
  std::vector<ZString> captions;
  plat::SetMessageHook([&](ZStringView c, ZStringView, plat::MsgButtons buttons, plat::MsgResult& answer) {
    captions.emplace_back(c);
    if (buttons == plat::MsgButtons::YesNo) answer = plat::MsgResult::Yes;
    return true;
  });
  ZEngine e;
  // Makes each reader report a failure: a file that cannot exist, and the key "12" given to
  // ConvertKey. Both pass true to the report argument.
  auto reportBoth = [&e] {
    ZChar* text = nullptr;
    e.fileLoader->ReadTextFile(u"/no/such/folder/x.txt", &text, true);
    ZString key = u"12";
    int32_t code = 0;
    e.keyValidator->ConvertKey(key, code, true);
  };
  e.silent = 1;
  reportBoth();
  // While silent, a Yes/No question is answered No without any box being shown.
  EXPECT_EQ(e.ShowMessage(u"Q", u"Go on?", plat::MsgButtons::YesNo), plat::MsgResult::No);
  EXPECT_TRUE(captions.empty());
  e.silent = 0;
  reportBoth();
  EXPECT_EQ(e.ShowMessage(u"Q", u"Go on?", plat::MsgButtons::YesNo), plat::MsgResult::Yes);
  plat::SetMessageHook(nullptr);
  // Unsilenced, both readers' reports reach the hook through the engine, in the order they ran,
  // followed by the question the hook answers Yes.
  EXPECT_EQ(captions, (std::vector<ZString>{u"File Error", u"Bad Script Value", u"Q"}));
}

}  // namespace
