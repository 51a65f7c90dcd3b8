// The six clip planes of the current view, refreshed once per frame by the
// world render and asked whether spheres, boxes and cubes can be seen.
// Plain arithmetic: reading the matrices from GL is the render side's
// (render/frustum_gl.h).
#pragma once

#include "foundation/math/vec3.h"

class ZFrustum {
 public:
  enum Plane { kRight = 0, kLeft, kBottom, kTop, kFar, kNear, kPlaneCount };

  // Rebuilds the planes from a projection and a modelview, column-major as
  // GL gives them; the projection is kept.
  void ExtractPlanes(const float projection[16], const float modelview[16]);
  void NormalizePlane(int index);

  // Each test is true unless the shape lies wholly outside one plane; touching
  // a plane from outside counts as outside.
  bool TestSphere(float x, float y, float z, float radius) const;
  bool TestBox(const ZVec3 corners[8], float x, float y, float z, float radius) const;
  bool TestCube(float x, float y, float z, float halfSize) const;

  float Distance(int plane, float x, float y, float z) const {
    const float* p = planes[plane];
    return p[0] * x + p[1] * y + p[2] * z + p[3];
  }

  float planes[kPlaneCount][4] = {};
  float projection[16] = {};
};
