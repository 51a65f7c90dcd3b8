/*
 * Builds planes by copying or from three points, and intersects lines with them.
 */
#include "foundation/math/plane.h"

ZPlane ZPlane::CopyFace(const ZPlane& face) { return CopyFace(face.normal, face.d); }

ZPlane ZPlane::CopyFace(const ZVec3& normal, double d) {
  ZPlane p;
  p.normal = normal;
  p.d = d;
  return p;
}

ZPlane ZPlane::FromPoints(const ZVec3& a, const ZVec3& b, const ZVec3& c) {
  ZPlane p;
  p.normal = CrossProduct(a.Subtract(b), b.Subtract(c));
  p.normal.Normalize();
  // This d makes a's distance zero. Collinear points give a zero normal, which Normalize leaves as
  // it is.
  p.d = -DotProduct(a, p.normal);
  return p;
}

ZVec3 ZPlane::IntersectLine(const ZVec3& a, const ZVec3& b) const {
  const ZVec3 u = b.Subtract(a);
  // s is 0 at a and 1 at b.
  const double s = -(DotProduct(normal, a) + d) / DotProduct(normal, u);
  return {static_cast<float>(a.x + s * u.x), static_cast<float>(a.y + s * u.y),
          static_cast<float>(a.z + s * u.z)};
}
