// The files a run writes as it goes and at its end: a log written a line at
// a time, and the making way for an output written once the run ends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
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

// What makes way for an output written as a run ends: a regular file goes;
// a link stays and the file it leads to is emptied; a folder, a pipe, a
// link that leads nowhere and nothing at all are left as they are.
TEST(RemoveEarlierOutput, LeavesNoEarlierFileAndTouchesNothingElse) {
  vtest::TempDir tmp;
  const fs::path file = tmp.Write("shot.png", "an earlier picture");
  const fs::path target = tmp.Write("kept/target.png", "an earlier picture");
  fs::create_symlink(target, tmp.Path() / "link.png");
  const fs::path folder = tmp.MakeDir("folder.png");
  tmp.Write("folder.png/inside", "x");
  const fs::path fifo = tmp.Path() / "pipe.png";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink(tmp.Path() / "nowhere", tmp.Path() / "dangling.png");
  for (const fs::path& path :
       {file, tmp.Path() / "link.png", folder, fifo, tmp.Path() / "dangling.png", tmp.Path() / "none.png"}) {
    std::string failure;
    EXPECT_TRUE(plat::RemoveEarlierOutput(path.string(), failure)) << path << ": " << failure;
  }
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(fs::is_symlink(tmp.Path() / "link.png"));
  EXPECT_EQ(vtest::ReadAll(target), "");
  EXPECT_EQ(vtest::ReadAll(folder / "inside"), "x");
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_symlink(tmp.Path() / "dangling.png"));
  EXPECT_FALSE(fs::exists(tmp.Path() / "nowhere"));
  EXPECT_FALSE(fs::exists(tmp.Path() / "none.png"));
}

}  // namespace
