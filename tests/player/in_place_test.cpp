// Projects played where they lie: a play-list entry (or a command line) that
// names a project file (".vrx") plays the folder that holds it, as it is.
// The example world's clothed figure through the real program in a scripted
// run; then, in this process, the project file's scripts on both routes and
// the scripted-run hooks of the player and the screensaver.
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/engine.h"
#include "core/program.h"
#include "player/package.h"
#include "player/package_writer.h"
#include "player/player_program.h"
#include "player/project_in_place.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "platform/input_script.h"
#include "platform/message_box.h"
#include "platform/registry.h"
#include "support/test_support.h"
#include "tools/image_writers.h"

namespace fs = std::filesystem;

namespace {

ZString W(const std::string& s) { return plat::Utf8ToUtf16(s); }

using vtest::Snapshot;

// The picture's colours along one column, top down, as runs of the named
// colours (exact within 3 per channel) at least 3 pixels long; pixels of no
// named colour (edges) are passed over.
struct Named {
  const char* name;
  int rgb[3];
};
std::vector<std::string> ColumnRuns(const unsigned char* px, int w, int h, int x, const std::vector<Named>& colours) {
  std::vector<std::string> runs;
  std::string current;
  int length = 0;
  for (int y = 0; y < h; ++y) {
    const unsigned char* p = px + (static_cast<size_t>(y) * w + x) * 3;
    const char* name = nullptr;
    for (const Named& c : colours)
      if (std::abs(p[0] - c.rgb[0]) <= 3 && std::abs(p[1] - c.rgb[1]) <= 3 && std::abs(p[2] - c.rgb[2]) <= 3)
        name = c.name;
    if (!name) continue;
    if (current == name) {
      if (++length == 3 && (runs.empty() || runs.back() != current)) runs.push_back(current);
    } else {
      current = name;
      length = 1;
    }
  }
  return runs;
}

// The colour at the middle of a screenshot; empty when there is none.
std::vector<int> CentreColour(const fs::path& shot) {
  int w = 0, h = 0, n = 0;
  unsigned char* px = stbi_load(shot.c_str(), &w, &h, &n, 3);
  if (!px) return {};
  const unsigned char* centre = px + (static_cast<size_t>(h / 2) * w + w / 2) * 3;
  std::vector<int> rgb(centre, centre + 3);
  stbi_image_free(px);
  return rgb;
}

// The example world, copied where a package would be unpacked (the case in
// which deleting the played folder would go unnoticed elsewhere: the "VRX"
// folder of the run's own private folder, in a runtime folder of the
// test's), in the old block vocabulary that a project file's loader would
// save upgraded.
TEST(InPlaceRun, TheExampleFigurePlaysAndItsFolderStaysAsItWas) {
  vtest::TempDir tmp;
  const fs::path runtime = tmp.MakeDir("run");
  const fs::path project = runtime / ("velmora-" + std::to_string(getuid())) / "VRX" / "avatar";
  fs::create_directories(project.parent_path());
  for (const fs::path& f : {runtime, project.parent_path().parent_path(), project.parent_path()})
    ASSERT_EQ(chmod(f.c_str(), 0700), 0);
  fs::copy(vtest::SourceDir() / "demo" / "avatar", project, fs::copy_options::recursive);
  std::string vrx = vtest::ReadAll(project / "avatar.vrx");
  const std::string settings = "//SETTINGS//\r\n";
  ASSERT_NE(vrx.find(settings), std::string::npos);
  vrx.insert(vrx.find(settings) + settings.size(), "STARTDEFAULTLIGHTBLOCK\r\nENDDEFAULTLIGHTBLOCK\r\n");
  std::ofstream(project / "avatar.vrx", std::ios::binary) << vrx;
  tmp.Write("list.vxl", "Package\tSeconds\r\n" + (project / "avatar.vrx").string() + "\t60\r\n");
  const auto before = Snapshot(project);

  const fs::path out = tmp.Path();
  const std::string cmd = "env VELMORA_HKLM='" + (out / "system.ini").string() + "' VELMORA_HKCU='" +
                          (out / "user.ini").string() + "' VELMORA_MESSAGES='" + (out / "messages.txt").string() +
                          "' VELMORA_MAX_FRAMES=5 VELMORA_FIXED_DT=0.0333333 VELMORA_SCREENSHOT='" +
                          (out / "shot.png").string() + "' TMPDIR='" + (out / "t").string() + "' XDG_RUNTIME_DIR='" +
                          runtime.string() + "' '" +
                          (fs::path(VELMORA_BINARY_DIR) / "velmora-player").string() + "' '" +
                          (out / "list.vxl").string() + "'";
  const vtest::CommandResult run = vtest::RunCommand(cmd);
  ASSERT_TRUE(run.exited) << run.stderrText;
  EXPECT_EQ(run.status, 0) << run.stderrText;
  EXPECT_FALSE(fs::exists(out / "messages.txt")) << vtest::ReadAll(out / "messages.txt");
  EXPECT_TRUE(Snapshot(project) == before) << "the played folder changed";

  int w = 0, h = 0, n = 0;
  unsigned char* px = stbi_load((out / "shot.png").c_str(), &w, &h, &n, 3);
  ASSERT_NE(px, nullptr) << "no screenshot";
  // Top down through the middle: the skin toned from (240, 153, 126), the
  // face paint on it, the shirt, the jacket over it (unbroken: its dent was
  // pushed out of the shirt), the shirt below it, the legs, the slab.
  const std::vector<Named> colours = {
      {"background", {30, 34, 48}}, {"skin", {162, 103, 69}}, {"paint", {40, 200, 230}},
      {"shirt", {40, 70, 210}},     {"jacket", {40, 150, 60}}, {"slab", {90, 90, 100}},
      {"untoned skin", {240, 153, 126}}};
  EXPECT_EQ(ColumnRuns(px, w, h, w / 2, colours),
            (std::vector<std::string>{"background", "skin", "paint", "skin", "shirt", "jacket", "shirt", "skin",
                                      "slab", "background"}));
  stbi_image_free(px);
}

// In this process: the player with a manual clock, its messages kept.
class InPlacePlayer : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TMPDIR");
    hadTmp_ = old != nullptr;
    oldTmp_ = old ? old : "";
    setenv("TMPDIR", (dir_.Path() / "t").c_str(), 1);
    fs::create_directories(dir_.Path() / "t");
    // The user's private folder is velmora-<uid> of that temporary folder.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    hadRuntime_ = runtime != nullptr;
    oldRuntime_ = runtime ? runtime : "";
    unsetenv("XDG_RUNTIME_DIR");
    plat::SetMessageHook([this](ZStringView caption, ZStringView text, plat::MsgButtons, plat::MsgResult& answer) {
      messages_.push_back(plat::Utf16ToUtf8(caption) + ": " + plat::Utf16ToUtf8(text));
      answer = plat::MsgResult::Ok;
      return true;
    });
    plat::SetClock(&clock_);
    plat::ResetEvents();
  }
  void TearDown() override {
    plat::ClearInputScript();
    plat::ResetEvents();
    plat::SetClock(nullptr);
    plat::SetMessageHook(nullptr);
    unsetenv("VELMORA_SCREENSHOT");
    if (hadTmp_)
      setenv("TMPDIR", oldTmp_.c_str(), 1);
    else
      unsetenv("TMPDIR");
    if (hadRuntime_) setenv("XDG_RUNTIME_DIR", oldRuntime_.c_str(), 1);
  }
  ZProgramOptions Options(long maxFrames, bool screensaver = false) {
    ZProgramOptions o;
    o.lockFile = (dir_.Path() / "velmora.lock").string();
    o.variants.player = 1;
    o.variants.screensaver = screensaver ? 1 : 0;
    o.maxFrames = maxFrames;
    return o;
  }
  // A project file with the given sections' texts (8-bit, as authors write
  // it), in a folder of its own.
  std::string Project(const std::string& name, const std::string& text) {
    return dir_.Write(name + "/" + name + ".vrx", text).string();
  }
  // The same project text as a package.
  std::string Package(const std::string& name, const std::string& text) {
    ZPackContents c;
    c.version = u"100";
    c.project = W(text);
    return dir_.Write(name + ".vxp", BuildPackage(c)).string();
  }
  bool Said(const std::string& part) const {
    for (const std::string& m : messages_)
      if (m.find(part) != std::string::npos) return true;
    return false;
  }

  vtest::TempDir dir_;
  plat::ManualClock clock_;
  std::vector<std::string> messages_;

 private:
  bool hadTmp_ = false;
  std::string oldTmp_;
  bool hadRuntime_ = false;
  std::string oldRuntime_;
};

std::string Section(const std::string& section, const std::string& block, const std::string& text) {
  return section + "\r\n" + block + "\r\n" + text + "\r\n//ENDBLOCK//\r\n";
}

const std::string kIntro = Section("[INTRO]", "//INTROSCRIPT//", "scriptunits inches");

// Each script of the project file reaches its reader, its one line (the
// block's last) included, whether the project is packed or played in place:
// each case's bad line shows its reader's message.
TEST_F(InPlacePlayer, EveryScriptOfTheProjectFileIsReadOnBothRoutes) {
  const struct {
    const char* name;
    std::string text;
    std::vector<const char*> said;
  } cases[] = {
      {"intro", Section("[INTRO]", "//INTROSCRIPT//", "nosuchintroword"),
       {"\"nosuchintroword\" is not a valid script command"}},
      {"textures and layout",
       kIntro + Section("[TEXTURES]", "//TEXTURESCRIPT//", "nosuchtexturesword \"a.tga\"") +
           Section("[VUI]", "//VUISCRIPT//", "not_a_layout"),
       {"\"nosuchtexturesword\" is not a valid script command", "is an Invalid GUI file.", "Initialization failed"}},
      {"world", kIntro + Section("[WORLD]", "//WORLDSCRIPT//", "nosuchworldword"),
       {"nosuchworldword", "Could not create world script file."}},
  };
  for (const auto& c : cases) {
    for (const bool inPlace : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (inPlace ? " in place" : " packed"));
      messages_.clear();
      const std::string name = std::string(inPlace ? "p" : "k") + std::to_string(&c - cases);
      const std::string path = inPlace ? Project(name, c.text) : Package(name, c.text);
      ZPlayerProgram p(Options(4));
      p.Run(path + " 30");
      for (const char* part : c.said) EXPECT_TRUE(Said(part)) << part;
      // Each once: the intro read that only learns the loading image is
      // quiet.
      EXPECT_EQ(messages_.size(), c.said.size());
      // A command line's item plays once, even when its load failed.
      EXPECT_LE(p.PassCount(), 1);
    }
  }
}

// VELMORA_INPUT counts the passes of the player's state loop as the
// standard program counts its own (its load is one pass); VELMORA_MAX_FRAMES
// caps them, 0 included.
TEST_F(InPlacePlayer, ScriptedInputAndTheFrameCapCountTheStateLoopsPasses) {
  const std::string path = Project("calm", kIntro);
  const struct {
    const char* input;
    long maxFrames;
    long passes;
  } cases[] = {{"", 0, 0}, {"", 3, 3}, {"5 press Escape\n", 40, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    plat::ResetEvents();
    plat::ClearInputScript();
    if (*c.input) {
      ASSERT_EQ(plat::LoadInputScriptText(c.input), 0);
    }
    ZPlayerProgram p(Options(c.maxFrames));
    EXPECT_EQ(p.Run(path + " 30"), 0);
    EXPECT_EQ(p.PassCount(), c.passes);
    EXPECT_TRUE(messages_.empty()) << messages_.front();
  }
}

// However a played project is left (the frame cap, Esc, its play time over
// and the next row of the list, a load that failed), its folder stays as
// the author left it: nothing deleted, written or converted, though it lies
// where a package of its name would be unpacked and its project file is
// 8-bit text in the old block vocabulary. Even inside the private folder's
// own "VRX" folder, which the run deletes at its end, it is kept.
TEST_F(InPlacePlayer, LeavingAPlayedProjectLeavesItsFolderAsItWas) {
  const struct {
    const char* name;
    std::string world;
    const char* input;
    const char* seconds;
    long maxFrames;
    int status;  // a load that failed ends the run as an error
    bool inPrivateVrx = false;  // in the private folder's "VRX", not the temporary folder's
  } cases[] = {
      {"frame cap", "setbackgroundcolor 10 20 30\r\nendscript", "", "30", 6, 0},
      {"escape", "setbackgroundcolor 10 20 30\r\nendscript", "4 press Escape\n", "30", 40, 0},
      {"play time over, round the list", "setbackgroundcolor 10 20 30\r\nendscript", "", "0", 16, 0},
      {"load failed", "nosuchworldword\r\nendscript", "", "30", 6, 1},
      {"in the private folder's VRX", "setbackgroundcolor 10 20 30\r\nendscript", "", "30", 6, 0, true},
  };
  const std::string privateVrx = "t/velmora-" + std::to_string(getuid()) + "/VRX";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    messages_.clear();
    plat::ResetEvents();
    plat::ClearInputScript();
    if (*c.input) {
      ASSERT_EQ(plat::LoadInputScriptText(c.input), 0);
    }
    const std::string name = "p" + std::to_string(&c - cases);
    const std::string vrx = c.inPrivateVrx ? privateVrx : "t/VRX";
    const fs::path folder = dir_.Path() / vrx / name;
    dir_.Write(vrx + "/" + name + "/" + name + ".vrx",
               Section("[PROJECT]", "//SETTINGS//", "STARTDEFAULTLIGHTBLOCK\r\nENDDEFAULTLIGHTBLOCK") + kIntro +
                   Section("[WORLD]", "//WORLDSCRIPT//", c.world) +
                   Section("[TEXTURES]", "//TEXTURESCRIPT//", "endscript"));
    fs::create_directories(folder / "0" / "empty");
    dir_.Write(vrx + "/" + name + "/notes.txt", "the author's own file\n");
    if (c.inPrivateVrx) {
      for (const fs::path& f : {folder.parent_path().parent_path(), folder.parent_path()}) {
        ASSERT_EQ(chmod(f.c_str(), 0700), 0);
      }
    }
    const fs::path list = dir_.Write(name + ".vxl", "Package\tSeconds\r\n" + (folder / (name + ".vrx")).string() +
                                                        "\t" + c.seconds + "\r\n");
    const auto before = Snapshot(folder);
    ZPlayerProgram p(Options(c.maxFrames));
    EXPECT_EQ(p.Run(list.string()), c.status);
    EXPECT_EQ(messages_.empty(), c.status == 0) << (messages_.empty() ? std::string() : messages_.front());
    EXPECT_TRUE(Snapshot(folder) == before) << "the played folder changed";
  }
}

// A scripted run writes the last frame presented, however few its passes:
// the load is the first pass, and its frame is the loading picture the
// unpacking presents (the project's own, or black for a package without
// one); the intro, showing no picture, draws nothing in the second; the
// third is the world's first play frame (cleared before it sets the world's
// colour, in the colour of the frame before), the fourth shows that colour.
TEST_F(InPlacePlayer, TheScreenshotIsTheLastFramePresentedAfterOneTwoOrThreePasses) {
  imgw::Picture loading = imgw::MakePicture(8, 8, 3);
  for (size_t i = 0; i < loading.pixels.size(); ++i) loading.pixels[i] = std::vector<uint8_t>{200, 120, 40}[i % 3];
  dir_.Write("shown/load.png", imgw::WritePng(loading));
  const std::string text =
      Section("[INTRO]", "//INTROSCRIPT//", "scriptunits inches\r\nloading \"load.png\"") +
      Section("[WORLD]", "//WORLDSCRIPT//", "setbackgroundcolor 30 34 48\r\nendscript");
  const std::string project = Project("shown", text), package = Package("dark", text);
  const struct {
    const std::string& item;
    std::vector<int> loadingColour;
  } items[] = {{project, {200, 120, 40}}, {package, {0, 0, 0}}};
  const fs::path shot = dir_.Path() / "shot.png";
  setenv("VELMORA_SCREENSHOT", shot.c_str(), 1);
  for (const auto& item : items) {
    SCOPED_TRACE(item.item);
    std::vector<std::vector<int>> colours;
    for (const long frames : {1, 2, 3, 4}) {
      messages_.clear();
      fs::remove(shot);
      PackagePlayerState().loadingImage = ZLoadingImage();  // kept from item to item otherwise
      EXPECT_EQ(ZPlayerProgram(Options(frames)).Run(item.item + " 30"), 0);
      EXPECT_TRUE(messages_.empty()) << messages_.front();
      colours.push_back(CentreColour(shot));
    }
    EXPECT_EQ(colours[0], item.loadingColour);
    EXPECT_EQ(colours[1], item.loadingColour);
    EXPECT_EQ(colours[2].size(), 3u);
    if (item.loadingColour != std::vector<int>{0, 0, 0}) {
      EXPECT_NE(colours[2], item.loadingColour);
    }
    EXPECT_EQ(colours[3], (std::vector<int>{30, 34, 48}));
  }
}

// The world of the runs' project: a background colour and a camera that
// stands still, so that each play pass logs the same eye position.
std::string ShownWorld() {
  return Section("[WORLD]", "//WORLDSCRIPT//",
                 "scriptunits inches\r\nscriptcoordinatesystem zaxisup\r\nsetbackgroundcolor 30 34 48\r\n"
                 "createcamera \"main\"\r\ncamerapos \"main\" 0 -150 20\r\ncameralookat \"main\" 0 0 0\r\n"
                 "setinitialcamera \"main\"\r\nendscript");
}

// The files of a run of the real player are its own, whatever ends it:
// started over an older camera log and screenshot, runs of a world played
// where it lies end at each of 0 to 15 passes, without a window, or killed
// once play has begun. None leaves either older file: the log holds the
// run's whole lines so far, one a play pass (the load is the first pass,
// the intro, showing no picture, the second, which draws nothing); the
// screenshot is the last frame presented (up to two passes the loading
// picture, which the project's opening presents before the first pass),
// or, where none was, there is none and the run says why.
TEST(InPlaceRun, ARunsCameraLogAndScreenshotAreItsOwnWhateverEndsIt) {
  vtest::TempDir tmp;
  imgw::Picture loading = imgw::MakePicture(8, 8, 3);
  for (size_t i = 0; i < loading.pixels.size(); ++i) loading.pixels[i] = std::vector<uint8_t>{200, 120, 40}[i % 3];
  tmp.Write("shown/load.png", imgw::WritePng(loading));
  const fs::path project =
      tmp.Write("shown/shown.vrx",
                Section("[INTRO]", "//INTROSCRIPT//", "scriptunits inches\r\nloading \"load.png\"") +
                    ShownWorld());
  const imgw::Bytes olderPng = imgw::WritePng(imgw::MakePicture(8, 8, 3));
  const std::string olderShot(olderPng.begin(), olderPng.end()), olderLog = "an older run's camera log\n";
  struct Run {
    std::string what;
    long frames;  // VELMORA_MAX_FRAMES
    std::string environment;
    bool killed;
    fs::path out;
  };
  std::vector<Run> runs;
  for (long frames = 0; frames <= 15; ++frames) runs.push_back({std::to_string(frames) + " passes", frames, "", false, {}});
  runs.push_back({"no display", 15, "SDL_VIDEODRIVER=x11 DISPLAY=", false, {}});
  runs.push_back({"killed in play", 100000, "", true, {}});
  std::vector<std::function<vtest::CommandResult()>> jobs;
  for (Run& r : runs) {
    const std::string name = "run" + std::to_string(&r - runs.data());
    r.out = tmp.MakeDir(name);
    const fs::path runtime = tmp.MakeDir(name + "/run");
    EXPECT_EQ(chmod(runtime.c_str(), 0700), 0);
    tmp.MakeDir(name + "/t");
    tmp.Write(name + "/camera.txt", olderLog);
    tmp.Write(name + "/shot.png", olderShot);
    const fs::path log = r.out / "camera.txt";
    const std::string command =
        "env XDG_RUNTIME_DIR='" + runtime.string() + "' TMPDIR='" + (r.out / "t").string() + "' VELMORA_HKLM='" +
        (r.out / "system.ini").string() + "' VELMORA_HKCU='" + (r.out / "user.ini").string() +
        "' VELMORA_MESSAGES='" + (r.out / "messages.txt").string() +
        "' VELMORA_LOCK=off VELMORA_FIXED_DT=0.0333333 VELMORA_CAMERA_LOG='" + log.string() +
        "' VELMORA_SCREENSHOT='" + (r.out / "shot.png").string() + "' VELMORA_MAX_FRAMES=" +
        std::to_string(r.frames) + " " + r.environment + " '" +
        (fs::path(VELMORA_BINARY_DIR) / "velmora-player").string() + "' '" + project.string() + "' 30";
    if (r.killed) {
      // Killed once the log holds a whole line of play.
      jobs.push_back([command, log] {
        return vtest::RunCommandKilledWhen(command, [log] {
          const std::string text = vtest::ReadAll(log);
          return text.starts_with("3 ") && text.find('\n') != std::string::npos;
        });
      });
    } else {
      jobs.push_back([command] { return vtest::RunCommand(command); });
    }
  }
  const std::vector<vtest::CommandResult> results = vtest::RunSideBySide(jobs, 4);

  std::vector<std::string> shots(16);
  for (size_t i = 0; i < runs.size(); ++i) {
    const Run& r = runs[i];
    const vtest::CommandResult& run = results[i];
    const bool windowless = !r.environment.empty();
    SCOPED_TRACE(r.what);
    if (r.killed) {
      EXPECT_EQ(run.signal, SIGKILL) << run.stderrText;
    } else {
      ASSERT_TRUE(run.exited) << run.stderrText;
      EXPECT_EQ(run.status, windowless ? kExitNoWindow : kExitOk) << run.stderrText;
    }
    if (!windowless) {
      EXPECT_FALSE(fs::exists(r.out / "messages.txt")) << vtest::ReadAll(r.out / "messages.txt");
    }
    // Whole lines, one for each play pass from the third on.
    const std::string log = vtest::ReadAll(r.out / "camera.txt");
    EXPECT_TRUE(log.empty() || log.back() == '\n') << "a line cut short: " << log;
    const std::vector<std::string> lines = vtest::Lines(log);
    for (size_t k = 0; k < lines.size(); ++k) EXPECT_EQ(lines[k], std::to_string(k + 3) + " 0 -150 20") << log;
    if (r.killed) {
      EXPECT_GE(lines.size(), 1u);
    } else {
      EXPECT_EQ(lines.size(), windowless ? 0u : static_cast<size_t>(std::max(0L, r.frames - 2)));
    }
    if (r.killed || windowless) {
      EXPECT_FALSE(fs::exists(r.out / "shot.png"));
      if (windowless) {
        EXPECT_NE(run.stderrText.find("velmora: no screenshot was written to " + (r.out / "shot.png").string() +
                                      ": the run ended before its window was made\n"),
                  std::string::npos)
            << run.stderrText;
      }
      continue;
    }
    EXPECT_EQ(run.stderrText.find("screenshot"), std::string::npos) << run.stderrText;
    shots[static_cast<size_t>(r.frames)] = vtest::ReadAll(r.out / "shot.png");
    EXPECT_NE(shots[static_cast<size_t>(r.frames)], olderShot);
    const std::vector<int> centre = CentreColour(r.out / "shot.png");
    if (r.frames <= 2) {
      EXPECT_EQ(centre, (std::vector<int>{200, 120, 40}));
    } else if (r.frames >= 4) {
      EXPECT_EQ(centre, (std::vector<int>{30, 34, 48}));
    }
  }
  EXPECT_EQ(shots[1], shots[0]);
  EXPECT_EQ(shots[2], shots[1]);
}

// A second player started while the first plays a project where it lies,
// with the same home, runtime folder, stores, record file, camera log and
// screenshot path and the lock on, is refused ("Only one copy of Velmora
// may run!", status 2) in its private folder and begins none of them: the
// first player's log, a second name of the user's notes, holds every play
// pass's line from its first on and no zero byte, the notes keep their
// text, and the first, ended as a desktop ends it, writes its screenshot
// of the world. The refused player claims nothing of a screenshot.
TEST(InPlaceRun, ASecondPlayerRefusedLeavesTheRunningPlayersFilesAlone) {
  vtest::TempDir tmp;
  const fs::path project =
      tmp.Write("shown/shown.vrx",
                Section("[INTRO]", "//INTROSCRIPT//", "scriptunits inches") +
                    ShownWorld());
  const fs::path runtime = tmp.MakeDir("run");
  ASSERT_EQ(chmod(runtime.c_str(), 0700), 0);
  tmp.MakeDir("t");
  const fs::path log = tmp.Path() / "camera.txt", shot = tmp.Path() / "shot.png",
                 messages = tmp.Path() / "messages.txt";
  fs::create_hard_link(tmp.Write("notes.txt", "the user's own notes\n"), log);
  const std::string command =
      "env XDG_RUNTIME_DIR='" + runtime.string() + "' TMPDIR='" + (tmp.Path() / "t").string() +
      "' VELMORA_LOCK=on VELMORA_HKLM='" + (tmp.Path() / "system.ini").string() + "' VELMORA_HKCU='" +
      (tmp.Path() / "user.ini").string() + "' VELMORA_MESSAGES='" + messages.string() +
      "' VELMORA_FIXED_DT=0.0333333 VELMORA_MAX_FRAMES=1000000 VELMORA_CAMERA_LOG='" + log.string() +
      "' VELMORA_SCREENSHOT='" + shot.string() + "' '" + (fs::path(VELMORA_BINARY_DIR) / "velmora-player").string() +
      "' '" + project.string() + "' 600";
  // Whole lines, one for each play pass from the third on.
  const std::string written =
      vtest::RunSecondCopyWhileTheFirstPlays(command, log, tmp.Path() / "notes.txt", messages, kExitSecondCopy);
  const std::vector<std::string> lines = vtest::Lines(written);
  EXPECT_GE(lines.size(), 3u);
  for (size_t k = 0; k < lines.size(); ++k) EXPECT_EQ(lines[k], std::to_string(k + 3) + " 0 -150 20") << written;
  EXPECT_EQ(CentreColour(shot), (std::vector<int>{30, 34, 48}));
}

// A project file saved with LF line ends plays as its CR LF twin, packed or
// played where it lies, also from a play list in a folder named like a
// project file ("shows.vrx.d"): no message, the world script's colour.
TEST_F(InPlacePlayer, AnLfProjectFilePlaysAsItsCrLfTwin) {
  const std::string crlf =
      Section("[INTRO]", "//INTROSCRIPT//", "// comments first, as authors write them\r\nscriptunits inches") +
      Section("[WORLD]", "//WORLDSCRIPT//", "// the sky\r\nsetbackgroundcolor 200 40 40\r\nendscript");
  std::string lf;
  for (size_t i = 0; i < crlf.size(); ++i)
    if (!(crlf[i] == '\r' && i + 1 < crlf.size() && crlf[i + 1] == '\n')) lf += crlf[i];
  const fs::path shot = dir_.Path() / "shot.png";
  setenv("VELMORA_SCREENSHOT", shot.c_str(), 1);
  for (const auto& [ends, text] : {std::pair<std::string, std::string>{"CR LF", crlf}, {"LF", lf}}) {
    const std::string name = ends == "LF" ? "lf" : "crlf";
    const std::string project = Project(name, text);
    const fs::path list = dir_.Write("shows.vrx.d/" + name + ".vxl", "Package\tSeconds\r\n" + project + "\t30\r\n");
    for (const std::string& line : {project + " 30", Package(name, text) + " 30", list.string()}) {
      SCOPED_TRACE(ends + ": " + line);
      messages_.clear();
      fs::remove(shot);
      ZPlayerProgram p(Options(4));
      EXPECT_EQ(p.Run(line), 0);
      EXPECT_TRUE(messages_.empty()) << messages_.front();
      EXPECT_EQ(CentreColour(shot), (std::vector<int>{200, 40, 40}));
    }
  }
}

// The example's clothed figure in a project of its own: its models as they
// are, the project file's intro and world scripts given.
std::string FigureProject(const vtest::TempDir& dir, const std::string& name, const std::string& intro,
                          const std::string& world) {
  const fs::path folder = dir.Path() / name;
  fs::create_directories(folder);
  fs::copy(vtest::SourceDir() / "demo" / "avatar" / "0", folder / "0", fs::copy_options::recursive);
  const std::string example = vtest::ReadAll(vtest::SourceDir() / "demo" / "avatar" / "avatar.vrx");
  const size_t models = example.find("[MODELS]");
  EXPECT_NE(models, std::string::npos);
  return dir.Write(name + "/" + name + ".vrx", Section("[INTRO]", "//INTROSCRIPT//", intro) +
                                                   Section("[WORLD]", "//WORLDSCRIPT//", world) +
                                                   example.substr(models))
      .string();
}

// The eye positions of a camera log, one line per play pass.
std::vector<std::string> CameraLogEyes(const fs::path& log) {
  std::vector<std::string> eyes;
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) eyes.push_back(line.substr(line.find(' ') + 1));
  return eyes;
}

// A camera that the world script links to the figure (keys walk it, the
// camera follows at its distance and looks at its head), as the guide's
// demo does. Nobody touches a key: in the player, as in the standard
// program with the same world script, the camera stays where the script put
// it pass after pass (the player's figure wears its clothing, whose parts'
// names are not the figure's).
TEST_F(InPlacePlayer, ALinkedCameraStaysStillByItsIdleFigureAsInTheStandardProgram) {
  const std::string world =
      "scriptunits inches\r\nscriptcoordinatesystem zaxisup\r\nsetbackgroundcolor 30 34 48\r\n"
      "setglobalambientlight 255 255 255\r\ncreatecamera \"front\"\r\ncamerapos \"front\" 0 -150 20\r\n"
      "cameralookat \"front\" 0 0 0\r\ncamerafov \"front\" 50\r\nkeynavigation \"front\" \"Figure\"\r\n"
      "cameralink \"front\" \"Figure\"\r\nvector head 0 0 10\r\ncameralookat \"front\" name:\"Figure\" head\r\n"
      "cameralookatandfollow \"front\" \"Figure\"\r\nsetinitialcamera \"front\"\r\nendscript";
  plat::IgnoreSystemInput(true);
  constexpr long kPasses = 115;

  // The standard program: the figure's model in its own layout.
  const fs::path level = dir_.Path() / "standard" / "Level";
  fs::create_directories(level / "models" / "actors");
  fs::create_directories(level / "textures");
  fs::copy_file(vtest::SourceDir() / "demo" / "avatar" / "0" / "figure" / "figure.zmm",
                level / "models" / "actors" / "figure.zmm");
  fs::copy_file(vtest::SourceDir() / "demo" / "avatar" / "0" / "figure" / "skin.png", level / "textures" / "skin.png");
  dir_.Write("standard/Level/models/actors/figure.txt", "endscript\r\n");
  dir_.Write("standard/Level/scripts/intro.txt", "fullscreenoff\r\nscriptunits inches\r\nendscript\r\n");
  dir_.Write("standard/Level/scripts/world.txt", world + "\r\n");
  ASSERT_TRUE(plat::RegWriteString(plat::Hive::LocalMachine,
                                   u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Duskmere.exe", u"Path",
                                   W((dir_.Path() / "standard").string())));
  ZProgramOptions standard;
  standard.lockFile = (dir_.Path() / "standard.lock").string();
  standard.maxFrames = kPasses;
  standard.useFixedFrameTime = true;
  standard.fixedFrameTime = 0.02f;
  standard.cameraLog = (dir_.Path() / "standard.txt").string();
  EXPECT_EQ(ZProgram(standard).Run(""), 0);

  // The player, its frame time measured (each play pass sleeps 20 ms).
  const std::string path = FigureProject(dir_, "linked", "scriptunits inches", world);
  ZProgramOptions player = Options(kPasses);
  player.cameraLog = (dir_.Path() / "player.txt").string();
  EXPECT_EQ(ZPlayerProgram(player).Run(path + " 30"), 0);
  plat::IgnoreSystemInput(false);
  EXPECT_TRUE(messages_.empty()) << messages_.front();

  for (const char* log : {"standard.txt", "player.txt"}) {
    SCOPED_TRACE(log);
    const std::vector<std::string> eyes = CameraLogEyes(dir_.Path() / log);
    ASSERT_GE(eyes.size(), 100u);
    for (size_t pass = 0; pass < eyes.size(); ++pass) ASSERT_EQ(eyes[pass], "0 -150 20") << "play pass " << pass + 1;
  }
}

// A camera script beside the project file and one of the same name among
// the user textures: the package holds one of them (the one beside the
// project file), so played where it lies the folder runs it once too, and
// the camera scripts of both places run in the one sorted order of the
// package's user textures. Run twice, a script's "createcamera" stops the
// load with "has already been created."
TEST_F(InPlacePlayer, ACameraScriptInBothPlacesRunsOnceAsInItsPackage) {
  auto camera = [](const std::string& name, const std::string& eye) {
    return "createcamera \"" + name + "\"\r\ncamerapos \"" + name + "\" " + eye + "\r\ncameralookat \"" + name +
           "\" 0 0 15\r\nendscript\r\n";
  };
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    const char* eye;  // of the current camera, the first one made
  } cases[] = {
      {"the same bytes",
       {{"Camera_main_script.txt", camera("main", "0 -110 45")},
        {"User Textures/Camera_main_script.txt", camera("main", "0 -110 45")}},
       "0 -110 45"},
      {"other bytes among the user textures",
       {{"Camera_main_script.txt", camera("main", "0 -110 45")},
        {"User Textures/camera_MAIN_script.txt", camera("main", "0 -200 45")}},
       "0 -110 45"},
      {"a first camera among the user textures",
       {{"Camera_b_script.txt", camera("b", "0 -110 45")}, {"User Textures/Camera_a_script.txt", camera("a", "0 -200 45")}},
       "0 -200 45"},
  };
  for (const auto& c : cases) {
    const std::string name = "cam" + std::to_string(&c - cases);
    const std::string vrx =
        Project(name, kIntro + Section("[WORLD]", "//WORLDSCRIPT//", "setbackgroundcolor 30 34 48\r\nendscript"));
    for (const auto& [file, text] : c.files) dir_.Write(name + "/" + file, text);
    ZPackContents contents;
    contents.version.clear();
    std::string error;
    ASSERT_TRUE(PackFolder(W((dir_.Path() / name).string()), contents, error)) << error;
    const std::string vxp = dir_.Write(name + ".vxp", BuildPackage(contents)).string();
    for (const bool inPlace : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (inPlace ? ", in place" : ", packed"));
      messages_.clear();
      ZProgramOptions o = Options(3);
      const fs::path log = dir_.Path() / (name + (inPlace ? "-in-place.txt" : "-packed.txt"));
      o.cameraLog = log.string();
      EXPECT_EQ(ZPlayerProgram(o).Run((inPlace ? vrx : vxp) + " 30"), 0);
      EXPECT_TRUE(messages_.empty()) << messages_.front();
      const std::vector<std::string> eyes = CameraLogEyes(log);
      ASSERT_FALSE(eyes.empty());
      EXPECT_EQ(eyes.front(), c.eye);
    }
  }
}

// The mean colour of a picture's top quarter; rows top down or bottom up,
// three or four bytes a pixel.
std::vector<double> TopQuarterColour(const unsigned char* px, int w, int h, int channels, bool bottomUp) {
  std::vector<double> sum(3, 0.0);
  const int rows = h / 4;
  for (int r = 0; r < rows; ++r) {
    const int y = bottomUp ? h - 1 - r : r;
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < 3; ++k) sum[k] += px[(static_cast<size_t>(y) * w + x) * channels + k];
  }
  for (double& v : sum) v /= static_cast<double>(rows) * w;
  return sum;
}

// A player of version 140, which a package with a project texture needs,
// for a test's life: the player's state outlives the test, so its version
// and its loading image go back as they were.
class PlayerOfVersion140 {
 public:
  PlayerOfVersion140() : state_(PackagePlayerState()), version_(state_.playerVersion) { state_.playerVersion = 140; }
  ~PlayerOfVersion140() {
    state_.playerVersion = version_;
    state_.loadingImage = ZLoadingImage();
  }
  PlayerOfVersion140(const PlayerOfVersion140&) = delete;
  PlayerOfVersion140& operator=(const PlayerOfVersion140&) = delete;

 private:
  ZPackageState& state_;
  int32_t version_;
};

// The intro's pictures lie beside the project file. Played where it lies,
// the stage with the mill's loading picture and title there shows the
// loading picture and waits on the title; the same pictures among its user
// textures are not found, and the world plays at once. Packed by vxp_pack,
// it keeps one picture beside its project file, the one the intro's
// "loading" line names, also when the title comes first by name (kept
// instead, the title would leave the load black and never show): the
// package shows its loading picture through its load and plays at once.
TEST_F(InPlacePlayer, TheIntrosPicturesLieBesideTheProjectFileAndAPackageKeepsTheLoadingOne) {
  const fs::path pictures = vtest::SourceDir() / "docs" / "examples" / "mill" / "Level" / "textures";
  int w = 0, h = 0, n = 0;
  unsigned char* px = stbi_load((pictures / "loading.png").c_str(), &w, &h, &n, 3);
  ASSERT_NE(px, nullptr);
  const std::vector<double> loadingColour = TopQuarterColour(px, w, h, 3, false);
  stbi_image_free(px);
  const std::string stage = vtest::ReadAll(vtest::SourceDir() / "docs" / "examples" / "stage" / "player" / "stage.vrx");
  const std::string units = "scriptunits inches\r\nendscript\r\n";
  ASSERT_NE(stage.find(units), std::string::npos);
  const struct {
    const char* name;
    const char* pictureFolder;  // in the project folder
    const char* loading;        // the loading picture's name there (the mill's loading.png)
    bool packed;
    bool loadingShown;
    bool titleWaits;
  } cases[] = {
      {"beside the project file", "", "loading.png", false, true, true},
      {"among the user textures", "User Textures", "loading.png", false, false, false},
      {"packed", "", "loading.png", true, true, false},
      {"packed, the loading picture after the title by name", "", "wait.png", true, true, false},
  };
  const PlayerOfVersion140 player;
  ZPackageState& state = PackagePlayerState();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    messages_.clear();
    const std::string name = "intro" + std::to_string(&c - cases);
    const fs::path folder = dir_.Path() / name;
    fs::copy(vtest::SourceDir() / "docs" / "examples" / "stage" / "player", folder, fs::copy_options::recursive);
    std::string intro = stage;
    intro.replace(intro.find(units), units.size(),
                  "scriptunits inches\r\nloading \"" + std::string(c.loading) +
                      "\"\r\ndisplay \"title.png\"\r\nendscript\r\n");
    dir_.Write(name + "/stage.vrx", intro);
    fs::create_directories(folder / c.pictureFolder);
    fs::copy(pictures / "loading.png", folder / c.pictureFolder / c.loading);
    fs::copy(pictures / "title.png", folder / c.pictureFolder / "title.png");
    std::string played = (folder / "stage.vrx").string();
    if (c.packed) {
      played = (dir_.Path() / (name + ".vxp")).string();
      const vtest::CommandResult pack =
          vtest::RunProgram({(fs::path(VELMORA_BINARY_DIR) / "vxp_pack").string(), folder.string(), played});
      ASSERT_TRUE(pack.exited && pack.status == 0) << pack.stderrText;
      EXPECT_NE(pack.stderrText.find("vxp_pack: left out title.png: a package holds one project texture, and " +
                                     std::string(c.loading) +
                                     ", the picture the intro's \"loading\" line names, is the one it keeps\n"),
                std::string::npos)
          << pack.stderrText;
      EXPECT_NE(
          pack.stderrText.find("is of version 140 (its project texture, " + std::string(c.loading) + ", needs 140)"),
          std::string::npos)
          << pack.stderrText;
    }
    state.loadingImage = ZLoadingImage();
    ZProgramOptions o = Options(8);
    o.cameraLog = (dir_.Path() / (name + ".txt")).string();
    EXPECT_EQ(ZPlayerProgram(o).Run(played + " 30"), 0);
    EXPECT_TRUE(messages_.empty()) << messages_.front();
    // Play passes log the camera: none while the title waits for Enter.
    EXPECT_EQ(CameraLogEyes(o.cameraLog).empty(), c.titleWaits);
    const ZLoadingImage& shown = state.loadingImage;
    ASSERT_EQ(!shown.pixels.empty(), c.loadingShown);
    if (!c.loadingShown) continue;
    const std::vector<double> colour =
        TopQuarterColour(shown.pixels.data(), shown.width, shown.height, shown.hasAlpha ? 4 : 3, true);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(colour[k], loadingColour[k], 8.0) << "channel " << k;
  }
}

// The loading picture a package keeps is the one the player shows for the
// intro where it lies, found as the player finds it (the packer asks the
// player's intro reader): a name after "./"; a name the player lower-cases
// (of "B.png" and "b.png" there it shows "b.png"; of "B.png" alone, that
// one); the last "loading" line the reader reads, not one after a line it
// stops at (a number it cannot read); a picture in the textures folder,
// which the player finds before one beside the project file (kept beside
// it under its own name, where the unpacked intro looks, when no other
// picture has that name there); a picture of any name the player decodes
// (a PNG named "b.img"). Where the package cannot keep it where its intro
// looks (another picture of its name beside the project file, a name with
// a folder), or the intro names a picture that is not there or none the
// player can show, vxp_pack names it. A picture named by its full path, in
// the folder or outside it, is shown from that path, packed or not: the
// package names a picture outside itself, and vxp_pack says so and what a
// player elsewhere shows. Each folder is packed from two
// current folders, one holding a picture of every name the intros give:
// the same package, as the player's own current folder is no part of a
// package. Opened where it lies and unpacked, as the
// player opens them, each shows the picture expected (or none).
TEST_F(InPlacePlayer, APackageKeepsTheLoadingPictureThePlayerShowsWhereItLies) {
  const std::map<std::string, std::vector<uint8_t>> colours = {
      {"a.png", {200, 40, 40}},          {"b.png", {40, 200, 40}},
      {"B.png", {40, 40, 200}},          {"c.png", {200, 200, 40}},
      {"textures/b.png", {200, 40, 200}}, {"sounds/b.png", {40, 200, 200}},
      {"b.img", {120, 60, 0}},           {"User Textures/b.png", {0, 60, 120}},
      {"../outside.png", {60, 120, 0}}};
  const auto keeps = [](const std::string& left, const std::string& kept) {
    return "vxp_pack: left out " + left + ": a package holds one project texture, and " + kept +
           ", the picture the intro's \"loading\" line names, is the one it keeps\n";
  };
  const std::string notWhere =
      ", which the player shows where the folder lies, is not where the unpacked package's intro looks for it: ";
  const std::string outsideItself =
      " and the package names a picture outside itself: played from the package, the player shows it where that path "
      "holds it, as here, and a player elsewhere finds none there and loads the world without it\n";
  const struct {
    const char* what;
    const char* intro;  // after "scriptunits inches"
    std::vector<std::string> pictures;  // in the project folder, with a.png beside the project file
    const char* shown;  // where it lies; null: none
    const char* packedShown;  // packed; null: none
    std::string said;  // all the packer says but the version's line ("<folder>": the folder)
  } cases[] = {
      {"named plainly", "loading \"b.png\"\r\n", {"b.png"}, "b.png", "b.png", keeps("a.png", "b.png")},
      {"named after \"./\"", "loading \"./b.png\"\r\n", {"b.png"}, "b.png", "b.png", keeps("a.png", "b.png")},
      {"named in capitals, both cases there", "loading \"B.png\"\r\n", {"B.png", "b.png"}, "b.png", "b.png",
       keeps("a.png", "b.png") + keeps("B.png", "b.png")},
      {"named in small letters, a capital one alone there", "loading \"b.png\"\r\n", {"B.png"}, "B.png", "B.png",
       keeps("a.png", "B.png")},
      {"two loading lines", "loading \"c.png\"\r\nloading \"b.png\"\r\n", {"b.png", "c.png"}, "b.png", "b.png",
       keeps("a.png", "b.png") + keeps("c.png", "b.png")},
      {"a loading line after one the reader stops at",
       "loading \"c.png\"\r\nprojectversion x\r\nloading \"b.png\"\r\n", {"b.png", "c.png"}, "c.png", "c.png",
       keeps("a.png", "c.png") + keeps("b.png", "c.png") +
           "vxp_pack: the project file <folder>/stage.vrx has an intro script that, played, shows \"Script Error: File "
           "\"<folder>/stage.vrx\"\\nCommand \"projectversion\", variable \"x\" is not a valid number.\", and the "
           "player reads no further lines of it\n"},
      {"in the textures folder", "loading \"b.png\"\r\n", {"textures/b.png", "textures/c.png"}, "textures/b.png",
       "textures/b.png",
       "vxp_pack: left out a.png: a package holds one project texture, and textures/b.png, the picture the "
       "intro's \"loading\" line names, is the one it keeps (as b.png)\n"
       "vxp_pack: left out textures/c.png: a package has no place for the folder textures, of which it carries "
           "only the intro's loading picture, textures/b.png, as its project texture\n"},
      {"in the textures folder, another picture of its name beside the project file", "loading \"b.png\"\r\n",
       {"textures/b.png", "b.png"}, "textures/b.png", nullptr,
       "vxp_pack: left out b.png: a package holds one project texture, and a.png is the first\n"
       "vxp_pack: left out textures: a package has no place for this folder\n"
       "vxp_pack: the intro's loading picture textures/b.png (its \"loading\" line names \"b.png\")" + notWhere +
           "a package keeps one picture where its intro looks, beside its project file, under the name b.png, and "
           "b.png there is another picture; played from the package, the world loads without it\n"},
      {"a PNG named b.img", "loading \"b.img\"\r\n", {"b.img"}, "b.img", "b.img", keeps("a.png", "b.img")},
      {"in the sounds folder", "loading \"sounds\\b.png\"\r\n", {"sounds/b.png"}, "sounds/b.png", nullptr,
       "vxp_pack: the intro's loading picture sounds/b.png (its \"loading\" line names \"sounds\\b.png\")" + notWhere +
           "a package keeps one picture where its intro looks, beside its project file, and its intro finds it "
           "there only by a name without folders; played from the package, the world loads without it\n"},
      // The package holds its user textures too, but they are written after
      // the player has read the intro for its loading picture.
      {"among the user textures", "loading \"User Textures\\b.png\"\r\n", {"User Textures/b.png"},
       "User Textures/b.png", nullptr,
       "vxp_pack: the intro's loading picture User Textures/b.png (its \"loading\" line names \"user "
       "textures\\b.png\")" +
           notWhere +
           "a package keeps one picture where its intro looks, beside its project file, and its intro finds it "
           "there only by a name without folders; played from the package, the world loads without it\n"},
      {"none that is there", "loading \"d.png\"\r\n", {"b.png"}, nullptr, nullptr,
       "vxp_pack: left out b.png: a package holds one project texture, and a.png is the first\n"
       "vxp_pack: the intro's \"loading\" line names \"d.png\", which is not in the folder <folder> (the player looks "
       "for it in the folder's textures folder, then beside the project file): the world loads without the "
       "intro's loading picture, packed or not\n"},
      // "<path>": the project folder's full path, "<lower>" the same
      // lower-cased as the intro's reader takes a name, "<dir>" the folder
      // that holds it.
      {"named by its full path, in the folder", "loading \"<path>/b.png\"\r\n", {"b.png"}, "b.png", "b.png",
       "vxp_pack: left out b.png: a package holds one project texture, and a.png is the first\n"
       "vxp_pack: the intro's loading picture b.png (its \"loading\" line names \"<lower>/b.png\") is named by its "
       "full path, though it lies in the folder," + outsideItself},
      {"named by its full path, outside the folder", "loading \"<path>/../outside.png\"\r\n", {"../outside.png"},
       "../outside.png", "../outside.png",
       "vxp_pack: the intro's loading picture <dir>/outside.png (its \"loading\" line names "
       "\"<lower>/../outside.png\") is named by its full path" + outsideItself},
      {"none the player can show", "loading \"d.png\"\r\n", {"d.png"}, nullptr, nullptr,
       "vxp_pack: left out d.png: a package holds one project texture, and a.png is the first\n"
       "vxp_pack: the intro's loading picture d.png (its \"loading\" line names \"d.png\") is no picture the player "
       "can show: the world loads without it, packed or not\n"},
  };
  const std::string stage = vtest::ReadAll(vtest::SourceDir() / "docs" / "examples" / "stage" / "player" / "stage.vrx");
  const std::string units = "scriptunits inches\r\n";
  ASSERT_NE(stage.find(units), std::string::npos);
  const auto png = [](const std::vector<uint8_t>& rgb) {
    imgw::Picture p = imgw::MakePicture(8, 8, 3);
    for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = rgb[i % 3];
    const imgw::Bytes bytes = imgw::WritePng(p);
    return std::string(bytes.begin(), bytes.end());
  };
  // A current folder that holds a picture of every name the intros give.
  const fs::path elsewhere = dir_.Path() / "elsewhere";
  for (const char* name : {"b.png", "B.png", "c.png", "d.png", "b.img", "sounds/b.png", "textures/b.png",
                           "User Textures/b.png"}) {
    dir_.Write("elsewhere/" + std::string(name), png({255, 255, 255}));
    ASSERT_FALSE(fs::exists(name)) << "the test's own current folder holds " << name;
  }
  const std::string vxpPack = (fs::path(VELMORA_BINARY_DIR) / "vxp_pack").string();
  // What the packer says, the version's line left out, the folder and the
  // package as they were given.
  const auto said = [](const vtest::CommandResult& run, const std::string& folder) {
    std::string out;
    for (std::string line : vtest::Lines(run.stderrText)) {
      if (line.find(" is of version ") != std::string::npos) continue;
      for (const std::string end : {" ", "/"})
        for (size_t at = line.find(folder + end); at != std::string::npos; at = line.find(folder + end, at))
          line.replace(at, folder.size(), "<folder>");
      out += line + "\n";
    }
    return out;
  };
  ZEngine engine;
  ZPackageState state;
  state.playerVersion = 140;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "shown" + std::to_string(&c - cases);
    const fs::path folder = dir_.Path() / name;
    fs::copy(vtest::SourceDir() / "docs" / "examples" / "stage" / "player", folder, fs::copy_options::recursive);
    const auto withPath = [&](std::string text) {
      const std::pair<std::string, std::string> places[] = {
          {"<path>", folder.string()},
          {"<lower>", plat::Utf16ToUtf8(plat::ToLower(W(folder.string())))},
          {"<dir>", dir_.Path().string()}};
      for (const auto& [from, to] : places)
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
          text.replace(at, from.size(), to);
      return text;
    };
    std::string project = stage;
    project.replace(project.find(units), units.size(), units + withPath(c.intro));
    dir_.Write(name + "/stage.vrx", project);
    std::vector<std::string> pictures = c.pictures;
    pictures.push_back("a.png");
    for (const std::string& picture : pictures)
      dir_.Write(name + "/" + picture, colours.count(picture) ? png(colours.at(picture)) : "no picture");
    // Packed here, where no picture of those names lies, and by vxp_pack
    // from the other current folder, by a path from there.
    ZPackContents contents;
    contents.version.clear();
    std::string error;
    ASSERT_TRUE(PackFolder(W(folder.string()), contents, error)) << error;
    const std::string package = dir_.Write(name + ".vxp", BuildPackage(contents)).string();
    const vtest::CommandResult pack = vtest::RunCommand("cd '" + elsewhere.string() + "' && '" + vxpPack + "' ../" +
                                                        name + " ../" + name + "-elsewhere.vxp");
    ASSERT_TRUE(pack.exited && pack.status == 0) << pack.stderrText;
    EXPECT_EQ(said(pack, "../" + name), withPath(c.said));
    EXPECT_TRUE(vtest::ReadAll(package) == vtest::ReadAll(dir_.Path() / (name + "-elsewhere.vxp")))
        << "packed from another current folder, the package differs";
    for (const bool packed : {false, true}) {
      SCOPED_TRACE(packed ? "packed" : "where it lies");
      const char* shown = packed ? c.packedShown : c.shown;
      state.loadingImage = ZLoadingImage();
      ZInPlaceProject inPlace;
      ASSERT_TRUE(packed ? UnpackPackage(&engine, W(package), state)
                         : OpenProjectInPlace(&engine, W((folder / "stage.vrx").string()), state, inPlace))
          << state.refusal;
      if (packed) {
        EXPECT_TRUE(DeleteFolder(state, state.extractionFolder));
      }
      const ZLoadingImage& image = state.loadingImage;
      ASSERT_EQ(image.pixels.empty(), shown == nullptr);
      if (!shown) continue;
      EXPECT_EQ(std::vector<uint8_t>(image.pixels.begin(), image.pixels.begin() + 3), colours.at(shown));
    }
  }
  EXPECT_TRUE(messages_.empty()) << messages_.front();
}

// An intro saved in UTF-8 without a mark, as editors here save it, names its
// loading picture "wärme.png" beside a title that comes first by name:
// vxp_pack keeps the picture the intro names, and the packed world shows it
// while it loads, as the project does where it lies.
TEST_F(InPlacePlayer, ALoadingPictureNamedBeyondAsciiInUtf8IsKeptAndShown) {
  const std::string stage = vtest::ReadAll(vtest::SourceDir() / "docs" / "examples" / "stage" / "player" / "stage.vrx");
  const std::string units = "scriptunits inches\r\n";
  ASSERT_NE(stage.find(units), std::string::npos);
  const fs::path folder = dir_.Path() / "warm";
  fs::copy(vtest::SourceDir() / "docs" / "examples" / "stage" / "player", folder, fs::copy_options::recursive);
  std::string project = stage;
  project.replace(project.find(units), units.size(),
                  units + "loading \"w\xC3\xA4rme.png\"\r\ndisplay \"title.png\"\r\n");
  dir_.Write("warm/stage.vrx", project);
  const std::map<std::string, std::vector<uint8_t>> colours = {{"w\xC3\xA4rme.png", {200, 120, 40}},
                                                               {"title.png", {40, 40, 200}}};
  for (const auto& [picture, colour] : colours) {
    imgw::Picture p = imgw::MakePicture(8, 8, 3);
    for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = colour[i % 3];
    dir_.Write("warm/" + picture, imgw::WritePng(p));
  }
  const std::string package = (dir_.Path() / "warm.vxp").string();
  const vtest::CommandResult pack =
      vtest::RunProgram({(fs::path(VELMORA_BINARY_DIR) / "vxp_pack").string(), folder.string(), package});
  ASSERT_TRUE(pack.exited && pack.status == 0) << pack.stderrText;
  EXPECT_EQ(pack.stderrText.find("left out w\xC3\xA4rme.png"), std::string::npos) << pack.stderrText;
  const PlayerOfVersion140 player;
  ZPackageState& state = PackagePlayerState();
  for (const std::string& played : {package, (folder / "stage.vrx").string()}) {
    SCOPED_TRACE(played == package ? "packed" : "where it lies");
    state.loadingImage = ZLoadingImage();
    EXPECT_EQ(ZPlayerProgram(Options(4)).Run(played + " 30"), 0);
    EXPECT_TRUE(messages_.empty()) << messages_.front();
    const ZLoadingImage& image = state.loadingImage;
    ASSERT_FALSE(image.pixels.empty());
    EXPECT_EQ(std::vector<uint8_t>(image.pixels.begin(), image.pixels.begin() + 3), colours.at("w\xC3\xA4rme.png"));
  }
}

// A loading picture whose name the player keeps for its own beside the
// project file (a script it writes there, the folder of a model group or
// of a run's saved games, a ".vrx" or ".zmm" name) would be kept there as
// the package's project picture, and every player would refuse the
// package: the packer asks the player's own check of the package's bytes
// and refuses the pack with the player's words and the picture to rename;
// vxp_pack then writes nothing (the earlier package at the output and the
// folder come through byte for byte). A name that only looks like one is
// packed, and the package plays, its picture shown while it loads. A name
// no file may have where packages are played is refused so too, the
// picture named as it lies in the folder.
TEST_F(InPlacePlayer, APictureKeptUnderANameThePlayerKeepsForItsOwnIsNotPacked) {
  const fs::path stageFolder = vtest::SourceDir() / "docs" / "examples" / "stage" / "player";
  const std::string stage = vtest::ReadAll(stageFolder / "stage.vrx");
  const std::string units = "scriptunits inches\r\n";
  ASSERT_NE(stage.find(units), std::string::npos);
  imgw::Picture picture = imgw::MakePicture(8, 8, 3);
  for (size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = static_cast<uint8_t>(i % 3 == 0 ? 200 : 40);
  const imgw::Bytes png = imgw::WritePng(picture);
  const fs::path output = dir_.MakeDir("out") / "stage.vxp";
  const std::string two = "Two files of its folder would have one name: ";
  const struct {
    const char* name;
    std::string said;  // the player's words; empty: packed
  } cases[] = {
      {"vui.vui", two + "a script the player writes there \"vui.vui\" and its project picture \"vui.vui\"."},
      {"Intro_script.txt",
       two + "a script the player writes there \"Intro_script.txt\" and its project picture \"Intro_script.txt\"."},
      {"Saved", two + "the folder of its run's saved games \"Saved\" and its project picture \"Saved\"."},
      {"0", two + "its project picture \"0\" and the folder of its model group \"0\"."},
      {"x.vrx",
       "It holds a file the player would take for its project file: its project picture \"x.vrx\" (the player reads "
       "the \".vrx\" file beside its scripts)."},
      {"crate.zmm",
       "It holds a file the player would take for a model: its project picture \"crate.zmm\" (the player plays every "
       "\".zmm\" file of a package)."},
      // Named by its path in the folder, not by the one the package gives it.
      {"a:b.png", "It names a file \"textures/a:b.png\", which is no name a file may have here: it holds \":\"."},
      {"Saved.png", ""},
  };
  const PlayerOfVersion140 player;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "reserved" + std::to_string(&c - cases);
    const fs::path folder = dir_.Path() / name;
    fs::copy(stageFolder, folder, fs::copy_options::recursive);
    std::string project = stage;
    project.replace(project.find(units), units.size(), units + "loading \"" + c.name + "\"\r\n");
    dir_.Write(name + "/stage.vrx", project);
    dir_.Write(name + "/textures/" + c.name, png);
    ZPackContents contents;
    contents.version.clear();
    ZPackReport report;
    std::string error;
    ASSERT_TRUE(PackFolder(W(folder.string()), contents, error, &report)) << error;
    const std::string package = BuildPackage(contents);
    const std::string refused = PackRefusal(contents, package, report, output.string());
    if (!c.said.empty()) {
      EXPECT_EQ(refused, "the package would hold textures/" + std::string(c.name) +
                             " beside its project file, as its project picture " + c.name +
                             ", and every player refuses it for that: \"" + c.said +
                             "\"; rename the picture (and any \"loading\" line of the intro that names it); nothing "
                             "was written");
      if (&c != cases) continue;
      // The tool itself, over an earlier package.
      dir_.Write("out/stage.vxp", BuildPackage(ZPackContents()));
      const auto before = Snapshot(dir_.Path());
      const vtest::CommandResult pack = vtest::RunProgram(
          {(fs::path(VELMORA_BINARY_DIR) / "vxp_pack").string(), folder.string(), output.string()});
      ASSERT_TRUE(pack.exited) << pack.stderrText;
      EXPECT_EQ(pack.status, 1);
      EXPECT_EQ(pack.stderrText, "vxp_pack: " + refused + "\n");
      EXPECT_EQ(Snapshot(dir_.Path()), before) << "something was written";
      continue;
    }
    EXPECT_EQ(refused, "");
    dir_.Write("out/stage.vxp", package);
    PackagePlayerState().loadingImage = ZLoadingImage();
    EXPECT_EQ(ZPlayerProgram(Options(4)).Run(output.string() + " 30"), 0);
    EXPECT_TRUE(messages_.empty()) << messages_.front();
    const ZLoadingImage& image = PackagePlayerState().loadingImage;
    ASSERT_FALSE(image.pixels.empty());
    EXPECT_EQ(std::vector<uint8_t>(image.pixels.begin(), image.pixels.begin() + 3), (std::vector<uint8_t>{200, 40, 40}));
  }
}

// The player's window is its monitor's band, made before any world says how
// big it wants the screen: an intro's "setresolution" leaves it, and the
// world (the figure, in the middle) and the overlay's boxes (the time left
// and the time limit, at the bottom right) are laid over the whole window,
// their text inside their boxes.
TEST_F(InPlacePlayer, TheWorldAndItsOverlayFillThePlayersWindowWhateverTheIntrosResolution) {
  const std::string world =
      "scriptunits inches\r\nscriptcoordinatesystem zaxisup\r\nsetbackgroundcolor 30 34 48\r\n"
      "setglobalambientlight 255 255 255\r\ncreatecamera \"front\"\r\ncamerapos \"front\" 0 -65 -11\r\n"
      "cameralookat \"front\" 0 0 -11\r\ncamerafov \"front\" 50\r\nsetinitialcamera \"front\"\r\n"
      "settimelimit 300\r\nshowgametimer\r\nshowtimelimit\r\nendscript";
  for (const char* resolution : {"setresolution 0\r\n", ""}) {
    SCOPED_TRACE(resolution);
    messages_.clear();
    const std::string name = "r" + std::to_string(std::string(resolution).size());
    const std::string path = FigureProject(dir_, name, std::string("scriptunits inches\r\n") + resolution, world);
    const fs::path shot = dir_.Path() / (name + ".png");
    setenv("VELMORA_SCREENSHOT", shot.c_str(), 1);
    ZPlayerProgram p(Options(4));
    EXPECT_EQ(p.Run(path + " 30"), 0);
    EXPECT_TRUE(messages_.empty()) << messages_.front();
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(shot.c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr);
    auto at = [&](int x, int y) { return px + (static_cast<size_t>(y) * w + x) * 3; };
    auto is = [](const unsigned char* p, int r, int g, int b) {
      return std::abs(p[0] - r) <= 3 && std::abs(p[1] - g) <= 3 && std::abs(p[2] - b) <= 3;
    };
    // Top down through the middle column: the figure's skin, its jacket,
    // the slab, in the window's middle rows.
    EXPECT_EQ(ColumnRuns(px, w, h, w / 2,
                         {{"background", {30, 34, 48}}, {"jacket", {40, 150, 60}}, {"slab", {90, 90, 100}}}),
              (std::vector<std::string>{"background", "jacket", "slab", "background"}));
    int jacketTop = h, jacketBottom = -1;
    for (int y = 0; y < h; ++y)
      if (is(at(w / 2, y), 40, 150, 60)) {
        jacketTop = std::min(jacketTop, y);
        jacketBottom = y;
      }
    EXPECT_LT(jacketTop, h / 2);
    EXPECT_GT(jacketBottom, h / 4);
    // The boxes as the overlay lays them out over the window (800 x 600
    // units scaled to it), 150 wide and 25 high above their text's base
    // line; a little room below it for the descenders.
    struct Box {
      int left, top, right, bottom;
    };
    const Box boxes[] = {{w * 654 / 800, h * 560 / 600 - 25, w * 654 / 800 + 150, h * 560 / 600 + 4},
                         {w * 640 / 800, h * 580 / 600 - 25, w * 640 / 800 + 150, h * 580 / 600 + 4}};
    int red = 0, outside = 0, maxX = -1;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if (!is(at(x, y), 255, 0, 0)) continue;
        ++red;
        maxX = std::max(maxX, x);
        bool in = false;
        for (const Box& b : boxes) in = in || (x >= b.left && x < b.right && y >= b.top && y <= b.bottom);
        if (!in) ++outside;
      }
    EXPECT_GT(red, 100) << "no text in the time boxes";
    EXPECT_EQ(outside, 0) << "text outside the time boxes";
    EXPECT_LT(maxX, w - 1) << "the text runs to the window's edge";
    stbi_image_free(px);
  }
}

// What a run writes into its project folder, played in place: a save
// button's saved world and, in a project whose intro or world script says
// "stereoscopic", Ctrl+L's stereo log. The author's folder (with "Saved" and
// "scripts" folders to write into, a link and a read-only file) stays byte
// for byte as it was; the files are found in "VRX Projects/<name>" of the
// user's private folder, where the guide says. A project folder that holds
// the private folder (here the temporary folder itself) gets nothing, not
// even there.
TEST_F(InPlacePlayer, WhatARunWritesGoesToTheUsersOwnFolderNotTheAuthors) {
  const std::string saveLayout =
      "velmora_designer_ui_file\r\n1\r\nbegin_new_ui\r\n1\r\nid 1\r\nleft 0\r\nright 800\r\ntop 0\r\n"
      "bottom 600\r\naction 1\r\nend_button\r\nendscript";
  const std::string world = "setbackgroundcolor 10 20 30\r\nendscript";
  const std::string saveProject = Section("[INTRO]", "//INTROSCRIPT//", "scriptunits inches") +
                                  Section("[WORLD]", "//WORLDSCRIPT//", world) +
                                  Section("[VUI]", "//VUISCRIPT//", saveLayout);
  const struct {
    const char* name;
    std::string project;
    const char* input;
    const char* written;  // below VRX Projects/<name>; empty: nothing anywhere
    const char* folder;   // the project's folder, below the test's
  } cases[] = {
      // Each click on the button saves, into a file named by the second:
      // one click, so that one file is there however slow the run.
      {"saved", saveProject, "4 click left\n", "Saved", "authors/saved"},
      {"introstereo", Section("[INTRO]", "//INTROSCRIPT//", "scriptunits inches\r\nstereoscopic") +
                          Section("[WORLD]", "//WORLDSCRIPT//", world),
       "4 key Left_Ctrl down\n4 key L down\n7 key L up\n7 key Left_Ctrl up\n", "scripts/stereoLog.txt",
       "authors/introstereo"},
      {"worldstereo", kIntro + Section("[WORLD]", "//WORLDSCRIPT//", "stereoscopic\r\n" + world),
       "4 key Left_Ctrl down\n4 key L down\n7 key L up\n7 key Left_Ctrl up\n", "scripts/stereoLog.txt",
       "authors/worldstereo"},
      {"held", saveProject, "4 click left\n", "", "t"},
  };
  const fs::path own = dir_.Path() / "t" / ("velmora-" + std::to_string(getuid())) / "VRX Projects";
  // The stereo frame is composed by the "mix8" program of the install
  // folder's Shaders.
  for (const char* part : {"mix8.vert", "mix8.frag"})
    dir_.Write(std::string("install/Shaders/") + part, vtest::ReadAll(vtest::SourceDir() / "render" / "shaders" / part));
  ASSERT_TRUE(plat::RegWriteString(plat::Hive::LocalMachine,
                                   u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\VRX3D.exe", u"Path",
                                   W((dir_.Path() / "install").string())));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    messages_.clear();
    plat::ResetEvents();
    plat::ClearInputScript();
    ASSERT_EQ(plat::LoadInputScriptText(c.input), 0);
    const fs::path folder = dir_.Path() / c.folder;
    dir_.Write(std::string(c.folder) + "/" + c.name + ".vrx", c.project);
    fs::create_directories(folder / "Saved");
    fs::create_directories(folder / "scripts");
    dir_.Write(std::string(c.folder) + "/scripts/notes.txt", "the author's own file\n");
    fs::permissions(folder / "scripts" / "notes.txt", fs::perms::owner_read | fs::perms::group_read);
    fs::create_symlink("scripts/notes.txt", folder / "notes link");
    const auto before = Snapshot(folder);

    ZPlayerProgram p(Options(10));
    EXPECT_EQ(p.Run((folder / (std::string(c.name) + ".vrx")).string() + " 30"), 0);
    for (const std::string& m : messages_) ADD_FAILURE() << m;
    EXPECT_TRUE(Snapshot(folder) == before) << "the author's folder changed";

    const fs::path written = own / c.name / c.written;
    if (!*c.written) {
      EXPECT_FALSE(fs::exists(own / c.name));
    } else if (std::string(c.written) == "Saved") {
      ASSERT_TRUE(fs::is_directory(written));
      int saves = 0;
      for (const auto& e : fs::directory_iterator(written)) {
        ++saves;
        EXPECT_EQ(e.path().filename().string().rfind("Saved ", 0), 0u) << e.path();
        EXPECT_EQ(e.path().extension(), ".vws");
        EXPECT_GT(fs::file_size(e.path()), 0u);
      }
      EXPECT_EQ(saves, 1);
    } else {
      ASSERT_TRUE(fs::exists(written));
      EXPECT_EQ(vtest::ReadAll(written).substr(0, 12), std::string("D\0e\0p\0t\0h\0 \0", 12));
    }
  }
  // Nothing else is there: each run wrote only its own project's folder.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(own)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"introstereo", "saved", "worldstereo"}));
}

// The screensaver plays a project file named by its "File" value in place
// and writes the scripted run's screenshot, also after another run.
TEST_F(InPlacePlayer, TheScreensaverPlaysAProjectFileAndKeepsItsLastFrame) {
  const std::string path =
      Project("saver", kIntro + Section("[WORLD]", "//WORLDSCRIPT//", "setbackgroundcolor 200 40 40\r\nendscript"));
  ASSERT_TRUE(plat::RegWriteString(plat::Hive::CurrentUser, u"SOFTWARE\\Quillmark\\VRXScreenSaver", u"File", W(path)));
  // First a run whose window is gone as soon as it is shown (its world
  // script fails): that window's lost focus, arriving late, is none of the
  // screensaver's, which a lost focus would end.
  {
    ZPlayerProgram first(Options(4));
    EXPECT_NE(first.Run(Project("broken", kIntro + Section("[WORLD]", "//WORLDSCRIPT//", "nosuchworldword")) + " 30"),
              0);
    messages_.clear();
  }
  const fs::path shot = dir_.Path() / "saver.png";
  setenv("VELMORA_SCREENSHOT", shot.c_str(), 1);
  // Load, intro, then two frames of play: the first play frame is drawn
  // but not presented (the load drew the last one).
  ZPlayerProgram p(Options(4, true));
  EXPECT_EQ(p.Run("/s"), 0);
  EXPECT_TRUE(messages_.empty()) << messages_.front();
  EXPECT_EQ(CentreColour(shot), (std::vector<int>{200, 40, 40}));
}

}  // namespace
