// The files a run writes as it goes and at its end: a log written a line at
// a time, and the making way for an output written once the run ends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/output_file.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// A regular file, or one a link leads to, is made anew as the log opens:
// nothing of an earlier run's stays, and the link keeps leading there. A
// folder, a missing folder and a link that leads nowhere are refused.
TEST(LineLog, OpensAnewAndWritesWholeLines) {
  vtest::TempDir tmp;
  const fs::path file = tmp.Write("log.txt", "an earlier run's log, longer than this one's\n");
  const fs::path linked = tmp.Write("target.txt", "an earlier run's log\n");
  fs::create_symlink(linked, tmp.Path() / "link.txt");
  for (const fs::path& path : {file, tmp.Path() / "link.txt", tmp.Path() / "new.txt"}) {
    SCOPED_TRACE(path);
    plat::LineLog log;
    std::string failure;
    ASSERT_TRUE(log.Open(path.string(), failure)) << failure;
    EXPECT_EQ(vtest::ReadAll(path), "");
    EXPECT_TRUE(log.Write("14 1 2 3\n", failure)) << failure;
    EXPECT_TRUE(log.Write("15 1 2 3\n", failure)) << failure;
    // Each line is on the disk as it is written.
    EXPECT_EQ(vtest::ReadAll(path), "14 1 2 3\n15 1 2 3\n");
  }
  EXPECT_TRUE(fs::is_symlink(tmp.Path() / "link.txt"));
  EXPECT_EQ(vtest::ReadAll(linked), "14 1 2 3\n15 1 2 3\n");

  fs::create_symlink(tmp.Path() / "nowhere" / "x", tmp.Path() / "dangling.txt");
  const struct {
    fs::path path;
    const char* why;
  } refused[] = {{tmp.Path(), "Is a directory"},
                 {tmp.Path() / "no folder" / "log.txt", "No such file or directory"},
                 {tmp.Path() / "dangling.txt", "it is a link that leads nowhere"}};
  for (const auto& c : refused) {
    plat::LineLog log;
    std::string failure;
    EXPECT_FALSE(log.Open(c.path.string(), failure)) << c.path;
    EXPECT_EQ(failure, c.why);
    EXPECT_FALSE(log.IsOpen());
  }
  EXPECT_FALSE(fs::exists(tmp.Path() / "nowhere"));
}

// A log whose file has other names too (a hard link of the user's own
// file, named directly or through a link) is never emptied, which would
// empty those names: a new file takes its name in its folder, with its
// permission bits, and the other name keeps its text byte for byte; a link
// there keeps leading where it did. Where the user cannot make a file in
// that folder, the log is not opened, says so, and both names stay as they
// were.
TEST(LineLog, AFileWithOtherNamesKeepsThemWhole) {
  vtest::TempDir tmp;
  const std::string notes = "the user's own notes, not a log\n";
  struct Case {
    const char* what;
    const char* path;    // what the log is opened as
    const char* target;  // the name the log replaces
  } cases[] = {
      {"the second name itself", "log.txt", "log.txt"},
      {"a link to the second name", "link.txt", "linked/log.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path other = tmp.Write(std::string(c.what) + "/notes.txt", notes);
    const fs::path folder = other.parent_path();
    fs::create_directories((folder / c.target).parent_path());
    fs::create_hard_link(other, folder / c.target);
    ASSERT_EQ(chmod(other.c_str(), 0640), 0);
    if (std::string(c.path) != c.target) fs::create_symlink(folder / c.target, folder / c.path);
    plat::LineLog log;
    std::string failure;
    ASSERT_TRUE(log.Open((folder / c.path).string(), failure)) << failure;
    EXPECT_EQ(vtest::ReadAll(folder / c.path), "");
    EXPECT_TRUE(log.Write("14 1 2 3\n", failure)) << failure;
    log.Close();
    EXPECT_EQ(vtest::ReadAll(other), notes);
    EXPECT_EQ(vtest::ReadAll(folder / c.target), "14 1 2 3\n");
    EXPECT_EQ(fs::hard_link_count(other), 1u);
    EXPECT_EQ(fs::is_symlink(folder / c.path), std::string(c.path) != c.target);
    EXPECT_EQ(fs::status(folder / c.target).permissions(), fs::perms(0640));
    // Nothing else was left in the folder.
    size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(folder)) files += !e.is_symlink() && e.is_regular_file();
    EXPECT_EQ(files, 2u);
  }

  const std::optional<vtest::Account> user = vtest::UserWhoMayBeKeptOut();
  if (!user) GTEST_SKIP() << "no account that may be kept from making files in a folder (root without \"nobody\")";
  // The user's own file, with two names in a folder where it may make no
  // file, and a link to it from one where it may.
  ASSERT_EQ(chmod(tmp.Path().c_str(), 0755), 0);
  const fs::path shut = tmp.MakeDir("shut");
  const fs::path mine = tmp.MakeDir("mine");
  const fs::path other = tmp.Write("shut/notes.txt", notes);
  fs::create_hard_link(other, shut / "log.txt");
  fs::create_symlink(shut / "log.txt", mine / "link.txt");
  for (const fs::path& f : {other, mine}) ASSERT_EQ(chown(f.c_str(), user->uid, user->gid), 0);
  ASSERT_EQ(chmod(shut.c_str(), 0555), 0);
  const int result = vtest::RunAs(*user, [&] {
    if (access(other.c_str(), W_OK) != 0) return 20;
    if (access(shut.c_str(), W_OK) == 0) return 21;
    for (const fs::path& path : {shut / "log.txt", mine / "link.txt"}) {
      plat::LineLog log;
      std::string failure;
      if (log.Open(path.string(), failure)) return 10;
      if (failure != "it is a file with other names too, which keep its bytes, and no new file can be made in its "
                     "place: Permission denied")
        return 11;
    }
    return 0;
  });
  ASSERT_EQ(chmod(shut.c_str(), 0755), 0);
  if (result == 20 || result == 21) GTEST_SKIP() << "the folders are not as this test needs them for that user";
  EXPECT_EQ(result, 0) << "10: opened; 11: another reason";
  EXPECT_EQ(vtest::ReadAll(other), notes);
  EXPECT_EQ(fs::hard_link_count(other), 2u);
  EXPECT_TRUE(fs::is_symlink(mine / "link.txt"));
}

// A write that fails ends the log with its reason and never the process: a
// regular file past a file-size limit (SIGXFSZ ignored, as the programs
// have it) is cut back to its last whole line; a full device and a pipe
// whose reader has gone (no SIGPIPE) are written through and left as they
// are. Nothing is written after.
TEST(LineLog, AFailedWriteEndsTheLogAtItsLastWholeLine) {
  vtest::TempDir tmp;
  const std::string line = "1234 -150.25 0.125 80.5\n";  // 24 bytes
  {
    // The limit cuts the fifth line.
    struct Limit {
      rlimit before{};
      void (*signalBefore)(int) = nullptr;
      Limit() {
        getrlimit(RLIMIT_FSIZE, &before);
        signalBefore = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small = {100, before.rlim_max};
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
      }
      ~Limit() {
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, signalBefore);
      }
    } limit;
    plat::LineLog log;
    std::string failure;
    ASSERT_TRUE(log.Open((tmp.Path() / "log.txt").string(), failure)) << failure;
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(log.Write(line, failure)) << failure;
    EXPECT_FALSE(log.Write(line, failure));
    EXPECT_EQ(failure, "File too large");
    EXPECT_FALSE(log.IsOpen());
    EXPECT_FALSE(log.Write(line, failure));
  }
  EXPECT_EQ(vtest::ReadAll(tmp.Path() / "log.txt"), line + line + line + line);

  {
    plat::LineLog log;
    std::string failure;
    ASSERT_TRUE(log.Open("/dev/full", failure)) << failure;
    EXPECT_FALSE(log.Write(line, failure));
    EXPECT_EQ(failure, "No space left on device");
    EXPECT_FALSE(log.IsOpen());
  }

  // A pipe's write end as a descriptor path: written through that
  // descriptor, which stays open after the log; then its reader goes.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  {
    plat::LineLog log;
    std::string failure;
    ASSERT_TRUE(log.Open("/proc/self/fd/" + std::to_string(ends[1]), failure)) << failure;
    ASSERT_TRUE(log.Write(line, failure)) << failure;
    char got[64] = {};
    ASSERT_EQ(read(ends[0], got, sizeof got), static_cast<ssize_t>(line.size()));
    EXPECT_EQ(std::string(got), line);
    close(ends[0]);
    EXPECT_FALSE(log.Write(line, failure));
    EXPECT_EQ(failure, "Broken pipe");
  }
  EXPECT_NE(fcntl(ends[1], F_GETFD), -1);  // still open
  close(ends[1]);
}

// What makes way for an output written as a run ends: a regular file goes
// (another name of it keeps it); a link stays and the file it leads to is
// emptied, or, where that file has other names too, a new empty file takes
// its name, and the other names keep the bytes; a folder, a pipe, a link
// that leads nowhere and nothing at all are left as they are. Each says
// what became of the earlier file.
TEST(RemoveEarlierOutput, LeavesNoEarlierFileAndTouchesNothingElse) {
  vtest::TempDir tmp;
  const std::string picture = "an earlier picture";
  const fs::path file = tmp.Write("shot.png", picture);
  const fs::path named = tmp.Write("named.png", picture);
  fs::create_hard_link(named, tmp.Path() / "album.png");
  const fs::path target = tmp.Write("kept/target.png", picture);
  fs::create_symlink(target, tmp.Path() / "link.png");
  const fs::path shared = tmp.Write("kept/shared.png", picture);
  fs::create_hard_link(shared, tmp.Path() / "kept" / "album.png");
  fs::create_symlink(shared, tmp.Path() / "shared link.png");
  const fs::path folder = tmp.MakeDir("folder.png");
  tmp.Write("folder.png/inside", "x");
  const fs::path fifo = tmp.Path() / "pipe.png";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink(tmp.Path() / "nowhere", tmp.Path() / "dangling.png");
  using plat::EarlierOutput;
  const struct {
    fs::path path;
    EarlierOutput done;
  } cases[] = {
      {file, EarlierOutput::kRemoved},
      {tmp.Path() / "album.png", EarlierOutput::kRemoved},
      {tmp.Path() / "link.png", EarlierOutput::kEmptied},
      {tmp.Path() / "shared link.png", EarlierOutput::kEmptied},
      {folder, EarlierOutput::kLeft},
      {fifo, EarlierOutput::kLeft},
      {tmp.Path() / "dangling.png", EarlierOutput::kLeft},
      {tmp.Path() / "none.png", EarlierOutput::kLeft},
  };
  for (const auto& c : cases) {
    std::string failure;
    EarlierOutput done = EarlierOutput::kRemoved;
    EXPECT_TRUE(plat::RemoveEarlierOutput(c.path.string(), failure, &done)) << c.path << ": " << failure;
    EXPECT_EQ(done, c.done) << c.path;
  }
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(fs::exists(tmp.Path() / "album.png"));
  EXPECT_EQ(vtest::ReadAll(named), picture);
  EXPECT_TRUE(fs::is_symlink(tmp.Path() / "link.png"));
  EXPECT_EQ(vtest::ReadAll(target), "");
  EXPECT_TRUE(fs::is_symlink(tmp.Path() / "shared link.png"));
  EXPECT_EQ(vtest::ReadAll(shared), "");
  EXPECT_EQ(vtest::ReadAll(tmp.Path() / "kept" / "album.png"), picture);
  EXPECT_EQ(fs::hard_link_count(shared), 1u);
  EXPECT_EQ(vtest::ReadAll(folder / "inside"), "x");
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_symlink(tmp.Path() / "dangling.png"));
  EXPECT_FALSE(fs::exists(tmp.Path() / "nowhere"));
  EXPECT_FALSE(fs::exists(tmp.Path() / "none.png"));
  // Nothing was left beside them.
  size_t kept = 0;
  for (const auto& e : fs::directory_iterator(tmp.Path() / "kept")) kept += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(kept, 3u);
}

}  // namespace
