/*
 * Extracts six normalised clip planes from the combined projection and modelview, then tests
 * shapes against them by signed distance, positive meaning the inner side.
 */
#include "foundation/math/frustum.h"

#include <cmath>

void ZFrustum::ExtractPlanes(const float proj[16], const float modelview[16]) {
  for (int i = 0; i < 16; ++i) projection[i] = proj[i];
  float clip[16];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      // Indexed this way over column-major arrays, clip holds the GL product projection x
      // modelview, itself column-major.
      clip[i * 4 + j] = modelview[i * 4 + 0] * proj[0 * 4 + j] + modelview[i * 4 + 1] * proj[1 * 4 + j] +
                        modelview[i * 4 + 2] * proj[2 * 4 + j] + modelview[i * 4 + 3] * proj[3 * 4 + j];
    }
  }
  // Column k of clip: (clip[k], clip[4+k], clip[8+k], clip[12+k]).
  auto set = [&](int plane, int k, float sign) {
    // Each plane is column 3 plus or minus column k; the left plane adds the x column, so points
    // with clip x = -w get distance 0.
    for (int e = 0; e < 4; ++e) planes[plane][e] = clip[e * 4 + 3] + sign * clip[e * 4 + k];
    NormalizePlane(plane);
  };
  set(kRight, 0, -1.0f);
  set(kLeft, 0, 1.0f);
  set(kBottom, 1, 1.0f);
  set(kTop, 1, -1.0f);
  set(kFar, 2, -1.0f);
  set(kNear, 2, 1.0f);
}

void ZFrustum::NormalizePlane(int index) {
  float* p = planes[index];
  const float length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
  // Dividing by the normal's length makes Distance a true distance, which the comparison against a
  // radius relies on.
  for (int e = 0; e < 4; ++e) p[e] /= length;
}

bool ZFrustum::TestSphere(float x, float y, float z, float radius) const {
  for (int i = 0; i < kPlaneCount; ++i)
    if (Distance(i, x, y, z) <= -radius) return false;
  return true;
}

bool ZFrustum::TestBox(const ZVec3 corners[8], float x, float y, float z, float radius) const {
  // The sphere is a quick reject; after it, the corners reject only when all eight lie on or
  // behind a single plane.
  if (!TestSphere(x, y, z, radius)) return false;
  for (int i = 0; i < kPlaneCount; ++i) {
    int behind = 0;
    for (int c = 0; c < 8; ++c)
      if (Distance(i, corners[c].x, corners[c].y, corners[c].z) <= 0.0f) ++behind;
    if (behind == 8) return false;
  }
  return true;
}

bool ZFrustum::TestCube(float x, float y, float z, float h) const {
  for (int i = 0; i < kPlaneCount; ++i) {
    bool anyInside = false;
    for (int c = 0; c < 8 && !anyInside; ++c) {
      // Bits 0, 1 and 2 of c choose the sign along x, y and z: c = 5 gives (x+h, y-h, z+h).
      const float cx = (c & 1) ? x + h : x - h;
      const float cy = (c & 2) ? y + h : y - h;
      const float cz = (c & 4) ? z + h : z - h;
      if (Distance(i, cx, cy, cz) > 0.0f) anyInside = true;
    }
    if (!anyInside) return false;
  }
  return true;
}
