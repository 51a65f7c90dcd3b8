// Picking through a real GL context: the world's selection pass, with quads
// drawn under selection names where the actors would draw.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "actor/actor.h"
#include "actor/gui/gui_manager.h"
#include "core/engine.h"
#include "core/world.h"
#include "core/world_pick.h"
#include "model/model.h"
#include "model/object.h"
#include "platform/events.h"
#include "render/camera.h"
#include "support/gl_context.h"
#include "support/test_support.h"

namespace {

// Runs a drawing callback when the world draws the actors' opaque parts and
// notes whether a selection pass was set up.
class Scene : public ZWorldObserver {
 public:
  void OnStep(ZWorldStep step, float) override {
    steps.push_back(step);
    if (step == ZWorldStep::ActorsOpaque && draw) draw();
  }
  bool Saw(ZWorldStep step) const {
    for (ZWorldStep s : steps)
      if (s == step) return true;
    return false;
  }
  std::function<void()> draw;
  std::vector<ZWorldStep> steps;
};

// A square of side 2 centred on the view axis at depth z, under a name.
void NamedQuad(GLuint name, float z, float half = 1.0f) {
  glPushName(name);
  glBegin(GL_QUADS);
  glVertex3f(-half, -half, z);
  glVertex3f(half, -half, z);
  glVertex3f(half, half, z);
  glVertex3f(-half, half, z);
  glEnd();
  glPopName();
}

// Takes every click whose point lies inside its rectangle.
class ClickCatcher : public ZGuiWindow {
 public:
  bool OnClick() override {
    ++clicks;
    return true;
  }
  int clicks = 0;
};

class WorldPick : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.running = 1;
    camera = new ZCamera(&engine);
    world.cameras.push_back(camera);
    world.currentCamera = camera;
    world.SetObserver(&scene);
  }
  void TearDown() override { plat::ResetEvents(); }

  // Renders one frame as the frame render would: matrices of a camera at the
  // origin looking down -z.
  void RenderClickAt(int x, int y) {
    // The pointer moves there through the window layer, as SDL's would.
    plat::ResetEvents();
    plat::InjectMouseMove(x, y);
    engine.cursorX = x;  // where the overlay tests clicks
    engine.cursorY = y;
    engine.clickPending = 1;
    RenderFrame();
  }
  void RenderFrame() {
    glViewport(0, 0, 256, 256);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, 1.0, 0.1, 5000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    engine.renderMode = kGlRender;
    world.Render();
  }

  ZEngine engine;
  ZWorld world{&engine};
  ZCamera* camera = nullptr;
  Scene scene;
};

}  // namespace

TEST_F(WorldPick, NearerOfTwoNamedQuadsWins) {
  VTEST_GL_CONTEXT(gl, 256, 256);
  scene.draw = [] {
    NamedQuad(21, -10.0f);
    NamedQuad(22, -5.0f);
    NamedQuad(23, -20.0f);
  };
  ZActor selected(&engine);
  engine.selectedActor = &selected;
  RenderClickAt(128, 128);
  EXPECT_TRUE(scene.Saw(ZWorldStep::PickSetup));
  EXPECT_TRUE(scene.Saw(ZWorldStep::ProcessPick));
  // No live actor owns the name: the manipulator's selection goes.
  EXPECT_EQ(engine.selectedActor, nullptr);
  EXPECT_TRUE(scene.Saw(ZWorldStep::TerrainAndStructures));
  EXPECT_FALSE(scene.Saw(ZWorldStep::SceneOctree));
  EXPECT_FALSE(scene.Saw(ZWorldStep::GuiDraw));
  EXPECT_EQ(world.lastPickedName, 22u);
  EXPECT_EQ(engine.clickPending, 0);
  EXPECT_EQ(engine.clickArmed, 0);
  // The frame render sets the mode back, so a picking frame is never shown.
  EXPECT_EQ(engine.renderMode, kGlSelect);
  GLint mode = 0;
  glGetIntegerv(GL_RENDER_MODE, &mode);
  EXPECT_EQ(mode, GL_RENDER);
  GLint depth = 0;
  glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, 1);

  // The next frame without a click draws normally.
  scene.steps.clear();
  world.Render();
  EXPECT_FALSE(scene.Saw(ZWorldStep::PickSetup));
  EXPECT_TRUE(scene.Saw(ZWorldStep::SceneOctree));
  EXPECT_TRUE(scene.Saw(ZWorldStep::GuiDraw));
}

TEST_F(WorldPick, OnlyWhatLiesUnderTheCursorIsHit) {
  VTEST_GL_CONTEXT(gl, 256, 256);
  // A small near quad at the centre and a large far one behind it.
  scene.draw = [] {
    NamedQuad(31, -5.0f, 0.2f);
    NamedQuad(32, -50.0f, 40.0f);
  };
  RenderClickAt(128, 128);
  EXPECT_EQ(world.lastPickedName, 31u);
  RenderClickAt(20, 30);
  EXPECT_EQ(world.lastPickedName, 32u);
  // With the overlay's own cursor image the point moves 16 pixels on, here
  // from beside the small quad onto it.
  RenderClickAt(128 - 22, 128 - 22);
  EXPECT_EQ(world.lastPickedName, 32u);
  engine.systemCursorShown = 0;
  RenderClickAt(128 - 22, 128 - 22);
  EXPECT_EQ(world.lastPickedName, 31u);
}

TEST_F(WorldPick, AClickOnEmptySkyChangesNothing) {
  VTEST_GL_CONTEXT(gl, 256, 256);
  world.lastPickedName = 77;
  scene.draw = [] { NamedQuad(41, -5.0f, 0.2f); };
  RenderClickAt(5, 5);
  EXPECT_TRUE(scene.Saw(ZWorldStep::ProcessPick));
  EXPECT_EQ(world.lastPickedName, 77u);
  EXPECT_EQ(engine.clickPending, 0);
}

TEST_F(WorldPick, AnOverflowingSelectionBufferGivesNoHit) {
  VTEST_GL_CONTEXT(gl, 256, 256);
  world.lastPickedName = 77;
  // Each hit takes four entries: 200 hits cannot fit the buffer.
  scene.draw = [] {
    for (GLuint n = 1; n <= 200; ++n) NamedQuad(n, -1.0f - 0.1f * n);
  };
  RenderClickAt(128, 128);
  EXPECT_TRUE(scene.Saw(ZWorldStep::ProcessPick));
  EXPECT_EQ(world.lastPickedName, 77u);
  GLint mode = 0;
  glGetIntegerv(GL_RENDER_MODE, &mode);
  EXPECT_EQ(mode, GL_RENDER);
}

TEST_F(WorldPick, AClickTheOverlayTakesRunsNoSelectionPass) {
  VTEST_GL_CONTEXT(gl, 256, 256);
  auto* catcher = new ClickCatcher;
  catcher->x = 100;
  catcher->y = 100;
  catcher->width = 50;
  catcher->height = 50;
  world.guiManager->AddWindow(catcher);
  scene.draw = [] { NamedQuad(51, -5.0f); };
  RenderClickAt(128, 128);
  EXPECT_EQ(catcher->clicks, 1);
  EXPECT_TRUE(scene.Saw(ZWorldStep::GuiClick));
  EXPECT_FALSE(scene.Saw(ZWorldStep::PickSetup));
  EXPECT_FALSE(scene.Saw(ZWorldStep::ProcessPick));
  EXPECT_EQ(world.lastPickedName, 0u);
  EXPECT_EQ(engine.clickPending, 0);
  EXPECT_EQ(engine.renderMode, kGlRender);

  // Outside the window the same click picks.
  scene.steps.clear();
  RenderClickAt(20, 20);
  EXPECT_EQ(catcher->clicks, 1);
  EXPECT_TRUE(scene.Saw(ZWorldStep::PickSetup));
}

TEST_F(WorldPick, StereoPicksOnlyInViewThree) {
  VTEST_GL_CONTEXT(gl, 256, 256);
  engine.stereo = 1;
  engine.viewWidth = 256;
  engine.viewHeight = 256;
  engine.screenWidth = 256;
  engine.screenHeight = 256;
  scene.draw = [] { NamedQuad(61, -5.0f); };
  engine.viewIndex = 0;
  RenderClickAt(128, 128);
  EXPECT_FALSE(scene.Saw(ZWorldStep::PickSetup));
  EXPECT_EQ(engine.clickPending, 1);  // still waiting for view 3
  engine.viewIndex = 3;
  world.Render();
  EXPECT_TRUE(scene.Saw(ZWorldStep::PickSetup));
  EXPECT_EQ(world.lastPickedName, 61u);
  EXPECT_EQ(engine.clickPending, 0);
}

TEST_F(WorldPick, InputLessModeDropsTheClick) {
  VTEST_GL_CONTEXT(gl, 256, 256);
  engine.inputLess = 1;
  scene.draw = [] { NamedQuad(71, -5.0f); };
  RenderClickAt(128, 128);
  EXPECT_FALSE(scene.Saw(ZWorldStep::GuiClick));
  EXPECT_FALSE(scene.Saw(ZWorldStep::PickSetup));
  EXPECT_EQ(engine.clickPending, 0);
}

TEST(WorldPickRay, CursorUnprojectsThroughTheView) {
  VTEST_GL_CONTEXT(gl, 200, 100);
  glViewport(0, 0, 200, 100);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-100, 100, -50, 50, 1, 101);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  ZVec3 nearPoint, farPoint;
  // Client row 0 is the top row: window row 99.
  ASSERT_TRUE(UnprojectCursorSegment(100, 0, nearPoint, farPoint));
  EXPECT_NEAR(nearPoint.x, 0.0f, 1e-3);
  EXPECT_NEAR(nearPoint.y, 49.0f, 1e-3);
  EXPECT_NEAR(nearPoint.z, -2.0f, 1e-3);  // depth 0.01 of the range 1..101
  EXPECT_NEAR(farPoint.x, 0.0f, 1e-3);
  EXPECT_NEAR(farPoint.y, 49.0f, 1e-3);
  EXPECT_NEAR(farPoint.z, -101.0f, 1e-3);
}

TEST(WorldRender, OutsidePlayOnlyTheOverlayIsDrawn) {
  ZEngine engine;
  ZWorld world(&engine);
  Scene scene;
  world.SetObserver(&scene);
  engine.clickPending = 1;
  world.Render();  // not running yet: no GL needed
  EXPECT_EQ(scene.steps, std::vector<ZWorldStep>{ZWorldStep::OverlayOnly});
  EXPECT_EQ(engine.clickPending, 1);
  engine.running = 1;
  engine.gameOver = 1;
  scene.steps.clear();
  world.Render();
  EXPECT_EQ(scene.steps, std::vector<ZWorldStep>{ZWorldStep::OverlayOnly});
}

TEST_F(WorldPick, WalkTargetNeedsAnActiveActorOnGround) {
  VTEST_GL_CONTEXT(gl, 256, 256);
  ZModel ground(&engine);
  auto* part = new ZObject(&engine);
  part->ownerModel = &ground;
  part->selectionName = 22;
  ground.objects.push_back(part);
  world.heightModels.push_back(&ground);
  ZActor player(&engine);
  ZActor platform(&engine);
  platform.platformState = 2;  // moving

  const struct {
    const char* name;
    bool active;
    GLuint pickName;
    void (*setup)(ZActor&, ZActor&);
    bool asksGround;
  } cases[] = {
      {"no active actor", false, 22, [](ZActor&, ZActor&) {}, false},
      {"active actor on ground", true, 22, [](ZActor&, ZActor&) {}, true},
      {"not a ground part", true, 23, [](ZActor&, ZActor&) {}, false},
      {"in flight", true, 22, [](ZActor& a, ZActor&) { a.inFlight = 1; }, false},
      {"camera linked", true, 22, [](ZActor& a, ZActor&) { a.cameraLinked = 1; }, false},
      {"on a moving platform", true, 22,
       [](ZActor& a, ZActor& p) {
         a.standingOnPlatform = 1;
         a.platformUnder = &p;
       },
       false},
  };
  for (const auto& c : cases) {
    player.inFlight = player.cameraLinked = player.standingOnPlatform = 0;
    player.platformUnder = nullptr;
    c.setup(player, platform);
    world.activeActor = c.active ? &player : nullptr;
    const GLuint pickName = c.pickName;
    scene.draw = [pickName] { NamedQuad(pickName, -5.0f); };
    scene.steps.clear();
    RenderClickAt(128, 128);
    EXPECT_EQ(world.lastPickedName, c.pickName) << c.name;
    EXPECT_EQ(scene.Saw(ZWorldStep::GroundQuery), c.asksGround) << c.name;
  }
  world.activeActor = nullptr;
  world.heightModels.clear();
}

TEST_F(WorldPick, AClickOnTheGroundFindsItThroughTheGroundTree) {
  VTEST_GL_CONTEXT(gl, 256, 256);
  // Ground 5 units ahead of the camera, facing it (the ground tree's up is
  // the view's +z here).
  ZModel ground(&engine);
  ground.heights = 1;
  auto* part = new ZObject(&engine);
  part->ownerModel = &ground;
  part->selectionName = 22;
  const std::vector<ZVec3> corners = {{-100, -100, -5}, {100, -100, -5}, {100, 100, -5}, {-100, 100, -5}};
  part->vertexCount = 4;
  part->faceCount = 2;
  part->restPositions.Assign(corners);
  part->currentPositions = corners;
  part->faces.Assign({ZIndex3{{0, 1, 2}}, ZIndex3{{0, 2, 3}}});
  part->ComputeFaceNormals();
  part->BuildFacePlanes(true);
  ground.objects.push_back(part);
  world.heightModels.push_back(&ground);
  // A platform actor that owned pick name 23, removed before the click.
  ZActor* removed = new ZActor(&engine);
  auto* deck = new ZObject(&engine);
  deck->ownerModel = removed;
  deck->selectionName = 23;
  removed->objects.push_back(deck);
  world.AddPlatformActor(removed);
  world.BuildGroundTree();
  world.RemovePlatformActor(removed);
  delete removed;

  ZActor player(&engine);
  world.activeActor = &player;
  for (GLuint name : {22u, 23u}) {
    scene.draw = [name] { NamedQuad(name, -5.0f); };
    scene.steps.clear();
    RenderClickAt(128, 128);
    EXPECT_EQ(world.lastPickedName, name);
    EXPECT_EQ(scene.Saw(ZWorldStep::GroundQuery), name == 22) << name;
    EXPECT_EQ(scene.Saw(ZWorldStep::WalkTarget), name == 22) << name;
  }
  world.activeActor = nullptr;
  world.heightModels.clear();
  world.platformActors.clear();
  engine.ResetSpatialTrees();
}

TEST_F(WorldPick, BspCullsOutsideTheViewAndParticlesDrawAroundIt) {
  VTEST_GL_CONTEXT(gl, 256, 256);
  ZModel holder(&engine);
  holder.position = ZVec3(0.0f, 0.0f, -10.0f);
  auto* ahead = new ZObject(&engine);
  ahead->centre = ZVec3(0.0f, 0.0f, -10.0f);
  ahead->radius = 1.0f;
  auto* behind = new ZObject(&engine);
  behind->centre = ZVec3(0.0f, 0.0f, 50.0f);
  behind->radius = 1.0f;
  auto* skinned = new ZObject(&engine);  // tested at its model's place
  skinned->skinned = 1;
  skinned->centre = ZVec3(0.0f, 0.0f, 50.0f);
  skinned->radius = 1.0f;
  auto* untested = new ZObject(&engine);
  untested->shapeClass = 1;
  untested->centre = ZVec3(0.0f, 0.0f, 50.0f);
  for (ZObject* o : {ahead, behind, skinned, untested}) {
    o->culled = 1;
    o->ownerModel = &holder;
    holder.objects.push_back(o);
    world.sortedTransparencyObjects.push_back(o);
  }
  world.BuildBsp();

  RenderFrame();
  EXPECT_EQ(ahead->culled, 0);
  EXPECT_EQ(behind->culled, 1);
  EXPECT_EQ(skinned->culled, 0);
  EXPECT_EQ(untested->culled, 0);
  std::vector<ZWorldStep> around;
  for (ZWorldStep s : scene.steps)
    if (s == ZWorldStep::Particles || s == ZWorldStep::BspDraw) around.push_back(s);
  EXPECT_EQ(around, (std::vector<ZWorldStep>{ZWorldStep::Particles, ZWorldStep::BspDraw, ZWorldStep::Particles}));
  world.sortedTransparencyObjects.clear();
}

TEST_F(WorldPick, SkyDomeFollowsTheCameraOnlyHorizontally) {
  VTEST_GL_CONTEXT(gl, 256, 256);
  ZActor dome(&engine);
  dome.pivot = ZVec3(1.0f, 2.0f, 3.0f);
  dome.boxCentre = ZVec3(10.0f, 10.0f, 10.0f);
  camera->SetPosition(ZVec3(100.0f, 200.0f, 300.0f));
  world.skyDome = &dome;
  RenderFrame();
  EXPECT_FLOAT_EQ(dome.position.x, 91.0f);
  EXPECT_FLOAT_EQ(dome.position.y, 192.0f);
  EXPECT_FLOAT_EQ(dome.position.z, 3.0f);

  // With no current camera the dome stays where it is and is still drawn.
  world.currentCamera = nullptr;
  dome.position = ZVec3(5.0f, 6.0f, 7.0f);
  scene.steps.clear();
  RenderFrame();
  EXPECT_TRUE(scene.Saw(ZWorldStep::SkyDome));
  EXPECT_FLOAT_EQ(dome.position.x, 5.0f);
  EXPECT_FLOAT_EQ(dome.position.y, 6.0f);
  EXPECT_FLOAT_EQ(dome.position.z, 7.0f);
  world.skyDome = nullptr;
}
