#include "core/intro.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/engine.h"
#include "core/world.h"
#include "render/camera.h"
#include "io/message_log.h"
#include "platform/display.h"
#include "support/test_support.h"

using vtest::W;

namespace {

// A project folder on disk with its intro script; the program keeps the
// folder lower-cased and with backslashes, as here.
class IntroTest : public ::testing::Test {
 protected:
  IntroTest() : intro(&engine) { folder = W(tmp.Path().string()) + u"\\level"; }

  void Script(const std::string& text, const std::string& name = "intro.txt") {
    tmp.Write("Level/Scripts/" + name, vtest::Crlf(text));
  }
  bool Read() {
    bool missing = true;
    const bool ok = intro.ReadScript(folder, missing);
    EXPECT_FALSE(missing);
    return ok;
  }
  ZString ScriptPath(const char16_t* name = u"intro.txt") const { return folder + u"\\scripts\\" + name; }

  vtest::TempDir tmp;
  ZEngine engine;
  vtest::MessageLog log;
  ZIntro intro;
  ZString folder;
};

}  // namespace

TEST_F(IntroTest, LoadingImagesReadBeforeAFailureStayInOrder) {
  for (const char* n : {"a", "b", "c"}) tmp.Write(std::string("Level/Textures/") + n + ".png", "x");
  intro.AddImage(folder + u"\\textures\\c.png", ZIntro::kLoading);  // added earlier: behind the script's loading images
  Script("loading \"a.png\"\ndisplay \"c.png\"\nloading \"b.png\"\nbogus\nloading \"c.png\"\n");
  EXPECT_FALSE(Read());
  ASSERT_EQ(intro.Count(), 4u);
  const auto& images = intro.Images();
  const char16_t* expect[] = {u"b.png", u"a.png", u"c.png", u"c.png"};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(images[i].path, folder + u"\\textures\\" + expect[i]) << i;
  EXPECT_EQ(images[2].loadingImage, 1);
  EXPECT_EQ(images[3].loadingImage, 0);
}

TEST_F(IntroTest, ImagesAreLookedUpAndOrdered) {
  tmp.Write("Level/Textures/a.png", "x");
  tmp.Write("Level/a.png", "x");  // the textures folder is asked first
  tmp.Write("Level/Textures/b.png", "x");
  tmp.Write("Level/Title.png", "x");
  tmp.Write("Level/Textures/win.png", "x");
  tmp.Write("elsewhere/given.png", "x");
  const std::string given = (tmp.Path() / "elsewhere/given.png").string();
  Script("loading \"A.png\"\n"
         "display \"title.png\"\n"
         "// the next one exists nowhere and is dropped\n"
         "display \"missing.png\"\n"
         "loading \"b.png\"\n"
         "display \"" + given + "\"\n"
         "win \"win.png\"\n"
         "lose \"nothing.png\"\n");
  ASSERT_TRUE(Read());
  EXPECT_TRUE(log.messages.empty());
  ASSERT_EQ(intro.Count(), 4u);
  const auto& images = intro.Images();
  EXPECT_EQ(images[0].path, folder + u"\\textures\\b.png");
  EXPECT_EQ(images[1].path, folder + u"\\textures\\a.png");
  EXPECT_EQ(images[2].path, folder + u"\\title.png");
  EXPECT_EQ(images[3].path, W(given));
  EXPECT_EQ(images[0].loadingImage, 1);
  EXPECT_EQ(images[1].loadingImage, 1);
  EXPECT_EQ(images[2].loadingImage, 0);
  EXPECT_EQ(images[3].keystroke, 0);
  EXPECT_EQ(intro.WinImage(), folder + u"\\textures\\win.png");
  EXPECT_EQ(intro.LoseImage(), u"");

  EXPECT_EQ(intro.FindLoadingImage(), &images[0]);
  EXPECT_EQ(intro.GetCurrentImage(1), &images[0]);
  EXPECT_EQ(intro.GetCurrentImage(0), nullptr);
  engine.win = 1;
  EXPECT_EQ(intro.GetEndImage(), intro.WinImage());
  engine.win = 0;
  EXPECT_EQ(intro.GetEndImage(), u"");
}

// A reader that asks as the packer does (the current folder left out, a
// test of its own for what is there) is asked about the folder's two places
// in the player's order, and keeps the names of the loading lines whose
// picture is nowhere; the name as given is asked about only when it is
// rooted, the same path from any current folder.
TEST_F(IntroTest, ALookupOfItsOwnIsAskedAboutTheFolderAlone) {
  std::vector<ZString> asked;
  ZIntroLookup lookup;
  lookup.fromCurrentFolder = false;
  lookup.exists = [&](const ZString& path) {
    asked.push_back(path);
    return path == folder + u"\\b.png" || path == folder + u"\\textures\\d.png";
  };
  intro.SetLookup(lookup);
  Script("loading \"B.png\"\nloading \"Gone.png\"\nloading \"/Far/C.png\"\ndisplay \"d.png\"\n");
  ASSERT_TRUE(Read());
  EXPECT_EQ(asked, (std::vector<ZString>{folder + u"\\textures\\b.png", folder + u"\\b.png",
                                         folder + u"\\textures\\gone.png", folder + u"\\gone.png", u"/far/c.png",
                                         folder + u"\\textures\\/far/c.png", folder + u"\\/far/c.png",
                                         folder + u"\\textures\\d.png"}));
  const ZIntroImage* loading = intro.FindLoadingImage();
  ASSERT_NE(loading, nullptr);
  EXPECT_EQ(loading->path, folder + u"\\b.png");
  EXPECT_EQ(loading->name, u"b.png");
  EXPECT_EQ(intro.MissingLoadingNames(), (std::vector<ZString>{u"gone.png", u"/far/c.png"}));
  EXPECT_EQ(intro.Count(), 2u);
}

TEST_F(IntroTest, OneLoadingAndTwoDisplayImagesPlayInScriptOrder) {
  tmp.Write("Level/Textures/load.png", "x");
  tmp.Write("Level/Textures/one.png", "x");
  tmp.Write("Level/Textures/two.png", "x");
  Script("display \"one.png\"\nloading \"load.png\"\ndisplay \"two.png\"\nendscript\n");
  ASSERT_TRUE(Read());
  // The last load stage steps past the loading image.
  EXPECT_EQ(intro.Next(), 1);
  ASSERT_NE(intro.GetCurrentImage(0), nullptr);
  EXPECT_EQ(intro.GetCurrentImage(0)->path, folder + u"\\textures\\one.png");
  EXPECT_EQ(intro.GetCurrentImage(1), nullptr);
  EXPECT_EQ(intro.Next(), 2);
  EXPECT_EQ(intro.GetCurrentImage(0)->path, folder + u"\\textures\\two.png");
  EXPECT_EQ(intro.Next(), -1);
  EXPECT_EQ(intro.Next(), -1);
  EXPECT_EQ(intro.GetCurrentImage(0), nullptr);
  EXPECT_EQ(intro.GetCurrentKey(), 0);
}

// The last load stage steps past the first entry, the loading image when
// there is one. Without one the first display image is passed over, and a
// lone display image gives no intro at all.
TEST_F(IntroTest, WithoutALoadingImageTheFirstDisplayImageIsPassedOver) {
  tmp.Write("Level/Textures/one.png", "x");
  tmp.Write("Level/Textures/two.png", "x");
  Script("display \"one.png\"\ndisplay \"two.png\"\nendscript\n");
  ASSERT_TRUE(Read());
  EXPECT_EQ(intro.Next(), 1);
  ASSERT_NE(intro.GetCurrentImage(0), nullptr);
  EXPECT_EQ(intro.GetCurrentImage(0)->path, folder + u"\\textures\\two.png");
  EXPECT_EQ(intro.Next(), -1);

  Script("display \"one.png\"\nendscript\n");
  ZIntro lone(&engine);
  bool missing = true;
  ASSERT_TRUE(lone.ReadScript(folder, missing));
  ASSERT_EQ(lone.Count(), 1u);
  EXPECT_EQ(lone.Next(), -1);
  EXPECT_EQ(lone.GetCurrentImage(0), nullptr);
}

TEST_F(IntroTest, QueriesAreSafeAfterTheImagesAreFreed) {
  tmp.Write("Level/Textures/one.png", "x");
  tmp.Write("Level/Textures/two.png", "x");
  Script("display \"one.png\"\ndisplay \"two.png\"\n");
  ASSERT_TRUE(Read());
  intro.FreeImages();
  EXPECT_EQ(intro.Count(), 2u);
  EXPECT_EQ(intro.GetCurrentImage(0), nullptr);
  EXPECT_EQ(intro.GetCurrentImage(1), nullptr);
  EXPECT_EQ(intro.FindLoadingImage(), nullptr);
  EXPECT_EQ(intro.GetCurrentKey(), 0);
  // The count stays: the cursor still steps to the end.
  EXPECT_EQ(intro.Next(), 1);
  EXPECT_EQ(intro.GetCurrentImage(0), nullptr);
  EXPECT_EQ(intro.Next(), -1);
  intro.FreeImages();

  ZIntro empty(&engine);
  EXPECT_EQ(empty.Next(), -1);
  EXPECT_EQ(empty.GetCurrentImage(0), nullptr);
}

TEST_F(IntroTest, AnEmptyScriptKeepsEveryDefault) {
  Script("endscript\n");
  ASSERT_TRUE(Read());
  EXPECT_EQ(intro.Count(), 0u);
  EXPECT_EQ(intro.progressFront, ZColor3(0, 255, 0));
  EXPECT_EQ(intro.progressBack, ZColor3(0, 0, 0));
  EXPECT_EQ(engine.displayMode, kDisplayFullscreen);
  EXPECT_EQ(engine.screenWidth, 1024);
  EXPECT_EQ(engine.screenHeight, 768);
  EXPECT_EQ(engine.stereo, 0);
  EXPECT_EQ(intro.Folder(), folder);
}

TEST_F(IntroTest, ResolutionAndItsOrderAgainstStereo) {
  struct Case {
    std::string script;
    int width, height;
    uint8_t stereo;
    int displayMode;
  } cases[] = {
      {"setresolution 2\n", 1280, 1024, 0, kDisplayFullscreen},
      {"setresolution 1\n", 1024, 768, 0, kDisplayFullscreen},
      {"setresolution 5\n", 800, 600, 0, kDisplayFullscreen},
      {"setresolution 0\nfullscreenoff\n", 800, 600, 0, kDisplayWindow},
      {"stereoscopic\nsetresolution 2\n", 1024, 768, 1, kDisplayFullscreen},
      {"setresolution 2\nstereoscopic\n", 1280, 1024, 1, kDisplayFullscreen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ZEngine e;
    Script(c.script);
    ZIntro i(&e);
    bool missing = true;
    ASSERT_TRUE(i.ReadScript(folder, missing));
    EXPECT_EQ(e.screenWidth, c.width);
    EXPECT_EQ(e.screenHeight, c.height);
    EXPECT_EQ(e.stereo, c.stereo);
    EXPECT_EQ(e.displayMode, c.displayMode);
  }
  EXPECT_TRUE(log.messages.empty());
}

TEST_F(IntroTest, ResolutionGoesThroughTheFullScreenModeChoice) {
  plat::SetDisplayModeSource({
      [](plat::DisplayMode& m) {
        m = {1280, 1024, 32, 60};
        return true;
      },
      [] {
        return std::vector<plat::DisplayMode>{{640, 480, 32, 60}, {1024, 768, 32, 60}, {1280, 1024, 32, 60}};
      },
      nullptr,
  });
  Script("setresolution 7\n");
  const bool ok = Read();
  plat::SetDisplayModeSource({});
  ASSERT_TRUE(ok);
  // 800 x 600 is asked for; the monitor's next larger mode is taken.
  EXPECT_EQ(engine.screenWidth, 1024);
  EXPECT_EQ(engine.screenHeight, 768);
}

TEST_F(IntroTest, UnitsVersionOctreeColoursAndStereoValues) {
  Script("scriptunits meters\n"
         "projectversion 1.5\n"
         "octreeparameters 300 7\n"
         "opengl\n"
         "progressbarfrontcolor 266 1 2\n"
         "progressbarbackcolor 10 20 30\n"
         "setstereoeyeseparation 2\n"
         "setstereonearz 1\n"
         "setstereoimagez 3\n"
         "setstereofarz 100\n"
         "setstereoverticaloffset 0.5\n"
         "setstereocamerafov 30\n");
  ASSERT_TRUE(Read());
  EXPECT_TRUE(log.messages.empty());
  EXPECT_EQ(engine.scriptUnitsMeters, 1);
  EXPECT_EQ(engine.projectVersion, 1.5f);
  EXPECT_EQ(engine.maxOctreeFaces, 300);  // explicit limits win over "opengl"
  EXPECT_EQ(engine.maxOctreeDepth, 7);
  EXPECT_EQ(intro.progressFront, ZColor3(10, 1, 2));
  EXPECT_EQ(intro.progressBack, ZColor3(10, 20, 30));
  EXPECT_FLOAT_EQ(engine.eyeSeparation, 2 * 39.37f);
  EXPECT_FLOAT_EQ(engine.nearZ, 39.37f);
  EXPECT_FLOAT_EQ(engine.imagePlaneZ, 3 * 39.37f);
  EXPECT_FLOAT_EQ(engine.farZ, 3937.0f);
  EXPECT_EQ(engine.stereoVerticalOffset, 0.5f);
  EXPECT_EQ(engine.stereoFov, 30.0f);

  // Inches and generic units leave lengths alone.
  for (const char* units : {"inches", "generic"}) {
    ZEngine e;
    e.scriptUnitsMeters = 1;
    Script(std::string("scriptunits ") + units + "\nsetstereonearz 2\n");
    ZIntro i(&e);
    bool missing = false;
    ASSERT_TRUE(i.ReadScript(folder, missing));
    EXPECT_EQ(e.scriptUnitsMeters, 0);
    EXPECT_EQ(e.nearZ, 2.0f);
  }
}

TEST_F(IntroTest, StereoFarZAlsoMovesTheCurrentCamerasFarPlane) {
  // Without a world or without a camera only the engine's value changes.
  Script("setstereofarz 200\n");
  ASSERT_TRUE(Read());
  EXPECT_EQ(engine.farZ, 200.0f);

  ZWorld world(&engine);
  ASSERT_TRUE(Read());
  auto* camera = new ZCamera(&engine);
  camera->SetClipPlanes(0.5f, 5000.0f);
  world.cameras.push_back(camera);
  world.currentCamera = camera;
  Script("scriptunits meters\nsetstereofarz 10\n");
  ASSERT_TRUE(Read());
  EXPECT_FLOAT_EQ(engine.farZ, 393.7f);
  EXPECT_FLOAT_EQ(camera->GetFarZ(), 393.7f);
  EXPECT_EQ(camera->GetNearZ(), 0.5f);
  EXPECT_TRUE(log.messages.empty());
}

TEST_F(IntroTest, ErrorsStopTheReading) {
  struct Case {
    std::string script;
    bool result;
    std::u16string message;  // empty: the tokenizer's own message
    int displayMode;         // the line after the error is never run
  } cases[] = {
      {"fullscreenoff\nfoo 1\nsetresolution 2\n", false,
       u"Script value \"foo\" is not a valid script command.\n%s\nAborting.", kDisplayWindow},
      {"scriptunits feet\nfullscreenoff\n", true, u"Specified Script units are unsupported.", kDisplayFullscreen},
      {"projectversion 1e3\nfullscreenoff\n", true,
       u"File \"%s\"\nCommand \"projectversion\", variable \"1e3\" is not a valid number.", kDisplayFullscreen},
      {"progressbarfrontcolor 1 -2 3\nfullscreenoff\n", true,
       u"File \"%s\"\nCommand \"progressbarfrontcolor\", variable \"-2\" is not a valid integer.",
       kDisplayFullscreen},
      {"display title.png\nfullscreenoff\n", false,
       u"File \"%s\"\nCommand \"display\"\nA parameter is not in string format.\nPlease check the script "
       u"documentation.",
       kDisplayFullscreen},
      {"loading\nfullscreenoff\n", false,
       u"File \"%s\"\nCommand \"loading\" is missing a value.\nPlease check the script documentation.",
       kDisplayFullscreen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    log.messages.clear();
    ZEngine e;
    Script(c.script);
    ZIntro i(&e);
    bool missing = true;
    EXPECT_EQ(i.ReadScript(folder, missing), c.result);
    EXPECT_FALSE(missing);
    EXPECT_EQ(e.displayMode, c.displayMode);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.LastCaption(), u"Script Error");
    EXPECT_EQ(log.LastText(), plat::Format(c.message, ScriptPath()));
  }
}

TEST_F(IntroTest, ScriptFilesArePreferredInOrder) {
  bool missing = false;
  EXPECT_TRUE(intro.ReadScript(folder, missing));
  EXPECT_TRUE(missing);
  EXPECT_TRUE(log.messages.empty());

  // Only the second name: it is read, from a folder spelled "Scripts".
  Script("fullscreenoff\n", "intro_script.txt");
  {
    ZEngine e;
    ZIntro i(&e);
    ASSERT_TRUE(i.ReadScript(folder, missing));
    EXPECT_FALSE(missing);
    EXPECT_EQ(e.displayMode, kDisplayWindow);
  }
  // An empty "intro.txt" cannot be read: the other one still is.
  Script("", "intro.txt");
  {
    ZEngine e;
    ZIntro i(&e);
    ASSERT_TRUE(i.ReadScript(folder, missing));
    EXPECT_FALSE(missing);
    EXPECT_EQ(e.displayMode, kDisplayWindow);
  }
  // "intro.txt" wins when both can be read.
  Script("setresolution 2\n", "intro.txt");
  {
    ZEngine e;
    ZIntro i(&e);
    ASSERT_TRUE(i.ReadScript(folder, missing));
    EXPECT_EQ(e.displayMode, kDisplayFullscreen);
    EXPECT_EQ(e.screenWidth, 1280);
  }
  EXPECT_TRUE(log.messages.empty());
}

// The package player names its intro script file itself ("Intro_script.txt",
// written beside the project file): the pictures it names are looked up
// beside it, not below the file's name.
TEST_F(IntroTest, AScriptGivenAsAFileLooksForItsPicturesBesideIt) {
  tmp.Write("package/loading.png", "x");
  tmp.Write("package/Intro_script.txt", vtest::Crlf("loading \"loading.png\"\ndisplay \"title.png\"\n"));
  const ZString package = W(tmp.Path().string()) + u"\\package";
  bool missing = true;
  ASSERT_TRUE(intro.ReadScript(package + u"\\Intro_script.txt", missing));
  EXPECT_FALSE(missing);
  ASSERT_EQ(intro.Count(), 1u);  // no title beside it
  EXPECT_EQ(intro.Images()[0].path, package + u"\\loading.png");
  EXPECT_EQ(intro.Images()[0].loadingImage, 1);
  EXPECT_TRUE(log.messages.empty());
}

// Script files that are there but cannot be read, when none can: each is
// named as what it is ("File is empty" for a byte-order mark alone too),
// and the script is missing, so the start-up ends with its own message.
TEST_F(IntroTest, ScriptFilesThatCannotBeReadAreNamed) {
  struct Case {
    const char* what;
    std::string intro, second;  // the files' bytes; "-" none, "/" a folder
    std::vector<std::u16string> messages;
  } cases[] = {
      {"empty", "", "-", {u"File is empty: " + ScriptPath()}},
      {"utf-16 mark alone", "\xFF\xFE", "-", {u"File is empty: " + ScriptPath()}},
      {"utf-8 mark alone", "\xEF\xBB\xBF", "-", {u"File is empty: " + ScriptPath()}},
      {"both empty", "\xFF\xFE", "",
       {u"File is empty: " + ScriptPath(), u"File is empty: " + ScriptPath(u"intro_script.txt")}},
      {"a folder", "/", "-", {u"Error opening file: " + ScriptPath()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(tmp.Path() / "Level");
    log.messages.clear();
    const std::pair<const std::string*, const char*> files[] = {{&c.intro, "intro.txt"}, {&c.second, "intro_script.txt"}};
    for (const auto& [bytes, name] : files) {
      if (*bytes == "/") tmp.MakeDir(std::string("Level/Scripts/") + name);
      else if (*bytes != "-") tmp.Write(std::string("Level/Scripts/") + name, *bytes);
    }
    tmp.MakeDir("Level/Scripts");
    ZEngine e;
    ZIntro i(&e);
    bool missing = false;
    EXPECT_TRUE(i.ReadScript(folder, missing));
    EXPECT_TRUE(missing);
    ASSERT_EQ(log.messages.size(), c.messages.size());
    for (size_t k = 0; k < c.messages.size(); ++k) {
      EXPECT_EQ(log.messages[k].caption, u"File Error");
      EXPECT_EQ(log.messages[k].text, c.messages[k]);
    }
  }
}

TEST_F(IntroTest, LfOnlyScriptReadsLikeItsCrLfTwin) {
  tmp.Write("Level/Textures/one.png", "x");
  tmp.Write("Level/Scripts/intro.txt", "display \"one.png\"\nsetresolution 2\nfullscreenoff\n");
  ASSERT_TRUE(Read());
  EXPECT_TRUE(log.messages.empty());
  EXPECT_EQ(intro.Count(), 1u);
  EXPECT_EQ(engine.screenWidth, 1280);
  EXPECT_EQ(engine.displayMode, kDisplayWindow);
}

// The picture a "loading" line names is found whatever the encoding the
// script was saved in: UTF-8 without a mark (as editors here save it), with
// the mark, UTF-16, or Latin-1. A script that is not well-formed UTF-8 is
// read byte for byte, as it always was: its UTF-8 name then names nothing.
TEST_F(IntroTest, ThePictureANameBeyondAsciiNamesIsFoundInEveryEncoding) {
  tmp.Write("Level/Textures/W\xC3\xA4rme.png", "x");
  const struct {
    const char* what;
    std::string bytes;
    bool found;
  } cases[] = {
      {"utf-8 without a mark", "loading \"w\xC3\xA4rme.png\"\r\n", true},
      {"utf-8 with a mark", "\xEF\xBB\xBFloading \"w\xC3\xA4rme.png\"\r\n", true},
      {"utf-16 with a mark", vtest::Utf16LeWithBom(u"loading \"w\u00E4rme.png\"\r\n"), true},
      {"latin-1", "loading \"w\xE4rme.png\"\r\n", true},
      {"utf-8 and a latin-1 byte in a comment", "// \xB7\r\nloading \"w\xC3\xA4rme.png\"\r\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tmp.Write("Level/Scripts/intro.txt", c.bytes);
    ZIntro fresh(&engine);
    bool missing = true;
    ASSERT_TRUE(fresh.ReadScript(folder, missing));
    ASSERT_EQ(fresh.Count(), c.found ? 1u : 0u);
    if (c.found) {
      EXPECT_EQ(fresh.Images()[0].path, folder + u"\\textures\\w\u00E4rme.png");
    }
  }
  EXPECT_TRUE(log.messages.empty());
}
