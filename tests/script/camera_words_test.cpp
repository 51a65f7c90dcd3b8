// Camera words, camera scripts and their animation files, on scripts on
// disk with the real engine and world. A real GL context serves the words
// that load the projection; a recording camera stands in for the animation
// file reader.
#include <GL/glew.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/engine.h"
#include "foundation/math/frustum.h"
#include "core/world.h"
#include "render/camera.h"
#include "script/world_script.h"
#include "support/gl_context.h"
#include "support/test_support.h"
#include "../io/message_log.h"

namespace {

// Keeps the files handed to it, in order, with the camera's name.
std::vector<std::u16string>* gHanded = nullptr;

// Stands in for the camera the world makes. Instead of reading an animation file, it records
// "camera name:file name" into gHanded while that pointer is set, then returns the shared result.
// This lets a test see which clips went to which camera and make the reader accept or refuse them.
class RecordingCamera : public ZCamera {
 public:
  using ZCamera::ZCamera;
  int LoadAnimationFile(ZStringView path) override {
    if (gHanded) {
      // Either separator counts. With neither present, find_last_of gives npos, and npos + 1 wraps
      // to 0, so the whole path is kept.
      const size_t slash = path.find_last_of(u"\\/");
      gHanded->push_back(GetName() + u":" + ZString(path.substr(slash + 1)));
    }
    // One value shared by every instance. SetUp resets it to 0, and AFailureStopsTheLoad sets it
    // to 2 so that the first clip handed over is refused.
    return result;
  }
  static int result;
};
int RecordingCamera::result = 0;

// Installed as world.cameraMaker in SetUp, so every camera a script creates is a RecordingCamera
// and may be deleted through ZCamera* in Fresh.
ZCamera* MakeRecordingCamera(ZEngine* e) { return new RecordingCamera(e); }

class CameraWords : public ::testing::Test {
 public:
  // The GL context must exist before any word loads a projection. Modelview is selected so
  // ExtentLoadsTheProjectionAndCapturesIt can check that the word puts that mode back. The project
  // folder is the temporary directory, and recording starts into this fixture's vector.
  void SetUp() override {
    ASSERT_TRUE(gl.Ok()) << "no GL context: " << gl.Error();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    engine.projectFolder = plat::Utf8ToUtf16(dir.Path().string());
    dir.MakeDir("scripts");
    world.cameraMaker = MakeRecordingCamera;
    gHanded = &handed;
    RecordingCamera::result = 0;
  }
  // Drops the global pointer so no later camera call writes into this fixture's vector after it is
  // destroyed.
  void TearDown() override { gHanded = nullptr; }

  // Rewrites scripts/world.txt with CR LF line ends and runs it. The tests expect 0 on success and
  // 4 when a word stops the script.
  int Run(const std::string& script) {
    dir.Write("scripts/world.txt", vtest::Crlf(script));
    return RunWorldScript(&world, u"", 1);
  }
  // The script's path as error messages quote it, with backslash separators after the project
  // folder.
  ZString ScriptPath() const { return engine.projectFolder + u"\\scripts\\world.txt"; }
  // Exact match on the stored name, so callers pass the lower-cased form the words store. Returns
  // null when no camera has that name.
  ZCamera* Camera(const std::u16string& name) {
    for (ZCamera* c : world.cameras)
      if (c->GetName() == name) return c;
    return nullptr;
  }
  std::u16string CurrentName() const { return world.currentCamera ? world.currentCamera->GetName() : u"(none)"; }
  // Requires exactly one logged message. If the count is wrong, the first message's text is shown
  // to help find the cause.
  void ExpectOnly(const std::u16string& caption, const std::u16string& text) {
    ASSERT_EQ(log.messages.size(), 1u) << (log.messages.empty() ? "" : plat::Utf16ToUtf8(log.messages[0].text));
    EXPECT_EQ(log.messages[0].caption, caption);
    EXPECT_EQ(log.messages[0].text, text);
  }
  // Table cases share one fixture, so each starts here. The current camera is cleared before the
  // cameras are deleted so it never points at freed memory. Engine switches that earlier scripts
  // may have set are put back to 0.
  void Fresh() {
    world.currentCamera = nullptr;
    for (ZCamera* c : world.cameras) delete c;
    world.cameras.clear();
    log.messages.clear();
    handed.clear();
    engine.yUp = 0;
    engine.scriptUnitsMeters = 0;
    engine.stereo = 0;
    engine.modelRotate = 0;
  }

  // Declaration order matters: world is built from &engine, so engine must be constructed first.
  vtest::GlContext gl{16, 16};
  vtest::TempDir dir;
  ZEngine engine;
  ZWorld world{&engine};
  vtest::MessageLog log;
  std::vector<std::u16string> handed;
};

// Inches per metre. After "scriptunits meters", lengths are multiplied by it. For example, a
// distance limit of 1 becomes 39.37, stored squared as 1549.9969, and 10 becomes 393.7, squared
// 154999.69.
constexpr float kInch = 39.37f;

TEST_F(CameraWords, WordsOnNamedAndCurrentCameras) {
  struct Case {
    const char* name;
    std::string script;
    std::function<void(CameraWords&)> check;
  };
  // Outside stereo, a depth scale given before the fov narrows it. For 60 with scale 2, the
  // expected 32.2042 equals 2·atan(tan(30°)/2) in degrees. In stereo, or when the scale comes
  // after the fov, 60 stays as written.
  const Case cases[] = {
      {"names are lower-cased on both sides", "createcamera \"Main\"\ncamerafov \"MAIN\" 60\n",
       [](CameraWords& t) {
         ASSERT_NE(t.Camera(u"main"), nullptr);
         EXPECT_EQ(t.Camera(u"main")->fieldOfView, 60.0f);
         EXPECT_EQ(t.CurrentName(), u"main");
       }},
      {"fov narrowed by the depth scale outside stereo",
       "createcamera \"c\"\ncameradepthscale 2\ncamerafov 60\n",
       [](CameraWords& t) { EXPECT_NEAR(t.Camera(u"c")->fieldOfView, 32.2042f, 1e-3f); }},
      {"fov as written in stereo", "stereoscopic\ncreatecamera \"c\"\ncameradepthscale 2\ncamerafov 60\n",
       [](CameraWords& t) { EXPECT_EQ(t.Camera(u"c")->fieldOfView, 60.0f); }},
      {"depth scale set after the fov does not change it", "createcamera \"c\"\ncamerafov 60\ncameradepthscale 2\n",
       [](CameraWords& t) { EXPECT_EQ(t.Camera(u"c")->fieldOfView, 60.0f); }},
      {"distance limits scaled and squared", "scriptunits meters\ncreatecamera \"c\"\ncameraminmaxdistance 1 10\n",
       [](CameraWords& t) {
         EXPECT_NEAR(t.Camera(u"c")->minDistance2, 1549.9969f, 1e-3f);
         EXPECT_NEAR(t.Camera(u"c")->maxDistance2, 154999.69f, 0.05f);
       }},
      {"jump values positive, gravity negative", "createcamera \"c\"\ncamerajumpparameters -5 -3 9\n",
       [](CameraWords& t) {
         const ZCamera& c = *t.Camera(u"c");
         // From "-5 -3 9": the up and forward speeds keep only their size, and gravity is stored
         // negative whatever sign is written. The same words also turn jumping on.
         EXPECT_EQ(c.jumpUpSpeed, 5.0f);
         EXPECT_EQ(c.jumpForwardSpeed, 3.0f);
         EXPECT_EQ(c.jumpGravity, -9.0f);
         EXPECT_TRUE(c.motion.IsJumpEnabled());
       }},
      {"walk and idle jump speeds with their flags",
       "scriptunits meters\ncreatecamera \"c\"\ncamerawalkjumpspeed -2\ncameraidlejumpspeed 1\n",
       [](CameraWords& t) {
         const ZCamera& c = *t.Camera(u"c");
         // -2 metres loses its sign and is scaled to 2·39.37, and the matching flag records that a
         // value was given.
         EXPECT_NEAR(c.walkJumpSpeed, 2 * kInch, 1e-3f);
         EXPECT_TRUE(c.walkJumpSpeedGiven);
         EXPECT_NEAR(c.idleJumpSpeed, kInch, 1e-3f);
         EXPECT_TRUE(c.idleJumpSpeedGiven);
       }},
      {"position converted and scaled",
       "scriptcoordinatesystem yaxisup\nscriptunits meters\ncreatecamera \"c\"\ncamerapos 1 2 3\n",
       [](CameraWords& t) {
         // With y up, script (x, y, z) becomes (x, -z, y) before scaling: (1, 2, 3) in metres
         // gives (39.37, -118.11, 78.74).
         const ZVec3 p = t.Camera(u"c")->GetPosition();
         EXPECT_NEAR(p.x, kInch, 1e-3f);
         EXPECT_NEAR(p.y, -3 * kInch, 1e-3f);
         EXPECT_NEAR(p.z, 2 * kInch, 1e-3f);
       }},
      {"speeds: move and zoom scaled, rotation and pitch not",
       "scriptunits meters\ncreatecamera \"c\"\ncameraspeed 2\ncamerazoomspeed 3\ncamerarotationspeed 4\n"
       "camerapitchspeed 5\n",
       [](CameraWords& t) {
         const ZCamera& c = *t.Camera(u"c");
         EXPECT_NEAR(c.moveSpeed, 2 * kInch, 1e-3f);
         EXPECT_NEAR(c.zoomSpeed, 3 * kInch, 1e-3f);
         // Angular speeds are not lengths, so the unit change leaves them as written.
         EXPECT_EQ(c.rotationSpeed, 4.0f);
         EXPECT_EQ(c.pitchSpeed, 5.0f);
       }},
      {"stereo and clip values: lengths scaled, factors not",
       "scriptunits meters\ncreatecamera \"c\"\ncameranearz 1\ncamerafarz 2\ncameraimagez 3\n"
       "cameraeyeseparation 4\ncameradepthscale 5\ncamera3dto2d 6\ncamerafallparameters 1 2 3\n",
       [](CameraWords& t) {
         const ZCamera& c = *t.Camera(u"c");
         EXPECT_NEAR(c.nearZ, kInch, 1e-3f);
         EXPECT_NEAR(c.farZ, 2 * kInch, 1e-3f);
         EXPECT_NEAR(c.imagePlaneZ, 3 * kInch, 1e-3f);
         EXPECT_NEAR(c.eyeSeparation, 4 * kInch, 1e-3f);
         EXPECT_EQ(c.depthScale, 5.0f);
         EXPECT_EQ(c.factor3DTo2D, 6.0f);
         // Threshold and acceleration come from the first and third values of "1 2 3", both
         // treated as lengths.
         EXPECT_NEAR(c.fallThreshold, kInch, 1e-3f);
         EXPECT_NEAR(c.fallAcceleration, 3 * kInch, 1e-3f);
       }},
      {"switches and angle limits",
       "createcamera \"c\"\nenablecamerayaw false\nenablecamerapitch false\nenablecameracollisions false\n"
       "enablecameraterraintracking false\ncameraenableupdown true\ncameraviewermode\ncameraminmaxyaw 10 20\n"
       "cameraminmaxpitch -30 40\n",
       [](CameraWords& t) {
         const ZCamera& c = *t.Camera(u"c");
         EXPECT_FALSE(c.yawEnabled);
         EXPECT_FALSE(c.pitchEnabled);
         EXPECT_FALSE(c.collisions);
         EXPECT_FALSE(c.terrainTracking);
         EXPECT_TRUE(c.upDownEnabled);
         EXPECT_TRUE(c.viewerMode);
         EXPECT_EQ(c.yawMin, 10.0f);
         EXPECT_EQ(c.yawMax, 20.0f);
         EXPECT_EQ(c.pitchMin, -30.0f);
         EXPECT_EQ(c.pitchMax, 40.0f);
       }},
      {"the first camera stays current; a name addresses another",
       "createcamera \"a\"\ncreatecamera \"b\"\ncamerafov 30\ncamerafov \"b\" 50\n",
       [](CameraWords& t) {
         // Only the first createcamera makes a camera current. The unnamed camerafov therefore
         // lands on a, while a leading quoted name picks b.
         EXPECT_EQ(t.CurrentName(), u"a");
         EXPECT_EQ(t.Camera(u"a")->fieldOfView, 30.0f);
         EXPECT_EQ(t.Camera(u"b")->fieldOfView, 50.0f);
       }},
      {"setinitialcamera chooses; then words address it",
       "createcamera \"a\"\ncreatecamera \"b\"\nsetinitialcamera \"B\"\ncamerafov 30\nsetinitialcamera\n",
       [](CameraWords& t) {
         EXPECT_EQ(t.CurrentName(), u"b");
         EXPECT_EQ(t.Camera(u"b")->fieldOfView, 30.0f);
         // a keeps its default fov of 45. The trailing bare setinitialcamera leaves b current.
         EXPECT_EQ(t.Camera(u"a")->fieldOfView, 45.0f);
       }},
      {"actor ties, one and two strings",
       "createcamera \"a\"\ncreatecamera \"b\"\ncameralink \"Car\"\ncameralink \"b\" \"Boat\"\nmodelrotate \"Vase\"\n"
       "keynavigation \"b\" \"Walk\"\ncameralookatandfollow \"b\" \"Dog\"\ncamerapath \"Rail\" \"Ride\"\n"
       "camerapath \"b\" \"Rail2\" \"Ride2\"\n",
       [](CameraWords& t) {
         const ZCamera& a = *t.Camera(u"a");
         const ZCamera& b = *t.Camera(u"b");
         // One-string forms go to the current camera, a, and two-string forms to the named one.
         // Target names are lower-cased, and modelrotate also sets the engine's modelRotate switch
         // to 1.
         EXPECT_EQ(a.linkTarget, u"car");
         EXPECT_TRUE(a.linked);
         EXPECT_EQ(b.linkTarget, u"boat");
         EXPECT_EQ(a.rotateTarget, u"vase");
         EXPECT_EQ(t.engine.modelRotate, 1);
         // a never got a keynavigation word, so it still has the value a new camera starts with.
         EXPECT_EQ(a.navigationTarget, u"NAVIGATION_SELF");
         EXPECT_EQ(b.navigationTarget, u"walk");
         EXPECT_EQ(b.lookAtFollowTarget, u"dog");
         EXPECT_TRUE(b.lookAtMode);
         EXPECT_TRUE(b.follow);
         EXPECT_EQ(a.pathName, u"rail");
         EXPECT_EQ(a.pathAnimationName, u"ride");
         EXPECT_TRUE(a.onPath);
         EXPECT_EQ(b.pathName, u"rail2");
         EXPECT_EQ(b.pathAnimationName, u"ride2");
       }},
  };
  // SCOPED_TRACE labels any failure with the case name. Each case must run to 0 without logging
  // anything before its check runs.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    EXPECT_EQ(Run(c.script), 0);
    EXPECT_TRUE(log.messages.empty()) << plat::Utf16ToUtf8(log.LastText());
    c.check(*this);
  }
}

// Each line runs after cameras a and b and the vector off = (1, 2, 3) exist. Form 4 shows that a
// single quoted string is always an actor for the current camera, even when it matches a camera's
// name.
TEST_F(CameraWords, TheSixLookAtForms) {
  struct Case {
    const char* name;
    std::string line;
    const char16_t* camera;  // the camera changed
    const char16_t* target;  // look-at target, or null for a point
    ZVec3 expected;          // the offset, or the point
  };
  const Case cases[] = {
      {"1: name: actor and a vector", "cameralookat name: \"Dog\" off", u"a", u"dog", {1, 2, 3}},
      {"2: a point", "cameralookat 10 20 30", u"a", nullptr, {10, 20, 30}},
      {"3: a camera and an actor", "cameralookat \"b\" \"Cat\"", u"b", u"cat", {}},
      {"4: an actor, even one named like a camera", "cameralookat \"b\"", u"a", u"b", {}},
      {"5: a camera, name: actor and a vector", "cameralookat \"b\" name: \"Cow\" off", u"b", u"cow", {1, 2, 3}},
      {"6: a camera and a point", "cameralookat \"b\" -10 20 30", u"b", nullptr, {-10, 20, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    // ASSERT stops this test at the first case that fails to run, so the dereferences below never
    // see a null camera.
    ASSERT_EQ(Run("createcamera \"a\"\ncreatecamera \"b\"\nvector off 1 2 3\n" + c.line + "\n"), 0);
    EXPECT_TRUE(log.messages.empty()) << plat::Utf16ToUtf8(log.LastText());
    const ZCamera& changed = *Camera(c.camera);
    // The camera not addressed must keep its untouched look-at state.
    const ZCamera& other = *Camera(std::u16string(c.camera) == u"a" ? u"b" : u"a");
    EXPECT_EQ(other.lookAtTarget, u"LOOKAT_NONE");
    EXPECT_FALSE(other.lookAtMode);
    // Actor forms turn look-at mode on and take the vector as offset; forms 3 and 4 leave the
    // offset zero. Point forms store the point and keep look-at mode off.
    if (c.target) {
      EXPECT_EQ(changed.lookAtTarget, c.target);
      EXPECT_TRUE(changed.lookAtMode);
      EXPECT_EQ(changed.lookAtOffset, c.expected);
    } else {
      EXPECT_EQ(changed.GetLookAt(), c.expected);
      EXPECT_FALSE(changed.lookAtMode);
      // The initial view turns toward the point: from (0, 0, 100) the
      // heading is the point's angle about z.
      EXPECT_NEAR(changed.yaw, std::atan2(c.expected.y, c.expected.x) * 57.29578f, 0.01f);
    }
  }
}

// Each failing script is followed by a valid word. The result 4 and the single camera error show
// that the failing word stopped the script. A repeated createcamera is caught after both names are
// lower-cased.
TEST_F(CameraWords, FailuresStopWithTheirMessages) {
  struct Case {
    const char* name;
    std::string script;
    std::u16string caption;  // empty: no message
    std::u16string text;
  };
  const Case cases[] = {
      {"created twice", "createcamera \"Main\"\ncreatecamera \"main\"\n", u"Camera Error",
       u"Camera: \"main\" has already been created."},
      {"a name not created", "createcamera \"a\"\ncamerafov \"Nope\" 10\n", u"Camera Error",
       u"Camera: nope has not yet been created."},
      {"setinitialcamera of a missing name", "createcamera \"a\"\nsetinitialcamera \"nope\"\n", u"Camera Error",
       u"Camera: nope has not yet been created."},
      {"lookat form 3 names a missing camera", "createcamera \"a\"\ncameralookat \"nope\" \"dog\"\n",
       u"Camera Error", u"Camera: nope has not yet been created."},
      {"lookat form 6 names a missing camera", "createcamera \"a\"\ncameralookat \"nope\" 1 2 3\n",
       u"Camera Error", u"Camera: nope has not yet been created."},
      {"link names a missing camera", "createcamera \"a\"\ncameralink \"nope\" \"dog\"\n", u"Camera Error",
       u"Camera: nope has not yet been created."},
      {"path actor taken, two strings", "createcamera \"a\"\ncamerapath \"rail\" \"x\"\ncamerapath \"Rail\" \"y\"\n",
       u"Camera Error", u"Camera Path Actor: \"rail\" is used for another camera."},
      {"path actor taken, three strings",
       "createcamera \"a\"\ncreatecamera \"b\"\ncamerapath \"rail\" \"x\"\ncamerapath \"b\" \"rail\" \"y\"\n",
       u"Camera Error", u"Camera Path Actor: \"rail\" is used for more than one camera."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    EXPECT_EQ(Run(c.script + "setbackgroundcolor 1 2 3\n"), 4);
    ExpectOnly(c.caption, c.text);
  }

  // Before any camera exists every camera word stops silently, the forms
  // that address the current camera included.
  const char* const silent[] = {
      "camerafov 60",          "camerapos 1 2 3",        "setinitialcamera",
      "cameralookat 1 2 3",    "cameralookat name: \"d\" v", "cameralookat \"dog\"",
      "cameralink \"dog\"",    "camerapath \"rail\" \"x\"", "modelrotate \"vase\"",
      "keynavigation \"walk\"", "cameraextent 100",        "camerajumpparameters 1 2 3",
      "enablecamerayaw true",  "cameraviewermode",
  };
  for (const char* line : silent) {
    SCOPED_TRACE(line);
    Fresh();
    // "vector v" is defined first so the name: form has a real vector to read. Even so, each word
    // returns 4, logs nothing and creates no camera.
    EXPECT_EQ(Run(std::string("vector v 0 0 0\n") + line + "\n"), 4);
    EXPECT_TRUE(log.messages.empty()) << plat::Utf16ToUtf8(log.LastText());
    EXPECT_TRUE(world.cameras.empty());
  }

  // The one- or two-string words need a quoted first argument.
  for (const char* word : {"cameralink", "camerapath", "modelrotate", "keynavigation"}) {
    SCOPED_TRACE(word);
    Fresh();
    // An unquoted first argument is reported as a generic script error naming the file and the
    // command.
    EXPECT_EQ(Run(std::string("createcamera \"a\"\n") + word + " dog \"x\"\n"), 4);
    ExpectOnly(u"Script Error", u"File \"" + ScriptPath() + u"\"\nCommand \"" + plat::Utf8ToUtf16(word) +
                                    u"\"\nA parameter is not in string format.\nPlease check the script documentation.");
  }
}

// Run once with each project version. Above 1.0 the fov given to the projection is scaled by 0.75,
// so 50 becomes 37.5. The near plane is 0.1, the far plane is the extent, and the aspect is
// 800/600.
TEST_F(CameraWords, ExtentLoadsTheProjectionAndCapturesIt) {
  for (float version : {1.0f, 1.1f}) {
    SCOPED_TRACE(version);
    Fresh();
    engine.screenWidth = 800;
    engine.screenHeight = 600;
    engine.projectVersion = version;
    ASSERT_EQ(Run("createcamera \"c\"\ncamerafov 50\ncameraextent 1000\n"), 0);
    EXPECT_EQ(Camera(u"c")->farZ, 1000.0f);
    // The word loads the projection matrix but must leave modelview as the current mode, or later
    // model drawing would change the projection.
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    float got[16], want[16];
    glGetFloatv(GL_PROJECTION_MATRIX, got);
    // The reference matrix is built in the same context, then the mode is put back for the next
    // version.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(version > 1.0f ? 50.0 * 0.75 : 50.0, 800.0 / 600.0, 0.1, 1000.0);
    glGetFloatv(GL_PROJECTION_MATRIX, want);
    glMatrixMode(GL_MODELVIEW);
    for (int i = 0; i < 16; ++i) {
      EXPECT_NEAR(got[i], want[i], 1e-5f) << i;
      // Exact equality: the engine's frustum must hold the same floats as the matrix GL holds, not
      // merely close ones.
      EXPECT_EQ(engine.frustum->projection[i], got[i]) << i;
    }
  }
}

// Camera scripts in a scripts folder, run the way load stage 2 runs them.
class CameraScripts : public CameraWords {
 public:
  // Runs the camera scripts in the project's Scripts folder. The path passed ends in a separator.
  int Load() { return LoadCameraScripts(&world, engine.projectFolder + u"\\Scripts\\"); }
  // Scripts get CR LF line ends. File writes a one-byte placeholder, since only its name reaches
  // the recording camera.
  void Script(const std::string& name, const std::string& text) { dir.Write("scripts/" + name, vtest::Crlf(text)); }
  void File(const std::string& name) { dir.Write("scripts/" + name, "x"); }
  // Camera names in the order the world holds them, which is creation order.
  std::vector<std::u16string> Names() const {
    std::vector<std::u16string> out;
    for (const ZCamera* c : world.cameras) out.push_back(c->GetName());
    return out;
  }
};

// With no camera script, a camera named default_camera is made and made current. A later world
// script's createcamera adds after it without taking its place, and only setinitialcamera
// switches.
TEST_F(CameraScripts, WithoutAScriptTheDefaultCameraComesFirst) {
  ASSERT_EQ(Load(), 0);
  EXPECT_EQ(Names(), std::vector<std::u16string>{u"default_camera"});
  EXPECT_EQ(CurrentName(), u"default_camera");
  Script("world.txt", "createcamera \"w\"\n");
  ASSERT_EQ(RunWorldScript(&world, u"", 1), 0);
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"default_camera", u"w"}));
  EXPECT_EQ(CurrentName(), u"default_camera");
  Script("world.txt", "setinitialcamera \"w\"\n");
  ASSERT_EQ(RunWorldScript(&world, u"", 1), 0);
  EXPECT_EQ(CurrentName(), u"w");
}

// a's script runs first although its file name begins with a lower-case c and b's with a capital.
// Each camera then receives only its own .zma clips, in name order regardless of case.
TEST_F(CameraScripts, ScriptsRunInSortedOrderAndTakeTheirAnimations) {
  Script("Camera_B_script.txt", "createcamera \"b\"\ncamerafov \"b\" 20\n");
  Script("camera_a_script.txt", "createcamera \"a\"\ncamerafov \"a\" 10\n");
  File("Camera_a_1.zma");
  File("CAMERA_A_walk.ZMA");
  // Belongs to neither a nor b, so neither receives it.
  File("Camera_ab_1.zma");
  File("Camera_b_fly.zma");
  dir.MakeDir("scripts/Camera_b_dir.zma");
  // Only files whose name ends in "_script.txt" run, so no camera c appears.
  File("Camera_c_script.txt.bak");
  ASSERT_EQ(Load(), 0);
  EXPECT_TRUE(log.messages.empty()) << plat::Utf16ToUtf8(log.LastText());
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"a", u"b"}));
  EXPECT_EQ(CurrentName(), u"a");
  EXPECT_EQ(Camera(u"a")->fieldOfView, 10.0f);
  EXPECT_EQ(Camera(u"b")->fieldOfView, 20.0f);
  // A folder with a clip's name is handed over too: its reader refuses it
  // as it refuses a pipe, instead of the clip going missing unsaid.
  EXPECT_EQ(handed, (std::vector<std::u16string>{u"a:Camera_a_1.zma", u"a:CAMERA_A_walk.ZMA", u"b:Camera_b_dir.zma",
                                                 u"b:Camera_b_fly.zma"}));
}

// b's script creates no camera. Its clip then goes to the newest camera already made, or to none
// when none exists, and default_camera is made afterward.
TEST_F(CameraScripts, AnimationsOfAScriptWithoutACamera) {
  struct Case {
    const char* name;
    bool earlierCamera;
    std::vector<std::u16string> handed;
    std::vector<std::u16string> cameras;
  };
  const Case cases[] = {
      {"go to the newest existing camera", true, {u"a:Camera_b_1.zma"}, {u"a"}},
      {"are skipped when no camera exists", false, {}, {u"default_camera"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh project directory per case keeps the first case's files out of the second.
    vtest::TempDir project;
    engine.projectFolder = plat::Utf8ToUtf16(project.Path().string());
    Fresh();
    if (c.earlierCamera) project.Write("Scripts/Camera_a_script.txt", vtest::Crlf("createcamera \"a\"\n"));
    project.Write("Scripts/Camera_b_script.txt", vtest::Crlf("setbackgroundcolor 1 2 3\n"));
    project.Write("Scripts/Camera_b_1.zma", "x");
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(handed, c.handed);
    EXPECT_EQ(Names(), c.cameras);
  }
}

// The load stops at the first failure, so b's script and the world script never run. An unknown
// word logs one message quoting it before any clip is handed over. A refusing reader stops after
// the first clip and logs nothing.
TEST_F(CameraScripts, AFailureStopsTheLoad) {
  struct Case {
    const char* name;
    std::string firstScript;
    int animationResult;
    std::u16string message;  // the message shown, empty for none
  };
  const Case cases[] = {
      {"unknown word", "createcamera \"a\"\nbogus\n", 0, u"bogus"},
      {"animation file refused", "createcamera \"a\"\n", 2, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vtest::TempDir project;
    engine.projectFolder = plat::Utf8ToUtf16(project.Path().string());
    Fresh();
    // A nonzero reader result is what stops the load after Camera_a_1.zma.
    RecordingCamera::result = c.animationResult;
    project.Write("Scripts/Camera_a_script.txt", vtest::Crlf(c.firstScript));
    project.Write("Scripts/Camera_a_1.zma", "x");
    project.Write("Scripts/Camera_a_2.zma", "x");
    project.Write("Scripts/Camera_b_script.txt", vtest::Crlf("createcamera \"b\"\n"));
    project.Write("Scripts/world.txt", vtest::Crlf("createcamera \"w\"\n"));
    // The load stage that runs them: neither b's script nor the world script is read.
    EXPECT_NE(world.LoadStructuresAndScripts(), 0);
    EXPECT_EQ(Names(), std::vector<std::u16string>{u"a"});
    if (c.message.empty()) {
      EXPECT_TRUE(log.messages.empty());
      EXPECT_EQ(handed, std::vector<std::u16string>{u"a:Camera_a_1.zma"});
    } else {
      ASSERT_EQ(log.messages.size(), 1u);
      EXPECT_NE(log.messages[0].text.find(u"\"bogus\""), std::u16string::npos);
      EXPECT_TRUE(handed.empty());
    }
  }
}

}  // namespace
