// The walking camera against walls and the ground: steps, slides, falls,
// platforms and jumps, in worlds made of a few triangles.
#include <gtest/gtest.h>

#include <cmath>

#include "actor/actor_manager.h"
#include "camera_fixture.h"

using namespace ctest;

namespace {

// cos 45 degrees, which is also sin 45 degrees.
constexpr float kRoot2 = 0.70710678f;

// A camera at (0, 0, 100) looking along +y at speed 6, its first ground
// query made.
void Settle(CameraWorld& w, float speed = 6.0f) {
  // The collision trees are built before the first frame, and that first frame, with no key held,
  // makes the first ground query.
  w.BuildTrees();
  w.camera->moveSpeed = speed;
  w.Frame(0.5f);
}

TEST(CameraWalk, FreeSteps) {
  const struct {
    const char* name;
    float yaw;
    // A pointer to the engine's key member to hold for the frame; nullptr holds no key.
    uint8_t ZEngine::*key;
    ZVec3 moved;
  } cases[] = {
      {"forward along the yaw", 30, &ZEngine::moveForward, {3 * 0.8660254f, 1.5f, 0}},
      {"back", 90, &ZEngine::moveBack, {0, -3, 0}},
      {"strafe left", 90, &ZEngine::moveQ, {-3, 0, 0}},
      {"strafe right", 90, &ZEngine::moveE, {3, 0, 0}},
      {"no key", 90, nullptr, {0, 0, 0}},
  };
  // Each step is speed times time, 6 * 0.5 = 3 units; for yaw 30 that is (3 cos 30, 3 sin 30) =
  // (2.598, 1.5), and yaw 90 walks along +y.
  for (const auto& c : cases) {
    CameraWorld w;
    Settle(w);
    w.camera->yaw = c.yaw;
    w.camera->NormalizeAngles(true);
    w.Frame(0.5f, c.key);
    const ZVec3 p = w.camera->GetPosition();
    EXPECT_NEAR(p.x, c.moved.x, 1e-4f) << c.name;
    EXPECT_NEAR(p.y, c.moved.y, 1e-4f) << c.name;
    // There is no ground in these worlds, so the height stays 100.
    EXPECT_FLOAT_EQ(p.z, 100.0f) << c.name;
    EXPECT_FLOAT_EQ(w.camera->yaw, c.yaw) << c.name << ": turns for the step only";
  }
}

TEST(CameraWalk, ForwardAndBackTogetherWalkBack) {
  CameraWorld w;
  Settle(w);
  w.engine.moveForward = 1;
  w.engine.moveBack = 1;
  w.camera->Update(0.5f);
  // With both keys held the step goes back, to y = -3.
  EXPECT_NEAR(w.camera->GetPosition().y, -3.0f, 1e-4f);
}

TEST(CameraWalk, CollisionsOffStopFreeWalking) {
  CameraWorld w;
  Settle(w);
  w.camera->EnableCollisions(false);
  w.Frame(0.5f, &ZEngine::moveForward);
  // With collisions off the forward key moves the camera nowhere.
  EXPECT_EQ(w.camera->GetPosition(), ZVec3(0, 0, 100));
}

TEST(CameraWalk, Walls) {
  // Speed 6 gives a step of 3 and speed 2 a step of 1. A step of 1 plus the 5-unit probe reaches y
  // = 6, which hits the wall at 4 but not the wall at 7. The 45-degree slide has length 3 * cos
  // 45, about 2.121.
  const struct {
    const char* name;
    std::vector<Triangle> wall;
    float speed;
    float movedAlongWall;  // length of the move
    ZVec3 direction;       // of the move, when there is one
  } cases[] = {
      // x + y = 6, facing the camera: the step goes along it at cos 45.
      {"45 degrees: slides", Quad(ZVec3(3, 3, 100), ZVec3(kRoot2, -kRoot2, 0), 50, ZVec3(0, 0, 1), 50), 6,
       3 * kRoot2, {-kRoot2, kRoot2, 0}},
      {"head-on: stays", ttest::Square(ZVec3(0, 6, 100), 50, ZVec3(0, -1, 0)), 6, 0, {}},
      // The step ends at y = 1, but the probe reaches 5 units further.
      {"4 ahead, step 1: refused", ttest::Square(ZVec3(0, 4, 100), 50, ZVec3(0, -1, 0)), 2, 0, {}},
      {"7 ahead, step 1: free", ttest::Square(ZVec3(0, 7, 100), 50, ZVec3(0, -1, 0)), 2, 1, {0, 1, 0}},
      // Seen from behind a wall is no wall.
      {"back side: passes", ttest::Square(ZVec3(0, 6, 100), 50, ZVec3(0, 1, 0)), 6, 3, {0, 1, 0}},
  };
  for (const auto& c : cases) {
    CameraWorld w;
    w.AddWall(c.wall);
    Settle(w, c.speed);
    w.Frame(0.5f, &ZEngine::moveForward);
    const ZVec3 p = w.camera->GetPosition();
    EXPECT_FLOAT_EQ(p.z, 100.0f) << c.name;
    const ZVec3 moved = p - ZVec3(0, 0, 100);
    EXPECT_NEAR(moved.Length(), c.movedAlongWall, 1e-4f) << c.name;
    // A direction is checked only when there is a move to take it from.
    if (c.movedAlongWall > 0) {
      EXPECT_NEAR(moved.x / moved.Length(), c.direction.x, 1e-4f) << c.name;
      EXPECT_NEAR(moved.y / moved.Length(), c.direction.y, 1e-4f) << c.name;
    }
  }
}

TEST(CameraWalk, WallOfAnotherKindDoesNotStopTheCamera) {
  CameraWorld w;
  // Solid for actors only.
  ttest::AddPart(w.AddCollisionModel(false, true), ttest::Square(ZVec3(0, 6, 100), 50, ZVec3(0, -1, 0)));
  Settle(w);
  w.Frame(0.5f, &ZEngine::moveForward);
  // The wall does not stop the camera, which walks its full 3 units.
  EXPECT_NEAR(w.camera->GetPosition().y, 3.0f, 1e-4f);
}

TEST(CameraGround, EyeHeightOverASlope) {
  CameraWorld w;
  // z = x / 2.
  w.AddGround({Triangle{ZVec3(-100, -100, -50), ZVec3(100, -100, 50), ZVec3(100, 100, 50)},
               Triangle{ZVec3(-100, -100, -50), ZVec3(100, 100, 50), ZVec3(-100, 100, -50)}});
  Settle(w);
  // At x = 0 the slope's height is 0.
  EXPECT_NEAR(w.camera->initialGroundHeight, 0.0f, 1e-4f);
  w.camera->yaw = 0.0f;
  w.camera->NormalizeAngles(true);
  // Each frame moves 3 along +x, and the eye stays 100 above z = x / 2: after four frames x = 12
  // and z = 106.
  for (int i = 1; i <= 4; ++i) {
    w.Frame(0.5f, &ZEngine::moveForward);
    const ZVec3 p = w.camera->GetPosition();
    EXPECT_NEAR(p.x, 3.0f * i, 1e-3f);
    EXPECT_NEAR(p.z, 100.0f + p.x / 2, 1e-3f) << "frame " << i;
  }
  // Eye position handed to the engine.
  EXPECT_EQ(w.engine.eyePosition, w.camera->GetPosition());
}

// Ground at 0 up to x = 5, then 50 lower.
void AddLedge(CameraWorld& w) {
  w.AddGround(Quad(ZVec3(-47.5f, 0, 0), ZVec3(1, 0, 0), 52.5f, ZVec3(0, 1, 0), 100));
  w.AddGround(Quad(ZVec3(105, 0, -50), ZVec3(1, 0, 0), 100, ZVec3(0, 1, 0), 100));
}

TEST(CameraGround, DefaultThresholdNeverFalls) {
  CameraWorld w;
  AddLedge(w);
  Settle(w);
  w.camera->yaw = 0.0f;
  w.camera->NormalizeAngles(true);
  // Two steps of 3 reach x = 6, past the edge at 5; with the default threshold the camera drops
  // straight to -50 + 100 = 50 and never starts a flight.
  w.Frame(0.5f, &ZEngine::moveForward);
  w.Frame(0.5f, &ZEngine::moveForward);
  EXPECT_NEAR(w.camera->GetPosition().x, 6.0f, 1e-4f);
  EXPECT_FLOAT_EQ(w.camera->GetPosition().z, 50.0f);
  EXPECT_FALSE(w.camera->motion.IsInFlight());
}

TEST(CameraGround, DropPastTheThresholdFallsAndLands) {
  CameraWorld w;
  AddLedge(w);
  Settle(w);
  // The 5 and the 400 show up below as the starting velocity -5 and the acceleration -400.
  w.camera->SetFallParameters(10, 5, 400);
  w.camera->yaw = 0.0f;
  w.camera->NormalizeAngles(true);
  w.Frame(0.5f, &ZEngine::moveForward);
  w.Frame(0.5f, &ZEngine::moveForward);
  ASSERT_TRUE(w.camera->motion.IsInFlight());
  EXPECT_FLOAT_EQ(w.camera->GetPosition().z, 100.0f);
  EXPECT_FLOAT_EQ(w.camera->motion.GetVelocity().z, -5.0f);
  EXPECT_FLOAT_EQ(w.camera->motion.GetAcceleration().z, -400.0f);
  float lastZ = 100.0f;
  // At most 40 frames of 0.05, two seconds in all; z must never rise while falling.
  for (int i = 0; i < 40 && w.camera->motion.IsInFlight(); ++i) {
    w.Frame(0.05f);
    EXPECT_LE(w.camera->GetPosition().z, lastZ);
    lastZ = w.camera->GetPosition().z;
  }
  EXPECT_FALSE(w.camera->motion.IsInFlight());
  EXPECT_FLOAT_EQ(w.camera->GetPosition().z, 50.0f);  // ground + eye height
}

TEST(CameraGround, NoGroundKeepsTheLastHeight) {
  CameraWorld w;
  w.AddGround(Floor(20, 0, 0, 10));
  Settle(w);
  w.camera->SetFallParameters(10, 5, 400);
  w.camera->yaw = 0.0f;
  w.camera->NormalizeAngles(true);
  // Six steps of 3 reach x = 18; past the floor's end there is no ground, so the height of 100 and
  // a groundHeight of 20 are kept, and no fall starts.
  for (int i = 0; i < 6; ++i) w.Frame(0.5f, &ZEngine::moveForward);  // off the edge at x = 10
  EXPECT_NEAR(w.camera->GetPosition().x, 18.0f, 1e-3f);
  EXPECT_FLOAT_EQ(w.camera->GetPosition().z, 100.0f);
  EXPECT_FLOAT_EQ(w.camera->groundHeight, 20.0f);
  EXPECT_FALSE(w.camera->motion.IsInFlight());
}

TEST(CameraGround, PlatformCarriesAndTurnsTheCamera) {
  CameraWorld w;
  ZActor* platform = w.AddPlatformActor();
  ZObject* deck = ttest::AddPart(*platform, Floor(0, 0, 0, 50));
  deck->platformTerrain = 1;
  w.BuildTrees();
  w.camera->SetPosition(ZVec3(10, 0, 100));
  w.camera->yaw = 90.0f;
  w.camera->NormalizeAngles(true);
  // The ride starts only after the first ground query.
  for (int i = 0; i < 3; ++i) w.Frame(0.1f);  // first query, then the ride starts
  ASSERT_TRUE(w.camera->ridingPlatform);
  EXPECT_EQ(w.camera->lastPlatformModel, platform);

  // A 90-degree turn about z, in radians, carries the camera from (10, 0) to (0, 10) and turns its
  // yaw from 90 to 180.
  platform->modelMatrix.Rotate(2, 90.0f * 0.017453292f);
  // The deck's world face planes are rebuilt so the next ground query sees the turned deck.
  deck->BuildWorldFacePlanes();
  w.Frame(0.1f);
  const ZVec3 p = w.camera->GetPosition();
  EXPECT_NEAR(p.x, 0.0f, 1e-4f);
  EXPECT_NEAR(p.y, 10.0f, 1e-4f);
  EXPECT_FLOAT_EQ(p.z, 100.0f);
  EXPECT_NEAR(std::remainder(w.camera->yaw - 180.0f, 360.0f), 0.0f, 1e-3f);  // turned by 90
  EXPECT_NEAR(w.camera->cosYaw, -1.0f, 1e-5f);
}

TEST(CameraGround, CollapsedPlatformIsNotRidden) {
  CameraWorld w;
  ZActor* platform = w.AddPlatformActor();
  ZObject* deck = ttest::AddPart(*platform, Floor(0, 0, 0, 50));
  deck->platformTerrain = 1;
  w.BuildTrees();
  w.camera->SetPosition(ZVec3(10, 0, 100));
  for (int i = 0; i < 2; ++i) w.Frame(0.1f);
  // With the deck's matrix collapsed, the camera stops riding and stays where it was.
  deck->objectMatrix.SetScale(0, 0, 0);  // no inverse
  w.Frame(0.1f);
  w.Frame(0.1f);
  EXPECT_FALSE(w.camera->ridingPlatform);
  EXPECT_EQ(w.camera->GetPosition(), ZVec3(10, 0, 100));
}

TEST(CameraJump, NeedsJumpParameters) {
  CameraWorld w;
  Settle(w);
  w.camera->Jump();
  // Jumping is not enabled, so Jump starts no flight.
  EXPECT_FALSE(w.camera->motion.IsInFlight());
}

TEST(CameraJump, Directions) {
  const struct {
    const char* name;
    bool lookAt;
    uint8_t ZEngine::*key;
    ZVec3 velocity;
  } cases[] = {
      {"idle: forward speed along the yaw", false, nullptr, {0, 3, 20}},
      {"walking: move speed + forward speed", false, &ZEngine::moveForward, {0, 9, 20}},
      {"strafing right: to the right", false, &ZEngine::moveE, {9, 0, 20}},
      {"strafing left", false, &ZEngine::moveQ, {-9, 0, 20}},
      {"back", false, &ZEngine::moveBack, {0, -9, 20}},
      {"look-at mode: straight up", true, &ZEngine::moveForward, {0, 0, 20}},
  };
  // The up speed is 20 in every case. Standing still jumps at the forward speed of 3 along yaw 90;
  // walking adds the move speed, 6 + 3 = 9, in the walking direction; look-at mode jumps straight
  // up.
  for (const auto& c : cases) {
    CameraWorld w;
    Settle(w);
    w.camera->jumpUpSpeed = 20;
    w.camera->jumpForwardSpeed = 3;
    w.camera->jumpGravity = -400;
    w.camera->motion.SetJumpEnabled(true);
    w.camera->lookAtMode = c.lookAt;
    // The key is held only while Jump runs, and Hold() with no key releases it.
    w.Hold(c.key);
    w.camera->Jump();
    w.Hold();
    ASSERT_TRUE(w.camera->motion.IsInFlight()) << c.name;
    const ZVec3 v = w.camera->motion.GetVelocity();
    EXPECT_NEAR(v.x, c.velocity.x, 1e-4f) << c.name;
    EXPECT_NEAR(v.y, c.velocity.y, 1e-4f) << c.name;
    EXPECT_FLOAT_EQ(v.z, c.velocity.z) << c.name;
    // Strafing or stepping back turns the yaw only for the jump.
    EXPECT_FLOAT_EQ(w.camera->yaw, 90.0f) << c.name << ": the yaw comes back";
  }
}

TEST(CameraJump, GivenSpeedsWin) {
  CameraWorld w;
  Settle(w);
  w.camera->jumpForwardSpeed = 3;
  w.camera->walkJumpSpeed = 11;
  w.camera->walkJumpSpeedGiven = true;
  w.camera->idleJumpSpeed = 1;
  w.camera->idleJumpSpeedGiven = true;
  w.camera->motion.SetJumpEnabled(true);
  w.camera->Jump();
  // The given idle speed of 1 replaces the forward speed of 3, and the given walking speed of 11
  // replaces 6 + 3.
  EXPECT_NEAR(w.camera->motion.GetVelocity().y, 1.0f, 1e-5f);
  w.Hold(&ZEngine::moveForward);
  w.camera->Jump();
  EXPECT_NEAR(w.camera->motion.GetVelocity().y, 11.0f, 1e-5f);
}

TEST(CameraJump, FlightLandsOnTheGround) {
  CameraWorld w;
  w.AddGround(Floor(0));
  Settle(w);
  w.camera->jumpUpSpeed = 100;
  w.camera->jumpGravity = -400;
  w.camera->motion.SetJumpEnabled(true);
  w.camera->Jump();
  float top = 0.0f;
  for (int i = 0; i < 20 && w.camera->motion.IsInFlight(); ++i) {
    w.Frame(0.05f);
    top = std::max(top, w.camera->GetPosition().z);
  }
  EXPECT_FALSE(w.camera->motion.IsInFlight());
  // The peak is v² / (2g) = 100² / 800 = 12.5 above 100; at t = 100 / 400 = 0.25, the fifth frame
  // of 0.05, the camera is exactly at the top.
  EXPECT_NEAR(top, 112.5f, 0.1f);
  EXPECT_FLOAT_EQ(w.camera->GetPosition().z, 100.0f);
}

TEST(CameraWalk, RemovedActorIsForgottenByEveryCamera) {
  CameraWorld w;
  auto* second = new ZCamera(&w.engine);
  w.world.cameras.push_back(second);
  ZActor actor(&w.engine);
  // Both cameras in the world link the same actor, both as linked actor and as navigation actor.
  for (ZCamera* c : w.world.cameras) {
    c->SetLinkedActor(&actor);
    c->navigationActor = &actor;
  }
  // Removing the actor through the actor manager must clear both pointers in every camera of the
  // world.
  w.world.GetActorManager()->RemoveActor(&actor);
  for (ZCamera* c : w.world.cameras) {
    EXPECT_EQ(c->GetLinkedActor(), nullptr);
    EXPECT_EQ(c->navigationActor, nullptr);
  }
}

}  // namespace
