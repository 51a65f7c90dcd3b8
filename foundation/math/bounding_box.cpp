/*
 * Grows an axis-aligned box to cover points or other boxes, and derives its eight corners from the
 * extents.
 */
#include "foundation/math/bounding_box.h"

void ZBoundingBox::SetEmpty() {
  minX = minY = minZ = kEmptyMin;
  maxX = maxY = maxZ = kEmptyMax;
}

// On an empty box, a first point with coordinates inside ±1e8 becomes both the min and the max on
// every axis.
void ZBoundingBox::Extend(const ZVec3& p) {
  if (p.x < minX) minX = p.x;
  if (p.x > maxX) maxX = p.x;
  if (p.y < minY) minY = p.y;
  if (p.y > maxY) maxY = p.y;
  if (p.z < minZ) minZ = p.z;
  if (p.z > maxZ) maxZ = p.z;
}

// An empty box never widens this one, since its mins are 1e8 and its maxes -1e8.
void ZBoundingBox::Extend(const ZBoundingBox& box) {
  if (box.minX < minX) minX = box.minX;
  if (box.maxX > maxX) maxX = box.maxX;
  if (box.minY < minY) minY = box.minY;
  if (box.maxY > maxY) maxY = box.maxY;
  if (box.minZ < minZ) minZ = box.minZ;
  if (box.maxZ > maxZ) maxZ = box.maxZ;
}

void ZBoundingBox::BuildCorners(float margin) {
  const float x0 = minX - margin, x1 = maxX + margin;
  const float y0 = minY - margin, y1 = maxY + margin;
  const float z0 = minZ - margin, z1 = maxZ + margin;
  corners[0].Set(x0, y0, z0);
  corners[1].Set(x0, y0, z1);
  corners[2].Set(x1, y0, z1);
  corners[3].Set(x1, y0, z0);
  corners[4].Set(x0, y1, z0);
  corners[5].Set(x0, y1, z1);
  corners[6].Set(x1, y1, z1);
  corners[7].Set(x1, y1, z0);
}
