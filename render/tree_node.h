// What the three spatial trees (collision, ground, scene) share: the overlap
// tests, the numbering of the octants, the rule for which faces a tree takes,
// and the node with its root cube and subdivision. Each tree derives its node
// class from ZTreeNode and adds its model list, face normal, leaf step and
// queries.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/math/plane.h"
#include "foundation/math/vec3.h"
#include "render/face_ref.h"

class ZEngine;
class ZModel;
class ZObject;
class ZWorld;

// Centre of child `octant` of the cube at (cx, cy, cz) with side
// `edgeLength`; (0, 0, 0) for a number outside 0..7.
ZVec3 GetOctantCenter(float cx, float cy, float cz, float edgeLength, int octant);
// Whether the plane normal . p + offset = 0 meets the box of the given half
// extents around the origin (touching counts).
bool PlaneOverlapsBox(const ZVec3& normal, float offset, const ZVec3& half);
// Separating-axis test of triangle a, b, c against the box; touching counts.
bool TriangleOverlapsCube(const ZVec3& centre, const ZVec3& half, const ZVec3& a, const ZVec3& b, const ZVec3& c);
// Whether the segment p0..p1 meets the cube of half extent h (touching
// counts); a zero-length segment is tested as a point.
bool SegmentOverlapsCube(const ZVec3& centre, float h, const ZVec3& p0, const ZVec3& p1);
// The face rule: a normal with no component of magnitude 0.01 or more
// belongs to a degenerate triangle, which no tree takes.
bool PassesFaceRule(const ZVec3& normal);
// Moves the triangle 0.000015 up the axis along which a face of the given
// plane lies on a boundary of the box centre +- half.
void ShiftOffBoundary(ZVec3 triangle[3], const ZPlane& plane, const ZVec3& centre, float half);
// Whether p lies in triangle a, b, c (edges included), p being in its plane.
bool PointInTriangle(const ZVec3& a, const ZVec3& b, const ZVec3& c, const ZVec3& p);

// The part of `model` a face reference names, or null when the model has no
// such part, the part no such face, or the face no plane.
ZObject* ReferencedPart(const ZModel* model, const ZFaceRef& ref);
// Corners of `face` of `part` taken from `positions`; false when an index is
// out of range.
bool FaceCorners(const ZObject& part, const std::vector<ZVec3>& positions, int32_t face, ZVec3 corners[3]);
// The corners the queries test: the part's world positions when it has
// them, otherwise its current positions. False when an index is out of
// range.
bool QueryCorners(const ZObject& part, int32_t face, ZVec3 corners[3]);

// Appends to `out` the faces of the world's platform actors whose parts carry
// `flag` and whose normal (from `ruleNormal`) passes the face rule, numbered
// from 0 in order.
void AddPlatformActorFaces(const ZWorld& world, uint8_t ZObject::*flag,
                           const ZVec3* (*ruleNormal)(const ZObject&, int32_t), std::vector<ZFaceRef>& out);

// A node of a spatial tree. `Node` is the tree's own node class, which
// provides:
//   const std::vector<ZModel*>* TreeModels() const;  // the list it covers
//   static const ZVec3* RuleNormal(const ZObject&, int32_t face);  // or null
//   void LeafStep();  // run on each leaf once its faces are stored
template <typename Node>
class ZTreeNode {
 public:
  explicit ZTreeNode(ZEngine* engine) : owner(engine) {}
  ~ZTreeNode();
  ZTreeNode(const ZTreeNode&) = delete;
  ZTreeNode& operator=(const ZTreeNode&) = delete;

  void SetWorld(ZWorld* w) { world = w; }
  const ZVec3& GetCenter() const { return centre; }
  // Sizes the root cube around the vertices of the tree's models.
  void ComputeRootBounds();
  // The root cube, then every face that passes the face rule, subdivided
  // from depth 0.
  void Build();
  void Subdivide(std::vector<ZFaceRef> faceList, float cx, float cy, float cz, float edge, int depth);
  // Deletes the children, empties the faces, forgets the world.
  void Clear();

  ZEngine* owner;
  ZWorld* world = nullptr;
  uint8_t hasChildren = 0;
  float edgeLength = 0.0f;
  ZVec3 centre;
  std::vector<ZFaceRef> faces;  // leaves only
  Node* children[8] = {};       // null where no face overlaps the octant

 protected:
  Node& Self() { return static_cast<Node&>(*this); }
  const Node& Self() const { return static_cast<const Node&>(*this); }

 private:
  void DeleteChildren();
};
