// Orbiting, zooming and following about the look-at point, and the angle
// operations.
#include <gtest/gtest.h>

#include <cmath>

#include "camera_fixture.h"

using namespace ctest;

namespace {

// A look-at camera 100 units out along +x from the origin, where it looks.
void Aim(CameraWorld& w, bool viewer, bool linked) {
  // Yaw 180 faces along -x, towards the origin. StoreFollowDistance must come after the position
  // and look-at are set, because it records their distance, 100, as the follow distance.
  w.camera->SetLookAtMode(true);
  w.camera->SetViewerMode(viewer);
  w.camera->SetLinked(linked);
  w.camera->position = ZVec3(100, 0, 0);
  w.camera->lookAt = ZVec3(0, 0, 0);
  w.camera->yaw = 180.0f;
  w.camera->StoreFollowDistance();
}

TEST(CameraOrbit, HorizontalDrag) {
  const struct {
    const char* name;
    bool viewer, linked;
    float degrees;
  } cases[] = {
      {"viewer mode", true, false, -2.5f},
      {"linked", false, true, -3.5f},
  };
  // A mouseDx of 10 in one 0.1 s frame orbits the camera by -2.5 degrees in viewer mode and by
  // -3.5 degrees when linked. The radius stays 100, and the yaw turns by the same angle, so the
  // camera keeps facing the point.
  for (const auto& c : cases) {
    CameraWorld w;
    Aim(w, c.viewer, c.linked);
    w.engine.dragging = 1;
    w.engine.leftButtonDown = 1;
    w.engine.mouseDx = 10;
    w.Frame(0.1f);
    const ZVec3 p = w.camera->GetPosition();
    EXPECT_NEAR(PlanarAngle(p), c.degrees, 1e-3f) << c.name;
    EXPECT_NEAR(p.Length(), 100.0f, 1e-3f) << c.name;
    EXPECT_NEAR(w.camera->yaw, 180.0f + c.degrees, 1e-3f) << c.name;
  }
}

TEST(CameraOrbit, VerticalDrag) {
  const struct {
    const char* name;
    ZVec3 start;
    int dy;
    bool keeps;
  } cases[] = {
      {"up a little", {100, 0, 0}, 10, false},
      // Would carry the camera over the top of the look-at point.
      {"over the top", {1, 0, 100}, 200, true},
      // Close enough to the top that the height ratio rounds to 1: the last
      // entry of the arcsine table is read, not one past it.
      {"near the top", {1, 0, 100000}, 1, false},
  };
  // A drag that would carry the camera past the vertical above the point is refused outright: both
  // the position and the pitch stay as they were. Any drag that is allowed keeps the radius, moves
  // the camera towards the top and leaves the pitch finite and at most 89.5.
  for (const auto& c : cases) {
    CameraWorld w;
    Aim(w, false, true);
    w.camera->position = c.start;
    w.camera->StoreFollowDistance();
    w.engine.dragging = 1;
    w.engine.mouseDy = c.dy;
    const float before = w.camera->pitch;
    w.Frame(0.1f);
    const ZVec3 p = w.camera->GetPosition();
    if (c.keeps) {
      EXPECT_EQ(p, c.start) << c.name;
      EXPECT_EQ(w.camera->pitch, before) << c.name;
    } else {
      EXPECT_LT(p.x, c.start.x) << c.name << ": towards the top";
      EXPECT_NEAR(p.Length(), c.start.Length(), c.start.Length() * 1e-5f) << c.name;
      EXPECT_TRUE(std::isfinite(w.camera->pitch)) << c.name;
      EXPECT_LE(w.camera->pitch, 89.5f) << c.name;
    }
  }
}

TEST(CameraFollow, RegainsTheDistanceAtFiftyPerSecond) {
  const struct {
    const char* name;
    ZVec3 start;
    float dt;
    float distance;
  } cases[] = {
      {"100 too far, dt 0.5: closes 25", {200, 0, 0}, 0.5f, 175.0f},
      {"2 too close: backs off 2", {98, 0, 0}, 0.5f, 100.0f},
      {"within the tolerance: stays", {100.005f, 0, 0}, 0.5f, 100.005f},
  };
  // At 50 units per second, 0.5 s covers up to 25 units: from 200 away the camera closes to 175.
  // From 98 it only needs to back off 2 and stops at 100. An excess of 0.005 lies within the
  // tolerance, so the camera does not move.
  for (const auto& c : cases) {
    CameraWorld w;
    Aim(w, false, true);  // follow distance 100
    w.camera->position = c.start;
    w.Frame(c.dt);
    EXPECT_NEAR(w.camera->GetPosition().Length(), c.distance, 1e-3f) << c.name;
  }
}

// The link delta is added to the default position (0, 0, 100), giving (1, 2, 100), and the
// engine's eye position takes the same value.
TEST(CameraFollow, LinkDisplacementMovesTheCamera) {
  CameraWorld w;
  w.camera->SetLinked(true);
  w.camera->SetLinkDelta(ZVec3(1, 2, 0));
  w.camera->UpdateFollow(0.1f);
  EXPECT_EQ(w.camera->GetPosition(), ZVec3(1, 2, 100));
  EXPECT_EQ(w.engine.eyePosition, ZVec3(1, 2, 100));
}

TEST(CameraZoom, WheelWithinAndOutsideTheLimits) {
  const struct {
    const char* name;
    int wheel;
    float minimum;
    float distance;  // after the step
  } cases[] = {
      {"closer", 120, 0.0f, 94.0f},
      {"under the minimum: undone", 120, 95.0f, 100.0f},
      {"away", -120, 0.0f, 106.0f},
  };
  // A wheel step of 120 moves the camera 6 units closer, to 94; -120 moves it 6 units away, to
  // 106. SetMinDistance is given the squared distance. When the step would end nearer than 95 it
  // is undone, and the follow distance stays 100.
  for (const auto& c : cases) {
    CameraWorld w;
    Aim(w, true, false);
    w.camera->SetMinDistance(c.minimum * c.minimum);
    w.engine.mouseWheel = c.wheel;
    w.Frame(0.1f);
    EXPECT_NEAR(w.camera->GetPosition().Length(), c.distance, 1e-3f) << c.name;
    EXPECT_NEAR(w.camera->followDistance, c.distance, 1e-3f) << c.name;
  }
}

TEST(CameraZoom, ObstacleBetweenCameraAndTarget) {
  CameraWorld w;
  // A wall at x = 50 facing the camera's side... seen from the look-at point.
  w.AddWall(ttest::Square(ZVec3(50, 0, 0), 20, ZVec3(-1, 0, 0)));
  w.BuildTrees();
  Aim(w, true, false);
  w.camera->previousPosition = w.camera->position;
  EXPECT_TRUE(w.camera->AvoidObstacles(0.1f));
  EXPECT_NEAR(w.camera->GetPosition().x, 49.5f, 1e-4f);
}

TEST(CameraAngles, Normalize) {
  const struct {
    float yaw, after;
  } cases[] = {{360, 0}, {-360, -360}, {-361, -1}, {725, 365}, {90, 90}};
  ZEngine engine;
  for (const auto& c : cases) {
    ZCamera camera(&engine);
    camera.yaw = c.yaw;
    camera.NormalizeAngles(true);
    EXPECT_FLOAT_EQ(camera.yaw, c.after) << c.yaw;
  }
}

TEST(CameraAngles, Limits) {
  ZEngine engine;
  ZCamera camera(&engine);
  // The yaw limits are clamped to 0 to 360 and the pitch limits to plus or minus 89.5. Narrowing
  // the limits also pulls the current angle inside them: yaw 90 becomes 100 and pitch 60 becomes
  // 20.
  camera.SetYawLimits(-10, 400);
  EXPECT_EQ(camera.yawMin, 0.0f);
  EXPECT_EQ(camera.yawMax, 360.0f);
  camera.SetPitchLimits(-100, 100);
  EXPECT_EQ(camera.pitchMin, -89.5f);
  EXPECT_EQ(camera.pitchMax, 89.5f);
  camera.SetYawLimits(100, 200);
  EXPECT_EQ(camera.yaw, 100.0f);
  camera.pitch = 60;
  camera.SetPitchLimits(-10, 20);
  EXPECT_EQ(camera.pitch, 20.0f);
}

TEST(CameraAngles, FromTheLookAtPoint) {
  const struct {
    const char* name;
    ZVec3 position, lookAt;
    float yaw, pitch;
  } cases[] = {
      {"along +x, 45 up", {0, 0, 0}, {10, 0, 10}, 0, 45},
      {"along -y, level", {0, 0, 0}, {0, -5, 0}, -90, 0},
      // Standing on the point: no direction, the angles stay.
      {"on the point", {1, 2, 3}, {1, 2, 3}, 90, 0},
  };
  ZEngine engine;
  for (const auto& c : cases) {
    ZCamera camera(&engine);
    camera.position = c.position;
    camera.lookAt = c.lookAt;
    // The yaw comes from the planar direction to the look-at point and the pitch from its rise.
    // When the camera stands on the point there is no direction, so the default yaw 90 and pitch 0
    // stay and moveDirection remains finite.
    camera.UpdateAnglesFromLookAt();
    EXPECT_NEAR(camera.yaw, c.yaw, 1e-3f) << c.name;
    EXPECT_NEAR(camera.pitch, c.pitch, 1e-3f) << c.name;
    EXPECT_TRUE(std::isfinite(camera.moveDirection.x)) << c.name;
  }
}

TEST(CameraObject, Defaults) {
  ZEngine engine;
  ZCamera camera(&engine);
  // A yaw of 90 looks along +y, so the default look-at point is one unit ahead of (0, 0, 100), and
  // sinYaw is sin 90 = 1.
  EXPECT_EQ(camera.yaw, 90.0f);
  EXPECT_EQ(camera.pitch, 0.0f);
  EXPECT_EQ(camera.GetPosition(), ZVec3(0, 0, 100));
  EXPECT_EQ(camera.GetLookAt(), ZVec3(0, 1, 100));
  EXPECT_EQ(camera.GetFieldOfView(), 45.0f);
  EXPECT_EQ(camera.GetNearZ(), 0.1f);
  EXPECT_EQ(camera.GetFarZ(), 5000.0f);
  EXPECT_EQ(camera.eyeSeparation, 2.56f);
  EXPECT_EQ(camera.imagePlaneZ, 157.5f);
  EXPECT_EQ(camera.GetName(), u"UNNAMED_CAMERA");
  EXPECT_NEAR(camera.sinYaw, 1.0f, 1e-6f);
  EXPECT_FALSE(camera.motion.IsJumpEnabled());
}

TEST(CameraObject, LookAtSettersAddTheOffset) {
  ZEngine engine;
  ZCamera camera(&engine);
  // Both setters place the look-at at their argument plus the offset: (10, 0, 100) becomes (10, 0,
  // 105). MoveLookAt(1, 1, 1) therefore gives (1, 1, 6), not a shift from the old point.
  // SetPosition also sets the previous and base positions.
  camera.SetLookAtOffset(ZVec3(0, 0, 5));
  camera.SetLookAt(ZVec3(10, 0, 100));
  EXPECT_EQ(camera.GetLookAt(), ZVec3(10, 0, 105));
  camera.MoveLookAt(ZVec3(1, 1, 1));
  EXPECT_EQ(camera.GetLookAt(), ZVec3(1, 1, 6));
  camera.SetPosition(ZVec3(0, 0, 0));
  EXPECT_EQ(camera.GetPreviousPosition(), ZVec3(0, 0, 0));
  EXPECT_EQ(camera.basePosition, ZVec3(0, 0, 0));
}

TEST(CameraObject, EventReferencesGoToTheActor) {
  ZEngine engine;
  ZCamera camera(&engine);
  camera.enterVolumeEvents.push_back(new ZActorEvent);
  camera.keystrokeEvents.push_back(new ZActorEvent);
  camera.keystrokeEvents.push_back(new ZActorEvent);
  ZActor actor(&engine);
  // Each copy appends the camera's event pointers again without checking for duplicates: 1 enter
  // event becomes 2 entries and 2 keystroke events become 4. The actor holds the same pointers,
  // and lists the camera has no events for stay empty.
  camera.CopyEventsToActor(&actor);
  camera.CopyEventsToActor(&actor);
  EXPECT_EQ(actor.events[EVENTS_ON_ENTER_VOLUME].size(), 2u);
  ASSERT_EQ(actor.events[EVENTS_ON_KEYSTROKE].size(), 4u);
  EXPECT_EQ(actor.events[EVENTS_ON_KEYSTROKE][1], camera.keystrokeEvents[1]);
  EXPECT_TRUE(actor.events[EVENTS_STOP_SOUNDS].empty());
}

TEST(CameraObject, AttachAndLinkedActorPath) {
  ZEngine engine;
  ZCamera camera(&engine);
  ZActor actor(&engine);
  actor.heading = ZVec3(0, -1, 0);  // -90 degrees
  // Attaching records the actor as the link. For a heading of -90 degrees the camera's relative
  // yaw is 180.
  camera.AttachToActor(&actor);
  EXPECT_EQ(camera.GetLinkedActor(), &actor);
  EXPECT_FLOAT_EQ(camera.relativeYaw, 180.0f);
  // An actor without parts: the look-at point stays.
  actor.centre = ZVec3(5, 5, 5);
  // The camera moves to the actor's centre, while the look-at keeps its default because the actor
  // has no parts.
  camera.LookAtLinkedActor(0.1f);
  EXPECT_EQ(camera.GetPosition(), ZVec3(5, 5, 5));
  EXPECT_EQ(camera.GetLookAt(), ZVec3(0, 1, 100));
}

TEST(CameraUpdate, FrozenOrPausedDoesNotMove) {
  // A frozen camera, an engine pause and a GUI pause each keep the camera in place through 0.5 s
  // of holding forward.
  for (int which = 0; which < 3; ++which) {
    CameraWorld w;
    w.BuildTrees();
    if (which == 0) w.camera->SetFrozen(true);
    if (which == 1) w.engine.pause = 1;
    if (which == 2) w.engine.guiPause = 1;
    w.Frame(0.5f, &ZEngine::moveForward);
    EXPECT_EQ(w.camera->GetPosition(), ZVec3(0, 0, 100)) << which;
  }
}

TEST(CameraUpdate, TurnKeysAndHeadingLock) {
  CameraWorld w;
  w.BuildTrees();
  // At 60 degrees per second, half a second of turning left adds 30, so yaw goes from 90 to 120. A
  // locked heading blocks the right turn, and so does disabling yaw after the lock is released.
  w.camera->SetRotationSpeed(60);
  w.Frame(0.5f, &ZEngine::moveLeft);
  EXPECT_FLOAT_EQ(w.camera->yaw, 120.0f);
  w.camera->SetHeadingLocked(true);
  w.Frame(0.5f, &ZEngine::moveRight);
  EXPECT_FLOAT_EQ(w.camera->yaw, 120.0f);
  w.camera->EnableYaw(false);
  w.camera->SetHeadingLocked(false);
  w.Frame(0.5f, &ZEngine::moveRight);
  EXPECT_FLOAT_EQ(w.camera->yaw, 120.0f);
}

}  // namespace
