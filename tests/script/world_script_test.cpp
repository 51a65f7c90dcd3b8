// The world-script interpreter on CR LF scripts on disk, with the real
// engine and world, a real GL context for the fog and light words, and every
// message captured.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "actor/gui/gui_manager.h"
#include "core/engine.h"
#include "core/world.h"
#include "render/light.h"
#include "render/light_manager.h"
#include "script/world_script.h"
#include "support/gl_context.h"
#include "support/test_support.h"
#include "../io/message_log.h"

namespace {

using V4 = std::array<float, 4>;

// Reads GL's own enable flag, so the fog checks see what the interpreter left in the context and
// not what the engine stored.
bool FogOn() { return glIsEnabled(GL_FOG) == GL_TRUE; }
// Reads one float fog parameter back from the current context; the caller must pass a parameter
// that GL returns as a single value.
float FogF(GLenum pname) {
  GLfloat v = 0.0f;
  glGetFloatv(pname, &v);
  return v;
}
GLint FogMode() {
  GLint v = 0;
  glGetIntegerv(GL_FOG_MODE, &v);
  return v;
}
// Reads four floats, as GL returns for colours and the ambient light model; a parameter that
// returns more values would write past the array.
V4 GetV4(GLenum pname) {
  V4 v{};
  glGetFloatv(pname, v.data());
  return v;
}

// Each test gets a fresh temporary project that the engine treats as its project folder, a world
// tied to that engine, and a log that captures every message box, so each test can check result
// codes and exact message texts.
class WorldScript : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(gl.Ok()) << "no GL context: " << gl.Error();
    // GL passes light positions and spot directions through the current modelview matrix when it
    // takes them, so an identity matrix makes the values read back from GL equal to what the light
    // handed over.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    engine.projectFolder = plat::Utf8ToUtf16(dir.Path().string());
    // Run writes into scripts, so the folder must exist before the first script is written.
    dir.MakeDir("scripts");
  }

  // Writes the script as the project's world.txt (CR LF) and runs the
  // default world script.
  int Run(const std::string& script) {
    dir.Write("scripts/world.txt", vtest::Crlf(script));
    // An empty path with 1 as the last argument selects the project's default script; in these
    // tests the result is 0 when the script ran through and 4 when it stopped on an error.
    return RunWorldScript(&world, u"", 1);
  }
  // Built with backslashes, the form the interpreter uses for the path in its messages.
  ZString ScriptPath() const { return engine.projectFolder + u"\\scripts\\world.txt"; }
  // "File "<path>"\n" + rest, as the value readers begin their messages.
  ZString FileMessage(const std::u16string& rest) const { return u"File \"" + ScriptPath() + u"\"\n" + rest; }
  // Dereferences without a check, so it is only called where the test knows the light at index i
  // exists.
  ZLight& Light(int i) { return *world.lightManager->GetLight(i); }
  // Needs exactly one captured message; on a count mismatch it prints the first message's text to
  // show which message came instead.
  void ExpectOnly(const std::u16string& caption, const std::u16string& text) {
    ASSERT_EQ(log.messages.size(), 1u) << (log.messages.empty() ? "" : plat::Utf16ToUtf8(log.messages[0].text));
    EXPECT_EQ(log.messages[0].caption, caption);
    EXPECT_EQ(log.messages[0].text, text);
  }

  // The context outlives the world, whose lights are disabled on the way out.
  vtest::GlContext gl{16, 16};
  vtest::TempDir dir;
  ZEngine engine;
  ZWorld world{&engine};
  vtest::MessageLog log;
};

// World.TXT inside Scripts is found as scripts\world.txt, so the lookup ignores case;
// world_script.txt runs only when world.txt is absent, and with neither file the result is still
// 0, nothing is shown and the background keeps 9 9 9.
TEST_F(WorldScript, TheDefaultScriptIsWorldTxtElseWorldScriptTxt) {
  struct Case {
    const char* name;
    const char* first;   // file written, or null
    const char* second;  // file written, or null
    ZColor3 colour;      // what the background becomes
  };
  const Case cases[] = {
      {"both: only world.txt", "Scripts/World.TXT", "Scripts/world_script.txt", {1, 1, 1}},
      {"world_script.txt alone", nullptr, "Scripts/world_script.txt", {2, 2, 2}},
      {"neither", nullptr, nullptr, {9, 9, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own project, so a file written for an earlier case cannot be found.
    vtest::TempDir project;
    project.MakeDir("Scripts");
    if (c.first) project.Write(c.first, vtest::Crlf("setbackgroundcolor 1 1 1\n"));
    if (c.second) project.Write(c.second, vtest::Crlf("setbackgroundcolor 2 2 2\n"));
    engine.projectFolder = plat::Utf8ToUtf16(project.Path().string());
    engine.backgroundColor = ZColor3(9, 9, 9);
    EXPECT_EQ(RunWorldScript(&world, u"", 1), 0);
    EXPECT_EQ(engine.backgroundColor, c.colour);
    EXPECT_TRUE(log.messages.empty());
  }
}

// The last argument decides what the second one is: 1 for the path of a file, 0 for the script
// text itself.
TEST_F(WorldScript, AGivenPathAndTextAreRunAsTheyAre) {
  dir.Write("other.txt", vtest::Crlf("setbackgroundcolor 3 4 5\n"));
  const ZString other = engine.projectFolder + u"\\OTHER.txt";
  EXPECT_EQ(RunWorldScript(&world, other, 1), 0);
  EXPECT_EQ(engine.backgroundColor, ZColor3(3, 4, 5));
  // A missing file is not an error: the result is 0 and, as checked below, no message is shown.
  EXPECT_EQ(RunWorldScript(&world, engine.projectFolder + u"\\missing.txt", 1), 0);
  EXPECT_EQ(RunWorldScript(&world, u"setbackgroundcolor 6 7 8\r\nENDSCRIPT", 0), 0);
  EXPECT_EQ(engine.backgroundColor, ZColor3(6, 7, 8));
  EXPECT_TRUE(log.messages.empty());
  // A script given as text has no path to show.
  EXPECT_EQ(RunWorldScript(&world, u"bogus\r\n", 0), 4);
  ExpectOnly(u"Script Error", u"Script value \"bogus\" is not a valid script command.\n\nAborting.");
  log.messages.clear();
  // A value error from a text script still begins with a File line, but with an empty path in the
  // quotes.
  EXPECT_EQ(RunWorldScript(&world, u"setbackgroundcolor 1 x 1\r\n", 0), 4);
  ExpectOnly(u"Script Error", u"File \"\"\nCommand \"setbackgroundcolor\", variable \"x\" is not a valid number.");
}

// Each case sets the y-up and metres flags first, so a case shows that the words change them
// rather than keep an earlier value; a word given in another case, such as Meters or GENERIC, is
// matched without regard to case.
TEST_F(WorldScript, FrameWordsAndVariables) {
  struct Case {
    const char* name;
    int yUpBefore, metersBefore;
    std::string script;
    int result;
    std::u16string message;  // file messages get the "File" line added
    std::function<void(WorldScript&)> check;
  };
  const Case cases[] = {
      {"units Meters", 0, 0, "scriptunits Meters\n", 0, u"",
       [](WorldScript& t) { EXPECT_EQ(t.engine.scriptUnitsMeters, 1); }},
      {"units inches and generic", 0, 1, "scriptunits inches\nscriptunits meters\nscriptunits GENERIC\n", 0, u"",
       [](WorldScript& t) { EXPECT_EQ(t.engine.scriptUnitsMeters, 0); }},
      {"units feet", 0, 0, "scriptunits feet\nsetbackgroundcolor 1 1 1\n", 4, u"!Specified Script units are unsupported.",
       [](WorldScript& t) { EXPECT_EQ(t.engine.backgroundColor, ZColor3()); }},
      {"zaxisup clears y-up", 1, 0, "scriptcoordinatesystem zaxisup\n", 0, u"",
       [](WorldScript& t) { EXPECT_EQ(t.engine.yUp, 0); }},
      {"YAxisUp sets it", 0, 0, "scriptcoordinatesystem YAxisUp\n", 0, u"",
       [](WorldScript& t) { EXPECT_EQ(t.engine.yUp, 1); }},
      {"vector and light position in y-up metres", 0, 0,
       "scriptcoordinatesystem yaxisup\nscriptunits meters\nvector v 1 2 3\n"
       "createpositionallight \"l\" fixed\nsetlightposition \"l\" 1 2 3\nsetlightspotparameters \"l\" 30 v 2\n",
       0, u"",
       [](WorldScript& t) {
         // In y-up metres each metre is 39.37 units and a point (x, y, z) is stored as (x, -z, y):
         // 1 2 3 becomes 39.37, -118.11, 78.74.
         const ZVec3& p = t.Light(0).GetPosition();
         EXPECT_NEAR(p.x, 39.37f, 1e-3f);
         EXPECT_NEAR(p.y, -118.11f, 1e-3f);
         EXPECT_NEAR(p.z, 78.74f, 1e-3f);
         // The spot direction is the variable as stored; the light turns it
         // to GL's y-up eye space (x, z, -y).
         V4 d{};
         // The vector v was converted the same way when it was declared, to 39.37, -118.11, 78.74,
         // and turning that to (x, z, -y) gives the three values checked below.
         glGetLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, d.data());
         EXPECT_NEAR(d[0], 39.37f, 1e-3f);
         EXPECT_NEAR(d[1], 78.74f, 1e-3f);
         EXPECT_NEAR(d[2], 118.11f, 1e-3f);
       }},
      {"colour where a vector is read", 0, 0,
       "color c 255 128 0 255\ncreatepositionallight \"l\" fixed\nsetlightspotparameters \"l\" 30 c 2\n", 4,
       u"Command \"setlightspotparameters\", variable \"c\" is not a vector.", nullptr},
      {"vector of a camera script", 0, 0, "setlightspotparameters \"l\" 30 v 2\n", 4,
       u"Command \"setlightspotparameters\", variable \"v\" is not a registered variable.", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine.yUp = c.yUpBefore;
    engine.scriptUnitsMeters = c.metersBefore;
    engine.backgroundColor = ZColor3();
    // Lights from an earlier case would still sit at index 0 and be found by name, so every light
    // is destroyed before each script.
    world.lightManager->DestroyAll();
    log.messages.clear();
    EXPECT_EQ(Run(c.script), c.result);
    // An empty message means none is expected; a leading '!' marks a message shown without the
    // File line, and any other message gets that line put in front.
    if (c.message.empty()) {
      EXPECT_TRUE(log.messages.empty());
    } else if (c.message[0] == u'!') {
      ExpectOnly(u"Script Error", c.message.substr(1));
    } else {
      ExpectOnly(u"Script Error", FileMessage(c.message));
    }
    // The feet case checks that the background line after the refused unit never ran, so an
    // unsupported unit stops the script.
    if (c.check) c.check(*this);
  }
}

// An unknown word stops the script at once, so later lines never run; endscript only counts at the
// very start of a line and, indented, is reported as an unknown word; tokens after a word's last
// value are ignored.
TEST_F(WorldScript, UnknownWordsEndscriptAndExtraTokens) {
  struct Case {
    const char* name;
    std::string script;
    int result;
    std::u16string word;  // the word of the message, if any
    ZColor3 colour;
  };
  const Case cases[] = {
      {"unknown word", "setbackgroundcolor 1 2 3\nbogus 4 5 6\nsetbackgroundcolor 7 8 9\n", 4, u"bogus", {1, 2, 3}},
      {"endscript ends the text", "setbackgroundcolor 1 2 3\nendscript\nbogus\n", 0, u"", {1, 2, 3}},
      {"indented endscript", "setbackgroundcolor 1 2 3\n  endscript\n", 4, u"endscript", {1, 2, 3}},
      {"extra tokens", "setbackgroundcolor 4 5 6 7 junk \"x\"\n", 0, u"", {4, 5, 6}},
      {"an actor-script word is no world-script word", "assignhealth 50\n", 4, u"assignhealth", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine.backgroundColor = ZColor3();
    log.messages.clear();
    EXPECT_EQ(Run(c.script), c.result);
    if (c.word.empty()) {
      EXPECT_TRUE(log.messages.empty());
    } else {
      // For a file, the unknown-word message puts the script path on its own line between the
      // command text and Aborting.
      ExpectOnly(u"Script Error",
                 u"Script value \"" + c.word + u"\" is not a valid script command.\n" + ScriptPath() + u"\nAborting.");
    }
    EXPECT_EQ(engine.backgroundColor, c.colour);
  }
}

// Every malformed or missing value gives result 4 and one message naming the command; only the
// empty token left by a trailing blank is read without complaint.
TEST_F(WorldScript, MissingAndMalformedValuesStop) {
  struct Case {
    const char* name;
    std::string script;
    int result;
    std::u16string message;
  };
  const Case cases[] = {
      // A blank before the line end leaves an empty token, which reads as 0.
      {"a blank for the last number", "setbackgroundcolor 10 20 \n", 0, u""},
      {"one number short", "setbackgroundcolor 10 20\n", 4,
       u"Command \"setbackgroundcolor\" is missing a value.\nPlease check the script documentation."},
      {"not a number", "settimelimit soon\n", 4, u"Command \"settimelimit\", variable \"soon\" is not a valid number."},
      {"not an integer", "fogmode 1.5\n", 4, u"Command \"fogmode\", variable \"1.5\" is not a valid integer."},
      {"not a boolean", "enablefog yes\n", 4, u"Command \"enablefog\", variable \"yes\" must be \"true\" or \"false\"."},
      {"name without quotes", "setlightintensity lamp 2\n", 4,
       u"Command \"setlightintensity\"\nA parameter is not in string format.\nPlease check the script documentation."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.messages.clear();
    EXPECT_EQ(Run(c.script), c.result);
    if (c.message.empty())
      EXPECT_TRUE(log.messages.empty());
    else
      ExpectOnly(u"Script Error", FileMessage(c.message));
  }
}

// Each case runs with its own y-up and metres flags and must finish with result 0 and no message;
// a later camera name and an extra token on stereoverticaloffset are accepted, and the last offset
// given wins.
TEST_F(WorldScript, WorldSettings) {
  struct Case {
    const char* name;
    int yUp, meters;
    std::string script;
    std::function<void(WorldScript&)> check;
  };
  const Case cases[] = {
      {"background colour, truncated, low bytes", 0, 0, "setbackgroundcolor 255.9 0 -1\n",
       [](WorldScript& t) { EXPECT_EQ(t.engine.backgroundColor, ZColor3(255, 0, 255)); }},
      {"25-digit colour values saturate", 0, 0,
       "setbackgroundcolor 1234567890123456789012345 -1234567890123456789012345 256\n",
       [](WorldScript& t) { EXPECT_EQ(t.engine.backgroundColor, ZColor3(255, 0, 0)); }},
      {"map bounds", 0, 0, "setmapboundaries 100 -50 -100 50\n",
       [](WorldScript& t) {
         // The corners are kept in order as lower x, upper y, upper x, lower y, so 100 -50 -100 50
         // gives -100, 50, 100, -50, a width of 100 - (-100) = 200 and a height of 50 - (-50) =
         // 100.
         EXPECT_EQ(t.engine.mapBounds, (std::array<int32_t, 4>{-100, 50, 100, -50}));
         EXPECT_EQ(t.engine.mapWidth, 200.0f);
         EXPECT_EQ(t.engine.mapHeight, 100.0f);
       }},
      {"map bounds, y-up metres", 1, 1, "setmapboundaries 100 -50 -100 50\n",
       [](WorldScript& t) {
         // 100 metres is 3937 units, and 50 metres is 1968.5 units, cut to 1968 before the height
         // is taken, so the height is 3936 and not 3937.
         EXPECT_EQ(t.engine.mapBounds, (std::array<int32_t, 4>{-3937, 1968, 3937, -1968}));
         EXPECT_EQ(t.engine.mapWidth, 7874.0f);
         EXPECT_EQ(t.engine.mapHeight, 3936.0f);
       }},
      {"map bounds beyond the integers", 0, 1,
       "setmapboundaries -99999999999999999999 0 99999999999999999999 1\n",
       [](WorldScript& t) {
         // The out-of-range x values saturate to the int32 ends, the 1 metre becomes 39, and the
         // width is the full distance between the saturated ends, so it is not computed in int32.
         EXPECT_EQ(t.engine.mapBounds, (std::array<int32_t, 4>{INT32_MIN, 39, INT32_MAX, 0}));
         EXPECT_EQ(t.engine.mapWidth, 4294967295.0f);
         EXPECT_EQ(t.engine.mapHeight, 39.0f);
       }},
      {"names and flags", 0, 1,
       "defaultlights \"Evening Set\"\nsetbackgroundsound \"Sounds\\Wind.WAV\"\nrotatemapmarker\nstereoscopic\n"
       "settimelimit 90.5\nshowgametimer\nshowtimelimit\nmaxfogextents 1 2\n",
       [](WorldScript& t) {
         // Light-set names and sound paths are stored lower-cased.
         EXPECT_EQ(t.world.defaultLightSet, u"evening set");
         EXPECT_EQ(t.engine.backgroundSound, u"sounds\\wind.wav");
         EXPECT_TRUE(t.world.GetGuiManager()->RotateMapMarker());
         EXPECT_EQ(t.engine.stereo, 1);
         // The time limit is stored as written, even with metres on.
         EXPECT_EQ(t.engine.timeLimit, 90.5f);
         EXPECT_EQ(t.engine.showGameTimer, 1);
         EXPECT_EQ(t.engine.showTimeLimit, 1);
         // Stored as written, not scaled.
         EXPECT_EQ(t.engine.maxFogStart, 1.0f);
         EXPECT_EQ(t.engine.maxFogEnd, 2.0f);
       }},
      {"stereo offset, not scaled, with or without a camera name", 0, 1,
       "stereoverticaloffset 2.5\nstereoverticaloffset \"Cam 1\" 3.25 extra\n",
       [](WorldScript& t) { EXPECT_EQ(t.engine.stereoVerticalOffset, 3.25f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine.yUp = c.yUp;
    engine.scriptUnitsMeters = c.meters;
    log.messages.clear();
    EXPECT_EQ(Run(c.script), 0);
    EXPECT_TRUE(log.messages.empty()) << (log.messages.empty() ? "" : plat::Utf16ToUtf8(log.messages[0].text));
    c.check(*this);
  }
}

// With the screensaver flag the stereoscopic word is accepted without error but leaves stereo at
// 0.
TEST(WorldScriptVariants, StereoscopicDoesNothingInTheScreensaver) {
  // Each variant test builds its own engine with the flags it needs, so it makes its own context
  // instead of using the fixture's.
  VTEST_GL_CONTEXT(gl, 16, 16);
  ZVariantFlags flags;
  flags.screensaver = 1;
  ZEngine engine(flags);
  ZWorld world(&engine);
  EXPECT_EQ(RunWorldScript(&world, u"stereoscopic\r\n", 0), 0);
  EXPECT_EQ(engine.stereo, 0);
}

TEST(WorldScriptVariants, ThePlayerClearsInTheFogColour) {
  VTEST_GL_CONTEXT(gl, 16, 16);
  ZVariantFlags flags;
  flags.player = 1;
  ZEngine engine(flags);
  ZWorld world(&engine);
  // Only this variant copies the fog colour into the background: 10.7 is cut to 10 and 300 keeps
  // its low byte, 300 - 256 = 44.
  EXPECT_EQ(RunWorldScript(&world, u"fogcolor 10.7 20 300\r\n", 0), 0);
  EXPECT_EQ(engine.backgroundColor, ZColor3(10, 20, 44));
}

// Fog words write straight into GL state, so each case first resets GL's fog mode, density and
// extents and turns fog on or off.
TEST_F(WorldScript, FogReadBackFromGl) {
  struct Case {
    const char* name;
    int meters;
    bool fogBefore;
    std::string script;
    bool fogAfter;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"mode 7 is linear", 0, false, "fogmode 7\n", true, [] { EXPECT_EQ(FogMode(), GL_LINEAR); }},
      {"mode 1 is linear", 0, false, "fogmode 3\nfogmode 1\n", true, [] { EXPECT_EQ(FogMode(), GL_LINEAR); }},
      {"mode 2 is exp", 0, false, "fogmode 3\nfogmode 2\n", true, [] { EXPECT_EQ(FogMode(), GL_EXP); }},
      {"mode 3 is exp2", 0, false, "fogmode 3\n", true, [] { EXPECT_EQ(FogMode(), GL_EXP2); }},
      {"off, then density", 0, true, "enablefog false\nfogdensity 5\n", true,
       [] { EXPECT_FLOAT_EQ(FogF(GL_FOG_DENSITY), 0.0005f); }},
      {"enablefog false", 0, true, "fogmode 1\nenablefog false\n", false, nullptr},
      {"enablefog true switches nothing on", 0, false, "enablefog true\n", false, nullptr},
      {"extents in metres", 1, false, "fogextents 1 2\n", true,
       [] {
         // With metres on, 1 and 2 metres become 39.37 and 78.74 units.
         EXPECT_NEAR(FogF(GL_FOG_START), 39.37f, 1e-4f);
         EXPECT_NEAR(FogF(GL_FOG_END), 78.74f, 1e-4f);
       }},
      {"colour", 0, false, "fogcolor 255 128 0\n", true,
       [] {
         // 255 128 0 becomes 1, 128/255 = 0.50196 and 0, with alpha 1.
         const V4 c = GetV4(GL_FOG_COLOR);
         EXPECT_FLOAT_EQ(c[0], 1.0f);
         EXPECT_NEAR(c[1], 0.50196f, 1e-5f);
         EXPECT_FLOAT_EQ(c[2], 0.0f);
         EXPECT_FLOAT_EQ(c[3], 1.0f);
       }},
      {"maximum extents leave GL alone", 1, false, "maxfogextents 100 200\n", false,
       [] {
         // These are the values set at the top of the loop, so maxfogextents left GL untouched and
         // fog stays off.
         EXPECT_EQ(FogF(GL_FOG_START), 0.0f);
         EXPECT_EQ(FogF(GL_FOG_END), 1.0f);
       }},
  };
  // In these cases fogmode 2 and 3 give exp and exp2, while 1 and 7 both give linear.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // GL's own defaults, and fog on or off as the case starts.
    glFogi(GL_FOG_MODE, GL_EXP);
    glFogf(GL_FOG_DENSITY, 1.0f);
    glFogf(GL_FOG_START, 0.0f);
    glFogf(GL_FOG_END, 1.0f);
    if (c.fogBefore) glEnable(GL_FOG); else glDisable(GL_FOG);
    engine.scriptUnitsMeters = c.meters;
    engine.backgroundColor = ZColor3(7, 7, 7);
    EXPECT_EQ(Run(c.script), 0);
    EXPECT_TRUE(log.messages.empty());
    // fogmode, fogdensity, fogextents and fogcolor each leave fog on, even right after enablefog
    // false, and fogdensity 5 reads back as 0.0005; enablefog true alone does not turn fog on.
    EXPECT_EQ(FogOn(), c.fogAfter);
    if (c.check) c.check();
    // Only the player takes the fog's colour for its background.
    EXPECT_EQ(engine.backgroundColor, ZColor3(7, 7, 7));
    // A GL error raised by any fog call during the script fails the case here.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// Nine lights are asked for, but the ninth is refused with a message while the script goes on;
// only the later use of its name stops the script with result 4.
TEST_F(WorldScript, TheNinthLightIsRefusedAndNamingItStops) {
  std::string script;
  // Names are written as L0 to L8 and stored lower-cased, which is why the ninth is looked up as
  // l8.
  for (int i = 0; i < 9; ++i) script += "createpositionallight \"L" + std::to_string(i) + "\" fixed\n";
  script += "setbackgroundcolor 1 2 3\nsetlightintensity \"l8\" 2\nsetbackgroundcolor 4 5 6\n";
  EXPECT_EQ(Run(script), 4);
  ASSERT_EQ(log.messages.size(), 2u);
  EXPECT_EQ(log.messages[0].caption, u"Light Error");
  EXPECT_EQ(log.messages[0].text, u"Maximum number of lights (8) exceeded!");
  EXPECT_EQ(log.messages[1].caption, u"Light Error");
  EXPECT_EQ(log.messages[1].text, u"Light \"l8\" is not a recognized light.");
  // The script went on after the refused light and stopped at its use.
  EXPECT_EQ(engine.backgroundColor, ZColor3(1, 2, 3));
  EXPECT_EQ(world.lightManager->GetLightCount(), 8);
  // The eighth light made is the last one kept.
  EXPECT_EQ(Light(7).GetName(), u"l7");
}

// Every word that names a light looks it up first and stops on a failed lookup, so the background
// line after it never runs.
TEST_F(WorldScript, EveryWordNamingAnAbsentLightStops) {
  const char* lines[] = {
      "setlightposition \"ghost\" 1 2 3",
      "setlightrectregion \"ghost\" 1 2 3 4",
      "lightrectregion \"ghost\" 1 2 3 4",
      "setlightambient \"ghost\" 1 2 3",
      "setlightflicker \"ghost\" 0.5",
      "setlightdiffuse \"ghost\" 1 2 3",
      "setlightspecular \"ghost\" 1 2 3",
      "setlightintensity \"ghost\" 1",
      "setlightslowattenuation \"ghost\" 1",
      "setlightfastattenuation \"ghost\" 1",
      "setlightspotparameters \"ghost\" 30 v 1",
      "setlightmaxintensity \"ghost\" 1",
      "setlightminslowattenuation \"ghost\" 1",
      "setlightmaxslowattenuation \"ghost\" 1",
      "setlightminfastattenuation \"ghost\" 1",
      "setlightmaxfastattenuation \"ghost\" 1",
      "setlightfastslowattenuationratio \"ghost\" 1",
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    world.lightManager->DestroyAll();
    engine.backgroundColor = ZColor3();
    log.messages.clear();
    // The vector v and a light named lamp exist, so the unknown name ghost is the only fault each
    // line can meet.
    EXPECT_EQ(Run(std::string("vector v 0 0 -1\ncreatepositionallight \"lamp\" fixed\n") + line +
                  "\nsetbackgroundcolor 1 1 1\n"),
              4);
    ExpectOnly(u"Light Error", u"Light \"ghost\" is not a recognized light.");
    EXPECT_EQ(engine.backgroundColor, ZColor3());
  }
}

// The divisors are set before the script so the attenuation values can be traced: fast 40 reads
// back as 40 / 1000000 = 0.00004, and the ratio 4 replaces the slow value with 0.00004 * 1000000 /
// 4 / 10000 = 0.001.
TEST_F(WorldScript, LightWordsReachTheirSetters) {
  engine.linearAttenuationDivisor = 10000.0f;
  engine.quadraticAttenuationDivisor = 1000000.0f;
  ASSERT_EQ(Run("createpositionallight \"Lamp\" FIXED\n"
                "createpositionallight \"loose\" camera\n"
                "createdirectionallight \"Sun\" camera\n"
                "createdirectionallight \"moon\" anything\n"
                "setglobalambientlight 51 102 153\n"
                "setlightambient \"LAMP\" 51 102 153\n"
                "setlightdiffuse \"lamp\" 255 0 51\n"
                "setlightspecular \"lamp\" 0 51 0\n"
                "setlightflicker \"lamp\" 0.25\n"
                "setlightintensity \"lamp\" 2\n"
                "setlightslowattenuation \"lamp\" 30\n"
                "setlightfastattenuation \"lamp\" 40\n"
                "setlightmaxintensity \"lamp\" 5\n"
                "setlightminslowattenuation \"lamp\" 6\n"
                "setlightmaxslowattenuation \"lamp\" 7\n"
                "setlightminfastattenuation \"lamp\" 8\n"
                "setlightmaxfastattenuation \"lamp\" 9\n"
                "setlightfastslowattenuationratio \"lamp\" 4\n"),
            0);
  EXPECT_TRUE(log.messages.empty());
  ASSERT_EQ(world.lightManager->GetLightCount(), 4);
  struct Kind {
    const char16_t* name;
    bool positional, fixed;
  };
  // Light names are stored lower-cased and the last token is read without regard to case: only
  // camera made a light not world-fixed, while FIXED and anything both gave fixed.
  const Kind kinds[] = {{u"lamp", true, true}, {u"loose", true, false}, {u"sun", false, false}, {u"moon", false, true}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Light(i).GetName(), kinds[i].name);
    EXPECT_EQ(Light(i).IsPositional(), kinds[i].positional) << i;
    EXPECT_EQ(Light(i).IsWorldFixed(), kinds[i].fixed) << i;
  }
  // Colour words take 0 to 255 values: 51, 102 and 153 over 255 give 0.2, 0.4 and 0.6.
  const V4 ambient = GetV4(GL_LIGHT_MODEL_AMBIENT);
  EXPECT_NEAR(ambient[0], 0.2f, 1e-6f);
  EXPECT_NEAR(ambient[1], 0.4f, 1e-6f);
  EXPECT_NEAR(ambient[2], 0.6f, 1e-6f);
  ZLight& l = Light(0);
  const struct {
    const char* what;
    float got, want;
  } values[] = {
      {"ambient r", l.GetAmbient().x, 0.2f},   {"ambient b", l.GetAmbient().z, 0.6f},
      {"diffuse r", l.GetDiffuse().x, 1.0f},   {"diffuse b", l.GetDiffuse().z, 0.2f},
      {"specular g", l.GetSpecular().y, 0.2f}, {"flicker", l.GetFlicker(), 0.25f},
      {"intensity", l.GetBaseIntensity(), 2.0f}, {"fast", l.GetFastAttenuation(), 0.00004f},
      {"max intensity", l.GetMaxIntensity(), 5.0f}, {"min slow", l.GetMinSlowAttenuation(), 6.0f},
      {"max slow", l.GetMaxSlowAttenuation(), 7.0f}, {"min fast", l.GetMinFastAttenuation(), 8.0f},
      {"max fast", l.GetMaxFastAttenuation(), 9.0f}, {"ratio", l.GetFastSlowRatio(), 4.0f},
      // The ratio recomputed the slow attenuation from the fast one.
      {"slow", l.GetSlowAttenuation(), 0.00004f * 1000000.0f / 4.0f / 10000.0f},
  };
  for (const auto& v : values) EXPECT_NEAR(v.got, v.want, 1e-6f) << v.what;
}

// setlightrectregion reads x lower, x upper, y lower, y upper and keeps them as written;
// lightrectregion reads two corners and puts them in order.
TEST_F(WorldScript, LightRegionsAndTheirAttachment) {
  struct Case {
    const char* name;
    int yUp, meters;
    std::string line;
    ZLightRegion want;  // xLower, yUpper, xUpper, yLower
  };
  auto region = [](int32_t xl, int32_t yu, int32_t xu, int32_t yl) {
    ZLightRegion r;
    r.xLower = xl;
    r.yUpper = yu;
    r.xUpper = xu;
    r.yLower = yl;
    return r;
  };
  const Case cases[] = {
      {"set, bottom above top, as written", 0, 0, "setlightrectregion \"l\" 10 20 30 5", region(10, 5, 20, 30)},
      {"corners put in order", 0, 0, "lightrectregion \"l\" 10 20 30 5", region(10, 20, 30, 5)},
      {"set, y-up metres", 1, 1, "setlightrectregion \"l\" 1 2 3 4", region(39, -157, 78, -118)},
      {"corners, y-up metres", 1, 1, "lightrectregion \"l\" 1 2 3 4", region(39, -78, 118, -157)},
      {"truncated toward zero", 0, 0, "lightrectregion \"l\" -1.5 -2.9 1.5 2.9", region(-1, 2, 1, -2)},
      {"saturated", 0, 0, "setlightrectregion \"l\" -99999999999999999999 99999999999999999999 0 0",
       region(INT32_MIN, 0, INT32_MAX, 0)},
  };
  // For y-up metres, setlightrectregion 1 2 3 4 gives x 39 and 78, 1 and 2 metres cut, and y -118
  // and -157, 3 and 4 metres negated and cut, with no reordering.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.lightManager->DestroyAll();
    // Resets the manager's attachment so each case shows that the script's own
    // lightregionattachment reaches the light.
    world.lightManager->SetRegionAttachment(0);
    engine.yUp = c.yUp;
    engine.scriptUnitsMeters = c.meters;
    // The attachment given before the region is kept by it.
    EXPECT_EQ(Run("createpositionallight \"l\" fixed\nlightregionattachment PlayerActor\n" + c.line + "\n"), 0);
    EXPECT_TRUE(log.messages.empty());
    ASSERT_EQ(Light(0).GetRegions().size(), 1u);
    const ZLightRegion& r = Light(0).GetRegions()[0];
    EXPECT_EQ(r.xLower, c.want.xLower);
    EXPECT_EQ(r.yUpper, c.want.yUpper);
    EXPECT_EQ(r.xUpper, c.want.xUpper);
    EXPECT_EQ(r.yLower, c.want.yLower);
    EXPECT_EQ(Light(0).GetRegionAttachment(), 1);
  }
  const struct {
    const char* token;
    int mode;
  } modes[] = {{"activeactor", 1}, {"camera", 0}, {"playeractor", 1}, {"player", 0}};
  // activeactor and playeractor give 1, camera gives 0, and player is not taken for playeractor,
  // giving 0.
  for (const auto& m : modes) {
    EXPECT_EQ(Run(std::string("setlightregionattachment ") + m.token + "\n"), 0);
    EXPECT_EQ(world.lightManager->GetRegionAttachment(), m.mode) << m.token;
  }
}

// The 300-character name is lower-cased and cut to 255 characters both when the light is made and
// when setlightintensity looks it up, so the lookup still finds it.
TEST_F(WorldScript, LongLightNamesAreCutAlikeWhereverTheyAreRead) {
  const std::string name(300, 'N');
  EXPECT_EQ(Run("createpositionallight \"" + name + "\" fixed\nsetlightintensity \"" + name + "\" 3\n"), 0);
  EXPECT_TRUE(log.messages.empty());
  ASSERT_EQ(world.lightManager->GetLightCount(), 1);
  EXPECT_EQ(Light(0).GetName(), ZString(255, u'n'));
  EXPECT_EQ(Light(0).GetBaseIntensity(), 3.0f);
}

TEST_F(WorldScript, SettingsCarryOverToTheNextScript) {
  // A camera script in metres leaves the engine in metres for the world
  // script; variables do not carry over.
  EXPECT_EQ(RunWorldScript(&world, u"scriptunits meters\r\nscriptcoordinatesystem yaxisup\r\nvector v 1 2 3\r\n", 0),
            0);
  log.messages.clear();
  EXPECT_EQ(Run("createpositionallight \"l\" fixed\nsetlightposition \"l\" 1 2 3\nsetlightspotparameters \"l\" 1 v 1\n"),
            4);
  ExpectOnly(u"Script Error",
             FileMessage(u"Command \"setlightspotparameters\", variable \"v\" is not a registered variable."));
  // The light was placed with the carried-over y-up metres conversion before the missing variable
  // stopped the script.
  EXPECT_NEAR(Light(0).GetPosition().y, -118.11f, 1e-3f);
}

}  // namespace
