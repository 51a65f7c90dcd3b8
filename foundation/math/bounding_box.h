// Axis-aligned box: extents in the order min x, max x, min y, max y, min z,
// max z, then eight corner points.
#pragma once

#include "foundation/math/vec3.h"

struct ZBoundingBox {
  // An empty box is inside out so that the first widening sets it.
  static constexpr float kEmptyMin = 1.0e8f;
  static constexpr float kEmptyMax = -1.0e8f;

  float minX = kEmptyMin;
  float maxX = kEmptyMax;
  float minY = kEmptyMin;
  float maxY = kEmptyMax;
  float minZ = kEmptyMin;
  float maxZ = kEmptyMax;
  // Corner k takes x, y, z from (min,min,min), (min,min,max), (max,min,max),
  // (max,min,min), (min,max,min), (min,max,max), (max,max,max), (max,max,min).
  ZVec3 corners[8];

  void SetEmpty();
  bool IsEmpty() const { return minX > maxX || minY > maxY || minZ > maxZ; }
  void Extend(const ZVec3& p);
  void Extend(const ZBoundingBox& box);
  // Builds the corners from the extents grown by margin on every side; the
  // extents themselves keep no margin.
  void BuildCorners(float margin = 0.0f);
  ZVec3 Min() const { return {minX, minY, minZ}; }
  ZVec3 Max() const { return {maxX, maxY, maxZ}; }
};
