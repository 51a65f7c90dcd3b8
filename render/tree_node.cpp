/*
 * Geometry shared by the spatial trees: octant centres, separating-axis tests of a plane, triangle
 * or segment against an axis-aligned box, the degenerate-normal rule, a nudge for faces lying on
 * an octant wall, and a point-in-triangle test. ZTreeNode::Subdivide reads corners through
 * FaceCorners, then uses GetOctantCenter, ShiftOffBoundary and TriangleOverlapsCube in that order
 * to deal faces to child octants. Queries reach a triangle through ReferencedPart, then
 * QueryCorners, which prefers world positions. AddPlatformActorFaces builds face references for a
 * world's platform actors under the same face rule that Build applies.
 */
#include "render/tree_node.h"

#include <algorithm>
#include <cmath>

#include "model/model.h"
#include "model/object.h"
#include "core/world.h"

// Child cubes have half the parent's edge, so each child centre sits a quarter edge from the
// parent centre on every axis. Example: centre (0,0,0) and edge 8 give (2,2,2) for octant 2 and
// (-2,-2,-2) for octant 4.
ZVec3 GetOctantCenter(float cx, float cy, float cz, float edgeLength, int octant) {
  // Signs of x, y, z per octant: the upper four first, each layer going
  // round from (-, -).
  static const int kSigns[8][3] = {{-1, -1, 1}, {-1, 1, 1}, {1, 1, 1}, {1, -1, 1},
                                   {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}};
  if (octant < 0 || octant > 7) return ZVec3();
  const float e = edgeLength / 4.0f;
  return ZVec3(cx + static_cast<float>(kSigns[octant][0]) * e, cy + static_cast<float>(kSigns[octant][1]) * e,
               cz + static_cast<float>(kSigns[octant][2]) * e);
}

// For each axis, vmin takes the box coordinate lowest along the normal and vmax the highest; a
// zero component falls to the else branch, which is harmless because it is multiplied by zero. If
// even the lowest corner lies above the plane there is no overlap; otherwise a highest corner on
// or above it means the plane crosses the box. Example: normal (0,0,1), offset -1, half (1,1,1):
// the lowest corner gives -2 and the highest gives 0, so the plane z = 1 touches and counts.
bool PlaneOverlapsBox(const ZVec3& normal, float offset, const ZVec3& half) {
  const float n[3] = {normal.x, normal.y, normal.z};
  const float h[3] = {half.x, half.y, half.z};
  float vmin[3], vmax[3];
  for (int q = 0; q < 3; ++q) {
    if (n[q] > 0.0f) {
      vmin[q] = -h[q];
      vmax[q] = h[q];
    } else {
      vmin[q] = h[q];
      vmax[q] = -h[q];
    }
  }
  if (n[0] * vmin[0] + n[1] * vmin[1] + n[2] * vmin[2] + offset > 0.0f) return false;
  if (n[0] * vmax[0] + n[1] * vmax[1] + n[2] * vmax[2] + offset >= 0.0f) return true;
  return false;
}

// Moves everything so the box centre is the origin, then tries thirteen separating axes: nine
// edge-by-box-axis products, the three box axes and the triangle's normal. The first axis that
// separates returns false.
bool TriangleOverlapsCube(const ZVec3& centre, const ZVec3& half, const ZVec3& a, const ZVec3& b, const ZVec3& c) {
  const ZVec3 v0 = a - centre;
  const ZVec3 v1 = b - centre;
  const ZVec3 v2 = c - centre;
  const ZVec3 e0 = v1 - v0;
  const ZVec3 e1 = v2 - v1;
  const ZVec3 e2 = v0 - v2;

  // One of the nine axes edge x box axis: the triangle's projection, given
  // by two of its corners (the third projects onto one of them), against the
  // box's radius on that axis. Strict: a range touching the radius overlaps.
  auto separated = [](float p, float q, float rad) { return std::min(p, q) > rad || std::max(p, q) < -rad; };
  // Axis edge x (1, 0, 0).
  auto axisX = [&](const ZVec3& e, const ZVec3& s, const ZVec3& t) {
    // rad is the box's half extents projected on the unscaled axis, so it shares the edge-length
    // factor of the triangle's projection and no normalising is needed.
    const float rad = std::fabs(e.z) * half.y + std::fabs(e.y) * half.z;
    return separated(e.z * s.y - e.y * s.z, e.z * t.y - e.y * t.z, rad);
  };
  // Axis edge x (0, 1, 0).
  auto axisY = [&](const ZVec3& e, const ZVec3& s, const ZVec3& t) {
    const float rad = std::fabs(e.z) * half.x + std::fabs(e.x) * half.z;
    return separated(-e.z * s.x + e.x * s.z, -e.z * t.x + e.x * t.z, rad);
  };
  // Axis edge x (0, 0, 1).
  auto axisZ = [&](const ZVec3& e, const ZVec3& s, const ZVec3& t) {
    const float rad = std::fabs(e.y) * half.x + std::fabs(e.x) * half.y;
    return separated(e.y * s.x - e.x * s.y, e.y * t.x - e.x * t.y, rad);
  };
  // Edge 0 runs v0 -> v1, so v0 and v1 project alike: use v0 and v2.
  if (axisX(e0, v0, v2) || axisY(e0, v0, v2) || axisZ(e0, v1, v2)) return false;
  // Edge 1 runs v1 -> v2, so v1 and v2 project alike, and each test pairs v0 with one of them.
  if (axisX(e1, v0, v2) || axisY(e1, v0, v2) || axisZ(e1, v0, v1)) return false;
  // Edge 2 runs v2 -> v0, so v0 and v2 project alike, and each test pairs v1 with one of them.
  if (axisX(e2, v0, v1) || axisY(e2, v0, v1) || axisZ(e2, v1, v2)) return false;

  // The box's own axes: the triangle's bounding box against the box.
  auto outside = [](float p, float q, float r, float h) {
    return std::min({p, q, r}) > h || std::max({p, q, r}) < -h;
  };
  if (outside(v0.x, v1.x, v2.x, half.x)) return false;
  if (outside(v0.y, v1.y, v2.y, half.y)) return false;
  if (outside(v0.z, v1.z, v2.z, half.z)) return false;

  // The triangle's plane.
  const ZVec3 normal = CrossProduct(e0, e1);
  // The offset -normal . v0 puts the plane through v0, in box-centred coordinates.
  return PlaneOverlapsBox(normal, -DotProduct(normal, v0), half);
}

// Writes the segment as its midpoint plus or minus halfLength along the unit direction u, then
// tests six axes. On the three cube axes, the segment's reach adds halfLength * |u| to h; the
// other three are the products of u with the cube axes.
bool SegmentOverlapsCube(const ZVec3& centre, float h, const ZVec3& p0, const ZVec3& p1) {
  const ZVec3 d = p1 - p0;
  const float halfLength = d.Length() / 2.0f;
  const ZVec3 mid = p0 + d / 2.0f;
  ZVec3 u = d;
  u.Normalize();
  const ZVec3 t = mid - centre;
  if (std::fabs(t.x) > h + halfLength * std::fabs(u.x)) return false;
  if (std::fabs(t.y) > h + halfLength * std::fabs(u.y)) return false;
  if (std::fabs(t.z) > h + halfLength * std::fabs(u.z)) return false;
  if (std::fabs(t.y * u.z - t.z * u.y) > h * std::fabs(u.z) + h * std::fabs(u.y)) return false;
  if (std::fabs(t.z * u.x - t.x * u.z) > h * std::fabs(u.x) + h * std::fabs(u.z)) return false;
  if (std::fabs(t.x * u.y - t.y * u.x) > h * std::fabs(u.x) + h * std::fabs(u.y)) return false;
  return true;
}

// Example: (0.005, 0.009, -0.003) fails; (0, 0, -0.01) passes, since both bounds are inclusive.
bool PassesFaceRule(const ZVec3& n) {
  auto large = [](float v) { return v >= 0.01f || v <= -0.01f; };
  return large(n.x) || large(n.y) || large(n.z);
}

// Checks x, then y, then z. When plane.d lies within 0.00001 of the cube's lower or upper wall
// coordinate on that axis, and the normal runs along that axis (component above 0.99999 in
// magnitude), all three corners move 0.000015 up that axis; only the first matching axis moves.
// Example: centre.x 10, half 2 and normal (1,0,0) with d 12 shift x by 0.000015.
void ShiftOffBoundary(ZVec3 triangle[3], const ZPlane& plane, const ZVec3& centre, float half) {
  constexpr double kOnBoundary = 0.00001;
  constexpr float kAxisAligned = 0.99999f;
  constexpr float kShift = 0.000015f;
  const double d = plane.d;
  auto onBoundary = [d](float c, float h, float n) {
    const float lo = c - h;
    const float hi = c + h;
    return (std::fabs(d - lo) < kOnBoundary || std::fabs(d - hi) < kOnBoundary) && std::fabs(n) > kAxisAligned;
  };
  if (onBoundary(centre.x, half, plane.normal.x)) {
    for (int k = 0; k < 3; ++k) triangle[k].x += kShift;
  } else if (onBoundary(centre.y, half, plane.normal.y)) {
    for (int k = 0; k < 3; ++k) triangle[k].y += kShift;
  } else if (onBoundary(centre.z, half, plane.normal.z)) {
    for (int k = 0; k < 3; ++k) triangle[k].z += kShift;
  }
}

namespace {
// The maths library's products, inlined for the queries' inner loop (the
// same operations in the same order, so the same results).
inline ZVec3 Cross(const ZVec3& a, const ZVec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Dot(const ZVec3& a, const ZVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
}  // namespace

// Each edge's cross product with p must point the same way as the normal, so either winding works.
// With a zero normal (collinear corners) every dot product is 0 and any p is accepted.
bool PointInTriangle(const ZVec3& a, const ZVec3& b, const ZVec3& c, const ZVec3& p) {
  const ZVec3 n = Cross(b - a, c - a);
  return Dot(Cross(b - a, p - a), n) >= 0.0f && Dot(Cross(c - b, p - b), n) >= 0.0f &&
         Dot(Cross(a - c, p - c), n) >= 0.0f;
}

// The face must lie under both faceCount and the size of faces. On a false return, corners may be
// partly written.
bool FaceCorners(const ZObject& part, const std::vector<ZVec3>& positions, int32_t face, ZVec3 corners[3]) {
  if (face < 0 || face >= part.faceCount || static_cast<size_t>(face) >= part.faces.size()) return false;
  const ZIndex3& index = part.faces[face];
  for (int k = 0; k < 3; ++k) {
    if (index[k] < 0 || static_cast<size_t>(index[k]) >= positions.size()) return false;
    corners[k] = positions[index[k]];
  }
  return true;
}

// Only the part and face are checked; the caller chooses which model the reference names. A face
// beyond facePlanes is refused even when its indices exist.
ZObject* ReferencedPart(const ZModel* model, const ZFaceRef& ref) {
  if (!model || ref.part < 0 || static_cast<size_t>(ref.part) >= model->objects.size()) return nullptr;
  ZObject* part = model->objects[ref.part];
  if (!part || ref.face < 0 || ref.face >= part->faceCount || static_cast<size_t>(ref.face) >= part->facePlanes.size())
    return nullptr;
  return part;
}

bool QueryCorners(const ZObject& part, int32_t face, ZVec3 corners[3]) {
  return FaceCorners(part, part.worldPositions.empty() ? part.currentPositions : part.worldPositions, face, corners);
}

// Each reference stores the actor index where Build stores the model index. The number runs on
// across all actors and parts, starting from 0 on every call.
void AddPlatformActorFaces(const ZWorld& world, uint8_t ZObject::*flag,
                           const ZVec3* (*ruleNormal)(const ZObject&, int32_t), std::vector<ZFaceRef>& out) {
  int32_t number = 0;
  for (size_t i = 0; i < world.platformActors.size(); ++i) {
    const ZModel* actor = world.PlatformActorModel(static_cast<int32_t>(i));
    if (!actor) continue;
    for (size_t j = 0; j < actor->objects.size(); ++j) {
      const ZObject* part = actor->objects[j];
      if (!part || !(part->*flag)) continue;
      for (int32_t k = 0; k < part->faceCount; ++k) {
        const ZVec3* normal = ruleNormal(*part, k);
        if (!normal || !PassesFaceRule(*normal)) continue;
        out.push_back({static_cast<int32_t>(i), static_cast<int32_t>(j), k, number++});
      }
    }
  }
}
