// The shader manager in a real GL context: finding, compiling and
// registering the pairs, choosing programs by name, their uniforms and
// texture units, the extension checks and the lifetime of the programs.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../io/message_log.h"
#include "core/engine.h"
#include "platform/gl_window.h"
#include "platform/system.h"
#include "render/shader_manager.h"
#include "shader_support.h"
#include "support/gl_context.h"

namespace {

// Counts the program switches the manager makes.
PFNGLUSEPROGRAMOBJECTARBPROC gRealUseProgram = nullptr;
int gUseProgramCalls = 0;
// Counts each call and forwards it, so the program in use really changes.
void GLAPIENTRY CountingUseProgram(GLhandleARB program) {
  ++gUseProgramCalls;
  gRealUseProgram(program);
}

// Counts deletions, and makes none.
int gDeleteCalls = 0;
// Swallows the delete so the test can count calls made after the context is released without
// touching GL.
void GLAPIENTRY CountingDelete(GLhandleARB) { ++gDeleteCalls; }

// Reads the program GL has in use, independent of what the manager reports as current.
GLuint CurrentProgram() {
  GLint p = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &p);
  return static_cast<GLuint>(p);
}

class Shaders : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(gl.Ok()) << "no GL context: " << gl.Error(); }
  // Puts the real entry point back so later tests do not call through the counter.
  void TearDown() override {
    if (gRealUseProgram) __glewUseProgramObjectARB = gRealUseProgram;
    gRealUseProgram = nullptr;
  }

  // A manager that has run Init; program switches are counted from here on
  // (Init starts GLEW, which sets every entry point afresh).
  ZShaderManager& Loaded() {
    // Restores the real entry point first, so a second Loaded in one test does not save the
    // counter as the real function.
    if (gRealUseProgram) __glewUseProgramObjectARB = gRealUseProgram;
    // Replacing the pointer destroys any earlier manager, with its programs, before the new one
    // loads.
    shaders = std::make_unique<ZShaderManager>(&engine);
    shaders->Init();
    gRealUseProgram = __glewUseProgramObjectARB;
    __glewUseProgramObjectARB = CountingUseProgram;
    gUseProgramCalls = 0;
    return *shaders;
  }

  vtest::InstallFolder install;
  vtest::GlContext gl{64, 64};
  ZEngine engine;
  std::unique_ptr<ZShaderManager> shaders;  // goes before the context
  vtest::MessageLog log;
};

// With every pair shipped the names come back in this order, fixedfunction first, and UseShader
// returns a name's index in the list: mix8 1, normalmap_single 2, normalmap_specular_single 3.
TEST_F(Shaders, TheShippedPairsCompileLinkAndRegister) {
  install.ShipAll();
  ZShaderManager& m = Loaded();
  EXPECT_TRUE(log.messages.empty());
  EXPECT_EQ(engine.shadersAvailable, 1);
  EXPECT_EQ(engine.multitextureAvailable, 1);
  EXPECT_EQ(m.GetNames(),
            (std::vector<ZString>{u"fixedfunction", u"mix8", u"normalmap_single", u"normalmap_specular_single"}));
  for (const char16_t* name : {u"mix8", u"normalmap_single", u"normalmap_specular_single"}) {
    const GLuint program = m.GetProgramHandle(name);
    ASSERT_NE(program, 0u);
    GLint linked = 0;
    glGetObjectParameterivARB(program, GL_OBJECT_LINK_STATUS_ARB, &linked);
    EXPECT_EQ(linked, GL_TRUE);
  }
  // The tangent is attribute 1 of both normal-map programs.
  EXPECT_EQ(glGetAttribLocationARB(m.GetProgramHandle(u"normalmap_single"), "vTangent"), 1);
  EXPECT_EQ(glGetAttribLocationARB(m.GetProgramHandle(u"normalmap_specular_single"), "vTangent"), 1);
  EXPECT_EQ(m.GetShaderFolder(), plat::Utf8ToUtf16(install.Root().string()));
  EXPECT_TRUE(m.HasShader(u"fixedfunction"));
}

TEST_F(Shaders, NamesAreTheLowerCasedFileNamesComparedExactly) {
  // The files are shipped under a mixed-case name; only the lower-cased name is listed, and asking
  // in another case falls back to fixed function.
  install.Ship("normalmap_single", "Normalmap_Single");
  ZShaderManager& m = Loaded();
  EXPECT_TRUE(m.HasShader(u"normalmap_single"));
  EXPECT_FALSE(m.HasShader(u"NormalMap_Single"));
  // With only fixedfunction and normalmap_single listed, normalmap_single is index 1.
  EXPECT_EQ(m.UseShader(u"normalmap_single", 0), 1);
  EXPECT_EQ(m.UseShader(u"NormalMap_Single", 0), 0);
  EXPECT_EQ(CurrentProgram(), 0u);
}

// Each case builds a fresh install folder holding only its files, a fresh engine and manager; an
// unknown name, a missing fragment shader or an empty vertex shader is dropped silently, while a
// failed compile or link is reported on stderr.
TEST_F(Shaders, PairsThatAreNotRegistered) {
  const std::string toonVert = "#version 110\nvoid main() { gl_Position = ftransform(); }\n";
  const std::string toonFrag = "#version 110\nvoid main() { gl_FragColor = vec4(1.0); }\n";
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    bool reported;  // on stderr, with GL's log
  };
  const std::string badFrag = vtest::ShippedShader("normalmap_single.frag") + "\nthis is not GLSL\n";
  const std::string noMain = "#version 110\nvoid helper() {}\n";
  const Case cases[] = {
      {"a name the system does not know", {{"toon.vert", toonVert}, {"toon.frag", toonFrag}}, false},
      {"a vertex shader without its fragment shader", {{"mix8.vert", vtest::ShippedShader("mix8.vert")}}, false},
      {"an empty vertex shader", {{"mix8.vert", ""}, {"mix8.frag", vtest::ShippedShader("mix8.frag")}}, false},
      {"a fragment shader that does not compile",
       {{"normalmap_single.vert", vtest::ShippedShader("normalmap_single.vert")}, {"normalmap_single.frag", badFrag}},
       true},
      {"a vertex shader that does not compile",
       {{"mix8.vert", "#version 110\nvoid main() { nonsense; }\n"}, {"mix8.frag", vtest::ShippedShader("mix8.frag")}},
       true},
      {"a pair that compiles but does not link", {{"mix8.vert", noMain}, {"mix8.frag", toonFrag}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vtest::InstallFolder folder;
    for (const auto& [file, text] : c.files) folder.Write(file, text);
    ZEngine e;
    ZShaderManager m(&e);
    testing::internal::CaptureStderr();
    m.Init();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(m.GetNames(), std::vector<ZString>{u"fixedfunction"});
    EXPECT_EQ(e.shadersAvailable, 1);
    // Nothing made for the pair stays behind.
    EXPECT_EQ(vtest::LiveShaderObjects(), 0);
    if (c.reported) {
      EXPECT_NE(err.find("shader \""), std::string::npos) << err;
    } else {
      EXPECT_EQ(err, "");
    }
    // The unknown name selects fixed function.
    EXPECT_EQ(m.UseShader(u"toon", 0), 0);
    EXPECT_EQ(CurrentProgram(), 0u);
  }
  EXPECT_TRUE(log.messages.empty());
}

// Asking for the program already in use makes no second switch but still updates its index
// uniform.
TEST_F(Shaders, UseShaderSwitchesOnceAndSetsTheLightIndex) {
  install.ShipAll();
  ZShaderManager& m = Loaded();
  const GLuint program = m.GetProgramHandle(u"normalmap_single");
  gUseProgramCalls = 0;
  EXPECT_EQ(m.UseShader(u"normalmap_single", 0), 2);
  EXPECT_EQ(vtest::UniformInt(program, "index"), 0);
  EXPECT_EQ(m.UseShader(u"normalmap_single", 1), 2);
  // Only the first UseShader switched; the second found normalmap_single already current.
  EXPECT_EQ(gUseProgramCalls, 1);
  EXPECT_EQ(CurrentProgram(), program);
  EXPECT_EQ(m.GetCurrent(), 2);
  EXPECT_EQ(vtest::UniformInt(program, "index"), 1);

  // Back to fixed function, and a program that is not loaded.
  EXPECT_EQ(m.UseShader(u"fixedfunction", 0), 0);
  EXPECT_EQ(CurrentProgram(), 0u);
  // Selecting a program also sets its index uniform, here 3.
  EXPECT_EQ(m.UseShader(u"normalmap_specular_single", 3), 3);
  EXPECT_EQ(vtest::UniformInt(m.GetProgramHandle(u"normalmap_specular_single"), "index"), 3);
  // An unknown name selects fixed function, so GL's program and the manager's current index both
  // go back to 0.
  EXPECT_EQ(m.UseShader(u"nothing", 0), 0);
  EXPECT_EQ(CurrentProgram(), 0u);
  EXPECT_EQ(m.GetCurrent(), 0);
}

// While fog is on, each UseShader sets fogType from GL's fog mode: linear 1, exp 2, exp2 3; with
// fog off, the last value stays.
TEST_F(Shaders, FogTypeFollowsTheFogModeWhileFogIsOn) {
  install.ShipAll();
  ZShaderManager& m = Loaded();
  const GLuint program = m.GetProgramHandle(u"normalmap_single");
  EXPECT_EQ(m.UseShader(u"normalmap_single", 0), 2);
  // Fog is off in a new context, so the uniform keeps its initial 0.
  EXPECT_EQ(vtest::UniformInt(program, "fogType"), 0);
  const struct {
    GLint mode;
    int fogType;
  } modes[] = {{GL_LINEAR, 1}, {GL_EXP, 2}, {GL_EXP2, 3}};
  glEnable(GL_FOG);
  for (const auto& c : modes) {
    glFogi(GL_FOG_MODE, c.mode);
    m.UseShader(u"normalmap_single", 0);
    EXPECT_EQ(vtest::UniformInt(program, "fogType"), c.fogType) << c.mode;
  }
  // Off: the last fog type stays.
  glDisable(GL_FOG);
  glFogi(GL_FOG_MODE, GL_LINEAR);
  m.UseShader(u"normalmap_single", 1);
  EXPECT_EQ(vtest::UniformInt(program, "fogType"), 3);
}

// Only normalmap_single is shipped, so mix8 is absent; selecting it neither switches program nor
// changes the current index, which stays 1.
TEST_F(Shaders, WithoutMix8TheCompositeChangesNothing) {
  install.Ship("normalmap_single", "normalmap_single");
  ZShaderManager& m = Loaded();
  m.UseShader(u"normalmap_single", 0);
  const GLuint program = CurrentProgram();
  ASSERT_NE(program, 0u);
  gUseProgramCalls = 0;
  EXPECT_FALSE(m.HasShader(u"mix8"));
  EXPECT_EQ(m.UseShader(u"mix8", 0), 0);
  EXPECT_EQ(gUseProgramCalls, 0);
  EXPECT_EQ(CurrentProgram(), program);
  EXPECT_EQ(m.GetCurrent(), 1);
}

TEST_F(Shaders, Mix8TakesTheViewCountAndScreenSize) {
  install.ShipAll();
  ZShaderManager& m = Loaded();
  engine.viewCount = 5;
  engine.screenWidth = 640;
  engine.screenHeight = 480;
  // mix8 is index 1, and its numCameras, width and height uniforms are floats copied from the
  // engine when it is selected.
  EXPECT_EQ(m.UseShader(u"mix8", 0), 1);
  const GLuint program = m.GetProgramHandle(u"mix8");
  EXPECT_FLOAT_EQ(vtest::UniformFloat(program, "numCameras"), 5.0f);
  EXPECT_FLOAT_EQ(vtest::UniformFloat(program, "width"), 640.0f);
  EXPECT_FLOAT_EQ(vtest::UniformFloat(program, "height"), 480.0f);
}

// Reads the texture bound to a unit and restores the active unit, so the checks below can also see
// which unit the manager left active.
GLint BoundTexture(GLenum unit) {
  GLint active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  glActiveTexture(unit);
  GLint id = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &id);
  glActiveTexture(static_cast<GLenum>(active));
  return id;
}

GLint ActiveUnit() {
  GLint active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  return active;
}

// Textures go to the current program's sampler units: none under fixed function, three under the
// specular program, leaving the last unit active.
TEST_F(Shaders, TexturesGoToTheUnitsOfTheCurrentProgram) {
  install.ShipAll();
  ZShaderManager& m = Loaded();
  GLuint t[4];
  glGenTextures(4, t);
  for (GLuint id : t) {
    glBindTexture(GL_TEXTURE_2D, id);
    const uint8_t px[4] = {1, 2, 3, 4};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
  }
  glBindTexture(GL_TEXTURE_2D, 0);

  // Fixed function: nothing is bound.
  m.BindTexture(t[0]);
  m.BindTextures2(t[0], t[1]);
  EXPECT_EQ(BoundTexture(GL_TEXTURE0), 0);
  EXPECT_EQ(BoundTexture(GL_TEXTURE1), 0);

  m.UseShader(u"normalmap_specular_single", 0);
  const GLuint specular = m.GetProgramHandle(u"normalmap_specular_single");
  m.BindTextures3(t[0], t[1], t[2]);
  EXPECT_EQ(BoundTexture(GL_TEXTURE0), static_cast<GLint>(t[0]));
  EXPECT_EQ(BoundTexture(GL_TEXTURE1), static_cast<GLint>(t[1]));
  EXPECT_EQ(BoundTexture(GL_TEXTURE2), static_cast<GLint>(t[2]));
  EXPECT_EQ(ActiveUnit(), GL_TEXTURE2);
  EXPECT_EQ(vtest::UniformInt(specular, "colorMap"), 0);
  EXPECT_EQ(vtest::UniformInt(specular, "normalMap"), 1);
  EXPECT_EQ(vtest::UniformInt(specular, "specularMap"), 2);

  m.UseShader(u"normalmap_single", 0);
  const GLuint normal = m.GetProgramHandle(u"normalmap_single");
  m.BindTextures2(t[2], t[3]);
  EXPECT_EQ(BoundTexture(GL_TEXTURE0), static_cast<GLint>(t[2]));
  EXPECT_EQ(BoundTexture(GL_TEXTURE1), static_cast<GLint>(t[3]));
  EXPECT_EQ(ActiveUnit(), GL_TEXTURE1);
  EXPECT_EQ(vtest::UniformInt(normal, "colorMap"), 0);
  EXPECT_EQ(vtest::UniformInt(normal, "normalMap"), 1);

  // The composite's single texture is skipped when it is the colour texture
  // handed over last, whatever the program.
  m.UseShader(u"mix8", 0);
  // t[1] differs from t[2], the colour texture handed over last by BindTextures2, so it is bound
  // to unit 0.
  m.BindTexture(t[1]);
  EXPECT_EQ(BoundTexture(GL_TEXTURE0), static_cast<GLint>(t[1]));
  EXPECT_EQ(ActiveUnit(), GL_TEXTURE0);
  EXPECT_EQ(vtest::UniformInt(m.GetProgramHandle(u"mix8"), "Sampler"), 0);
  glBindTexture(GL_TEXTURE_2D, t[3]);
  // t[1] is now the colour texture handed over last, so this call is skipped and the t[3] bound
  // directly above stays.
  m.BindTexture(t[1]);
  EXPECT_EQ(BoundTexture(GL_TEXTURE0), static_cast<GLint>(t[3]));
  m.BindTexture(t[0]);
  EXPECT_EQ(BoundTexture(GL_TEXTURE0), static_cast<GLint>(t[0]));
  glDeleteTextures(4, t);
}

// The remembered texture starts as a value no id matches, 0 included, so binding 0 first replaces
// the texture bound directly.
TEST_F(Shaders, TheFirstTextureIsNeverTakenForAlreadyBound) {
  install.ShipAll();
  ZShaderManager& m = Loaded();
  m.UseShader(u"mix8", 0);
  glActiveTexture(GL_TEXTURE0);
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  m.BindTexture(0);
  EXPECT_EQ(BoundTexture(GL_TEXTURE0), 0);
  glDeleteTextures(1, &id);
}

// ---- Extensions ------------------------------------------------------------

TEST(ShaderExtensions, WholeWordsOnly) {
  const struct {
    const char* name;
    const char* extensions;
    bool found;
  } cases[] = {
      {"GL_ARB_vertex_shader", "GL_ARB_vertex_shader2 GL_X", false},
      {"GL_ARB_vertex_shader", "GL_X GL_ARB_vertex_shader", true},
      {"GL_ARB_vertex_shader", "GL_ARB_vertex_shader GL_X", true},
      {"GL_ARB_vertex_shader", "GL_X GL_ARB_vertex_shader ", true},
      {"GL_ARB_vertex_shader", "GL_X  GL_ARB_vertex_shader", true},
      {"GL_ARB_vertex_shader", "GL_ARB_vertex_shader", true},
      {"GL_ARB_vertex_shader", "XGL_ARB_vertex_shader", false},
      {"GL_ARB_vertex_shader", "gl_arb_vertex_shader", false},
      {"GL_ARB_vertex_shader", "", false},
      {"GL_ARB_vertex_shader", nullptr, false},
      {"", "GL_X  GL_Y", false},
  };
  // Only whole names between spaces match, case counts, and a null or empty list or an empty name
  // is never found.
  for (const auto& c : cases)
    EXPECT_EQ(ZShaderManager::HasExtension(c.name, c.extensions), c.found)
        << c.name << " in \"" << (c.extensions ? c.extensions : "(null)") << "\"";
}

// With a shader extension missing, Init still finishes with fixed function only and nothing
// available; only with stereo on does it show a message and set quit.
TEST(ShaderExtensions, MissingShaderExtensionsStopOnlyTheStereoDisplay) {
  const char16_t* text =
      u"Incorrect Monitor Configuration.\nPlease Use the Configuration Utility to Correctly set the Primary Monitor";
  const struct {
    const char* extensions;
    const char16_t* caption;
  } cases[] = {
      {"GL_ARB_vertex_shader GL_ARB_multitexture", u"Incorrect Configuration ARB"},
      {"GL_ARB_fragment_shader", u"Incorrect Configuration ARB"},
      {nullptr, u"Incorrect Configuration Ext"},
  };
  vtest::InstallFolder install;
  for (const auto& c : cases) {
    for (const bool stereo : {false, true}) {
      SCOPED_TRACE(std::string(c.extensions ? c.extensions : "(none)") + (stereo ? ", stereo" : ", mono"));
      vtest::MessageLog log;
      ZEngine e;
      e.stereo = stereo;
      ZShaderManager m(&e);
      m.Init(c.extensions);  // no GL call is made on the way out
      EXPECT_TRUE(m.IsInitialised());
      EXPECT_EQ(e.shadersAvailable, 0);
      EXPECT_EQ(e.multitextureAvailable, 0);
      EXPECT_EQ(m.GetNames().size(), 1u);
      if (stereo) {
        ASSERT_EQ(log.messages.size(), 1u);
        // A given list that lacks a shader extension gets the ARB caption; no list at all gets the
        // Ext caption.
        EXPECT_EQ(log.messages[0].caption, c.caption);
        EXPECT_EQ(log.messages[0].text, text);
        EXPECT_EQ(e.quit, 1);
      } else {
        EXPECT_TRUE(log.messages.empty());
        EXPECT_EQ(e.quit, 0);
      }
      // Fixed function only; UseShader touches no program.
      EXPECT_EQ(m.UseShader(u"mix8", 0), 0);
    }
  }
}

// ---- Folder and lifetime ---------------------------------------------------

TEST_F(Shaders, InitRunsOnce) {
  // Init runs once: shipping a second pair afterwards and calling Init again, even with an
  // extension list, leaves fixedfunction and mix8 as the two names.
  install.Ship("mix8", "mix8");
  ZShaderManager& m = Loaded();
  install.Ship("normalmap_single", "normalmap_single");
  m.Init();
  m.Init("GL_ARB_vertex_shader GL_ARB_fragment_shader");
  EXPECT_EQ(m.GetNames().size(), 2u);
}

TEST_F(Shaders, TheShaderFolder) {
  // A trailing separator is dropped.
  install.ShipAll();
  // A folder registered with a trailing slash still comes back without it.
  install.Register("Path=" + install.Root().string() + "/\n");
  EXPECT_EQ(Loaded().GetShaderFolder(), plat::Utf8ToUtf16(install.Root().string()));
  EXPECT_EQ(shaders->GetNames().size(), 4u);

  // An empty value: no programs, but the shaders are available.
  install.Register("Path=\n");
  // Cleared first, so the 1 read below shows Init set it even without programs.
  engine.shadersAvailable = 0;
  EXPECT_EQ(Loaded().GetNames().size(), 1u);
  EXPECT_EQ(engine.shadersAvailable, 1);
  EXPECT_EQ(shaders->GetShaderFolder(), u"");
  install.Register("");  // the key without the value
  EXPECT_EQ(Loaded().GetNames().size(), 1u);

  // No key: the executable's folder.
  install.NoKey();
  EXPECT_EQ(Loaded().GetShaderFolder(), plat::Utf8ToUtf16(plat::ExecutableFolder()));
  EXPECT_FALSE(plat::ExecutableFolder().empty());
}

TEST_F(Shaders, ProgramsDieWithTheManagerWhileTheirContextLives) {
  install.ShipAll();
  Loaded();
  const GLuint program = shaders->GetProgramHandle(u"mix8");
  ASSERT_TRUE(glIsProgram(program));
  EXPECT_EQ(vtest::LiveShaderObjects(), 9);  // three programs with two shaders each
  // Destroying the manager while its context is current deletes every program and shader it made.
  shaders.reset();
  EXPECT_EQ(vtest::LiveShaderObjects(), 0);
}

TEST_F(Shaders, NoGlCallOnceTheContextIsGone) {
  install.ShipAll();
  Loaded();
  // With no context current, the destructor must skip its deletes; the counting stub catches any
  // that are still made.
  ASSERT_TRUE(plat::MakeGlCurrent(gl.Window(), nullptr));
  auto* realDelete = __glewDeleteObjectARB;
  __glewDeleteObjectARB = CountingDelete;
  gDeleteCalls = 0;
  shaders.reset();
  __glewDeleteObjectARB = realDelete;
  EXPECT_EQ(gDeleteCalls, 0);
  // Makes the context current again for the rest of the test and for TearDown.
  ASSERT_TRUE(gl.MakeCurrent());
}

}  // namespace
