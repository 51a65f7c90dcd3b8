// Lights and the light manager in a real GL context: what each operation
// leaves in GL's light state, read back with glGetLightfv.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "core/engine.h"
#include "core/world.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "render/camera.h"
#include "render/light.h"
#include "render/light_manager.h"
#include "support/gl_context.h"
#include "../io/message_log.h"

namespace {

using V4 = std::array<float, 4>;

// Reads a four-component parameter of one GL light from the current context. The array starts
// zeroed, so any component GL does not write reads back as 0.
V4 LightV(GLenum light, GLenum pname) {
  V4 v{};
  glGetLightfv(light, pname, v.data());
  return v;
}

// Scalar counterpart of LightV, for parameters such as the attenuations, spot cutoff and spot
// exponent, where GL writes a single float.
float LightF(GLenum light, GLenum pname) {
  float v = 0.0f;
  glGetLightfv(light, pname, &v);
  return v;
}

// Compares each component on its own so a failure names the one that differs. The default
// tolerance lets a value like 128/255 be written as 0.50196.
void ExpectV4(const V4& got, const V4& want, float tolerance = 1e-5f) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "component " << i;
}

class Lights : public ::testing::Test {
 protected:
  // Every test reads GL state, so the context is checked first. The modelview is reset to identity
  // so that light positions read back exactly as sent. The fixture's camera becomes the world's
  // current one, and the manual clock is installed so flicker moves only when a test calls
  // AdvanceMs.
  void SetUp() override {
    ASSERT_TRUE(gl.Ok()) << "no GL context: " << gl.Error();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    world.cameras.push_back(camera);
    world.currentCamera = camera;
    plat::SetClock(&clock);
  }
  // Uninstalls the clock, which is destroyed with the fixture.
  void TearDown() override { plat::SetClock(nullptr); }

  ZLightManager& Manager() { return *world.lightManager; }
  // Dereferences GetLight(i) without a check, so i must be below GetLightCount().
  ZLight& Light(int i) { return *Manager().GetLight(i); }

  // The GL context outlives the world, whose lights are disabled on the way
  // out.
  vtest::GlContext gl{16, 16};
  ZEngine engine;
  // Built from the engine declared above it, so the engine must stay declared first.
  ZWorld world{&engine};
  ZCamera* camera = new ZCamera(&engine);
  plat::ManualClock clock;
  // Collects the caption and text of each message the light code reports, so tests can count and
  // compare them.
  vtest::MessageLog log;
};

// Lights are given GL_LIGHT0 onward in creation order, with names l0 to l7. The ninth creation
// fails and reports one error, leaving the eight lights and their GL enables untouched.
TEST_F(Lights, TheNinthLightIsRefusedAndTheEightStayOn) {
  // The log must stay empty through eight creations; only the ninth reports anything.
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(Manager().CreateLight(u"l" + plat::Utf8ToUtf16(std::to_string(i)), 0, true, false));
  EXPECT_TRUE(log.messages.empty());
  EXPECT_FALSE(Manager().CreateLight(u"ninth", 0, true, false));
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0].caption, u"Light Error");
  EXPECT_EQ(log.messages[0].text, u"Maximum number of lights (8) exceeded!");
  EXPECT_EQ(Manager().GetLightCount(), 8);
  for (int i = 0; i < 8; ++i) {
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0 + i)) << i;
    EXPECT_EQ(Light(i).GetGlLight(), static_cast<uint32_t>(GL_LIGHT0 + i));
  }
}

// A directional light named "sun" exists, so each failure below comes from the unknown name alone.
TEST_F(Lights, AnUnknownNameGivesOneMessageAndFalseInEveryOperation) {
  ASSERT_TRUE(Manager().CreateLight(u"sun", 1, false, true));
  ZLightManager& m = Manager();
  const std::vector<std::function<bool()>> operations = {
      [&] { return m.SetLightDisplayName(u"foo", u"Foo"); },
      [&] { return m.SetLightPosition(u"foo", 1, 2, 3); },
      [&] { return m.SetLightAmbient(u"foo", 1, 2, 3); },
      [&] { return m.SetLightDiffuse(u"foo", 1, 2, 3); },
      [&] { return m.SetLightSpecular(u"foo", 1, 2, 3); },
      [&] { return m.SetLightFlicker(u"foo", 0.5f); },
      [&] { return m.SetLightIntensity(u"foo", 2); },
      [&] { return m.SetLightSlowAttenuation(u"foo", 2); },
      [&] { return m.SetLightFastAttenuation(u"foo", 2); },
      [&] { return m.SetLightMaxIntensity(u"foo", 2); },
      [&] { return m.SetLightMinSlowAttenuation(u"foo", 2); },
      [&] { return m.SetLightMaxSlowAttenuation(u"foo", 2); },
      [&] { return m.SetLightMinFastAttenuation(u"foo", 2); },
      [&] { return m.SetLightMaxFastAttenuation(u"foo", 2); },
      [&] { return m.SetLightFastSlowRatio(u"foo", 2); },
      [&] { return m.SetLightSpotParameters(u"foo", 30, 0, 0, -1, 2); },
      [&] { return m.AddLightRegion(u"foo", 0, 100, 100, 0); },
  };
  // The log is cleared before each call, so exactly one message must come from each operation. The
  // index in the failure output identifies which lambda failed.
  for (size_t i = 0; i < operations.size(); ++i) {
    log.messages.clear();
    EXPECT_FALSE(operations[i]()) << "operation " << i;
    ASSERT_EQ(log.messages.size(), 1u) << "operation " << i;
    EXPECT_EQ(log.messages[0].caption, u"Light Error");
    EXPECT_EQ(log.messages[0].text, u"Light \"foo\" is not a recognized light.");
  }
  // Names are compared exactly.
  log.messages.clear();
  // "Sun" differs from "sun" only in case and is not found. "sun" is found at index 0 and adds no
  // message, so the total stays one.
  EXPECT_EQ(m.FindLight(u"Sun"), -1);
  EXPECT_EQ(m.FindLight(u"sun"), 0);
  EXPECT_EQ(log.messages.size(), 1u);
  // The sun itself was never touched.
  ExpectV4(LightV(GL_LIGHT0, GL_AMBIENT), {0, 0, 0, 1});
}

// A 600-character unknown name would make the message longer than 255 characters. It is cut to
// exactly 255 while keeping its opening.
TEST_F(Lights, ALongUnknownNameIsCutToTheMessageBuffer) {
  const ZString name(600, u'x');
  EXPECT_EQ(Manager().FindLight(name), -1);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0].text.size(), 255u);
  EXPECT_EQ(log.messages[0].text.substr(0, 7), u"Light \"");
}

// Both creations succeed under the same name. A lookup stops at the first match, so only GL_LIGHT0
// turns red (255 gives 1.0) and GL_LIGHT1 keeps its black ambient.
TEST_F(Lights, OfTwoEqualNamesOnlyTheFirstIsReached) {
  ASSERT_TRUE(Manager().CreateLight(u"lamp", 0, true, true));
  ASSERT_TRUE(Manager().CreateLight(u"lamp", 0, true, true));
  EXPECT_TRUE(Manager().SetLightAmbient(u"lamp", 255, 0, 0));
  ExpectV4(LightV(GL_LIGHT0, GL_AMBIENT), {1, 0, 0, 1});
  ExpectV4(LightV(GL_LIGHT1, GL_AMBIENT), {0, 0, 0, 1});
}

// A point light (type 0) starts with black ambient, white diffuse and specular, and a position at
// the origin with w = 1. It also starts with intensity 1 and these attenuation limits.
TEST_F(Lights, ANewLightStartsFromKnownState) {
  ASSERT_TRUE(Manager().CreateLight(u"a", 0, true, false));
  ExpectV4(LightV(GL_LIGHT0, GL_AMBIENT), {0, 0, 0, 1});
  ExpectV4(LightV(GL_LIGHT0, GL_DIFFUSE), {1, 1, 1, 1});
  ExpectV4(LightV(GL_LIGHT0, GL_SPECULAR), {1, 1, 1, 1});
  ExpectV4(LightV(GL_LIGHT0, GL_POSITION), {0, 0, 0, 1});
  EXPECT_FLOAT_EQ(Light(0).GetIntensity(), 1.0f);
  EXPECT_FLOAT_EQ(Light(0).GetMaxIntensity(), 2.0f);
  EXPECT_FLOAT_EQ(Light(0).GetMinSlowAttenuation(), 0.01f);
  EXPECT_FLOAT_EQ(Light(0).GetMaxSlowAttenuation(), 10.0f);
  EXPECT_FLOAT_EQ(Light(0).GetMinFastAttenuation(), 0.01f);
  EXPECT_FLOAT_EQ(Light(0).GetMaxFastAttenuation(), 0.0f);
}

// A reset keeps GL's per-light state; the reloaded world's first light must
// not inherit the old one's spot cone or attenuation.
TEST_F(Lights, AReloadStartsAgainFromLightZeroWithoutTheOldState) {
  // The torch changes every GL parameter that a later light must not inherit.
  ASSERT_TRUE(Manager().CreateLight(u"torch", 0, true, true));
  Manager().SetLightIntensity(u"torch", 4);
  Manager().SetLightSlowAttenuation(u"torch", 100);
  Manager().SetLightFastAttenuation(u"torch", 100);
  Manager().SetLightSpotParameters(u"torch", 30, 0, 0, -1, 5);
  Manager().SetLightAmbient(u"torch", 255, 255, 255);
  Manager().SetRegionAttachment(1);
  // DestroyAll empties the manager and disables GL_LIGHT0, but the region attachment of 1
  // survives.
  Manager().DestroyAll();
  EXPECT_EQ(Manager().GetLightCount(), 0);
  EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
  EXPECT_EQ(Manager().GetRegionAttachment(), 1);

  ASSERT_TRUE(Manager().CreateLight(u"lamp", 0, true, true));
  EXPECT_EQ(Light(0).GetGlLight(), static_cast<uint32_t>(GL_LIGHT0));
  EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
  // The new light writes its own attenuation (1, 0, 0), cutoff 180 (no spot) and exponent 0
  // instead of keeping the torch's.
  EXPECT_FLOAT_EQ(LightF(GL_LIGHT0, GL_CONSTANT_ATTENUATION), 1.0f);
  EXPECT_FLOAT_EQ(LightF(GL_LIGHT0, GL_LINEAR_ATTENUATION), 0.0f);
  EXPECT_FLOAT_EQ(LightF(GL_LIGHT0, GL_QUADRATIC_ATTENUATION), 0.0f);
  EXPECT_FLOAT_EQ(LightF(GL_LIGHT0, GL_SPOT_CUTOFF), 180.0f);
  EXPECT_FLOAT_EQ(LightF(GL_LIGHT0, GL_SPOT_EXPONENT), 0.0f);
  ExpectV4(LightV(GL_LIGHT0, GL_AMBIENT), {0, 0, 0, 1});
}

TEST_F(Lights, ColoursIntensityAndAttenuation) {
  ASSERT_TRUE(Manager().CreateLight(u"bulb", 0, true, true));
  ASSERT_TRUE(Manager().CreateLight(u"sun", 1, false, true));

  // Colour channels are clamped to 0–255 and divided by 255: 300 gives 1, -5 gives 0, 128 gives
  // 0.50196. The light keeps the same scaled values.
  Manager().SetLightAmbient(u"bulb", 300, -5, 128);
  ExpectV4(LightV(GL_LIGHT0, GL_AMBIENT), {1, 0, 0.50196f, 1});
  EXPECT_NEAR(Light(0).GetAmbient().z, 128.0f / 255.0f, 1e-6f);
  // 51/255 = 0.2 and 102/255 = 0.4; for specular, 1000 is clamped to 1.
  Manager().SetLightDiffuse(u"bulb", 51, 102, 255);
  ExpectV4(LightV(GL_LIGHT0, GL_DIFFUSE), {0.2f, 0.4f, 1, 1});
  Manager().SetLightSpecular(u"bulb", 0, 255, 1000);
  ExpectV4(LightV(GL_LIGHT0, GL_SPECULAR), {0, 1, 1, 1});

  // An intensity of 0 is raised to 0.001. GL's constant attenuation is 1/intensity, so 1000; an
  // intensity of 4 then gives 0.25.
  Manager().SetLightIntensity(u"bulb", 0);
  EXPECT_FLOAT_EQ(Light(0).GetIntensity(), 0.001f);
  EXPECT_FLOAT_EQ(Light(0).GetBaseIntensity(), 0.001f);
  EXPECT_NEAR(LightF(GL_LIGHT0, GL_CONSTANT_ATTENUATION), 1000.0f, 1e-2f);
  Manager().SetLightIntensity(u"bulb", 4);
  EXPECT_FLOAT_EQ(LightF(GL_LIGHT0, GL_CONSTANT_ATTENUATION), 0.25f);

  // Slow attenuation 50 is sent as linear 50/10000 = 0.005, and fast 2 as quadratic 2/1e6 = 2e-6.
  Manager().SetLightSlowAttenuation(u"bulb", 50);
  Manager().SetLightFastAttenuation(u"bulb", 2);
  EXPECT_FLOAT_EQ(LightF(GL_LIGHT0, GL_LINEAR_ATTENUATION), 0.005f);
  EXPECT_FLOAT_EQ(LightF(GL_LIGHT0, GL_QUADRATIC_ATTENUATION), 2e-6f);
  // The fast/slow ratio recomputes the slow attenuation and sends nothing.
  Manager().SetLightFastSlowRatio(u"bulb", 4);
  // The quadratic 2e-6, scaled by 1e6, divided by the ratio 4 and then by 1e4, gives a stored slow
  // attenuation of 5e-5.
  EXPECT_FLOAT_EQ(Light(0).GetSlowAttenuation(), 2e-6f * 1e6f / 4 / 1e4f);
  EXPECT_FLOAT_EQ(LightF(GL_LIGHT0, GL_LINEAR_ATTENUATION), 0.005f);
  // A negative ratio is raised to the floor of 0.1.
  Manager().SetLightFastSlowRatio(u"bulb", -3);
  EXPECT_FLOAT_EQ(Light(0).GetFastSlowRatio(), 0.1f);

  // A directional light has no attenuation.
  Manager().SetLightSlowAttenuation(u"sun", 50);
  // Both calls succeed for the directional sun, yet its stored slow attenuation and its GL linear
  // and quadratic terms stay 0.
  Manager().SetLightFastAttenuation(u"sun", 2);
  EXPECT_FLOAT_EQ(Light(1).GetSlowAttenuation(), 0.0f);
  EXPECT_FLOAT_EQ(LightF(GL_LIGHT1, GL_LINEAR_ATTENUATION), 0.0f);
  EXPECT_FLOAT_EQ(LightF(GL_LIGHT1, GL_QUADRATIC_ATTENUATION), 0.0f);

  // Flicker is clamped to the range 0 to 1.
  Manager().SetLightFlicker(u"bulb", 3);
  EXPECT_FLOAT_EQ(Light(0).GetFlicker(), 1.0f);
  Manager().SetLightFlicker(u"bulb", -1);
  EXPECT_FLOAT_EQ(Light(0).GetFlicker(), 0.0f);
}

// The global ambient is clamped and scaled like light colours: 300 gives 1, 128 gives 0.50196, -1
// gives 0. SetupLightModel then sets it back to black and selects a separate specular colour.
TEST_F(Lights, GlobalAmbientAndLightModel) {
  Manager().SetGlobalAmbient(300, 128, -1);
  V4 v{};
  glGetFloatv(GL_LIGHT_MODEL_AMBIENT, v.data());
  ExpectV4(v, {1, 0.50196f, 0, 1});
  Manager().SetupLightModel();
  glGetFloatv(GL_LIGHT_MODEL_AMBIENT, v.data());
  ExpectV4(v, {0, 0, 0, 1});
  GLint control = 0;
  glGetIntegerv(GL_LIGHT_MODEL_COLOR_CONTROL, &control);
  EXPECT_EQ(control, GL_SEPARATE_SPECULAR_COLOR);
}

// GL keeps light positions in eye coordinates, transformed by the modelview
// of the moment they are sent.
TEST_F(Lights, PositionsOfWorldFixedAndCameraLights) {
  ASSERT_TRUE(Manager().CreateLight(u"sun", 1, false, true));       // world-fixed directional
  ASSERT_TRUE(Manager().CreateLight(u"bulb", 0, true, true));       // world-fixed point
  ASSERT_TRUE(Manager().CreateLight(u"headlamp", 0, true, false));  // camera point
  ASSERT_TRUE(Manager().CreateLight(u"glow", 1, false, false));     // camera directional

  // Sent under some other view first.
  glTranslatef(10, 20, 30);
  // Under translate(10, 20, 30), the bulb at (1, 2, 3) is stored by GL at (11, 22, 33, 1).
  Manager().SetLightPosition(u"sun", 0, 0, -1);
  Manager().SetLightPosition(u"bulb", 1, 2, 3);
  ExpectV4(LightV(GL_LIGHT1, GL_POSITION), {11, 22, 33, 1});

  glLoadIdentity();
  Manager().SetLightPosition(u"headlamp", 1, 2, 3);
  Manager().SetLightPosition(u"glow", 1, 2, 3);
  // Under identity, camera lights read back with their axes rearranged to (x, z, -y), so (1, 2, 3)
  // becomes (1, 3, -2). The directional glow reads back as the negation of that, with w = 0.
  ExpectV4(LightV(GL_LIGHT2, GL_POSITION), {1, 3, -2, 1});
  ExpectV4(LightV(GL_LIGHT3, GL_POSITION), {-1, -3, 2, 0});

  // Every frame under the view: world-fixed lights follow it, the sun's rays
  // go down; camera lights keep their eye-space place.
  glTranslatef(0, 0, -5);
  // ApplyPositions resends the world-fixed lights under translate(0, 0, -5). The sun (0, 0, -1) is
  // sent as (0, 0, 1, 0) and the bulb lands at (1, 2, -2). The camera lights are left where they
  // were.
  Manager().ApplyPositions();
  ExpectV4(LightV(GL_LIGHT0, GL_POSITION), {0, 0, 1, 0});
  ExpectV4(LightV(GL_LIGHT1, GL_POSITION), {1, 2, -2, 1});
  ExpectV4(LightV(GL_LIGHT2, GL_POSITION), {1, 3, -2, 1});
  ExpectV4(LightV(GL_LIGHT3, GL_POSITION), {-1, -3, 2, 0});
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  // ApplyPositions must leave the matrix mode at GL_MODELVIEW.
  EXPECT_EQ(mode, GL_MODELVIEW);

  // In stereo a camera light stands at the eye plus its offset.
  engine.stereo = 1;
  camera->SetPosition(ZVec3(100, 200, 300));
  glLoadIdentity();
  Manager().ApplyPositions();
  ExpectV4(LightV(GL_LIGHT2, GL_POSITION), {101, 202, 303, 1});
}

TEST_F(Lights, SpotParameters) {
  ASSERT_TRUE(Manager().CreateLight(u"spot", 0, true, true));
  // The direction (0, 1, 0) reads back as (0, 0, -1), the same (x, z, -y) rearrangement that
  // camera light positions show.
  Manager().SetLightSpotParameters(u"spot", 30, 0, 1, 0, 2);
  EXPECT_FLOAT_EQ(LightF(GL_LIGHT0, GL_SPOT_CUTOFF), 30.0f);
  EXPECT_FLOAT_EQ(LightF(GL_LIGHT0, GL_SPOT_EXPONENT), 2.0f);
  V4 d{};
  glGetLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, d.data());
  EXPECT_NEAR(d[0], 0, 1e-6f);
  EXPECT_NEAR(d[1], 0, 1e-6f);
  EXPECT_NEAR(d[2], -1, 1e-6f);
}

// ---- Regions -------------------------------------------------------------

class Regions : public Lights {
 protected:
  // Every region test starts with one point light, "room", on GL_LIGHT0.
  void SetUp() override {
    Lights::SetUp();
    ASSERT_TRUE(Manager().CreateLight(u"room", 0, true, true));
  }
  // The light's settings, then a region that records them.
  void Region(int32_t xl, int32_t yu, int32_t xu, int32_t yl, float grey, float intensity, float x) {
    Manager().SetLightAmbient(u"room", grey, grey, grey);
    Manager().SetLightDiffuse(u"room", grey, 0, 0);
    Manager().SetLightIntensity(u"room", intensity);
    Manager().SetLightSlowAttenuation(u"room", x);
    Manager().SetLightPosition(u"room", x, 0, 0);
    ASSERT_TRUE(Manager().AddLightRegion(u"room", xl, yu, xu, yl));
  }
  // Update(0) recomputes which regions contain the viewer and blends their recorded settings into
  // GL.
  void ViewFrom(float x, float y) {
    camera->SetPosition(ZVec3(x, y, 50));
    Manager().Update(0.0f);
  }
};

// The region records grey 51 (0.2), intensity 2 and slow attenuation 300.
TEST_F(Regions, InsideOnTheEdgeAndOutside) {
  Region(0, 100, 100, 0, 51, 2, 300);
  Manager().SetLightAmbient(u"room", 255, 255, 255);  // after the region: not used by the blend

  // Inside, GL gets ambient 0.2, constant 1/2 = 0.5, linear 300/10000 = 0.03 and an x position of
  // 300.
  ViewFrom(50, 50);
  ExpectV4(LightV(GL_LIGHT0, GL_AMBIENT), {0.2f, 0.2f, 0.2f, 1});
  ExpectV4(LightV(GL_LIGHT0, GL_DIFFUSE), {0.2f, 0, 0, 1});
  EXPECT_FLOAT_EQ(LightF(GL_LIGHT0, GL_CONSTANT_ATTENUATION), 0.5f);
  EXPECT_FLOAT_EQ(LightF(GL_LIGHT0, GL_LINEAR_ATTENUATION), 0.03f);
  Manager().ApplyPositions();
  ExpectV4(LightV(GL_LIGHT0, GL_POSITION), {300, 0, 0, 1});

  // The left edge, a point beyond the right edge and the top edge all count as outside. GL's
  // constant attenuation is 1000, from the 0.001 intensity floor, while GetIntensity reports 0.
  for (const ZVec3& at : {ZVec3(0, 50, 0), ZVec3(150, 50, 0), ZVec3(50, 100, 0)}) {
    ViewFrom(at.x, at.y);
    ExpectV4(LightV(GL_LIGHT0, GL_AMBIENT), {0, 0, 0, 1});
    ExpectV4(LightV(GL_LIGHT0, GL_DIFFUSE), {0, 0, 0, 1});
    ExpectV4(LightV(GL_LIGHT0, GL_SPECULAR), {0, 0, 0, 1});
    // Dark, with a finite constant attenuation.
    EXPECT_FLOAT_EQ(LightF(GL_LIGHT0, GL_CONSTANT_ATTENUATION), 1000.0f) << at.x << ", " << at.y;
    EXPECT_FLOAT_EQ(Light(0).GetIntensity(), 0.0f);
  }
}

TEST_F(Regions, OverlappingRegionsBlendByDepth) {
  // At x = 40, the viewer is 10 units from the edge of the first region and 30 units from the edge
  // of the second. Those depths become the weights, giving shares of 10/40 = 0.25 and 30/40 =
  // 0.75.
  Region(30, 100, 200, 0, 255, 1, 100);  // the viewer 10 inside
  Region(10, 100, 200, 0, 51, 4, 500);   // the viewer 30 inside
  ViewFrom(40, 50);
  ASSERT_EQ(Light(0).GetRegions().size(), 2u);
  EXPECT_FLOAT_EQ(Light(0).GetRegions()[0].weight, 10.0f);
  EXPECT_FLOAT_EQ(Light(0).GetRegions()[1].weight, 30.0f);
  // Ambient is 0.25 * 1 + 0.75 * 0.2 = 0.4. Intensity is 3.25, linear attenuation is 400/10000 and
  // the x position is 400.
  const float grey = 0.25f * 1.0f + 0.75f * 0.2f;
  ExpectV4(LightV(GL_LIGHT0, GL_AMBIENT), {grey, grey, grey, 1});
  EXPECT_FLOAT_EQ(Light(0).GetIntensity(), 0.25f * 1 + 0.75f * 4);
  EXPECT_FLOAT_EQ(LightF(GL_LIGHT0, GL_CONSTANT_ATTENUATION), 1.0f / (0.25f * 1 + 0.75f * 4));
  EXPECT_FLOAT_EQ(LightF(GL_LIGHT0, GL_LINEAR_ATTENUATION), (0.25f * 100 + 0.75f * 500) / 10000);
  EXPECT_FLOAT_EQ(Light(0).GetPosition().x, 0.25f * 100 + 0.75f * 500);
}

TEST_F(Regions, ViewerCoordinatesAreTruncatedTowardZero) {
  // The region's left edge is at x = -1.
  Region(-1, 100, 100, 0, 255, 1, 0);
  ViewFrom(-0.7f, 50);  // counts as x = 0: one unit inside
  EXPECT_TRUE(Light(0).GetRegions()[0].inside);
  EXPECT_FLOAT_EQ(Light(0).GetRegions()[0].weight, 1.0f);
  ViewFrom(-1.2f, 50);  // x = -1: on the edge
  EXPECT_FALSE(Light(0).GetRegions()[0].inside);
  // Far outside the 32-bit range: outside, and no undefined conversion.
  ViewFrom(1e30f, -1e30f);
  EXPECT_FALSE(Light(0).GetRegions()[0].inside);
}

// Attachment 1 makes the active actor's position, not the camera's, decide which regions apply.
TEST_F(Regions, TheActiveActorCanCarryTheRegions) {
  ZActor actor(&engine);
  actor.position = ZVec3(50, 50, 0);
  world.activeActor = &actor;
  // Set before the region is added, the attachment is already on the light by the time of the
  // check below.
  Manager().SetRegionAttachment(1);
  Region(0, 100, 100, 0, 255, 1, 0);
  EXPECT_EQ(Light(0).GetRegionAttachment(), 1);
  ViewFrom(500, 500);  // the camera is outside, the actor inside
  ExpectV4(LightV(GL_LIGHT0, GL_AMBIENT), {1, 1, 1, 1});
  // Without an active actor the camera counts.
  world.activeActor = nullptr;
  ViewFrom(500, 500);
  ExpectV4(LightV(GL_LIGHT0, GL_AMBIENT), {0, 0, 0, 1});
  // Set again later, the attachment reaches the existing lights.
  Manager().SetRegionAttachment(0);
  EXPECT_EQ(Light(0).GetRegionAttachment(), 0);
}

// ---- Flicker -------------------------------------------------------------

TEST_F(Lights, FlickerDimsInStepsOnTheClock) {
  // A fixed seed makes the flicker sequence the same on every run.
  plat::UiRandom().Seed(1234);
  ASSERT_TRUE(Manager().CreateLight(u"candle", 0, true, true));
  Manager().SetLightIntensity(u"candle", 1);
  Manager().SetLightFlicker(u"candle", 0.25f);

  // No step before 0.1 s.
  clock.AdvanceMs(100);
  Manager().Update(0.0f);
  EXPECT_FLOAT_EQ(Light(0).GetIntensity(), 1.0f);
  EXPECT_FLOAT_EQ(LightF(GL_LIGHT0, GL_CONSTANT_ATTENUATION), 1.0f);

  std::vector<int64_t> stepTimes;
  std::vector<float> intensities;
  float last = Light(0).GetIntensity();
  int64_t now = 100;
  // Runs 400 frames of 5 ms each (2 s) and records the time of each change in intensity.
  for (int frame = 0; frame < 400; ++frame) {
    clock.AdvanceMs(5);
    now += 5;
    Manager().Update(0.0f);  // paused worlds flicker too
    const float intensity = Light(0).GetIntensity();
    if (intensity != last) {
      stepTimes.push_back(now);
      intensities.push_back(intensity);
      last = intensity;
    }
    // On every frame, GL's constant attenuation follows 1/intensity.
    EXPECT_NEAR(LightF(GL_LIGHT0, GL_CONSTANT_ATTENUATION), 1.0f / intensity, 1e-4f);
  }
  ASSERT_GE(stepTimes.size(), 10u);
  EXPECT_EQ(stepTimes[0], 105);  // the first step just past 0.1 s
  // With flicker 0.25 and base 1, every stepped intensity stays between 0.5 and 0.75.
  for (float i : intensities) {
    EXPECT_GE(i, 0.5f);
    EXPECT_LE(i, 0.75f);
  }
  // Steps 0.1 to 0.15 s apart, seen on 5 ms frames.
  for (size_t i = 1; i < stepTimes.size(); ++i) {
    // 155 ms allows for the 0.15 s upper gap plus one 5 ms frame.
    EXPECT_GT(stepTimes[i] - stepTimes[i - 1], 100);
    EXPECT_LE(stepTimes[i] - stepTimes[i - 1], 155);
  }
  // Flicker changes only the current intensity; the base stays 1.
  EXPECT_FLOAT_EQ(Light(0).GetBaseIntensity(), 1.0f);
}

// The region records intensity 2 and the camera stands inside it. Across 20 updates of 50 ms each,
// flicker 1 never moves the intensity away from the region's value.
TEST_F(Lights, ALightWithRegionsTakesItsIntensityFromThem) {
  ASSERT_TRUE(Manager().CreateLight(u"hall", 0, true, true));
  Manager().SetLightIntensity(u"hall", 2);
  Manager().AddLightRegion(u"hall", 0, 100, 100, 0);
  Manager().SetLightFlicker(u"hall", 1);
  camera->SetPosition(ZVec3(50, 50, 0));
  for (int i = 0; i < 20; ++i) {
    clock.AdvanceMs(50);
    Manager().Update(0.0f);
    EXPECT_FLOAT_EQ(Light(0).GetIntensity(), 2.0f);
  }
}

}  // namespace
