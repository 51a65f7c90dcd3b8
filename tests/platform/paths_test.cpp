#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "platform/paths.h"
#include "support/test_support.h"

using namespace plat;

namespace {
ZString W(const std::filesystem::path& p) { return Utf8ToUtf16(p.string()); }
// The program's form of a path: backslashes, everything below the root lower-cased.
ZString ProgramForm(const std::filesystem::path& root, const std::string& rest) {
  ZString r = W(root);
  std::replace(r.begin(), r.end(), u'/', u'\\');
  return r + u"\\" + Utf8ToUtf16(rest);
}
}  // namespace

TEST(Paths, FindsFilesWhateverTheCaseOfTheProgramsPath) {
  vtest::TempDir tmp;
  tmp.Write("Root/Level/Scripts/Intro.TXT", "x");
  // The root itself lower-cased, as the program keeps its project folder.
  std::string rootLower = (tmp.Path() / "root").string();
  const ZString wanted = Utf8ToUtf16(rootLower) + u"\\level\\scripts\\intro.txt";
  EXPECT_EQ(ResolvePath(wanted), (tmp.Path() / "Root/Level/Scripts/Intro.TXT").string());
  EXPECT_TRUE(RegularFileExists(wanted));
  EXPECT_TRUE(DirectoryExists(Utf8ToUtf16(rootLower) + u"\\LEVEL\\scripts"));
  EXPECT_FALSE(RegularFileExists(Utf8ToUtf16(rootLower) + u"\\level\\scripts"));

  // A new file lands in the existing folder of another case.
  const std::string out = ResolvePathForWrite(Utf8ToUtf16(rootLower) + u"\\level\\scripts\\stereoLog.txt");
  EXPECT_EQ(out, (tmp.Path() / "Root/Level/Scripts/stereoLog.txt").string());
  // A path that does not exist resolves to something that does not exist.
  EXPECT_FALSE(RegularFileExists(Utf8ToUtf16(rootLower) + u"\\level\\nothing\\x.txt"));
}

TEST(Paths, ExactCaseWinsOverOtherCases) {
  vtest::TempDir tmp;
  tmp.Write("d/ABC.txt", "upper");
  tmp.Write("d/abc.txt", "lower");
  tmp.Write("d/Abc.TXT", "mixed");
  EXPECT_EQ(vtest::ReadAll(ResolvePath(ProgramForm(tmp.Path(), "d\\abc.txt"))), "lower");
  // No exact match: the first in sorted order (upper-case units, then ordinal).
  EXPECT_EQ(vtest::ReadAll(ResolvePath(ProgramForm(tmp.Path(), "d\\aBC.txt"))), "upper");
}

TEST(Paths, ListingsAreSortedAndMatchWildcardsWithoutCase) {
  vtest::TempDir tmp;
  // Created out of order: the listing must not depend on creation order.
  for (const char* n : {"c.gws", "A.GWS", "b.Gws", "readme.txt", ".hidden.gws"}) tmp.Write(std::string("saved/") + n, "");
  tmp.MakeDir("saved/sub.gws");
  std::vector<ZString> names;
  for (const auto& e : ListDirectory(W(tmp.Path() / "SAVED"), u"*.gws")) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<ZString>{u".hidden.gws", u"A.GWS", u"b.Gws", u"c.gws", u"sub.gws"}));
  auto all = ListDirectory(W(tmp.Path() / "saved"));
  ASSERT_EQ(all.size(), 6u);
  EXPECT_TRUE(all[0].isHidden);
  EXPECT_TRUE(std::find_if(all.begin(), all.end(), [](const DirEntry& e) { return e.name == u"sub.gws"; })->isDirectory);
  EXPECT_TRUE(ListDirectory(W(tmp.Path() / "missing")).empty());
}

TEST(Paths, Wildcards) {
  struct Case { const char16_t* pattern; const char16_t* name; bool match; };
  const Case cases[] = {
      {u"*", u"anything", true},         {u"*.txt", u"A.TXT", true},
      {u"*.txt", u"a.txt.bak", false},   {u"camera_*_script.txt", u"Camera_Main_Script.txt", true},
      {u"?.map", u"a.map", true},        {u"?.map", u"ab.map", false},
      {u"*.*", u"noext", true},          {u"*a*b*c", u"xxaxxbxxcxxc", true},
      {u"*a*b*c", u"xxaxxcxxb", false},  {u"", u"", true},
      // A name that itself holds a '*' (found by fuzzing): the pattern's
      // '*' stays a wildcard.
      {u"*", u"*n.xt", true},            {u"*.map", u"*x.map", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << Utf16ToUtf8(c.pattern) << " " << Utf16ToUtf8(c.name);
}

TEST(Paths, CacheFollowsChangesOnDisk) {
  vtest::TempDir tmp;
  tmp.Write("Dir/One.txt", "1");
  EXPECT_TRUE(RegularFileExists(ProgramForm(tmp.Path(), "dir\\one.txt")));
  EXPECT_FALSE(RegularFileExists(ProgramForm(tmp.Path(), "dir\\two.txt")));
  tmp.Write("Dir/TWO.txt", "2");
  EXPECT_TRUE(RegularFileExists(ProgramForm(tmp.Path(), "dir\\two.txt")));
}

TEST(Paths, FileIdsAndRegularStreams) {
  vtest::TempDir tmp;
  tmp.Write("Dir/One.txt", "12345");
  tmp.Write("Dir/Two.txt", "2");
  std::filesystem::create_directory_symlink(tmp.Path() / "Dir", tmp.Path() / "link");
  FileId one, viaLink, two, folder;
  ASSERT_TRUE(GetFileId(ProgramForm(tmp.Path(), "dir\\one.txt"), one));
  ASSERT_TRUE(GetFileId(ProgramForm(tmp.Path(), "LINK\\ONE.TXT"), viaLink));
  ASSERT_TRUE(GetFileId(ProgramForm(tmp.Path(), "dir\\two.txt"), two));
  ASSERT_TRUE(GetFileId(ProgramForm(tmp.Path(), "dir"), folder));
  EXPECT_EQ(one, viaLink);
  EXPECT_FALSE(one == two);
  EXPECT_FALSE(GetFileId(ProgramForm(tmp.Path(), "dir\\three.txt"), two));

  int64_t size = -1;
  FILE* file = std::fopen((tmp.Path() / "Dir/One.txt").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(IsRegularStream(file, size));
  EXPECT_EQ(size, 5);
  std::fclose(file);
  FILE* dir = std::fopen((tmp.Path() / "Dir").c_str(), "rb");
  ASSERT_NE(dir, nullptr);  // opens, but is no file
  size = -1;
  EXPECT_FALSE(IsRegularStream(dir, size));
  EXPECT_EQ(size, -1);
  std::fclose(dir);
  EXPECT_FALSE(IsRegularStream(nullptr, size));
}

// A file made in the same tick of a coarse file clock as the folder's last
// change leaves the folder's time as it was: the listing read before must
// not hide it, from listings or from lookups in another case.
TEST(Paths, AListingFromTheSameTickIsNotTrusted) {
  vtest::TempDir tmp;
  tmp.Write("Dir/First.txt", "x");
  const std::filesystem::path dir = tmp.Path() / "Dir";
  struct stat before {};
  ASSERT_EQ(::stat(dir.c_str(), &before), 0);
  const ZString programDir = W(dir);
  ASSERT_EQ(ListDirectory(programDir).size(), 1u);
  EXPECT_EQ(ResolvePath(programDir + u"\\first.TXT"), (dir / "First.txt").string());

  tmp.Write("Dir/Second.txt", "y");
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, dir.c_str(), times, 0), 0);

  EXPECT_EQ(ResolvePath(programDir + u"\\SECOND.txt"), (dir / "Second.txt").string());
  const auto entries = ListDirectory(programDir);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].name, u"Second.txt");
  // A file that goes within the tick is gone from the listing too.
  std::filesystem::remove(dir / "First.txt");
  ASSERT_EQ(::utimensat(AT_FDCWD, dir.c_str(), times, 0), 0);
  EXPECT_EQ(ListDirectory(programDir).size(), 1u);
}
