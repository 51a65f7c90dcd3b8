// The real program's load stage 0 with the build's own Shaders folder: the
// three programs load, and shutting down after the context has gone makes
// no GL call.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/engine.h"
#include "core/program.h"
#include "platform/events.h"
#include "platform/message_box.h"
#include "render/shader_manager.h"
#include "support/test_support.h"

namespace {

TEST(ProgramShaders, StageZeroLoadsTheInstalledPrograms) {
  // Both variables are saved so they can be put back at the end, since setenv below changes them
  // for the whole process.
  const std::string systemHive = std::getenv("VELMORA_HKLM") ? std::getenv("VELMORA_HKLM") : "";
  const std::string userHive = std::getenv("VELMORA_HKCU") ? std::getenv("VELMORA_HKCU") : "";
  vtest::TempDir tmp;
  const std::string demo = (vtest::SourceDir() / "demo").string();
  // The system file gives the App Paths key of Velmora.exe the build folder and that of
  // Duskmere.exe the demo source folder; the user file is named but never written.
  tmp.Write("system.ini", std::string("[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Velmora.exe]\nPath=") +
                              VELMORA_BINARY_DIR + "\n\n[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App "
                              "Paths\\Duskmere.exe]\nPath=" + demo + "\n");
  setenv("VELMORA_HKLM", (tmp.Path() / "system.ini").c_str(), 1);
  setenv("VELMORA_HKCU", (tmp.Path() / "user.ini").c_str(), 1);
  std::string messages;
  // Every message box is recorded and answered at once, so any message from start-up or shut-down
  // shows up in the final check instead of blocking.
  plat::SetMessageHook([&](ZStringView c, ZStringView t, plat::MsgButtons, plat::MsgResult&) {
    messages += plat::Utf16ToUtf8(c) + ": " + plat::Utf16ToUtf8(t) + "\n";
    return true;
  });
  plat::ResetEvents();
  {
    ZProgramOptions options;
    options.lockFile = (tmp.Path() / "velmora.lock").string();
    options.maxFrames = 100;
    ZProgram program(options);
    ASSERT_TRUE(program.StartUp(""));
    ZShaderManager* shaders = program.Engine()->shaderManager;
    // The shaders load during a pass and not in StartUp, so up to three passes run until the
    // manager reports itself initialised.
    for (int pass = 0; pass < 3 && !shaders->IsInitialised(); ++pass) ASSERT_TRUE(program.Pass());
    ASSERT_TRUE(shaders->IsInitialised());
    EXPECT_EQ(program.Engine()->shadersAvailable, 1);
    EXPECT_TRUE(shaders->HasShader(u"normalmap_single"));
    EXPECT_TRUE(shaders->HasShader(u"normalmap_specular_single"));
    EXPECT_TRUE(shaders->HasShader(u"mix8"));
    // ShutDown runs while the program object still exists; the object is then destroyed at the end
    // of the block.
    program.ShutDown();
  }
  EXPECT_EQ(messages, "");
  plat::SetMessageHook(nullptr);
  plat::ResetEvents();
  setenv("VELMORA_HKLM", systemHive.c_str(), 1);
  setenv("VELMORA_HKCU", userHive.c_str(), 1);
}

}  // namespace
