#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "support/test_support.h"

using namespace plat;

namespace {
const char16_t* kKey = u"SOFTWARE\\Quillmark\\Velmora";

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = tmp_.Write("hkcu.ini",
                       "[SOFTWARE\\Quillmark\\Velmora]\n"
                       "Alioscopy Monitor Position=dword:00000002\n"
                       "Empty=\n"
                       "Name=Grüße\n"
                       "Long=abcdefghij\n"
                       "\n[SOFTWARE\\Other]\n");
    setenv("VELMORA_HKCU", file_.c_str(), 1);
  }
  void TearDown() override { unsetenv("VELMORA_HKCU"); }
  vtest::TempDir tmp_;
  std::filesystem::path file_;
};
}  // namespace

TEST_F(RegistryTest, MissingKeyMissingValueEmptyAndPresentAreFourAnswers) {
  ZString s = u"untouched";
  EXPECT_EQ(RegReadString(Hive::CurrentUser, u"SOFTWARE\\Nobody", u"Name", s), RegStatus::MissingKey);
  EXPECT_EQ(RegReadString(Hive::CurrentUser, kKey, u"Absent", s), RegStatus::MissingValue);
  EXPECT_EQ(RegReadString(Hive::CurrentUser, kKey, u"empty", s), RegStatus::Ok);
  EXPECT_EQ(s, u"");
  EXPECT_EQ(RegReadString(Hive::CurrentUser, u"software\\quillmark\\velmora", u"NAME", s), RegStatus::Ok);
  EXPECT_EQ(s, u"Grüße");
  uint32_t v = 0;
  EXPECT_EQ(RegReadDword(Hive::CurrentUser, kKey, u"Alioscopy Monitor Position", v), RegStatus::Ok);
  EXPECT_EQ(v, 2u);
  EXPECT_EQ(RegReadDword(Hive::CurrentUser, kKey, u"Name", v), RegStatus::WrongType);
  EXPECT_TRUE(RegKeyExists(Hive::CurrentUser, u"Software\\Other"));
  EXPECT_FALSE(RegKeyExists(Hive::CurrentUser, u"Software\\Missing"));
}

TEST_F(RegistryTest, AValueThatFillsTheByteLimitComesBackTerminated) {
  char16_t buf[6];
  std::fill(std::begin(buf), std::end(buf), u'#');
  EXPECT_EQ(RegReadString(Hive::CurrentUser, kKey, u"Long", buf, sizeof buf), RegStatus::Ok);
  EXPECT_EQ(ZString(buf), u"abcde");
  ZString s;
  EXPECT_EQ(RegReadString(Hive::CurrentUser, kKey, u"Long", s, 8), RegStatus::Ok);
  EXPECT_EQ(s, u"abc");
}

TEST_F(RegistryTest, EnsureKeyAddsNoValueAndWritesRoundTrip) {
  const ZString key = u"SOFTWARE\\Quillmark\\Velmora\\New";
  EXPECT_FALSE(RegKeyExists(Hive::CurrentUser, key));
  EXPECT_TRUE(RegEnsureKey(Hive::CurrentUser, key));
  EXPECT_TRUE(RegKeyExists(Hive::CurrentUser, key));
  ZString s;
  EXPECT_EQ(RegReadString(Hive::CurrentUser, key, u"x", s), RegStatus::MissingValue);
  EXPECT_TRUE(RegWriteString(Hive::CurrentUser, key, u"Path", u"dword:looks like a number"));
  EXPECT_TRUE(RegWriteDword(Hive::CurrentUser, key, u"Count", 0xDEADBEEF));
  EXPECT_EQ(RegReadString(Hive::CurrentUser, key, u"path", s), RegStatus::Ok);
  EXPECT_EQ(s, u"dword:looks like a number");
  uint32_t v = 0;
  EXPECT_EQ(RegReadDword(Hive::CurrentUser, key, u"COUNT", v), RegStatus::Ok);
  EXPECT_EQ(v, 0xDEADBEEFu);
  // Other values survive a write.
  EXPECT_EQ(RegReadString(Hive::CurrentUser, kKey, u"Name", s), RegStatus::Ok);
  EXPECT_EQ(s, u"Grüße");
  // A value read with a CR at its end (its line ends in two) keeps it
  // through the writes that follow: a line's last CR is its end.
  tmp_.Write("hkcu.ini", "[SOFTWARE\\Quillmark\\Velmora]\nRead=one\r\r\n");
  for (uint32_t count : {1u, 2u}) {
    EXPECT_TRUE(RegWriteDword(Hive::CurrentUser, kKey, u"Count", count));
    EXPECT_EQ(RegReadString(Hive::CurrentUser, kKey, u"Read", s), RegStatus::Ok);
    EXPECT_EQ(s, u"one\r");
  }
}

// A write replaces the store whole and leaves nothing beside it; a store
// reached through a link (one kept with the user's other settings files)
// stays a link to the same file, and the file keeps its mode.
TEST_F(RegistryTest, AWriteKeepsTheStoresLinkAndModeAndLeavesNothingBeside) {
  const std::filesystem::path real = tmp_.Write("settings/user.ini", vtest::ReadAll(file_));
  ASSERT_EQ(chmod(real.c_str(), 0600), 0);
  const std::filesystem::path link = tmp_.Path() / "linked.ini";
  std::filesystem::create_symlink("settings/user.ini", link);
  setenv("VELMORA_HKCU", link.c_str(), 1);
  std::string why = "untouched";
  ASSERT_TRUE(RegWriteString(Hive::CurrentUser, kKey, u"Name", u"Neu", &why));
  EXPECT_EQ(why, "untouched");
  ASSERT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(std::filesystem::read_symlink(link), "settings/user.ini");
  EXPECT_EQ(std::filesystem::status(real).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  ZString s;
  EXPECT_EQ(RegReadString(Hive::CurrentUser, kKey, u"Name", s), RegStatus::Ok);
  EXPECT_EQ(s, u"Neu");
  std::vector<std::string> beside;
  for (const auto& e : std::filesystem::directory_iterator(real.parent_path())) beside.push_back(e.path().filename());
  EXPECT_EQ(beside, std::vector<std::string>{"user.ini"});
}

TEST(Registry, DefaultsFollowTheEnvironment) {
  unsetenv("VELMORA_HKCU");
  setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
  EXPECT_EQ(RegistryFile(Hive::CurrentUser), "/tmp/cfg/velmora/user.ini");
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("VELMORA_HKLM");
  setenv("XDG_CONFIG_DIRS", "/etc/one:/etc/two", 1);
  EXPECT_EQ(RegistryFile(Hive::LocalMachine), "/etc/one/velmora/system.ini");
  unsetenv("XDG_CONFIG_DIRS");
}

// A store is read in whatever encoding an editor saved it (here as iconv
// writes each): the same values, a key and a value name beyond ASCII
// matched as in any other store. Written to, it keeps its encoding and
// every value reads back as it was. A store of UTF-16 without its mark
// reads as empty and is never overwritten.
TEST(Registry, StoresInEveryEncodingGiveTheSameValues) {
  const std::string store =
      "[SOFTWARE\\Quillmark\\Velmora]\r\n"
      "Path=/home/j\xC3\xBCrgen/Welt-\xC3\xA4/demo\r\n"
      "Alioscopy Monitor Position=dword:00000002\r\n"
      "\r\n"
      "[SOFTWARE\\Gr\xC3\xB6\xC3\x9F" "e]\r\n"
      "Stra\xC3\x9F" "e=Gr\xC3\xBC\xC3\x9F" "e\r\n";
  const struct {
    const char* codec;
    bool mark;
  } cases[] = {{"LATIN1", false}, {"UTF-8", false}, {"UTF-8", true}, {"UTF-16LE", true}, {"UTF-16BE", true}};
  vtest::TempDir tmp;
  setenv("VELMORA_HKCU", (tmp.Path() / "user.ini").c_str(), 1);
  auto expectValues = [] {
    ZString s;
    EXPECT_EQ(RegReadString(Hive::CurrentUser, kKey, u"Path", s), RegStatus::Ok);
    EXPECT_EQ(s, u"/home/j\u00FCrgen/Welt-\u00E4/demo");
    uint32_t v = 0;
    EXPECT_EQ(RegReadDword(Hive::CurrentUser, kKey, u"alioscopy monitor position", v), RegStatus::Ok);
    EXPECT_EQ(v, 2u);
    EXPECT_EQ(RegReadString(Hive::CurrentUser, u"software\\GR\u00D6\u00DFE", u"STRA\u00DFE", s), RegStatus::Ok);
    EXPECT_EQ(s, u"Gr\u00FC\u00DFe");
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.codec) + (c.mark ? " with its mark" : ""));
    tmp.Write("user.ini", vtest::EncodeWithIconv(store, c.codec, c.mark));
    expectValues();
    ASSERT_TRUE(RegWriteString(Hive::CurrentUser, kKey, u"Added", u"Stra\u00DFe"));
    expectValues();
    ZString s;
    EXPECT_EQ(RegReadString(Hive::CurrentUser, kKey, u"Added", s), RegStatus::Ok);
    EXPECT_EQ(s, u"Stra\u00DFe");
    // The store keeps its encoding: the one line added is in it (UTF-8 in
    // a store without a mark), after the section's last value.
    const size_t cut = store.find("\r\n\r\n") + 2;
    const std::string added = "Added=Stra\xC3\x9F" "e\r\n";
    const std::string expected =
        std::string(c.codec) == "LATIN1"
            ? vtest::EncodeWithIconv(store.substr(0, cut), c.codec) + added +
                  vtest::EncodeWithIconv(store.substr(cut), c.codec)
            : vtest::EncodeWithIconv(store.substr(0, cut) + added + store.substr(cut), c.codec, c.mark);
    EXPECT_EQ(vtest::ReadAll(tmp.Path() / "user.ini"), expected);
  }

  // Zero bytes amid the text: without a mark, or a zero character in text
  // with one (which written back as UTF-8 would no longer read).
  for (const std::string& unread : {vtest::EncodeWithIconv(store, "UTF-16LE"),
                                    vtest::EncodeWithIconv(store + std::string(1, '\0') + "Z=1\r\n", "UTF-16LE", true)}) {
    tmp.Write("user.ini", unread);
    ZString s;
    EXPECT_EQ(RegReadString(Hive::CurrentUser, kKey, u"Path", s), RegStatus::MissingKey);
    std::string failure;
    EXPECT_FALSE(RegWriteString(Hive::CurrentUser, kKey, u"Added", u"x", &failure));
    EXPECT_NE(failure.find("zero bytes lie amid its text"), std::string::npos) << failure;
    EXPECT_FALSE(RegEnsureKey(Hive::CurrentUser, u"SOFTWARE\\New"));
    EXPECT_EQ(vtest::ReadAll(tmp.Path() / "user.ini"), unread);
  }
  EXPECT_EQ(RegValueName(Hive::CurrentUser, kKey, u"Path"),
            u"the value \"Path\" of [SOFTWARE\\Quillmark\\Velmora] in " + Utf8ToUtf16((tmp.Path() / "user.ini").string()));
  unsetenv("VELMORA_HKCU");
}

// What a write leaves of a store that people and programs have both
// written: the one line of the value it writes changes (or one line is
// added), and every other byte stays as it was, whatever encoding each line
// is in. A store without a mark is read line by line, as UTF-8 where a line
// is UTF-8 and as Latin-1 where it is not, so a Latin-1 comment or value
// garbles none of the programs' UTF-8 values, before or after the write.
TEST(Registry, AWriteChangesOnlyTheLineOfItsValue) {
  const std::string latin1Name = "N\xC3\xA9\xFF";  // Latin-1 bytes that hold a UTF-8 sequence
  const std::string utf16Store = "; r\xC3\xA9glages\r\n[K]\r\nA=1\r\n\r\n[L]\r\nB=\xE2\x82\xAC\r\n";
  struct Read {
    ZString key, name, value;
  };
  struct Case {
    const char* what;
    std::optional<std::string> before;  // the store's bytes; none: no file
    ZString key, name, data;            // the string written; no name: the key made
    std::string after;
    std::vector<Read> reads;  // besides the value written
  } cases[] = {
      {"UTF-8: comments, blank lines, CR LF and text before the first section stay",
       "; r\xC3\xA9glages de Jos\xC3\xA9\r\nstray text\r\nOrphan=before any section\r\n\r\n[K]\r\n# note\r\n"
       "File=/data/jour.vxp\r\n\r\n[L]\r\nName=\xC3\x89" "cran 2\r\n",
       u"K", u"File", u"/data/nuit-\u00E9.vxl",
       "; r\xC3\xA9glages de Jos\xC3\xA9\r\nstray text\r\nOrphan=before any section\r\n\r\n[K]\r\n# note\r\n"
       "File=/data/nuit-\xC3\xA9.vxl\r\n\r\n[L]\r\nName=\xC3\x89" "cran 2\r\n",
       {{u"L", u"Name", u"\u00C9cran 2"}}},
      {"UTF-8 values and one Latin-1 comment", "; r\xE9glages\n[K]\nPath=/home/jos\xC3\xA9/w\nFile=a\n", u"K",
       u"File", u"b", "; r\xE9glages\n[K]\nPath=/home/jos\xC3\xA9/w\nFile=b\n", {{u"K", u"Path", u"/home/jos\u00E9/w"}}},
      {"UTF-8 values and one Latin-1 value", "[K]\nPath=/home/jos\xC3\xA9/w\nOwner=Jos\xE9\nFile=a\n", u"K", u"File",
       u"\u00E9t\u00E9", "[K]\nPath=/home/jos\xC3\xA9/w\nOwner=Jos\xE9\nFile=\xC3\xA9t\xC3\xA9\n",
       {{u"K", u"Path", u"/home/jos\u00E9/w"}, {u"K", u"Owner", u"Jos\u00E9"}}},
      {"Latin-1 values and one UTF-8 line", "[K]\nOwner=Jos\xE9\nPath=/home/jos\xC3\xA9/w\nFile=d\xE9j\xE0\n", u"K",
       u"File", u"d\u00E9j\u00E0 vu", "[K]\nOwner=Jos\xE9\nPath=/home/jos\xC3\xA9/w\nFile=d\xC3\xA9j\xC3\xA0 vu\n",
       {{u"K", u"Owner", u"Jos\u00E9"}, {u"K", u"Path", u"/home/jos\u00E9/w"}}},
      {"a Latin-1 name keeps its spelling, in UTF-8 now that its line is", "[K]\nGr\xF6\xDF" "e=1\n", u"K",
       u"gr\u00F6\u00DF" "e", u"2", "[K]\nGr\xC3\xB6\xC3\x9F" "e=2\n", {{u"K", u"GR\u00D6\u00DF" "E", u"2"}}},
      {"a Latin-1 name whose bytes hold a UTF-8 sequence", "[K]\n" + latin1Name + "=1\n", u"K",
       u"N\u00C3\u00A9\u00FF", u"2", "[K]\nN\xC3\x83\xC2\xA9\xC3\xBF=2\n", {}},
      {"a value added after the section's last value, before its comments",
       "[K]\r\nA=1\r\n; about A\r\n\r\n[L]\r\nB=2\r\n", u"K", u"New", u"x",
       "[K]\r\nA=1\r\nNew=x\r\n; about A\r\n\r\n[L]\r\nB=2\r\n", {{u"L", u"B", u"2"}}},
      {"a value added to a section without values, after its header", "[K]\n; nothing yet\n[L]\n", u"K", u"A",
       u"1", "[K]\nA=1\n; nothing yet\n[L]\n", {}},
      {"a key added at the end: the last line gets its end, the zero bytes after the text stay",
       std::string("[K]\nA=1\0\0", 9), u"New\\Key", u"V", u"x", std::string("[K]\nA=1\n[New\\Key]\nV=x\n\n\0\0", 25),
       {{u"K", u"A", u"1"}}},
      {"a text that ends in a CR", "[K]\r\nA=1\r", u"K", u"B", u"2", "[K]\r\nA=1\r\nB=2\r\n", {{u"K", u"A", u"1"}}},
      {"the first section and value of a name are written", "[K]\nA=1\nA=2\n[k]\nA=3\nB=4\n", u"K", u"A", u"9",
       "[K]\nA=9\nA=2\n[k]\nA=3\nB=4\n", {}},
      {"a value only a later section of the name holds is added to the first", "[K]\nA=1\n[k]\nB=4\n", u"k", u"B",
       u"5", "[K]\nA=1\nB=5\n[k]\nB=4\n", {}},
      {"a value that ends in a CR keeps it beside a write", "[K]\nA=x\r\r\nB=1\r\n", u"K", u"B", u"2",
       "[K]\nA=x\r\r\nB=2\r\n", {{u"K", u"A", u"x\r"}}},
      {"a line that ends in CR CR LF, written, keeps its line end", "[K]\nA=x\r\r\n", u"K", u"A", u"y",
       "[K]\nA=y\r\n", {}},
      {"a value ends at its first zero", "[K]\n", u"K", u"A", ZString(u"ab\0cd", 5), "[K]\nA=ab\n", {}},
      {"UTF-8 with a mark, a byte that is no UTF-8 kept",
       "\xEF\xBB\xBF; caf\xE9\r\n[K]\r\nA=1\r\n", u"K", u"A", u"\u00E9",
       "\xEF\xBB\xBF; caf\xE9\r\n[K]\r\nA=\xC3\xA9\r\n", {}},
      {"UTF-16LE with a mark, an odd last byte kept", vtest::EncodeWithIconv(utf16Store, "UTF-16LE", true) + "\x01",
       u"K", u"A", u"\u00E9\u20AC",
       vtest::EncodeWithIconv("; r\xC3\xA9glages\r\n[K]\r\nA=\xC3\xA9\xE2\x82\xAC\r\n\r\n[L]\r\nB=\xE2\x82\xAC\r\n",
                              "UTF-16LE", true) +
           "\x01",
       {{u"L", u"B", u"\u20AC"}}},
      {"UTF-16BE with a mark, a key added", vtest::EncodeWithIconv(utf16Store, "UTF-16BE", true), u"New", u"V",
       u"\u00FC", vtest::EncodeWithIconv(utf16Store + "[New]\r\nV=\xC3\xBC\r\n\r\n", "UTF-16BE", true),
       {{u"K", u"A", u"1"}}},
      {"no store yet: the form it always had", std::nullopt, u"K", u"A", u"1", "[K]\nA=1\n\n", {}},
      {"a key made at the end", "; c\n[K]\nA=1", u"L", u"", u"", "; c\n[K]\nA=1\n[L]\n\n", {{u"K", u"A", u"1"}}},
      {"a key made where it is: nothing written", "; c\n[K]\nA=1", u"k", u"", u"", "; c\n[K]\nA=1",
       {{u"K", u"A", u"1"}}},
  };
  vtest::TempDir tmp;
  const std::filesystem::path file = tmp.Path() / "user.ini";
  setenv("VELMORA_HKCU", file.c_str(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(file);
    if (c.before) tmp.Write("user.ini", *c.before);
    std::string failure;
    if (c.name.empty()) {
      EXPECT_TRUE(RegEnsureKey(Hive::CurrentUser, c.key, &failure)) << failure;
      EXPECT_TRUE(RegKeyExists(Hive::CurrentUser, c.key));
    } else {
      EXPECT_TRUE(RegWriteString(Hive::CurrentUser, c.key, c.name, c.data, &failure)) << failure;
      ZString s;
      EXPECT_EQ(RegReadString(Hive::CurrentUser, c.key, c.name, s), RegStatus::Ok);
      EXPECT_EQ(s, c.data.substr(0, c.data.find(u'\0')));
    }
    EXPECT_EQ(vtest::ReadAll(file), c.after);
    for (const Read& r : c.reads) {
      ZString s;
      EXPECT_EQ(RegReadString(Hive::CurrentUser, r.key, r.name, s), RegStatus::Ok) << Utf16ToUtf8(r.name);
      EXPECT_EQ(s, r.value) << Utf16ToUtf8(r.name);
    }
  }
  unsetenv("VELMORA_HKCU");
}

// A store that belongs to another user, written by a run as root (its path
// in VELMORA_HKCU, or a HOME that su kept), stays that user's, with its
// mode; a run as root that cannot give the new file the store's owner (one
// without the right to give files away) leaves the store as it was and says
// so. A user's run over a store of root's in a folder open to all cannot
// keep its owner or group: the store is written and becomes the user's.
TEST(Registry, AStoreKeepsItsOwnerOrIsNotReplaced) {
  if (getuid() != 0) GTEST_SKIP() << "only root can give a file to another user, and these tests do not run as root";
  const std::optional<vtest::Account> other = vtest::UserWhoMayBeKeptOut();
  vtest::TempDir tmp;
  const std::filesystem::path file = tmp.Write("theirs/user.ini", "; mine\n[K]\nA=1\n");
  ASSERT_EQ(chown(file.c_str(), 12345, 12345), 0);
  ASSERT_EQ(chmod(file.c_str(), 0600), 0);
  setenv("VELMORA_HKCU", file.c_str(), 1);
  std::string failure;
  ASSERT_TRUE(RegWriteString(Hive::CurrentUser, u"K", u"A", u"2", &failure)) << failure;
  EXPECT_EQ(vtest::OwnerGroupMode(file), "12345:12345 600");
  EXPECT_EQ(vtest::ReadAll(file), "; mine\n[K]\nA=2\n");

  // Root without the right to give files away (CAP_CHOWN dropped, as a
  // confined service may run).
  const std::string refused = file.string() +
                              ": its owner and group (user 12345, group 12345) cannot be kept: Operation not "
                              "permitted (a file there before is as it was)";
  EXPECT_EQ(vtest::RunAs(vtest::Account{0, 0},
                         [&] {
                           __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
                           __user_cap_data_struct caps[2]{};
                           if (syscall(SYS_capget, &header, caps) != 0) return 3;
                           caps[0].effective &= ~(1u << CAP_CHOWN);
                           if (syscall(SYS_capset, &header, caps) != 0) return 3;
                           std::string why;
                           if (RegWriteString(Hive::CurrentUser, u"K", u"A", u"3", &why)) return 1;
                           if (why == refused) return 0;
                           std::fprintf(stderr, "said: %s\n", why.c_str());
                           return 2;
                         }),
            0);
  EXPECT_EQ(vtest::ReadAll(file), "; mine\n[K]\nA=2\n");
  EXPECT_EQ(vtest::OwnerGroupMode(file), "12345:12345 600");

  if (!other) GTEST_SKIP() << "no account other than root to write a store of root's";
  ASSERT_EQ(chmod(tmp.Path().c_str(), 0755), 0);
  const std::filesystem::path shared = tmp.MakeDir("shared");
  ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
  const std::string store = "; root's\n[K]\nA=1\n";
  const std::filesystem::path roots = tmp.Write("shared/user.ini", store);
  ASSERT_EQ(chmod(roots.c_str(), 0666), 0);
  setenv("VELMORA_HKCU", roots.c_str(), 1);
  EXPECT_EQ(vtest::RunAs(*other,
                         [&] {
                           std::string why;
                           if (RegWriteString(Hive::CurrentUser, u"K", u"A", u"2", &why)) return 0;
                           std::fprintf(stderr, "said: %s\n", why.c_str());
                           return 1;
                         }),
            0);
  unsetenv("VELMORA_HKCU");
  EXPECT_EQ(vtest::ReadAll(roots), "; root's\n[K]\nA=2\n");
  // Root's group is no group of the user's: the user's own group takes it.
  EXPECT_EQ(vtest::OwnerGroupMode(roots), std::to_string(other->uid) + ":" + std::to_string(other->gid) + " 666");
  std::vector<std::string> beside;
  for (const auto& e : std::filesystem::directory_iterator(shared)) beside.push_back(e.path().filename());
  EXPECT_EQ(beside, std::vector<std::string>{"user.ini"});
}

// Whose a store is once a user's run has written it: the user's, as any
// file the user makes, in the store's group where the user is in it (a
// supplementary group too), else in the group the new file was made with
// (the user's, or a set-group-id folder's), the mode kept; the choice
// written and every other line kept. The
// user's groups: its own, and 12346 besides.
TEST(Registry, AUsersWriteKeepsTheGroupsItIsIn) {
  if (getuid() != 0) GTEST_SKIP() << "only root can make stores of other users, and these tests do not run as root";
  const std::optional<vtest::Account> user = vtest::UserWhoMayBeKeptOut();
  if (!user) GTEST_SKIP() << "no account other than root to write as";
  const std::string u = std::to_string(user->uid), g = std::to_string(user->gid);
  const unsigned kIn = 12346, kOut = 12347, kOutToo = 12348;
  struct Row {
    const char* what;
    unsigned folderGroup;
    mode_t folderMode;  // the folder is the user's unless it is set-group-id
    unsigned owner, group;
    mode_t mode;
    std::string after;  // owner, group and mode after the write
  } rows[] = {
      {"the user's own store", user->gid, 0755, user->uid, user->gid, 0640, u + ":" + g + " 640"},
      {"the user's own store of root's group", user->gid, 0755, user->uid, 0, 0660, u + ":" + g + " 660"},
      {"a store of root's in the user's folder", user->gid, 0755, 0, 0, 0644, u + ":" + g + " 644"},
      {"another's store of a group the user is in", user->gid, 0755, 12345, kIn, 0664, u + ":12346 664"},
      {"a store shared by the group, in its set-group-id folder", kIn, 02775, 12345, kIn, 0660, u + ":12346 660"},
      {"a store of a group the user is not in, in a set-group-id folder of another", kOut, 02777, user->uid, kOutToo,
       0664, u + ":12347 664"},
  };
  vtest::TempDir tmp;
  ASSERT_EQ(chmod(tmp.Path().c_str(), 0755), 0);
  const std::string store = "; settings\n[K]\nA=1\nB=2\n";
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string n = std::to_string(&r - rows);
    const std::filesystem::path folder = tmp.MakeDir(n);
    const std::filesystem::path file = tmp.Write(n + "/user.ini", store);
    const bool setGroup = (r.folderMode & S_ISGID) != 0;
    ASSERT_EQ(chown(folder.c_str(), setGroup ? 0 : user->uid, r.folderGroup), 0);
    ASSERT_EQ(chmod(folder.c_str(), r.folderMode), 0);
    ASSERT_EQ(chown(file.c_str(), r.owner, r.group), 0);
    ASSERT_EQ(chmod(file.c_str(), r.mode), 0);
    const std::string path = file.string();
    EXPECT_EQ(vtest::RunAs(
                  *user,
                  [&] {
                    setenv("VELMORA_HKCU", path.c_str(), 1);
                    std::string why;
                    if (RegWriteString(Hive::CurrentUser, u"K", u"A", u"9", &why)) return 0;
                    std::fprintf(stderr, "said: %s\n", why.c_str());
                    return 1;
                  },
                  {kIn}),
              0);
    EXPECT_EQ(vtest::ReadAll(file), "; settings\n[K]\nA=9\nB=2\n");
    EXPECT_EQ(vtest::OwnerGroupMode(file), r.after);
    std::vector<std::string> beside;
    for (const auto& e : std::filesystem::directory_iterator(folder)) beside.push_back(e.path().filename());
    EXPECT_EQ(beside, std::vector<std::string>{"user.ini"});
  }
}

// A store is read up to 16 MiB: a write that would make it larger is
// refused and said, the store as it was (else it would read as holding
// nothing from then on, and never be written again). A write that makes it
// exactly that large is kept, and reads back.
TEST(Registry, AWriteNeverMakesAStoreLargerThanAReadTakes) {
  constexpr size_t kBound = size_t{16} << 20;
  vtest::TempDir tmp;
  const std::filesystem::path file = tmp.Path() / "user.ini";
  setenv("VELMORA_HKCU", file.c_str(), 1);
  const std::string section = "[K]\nA=1\n";  // the write makes it "A=22"
  struct Row {
    const char* what;
    std::optional<size_t> after;  // the store's size the write would give; none: no store, a value past the bound
    bool kept;
  } rows[] = {
      {"exactly at the bound", kBound, true},
      {"one byte past it", kBound + 1, false},
      {"no store yet, a value past the bound", std::nullopt, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::filesystem::remove(file);
    std::string before;
    ZString value = u"22";
    if (r.after) {
      // A comment after the value fills the store.
      before = section + "; " + std::string(*r.after - 1 - 3 - section.size(), 'x') + "\n";
      tmp.Write("user.ini", before);
    } else {
      value = ZString(kBound, u'v');
    }
    std::string failure;
    EXPECT_EQ(RegWriteString(Hive::CurrentUser, u"K", u"A", value, &failure), r.kept) << failure;
    if (r.kept) {
      EXPECT_EQ(std::filesystem::file_size(file), kBound);
      ZString read;
      EXPECT_EQ(RegReadString(Hive::CurrentUser, u"K", u"A", read), RegStatus::Ok);
      EXPECT_EQ(read, u"22");
      continue;
    }
    EXPECT_EQ(failure, file.string() + ": written, it would be larger than 16 MiB, the most a store is read to " +
                           (r.after ? "(a file there before is as it was)" : "(nothing was written)"));
    if (r.after) {
      EXPECT_TRUE(vtest::ReadAll(file) == before) << "the store is no longer as it was";
    } else {
      EXPECT_FALSE(std::filesystem::exists(file));
    }
    std::vector<std::string> beside;
    for (const auto& e : std::filesystem::directory_iterator(tmp.Path())) beside.push_back(e.path().filename());
    EXPECT_EQ(beside, r.after ? std::vector<std::string>{"user.ini"} : std::vector<std::string>{});
  }
  unsetenv("VELMORA_HKCU");
}
