// The design-mode manipulator on a real GL context: a camera 500 units in
// front of the selected actor looks along +y, so the x handle runs to the
// right of the screen centre, the z handle upwards and the y handle is seen
// end on. The host's messages are recorded.
#include <GL/glew.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "actor/actor.h"
#include "core/engine.h"
#include "core/manipulator.h"
#include "core/world.h"
#include "platform/events.h"
#include "render/camera.h"
#include "support/gl_context.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr float kDistance = 500.0f;
constexpr uint32_t kStart = 0x8001, kChange = 0x8002, kEnd = 0x8003;

// Screen pixels of the handle: max(1024 / 20, 25) x 500 / 1000 = 25.6 units,
// seen at 500 units with a 45 degree field of view over 768 rows.
const float kUnitsPerPixel = kDistance * std::tan(22.5f * 3.14159265f / 180.0f) / (kHeight / 2);
const float kHandlePixels = 25.6f / kUnitsPerPixel;

struct Message {
  uint32_t message;
  uint64_t wParam;
  bool hasSaved;
  ZVec3 saved;
};

void MoveCursorTo(int x, int y) {
  const plat::Point p = plat::CursorPosition();
  plat::InjectMouseMove(x - p.x, y - p.y);
}

// An engine, a world with one camera, a selected actor at the origin and a
// manipulator whose host records its messages.
struct Scene {
  explicit Scene(ZVariantFlags flags = {}) : engine(flags) {
    plat::ResetEvents();
    engine.screenWidth = kWidth;
    engine.screenHeight = kHeight;
    camera = new ZCamera(&engine);
    camera->SetPosition(ZVec3(0.0f, -kDistance, 0.0f));
    world.cameras.push_back(camera);
    world.currentCamera = camera;
    actor.SetScale(ZVec3(1.0f, 1.0f, 1.0f));
    engine.selectedActor = &actor;
    manipulator.SetHost(
        [this](uint32_t m, uint64_t w, const ZVec3* saved) {
          messages.push_back({m, w, saved != nullptr, saved ? *saved : ZVec3()});
        },
        kStart, kChange, kEnd);
  }
  ~Scene() {
    engine.selectedActor = nullptr;
    plat::ResetEvents();
  }

  // One world render's end: the camera's matrices, a cleared frame, the
  // manipulator.
  bool Frame() {
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<double>(kWidth) / kHeight, 1.0, 5000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0.0, -kDistance, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0);
    engine.renderMode = kGlRender;
    return manipulator.Update();
  }
  void Hold(bool down) {
    engine.leftButtonDown = down ? 1 : 0;
    if (!down) engine.windowDrag = 0;
  }
  // A frame of a drag: the mouse moved by (dx, dy) while the button is held.
  bool DragFrame(int dx, int dy) {
    engine.windowDrag = 1;
    engine.dragging = 1;
    engine.mouseDx = dx;
    engine.mouseDy = dy;
    if (dx || dy) {
      const plat::Point p = plat::CursorPosition();
      MoveCursorTo(p.x + dx, p.y + dy);
    }
    const bool took = Frame();
    engine.dragging = 0;
    engine.mouseDx = engine.mouseDy = 0;
    return took;
  }
  size_t Count(uint32_t m) const {
    size_t n = 0;
    for (const Message& msg : messages) n += msg.message == m;
    return n;
  }

  ZEngine engine;
  ZWorld world{&engine};
  ZCamera* camera = nullptr;
  ZActor actor{&engine};
  ZManipulator manipulator{&engine};
  std::vector<Message> messages;
};

// The screen centre (the actor) in client pixels, y from the top.
constexpr int kCx = kWidth / 2;
constexpr int kCy = kHeight / 2;

// Whether a pixel of that colour lies within 2 pixels of (x, y), y from the
// bottom (a line on a pixel boundary may fall on either side).
bool ColourNear(const vtest::GlContext& gl, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
  for (int dy = -2; dy <= 2; ++dy) {
    for (int dx = -2; dx <= 2; ++dx) {
      uint8_t rgb[3];
      gl.Pixel(x + dx, y + dy, rgb);
      if (rgb[0] == r && rgb[1] == g && rgb[2] == b) return true;
    }
  }
  return false;
}

}  // namespace

TEST(Manipulator, ModeZeroDrawsNothingAndSendsNothing) {
  VTEST_GL_CONTEXT(gl, kWidth, kHeight);
  Scene s;
  s.engine.mainWindow = gl.Window();
  // Cursor on the x handle, then on the x-plus button, the button held.
  for (const auto& [x, y] : {std::pair{kCx + 20, kCy}, std::pair{kWidth - 25, 10}}) {
    MoveCursorTo(x, y);
    s.Hold(false);
    EXPECT_FALSE(s.Frame());
    const std::vector<uint8_t> before = gl.ReadRgb();
    s.Hold(true);
    EXPECT_FALSE(s.Frame());
    EXPECT_FALSE(s.DragFrame(5, 0));
    EXPECT_EQ(gl.ReadRgb(), std::vector<uint8_t>(before.size(), 0)) << "the frame stays cleared";
  }
  EXPECT_TRUE(s.messages.empty());
  EXPECT_EQ(s.actor.position, ZVec3());
  EXPECT_FALSE(s.camera->IsFrozen());
}

TEST(Manipulator, AnInvisibleSelectedActorIsLeftAlone) {
  VTEST_GL_CONTEXT(gl, kWidth, kHeight);
  Scene s;
  s.engine.mainWindow = gl.Window();
  s.engine.manipulatorMode = 2;
  s.actor.visible = 0;
  MoveCursorTo(kWidth - 25, 10);
  s.Hold(true);
  EXPECT_FALSE(s.Frame());
  EXPECT_FALSE(s.DragFrame(5, 0));
  EXPECT_TRUE(s.messages.empty());
  EXPECT_EQ(s.actor.position, ZVec3());
}

TEST(Manipulator, HoldingTheXPlusButtonMovesByAGrowingStep) {
  VTEST_GL_CONTEXT(gl, kWidth, kHeight);
  Scene s;
  s.engine.mainWindow = gl.Window();
  s.engine.manipulatorMode = 2;
  s.actor.position = ZVec3(3.0f, 4.0f, 5.0f);
  s.actor.referencePosition = s.actor.position;
  MoveCursorTo(kWidth - 25, 10);
  s.Hold(true);
  for (int frame = 0; frame < 20; ++frame) EXPECT_TRUE(s.Frame()) << frame;
  // 1.0 + 1.05 + ... + 1.95
  EXPECT_NEAR(s.actor.position.x, 3.0f + 29.5f, 1e-4);
  EXPECT_EQ(s.actor.position.y, 4.0f);
  EXPECT_EQ(s.actor.position.z, 5.0f);
  EXPECT_EQ(s.actor.referencePosition, s.actor.position) << "the handle follows the actor";
  EXPECT_TRUE(s.camera->IsFrozen());
  ASSERT_EQ(s.messages.size(), 21u);
  EXPECT_EQ(s.messages[0].message, kStart);
  EXPECT_EQ(s.messages[0].wParam, 0u);
  ASSERT_TRUE(s.messages[0].hasSaved);
  EXPECT_EQ(s.messages[0].saved, ZVec3(3.0f, 4.0f, 5.0f));
  EXPECT_EQ(s.Count(kChange), 20u);

  s.messages.clear();
  s.Hold(false);
  EXPECT_FALSE(s.Frame());
  EXPECT_FALSE(s.Frame());
  ASSERT_EQ(s.messages.size(), 1u);
  EXPECT_EQ(s.messages[0].message, kEnd);
  EXPECT_EQ(s.messages[0].wParam, 2u);
  EXPECT_FALSE(s.camera->IsFrozen());
  EXPECT_EQ(s.manipulator.NudgeStep(), 1.0f);
}

TEST(Manipulator, NudgeButtonsTurnAndScale) {
  VTEST_GL_CONTEXT(gl, kWidth, kHeight);
  struct Case {
    const char* name;
    bool uniform;
    int32_t mode;
    int x, y;  // client pixels in the button
    ZVec3 rotation, scale;  // after three frames
    uint64_t startParam;
  };
  const float up = 1.01f * 1.01f * 1.01f;
  const Case cases[] = {
      {"y minus turns", false, 3, kWidth - 75, 27 + 10, {0.0f, -3.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, 3},
      {"x plus turns", false, 3, kWidth - 1, 0, {3.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, 2},
      {"z plus scales z", false, 4, kWidth - 25, 54 + 10, {}, {1.0f, 1.0f, up}, 5},
      {"z plus scales all", true, 4, kWidth - 25, 54 + 10, {}, {up, up, up}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZVariantFlags flags;
    flags.uniformScale = c.uniform ? 1 : 0;
    Scene s(flags);
    s.engine.mainWindow = gl.Window();
    s.engine.manipulatorMode = c.mode;
    MoveCursorTo(c.x, c.y);
    s.Hold(true);
    for (int frame = 0; frame < 3; ++frame) EXPECT_TRUE(s.Frame());
    EXPECT_NEAR(s.actor.rotation[0], c.rotation.x, 1e-5);
    EXPECT_NEAR(s.actor.rotation[1], c.rotation.y, 1e-5);
    EXPECT_NEAR(s.actor.rotation[2], c.rotation.z, 1e-5);
    EXPECT_NEAR(s.actor.scale.x, c.scale.x, 1e-5);
    EXPECT_NEAR(s.actor.scale.y, c.scale.y, 1e-5);
    EXPECT_NEAR(s.actor.scale.z, c.scale.z, 1e-5);
    ASSERT_EQ(s.messages.size(), 4u);
    EXPECT_EQ(s.messages[0].message, kStart);
    EXPECT_EQ(s.messages[0].wParam, c.startParam);
    EXPECT_EQ(s.messages[0].saved, c.mode == 4 ? ZVec3(1.0f, 1.0f, 1.0f) : ZVec3());
  }
}

TEST(Manipulator, OffTheButtonsNothingIsNudged) {
  VTEST_GL_CONTEXT(gl, kWidth, kHeight);
  Scene s;
  s.engine.mainWindow = gl.Window();
  s.engine.manipulatorMode = 2;
  // Left of the minus column, below the z row, and the pixel past the edge.
  for (const auto& [x, y] : {std::pair{kWidth - 101, 10}, std::pair{kWidth - 25, 81}, std::pair{kWidth, 10}}) {
    MoveCursorTo(x, y);
    s.Hold(true);
    s.Frame();
    s.Hold(false);
    s.Frame();
  }
  EXPECT_EQ(s.actor.position, ZVec3());
  EXPECT_TRUE(s.messages.empty());
}

TEST(Manipulator, TheHoveredAxisIsTheNearSegmentWithinFifteenPixels) {
  VTEST_GL_CONTEXT(gl, kWidth, kHeight);
  Scene s;
  s.engine.manipulatorMode = 2;
  const int mid = static_cast<int>(kHandlePixels / 2);
  const int end = static_cast<int>(kHandlePixels);
  struct Case {
    const char* name;
    int x, y;  // client pixels
    int axis;
  };
  const Case cases[] = {
      {"10 px above the x handle's middle", kCx + mid, kCy - 10, 1},
      {"10 px below it", kCx + mid, kCy + 10, 1},
      {"20 px above it", kCx + mid, kCy - 20, 0},
      {"on the x line past its end", kCx + end + 8, kCy, 0},
      {"10 px right of the z handle's middle", kCx + 10, kCy - mid, 3},
      {"on the actor itself (both segments' start)", kCx, kCy, 0},
      {"left of the actor, on the x line", kCx - 10, kCy, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MoveCursorTo(c.x, c.y);
    s.Frame();
    EXPECT_EQ(s.manipulator.HoveredAxis(), c.axis);
  }
  // Drawn: the hovered handle yellow, the others in their colours (window
  // rows count from the bottom).
  MoveCursorTo(kCx + mid, kCy - 10);
  s.Frame();
  EXPECT_TRUE(ColourNear(gl, kCx + mid, kHeight - kCy, 255, 255, 0));
  EXPECT_TRUE(ColourNear(gl, kCx, kHeight - kCy + mid, 0, 0, 255));
  MoveCursorTo(10, 10);
  s.Frame();
  EXPECT_TRUE(ColourNear(gl, kCx + mid, kHeight - kCy, 255, 0, 0));

  // Pressed on the x handle: it stays hovered wherever the cursor goes, the
  // manipulator takes the mouse and holds the camera.
  MoveCursorTo(kCx + mid, kCy - 10);
  s.Frame();
  s.Hold(true);
  MoveCursorTo(10, 10);
  EXPECT_TRUE(s.Frame());
  EXPECT_EQ(s.manipulator.HoveredAxis(), 1);
  EXPECT_TRUE(s.camera->IsFrozen());
  s.Hold(false);
  EXPECT_FALSE(s.Frame());
  EXPECT_EQ(s.manipulator.HoveredAxis(), 0);
  EXPECT_TRUE(s.messages.empty()) << "hovering and pressing alone change nothing";
}

TEST(Manipulator, AMoveDragKeepsTheFirstFramesOffset) {
  VTEST_GL_CONTEXT(gl, kWidth, kHeight);
  Scene s;
  s.engine.manipulatorMode = 2;
  const int mid = static_cast<int>(kHandlePixels / 2);
  MoveCursorTo(kCx + mid, kCy - 5);
  s.Frame();
  ASSERT_EQ(s.manipulator.HoveredAxis(), 1);
  s.Hold(true);
  EXPECT_TRUE(s.Frame());
  EXPECT_TRUE(s.messages.empty());
  // The first drag frame measures the offset and moves nothing.
  EXPECT_TRUE(s.DragFrame(0, 0));
  EXPECT_EQ(s.actor.position, ZVec3());
  EXPECT_TRUE(s.DragFrame(30, 7));
  EXPECT_TRUE(s.DragFrame(10, -3));
  // The cursor went 40 pixels right: so does the actor, along x only.
  EXPECT_NEAR(s.actor.position.x, 40 * kUnitsPerPixel, 0.02);
  EXPECT_EQ(s.actor.position.y, 0.0f);
  EXPECT_EQ(s.actor.position.z, 0.0f);
  ASSERT_EQ(s.messages.size(), 4u);
  EXPECT_EQ(s.messages[0].message, kStart);
  EXPECT_EQ(s.messages[0].wParam, 0u);
  EXPECT_EQ(s.messages[0].saved, ZVec3());
  EXPECT_EQ(s.Count(kChange), 3u);
  s.Hold(false);
  s.Frame();
  EXPECT_EQ(s.Count(kEnd), 1u);
  EXPECT_EQ(s.messages.back().wParam, 2u);
}

TEST(Manipulator, RotateAndScaleDragsFollowTheScreenAxis) {
  VTEST_GL_CONTEXT(gl, kWidth, kHeight);
  const int mid = static_cast<int>(kHandlePixels / 2);
  const float down = 0.95f, up = 1.05f;
  struct Case {
    const char* name;
    int32_t mode;
    int x, y;    // where the press is
    int dx, dy;  // the drag frame's mouse motion
    ZVec3 rotation, scale;
    uint64_t startParam;
  };
  const Case cases[] = {
      // The z handle points up the screen: a move up (dy < 0) turns by +12.
      {"rotate about z", 3, kCx + 5, kCy - mid, 0, -12, {0.0f, 0.0f, 12.0f}, {1.0f, 1.0f, 1.0f}, 4},
      {"rotate about x", 3, kCx + mid, kCy - 5, 7, 3, {7.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, 2},
      {"scale x up", 4, kCx + mid, kCy - 5, 5, 0, {}, {up, 1.0f, 1.0f}, 5},
      {"scale x down", 4, kCx + mid, kCy - 5, -5, 0, {}, {down, 1.0f, 1.0f}, 5},
      {"scale x, motion across it", 4, kCx + mid, kCy - 5, 0, -5, {}, {down, 1.0f, 1.0f}, 5},
      {"scale x, no motion", 4, kCx + mid, kCy - 5, 0, 0, {}, {1.0f, 1.0f, 1.0f}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    s.engine.manipulatorMode = c.mode;
    MoveCursorTo(c.x, c.y);
    s.Frame();
    ASSERT_NE(s.manipulator.HoveredAxis(), 0);
    s.Hold(true);
    s.Frame();
    EXPECT_TRUE(s.DragFrame(c.dx, c.dy));
    EXPECT_NEAR(s.actor.rotation[0], c.rotation.x, 1e-4);
    EXPECT_NEAR(s.actor.rotation[1], c.rotation.y, 1e-4);
    EXPECT_NEAR(s.actor.rotation[2], c.rotation.z, 1e-4);
    EXPECT_NEAR(s.actor.scale.x, c.scale.x, 1e-6);
    EXPECT_NEAR(s.actor.scale.y, c.scale.y, 1e-6);
    EXPECT_NEAR(s.actor.scale.z, c.scale.z, 1e-6);
    ASSERT_EQ(s.messages.size(), 2u);
    EXPECT_EQ(s.messages[0].message, kStart);
    EXPECT_EQ(s.messages[0].wParam, c.startParam);
    EXPECT_EQ(s.messages[1].message, kChange);
  }
}

TEST(Manipulator, DragsWithNoAxisHoveredChangeNothing) {
  VTEST_GL_CONTEXT(gl, kWidth, kHeight);
  struct Case {
    int32_t mode;
    std::vector<uint32_t> messages;  // two drag frames, then the release
  };
  const Case cases[] = {
      {2, {kStart, kChange, kChange, kEnd}},
      {3, {kChange, kChange}},  // a turn never started
      {4, {kStart, kChange, kChange, kEnd}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Scene s;
    s.engine.manipulatorMode = c.mode;
    MoveCursorTo(100, 100);
    s.Frame();
    s.Hold(true);
    EXPECT_FALSE(s.Frame());
    EXPECT_FALSE(s.DragFrame(20, 0));
    EXPECT_FALSE(s.DragFrame(0, 20));
    s.Hold(false);
    s.Frame();
    EXPECT_EQ(s.actor.position, ZVec3());
    EXPECT_EQ(s.actor.rotation[0] + s.actor.rotation[1] + s.actor.rotation[2], 0.0f);
    EXPECT_EQ(s.actor.scale, ZVec3(1.0f, 1.0f, 1.0f));
    std::vector<uint32_t> got;
    for (const Message& m : s.messages) got.push_back(m.message);
    EXPECT_EQ(got, c.messages);
    EXPECT_FALSE(s.camera->IsFrozen());
  }
}

TEST(Manipulator, ACursorRayAlongTheAxisPlaneMovesNothing) {
  VTEST_GL_CONTEXT(gl, kWidth, kHeight);
  Scene s;
  s.engine.manipulatorMode = 2;
  // The camera's own position says the actor is seen from +x, so a z drag
  // uses the plane x = 0; the view looks along +y, and the cursor's ray on
  // the screen's middle column lies in that plane.
  s.camera->SetPosition(ZVec3(kDistance, 0.0f, 0.0f));
  MoveCursorTo(kCx + 3, kCy - static_cast<int>(kHandlePixels / 2));
  s.Frame();
  ASSERT_EQ(s.manipulator.HoveredAxis(), 3);
  s.Hold(true);
  s.Frame();
  s.DragFrame(-3, 0);
  s.DragFrame(0, -10);
  EXPECT_EQ(s.actor.position, ZVec3());
  EXPECT_EQ(s.Count(kChange), 2u);
}
