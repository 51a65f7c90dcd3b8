// The platform layer against hostile surroundings: script text with terminal
// controls, hive and input files that are pipes, a missing HOME, a shared
// temporary folder where someone else got there first. Suites named Hostile*
// run under a 10 s CTest limit, so a blocked open fails the run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/input_script.h"
#include "platform/message_box.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "support/test_support.h"

using namespace plat;
namespace fs = std::filesystem;

namespace {

// Sets or clears an environment variable for one scope.
class EnvOverride {
 public:
  EnvOverride(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
  }
  ~EnvOverride() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// What the process writes to stderr while `body` runs.
template <typename F>
std::string CaptureStderr(const fs::path& file, F body) {
  std::fflush(stderr);
  const int saved = dup(2);
  FILE* f = std::fopen(file.c_str(), "wb");
  dup2(fileno(f), 2);
  body();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::fclose(f);
  return vtest::ReadAll(file);
}

}  // namespace

TEST(HostileMessages, ControlCharactersAreWrittenVisiblyOnStderrAndInTheRecord) {
  struct Case {
    const char* what;
    std::u16string text;
    std::string record;  // after the caption and its TAB
    std::string stderrText;
  } cases[] = {
      {"escape and bell", u"Script value \"a\x1b[2Jb\a\" is not", "Script value \"a\\x1b[2Jb\\x07\" is not",
       "Script value \"a\\x1b[2Jb\\x07\" is not"},
      {"carriage return as \\r", u"one\rtwo", "one\\rtwo", "one\\rtwo"},
      {"line feed and tab stay themselves on stderr", u"a\nb\tc\\", "a\\nb\\tc\\\\", "a\nb\tc\\"},
      {"delete and the C1 range", u"x\x7f\x9b" u"y\u00e9", "x\\x7f\\x9by\xc3\xa9", "x\\x7f\\x9by\xc3\xa9"},
      {"nul", std::u16string(u"a\0b", 3), "a\\x00b", "a\\x00b"},
  };
  vtest::TempDir tmp;
  const fs::path record = tmp.Path() / "messages.txt";
  EnvOverride messages("VELMORA_MESSAGES", record.string());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(record);
    const std::string err = CaptureStderr(tmp.Path() / "stderr.txt", [&] { ShowMessageBox(u"Script\x1b", c.text); });
    EXPECT_EQ(err, "[Script\\x1b] " + c.stderrText + "\n");
    EXPECT_EQ(vtest::ReadAll(record), "Script\\x1b\t" + c.record + "\n");
  }
}

TEST(HostileMessages, AHugeMessageIsCutWithAnEllipsis) {
  const std::u16string word(1000000, u'w');
  const std::u16string text = u"Script value \"" + word + u"\" is not a valid script command.";
  std::u16string seen;
  SetMessageHook([&](ZStringView, ZStringView t, MsgButtons, MsgResult&) {
    seen = std::u16string(t);
    return true;
  });
  vtest::TempDir tmp;
  const std::string err = CaptureStderr(tmp.Path() / "stderr.txt", [&] { ShowMessageBox(u"Script Error", text); });
  SetMessageHook(nullptr);
  ASSERT_EQ(seen.size(), kMaxMessageUnits);
  EXPECT_EQ(seen.substr(0, 14), u"Script value \"");
  EXPECT_EQ(seen.substr(seen.size() - 3), u"...");
  EXPECT_LT(err.size(), 2 * kMaxMessageUnits);
  // Short texts pass unchanged, and a pair of surrogates is never split.
  EXPECT_EQ(CapMessageText(u"short"), u"short");
  std::u16string pairs;
  while (pairs.size() < kMaxMessageUnits + 10) pairs += u"\U0001F600";
  const std::u16string cut = CapMessageText(pairs.substr(1));  // odd start: a pair ends at the cut
  EXPECT_LE(cut.size(), kMaxMessageUnits);
  const char16_t last = cut[cut.size() - 4];
  EXPECT_FALSE(last >= 0xD800 && last < 0xDC00);
}

TEST(HostileFolders, HivesAndInputScriptsThatArePipesAreNotWaitedOn) {
  vtest::TempDir tmp;
  const fs::path pipe = tmp.Path() / "system.ini";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  {
    EnvOverride hklm("VELMORA_HKLM", pipe.string());
    EnvOverride hkcu("VELMORA_HKCU", pipe.string());
    ZString s;
    EXPECT_EQ(RegReadString(Hive::LocalMachine, u"SOFTWARE\\X", u"Path", s), RegStatus::MissingKey);
    EXPECT_FALSE(RegKeyExists(Hive::CurrentUser, u"SOFTWARE\\X"));
    // Nor is it replaced by a write.
    EXPECT_FALSE(RegWriteString(Hive::CurrentUser, u"SOFTWARE\\X", u"Path", u"v"));
    EXPECT_FALSE(RegEnsureKey(Hive::CurrentUser, u"SOFTWARE\\X"));
    struct stat st {};
    ASSERT_EQ(lstat(pipe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
  }
  std::string error;
  EXPECT_FALSE(LoadInputScript(pipe.string(), &error));
  EXPECT_EQ(error, "cannot read " + pipe.string());
  EXPECT_FALSE(LoadInputScript("/dev/zero", &error));
}

TEST(HostileFolders, WithoutHomeTheUserHiveIsNeverInTheStartFolder) {
  EnvOverride hkcu("VELMORA_HKCU", std::nullopt);
  EnvOverride config("XDG_CONFIG_HOME", std::nullopt);
  EnvOverride home("HOME", std::nullopt);
  const std::string file = RegistryFile(Hive::CurrentUser);
  // Running as an account with a home in the password database: that home.
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(file[0], '/');
  EXPECT_TRUE(file.ends_with("/.config/velmora/user.ini")) << file;
  {
    EnvOverride relative("HOME", ".");
    const std::string other = RegistryFile(Hive::CurrentUser);
    EXPECT_TRUE(other.empty() || other[0] == '/') << other;
  }
  EnvOverride set("XDG_CONFIG_HOME", "/cfg");
  EXPECT_EQ(RegistryFile(Hive::CurrentUser), "/cfg/velmora/user.ini");
}

TEST(HostileFolders, TheInstanceLockLivesInAPrivateFolderAndFollowsNoLink) {
  vtest::TempDir tmp;
  EnvOverride lockOff("VELMORA_LOCK", std::nullopt);
  EnvOverride runtime("XDG_RUNTIME_DIR", std::nullopt);
  EnvOverride tmpdir("TMPDIR", tmp.Path().string());
  const fs::path privateDir = tmp.Path() / ("velmora-" + std::to_string(getuid()));

  // Without a runtime folder: a folder of our own, 0700, in the temp folder.
  const std::string lockFile = InstanceLock::DefaultLockFile();
  EXPECT_EQ(fs::path(lockFile).parent_path(), privateDir);
  struct stat st {};
  ASSERT_EQ(lstat(privateDir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  {
    InstanceLock first, second;
    EXPECT_TRUE(first.Acquire());
    EXPECT_FALSE(second.Acquire());
    EXPECT_EQ(second.Error(), "");  // held by another copy: no other reason
  }

  // A link planted where the lock goes is not followed, and says so.
  fs::remove(lockFile);
  fs::create_symlink(tmp.Path() / "victim", lockFile);
  InstanceLock linked;
  EXPECT_FALSE(linked.Acquire());
  EXPECT_NE(linked.Error().find(lockFile), std::string::npos);
  EXPECT_FALSE(fs::exists(tmp.Path() / "victim"));
  fs::remove(lockFile);

  // The folder made first by someone else, or left open to others, is not used.
  struct FolderCase {
    const char* what;
    unsigned mode;
    uid_t owner;
  } folders[] = {
      {"writable by others", 0777, getuid()},
      {"another user's", 0700, getuid() + 4242},
  };
  for (const FolderCase& c : folders) {
    SCOPED_TRACE(c.what);
    if (c.owner != getuid() && getuid() != 0) continue;  // only root can give a folder away
    fs::remove_all(privateDir);
    ASSERT_EQ(mkdir(privateDir.c_str(), 0700), 0);
    ASSERT_EQ(chmod(privateDir.c_str(), c.mode), 0);
    ASSERT_EQ(chown(privateDir.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
    EXPECT_EQ(InstanceLock::DefaultLockFile(), "");
    InstanceLock lock;
    EXPECT_FALSE(lock.Acquire());
    EXPECT_NE(lock.Error().find("not a private folder"), std::string::npos) << lock.Error();
  }
}
