// The guide's glass wall in both programs: the window picture's own alpha
// blends where the textures line names it, and is cut at 0.9 where none
// does, alike in velmora (its Level folder), in the player where the
// project lies (the line in the project file's [TEXTURES] block, or in the
// model's texture meta file) and in the player from a package.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

const fs::path kGlass = vtest::SourceDir() / "docs" / "examples" / "glass";

std::string Bin(const char* name) { return (fs::path(VELMORA_BINARY_DIR) / name).string(); }

// The camera looks straight at a clear part of the window picture's glass,
// away from its frame, bar and streaks, with the brick wall behind it: the
// middle of the picture, whatever the window's size.
const char kCamera[] =
    "scriptunits inches\r\nscriptcoordinatesystem zaxisup\r\ncreatecamera \"main\"\r\n"
    "camerapos \"main\" -86.5 -380 38.5\r\ncameralookat \"main\" -86.5 0 38.5\r\ncamerafov \"main\" 20\r\n"
    "camerafarz \"main\" 3000\r\nendscript\r\n";
const char kLine[] = "transparency_grayscale \"glass.png\"\r\n";

// Where the line stands, if anywhere.
enum class Line { kNone, kScript, kMetaFile };

// The glass example's Level folder under root, its camera aimed as above.
void MakeLevel(const fs::path& root, Line line) {
  fs::create_directories(root);
  fs::copy(kGlass / "Level", root / "Level", fs::copy_options::recursive);
  std::ofstream(root / "Level" / "scripts" / "Camera_main_script.txt", std::ios::binary) << kCamera;
  std::ofstream(root / "Level" / "scripts" / "textures_script.txt", std::ios::binary)
      << (line == Line::kScript ? kLine : "// no line\r\n");
}

// The same world in the player's layout: a project file, the camera script
// beside it, a folder for each model with its pictures.
void MakePlayerFolder(const fs::path& folder, Line line) {
  const fs::path level = kGlass / "Level";
  for (const char* model : {"panes", "ground"}) fs::create_directories(folder / "0" / model);
  fs::copy(level / "models" / "structures" / "panes.zmm", folder / "0" / "panes" / "panes.zmm");
  for (const char* picture : {"bricks.tga", "glass.png", "leaves.tga"})
    fs::copy(level / "textures" / picture, folder / "0" / "panes" / picture);
  fs::copy(level / "models" / "terrain" / "ground.zmm", folder / "0" / "ground" / "ground.zmm");
  std::ofstream(folder / "Camera_main_script.txt", std::ios::binary) << kCamera;
  if (line == Line::kMetaFile) std::ofstream(folder / "0" / "panes" / "panes.zmt", std::ios::binary) << kLine;
  std::ofstream(folder / "glass.vrx", std::ios::binary)
      << "[INTRO]\r\n//INTROSCRIPT//\r\nscriptunits inches\r\nendscript\r\n//ENDBLOCK//\r\n"
      << "[WORLD]\r\n//WORLDSCRIPT//\r\n" << vtest::ReadAll(level / "scripts" / "world.txt") << "//ENDBLOCK//\r\n"
      << "[TEXTURES]\r\n//TEXTURESCRIPT//\r\n" << (line == Line::kScript ? kLine : "// no line\r\n")
      << "//ENDBLOCK//\r\n";
}

struct Played {
  std::string name;
  bool line = false;  // a line names the picture
  fs::path dir;
  std::string command;  // the scripted run, from dir
  int status = -1;
  std::string messages;
  std::vector<int> middle;  // the screenshot's middle pixel, RGB
};

// A scripted run of a program, its messages recorded and its last frame
// written; the registry stores, the private folder and the status in dir.
std::string ScriptedRun(const fs::path& dir, const std::string& program, const std::string& arguments,
                        const std::string& frames) {
  return "cd '" + dir.string() + "' && env -u XDG_RUNTIME_DIR VELMORA_HKLM='" + (dir / "system.ini").string() +
         "' VELMORA_HKCU='" + (dir / "user.ini").string() + "' VELMORA_MESSAGES='" + (dir / "messages.txt").string() +
         "' VELMORA_MAX_FRAMES=" + frames + " VELMORA_FIXED_DT=0.0333333 VELMORA_SCREENSHOT='" +
         (dir / "shot.png").string() + "' TMPDIR='" + (dir / "t").string() + "' '" + Bin(program.c_str()) + "' " +
         arguments + " >out.txt 2>&1; echo $? >status";
}

// Runs them two at a time (the player shows its loading picture for four
// seconds of wall clock each) and reads what each left.
void RunAll(const fs::path& tmp, std::vector<Played>& runs) {
  {
    std::ofstream list(tmp / "runs", std::ios::binary);
    for (const Played& r : runs) list << r.command << '\0';
  }
  const vtest::CommandResult done =
      vtest::RunCommand("xargs -0 -P 2 -n 1 sh -c < '" + (tmp / "runs").string() + "'");
  ASSERT_TRUE(done.exited) << done.stderrText;
  for (Played& r : runs) {
    r.status = std::atoi(vtest::ReadAll(r.dir / "status").c_str());
    if (fs::exists(r.dir / "messages.txt")) r.messages = vtest::ReadAll(r.dir / "messages.txt");
    int w = 0, h = 0, n = 0;
    if (unsigned char* px = stbi_load((r.dir / "shot.png").c_str(), &w, &h, &n, 3)) {
      const unsigned char* m = px + (static_cast<size_t>(h / 2) * w + w / 2) * 3;
      r.middle.assign(m, m + 3);
      stbi_image_free(px);
    }
  }
}

int Distance(const std::vector<int>& a, const std::vector<int>& b) {
  int d = 0;
  for (size_t i = 0; i < 3; ++i) d = std::max(d, std::abs(a[i] - b[i]));
  return d;
}

TEST(SeeThrough, TheWindowsAlphaBlendsWhereTheLineIsGivenInBothProgramsPackedOrNot) {
  vtest::TempDir tmp;
  std::vector<Played> runs;
  runs.reserve(8);  // the references add hands out stay good
  const auto add = [&](const std::string& name) -> Played& {
    Played r;
    r.name = name;
    r.dir = tmp.MakeDir(name);
    fs::create_directories(r.dir / "t");
    runs.push_back(r);
    return runs.back();
  };
  for (const Line line : {Line::kScript, Line::kNone}) {
    const std::string suffix = line == Line::kScript ? " with the line" : " without";
    Played& r = add("velmora" + suffix);
    r.line = line != Line::kNone;
    MakeLevel(r.dir / "world", line);
    // The data root holds the Level folder; the shaders are the build's.
    tmp.Write(r.name + "/system.ini",
              "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Velmora.exe]\nPath=" +
                  std::string(VELMORA_BINARY_DIR) +
                  "\n\n[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Duskmere.exe]\nPath=" +
                  (r.dir / "world").string() + "\n");
    r.command = ScriptedRun(r.dir, "velmora", "", "20");
  }
  // The meta file packed: it travels with its model and is read unpacked.
  for (const Line line : {Line::kScript, Line::kMetaFile, Line::kNone}) {
    const std::string suffix =
        line == Line::kScript ? " with the line" : line == Line::kMetaFile ? " with a meta file" : " without";
    if (line != Line::kMetaFile) {
      Played& inPlace = add("in place" + suffix);
      inPlace.line = line != Line::kNone;
      MakePlayerFolder(inPlace.dir / "glass", line);
      inPlace.command =
          ScriptedRun(inPlace.dir, "velmora-player", "'" + (inPlace.dir / "glass" / "glass.vrx").string() + "' 60", "10");
    }
    Played& packed = add("packed" + suffix);
    packed.line = line != Line::kNone;
    MakePlayerFolder(packed.dir / "glass", line);
    packed.command = "'" + Bin("vxp_pack") + "' '" + (packed.dir / "glass").string() + "' '" +
                     (packed.dir / "glass.vxp").string() + "' >'" + (packed.dir / "pack.txt").string() +
                     "' 2>&1 && " + ScriptedRun(packed.dir, "velmora-player", "glass.vxp 60", "10");
  }
  RunAll(tmp.Path(), runs);

  std::vector<int> blended, cut;
  for (const Played& r : runs) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.status, 0) << vtest::ReadAll(r.dir / "out.txt");
    EXPECT_EQ(r.messages, "");
    ASSERT_EQ(r.middle.size(), 3u) << "no screenshot";
    // The same pixel in every column: blended where a line names the
    // picture, the wall behind the cut glass where none does.
    std::vector<int>& same = r.line ? blended : cut;
    if (same.empty()) same = r.middle;
    EXPECT_LE(Distance(r.middle, same), 4) << r.middle[0] << " " << r.middle[1] << " " << r.middle[2];
  }
  ASSERT_FALSE(blended.empty());
  ASSERT_FALSE(cut.empty());
  // The glass's blue-green tint lies over the red bricks where it blends.
  EXPECT_GT(Distance(blended, cut), 20);
  EXPECT_GT(blended[2] - blended[0], cut[2] - cut[0] + 20);
}

}  // namespace
