// The demo's checked-in files are what its readable sources make: every
// model and clip file equals the model tool's output for its description,
// the sign's description is what the text tool extrudes today, and every
// actor model has its script beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/model_writer.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// kSources holds the readable descriptions and kLevel the checked-in files; the cases below give
// paths relative to these, and the "../avatar" paths step out of Level into the player example's
// folder beside it.
const fs::path kSources = vtest::SourceDir() / "demo" / "sources";
const fs::path kLevel = vtest::SourceDir() / "demo" / "Level";

// Parses a description into value entries and writes them back in binary or text form; a parse
// failure is recorded with the file and error line, yet the writer still runs on the values as the
// parser left them, so the comparison fails too.
std::string Written(const fs::path& description, bool binary) {
  std::vector<ZValueEntry> values;
  int errorLine = 0;
  EXPECT_TRUE(ParseValueDescription(vtest::ReadAll(description), values, errorLine))
      << description << ":" << errorLine;
  return binary ? WriteBinaryValues(values) : WriteTextValues(values);
}

// Each case pairs a description with the file it must equal byte for byte; binary picks
// WriteBinaryValues, as for the house and the sign.
TEST(DemoSources, EveryModelAndClipFileIsItsDescriptionWritten) {
  struct Case {
    const char* description;  // under demo/sources
    const char* file;         // under demo/Level (the player example lies beside it)
    bool binary;
  };
  const Case cases[] = {
      {"terrain.txt", "models/terrain/hills.zmm", false},
      {"models/house.txt", "models/structures/house.zmm", true},
      {"models/campfire.txt", "models/structures/campfire.zmm", false},
      {"models/signpost.txt", "models/structures/signpost.zmm", false},
      {"models/sign.txt", "models/structures/sign.zmm", true},
      {"models/skydome.txt", "models/actors/skydome.zmm", false},
      {"models/door.txt", "models/actors/door.zmm", false},
      {"models/door_open.txt", "models/actors/door_open.zma", false},
      {"models/medkit.txt", "models/actors/medkit.zmm", false},
      {"models/screen.txt", "models/actors/screen.zmm", false},
      {"models/guard.txt", "models/actors/guard.zmm", false},
      {"models/guard_idle.txt", "models/actors/guard_idle.zma", false},
      {"models/guard_walk.txt", "models/actors/guard_walk.zma", false},
      {"models/guard_attack.txt", "models/actors/guard_attack.zma", false},
      {"models/player.txt", "models/actors/player.zmm", false},
      {"models/player_idle.txt", "models/actors/player_idle.zma", false},
      {"models/player_walk.txt", "models/actors/player_walk.zma", false},
      {"models/sword.txt", "models/actors/sword.zmm", false},
      {"models/camera_flyby.txt", "scripts/Camera_main_flyby.zma", false},
      // The player example's clothed figure, beside the level.
      {"avatar/figure.txt", "../avatar/0/figure/figure.zmm", false},
      {"avatar/body.txt", "../avatar/0/figure/clothing/outfit/body.zmmc", false},
      {"avatar/shirt.txt", "../avatar/0/figure/clothing/outfit/shirt.zmmc", false},
      {"avatar/jacket.txt", "../avatar/0/figure/clothing/outfit/jacket.zmmc", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // EXPECT_TRUE keeps a mismatch's output to the build hint instead of printing both whole
    // files.
    EXPECT_TRUE(vtest::ReadAll(kLevel / c.file) == Written(kSources / c.description, c.binary))
        << "run demo/sources/build.sh";
  }
}

TEST(DemoSources, TheSignIsWhatTheTextToolExtrudes) {
  vtest::TempDir tmp;
  // The tool takes the output path first, then each word of the args file, split on whitespace and
  // single-quoted for the shell.
  std::istringstream args(vtest::ReadAll(kSources / "models" / "sign_args.txt"));
  std::string cmd = "'" + (fs::path(VELMORA_BINARY_DIR) / "text_sign_write").string() + "' '" +
                    (tmp.Path() / "sign.txt").string() + "'";
  for (std::string word; args >> word;) cmd += " '" + word + "'";
  const vtest::CommandResult run = vtest::RunCommand(cmd);
  ASSERT_TRUE(run.exited) << run.stderrText;
  ASSERT_EQ(run.status, 0) << run.stderrText;
  // The first test ties sign.zmm to the checked-in sign description; this check ties that
  // description to the tool's fresh output.
  EXPECT_TRUE(vtest::ReadAll(tmp.Path() / "sign.txt") == vtest::ReadAll(kSources / "models" / "sign.txt"));
}

TEST(DemoSources, EveryActorModelHasItsScriptAndEveryScriptEndsItsLines) {
  int models = 0;
  // Only .zmm files count as actor models, and each needs a .txt of the same stem, e.g. guard.zmm
  // and guard.txt.
  for (const auto& entry : fs::directory_iterator(kLevel / "models" / "actors")) {
    if (entry.path().extension() != ".zmm") continue;
    ++models;
    fs::path script = entry.path();
    script.replace_extension(".txt");
    EXPECT_TRUE(fs::exists(script)) << script;
  }
  // Pins the number of actor models: adding or removing one must change this count as well.
  EXPECT_EQ(models, 8);
  // A last line without its line end is never read.
  for (const fs::path& dir : {kLevel / "scripts", kLevel / "models" / "actors"}) {
    for (const auto& entry : fs::directory_iterator(dir)) {
      const std::string ext = entry.path().extension().string();
      // Only .txt scripts and .vui layouts are checked; clip files and models in the same folders
      // are skipped.
      if (ext != ".txt" && ext != ".vui") continue;
      const std::string text = vtest::ReadAll(entry.path());
      // An empty file stops the test here, before substr(size() - 2) would start past the end.
      ASSERT_FALSE(text.empty()) << entry.path();
      // A file whose last line ends in a bare LF fails, as does one with no line end at all.
      EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << entry.path();
    }
  }
}

}  // namespace
