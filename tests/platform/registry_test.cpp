#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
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

// A store is read by the rule of every text file, in whatever encoding an
// editor saved it (here as iconv writes each): the same values, a key and
// a value name beyond ASCII matched as in any other store. Written to, it
// becomes UTF-8 and every value reads back as it was, a Latin-1 store's
// included. A store of UTF-16 without its mark reads as empty and is never
// overwritten.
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
    EXPECT_NE(vtest::ReadAll(tmp.Path() / "user.ini").find("Welt-\xC3\xA4"), std::string::npos);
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
