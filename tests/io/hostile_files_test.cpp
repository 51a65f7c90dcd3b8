// Project folders made to break the loader: special files that would block an
// open, files far larger than memory, allocation failure, webs of folder
// links. The suites are named Hostile*: CTest gives them a 30 s limit, so a
// read that waits on a pipe or a search that explodes fails instead of
// stalling the run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <new>
#include <set>
#include <string>

#include "foundation/io/file_loader.h"
#include "message_log.h"
#include "support/test_support.h"

using vtest::W;
namespace fs = std::filesystem;

namespace {

ZString PathOf(const fs::path& p) { return W(p.string()); }

// Every whole-file read and open the loader offers, on one path: all must
// fail at once, with the given message where the call shows messages.
void ExpectEveryReadRefuses(const ZString& path, const std::u16string& message, bool chunkedOpenRefused) {
  vtest::RecordingFunnel log;
  ZFileLoader loader(&log);
  ZChar* text = nullptr;
  EXPECT_EQ(loader.ReadTextFile(path, &text, true), 1);
  EXPECT_EQ(text, nullptr);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.LastCaption(), u"File Error");
  EXPECT_EQ(log.LastText(), message);
  uint8_t* bytes = nullptr;
  EXPECT_EQ(loader.ReadBinaryFile(path, &bytes, true), 1);
  EXPECT_EQ(bytes, nullptr);
  EXPECT_EQ(log.LastText(), message);
  EXPECT_EQ(loader.DetectEncoding(path, false), 0);
  if (chunkedOpenRefused) {
    EXPECT_EQ(loader.Open(path), 1);
    EXPECT_FALSE(loader.IsOpen());
  }
}

}  // namespace

TEST(HostileFiles, PipesDevicesAndFoldersAreOpeningErrorsWithoutWaiting) {
  vtest::TempDir tmp;
  const fs::path pipe = tmp.Path() / "intro.txt";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // A device reached through a link in the project, and a folder.
  fs::create_symlink("/dev/null", tmp.Path() / "device.map");
  tmp.MakeDir("folder.zmm");
  for (const char* name : {"intro.txt", "device.map", "folder.zmm"}) {
    SCOPED_TRACE(name);
    const ZString path = PathOf(tmp.Path() / name);
    ExpectEveryReadRefuses(path, u"Error opening file: " + path, true);
    int32_t size = 7;
    EXPECT_EQ(QueryFileSize(path, size), 1);
    EXPECT_EQ(size, 7);
  }
}

TEST(HostileFiles, FilesAboveTheLimitAreRefusedBeforeAnyAllocation) {
  vtest::TempDir tmp;
  struct Case {
    const char* name;
    int64_t size;
  } cases[] = {
      {"sparse 64 GiB", int64_t{64} << 30},
      {"one byte over the limit", kMaxLoaderFileBytes + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = tmp.Write("huge.map", "\xFF\xFEZ\0M\0A\0P\0");
    ASSERT_EQ(truncate(file.c_str(), c.size), 0);
    const ZString path = PathOf(file);
    // Chunked reading (the package player) never holds the whole file.
    ExpectEveryReadRefuses(path, u"File is too large: " + path, false);
    // Shown even when the caller asked for no messages: it is not the quiet
    // probe for a missing file.
    vtest::RecordingFunnel log;
    ZFileLoader loader(&log);
    EXPECT_EQ(loader.ReadTextFile(path, nullptr, false), 1);
    EXPECT_EQ(log.LastText(), u"File is too large: " + path);
  }
  // The limit itself is still read.
  const fs::path file = tmp.Write("edge.bin", "x");
  ASSERT_EQ(truncate(file.c_str(), 4096), 0);
  ZFileLoader loader(nullptr);
  EXPECT_EQ(loader.ReadBinaryFile(PathOf(file), nullptr, false), 0);
  EXPECT_EQ(loader.Size(), 4096);
}

namespace {

// Fails the allocation numbered gFailAt (1 = the first of a read).
int gAllocations = 0;
int gFailAt = 0;
void FailingProbe(size_t) {
  if (++gAllocations == gFailAt) throw std::bad_alloc();
}

struct ProbeGuard {
  explicit ProbeGuard(int failAt) {
    gAllocations = 0;
    gFailAt = failAt;
    ZFileLoader::SetAllocationProbe(&FailingProbe);
  }
  ~ProbeGuard() { ZFileLoader::SetAllocationProbe(nullptr); }
};

}  // namespace

TEST(HostileFiles, AllocationFailureIsAFileErrorThatKeepsThePreviousBuffers) {
  vtest::TempDir tmp;
  struct Case {
    const char* what;
    std::string bytes;
    bool binary;
    int failAt;  // which allocation of the read fails
  } cases[] = {
      {"ansi, text", "terrain", false, 1},
      {"utf-8, decoded where it is read", "\xEF\xBB\xBF" "abc", false, 1},
      {"utf-16, text", std::string("\xFF\xFE" "a\0b\0", 6), false, 1},
      {"utf-16be, text", std::string("\xFE\xFF" "\0a\0b", 6), false, 1},
      {"binary", "ZMAP", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ZString kept = PathOf(tmp.Write("kept.txt", "kept"));
    const ZString path = PathOf(tmp.Write("file.bin", c.bytes));
    vtest::RecordingFunnel log;
    ZFileLoader loader(&log);
    ASSERT_EQ(loader.ReadTextFile(kept, nullptr, false), 0);
    uint8_t* keptBytes = nullptr;
    ASSERT_EQ(loader.ReadBinaryFile(kept, &keptBytes, false), 0);
    {
      ProbeGuard guard(c.failAt);
      if (c.binary) {
        uint8_t* bytes = nullptr;
        EXPECT_EQ(loader.ReadBinaryFile(path, &bytes, false), 1);
        EXPECT_EQ(bytes, nullptr);
      } else {
        ZChar* text = nullptr;
        EXPECT_EQ(loader.ReadTextFile(path, &text, false), 1);
        EXPECT_EQ(text, nullptr);
      }
      EXPECT_GE(gAllocations, c.failAt);
    }
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.LastCaption(), u"File Error");
    EXPECT_EQ(log.LastText(), u"Not enough memory to read file: " + path);
    EXPECT_EQ(std::u16string(loader.Text()), u"kept");
    EXPECT_EQ(loader.Bytes(), keptBytes);
    EXPECT_EQ(loader.Size(), 4);
  }
}

TEST(HostileFiles, AWebOfFolderLinksIsSearchedOncePerFolder) {
  // Level k holds one file and two links to level k + 1: every folder below
  // the top is reached by 2^k paths. Searched once per path, 20 levels are a
  // million folders; remembered for the whole call they are 21.
  constexpr int kLevels = 20;
  vtest::TempDir tmp;
  for (int k = 0; k <= kLevels; ++k) tmp.Write("web/L" + std::to_string(k) + "/f" + std::to_string(k) + ".zmm", "x");
  for (int k = 0; k < kLevels; ++k) {
    const fs::path level = tmp.Path() / "web" / ("L" + std::to_string(k));
    const fs::path next = tmp.Path() / "web" / ("L" + std::to_string(k + 1));
    fs::create_directory_symlink(next, level / "a");
    fs::create_directory_symlink(next, level / "b");
  }
  const ZString root = PathOf(tmp.Path() / "web" / "L0") + u"\\";
  std::vector<ZString> list;
  ZFindFilesStats stats;
  const auto start = std::chrono::steady_clock::now();
  FindFiles(root, u".zmm", list, true, &stats);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  RecordProperty("seconds", std::to_string(seconds));
  EXPECT_EQ(stats.foldersEntered, static_cast<size_t>(kLevels + 1));
  ASSERT_EQ(list.size(), static_cast<size_t>(kLevels + 1));
  std::set<ZString> leaves;
  for (const ZString& p : list) leaves.insert(p.substr(p.rfind(u'\\') + 1));
  EXPECT_EQ(leaves.size(), list.size());  // each file once
  EXPECT_EQ(list.front(), root + u"a\\a\\a\\a\\a\\a\\a\\a\\a\\a\\a\\a\\a\\a\\a\\a\\a\\a\\a\\a\\f20.zmm");
  EXPECT_EQ(list.back(), root + u"f0.zmm");
}
