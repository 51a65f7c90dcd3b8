/*
 * Length, normalisation, dot and cross products for ZVec3.
 */
#include "foundation/math/vec3.h"

#include <cmath>

float ZVec3::Length() const { return std::sqrt(x * x + y * y + z * z); }

ZVec3 ZVec3::Normalize() {
  float length = std::sqrt(x * x + y * y + z * z);
  if (length < 0.00001f) length = 1.0f;
  const float f = 1.0f / length;
  x *= f;
  y *= f;
  z *= f;
  // Returns a copy of the normalised value.
  return *this;
}

float DotProduct(const ZVec3& a, const ZVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Right-handed: (1,0,0) x (0,1,0) = (0,0,1).
ZVec3 CrossProduct(const ZVec3& a, const ZVec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
