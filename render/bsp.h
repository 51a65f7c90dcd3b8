// BSP over the faces whose translucent materials must be drawn back to
// front. Built once per load over the world's sorted-transparency objects,
// splitting faces where a splitting plane cuts them; drawn every frame from
// the eye, far side first. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/math/vec3.h"
#include "model/object.h"

class ZEngine;
struct ZPlane;

// One triangle of the tree. Its corners are reached through the face record:
// the object's own, or one of the tree's for a piece of a split face.
struct ZBspPolygon {
  ZObject* object = nullptr;
  ZVec3 normal;  // unit normal taken when the polygon was made
  ZBspPolygon* next = nullptr;  // link of the list it is in while the tree is built
  uint8_t onPlane = 0;  // a corner lay within 0.01 of a splitting plane
  const ZFaceRecord* face = nullptr;
};

// A node owns its splitter and its two subtrees.
class ZBspNode {
 public:
  ZBspNode() = default;
  explicit ZBspNode(ZEngine*) {}
  // Releases the subtrees and the splitter.
  ~ZBspNode();
  ZBspNode(const ZBspNode&) = delete;
  ZBspNode& operator=(const ZBspNode&) = delete;

  ZBspPolygon* polygon = nullptr;
  ZBspNode* front = nullptr;
  ZBspNode* back = nullptr;
};

// Releases the node's subtrees, its two children and its polygon; the
// caller deletes the node itself. Never touches the objects. Walks without
// recursion: a tree over many parallel faces is as deep as it has faces.
void DestroyBspNode(ZBspNode* node);

class ZBspTree {
 public:
  explicit ZBspTree(ZEngine* engine);
  // Virtual where the world calls it, so tests can watch the calls.
  virtual ~ZBspTree();
  ZBspTree(const ZBspTree&) = delete;
  ZBspTree& operator=(const ZBspTree&) = delete;

  // One polygon per face of each translucent-material group of the
  // objects (each object taken once); sizes the new-corner arrays and the
  // face store, which never move afterwards.
  void AddObjectPolygons(std::vector<ZObject*> objects);
  void AppendPolygon(ZBspPolygon* polygon);
  // Builds the tree under `root` from the polygon list.
  void Build(ZBspNode* root);
  void BuildNode(ZBspNode* node, ZBspPolygon* list);
  // 0 front, 1 back, 2 spanning; sets p's on-plane flag when a corner lies
  // within 0.01 of the splitter's plane.
  int ClassifyPolygon(const ZBspPolygon& splitter, ZBspPolygon& p, bool splittingAllowed);
  // Cuts p into three pieces along the splitter's plane; false (sides[0]
  // then says where p goes) when fewer than two edges are cut.
  bool SplitPolygon(const ZBspPolygon& splitter, const ZBspPolygon& p, ZBspPolygon* pieces[3], int sides[3]);
  // The parameter t of the edge a..b where it crosses the plane, with the
  // point; -1e9 (no point) when the edge runs along the plane.
  static float IntersectEdge(const ZPlane& plane, const ZVec3& a, const ZVec3& b, ZVec3& point);
  // 0 when the point is in front of the polygon, else 1 (on it counts as
  // behind).
  static int SideOfPoint(const ZBspPolygon& polygon, const ZVec3& point);

  // Back to front from the eye; culled objects' polygons are skipped.
  void Draw(ZBspNode* root, const ZVec3& eye);
  // The world's call: the tree's own root.
  virtual void Draw(const ZVec3& eye) { Draw(root_, eye); }
  void DrawNode(const ZBspNode* node, const ZVec3& eye);
  void DrawPolygon(const ZBspPolygon& polygon);
  // The drawing order without GL: every polygon under `node`, back to front
  // from the eye.
  void Walk(const ZBspNode* node, const ZVec3& eye, const std::function<void(const ZBspPolygon&)>& visit) const;

  int32_t PolygonCount() const { return polygonCount_; }
  int32_t SplitCount() const { return splitCount_; }
  ZBspPolygon* Head() const { return head_; }
  ZBspNode* Root() const { return root_; }

 private:
  ZEngine* engine_;
  ZBspNode* root_ = nullptr;  // the node given to Build (not owned)
  ZBspPolygon* head_ = nullptr;
  ZBspPolygon* tail_ = nullptr;
  int32_t newVertexCount_ = 0;
  int32_t newFaceCount_ = 0;
  // The new corners of split faces, two per split; sized once.
  std::vector<ZVec3> newPositions_;
  std::vector<ZVec3> newNormals_;
  std::vector<ZTexCoord> newTexCoords_;
  std::vector<ZVec3> newTangents_;
  // The pieces' face records, three per split; sized once.
  std::vector<ZFaceRecord> faceStore_;
  int32_t splitCount_ = 0;
  int32_t polygonCount_ = 0;
  int32_t cachedDiffuse_ = -2;
  int32_t cachedNormal_ = -2;
};
