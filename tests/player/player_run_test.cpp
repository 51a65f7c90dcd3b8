// The player's and the screensaver's runs through the program's own steps:
// what ends them before anything plays, and a play list of which nothing
// can be played; then what the real program leaves where it was started
// and in the user's private folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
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
    // The user's private folder is the test's own (velmora-<uid> of its
    // temporary folder): a run deletes its "VRX" folder at the end, which
    // must not be another test's.
    const char* oldTmp = std::getenv("TMPDIR");
    hadTmp_ = oldTmp != nullptr;
    oldTmp_ = oldTmp ? oldTmp : "";
    const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
    hadRuntime_ = oldRuntime != nullptr;
    oldRuntime_ = oldRuntime ? oldRuntime : "";
    std::filesystem::create_directories(dir_.Path() / "t");
    setenv("TMPDIR", (dir_.Path() / "t").c_str(), 1);
    unsetenv("XDG_RUNTIME_DIR");
    plat::SetMessageHook([this](ZStringView caption, ZStringView text, plat::MsgButtons, plat::MsgResult& answer) {
      messages_.push_back({ZString(caption), ZString(text)});
      answer = plat::MsgResult::Ok;
      return true;
    });
  }
  void TearDown() override {
    plat::SetMessageHook(nullptr);
    plat::SetProcessRunner(nullptr);
    if (hadTmp_)
      setenv("TMPDIR", oldTmp_.c_str(), 1);
    else
      unsetenv("TMPDIR");
    if (hadRuntime_) setenv("XDG_RUNTIME_DIR", oldRuntime_.c_str(), 1);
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

 private:
  bool hadTmp_ = false, hadRuntime_ = false;
  std::string oldTmp_, oldRuntime_;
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

namespace {

namespace fs = std::filesystem;

// Every file (with its mode and bytes), folder (with its mode) and link
// (with its target, never followed) under the root, by relative path.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const fs::file_status st = fs::symlink_status(e.path());
    std::string& entry = out[fs::relative(e.path(), root).string()];
    entry = std::to_string(static_cast<unsigned>(st.permissions()));
    if (fs::is_symlink(st))
      entry += " -> " + fs::read_symlink(e.path()).string();
    else if (fs::is_regular_file(st))
      entry += " = " + vtest::ReadAll(e.path());
  }
  return out;
}

// One scripted run of the real player on a package that shows one colour,
// started in `start` with the environment given; its recorded messages.
struct RealRun {
  vtest::CommandResult run;
  std::string messages;
};
RealRun PlayPackage(const fs::path& out, const fs::path& start, const std::string& environment) {
  ZPackContents c;
  c.version = u"100";
  c.project = u"[INTRO]\r\n//INTROSCRIPT//\r\nscriptunits inches\r\n//ENDBLOCK//\r\n[WORLD]\r\n//WORLDSCRIPT//\r\n"
              u"setbackgroundcolor 10 20 30\r\nendscript\r\n//ENDBLOCK//\r\n";
  {
    std::ofstream package(out / "show.vxp", std::ios::binary);
    package << BuildPackage(c);
  }
  const std::string cmd = "cd '" + start.string() + "' && env -u XDG_RUNTIME_DIR " + environment + " VELMORA_HKLM='" +
                          (out / "system.ini").string() + "' VELMORA_HKCU='" + (out / "user.ini").string() +
                          "' VELMORA_MESSAGES='" + (out / "messages.txt").string() +
                          "' VELMORA_MAX_FRAMES=5 VELMORA_FIXED_DT=0.0333333 '" +
                          (fs::path(VELMORA_BINARY_DIR) / "velmora-player").string() + "' '" +
                          (out / "show.vxp").string() + "' 30";
  RealRun r;
  r.run = vtest::RunCommand(cmd);
  if (fs::exists(out / "messages.txt")) r.messages = vtest::ReadAll(out / "messages.txt");
  return r;
}

// Started with TMPDIR=. (and no runtime folder), the player takes its
// lock and unpacks in velmora-<uid> of "/tmp", not in the folder it was
// started from: that folder is left exactly as it was.
TEST(PlayerRealRun, ARelativeTemporaryFolderLeavesTheStartFolderAsItWas) {
  vtest::TempDir tmp;
  const fs::path start = tmp.MakeDir("start");
  tmp.Write("start/notes.txt", "the user's own file\n");
  const auto before = Snapshot(start);
  const RealRun r = PlayPackage(tmp.Path(), start, "TMPDIR=. VELMORA_LOCK=on");
  ASSERT_TRUE(r.run.exited) << r.run.stderrText;
  EXPECT_EQ(r.run.status, 0) << r.run.stderrText;
  EXPECT_EQ(r.messages, "");
  EXPECT_TRUE(Snapshot(start) == before) << "the start folder changed";
}

// A run that was killed leaves its unpacked package in the "VRX" folder
// (here planted as it would be, with a link inside): the next run, which
// plays and ends, deletes the whole "VRX" folder, following no link.
TEST(PlayerRealRun, ARunAfterAKilledOneLeavesNoVrxFolder) {
  vtest::TempDir tmp;
  const fs::path t = tmp.MakeDir("t");
  const fs::path priv = t / ("velmora-" + std::to_string(getuid()));
  tmp.Write("outside/keep.txt", "mine");
  tmp.Write("t/velmora-" + std::to_string(getuid()) + "/VRX/killed/killed.vrx", "left by the killed run");
  tmp.Write("t/velmora-" + std::to_string(getuid()) + "/VRX/killed/0/m.zmm", "model");
  fs::create_directory_symlink(tmp.Path() / "outside", priv / "VRX" / "killed" / "0" / "out");
  for (const fs::path& f : {priv, priv / "VRX"}) ASSERT_EQ(chmod(f.c_str(), 0700), 0);
  const auto outside = Snapshot(tmp.Path() / "outside");
  const RealRun r = PlayPackage(tmp.Path(), tmp.Path(), "TMPDIR='" + t.string() + "'");
  ASSERT_TRUE(r.run.exited) << r.run.stderrText;
  EXPECT_EQ(r.run.status, 0) << r.run.stderrText;
  EXPECT_EQ(r.messages, "");
  EXPECT_TRUE(fs::is_directory(priv));
  EXPECT_FALSE(fs::exists(fs::symlink_status(priv / "VRX")));
  EXPECT_TRUE(Snapshot(tmp.Path() / "outside") == outside);
}

}  // namespace
