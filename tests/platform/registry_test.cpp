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
