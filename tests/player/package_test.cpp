#include "player/package.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/engine.h"
#include "player/package_writer.h"
#include "player/project_file.h"
#include "player/project_in_place.h"
#include "platform/system.h"
#include "io/message_log.h"
#include "render/texture_manager.h"
#include "support/test_support.h"
#include "tools/image_writers.h"

using vtest::W;
namespace fs = std::filesystem;

namespace {

// A project file the packer takes: an intro and a world block.
const std::string kPackable =
    "[INTRO]\r\n//INTROSCRIPT//\r\nscriptunits inches\r\n//ENDBLOCK//\r\n"
    "[WORLD]\r\n//WORLDSCRIPT//\r\nfog on\r\n//ENDBLOCK//\r\n";

std::string Tga(int w, int h) {
  const imgw::Bytes b = imgw::WriteTga(imgw::MakePicture(w, h, 3));
  return std::string(b.begin(), b.end());
}

// Sets an environment variable (or unsets it) for the life of the object.
class EnvOverride {
 public:
  EnvOverride(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvOverride() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

// Each test gets its own temporary folder as the user's runtime folder
// ($XDG_RUNTIME_DIR, closed to others as a runtime folder is) and as
// $TMPDIR, so the private folder velmora-<uid>, its "VRX" folder and
// everything written are seen in one place; the packages themselves lie in
// another folder.
class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state.playerVersion = 140;
    ASSERT_EQ(chmod(tmpRoot.Path().c_str(), 0700), 0);
  }

  ZString Package(const std::string& name, const std::string& bytes) {
    return W(packages.Write(name, bytes).string());
  }
  bool Unpack(const std::string& name, const std::string& bytes) {
    return UnpackPackage(&engine, Package(name, bytes), state);
  }
  // Every entry under $TMPDIR, relative to it; those in the private folder
  // relative to that folder.
  std::set<std::string> Tree() const {
    std::set<std::string> out;
    const std::string priv = PrivateName();
    for (const auto& e : fs::recursive_directory_iterator(tmpRoot.Path())) {
      std::string rel = fs::relative(e.path(), tmpRoot.Path()).string();
      if (rel == priv) continue;
      if (rel.rfind(priv + "/", 0) == 0) rel.erase(0, priv.size() + 1);
      out.insert(rel + (e.is_directory() ? "/" : ""));
    }
    return out;
  }
  static std::string PrivateName() { return "velmora-" + std::to_string(getuid()); }
  fs::path Private() const { return tmpRoot.Path() / PrivateName(); }
  fs::path Extracted(const std::string& rel) const { return Private() / "VRX" / rel; }

  static ZPackContents Minimal() {
    ZPackContents c;
    c.version = u"100";
    c.project = u"[WORLD]\r\n//WORLDSCRIPT//\r\nfog on\r\n//ENDBLOCK//\r\n";
    return c;
  }

  vtest::TempDir packages;  // made before $TMPDIR changes
  vtest::TempDir tmpRoot;
  EnvOverride tmpdir{"TMPDIR", tmpRoot.Path().c_str()};
  EnvOverride runtime{"XDG_RUNTIME_DIR", tmpRoot.Path().c_str()};
  vtest::MessageLog log;
  ZEngine engine;
  ZPackageState state;
};

TEST_F(PackageTest, AFullPackageUnpacksToExactlyItsTree) {
  ZPackContents c;
  c.version = u"140";
  c.project = u"[INTRO]\r\n//INTROSCRIPT//\r\n//ENDBLOCK//\r\n[WORLD]\r\n//WORLDSCRIPT//\r\nfog on\r\n//ENDBLOCK//\r\n";
  c.projectTexture = {u"c:\\proj\\Logo.tga", u"c:\\proj\\textures\\Logo.tga", Tga(2, 2)};
  ZPackModel m;
  m.sourcePath = u"C:\\Proj\\Models\\House.zmm";
  m.id = u"17";
  m.name = u"House";
  m.model = "model bytes";
  m.script = "script bytes";
  m.animations.push_back({u"open", "anim bytes"});
  m.textures.push_back({u"wood.tga", u"c:\\proj\\textures\\Wood.tga", Tga(1, 1)});
  c.groups.push_back({m});
  c.sharedTextures.push_back({u"Sky.tga", u"c:\\shared\\Sky.tga", Tga(1, 1)});
  c.userTextures.push_back({u"u.tga", u"d:\\user\\U.tga", Tga(1, 1)});
  c.videos.push_back({u"v.avi", u"d:\\user\\V.avi", "video bytes"});
  c.sharedAnimations.push_back({u"Run", "shared anim"});

  ASSERT_TRUE(Unpack("Town.vxp", BuildPackage(c))) << state.refusal;
  EXPECT_EQ(Tree(), (std::set<std::string>{
                        "VRX/", "VRX/Town/", "VRX/Town/.velmora-unpacked", "VRX/Town/Town.vrx", "VRX/Town/Logo.tga", "VRX/Town/0/",
                        "VRX/Town/0/House.zmm", "VRX/Town/0/House.zms", "VRX/Town/0/open.zma", "VRX/Town/0/Wood.tga",
                        "VRX/Town/Shared Textures/", "VRX/Town/Shared Textures/Sky.tga", "VRX/Town/User Textures/",
                        "VRX/Town/User Textures/U.tga", "VRX/Town/User Textures/V.avi", "VRX/Town/Shared Animations/",
                        "VRX/Town/Shared Animations/Run.zma"}));
  EXPECT_EQ(vtest::ReadAll(Extracted("Town/0/House.zmm")), "model bytes");
  EXPECT_EQ(vtest::ReadAll(Extracted("Town/0/House.zms")), "script bytes");
  EXPECT_EQ(vtest::ReadAll(Extracted("Town/User Textures/V.avi")), "video bytes");
  EXPECT_EQ(vtest::ReadAll(Extracted("Town/Town.vrx")), vtest::Utf16LeWithBom(c.project));

  const ZString root = W(Private().string()) + u"\\VRX\\Town";
  const ZString lowerRoot = plat::ToLower(root);
  const auto& remaps = engine.textureManager->TextureRemap();
  const std::map<ZString, ZString> expected = {
      {lowerRoot + u"\\logo.tga", lowerRoot + u"\\logo.tga"},
      {lowerRoot + u"\\0\\wood.tga", lowerRoot + u"\\0\\wood.tga"},
      {u"sky.tga", lowerRoot + u"\\shared textures\\sky.tga"},
      {lowerRoot + u"\\user textures\\u.tga", lowerRoot + u"\\user textures\\u.tga"},
  };
  EXPECT_EQ(remaps, expected);
  EXPECT_EQ(engine.textureManager->VideoRemap(),
            (std::map<ZString, ZString>{{lowerRoot + u"\\user textures\\v.avi", lowerRoot + u"\\user textures\\v.avi"}}));
  EXPECT_EQ(state.modelIds, (std::map<ZString, ZString>{{root + u"\\0\\House.zmm", u"17"}}));
  EXPECT_EQ(state.modelFolders, (std::map<ZString, ZString>{{root + u"\\0\\House.zmm", u"c:\\proj\\models\\"}}));
  EXPECT_EQ(engine.projectFolder, root + u"\\Town.vrx");
  EXPECT_EQ(engine.sharedTexturesFolder, root + u"\\Shared Textures");
  EXPECT_EQ(engine.userTexturesFolder, root + u"\\User Textures");
  EXPECT_EQ(engine.sharedAnimationFolder, root + u"\\Shared Animations");

  // The written project file reads back.
  ZProjectFile project(&engine);
  ASSERT_EQ(project.Load(root + u"\\Town.vrx"), 0);
  EXPECT_EQ(project.GetSectionText(u"[WORLD]", u"//WORLDSCRIPT//"), u"fog on");
  EXPECT_TRUE(log.messages.empty());

  // Unpacked again, the folder is made afresh.
  ASSERT_TRUE(Unpack("Town.vxp", BuildPackage(Minimal())));
  EXPECT_FALSE(fs::exists(Extracted("Town/0")));
}

TEST_F(PackageTest, APackageTypedByteByByteUnpacks) {
  std::string b;
  auto i32 = [&](uint32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<char>(v >> (8 * k)));
  };
  auto units = [&](const char* s) {
    for (; *s; ++s) {
      b.push_back(*s);
      b.push_back('\0');
    }
  };
  i32(0);                              // total size, set below
  units("#VXP_PACKAGE_FILE#\r\n");     // marker
  units("120");                        // version: three characters
  units("\r\n#VRX_SCRIPT#\r\n");       // project block marker
  i32(3), units("abc");                // project text
  i32(1);                              // one group
  i32(1);                              //   one model
  units("\r\n#MODEL#\r\n");
  i32(5), units("c:\\m1");             //   source path
  i32(1), units("9");                  //   id
  i32(2), units("m1");                 //   name
  i32(2), b += "MM";                   //   model file
  i32(0);                              //   no script
  i32(0);                              //   no animations
  i32(1);                              //   one texture
  units("\r\n#TEXTURES#\r\n");
  i32(1), units("t");
  i32(5), units("t.tga");
  b.push_back('\x01');                 //   flag
  i32(1), b += "T";
  i32(0), i32(0), i32(0);              // shared and user textures, videos
  i32(1);                              // one shared animation
  i32(1), units("s");
  i32(1), b += "S";
  const uint32_t total = static_cast<uint32_t>(b.size());
  for (int k = 0; k < 4; ++k) b[k] = static_cast<char>(total >> (8 * k));

  ASSERT_TRUE(Unpack("typed.vxp", b)) << state.refusal;
  EXPECT_EQ(vtest::ReadAll(Extracted("typed/0/m1.zmm")), "MM");
  EXPECT_FALSE(fs::exists(Extracted("typed/0/m1.zms")));
  EXPECT_EQ(vtest::ReadAll(Extracted("typed/0/t.tga")), "T");
  EXPECT_EQ(vtest::ReadAll(Extracted("typed/Shared Animations/s.zma")), "S");
  EXPECT_EQ(vtest::ReadAll(Extracted("typed/typed.vrx")), std::string("\xFF\xFE" "a\0b\0c\0", 8));
}

TEST_F(PackageTest, BothMarkersRead) {
  for (bool percent : {false, true}) {
    ZPackContents c = Minimal();
    c.percentMarker = percent;
    EXPECT_TRUE(Unpack("m.vxp", BuildPackage(c))) << percent << " " << state.refusal;
    EXPECT_TRUE(fs::exists(Extracted("m/m.vrx")));
  }
}

TEST_F(PackageTest, RefusedPackagesLeaveNoFolder) {
  const std::string good = BuildPackage(Minimal());
  auto withTotal = [](std::string s, uint32_t total) {
    for (int k = 0; k < 4; ++k) s[k] = static_cast<char>(total >> (8 * k));
    return s;
  };
  // The offset of the group count: size, marker, version, project marker, project text.
  const size_t groupCount = 4 + 40 + 6 + 32 + 4 + Minimal().project.size() * 2;
  auto at = [](std::string s, size_t offset, uint32_t v) {
    for (int k = 0; k < 4; ++k) s[offset + k] = static_cast<char>(v >> (8 * k));
    return s;
  };
  ZPackContents tooNew = Minimal();
  tooNew.version = u"141";
  ZPackContents badVersion = Minimal();
  badVersion.version = u"1x0";
  ZPackContents pastEnd = Minimal();
  pastEnd.sharedAnimations.push_back({u"a", "data"});
  std::string pastEndBytes = BuildPackage(pastEnd);
  pastEndBytes = at(pastEndBytes, pastEndBytes.size() - 8, 0x7fff0000);  // the data field's count
  std::string badMarker = good;
  badMarker[4] = '!';
  // A zip file, as python3 writes one, named ".vxp": its first four bytes
  // read as a size would be far from its own.
  const std::string zipPath = (packages.Path() / "made.zip").string();
  ASSERT_EQ(vtest::RunCommand("python3 -c \"import zipfile; z = zipfile.ZipFile('" + zipPath +
                              "', 'w'); z.writestr('show.vrx', 'not a package'); z.close()\"")
                .status,
            0);
  const std::string zip = vtest::ReadAll(zipPath);
  ASSERT_EQ(zip.substr(0, 4), "PK\x03\x04");
  // A package cut within its marker, whose size field says so or not.
  std::string cutInMarker = good.substr(0, 20);
  const std::string cutInMarkerSized = withTotal(cutInMarker, 20);
  const std::u16string notAPackage = u"It is not a package: it does not begin as a package does.";
  const std::u16string size = W(std::to_string(good.size()));
  const struct Case {
    const char* name;
    std::string bytes;
    std::u16string why;  // what its author is told
  } cases[] = {
      {"empty", "", u"It is empty."},
      {"shorter than 4 bytes", "ab", notAPackage},
      {"four bytes of text", "abc\n", notAPackage},
      {"total size wrong", withTotal(good, static_cast<uint32_t>(good.size() + 1)),
       u"It holds " + size + u" bytes, but says it holds " + W(std::to_string(good.size() + 1)) +
           u": it was cut short or added to."},
      {"cut short", good.substr(0, good.size() - 2),
       u"It holds " + W(std::to_string(good.size() - 2)) + u" bytes, but says it holds " + size +
           u": it was cut short or added to."},
      {"bad marker", badMarker, notAPackage},
      {"a text file", "Package\tSeconds\r\nshow.vxp\t30\r\n", notAPackage},
      {"a zip file", zip, notAPackage},
      {"cut within its marker", cutInMarker,
       u"It holds 20 bytes, but says it holds " + size + u": it was cut short or added to."},
      // A size no package has: no package at all.
      {"cut within its marker, its size field too", cutInMarkerSized, notAPackage},
      {"version too new", BuildPackage(tooNew), u""},
      {"version not three digits", BuildPackage(badVersion), u"Its version is not three digits."},
      {"huge group count", at(good, groupCount, 0x7fffffff),
       u"Its count of model groups (2147483647) is more than it holds."},
      {"negative group count", at(good, groupCount, 0xffffffff), u"Its count of model groups (-1) is more than it holds."},
      {"data field past the end", pastEndBytes, u"It ends in the middle of a shared animation."},
      {"cut short, its size field too", withTotal(good.substr(0, good.size() - 2), static_cast<uint32_t>(good.size() - 2)),
       u"It ends in the middle of its count of shared animations."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.messages.clear();
    state.told.clear();  // two of the cases are told alike
    const ZString path = Package("bad.vxp", c.bytes);
    EXPECT_FALSE(UnpackPackage(&engine, path, state));
    EXPECT_FALSE(fs::exists(Extracted("bad")));
    EXPECT_FALSE(fs::exists(Extracted("")));
    EXPECT_EQ(engine.quit, 0);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.LastCaption(), u"VRX Player");
    EXPECT_EQ(log.LastText(), c.why.empty() ? u"This file requires VRX Screensaver Version 141.\nAborting."
                                            : u"The VXP file cannot be played: " + path + u"\n" + c.why);
    // Told once in a run: the same refusal again says nothing.
    EXPECT_FALSE(UnpackPackage(&engine, path, state));
    EXPECT_EQ(log.messages.size(), 1u);
  }
}

TEST_F(PackageTest, HostileNamesWriteNothingOutsideTheExtractionFolder) {
  struct Case {
    const char16_t* name;
    bool accepted;
  } cases[] = {
      {u"..\\..\\x", true}, {u"/etc/x", true}, {u"../../x", true},
      {u"a:b", false},      {u"..", false},    {u"", false},
      {u"a\x01", false},    {u"dir\\", false}, {u".", false},
  };
  // Each name in each place a name becomes a file: model, animation, texture, shared animation.
  for (int place = 0; place < 4; ++place) {
    for (const Case& c : cases) {
      ZPackContents p = Minimal();
      ZPackModel m;
      m.name = place == 0 ? c.name : u"m";
      m.model = "M";
      if (place == 1) m.animations.push_back({c.name, "A"});
      if (place == 2) m.textures.push_back({u"t", c.name, "T"});
      p.groups.push_back({m});
      if (place == 3) p.sharedAnimations.push_back({c.name, "S"});
      const std::string label = std::to_string(place) + " " + plat::Utf16ToUtf8(c.name);
      EXPECT_EQ(Unpack("h.vxp", BuildPackage(p)), c.accepted) << label;
      for (const std::string& entry : Tree()) {
        EXPECT_TRUE(entry == "VRX/" || entry.rfind("VRX/h/", 0) == 0) << label << ": " << entry;
      }
      if (!c.accepted) {
        EXPECT_FALSE(fs::exists(Extracted("h"))) << label;
      } else {
        const char* written[] = {"h/0/x.zmm", "h/0/x.zma", "h/0/x", "h/Shared Animations/x.zma"};
        EXPECT_TRUE(fs::exists(Extracted(written[place]))) << label;
      }
    }
  }
}

// A package's name names its folder and project file. A name its file has
// here its folder may have, ':', a tab, a newline and the other control
// characters included: such a package unpacks under it. Nothing before
// its ".vxp", or "." or "..", names no folder of its own: the player
// refuses it, making nothing, and the packer says so of such an output.
TEST_F(PackageTest, APackagesNameIsItsFoldersUnlessItNamesNone) {
  ZPackContents c = Minimal();
  ZPackModel m;
  m.name = u"hut";
  m.model = "M";
  m.textures.push_back({u"t", u"c:\\p\\wood.jpg", "W"});
  c.groups.push_back({m});
  const std::string bytes = BuildPackage(c);
  const std::u16string needs = u": a package needs a name of its own.";
  const struct {
    const char* name;
    std::u16string refusal;  // empty: it unpacks
  } cases[] = {
      {"x:y.vxp", u""},
      {"x\ty.vxp", u""},
      {"x\ny.vxp", u""},
      {"x\x01y.vxp", u""},
      {".vxp", u"The name before its \".vxp\" is empty" + needs},
      {"..vxp", u"The name before its \".vxp\", \".\", names a folder" + needs},
      {"...vxp", u"The name before its \".vxp\", \"..\", names a folder" + needs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.messages.clear();
    fs::remove_all(Private());
    const std::string stem = std::string(c.name).substr(0, std::string(c.name).size() - 4);
    const ZString path = Package(c.name, bytes);
    EXPECT_EQ(UnpackPackage(&engine, path, state), c.refusal.empty()) << state.refusal;
    EXPECT_EQ(PackageNameRefusal(path), plat::Utf16ToUtf8(c.refusal));
    const std::string warning = PackOutputNameWarning(plat::Utf16ToUtf8(path));
    if (c.refusal.empty()) {
      EXPECT_TRUE(log.messages.empty());
      EXPECT_EQ(Tree(), (std::set<std::string>{"VRX/", "VRX/" + stem + "/", "VRX/" + stem + "/.velmora-unpacked",
                                               "VRX/" + stem + "/" + stem + ".vrx", "VRX/" + stem + "/0/",
                                               "VRX/" + stem + "/0/hut.zmm", "VRX/" + stem + "/0/wood.jpg"}));
      EXPECT_TRUE(DeleteFolder(state, state.extractionFolder));
      EXPECT_EQ(warning, "");
    } else {
      EXPECT_EQ(Tree(), std::set<std::string>{});
      ASSERT_EQ(log.messages.size(), 1u);
      EXPECT_EQ(log.LastText(), u"The VXP file cannot be played: " + path + u"\n" + c.refusal);
      EXPECT_EQ(warning, plat::Utf16ToUtf8(path) + " is a name the player plays no package by: \"" +
                             plat::Utf16ToUtf8(c.refusal) + "\"; the package is written all the same");
    }
  }
}

// What a file begins with tells a package from anything else: both markers,
// a package added to or cut short, within its head too; not a text, a zip
// file, a marker one unit late, nor a file too short to hold any of a
// marker. A file shorter than a package's head is one only where all it
// holds agrees with a head: a size above its own, from the smallest whole
// package up to below 512 MiB, the marker, the version's digits and, after
// "%", a count of at least three units that the size can hold; so a note
// ending in "#" is none. The player and the packer judge by it alike: the
// player says a file is no package, or a package cut short; the packer
// replaces a package, cut short or not (and an empty file), and nothing
// else.
TEST_F(PackageTest, BeginsAsPackageJudgesTheMarkerAfterTheSizeForThePlayerAndThePacker) {
  ZPackContents percent = Minimal();
  percent.percentMarker = true;
  ZPackContents empty;
  empty.version = u"100";
  ZPackContents badVersion = Minimal();
  badVersion.version = u"1x0";
  const std::string hash = BuildPackage(Minimal()), pct = BuildPackage(percent), smallest = BuildPackage(empty),
                    letter = BuildPackage(badVersion);
  std::string otherSize = hash;
  otherSize[0] ^= 0x55;
  auto sized = [](std::string s, uint32_t total) {
    for (int k = 0; k < 4; ++k) s[k] = static_cast<char>(total >> (8 * k));
    return s;
  };
  // The "%" package's count of version units, made another.
  auto counted = [&](uint32_t count) {
    std::string s = pct;
    for (int k = 0; k < 4; ++k) s[44 + k] = static_cast<char>(count >> (8 * k));
    return s;
  };
  const std::u16string notAPackage = u"It is not a package: it does not begin as a package does.";
  auto cut = [&](size_t holds, size_t says = 0) {
    return u"It holds " + W(std::to_string(holds)) + u" bytes, but says it holds " +
           W(std::to_string(says ? says : hash.size())) + u": it was cut short or added to.";
  };
  const struct {
    const char* what;
    std::string bytes;
    bool begins;
    std::u16string player;  // why the player refuses it; empty: it plays
    bool packerReplaces;
  } cases[] = {
      {"'#' marker", hash, true, u"", true},
      {"'%' marker", pct, true, u"", true},
      {"another size", otherSize, true,
       u"It holds " + W(std::to_string(hash.size())) + u" bytes, but says it holds " +
           W(std::to_string(hash.size() ^ 0x55)) +
           u": it was cut short or added to.",
       true},
      // A whole head: its marker decides.
      {"a whole head with a letter in its version", letter, true, u"Its version is not three digits.", true},
      {"a whole head, its size field another", sized(hash.substr(0, 50), 7), true, cut(50, 7), true},
      // Cut within its head, all it holds a package's.
      {"cut after the marker's first byte", hash.substr(0, 5), true, cut(5), true},
      {"cut at 10 bytes", hash.substr(0, 10), true, cut(10), true},
      {"cut within its marker", hash.substr(0, 20), true, cut(20), true},
      {"one byte short of its marker's end", hash.substr(0, 43), true, cut(43), true},
      {"cut at its marker's end", hash.substr(0, 44), true, cut(44), true},
      {"cut within its version", hash.substr(0, 47), true, cut(47), true},
      {"the smallest package's size", sized(hash.substr(0, 20), static_cast<uint32_t>(smallest.size())), true,
       cut(20, smallest.size()), true},
      {"'%' cut within its count", pct.substr(0, 46), true, cut(46, pct.size()), true},
      {"'%' cut within its version", pct.substr(0, 51), true, cut(51, pct.size()), true},
      // Cut within its head, something it holds no package's.
      {"its size field saying what it holds", sized(hash.substr(0, 20), 20), false, notAPackage, false},
      {"below the smallest package's size", sized(hash.substr(0, 20), static_cast<uint32_t>(smallest.size() - 1)),
       false, notAPackage, false},
      {"a size of 512 MiB", sized(hash.substr(0, 20), 1u << 29), false, notAPackage, false},
      {"a letter in its version, cut", letter.substr(0, 48), false, notAPackage, false},
      {"'%' counting two units, cut within its count", counted(2).substr(0, 46), false, notAPackage, false},
      {"'%' counting two units, cut within its version", counted(2).substr(0, 50), false, notAPackage, false},
      {"'%' counting more units than its size holds, cut", counted(1000).substr(0, 50), false, notAPackage, false},
      // Not begun as a package at all.
      {"nothing", "", false, u"It is empty.", true},
      {"two bytes", "ab", false, notAPackage, false},
      {"three bytes of text", "abc", false, notAPackage, false},
      {"four zero bytes", std::string(4, '\0'), false, notAPackage, false},
      {"four bytes of text", "abc\n", false, notAPackage, false},
      {"four bytes of text and a byte no marker begins with", "abc\nd", false, notAPackage, false},
      {"a note ending where a marker begins", "note#", false, notAPackage, false},
      {"a text", "Package\tSeconds\r\n" + std::string(40, 'x'), false, notAPackage, false},
      {"a zip file's start", std::string("PK\x03\x04", 4) + std::string(60, '\0'), false, notAPackage, false},
      {"the marker one unit late", hash.substr(0, 4) + std::string(2, '\0') + hash.substr(4), false, notAPackage,
       false},
  };
  // The packer's folder, which holds no package: an output beside it is
  // judged by what it holds alone.
  const fs::path project = packages.MakeDir("project");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(BeginsAsPackage(std::string_view(c.bytes).substr(0, kPackageLeadBytes),
                              static_cast<int64_t>(c.bytes.size())),
              c.begins);
    log.messages.clear();
    state.told.clear();
    const ZString path = Package("first.vxp", c.bytes);
    EXPECT_EQ(UnpackPackage(&engine, path, state), c.player.empty()) << state.refusal;
    if (c.player.empty()) {
      EXPECT_TRUE(DeleteFolder(state, state.extractionFolder));
    } else {
      ASSERT_EQ(log.messages.size(), 1u);
      EXPECT_EQ(log.LastText(), u"The VXP file cannot be played: " + path + u"\n" + c.player);
    }
    const std::string refused = PackOutputRefusal(W(project.string()), plat::Utf16ToUtf8(path), ZPackReport());
    EXPECT_EQ(refused.empty(), c.packerReplaces) << refused;
    if (!c.packerReplaces) {
      EXPECT_NE(refused.find("is a file that is not a package (it does not begin as a package does)"), std::string::npos)
          << refused;
    }
  }
}

// Names that clash in one folder of the extraction folder, as the player
// finds names (whatever their case), refused in the first walk with the
// two named, before anything is made: not even "VRX". Then what does not
// clash: a texture every model of a group carries, the same name in two
// folders, names that differ by more than case.
TEST_F(PackageTest, HostileClashingNamesAreRefusedBeforeAnythingIsMade) {
  auto model = [](const char16_t* name) {
    ZPackModel m;
    m.name = name;
    m.id = name;
    m.model = "M";
    return m;
  };
  auto texture = [](const char16_t* name) { return ZPackTexture{u"t", u"c:\\p\\" + ZString(name), "T"}; };
  auto withPicture = [&](const char16_t* picture, bool group) {
    ZPackContents c = Minimal();
    c.version = u"140";
    c.projectTexture = texture(picture);
    if (group) c.groups.push_back({model(u"crate")});
    return c;
  };
  auto withGroup = [&](std::vector<ZPackModel> models) {
    ZPackContents c = Minimal();
    c.groups.push_back(std::move(models));
    return c;
  };
  const std::u16string two = u"Two files of its folder would have one name: ";
  const std::u16string anyCase = u" (one name as the player finds files, whatever their case).";
  ZPackModel textured = model(u"crate");
  ZPackModel scriptless = model(u"crate");
  ZPackModel walker = model(u"walker");
  walker.animations.push_back({u"walk", "A"});
  ZPackContents userAndVideo = Minimal();
  userAndVideo.userTextures.push_back(texture(u"clip.avi"));
  userAndVideo.videos.push_back(texture(u"Clip.AVI"));
  ZPackContents sharedModel = Minimal();
  sharedModel.sharedTextures.push_back(texture(u"sky.zmm"));
  // Half of a UTF-16 pair alone (no literal may hold one) is written on disk
  // as U+FFFD: each of these names would be the other's file there.
  const ZString highAlone(1, char16_t{0xD800}), lowAlone(1, char16_t{0xDC00});
  ZPackModel replacement = model(u"\uFFFD");
  replacement.textures.push_back(texture((lowAlone + u".zms").c_str()));
  const std::u16string halfAPair = u", half of a UTF-16 pair alone, which no name on disk can hold.";
  // 90 euro signs and ".png": 94 units, 274 bytes in UTF-8.
  ZString euros(90, u'\u20AC');
  ZPackContents longName = Minimal();
  longName.sharedTextures.push_back(texture((euros + u".png").c_str()));
  const struct {
    const char* what;
    ZPackContents contents;
    std::u16string why;
  } cases[] = {
      {"a picture named as a model group's folder", withPicture(u"0", true),
       two + u"its project picture \"0\" and the folder of its model group \"0\"."},
      {"a picture named as the project file", withPicture(u"p4.vrx", false),
       two + u"its project file \"p4.vrx\" and its project picture \"p4.vrx\"."},
      {"a picture named as the project file in another case", withPicture(u"P4.VRX", false),
       two + u"its project file \"p4.vrx\" and its project picture \"P4.VRX\"" + anyCase},
      {"a picture the player would read as the project file", withPicture(u"a.vrx", false),
       u"It holds a file the player would take for its project file: its project picture \"a.vrx\" (the player "
       u"reads the \".vrx\" file beside its scripts)."},
      {"a picture named as a script the player writes", withPicture(u"VUI.vui", false),
       two + u"a script the player writes there \"vui.vui\" and its project picture \"VUI.vui\"" + anyCase},
      {"a picture named as the player's mark", withPicture(u".velmora-unpacked", false),
       two + u"the player's mark \".velmora-unpacked\" and its project picture \".velmora-unpacked\"."},
      {"a picture named as the shared textures' folder", withPicture(u"Shared Textures", false),
       two + u"the folder of its shared textures \"Shared Textures\" and its project picture \"Shared Textures\"."},
      {"a picture named as the saved games' folder", withPicture(u"saved", false),
       two + u"the folder of its run's saved games \"Saved\" and its project picture \"saved\"" + anyCase},
      {"a texture named as a model", [&] {
         textured.textures.push_back(texture(u"crate.zmm"));
         return withGroup({textured});
       }(),
       two + u"its model \"0\\crate.zmm\" and its texture \"0\\crate.zmm\"."},
      {"a texture where the player looks for a model's actor script", [&] {
         scriptless.textures.push_back(texture(u"Crate.TXT"));
         return withGroup({scriptless});
       }(),
       two + u"its model's actor script \"0\\crate.txt\" and its texture \"0\\Crate.TXT\"" + anyCase},
      {"a texture of one model named as another's animation", [&] {
         ZPackModel other = model(u"crate");
         other.textures.push_back(texture(u"walk.zma"));
         return withGroup({walker, other});
       }(),
       two + u"its animation \"0\\walk.zma\" and its texture \"0\\walk.zma\"."},
      {"two models of one name in one group", withGroup({model(u"crate"), model(u"Crate")}),
       two + u"its model \"0\\crate.zmm\" and its model \"0\\Crate.zmm\"" + anyCase},
      {"a user texture and a video of one name", userAndVideo,
       two + u"its user texture \"User Textures\\clip.avi\" and its video \"User Textures\\Clip.AVI\"" + anyCase},
      {"a shared texture the player would play as a model", sharedModel,
       u"It holds a file the player would take for a model: its shared texture \"Shared Textures\\sky.zmm\" (the "
       u"player plays every \".zmm\" file of a package)."},
      {"a group texture named with half a pair beside a model named U+FFFD", withGroup({replacement}),
       u"It names a file \"c:\\p\\" + lowAlone + u".zms\", which is no name a file may have here: it holds U+DC00" +
           halfAPair},
      {"two models, one named with half a pair, one U+FFFD", withGroup({model(highAlone.c_str()), model(u"\uFFFD")}),
       u"It names a file \"" + highAlone + u"\", which is no name a file may have here: it holds U+D800" + halfAPair},
      {"a shared texture whose name is longer on disk than a name may be", longName,
       u"Its file \"Shared Textures\\" + euros +
           u".png\" would have a name of 274 bytes on disk (in UTF-8), more than the 255 a file's name may have."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    log.messages.clear();
    const ZString path = Package("p4.vxp", BuildPackage(c.contents));
    EXPECT_FALSE(UnpackPackage(&engine, path, state));
    EXPECT_EQ(Tree(), std::set<std::string>{}) << "something was made";
    EXPECT_EQ(engine.quit, 0);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.LastCaption(), u"VRX Player");
    EXPECT_EQ(log.LastText(), u"The VXP file cannot be played: " + path + u"\n" + c.why);
    fs::remove_all(tmpRoot.Path() / PrivateName());
  }

  // No clash: one texture carried by each model of a group (written once
  // over the other), one name in two folders, names apart by more than case.
  ZPackModel a = model(u"a"), b = model(u"b");
  a.textures.push_back({u"wood.tga", u"c:\\p\\a\\wood.tga", "W"});
  b.textures.push_back({u"wood.tga", u"c:\\p\\b\\wood.tga", "W"});
  a.animations.push_back({u"a", "A"});  // a.zma beside a.zmm
  ZPackContents fine = withGroup({a, b});
  fine.groups.push_back({model(u"a")});
  fine.sharedTextures.push_back(texture(u"sky.tga"));
  fine.userTextures.push_back(texture(u"sky.tga"));
  fine.sharedAnimations.push_back({u"a", "S"});
  ASSERT_TRUE(Unpack("fine.vxp", BuildPackage(fine))) << state.refusal;
  EXPECT_EQ(vtest::ReadAll(Extracted("fine/0/wood.tga")), "W");
  EXPECT_TRUE(fs::is_regular_file(Extracted("fine/1/a.zmm")));
  EXPECT_TRUE(fs::is_regular_file(Extracted("fine/0/a.zma")));
  EXPECT_TRUE(fs::is_regular_file(Extracted("fine/User Textures/sky.tga")));
}

// The intro's loading picture, the project texture beside the project file,
// named by its path or, as authors name it, by its name alone.
TEST_F(PackageTest, TheIntrosLoadingImageIsRead) {
  const std::string root = Extracted("intro").string();
  for (const std::string& name : {root + "/splash.tga", std::string("splash.tga")}) {
    SCOPED_TRACE(name);
    state.loadingImage = ZLoadingImage();
    ZPackContents c = Minimal();
    c.version = u"140";
    c.project = W("[INTRO]\r\n//INTROSCRIPT//\r\nloading \"" + name + "\"\r\n//ENDBLOCK//\r\n");
    c.projectTexture = {u"splash.tga", u"c:\\p\\splash.tga", Tga(4, 2)};
    ASSERT_TRUE(Unpack("intro.vxp", BuildPackage(c))) << state.refusal;
    EXPECT_EQ(state.loadingImage.width, 4);
    EXPECT_EQ(state.loadingImage.height, 2);
    EXPECT_FALSE(fs::exists(Extracted("intro/Intro_script.txt")));
  }
  // A package without an image keeps the last one.
  ASSERT_TRUE(Unpack("plain.vxp", BuildPackage(Minimal())));
  EXPECT_EQ(state.loadingImage.width, 4);
}

// The player deletes only what it unpacked: a folder right inside "VRX"
// that holds its marker, when it is this run's or no live run holds the
// marker (a killed run's). Anything else there (an author's folder, a link,
// a folder whose marker is no plain file, another player's package) and
// anything elsewhere comes through byte for byte.
TEST_F(PackageTest, DeleteFolderDeletesOnlyWhatThePlayerUnpacked) {
  ASSERT_TRUE(MakePackageRootFolder());
  const ZString vrx = PackageRootFolder();
  packages.Write("outside/keep.txt", "mine");
  const fs::path outside = packages.Path() / "outside";
  auto put = [&](const std::string& rel, const std::string& bytes) {
    tmpRoot.Write(fs::relative(Extracted(rel), tmpRoot.Path()).string(), bytes);
  };
  // An extraction folder as a run of the player leaves it.
  auto made = [&](const std::string& leaf) {
    put(leaf + "/.velmora-unpacked", "unpacked by velmora-player\n");
    put(leaf + "/0/m.zmm", "model");
    chmod(Extracted(leaf).c_str(), 0700);
  };
  // An author's folder, with its own notes.
  put("author/NOTES.txt", "the author's notes");
  put("author/author.vrx", "[WORLD]\r\n");
  fs::create_symlink(outside, Extracted("link"));
  made("killed");
  made("live");
  made("in use");
  made("fake");
  fs::remove(Extracted("fake/.velmora-unpacked"));
  fs::create_symlink(outside / "keep.txt", Extracted("fake/.velmora-unpacked"));
  made("marker folder");
  fs::remove(Extracted("marker folder/.velmora-unpacked"));
  fs::create_directory(Extracted("marker folder/.velmora-unpacked"));
  // Another player's package: its run holds the marker.
  const int held = ::open(Extracted("live/.velmora-unpacked").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  // A project played in place from inside a folder the player made.
  state.inPlaceFolders.insert(W(Extracted("in use/0").string()));
  const std::map<std::string, std::string> outsideBefore = vtest::Snapshot(outside);
  const struct {
    const char* what;
    ZString path;
    bool deleted;
  } cases[] = {
      {"the VRX folder", vrx, false},
      {"the VRX folder with a separator", vrx + u"\\", false},
      {"a dotted name", vrx + u"\\author\\..", false},
      {"a way out", vrx + u"\\..\\outside", false},
      {"a folder elsewhere", W(outside.string()), false},
      {"a folder deeper inside", vrx + u"\\killed\\0", false},
      {"an author's folder", vrx + u"\\author", false},
      {"a link", vrx + u"\\link", false},
      {"a marker that is a link", vrx + u"\\fake", false},
      {"a marker that is a folder", vrx + u"\\marker folder", false},
      {"another player's package", vrx + u"\\live", false},
      {"a killed run's holding a folder played in place", vrx + u"\\in use", false},
      {"a killed run's package", vrx + u"\\killed", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::map<std::string, std::string> before = vtest::Snapshot(Extracted(""));
    EXPECT_EQ(DeleteFolder(state, c.path), c.deleted);
    std::map<std::string, std::string> after = vtest::Snapshot(Extracted(""));
    if (c.deleted) {
      const std::string leaf = plat::Utf16ToUtf8(c.path.substr(c.path.find_last_of(u'\\') + 1));
      EXPECT_FALSE(fs::exists(fs::symlink_status(Extracted(leaf))));
      for (const auto& [entry, what] : before) {
        if (entry != leaf && entry.rfind(leaf + "/", 0) != 0) {
          EXPECT_EQ(after[entry], what) << entry;
        }
      }
    } else {
      EXPECT_EQ(after, before);
    }
    EXPECT_EQ(vtest::Snapshot(outside), outsideBefore);
  }
  // This run's own package goes, marker held or not.
  ASSERT_TRUE(Unpack("own.vxp", BuildPackage(Minimal()))) << state.refusal;
  EXPECT_TRUE(fs::is_regular_file(Extracted("own/.velmora-unpacked")));
  EXPECT_TRUE(DeleteFolder(state, vrx + u"\\own"));
  EXPECT_FALSE(fs::exists(Extracted("own")));
  // A package of the name of another player's folder is never unpacked
  // over it: it unpacks beside it.
  log.messages.clear();
  const auto liveBefore = vtest::Snapshot(Extracted("live"));
  EXPECT_TRUE(Unpack("live.vxp", BuildPackage(Minimal()))) << state.refusal;
  EXPECT_EQ(state.extractionFolder, vrx + u"\\live (2)");
  EXPECT_TRUE(log.messages.empty());
  EXPECT_EQ(vtest::Snapshot(Extracted("live")), liveBefore);
  EXPECT_TRUE(DeleteFolder(state, state.extractionFolder));
  ::close(held);
  // Nor is the "VRX" folder itself followed when it is a link.
  fs::remove_all(Extracted(""));
  fs::create_directory_symlink(outside, Private() / "VRX");
  EXPECT_FALSE(DeleteFolder(state, vrx + u"\\killed"));
  EXPECT_EQ(vtest::Snapshot(outside), outsideBefore);
}

// What a stopped run (killed, crashed, out of disk) or anyone else left at a
// package's name in "VRX" never blocks that package for good: an empty
// folder (it holds nothing of anyone's) and a killed run's folder are
// cleared, and the package unpacks there; another live player's folder
// stays as it was, and the package unpacks beside it. What the player did
// not make stays byte for byte, and the package is not played: the message
// names the folder and says why. Nothing but the package's own folder is
// left of the unpacking.
TEST_F(PackageTest, WhatAStoppedRunLeftAtAPackagesNameNeverBlocksIt) {
  const fs::path elsewhere = packages.MakeDir("elsewhere");
  packages.Write("elsewhere/empty/.keep", "");
  fs::remove(elsewhere / "empty" / ".keep");
  std::vector<int> held;
  auto put = [&](const std::string& rel, const std::string& bytes) {
    tmpRoot.Write(fs::relative(Extracted(rel), tmpRoot.Path()).string(), bytes);
  };
  auto folder = [&](const std::string& leaf) {
    fs::create_directories(Extracted(leaf));
    chmod(Extracted(leaf).c_str(), 0700);
  };
  auto packageOfARun = [&](const std::string& leaf, bool live) {
    put(leaf + "/.velmora-unpacked", "unpacked by velmora-player\n");
    put(leaf + "/0/m.zmm", "model");
    chmod(Extracted(leaf).c_str(), 0700);
    if (live) {
      const int fd = ::open(Extracted(leaf + "/.velmora-unpacked").c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
      held.push_back(fd);
    }
  };
  auto authors = [&](const std::string& leaf) {
    put(leaf + "/NOTES.txt", "the author's notes");
    put(leaf + "/glade.vrx", "[WORLD]\r\n");
  };
  const std::string notOurs = "A folder this program did not unpack is in the way: move or rename it.";
  const struct Case {
    const char* what;
    std::function<void()> setUp;
    std::string placed;                // the folder the package unpacks in; empty: refused
    std::set<std::string> cleared;     // entries of "VRX" that go
  } cases[] = {
      {"nothing", [] {}, "glade", {}},
      {"an empty folder", [&] { folder("glade"); }, "glade", {"glade"}},
      {"a killed run's package", [&] { packageOfARun("glade", false); }, "glade", {"glade", "glade/.velmora-unpacked", "glade/0", "glade/0/m.zmm"}},
      {"folders a run stopped while making them left, empty and marked",
       [&] {
         folder(".velmora-unpacking-1-2-3");
         packageOfARun(".velmora-unpacking-4-5-6", false);
       },
       "glade",
       {}},
      {"another player's package", [&] { packageOfARun("glade", true); }, "glade (2)", {}},
      {"two other players' packages", [&] {
         packageOfARun("glade", true);
         packageOfARun("glade (2)", true);
       }, "glade (3)", {}},
      {"another player's package, and an author's folder beside it", [&] {
         packageOfARun("glade", true);
         authors("glade (2)");
       }, "glade (3)", {}},
      {"an author's folder", [&] { authors("glade"); }, "", {}},
      {"a file", [&] { put("glade", "a file"); }, "", {}},
      {"a link to an empty folder", [&] { fs::create_directory_symlink(elsewhere / "empty", Extracted("glade")); }, "", {}},
      {"a marker that is a link", [&] {
         packageOfARun("glade", false);
         fs::remove(Extracted("glade/.velmora-unpacked"));
         fs::create_symlink(elsewhere / "empty", Extracted("glade/.velmora-unpacked"));
       }, "", {}},
  };
  const ZString vrx = PackageRootFolder();
  const auto elsewhereBefore = vtest::Snapshot(elsewhere);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Private() / "VRX");
    ASSERT_TRUE(MakePackageRootFolder());
    c.setUp();
    log.messages.clear();
    engine.quit = engine.closeRequested = 0;
    std::map<std::string, std::string> kept = vtest::Snapshot(Extracted(""));
    for (const std::string& entry : c.cleared) kept.erase(entry);

    const bool accepted = Unpack("glade.vxp", BuildPackage(Minimal()));
    EXPECT_EQ(accepted, !c.placed.empty()) << state.refusal;
    std::map<std::string, std::string> after = vtest::Snapshot(Extracted(""));
    if (accepted) {
      EXPECT_TRUE(log.messages.empty());
      EXPECT_EQ(state.extractionFolder, vrx + u"\\" + W(c.placed));
      EXPECT_EQ(after[c.placed + "/glade.vrx"], "<file 384> " + vtest::Utf16LeWithBom(Minimal().project));
      EXPECT_TRUE(fs::is_regular_file(Extracted(c.placed + "/.velmora-unpacked")));
      for (auto it = after.begin(); it != after.end();)
        it = it->first == c.placed || it->first.rfind(c.placed + "/", 0) == 0 ? after.erase(it) : std::next(it);
      EXPECT_EQ(after, kept);
      EXPECT_TRUE(DeleteFolder(state, state.extractionFolder));
      EXPECT_FALSE(fs::exists(Extracted(c.placed)));
    } else {
      EXPECT_EQ(after, kept);
      ASSERT_EQ(log.messages.size(), 1u);
      EXPECT_EQ(log.LastCaption(), u"Could not create directory.");
      EXPECT_EQ(log.LastText(), vrx + u"\\glade\n" + W(notOurs));
      EXPECT_EQ(engine.closeRequested, 1);
    }
    EXPECT_EQ(vtest::Snapshot(elsewhere), elsewhereBefore);
    for (const int fd : held) ::close(fd);
    held.clear();
  }
  // At the end of any run (the lock on or off), what ended runs left goes:
  // a package no live run holds, and the folders a run whose process is
  // gone was making, empty or marked. A live run's stays, being made or
  // playing, and so does an author's folder.
  fs::remove_all(Private() / "VRX");
  ASSERT_TRUE(MakePackageRootFolder());
  const std::string dead = std::to_string(vtest::EndedProcessId());
  const std::string live = std::to_string(getpid());
  folder(".velmora-unpacking-" + dead + "-2-3");
  packageOfARun(".velmora-unpacking-" + dead + "-5-6", false);
  folder(".velmora-unpacking-" + live + "-2-3");
  authors(".velmora-unpacking-" + dead + "-8-9");
  packageOfARun("killed", false);
  packageOfARun("playing", true);
  const auto authorsBefore = vtest::Snapshot(Extracted(".velmora-unpacking-" + dead + "-8-9"));
  DeleteUnpackedPackages(state);
  EXPECT_EQ(Tree(), (std::set<std::string>{"VRX/", "VRX/.velmora-unpacking-" + live + "-2-3/",
                                           "VRX/.velmora-unpacking-" + dead + "-8-9/",
                                           "VRX/.velmora-unpacking-" + dead + "-8-9/NOTES.txt",
                                           "VRX/.velmora-unpacking-" + dead + "-8-9/glade.vrx", "VRX/playing/",
                                           "VRX/playing/.velmora-unpacked", "VRX/playing/0/", "VRX/playing/0/m.zmm"}));
  EXPECT_EQ(vtest::Snapshot(Extracted(".velmora-unpacking-" + dead + "-8-9")), authorsBefore);
  for (const int fd : held) ::close(fd);
}

// Two runs of one package side by side in one private folder (the lock
// off), started together and each unpacking, checking and deleting its
// package and ending as a run ends, again and again: every unpacking is
// accepted, each run's folder holds its package whole until the run
// deletes it, and nothing is left after both.
TEST_F(PackageTest, TwoRunsOfOnePackageNeverShareOrDeleteEachOthersFolder) {
  ZPackContents c = Minimal();
  ZPackModel m;
  m.name = u"Hut";
  m.model = "hut";
  c.groups.push_back({m});
  const ZString package = Package("glade.vxp", BuildPackage(c));
  const std::set<std::string> expected = {".velmora-unpacked", "glade.vrx", "0", "0/Hut.zmm"};
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  constexpr int kRounds = 150;
  std::vector<pid_t> runs;
  for (int r = 0; r < 2; ++r) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(go[1]);
      char start = 0;
      if (::read(go[0], &start, 1) != 0) _exit(3);
      int faults = 0;
      for (int i = 0; i < kRounds; ++i) {
        if (!UnpackPackage(&engine, package, state)) {
          ++faults;
          engine.quit = engine.closeRequested = 0;
          continue;
        }
        std::string folder = plat::Utf16ToUtf8(state.extractionFolder);
        for (char& ch : folder)
          if (ch == '\\') ch = '/';
        for (int look = 0; look < 2; ++look) {
          std::set<std::string> have;
          std::error_code error;
          for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            have.insert(fs::relative(it->path(), folder).string());
          if (error || have != expected) ++faults;
          ::usleep(static_cast<useconds_t>((i * 37 + r * 11) % 300));
        }
        // (The other run may unpack at that name right after.)
        if (!DeleteFolder(state, state.extractionFolder)) ++faults;
        // A run's end: it removes "VRX" when it is empty, which the other
        // may have just opened to make its folder in.
        DeleteUnpackedPackages(state);
      }
      _exit(faults == 0 ? 0 : 1);
    }
    runs.push_back(pid);
  }
  ::close(go[0]);
  ::close(go[1]);  // both start at once
  for (const pid_t pid : runs) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a run's package failed or changed under it";
  }
  EXPECT_EQ(Tree(), std::set<std::string>{});
}

// Another run acts between two steps of making a package's folder, as one
// that cannot tell this run is alive would (a process of another
// namespace): a run that ends removes the empty "VRX" this run has just
// opened; a sweep takes the new hidden folder before its marker is made,
// takes it with its marker before this run locks it, or holds the
// marker's lock when this run takes it. Each time this run makes its
// folder again: the package unpacks whole at its name, with no message,
// and nothing else is left.
TEST_F(PackageTest, AFolderTakenWhileItIsMadeIsMadeAgain) {
  auto staged = [&] {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(Extracted("")))
      if (e.path().filename().string().rfind(".velmora-unpacking-", 0) == 0) out.push_back(e.path());
    return out;
  };
  int held = -1;
  // What a sweep of the hidden folder does, marker first.
  auto takeMarker = [&](bool removeFolder) {
    for (const fs::path& f : staged()) {
      held = ::open((f / ".velmora-unpacked").c_str(), O_RDWR | O_CLOEXEC);
      ASSERT_GE(held, 0);
      ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
      if (removeFolder) {
        fs::remove_all(f);
        ::close(held);
        held = -1;
      }
    }
  };
  const struct Case {
    const char* what;
    const char* step;
    std::function<void()> act;
  } cases[] = {
      {"a run that ends removes the empty \"VRX\" just opened", "root opened",
       [&] { ASSERT_EQ(::rmdir(Extracted("").c_str()), 0); }},
      {"a sweep takes the new folder before its marker", "staged",
       [&] {
         ASSERT_EQ(staged().size(), 1u);
         for (const fs::path& f : staged()) fs::remove_all(f);
       }},
      {"a sweep takes the folder and its marker before the lock", "mark made", [&] { takeMarker(true); }},
      {"a sweep holds the marker's lock", "mark made", [&] { takeMarker(false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Private() / "VRX");
    ASSERT_TRUE(MakePackageRootFolder());
    log.messages.clear();
    int acted = 0;
    SetExtractionStepHook([&](const char* step) {
      if (std::string(step) == c.step && acted++ == 0) c.act();
    });
    const bool accepted = Unpack("glade.vxp", BuildPackage(Minimal()));
    SetExtractionStepHook(nullptr);
    if (held >= 0) ::close(held);
    held = -1;
    EXPECT_EQ(acted, 2) << "the step came once, not again";
    ASSERT_TRUE(accepted) << state.refusal;
    EXPECT_TRUE(log.messages.empty());
    EXPECT_EQ(state.extractionFolder, PackageRootFolder() + u"\\glade");
    EXPECT_EQ(Tree(), (std::set<std::string>{"VRX/", "VRX/glade/", "VRX/glade/.velmora-unpacked", "VRX/glade/glade.vrx"}));
    EXPECT_TRUE(DeleteFolder(state, state.extractionFolder));
  }
}

// The engine keeps a path of at most 259 characters whole. A package whose
// files would lie deeper is refused with that said, before anything is
// made (the packer's question, the same measure of the package's bytes,
// makes nothing at all); one whose longest path comes to the limit unpacks; and beside
// another run's folder of its name, its folder's name is cut to make room
// for " (2)": a name that plays alone plays beside it.
TEST_F(PackageTest, APackageWhosePathsWouldPassTheLimitIsRefusedAndASecondFolderStillFits) {
  ASSERT_TRUE(MakePackageRootFolder());
  const ZString vrx = PackageRootFolder();
  // The longest path is the project file's: VRX\NAME\NAME.vrx.
  const size_t fits = (kMaxPathLength - vrx.size() - 6) / 2;
  const std::string name(fits, 'n');
  const ZString project = vrx + u"\\" + W(name) + u"\\" + W(name) + u".vrx";
  ASSERT_LE(project.size(), kMaxPathLength);
  ASSERT_GT(project.size() + 2, kMaxPathLength);
  {
    SCOPED_TRACE("one character more");
    const ZString longer = Package(name + "n.vxp", BuildPackage(Minimal()));
    // The packer asks the player's own measure of the bytes, which makes
    // nothing.
    const std::string said = PackageRefusalHere(BuildPackage(Minimal()), longer);
    EXPECT_EQ(Tree(), std::set<std::string>{"VRX/"});
    EXPECT_EQ(PackageRefusalHere(BuildPackage(Minimal()), W(name + ".vxp")), "");
    EXPECT_FALSE(UnpackPackage(&engine, longer, state));
    EXPECT_EQ(Tree(), std::set<std::string>{"VRX/"});
    const ZString deepest = vrx + u"\\" + W(name) + u"n\\" + W(name) + u"n.vrx";
    ASSERT_EQ(log.messages.size(), 1u);
    const ZString refusal = u"Unpacked, its file " + deepest + u" would have a path of " +
                            W(std::to_string(deepest.size())) +
                            u" characters, more than the 259 a path may have: give the package a shorter name.";
    EXPECT_EQ(log.LastText(), u"The VXP file cannot be played: " + longer + u"\n" + refusal);
    EXPECT_EQ(said, plat::Utf16ToUtf8(refusal));
  }
  log.messages.clear();
  {
    SCOPED_TRACE("alone");
    ASSERT_TRUE(Unpack(name + ".vxp", BuildPackage(Minimal()))) << state.refusal;
    EXPECT_TRUE(fs::is_regular_file(Extracted(name + "/" + name + ".vrx")));
    EXPECT_TRUE(DeleteFolder(state, state.extractionFolder));
  }
  {
    SCOPED_TRACE("beside another run's folder of its name");
    tmpRoot.Write(fs::relative(Extracted(name + "/.velmora-unpacked"), tmpRoot.Path()).string(), "held\n");
    ASSERT_EQ(chmod(Extracted(name).c_str(), 0700), 0);
    const int other = ::open(Extracted(name + "/.velmora-unpacked").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    const bool accepted = Unpack(name + ".vxp", BuildPackage(Minimal()));
    ::close(other);
    ASSERT_TRUE(accepted) << state.refusal;
    // What the longest path leaves for the folder's name.
    const size_t room = kMaxPathLength - (vrx.size() + 2 + fits + 4);
    const std::string second = name.substr(0, room - 4) + " (2)";
    EXPECT_EQ(state.extractionFolder, vrx + u"\\" + W(second));
    EXPECT_TRUE(fs::is_regular_file(Extracted(second + "/" + name + ".vrx")));
    EXPECT_LE((state.extractionFolder + u"\\" + W(name) + u".vrx").size(), kMaxPathLength);
    EXPECT_TRUE(log.messages.empty());
  }
}

// Links planted anywhere in an extraction folder (a folder, a file, a
// dangling one, one deep inside) go as links when the folder is deleted,
// whether by the player after the package or by the next unpacking of that
// name: what they lead to stays.
TEST_F(PackageTest, DeletingAPackagesFolderFollowsNoLinkPlantedInside) {
  const fs::path elsewhere = packages.Path() / "elsewhere";
  packages.Write("elsewhere/folder/keep.txt", "mine");
  packages.Write("elsewhere/file.txt", "mine too");
  auto outside = [&] {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(elsewhere))
      out.insert(fs::relative(e.path(), elsewhere).string() + " = " +
                 (e.is_regular_file() ? vtest::ReadAll(e.path()) : std::string("<folder>")));
    return out;
  };
  const std::set<std::string> before = outside();
  ZPackContents c = Minimal();
  ZPackModel m;
  m.name = u"Hut";
  m.model = "hut";
  c.groups.push_back({m});
  auto plant = [&] {
    fs::create_directory_symlink(elsewhere / "folder", Extracted("Town/folder link"));
    fs::create_symlink(elsewhere / "file.txt", Extracted("Town/0/file link"));
    fs::create_symlink(elsewhere / "gone", Extracted("Town/0/dangling"));
    fs::create_directories(Extracted("Town/0/deep/deeper"));
    fs::create_directory_symlink(elsewhere, Extracted("Town/0/deep/deeper/up"));
  };
  const ZString town = PackageRootFolder() + u"\\Town";
  // The player's deletion after the package.
  ASSERT_TRUE(Unpack("Town.vxp", BuildPackage(c))) << state.refusal;
  plant();
  EXPECT_TRUE(DeleteFolder(state, town));
  EXPECT_FALSE(fs::exists(fs::symlink_status(Extracted("Town"))));
  EXPECT_EQ(outside(), before);
  // The next unpacking of the same name.
  ASSERT_TRUE(Unpack("Town.vxp", BuildPackage(c))) << state.refusal;
  plant();
  ASSERT_TRUE(Unpack("Town.vxp", BuildPackage(c))) << state.refusal;
  EXPECT_EQ(Tree(), (std::set<std::string>{"VRX/", "VRX/Town/", "VRX/Town/.velmora-unpacked", "VRX/Town/Town.vrx",
                                           "VRX/Town/0/", "VRX/Town/0/Hut.zmm"}));
  EXPECT_EQ(outside(), before);
  // The package's folder itself a link: it is no folder the player made,
  // so it stays, and so does where it leads.
  EXPECT_TRUE(DeleteFolder(state, town));
  fs::create_directory_symlink(elsewhere / "folder", Extracted("Town"));
  EXPECT_FALSE(DeleteFolder(state, town));
  EXPECT_TRUE(fs::is_symlink(Extracted("Town")));
  EXPECT_EQ(outside(), before);
}

// $XDG_RUNTIME_DIR is the private folder only when it passes the checks
// the fallback gets. A link (even to a private folder of the user's own),
// another user's folder or one open to others is passed over: nothing is
// written or deleted there or where it leads, and the package unpacks in
// velmora-<uid> of the temporary folder.
TEST_F(PackageTest, AnUnsafeRuntimeFolderIsPassedOverForTheFallback) {
  const fs::path runtime = tmpRoot.Path() / "run";
  const fs::path target = tmpRoot.Path() / "target";
  const fs::path fallback = tmpRoot.Path() / ("velmora-" + std::to_string(getuid()));
  enum Kind { kLink, kForeign, kOpen, kGroupReadable, kRelative, kLinkDot, kDotDot };
  const struct {
    const char* what;
    Kind kind;
  } cases[] = {
      {"a link to a private folder", kLink},
      {"another user's", kForeign},
      {"open to everyone", kOpen},
      {"readable by its group", kGroupReadable},
      {"a relative path", kRelative},
      {"a link to a private folder followed by /.", kLinkDot},
      {"a private folder named through ..", kDotDot},
  };
  // Everything in the runtime folder and where its link leads, with bytes.
  auto there = [&] {
    std::set<std::string> out;
    for (const fs::path& root : {runtime, target}) {
      if (!fs::exists(root)) continue;
      for (const auto& e : fs::recursive_directory_iterator(root))
        out.insert(e.path().string() + (e.is_regular_file() ? " = " + vtest::ReadAll(e.path()) : std::string()));
    }
    return out;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.kind == kForeign && getuid() != 0) continue;  // only root can give a folder away
    for (const auto& e : fs::directory_iterator(tmpRoot.Path())) fs::remove_all(e.path());
    // Both hold a "velmora-<uid>/VRX/show" of the user's that a package
    // named so would empty and fill if the folder were taken.
    for (const fs::path& root : {runtime, target}) {
      if ((c.kind == kLink || c.kind == kLinkDot) && root == runtime) continue;
      fs::create_directories(root / PrivateName() / "VRX" / "show");
      for (const fs::path& f : {root, root / PrivateName(), root / PrivateName() / "VRX"})
        ASSERT_EQ(chmod(f.c_str(), 0700), 0);
      tmpRoot.Write(fs::relative(root / PrivateName() / "VRX" / "show" / "keep.txt", tmpRoot.Path()).string(),
                    "mine");
    }
    std::string value = runtime.string();
    if (c.kind == kLink || c.kind == kLinkDot) fs::create_directory_symlink(target, runtime);
    if (c.kind == kLinkDot) value += "/.";
    if (c.kind == kDotDot) value += "/../run";
    if (c.kind == kForeign) {
      ASSERT_EQ(chown(runtime.c_str(), getuid() + 4242, static_cast<gid_t>(-1)), 0);
    }
    if (c.kind == kOpen) {
      ASSERT_EQ(chmod(runtime.c_str(), 0777), 0);
    }
    if (c.kind == kGroupReadable) {
      ASSERT_EQ(chmod(runtime.c_str(), 0750), 0);
    }
    if (c.kind == kRelative) value = fs::relative(runtime, fs::current_path()).string();
    EnvOverride runtimeDir("XDG_RUNTIME_DIR", value.c_str());
    const std::set<std::string> before = there();

    EXPECT_EQ(plat::PrivateUserFolderPath(), fallback.string());
    EXPECT_EQ(PackageRootFolder(), W(fallback.string()) + u"\\VRX");
    ASSERT_TRUE(Unpack("show.vxp", BuildPackage(Minimal()))) << state.refusal;
    EXPECT_EQ(state.extractionFolder, W(fallback.string()) + u"\\VRX\\show");
    EXPECT_TRUE(fs::exists(fallback / "VRX" / "show" / "show.vrx"));
    EXPECT_TRUE(DeleteFolder(state, state.extractionFolder));
    EXPECT_FALSE(fs::exists(fallback / "VRX" / "show"));
    EXPECT_EQ(there(), before);
    EXPECT_TRUE(log.messages.empty());
  }
  // A runtime folder that passes is used: velmora-<uid> inside it, and
  // nothing else there is touched (a "VRX" of someone else's included).
  for (const auto& e : fs::directory_iterator(tmpRoot.Path())) fs::remove_all(e.path());
  ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
  tmpRoot.Write("run/VRX/show/keep.txt", "not the player's");
  const auto others = vtest::Snapshot(runtime / "VRX");
  EnvOverride runtimeDir("XDG_RUNTIME_DIR", (runtime.string() + "/").c_str());
  ASSERT_TRUE(Unpack("show.vxp", BuildPackage(Minimal()))) << state.refusal;
  EXPECT_TRUE(fs::exists(runtime / PrivateName() / "VRX" / "show" / "show.vrx"));
  EXPECT_FALSE(fs::exists(fallback));
  DeleteUnpackedPackages(state);
  EXPECT_FALSE(fs::exists(runtime / PrivateName() / "VRX"));
  EXPECT_EQ(vtest::Snapshot(runtime / "VRX"), others);
}

// Without $XDG_RUNTIME_DIR and with a relative $TMPDIR ("." included) or
// one with "." or ".." among its names, the packages unpack in
// velmora-<uid> of "/tmp", never below the folder the run started in, even
// where that holds a private folder of the user's by the relative name.
// (Only the places are asked for here: "/tmp" is shared with whatever else
// runs. A real run with TMPDIR=. unpacks and plays: tests/player/
// player_run_test.cpp.)
TEST_F(PackageTest, ARelativeTemporaryFolderIsNotWhereThePackagesUnpack) {
  EnvOverride noRuntime("XDG_RUNTIME_DIR", nullptr);
  const std::string uid = std::to_string(getuid());
  const fs::path start = tmpRoot.Path() / "start";
  ASSERT_TRUE(fs::create_directories(start / "t" / ("velmora-" + uid) / "VRX"));
  for (const fs::path& f : {start / "t", start / "t" / ("velmora-" + uid), start / "t" / ("velmora-" + uid) / "VRX"})
    ASSERT_EQ(chmod(f.c_str(), 0700), 0);
  const std::set<std::string> before = Tree();
  const fs::path was = fs::current_path();
  fs::current_path(start);
  const std::string dotted = (start / "t").string();
  for (const std::string& value : {std::string("."), std::string("t"), std::string("./t"), std::string("t/"),
                                   dotted + "/.", dotted + "/../t"}) {
    SCOPED_TRACE(value);
    EnvOverride tmpdir("TMPDIR", value.c_str());
    EXPECT_EQ(plat::PrivateUserFolderPath(), "/tmp/velmora-" + uid);
    EXPECT_EQ(PackageRootFolder(), W("/tmp/velmora-" + uid) + u"\\VRX");
    EXPECT_EQ(Tree(), before);
  }
  fs::current_path(was);
}

// A project folder that holds the private folder gets nothing written, not
// even there, also when a folder between them may be passed through but
// not listed (0711) by the user who plays: the check looks the folders above
// up without listing them. A project elsewhere gets its own folder there.
TEST_F(PackageTest, AProjectFolderAboveAFolderThatCannotBeListedGetsNoWrites) {
  const std::optional<vtest::Account> user = vtest::UserWhoMayBeKeptOut();
  if (!user) GTEST_SKIP() << "no account that may be kept from listing a folder (root without \"nobody\")";
  ASSERT_EQ(chmod(packages.Path().c_str(), 0755), 0);
  const fs::path project = packages.MakeDir("project");
  const fs::path closed = packages.MakeDir("project/closed");
  const fs::path priv = closed / ("velmora-" + std::to_string(user->uid));
  const fs::path projectFile = packages.Write("project/P.vrx", "[WORLD]\r\n");
  const fs::path otherFile = packages.Write("other/Q.vrx", "[WORLD]\r\n");
  for (const fs::path& f : {project, otherFile.parent_path()}) ASSERT_EQ(chmod(f.c_str(), 0755), 0);
  for (const fs::path& f : {projectFile, otherFile}) ASSERT_EQ(chmod(f.c_str(), 0644), 0);
  ASSERT_EQ(mkdir(priv.c_str(), 0700), 0);
  ASSERT_EQ(chown(priv.c_str(), user->uid, user->gid), 0);
  vtest::CloseToListing(closed);
  const int result = vtest::RunAs(*user, [&] {
    if (::access(packages.Path().c_str(), X_OK) != 0) return 20;
    setenv("TMPDIR", closed.c_str(), 1);
    unsetenv("XDG_RUNTIME_DIR");
    const plat::WriteFolder held = InPlaceWriteFolder(W(projectFile.string()));
    if (!held.IsSet() || !held.Path().empty()) return 10;
    FILE* f = held.CreateFile(u"Saved\\x.vws");
    if (f) {
      std::fclose(f);
      return 11;
    }
    const plat::WriteFolder own = InPlaceWriteFolder(W(otherFile.string()));
    if (own.Path() != W(priv.string()) + u"\\VRX Projects\\Q") return 12;
    f = own.CreateFile(u"Saved\\x.vws");
    if (!f) return 13;
    std::fclose(f);
    return 0;
  });
  vtest::OpenToListing(closed);
  if (result == 20) GTEST_SKIP() << "the temporary folder is closed to that user";
  EXPECT_EQ(result, 0) << "10: the holding project gets a write folder; 11: written there; 12, 13: the other "
                          "project's own folder not had";
  EXPECT_TRUE(fs::exists(priv / "VRX Projects" / "Q" / "Saved" / "x.vws"));
  EXPECT_FALSE(fs::exists(priv / "VRX Projects" / "P"));
}

TEST_F(PackageTest, TheToolsFolderLayoutPacksAndUnpacks) {
  vtest::TempDir project;
  project.Write("Game.vrx", kPackable);
  project.Write("logo.tga", Tga(1, 1));
  project.Write("0/Hut/Hut.zmm", "hut");
  project.Write("0/Hut/Hut.zms", "script");
  project.Write("0/Hut/walk.zma", "walk");
  project.Write("0/Hut/id.txt", "42\r\n");
  project.Write("0/Hut/roof.tga", Tga(1, 1));
  // A model's sub-folders (clothing, skin effects) have no place in a package.
  project.Write("0/Hut/clothing/coat/coat.zmmc", "coat");
  project.Write("1/Tree/Tree.zmm", "tree");
  project.Write("Shared Textures/sky.tga", Tga(1, 1));
  project.Write("User Textures/clip.mp4", "video");
  project.Write("Shared Animations/idle.zma", "idle");
  ZPackContents c;
  std::string error;
  ASSERT_TRUE(PackFolder(W(project.Path().string()), c, error)) << error;
  ASSERT_TRUE(Unpack("Game.vxp", BuildPackage(c))) << state.refusal;
  EXPECT_EQ(vtest::ReadAll(Extracted("Game/0/Hut.zmm")), "hut");
  EXPECT_EQ(vtest::ReadAll(Extracted("Game/0/walk.zma")), "walk");
  EXPECT_TRUE(fs::exists(Extracted("Game/0/roof.tga")));
  EXPECT_TRUE(fs::exists(Extracted("Game/logo.tga")));
  EXPECT_EQ(vtest::ReadAll(Extracted("Game/1/Tree.zmm")), "tree");
  EXPECT_EQ(vtest::ReadAll(Extracted("Game/User Textures/clip.mp4")), "video");
  EXPECT_EQ(vtest::ReadAll(Extracted("Game/Shared Animations/idle.zma")), "idle");
  EXPECT_EQ(state.modelIds.begin()->second, u"42");
  for (const auto& e : fs::recursive_directory_iterator(Extracted("Game")))
    EXPECT_EQ(e.path().string().find("coat"), std::string::npos) << e.path();
}

// The models of a project folder as the packer takes them, which is also
// how a project played where it lies finds them.
TEST_F(PackageTest, ProjectModelsTheirIdsAndSources) {
  vtest::TempDir project;
  project.Write("P.vrx", kPackable);
  project.Write("0/Hut/HUT.ZMM", "hut");
  project.Write("0/Hut/id.txt", "hut-7\r\n");
  project.Write("0/Hut/source.txt", "D:\\Work\\Huts\\hut.zmm");
  project.Write("0/.hidden/.hidden.zmm", "no");
  project.Write("0/Empty/notes.txt", "no model here");
  project.Write("0/Tree/Tree.zmm", "tree");
  project.Write("1/Rock/Rock.zmm", "rock");
  project.Write("3/Lost/Lost.zmm", "after a missing group number");
  const auto groups = ListProjectModels(W(project.Path().string()));
  ASSERT_EQ(groups.size(), 2u);
  ASSERT_EQ(groups[0].size(), 3u);
  EXPECT_EQ(groups[0][0].name, u"Empty");
  EXPECT_TRUE(groups[0][0].modelFile.empty());
  EXPECT_EQ(groups[0][1].id, u"hut-7");
  EXPECT_EQ(groups[0][1].sourcePath, u"D:\\Work\\Huts\\hut.zmm");
  EXPECT_EQ(groups[0][1].modelFile, W(project.Path().string()) + u"\\0\\Hut\\HUT.ZMM");
  EXPECT_EQ(groups[0][2].id, u"Tree");
  EXPECT_EQ(groups[0][2].sourcePath, u"c:\\project\\models\\Tree.zmm");
  ASSERT_EQ(groups[1].size(), 1u);
  EXPECT_EQ(groups[1][0].name, u"Rock");
  // A model folder without its model is no model: the packer names it as
  // left out and packs the rest, as the player where it lies passes over it.
  // A hidden folder is named too.
  ZPackContents c;
  c.version.clear();
  ZPackReport report;
  std::string error;
  ASSERT_TRUE(PackFolder(W(project.Path().string()), c, error, &report)) << error;
  ASSERT_EQ(report.leftOut.size(), 3u);
  EXPECT_EQ(report.leftOut[0].path, u"0/.hidden");
  EXPECT_NE(report.leftOut[0].reason.find("no hidden files or folders"), std::string::npos) << report.leftOut[0].reason;
  EXPECT_EQ(report.leftOut[1].path, u"0/Empty");
  EXPECT_NE(report.leftOut[1].reason.find("without its model, Empty.zmm"), std::string::npos)
      << report.leftOut[1].reason;
  EXPECT_EQ(report.leftOut[2].path, u"3");
  ASSERT_EQ(c.groups.size(), 2u);
  ASSERT_EQ(c.groups[0].size(), 2u);
  EXPECT_EQ(c.groups[0][0].name, u"Hut");
  EXPECT_EQ(c.groups[0][1].name, u"Tree");
}

}  // namespace

namespace {

TEST_F(PackageTest, ScreensaverFoldersKeepThePackagesProjectName) {
  state.mode = ZUnpackMode::kScreensaver;
  ASSERT_TRUE(Unpack("Show.vxp", BuildPackage(Minimal())));
  EXPECT_TRUE(fs::exists(Extracted("VRX_Saver/Show.vrx")));
  state.mode = ZUnpackMode::kPreview;
  ASSERT_TRUE(Unpack("Show.vxp", BuildPackage(Minimal())));
  EXPECT_TRUE(fs::exists(Extracted("VRX_Preview/Show.vrx")));
  // A package refused for its name leaves the last package's folder alone.
  EXPECT_FALSE(Unpack(".vxp", BuildPackage(Minimal())));
  EXPECT_TRUE(fs::exists(Extracted("VRX_Preview/Show.vrx")));
}

}  // namespace

namespace {

// Without $XDG_RUNTIME_DIR the "VRX" folder lies in velmora-<uid> of the
// shared temporary folder. Whatever another user has put in the way (a
// link, a folder of their own, one open to everybody), unpacking deletes
// and writes nothing outside the user's own private folder: a root that
// cannot be had safely ends the run with the folder's path, and a folder of
// the user's elsewhere with the package's name is left alone.
TEST_F(PackageTest, HostileFoldersInTheWayOfTheRootTouchNothingOutsideIt) {
  EnvOverride noRuntime("XDG_RUNTIME_DIR", nullptr);
  const fs::path priv = tmpRoot.Path() / ("velmora-" + std::to_string(getuid()));
  const fs::path victim = tmpRoot.Path() / "victim";
  enum Place { kSharedVrx, kPrivate, kPrivateVrx };
  enum Kind { kLink, kForeign, kOpen };
  const struct Case {
    const char* what;
    Place place;
    Kind kind;
    bool accepted;
  } cases[] = {
      {"the temporary folder's VRX a link", kSharedVrx, kLink, true},
      {"the temporary folder's VRX another user's", kSharedVrx, kForeign, true},
      {"the private folder a link", kPrivate, kLink, false},
      {"the private folder another user's", kPrivate, kForeign, false},
      {"the private folder open to others", kPrivate, kOpen, false},
      {"its VRX a link", kPrivateVrx, kLink, false},
      {"its VRX another user's", kPrivateVrx, kForeign, false},
      {"its VRX open to others", kPrivateVrx, kOpen, false},
  };
  // Everything under the temporary folder but inside the private folder
  // (when that is a real folder), with the files' bytes.
  auto outside = [&] {
    std::set<std::string> out;
    for (auto it = fs::recursive_directory_iterator(tmpRoot.Path()); it != fs::recursive_directory_iterator(); ++it) {
      if (it->path() == priv && !it->is_symlink()) {
        it.disable_recursion_pending();
        continue;
      }
      std::string entry = fs::relative(it->path(), tmpRoot.Path()).string();
      if (it->is_symlink()) entry += " -> " + fs::read_symlink(it->path()).string();
      else if (it->is_regular_file()) entry += " = " + vtest::ReadAll(it->path());
      out.insert(entry);
    }
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.kind == kForeign && getuid() != 0) continue;  // only root can give a folder away
    for (const auto& e : fs::directory_iterator(tmpRoot.Path())) fs::remove_all(e.path());
    tmpRoot.Write("victim/demo1/keep.txt", "mine");
    if (c.place == kPrivateVrx) {
      ASSERT_EQ(mkdir(priv.c_str(), 0700), 0);
    }
    const fs::path at = c.place == kSharedVrx ? tmpRoot.Path() / "VRX" : c.place == kPrivate ? priv : priv / "VRX";
    if (c.kind == kLink) {
      fs::create_directory_symlink(victim, at);
    } else {
      ASSERT_EQ(mkdir(at.c_str(), 0700), 0);
      ASSERT_EQ(chmod(at.c_str(), c.kind == kOpen ? 0777 : 0700), 0);
      if (c.kind == kForeign) {
        ASSERT_EQ(chown(at.c_str(), getuid() + 4242, static_cast<gid_t>(-1)), 0);
      }
    }
    const std::set<std::string> before = outside();
    log.messages.clear();
    engine.quit = engine.closeRequested = 0;

    EXPECT_EQ(Unpack("demo1.vxp", BuildPackage(Minimal())), c.accepted);
    EXPECT_EQ(outside(), before);
    EXPECT_EQ(vtest::ReadAll(victim / "demo1" / "keep.txt"), "mine");
    const ZString folder = W(priv.string()) + u"\\VRX\\demo1";
    EXPECT_EQ(state.extractionFolder, folder);
    if (c.accepted) {
      EXPECT_TRUE(fs::exists(priv / "VRX" / "demo1" / "demo1.vrx"));
      EXPECT_TRUE(log.messages.empty());
      EXPECT_EQ(engine.quit, 0);
    } else {
      ASSERT_EQ(log.messages.size(), 1u);
      EXPECT_EQ(log.LastCaption(), u"Could not create directory.");
      // The folder, then why: the folder that is not private, named.
      const ZString refused = W((c.place == kPrivate ? priv : priv / "VRX").string());
      EXPECT_EQ(log.LastText(), folder + u"\n" + refused + u": not a private folder of this user");
      EXPECT_EQ(engine.quit, 1);
      EXPECT_EQ(engine.closeRequested, 1);
      // The player's deletion after a package refuses as well.
      EXPECT_FALSE(DeleteFolder(state, folder));
      EXPECT_EQ(outside(), before);
    }
  }
}

}  // namespace

namespace {

// A folder in the player's layout: the packer puts what the player reads in
// place where the unpacked package gives it to the player (camera scripts
// and sounds among the user textures, the actor script the player would
// read as NAME.zms), leaves out with its reason what a package has no place
// for (a package wherever it lies among it), and takes the lowest version
// that holds what it packs.
TEST_F(PackageTest, TheFolderPacksWhatThePlayerReadsAndNamesWhatItLeavesOut) {
  // Made before $TMPDIR changed, it lies outside the unpacked tree.
  const fs::path folder = packages.MakeDir("stage");
  auto write = [&](const std::string& rel, const std::string& bytes) { packages.Write("stage/" + rel, bytes); };
  write("Stage.vrx", kPackable);
  write("Camera_main_script.txt", "camera");
  write("Camera_main_fly.zma", "camera clip");
  write("notes.txt", "the author's notes");
  write("camera_main.txt", "a camera script under another name");
  write("sounds/hum.wav", "hum");
  write("sounds/more/deep.wav", "deep");
  write("0/stray.tga", Tga(1, 1));
  write("0/old.vxp", "an earlier package");
  write("0/Crate/Crate.zmm", "crate");
  write("0/Crate/crate.txt", "create lines");
  write("0/Crate/Crate.zms", "an older script");
  write("0/Crate/wood.jpg", "wood");
  write("0/Crate/clothing/outfit/shirt.zmmc", "shirt");
  // A group's files share one folder in the package: other models' script
  // names and any other model file would be read as what they name there.
  write("0/Crate/Floor.txt", "a note about the floor");
  write("0/Crate/wall_script.txt", "an old wall script");
  write("0/Crate/spare.zmm", "a spare model");
  write("0/Crate/old.vxp", "an earlier package");
  write("0/Floor/Floor.zmm", "floor");
  write("0/Floor/wood.jpg", "wood");  // the same bytes: packed once
  write("0/notes/readme.md", "a folder without its model");
  write("0/Wall/Wall.zmm", "wall");
  write("0/Wall/wood.jpg", "other wood");
  write("2/Lost/Lost.zmm", "after a missing group number");
  write("Shared Animations/notes.txt", "not a clip");
  write("textures/sky.tga", Tga(1, 1));
  write("User Textures/Camera_main_script.txt", "camera");  // the same bytes: packed once
  write("User Textures/Camera_main_fly.zma", "camera CLIP");  // the same size, other bytes
  write("User Textures/hum.wav", "another hum");
  write("User Textures/old.zmm", "an old model");
  write("User Textures/old.vxp", "an earlier package");
  write("User Textures/sub/u.tga", Tga(1, 1));
  write(".hidden/x.txt", "named, not entered");
  const std::vector<std::pair<std::string, std::string>> leftOut = {
      {".hidden", "a package holds no hidden files or folders"},
      {"camera_main.txt",
       "beside its project file a package holds only camera scripts, named Camera_<name>_script.txt, with their "
       "clips, Camera_<name>_<clip>.zma, and one picture, the project texture; camera_main.txt is none of them"},
      {"notes.txt", "notes.txt is none of them"},
      {"sounds/more", "no folders inside the sounds folder"},
      {"0/old.vxp", "a package is never packed into a package"},
      {"0/stray.tga", "not in a model folder"},
      {"0/Crate/clothing", "no folders inside a model folder"},
      {"0/Crate/Crate.zms", "reads crate.txt as the model's actor script"},
      {"0/Crate/Floor.txt", "as the actor script of the model floor"},
      {"0/Crate/old.vxp", "a package is never packed into a package"},
      {"0/Crate/spare.zmm", "as a model of its own"},
      {"0/Crate/wall_script.txt", "as the actor script of the model wall"},
      {"0/notes", "a folder without its model, notes.zmm, is no model"},
      {"0/Wall/wood.jpg", "0/wood.jpg, is taken by 0/Crate/wood.jpg"},
      {"2", "up to the first number missing"},
      {"Shared Animations/notes.txt", ".zma files"},
      {"textures", "no place for this folder"},
      {"User Textures/Camera_main_fly.zma",
       "User Textures/Camera_main_fly.zma, is taken by Camera_main_fly.zma"},
      {"User Textures/hum.wav", "User Textures/hum.wav, is taken by sounds/hum.wav"},
      {"User Textures/old.vxp", "a package is never packed into a package"},
      {"User Textures/old.zmm", "as a model of its own"},
      {"User Textures/sub", "no folders inside User Textures"},
  };

  ZPackContents c;
  c.version.clear();
  ZPackReport report;
  std::string error;
  ASSERT_TRUE(PackFolder(W(folder.string()), c, error, &report)) << error;
  EXPECT_EQ(c.version, u"100");
  ASSERT_EQ(report.leftOut.size(), leftOut.size());
  for (size_t i = 0; i < leftOut.size(); ++i) {
    SCOPED_TRACE(leftOut[i].first);
    EXPECT_EQ(plat::Utf16ToUtf8(report.leftOut[i].path), leftOut[i].first);
    EXPECT_NE(report.leftOut[i].reason.find(leftOut[i].second), std::string::npos) << report.leftOut[i].reason;
  }
  // A file of the same bytes as the one in its place is not packed again.
  std::multiset<std::string> packed;
  for (const auto& group : c.groups)
    for (const ZPackModel& m : group)
      for (const ZPackTexture& t : m.textures) packed.insert("0/" + plat::Utf16ToUtf8(t.firstName));
  for (const ZPackTexture& t : c.userTextures) packed.insert("User Textures/" + plat::Utf16ToUtf8(t.firstName));
  EXPECT_EQ(packed, (std::multiset<std::string>{"0/wood.jpg", "User Textures/Camera_main_script.txt",
                                                "User Textures/Camera_main_fly.zma", "User Textures/hum.wav"}));
  state.playerVersion = 100;
  ASSERT_TRUE(Unpack("Stage.vxp", BuildPackage(c))) << state.refusal;
  EXPECT_EQ(Tree(), (std::set<std::string>{
                        "VRX/", "VRX/Stage/", "VRX/Stage/.velmora-unpacked", "VRX/Stage/Stage.vrx", "VRX/Stage/0/", "VRX/Stage/0/Crate.zmm",
                        "VRX/Stage/0/Crate.zms", "VRX/Stage/0/wood.jpg", "VRX/Stage/0/Floor.zmm",
                        "VRX/Stage/0/Wall.zmm", "VRX/Stage/User Textures/",
                        "VRX/Stage/User Textures/Camera_main_script.txt", "VRX/Stage/User Textures/Camera_main_fly.zma",
                        "VRX/Stage/User Textures/hum.wav"}));
  EXPECT_EQ(vtest::ReadAll(Extracted("Stage/0/Crate.zms")), "create lines");
  EXPECT_EQ(vtest::ReadAll(Extracted("Stage/0/wood.jpg")), "wood");
  EXPECT_EQ(vtest::ReadAll(Extracted("Stage/User Textures/hum.wav")), "hum");

  // Version 140 and above carry a project texture: asked for without a
  // picture, the packer refuses (the player would refuse the package).
  ZPackContents v140;
  v140.version = u"140";
  EXPECT_FALSE(PackFolder(W(folder.string()), v140, error));
  EXPECT_NE(error.find("no picture beside its project file"), std::string::npos) << error;

  // A picture beside the project file is the project texture, which takes
  // version 140; a second one has no place, nor has the first in a package
  // of a version asked for below 140.
  write("title.png", Tga(1, 1));
  write("zebra.png", Tga(1, 1));
  const struct {
    const char16_t* asked;
    const char16_t* version;
    const char* titleLeftOut;  // empty: packed
  } versions[] = {{u"", u"140", ""}, {u"150", u"150", ""}, {u"100", u"100", "version 100 holds no project texture"}};
  for (const auto& v : versions) {
    SCOPED_TRACE(plat::Utf16ToUtf8(v.asked));
    ZPackContents p;
    p.version = v.asked;
    ZPackReport r;
    ASSERT_TRUE(PackFolder(W(folder.string()), p, error, &r)) << error;
    EXPECT_EQ(p.version, v.version);
    std::string title, zebra;
    for (const auto& l : r.leftOut) {
      if (l.path == u"title.png") title = l.reason;
      if (l.path == u"zebra.png") zebra = l.reason;
    }
    EXPECT_NE(title.find(v.titleLeftOut), std::string::npos) << title;
    EXPECT_EQ(title.empty(), *v.titleLeftOut == '\0');
    EXPECT_EQ(p.projectTexture.firstName, *v.titleLeftOut ? u"" : u"title.png");
    EXPECT_NE(zebra.find(*v.titleLeftOut ? "version 100 holds no project texture" : "one project texture"),
              std::string::npos)
        << zebra;
  }
}

}  // namespace
