// Closed-form flights: the path does not depend on how the time is cut.
#include <gtest/gtest.h>

#include "render/ballistic_motion.h"

namespace {

TEST(BallisticMotion, JumpUpAndBackDown) {
  ZBallisticMotion m;
  EXPECT_FALSE(m.IsInFlight());
  m.Start(ZVec3(0, 0, 0), ZVec3(0, 0, 100), ZVec3(0, 0, -400));
  EXPECT_TRUE(m.IsInFlight());
  const struct {
    float dt;
    float z;
    float vz;
  } steps[] = {
      {0.25f, 12.5f, 0.0f},    // the top
      {0.25f, 0.0f, -100.0f},  // back at the start, falling
      {0.0f, 0.0f, -100.0f},   // no time: nothing changes
      {-0.25f, 12.5f, 0.0f},   // backwards along the same parabola
  };
  for (const auto& s : steps) {
    const ZVec3 p = m.Advance(s.dt);
    EXPECT_FLOAT_EQ(p.z, s.z) << "dt " << s.dt;
    EXPECT_FLOAT_EQ(m.GetVelocity().z, s.vz) << "dt " << s.dt;
    EXPECT_EQ(p.x, 0.0f);
  }
  // Advancing never ends the flight: the owner does.
  EXPECT_TRUE(m.IsInFlight());
}

TEST(BallisticMotion, MovingTheStartShiftsThePath) {
  ZBallisticMotion a, b;
  for (ZBallisticMotion* m : {&a, &b}) {
    m->Start(ZVec3(1, 2, 3), ZVec3(5, 0, 100), ZVec3(0, 0, -400));
    m->Advance(0.1f);
  }
  b.SetStartPosition(b.GetStartPosition() + ZVec3(10, 0, 0));
  const ZVec3 pa = a.Advance(0.1f), pb = b.Advance(0.1f);
  EXPECT_FLOAT_EQ(pb.x - pa.x, 10.0f);
  EXPECT_FLOAT_EQ(pb.y, pa.y);
  EXPECT_FLOAT_EQ(pb.z, pa.z);
}

TEST(BallisticMotion, FrameCutDoesNotMatter) {
  ZBallisticMotion whole, pieces;
  for (ZBallisticMotion* m : {&whole, &pieces}) m->Start(ZVec3(), ZVec3(3, 4, 50), ZVec3(0, 0, -386));
  const ZVec3 w = whole.Advance(0.3f);
  ZVec3 p;
  for (int i = 0; i < 3; ++i) p = pieces.Advance(0.1f);
  EXPECT_NEAR(p.x, w.x, 1e-4f);
  EXPECT_NEAR(p.z, w.z, 1e-4f);
}

TEST(BallisticMotion, StartClearsDeflectedAndTime) {
  ZBallisticMotion m;
  m.Start(ZVec3(), ZVec3(0, 0, 10), ZVec3());
  m.Advance(1.0f);
  m.SetDeflected(true);
  m.Start(ZVec3(0, 0, 5), ZVec3(), ZVec3());
  EXPECT_FALSE(m.IsDeflected());
  EXPECT_EQ(m.GetTime(), 0.0f);
  EXPECT_EQ(m.Advance(0.0f).z, 5.0f);
}

}  // namespace
