// The player's and the screensaver's runs through the program's own steps:
// what ends them before anything plays, and a play list of which nothing
// can be played; then what the real program leaves where it was started
// and in the user's private folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "player/package_writer.h"
#include "player/player_program.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/system.h"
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
  EXPECT_EQ(messages_[0].text,
            u"The VXP file cannot be found or read!\nFile not found: " + plat::Utf8ToUtf16(Path("nothing/y.vxp")));
}

TEST_F(PlayerRunTest, PlayListWithoutPlayablePackages) {
  dir_.Write("list.vxl", "Package\tSeconds\r\n" + Path("gone.vxp") + "\t60\r\n" + Path("list.vxl") + "\t5\r\n\r\n");
  ZPlayerProgram p(Options());
  EXPECT_NE(p.Run(Path("list.vxl")), 0);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].caption, u"Missing Files");
  EXPECT_EQ(messages_[0].text, u"No vxp files found!.\nAborting.\nPlay list: " + plat::Utf8ToUtf16(Path("list.vxl")) +
                                   u"\nLine 2: File not found: " + plat::Utf8ToUtf16(Path("gone.vxp")) +
                                   u"\nLine 3: Not a package (\".vxp\") or project file (\".vrx\"): " +
                                   plat::Utf8ToUtf16(Path("list.vxl")));
}

// The screensaver's file that is not there is named with the path tried and
// the store that names it (here saved as UTF-16 with its mark, which is read
// as every text file is).
TEST_F(PlayerRunTest, TheScreensaversMissingFileIsNamed) {
  const ZString gone = plat::Utf8ToUtf16(Path("gone-\xC3\xA4.vxp"));
  std::ofstream(plat::RegistryFile(plat::Hive::CurrentUser), std::ios::binary)
      << vtest::EncodeWithIconv("[SOFTWARE\\Quillmark\\VRXScreenSaver]\r\nFile=" + Path("gone-\xC3\xA4.vxp") + "\r\n",
                                "UTF-16LE", true);
  ZPlayerProgram p(Options(true));
  EXPECT_EQ(p.Run("/s"), 1);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].caption, u"VRX Screensaver");
  EXPECT_EQ(messages_[0].text, u"The VXP file cannot be found or read!\nFile not found: " + gone +
                                   u"\nIt is the value \"File\" of [SOFTWARE\\Quillmark\\VRXScreenSaver] in " +
                                   plat::Utf8ToUtf16(plat::RegistryFile(plat::Hive::CurrentUser)) + u".");
}

// Where the file chooser fails (here a status of its own), the player and
// the screensaver's configuration say that no chooser can be shown and how
// to name a package instead, and end with status 1; a choice cancelled ends
// the screensaver's configuration well, with nothing said or stored.
TEST_F(PlayerRunTest, AChooserThatFailsIsSaidAndTheRunFails) {
  const char* display = std::getenv("DISPLAY");
  const std::string savedDisplay = display ? display : "";
  setenv("DISPLAY", ":99", 1);  // a display is there: the chooser itself fails
  int status = 5;
  plat::SetProcessRunner([&](const std::vector<std::string>&) {
    plat::ProcessResult r;
    r.started = true;
    r.status = status;
    return r;
  });
  {
    ZPlayerProgram p(Options());
    EXPECT_EQ(p.Run(""), 1);
  }
  {
    ZPlayerProgram c(Options(true));
    EXPECT_EQ(c.Run("/c"), 1);
  }
  status = 1;  // cancelled
  {
    ZPlayerProgram c(Options(true));
    EXPECT_EQ(c.Run("/c"), 0);
  }
  if (display)
    setenv("DISPLAY", savedDisplay.c_str(), 1);
  else
    unsetenv("DISPLAY");
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[0].caption, u"VRX Player");
  EXPECT_EQ(messages_[0].text,
            u"No file chooser can be shown: zenity, the file chooser, failed (status 5).\nName the package to play "
            u"instead: velmora-player /path/to/show.vxp 60 (or a project file, or a play list).");
  EXPECT_EQ(messages_[1].caption, u"VRX Screensaver");
  EXPECT_EQ(messages_[1].text.rfind(u"No file chooser can be shown: zenity, the file chooser, failed (status 5).\nName "
                                     u"the package or play list to play instead as the value File of "
                                     u"[SOFTWARE\\Quillmark\\VRXScreenSaver] in ",
                                     0),
            0u)
      << plat::Utf16ToUtf8(messages_[1].text);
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

// Every entry's package is refused when unpacked: each is named with why,
// in order, and the run ends after that round instead of spinning (the
// suite's timeout), with no second box.
TEST_F(PlayerRunTest, HostileEveryPackageRefusedEndsTheRun) {
  dir_.Write("a.vxp", "");
  dir_.Write("b.vxp", "nor this");
  dir_.Write("list.vxl", "Package\tSeconds\r\n" + Path("a.vxp") + "\t60\r\n" + Path("b.vxp") + "\t30\r\n");
  ZPlayerProgram p(Options());
  EXPECT_EQ(p.Run(Path("list.vxl")), 1);
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[0].caption, u"VRX Player");
  EXPECT_EQ(messages_[0].text, u"The VXP file cannot be played: " + plat::Utf8ToUtf16(Path("a.vxp")) + u"\nIt is empty.");
  EXPECT_EQ(messages_[1].text, u"The VXP file cannot be played: " + plat::Utf8ToUtf16(Path("b.vxp")) +
                                   u"\nIt is not a package: it does not begin as a package does.");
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
  EXPECT_EQ(messages_[0].text, plat::Utf8ToUtf16(priv.string()) + u"\\VRX\\show\n" +
                                   plat::Utf8ToUtf16(priv.string()) + u": not a private folder of this user");
  EXPECT_EQ(vtest::ReadAll(tmp.Path() / "victim" / "show" / "keep.txt"), "mine");
  EXPECT_EQ(std::distance(std::filesystem::recursive_directory_iterator(tmp.Path() / "victim"),
                          std::filesystem::recursive_directory_iterator()),
            2);
}

// The lock is taken in the user's private folder: when it cannot be had,
// the player says why. Another copy holding it is "Only one copy..."; a
// private folder that is not private (open to others, a link, another
// user's) is named with the reason, as the standard program names it. Each
// ends the run with status 2, before anything is unpacked.
TEST_F(PlayerRunTest, HostilePrivateFoldersGiveTheLockItsReason) {
  namespace fs = std::filesystem;
  const fs::path t = dir_.Path() / "t";
  const fs::path priv = t / ("velmora-" + std::to_string(getuid()));
  dir_.Write("elsewhere/keep.txt", "mine");
  ZPackContents c;
  c.version = u"100";
  c.project = u"[WORLD]\r\n//WORLDSCRIPT//\r\nfog on\r\n//ENDBLOCK//\r\n";
  dir_.Write("show.vxp", BuildPackage(c));
  enum Kind { kHeld, kOpen, kLink, kForeign };
  const struct {
    const char* what;
    Kind kind;
    std::u16string text;  // "" when the reason names the folder
  } cases[] = {
      {"held by another copy", kHeld, u"Only one copy of Velmora may run!"},
      {"open to others", kOpen, u""},
      {"a link", kLink, u""},
      {"another user's", kForeign, u""},
  };
  const char* oldLock = std::getenv("VELMORA_LOCK");
  const std::string savedLock = oldLock ? oldLock : "";
  setenv("VELMORA_LOCK", "on", 1);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    if (k.kind == kForeign && getuid() != 0) continue;  // only root can give a folder away
    fs::remove_all(priv);
    messages_.clear();
    plat::InstanceLock other;
    switch (k.kind) {
      case kHeld:
        ASSERT_TRUE(other.Acquire()) << other.Error();
        break;
      case kOpen:
        ASSERT_EQ(mkdir(priv.c_str(), 0755), 0);
        ASSERT_EQ(chmod(priv.c_str(), 0755), 0);
        break;
      case kLink:
        fs::create_directory_symlink(dir_.Path() / "elsewhere", priv);
        break;
      case kForeign:
        ASSERT_EQ(mkdir(priv.c_str(), 0700), 0);
        ASSERT_EQ(chown(priv.c_str(), getuid() + 4242, static_cast<gid_t>(-1)), 0);
        break;
    }
    ZProgramOptions o = Options();
    o.lockFile.clear();  // the lock in the private folder
    ZPlayerProgram p(o);
    EXPECT_EQ(p.Run(Path("show.vxp") + " 30"), 2);
    ASSERT_EQ(messages_.size(), 1u);
    const std::u16string expected = k.text.empty() ? u"Cannot take the instance lock: " +
                                                         plat::Utf8ToUtf16(priv.string()) +
                                                         u": not a private folder of this user"
                                                   : k.text;
    EXPECT_EQ(messages_[0].text, expected);
    EXPECT_EQ(vtest::ReadAll(dir_.Path() / "elsewhere" / "keep.txt"), "mine");
    EXPECT_FALSE(fs::exists(priv / "VRX"));
  }
  if (oldLock)
    setenv("VELMORA_LOCK", savedLock.c_str(), 1);
  else
    unsetenv("VELMORA_LOCK");
  fs::remove_all(priv);
}

}  // namespace

namespace {

namespace fs = std::filesystem;
using vtest::Snapshot;

const std::string kUid = std::to_string(getuid());

// A run's private folder ($XDG_RUNTIME_DIR), made as the system makes it:
// its owner's alone.
fs::path MakeRuntimeDir(vtest::TempDir& tmp) {
  const fs::path runtime = tmp.MakeDir("run");
  EXPECT_EQ(chmod(runtime.c_str(), 0700), 0);
  return runtime;
}

// Where the player unpacks packages in a private folder.
fs::path VrxIn(const fs::path& runtime) { return runtime / ("velmora-" + kUid) / "VRX"; }

// A package or project file that shows one colour.
const std::u16string kShowProject =
    u"[INTRO]\r\n//INTROSCRIPT//\r\nscriptunits inches\r\n//ENDBLOCK//\r\n[WORLD]\r\n//WORLDSCRIPT//\r\n"
    u"setbackgroundcolor 10 20 30\r\nendscript\r\n//ENDBLOCK//\r\n";

void WritePackage(const fs::path& at, const std::u16string& project = kShowProject) {
  ZPackContents c;
  c.version = u"100";
  c.project = project;
  fs::create_directories(at.parent_path());
  std::ofstream(at, std::ios::binary) << BuildPackage(c);
}

// The command line of one scripted run of the real player (or of another
// program of the build, the screensaver): its own registry stores and
// message record in `out`, the temporary and runtime folders given (an
// empty runtime folder: none), then `environment` and the arguments.
std::string PlayerCommand(const fs::path& out, const fs::path& tmpdir, const fs::path& runtime,
                          const std::string& environment, const std::string& arguments,
                          const std::string& program = "velmora-player") {
  return "env -u XDG_RUNTIME_DIR " + (runtime.empty() ? std::string() : "XDG_RUNTIME_DIR='" + runtime.string() + "' ") +
         "TMPDIR='" + tmpdir.string() + "' VELMORA_HKLM='" + (out / "system.ini").string() + "' VELMORA_HKCU='" +
         (out / "user.ini").string() + "' VELMORA_MESSAGES='" + (out / "messages.txt").string() +
         "' VELMORA_FIXED_DT=0.0333333 " + environment + " '" +
         (fs::path(VELMORA_BINARY_DIR) / program).string() + "' " + arguments;
}

// A real player started in the background (the process is the player
// itself); killed when the object goes unless it was waited for.
class Background {
 public:
  explicit Background(const std::string& commandLine, const fs::path& errors) {
    const std::string line = "exec " + commandLine + " 2>'" + errors.string() + "'";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~Background() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  void Signal(int signal) const { ::kill(pid_, signal); }
  // The exit status, or -1 when it was ended by a signal or is still
  // running after a minute (then killed).
  int Wait() {
    int status = 0;
    for (int i = 0; i < 600; ++i) {
      const pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      ::usleep(100000);
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
};

// Waits up to a minute for a file to appear.
bool Appears(const fs::path& file) {
  for (int i = 0; i < 600; ++i) {
    if (fs::exists(fs::symlink_status(file))) return true;
    ::usleep(100000);
  }
  return false;
}

// The folder's snapshot once two taken half a second apart agree.
std::map<std::string, std::string> Settled(const fs::path& folder) {
  std::map<std::string, std::string> last = Snapshot(folder);
  for (int i = 0; i < 120; ++i) {
    ::usleep(500000);
    std::map<std::string, std::string> now = Snapshot(folder);
    if (now == last) break;
    last = std::move(now);
  }
  return last;
}

// Whether this test may give a run a mount namespace of its own (as root,
// or with the rights to make one): then a folder can be mounted inside the
// private folder's "VRX" for that run alone.
bool MayMount() {
  static const bool may = vtest::RunCommand("unshare -m true").status == 0;
  return may;
}

// Started with TMPDIR=. (and no runtime folder), the player unpacks in
// velmora-<uid> of "/tmp", not in the folder it was started from: that
// folder is left exactly as it was. (With the lock off, so as not to take
// the lock of another copy on this machine; "/tmp" keeps nothing of the
// run, which deletes only what it unpacked.)
TEST(PlayerRealRun, ARelativeTemporaryFolderLeavesTheStartFolderAsItWas) {
  vtest::TempDir tmp;
  const fs::path start = tmp.MakeDir("start");
  tmp.Write("start/notes.txt", "the user's own file\n");
  WritePackage(tmp.Path() / "show.vxp");
  const auto before = Snapshot(start);
  const vtest::CommandResult run =
      vtest::RunCommand("cd '" + start.string() + "' && " +
                        PlayerCommand(tmp.Path(), ".", "", "VELMORA_LOCK=off VELMORA_MAX_FRAMES=5",
                                      "'" + (tmp.Path() / "show.vxp").string() + "' 30"));
  ASSERT_TRUE(run.exited) << run.stderrText;
  EXPECT_EQ(run.status, 0) << run.stderrText;
  EXPECT_FALSE(fs::exists(tmp.Path() / "messages.txt")) << vtest::ReadAll(tmp.Path() / "messages.txt");
  EXPECT_TRUE(Snapshot(start) == before) << "the start folder changed";
  EXPECT_FALSE(fs::exists("/tmp/velmora-" + kUid + "/VRX/show"));
}

// What the end of a run deletes in its private folder's "VRX": the package
// a killed run left (really killed, SIGKILL, mid-play), and nothing that is
// not the player's: an author's project folders played there in place (one
// that played, one whose project file is empty, one the play list never
// reached) and folders mounted there (where this test may mount one: one
// right inside "VRX", one inside the killed run's package) come through
// byte for byte. Of a package that holds a mount, all else goes and its
// marker stays, so a later run still knows it for the player's.
TEST(PlayerRealRun, TheEndOfARunDeletesOnlyWhatThePlayerUnpacked) {
  vtest::TempDir tmp;
  const fs::path runtime = MakeRuntimeDir(tmp);
  const fs::path vrx = VrxIn(runtime);
  const std::string goodProject = plat::Utf16ToUtf8(kShowProject);
  const struct {
    const char* what;
    const char* folder;   // below "VRX"
    std::string project;  // its project file's text
  } authors[] = {
      {"an author's folder, played", "played", goodProject},
      {"an author's folder whose project file is empty", "empty", ""},
      {"an author's folder the play list does not reach", "unreached", goodProject},
  };
  for (const auto& a : authors) {
    tmp.Write(fs::relative(vrx / a.folder / (std::string(a.folder) + ".vrx"), tmp.Path()).string(), a.project);
    tmp.Write(fs::relative(vrx / a.folder / "NOTES.txt", tmp.Path()).string(), "the author's own notes\n");
    tmp.Write(fs::relative(vrx / a.folder / "0" / "keep" / "draft.txt", tmp.Path()).string(), "a draft\n");
  }
  for (const fs::path& f : {vrx.parent_path(), vrx}) ASSERT_EQ(chmod(f.c_str(), 0700), 0);
  for (const char* m : {"mounted", "mounted inside"}) {
    tmp.Write(std::string(m) + "/disk.txt", "on another file system\n");
    tmp.Write(std::string(m) + "/deep/more.txt", "more\n");
  }
  fs::create_directory(vrx / "mnt");
  std::map<std::string, std::map<std::string, std::string>> before;
  for (const auto& a : authors) before[a.folder] = Snapshot(vrx / a.folder);
  const auto mountedBefore = Snapshot(tmp.Path() / "mounted");
  const auto mountedInsideBefore = Snapshot(tmp.Path() / "mounted inside");

  // A run killed mid-play leaves its package.
  WritePackage(tmp.Path() / "killed.vxp");
  {
    Background killed(PlayerCommand(tmp.MakeDir("killed-run"), tmp.Path() / "t", runtime, "VELMORA_LOCK=on",
                                    "'" + (tmp.Path() / "killed.vxp").string() + "' 600"),
                      tmp.Path() / "killed-run" / "stderr.txt");
    ASSERT_TRUE(Appears(vrx / "killed" / "killed.vrx")) << vtest::ReadAll(tmp.Path() / "killed-run" / "stderr.txt");
    killed.Signal(SIGKILL);
    EXPECT_EQ(killed.Wait(), -1);
  }
  ASSERT_TRUE(fs::is_regular_file(vrx / "killed" / ".velmora-unpacked"));
  const bool mounted = MayMount();
  if (mounted) fs::create_directories(vrx / "killed" / "0" / "mnt");

  tmp.Write("list.vxl", "Package\tSeconds\r\n" + (vrx / "empty" / "empty.vrx").string() + "\t30\r\n" +
                            (vrx / "played" / "played.vrx").string() + "\t30\r\n" +
                            (vrx / "unreached" / "unreached.vrx").string() + "\t30\r\n");
  std::string command = PlayerCommand(tmp.Path(), tmp.Path() / "t", runtime, "VELMORA_LOCK=on VELMORA_MAX_FRAMES=5",
                                      "'" + (tmp.Path() / "list.vxl").string() + "'");
  if (mounted)
    command = "unshare -m sh -c \"mount --bind '" + (tmp.Path() / "mounted").string() + "' '" + (vrx / "mnt").string() +
              "' && mount --bind '" + (tmp.Path() / "mounted inside").string() + "' '" +
              (vrx / "killed" / "0" / "mnt").string() + "' && exec " + command + "\"";
  const vtest::CommandResult run = vtest::RunCommand(command);
  ASSERT_TRUE(run.exited) << run.stderrText;
  EXPECT_EQ(run.status, 0) << run.stderrText;
  EXPECT_EQ(vtest::ReadAll(tmp.Path() / "messages.txt"),
            "File Error\tFile is empty: " + (vrx / "empty" / "empty.vrx").string() + "\n");
  for (const auto& a : authors) {
    SCOPED_TRACE(a.what);
    EXPECT_TRUE(Snapshot(vrx / a.folder) == before[a.folder]) << "the author's folder changed";
  }
  if (mounted) {
    EXPECT_TRUE(Snapshot(tmp.Path() / "mounted") == mountedBefore) << "the mounted folder changed";
    EXPECT_TRUE(Snapshot(tmp.Path() / "mounted inside") == mountedInsideBefore) << "the mounted folder changed";
    // What held the mount (seen from here, an empty folder: the mount went
    // with the run) and the marker.
    std::set<std::string> left;
    for (const auto& entry : Snapshot(vrx / "killed")) left.insert(entry.first);
    EXPECT_EQ(left, (std::set<std::string>{".velmora-unpacked", "0", "0/mnt"}));
  } else {
    EXPECT_FALSE(fs::exists(vrx / "killed")) << "the killed run's package was left";
    std::cout << "[ SKIPPED  ] no mount namespace here: the mounted folder's row\n";
  }
  EXPECT_TRUE(fs::is_directory(vrx / "mnt"));
}

// Two players at once each delete only their own package at their end:
// two whose private folders differ (the first started before the runtime
// folder existed, so in the temporary folder's; the second after), and two
// with the lock off in one private folder. When the first ends (SIGTERM,
// as a desktop ends it), the second's unpacked package is there, mid-play,
// and the first's is gone. A "VRX" of someone else's that the runtime
// folder already held comes through whole.
TEST(PlayerRealRun, TwoPlayersEachDeleteOnlyTheirOwnPackage) {
  const struct {
    const char* what;
    bool lockOn;
    bool runtimeMadeBetween;
  } cases[] = {
      {"the runtime folder made between their starts", true, true},
      {"the lock off, one private folder", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vtest::TempDir tmp;
    const fs::path runtime = tmp.Path() / "run";
    const fs::path t = tmp.MakeDir("t");
    if (!c.runtimeMadeBetween) {
      ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    }
    const fs::path firstVrx = VrxIn(c.runtimeMadeBetween ? t : runtime);
    const fs::path secondVrx = VrxIn(runtime);
    WritePackage(tmp.Path() / "one.vxp");
    WritePackage(tmp.Path() / "two.vxp");
    const std::string lock = c.lockOn ? "VELMORA_LOCK=on" : "VELMORA_LOCK=off";
    Background first(PlayerCommand(tmp.MakeDir("first"), t, runtime, lock, "'" + (tmp.Path() / "one.vxp").string() + "' 600"),
                     tmp.Path() / "first" / "stderr.txt");
    ASSERT_TRUE(Appears(firstVrx / "one" / "one.vrx")) << vtest::ReadAll(tmp.Path() / "first" / "stderr.txt");
    if (c.runtimeMadeBetween) {
      ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    }
    tmp.Write("run/VRX/show/keep.txt", "someone else's\n");
    const auto others = Snapshot(runtime / "VRX");
    Background second(PlayerCommand(tmp.MakeDir("second"), t, runtime, lock, "'" + (tmp.Path() / "two.vxp").string() + "' 600"),
                      tmp.Path() / "second" / "stderr.txt");
    // The second's package as it plays: unpacked, its scripts written out
    // (the layout last), and no longer changing.
    ASSERT_TRUE(Appears(secondVrx / "two" / "vui.vui")) << vtest::ReadAll(tmp.Path() / "second" / "stderr.txt");
    const auto secondsPackage = Settled(secondVrx / "two");

    first.Signal(SIGTERM);
    EXPECT_EQ(first.Wait(), 0) << vtest::ReadAll(tmp.Path() / "first" / "stderr.txt");
    EXPECT_FALSE(fs::exists(firstVrx / "one")) << "the first's own package was left";
    EXPECT_TRUE(Snapshot(secondVrx / "two") == secondsPackage) << "the second's package changed mid-play";
    EXPECT_TRUE(Snapshot(runtime / "VRX") == others);

    second.Signal(SIGTERM);
    EXPECT_EQ(second.Wait(), 0) << vtest::ReadAll(tmp.Path() / "second" / "stderr.txt");
    EXPECT_FALSE(fs::exists(secondVrx)) << "the second's package was left";
    EXPECT_TRUE(Snapshot(runtime / "VRX") == others);
    for (const char* run : {"first", "second"})
      EXPECT_FALSE(fs::exists(tmp.Path() / run / "messages.txt")) << vtest::ReadAll(tmp.Path() / run / "messages.txt");
  }
}

// A message as the record file holds it: caption, TAB, the text with
// backslash and newline written visibly.
std::string Recorded(const std::string& caption, const std::string& text) {
  std::string out = caption + "\t";
  for (const char ch : text) {
    if (ch == '\\')
      out += "\\\\";
    else if (ch == '\n')
      out += "\\n";
    else
      out += ch;
  }
  return out + "\n";
}

// A message as MessageMatches takes it: caption, TAB, the text with its
// newlines written visibly and its backslashes (in paths) as '/'.
std::string Said(const std::string& caption, const std::string& text) {
  std::string out = caption + "\t";
  for (const char ch : text) out += ch == '\n' ? std::string("\\n") : std::string(1, ch == '\\' ? '/' : ch);
  return out + "\n";
}

// What a stopped run or anyone else left at a package's name in "VRX", and
// real runs of the player (the lock on) on that package. An empty folder
// there (what a run stopped between making the folder and its marker, or
// between a delete's last two steps, left) is cleared: the package plays,
// and nothing of it is left after. A marker that cannot be made (where this
// test may mount a file system of its own: a runtime folder with no inode
// left) ends the run with the folder and the system's reason, leaves
// nothing, and once there is room the same package plays. An author's
// folder of the package's name comes through byte for byte, and the
// message says why the package is not played.
TEST(PlayerRealRun, WhatAStoppedRunLeftNeverBlocksAPackage) {
  const std::string notOurs = "A folder this program did not unpack is in the way: move or rename it.";
  vtest::TempDir tmp;
  WritePackage(tmp.Path() / "show.vxp");
  const std::string show = "'" + (tmp.Path() / "show.vxp").string() + "' 30";
  auto freshRuntime = [&](const std::string& name) {
    const fs::path runtime = tmp.MakeDir(name);
    EXPECT_EQ(chmod(runtime.c_str(), 0700), 0);
    return runtime;
  };
  auto makePrivate = [&](const fs::path& runtime) {
    const fs::path vrx = VrxIn(runtime);
    fs::create_directories(vrx);
    for (const fs::path& f : {vrx.parent_path(), vrx}) EXPECT_EQ(chmod(f.c_str(), 0700), 0);
    return vrx;
  };
  {
    SCOPED_TRACE("an empty folder of the package's name");
    const fs::path runtime = freshRuntime("empty");
    const fs::path vrx = makePrivate(runtime);
    ASSERT_EQ(mkdir((vrx / "show").c_str(), 0700), 0);
    const vtest::CommandResult run = vtest::RunCommand(
        PlayerCommand(tmp.MakeDir("empty-out"), tmp.Path() / "t", runtime, "VELMORA_LOCK=on VELMORA_MAX_FRAMES=5", show));
    ASSERT_TRUE(run.exited) << run.stderrText;
    EXPECT_EQ(run.status, 0) << run.stderrText;
    EXPECT_FALSE(fs::exists(tmp.Path() / "empty-out" / "messages.txt"))
        << vtest::ReadAll(tmp.Path() / "empty-out" / "messages.txt");
    EXPECT_FALSE(fs::exists(vrx)) << "something of the package was left";
  }
  {
    SCOPED_TRACE("an author's folder of the package's name");
    const fs::path runtime = freshRuntime("author");
    const fs::path vrx = makePrivate(runtime);
    tmp.Write(fs::relative(vrx / "show" / "NOTES.txt", tmp.Path()).string(), "the author's own notes\n");
    tmp.Write(fs::relative(vrx / "show" / "0" / "draft.zmm", tmp.Path()).string(), "a draft\n");
    const auto before = Snapshot(vrx);
    const fs::path out = tmp.MakeDir("author-out");
    const vtest::CommandResult run = vtest::RunCommand(
        PlayerCommand(out, tmp.Path() / "t", runtime, "VELMORA_LOCK=on VELMORA_MAX_FRAMES=5", show));
    ASSERT_TRUE(run.exited) << run.stderrText;
    EXPECT_EQ(run.status, 1) << run.stderrText;
    EXPECT_EQ(vtest::ReadAll(out / "messages.txt"),
              Recorded("Could not create directory.", vrx.parent_path().string() + "\\VRX\\show\n" + notOurs));
    EXPECT_TRUE(Snapshot(vrx) == before) << "the author's folder changed";
  }
  if (!MayMount()) {
    std::cout << "[ SKIPPED  ] no mount namespace here: the row of a marker that cannot be made\n";
    return;
  }
  {
    SCOPED_TRACE("a marker that cannot be made, then room again");
    const fs::path runtime = tmp.MakeDir("full");
    const fs::path vrx = VrxIn(runtime);
    const fs::path first = tmp.MakeDir("full-first"), second = tmp.MakeDir("full-second");
    // In a mount namespace of its own: a small file system as the runtime
    // folder, filled until one inode is left (the extraction folder takes
    // it, and its marker finds none); then room again.
    const std::string r = "'" + runtime.string() + "'", v = "'" + vrx.string() + "'";
    std::ofstream(tmp.Path() / "full.sh")
        << "set -u\n"
        << "mount -t tmpfs -o size=4m,nr_inodes=64,mode=0700 velmora-test " << r << " || exit 90\n"
        << "mkdir -m 0700 " << r << "/velmora-" << kUid << " " << v << " " << r << "/fill || exit 91\n"
        << "i=0; while mkdir " << r << "/fill/$i 2>/dev/null; do i=$((i+1)); done\n"
        << "rmdir " << r << "/fill/0\n"
        << PlayerCommand(first, tmp.Path() / "t", runtime, "VELMORA_LOCK=off VELMORA_MAX_FRAMES=5", show)
        << " 2>'" << (first / "stderr.txt").string() << "'\n"
        << "echo $? > '" << (first / "status").string() << "'\n"
        << "ls -A " << r << "/velmora-" << kUid << " > '" << (first / "left.txt").string() << "' 2>&1\n"
        << "rm -r " << r << "/fill\n"
        << PlayerCommand(second, tmp.Path() / "t", runtime, "VELMORA_LOCK=off VELMORA_MAX_FRAMES=5", show)
        << " 2>'" << (second / "stderr.txt").string() << "'\n"
        << "echo $? > '" << (second / "status").string() << "'\n"
        << "ls -A " << r << "/velmora-" << kUid << " > '" << (second / "left.txt").string() << "' 2>&1\n";
    const vtest::CommandResult run = vtest::RunCommand("unshare -m sh '" + (tmp.Path() / "full.sh").string() + "'");
    ASSERT_TRUE(run.exited && run.status == 0) << run.status << " " << run.stderrText;
    EXPECT_EQ(vtest::ReadAll(first / "status"), "1\n") << vtest::ReadAll(first / "stderr.txt");
    EXPECT_EQ(vtest::ReadAll(first / "messages.txt"),
              Recorded("Could not create directory.",
                       vrx.parent_path().string() + "\\VRX\\show\n" + std::strerror(ENOSPC)));
    EXPECT_EQ(vtest::ReadAll(first / "left.txt"), "") << "the run left something in its private folder";
    EXPECT_EQ(vtest::ReadAll(second / "status"), "0\n") << vtest::ReadAll(second / "stderr.txt");
    EXPECT_FALSE(fs::exists(second / "messages.txt")) << vtest::ReadAll(second / "messages.txt");
    EXPECT_EQ(vtest::ReadAll(second / "left.txt"), "") << "the run left something in its private folder";
  }
}

// Two players of one package started together, with the lock off in one
// private folder, again and again: each plays its package in a folder of
// its own (neither's is deleted or written under it: either would end its
// run with a message), and nothing is left after both.
TEST(PlayerRealRun, TwoLockOffRunsOfOnePackageStartedTogetherEachPlay) {
  vtest::TempDir tmp;
  const fs::path runtime = MakeRuntimeDir(tmp);
  WritePackage(tmp.Path() / "show.vxp");
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<fs::path> outs;
    std::vector<std::unique_ptr<Background>> runs;
    for (const char* who : {"a", "b"}) {
      outs.push_back(tmp.MakeDir(std::string(who) + std::to_string(round)));
      runs.push_back(std::make_unique<Background>(
          PlayerCommand(outs.back(), tmp.Path() / "t", runtime,
                        "VELMORA_LOCK=off VELMORA_MAX_FRAMES=8 VELMORA_SCREENSHOT='" + (outs.back() / "shot.png").string() + "'",
                        "'" + (tmp.Path() / "show.vxp").string() + "' 30"),
          outs.back() / "stderr.txt"));
    }
    for (size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i]->Wait(), 0) << vtest::ReadAll(outs[i] / "stderr.txt");
      EXPECT_FALSE(fs::exists(outs[i] / "messages.txt")) << vtest::ReadAll(outs[i] / "messages.txt");
      EXPECT_TRUE(fs::exists(outs[i] / "shot.png")) << "it did not play";
    }
    EXPECT_FALSE(fs::exists(VrxIn(runtime))) << "something of a package was left";
  }
}

}  // namespace

namespace {

namespace fs = std::filesystem;
using vtest::Snapshot;

using vtest::Lines;
using vtest::MessageMatches;

// The recorded messages of one run, as the record file holds them.
std::string RecordedOf(const fs::path& out) {
  return fs::exists(out / "messages.txt") ? vtest::ReadAll(out / "messages.txt") : std::string();
}

// One real run of the player of a table below, started from "/" with the
// lock off, as two players beside each other have it.
struct RealRun {
  const char* what;
  std::string environment, arguments;
  int status;
  std::string messages;  // the record file's lines; '*' in a line: any text there
  bool plays;            // a play frame was drawn (the screenshot then shows one)
  std::string program = "velmora-player";
  std::string shell = {};  // what the shell does first
};

// Runs each row: its status, its messages in order, whether it played, and
// nothing left of a package in `vrx` after it. Each row's record goes into
// a folder of `tmp` named `prefix` and the row's number.
void RunEach(vtest::TempDir& tmp, const fs::path& runtime, const fs::path& vrx, const std::vector<RealRun>& rows,
             const std::string& prefix) {
  for (const RealRun& r : rows) {
    SCOPED_TRACE(r.what);
    const fs::path out = tmp.MakeDir(prefix + std::to_string(&r - rows.data()));
    const vtest::CommandResult run = vtest::RunCommand(
        "cd / && " + r.shell +
        PlayerCommand(out, tmp.Path() / "t", runtime,
                      "VELMORA_LOCK=off VELMORA_SCREENSHOT='" + (out / "shot.png").string() + "' VELMORA_CAMERA_LOG='" +
                          (out / "camera.txt").string() + "' " + r.environment,
                      r.arguments, r.program));
    ASSERT_TRUE(run.exited) << run.stderrText;
    EXPECT_EQ(run.status, r.status) << run.stderrText;
    const std::vector<std::string> said = Lines(RecordedOf(out)), expected = Lines(r.messages);
    EXPECT_EQ(said.size(), expected.size()) << RecordedOf(out);
    for (size_t i = 0; i < std::min(said.size(), expected.size()); ++i)
      EXPECT_TRUE(MessageMatches(said[i], expected[i])) << said[i] << "\nexpected " << expected[i];
    // One camera line a play pass; a loading picture alone is a screenshot
    // too.
    EXPECT_EQ(fs::exists(out / "camera.txt") && !vtest::ReadAll(out / "camera.txt").empty(), r.plays);
    if (r.plays) {
      EXPECT_TRUE(fs::exists(out / "shot.png"));
    }
    EXPECT_FALSE(fs::exists(vrx)) << "something of a package was left";
  }
}

// A play list "shows/<name>" of `tmp` with a header and the rows given (30
// seconds each); its path quoted for a command line.
std::string WriteList(vtest::TempDir& tmp, const std::string& name, const std::vector<std::string>& rows) {
  std::string text = "Package\tSeconds\r\n";
  for (const std::string& row : rows) text += row + "\t30\r\n";
  tmp.Write("shows/" + name, text);
  return "'" + (tmp.Path() / "shows" / name).string() + "'";
}

// U+FFFD in UTF-8, as the record holds half of a UTF-16 pair alone.
const std::string kReplacement = "\xEF\xBF\xBD";
const std::string kHalfAPair = ", half of a UTF-16 pair alone, which no name on disk can hold.";
std::string Euros(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "\xE2\x82\xAC";
  return out;
}

// How the real player ends and what it says, one run a row:
// - a play list whose every row fails a load stage ends after one round,
//   each row's messages once, in order, with that failure's status;
// - a row that failed, then a package that plays, ended by the frame
//   limit: the run ended well;
// - a package cut short, or newer than the player, given alone: its file
//   and why, or the version it needs and where the player's own comes
//   from (the store and the key), and no other box;
// - a package whose name is too long for the paths it unpacks to: said,
//   with the limit;
// - a play list kept beside its packages, naming them by their names alone,
//   started from another folder: it plays;
// - a list of a package whose names clash, then a good one: the clash is
//   named and the good one plays;
// - a list of packages whose names are one file on disk (half of a UTF-16
//   pair alone, which the disk holds as U+FFFD) or longer than a name on
//   disk may be, then a good one: each is named and the good one plays;
// - a file-size limit (ulimit -f) below a package's file: the file and
//   "File too large", status 1, nothing left; then, with room, it plays.
TEST(PlayerRealRun, EachEndOfARunIsSaidAndGivesItsStatus) {
  vtest::TempDir tmp;
  const fs::path runtime = MakeRuntimeDir(tmp);
  const fs::path vrx = VrxIn(runtime);
  const std::string noLayout =
      plat::Utf16ToUtf8(kShowProject) + "[VUI]\r\n//VUISCRIPT//\r\nnot_a_layout\r\n//ENDBLOCK//\r\n";
  for (const char* bad : {"bad1", "bad2"})
    WritePackage(tmp.Path() / "shows" / (std::string(bad) + ".vxp"), plat::Utf8ToUtf16(noLayout));
  WritePackage(tmp.Path() / "shows" / "show.vxp");
  const std::string shows = (tmp.Path() / "shows").string();
  auto list = [&](const std::string& name, const std::vector<std::string>& rows) { return WriteList(tmp, name, rows); };
  auto failedLoad = [&](const std::string& bad) {
    return "\t*/" + bad + "/vui.vui is an Invalid GUI file.\nError\tInitialization failed\n";
  };
  std::string cut;
  {
    ZPackContents c;
    c.version = u"100";
    c.project = kShowProject;
    cut = BuildPackage(c);
  }
  tmp.Write("shows/cut.vxp", cut.substr(0, cut.size() - 10));
  {
    ZPackContents newer;
    newer.version = u"141";
    newer.project = kShowProject;
    std::ofstream(tmp.Path() / "shows" / "new.vxp", std::ios::binary) << BuildPackage(newer);
  }
  const std::string longName(160, 'n');
  WritePackage(tmp.Path() / "shows" / (longName + ".vxp"));
  {
    // A texture named as its model: unpacked, it would overwrite it.
    ZPackContents clash;
    clash.version = u"100";
    clash.project = kShowProject;
    ZPackModel crate;
    crate.name = u"crate";
    crate.id = u"crate";
    crate.model = "never read: refused before";
    crate.textures.push_back({u"t", u"c:\\p\\crate.zmm", "T"});
    clash.groups.push_back({crate});
    std::ofstream(tmp.Path() / "shows" / "clash.vxp", std::ios::binary) << BuildPackage(clash);
    // A group texture named with the low half of a pair alone beside a
    // model named U+FFFD; a model so named with the high half beside one
    // named U+FFFD; a shared texture of 90 euro signs, 274 bytes in UTF-8.
    ZPackModel replacement = crate;
    replacement.name = u"\uFFFD";
    replacement.textures = {{u"t", u"c:\\p\\" + ZString(1, char16_t{0xDC00}) + u".zms", "T"}};
    ZPackModel high = replacement;
    high.name = ZString(1, char16_t{0xD800});
    high.textures.clear();
    ZPackContents halves = clash;
    halves.groups = {{replacement}};
    std::ofstream(tmp.Path() / "shows" / "halves1.vxp", std::ios::binary) << BuildPackage(halves);
    halves.groups = {{high, replacement}};
    halves.groups[0][1].textures.clear();
    std::ofstream(tmp.Path() / "shows" / "halves2.vxp", std::ios::binary) << BuildPackage(halves);
    ZPackContents euros = clash;
    euros.groups.clear();
    euros.sharedTextures.push_back({u"sky.png", u"c:\\p\\" + ZString(90, u'\u20AC') + u".png", "P"});
    std::ofstream(tmp.Path() / "shows" / "euros.vxp", std::ios::binary) << BuildPackage(euros);
    // A user texture larger than the file-size limit below (in blocks of
    // 512 bytes or of 1024, as the shell counts them).
    ZPackContents big;
    big.version = u"100";
    big.project = kShowProject;
    big.userTextures.push_back({u"big.bin", u"big.bin", std::string(300000, 'x')});
    std::ofstream(tmp.Path() / "shows" / "big.vxp", std::ios::binary) << BuildPackage(big);
  }

  const std::vector<RealRun> rows = {
      {"a play list whose every row fails a load stage", "VELMORA_MAX_FRAMES=6",
       list("bad.vxl", {shows + "/bad1.vxp", shows + "/bad2.vxp"}), 7, failedLoad("bad1") + failedLoad("bad2"),
       false},
      {"a failed row, then a package that plays, ended by the frame limit", "VELMORA_MAX_FRAMES=8",
       list("mixed.vxl", {shows + "/bad1.vxp", shows + "/show.vxp"}), 0, failedLoad("bad1"), true},
      {"a package cut short, alone", "", "'" + shows + "/cut.vxp' 30", 1,
       Recorded("VRX Player", "The VXP file cannot be played: " + shows + "/cut.vxp\nIt holds " +
                                  std::to_string(cut.size() - 10) + " bytes, but says it holds " +
                                  std::to_string(cut.size()) + ": it was cut short or added to."),
       false},
      {"a package newer than the player, alone", "", "'" + shows + "/new.vxp' 30", 1,
       Recorded("VRX Player", "This file requires VRX Screensaver Version 141.\nAborting.") +
           Said("VRX Player", "This player plays packages up to version 100: the value \"Version\" of "
                              "[SOFTWARE\\Quillmark\\VRX3D Player] in */system.ini is not there."),
       false},
      {"a name too long for the paths it unpacks to", "", "'" + shows + "/" + longName + ".vxp' 30", 1,
       "VRX Player\tThe VXP file cannot be played: " + shows + "/" + longName + ".vxp\\nUnpacked, its file " +
           vrx.parent_path().string() + "/VRX/" + longName + "/" + longName +
           ".vrx would have a path of * characters, more than the 259 a path may have: give the package a shorter "
           "name.\n",
       false},
      {"a list beside its packages, by their names alone, started elsewhere", "VELMORA_MAX_FRAMES=5",
       list("beside.vxl", {"show.vxp"}), 0, "", true},
      {"a package whose names clash, then one that plays", "VELMORA_MAX_FRAMES=8",
       list("clash.vxl", {shows + "/clash.vxp", shows + "/show.vxp"}), 0,
       Said("VRX Player", "The VXP file cannot be played: " + shows +
                              "/clash.vxp\nTwo files of its folder would have one name: its model \"0\\crate.zmm\" "
                              "and its texture \"0\\crate.zmm\"."),
       true},
      {"packages whose names are one file on disk or too long for a name, then one that plays", "VELMORA_MAX_FRAMES=8",
       list("names.vxl", {shows + "/halves1.vxp", shows + "/halves2.vxp", shows + "/euros.vxp", shows + "/show.vxp"}),
       0,
       Said("VRX Player", "The VXP file cannot be played: " + shows + "/halves1.vxp\nIt names a file \"c:\\p\\" +
                              kReplacement + ".zms\", which is no name a file may have here: it holds U+DC00" +
                              kHalfAPair) +
           Said("VRX Player", "The VXP file cannot be played: " + shows + "/halves2.vxp\nIt names a file \"" +
                                  kReplacement + "\", which is no name a file may have here: it holds U+D800" +
                                  kHalfAPair) +
           Said("VRX Player", "The VXP file cannot be played: " + shows + "/euros.vxp\nIts file \"Shared Textures\\" +
                                  Euros(90) + ".png\" would have a name of 274 bytes on disk (in UTF-8), more than the "
                                  "255 a file's name may have."),
       true},
      {"a file-size limit below a package's file", "VELMORA_MAX_FRAMES=5", "'" + shows + "/big.vxp' 30", 1,
       Said("Could not create file.", vrx.parent_path().string() + "\\VRX\\big\\User Textures\\big.bin\nFile too large"),
       false, "velmora-player", "ulimit -f 100 && "},
      {"the same package with room", "VELMORA_MAX_FRAMES=5", "'" + shows + "/big.vxp' 30", 0, "", true},
  };
  RunEach(tmp, runtime, vrx, rows, "out");
}

// What a run that did not end well left in the private folder, and a
// private folder with no room (apart from the rows above: on two busy
// cores each real run takes seconds):
// - a killed run's package and a folder whose maker is gone: a clean run
//   of another package ends with neither left;
// - a private folder too full for a package's file (where this test may
//   mount a file system of its own): the file and the system's reason,
//   nothing left, and once there is room the same package plays.
TEST(PlayerRealRun, AKilledRunsLeftoversGoAndAFullPrivateFolderIsSaid) {
  vtest::TempDir tmp;
  const fs::path runtime = MakeRuntimeDir(tmp);
  const fs::path vrx = VrxIn(runtime);
  WritePackage(tmp.Path() / "shows" / "show.vxp");
  const std::string shows = (tmp.Path() / "shows").string();
  {
    SCOPED_TRACE("what a killed run and a run stopped while making its folder left");
    WritePackage(tmp.Path() / "killed.vxp");
    {
      const fs::path out = tmp.MakeDir("killed");
      Background killed(PlayerCommand(out, tmp.Path() / "t", runtime, "VELMORA_LOCK=off",
                                      "'" + (tmp.Path() / "killed.vxp").string() + "' 600"),
                        out / "stderr.txt");
      ASSERT_TRUE(Appears(vrx / "killed" / "vui.vui")) << vtest::ReadAll(out / "stderr.txt");
      killed.Signal(SIGKILL);
      EXPECT_EQ(killed.Wait(), -1);
    }
    const fs::path staged = vrx / (".velmora-unpacking-" + std::to_string(vtest::EndedProcessId()) + "-0-0");
    ASSERT_EQ(mkdir(staged.c_str(), 0700), 0);
    std::ofstream(staged / ".velmora-unpacked") << "unpacked by velmora-player\n";
    const fs::path out = tmp.MakeDir("clean");
    const vtest::CommandResult run = vtest::RunCommand(PlayerCommand(
        out, tmp.Path() / "t", runtime, "VELMORA_LOCK=off VELMORA_MAX_FRAMES=5", "'" + shows + "/show.vxp' 30"));
    ASSERT_TRUE(run.exited) << run.stderrText;
    EXPECT_EQ(run.status, 0) << run.stderrText;
    EXPECT_EQ(RecordedOf(out), "");
    EXPECT_FALSE(fs::exists(vrx)) << "a killed run's leftovers stayed";
  }

  if (!MayMount()) {
    std::cout << "[ SKIPPED  ] no mount namespace here: the row of a private folder too full\n";
    return;
  }
  {
    SCOPED_TRACE("a private folder too full for a package's file, then room");
    ZPackContents big;
    big.version = u"100";
    big.project = kShowProject;
    big.userTextures.push_back({u"big.bin", u"big.bin", std::string(3 << 20, 'x')});
    std::ofstream(tmp.Path() / "big.vxp", std::ios::binary) << BuildPackage(big);
    const fs::path full = tmp.MakeDir("full");
    const fs::path fullVrx = VrxIn(full);
    const fs::path first = tmp.MakeDir("full-first"), second = tmp.MakeDir("full-second");
    const std::string f = "'" + full.string() + "'", play = "'" + (tmp.Path() / "big.vxp").string() + "' 30";
    std::ofstream(tmp.Path() / "full.sh")
        << "set -u\n"
        << "mount -t tmpfs -o size=4m,mode=0700 velmora-test " << f << " || exit 90\n"
        << "head -c 2500000 /dev/zero > " << f << "/filler || exit 91\n"
        << PlayerCommand(first, tmp.Path() / "t", full, "VELMORA_LOCK=off VELMORA_MAX_FRAMES=5", play) << " 2>'"
        << (first / "stderr.txt").string() << "'\n"
        << "echo $? > '" << (first / "status").string() << "'\n"
        << "ls -A " << f << "/velmora-" << kUid << " > '" << (first / "left.txt").string() << "' 2>&1\n"
        << "rm " << f << "/filler\n"
        << PlayerCommand(second, tmp.Path() / "t", full, "VELMORA_LOCK=off VELMORA_MAX_FRAMES=5", play) << " 2>'"
        << (second / "stderr.txt").string() << "'\n"
        << "echo $? > '" << (second / "status").string() << "'\n"
        << "ls -A " << f << "/velmora-" << kUid << " > '" << (second / "left.txt").string() << "' 2>&1\n";
    const vtest::CommandResult run = vtest::RunCommand("unshare -m sh '" + (tmp.Path() / "full.sh").string() + "'");
    ASSERT_TRUE(run.exited && run.status == 0) << run.status << " " << run.stderrText;
    EXPECT_EQ(vtest::ReadAll(first / "status"), "1\n") << vtest::ReadAll(first / "stderr.txt");
    EXPECT_EQ(RecordedOf(first), Recorded("Could not create file.", fullVrx.parent_path().string() +
                                                                       "\\VRX\\big\\User Textures\\big.bin\n" +
                                                                       std::strerror(ENOSPC)));
    EXPECT_EQ(vtest::ReadAll(first / "left.txt"), "") << "the run left something in its private folder";
    EXPECT_EQ(vtest::ReadAll(second / "status"), "0\n") << vtest::ReadAll(second / "stderr.txt");
    EXPECT_EQ(RecordedOf(second), "");
    EXPECT_EQ(vtest::ReadAll(second / "left.txt"), "") << "the run left something in its private folder";
  }
}

// A play list names each row it leaves out once, as it is read, and plays
// the rest, one run a row: a missing row, then a package that plays; a
// missing row, a package that is not one (named when its turn comes), a
// row that names no package, then a package that plays.
TEST(PlayerRealRun, APlayListNamesEachRowItLeavesOutOnceAndPlaysTheRest) {
  vtest::TempDir tmp;
  const fs::path runtime = MakeRuntimeDir(tmp);
  const fs::path vrx = VrxIn(runtime);
  WritePackage(tmp.Path() / "shows" / "show.vxp");
  tmp.Write("shows/notes.vxp", "Package\tSeconds\r\nshow.vxp\t30\r\n");
  const std::string shows = (tmp.Path() / "shows").string();
  auto leftOut = [&](const std::string& list, const std::string& row) {
    return Said("VRX Player", "A row of the play list " + shows + "/" + list + " is left out:\n" + row);
  };
  const std::vector<RealRun> rows = {
      {"a missing row, then a package that plays", "VELMORA_MAX_FRAMES=8",
       WriteList(tmp, "missing.vxl", {shows + "/gone.vxp", shows + "/show.vxp"}), 0,
       leftOut("missing.vxl", "Line 2: File not found: " + shows + "/gone.vxp"), true},
      {"a missing row, one that is not a package, then a package that plays", "VELMORA_MAX_FRAMES=8",
       WriteList(tmp, "mixed.vxl", {shows + "/gone.vxp", shows + "/notes.vxp", shows + "/readme.txt", shows + "/show.vxp"}),
       0,
       leftOut("mixed.vxl", "Line 2: File not found: " + shows + "/gone.vxp") +
           leftOut("mixed.vxl",
                   "Line 4: Not a package (\".vxp\") or project file (\".vrx\"): " + shows + "/readme.txt") +
           Said("VRX Player", "The VXP file cannot be played: " + shows +
                                  "/notes.vxp\nIt is not a package: it does not begin as a package does."),
       true},
  };
  RunEach(tmp, runtime, vrx, rows, "out");
}

// What the real player says of what it cannot play, each with the path it
// tried and why, one run a row; each ends with status 1 and plays nothing:
// - a text file and a zip file (as python3 writes one) named ".vxp", alone:
//   not a package;
// - a package, alone, that is not there: the path tried, also where a
//   ".vxp" inside the path cut it, with what followed;
// - a play list whose rows are all missing, or written without its header
//   line: the list and each row left out, with its line and why;
// - a folder given: said to be one;
// - a project file at a path longer than the engine keeps: said, with its
//   length;
// - no file chooser on the path: the player and the screensaver's
//   configuration say so and how to name a package instead.
TEST(PlayerRealRun, WhatCannotBePlayedIsSaidWithItsPathAndWhy) {
  vtest::TempDir tmp;
  const fs::path runtime = MakeRuntimeDir(tmp);
  const fs::path vrx = VrxIn(runtime);
  const std::string shows = (tmp.Path() / "shows").string();
  tmp.Write("shows/notes.vxp", "Package\tSeconds\r\nshow.vxp\t30\r\n");
  ASSERT_EQ(vtest::RunCommand("cd '" + shows + "' && python3 -c \"import zipfile; z = zipfile.ZipFile('zip.vxp', "
                              "'w'); z.writestr('show.vrx', 'a project'); z.close()\"")
                .status,
            0);
  WritePackage(tmp.Path() / "shows" / "show.vxp");
  WritePackage(tmp.Path() / "shows" / "my.vxp files" / "show.vxp");
  tmp.Write("shows/headless.vxl", "show.vxp\t30\r\n");
  // A project file whose path is longer than the engine keeps (259).
  const fs::path deep = tmp.Path() / "shows" / std::string(120, 'd') / std::string(120, 'e') / "show.vrx";
  tmp.Write(fs::relative(deep, tmp.Path()).string(), plat::Utf16ToUtf8(kShowProject));
  ASSERT_GT(deep.string().size(), 259u);
  const fs::path noChooser = tmp.MakeDir("no-chooser");  // a PATH without zenity
  const std::string noChooserSaid =
      "No file chooser can be shown: zenity, the file chooser, cannot be started (it is not installed, or cannot be "
      "run).\n";
  const std::string notAPackage = "\nIt is not a package: it does not begin as a package does.";

  const std::vector<RealRun> rows = {
      {"a text file named .vxp, alone", "", "'" + shows + "/notes.vxp' 30", 1,
       Said("VRX Player", "The VXP file cannot be played: " + shows + "/notes.vxp" + notAPackage), false},
      {"a zip file named .vxp, alone", "", "'" + shows + "/zip.vxp' 30", 1,
       Said("VRX Player", "The VXP file cannot be played: " + shows + "/zip.vxp" + notAPackage), false},
      {"a missing package, alone", "", "'" + shows + "/gone.vxp' 30", 1,
       Said("VRX Player", "The VXP file cannot be found or read!\nFile not found: " + shows + "/gone.vxp"), false},
      {"a package in a folder named with .vxp and a blank, alone", "", "'" + shows + "/my.vxp files/show.vxp' 30", 1,
       Said("VRX Player", "The VXP file cannot be found or read!\nFile not found: " + shows +
                              "/my.vxp\nThe path ends at the first \".vxp\" a blank follows; \"files/show.vxp "
                              "30\" after it is no play time."),
       false},
      {"a play list whose rows are all missing", "", WriteList(tmp, "gone.vxl", {shows + "/gone1.vxp", "gone2.vxp"}), 1,
       Said("Missing Files", "No vxp files found!.\nAborting.\nPlay list: " + shows + "/gone.vxl\nLine 2: File not "
                             "found: " + shows + "/gone1.vxp\nLine 3: File not found: " + shows + "/gone2.vxp"),
       false},
      {"a play list without its header line", "", "'" + shows + "/headless.vxl'", 1,
       Said("Missing Files", "No vxp files found!.\nAborting.\nPlay list: " + shows +
                                 "/headless.vxl\nLine 1: Taken for the list's header, not played: show.vxp (a play "
                                 "list begins with a header line)."),
       false},
      {"a folder given", "", "'" + shows + "'", 1,
       Said("VRX Player", "The VXL file cannot be found or read!\nIt is a folder: " + shows +
                              "\nName a package (\".vxp\"), a project file (\".vrx\") or a play list in it."),
       false},
      {"a project file at a path over the limit", "", "'" + deep.string() + "' 30", 1,
       Said("VRX Player", "The VXP file cannot be played: " + deep.string() + "\nIts path has " +
                              std::to_string(deep.string().size()) +
                              " characters, more than the 259 a path may have: move the project to a shorter path."),
       false},
      {"no file chooser on the path", "PATH='" + noChooser.string() + "'", "", 1,
       Said("VRX Player", noChooserSaid + "Name the package to play instead: velmora-player /path/to/show.vxp 60 (or "
                                          "a project file, or a play list)."),
       false},
      {"no file chooser on the path, the screensaver's configuration", "PATH='" + noChooser.string() + "'", "/c", 1,
       Said("VRX Screensaver", noChooserSaid + "Name the package or play list to play instead as the value File of "
                                               "[SOFTWARE\\Quillmark\\VRXScreenSaver] in *"),
       false, "velmora-screensaver"},
  };
  RunEach(tmp, runtime, vrx, rows, "out");
}

// A scripted run with a fixed frame time counts its play time and the
// loading picture's stay on the program's time: played twice, the same
// package plays the same passes, as many as that time gives, however long
// the passes take on the wall clock.
TEST(PlayerRealRun, AScriptedRunPlaysTheSamePassesEveryTime) {
  vtest::TempDir tmp;
  const fs::path runtime = MakeRuntimeDir(tmp);
  WritePackage(tmp.Path() / "show.vxp");
  std::vector<size_t> passes;
  for (int i = 0; i < 2; ++i) {
    const fs::path out = tmp.MakeDir("run" + std::to_string(i));
    const vtest::CommandResult run = vtest::RunCommand(
        PlayerCommand(out, tmp.Path() / "t", runtime,
                      "VELMORA_LOCK=off VELMORA_FIXED_DT=0.25 VELMORA_CAMERA_LOG='" + (out / "camera.txt").string() + "'",
                      "'" + (tmp.Path() / "show.vxp").string() + "' 5"));
    ASSERT_TRUE(run.exited) << run.stderrText;
    EXPECT_EQ(run.status, 0) << run.stderrText;
    EXPECT_EQ(RecordedOf(out), "");
    // One line a play pass.
    passes.push_back(Lines(vtest::ReadAll(out / "camera.txt")).size());
  }
  EXPECT_EQ(passes[0], passes[1]);
  // The picture's 4 s, then 0.25 s a pass: the 5 s of play are past (6
  // whole seconds) at the 8th pass after the load, of which the first ends
  // the intro, which shows no picture.
  EXPECT_EQ(passes[0], 7u);
}

// The screensaver's configuration keeps the file chosen as the user store's
// "File" value. Where the store cannot take it, past a file-size limit (a
// shell's `ulimit -f 4`, SIGXFSZ at its default) or on a full disk (a small
// file system as the store's folder, filled), the run says so once, with
// the store's path and why, and ends with status 1; the store, 120 settings
// long so that a copy cut at the limit would end mid-line, is byte for byte
// as it was, with nothing left beside it. With room the value is kept and
// every other setting with it.
TEST(PlayerRealRun, AChoiceTheStoreCannotTakeIsSaidAndTheStoreStaysAsItWas) {
  vtest::TempDir tmp;
  const fs::path chooser = tmp.Write("chooser/zenity", "#!/bin/sh\necho /data/shows/night.vxl\n");
  ASSERT_EQ(chmod(chooser.c_str(), 0755), 0);
  std::string settings;
  for (int i = 1; i <= 118; ++i)
    settings += "Setting " + std::to_string(1000 + i) + "=a value the user set long ago and kept, number " +
                std::to_string(i) + "\n";
  const std::string store = "[SOFTWARE\\Quillmark\\Velmora]\nAlioscopy Monitor Position=Primary\n\n"
                            "[SOFTWARE\\Quillmark\\VRXScreenSaver]\nFile=/data/shows/day.vxp\n\n"
                            "[SOFTWARE\\Quillmark\\Settings]\n" + settings + "\n";
  ASSERT_GT(store.size(), size_t{7000});
  std::string chosen = store;
  chosen.replace(chosen.find("day.vxp"), 7, "night.vxl");

  for (const vtest::DiskCase& c : vtest::kDiskCases) {
    SCOPED_TRACE(c.what);
    const fs::path out = tmp.MakeDir("out" + std::to_string(&c - vtest::kDiskCases));
    const fs::path folder = tmp.MakeDir("store" + std::to_string(&c - vtest::kDiskCases));
    const fs::path user = tmp.Write(fs::relative(folder / "user.ini", tmp.Path()).string(), store);
    const std::string command =
        PlayerCommand(out, tmp.Path() / "t", "",
                      "VELMORA_LOCK=off PATH='" + chooser.parent_path().string() + ":" + std::getenv("PATH") +
                          "' VELMORA_HKCU='" + user.string() + "'",
                      "/c", "velmora-screensaver");
    // The limit of `ulimit -f 4`, below the store.
    std::optional<vtest::DiskRun> result = vtest::RunOnDisk(c.disk, folder, command, 4 * 1024);
    if (!result) {
      std::cout << "[ SKIPPED  ] no mount namespace here: the row of a full disk\n";
      continue;
    }
    const vtest::CommandResult& run = result->run;
    std::map<std::string, std::string>& left = result->left;  // the store's folder after the run
    ASSERT_TRUE(run.exited) << "signal " << run.signal << "\n" << run.stderrText;
    const std::string after = left["user.ini"];
    std::vector<std::string> names;
    for (const auto& [name, bytes] : left) names.push_back(name);
    const std::vector<std::string> said = Lines(RecordedOf(out));
    if (!c.reason) {
      EXPECT_EQ(run.status, 0) << run.stderrText;
      EXPECT_TRUE(said.empty()) << said.front();
      EXPECT_EQ(after, chosen);
      EXPECT_EQ(names, std::vector<std::string>{"user.ini"});
      continue;
    }
    EXPECT_EQ(run.status, 1) << run.stderrText;
    EXPECT_TRUE(after == store) << after.size() << " bytes, not the store's " << store.size();
    EXPECT_EQ(names, c.disk == vtest::Disk::kFull ? (std::vector<std::string>{"filler", "user.ini"})
                                                  : std::vector<std::string>{"user.ini"});
    ASSERT_EQ(said.size(), 1u);
    const std::string expected = Said("VRX Screensaver", "The file chosen cannot be kept: the settings store cannot "
                                                         "be written: " + user.string() + ": " + c.reason +
                                                         " (a file there before is as it was)\nNot kept: "
                                                         "/data/shows/night.vxl");
    EXPECT_TRUE(MessageMatches(said[0], expected.substr(0, expected.size() - 1))) << said[0];
    // Said once: on stderr too, as every message is.
    EXPECT_NE(run.stderrText.find("The file chosen cannot be kept"), std::string::npos) << run.stderrText;
  }
}

// The lines of a store's bytes, each with its line end: split after each
// LF unit (of UTF-16LE after its mark where `utf16`).
std::vector<std::string> StoreLines(const std::string& bytes, bool utf16) {
  std::vector<std::string> lines;
  const size_t unit = utf16 ? 2 : 1;
  size_t start = 0;
  for (size_t at = utf16 ? 2 : 0; at + unit <= bytes.size(); at += unit)
    if (bytes[at] == '\n' && (!utf16 || bytes[at + 1] == 0)) {
      lines.push_back(bytes.substr(start, at + unit - start));
      start = at + unit;
    }
  if (start < bytes.size()) lines.push_back(bytes.substr(start));
  return lines;
}

// UTF-8 text (every letter below U+0100) as Latin-1, as an editor that
// saves Latin-1 writes it.
std::string Latin1(const std::string& utf8) {
  std::string out;
  for (const char16_t unit : plat::Utf8ToUtf16(utf8)) out += static_cast<char>(unit);
  return out;
}

// Settings stores as people and programs leave them: lines the programs
// wrote in UTF-8 (a project folder's path, a chosen file), lines a person
// typed in an editor that saves Latin-1 (a comment, a value), with comments,
// blank lines, CR LF and LF line ends and text before the first section.
// `velmora` finds its project in the folder "josé" the store names as the
// system store; the screensaver's configuration keeps the file chosen in it
// as the user store: every line but the chosen value's is byte for byte as
// before, and the values read back as they were written.
TEST(PlayerRealRun, AStoreKeepsEveryLineButTheChosenValue) {
  vtest::TempDir tmp;
  const std::string chosen = "/data/shows/nuit-\xC3\xA9t\xC3\xA9.vxl";
  const fs::path chooser = tmp.Write("chooser/zenity", "#!/bin/sh\necho '" + chosen + "'\n");
  ASSERT_EQ(chmod(chooser.c_str(), 0755), 0);
  const fs::path root = tmp.Path() / "jos\xC3\xA9" / "demo";
  tmp.MakeDir(fs::relative(root / "Level" / "Models", tmp.Path()).string());
  tmp.MakeDir(fs::relative(root / "Level" / "Scripts", tmp.Path()).string());
  // The store's lines, UTF-8 here; the File line is the one the choice changes.
  const std::vector<std::string> lines = {
      "; r\xC3\xA9glages de Jos\xC3\xA9\r\n",
      "written by hand, before any section\r\n",
      "\r\n",
      "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Duskmere.exe]\r\n",
      "Path=" + root.string() + "\r\n",
      "\n",
      "[SOFTWARE\\Quillmark\\VRXScreenSaver]\r\n",
      "# the show of the day\r\n",
      "File=/data/shows/jour-\xC3\xA9t\xC3\xA9.vxp\r\n",
      "Screen=\xC3\x89" "cran 2\n",
  };
  const size_t kFile = 8;
  const std::set<size_t> all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  struct Row {
    const char* what;
    std::set<size_t> latin1;  // the lines saved as Latin-1
    const char* codec;        // with a mark: the whole store in it
  } rows[] = {
      {"UTF-8 only", {}, nullptr},
      {"Latin-1 only", all, nullptr},
      {"UTF-8 values and one Latin-1 comment", {0}, nullptr},
      {"UTF-8 values and one Latin-1 value", {9}, nullptr},
      {"Latin-1 values and one UTF-8 line, the path", {0, 1, 2, 3, 5, 6, 7, 8, 9}, nullptr},
      {"UTF-8 with a mark", {}, "UTF-8"},
      {"UTF-16LE with a mark", {}, "UTF-16LE"},
  };
  const std::string velmora = (fs::path(VELMORA_BINARY_DIR) / "velmora").string();
  const auto bytesOf = [&](const Row& r, const std::vector<std::string>& text) {
    std::string whole, bytes;
    for (size_t i = 0; i < text.size(); ++i) {
      whole += text[i];
      bytes += r.latin1.count(i) ? Latin1(text[i]) : text[i];
    }
    return r.codec ? vtest::EncodeWithIconv(whole, r.codec, true) : bytes;
  };
  std::vector<std::string> chosenLines = lines;
  chosenLines[kFile] = "File=" + chosen + "\r\n";
  struct Runs {
    vtest::CommandResult reader, writer;
  };
  std::vector<std::future<Runs>> running;
  std::vector<fs::path> stores;
  for (const Row& r : rows) {
    const std::string n = std::to_string(&r - rows);
    const fs::path store = tmp.Write("stores/" + n + ".ini", bytesOf(r, lines));
    stores.push_back(store);
    const fs::path read = tmp.MakeDir("read" + n), write = tmp.MakeDir("write" + n);
    const std::string reader = "env VELMORA_HKLM='" + store.string() + "' VELMORA_HKCU='" + (read / "user.ini").string() +
                               "' VELMORA_MESSAGES='" + (read / "messages.txt").string() +
                               "' VELMORA_LOCK=off VELMORA_MAX_FRAMES=1 '" + velmora + "'";
    const std::string writer = PlayerCommand(write, tmp.Path() / "t", "",
                                             "VELMORA_LOCK=off PATH='" + chooser.parent_path().string() + ":" +
                                                 std::getenv("PATH") + "' VELMORA_HKCU='" + store.string() + "'",
                                             "/c", "velmora-screensaver");
    // The rows are independent; in each the store is read, then written.
    running.push_back(std::async(std::launch::async, [reader, writer] {
      Runs runs;
      runs.reader = vtest::RunCommand(reader);
      runs.writer = vtest::RunCommand(writer);
      return runs;
    }));
  }
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const size_t n = static_cast<size_t>(&r - rows);
    const Runs runs = running[n].get();
    const fs::path read = tmp.Path() / ("read" + std::to_string(n)), write = tmp.Path() / ("write" + std::to_string(n));
    ASSERT_TRUE(runs.reader.exited) << runs.reader.stderrText;
    // The project is found: the run goes on to the intro script, which
    // this project has none of.
    EXPECT_EQ(runs.reader.status, 5) << runs.reader.stderrText;
    EXPECT_EQ(RecordedOf(read), "Script Error\tMissing Intro Script!\\nAborting.\n");
    ASSERT_TRUE(runs.writer.exited) << runs.writer.stderrText;
    EXPECT_EQ(runs.writer.status, 0) << runs.writer.stderrText;
    EXPECT_EQ(RecordedOf(write), "");
    const bool utf16 = r.codec && std::string(r.codec) == "UTF-16LE";
    const std::vector<std::string> after = StoreLines(vtest::ReadAll(stores[n]), utf16);
    std::vector<std::string> expected = StoreLines(bytesOf(r, lines), utf16);
    EXPECT_EQ(after.size(), expected.size());
    // The chosen value's line in the store's encoding (UTF-8 without a mark).
    Row written = r;
    written.latin1.erase(kFile);
    expected[kFile] = StoreLines(bytesOf(written, chosenLines), utf16)[kFile];
    for (size_t i = 0; i < std::min(after.size(), expected.size()); ++i)
      EXPECT_EQ(after[i], expected[i]) << "line " << i + 1;
    setenv("VELMORA_HKCU", stores[n].c_str(), 1);
    for (const auto& [key, name, value] :
         {std::tuple{u"SOFTWARE\\Quillmark\\VRXScreenSaver", u"File", chosen},
          std::tuple{u"SOFTWARE\\Quillmark\\VRXScreenSaver", u"Screen", std::string("\xC3\x89" "cran 2")},
          std::tuple{u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Duskmere.exe", u"Path",
                     root.string()}}) {
      ZString s;
      EXPECT_EQ(plat::RegReadString(plat::Hive::CurrentUser, key, name, s), plat::RegStatus::Ok);
      EXPECT_EQ(plat::Utf16ToUtf8(s), value);
    }
    unsetenv("VELMORA_HKCU");
  }
}

// A user's store written by the screensaver's configuration run as root
// (VELMORA_HKCU naming it, as `su` keeping HOME does) stays the user's: its
// owner, group and mode are as they were and the choice is kept, also where
// the file system makes no unnamed files (the new file then has a name
// from the start).
TEST(PlayerRealRun, AStoreOfAnotherUserKeepsItsOwnerGroupAndMode) {
  if (getuid() != 0) GTEST_SKIP() << "only root can write a store of another user, and these tests do not run as root";
  vtest::TempDir tmp;
  const fs::path chooser = tmp.Write("chooser/zenity", "#!/bin/sh\necho /data/shows/night.vxl\n");
  ASSERT_EQ(chmod(chooser.c_str(), 0755), 0);
  const std::string store = "; mine\n[SOFTWARE\\Quillmark\\VRXScreenSaver]\nFile=/data/shows/day.vxp\n";
  std::vector<std::future<vtest::CommandResult>> running;
  for (const bool unnamed : {true, false}) {
    const std::string n = unnamed ? "0" : "1";
    const fs::path user = tmp.Write("home" + n + "/user.ini", store);
    ASSERT_EQ(chown(user.c_str(), 12345, 12345), 0);
    ASSERT_EQ(chmod(user.c_str(), 0600), 0);
    vtest::ProgramRun how;
    how.unnamedFilesRefused = !unnamed;
    const std::string command = PlayerCommand(tmp.MakeDir("out" + n), tmp.Path() / "t", "",
                                              "VELMORA_LOCK=off PATH='" + chooser.parent_path().string() + ":" +
                                                  std::getenv("PATH") + "' VELMORA_HKCU='" + user.string() + "'",
                                              "/c", "velmora-screensaver");
    running.push_back(std::async(std::launch::async, [command, how] {
      return vtest::RunProgram({"/bin/sh", "-c", command}, how);
    }));
  }
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed files made" : "no unnamed files");
    const std::string n = unnamed ? "0" : "1";
    const vtest::CommandResult run = running[unnamed ? 0 : 1].get();
    ASSERT_TRUE(run.exited) << run.stderrText;
    EXPECT_EQ(run.status, 0) << run.stderrText;
    EXPECT_EQ(RecordedOf(tmp.Path() / ("out" + n)), "");
    const fs::path user = tmp.Path() / ("home" + n) / "user.ini";
    EXPECT_EQ(vtest::OwnerGroupMode(user), "12345:12345 600");
    EXPECT_EQ(vtest::ReadAll(user), "; mine\n[SOFTWARE\\Quillmark\\VRXScreenSaver]\nFile=/data/shows/night.vxl\n");
    std::vector<std::string> beside;
    for (const auto& e : fs::directory_iterator(user.parent_path())) beside.push_back(e.path().filename());
    EXPECT_EQ(beside, std::vector<std::string>{"user.ini"});
  }
}

// Whose a store is once the screensaver's configuration has written it.
// Run as a user (nobody, with the group 12346 among its groups): the user's
// own store, their own with root's group (as `sudo chown me store` leaves
// it), one an earlier run as root left root's in their folder, and one
// shared by a group they are in (writable by the group, in its
// set-group-id folder) each keep the choice and every other line; the
// store becomes the user's, keeps its group where the user is in it (else
// the user's own takes it) and its mode. A
// run as root over another user's store keeps its owner, group and mode. A
// store one byte under 16 MiB, the most a store is read to, which the
// choice would take past it, is refused, said, and left byte for byte.
TEST(PlayerRealRun, AUsersRunWritesTheStoresItCouldWriteBefore) {
  if (getuid() != 0) GTEST_SKIP() << "only root can make stores of other users, and these tests do not run as root";
  const std::optional<vtest::Account> user = vtest::UserWhoMayBeKeptOut();
  if (!user) GTEST_SKIP() << "no account other than root to run as";
  const std::string program = (fs::path(VELMORA_BINARY_DIR) / "velmora-screensaver").string();
  const char* programPath = program.c_str();
  if (vtest::RunAs(*user, [programPath] { return ::access(programPath, X_OK) == 0 ? 0 : 1; }) != 0)
    GTEST_SKIP() << "the user cannot run " << program << " where it was built";
  vtest::TempDir tmp;
  ASSERT_EQ(chmod(tmp.Path().c_str(), 0755), 0);
  const fs::path chooser = tmp.Write("chooser/zenity", "#!/bin/sh\necho /data/shows/night.vxl\n");
  ASSERT_EQ(chmod(chooser.c_str(), 0755), 0);
  const std::string store = "; mine\n[SOFTWARE\\Quillmark\\Velmora]\nAlioscopy Monitor Position=Primary\n\n"
                            "[SOFTWARE\\Quillmark\\VRXScreenSaver]\nFile=/data/shows/day.vxp\nScreen=2\n";
  std::string chosen = store;
  chosen.replace(chosen.find("day.vxp"), 7, "night.vxl");
  // A comment fills the store to one byte under the bound; the choice adds two.
  constexpr size_t kBound = size_t{16} << 20;
  const std::string big = store + "; " + std::string(kBound - 1 - 3 - store.size(), 'x') + "\n";
  const unsigned kShared = 12346, kOther = 12345;
  const std::string u = std::to_string(user->uid), g = std::to_string(user->gid);
  struct Row {
    const char* what;
    bool asRoot;
    unsigned folderOwner, folderGroup;
    mode_t folderMode;
    unsigned owner, group;
    mode_t mode;
    bool big;
    std::string after;  // owner, group and mode after the run
  } rows[] = {
      {"their own store", false, user->uid, user->gid, 0755, user->uid, user->gid, 0640, false, u + ":" + g + " 640"},
      {"their own with root's group", false, user->uid, user->gid, 0755, user->uid, 0, 0640, false,
       u + ":" + g + " 640"},
      {"one left root's in their folder", false, user->uid, user->gid, 0755, 0, 0, 0644, false, u + ":" + g + " 644"},
      {"one shared by a group they are in", false, 0, kShared, 02775, kOther, kShared, 0660, false,
       u + ":12346 660"},
      {"another user's, run as root", true, kOther, kOther, 0700, kOther, kOther, 0600, false, "12345:12345 600"},
      {"their own, near 16 MiB", false, user->uid, user->gid, 0755, user->uid, user->gid, 0600, true,
       u + ":" + g + " 600"},
  };
  std::vector<std::string> commands;
  for (const Row& r : rows) {
    const std::string n = std::to_string(&r - rows);
    const fs::path folder = tmp.MakeDir("home" + n), out = tmp.MakeDir("out" + n);
    const fs::path file = tmp.Write("home" + n + "/user.ini", r.big ? big : store);
    ASSERT_EQ(chown(folder.c_str(), r.folderOwner, r.folderGroup), 0);
    ASSERT_EQ(chmod(folder.c_str(), r.folderMode), 0);
    ASSERT_EQ(chown(file.c_str(), r.owner, r.group), 0);
    ASSERT_EQ(chmod(file.c_str(), r.mode), 0);
    if (!r.asRoot) {
      ASSERT_EQ(chown(out.c_str(), user->uid, user->gid), 0);
    }
    commands.push_back(PlayerCommand(out, tmp.Path() / "t", "",
                                     "VELMORA_LOCK=off PATH='" + chooser.parent_path().string() + ":" +
                                         std::getenv("PATH") + "' VELMORA_HKCU='" + file.string() + "'",
                                     "/c 2>'" + (out / "stderr.txt").string() + "'", "velmora-screensaver"));
  }
  std::vector<std::function<vtest::CommandResult()>> jobs;
  for (const Row& r : rows) {
    const char* command = commands[static_cast<size_t>(&r - rows)].c_str();
    const vtest::Account as = r.asRoot ? vtest::Account{0, 0} : *user;
    jobs.push_back([command, as] {
      vtest::CommandResult run;
      run.status = vtest::RunAs(
          as,
          [command] {
            ::execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
            return 127;
          },
          {kShared});
      run.exited = run.status >= 0;
      return run;
    });
  }
  const std::vector<vtest::CommandResult> runs = vtest::RunSideBySide(jobs, 3);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string n = std::to_string(&r - rows);
    const fs::path file = tmp.Path() / ("home" + n) / "user.ini", out = tmp.Path() / ("out" + n);
    const vtest::CommandResult& run = runs[static_cast<size_t>(&r - rows)];
    const std::string said = RecordedOf(out), errors = vtest::ReadAll(out / "stderr.txt");
    ASSERT_TRUE(run.exited) << errors;
    if (r.big) {
      EXPECT_EQ(run.status, 1) << errors;
      EXPECT_TRUE(vtest::ReadAll(file) == big) << "the store is no longer as it was";
      const std::vector<std::string> lines = Lines(said);
      ASSERT_EQ(lines.size(), 1u) << said;
      const std::string expected =
          Said("VRX Screensaver", "The file chosen cannot be kept: the settings store cannot be written: " +
                                      file.string() +
                                      ": written, it would be larger than 16 MiB, the most a store is read to (a "
                                      "file there before is as it was)\nNot kept: /data/shows/night.vxl");
      EXPECT_TRUE(MessageMatches(lines[0], expected.substr(0, expected.size() - 1))) << lines[0];
    } else {
      EXPECT_EQ(run.status, 0) << errors;
      EXPECT_EQ(said, "");
      EXPECT_EQ(vtest::ReadAll(file), chosen);
    }
    EXPECT_EQ(vtest::OwnerGroupMode(file), r.after);
    std::vector<std::string> beside;
    for (const auto& e : fs::directory_iterator(file.parent_path())) beside.push_back(e.path().filename());
    EXPECT_EQ(beside, std::vector<std::string>{"user.ini"});
  }
}

}  // namespace
