// The player's and the screensaver's runs through the program's own steps:
// what ends them before anything plays, and a play list of which nothing
// can be played.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "player/package_writer.h"
#include "player/player_program.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "support/test_support.h"

namespace {

struct Message {
  ZString caption;
  ZString text;
};

class PlayerRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetMessageHook([this](ZStringView caption, ZStringView text, plat::MsgButtons, plat::MsgResult& answer) {
      messages_.push_back({ZString(caption), ZString(text)});
      answer = plat::MsgResult::Ok;
      return true;
    });
  }
  void TearDown() override {
    plat::SetMessageHook(nullptr);
    plat::SetProcessRunner(nullptr);
  }
  ZProgramOptions Options(bool screensaver = false) {
    ZProgramOptions o;
    o.lockFile = (dir_.Path() / "velmora.lock").string();
    o.variants.player = 1;
    o.variants.screensaver = screensaver ? 1 : 0;
    return o;
  }
  std::string Path(const std::string& rel) const { return (dir_.Path() / rel).string(); }

  vtest::TempDir dir_;
  std::vector<Message> messages_;
};

TEST_F(PlayerRunTest, MissingPackageOnTheCommandLine) {
  ZPlayerProgram p(Options());
  EXPECT_NE(p.Run(Path("nothing/y.vxp") + " 30"), 0);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].caption, u"VRX Player");
  EXPECT_EQ(messages_[0].text, u"The VXP file cannot be found or read!");
}

TEST_F(PlayerRunTest, PlayListWithoutPlayablePackages) {
  dir_.Write("list.vxl", "Package\tSeconds\r\n" + Path("gone.vxp") + "\t60\r\n" + Path("list.vxl") + "\t5\r\n");
  ZPlayerProgram p(Options());
  EXPECT_NE(p.Run(Path("list.vxl")), 0);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].caption, u"Missing Files");
  EXPECT_EQ(messages_[0].text, u"No vxp files found!.\nAborting.");
}

TEST_F(PlayerRunTest, ScreensaverPreviewEndsAtOnceAndConfigureKeepsTheChosenFile) {
  {
    ZPlayerProgram p(Options(true));
    EXPECT_EQ(p.Run("/p 1234"), 0);
    EXPECT_TRUE(messages_.empty());
  }
  std::vector<std::string> asked;
  plat::SetProcessRunner([&](const std::vector<std::string>& argv) {
    asked = argv;
    plat::ProcessResult r;
    r.started = true;
    r.status = 0;
    r.output = "/data/show.vxl\n";
    return r;
  });
  ZPlayerProgram c(Options(true));
  EXPECT_EQ(c.Run("/c"), 0);
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked[0], "zenity");
  ZString file;
  ASSERT_EQ(plat::RegReadString(plat::Hive::CurrentUser, u"SOFTWARE\\Quillmark\\VRXScreenSaver", u"File", file, 260),
            plat::RegStatus::Ok);
  EXPECT_EQ(file, u"/data/show.vxl");
}

TEST_F(PlayerRunTest, NoCommandLineAndTheChooserCancelledEnds) {
  plat::SetProcessRunner([](const std::vector<std::string>&) {
    plat::ProcessResult r;
    r.started = true;
    r.status = 1;  // cancelled
    return r;
  });
  ZPlayerProgram p(Options());
  EXPECT_NE(p.Run(""), 0);
  EXPECT_TRUE(messages_.empty());
}

// Every entry's package is refused when unpacked: the run ends with the
// empty play list's message instead of spinning (the suite's timeout).
TEST_F(PlayerRunTest, HostileEveryPackageRefusedEndsTheRun) {
  dir_.Write("a.vxp", "not a package");
  dir_.Write("b.vxp", "nor this");
  dir_.Write("list.vxl", "Package\tSeconds\r\n" + Path("a.vxp") + "\t60\r\n" + Path("b.vxp") + "\t30\r\n");
  ZPlayerProgram p(Options());
  EXPECT_NE(p.Run(Path("list.vxl")), 0);
  ASSERT_FALSE(messages_.empty());
  EXPECT_EQ(messages_.back().caption, u"Missing Files");
}

// The private folder the packages unpack in is a link another user planted
// in the temporary folder: the run ends with the folder's path, and the
// folder the link leads to, named as the package, is left alone.
TEST_F(PlayerRunTest, HostileAPlantedLinkAsThePrivateFolderEndsTheRun) {
  vtest::TempDir tmp;
  const char* oldTmp = std::getenv("TMPDIR");
  const std::string savedTmp = oldTmp ? oldTmp : "";
  const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
  const std::string savedRuntime = oldRuntime ? oldRuntime : "";
  setenv("TMPDIR", tmp.Path().c_str(), 1);
  unsetenv("XDG_RUNTIME_DIR");
  const std::filesystem::path priv = tmp.Path() / ("velmora-" + std::to_string(getuid()));
  tmp.Write("victim/show/keep.txt", "mine");
  std::filesystem::create_directory_symlink(tmp.Path() / "victim", priv);
  ZPackContents c;
  c.version = u"100";
  c.project = u"[WORLD]\r\n//WORLDSCRIPT//\r\nfog on\r\n//ENDBLOCK//\r\n";
  dir_.Write("show.vxp", BuildPackage(c));

  ZPlayerProgram p(Options());
  const int code = p.Run(Path("show.vxp") + " 30");
  if (oldTmp)
    setenv("TMPDIR", savedTmp.c_str(), 1);
  else
    unsetenv("TMPDIR");
  if (oldRuntime) setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
  EXPECT_NE(code, 0);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].caption, u"Could not create directory.");
  EXPECT_EQ(messages_[0].text, plat::Utf8ToUtf16(priv.string()) + u"\\VRX\\show");
  EXPECT_EQ(vtest::ReadAll(tmp.Path() / "victim" / "show" / "keep.txt"), "mine");
  EXPECT_EQ(std::distance(std::filesystem::recursive_directory_iterator(tmp.Path() / "victim"),
                          std::filesystem::recursive_directory_iterator()),
            2);
}

}  // namespace
