// Saved worlds: the file a save writes, the list the start-up offers, and the
// restore of load stage 5 with its errors.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "actor/actor_manager.h"
#include "core/engine.h"
#include "foundation/io/file_loader.h"
#include "core/saved_game.h"
#include "core/world.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/private_folder.h"
#include "render/camera.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

ZString W(const fs::path& p) { return plat::Utf8ToUtf16(p.string()); }

std::string CameraRecord(const ZCamera& camera) {
  std::string bytes(ZCamera::kRecordSize, '\0');
  camera.WriteRecord(reinterpret_cast<uint8_t*>(bytes.data()));
  return bytes;
}

// Byte strings compared by their differing offsets (a failure lists them,
// not kilobytes of bytes).
std::vector<size_t> Differences(const std::string& a, const std::string& b) {
  std::vector<size_t> out;
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i)
    if (i >= a.size() || i >= b.size() || a[i] != b[i]) out.push_back(i);
  return out;
}

class SavedWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetClock(&clock_);
    clock_.SetLocalTime({2011, 3, 7, 9, 5, 0, 0, 0});
    plat::SetMessageHook([this](ZStringView c, ZStringView t, plat::MsgButtons, plat::MsgResult& answer) {
      messages_.push_back(ZString(c) + u"|" + ZString(t));
      answer = plat::MsgResult::Ok;
      return true;
    });
    engine_.projectFolder = W(tmp_.Path() / "level");
    tmp_.MakeDir("level");
  }
  void TearDown() override {
    plat::SetMessageHook(nullptr);
    plat::SetClock(nullptr);
  }

  ZCamera* AddCamera(ZWorld& world, const ZVec3& position) {
    auto* camera = new ZCamera(&engine_);
    camera->SetName(u"main");
    camera->position = position;
    camera->SetYaw(47.5f, false);
    world.cameras.push_back(camera);
    world.currentCamera = camera;
    return camera;
  }

  // What the actor manager writes as its block for this world.
  std::string ActorBlock(ZWorld& world) {
    const fs::path path = tmp_.Path() / "actors.bin";
    ZFileLoader writer(nullptr);
    EXPECT_EQ(writer.OpenForWrite(W(path), false), 0);
    world.GetActorManager()->SaveActors(&writer);
    writer.Close();
    return vtest::ReadAll(path);
  }

  vtest::TempDir tmp_;
  plat::ManualClock clock_;
  ZEngine engine_;
  std::vector<ZString> messages_;
};

}  // namespace

TEST(SavedGameNames, FileNameFromTheLocalTime) {
  EXPECT_EQ(SavedWorldFileName({2011, 3, 7, 9, 5, 0, 0, 0}), u"Saved 3-7-2011 9_5_0.vws");
  EXPECT_EQ(SavedWorldFileName({1999, 12, 31, 23, 59, 59, 0, 0}), u"Saved 12-31-1999 23_59_59.vws");
  EXPECT_EQ(SavedWorldFileName({2024, 1, 1, 0, 0, 0, 0, 0}), u"Saved 1-1-2024 0_0_0.vws");
}

TEST(SavedGameNames, ListingTable) {
  struct Case {
    const char* file;
    const char16_t* label;  // empty: not listed
  } cases[] = {
      {"Saved 3-7-2011 9_5_0.gws", u"Saved 3-7-2011 9:5:0"},
      {"Saved 3-7-2011 9_5_0.vws", u"Saved 3-7-2011 9:5:0"},
      {"Saved.gws", u""},
      {"Saved 1_2.gws", u""},  // one "_" only
      {"a_1_2.gws", u"a:1:2"},
      {"one_more_time_1_2.gws", u"one_more_time:1:2"},
      {"a_b.c_d.gws", u""},  // cut at the first "."
      {"Saved 1_2", u""},    // no "."
  };
  for (const Case& c : cases) EXPECT_EQ(SavedGameLabel(plat::Utf8ToUtf16(c.file)), c.label) << c.file;
}

TEST(SavedGameNames, TheListIsSortedAsTextAndEachEntryKeepsItsFile) {
  vtest::TempDir tmp;
  // The folder in another case than the program's spelling.
  for (const char* name : {"Saved 3-7-2011 9_0_0.gws", "Saved 3-7-2011 10_0_0.vws", "Saved.gws",
                           "Saved 3-7-2011 9_5_0.GWS", "Saved 3-7-2011 9_5_0.vws", "notes_a_b.txt",
                           "Saved 1-1-2011 1_2_3.x.gws"})
    tmp.Write(std::string("level/SAVED/") + name, "x");
  tmp.MakeDir("level/SAVED/dir_a_b.gws");
  const ZString folder = W(tmp.Path() / "level");
  const std::vector<ZSavedGameEntry> entries = ListSavedGames(folder);
  struct Expected {
    const char16_t* label;
    const char* file;
  } expected[] = {
      {u"Saved 1-1-2011 1:2:3", "Saved 1-1-2011 1_2_3.x.gws"},
      {u"Saved 3-7-2011 10:0:0", "Saved 3-7-2011 10_0_0.vws"},
      {u"Saved 3-7-2011 9:0:0", "Saved 3-7-2011 9_0_0.gws"},
      {u"Saved 3-7-2011 9:5:0", "Saved 3-7-2011 9_5_0.GWS"},
      {u"Saved 3-7-2011 9:5:0", "Saved 3-7-2011 9_5_0.vws"},
  };
  ASSERT_EQ(entries.size(), std::size(expected));
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].label, expected[i].label) << i;
    EXPECT_EQ(entries[i].path, folder + u"\\saved\\" + plat::Utf8ToUtf16(expected[i].file)) << i;
    // The path names the file itself, however the folder is spelled on disk.
    EXPECT_EQ(vtest::ReadAll(tmp.Path() / "level/SAVED" / expected[i].file), "x");
  }
  EXPECT_TRUE(ListSavedGames(W(tmp.Path() / "nothing")).empty());
}

TEST_F(SavedWorld, SaveWritesTheActorBlockThenTheCameraBlock) {
  tmp_.MakeDir("level/saved");
  ZWorld world(&engine_);
  ZCamera* camera = AddCamera(world, ZVec3(10, -20, 30));
  world.SaveGame();
  const fs::path file = tmp_.Path() / "level/saved/Saved 3-7-2011 9_5_0.vws";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp_.Path() / "level/saved"), fs::directory_iterator()), 1);
  EXPECT_EQ(Differences(vtest::ReadAll(file), ActorBlock(world) + CameraRecord(*camera)), std::vector<size_t>{});
  EXPECT_TRUE(messages_.empty());

  // A second save within the second replaces the file.
  camera->position = ZVec3(1, 2, 3);
  world.SaveGame();
  EXPECT_EQ(Differences(vtest::ReadAll(file), ActorBlock(world) + CameraRecord(*camera)), std::vector<size_t>{});
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp_.Path() / "level/saved"), fs::directory_iterator()), 1);
}

TEST_F(SavedWorld, WithoutASavedFolderNothingIsWrittenOrShown) {
  ZWorld world(&engine_);
  AddCamera(world, ZVec3());
  world.SaveGame();
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp_.Path() / "level"), fs::directory_iterator()), 0);
}

TEST_F(SavedWorld, RestoreBringsTheCameraBackByteForByte) {
  tmp_.MakeDir("level/Saved");
  std::string saved;
  {
    ZWorld world(&engine_);
    ZCamera* camera = AddCamera(world, ZVec3(5, 6, 7));
    camera->pitch = -12.0f;
    world.SaveGame();
    saved = CameraRecord(*camera);
  }
  ZWorld fresh(&engine_);
  ZCamera* camera = AddCamera(fresh, ZVec3());
  engine_.loadSavedGame = 1;
  engine_.savedWorldPath = engine_.projectFolder + u"\\saved\\Saved 3-7-2011 9_5_0.vws";
  ASSERT_EQ(fresh.RestoreSavedGame(), 0);
  EXPECT_EQ(Differences(CameraRecord(*camera), saved), std::vector<size_t>{});
  EXPECT_TRUE(messages_.empty());
}

TEST_F(SavedWorld, ACameraRecordOfZeroBytesSurvives) {
  ZWorld world(&engine_);
  ZCamera* camera = AddCamera(world, ZVec3(1, 1, 1));
  const std::string file = ActorBlock(world) + std::string(ZCamera::kRecordSize, '\0');
  const fs::path path = tmp_.Write("zero.vws", file);
  ASSERT_EQ(world.ReadSavedGame(W(path)), 0);
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(camera->position.x, 0.0f);
  EXPECT_EQ(camera->GetName(), u"");
  // What it holds now is a record like any other: saved and restored, it
  // comes back byte for byte.
  tmp_.MakeDir("level/saved");
  world.SaveGame();
  const std::string once = CameraRecord(*camera);
  ZWorld other(&engine_);
  ZCamera* again = AddCamera(other, ZVec3(9, 9, 9));
  ASSERT_EQ(other.ReadSavedGame(W(tmp_.Path() / "level/saved/Saved 3-7-2011 9_5_0.vws")), 0);
  EXPECT_EQ(Differences(CameraRecord(*again), once), std::vector<size_t>{});
}

// A save that cannot be finished (a file-size limit, as a full disk) leaves
// no file cut short to be offered at the next start, and the saves there
// stay byte for byte, the one of the same second that it would have
// replaced too; it is said once, with the file and why. With room the same
// save is made, in place of that one. So in the project's saved folder,
// and in a write folder below the user's private folder (the player's,
// reached through descriptors).
TEST_F(SavedWorld, ASaveCutShortLeavesNothingAndSaysSo) {
  const std::string earlier = "an earlier save", sameSecond = "a save of the same second";
  // The user's private folder is the test's own: velmora-<uid> of its folder.
  struct Kept {
    const char* name;
    std::optional<std::string> value;
    explicit Kept(const char* n) : name(n) {
      if (const char* v = std::getenv(n)) value = v;
    }
    ~Kept() {
      if (value) setenv(name, value->c_str(), 1);
      else unsetenv(name);
    }
  } tmpdir("TMPDIR"), runtime("XDG_RUNTIME_DIR");
  for (const bool privateFolder : {false, true}) {
    SCOPED_TRACE(privateFolder ? "a write folder below the private folder" : "the project's saved folder");
    messages_.clear();
    fs::path folder = tmp_.Path() / "level/saved";
    ZString shown = engine_.projectFolder + u"\\Saved\\";
    if (privateFolder) {
      setenv("TMPDIR", tmp_.Path().c_str(), 1);
      unsetenv("XDG_RUNTIME_DIR");
      const plat::PrivateDir user = plat::PrivateDir::OpenUserFolder();
      ASSERT_TRUE(user.Valid()) << user.Failure();
      engine_.writeFolder = plat::WriteFolder::Below(user, "runs/one", W(fs::path(user.Path()) / "runs/one"));
      folder = fs::path(user.Path()) / "runs/one/Saved";
      shown = engine_.writeFolder.Path() + u"\\Saved\\";
    }
    fs::create_directories(folder);
    // Below the private folder only private folders are written in.
    if (privateFolder)
      for (fs::path made = folder; made.filename() != "velmora-" + std::to_string(getuid()); made = made.parent_path())
        fs::permissions(made, fs::perms::owner_all);
    std::ofstream(folder / "Saved 3-7-2011 9_4_0.vws", std::ios::binary) << earlier;
    std::ofstream(folder / "Saved 3-7-2011 9_5_0.vws", std::ios::binary) << sameSecond;
    const auto names = [&] {
      std::vector<std::string> out;
      for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename());
      std::sort(out.begin(), out.end());
      return out;
    };
    const std::vector<std::string> before = names();
    ZWorld world(&engine_);
    ZCamera* camera = AddCamera(world, ZVec3(1, 2, 3));
    {
      // Below the camera's record alone; the write past it fails instead of
      // ending the process.
      struct Limit {
        rlimit was{};
        void (*signal)(int) = nullptr;
        Limit() {
          getrlimit(RLIMIT_FSIZE, &was);
          signal = std::signal(SIGXFSZ, SIG_IGN);
          rlimit low = was;
          low.rlim_cur = 4096;
          setrlimit(RLIMIT_FSIZE, &low);
        }
        ~Limit() {
          setrlimit(RLIMIT_FSIZE, &was);
          std::signal(SIGXFSZ, signal);
        }
      } limit;
      world.SaveGame();
    }
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], u"File Error|File could not be written: " + shown +
                                u"Saved 3-7-2011 9_5_0.vws\nFile too large (a file there before is as it was)");
    EXPECT_EQ(names(), before);
    EXPECT_EQ(vtest::ReadAll(folder / "Saved 3-7-2011 9_4_0.vws"), earlier);
    EXPECT_EQ(vtest::ReadAll(folder / "Saved 3-7-2011 9_5_0.vws"), sameSecond);
    // With room, the same save is made.
    messages_.clear();
    world.SaveGame();
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(names(), before);
    EXPECT_EQ(Differences(vtest::ReadAll(folder / "Saved 3-7-2011 9_5_0.vws"), ActorBlock(world) + CameraRecord(*camera)),
              std::vector<size_t>{});
    engine_.writeFolder = plat::WriteFolder();
  }
}

// A saved world is read for its bytes: in one whose bytes happen to be
// well-formed UTF-8 beyond ASCII, a name comes back unit by unit as it was
// written, two bytes each.
TEST_F(SavedWorld, ASavedWorldThatIsWellFormedUtf8IsReadByteForByte) {
  ZWorld world(&engine_);
  ZCamera* camera = AddCamera(world, ZVec3(1, 1, 1));
  std::string record(ZCamera::kRecordSize, '\0');
  record.replace(2156, 4, "\xC3\xBC\xC3\xA4");  // the link target: "üä" in UTF-8
  const std::string file = ActorBlock(world) + record;
  ASSERT_EQ(plat::Utf16ToUtf8(plat::Utf8ToUtf16(file)), file);  // well-formed UTF-8
  ASSERT_EQ(world.ReadSavedGame(W(tmp_.Write("utf8.vws", file))), 0);
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(camera->linkTarget, u"\uBCC3\uA4C3");
}

TEST_F(SavedWorld, ABlockPastTheEndIsAFileError) {
  ZWorld world(&engine_);
  ZCamera* camera = AddCamera(world, ZVec3(3, 3, 3));
  const std::string whole = ActorBlock(world) + CameraRecord(*camera);
  const std::string before = CameraRecord(*camera);
  // Cut in the middle of the camera block, and one byte short of it.
  for (size_t cut : {whole.size() - ZCamera::kRecordSize / 2, whole.size() - 1}) {
    messages_.clear();
    const fs::path path = tmp_.Write("cut.vws", whole.substr(0, cut));
    EXPECT_EQ(world.ReadSavedGame(W(path)), 2);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], u"File Error|" + W(path) + u"\nis incomplete or corrupt.");
    EXPECT_EQ(Differences(CameraRecord(*camera), before), std::vector<size_t>{});  // nothing taken from a cut block
  }
}

TEST_F(SavedWorld, AMissingOrEmptyFileEndsTheStageWithTheLoadersMessage) {
  ZWorld world(&engine_);
  AddCamera(world, ZVec3());
  engine_.loadSavedGame = 1;
  engine_.savedWorldPath = W(tmp_.Path() / "gone.vws");
  EXPECT_NE(world.RestoreSavedGame(), 0);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].find(u"File not found: "), messages_[0].find(u'|') + 1) << plat::Utf16ToUtf8(messages_[0]);

  // Without the flag the stage reads nothing.
  messages_.clear();
  engine_.loadSavedGame = 0;
  EXPECT_EQ(world.RestoreSavedGame(), 0);
  EXPECT_TRUE(messages_.empty());
}
