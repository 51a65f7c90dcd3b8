/*
 * Checks the vector, matrix, quaternion, plane, colour and bounding-box maths against hand-worked
 * values. Most checks sit in one table of named lambdas. Each lambda returns a gtest
 * AssertionResult, so its own failure text reaches the report. A single loop runs every row with
 * EXPECT_TRUE, so one failing row does not hide the rest. A second test inverts 500 seeded random
 * transforms and checks both products against the identity, and a third round-trips quaternions
 * chosen to reach each case of FromMatrix and ties the Rotate matrices to the same sign
 * convention.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>

#include "foundation/math/math.h"

namespace {

// Float value of pi for the quarter turns. In float, sin and cos at kPi / 2 are not exactly 1 and
// 0, so the checks that use it keep the default tolerance instead of 0.
constexpr float kPi = 3.14159265358979f;

::testing::AssertionResult VecNear(const ZVec3& got, const ZVec3& want, float eps = 1e-5f) {
  // Passes only when every component is within eps, inclusive. An eps of 0 asks for exact
  // equality, used where the arithmetic is exact, such as sums of small integers. A NaN component
  // fails, since any comparison with NaN is false.
  if (std::fabs(got.x - want.x) <= eps && std::fabs(got.y - want.y) <= eps && std::fabs(got.z - want.z) <= eps)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << got.x << ", " << got.y << ", " << got.z << ") != (" << want.x
                                       << ", " << want.y << ", " << want.z << ")";
}

::testing::AssertionResult MatNear(const ZMatrix4& got, const ZMatrix4& want, float eps) {
  // Walks all 16 stored elements in order and reports the first one that is off. The negated <=
  // makes a NaN element count as a mismatch rather than slip through.
  for (int i = 0; i < 16; ++i)
    if (!(std::fabs(got.m[i] - want.m[i]) <= eps))
      return ::testing::AssertionFailure() << "element " << i << ": " << got.m[i] << " != " << want.m[i];
  return ::testing::AssertionSuccess();
}

// Starts from a default matrix and sets only its translation. These tests treat the default matrix
// as the identity, as the comparisons with ZMatrix4() further down show.
ZMatrix4 Translation(float x, float y, float z) {
  ZMatrix4 m;
  m.SetTranslation(x, y, z);
  return m;
}

// One row per edge case: a name and a check that returns its own result.
struct EdgeCase {
  const char* name;
  // The check returns its result instead of asserting inside. This lets a row add detail with <<,
  // and lets the loop at the end attach the row's name.
  std::function<::testing::AssertionResult()> check;
};

TEST(Maths, EdgeCases) {
  const EdgeCase cases[] = {
      {"normalising zero leaves zero",
       [] {
         ZVec3 v;
         // Zero length has no direction, so the result must stay exactly (0, 0, 0), compared at
         // eps 0, with no NaN.
         return VecNear(v.Normalize(), ZVec3(0, 0, 0), 0);
       }},
      {"normalising below the length threshold leaves the vector",
       [] {
         // A length of 1e-6 is under the threshold, so Normalize must leave the vector untouched.
         // Checking v itself afterwards shows that the call works on v in place.
         ZVec3 v(0, 0, 0.000001f);
         v.Normalize();
         return VecNear(v, ZVec3(0, 0, 0.000001f), 0);
       }},
      {"normalising makes unit length",
       [] {
         // A 3-4-5 triangle: the length is 5, so (3, 0, 4) / 5 = (0.6, 0, 0.8). The division is
         // not exact in float, hence the default eps.
         ZVec3 v(3, 0, 4);
         return VecNear(v.Normalize(), ZVec3(0.6f, 0, 0.8f));
       }},
      {"cross product of x and y is z",
       [] { return VecNear(CrossProduct(ZVec3(1, 0, 0), ZVec3(0, 1, 0)), ZVec3(0, 0, 1), 0); }},
      {"rotate about axis 3 leaves the matrix unchanged",
       [] {
         ZMatrix4 m = Translation(1, 2, 3);
         // An off-diagonal value on top of the translation makes any change anywhere visible in
         // the exact comparison.
         m.m[1] = 0.5f;
         const ZMatrix4 before = m;
         // Axes 3 and -1 lie outside 0..2, the range the other rows use for x, y and z. Both calls
         // must leave every element as it was.
         m.Rotate(3, 1.0f);
         m.Rotate(-1, 1.0f);
         return MatNear(m, before, 0);
       }},
      {"a quarter turn about x takes (0, 1, 0) to (0, 0, 1)",
       [] {
         ZMatrix4 m;
         m.Rotate(0, kPi / 2);
         // Right-handed quarter turns: about x, +y goes to +z; about y, +z goes to +x; about z, +x
         // goes to +y.
         return VecNear(m.TransformPoint(ZVec3(0, 1, 0)), ZVec3(0, 0, 1));
       }},
      {"a quarter turn about y takes (0, 0, 1) to (1, 0, 0)",
       [] {
         ZMatrix4 m;
         m.Rotate(1, kPi / 2);
         return VecNear(m.TransformPoint(ZVec3(0, 0, 1)), ZVec3(1, 0, 0));
       }},
      {"a quarter turn about z takes (1, 0, 0) to (0, 1, 0)",
       [] {
         ZMatrix4 m;
         m.Rotate(2, kPi / 2);
         return VecNear(m.TransformPoint(ZVec3(1, 0, 0)), ZVec3(0, 1, 0));
       }},
      {"later rotations apply after earlier ones: x then z gives Rz Rx",
       [] {
         // Each Rotate acts after the rotations already in the matrix, so m is Rz Rx and n is Rx
         // Rz. The two orders send (0, 1, 0) to different places, and that difference is what
         // tells them apart.
         ZMatrix4 m;
         m.Rotate(0, kPi / 2);  // (0,1,0) -> (0,0,1)
         m.Rotate(2, kPi / 2);  // (0,0,1) stays
         ZMatrix4 n;
         n.Rotate(2, kPi / 2);  // (0,1,0) -> (-1,0,0)
         n.Rotate(0, kPi / 2);  // (-1,0,0) stays
         // The first failing check is returned as it is, so its message is the one reported.
         auto r = VecNear(m.TransformPoint(ZVec3(0, 1, 0)), ZVec3(0, 0, 1));
         if (!r) return r;
         return VecNear(n.TransformPoint(ZVec3(0, 1, 0)), ZVec3(-1, 0, 0));
       }},
      {"rotation keeps an existing translation rotated with it",
       [] {
         ZMatrix4 m = Translation(1, 0, 0);
         // The rotation also turns the translation: (1, 0, 0) turned a quarter about z is (0, 1,
         // 0). So Rotate multiplies the whole matrix, not only its 3 x 3 block.
         m.Rotate(2, kPi / 2);
         return VecNear(m.GetTranslation(), ZVec3(0, 1, 0));
       }},
      {"transform point adds the translation, transform direction does not",
       [] {
         const ZMatrix4 m = Translation(10, 20, 30);
         // A point carries the translation: (1, 2, 3) + (10, 20, 30) = (11, 22, 33). A direction
         // comes through unchanged. Both results are exact, so eps is 0.
         auto r = VecNear(m.TransformPoint(ZVec3(1, 2, 3)), ZVec3(11, 22, 33), 0);
         if (!r) return r;
         return VecNear(m.TransformDirection(ZVec3(1, 2, 3)), ZVec3(1, 2, 3), 0);
       }},
      {"SetScale keeps the translation",
       [] {
         ZMatrix4 m = Translation(4, 5, 6);
         // Only the scale changes. (1, 1, 1) scaled by (2, 3, 4) is (2, 3, 4), and adding the kept
         // (4, 5, 6) gives (6, 8, 10).
         m.SetScale(2, 3, 4);
         auto r = VecNear(m.GetTranslation(), ZVec3(4, 5, 6), 0);
         if (!r) return r;
         return VecNear(m.TransformPoint(ZVec3(1, 1, 1)), ZVec3(6, 8, 10), 0);
       }},
      {"Translate adds, SetTranslation replaces",
       [] {
         ZMatrix4 m = Translation(1, 1, 1);
         // (1, 1, 1) + (1, 2, 3) = (2, 3, 4). The later SetTranslation then drops that sum
         // entirely.
         m.Translate(1, 2, 3);
         auto r = VecNear(m.GetTranslation(), ZVec3(2, 3, 4), 0);
         if (!r) return r;
         m.SetTranslation(-1, 0, 0);
         return VecNear(m.GetTranslation(), ZVec3(-1, 0, 0), 0);
       }},
      {"product is this times other",
       [] {
         ZMatrix4 s;
         // Worked through: the scale takes (1, 1, 1) to (2, 2, 2), then the translation adds (1,
         // 0, 0), giving (3, 2, 2).
         s.SetScale(2, 2, 2);
         // T x S scales first, then translates.
         return VecNear(Translation(1, 0, 0).Multiply(s).TransformPoint(ZVec3(1, 1, 1)), ZVec3(3, 2, 2), 0);
       }},
      {"determinant of a scale matrix",
       [] {
         ZMatrix4 m;
         m.SetScale(2, 3, 4);
         // The determinant of diag(2, 3, 4, 1) is 2 * 3 * 4 = 24. Products of small integers are
         // exact in float, so == is fair here.
         if (m.Determinant() == 24.0f) return ::testing::AssertionSuccess();
         return ::testing::AssertionFailure() << m.Determinant();
       }},
      {"a singular matrix inverts to non-finite values",
       [] {
         ZMatrix4 m;
         // A zero y scale makes the determinant 0. The check only asks that at least one of the 16
         // output elements be inf or NaN.
         m.SetScale(1, 0, 1);
         ZMatrix4 inv;
         m.Inverse(inv);
         bool nonFinite = false;
         for (float v : inv.m) nonFinite |= !std::isfinite(v);
         return nonFinite ? ::testing::AssertionSuccess() : ::testing::AssertionFailure();
       }},
      {"inverse transpose of a scale maps normals by the reciprocal",
       [] {
         // The translation set first must not reach the result, because directions ignore it. The
         // inverse transpose of diag(2, 4, 8) has the reciprocals 0.5, 0.25 and 0.125 on its
         // diagonal, which is how normals are carried under a scale.
         ZMatrix4 m = Translation(5, 5, 5);
         m.SetScale(2, 4, 8);
         ZMatrix4 it;
         m.InverseTranspose(it);
         return VecNear(it.TransformDirection(ZVec3(1, 1, 1)), ZVec3(0.5f, 0.25f, 0.125f));
       }},
      {"slerp of a quaternion with itself returns it for every t",
       [] {
         // A unit quaternion, since 0.25 * 4 = 1. Equal inputs must give q back bit for bit,
         // compared with ==, for every t, including t = 2 outside [0, 1].
         const ZQuaternion q(0.5f, 0.5f, 0.5f, 0.5f);
         for (float t : {0.0f, 0.3f, 1.0f, 2.0f}) {
           ZQuaternion out;
           ZQuaternion::Slerp(q, q, t, out);
           if (!(out == q)) return ::testing::AssertionFailure() << "t=" << t;
         }
         return ::testing::AssertionSuccess();
       }},
      {"slerp with the negation returns the first quaternion, t = 1 included",
       [] {
         // q and its negation are the same rotation, with a dot product of -1. Taking the shorter
         // arc means q comes back for every t; in particular, t = 1 must not return the negation.
         const ZQuaternion q(1, 0, 0, 0);
         for (float t : {0.0f, 0.5f, 1.0f}) {
           ZQuaternion out;
           ZQuaternion::Slerp(q, q.Negate(), t, out);
           if (!(out == q)) return ::testing::AssertionFailure() << "t=" << t;
         }
         return ::testing::AssertionSuccess();
       }},
      {"slerp halfway between identity and a quarter turn about z takes the shorter arc",
       [] {
         const float h = std::sqrt(0.5f);
         ZQuaternion out;
         // The second is given negated: the shortest arc still ends at the eighth turn.
         ZQuaternion::Slerp(ZQuaternion(1, 0, 0, 0), ZQuaternion(-h, 0, 0, -h), 0.5f, out);
         // A quarter turn about z has a half-angle of pi / 4, so halfway gives a half-angle of pi
         // / 8: w = cos(pi / 8) and z = sin(pi / 8). Both inputs have zero x and y, so those must
         // come out exactly 0.
         const float c = std::cos(kPi / 8), s = std::sin(kPi / 8);
         if (std::fabs(out.w - c) < 1e-5f && std::fabs(out.z - s) < 1e-5f && out.x == 0 && out.y == 0)
           return ::testing::AssertionSuccess();
         return ::testing::AssertionFailure() << out.w << " " << out.x << " " << out.y << " " << out.z;
       }},
      {"identity matrix gives the quaternion (1, 0, 0, 0)",
       [] {
         ZQuaternion q;
         // The identity gives (1, 0, 0, 0) exactly, with w first as in the constructor.
         q.FromMatrix(ZMatrix4());
         return q == ZQuaternion(1, 0, 0, 0) ? ::testing::AssertionSuccess() : ::testing::AssertionFailure();
       }},
      {"ToMatrix writes only the rotation block",
       [] {
         ZMatrix4 m;
         // Filling every element with 7 marks what ToMatrix leaves alone. The wanted result has
         // the identity 3 x 3 block at indices 0-2, 4-6 and 8-10, and 7 still at indices 3, 7, 11
         // and 12-15.
         for (int i = 0; i < 16; ++i) m.m[i] = 7.0f;
         ZQuaternion(1, 0, 0, 0).ToMatrix(m);
         const float want[16] = {1, 0, 0, 7, 0, 1, 0, 7, 0, 0, 1, 7, 7, 7, 7, 7};
         for (int i = 0; i < 16; ++i)
           if (m.m[i] != want[i]) return ::testing::AssertionFailure() << "element " << i;
         return ::testing::AssertionSuccess();
       }},
      {"default quaternion is all zero and default plane is all zero",
       [] {
         // Unlike the default matrix, a default quaternion is not the identity; it is all zero.
         ZQuaternion q;
         ZPlane p;
         if (q == ZQuaternion(0, 0, 0, 0) && p.normal == ZVec3() && p.d == 0.0 && p.tag == 0)
           return ::testing::AssertionSuccess();
         return ::testing::AssertionFailure();
       }},
      {"plane Assign keeps the destination's tag",
       [] {
         ZPlane dst;
         dst.tag = 42;
         // Assign copies normal and d but not the tag, so 42 survives and 7 does not arrive.
         ZPlane src = ZPlane::CopyFace(ZVec3(0, 0, 1), -3.0);
         src.tag = 7;
         dst.Assign(src);
         if (dst.tag == 42 && dst.d == -3.0 && dst.normal == ZVec3(0, 0, 1)) return ::testing::AssertionSuccess();
         return ::testing::AssertionFailure() << dst.tag;
       }},
      {"CopyFace and FromPoints set the tag to 0",
       [] {
         ZPlane src;
         src.tag = 9;
         // Built planes start with tag 0, even when copied from a plane whose tag is 9.
         if (ZPlane::CopyFace(src).tag != 0) return ::testing::AssertionFailure();
         if (ZPlane::FromPoints(ZVec3(0, 0, 0), ZVec3(1, 0, 0), ZVec3(0, 1, 0)).tag != 0)
           return ::testing::AssertionFailure();
         return ::testing::AssertionSuccess();
       }},
      {"FromPoints: the winding decides the front",
       [] {
         // (a - b) x (b - c) for a counter-clockwise triangle seen from +z points up.
         const ZPlane p = ZPlane::FromPoints(ZVec3(0, 0, 5), ZVec3(1, 0, 5), ZVec3(0, 1, 5));
         // Worked: a - b = (-1, 0, 0) and b - c = (1, -1, 0), whose cross product is (0, 0, 1).
         // With d = -5 the plane is z = 5, and (0, 0, 6) lies at distance +1.
         auto r = VecNear(p.normal, ZVec3(0, 0, 1));
         if (!r) return r;
         if (p.d != -5.0) return ::testing::AssertionFailure() << p.d;
         if (!(p.Distance(ZVec3(0, 0, 6)) > 0)) return ::testing::AssertionFailure() << "above is not in front";
         return ::testing::AssertionSuccess();
       }},
      {"a line meets a plane beyond its two points",
       [] {
         const ZPlane p = ZPlane::CopyFace(ZVec3(0, 0, 1), -10.0);  // z = 10
         // The plane is z = 10. The line through (1, 2, 0) and (1, 2, 1) reaches it at parameter
         // 10, well outside the segment, so IntersectLine treats the two points as an infinite
         // line.
         return VecNear(p.IntersectLine(ZVec3(1, 2, 0), ZVec3(1, 2, 1)), ZVec3(1, 2, 10));
       }},
      {"a line parallel to the plane gives non-finite coordinates",
       [] {
         const ZPlane p = ZPlane::CopyFace(ZVec3(0, 0, 1), -10.0);
         // The direction (1, 0, 0) has a zero dot product with the normal. The test expects a
         // non-finite x rather than any other error value.
         const ZVec3 v = p.IntersectLine(ZVec3(0, 0, 0), ZVec3(1, 0, 0));
         return std::isfinite(v.x) ? ::testing::AssertionFailure() : ::testing::AssertionSuccess();
       }},
      {"colour defaults: ZColor4 alpha 1, ZColor3 black",
       [] {
         ZColor4 c4;
         ZColor3 c3;
         // The defaults differ: a ZColor4 starts with alpha 1, while a ZColor3 has no alpha and is
         // all zero.
         if (c4 == ZColor4(0, 0, 0, 1) && c3 == ZColor3(0, 0, 0)) return ::testing::AssertionSuccess();
         return ::testing::AssertionFailure();
       }},
      {"colour arithmetic",
       [] {
         ZColor4 a(0.5f, 0.25f, 1.0f, 1.0f);
         const ZColor4 b(0.25f, 0.25f, 0.5f, 0.5f);
         // Add and Subtract leave a unchanged: subtracting b afterwards still gives a's original
         // values minus b. There is no clamping, so 1.5 is kept above 1.
         if (!(a.Add(b) == ZColor4(0.75f, 0.5f, 1.5f, 1.5f))) return ::testing::AssertionFailure() << "add";
         if (!(a.Subtract(b) == ZColor4(0.25f, 0, 0.5f, 0.5f))) return ::testing::AssertionFailure() << "sub";
         // ScaleInPlace changes a itself and returns the scaled value, so both must equal (1, 0.5,
         // 2, 2).
         const ZColor4 scaled = a.ScaleInPlace(2.0f);
         if (!(scaled == ZColor4(1, 0.5f, 2, 2)) || !(a == scaled)) return ::testing::AssertionFailure() << "scale";
         ZColor4 c;
         // Assign returns the assigned value and also leaves c equal to b.
         if (!(c.Assign(b) == b) || !(c == b)) return ::testing::AssertionFailure() << "assign";
         ZColor4* owned = new ZColor4(b);  // deletable through the base
         const bool copied = *owned == b;
         delete owned;
         return copied ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "copy";
       }},
      {"empty bounding box is inside out and widens to the first point",
       [] {
         ZBoundingBox box;
         // An empty box is inside out, with min 1e8 and max -1e8. The first Extend therefore sets
         // both min and max to that point.
         if (box.minX != 1e8f || box.maxX != -1e8f || box.minZ != 1e8f || box.maxZ != -1e8f || !box.IsEmpty())
           return ::testing::AssertionFailure() << "not empty";
         box.Extend(ZVec3(1, 2, 3));
         box.Extend(ZVec3(-1, 5, 0));
         // The two points give x -1..1, y 2..5 and z 0..3. A margin of 1 widens these to x -2..2,
         // y 1..6 and z -1..4 for the corners.
         box.BuildCorners(1.0f);
         if (box.minX != -1 || box.maxX != 1 || box.minY != 2 || box.maxY != 5 || box.minZ != 0 || box.maxZ != 3)
           return ::testing::AssertionFailure() << "extents";
         // Corner order: the four low-y corners, then the four high-y ones. Each set goes (minX,
         // minZ), (minX, maxZ), (maxX, maxZ), (maxX, minZ).
         const ZVec3 want[8] = {{-2, 1, -1}, {-2, 1, 4}, {2, 1, 4}, {2, 1, -1},
                                {-2, 6, -1}, {-2, 6, 4}, {2, 6, 4}, {2, 6, -1}};
         for (int k = 0; k < 8; ++k) {
           auto r = VecNear(box.corners[k], want[k], 0);
           if (!r) return r << " corner " << k;
         }
         box.SetEmpty();
         return box.IsEmpty() ? ::testing::AssertionSuccess() : ::testing::AssertionFailure();
       }},
  };
  // EXPECT_TRUE keeps going after a failing row, and the row's name follows the failure text.
  for (const auto& c : cases) EXPECT_TRUE(c.check()) << c.name;
}

// Builds T Rz Ry Rx S, since each Rotate and the Translate act after what is already there. Scales
// in 0.5..2 keep the determinant between 0.125 and 8 in size, and rotations leave it unchanged, so
// every sample has a well-behaved inverse.
ZMatrix4 RandomWellConditioned(std::mt19937& rng) {
  std::uniform_real_distribution<float> angle(-kPi, kPi);
  std::uniform_real_distribution<float> scale(0.5f, 2.0f);
  std::uniform_real_distribution<float> offset(-100.0f, 100.0f);
  ZMatrix4 s;
  s.SetScale(scale(rng), scale(rng), scale(rng));
  ZMatrix4 m = s;
  m.Rotate(0, angle(rng));
  m.Rotate(1, angle(rng));
  m.Rotate(2, angle(rng));
  m.Translate(offset(rng), offset(rng), offset(rng));
  return m;
}

TEST(Maths, InverseTimesMatrixIsIdentity) {
  // A fixed seed makes the 500 samples the same on each run. The tolerance of 2e-4 leaves room for
  // float error with translations up to 100.
  std::mt19937 rng(1234);
  for (int n = 0; n < 500; ++n) {
    const ZMatrix4 m = RandomWellConditioned(rng);
    ZMatrix4 inv;
    m.Inverse(inv);
    // Both products are checked, since each can round differently. ASSERT stops at the first bad
    // sample and names it.
    ASSERT_TRUE(MatNear(inv.Multiply(m), ZMatrix4(), 2e-4f)) << "sample " << n;
    ASSERT_TRUE(MatNear(m.Multiply(inv), ZMatrix4(), 2e-4f)) << "sample " << n;
  }
}

// The 180-degree cases have trace -1, with the largest diagonal entry on x, y or z in turn. The
// 30-degree case has a positive trace. Together they reach each case the names list.
TEST(Maths, QuaternionMatrixRoundTripsThroughEveryBranch) {
  struct Case {
    const char* name;
    ZVec3 axis;
    float degrees;
  };
  const Case cases[] = {
      {"180 about x (largest diagonal x)", {1, 0, 0}, 180},
      {"180 about y (largest diagonal y)", {0, 1, 0}, 180},
      {"180 about z (largest diagonal z)", {0, 0, 1}, 180},
      {"30 about (1,1,1) (positive trace)", {1, 1, 1}, 30},
      {"170 about (1,-2,0.5)", {1, -2, 0.5f}, 170},
  };
  for (const auto& c : cases) {
    ZVec3 axis = c.axis;
    axis.Normalize();
    // Degrees to radians, then halved, because a quaternion holds the half angle.
    const float half = c.degrees * 0.017453292f / 2;
    // Built as (w, x, y, z) from the normalised axis, so q is a unit quaternion.
    const ZQuaternion q(std::cos(half), axis.x * std::sin(half), axis.y * std::sin(half), axis.z * std::sin(half));
    ZMatrix4 m;
    q.ToMatrix(m);
    // The matrix rotates as the quaternion says: the axis is fixed.
    EXPECT_TRUE(VecNear(m.TransformDirection(axis), axis)) << c.name;
    ZQuaternion back;
    back.FromMatrix(m);
    // q and -q are the same rotation.
    const float sign = back.Dot(q) < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(back.w * sign, q.w, 1e-5f) << c.name;
    EXPECT_NEAR(back.x * sign, q.x, 1e-5f) << c.name;
    EXPECT_NEAR(back.y * sign, q.y, 1e-5f) << c.name;
    EXPECT_NEAR(back.z * sign, q.z, 1e-5f) << c.name;
    ZMatrix4 again;
    // Converting back must rebuild the same matrix, whichever sign FromMatrix chose.
    back.ToMatrix(again);
    EXPECT_TRUE(MatNear(again, m, 1e-5f)) << c.name;
  }
  // The rotation matrices of Rotate agree with the quaternion convention.
  ZMatrix4 rx;
  // A turn of 0.7 about x has a half angle of 0.35, so the quaternion must be (cos 0.35, sin 0.35,
  // 0, 0). The positive x shows that both use the same direction of turn.
  rx.Rotate(0, 0.7f);
  ZQuaternion q;
  q.FromMatrix(rx);
  EXPECT_NEAR(q.w, std::cos(0.35f), 1e-6f);
  EXPECT_NEAR(q.x, std::sin(0.35f), 1e-6f);
}

}  // namespace
