// The world script inside the real start-up and load stages: a script it
// refuses fails the load, and one it accepts sets the colour play frames
// are cleared with.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/engine.h"
#include "core/program.h"
#include "core/world.h"
#include "platform/events.h"
#include "platform/message_box.h"
#include "render/light_manager.h"
#include "support/test_support.h"

namespace {

// Runs the whole program through StartUp and repeated Pass calls on a temporary project. A world
// script it refuses must end start-up with two messages, and one it accepts must leave the clear
// colour, fog and a light set. SetUp points both registry variables at ini files in the temp
// folder and writes a system hive whose app-path entries name the World folder. It also hooks
// message boxes so each box is recorded as caption|text and answered Ok. Events are reset and
// system input is ignored during the run, and TearDown undoes each of these steps.
class WorldLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::ResetEvents();
    plat::IgnoreSystemInput(true);
    const std::string root = (tmp_.Path() / "World").string();
    tmp_.Write("system.ini", "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Velmora.exe]\nPath=" + root +
                                 "\n\n[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Duskmere.exe]\nPath=" +
                                 root + "\n");
    setenv("VELMORA_HKLM", (tmp_.Path() / "system.ini").c_str(), 1);
    setenv("VELMORA_HKCU", (tmp_.Path() / "user.ini").c_str(), 1);
    plat::SetMessageHook([this](ZStringView c, ZStringView t, plat::MsgButtons, plat::MsgResult& answer) {
      messages_.push_back(ZString(c) + u"|" + ZString(t));
      answer = plat::MsgResult::Ok;
      return true;
    });
    tmp_.MakeDir("World/Level/Models/terrain");
    tmp_.MakeDir("World/Level/Models/actors");
    tmp_.MakeDir("World/Level/Textures");
    tmp_.Write("World/Level/Scripts/intro.txt", vtest::Crlf("fullscreenoff\nsetresolution 1\nendscript\n"));
  }
  void TearDown() override {
    plat::ResetEvents();
    plat::IgnoreSystemInput(false);
    plat::SetMessageHook(nullptr);
    unsetenv("VELMORA_HKLM");
    unsetenv("VELMORA_HKCU");
  }
  ZProgramOptions Options() {
    ZProgramOptions o;
    o.lockFile = (tmp_.Path() / "velmora.lock").string();
    o.useFixedFrameTime = true;
    // A fixed 1/30 s frame time makes every Pass advance by the same step.
    o.fixedFrameTime = 1.0f / 30;
    return o;
  }

  vtest::TempDir tmp_;
  std::vector<ZString> messages_;
};

TEST_F(WorldLoad, UnsupportedUnitsFailTheLoad) {
  tmp_.Write("World/Level/Scripts/world.txt", vtest::Crlf("scriptunits feet\nsetbackgroundcolor 1 2 3\n"));
  ZProgram p(Options());
  ASSERT_TRUE(p.StartUp(""));
  int passes = 0;
  while (passes < 50 && p.Pass()) ++passes;
  EXPECT_EQ(passes, 2);  // stages 0 and 1; the third pass ends the program
  EXPECT_EQ(messages_, (std::vector<ZString>{u"Script Error|Specified Script units are unsupported.",
                                             u"Error|Initialization failed"}));
  EXPECT_EQ(p.Engine()->running, 0);
  p.ShutDown();
}

TEST_F(WorldLoad, PlayFramesAreClearedInTheScriptsColour) {
  tmp_.Write("World/Level/Scripts/world.txt",
             vtest::Crlf("scriptunits Meters\nsetbackgroundcolor 10 20 30\nfogmode 1\nfogextents 1 2\n"
                         "createpositionallight \"Lamp\" fixed\nsetlightposition \"lamp\" 0 0 3\n"));
  ZProgram p(Options());
  ASSERT_TRUE(p.StartUp(""));
  // All sixteen passes must succeed, which runs the program past the load stages into play frames.
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(p.Pass()) << i;
  EXPECT_TRUE(messages_.empty()) << plat::Utf16ToUtf8(messages_.empty() ? ZString() : messages_[0]);
  ZEngine* e = p.Engine();
  EXPECT_EQ(e->running, 1);
  EXPECT_EQ(e->backgroundColor, ZColor3(10, 20, 30));
  std::array<GLfloat, 4> clear{};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear.data());
  // The clear colour is the script's 0–255 colour divided by 255, so 10 gives about 0.0392.
  EXPECT_FLOAT_EQ(clear[0], 10 / 255.0f);
  EXPECT_FLOAT_EQ(clear[1], 20 / 255.0f);
  EXPECT_FLOAT_EQ(clear[2], 30 / 255.0f);
  EXPECT_TRUE(glIsEnabled(GL_FOG));
  GLfloat end = 0;
  glGetFloatv(GL_FOG_END, &end);
  // fogextents 1 2 in a meters script gives a fog end of 2 × 39.37 = 78.74.
  EXPECT_NEAR(end, 78.74f, 1e-4f);
  // createpositionallight adds one light to the world's light manager.
  EXPECT_EQ(p.App()->world->lightManager->GetLightCount(), 1);
  p.ShutDown();
}

}  // namespace
