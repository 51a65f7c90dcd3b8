// Face plane record shared by the collision, ground and BSP code: the points p
// with dot(normal, p) + d = 0; p is in front when the value is positive.
#pragma once

#include <cstdint>

#include "foundation/math/vec3.h"

struct ZPlane {
  ZVec3 normal;
  double d = 0.0;
  // Free for the plane's users; the plane operations never read it.
  int32_t tag = 0;

  ZPlane() = default;

  static ZPlane CopyFace(const ZPlane& face);
  static ZPlane CopyFace(const ZVec3& normal, double d);
  // Plane through a, b, c; the winding decides which side faces forward.
  static ZPlane FromPoints(const ZVec3& a, const ZVec3& b, const ZVec3& c);
  // Copies normal and distance; the tag stays.
  void Assign(const ZPlane& other) {
    normal = other.normal;
    d = other.d;
  }
  // Where the (unbounded) line through a and b meets the plane; a parallel
  // line gives non-finite coordinates.
  ZVec3 IntersectLine(const ZVec3& a, const ZVec3& b) const;
  double Distance(const ZVec3& p) const { return DotProduct(normal, p) + d; }
};
