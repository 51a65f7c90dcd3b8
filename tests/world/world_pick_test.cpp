// The world's render through a real GL context: the order of its drawing
// calls, and its selection pass, with quads drawn under selection names
// where the actors draw.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "actor/actor.h"
#include "actor/gui/gui_manager.h"
#include "core/engine.h"
#include "core/world.h"
#include "core/world_pick.h"
#include "manager_doubles.h"
#include "model/model.h"
#include "model/object.h"
#include "platform/events.h"
#include "render/camera.h"
#include "support/gl_context.h"
#include "support/test_support.h"

using namespace wtest;

namespace {

using Calls = std::vector<std::string>;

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
  explicit ClickCatcher(ZEngine* engine) : ZGuiWindow(engine) {}
  bool HandleEvent(int32_t type, void*) override {
    if (type == GUI_EVENT_CLICK) ++clicks;
    return type == GUI_EVENT_CLICK;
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
    world.sceneRenderList = &sceneList;
  }
  void TearDown() override { plat::ResetEvents(); }

  // Renders one frame as the frame render would: matrices of a camera at the
  // origin looking down -z.
  void RenderClickAt(int x, int y) {
    log.Clear();
    // The pointer moves there through the window layer, as the desktop's would.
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

  // Terrain and structures are drawn directly only in a selection pass.
  bool PickPassDrawn() const { return log.Has("terrain.Draw"); }
  bool ClickHandled() const {
    for (const std::string& c : log.calls)
      if (c.rfind("actors.HandleClick", 0) == 0) return true;
    return false;
  }
  // Drawn where the actors' opaque parts are.
  void Draw(std::function<void()> shapes) { managers.actors->drawOpaque = std::move(shapes); }

  CallLog log;
  ZEngine engine;
  ZWorld world{&engine};
  Doubles managers = InstallDoubles(engine, world, log);
  SpySceneRenderList sceneList{&engine, log};
  ZCamera* camera = nullptr;
};

}  // namespace

TEST_F(WorldPick, NearerOfTwoNamedQuadsWins) {
  VTEST_GL_CONTEXT(gl, 256, 256);
  Draw([] {
    NamedQuad(21, -10.0f);
    NamedQuad(22, -5.0f);
    NamedQuad(23, -20.0f);
  });
  ZActor selected(&engine);
  engine.selectedActor = &selected;
  RenderClickAt(128, 128);
  // The overlay declines the click; the selection pass draws terrain and
  // structures directly and neither particles nor the overlay; the nearest
  // hit goes to the actors.
  const Calls pickFrame = {"lights.ApplyPositions",   "gui.SendEvent(3)",        "actors.DrawActorsOpaque",
                           "terrain.Draw",            "structures.Draw",         "actors.DrawActorsTranslucent",
                           "manipulator.Update",      "actors.HandleClick(22)"};
  EXPECT_EQ(log.calls, pickFrame);
  // No live actor owns the name: the manipulator's selection goes.
  EXPECT_EQ(engine.selectedActor, nullptr);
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
  log.Clear();
  world.Render();
  const Calls frame = {"lights.ApplyPositions", "actors.DrawActorsOpaque", "scene.Render",
                       "actors.DrawActorsTranslucent", "particles.Draw", "gui.Draw", "manipulator.Update"};
  EXPECT_EQ(log.calls, frame);
}

TEST_F(WorldPick, AManipulatorThatTookTheMouseKeepsTheClick) {
  VTEST_GL_CONTEXT(gl, 256, 256);
  Draw([] { NamedQuad(24, -5.0f); });
  managers.manipulator->tookMouse = true;
  world.lastPickedName = 77;
  RenderClickAt(128, 128);
  EXPECT_TRUE(PickPassDrawn());
  EXPECT_FALSE(ClickHandled());
  EXPECT_EQ(world.lastPickedName, 77u);
  EXPECT_EQ(engine.clickArmed, 1);
}

TEST_F(WorldPick, OnlyWhatLiesUnderTheCursorIsHit) {
  VTEST_GL_CONTEXT(gl, 256, 256);
  // A small near quad at the centre and a large far one behind it.
  Draw([] {
    NamedQuad(31, -5.0f, 0.2f);
    NamedQuad(32, -50.0f, 40.0f);
  });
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
  Draw([] { NamedQuad(41, -5.0f, 0.2f); });
  RenderClickAt(5, 5);
  EXPECT_TRUE(PickPassDrawn());
  EXPECT_FALSE(ClickHandled());
  EXPECT_EQ(world.lastPickedName, 77u);
  EXPECT_EQ(engine.clickPending, 0);
}

TEST_F(WorldPick, AnOverflowingSelectionBufferGivesNoHit) {
  VTEST_GL_CONTEXT(gl, 256, 256);
  world.lastPickedName = 77;
  // Each hit takes four entries: 200 hits cannot fit the buffer.
  Draw([] {
    for (GLuint n = 1; n <= 200; ++n) NamedQuad(n, -1.0f - 0.1f * n);
  });
  RenderClickAt(128, 128);
  EXPECT_TRUE(PickPassDrawn());
  EXPECT_FALSE(ClickHandled());
  EXPECT_EQ(world.lastPickedName, 77u);
  GLint mode = 0;
  glGetIntegerv(GL_RENDER_MODE, &mode);
  EXPECT_EQ(mode, GL_RENDER);
}

TEST_F(WorldPick, AClickTheOverlayTakesRunsNoSelectionPass) {
  VTEST_GL_CONTEXT(gl, 256, 256);
  auto* catcher = new ClickCatcher(&engine);
  catcher->SetRect(100, 100, 150, 150);
  world.guiManager->AddWindow(catcher);
  Draw([] { NamedQuad(51, -5.0f); });
  RenderClickAt(128, 128);
  EXPECT_EQ(catcher->clicks, 1);
  EXPECT_TRUE(log.Has("gui.SendEvent(3)"));
  EXPECT_FALSE(PickPassDrawn());
  EXPECT_FALSE(ClickHandled());
  EXPECT_EQ(world.lastPickedName, 0u);
  EXPECT_EQ(engine.clickPending, 0);
  EXPECT_EQ(engine.renderMode, kGlRender);

  // Outside the window the same click picks.
  log.Clear();
  RenderClickAt(20, 20);
  EXPECT_EQ(catcher->clicks, 1);
  EXPECT_TRUE(PickPassDrawn());
}

TEST_F(WorldPick, StereoPicksOnlyInViewThree) {
  VTEST_GL_CONTEXT(gl, 256, 256);
  engine.stereo = 1;
  engine.viewWidth = 256;
  engine.viewHeight = 256;
  engine.screenWidth = 256;
  engine.screenHeight = 256;
  Draw([] { NamedQuad(61, -5.0f); });
  engine.viewIndex = 0;
  RenderClickAt(128, 128);
  EXPECT_FALSE(PickPassDrawn());
  EXPECT_FALSE(log.Has("gui.Draw"));  // the composite draws the overlay once
  EXPECT_EQ(engine.clickPending, 1);  // still waiting for view 3
  engine.viewIndex = 3;
  world.Render();
  EXPECT_TRUE(PickPassDrawn());
  EXPECT_EQ(world.lastPickedName, 61u);
  EXPECT_EQ(engine.clickPending, 0);
}

TEST_F(WorldPick, InputLessModeDropsTheClick) {
  VTEST_GL_CONTEXT(gl, 256, 256);
  engine.inputLess = 1;
  Draw([] { NamedQuad(71, -5.0f); });
  RenderClickAt(128, 128);
  EXPECT_FALSE(log.Has("gui.SendEvent(3)"));
  EXPECT_FALSE(PickPassDrawn());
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
  CallLog log;
  ZEngine engine;
  ZWorld world(&engine);
  InstallDoubles(engine, world, log);
  engine.clickPending = 1;
  world.Render();  // not running yet: no GL needed
  EXPECT_EQ(log.calls, Calls{"gui.Draw"});
  EXPECT_EQ(engine.clickPending, 1);
  engine.running = 1;
  engine.gameOver = 1;
  log.Clear();
  world.Render();
  EXPECT_EQ(log.calls, Calls{"gui.Draw"});
  // In stereo the composite draws the overlay.
  engine.stereo = 1;
  log.Clear();
  world.Render();
  EXPECT_TRUE(log.calls.empty());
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

  const struct {
    const char* name;
    bool active;
    GLuint pickName;
    void (*setup)(ZActor&);
    bool asksGround;
  } cases[] = {
      {"no active actor", false, 22, [](ZActor&) {}, false},
      {"active actor on ground", true, 22, [](ZActor&) {}, true},
      {"not a ground part", true, 23, [](ZActor&) {}, false},
      {"in flight", true, 22, [](ZActor& a) { a.motion.SetInFlight(true); }, false},
      {"camera driven", true, 22, [](ZActor& a) { a.cameraDriven = true; }, false},
  };
  for (const auto& c : cases) {
    player.motion.SetInFlight(false);
    player.cameraDriven = false;
    c.setup(player);
    world.activeActor = c.active ? &player : nullptr;
    const GLuint pickName = c.pickName;
    Draw([pickName] { NamedQuad(pickName, -5.0f); });
    log.Clear();
    RenderClickAt(128, 128);
    EXPECT_EQ(world.lastPickedName, c.pickName) << c.name;
    EXPECT_EQ(log.Has("ground.FindGroundHeight"), c.asksGround) << c.name;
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

  SpyActor player(&engine, log, "player");
  world.activeActor = &player;
  for (GLuint name : {22u, 23u}) {
    Draw([name] { NamedQuad(name, -5.0f); });
    RenderClickAt(128, 128);
    EXPECT_EQ(world.lastPickedName, name);
    EXPECT_EQ(log.Has("ground.FindGroundHeight"), name == 22) << name;
    EXPECT_EQ(log.Has("player.StartWalkAction"), name == 22) << name;
  }
  world.activeActor = nullptr;
  world.heightModels.clear();
  world.platformActors.clear();
  engine.ResetSpatialTrees();
}

namespace {

// A height model: one square 5 units ahead of the camera under a name.
void MakeGroundSquare(ZEngine& engine, ZModel& model, int32_t name) {
  model.heights = 1;
  auto* part = new ZObject(&engine);
  part->ownerModel = &model;
  part->selectionName = name;
  const std::vector<ZVec3> corners = {{-100, -100, -5}, {100, -100, -5}, {100, 100, -5}, {-100, 100, -5}};
  part->vertexCount = 4;
  part->faceCount = 2;
  part->restPositions.Assign(corners);
  part->currentPositions = corners;
  part->faces.Assign({ZIndex3{{0, 1, 2}}, ZIndex3{{0, 2, 3}}});
  part->ComputeFaceNormals();
  part->BuildFacePlanes(true);
  model.objects.push_back(part);
}

// Writes down how a click's ground point reached it.
class WalkingActor : public ZActor {
 public:
  explicit WalkingActor(ZEngine* e) : ZActor(e) {}
  void SetWalkTarget(const ZVec3& p) override {
    calls.push_back("SetWalkTarget");
    ZActor::SetWalkTarget(p);
  }
  void WalkToPointByPath(const ZVec3&) override { calls.push_back("WalkToPointByPath"); }
  bool StartWalkAction() override {
    calls.push_back("StartWalkAction");
    return false;
  }
  std::vector<std::string> calls;
};

}  // namespace

// A click on a lift's floor: the lift must stand at its upper end, and its
// lower floor, the level it has left, takes no target; a walker on a moving
// lift takes none at all.
TEST_F(WorldPick, WalkTargetsOnALiftsFloors) {
  VTEST_GL_CONTEXT(gl, 256, 256);
  ZModel plain(&engine), lowerFloor(&engine), upperFloor(&engine);
  MakeGroundSquare(engine, plain, 31);
  MakeGroundSquare(engine, lowerFloor, 32);
  MakeGroundSquare(engine, upperFloor, 33);
  ZActor lift(&engine);
  lift.lift = true;
  lift.liftOnTerrain = true;
  lift.liftSurfaces[0] = &lowerFloor;
  lift.liftSurfaces[1] = &upperFloor;
  for (ZModel* floor : {&lowerFloor, &upperFloor}) {
    floor->liftActor = &lift;
    floor->liftSurface = 1;
  }
  const Calls walks = {"SetWalkTarget", "StartWalkAction"};
  const Calls refused = {"StartWalkAction"};
  const struct {
    const char* name;
    ZModel* clicked;
    int32_t liftState;  // 1 upper end, 2 moving
    bool pathFinding;
    ZModel* standsOn;
    Calls calls;
  } cases[] = {
      {"plain ground", &plain, 0, false, nullptr, walks},
      {"upper floor, lift at the top", &upperFloor, 1, false, nullptr, walks},
      {"upper floor, lift at the bottom", &upperFloor, 0, false, nullptr, refused},
      {"upper floor, lift rising", &upperFloor, 2, false, nullptr, refused},
      {"upper floor, lift before its first step", &upperFloor, -1, false, nullptr, refused},
      {"lower floor, lift at the top", &lowerFloor, 1, false, nullptr, refused},
      {"lower floor, walker finds paths", &lowerFloor, 1, true, nullptr, {"WalkToPointByPath", "StartWalkAction"}},
      {"standing on the lift while it moves", &plain, 3, false, &upperFloor, {}},
      {"standing on the lift at rest", &plain, 1, false, &upperFloor, walks},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WalkingActor player(&engine);
    player.pathFindingEnabled = c.pathFinding;
    player.supportModel = c.standsOn;
    player.walkTarget = ZVec3(7, 7, 7);
    lift.liftState = c.liftState;
    world.activeActor = &player;
    world.heightModels = {c.clicked};
    engine.ResetSpatialTrees();
    world.BuildGroundTree();
    const GLuint name = static_cast<GLuint>(c.clicked->objects[0]->selectionName);
    Draw([name] { NamedQuad(name, -5.0f); });
    RenderClickAt(128, 128);
    EXPECT_EQ(world.lastPickedName, name);
    EXPECT_EQ(player.calls, c.calls);
    const bool targetSet = !player.calls.empty() && player.calls[0] == "SetWalkTarget";
    EXPECT_EQ(player.walkTarget.z != 7.0f, targetSet);
    world.activeActor = nullptr;
  }
  world.heightModels.clear();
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
  delete world.bspTree;
  world.bspTree = new SpyBspTree(&engine, log);

  RenderFrame();
  EXPECT_EQ(ahead->culled, 0);
  EXPECT_EQ(behind->culled, 1);
  EXPECT_EQ(skinned->culled, 0);
  EXPECT_EQ(untested->culled, 0);
  EXPECT_EQ(log.Only({"particles.Draw", "bsp.Draw", "gui.Draw"}),
            (Calls{"particles.Draw", "bsp.Draw", "particles.Draw", "gui.Draw"}));
  world.sortedTransparencyObjects.clear();
}

TEST_F(WorldPick, SkyDomeFollowsTheCameraOnlyHorizontally) {
  VTEST_GL_CONTEXT(gl, 256, 256);
  SpyActor dome(&engine, log, "dome");
  dome.pivot = ZVec3(1.0f, 2.0f, 3.0f);
  dome.boxCentre = ZVec3(10.0f, 10.0f, 10.0f);
  camera->SetPosition(ZVec3(100.0f, 200.0f, 300.0f));
  world.skyDome = &dome;
  RenderFrame();
  // Drawn whole before the actors.
  EXPECT_EQ(log.Only({"dome.DrawOpaque", "dome.DrawTranslucent", "actors.DrawActorsOpaque"}),
            (Calls{"dome.DrawOpaque", "dome.DrawTranslucent", "actors.DrawActorsOpaque"}));
  EXPECT_FLOAT_EQ(dome.position.x, 91.0f);
  EXPECT_FLOAT_EQ(dome.position.y, 192.0f);
  EXPECT_FLOAT_EQ(dome.position.z, 3.0f);

  // With no current camera the dome stays where it is and is still drawn.
  world.currentCamera = nullptr;
  dome.position = ZVec3(5.0f, 6.0f, 7.0f);
  log.Clear();
  RenderFrame();
  EXPECT_TRUE(log.Has("dome.DrawOpaque"));
  EXPECT_FLOAT_EQ(dome.position.x, 5.0f);
  EXPECT_FLOAT_EQ(dome.position.y, 6.0f);
  EXPECT_FLOAT_EQ(dome.position.z, 7.0f);
  world.skyDome = nullptr;
}
