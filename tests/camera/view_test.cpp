// The camera's projection and view in a real GL context, the stereo views
// with their strip texture, the stereo adjustments and the info text.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>

#include "actor/gui/gui_manager.h"
#include "core/engine.h"
#include "core/world.h"
#include "render/camera.h"
#include "support/gl_context.h"

namespace {

// Holds one GL matrix as 16 floats in GL's column-major order.
struct Gl16 {
  GLfloat m[16];
};

// Reads the named matrix, such as GL_MODELVIEW_MATRIX, from the current context.
Gl16 Read(GLenum which) {
  Gl16 g;
  glGetFloatv(which, g.m);
  return g;
}

// GL's column-major matrix against ours, row-major.
void ExpectSame(const Gl16& gl, const ZMatrix4& ours, const char* what) {
  // Element (r, c) of the row-major matrix sits at index c * 4 + r of GL's array; each element
  // must match within 2e-4.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(gl.m[c * 4 + r], ours.At(r, c), 2e-4f) << what << " [" << r << c << "]";
}

// Compares two GL matrices element by element with the same tolerance.
void ExpectSame(const Gl16& a, const Gl16& b, const char* what) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], 2e-4f) << what << " [" << i << "]";
}

// The expected view is built in GL as pitch about x, then 90 - yaw about y, then -90 about x, then
// the translation by minus the eye; for yaw 90 the y rotation is zero, so only the -90 about x and
// the translation remain.
TEST(CameraView, FreeViewIsTheRotationsOfGl) {
  VTEST_GL_CONTEXT(gl, 64, 64);
  ZEngine engine;
  const struct {
    float yaw, pitch;
    ZVec3 eye;
  } cases[] = {{90, 0, {0, 0, 100}}, {30, 20, {1, 2, 3}}, {200, -45, {-50, 7, 12}}, {0, 89.5f, {3, -4, 5}}};
  for (const auto& c : cases) {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(-c.pitch, 1, 0, 0);
    glRotatef(90 - c.yaw, 0, 1, 0);
    glRotatef(-90, 1, 0, 0);
    glTranslatef(-c.eye.x, -c.eye.y, -c.eye.z);
    const Gl16 expected = Read(GL_MODELVIEW_MATRIX);

    ZCamera camera(&engine);
    camera.yaw = c.yaw;
    camera.pitch = c.pitch;
    // Setting both positions to the eye keeps any difference between them out of the result.
    camera.position = camera.previousPosition = c.eye;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The identity projection is recorded so the final check can show that ApplyView leaves it
    // alone.
    const Gl16 projection = Read(GL_PROJECTION_MATRIX);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Starting in projection mode lets the mode check show that ApplyView switches to the
    // modelview before it loads.
    glMatrixMode(GL_PROJECTION);  // the view selects the modelview itself
    camera.ApplyView();
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    // The same matrix is checked three ways: the camera's CPU copy, the static builder, and what
    // ApplyView loaded into GL.
    ExpectSame(expected, camera.GetViewMatrix(), "cpu");
    ExpectSame(expected, ZCamera::BuildFreeView(c.yaw, c.pitch, c.eye), "built");
    ExpectSame(Read(GL_MODELVIEW_MATRIX), expected, "loaded");
    ExpectSame(Read(GL_PROJECTION_MATRIX), projection, "projection untouched");
  }
}

TEST(CameraView, LookAtViewIsGluLookAt) {
  VTEST_GL_CONTEXT(gl, 64, 64);
  ZEngine engine;
  ZCamera camera(&engine);
  camera.SetLookAtMode(true);
  camera.position = camera.previousPosition = ZVec3(10, -20, 30);
  camera.lookAt = ZVec3(1, 2, 3);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // The reference uses +z as the up vector.
  gluLookAt(10, -20, 30, 1, 2, 3, 0, 0, 1);
  const Gl16 expected = Read(GL_MODELVIEW_MATRIX);
  glLoadIdentity();
  camera.ApplyView();
  ExpectSame(Read(GL_MODELVIEW_MATRIX), expected, "look-at");

  // Standing on the look-at point: a degenerate view, but no NaN.
  camera.lookAt = camera.position;
  // The direction to the look-at point has zero length here; the checks that follow require that
  // the angles and both matrices come out finite, not NaN.
  camera.UpdateAnglesFromLookAt();
  camera.ApplyView();
  const Gl16 loaded = Read(GL_MODELVIEW_MATRIX);
  for (float v : loaded.m) EXPECT_TRUE(std::isfinite(v));
  for (float v : camera.GetViewMatrix().m) EXPECT_TRUE(std::isfinite(v));
  EXPECT_TRUE(std::isfinite(camera.yaw));
  EXPECT_TRUE(std::isfinite(camera.pitch));
}

TEST(CameraView, ProjectionEndsInTheModelview) {
  VTEST_GL_CONTEXT(gl, 64, 64);
  ZEngine engine;
  engine.screenWidth = 800;
  engine.screenHeight = 600;
  // For projectVersion above 1 the vertical field of view is scaled by height over width, so 60
  // becomes 60 * 600 / 800 = 45 degrees; version 1 uses 60 as given. Both cases use aspect
  // 800/600, near 0.1 and far 5000.
  for (float version : {1.0f, 2.0f}) {
    engine.projectVersion = version;
    ZCamera camera(&engine);
    camera.SetFieldOfView(60);
    camera.ApplyProjection();
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    const Gl16 got = Read(GL_PROJECTION_MATRIX);
    // The reference is built in projection mode, and the next line restores the modelview for the
    // next pass.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(version > 1.0f ? 60.0 * 600 / 800 : 60.0, 800.0 / 600, 0.1, 5000);
    ExpectSame(got, Read(GL_PROJECTION_MATRIX), "perspective");
    glMatrixMode(GL_MODELVIEW);
  }
}

// The offsets are the view index, centered on zero, times 2.56: for 8 views, (0 - 3.5) * 2.56 =
// -8.96; for 5 views, (0 - 2) * 2.56 = -5.12, and the middle view sits at 0.
TEST(CameraStereo, EyeOffsets) {
  VTEST_GL_CONTEXT(gl, 64, 64);
  const struct {
    int views;
    std::vector<float> offsets;
  } cases[] = {
      {8, {-8.96f, -6.4f, -3.84f, -1.28f, 1.28f, 3.84f, 6.4f, 8.96f}},
      {5, {-5.12f, -2.56f, 0.0f, 2.56f, 5.12f}},
  };
  for (const auto& c : cases) {
    ZEngine engine;
    engine.viewCount = c.views;
    engine.screenWidth = 64;
    engine.screenHeight = 48;
    ZCamera camera(&engine);
    // Before SetupMultiview no views exist, so every index gives nullptr.
    EXPECT_EQ(camera.GetViewCamera(0), nullptr) << "before the build";
    camera.SetupMultiview(true);
    ASSERT_EQ(camera.views.size(), c.offsets.size());
    for (size_t i = 0; i < c.offsets.size(); ++i) {
      EXPECT_NEAR(camera.GetViewCamera(static_cast<int>(i))->eyeOffset, c.offsets[i], 1e-4f) << c.views << " " << i;
      EXPECT_EQ(camera.views[i]->parent, &camera);
    }
    // An index equal to the view count is out of range and gives nullptr.
    EXPECT_EQ(camera.GetViewCamera(c.views), nullptr);
  }
}

// In the second case, eight views of height maxSize / 4 + 7 would not fit in one texture, so the
// view height drops to maxSize / 8 and the strip's height, 8 * viewHeight, equals maxSize.
TEST(CameraStereo, MultiviewBuildsTheStripAndLeavesTheMatrices) {
  VTEST_GL_CONTEXT(gl, 64, 64);
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  const struct {
    const char* name;
    int width, height;
    int viewHeight;
  } cases[] = {
      {"window size", 40, 30, 30},
      {"too tall for one texture: lowered", 8, maxSize / 4 + 7, maxSize / 8},
  };
  for (const auto& c : cases) {
    ZEngine engine;
    engine.viewCount = 8;
    engine.screenWidth = c.width;
    engine.screenHeight = c.height;
    // Non-identity matrices are loaded on purpose, so the last checks can show that SetupMultiview
    // leaves both of them unchanged.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 2, -3, 4, -5, 6);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(1, 2, 3);
    const Gl16 projection = Read(GL_PROJECTION_MATRIX), modelview = Read(GL_MODELVIEW_MATRIX);

    ZCamera camera(&engine);
    camera.SetupMultiview(true);
    EXPECT_EQ(camera.views.size(), 8u) << c.name;
    EXPECT_TRUE(camera.viewsBuilt);
    // The view width stays the window width in both cases; only the height can be lowered.
    EXPECT_EQ(engine.viewWidth, c.width) << c.name;
    EXPECT_EQ(engine.viewHeight, c.viewHeight) << c.name;
    ASSERT_NE(camera.GetViewTexture(), -1);
    GLint w = 0, h = 0;
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(camera.GetViewTexture()));
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(w, c.width) << c.name;
    // The views are stacked vertically in one strip: 40 x 30 views give a 40 x 240 texture.
    EXPECT_EQ(h, c.viewHeight * 8) << c.name;
    ExpectSame(Read(GL_PROJECTION_MATRIX), projection, "projection");
    ExpectSame(Read(GL_MODELVIEW_MATRIX), modelview, "modelview");
    // Building the strip must raise no GL error, even at the largest texture size.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.name;
  }
}

TEST(CameraStereo, ViewFrustumIsLoadedOnlyWhenAsked) {
  VTEST_GL_CONTEXT(gl, 64, 64);
  ZEngine engine;
  engine.viewCount = 2;
  engine.screenWidth = 40;
  engine.screenHeight = 40;
  ZCamera camera(&engine);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  camera.SetupMultiview(true);
  ZCamera* left = camera.GetViewCamera(0);
  ASSERT_NE(left, nullptr);
  left->SetupViewFrustum(0);
  // SetupViewFrustum only computes the frustum fields, so the projection is still the identity.
  const Gl16 identity = Read(GL_PROJECTION_MATRIX);
  EXPECT_EQ(identity.m[0], 1.0f);
  left->ApplyViewFrustum();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The reference is built from the camera's own frustum fields.
  glFrustum(left->frustumLeft, left->frustumRight, left->frustumBottom, left->frustumTop, left->nearZ, left->farZ);
  const Gl16 expected = Read(GL_PROJECTION_MATRIX);
  // The projection now already holds a frustum, so a matching result shows that ApplyViewFrustum
  // replaces the matrix instead of multiplying onto it.
  left->ApplyViewFrustum();
  ExpectSame(Read(GL_PROJECTION_MATRIX), expected, "frustum");
  // The left eye's frustum leans right: shift = -offset * near / image plane.
  EXPECT_GT(left->frustumLeft + left->frustumRight, 0.0f);
  // ApplyViewFrustum also sets the viewport to the size of a single view.
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], engine.viewWidth);
  EXPECT_EQ(viewport[3], engine.viewHeight);
}

TEST(CameraStereo, AdjustmentsStopAtTheirLimits) {
  VTEST_GL_CONTEXT(gl, 64, 64);
  ZEngine engine;
  engine.screenWidth = 64;
  engine.screenHeight = 64;
  ZCamera camera(&engine);
  camera.SetupMultiview(true);
  camera.depthScale = 0.07f;
  // Five steps down from 0.07 stop at the lower limit of 0.05 instead of going below it.
  for (int i = 0; i < 5; ++i) camera.StepDepthScale(false);
  EXPECT_FLOAT_EQ(camera.depthScale, 0.05f);
  camera.depthScale = 0.99f;
  for (int i = 0; i < 5; ++i) camera.StepDepthScale(true);
  EXPECT_FLOAT_EQ(camera.depthScale, 1.0f);
  // At depth scale 1.0 the image plane returns to its base distance.
  EXPECT_NEAR(camera.imagePlaneZ, camera.baseImagePlaneZ, 1e-4f);

  // The field of view is held between 1 and 170 degrees.
  camera.SetFieldOfView(1.005f);
  for (int i = 0; i < 3; ++i) camera.StepFov(false);
  EXPECT_FLOAT_EQ(camera.GetFieldOfView(), 1.0f);
  camera.SetFieldOfView(169.995f);
  for (int i = 0; i < 3; ++i) camera.StepFov(true);
  EXPECT_FLOAT_EQ(camera.GetFieldOfView(), 170.0f);

  camera.eyeSeparation = 0.005f;
  camera.StepEyeSeparation(false);
  // Eye separation stops at zero.
  EXPECT_EQ(camera.eyeSeparation, 0.0f);

  // Expert mode: the depth-scale and 3D-to-2D keys change nothing.
  camera.expertMode = true;
  camera.StepDepthScale(false);
  camera.Step3DTo2D(false);
  // Both values are still 1.0; factor3DTo2D starts at 1.0 on a new camera.
  EXPECT_FLOAT_EQ(camera.depthScale, 1.0f);
  EXPECT_FLOAT_EQ(camera.factor3DTo2D, 1.0f);
}

TEST(CameraStereo, DepthChangeMovesAlongTheLoadedView) {
  VTEST_GL_CONTEXT(gl, 64, 64);
  ZEngine engine;
  engine.screenWidth = 64;
  engine.screenHeight = 64;
  ZCamera camera(&engine);
  camera.yaw = 0.0f;  // looking along +x
  // NormalizeAngles brings the state that depends on the angles in line with the new yaw before
  // the view is applied.
  camera.NormalizeAngles(true);
  camera.position = camera.previousPosition = ZVec3(0, 0, 100);
  // The view is applied before the stereo build, so the camera holds a view matrix of its own for
  // SetDepthScale to use.
  camera.ApplyView();
  camera.SetupMultiview(true);
  // Something else loads the modelview: the camera keeps its own copy.
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glRotatef(77, 0, 0, 1);
  // The move follows the camera's stored view, not the modelview rotated by 77 degrees that GL
  // holds now.
  camera.SetDepthScale(0.5f, true);
  // k = B - 0.5 B - 0 = 78.75 along +x.
  EXPECT_NEAR(camera.GetPosition().x, 78.75f, 1e-3f);
  EXPECT_NEAR(camera.GetPosition().y, 0.0f, 1e-4f);
  EXPECT_NEAR(camera.GetPreviousPosition().x, 78.75f, 1e-3f);
  EXPECT_NEAR(camera.imagePlaneZ, 78.75f, 1e-3f);
  // Halving the depth scale also halves the eye separation, from 2.56 to 1.28.
  EXPECT_NEAR(camera.eyeSeparation, 1.28f, 1e-4f);
}

// The camera's destructor removes the GL strip texture together with the view cameras.
TEST(CameraStereo, DeletingACameraDeletesItsViewsAndStrip) {
  VTEST_GL_CONTEXT(gl, 64, 64);
  ZEngine engine;
  engine.viewCount = 3;
  engine.screenWidth = 64;
  engine.screenHeight = 64;
  auto* camera = new ZCamera(&engine);
  camera->SetupMultiview(true);
  ASSERT_EQ(camera->views.size(), 3u);
  const GLuint strip = static_cast<GLuint>(camera->GetViewTexture());
  EXPECT_TRUE(glIsTexture(strip));
  delete camera;  // the leak check sees the views go
  EXPECT_FALSE(glIsTexture(strip));
}

TEST(CameraInfo, Text) {
  ZEngine engine;
  ZWorld world(&engine);
  auto* box = new ZGuiTextBox(&engine);
  // The engine finds the text box by its id among the world's GUI windows, and the camera writes
  // to it as the world's current camera.
  world.guiManager->AddWindow(box);
  engine.cameraInfoBox = box->id;
  auto* camera = new ZCamera(&engine);
  world.cameras.push_back(camera);
  world.currentCamera = camera;
  camera->SetName(u"main");
  camera->position = ZVec3(-0.05f, 12.34f, -0.1f);
  // Each coordinate is shown with one decimal and two spaces between them; -0.05 shows as "0.0".
  camera->UpdateInfoText();
  EXPECT_EQ(box->GetText(),
            u"Camera: main\nCamera Position: 0.0  12.3  -0.1\n\nMove Camera Mode: Move\n\n"
            u"Depth Scale: 1.00\n3D to 2D: 1.00");
  camera->expertMode = true;
  // ToggleMoveMode rewrites the text on its own, with no call to UpdateInfoText, and in expert
  // mode adds the image plane distance, eye separation and field of view.
  camera->ToggleMoveMode();
  EXPECT_EQ(box->GetText(),
            u"Camera: main\nCamera Position: 0.0  12.3  -0.1\n\nMove Camera Mode: Fixed\n\n"
            u"Depth Scale: 1.00\n3D to 2D: 1.00\n\nExpert Mode:\nImage Plane Distance: 157.5\n"
            u"Eye Separation: 2.56\nCamera FOV: 45.00");
  // No box with the engine's id: nothing is set, nothing breaks.
  engine.cameraInfoBox = box->id + 7;
  camera->SetName(u"other");
  camera->UpdateInfoText();
  // The box keeps the text it had before the id was changed.
  EXPECT_NE(box->GetText().find(u"main"), ZString::npos);
}

}  // namespace

namespace {

// Under the player variant, SetupMultiview leaves the position, previous position, look-at point
// and depth scale as set, and records the depth scale in savedDepthScale.
TEST(CameraStereo, PlayerVariantBuildsFromANeutralPose) {
  VTEST_GL_CONTEXT(gl, 64, 64);
  ZVariantFlags variants;
  variants.player = 1;
  ZEngine engine(variants);
  engine.screenWidth = 64;
  engine.screenHeight = 64;
  ZCamera camera(&engine);
  camera.position = camera.previousPosition = ZVec3(5, 6, 7);
  camera.lookAt = ZVec3(1, 1, 1);
  camera.depthScale = 0.5f;
  camera.SetupMultiview(true);
  EXPECT_EQ(camera.GetPosition(), ZVec3(5, 6, 7));
  EXPECT_EQ(camera.GetPreviousPosition(), ZVec3(5, 6, 7));
  EXPECT_EQ(camera.GetLookAt(), ZVec3(1, 1, 1));
  // The stereo base sits 157.5 along -y, the base image plane distance.
  EXPECT_EQ(camera.stereoBasePosition, ZVec3(0, -157.5f, 0));
  EXPECT_FLOAT_EQ(camera.depthScale, 0.5f);
  EXPECT_FLOAT_EQ(camera.savedDepthScale, 0.5f);
  // The image plane is depth scale times base: 0.5 * 157.5 = 78.75.
  EXPECT_NEAR(camera.imagePlaneZ, 78.75f, 1e-3f);
}

}  // namespace
