// The real start-up and main loop, driven pass by pass with every message
// recorded.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/actor_manager.h"
#include "actor/gui/gui_manager.h"
#include "core/app.h"
#include "core/engine.h"
#include "core/input.h"
#include "core/intro.h"
#include "core/program.h"
#include "core/world.h"
#include "model/model.h"
#include "model/object.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "platform/text.h"
#include "support/test_support.h"
#include "tools/image_writers.h"

namespace fs = std::filesystem;

namespace {

struct Message {
  ZString caption;
  ZString text;
  plat::MsgButtons buttons;
};

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::ResetEvents();
    plat::IgnoreSystemInput(true);
    root_ = tmp_.Path() / "World";
    setenv("VELMORA_HKLM", (tmp_.Path() / "system.ini").c_str(), 1);
    setenv("VELMORA_HKCU", (tmp_.Path() / "user.ini").c_str(), 1);
    plat::SetMessageHook([this](ZStringView c, ZStringView t, plat::MsgButtons b, plat::MsgResult& answer) {
      messages_.push_back({ZString(c), ZString(t), b});
      answer = b == plat::MsgButtons::YesNo ? answer_ : plat::MsgResult::Ok;
      return true;
    });
    plat::SetDocumentOpener([this](const std::string& path) {
      opened_.push_back(path);
      return openerResult_;
    });
  }
  void TearDown() override {
    plat::ResetEvents();
    plat::IgnoreSystemInput(false);
    plat::SetMessageHook(nullptr);
    plat::SetDocumentOpener(nullptr);
    unsetenv("VELMORA_HKLM");
    unsetenv("VELMORA_HKCU");
  }

  // The registry as the set-up script writes it: both keys at the data root.
  void WriteRegistry(const std::string& dataRoot, const std::string& installRoot) {
    std::string ini;
    if (!installRoot.empty())
      ini += "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Velmora.exe]\nPath=" + installRoot + "\n\n";
    if (!dataRoot.empty())
      ini += "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Duskmere.exe]\nPath=" + dataRoot + "\n";
    tmp_.Write("system.ini", ini);
  }

  // A project in the system's own layout, folder names in mixed case.
  void MakeProject(bool models = true, bool scripts = true, bool intro = true,
                   const std::string& introText = "fullscreenoff\nsetresolution 1\nendscript\n") {
    root_ = tmp_.Path() / rootName_;
    if (models) {
      tmp_.MakeDir(rootName_ + "/Level/Models/terrain");
      tmp_.MakeDir(rootName_ + "/Level/Models/actors");
    }
    if (scripts) {
      tmp_.MakeDir(rootName_ + "/Level/Scripts");
      if (intro)
        tmp_.Write(rootName_ + "/Level/Scripts/intro.txt", vtest::Crlf(introText));
    }
    tmp_.MakeDir(rootName_ + "/Level/Textures");
    WriteRegistry(root_.string(), root_.string());
  }

  ZProgramOptions Options() {
    ZProgramOptions o;
    o.lockFile = (tmp_.Path() / "velmora.lock").string();
    return o;
  }

  vtest::TempDir tmp_;
  std::string rootName_ = "World";  // the data root, below tmp_
  fs::path root_;
  std::vector<Message> messages_;
  plat::MsgResult answer_ = plat::MsgResult::No;
  std::vector<std::string> opened_;
  bool openerResult_ = true;
};

constexpr char16_t kProjectErrorTail[] =
    u"\n\nYou can view a brief description on how to use Velmora by pressing YES below.";
constexpr char16_t kDataKey[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Duskmere.exe";
constexpr char16_t kInstallKey[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Velmora.exe";

bool EndsWith(const ZString& s, const ZString& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

void Press(const char* key, bool down) { ASSERT_TRUE(plat::InjectKey(key, down)); }

TEST_F(ProgramTest, ProjectWithoutModelsAnsweredNo) {
  MakeProject(/*models=*/false);
  ZProgram p(Options());
  EXPECT_FALSE(p.StartUp(""));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].caption, u"Project Error");
  EXPECT_EQ(messages_[0].text, ZString(u"You did not choose a valid Velmora Project!\n"
                                       u"Please refer to the curriculum on how to run Velmora.\nThe project folder ") +
                                   plat::ToLower(plat::Utf8ToUtf16(root_.string()) + u"\\Level") +
                                   u" has no Models folder. It is the value \"Path\" of [" + kDataKey + u"] in " +
                                   plat::Utf8ToUtf16((tmp_.Path() / "system.ini").string()) + u", followed by \\Level." +
                                   kProjectErrorTail);
  EXPECT_EQ(messages_[0].buttons, plat::MsgButtons::YesNo);
  EXPECT_TRUE(opened_.empty());
  EXPECT_EQ(p.Engine()->mainWindow, nullptr);
  p.ShutDown();
  EXPECT_EQ(p.PassCount(), 0);
}

TEST_F(ProgramTest, ProjectWithoutScriptsNamesTheDocumentation) {
  MakeProject(/*models=*/true, /*scripts=*/false);
  ZProgram p(Options());
  EXPECT_FALSE(p.StartUp(""));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, ZString(u"You did not choose a valid Velmora Project!\n"
                                       u"Please read the documentation on how to run Velmora.\nThe project folder ") +
                                   plat::ToLower(plat::Utf8ToUtf16(root_.string()) + u"\\Level") +
                                   u" has no Scripts folder. It is the value \"Path\" of [" + kDataKey + u"] in " +
                                   plat::Utf8ToUtf16((tmp_.Path() / "system.ini").string()) + u", followed by \\Level." +
                                   kProjectErrorTail);
}

// The system store names the project in whatever encoding it was saved,
// a folder beyond ASCII included; where the folder it names is no project,
// the message names the store and the key the folder came from (the data
// root's, else the install folder's, else neither: the folder the program
// was started in).
TEST_F(ProgramTest, TheProjectFoldersStoreAndKeyAreNamedWhereItIsNoProject) {
  rootName_ = "Welt-\xC3\xA4";
  MakeProject();
  const std::string data = "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Duskmere.exe]\r\nPath=";
  const std::string install = "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Velmora.exe]\r\nPath=";
  const ZString store = plat::Utf8ToUtf16((tmp_.Path() / "system.ini").string());
  const ZString notProject = plat::ToLower(plat::Utf8ToUtf16(tmp_.Path().string()) + u"\\Level");
  const ZString started = plat::ToLower(plat::CurrentDirectory() + u"\\Level");
  const struct {
    const char* what;
    std::string store;  // UTF-8 here, saved in the encoding
    const char* encoding;
    bool mark;
    ZString said;  // after the first two lines; empty: the project starts
  } cases[] = {
      {"latin-1", data + root_.string() + "\r\n", "LATIN1", false, u""},
      {"utf-16le", data + root_.string() + "\r\n", "UTF-16LE", true, u""},
      {"the data root names no project", data + tmp_.Path().string() + "\r\n", "LATIN1", false,
       u"\nThe project folder " + notProject + u" has no Models folder. It is the value \"Path\" of [" + kDataKey +
           u"] in " + store + u", followed by \\Level."},
      {"only the install folder, no project", install + tmp_.Path().string() + "\r\n", "UTF-16LE", true,
       u"\nThe project folder " + notProject + u" has no Models folder. It is the value \"Path\" of [" +
           kInstallKey + u"] in " + store + u", followed by \\Level (there is no value \"Path\" of [" + kDataKey +
           u"])."},
      {"neither key", "", "UTF-8", false,
       u"\nThe project folder " + started + u" has no Models folder. It is the folder the program was started in, "
           u"followed by \\Level (" + store + u" gives no value \"Path\" of [" + kDataKey + u"] or of [" +
           kInstallKey + u"])."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tmp_.Write("system.ini", vtest::EncodeWithIconv(c.store, c.encoding, c.mark));
    messages_.clear();
    ZProgram p(Options());
    const bool started = p.StartUp("");
    if (c.said.empty()) {
      EXPECT_TRUE(started);
      EXPECT_TRUE(messages_.empty()) << plat::Utf16ToUtf8(messages_.front().text);
    } else {
      EXPECT_FALSE(started);
      ASSERT_EQ(messages_.size(), 1u);
      EXPECT_EQ(messages_[0].text, ZString(u"You did not choose a valid Velmora Project!\n"
                                           u"Please refer to the curriculum on how to run Velmora.") +
                                       c.said + kProjectErrorTail);
    }
    p.ShutDown();
  }
}

TEST_F(ProgramTest, ProjectErrorAnsweredYesOpensTheHelpDocument) {
  MakeProject(/*models=*/false);
  answer_ = plat::MsgResult::Yes;
  tmp_.Write("World/RunVelmora.doc", "help");
  {
    ZProgram p(Options());
    EXPECT_FALSE(p.StartUp(""));
  }
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(fs::path(opened_[0]), root_ / "RunVelmora.doc");
  EXPECT_EQ(messages_.size(), 1u);

  // The opener fails: one more box.
  messages_.clear();
  opened_.clear();
  openerResult_ = false;
  {
    ZProgram p(Options());
    EXPECT_FALSE(p.StartUp(""));
  }
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[1].caption, u"File Error");
  EXPECT_EQ(messages_[1].text, u"Could not open doc file.");

  // The install key is there but its value is empty: nothing is opened.
  messages_.clear();
  opened_.clear();
  tmp_.Write("system.ini",
             "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Velmora.exe]\nPath=\n\n"
             "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Duskmere.exe]\nPath=" +
                 root_.string() + "\n");
  {
    ZProgram p(Options());
    EXPECT_FALSE(p.StartUp(""));
  }
  EXPECT_TRUE(opened_.empty());
  EXPECT_EQ(messages_.size(), 1u);
}

TEST_F(ProgramTest, MissingIntroScriptStopsBeforeTheLoop) {
  MakeProject(true, true, /*intro=*/false);
  ZProgram p(Options());
  EXPECT_FALSE(p.StartUp(""));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].caption, u"Script Error");
  EXPECT_EQ(messages_[0].text, u"Missing Intro Script!\nAborting.");
  EXPECT_EQ(p.Engine()->quit, 1);
  p.ShutDown();
  EXPECT_EQ(p.PassCount(), 0);

  // The same through Run: the loop never runs.
  messages_.clear();
  ZProgram q(Options());
  EXPECT_EQ(q.Run(""), kExitIntroScript);
  EXPECT_EQ(q.PassCount(), 0);
  EXPECT_EQ(messages_.size(), 1u);
}

TEST_F(ProgramTest, SecondCopyIsRefused) {
  MakeProject();
  setenv("VELMORA_LOCK", "on", 1);
  plat::InstanceLock first;
  ASSERT_TRUE(first.Acquire(Options().lockFile));
  {
    ZProgram p(Options());
    EXPECT_FALSE(p.StartUp(""));
  }
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].caption, u"");
  EXPECT_EQ(messages_[0].text, u"Only one copy of Velmora may run!");
  // Under the control channel the refusal is silent.
  {
    ZProgram p(Options());
    EXPECT_FALSE(p.StartUp("socketcontrol"));
  }
  EXPECT_EQ(messages_.size(), 1u);
  first.Release();
  {
    ZProgram p(Options());
    EXPECT_TRUE(p.StartUp(""));
  }
  unsetenv("VELMORA_LOCK");
  EXPECT_EQ(messages_.size(), 1u);
}

TEST_F(ProgramTest, DataRoot) {
  MakeProject();
  // Without the data key the install path is the root; one trailing
  // separator goes.
  WriteRegistry("", root_.string() + "/");
  {
    ZProgram p(Options());
    EXPECT_TRUE(p.StartUp(""));
    EXPECT_EQ(p.Engine()->projectFolder, plat::ToLower(plat::Utf8ToUtf16(root_.string()) + u"\\Level"));
    EXPECT_EQ(p.Engine()->texturesFolder, p.Engine()->projectFolder + u"\\textures\\");
  }
  EXPECT_TRUE(messages_.empty());
  WriteRegistry("no path", root_.string());
  {
    ZProgram p(Options());
    EXPECT_FALSE(p.StartUp(""));
  }
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].caption, u"Duskmere");
  EXPECT_EQ(messages_[0].text, u"Bad Installation. Registry path not found!\nDuskmere will now close.");
}

// A data root or install path longer than the old 259-character buffers is
// read whole: the project there starts and runs.
TEST_F(ProgramTest, LongDataRootStarts) {
  std::string deep = "World";
  while ((tmp_.Path() / deep).string().size() < 300) deep += "/" + std::string(60, 'd');
  rootName_ = deep;
  struct Case {
    const char* what;
    bool dataKey;
  } cases[] = {{"the data key", true}, {"the install key alone", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeProject();
    ASSERT_GE(root_.string().size(), 300u);
    WriteRegistry(c.dataKey ? root_.string() : "", root_.string());
    ZProgram p(Options());
    ASSERT_TRUE(p.StartUp(""));
    EXPECT_EQ(p.Engine()->projectFolder, plat::ToLower(plat::Utf8ToUtf16(root_.string()) + u"\\Level"));
    for (int i = 0; i < 14; ++i) ASSERT_TRUE(p.Pass()) << i;
    EXPECT_EQ(p.Engine()->running, 1);
    EXPECT_TRUE(messages_.empty()) << plat::Utf16ToUtf8(messages_.empty() ? ZString() : messages_[0].text);
  }
}

TEST_F(ProgramTest, FailingStageFourStopsAfterFiveLoadingPasses) {
  MakeProject();
  ZProgram p(Options());
  ASSERT_TRUE(p.StartUp(""));
  std::vector<int> ran;
  p.App()->SetStageHook([&](int stage) {
    ran.push_back(stage);
    return stage == 4 ? 3 : 0;
  });
  ZGuiManager* gui = p.App()->world->GetGuiManager();
  std::vector<float> progress;
  int passes = 0;
  bool more = true;
  while (more && passes < 100) {
    more = p.Pass();
    progress.push_back(gui->LoadingProgress());
    ++passes;
  }
  EXPECT_EQ(passes, 5);
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
  const float expected[] = {0.0f, 9.0909f, 18.1818f, 27.2727f, 36.3636f};
  ASSERT_EQ(progress.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(progress[i], expected[i], 0.001f) << i;
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].caption, u"Error");
  EXPECT_EQ(messages_[0].text, u"Initialization failed");
  EXPECT_EQ(p.Engine()->running, 0);
}

TEST_F(ProgramTest, TwelveStagesThenIntroThenPlay) {
  MakeProject();
  ZProgramOptions o = Options();
  o.useFixedFrameTime = true;
  o.fixedFrameTime = 0.25f;
  ZProgram p(o);
  ASSERT_TRUE(p.StartUp(""));
  ZEngine* e = p.Engine();
  ZGuiManager* gui = p.App()->world->GetGuiManager();
  EXPECT_TRUE(gui->HasLoadingScreen());
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(e->running, 0) << i;
    ASSERT_TRUE(p.Pass());
    if (i == 5) {
      EXPECT_NEAR(gui->LoadingProgress(), 45.4545f, 0.001f);
    }
  }
  EXPECT_NEAR(gui->LoadingProgress(), 100.0f, 0.001f);
  EXPECT_EQ(e->running, 1);
  EXPECT_EQ(e->introShowing, 1);
  EXPECT_TRUE(p.App()->inputReady);
  // No display image: the intro pass ends the intro.
  ASSERT_TRUE(p.Pass());
  EXPECT_EQ(e->introShowing, 0);
  EXPECT_FALSE(gui->LoadingTextShown());
  // Play: the sound gate opens and the world runs with the fixed frame time.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(p.Pass());
  EXPECT_EQ(e->soundStartGate, 1);
  EXPECT_FLOAT_EQ(p.App()->frameTime, 0.25f);
  EXPECT_FLOAT_EQ(e->gameTime, 1.0f);
  // Esc ends the program after that pass.
  Press("Escape", true);
  EXPECT_FALSE(p.Pass());
  EXPECT_EQ(e->quit, 1);
  EXPECT_EQ(e->closeRequested, 1);
  EXPECT_TRUE(messages_.empty());
  p.ShutDown();
  EXPECT_EQ(p.Engine(), nullptr);
  EXPECT_EQ(gEngine, nullptr);
}

TEST_F(ProgramTest, DisplayImagesAdvanceWithEnter) {
  MakeProject(true, true, true,
              "fullscreenoff\nloading \"load.png\"\ndisplay \"one.png\"\ndisplay \"two.png\"\nendscript\n");
  // Real images: the loading screen loads what it shows.
  const imgw::Bytes png = imgw::WritePng(imgw::MakePicture(2, 2, 3));
  for (const char* name : {"load.png", "one.png", "two.png"})
    tmp_.Write(std::string("World/Level/Textures/") + name, std::string(png.begin(), png.end()));
  ZProgram p(Options());
  ASSERT_TRUE(p.StartUp(""));
  ZEngine* e = p.Engine();
  ZGuiManager* gui = p.App()->world->GetGuiManager();
  ASSERT_TRUE(p.Pass());
  EXPECT_TRUE(EndsWith(gui->LoadingImage(), u"load.png"));
  for (int i = 1; i < 12; ++i) ASSERT_TRUE(p.Pass());
  ASSERT_EQ(e->introShowing, 1);
  ASSERT_TRUE(p.Pass());
  EXPECT_TRUE(EndsWith(gui->LoadingImage(), u"one.png"));
  // The intro moves on when Enter is let go, once per press.
  Press("Return", true);
  ASSERT_TRUE(p.Pass());
  ASSERT_TRUE(p.Pass());
  EXPECT_TRUE(EndsWith(gui->LoadingImage(), u"one.png"));
  Press("Return", false);
  ASSERT_TRUE(p.Pass());  // the release steps to two.png
  ASSERT_TRUE(p.Pass());
  EXPECT_TRUE(EndsWith(gui->LoadingImage(), u"two.png"));
  EXPECT_EQ(e->soundStartGate, 0);
  Press("Return", true);
  ASSERT_TRUE(p.Pass());
  EXPECT_EQ(e->introShowing, 1);
  Press("Return", false);
  ASSERT_TRUE(p.Pass());  // the last release ends the intro
  EXPECT_EQ(e->introShowing, 0);
  ASSERT_TRUE(p.Pass());
  EXPECT_EQ(e->soundStartGate, 1);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(ProgramTest, ClosingTheWindowQuits) {
  MakeProject();
  ZProgram p(Options());
  ASSERT_TRUE(p.StartUp(""));
  for (int i = 0; i < 14; ++i) ASSERT_TRUE(p.Pass());
  plat::InjectClose();
  EXPECT_FALSE(p.Pass());
  EXPECT_EQ(p.Engine()->quit, 1);
  EXPECT_EQ(p.Engine()->closeRequested, 1);
}

// Holding a movement key while moving the mouse must not back the loop's one
// message a pass up behind input nothing handles: a focus loss and a close
// that follow a long burst are handled at once.
TEST_F(ProgramTest, FocusAndCloseAreNotHeldUpByInput) {
  MakeProject();
  plat::ManualClock clock;  // the unfocused world's sleep takes no real time
  plat::SetClock(&clock);
  {
    ZProgram p(Options());
    ASSERT_TRUE(p.StartUp(""));
    ZEngine* e = p.Engine();
    for (int i = 0; i < 14; ++i) ASSERT_TRUE(p.Pass());
    ASSERT_EQ(e->introShowing, 0);
    Press("W", true);
    auto burst = [&](int passes) {
      for (int i = 0; i < passes; ++i) {
        ASSERT_TRUE(plat::InjectKey("W", true, /*repeat=*/true));
        plat::InjectText("w");
        plat::InjectMouseMove(1, 0);
        ASSERT_TRUE(p.Pass());
      }
    };
    burst(2000);
    EXPECT_EQ(e->pause, 0);
    plat::InjectFocus(false);
    ASSERT_TRUE(p.Pass());
    EXPECT_EQ(e->pause, 1);
    EXPECT_EQ(e->focus, 0);
    // The close comes behind one last move.
    plat::InjectMouseMove(1, 0);
    plat::InjectClose();
    int passes = 0;
    while (passes < 10 && p.Pass()) ++passes;
    EXPECT_LE(passes + 1, 2) << "the close waited behind input";
    EXPECT_EQ(e->closeRequested, 1);
  }
  plat::SetClock(nullptr);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(ProgramTest, GameOverShowsTheEndText) {
  MakeProject();
  ZProgram p(Options());
  ASSERT_TRUE(p.StartUp(""));
  ZEngine* e = p.Engine();
  for (int i = 0; i < 14; ++i) ASSERT_TRUE(p.Pass());
  ASSERT_EQ(e->introShowing, 0);
  e->gameOver = 1;
  e->win = 1;
  float time = e->gameTime;
  ASSERT_TRUE(p.Pass());
  ZGuiManager* gui = p.App()->world->GetGuiManager();
  EXPECT_EQ(gui->LoadingText(), u"You Win!");
  EXPECT_TRUE(gui->LoadingTextShown());
  EXPECT_FLOAT_EQ(e->gameTime, time);  // the world no longer updates
  e->win = 0;
  ASSERT_TRUE(p.Pass());
  EXPECT_EQ(gui->LoadingText(), u"You Lose!");
  // Ctrl+F7 reloads only in play: on the end screen it asks for nothing.
  Press("Left Ctrl", true);
  Press("F7", true);
  EXPECT_TRUE(p.Pass());
  EXPECT_EQ(e->reloadRequest, 0);
  EXPECT_EQ(e->gameOver, 1);
  Press("F7", false);
  Press("Left Ctrl", false);
  // A request that is there all the same is the loop's to honour: the pass
  // resets the world and runs load stage 0.
  e->reloadRequest = 1;
  EXPECT_TRUE(p.Pass());
  EXPECT_EQ(e->reloadRequest, 0);
  EXPECT_EQ(e->gameOver, 0);
  EXPECT_EQ(e->running, 0);
  EXPECT_EQ(p.LoadStageCounter(), 1);
  EXPECT_TRUE(messages_.empty());
}

// After a win or a loss, Esc ends the run as a good one.
TEST_F(ProgramTest, EndScreenThenEscExitsWell) {
  MakeProject();
  ZProgram p(Options());
  ASSERT_TRUE(p.StartUp(""));
  for (int i = 0; i < 14; ++i) ASSERT_TRUE(p.Pass());
  p.Engine()->gameOver = 1;
  p.Engine()->lose = 1;
  ASSERT_TRUE(p.Pass());
  Press("Escape", true);
  EXPECT_FALSE(p.Pass());
  p.ShutDown();
  EXPECT_EQ(p.ExitCode(), kExitOk);
}

TEST_F(ProgramTest, ReloadRunsTheStagesAgain) {
  MakeProject();
  ZProgram p(Options());
  ASSERT_TRUE(p.StartUp(""));
  ZEngine* e = p.Engine();
  std::vector<int> ran;
  p.App()->SetStageHook([&](int stage) {
    ran.push_back(stage);
    return 0;
  });
  for (int i = 0; i < 14; ++i) ASSERT_TRUE(p.Pass());
  // Marks on the old intro that a fresh one does not have, and a script
  // that now says something else.
  e->intro->progressBack = ZColor3{1, 2, 3};
  tmp_.Write(rootName_ + "/Level/Scripts/intro.txt",
             vtest::Crlf("fullscreenoff\nsetresolution 1\nprogressbarfrontcolor 255 0 0\nendscript\n"));
  e->scriptUnitsMeters = 1;
  e->reloadRequest = 1;
  ASSERT_TRUE(p.Pass());
  EXPECT_EQ(e->reloadRequest, 0);
  ASSERT_NE(e->intro, nullptr);
  EXPECT_EQ(e->intro->progressBack.r, 0);  // a new intro
  EXPECT_EQ(e->intro->progressBack.b, 0);
  EXPECT_EQ(e->intro->progressFront.r, 255);  // the script read again
  EXPECT_EQ(e->intro->progressFront.g, 0);
  EXPECT_EQ(e->scriptUnitsMeters, 0);
  EXPECT_EQ(p.LoadStageCounter(), 1);  // stage 0 ran in the same pass
  for (int i = 1; i < 12; ++i) ASSERT_TRUE(p.Pass());
  EXPECT_EQ(e->running, 1);
  std::vector<int> twice;
  for (int r = 0; r < 2; ++r)
    for (int s = 0; s < 12; ++s) twice.push_back(s);
  EXPECT_EQ(ran, twice);
  EXPECT_TRUE(messages_.empty());

  // The intro script has gone when the next reload reads it.
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(p.Pass());
  fs::remove(root_ / "Level" / "Scripts" / "intro.txt");
  e->reloadRequest = 1;
  EXPECT_FALSE(p.Pass());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, u"Missing Intro Script!\nAborting.");
}

TEST_F(ProgramTest, FrameTimeIsMeasuredOnTheClock) {
  MakeProject();
  plat::ManualClock clock;
  plat::SetClock(&clock);
  {
    ZProgram p(Options());
    ASSERT_TRUE(p.StartUp(""));
    for (int i = 0; i < 12; ++i) {
      clock.AdvanceSeconds(0.1);
      ASSERT_TRUE(p.Pass());
    }
    // The first play frame measures from the timer start in stage 11, across
    // the intro pass that drew nothing.
    clock.AdvanceSeconds(0.5);
    ASSERT_TRUE(p.Pass());
    ASSERT_EQ(p.Engine()->introShowing, 0);
    clock.AdvanceSeconds(0.25);
    ASSERT_TRUE(p.Pass());
    EXPECT_NEAR(p.App()->frameTime, 0.75f, 1e-5f);
    clock.AdvanceSeconds(0.125);
    ASSERT_TRUE(p.Pass());
    EXPECT_NEAR(p.App()->frameTime, 0.125f, 1e-5f);
    // After a reload the timer is not started again: the first play frame
    // measures from the last loading pass.
    p.Engine()->reloadRequest = 1;
    for (int i = 0; i < 12; ++i) {
      clock.AdvanceSeconds(0.1);
      ASSERT_TRUE(p.Pass());
    }
    clock.AdvanceSeconds(0.5);
    ASSERT_TRUE(p.Pass());
    ASSERT_TRUE(p.Pass());
    EXPECT_NEAR(p.App()->frameTime, 0.5f, 1e-5f);
    EXPECT_TRUE(messages_.empty());
  }
  plat::SetClock(nullptr);
}

TEST_F(ProgramTest, MaxFramesEndsTheLoop) {
  MakeProject();
  ZProgramOptions o = Options();
  o.maxFrames = 20;
  ZProgram p(o);
  EXPECT_EQ(p.Run(""), 0);
  EXPECT_EQ(p.PassCount(), 20);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(ProgramTest, ZeroMaxFramesRunsNoPass) {
  MakeProject();
  ZProgramOptions o = Options();
  o.maxFrames = 0;
  ZProgram p(o);
  EXPECT_EQ(p.Run(""), 0);
  EXPECT_EQ(p.PassCount(), 0);
  EXPECT_TRUE(messages_.empty());
}

TEST(ProgramOptions, FromEnvironment) {
  struct Case {
    const char* frames;
    const char* dt;
    long maxFrames;
    bool fixed;
    float fixedDt;
  } cases[] = {
      {nullptr, nullptr, -1, false, 0.0f}, {"600", "0.02", 600, true, 0.02f}, {"0", "0", 0, true, 0.0f},
      {"12x", "abc", -1, false, 0.0f},     {"-3", "-1", -1, false, 0.0f},     {"", "1e400", -1, false, 0.0f},
  };
  for (const Case& c : cases) {
    if (c.frames) {
      setenv("VELMORA_MAX_FRAMES", c.frames, 1);
    } else {
      unsetenv("VELMORA_MAX_FRAMES");
    }
    if (c.dt) {
      setenv("VELMORA_FIXED_DT", c.dt, 1);
    } else {
      unsetenv("VELMORA_FIXED_DT");
    }
    ZProgramOptions o = ZProgramOptions::FromEnvironment();
    EXPECT_EQ(o.maxFrames, c.maxFrames) << (c.frames ? c.frames : "unset");
    EXPECT_EQ(o.useFixedFrameTime, c.fixed) << (c.dt ? c.dt : "unset");
    EXPECT_FLOAT_EQ(o.fixedFrameTime, c.fixedDt);
  }
  unsetenv("VELMORA_MAX_FRAMES");
  unsetenv("VELMORA_FIXED_DT");
}

// The ground of a terrain model file: its faces as the file places them.
class TerrainFile {
 public:
  explicit TerrainFile(const fs::path& path) {
    ZEngine engine;
    engine.silent = 1;
    ZModel model(&engine);
    if (model.ReadModelFiles(plat::Utf8ToUtf16(path.string())) != 0) return;
    for (const ZObject* o : model.objects) {
      const std::vector<ZVec3>& v = o->currentPositions;
      for (size_t f = 0; f < o->faces.size(); ++f) {
        const ZIndex3& t = o->faces[f];
        if (t[0] >= 0 && t[1] >= 0 && t[2] >= 0 && size_t(t[0]) < v.size() && size_t(t[1]) < v.size() &&
            size_t(t[2]) < v.size())
          faces_.push_back({v[size_t(t[0])], v[size_t(t[1])], v[size_t(t[2])]});
      }
    }
  }
  bool Empty() const { return faces_.empty(); }
  // The height of the face over (x, y), by its barycentric weights; false
  // where no face lies.
  bool HeightAt(float x, float y, float& z) const {
    for (const Face& f : faces_) {
      const double ax = f.a.x - f.c.x, ay = f.a.y - f.c.y, bx = f.b.x - f.c.x, by = f.b.y - f.c.y;
      const double px = x - f.c.x, py = y - f.c.y;
      const double d = ax * by - bx * ay;
      if (std::fabs(d) < 1e-9) continue;
      const double l1 = (px * by - bx * py) / d;
      const double l2 = (ax * py - px * ay) / d;
      const double l3 = 1.0 - l1 - l2;
      if (l1 < -1e-6 || l2 < -1e-6 || l3 < -1e-6) continue;
      z = static_cast<float>(l1 * f.a.z + l2 * f.b.z + l3 * f.c.z);
      return true;
    }
    return false;
  }

 private:
  struct Face {
    ZVec3 a, b, c;
  };
  std::vector<Face> faces_;
};

// Where an actor's leg meets what it stands on: the leg's lowest vertices
// as drawn now (its pose and the actor's placement), their middle and
// their height.
struct Sole {
  bool found = false;
  float x = 0, y = 0, z = 0;
};

Sole SoleOf(const ZActor& actor, ZStringView part) {
  Sole s;
  for (const ZObject* o : actor.objects) {
    if (o->name != part || o->currentPositions.empty()) continue;
    std::vector<ZVec3> world;
    for (const ZVec3& v : o->currentPositions) world.push_back(actor.modelMatrix.TransformPoint(v));
    float lowest = world[0].z;
    for (const ZVec3& w : world) lowest = std::min(lowest, w.z);
    int n = 0;
    for (const ZVec3& w : world) {
      if (w.z > lowest + 0.01f) continue;
      s.x += w.x;
      s.y += w.y;
      ++n;
    }
    s.x /= static_cast<float>(n);
    s.y /= static_cast<float>(n);
    s.z = lowest;
    s.found = true;
  }
  return s;
}

// The demo world, as the set-up script's run command starts it: the real
// program, its registry pointing at demo/, messages recorded. In play the
// player stands on the terrain: the soles of both its legs within an inch
// of the ground that the terrain file gives under them (its create line
// places the model's pivot, which lies far above the soles).
TEST(Demo, StartsPassesItsStagesAndReachesPlayWithThePlayerOnTheGround) {
  vtest::TempDir tmp;
  const std::string demo = (vtest::SourceDir() / "demo").string();
  const TerrainFile terrain(vtest::SourceDir() / "demo" / "Level" / "models" / "terrain" / "hills.zmm");
  ASSERT_FALSE(terrain.Empty());
  tmp.Write("system.ini",
            "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Velmora.exe]\nPath=" + demo +
                "\n\n[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Duskmere.exe]\nPath=" + demo + "\n");
  const fs::path messages = tmp.Path() / "messages.txt";
  // In process first, to see the states.
  setenv("VELMORA_HKLM", (tmp.Path() / "system.ini").c_str(), 1);
  setenv("VELMORA_HKCU", (tmp.Path() / "user.ini").c_str(), 1);
  {
    ZProgramOptions o;
    o.lockFile = (tmp.Path() / "lock").string();
    ZProgram p(o);
    ASSERT_TRUE(p.StartUp(""));
    EXPECT_EQ(p.Engine()->displayMode, 1);
    EXPECT_EQ(p.Engine()->screenWidth, 1024);
    EXPECT_EQ(p.Engine()->screenHeight, 768);
    // Twelve stages, then the title picture waits for Enter.
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(p.Pass()) << i;
    EXPECT_EQ(p.Engine()->running, 1);
    EXPECT_EQ(p.Engine()->introShowing, 1);
    plat::InjectKey("Return", true);
    ASSERT_TRUE(p.Pass());
    plat::InjectKey("Return", false);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(p.Pass()) << i;
    EXPECT_EQ(p.Engine()->running, 1);
    EXPECT_EQ(p.Engine()->introShowing, 0);
    EXPECT_EQ(p.Engine()->gameOver, 0);

    const ZActor* player = nullptr;
    for (const ZActor* a : p.Engine()->world->actorManager->LiveActors())
      if (a->secondName == u"player") player = a;
    ASSERT_NE(player, nullptr);
    for (const char16_t* leg : {u"legl", u"legr"}) {
      SCOPED_TRACE(plat::Utf16ToUtf8(leg));
      const Sole sole = SoleOf(*player, leg);
      ASSERT_TRUE(sole.found);
      float ground = 0.0f;
      ASSERT_TRUE(terrain.HeightAt(sole.x, sole.y, ground)) << sole.x << " " << sole.y;
      EXPECT_NEAR(sole.z, ground, 1.0f) << "the sole at (" << sole.x << ", " << sole.y << ")";
    }
  }
  // Then the program itself.
  const std::string cmd = "env VELMORA_HKLM='" + (tmp.Path() / "system.ini").string() + "' VELMORA_HKCU='" +
                          (tmp.Path() / "user.ini").string() + "' VELMORA_MESSAGES='" + messages.string() +
                          "' VELMORA_MAX_FRAMES=40 VELMORA_FIXED_DT=0.02 VELMORA_LOCK=off '" +
                          (fs::path(VELMORA_BINARY_DIR) / "velmora").string() + "'";
  const vtest::CommandResult run = vtest::RunCommand(cmd);
  unsetenv("VELMORA_HKLM");
  unsetenv("VELMORA_HKCU");
  ASSERT_TRUE(run.exited) << run.stderrText;
  EXPECT_EQ(run.status, 0) << run.stderrText;
  EXPECT_FALSE(fs::exists(messages)) << vtest::ReadAll(messages);
}

// The demo with its intro moved to intro_script.txt and, in intro.txt, a
// copy saved as UTF-16 without its mark: the program names intro.txt once,
// reads intro_script.txt and plays (its title picture passed with Enter, the
// camera logged from the first play pass).
TEST(Demo, PlaysItsSecondIntroScriptWhenTheFirstCannotBeRead) {
  vtest::TempDir tmp;
  const fs::path data = tmp.Path() / "demo";
  fs::create_directories(data / "Level");
  fs::copy(vtest::SourceDir() / "demo" / "Level", data / "Level", fs::copy_options::recursive);
  const fs::path scripts = data / "Level" / "scripts";
  const std::string intro = vtest::ReadAll(scripts / "intro.txt");
  fs::rename(scripts / "intro.txt", scripts / "intro_script.txt");
  std::u16string wide(intro.begin(), intro.end());  // the intro is ASCII
  tmp.Write("demo/Level/scripts/intro.txt", vtest::Utf16Le(wide));
  tmp.Write("system.ini", "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Velmora.exe]\nPath=" +
                              (vtest::SourceDir() / "demo").string() +
                              "\n\n[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Duskmere.exe]\nPath=" +
                              data.string() + "\n");
  const fs::path input = tmp.Write("enter.txt", "14 press Return\n");
  const fs::path messages = tmp.Path() / "messages.txt", cameraLog = tmp.Path() / "camera.txt";
  const std::string cmd = "env VELMORA_HKLM='" + (tmp.Path() / "system.ini").string() + "' VELMORA_HKCU='" +
                          (tmp.Path() / "user.ini").string() + "' VELMORA_MESSAGES='" + messages.string() +
                          "' VELMORA_INPUT='" + input.string() + "' VELMORA_CAMERA_LOG='" + cameraLog.string() +
                          "' VELMORA_MAX_FRAMES=24 VELMORA_FIXED_DT=0.0333333 VELMORA_LOCK=off '" +
                          (fs::path(VELMORA_BINARY_DIR) / "velmora").string() + "'";
  const vtest::CommandResult run = vtest::RunCommand(cmd);
  ASSERT_TRUE(run.exited) << run.stderrText;
  EXPECT_EQ(run.status, 0) << run.stderrText;
  const std::string level = plat::Utf16ToUtf8(plat::ToLower(plat::Utf8ToUtf16(data.string()))) + "\\\\level";
  EXPECT_EQ(vtest::ReadAll(messages),
            "File Error\tFile holds zero bytes amid its text, as UTF-16 saved without its byte-order mark does: " +
                level + "\\\\scripts\\\\intro.txt\\nText is read as UTF-8, as Latin-1, or as UTF-16 with its "
                "byte-order mark (FF FE or FE FF).\n");
  // Play passes only are logged: the title picture was shown and passed.
  EXPECT_FALSE(vtest::ReadAll(cameraLog).empty());
}

}  // namespace

namespace {

// The program itself, scripted through its environment; the recorded
// messages, one line each.
std::string RunVelmora(const vtest::TempDir& tmp, const std::string& extraEnv, int expectedStatus = kExitOk) {
  const fs::path messages = tmp.Path() / "messages.txt";
  fs::remove(messages);
  const std::string cmd = "env VELMORA_HKLM='" + (tmp.Path() / "system.ini").string() + "' VELMORA_HKCU='" +
                          (tmp.Path() / "user.ini").string() + "' VELMORA_MESSAGES='" + messages.string() +
                          "' VELMORA_LOCK=off VELMORA_MAX_FRAMES=30 " + extraEnv + " '" +
                          (fs::path(VELMORA_BINARY_DIR) / "velmora").string() + "'";
  const vtest::CommandResult run = vtest::RunCommand(cmd);
  EXPECT_TRUE(run.exited) << run.stderrText;
  EXPECT_EQ(run.status, expectedStatus) << extraEnv << "\n" << run.stderrText;
  return fs::exists(messages) ? vtest::ReadAll(messages) : std::string();
}

TEST(RealProgram, StartUpMessagesAreRecorded) {
  vtest::TempDir tmp;
  const std::string root = (tmp.Path() / "World").string();
  tmp.Write("system.ini", "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Duskmere.exe]\nPath=" + root + "\n");
  EXPECT_EQ(RunVelmora(tmp, "", kExitProjectError),
            "Project Error\tYou did not choose a valid Velmora Project!\\nPlease refer to the curriculum on how to run "
            "Velmora.\\nThe project folder " +
                plat::Utf16ToUtf8(plat::ToLower(plat::Utf8ToUtf16(root))) +
                "\\\\level has no Models folder. It is the value \"Path\" of "
                "[SOFTWARE\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\Duskmere.exe] in " +
                (tmp.Path() / "system.ini").string() +
                ", followed by \\\\Level.\\n\\nYou can view a brief description on how to use Velmora by pressing "
                "YES below.\n");
  tmp.MakeDir("World/Level/models");
  tmp.MakeDir("World/Level/scripts");
  EXPECT_EQ(RunVelmora(tmp, "", kExitIntroScript), "Script Error\tMissing Intro Script!\\nAborting.\n");
  tmp.Write("World/Level/scripts/intro.txt", vtest::Crlf("fullscreenoff\nbogus\n"));
  EXPECT_EQ(RunVelmora(tmp, "", kExitIntroScript),
            "Script Error\tScript value \"bogus\" is not a valid script command.\\n" +
                plat::Utf16ToUtf8(plat::ToLower(plat::Utf8ToUtf16(root))) +
                "\\\\level\\\\scripts\\\\intro.txt\\nAborting.\n");
}

}  // namespace

namespace {

// A small world as an author writes one by hand: a window, a camera over a
// lit floor, a crate actor, a layout. Each mistake below replaces or adds
// one file.
const std::map<std::string, std::string> kSmallWorld = {
    {"Scripts/intro.txt", "fullscreenoff\nsetresolution 1\nendscript\n"},
    {"Scripts/Camera_main_script.txt",
     "scriptunits inches\nscriptcoordinatesystem zaxisup\ncreatecamera \"main\"\ncamerapos \"main\" -150 0 80\n"
     "cameralookat \"main\" 0 0 0\nendscript\n"},
    {"Scripts/world.txt", "scriptunits inches\nscriptcoordinatesystem zaxisup\nsetbackgroundcolor 0 0 0\n"
                          "setglobalambientlight 200 200 200\nendscript\n"},
    {"Scripts/layout.vui", "velmora_designer_ui_file\n1\nbegin_new_ui\n2\nstartx 20\nstarty 60\n"
                           "text \"crates\"\nend_textbox\nendscript\n"},
    {"Models/terrain/floor.zmm",
     "A\nZMODEL\n4.2\nTERRAIN\nfloor\nfloor\nHEIGHTS\n1\nOBJECTS\nBEGIN_OBJECT\nNAME\nfloor\nPIVOT_POINT\n"
     "[0, 0, 0]\nMATERIALS\nBEGIN_MATERIAL\nDIFFUSE\n[170,130,90]\nOPACITY\n1\nMATID\n0\nEND_MATERIAL\n"
     "END_MATERIALS\nVERTEX_DATA\nVERTICES\n4\n[-200, -150, 0]\n[200, -150, 0]\n[200, 150, 0]\n[-200, 150, 0]\n"
     "FACES\n2\n[0,1,2]\n[0,2,3]\nEND_VERTEX_DATA\nEND_OBJECT\nEND_OBJECTS\nEND_GEOMETRY\nEND_FILE\n"},
    {"Models/actors/crate.zmm",
     "A\nZMODEL\n4.2\nACTOR\ncrate\ncrate\nOBJECTS\nBEGIN_OBJECT\nNAME\nbox\nPIVOT_POINT\n[0, 0, 0]\n"
     "VERTEX_DATA\nROOT\nVERTICES\n4\n[-10, 0, 0]\n[10, 0, 0]\n[10, 0, 20]\n[-10, 0, 20]\nFACES\n2\n[0,1,2]\n"
     "[0,2,3]\nEND_VERTEX_DATA\nEND_OBJECT\nEND_OBJECTS\nEND_GEOMETRY\nEND_FILE\n"},
    {"Models/actors/crate.txt", "create 0 0 0 0 0 0 \"crate\"\nendscript\n"},
};

// Line ends converted twice: every CR LF became CR CR LF.
std::string DoubledLineEnds(const std::string& lf) {
  std::string out;
  for (char c : vtest::Crlf(lf)) {
    if (c == '\r') out += '\r';
    out += c;
  }
  return out;
}

// A message as the record file writes it: backslashes doubled, newlines as \n.
std::string Recorded(const std::string& caption, const std::string& text) {
  std::string out = caption + "\t";
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out + "\n";
}

// The folder "World" of the test's folder as the install folder and the
// data root, in the system store "system.ini" there; its path.
std::string WorldRoot(const vtest::TempDir& tmp) {
  const std::string root = (tmp.Path() / "World").string();
  tmp.Write("system.ini", "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Velmora.exe]\nPath=" + root +
                              "\n\n[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Duskmere.exe]\nPath=" +
                              root + "\n");
  return root;
}

// The mistakes an author makes first, each in the small world: the run names
// the file that stops or leaves the load ("File Error" and its path) before
// the load's own message, or for a number the command and the value; a run
// that goes on has a finite camera and draws the world.
TEST(RealProgram, AuthorsMistakesNameTheFileOrTheNumber) {
  vtest::TempDir tmp;
  const std::string root = WorldRoot(tmp);
  // The program keeps the project folder lower-cased, with backslashes.
  const std::string level = plat::Utf16ToUtf8(plat::ToLower(plat::Utf8ToUtf16(root))) + "\\level";
  const std::string forty = "1" + std::string(44, '0');
  const std::string corrupt = "\nis incomplete or corrupt.\nTry re-exporting the file.";
  const std::string failed = Recorded("Error", "Initialization failed");
  const std::string noIntro = Recorded("Script Error", "Missing Intro Script!\nAborting.");
  auto notNumber = [](const std::string& file, const std::string& command, const std::string& value) {
    return Recorded("Script Error", "File \"" + file + "\"\nCommand \"" + command + "\", variable \"" + value +
                                        "\" is not a valid number.");
  };
  const auto zeroInside = [&](const std::string& script) {
    return Recorded("File Error", "File holds zero bytes amid its text, as UTF-16 saved without its byte-order mark "
                                  "does: " + level + "\\scripts\\" + script +
                                  "\nText is read as UTF-8, as Latin-1, or as UTF-16 with its byte-order mark (FF FE "
                                  "or FE FF).");
  };
  const std::string crateScript = level + "\\models\\actors\\crate.txt";
  const std::string worldScript = level + "\\scripts\\world.txt";
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;  // replaced (CR LF made here) or added; raw: "=" first
    int status;
    std::string messages;
  } cases[] = {
      {"create at digits beyond a float",
       {{"Models/actors/crate.txt", "create 0 0 " + forty + " 0 0 0 \"crate\"\nendscript\n"}}, kExitLoadFailed,
       notNumber(crateScript, "create", forty) + failed},
      {"fog end at digits beyond a float",
       {{"Scripts/world.txt", "fogextents 800 " + forty + "\nendscript\n"}}, kExitLoadFailed,
       notNumber(worldScript, "fogextents", forty) + failed},
      {"empty layout", {{"Scripts/layout.vui", "="}}, kExitLoadFailed,
       Recorded("File Error", "File is empty: " + level + "\\Scripts\\layout.vui") + failed},
      {"layout holding a byte-order mark alone", {{"Scripts/layout.vui", "=\xEF\xBB\xBF"}}, kExitLoadFailed,
       Recorded("File Error", "File is empty: " + level + "\\Scripts\\layout.vui") + failed},
      {"actor model with its line ends converted twice",
       {{"Models/actors/crate.zmm", "=" + DoubledLineEnds(kSmallWorld.at("Models/actors/crate.zmm"))}},
       kExitLoadFailed, Recorded("File Error", level + "\\models\\actors\\crate.zmm" + corrupt) + failed},
      {"terrain model with its line ends converted twice",
       {{"Models/terrain/hill.zmm", "=" + DoubledLineEnds(kSmallWorld.at("Models/actors/crate.zmm"))}}, kExitOk,
       Recorded("File Error", level + "\\models\\terrain\\hill.zmm" + corrupt)},
      {"terrain model holding a byte-order mark alone", {{"Models/terrain/hill.zmm", "=\xFF\xFE"}}, kExitOk,
       Recorded("File Error", "File is empty: " + level + "\\models\\terrain\\hill.zmm")},
      {"empty actor script", {{"Models/actors/gem.zmm", kSmallWorld.at("Models/actors/crate.zmm")},
                              {"Models/actors/gem.txt", "="}},
       kExitOk, Recorded("File Error", "File is empty: " + level + "\\models\\actors\\gem.txt")},
      {"intro holding a byte-order mark alone", {{"Scripts/intro.txt", "=\xFF\xFE"}}, kExitIntroScript,
       Recorded("File Error", "File is empty: " + level + "\\scripts\\intro.txt") + noIntro},
      {"empty intro", {{"Scripts/intro.txt", "="}}, kExitIntroScript,
       Recorded("File Error", "File is empty: " + level + "\\scripts\\intro.txt") + noIntro},
      // A C string's end and the line end a tool wrote after it: the text
      // ends there, and the world plays.
      {"intro ending in a zero byte and CR LF",
       {{"Scripts/intro.txt", "=fullscreenoff\r\nsetresolution 1" + std::string("\0\r\n", 3)}}, kExitOk, ""},
      // Text after the zero: the one message that names it, none calling
      // the intro missing.
      {"intro saved as UTF-16 without its mark",
       {{"Scripts/intro.txt", "=" + vtest::Utf16Le(u"fullscreenoff\r\nsetresolution 1\r\nendscript\r\n")}},
       kExitIntroScript,
       zeroInside("intro.txt")},
      // Beside a script that reads, the one that cannot is named and the
      // next one plays, as after an empty one.
      {"intro saved as UTF-16 without its mark beside intro_script.txt",
       {{"Scripts/intro.txt", "=" + vtest::Utf16Le(u"fullscreenoff\r\nendscript\r\n")},
        {"Scripts/intro_script.txt", "fullscreenoff\nsetresolution 1\nendscript\n"}},
       kExitOk, zeroInside("intro.txt")},
      {"both intro scripts saved as UTF-16 without their mark",
       {{"Scripts/intro.txt", "=" + vtest::Utf16Le(u"fullscreenoff\r\nendscript\r\n")},
        {"Scripts/intro_script.txt", "=" + vtest::Utf16Le(u"fullscreenoff\r\nendscript\r\n")}},
       kExitIntroScript, zeroInside("intro.txt") + zeroInside("intro_script.txt")},
  };
  const fs::path cameraLog = tmp.Path() / "camera.txt";
  const fs::path shot = tmp.Path() / "shot.png";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(tmp.Path() / "World");
    fs::remove(cameraLog);
    fs::remove(shot);
    std::map<std::string, std::string> files = kSmallWorld;
    for (const auto& [name, text] : c.files) files[name] = text;
    for (const auto& [name, text] : files)
      tmp.Write("World/Level/" + name, !text.empty() && text[0] == '=' ? text.substr(1) : vtest::Crlf(text));
    tmp.MakeDir("World/Level/Textures");
    EXPECT_EQ(RunVelmora(tmp,
                         "VELMORA_MAX_FRAMES=20 VELMORA_FIXED_DT=0.05 VELMORA_CAMERA_LOG='" + cameraLog.string() +
                             "' VELMORA_SCREENSHOT='" + shot.string() + "'",
                         c.status),
              c.messages);
    if (c.status != kExitOk) continue;
    // The world went on: the camera is finite, and the floor shows against
    // the black background (neither a blank nor a fogged-over window).
    std::ifstream log(cameraLog);
    std::string line;
    int passes = 0;
    while (std::getline(log, line)) {
      std::istringstream in(line);
      double pass = 0, x = 0, y = 0, z = 0;
      ASSERT_TRUE(in >> pass >> x >> y >> z) << line;
      EXPECT_TRUE(std::isfinite(x) && std::isfinite(y) && std::isfinite(z)) << line;
      ++passes;
    }
    EXPECT_GT(passes, 0);
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(shot.c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr);
    size_t lit = 0;
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) lit += (px[3 * i] | px[3 * i + 1] | px[3 * i + 2]) != 0;
    stbi_image_free(px);
    EXPECT_GT(lit, static_cast<size_t>(w) * h / 10);
    EXPECT_LT(lit, static_cast<size_t>(w) * h * 9 / 10);
  }
}

// A save that cannot be finished, past a file-size limit (set as a shell's
// `ulimit -f` sets it, SIGXFSZ at its default) or on a full disk (a small
// file system as the saved folder, filled): the run says so once ("File
// Error", the file and why), keeps nothing of that save, leaves the save
// already there byte for byte and plays on to its last pass, as the guide
// says of the saved folder; with room the save is made beside it.
TEST(RealProgram, ASaveThatCannotBeFinishedIsNotKeptAndPlayGoesOn) {
  vtest::TempDir tmp;
  const std::string root = WorldRoot(tmp);
  std::map<std::string, std::string> files = kSmallWorld;
  // A save button over the whole window, clicked once in play.
  files["Scripts/layout.vui"] = "velmora_designer_ui_file\n1\nbegin_new_ui\n1\nid 1\nleft 0\nright 800\ntop 0\n"
                                "bottom 600\naction 1\nend_button\nendscript\n";
  for (const auto& [name, text] : files) tmp.Write("World/Level/" + name, vtest::Crlf(text));
  tmp.MakeDir("World/Level/Textures");
  const fs::path input = tmp.Write("click.txt", "16 click left\n");
  const fs::path saved = tmp.Path() / "World/Level/saved";
  const std::string earlierName = "Saved 1-1-2000 0_0_0.vws";
  const std::string earlier = "the bytes of an earlier save\n";
  const fs::path messages = tmp.Path() / "messages.txt", cameraLog = tmp.Path() / "camera.txt";
  // The last frame's picture, over an earlier one: past the limit it too
  // cannot be written, which is said, and the earlier one is gone all the
  // same (a script would take it for this run's).
  const fs::path shot = tmp.Path() / "shot.png";
  const std::string earlierShot = "an earlier picture";
  const std::string command =
      "env VELMORA_HKLM='" + (tmp.Path() / "system.ini").string() + "' VELMORA_HKCU='" +
      (tmp.Path() / "user.ini").string() + "' VELMORA_MESSAGES='" + messages.string() +
      "' VELMORA_LOCK=off VELMORA_FIXED_DT=0.05 VELMORA_MAX_FRAMES=20 VELMORA_INPUT='" + input.string() +
      "' VELMORA_CAMERA_LOG='" + cameraLog.string() + "' VELMORA_SCREENSHOT='" + shot.string() + "' '" +
      (fs::path(VELMORA_BINARY_DIR) / "velmora").string() + "'";
  const std::string level = plat::Utf16ToUtf8(plat::ToLower(plat::Utf8ToUtf16(root))) + "/level/Saved/Saved *.vws\\n";

  for (const vtest::DiskCase& c : vtest::kDiskCases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(saved);
    fs::remove(messages);
    fs::remove(cameraLog);
    tmp.Write("shot.png", earlierShot);
    tmp.Write("World/Level/saved/" + earlierName, earlier);
    // The limit lies below the camera's record alone, and the picture.
    std::optional<vtest::DiskRun> result = vtest::RunOnDisk(c.disk, saved, command, 2048);
    if (!result) {
      std::cout << "[ SKIPPED  ] no mount namespace here: the row of a full disk\n";
      continue;
    }
    const vtest::CommandResult& run = result->run;
    std::map<std::string, std::string>& left = result->left;  // the saved folder's files after the run
    // Played on to its last pass, the frame limit's end.
    ASSERT_TRUE(run.exited) << "signal " << run.signal << "\n" << run.stderrText;
    EXPECT_EQ(run.status, kExitOk) << run.stderrText;
    const std::vector<std::string> passes = vtest::Lines(vtest::ReadAll(cameraLog));
    ASSERT_FALSE(passes.empty());
    EXPECT_EQ(passes.back().substr(0, 3), "20 ");
    EXPECT_EQ(left[earlierName], earlier);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : left) names.push_back(name);
    if (c.disk == vtest::Disk::kLimit) {
      EXPECT_FALSE(fs::exists(shot));
      EXPECT_NE(run.stderrText.find("velmora: cannot write the screenshot " + shot.string() +
                                    ": File too large (nothing was written; the earlier picture there was removed "
                                    "as the run began)\n"),
                std::string::npos)
          << run.stderrText;
    } else {
      EXPECT_EQ(vtest::ReadAll(shot).substr(0, 4), "\x89PNG");
    }
    const std::vector<std::string> said = vtest::Lines(fs::exists(messages) ? vtest::ReadAll(messages) : "");
    if (!c.reason) {
      EXPECT_TRUE(said.empty()) << said.front();
      ASSERT_EQ(names.size(), 2u);
      EXPECT_EQ(names[0], earlierName);
      EXPECT_TRUE(names[1].starts_with("Saved ") && names[1].ends_with(".vws")) << names[1];
      EXPECT_GT(left[names[1]].size(), 5160u);
      continue;
    }
    EXPECT_EQ(names, c.disk == vtest::Disk::kFull ? (std::vector<std::string>{earlierName, "filler"})
                                                  : std::vector<std::string>{earlierName});
    ASSERT_EQ(said.size(), 1u);
    EXPECT_TRUE(vtest::MessageMatches(
        said[0], "File Error\tFile could not be written: " + level + c.reason + " (nothing was written)"))
        << said[0];
  }
}

// An earlier run's camera log and screenshot, recognisable: a log line of
// no pass, a picture of another size.
const std::string kOlderLog = "an older run's camera log\n";
std::string OlderShot() {
  imgw::Picture older = imgw::MakePicture(8, 8, 3);
  std::fill(older.pixels.begin(), older.pixels.end(), 77);
  const imgw::Bytes png = imgw::WritePng(older);
  return std::string(png.begin(), png.end());
}

// Whether a camera log holds whole lines only, one for each pass from
// `first` on, in order, each with the eye given; the number of lines.
size_t CameraLogLines(const std::string& log, long first, const std::string& eye) {
  EXPECT_TRUE(log.empty() || log.back() == '\n') << "a line cut short: " << log;
  const std::vector<std::string> lines = vtest::Lines(log);
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(lines[i], std::to_string(first + static_cast<long>(i)) + " " + eye) << log;
  return lines.size();
}

// The files of a run are its own, whatever ends it: started over an older
// camera log and screenshot, runs of a world whose load takes 12 passes and
// whose intro shows no picture (the 13th pass draws nothing, the 14th is
// the first of play) end at each of 0 to 15 passes, without a window, or
// killed once play has begun; one of 16 passes clicks in its last, which
// then picks and presents nothing. None leaves either older file: the log
// holds the run's whole lines so far, one a play pass; the screenshot is
// the last frame drawn (the 13th pass's is the 12th's, the picking pass's
// the 15th's), or, where no frame was drawn, there is none and the run says
// why.
TEST(RealProgram, ARunsCameraLogAndScreenshotAreItsOwnWhateverEndsIt) {
  vtest::TempDir tmp;
  WorldRoot(tmp);
  std::map<std::string, std::string> files = kSmallWorld;
  files["Scripts/intro.txt"] = "fullscreenoff\nsetresolution 0\nendscript\n";  // 800 x 600
  for (const auto& [name, text] : files) tmp.Write("World/Level/" + name, vtest::Crlf(text));
  tmp.MakeDir("World/Level/Textures");
  const std::string eye = "-150 0 80";
  const std::string older = OlderShot();
  struct Run {
    std::string what;
    std::string environment;
    int status;
    long lines;          // the log's lines; -1: one or more
    std::string noShot;  // why no screenshot was written, where none is
    bool killed;
    fs::path out;
  };
  // Rows 0 to 15: that many passes.
  std::vector<Run> runs;
  for (long frames = 0; frames <= 15; ++frames)
    runs.push_back({std::to_string(frames) + " passes", "VELMORA_MAX_FRAMES=" + std::to_string(frames), kExitOk,
                    std::max(0L, frames - 13),
                    frames == 0 ? "VELMORA_MAX_FRAMES=0 ends the run before its first pass" : "", false, {}});
  const fs::path click = tmp.Write("click.txt", "16 click left\n");
  const size_t picking = runs.size();
  runs.push_back({"a picking pass last", "VELMORA_MAX_FRAMES=16 VELMORA_INPUT='" + click.string() + "'", kExitOk, 3,
                  "", false, {}});
  runs.push_back({"no display", "SDL_VIDEODRIVER=x11 DISPLAY=", kExitNoWindow, 0,
                  "the run ended before its window was made", false, {}});
  runs.push_back({"killed in play", "VELMORA_MAX_FRAMES=100000", kExitOk, -1, "", true, {}});
  std::vector<std::function<vtest::CommandResult()>> jobs;
  for (Run& r : runs) {
    r.out = tmp.MakeDir("run" + std::to_string(&r - runs.data()));
    tmp.Write(r.out.filename().string() + "/camera.txt", kOlderLog);
    tmp.Write(r.out.filename().string() + "/shot.png", older);
    const std::string command =
        "env VELMORA_HKLM='" + (tmp.Path() / "system.ini").string() + "' VELMORA_HKCU='" +
        (r.out / "user.ini").string() + "' VELMORA_MESSAGES='" + (r.out / "messages.txt").string() +
        "' VELMORA_LOCK=off VELMORA_FIXED_DT=0.05 VELMORA_CAMERA_LOG='" + (r.out / "camera.txt").string() +
        "' VELMORA_SCREENSHOT='" + (r.out / "shot.png").string() + "' " + r.environment + " '" +
        (fs::path(VELMORA_BINARY_DIR) / "velmora").string() + "'";
    const fs::path log = r.out / "camera.txt";
    if (r.killed) {
      // Killed once the log holds a whole line of play.
      jobs.push_back([command, log] {
        return vtest::RunCommandKilledWhen(command, [log] {
          const std::string text = vtest::ReadAll(log);
          return text.starts_with("14 ") && text.find('\n') != std::string::npos;
        });
      });
    } else {
      jobs.push_back([command] { return vtest::RunCommand(command); });
    }
  }
  const std::vector<vtest::CommandResult> results = vtest::RunSideBySide(jobs, 4);

  std::vector<std::string> shots(runs.size());
  for (size_t i = 0; i < runs.size(); ++i) {
    const Run& r = runs[i];
    const vtest::CommandResult& run = results[i];
    SCOPED_TRACE(r.what);
    if (r.killed) {
      EXPECT_EQ(run.signal, SIGKILL) << run.stderrText;
    } else {
      ASSERT_TRUE(run.exited) << run.stderrText;
      EXPECT_EQ(run.status, r.status) << run.stderrText;
    }
    if (r.status == kExitOk) {
      EXPECT_FALSE(fs::exists(r.out / "messages.txt")) << vtest::ReadAll(r.out / "messages.txt");
    }
    const size_t lines = CameraLogLines(vtest::ReadAll(r.out / "camera.txt"), 14, eye);
    if (r.lines < 0) {
      EXPECT_GE(lines, 1u);
    } else {
      EXPECT_EQ(lines, static_cast<size_t>(r.lines));
    }
    if (!r.noShot.empty() || r.killed) {
      EXPECT_FALSE(fs::exists(r.out / "shot.png"));
      if (!r.killed) {
        EXPECT_NE(run.stderrText.find("velmora: no screenshot was written to " + (r.out / "shot.png").string() + ": " +
                                      r.noShot + "\n"),
                  std::string::npos)
            << run.stderrText;
      }
      continue;
    }
    EXPECT_EQ(run.stderrText.find("screenshot"), std::string::npos) << run.stderrText;
    int w = 0, h = 0, n = 0;
    shots[i] = vtest::ReadAll(r.out / "shot.png");
    ASSERT_TRUE(stbi_info_from_memory(reinterpret_cast<const unsigned char*>(shots[i].data()),
                                      static_cast<int>(shots[i].size()), &w, &h, &n));
    EXPECT_EQ(std::vector<int>({w, h}), std::vector<int>({800, 600}));
  }
  // Each loading pass's picture is its own (the bar grows); the intro's
  // pass, which draws nothing, leaves the last of them; play shows the
  // world; a picking pass leaves the frame before it.
  for (size_t a = 1; a <= 12; ++a)
    for (size_t b = a + 1; b <= 12; ++b) EXPECT_NE(shots[a], shots[b]) << a << " and " << b << " passes";
  EXPECT_EQ(shots[13], shots[12]);
  for (size_t play : {14, 15}) EXPECT_NE(shots[play], shots[12]) << play << " passes";
  EXPECT_EQ(shots[picking], shots[15]);
}

// The small world of 800 x 600 whose load takes 12 passes and whose intro
// shows no picture, so that play begins at the 14th pass; its data root.
void WriteSmallWorld(const vtest::TempDir& tmp) {
  WorldRoot(tmp);
  std::map<std::string, std::string> files = kSmallWorld;
  files["Scripts/intro.txt"] = "fullscreenoff\nsetresolution 0\nendscript\n";
  for (const auto& [name, text] : files) tmp.Write("World/Level/" + name, vtest::Crlf(text));
  tmp.MakeDir("World/Level/Textures");
}

// A second copy started while the first plays, with the same home, runtime
// folder, stores, record file, camera log and screenshot path and the lock
// on, is refused ("Only one copy of Velmora may run!", status 2) and begins
// none of them: the first copy's log, a second name of the user's notes,
// holds every play pass's line from its first on and no zero byte, the
// notes keep their text, and the first, ended as a desktop ends it, writes
// its screenshot. The refused copy claims nothing of a screenshot.
TEST(RealProgram, ASecondCopyRefusedLeavesTheRunningCopysFilesAlone) {
  vtest::TempDir tmp;
  WriteSmallWorld(tmp);
  const fs::path runtime = tmp.MakeDir("run");
  ASSERT_EQ(chmod(runtime.c_str(), 0700), 0);
  const fs::path log = tmp.Path() / "camera.txt", shot = tmp.Path() / "shot.png",
                 messages = tmp.Path() / "messages.txt";
  fs::create_hard_link(tmp.Write("notes.txt", "the user's own notes\n"), log);
  const std::string command =
      "env XDG_RUNTIME_DIR='" + runtime.string() + "' VELMORA_LOCK=on VELMORA_HKLM='" +
      (tmp.Path() / "system.ini").string() + "' VELMORA_HKCU='" + (tmp.Path() / "user.ini").string() +
      "' VELMORA_MESSAGES='" + messages.string() + "' VELMORA_FIXED_DT=0.05 VELMORA_MAX_FRAMES=1000000 "
      "VELMORA_CAMERA_LOG='" + log.string() + "' VELMORA_SCREENSHOT='" + shot.string() + "' '" +
      (fs::path(VELMORA_BINARY_DIR) / "velmora").string() + "'";
  const std::string written =
      vtest::RunSecondCopyWhileTheFirstPlays(command, log, tmp.Path() / "notes.txt", messages, kExitSecondCopy);
  EXPECT_GE(CameraLogLines(written, 14, "-150 0 80"), 3u);
  const std::string png = vtest::ReadAll(shot);
  int w = 0, h = 0, n = 0;
  ASSERT_TRUE(stbi_info_from_memory(reinterpret_cast<const unsigned char*>(png.data()), static_cast<int>(png.size()),
                                    &w, &h, &n));
  EXPECT_EQ(std::vector<int>({w, h}), std::vector<int>({800, 600}));
}

// A screenshot path that is a link to an earlier picture with a second
// name, in a run whose picture passes a file-size limit (a shell's `ulimit
// -f`, SIGXFSZ at its default): as the run begins a new empty file takes
// the name the link leads to, so the second name keeps the picture; the
// write at the end fails and says the earlier picture went as the run
// began, never that a file there is as it was. The link stays.
TEST(RealProgram, AScreenshotThatCannotBeWrittenSaysTheEarlierPictureWent) {
  vtest::TempDir tmp;
  WriteSmallWorld(tmp);
  const std::string older = OlderShot();
  const fs::path picture = tmp.Write("pictures/shot.png", older);
  fs::create_hard_link(picture, tmp.Path() / "album.png");
  const fs::path shot = tmp.Path() / "shot.png";
  fs::create_symlink(picture, shot);
  vtest::ProgramRun how;
  how.fileSizeLimit = 2048;  // below the world's picture
  how.sizeSignalIgnored = false;
  const vtest::CommandResult run = vtest::RunProgram(
      {"/usr/bin/env", "VELMORA_HKLM=" + (tmp.Path() / "system.ini").string(),
       "VELMORA_HKCU=" + (tmp.Path() / "user.ini").string(), "VELMORA_MESSAGES=" + (tmp.Path() / "messages.txt").string(),
       "VELMORA_SCREENSHOT=" + shot.string(), "VELMORA_FIXED_DT=0.05", "VELMORA_MAX_FRAMES=15",
       (fs::path(VELMORA_BINARY_DIR) / "velmora").string()},
      how);
  ASSERT_TRUE(run.exited) << run.stderrText;
  EXPECT_EQ(run.status, kExitOk) << run.stderrText;
  EXPECT_NE(run.stderrText.find("velmora: cannot write the screenshot " + shot.string() +
                                ": File too large (nothing was written; the earlier picture there was removed as "
                                "the run began: the link leads to an empty file)\n"),
            std::string::npos)
      << run.stderrText;
  EXPECT_EQ(run.stderrText.find("is as it was"), std::string::npos) << run.stderrText;
  EXPECT_TRUE(fs::is_symlink(shot));
  EXPECT_EQ(vtest::ReadAll(picture), "");
  EXPECT_EQ(vtest::ReadAll(tmp.Path() / "album.png"), older);
}

}  // namespace

// Where the intro script, the first map or a model should be, a named pipe,
// a sparse file far larger than memory or a folder of that name: the program
// says so and ends in order, never waiting on the pipe, aborting on the
// allocation or going on without the file. Hostile* suites run under a
// 30 s CTest limit.
class HostileProgram : public ProgramTest {
 protected:
  enum Kind { kPipe, kHuge, kFolder };  // huge: sparse, 64 GiB
  struct Case {
    const char* what;
    const char* file;  // under World/Level
    Kind kind;
    std::vector<std::u16string> starts;  // the messages, by their start
  };
  void Run(const Case& c) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_);
    messages_.clear();
    MakeProject(true, true, /*intro=*/std::string(c.file) != "Scripts/intro.txt");
    const fs::path file = root_ / "Level" / c.file;
    if (c.kind == kPipe) {
      ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    } else if (c.kind == kFolder) {
      fs::create_directories(file);
    } else {
      tmp_.Write(fs::relative(file, tmp_.Path()).string(), "\xFF\xFE");
      ASSERT_EQ(truncate(file.c_str(), int64_t{64} << 30), 0);
    }
    ZProgram p(Options());
    if (p.StartUp("")) {
      int passes = 0;
      while (p.Pass() && ++passes < 100) {
      }
      EXPECT_LT(passes, 100);
    }
    EXPECT_EQ(p.Engine()->quit, 1);
    p.ShutDown();
    ASSERT_EQ(messages_.size(), c.starts.size());
    for (size_t i = 0; i < c.starts.size(); ++i)
      EXPECT_EQ(messages_[i].text.substr(0, c.starts[i].size()), c.starts[i]) << i;
  }
};

// One start-up per test: each has its own 30 s to show it does not hang.
TEST_F(HostileProgram, APipeAsTheIntroScriptEndsTheProgramInOrder) {
  Run({"intro script pipe", "Scripts/intro.txt", kPipe, {u"Error opening file: ", u"Missing Intro Script!"}});
}

TEST_F(HostileProgram, AHugeFileAsTheIntroScriptEndsTheProgramInOrder) {
  Run({"intro script 64 GiB", "Scripts/intro.txt", kHuge, {u"File is too large: ", u"Missing Intro Script!"}});
}

TEST_F(HostileProgram, APipeAsTheMapEndsTheProgramInOrder) {
  Run({"map pipe", "Models/terrain/a.map", kPipe, {u"Error opening file: ", u"Initialization failed"}});
}

TEST_F(HostileProgram, AHugeFileAsTheMapEndsTheProgramInOrder) {
  Run({"map 64 GiB", "Models/terrain/a.map", kHuge, {u"File is too large: ", u"Initialization failed"}});
}

TEST_F(HostileProgram, AFolderAsTheMapEndsTheProgramInOrder) {
  Run({"map folder", "Models/terrain/a.map", kFolder, {u"Error opening file: ", u"Initialization failed"}});
}

// The player's model (an actor model) as a pipe and as a folder: refused
// alike, the folder never skipped as if it were not there.
TEST_F(HostileProgram, APipeAsThePlayerModelEndsTheProgramInOrder) {
  Run({"player model pipe", "Models/actors/hero.zmm", kPipe, {u"Error opening file: ", u"Initialization failed"}});
}

TEST_F(HostileProgram, AFolderAsThePlayerModelEndsTheProgramInOrder) {
  Run({"player model folder", "Models/actors/hero.zmm", kFolder, {u"Error opening file: ", u"Initialization failed"}});
}

TEST_F(ProgramTest, ALockThatCannotBeOpenedIsReportedAsWhatItIs) {
  MakeProject();
  setenv("VELMORA_LOCK", "on", 1);
  // A folder where the lock file goes: not another copy.
  ZProgramOptions o = Options();
  tmp_.MakeDir("velmora.lock");
  {
    ZProgram p(o);
    EXPECT_FALSE(p.StartUp(""));
  }
  unsetenv("VELMORA_LOCK");
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, u"Cannot take the instance lock: " + plat::Utf8ToUtf16(o.lockFile) + u": Is a directory");
}

namespace {

// How the real program ends tells a script whether the run went well.
TEST(RealProgram, ExitStatusSaysHowTheRunEnded) {
  vtest::TempDir tmp;
  const std::string root = (tmp.Path() / "World").string();
  const std::string registry =
      "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Velmora.exe]\nPath=" + root +
      "\n\n[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Duskmere.exe]\nPath=" + root + "\n";
  tmp.MakeDir("World/Level/models/terrain");
  tmp.MakeDir("World/Level/scripts");
  tmp.Write("World/Level/scripts/intro.txt", vtest::Crlf("fullscreenoff\nsetresolution 1\nendscript\n"));
  tmp.Write("esc.txt", "20 press Escape\n");
  tmp.Write("close.txt", "20 close\n");
  // Another copy holds the lock in the folder the program looks in.
  const std::string runtimeDir = (tmp.Path() / "run").string();
  tmp.MakeDir("run");
  // Closed to others, as a runtime folder is (else it is not taken).
  ASSERT_EQ(chmod(runtimeDir.c_str(), 0700), 0);
  setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
  const std::string lockFile = plat::InstanceLock::DefaultLockFile();
  unsetenv("XDG_RUNTIME_DIR");
  setenv("VELMORA_LOCK", "on", 1);
  plat::InstanceLock held;
  ASSERT_TRUE(held.Acquire(lockFile));
  unsetenv("VELMORA_LOCK");

  struct Case {
    const char* what;
    std::string registry;
    std::string env;
    int status;
    std::string badMap;    // a terrain map that fails to load, when not empty
    std::string messages = {};  // what a failure records, when known here
  } cases[] = {
      {"Esc", registry, "VELMORA_MAX_FRAMES=1000 VELMORA_INPUT=" + (tmp.Path() / "esc.txt").string(), kExitOk, ""},
      {"window closed", registry, "VELMORA_MAX_FRAMES=1000 VELMORA_INPUT=" + (tmp.Path() / "close.txt").string(),
       kExitOk, ""},
      {"second copy", registry, "VELMORA_LOCK=on XDG_RUNTIME_DIR=" + runtimeDir, kExitSecondCopy, ""},
      {"bad installation",
       "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Duskmere.exe]\nPath=no path\n", "",
       kExitBadInstallation, ""},
      {"no display", registry, "SDL_VIDEODRIVER=x11 DISPLAY=", kExitNoWindow, ""},
      {"failed load stage", registry, "", kExitLoadFailed, "not a map", "Error\tInitialization failed\n"},
      // A map cut short inside its numbers is named before the load stops.
      {"damaged map", registry, "", kExitLoadFailed, std::string("\xFF\xFEZ\0M\0A\0P\0\0\0\4\0\0\0", 16),
       "File Error\t" + plat::Utf16ToUtf8(plat::ToLower(plat::Utf8ToUtf16(root))) +
           "\\\\level\\\\models\\\\terrain\\\\bad.map\\nis incomplete or corrupt.\\nTry re-exporting the file.\n"
           "Error\tInitialization failed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tmp.Write("system.ini", c.registry);
    fs::remove(tmp.Path() / "World/Level/models/terrain/bad.map");
    if (!c.badMap.empty()) tmp.Write("World/Level/models/terrain/bad.map", c.badMap);
    const std::string messages = RunVelmora(tmp, c.env, c.status);
    if (c.status == kExitOk) EXPECT_EQ(messages, "");
    else if (!c.messages.empty()) EXPECT_EQ(messages, c.messages);
    else EXPECT_NE(messages, "");
  }
  // The frame limit is in
  // Demo.StartsPassesItsStagesAndReachesPlayWithThePlayerOnTheGround, the
  // project errors and the intro script's in StartUpMessagesAreRecorded.
}

}  // namespace
