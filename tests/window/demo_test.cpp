// The real program on the demo world: what it shows while it loads, and a
// run driven by a scripted input file.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/app.h"
#include "core/engine.h"
#include "core/gl_window.h"
#include "core/program.h"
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

TEST_F(DemoRun, ScriptedEscapeEndsTheRun) {
  tmp_.Write("input.txt", "# Esc once the world is up\n20 press Escape\n");
  ASSERT_TRUE(plat::LoadInputScript((tmp_.Path() / "input.txt").string()));
  ZProgram program(Options(1000));
  EXPECT_EQ(program.Run(""), 0);
  EXPECT_EQ(program.PassCount(), 20);
  EXPECT_EQ(messages_, "");
}

}  // namespace
