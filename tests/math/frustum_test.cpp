#include <gtest/gtest.h>

#include <cmath>

#include "foundation/math/math.h"

namespace {

// A perspective projection as GL builds it, column-major.
void Perspective(float fovyDegrees, float aspect, float zNear, float zFar, float out[16]) {
  const float f = 1.0f / std::tan(fovyDegrees * 0.017453292f / 2);
  for (int i = 0; i < 16; ++i) out[i] = 0;
  out[0] = f / aspect;
  out[5] = f;
  out[10] = (zFar + zNear) / (zNear - zFar);
  out[11] = -1;
  out[14] = 2 * zFar * zNear / (zNear - zFar);
}

class FrustumTest : public ::testing::Test {
 protected:
  void SetUp() override {
    float proj[16];
    Perspective(60, 4.0f / 3.0f, 1, 100, proj);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    frustum.ExtractPlanes(proj, identity);
    // The near plane is z = -1 up to rounding; find the z where its distance is exactly 0.
    const float* n = frustum.planes[ZFrustum::kNear];
    nearZ = -n[3] / n[2];
    ASSERT_EQ(frustum.Distance(ZFrustum::kNear, 0, 0, nearZ), 0.0f);
    ASSERT_NEAR(nearZ, -1.0f, 1e-6f);
  }
  ZFrustum frustum;
  float nearZ = 0;
};

TEST_F(FrustumTest, PlanesAreNormalisedAndPointsClassify) {
  for (int i = 0; i < ZFrustum::kPlaneCount; ++i) {
    const float* p = frustum.planes[i];
    EXPECT_NEAR(p[0] * p[0] + p[1] * p[1] + p[2] * p[2], 1.0f, 1e-6f) << i;
  }
  // The near plane of this projection is z = -1 facing -z, the far one z = -100.
  EXPECT_FLOAT_EQ(frustum.planes[ZFrustum::kNear][2], -1.0f);
  EXPECT_FLOAT_EQ(frustum.planes[ZFrustum::kNear][3], -1.0f);
  EXPECT_NEAR(frustum.planes[ZFrustum::kFar][3] / frustum.planes[ZFrustum::kFar][2], 100.0f, 1e-3f);
  // Left and right planes face inward.
  EXPECT_LT(frustum.planes[ZFrustum::kRight][0], 0.0f);
  EXPECT_GT(frustum.planes[ZFrustum::kLeft][0], 0.0f);
  EXPECT_GT(frustum.planes[ZFrustum::kBottom][1], 0.0f);
  EXPECT_LT(frustum.planes[ZFrustum::kTop][1], 0.0f);

  struct Case {
    ZVec3 p;
    bool inside;
  };
  const float halfWidthAt50 = 50 * std::tan(30 * 0.017453292f) * 4 / 3;
  const Case cases[] = {
      {{0, 0, -50}, true},
      {{0, 0, -150}, false},
      {{0, 0, -0.5f}, false},
      {{0, 0, 50}, false},
      {{halfWidthAt50 * 0.99f, 0, -50}, true},
      {{halfWidthAt50 * 1.01f, 0, -50}, false},
      {{-halfWidthAt50 * 1.01f, 0, -50}, false},
      {{0, 50 * std::tan(30 * 0.017453292f) * 1.01f, -50}, false},
      {{0, 50 * std::tan(30 * 0.017453292f) * 0.99f, -50}, true},
  };
  for (const auto& c : cases) {
    // A point is a sphere of (almost) no size and a cube of half size 0.
    EXPECT_EQ(frustum.TestSphere(c.p.x, c.p.y, c.p.z, 1e-6f), c.inside) << c.p.x << " " << c.p.y << " " << c.p.z;
    EXPECT_EQ(frustum.TestCube(c.p.x, c.p.y, c.p.z, 0), c.inside) << c.p.x << " " << c.p.y << " " << c.p.z;
  }
}

TEST_F(FrustumTest, SphereBoundaries) {
  // Centre exactly on the near plane with radius 0: touching from outside is outside.
  EXPECT_FALSE(frustum.TestSphere(0, 0, nearZ, 0));
  EXPECT_TRUE(frustum.TestSphere(0, 0, nearZ, 1e-6f));
  // Centre 0.5 behind the near plane, radius 1: reaches into the view.
  EXPECT_NEAR(frustum.Distance(ZFrustum::kNear, 0, 0, -0.5f), -0.5f, 1e-6f);
  EXPECT_TRUE(frustum.TestSphere(0, 0, -0.5f, 1));
  // Just short of the far plane from behind: outside; reaching past it: inside.
  EXPECT_FALSE(frustum.TestSphere(0, 0, -102, 1.9f));
  EXPECT_TRUE(frustum.TestSphere(0, 0, -102, 2.1f));
  EXPECT_TRUE(frustum.TestSphere(0, 0, -150, 60));
}

TEST_F(FrustumTest, BoxBoundaries) {
  ZBoundingBox flat;
  flat.Extend(ZVec3(-0.5f, -0.5f, nearZ));
  flat.Extend(ZVec3(0.5f, 0.5f, nearZ));
  flat.BuildCorners();
  // All eight corners exactly on the near plane: outside, though the sphere reaches in.
  EXPECT_TRUE(frustum.TestSphere(0, 0, nearZ, 1));
  EXPECT_FALSE(frustum.TestBox(flat.corners, 0, 0, nearZ, 1));
  // The same box a little deeper is in view.
  ZBoundingBox deeper;
  deeper.Extend(ZVec3(-0.5f, -0.5f, -2));
  deeper.Extend(ZVec3(0.5f, 0.5f, -1));
  deeper.BuildCorners();
  EXPECT_TRUE(frustum.TestBox(deeper.corners, 0, 0, -1.5f, 1));
  // The sphere test comes first: a box whose sphere is outside is outside.
  EXPECT_FALSE(frustum.TestBox(deeper.corners, 0, 0, 10, 1));
  // A box straddling the far plane is in view.
  ZBoundingBox far;
  far.Extend(ZVec3(-1, -1, -110));
  far.Extend(ZVec3(1, 1, -90));
  far.BuildCorners();
  EXPECT_TRUE(frustum.TestBox(far.corners, 0, 0, -100, 11));
}

TEST_F(FrustumTest, CubeBoundaries) {
  EXPECT_TRUE(frustum.TestCube(0, 0, -50, 0));
  EXPECT_FALSE(frustum.TestCube(0, 0, nearZ, 0));  // centre on the near plane
  EXPECT_TRUE(frustum.TestCube(0, 0, -1, 0.1f));  // reaches into the view
  EXPECT_FALSE(frustum.TestCube(0, 0, -120, 10)); // wholly beyond the far plane
  EXPECT_TRUE(frustum.TestCube(0, 0, -105, 10));  // straddles it
}

TEST(Frustum, ModelviewMovesTheView) {
  float proj[16];
  Perspective(60, 4.0f / 3.0f, 1, 100, proj);
  // Camera moved to z = +50: the world is translated by -50 along z.
  float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -50, 1};
  ZFrustum f;
  f.ExtractPlanes(proj, view);
  EXPECT_TRUE(f.TestSphere(0, 0, 0, 0.01f));
  EXPECT_FALSE(f.TestSphere(0, 0, 49.5f, 0.01f));
  EXPECT_FALSE(f.TestSphere(0, 0, -60, 0.01f));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(f.projection[i], proj[i]);
}

}  // namespace
