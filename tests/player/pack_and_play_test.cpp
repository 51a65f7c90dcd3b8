// The guide's stage in the package player's layout (docs/examples/stage/
// player): packed with vxp_pack's defaults and played by the real player in
// a scripted run, it shows and sounds as the same folder played where it
// lies. The player form holds the files of the stage's Level form.
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/io/file_loader.h"
#include "player/package_writer.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

using vtest::Lines;
using vtest::MessageMatches;

const fs::path kStage = vtest::SourceDir() / "docs" / "examples" / "stage";

struct Played {
  vtest::CommandResult run;
  std::string messages;       // the recorded messages, empty when none
  std::vector<std::string> cameraLog;
  std::vector<unsigned char> picture;  // RGB, top row first
  int width = 0, height = 0;
  int soundPeak = 0;  // of the mix the wave backend wrote
};

// One scripted run of the player, the mix written by OpenAL Soft's wave
// backend; each run in a folder of its own under out.
Played Play(const fs::path& out, const std::string& name, const std::string& commandLine) {
  const fs::path dir = out / name;
  fs::create_directories(dir / "t");
  const fs::path mix = dir / "mix.wav";
  {
    std::ofstream conf(dir / "alsoft.conf");
    conf << "[general]\nsample-type=int16\nchannels=stereo\n[wave]\nfile=" << mix.string() << "\n";
  }
  const std::string cmd =
      "env -u XDG_RUNTIME_DIR ALSOFT_DRIVERS=wave ALSOFT_CONF='" + (dir / "alsoft.conf").string() +
      "' VELMORA_HKLM='" + (dir / "system.ini").string() + "' VELMORA_HKCU='" + (dir / "user.ini").string() +
      "' VELMORA_MESSAGES='" + (dir / "messages.txt").string() +
      "' VELMORA_MAX_FRAMES=10 VELMORA_FIXED_DT=0.0333333 VELMORA_SCREENSHOT='" + (dir / "shot.png").string() +
      "' VELMORA_CAMERA_LOG='" + (dir / "camera.txt").string() + "' TMPDIR='" + (dir / "t").string() + "' '" +
      (fs::path(VELMORA_BINARY_DIR) / "velmora-player").string() + "' " + commandLine;
  Played p;
  p.run = vtest::RunCommand(cmd);
  if (fs::exists(dir / "messages.txt")) p.messages = vtest::ReadAll(dir / "messages.txt");
  std::istringstream log(vtest::ReadAll(dir / "camera.txt"));
  for (std::string line; std::getline(log, line);) p.cameraLog.push_back(line);
  int n = 0;
  if (unsigned char* px = stbi_load((dir / "shot.png").c_str(), &p.width, &p.height, &n, 3)) {
    p.picture.assign(px, px + static_cast<size_t>(p.width) * p.height * 3);
    stbi_image_free(px);
  }
  const std::string wav = fs::exists(mix) ? vtest::ReadAll(mix) : std::string();
  const size_t data = wav.find("data");
  for (size_t i = data == std::string::npos ? wav.size() : data + 8; i + 1 < wav.size(); i += 2) {
    const int v = static_cast<int16_t>(static_cast<uint8_t>(wav[i]) | (static_cast<uint8_t>(wav[i + 1]) << 8));
    p.soundPeak = std::max(p.soundPeak, std::abs(v));
  }
  return p;
}

std::vector<int> Pixel(const Played& p, int x, int y) {
  const unsigned char* px = p.picture.data() + (static_cast<size_t>(y) * p.width + x) * 3;
  return {px[0], px[1], px[2]};
}

TEST(PackAndPlay, TheStagePackedWithTheDefaultsPlaysAsWhereItLies) {
  vtest::TempDir tmp;
  // The author's folder, copied: a run must not be able to touch the tree.
  const fs::path folder = tmp.Path() / "stage";
  fs::copy(kStage / "player", folder, fs::copy_options::recursive);
  const fs::path package = tmp.Path() / "stage.vxp";
  const vtest::CommandResult pack = vtest::RunCommand(
      "'" + (fs::path(VELMORA_BINARY_DIR) / "vxp_pack").string() + "' '" + folder.string() + "' '" +
      package.string() + "'");
  ASSERT_TRUE(pack.exited && pack.status == 0) << pack.stderrText;
  // Nothing left out, and a version the default player plays.
  EXPECT_EQ(pack.stderrText, "");
  const std::string bytes = vtest::ReadAll(package);
  ASSERT_GT(bytes.size(), 50u);
  EXPECT_EQ(bytes.substr(44, 6), std::string("1\0" "0\0" "0\0", 6));

  const Played packed = Play(tmp.Path(), "packed", "'" + package.string() + "' 60");
  const Played inPlace = Play(tmp.Path(), "in-place", "'" + (folder / "stage.vrx").string() + "' 60");
  for (const Played* p : {&packed, &inPlace}) {
    SCOPED_TRACE(p == &packed ? "packed" : "in place");
    ASSERT_TRUE(p->run.exited) << p->run.stderrText;
    EXPECT_EQ(p->run.status, 0) << p->run.stderrText;
    EXPECT_EQ(p->messages, "");
    // The camera of Camera_main_script.txt, not the default one.
    ASSERT_FALSE(p->cameraLog.empty());
    std::istringstream first(p->cameraLog.front());
    long pass = 0;
    float x = 0, y = 0, z = 0;
    first >> pass >> x >> y >> z;
    EXPECT_EQ(std::vector<float>({x, y, z}), std::vector<float>({0, -110, 45})) << p->cameraLog.front();
    // The world's looped sound is heard.
    EXPECT_GT(p->soundPeak, 1000);
    // The world's sky above, the crate in the middle.
    ASSERT_GT(p->width, 0);
    EXPECT_EQ(Pixel(*p, p->width / 2, 2), (std::vector<int>{30, 40, 70}));
    EXPECT_NE(Pixel(*p, p->width / 2, p->height / 2), (std::vector<int>{30, 40, 70}));
  }
  EXPECT_EQ(packed.width, inPlace.width);
  EXPECT_EQ(packed.height, inPlace.height);
  EXPECT_TRUE(packed.picture == inPlace.picture) << "the packed stage looks other than the stage in place";
}

// The stage's player form packed with vxp_pack's defaults.
void PackStage(const fs::path& package) {
  const vtest::CommandResult pack = vtest::RunCommand("'" + (fs::path(VELMORA_BINARY_DIR) / "vxp_pack").string() +
                                                      "' '" + (kStage / "player").string() + "' '" + package.string() + "'");
  ASSERT_TRUE(pack.exited) << pack.stderrText;
  ASSERT_EQ(pack.status, 0) << pack.stderrText;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// A usual mistake, made in a copy of the stage: what the player records and
// its exit status, played where it lies and packed.
struct Mistake {
  const char* name;
  // The mistake, made in the copied folder.
  std::function<void(const fs::path&)> make;
  // The recorded messages and the exit status, in place and packed.
  std::vector<std::string> inPlace, packed;
  int inPlaceStatus, packedStatus;
  // The world plays (an actor without its script is made without one,
  // as in the standard program), and the packer packs it.
  bool plays = false;
};

// The file `rel` of the copied folder changed by `change`.
std::function<void(const fs::path&)> EditInCopy(const std::string& rel, std::function<std::string(std::string)> change) {
  return [rel, change](const fs::path& folder) {
    const std::string text = change(vtest::ReadAll(folder / rel));
    std::ofstream(folder / rel, std::ios::binary) << text;
  };
}

// The stage's intro block holding `lines` alone.
std::function<void(const fs::path&)> IntroBlockOf(const std::string& lines) {
  const std::string stageProject = vtest::ReadAll(kStage / "player" / "stage.vrx");
  const std::string head = "//INTROSCRIPT//\r\n";
  const size_t from = stageProject.find(head) + head.size();
  const size_t to = stageProject.find("//ENDBLOCK//", from);
  return EditInCopy("stage.vrx", [=](std::string text) { return text.substr(0, from) + lines + text.substr(to); });
}

const std::string kCorrupt = "\\nis incomplete or corrupt.\\nTry re-exporting the file.";
const std::string kMissingIntro = "Script Error\tMissing Intro Script!\\nAborting.";

// Each mistake one at a time: the player names the file (or the intro) as
// the standard program does, and a model that cannot be loaded or a message
// that says "Aborting." ends the run before the first play pass.
void PlayEachMistake(const std::vector<Mistake>& cases) {
  for (const Mistake& c : cases) {
    SCOPED_TRACE(c.name);
    vtest::TempDir tmp;
    const fs::path folder = tmp.Path() / "stage";
    fs::copy(kStage / "player", folder, fs::copy_options::recursive);
    c.make(folder);
    const fs::path package = tmp.Path() / "stage.vxp";
    const vtest::CommandResult pack = vtest::RunCommand("'" + (fs::path(VELMORA_BINARY_DIR) / "vxp_pack").string() +
                                                        "' '" + folder.string() + "' '" + package.string() + "'");
    ASSERT_TRUE(pack.exited) << pack.stderrText;
    if (c.plays) {
      EXPECT_EQ(pack.status, 0) << pack.stderrText;
    }
    if (pack.status != 0) {
      // The packer refuses a project file the player stops on: such a
      // package is made as another tool would make it.
      ZPackContents contents;
      contents.version = u"100";
      // Its text as the player reads the file.
      ZFileLoader loader(nullptr);
      if (loader.ReadTextFile(plat::Utf8ToUtf16((folder / "stage.vrx").string()), nullptr, false) == 0)
        contents.project.assign(loader.Text(), loader.TextLength());
      std::ofstream(package, std::ios::binary) << BuildPackage(contents);
    }
    const Played inPlace = Play(tmp.Path(), "in-place", "'" + (folder / "stage.vrx").string() + "' 60");
    const Played packed = Play(tmp.Path(), "packed", "'" + package.string() + "' 60");
    for (const auto& [played, expected] : {std::pair{&inPlace, &c.inPlace}, std::pair{&packed, &c.packed}}) {
      SCOPED_TRACE(played == &packed ? "packed" : "in place");
      ASSERT_TRUE(played->run.exited) << played->run.stderrText;
      EXPECT_EQ(played->run.status, played == &inPlace ? c.inPlaceStatus : c.packedStatus);
      const std::vector<std::string> lines = Lines(played->messages);
      EXPECT_EQ(lines.size(), expected->size()) << played->messages;
      for (size_t i = 0; i < std::min(lines.size(), expected->size()); ++i)
        EXPECT_TRUE(MessageMatches(lines[i], (*expected)[i])) << lines[i] << "\nexpected " << (*expected)[i];
      // Without play passes, the camera was never placed.
      EXPECT_EQ(!played->cameraLog.empty(), c.plays) << played->cameraLog.size() << " play passes";
    }
    if (c.plays) {
      EXPECT_TRUE(packed.picture == inPlace.picture) << "the package looks other than the folder in place";
    }
  }
}

// A model that cannot be read and a file that is empty, in place and packed.
TEST(PackAndPlay, AMistakeIsNamedAsByTheStandardProgramAndAFailedLoadEndsTheRun) {
  PlayEachMistake({
      {"an actor model whose line ends were converted twice",
       EditInCopy("0/crate/crate.zmm", [](std::string t) { return Replaced(t, "\r\n", "\r\r\n"); }),
       {"File Error\t*/0/crate/crate.zmm" + kCorrupt, "Could not load actor.\t"},
       {"File Error\t*/0/crate.zmm" + kCorrupt, "Could not load actor.\t"},
       1, 1},
      {"a terrain model whose line ends were converted twice",
       EditInCopy("0/floor/floor.zmm", [](std::string t) { return Replaced(t, "\r\n", "\r\r\n"); }),
       {"File Error\t*/0/floor/floor.zmm" + kCorrupt, "Could not create static zmm file.\t"},
       {"File Error\t*/0/floor.zmm" + kCorrupt, "Could not create static zmm file.\t"},
       1, 1},
      {"an actor model whose magic word is wrong",
       EditInCopy("0/crate/crate.zmm", [](std::string t) { return Replaced(t, "ZMODEL", "ZMODAL"); }),
       {"File Error\t*/0/crate/crate.zmm" + kCorrupt, "Could not load actor.\t"},
       {"File Error\t*/0/crate.zmm" + kCorrupt, "Could not load actor.\t"},
       1, 1},
      {"an empty project file", EditInCopy("stage.vrx", [](std::string) { return std::string(); }),
       {"File Error\tFile is empty: */stage/stage.vrx"}, {kMissingIntro}, 1, 5},
      {"a project file that is a byte-order mark alone",
       EditInCopy("stage.vrx", [](std::string) { return std::string("\xFF\xFE"); }),
       {"File Error\tFile is empty: */stage/stage.vrx"}, {kMissingIntro}, 1, 5},
      {"an empty actor script", EditInCopy("0/crate/crate.txt", [](std::string) { return std::string(); }),
       {"File Error\tFile is empty: */0/crate/crate.txt"}, {"File Error\tFile is empty: */0/crate.zms"}, 0, 0,
       true},
      // Played as an empty world block is: the models, the camera and no
      // world script.
      {"a project file without a world block",
       EditInCopy("stage.vrx", [](std::string t) { return t.substr(0, t.find("[WORLD]")); }), {}, {}, 0, 0, true},
  });
}

// An intro block that is empty or holds a byte-order mark, in place and
// packed.
TEST(PackAndPlay, AnIntroBlockThatIsEmptyOrHoldsAMarkIsNamedAsByTheStandardProgram) {
  const std::string markWord = "Script Error\tScript value \"";
  const std::string inPlaceWord = "\" is not a valid script command.\\n*/stage/stage.vrx\\nAborting.";
  const std::string packedWord = "\" is not a valid script command.\\n*/Intro_script.txt\\nAborting.";
  PlayEachMistake({
      {"an empty intro block", IntroBlockOf(""), {kMissingIntro}, {kMissingIntro}, 5, 5},
      {"an intro block whose one line is a byte-order mark",
       [&](const fs::path& folder) {
         // A UTF-8 project file: the mark inside it is a character.
         IntroBlockOf("\xEF\xBB\xBF\r\n")(folder);
         const std::string text = vtest::ReadAll(folder / "stage.vrx");
         std::ofstream(folder / "stage.vrx", std::ios::binary) << "\xEF\xBB\xBF" << text;
       },
       {"Script Error\tScript value \"\xEF\xBB\xBF\" is not a valid script command.\\n*/stage/stage.vrx\\nAborting."},
       {"Script Error\tScript value \"\xEF\xBB\xBF\" is not a valid script command.\\n*/Intro_script.txt\\nAborting."},
       5, 5},
      // The stage's project file has no mark of its own at its start. As
      // well-formed UTF-8 a mark in it is the one character, a word the
      // player does not know; in a file that is not (a Latin-1 accent in
      // a comment), the three characters of its bytes.
      {"a mark line, then a comment in Latin-1",
       IntroBlockOf("\xEF\xBB\xBF\r\n// the stage\xB4s intro\r\nscriptunits inches\r\n"),
       {markWord + "\xC3\xAF\xC2\xBB\xC2\xBF" + inPlaceWord}, {markWord + "\xC3\xAF\xC2\xBB\xC2\xBF" + packedWord}, 5, 5},
      {"a mark line before the commands", IntroBlockOf("\xEF\xBB\xBF\r\nscriptunits inches\r\nendscript\r\n"),
       {markWord + "\xEF\xBB\xBF" + inPlaceWord}, {markWord + "\xEF\xBB\xBF" + packedWord}, 5, 5},
      {"a mark glued to the first command", IntroBlockOf("\xEF\xBB\xBFscriptunits inches\r\n"),
       {markWord + "\xEF\xBB\xBFscriptunits" + inPlaceWord}, {markWord + "\xEF\xBB\xBFscriptunits" + packedWord}, 5,
       5},
  });
}

// A play list whose first package fails, then the stage's package. A failed
// intro ends only its item: its message once, then the next package plays
// (the play passes run and the stage's picture is drawn), and the run ends
// as the frame limit ends it. A model that cannot be read ends the load, and
// with it the list and the player: its messages, status 1, and the next
// package never plays.
TEST(PackAndPlay, AFailedIntroEndsItsItemAndAModelThatCannotBeReadEndsThePlayList) {
  vtest::TempDir tmp;
  const fs::path good = tmp.Path() / "stage.vxp";
  ASSERT_NO_FATAL_FAILURE(PackStage(good));
  const Played alone = Play(tmp.Path(), "alone", "'" + good.string() + "' 60");
  // Made as another tool would make them: the packer refuses an empty
  // intro, and packs a model's bytes as they are.
  ZPackContents noIntro;
  noIntro.version = u"100";
  noIntro.project = u"[INTRO]\r\n//INTROSCRIPT//\r\n//ENDBLOCK//\r\n[WORLD]\r\n//WORLDSCRIPT//\r\nfog on\r\n//ENDBLOCK//\r\n";
  ZPackContents badModel;
  badModel.version = u"100";
  badModel.project = u"[INTRO]\r\n//INTROSCRIPT//\r\nscriptunits inches\r\n//ENDBLOCK//\r\n[WORLD]\r\n//WORLDSCRIPT//\r\nfog on\r\n//ENDBLOCK//\r\n";
  ZPackModel m;
  m.name = u"Hut";
  m.model = "not a model at all";
  badModel.groups.push_back({m});
  const struct {
    const char* what;
    ZPackContents first;
    std::string messages;
    int status;
    bool nextPlays;
  } cases[] = {
      {"a failed intro", noIntro, "Script Error\tMissing Intro Script!\\nAborting.\n", 0, true},
      {"a model that cannot be read", badModel,
       "File Error\t*/0/Hut.zmm\\nis incomplete or corrupt.\\nTry re-exporting the file.\nCould not create static zmm file.\t\n", 1,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "first" + std::to_string(&c - cases);
    const fs::path first = tmp.Path() / (name + ".vxp");
    std::ofstream(first, std::ios::binary) << BuildPackage(c.first);
    const fs::path list = tmp.Path() / (name + ".vxl");
    std::ofstream(list, std::ios::binary) << "Package\tSeconds\r\n" << first.string() << "\t60\r\n" << good.string() << "\t60\r\n";
    const Played listed = Play(tmp.Path(), name, "'" + list.string() + "'");
    ASSERT_TRUE(listed.run.exited) << listed.run.stderrText;
    EXPECT_EQ(listed.run.status, c.status) << listed.run.stderrText;
    const std::vector<std::string> lines = Lines(listed.messages), expected = Lines(c.messages);
    ASSERT_EQ(lines.size(), expected.size()) << listed.messages;
    for (size_t i = 0; i < lines.size(); ++i)
      EXPECT_TRUE(MessageMatches(lines[i], expected[i])) << lines[i] << "\nexpected " << expected[i];
    EXPECT_EQ(!listed.cameraLog.empty(), c.nextPlays) << "the next package's play passes";
    if (c.nextPlays) {
      ASSERT_FALSE(listed.picture.empty());
      EXPECT_EQ(listed.picture, alone.picture);
    }
  }
}

// A package or a project file played where it lies, given without a play
// time or with 0, shows its first picture of play and the player ends by
// itself, with status 0: the play time counts from the end of the load, and
// the loading picture's four seconds have passed by then.
TEST(PackAndPlay, APackageWithoutAPlayTimeShowsItsFirstPictureAndEnds) {
  vtest::TempDir tmp;
  const fs::path good = tmp.Path() / "stage.vxp";
  ASSERT_NO_FATAL_FAILURE(PackStage(good));
  const std::string inPlace = (kStage / "player" / "stage.vrx").string();
  const std::pair<std::string, std::string> runs[] = {{good.string(), ""}, {inPlace, " 0"}};
  for (size_t i = 0; i < std::size(runs); ++i) {
    const auto& [played, time] = runs[i];
    SCOPED_TRACE(played + time);
    const Played p = Play(tmp.Path(), "run" + std::to_string(i), "'" + played + "'" + time);
    ASSERT_TRUE(p.run.exited) << p.run.stderrText;
    EXPECT_EQ(p.run.status, 0) << p.run.stderrText;
    EXPECT_EQ(p.messages, "");
    // One play pass of the ten the run may take.
    EXPECT_EQ(p.cameraLog.size(), 1u);
    EXPECT_FALSE(p.picture.empty());
  }
}

// vxp_pack on the stage's player form with one project file or folder
// changed, or its output put in the way of the author's files: a project
// file the player would stop on at once is refused by name with nothing
// written, one it cannot read (UTF-16 without its mark) with the file
// reader's message, an intro its reader stops on with its own message (a
// byte-order mark read as a word, alone, before commands or glued to the
// first), a layout its reader refuses with that reader's; one without a
// world block, or whose intro reader shows a message and reads on, is
// packed with a warning, and the mark's characters where the reader takes
// them for no word (a comment, a name) change nothing. A second project
// file is refused, both named. A group folder without its model, and a
// hidden file, are named as left out and the rest packed. An output that
// is a file the pack reads (by any name), another file inside the folder,
// or a new file in a folder the pack reads anywhere but a package right
// beside the project file (found by what its folders are: through a link
// into the folder, or a folder of it that is a link to one elsewhere) is
// refused by name, naming the file by its path as it is on disk, and every
// file of the folder is as it was; a package inside the folder, wherever it
// lies and whatever the case of its name, is never packed into a package.
// An output not named as the player plays a package is written, with a
// warning. Names are said with their control characters shown as the
// programs' messages show them.
TEST(PackAndPlay, VxpPackRefusesAProjectFileThePlayerStopsOnOrAnOutputOverTheAuthorsFiles) {
  const std::string intro = "[INTRO]\r\n//INTROSCRIPT//\r\nscriptunits inches\r\n//ENDBLOCK//\r\n";
  const std::string world = "[WORLD]\r\n//WORLDSCRIPT//\r\nsetbackgroundcolor 30 40 70\r\n//ENDBLOCK//\r\n";
  const std::string leftOutPackage = "vxp_pack: left out stage.vxp: a package is never packed into a package\n";
  // The intro reader's own message, and, for a mark, what an editor hides.
  const auto stopsOn = [](const std::string& word, const std::string& mark) {
    return "vxp_pack: the project file <vrx> has an intro script the player stops on (its lines between \"[INTRO]\", "
           "\"//INTROSCRIPT//\" and \"//ENDBLOCK//\"): \"Script Error: Script value \"" +
           word + "\" is not a valid script command.\\n<vrx>\\nAborting.\"" + mark + "\n";
  };
  const std::string markShown = "; the intro holds a byte-order mark, which an editor does not show";
  const std::string markRead = markShown +
                               ", and as the file has no mark of its own at its start, the player reads the mark's "
                               "three bytes as the characters \"\xC3\xAF\xC2\xBB\xC2\xBF\"";
  const std::string threeChars = "\xC3\xAF\xC2\xBB\xC2\xBF";
  const std::string latin1 = "[PROJECT]\r\n//SETTINGS//\r\nB\xFChne\r\n//ENDBLOCK//\r\n";
  const auto introOf = [&](const std::string& lines) {
    return "[INTRO]\r\n//INTROSCRIPT//\r\n" + lines + "//ENDBLOCK//\r\n" + world;
  };
  const std::string newInside =
      "vxp_pack: the output <out> is a new file inside the folder being packed, where only a package (\".vxp\") "
      "right beside the project file is written; nothing was written";
  const std::string notPlayed =
      "vxp_pack: <out> does not end in \".vxp\", and the player plays a package only by such a name (it finds no "
      "other); the package is written all the same\n";
  const struct {
    const char* what;
    bool ownProject;      // the stage's own, else the text below
    std::string project;
    const char* extra;    // a file written into the folder: a package (the stage's) when it is named so
    // Where the package goes: empty, beside the folder; "<link>", a hard
    // link beside the folder to the project file; "<crate>/NAME", NAME in a
    // link beside the folder to the folder's model folder 0/crate; else a
    // path from the folder.
    const char* output;
    int status;
    std::string said;  // on stderr; "<out>" is the output's path
    bool twice = false;  // packed twice: the same package, the second time left out of itself
    bool asTheStage = false;  // the package is the stage's, byte for byte
    bool otherCase = false;   // the folder given in another case than on disk
  } cases[] = {
      {"empty", false, "", "", "", 1, "the project file <vrx> is empty"},
      {"a UTF-16 byte-order mark alone", false, "\xFF\xFE", "", "", 1, "the project file <vrx> is empty"},
      {"line ends alone", false, "\r\n\r\n", "", "", 1, "the project file <vrx> is empty"},
      {"no intro", false, world, "", "", 1, "the project file <vrx> has no intro script"},
      {"an empty intro block", false, "[INTRO]\r\n//INTROSCRIPT//\r\n//ENDBLOCK//\r\n" + world, "", "", 1,
       "the project file <vrx> has no intro script"},
      // A UTF-8 project file: the mark inside it is a character.
      {"an intro block of a byte-order mark alone", false,
       "\xEF\xBB\xBF[INTRO]\r\n//INTROSCRIPT//\r\n\xEF\xBB\xBF\r\n//ENDBLOCK//\r\n" + world, "", "", 1,
       stopsOn("\xEF\xBB\xBF", markShown)},
      // Without a leading mark, well-formed UTF-8 reads the mark as the
      // one character too.
      {"an intro block of a byte-order mark alone, no leading mark", false, introOf("\xEF\xBB\xBF\r\n"), "", "", 1,
       stopsOn("\xEF\xBB\xBF", markShown)},
      // A file without a leading mark that is not well-formed UTF-8 (a
      // Latin-1 letter in its settings) is read a character a byte: the
      // player reads a mark as the three characters it stops on.
      {"an intro block of a byte-order mark alone, no leading mark, Latin-1, LF line ends", false,
       latin1 + "[INTRO]\n//INTROSCRIPT//\n\xEF\xBB\xBF\n//ENDBLOCK//\n[WORLD]\n//WORLDSCRIPT//\nfog on\n//ENDBLOCK//\n",
       "", "", 1, stopsOn(threeChars, markRead)},
      {"an intro block of a byte-order mark alone, no leading mark, Latin-1, CR LF line ends", false,
       latin1 + introOf("\xEF\xBB\xBF\r\n"), "", "", 1, stopsOn(threeChars, markRead)},
      {"an intro block of a byte-order mark alone, no leading mark, Latin-1, mixed line ends", false,
       latin1 + "[INTRO]\r\n//INTROSCRIPT//\n \xEF\xBB\xBF\t\r\n\n//ENDBLOCK//\r\n" + world, "", "", 1,
       stopsOn(threeChars, markRead)},
      {"a mark line, then a comment, no leading mark, Latin-1", false,
       latin1 + introOf("\xEF\xBB\xBF\r\n// the stage's intro\r\nscriptunits inches\r\n"), "", "", 1,
       stopsOn(threeChars, markRead)},
      {"a mark line before the commands, no leading mark, Latin-1", false,
       latin1 + introOf("\xEF\xBB\xBF\r\nscriptunits inches\r\nendscript\r\n"), "", "", 1,
       stopsOn(threeChars, markRead)},
      {"a mark glued to the first command, no leading mark, Latin-1", false,
       latin1 + introOf("\xEF\xBB\xBFscriptunits inches\r\n"), "", "", 1,
       stopsOn(threeChars + "scriptunits", markRead)},
      {"a word the intro reader does not know", false, introOf("scriptunits inches\r\nfullscreen\r\n"), "", "", 1,
       stopsOn("fullscreen", "")},
      // Text the player reads no intro from, said in the file reader's
      // words alone; zero bytes that end the text as a C string's end does
      // are no fault.
      {"saved as UTF-16 without its mark", false,
       vtest::Utf16Le(u"[INTRO]\r\n//INTROSCRIPT//\r\nscriptunits inches\r\n//ENDBLOCK//\r\n"), "", "", 1,
       "vxp_pack: the project file <vrx> is one the player cannot read: \"File Error: File holds zero bytes amid its "
       "text, as UTF-16 saved without its byte-order mark does: <vrx>\\nText is read as UTF-8, as Latin-1, or as "
       "UTF-16 with its byte-order mark (FF FE or FE FF).\"\n"},
      {"ending in a zero byte and CR LF", false, intro + world + std::string("\0\r\n", 3), "", "", 0, ""},
      // Only where the reader takes them for a word do they stop it.
      {"the mark's three characters in a comment", false,
       introOf("// \xEF\xBB\xBF the stage's intro\r\nscriptunits inches\r\n"), "", "", 0, ""},
      // There they make a name of no picture in the folder: in a file of
      // well-formed UTF-8 the mark is one character of the name.
      {"the mark's three bytes in a picture's name", false,
       introOf("scriptunits inches\r\nloading \"\xEF\xBB\xBFtitle.png\"\r\n"), "", "", 0,
       "vxp_pack: the intro's \"loading\" line names \"\xEF\xBB\xBF"
       "title.png\", which is not in the folder <folder> (the player looks for it in the folder's textures "
       "folder, then beside the project file): the world loads without the intro's loading picture, packed or "
       "not\n"},
      {"the mark's three characters in a picture's name", false,
       latin1 + introOf("scriptunits inches\r\nloading \"\xEF\xBB\xBFtitle.png\"\r\n"), "", "", 0,
       "vxp_pack: the intro's \"loading\" line names \"" + threeChars +
           "title.png\", which is not in the folder <folder> (the player looks for it in the folder's textures "
           "folder, then beside the project file): the world loads without the intro's loading picture, packed or "
           "not\n"},
      {"intro units the reader does not know", false, introOf("scriptunits furlongs\r\n"), "", "", 0,
       "vxp_pack: the project file <vrx> has an intro script that, played, shows \"Script Error: Specified Script "
       "units are unsupported.\", and the player reads no further lines of it\n"},
      {"a layout block of a byte-order mark alone, no leading mark", false,
       introOf("scriptunits inches\r\n") + "[VUI]\r\n//VUISCRIPT//\r\n\xEF\xBB\xBF\r\n//ENDBLOCK//\r\n", "", "", 1,
       "vxp_pack: the project file <vrx> has a layout the player's load stops on (its lines between \"[VUI]\", "
       "\"//VUISCRIPT//\" and \"//ENDBLOCK//\"): \"<vrx> is an Invalid GUI file.\", then \"Initialization failed\"\n"},
      // A package holds one project file: which one would be the packer's
      // guess.
      {"a second project file, a copy", true, "", "Copy of stage.vrx", "", 1,
       "vxp_pack: the folder <folder> holds two project files, \"Copy of stage.vrx\" and \"stage.vrx\", and a package "
       "holds one: move the other out of the folder\n"},
      {"a second project file, another case", true, "", "Stage.VRX", "", 1,
       "holds two project files, \"Stage.VRX\" and \"stage.vrx\", and a package holds one: move the other out of the "
       "folder\n"},
      {"no world block", false, intro, "", "", 0,
       "vxp_pack: the project file <vrx> has no world block (\"[WORLD]\", \"//WORLDSCRIPT//\", the world script's "
       "lines and \"//ENDBLOCK//\"), so the world will be empty\n"},
      {"an empty world block", false, intro + "[WORLD]\r\n//WORLDSCRIPT//\r\n//ENDBLOCK//\r\n", "", "", 0, ""},
      // The player's words name the file as it lies in the folder.
      {"a shared texture named as no file may be", true, "", "Shared Textures/a:b.png", "", 1,
       "vxp_pack: every player would refuse the package: \"It names a file \"Shared Textures/a:b.png\", which is no "
       "name a file may have here: it holds \":\".\"; nothing was written\n"},
      {"a folder without its model", true, "", "0/notes/readme.md", "", 0,
       "vxp_pack: left out 0/notes: a folder without its model"},
      {"a hidden file", true, "", ".notes.txt", "", 0,
       "vxp_pack: left out .notes.txt: a package holds no hidden files or folders (names that start with \".\")\n",
       false, true},
      {"the output the project file (\".vrx\" typed for \".vxp\")", true, "", "", "stage.vrx", 1,
       "vxp_pack: the output <out> is a file the package is made from; nothing was written (a package's name ends "
       "in \".vxp\")\n"},
      {"the output a model", true, "", "", "0/crate/crate.zmm", 1,
       "vxp_pack: the output <out> is a file the package is made from"},
      {"the output a hard link to the project file", true, "", "", "<link>", 1,
       "vxp_pack: the output <out> is <vrx>, a file the package is made from; nothing was written\n"},
      {"the output another file inside the folder", true, "", "notes.txt", "notes.txt", 1,
       "vxp_pack: the output <out> is a file inside the folder being packed"},
      {"the output a new text file inside the folder", true, "", "", "new.txt", 1,
       newInside + " (a package's name ends in \".vxp\")\n"},
      {"the output a new project file inside the folder", true, "", "", "Glade.vrx", 1, newInside},
      {"the output a new file in a subfolder", true, "", "", "sounds/b.txt", 1, newInside},
      {"the output a new package in a model folder", true, "", "", "0/crate/new.vxp", 1, newInside + "\n"},
      {"the output a new package in a model folder reached through a link", true, "", "", "<crate>/new.vxp", 1,
       "vxp_pack: the output <out> is <folder>/0/crate/new.vxp, a new file inside the folder being packed"},
      // Folders the pack reads that lie elsewhere, through links.
      {"the output a new file in the user textures, a link to a folder elsewhere", true, "", "",
       "<textures>/new.txt", 1,
       "vxp_pack: the output <out> is <folder>/User Textures/new.txt, a new file inside the folder being packed, "
       "where only a package (\".vxp\") right beside the project file is written; nothing was written (a package's "
       "name ends in \".vxp\")\n"},
      {"the output a new package in a model folder that is a link to a folder elsewhere", true, "", "",
       "<model-link>/new.vxp", 1,
       "vxp_pack: the output <out> is <folder>/0/crate/new.vxp, a new file inside the folder being packed"},
      {"the output the project file, the folder given in another case", true, "", "", "stage.vrx", 1,
       "vxp_pack: the output <out> is a file the package is made from; nothing was written (a package's name ends "
       "in \".vxp\")\n", false, false, true},
      {"the output an earlier package in a model folder", true, "", "0/crate/old.vxp", "0/crate/old.vxp", 1,
       "vxp_pack: the output <out> is a file inside the folder being packed"},
      {"the output a package inside the folder", true, "", "", "stage.vxp", 0, "", true, true},
      {"a package put in a model folder", true, "", "0/crate/old.vxp", "", 0,
       "vxp_pack: left out 0/crate/old.vxp: a package is never packed into a package\n", false, true},
      {"a package put among the sounds", true, "", "sounds/old.vxp", "", 0,
       "vxp_pack: left out sounds/old.vxp: a package is never packed into a package\n", false, true},
      // What a file is does not hang on the case of its name.
      {"a package named .VXP beside the project file", true, "", "old.VXP", "", 0,
       "vxp_pack: left out old.VXP: a package is never packed into a package\n", false, true},
      {"a package named .Vxp among the sounds", true, "", "sounds/old.Vxp", "", 0,
       "vxp_pack: left out sounds/old.Vxp: a package is never packed into a package\n", false, true},
      // A name's control characters are shown as the programs' messages
      // show them (CR as \r, the others but LF and TAB as \xNN), never as
      // themselves for the terminal to obey.
      {"a sound named with a control character, which every player refuses", true, "", "sounds/h\x01um.wav", "", 1,
       "vxp_pack: every player would refuse the package: \"It names a file \"sounds/h\\x01um.wav\", which is no name "
       "a file may have here: it holds the control character U+0001.\"; nothing was written\n"},
      {"a package among the sounds named with an escape, a tab and a CR", true, "", "sounds/o\x1b[31mld\t\r.vxp", "",
       0, "vxp_pack: left out sounds/o\\x1b[31mld\t\\r.vxp: a package is never packed into a package\n", false, true},
      {"the output named .zip", true, "", "", "../glade.zip", 0, notPlayed, false, true},
      {"the output named .VXP", true, "", "", "../glade.VXP", 0, notPlayed, false, true},
  };
  vtest::TempDir tmp;
  // The stage's own package, as the author packs it.
  const fs::path stage = tmp.Path() / "stage";
  fs::copy(kStage / "player", stage, fs::copy_options::recursive);
  const std::string vxpPack = (fs::path(VELMORA_BINARY_DIR) / "vxp_pack").string();
  const vtest::CommandResult packed = vtest::RunProgram({vxpPack, stage.string(), (tmp.Path() / "stage.vxp").string()});
  ASSERT_TRUE(packed.exited && packed.status == 0) << packed.stderrText;
  const std::string stagePackage = vtest::ReadAll(tmp.Path() / "stage.vxp");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string n = std::to_string(&c - cases);
    const fs::path folder = tmp.Path() / ("f" + n);
    fs::copy(kStage / "player", folder, fs::copy_options::recursive);
    const fs::path vrx = folder / "stage.vrx";
    if (!c.ownProject) std::ofstream(vrx, std::ios::binary | std::ios::trunc) << c.project;
    const std::string extra = c.extra;
    if (!extra.empty()) {
      fs::create_directories((folder / extra).parent_path());
      std::ofstream(folder / extra, std::ios::binary)
          << (extra.ends_with(".vxp") ? stagePackage : std::string("the author's notes"));
    }
    const std::string output = c.output;
    fs::path package = folder / output;
    if (output.empty()) package = tmp.Path() / (n + ".vxp");
    if (output == "<link>") {
      package = tmp.Path() / (n + "-link.vxp");
      fs::create_hard_link(vrx, package);
    }
    if (output.starts_with("<crate>/")) {
      fs::create_directory_symlink(folder / "0" / "crate", tmp.Path() / (n + "-crate"));
      package = tmp.Path() / (n + "-crate") / output.substr(8);
    }
    if (output.starts_with("<textures>/")) {
      fs::create_directory(tmp.Path() / (n + "-textures"));
      fs::create_directory_symlink(tmp.Path() / (n + "-textures"), folder / "User Textures");
      package = tmp.Path() / (n + "-textures") / output.substr(11);
    }
    if (output.starts_with("<model-link>/")) {
      fs::rename(folder / "0" / "crate", tmp.Path() / (n + "-crate-elsewhere"));
      fs::create_directory_symlink(tmp.Path() / (n + "-crate-elsewhere"), folder / "0" / "crate");
      package = tmp.Path() / (n + "-crate-elsewhere") / output.substr(13);
    }
    const auto before = vtest::Snapshot(folder);
    const std::string outside = fs::exists(package) ? vtest::ReadAll(package) : std::string();

    const fs::path given = c.otherCase ? tmp.Path() / ("F" + n) : folder;
    const auto pack = [&] { return vtest::RunProgram({vxpPack, given.string(), package.string()}); };
    const vtest::CommandResult run = pack();
    ASSERT_TRUE(run.exited) << run.stderrText;
    EXPECT_EQ(run.status, c.status) << run.stderrText;
    std::string said = c.said;
    for (const auto& [mark, path] :
         {std::pair{"<vrx>", vrx}, std::pair{"<out>", package}, std::pair{"<folder>", folder}})
      for (size_t at = said.find(mark); at != std::string::npos; at = said.find(mark, at + 1))
        said.replace(at, strlen(mark), path.string());
    EXPECT_NE(run.stderrText.find(said), std::string::npos) << run.stderrText;
    if (c.said.empty()) {
      EXPECT_EQ(run.stderrText, "");
    }
    if (c.status != 0) {
      // Nothing written: the folder as it was, and no package beside it.
      EXPECT_EQ(vtest::Snapshot(folder), before);
      EXPECT_EQ(fs::exists(package) ? vtest::ReadAll(package) : std::string(), outside);
      continue;
    }
    // The folder as it was, but for the package written into it.
    auto after = vtest::Snapshot(folder);
    std::erase_if(after, [&](const auto& entry) { return folder / entry.first == package; });
    EXPECT_EQ(after, before);
    ASSERT_TRUE(fs::exists(package));
    if (c.asTheStage) {
      EXPECT_TRUE(vtest::ReadAll(package) == stagePackage) << "the package is not the stage's";
    }
    if (c.twice) {
      const std::string first = vtest::ReadAll(package);
      const vtest::CommandResult again = pack();
      ASSERT_TRUE(again.exited && again.status == 0) << again.stderrText;
      EXPECT_EQ(again.stderrText, leftOutPackage);
      EXPECT_TRUE(vtest::ReadAll(package) == first) << "the package packed again differs";
      after = vtest::Snapshot(folder);
      std::erase_if(after, [&](const auto& entry) { return folder / entry.first == package; });
      EXPECT_EQ(after, before);
    }
  }
}

// An output through a bind mount of a folder the pack reads (a model
// folder, or the project folder itself, mounted elsewhere) lands in that
// folder, however its path is spelt: it is refused by name as a new file
// inside the folder, and nothing is written. Each run has a mount namespace
// of its own, gone with it.
TEST(PackAndPlay, VxpPackRefusesAnOutputThroughABindMountOfTheFolder) {
  if (vtest::RunCommand("unshare -m true").status != 0) GTEST_SKIP() << "no mount namespace can be made here";
  const struct {
    const char* what;
    const char* mounted;  // in the folder
    const char* output;   // in the mount
    const char* inFolder;
  } cases[] = {
      {"a model folder", "0/crate", "new.vxp", "0/crate/new.vxp"},
      {"the folder itself, a new file in a subfolder", "", "sounds/new.vxp", "sounds/new.vxp"},
      {"the folder itself, a new file but a package", "", "new.txt", "new.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vtest::TempDir tmp;
    const fs::path folder = tmp.Path() / "stage";
    fs::copy(kStage / "player", folder, fs::copy_options::recursive);
    const fs::path mount = tmp.MakeDir("mount");
    const fs::path output = mount / c.output;
    const auto before = vtest::Snapshot(tmp.Path());
    const vtest::CommandResult run = vtest::RunCommand(
        "unshare -m sh -c \"mount --bind '" + (folder / c.mounted).string() + "' '" + mount.string() + "' && exec '" +
        (fs::path(VELMORA_BINARY_DIR) / "vxp_pack").string() + "' '" + folder.string() + "' '" + output.string() +
        "'\"");
    ASSERT_TRUE(run.exited) << run.stderrText;
    EXPECT_EQ(run.status, 1) << run.stderrText;
    EXPECT_NE(run.stderrText.find("vxp_pack: the output " + output.string() + " is " + (folder / c.inFolder).string() +
                                  ", a new file inside the folder being packed"),
              std::string::npos)
        << run.stderrText;
    EXPECT_EQ(vtest::Snapshot(tmp.Path()), before);
  }
}

// A package whose name is too long for the paths it unpacks to is said at
// pack time, with the player's own words and numbers: the player, run by
// the same user on the same machine (the same private folder), refuses it
// with them. The package is written all the same (the length counts this
// user's private folder here).
TEST(PackAndPlay, VxpPackSaysOfANameTooLongWhatThePlayerWillSay) {
  vtest::TempDir tmp;
  const std::string name(150, 'n');
  const fs::path package = tmp.Path() / "out" / (name + ".vxp");
  fs::create_directories(package.parent_path());
  // The player's private folder is velmora-<uid> of Play's temporary folder.
  const fs::path temporary = tmp.Path() / "long" / "t";
  fs::create_directories(temporary);
  const vtest::CommandResult pack =
      vtest::RunCommand("env -u XDG_RUNTIME_DIR TMPDIR='" + temporary.string() + "' '" +
                        (fs::path(VELMORA_BINARY_DIR) / "vxp_pack").string() + "' '" + (kStage / "player").string() +
                        "' '" + package.string() + "'");
  ASSERT_TRUE(pack.exited) << pack.stderrText;
  EXPECT_EQ(pack.status, 0) << pack.stderrText;
  const std::string deepest = (temporary / ("velmora-" + std::to_string(getuid()))).string() + "\\VRX\\" + name +
                              "\\" + name + ".vrx";
  const std::string refusal = "Unpacked, its file " + deepest + " would have a path of " +
                              std::to_string(deepest.size()) +
                              " characters, more than the 259 a path may have: give the package a shorter name.";
  EXPECT_EQ(pack.stderrText, "vxp_pack: " + package.string() + ", played here by this user, would be refused by the "
                             "player: \"" + refusal + "\" (the paths begin with this user's private folder on this "
                             "machine, which differs elsewhere); the package is written all the same\n");
  const Played played = Play(tmp.Path(), "long", "'" + package.string() + "' 60");
  ASSERT_TRUE(played.run.exited);
  EXPECT_NE(played.run.status, 0);
  // The record writes a backslash as "\\\\".
  EXPECT_EQ(played.messages, "VRX Player\tThe VXP file cannot be played: " + package.string() + "\\n" +
                                 Replaced(refusal, "\\", "\\\\") + "\n");
  // Written all the same: the stage's package, byte for byte.
  const std::string stage = (tmp.Path() / "stage.vxp").string();
  PackStage(stage);
  EXPECT_TRUE(vtest::ReadAll(package) == vtest::ReadAll(stage));
}

// The player form is the Level form laid out for the player: the same
// models, textures, camera script, actor script and sound, the world script
// as the project file's world block; the pictures and the sound are the
// demo's.
TEST(PackAndPlay, ThePlayerFormHoldsTheLevelFormsFiles) {
  const std::map<std::string, std::string> twins = {
      {"player/0/floor/floor.zmm", "Level/models/terrain/floor.zmm"},
      {"player/0/floor/wood.jpg", "Level/textures/wood.jpg"},
      {"player/0/crate/crate.zmm", "Level/models/actors/crate.zmm"},
      {"player/0/crate/crate.txt", "Level/models/actors/crate.txt"},
      {"player/0/crate/wood.jpg", "Level/textures/wood.jpg"},
      {"player/Camera_main_script.txt", "Level/scripts/Camera_main_script.txt"},
      {"player/sounds/alert.wav", "Level/sounds/alert.wav"},
      {"Level/sounds/alert.wav", "../../../demo/Level/sounds/alert.wav"},
  };
  for (const auto& [copy, original] : twins) {
    SCOPED_TRACE(copy);
    ASSERT_TRUE(fs::is_regular_file(kStage / copy));
    EXPECT_EQ(vtest::ReadAll(kStage / copy), vtest::ReadAll(kStage / original)) << "run docs/examples/build.sh";
  }
  const std::string world = vtest::ReadAll(kStage / "Level" / "scripts" / "world.txt");
  EXPECT_NE(vtest::ReadAll(kStage / "player" / "stage.vrx").find("[WORLD]\r\n//WORLDSCRIPT//\r\n" + world + "//ENDBLOCK//"),
            std::string::npos);
}

}  // namespace
