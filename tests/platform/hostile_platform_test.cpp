// The platform layer against hostile surroundings: script text with terminal
// controls, hive and input files that are pipes, a missing HOME, a shared
// temporary folder where someone else got there first, a runtime folder that
// is not private, links planted below the private folder. Suites named Hostile*
// run under a 10 s CTest limit, so a blocked open fails the run.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "platform/input_script.h"
#include "platform/message_box.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "platform/private_folder.h"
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
    // Nor is it replaced by a write, which says why.
    std::string why;
    EXPECT_FALSE(RegWriteString(Hive::CurrentUser, u"SOFTWARE\\X", u"Path", u"v", &why));
    EXPECT_EQ(why, pipe.string() +
                       ": it cannot be read (it is not a regular file), and a store that cannot be read is never "
                       "replaced");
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

// A tool's description named as a stream is read to its end, whatever
// comes; an endless one (/dev/zero) stops one byte past the bound and gives
// nothing, and a descriptor is read as it stands: one open only for writing
// says so, with the system's reason. Regular files and folders are no
// streams (the file loader reads them).
TEST(HostileStreams, AStreamIsReadToItsEndButNeverPastTheBound) {
  vtest::TempDir tmp;
  const fs::path fifo = tmp.Path() / "description";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  FileId id;
  EXPECT_TRUE(IsStreamInput(fifo.string(), id));
  EXPECT_TRUE(IsStreamInput("/dev/null", id));
  EXPECT_FALSE(IsStreamInput(tmp.Write("file.txt", "str a\n").string(), id));
  EXPECT_FALSE(IsStreamInput(tmp.Path().string(), id));
  EXPECT_FALSE(IsStreamInput((tmp.Path() / "missing").string(), id));

  const pid_t writer = fork();
  if (writer == 0) {
    // The FIFO's writer: more than one read's worth, then its end.
    FILE* f = std::fopen(fifo.c_str(), "wb");
    for (int i = 0; f && i < 10000; ++i) std::fputs("str abcdefghijklmnopqrstuvwxyz\n", f);
    _exit(f && std::fclose(f) == 0 ? 0 : 1);
  }
  std::string read;
  int error = 0;
  EXPECT_EQ(ReadStreamInput(fifo.string(), 1 << 20, read, error), StreamRead::kRead);
  int status = 0;
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  EXPECT_EQ(read.size(), 310000u);
  EXPECT_EQ(read.substr(0, 31), "str abcdefghijklmnopqrstuvwxyz\n");

  read = "earlier";
  EXPECT_EQ(ReadStreamInput("/dev/zero", 100000, read, error), StreamRead::kTooLong);
  EXPECT_TRUE(read.empty());
  EXPECT_EQ(ReadStreamInput("/dev/null", 100000, read, error), StreamRead::kRead);
  EXPECT_TRUE(read.empty());

  // Bounds that are no power of two (and one that is): a stream of just
  // that many bytes is read whole into a buffer no larger than the bound,
  // never grown past it; one byte more is too long.
  for (const size_t bound : {size_t{65537}, size_t{100000}, size_t{131072}, size_t{300000}}) {
    SCOPED_TRACE(bound);
    const std::string bytes(bound, 'a');
    EXPECT_EQ(ReadStreamInput(tmp.Write("exact.txt", bytes).string(), bound, read, error), StreamRead::kRead);
    EXPECT_TRUE(read == bytes);
    EXPECT_LE(read.capacity(), bound);
    EXPECT_EQ(ReadStreamInput(tmp.Write("over.txt", bytes + "a").string(), bound, read, error), StreamRead::kTooLong);
    EXPECT_TRUE(read.empty());
    EXPECT_EQ(ReadStreamInput("/dev/zero", bound, read, error), StreamRead::kTooLong);
  }

  const int writeOnly = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writeOnly, 0);
  EXPECT_EQ(ReadStreamInput("/dev/fd/" + std::to_string(writeOnly), 100000, read, error), StreamRead::kFailed);
  EXPECT_EQ(error, EBADF);
  ::close(writeOnly);
  EXPECT_EQ(ReadStreamInput((tmp.Path() / "missing").string(), 100000, read, error), StreamRead::kFailed);
  EXPECT_EQ(error, ENOENT);
}

// A run's log that is a pipe no one reads is refused at once (the run
// goes on without it), not waited on until a reader comes; one that is
// read is written through.
TEST(HostileFolders, ALogThatIsAPipeNoOneReadsIsNotWaitedOn) {
  vtest::TempDir tmp;
  const fs::path pipe = tmp.Path() / "camera.txt";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  LineLog log;
  std::string failure;
  EXPECT_FALSE(log.Open(pipe.string(), failure));
  EXPECT_EQ(failure, "it is a pipe that no process reads");
  const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(log.Open(pipe.string(), failure)) << failure;
  EXPECT_TRUE(log.Write("14 0 0 0\n", failure)) << failure;
  char got[16] = {};
  EXPECT_EQ(read(reader, got, sizeof got), 9);
  close(reader);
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

// The lock file is made through the descriptor of the folder that was
// checked, as everything else below it: swapped for a link after the check,
// the path leads elsewhere, but the lock still lands in the checked folder.
// A pipe, a folder or a link in the lock file's place is refused at once.
TEST(HostileFolders, TheInstanceLockIsMadeThroughTheCheckedFolder) {
  vtest::TempDir tmp;
  EnvOverride lockOff("VELMORA_LOCK", std::nullopt);
  EnvOverride runtime("XDG_RUNTIME_DIR", std::nullopt);
  EnvOverride tmpdir("TMPDIR", tmp.Path().string());
  const fs::path privateDir = tmp.Path() / ("velmora-" + std::to_string(getuid()));
  const fs::path moved = tmp.Path() / "checked";
  const fs::path elsewhere = tmp.Path() / "elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  const PrivateDir folder = PrivateDir::OpenUserFolder();
  ASSERT_TRUE(folder.Valid());
  fs::rename(privateDir, moved);
  fs::create_directory_symlink(elsewhere, privateDir);
  {
    InstanceLock lock, second;
    EXPECT_TRUE(lock.Acquire(folder, "velmora.lock")) << lock.Error();
    EXPECT_TRUE(fs::is_regular_file(moved / "velmora.lock"));
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_FALSE(second.Acquire(folder, "velmora.lock"));
    EXPECT_EQ(second.Error(), "");
  }
  ASSERT_EQ(mkfifo((moved / "pipe").c_str(), 0600), 0);
  fs::create_directory(moved / "folder");
  fs::create_symlink(elsewhere / "victim", moved / "link");
  const struct {
    const char* name;
    const char* error;
  } refused[] = {{"pipe", "not a regular file"}, {"folder", "Is a directory"}, {"link", "Too many levels"},
                 {"../elsewhere/x", "refused"}};
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    InstanceLock lock;
    EXPECT_FALSE(lock.Acquire(folder, r.name));
    EXPECT_NE(lock.Error().find(r.error), std::string::npos) << lock.Error();
  }
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

// The fallback folder velmora-<uid> lies in $TMPDIR only when that names an
// absolute folder without "." or ".." (the rule $XDG_RUNTIME_DIR is held
// to); otherwise in "/tmp", never in the folder the program was started
// from.
TEST(HostileFolders, ARelativeOrDottedTemporaryFolderIsNotTaken) {
  vtest::TempDir tmp;
  EnvOverride runtime("XDG_RUNTIME_DIR", std::nullopt);
  const std::string uid = std::to_string(getuid());
  const std::string t = tmp.Path().string();
  const struct {
    std::optional<std::string> tmpdir;
    std::string folder;
  } cases[] = {
      {std::nullopt, "/tmp"}, {"", "/tmp"},         {t, t},                {t + "//", t},
      {".", "/tmp"},          {"./", "/tmp"},       {"t", "/tmp"},         {"t/sub", "/tmp"},
      {t + "/.", "/tmp"},     {t + "/./", "/tmp"},  {t + "/x/..", "/tmp"}, {"/./" + t.substr(1), "/tmp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tmpdir.value_or("(unset)"));
    EnvOverride tmpdir("TMPDIR", c.tmpdir);
    EXPECT_EQ(TempFolder(), c.folder);
    EXPECT_EQ(PrivateUserFolderPath(), c.folder + "/velmora-" + uid);
  }
  // Started in a folder of its own with TMPDIR=".": the lock's folder is
  // made in "/tmp", and nothing in the start folder.
  const fs::path start = tmp.MakeDir("start");
  const fs::path was = fs::current_path();
  fs::current_path(start);
  {
    EnvOverride tmpdir("TMPDIR", ".");
    EXPECT_EQ(InstanceLock::DefaultLockFile(), "/tmp/velmora-" + uid + "/velmora-" + uid + ".lock");
  }
  fs::current_path(was);
  EXPECT_TRUE(fs::is_empty(start));
}

// The user's private folder is velmora-<uid> of $XDG_RUNTIME_DIR only when
// that passes the checks the fallback folder gets; otherwise the fallback is
// used (made and checked) and nothing is made in the runtime folder or
// where it leads.
TEST(HostileFolders, TheRuntimeFolderIsTakenOnlyWhenItIsPrivate) {
  vtest::TempDir tmp;
  EnvOverride tmpdir("TMPDIR", tmp.Path().string());
  const fs::path fallback = tmp.Path() / ("velmora-" + std::to_string(getuid()));
  const fs::path runtime = tmp.Path() / "run";
  const fs::path target = tmp.Path() / "target";
  enum Kind { kPrivate, kLink, kForeign, kOpen, kFile, kMissing, kRelative, kTrailingSlash, kDot, kLinkDot, kDotDot,
              kDotInside };
  const struct {
    const char* what;
    Kind kind;
    bool taken;
  } cases[] = {
      {"a private folder", kPrivate, true},
      {"the same with a trailing slash", kTrailingSlash, true},
      {"a link to a private folder", kLink, false},
      {"another user's", kForeign, false},
      {"open to others", kOpen, false},
      {"a file", kFile, false},
      {"missing", kMissing, false},
      {"a relative path", kRelative, false},
      // "." and ".." are resolved after the checks see the last name: a
      // link followed by "/." would be the folder it leads to.
      {"a link followed by /.", kLinkDot, false},
      {"a private folder followed by /.", kDot, false},
      {"a private folder named through ..", kDotDot, false},
      {"a . inside the path", kDotInside, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.kind == kForeign && getuid() != 0) continue;  // only root can give a folder away
    for (const auto& e : fs::directory_iterator(tmp.Path())) fs::remove_all(e.path());
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    std::string value = runtime.string();
    switch (c.kind) {
      case kLink:
      case kLinkDot:
        fs::create_directory_symlink(target, runtime);
        if (c.kind == kLinkDot) value += "/.";
        break;
      case kFile:
        tmp.Write("run", "not a folder");
        break;
      case kMissing:
        break;
      default:
        ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
        if (c.kind == kOpen) {
          ASSERT_EQ(chmod(runtime.c_str(), 0755), 0);
        }
        if (c.kind == kForeign) {
          ASSERT_EQ(chown(runtime.c_str(), getuid() + 4242, static_cast<gid_t>(-1)), 0);
        }
        if (c.kind == kTrailingSlash) value += "//";
        if (c.kind == kDot) value += "/./";
        if (c.kind == kDotDot) value += "/../run";
        if (c.kind == kDotInside) value = (tmp.Path() / "." / "run").string();
        if (c.kind == kRelative) value = fs::relative(runtime, fs::current_path()).string();
    }
    EnvOverride xdg("XDG_RUNTIME_DIR", value);
    const std::string expected = c.taken ? (runtime / ("velmora-" + std::to_string(getuid()))).string() : fallback.string();
    EXPECT_EQ(PrivateUserFolderPath(), expected);
    EXPECT_EQ(PrivateUserFolder(), expected);
    EXPECT_EQ(fs::path(InstanceLock::DefaultLockFile()).parent_path(), fs::path(expected));
    const PrivateDir dir = PrivateDir::OpenUserFolder();
    ASSERT_TRUE(dir.Valid());
    EXPECT_EQ(dir.Path(), expected);
    FILE* f = dir.CreateFile("VRX/probe", true);
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(fs::exists(fs::path(expected) / "VRX" / "probe"));
    EXPECT_EQ(fs::is_empty(target), true);
    if (!c.taken && fs::is_directory(fs::symlink_status(runtime))) {
      EXPECT_TRUE(fs::is_empty(runtime));
    }
  }
}

// Below the private folder everything is reached name by name from its
// descriptor: no link is followed on the way to a folder or file, at a file
// to be written, or inside a folder being deleted; a pipe in a file's place
// is not waited on; names that would leave the folder are refused.
TEST(HostileFolders, BelowThePrivateFolderNoLinkIsFollowed) {
  vtest::TempDir tmp;
  EnvOverride tmpdir("TMPDIR", tmp.Path().string());
  EnvOverride xdg("XDG_RUNTIME_DIR", std::nullopt);
  tmp.Write("outside/keep.txt", "mine");
  auto outside = [&] {
    std::string out;
    for (const auto& e : fs::recursive_directory_iterator(tmp.Path() / "outside"))
      out += e.path().string() + (e.is_regular_file() ? "=" + vtest::ReadAll(e.path()) : "") + "\n";
    return out;
  };
  const std::string before = outside();
  // Every descriptor opened on the way is closed again.
  auto openDescriptors = [] {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
  };
  const auto descriptors = openDescriptors();
  {
    const PrivateDir root = PrivateDir::OpenUserFolder();
    ASSERT_TRUE(root.Valid());
    const fs::path at = root.Path();
    EXPECT_EQ(at, tmp.Path() / ("velmora-" + std::to_string(getuid())));
    fs::create_directory_symlink(tmp.Path() / "outside", at / "link");
    fs::create_symlink(tmp.Path() / "outside" / "keep.txt", at / "file link");
    ASSERT_EQ(mkfifo((at / "pipe").c_str(), 0600), 0);

    // Making and writing.
    EXPECT_FALSE(root.Folder("link", true).Valid());
    EXPECT_FALSE(root.Folder("link/sub", true).Valid());
    EXPECT_EQ(root.CreateFile("link/new.txt", true), nullptr);
    EXPECT_EQ(root.CreateFile("file link"), nullptr);
    EXPECT_EQ(root.CreateFile("pipe"), nullptr);
    for (const char* refused : {"", ".", "..", "a/../b", "a//b", "/abs", "a/"}) {
      SCOPED_TRACE(refused);
      if (*refused) {
        EXPECT_FALSE(root.Folder(refused, true).Valid());
      }
      EXPECT_EQ(root.CreateFile(refused, true), nullptr);
      EXPECT_FALSE(root.Delete(refused));
    }
    EXPECT_FALSE(fs::exists(tmp.Path() / "b"));
    EXPECT_EQ(outside(), before);

    // Deleting: a link on the way refuses, links inside go as links.
    EXPECT_FALSE(root.Delete("link/keep.txt"));
    const PrivateDir tree = root.Folder("tree/sub/deeper", true);
    ASSERT_TRUE(tree.Valid());
    EXPECT_EQ(tree.Path(), (at / "tree/sub/deeper").string());
    FILE* f = root.CreateFile("tree/sub/file.txt");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    fs::create_directory_symlink(tmp.Path() / "outside", at / "tree" / "sub" / "deeper" / "up");
    fs::create_symlink(tmp.Path() / "outside" / "keep.txt", at / "tree" / "file link");
    fs::create_symlink(tmp.Path() / "gone", at / "tree" / "dangling");
    ASSERT_EQ(mkfifo((at / "tree" / "pipe").c_str(), 0600), 0);
    EXPECT_TRUE(root.Delete("tree"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(at / "tree")));
    EXPECT_TRUE(root.Delete("link"));
    EXPECT_TRUE(fs::exists(tmp.Path() / "outside"));
    EXPECT_TRUE(root.Delete("missing/x"));
    EXPECT_EQ(outside(), before);

    // Which folders would hold what is written at a place below.
    FileId id;
    ASSERT_TRUE(GetFileId(Utf8ToUtf16(tmp.Path().string()), id));
    EXPECT_TRUE(root.PlaceLiesIn("a/b", id));
    ASSERT_TRUE(root.Folder("a", true).Valid());
    ASSERT_TRUE(GetFileId(Utf8ToUtf16((at / "a").string()), id));
    EXPECT_TRUE(root.PlaceLiesIn("a/b", id));
    EXPECT_FALSE(root.PlaceLiesIn("c/b", id));
    ASSERT_TRUE(GetFileId(Utf8ToUtf16((tmp.Path() / "outside").string()), id));
    EXPECT_FALSE(root.PlaceLiesIn("a/b", id));
    // By the folder's path: one that cannot be looked up might be anywhere.
    EXPECT_FALSE(root.PlaceLiesIn("a/b", Utf8ToUtf16((tmp.Path() / "outside").string())));
    EXPECT_TRUE(root.PlaceLiesIn("a/b", Utf8ToUtf16(tmp.Path().string())));
    EXPECT_TRUE(root.PlaceLiesIn("a/b", Utf8ToUtf16((tmp.Path() / "gone").string())));
    EXPECT_TRUE(root.PlaceLiesIn("a/b", u""));
    // A link along the way down, where nothing could be written anyway.
    EXPECT_TRUE(root.PlaceLiesIn("file link/b", id));

    // Which folders lie inside a folder below, by their real parents.
    ASSERT_TRUE(root.Folder("a/deep/er", true).Valid());
    fs::create_directory_symlink(at / "a" / "deep", tmp.Path() / "to deep");
    EXPECT_TRUE(root.Holds("a", Utf8ToUtf16((at / "a").string())));
    EXPECT_TRUE(root.Holds("a", Utf8ToUtf16((at / "a" / "deep" / "er").string())));
    EXPECT_TRUE(root.Holds("a", Utf8ToUtf16((tmp.Path() / "to deep").string())));
    EXPECT_FALSE(root.Holds("a", Utf8ToUtf16(at.string())));
    EXPECT_FALSE(root.Holds("a", Utf8ToUtf16((tmp.Path() / "outside").string())));
    EXPECT_FALSE(root.Holds("a", Utf8ToUtf16((at / "a" / "gone").string())));
    EXPECT_FALSE(root.Holds("missing", Utf8ToUtf16((at / "a").string())));
    fs::remove(tmp.Path() / "to deep");
  }
  EXPECT_EQ(openDescriptors(), descriptors);
}

// Runs `check` in a child process with a mount namespace of its own (as
// root, or with the rights to make one); 77 when there is none to be had.
int RunWithOwnMounts(const std::function<int()>& check) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(77);
    ::_exit(check());
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A delete below the private folder never crosses into another file system:
// a folder mounted inside (another file system, or a bind mount of a folder
// of the same one) is neither entered nor removed, nor are the folders that
// hold it; everything else goes. Unmounted, the rest goes too.
TEST(HostileFolders, ADeleteNeverCrossesIntoAnotherFileSystem) {
  vtest::TempDir tmp;
  EnvOverride tmpdir("TMPDIR", tmp.Path().string());
  EnvOverride xdg("XDG_RUNTIME_DIR", std::nullopt);
  const fs::path outside = tmp.Path() / "outside";
  tmp.Write("outside/keep.txt", "mine");
  tmp.Write("outside/deep/more.txt", "more");
  const auto before = vtest::Snapshot(outside);
  const PrivateDir root = PrivateDir::OpenUserFolder();
  ASSERT_TRUE(root.Valid());
  const fs::path tree = fs::path(root.Path()) / "tree";
  for (const char* folder : {"bind", "sub/tmpfs", "plain"}) fs::create_directories(tree / folder);
  std::ofstream(tree / "file.txt") << "the program's";
  std::ofstream(tree / "plain" / "file.txt") << "the program's";
  const int result = RunWithOwnMounts([&] {
    if (::mount(outside.c_str(), (tree / "bind").c_str(), nullptr, MS_BIND, nullptr) != 0) return 10;
    if (::mount("none", (tree / "sub" / "tmpfs").c_str(), "tmpfs", 0, nullptr) != 0) return 11;
    std::ofstream(tree / "sub" / "tmpfs" / "disk.txt") << "on another file system";
    if (root.Delete("tree")) return 12;  // something was left, and said so
    if (root.Delete("tree/bind") || root.Delete("tree/sub/tmpfs")) return 13;
    if (vtest::ReadAll(tree / "sub" / "tmpfs" / "disk.txt") != "on another file system") return 14;
    if (fs::exists(tree / "file.txt") || fs::exists(tree / "plain")) return 15;
    if (::umount((tree / "bind").c_str()) != 0 || ::umount((tree / "sub" / "tmpfs").c_str()) != 0) return 17;
    if (!root.Delete("tree") || fs::exists(fs::symlink_status(tree))) return 18;
    return 0;
  });
  if (result == 77) GTEST_SKIP() << "no mount namespace to be had here";
  EXPECT_EQ(result, 0) << "10, 11: not mounted; 12, 13: a delete crossed a mount and said it was gone; 14: the "
                          "other file system's file gone; 15: the rest left; 17: not unmounted; 18: not deleted after";
  EXPECT_EQ(vtest::Snapshot(outside), before);
}

// The check that a folder (a project played where it lies) does not hold
// the private folder looks up the folders above without listing them: a
// folder on the way that the user may pass through but not list (0711, as
// home folders often are) does not stop it short and let writes through.
// Only a walk that went all the way up says no.
TEST(HostileFolders, AFolderThatCannotBeListedDoesNotHideTheOneAboveIt) {
  const std::optional<vtest::Account> user = vtest::UserWhoMayBeKeptOut();
  if (!user) GTEST_SKIP() << "no account that may be kept from listing a folder (root without \"nobody\")";
  vtest::TempDir tmp;
  ASSERT_EQ(chmod(tmp.Path().c_str(), 0755), 0);
  // project / closed (not listable) / velmora-<uid>: the project folder
  // holds the private folder two levels up.
  const fs::path project = tmp.MakeDir("project");
  const fs::path closed = tmp.MakeDir("project/closed");
  const fs::path priv = closed / ("velmora-" + std::to_string(user->uid));
  const fs::path other = tmp.MakeDir("other");
  ASSERT_EQ(mkdir(priv.c_str(), 0700), 0);
  ASSERT_EQ(chown(priv.c_str(), user->uid, user->gid), 0);
  for (const fs::path& f : {project, other}) ASSERT_EQ(chmod(f.c_str(), 0755), 0);
  vtest::CloseToListing(closed);
  FileId projectId, otherId;
  ASSERT_TRUE(GetFileId(Utf8ToUtf16(project.string()), projectId));
  ASSERT_TRUE(GetFileId(Utf8ToUtf16(other.string()), otherId));
  const int result = vtest::RunAs(*user, [&] {
    if (access(tmp.Path().c_str(), X_OK) != 0) return 20;
    setenv("TMPDIR", closed.c_str(), 1);
    unsetenv("XDG_RUNTIME_DIR");
    // Truly not listable by this user.
    if (opendir(closed.c_str()) != nullptr) return 10;
    const PrivateDir root = PrivateDir::OpenUserFolder(nullptr, false);
    if (!root.Valid() || root.Path() != priv.string()) return 11;
    if (!root.PlaceLiesIn("VRX Projects/p", projectId)) return 12;
    if (!root.PlaceLiesIn("VRX Projects/p", Utf8ToUtf16(project.string()))) return 13;
    if (root.PlaceLiesIn("VRX Projects/p", otherId)) return 14;
    return 0;
  });
  vtest::OpenToListing(closed);
  if (result == 20) GTEST_SKIP() << "the temporary folder is closed to that user";
  EXPECT_EQ(result, 0) << "10: listable; 11: no private folder; 12, 13: the project folder not seen above; "
                          "14: an unrelated folder seen";
}
