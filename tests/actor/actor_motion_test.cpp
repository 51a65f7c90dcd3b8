/*
 * Spawns actors in small MotionWorld scenes of floors, walls and triangle meshes and steps them
 * frame by frame to check terrain walking, turning and aiming, wall sliding, wall probes, jump
 * launch speeds, landings, and flight probes against a wall. Each scene adds its geometry and
 * calls BuildTrees before the actor is spawned from a template whose flags are set first.
 * DropOnTerrain measures the rest height before a walk or jump starts, and Frame advances one
 * actor by a time step.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "actor/npc_behaviour.h"
#include "motion_world.h"

using namespace mwt;

namespace {

// Cosine of 45 degrees: each component of a unit vector along the wall x + y = 3, and the slide
// factor for walking into that wall along +x.
constexpr float kRoot2 = 0.70710678f;

// The walking clip of the tests, at the given speed.
ClipSpec Walk(float speed) { return {"walk", "WALK CYCLE", "CYCLIC", 31, speed}; }

}  // namespace

// Spawns face 90 degrees, which is +x. At clip speed 10 and frames of 0.1 s a level step is 10 ×
// 0.1 = 1. The case from 4.5 crosses x = 5 within its two frames, so its last step is far shorter,
// and a negative speed still steps +1 forward.
TEST(ActorMotion, WalkStepsOnRealTrees) {
  // Level ground at 0 up to x = 5 and at 1 beyond it.
  struct Case {
    const char* name;
    float speed;
    ZVec3 start;
    int frames;
    float lastStep;
  };
  const Case cases[] = {{"flat", 10.0f, ZVec3(0, 0, 0), 1, 1.0f},
                        {"negative speed walks forward", -10.0f, ZVec3(0, 0, 0), 1, 1.0f},
                        {"after the ground rose by 1", 10.0f, ZVec3(4.5f, 0, 0), 2, 0.0316228f},
                        {"level again on the step", 10.0f, ZVec3(5.5f, 0, 1), 2, 1.0f}};
  for (const Case& c : cases) {
    MotionWorld w;
    w.AddGround(Floor(0, -20, 5, -20, 20));
    w.AddGround(Floor(1, 5, 40, -20, 20));
    w.BuildTrees();
    ZActor& tmpl = w.Template({Walk(c.speed)});
    tmpl.terrainTracking = true;
    tmpl.extraTrackingHeight = 2.0f;  // the step is found from below its top
    ZActor& a = w.Spawn(tmpl, c.start, 90.0f);
    a.DropOnTerrain();
    // Each start point sits on its ground (z 0 over the low floor, z 1 over the step), so the rest
    // height is 0 and z must end equal to groundHeight.
    ASSERT_EQ(a.restHeight, 0.0f) << c.name;
    a.StartWalkAction();
    float step = 0.0f;
    for (int i = 0; i < c.frames; ++i) {
      const ZVec3 before = a.position;
      w.Frame(a, 0.1f);
      step = Planar(a.position - before);
    }
    EXPECT_NEAR(step, c.lastStep, 1e-4f) << c.name;
    EXPECT_GT(a.position.x, c.start.x) << c.name;
    EXPECT_EQ(a.position.z, a.groundHeight) << c.name;
  }
}

// Turn adds rotationSpeed times its argument to rotation[2] and wraps past ±360 keeping the sign:
// 350 + 4 × 5 = 370 becomes 10, and -355 + 4 × (-2) = -363 becomes -3. The heading's x is
// cos(rotation - 90) in degrees, with 0.0174532924 as π/180.
TEST(ActorMotion, TurningAndAiming) {
  MotionWorld w;
  ZActor& a = w.Spawn(w.Template({}), ZVec3(10, 10, 0), 350.0f);
  w.camera->rotationSpeed = 4.0f;
  a.Turn(5.0f);
  EXPECT_NEAR(a.rotation[2], 10.0f, 1e-4f);
  EXPECT_NEAR(a.heading.x, std::cos((10.0f - 90.0f) * 0.0174532924f), 1e-6f);
  w.engine.movePageDown = 1;  // turns the other way
  // With movePageDown set the same turn subtracts: 10 - 4 × 5 = -10.
  a.Turn(5.0f);
  EXPECT_NEAR(a.rotation[2], -10.0f, 1e-4f);
  w.engine.movePageDown = 0;
  a.rotation[2] = -355.0f;
  a.Turn(-2.0f);
  EXPECT_NEAR(a.rotation[2], -3.0f, 1e-4f);

  // From (10, 10, 0) the target is 20 along +y, so rotation becomes 180 and heading (0, 1, 0). The
  // rise of 7 is left out of both, and walkDistance is the planar 20.
  a.SetWalkTarget(ZVec3(10, 30, 7));
  EXPECT_NEAR(a.rotation[2], 180.0f, 1e-4f);
  EXPECT_EQ(a.walkDistance, 20.0f);
  EXPECT_EQ(a.walkedDistance, 0.0f);
  EXPECT_EQ(a.heading, ZVec3(0, 1, 0));
  a.SetWalkTarget(ZVec3(0, 10, 0));
  EXPECT_NEAR(a.rotation[2], 270.0f, 1e-4f);  // due west
}

// The step of 1 along +x becomes a move along the wall: slideFactor 0.7071 times the tangent
// (0.7071, -0.7071) gives (0.5, -0.5). With the second wall x - y = 10 also present, the actor
// stays at the origin.
TEST(ActorMotion, CameraDrivenActorSlidesAlongA45DegreeWall) {
  for (bool secondWall : {false, true}) {
    MotionWorld w;
    w.AddWall(Wall(ZVec3(13, -10, 0), ZVec3(-10, 13, 0)));  // x + y = 3, facing the origin
    if (secondWall) w.AddWall(Wall(ZVec3(0, -10, 0), ZVec3(20, 10, 0)));  // x - y = 10
    w.BuildTrees();
    ZActor& tmpl = w.Template({Walk(10.0f)});
    tmpl.structureCollisions = true;
    ZActor& a = w.Spawn(tmpl, ZVec3(), 90.0f);
    a.cameraDriven = a.walking = true;
    a.StartWalkAction();
    w.Frame(a, 0.1f);
    if (!secondWall) {
      EXPECT_NEAR(a.slideFactor, kRoot2, 1e-4f);
      EXPECT_NEAR(a.position.x, 0.5f, 1e-4f);
      EXPECT_NEAR(a.position.y, -0.5f, 1e-4f);
      EXPECT_NEAR(a.wallTangent.x, kRoot2, 1e-4f);
      EXPECT_NEAR(a.wallTangent.y, -kRoot2, 1e-4f);
    } else {
      EXPECT_EQ(a.position, ZVec3());
    }
  }
}

// The wall at x = 30 lies beyond the frame's step of 1 but within the probe. Without path finding
// the probe ends the walk before any move and zeroes walkDistance. With path finding the full step
// is taken and the clip keeps running.
TEST(ActorMotion, WallProbeStopsAWalkUnlessPathFinding) {
  for (bool pathFinding : {false, true}) {
    MotionWorld w;
    w.AddWall(Wall(ZVec3(30, -20, 0), ZVec3(30, 20, 0)));  // x = 30, facing -x
    w.BuildTrees();
    ZActor& tmpl = w.Template({Walk(10.0f)});
    tmpl.structureCollisions = true;
    tmpl.pathFindingEnabled = pathFinding;
    ZActor& a = w.Spawn(tmpl, ZVec3(), 90.0f);
    a.StartWalkAction();
    w.Frame(a, 0.1f);  // the probe reaches 40 ahead
    if (pathFinding) {
      EXPECT_EQ(a.position, ZVec3(1, 0, 0));
      EXPECT_FALSE(a.clipEnded);
    } else {
      EXPECT_EQ(a.position, ZVec3());
      EXPECT_TRUE(a.clipEnded) << "the walk ends";
      EXPECT_EQ(a.walkDistance, 0.0f);
    }
  }
}

// Forward launch speed by case. Walking adds the clip speed's size to jumpForwardSpeed with the
// clip's sign (50 + 100 gives ±150). walkJumpSpeedFixed uses walkJumpSpeed with that sign (±70). A
// standing camera-driven actor uses jumpForwardSpeed alone (50). A standing actor that is not
// camera-driven still adds the clip speed (150).
TEST(ActorMotion, JumpSpeeds) {
  struct Case {
    const char* name;
    float clipSpeed;
    bool walking;
    bool fixedWalkSpeed;
    bool cameraDriven;
    float forward;
  };
  const Case cases[] = {{"walking forward", 100.0f, true, false, true, 150.0f},
                        {"walking backward", -100.0f, true, false, true, -150.0f},
                        {"fixed walk speed backward", -100.0f, true, true, true, -70.0f},
                        {"fixed walk speed forward", 100.0f, true, true, true, 70.0f},
                        {"standing", 100.0f, false, false, true, 50.0f},
                        {"an NPC adds its clip speed", 100.0f, false, false, false, 150.0f}};
  for (const Case& c : cases) {
    MotionWorld w;
    ZActor& a = w.Spawn(w.Template({Walk(c.clipSpeed)}), ZVec3(1, 2, 3), 180.0f);
    a.StartWalkAction();
    a.walking = c.walking;
    a.cameraDriven = c.cameraDriven;
    a.jumpForwardSpeed = 50.0f;
    a.jumpUpSpeed = 30.0f;
    a.jumpGravity = -60.0f;
    a.walkJumpSpeedFixed = c.fixedWalkSpeed;
    a.walkJumpSpeed = 70.0f;
    a.StartJump();
    EXPECT_FALSE(a.InFlight()) << "jumps are off until enabled";
    a.motion.SetJumpEnabled(true);
    a.StartJump();
    ASSERT_TRUE(a.InFlight()) << c.name;
    const ZVec3 v = a.motion.GetVelocity();
    EXPECT_NEAR(v.x, 0.0f, 1e-3f) << c.name;
    EXPECT_NEAR(v.y, c.forward, 1e-3f) << c.name;  // facing 180 is +y
    EXPECT_EQ(v.z, 30.0f) << c.name;
    // Gravity is the only acceleration, and the start point is the spawn position.
    EXPECT_EQ(a.motion.GetAcceleration(), ZVec3(0, 0, -60)) << c.name;
    EXPECT_EQ(a.motion.GetStartPosition(), ZVec3(1, 2, 3)) << c.name;
  }
  // An idle jump speed takes the place of the forward speed when standing.
  MotionWorld w;
  ZActor& a = w.Spawn(w.Template({}), ZVec3(), 90.0f);
  a.motion.SetJumpEnabled(true);
  a.jumpForwardSpeed = 50.0f;
  a.idleJumpSpeed = 20.0f;
  a.idleJumpSpeedSet = true;
  a.StartJump();
  // Facing 90 puts the forward speed in velocity.x; with no clips it is the 20 alone.
  EXPECT_NEAR(a.motion.GetVelocity().x, 20.0f, 1e-4f);
}

TEST(ActorMotion, RestHeightIsKeptOverHills) {
  MotionWorld w;
  // Hills: a 40 x 8 grid of unit squares whose heights roll along x.
  std::vector<Triangle> hills;
  // 3 sin(0.3 x) spans 6 and repeats about every 20.9 along x, so the 40 columns hold full rises
  // and falls; 0.5 cos(y) adds a smaller ripple along y.
  auto h = [](float x, float y) { return 3.0f * std::sin(x * 0.3f) + 0.5f * std::cos(y); };
  for (int i = 0; i < 40; ++i)
    for (int j = -4; j < 4; ++j) {
      const float x = float(i), y = float(j);
      const ZVec3 a(x, y, h(x, y)), b(x + 1, y, h(x + 1, y)), c(x + 1, y + 1, h(x + 1, y + 1)),
          d(x, y + 1, h(x, y + 1));
      hills.push_back({a, b, c});
      hills.push_back({a, c, d});
    }
  w.AddGround(hills);
  w.BuildTrees();
  ZActor& tmpl = w.Template({Walk(4.0f)});
  tmpl.terrainTracking = true;
  ZActor& a = w.Spawn(tmpl, ZVec3(1, 0.5f, h(1, 0.5f) + 5.0f), 90.0f);
  a.DropOnTerrain();
  EXPECT_NEAR(a.restHeight, 5.0f, 0.1f);  // the faces only approximate h
  EXPECT_EQ(a.heightAboveGround, a.restHeight);
  EXPECT_EQ(a.position.x, 1.0f) << "placing does not move the actor";
  a.StartWalkAction();
  float lowest = 1e9f, highest = -1e9f;
  // At speed 4 and 0.1 s a frame the actor covers about 0.4 a frame on the level, so 100 frames
  // take it past x = 20 over the hills.
  for (int i = 0; i < 100; ++i) {
    w.Frame(a, 0.1f);
    ASSERT_NEAR(a.position.z - a.groundHeight, a.restHeight, 1e-3f) << "frame " << i;
    lowest = std::min(lowest, a.groundHeight);
    highest = std::max(highest, a.groundHeight);
  }
  EXPECT_GT(a.position.x, 20.0f);
  EXPECT_GT(highest - lowest, 4.0f) << "it went over the hills";
  EXPECT_FALSE(a.InFlight());
}

// A pivot under a floor is reported by a caption and a text naming the actor, and position and
// restHeight are left alone. At x = 50 there is no floor below, since it ends at 20, and no
// message follows, so the log holds one entry.
TEST(ActorMotion, DropOnTerrainReportsAPivotBelowTheGround) {
  MotionWorld w;
  w.AddGround(Floor(0, -20, 20, -20, 20));
  w.BuildTrees();
  ZActor& tmpl = w.Template({});
  tmpl.terrainTracking = true;
  ZActor& below = w.Spawn(tmpl, ZVec3(0, 0, -3), 0.0f, nullptr, u"sunk");
  ZActor& outside = w.Spawn(tmpl, ZVec3(50, 0, -3), 0.0f, nullptr, u"far");
  mtest::MessageLog log;
  below.DropOnTerrain();
  outside.DropOnTerrain();
  ASSERT_EQ(log.texts.size(), 1u);
  EXPECT_EQ(log.captions[0], u"Actor Placement Error");
  EXPECT_EQ(log.texts[0], u"Actor \"sunk\": pivot point is below the terrrain!");
  EXPECT_EQ(below.position, ZVec3(0, 0, -3));
  EXPECT_EQ(below.restHeight, 0.0f);

  // Only tracking actors and NPCs are measured.
  ZActor& plain = w.Spawn(w.Template({}), ZVec3(0, 0, 4));
  plain.DropOnTerrain();
  EXPECT_EQ(plain.restHeight, 0.0f);
  // A non-tracking actor with an NPC behaviour is measured too: 4 above the floor at 0.
  ZNpcBehaviour behaviour(&w.engine);
  ZActor& npc = w.Spawn(w.Template({}), ZVec3(0, 0, 4), 0.0f, &behaviour);
  npc.DropOnTerrain();
  EXPECT_EQ(npc.restHeight, 4.0f);
}

// Rising at 10 under gravity -40, a flight is back at its launch height after 0.5 s, which is ten
// frames of 0.05 s; the cap of 200 frames only ends a flight that never lands. Without ground it
// lands at the spawn height 50; over ground at 20 it lands restHeight above it.
TEST(ActorMotion, FlightsLandOnGroundOrAtTheSpawnHeight) {
  struct Case {
    const char* name;
    bool ground;
    float landingZ;
  };
  for (const Case& c : {Case{"no ground: the spawn height", false, 50.0f}, Case{"ground at 20", true, 22.0f}}) {
    MotionWorld w;
    if (c.ground) w.AddGround(Floor(20, -100, 100, -100, 100));
    w.BuildTrees();
    ZActor& tmpl = w.Template({Walk(0.0f)});
    tmpl.terrainTracking = true;
    ZActor& a = w.Spawn(tmpl, ZVec3(0, 0, 50), 90.0f);
    if (c.ground) {
      a.DropOnTerrain();
      // Replaces the measured 30 (50 over ground at 20), so landing at 22 shows restHeight is what
      // counts.
      a.restHeight = 2.0f;
    }
    a.motion.SetJumpEnabled(true);
    a.jumpUpSpeed = 10.0f;
    a.jumpGravity = -40.0f;
    a.jumpForwardSpeed = 5.0f;
    a.walkedDistance = 0.0f;
    a.StartJump();
    int frames = 0;
    while (a.InFlight() && frames < 200) {
      w.Frame(a, 0.05f);
      ++frames;
    }
    EXPECT_FALSE(a.InFlight()) << c.name;
    EXPECT_NEAR(a.position.z, c.landingZ, 1e-3f) << c.name;
    EXPECT_GT(a.position.x, 0.0f) << c.name;
    EXPECT_GT(a.walkedDistance, 0.0f) << c.name;
  }
}

// ProbeFlight tests the segment between its two points against walls. The first hit of an
// undeflected flight returns true, puts the actor back at previousPosition and restarts the fall
// straight down at fallStartSpeed, keeping the acceleration. Probes of a deflected flight return
// false and push the actor off the face instead.
TEST(ActorMotion, FlightAgainstAWall) {
  MotionWorld w;
  // A wall at y = -1000.5 facing -y; the flights come from below it.
  w.AddWall(Wall(ZVec3(20, -1000.5f, 0), ZVec3(-20, -1000.5f, 0)));
  w.BuildTrees();
  ZActor& a = w.Spawn(w.Template({}), ZVec3(0, -1001, 0));
  a.fallStartSpeed = 7.0f;
  a.previousPosition = ZVec3(0, -1002, 0);
  a.motion.Start(a.position, ZVec3(0, 10, 0), ZVec3(0, 0, -5));

  EXPECT_FALSE(a.ProbeFlight(ZVec3(0, -1003, 0), ZVec3(0, -1002, 0))) << "short of the wall";
  // The first hit stops the flight and drops it from where it was.
  EXPECT_TRUE(a.ProbeFlight(ZVec3(0, -1001, 0), ZVec3(0, -999, 0)));
  EXPECT_EQ(a.position, ZVec3(0, -1002, 0));
  EXPECT_TRUE(a.motion.IsDeflected());
  EXPECT_EQ(a.motion.GetVelocity(), ZVec3(0, 0, -7));
  EXPECT_EQ(a.motion.GetAcceleration(), ZVec3(0, 0, -5));

  // A deflected flight is pushed off the face along its normal, where the
  // line through the point and (1000 n.x, 1000 n.y) meets the face.
  const ZVec3 start = a.motion.GetStartPosition();
  EXPECT_FALSE(a.ProbeFlight(ZVec3(3, -1001, 0), ZVec3(3, -999, 0)));
  // With face normal (0, -1), the line from the probe's end (3, -999) to (0, -1000) meets y =
  // -1000.5 at x = 3 - 4.5 = -1.5. The actor goes 40 past the face along the normal, to (-1.5,
  // -1040.5).
  EXPECT_NEAR(a.position.x, -1.5f, 1e-3f);
  EXPECT_NEAR(a.position.y, -1040.5f, 1e-3f);
  const ZVec3 shift = a.motion.GetStartPosition() - start;
  // The start position moves by the actor's shift from the probe's end: (-1.5 - 3, -1040.5 + 999)
  // = (-4.5, -41.5).
  EXPECT_NEAR(shift.x, -4.5f, 1e-3f);
  EXPECT_NEAR(shift.y, -41.5f, 1e-3f);

  // When that line runs along the face there is no such point: the actor
  // stays at the point, the flight unshifted, and nothing turns NaN.
  const ZVec3 shifted = a.motion.GetStartPosition();
  // That line is y = -1000, parallel to the face at y = -1000.5.
  EXPECT_FALSE(a.ProbeFlight(ZVec3(3, -1001, 0), ZVec3(3, -1000, 0)));
  EXPECT_EQ(a.position, ZVec3(3, -1000, 0));
  EXPECT_EQ(a.motion.GetStartPosition(), shifted);
}
