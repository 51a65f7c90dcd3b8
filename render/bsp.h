// BSP over the faces whose translucent materials must be drawn back to
// front. Built once per load over the world's sorted-transparency objects,
// splitting faces where a splitting plane cuts them; every frame its faces
// are laid out back to front from the eye in one array and drawn from it,
// consecutive faces of equal state in one call. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/math/vec3.h"
#include "model/object.h"

class ZEngine;
struct ZPlane;

// One triangle of the tree. Its corners are reached through the face record:
// the object's own, or one of the tree's for a piece of a split face.
struct ZBspPolygon {
  ZObject* object = nullptr;
  ZVec3 normal;  // unit normal taken when the polygon was made
  // While the tree is built, the link of the list the polygon is in; once
  // it is built, the next polygon of its node (the polygons lying in the
  // node's plane, which a long run of parallel faces keeps with the
  // splitter).
  ZBspPolygon* next = nullptr;
  uint8_t onPlane = 0;  // a corner lay within 0.01 of a splitting plane
  const ZFaceRecord* face = nullptr;
};

// A node owns its splitter (with the polygons chained to it) and its two
// subtrees.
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

// Releases the node's subtrees, its two children and its polygons; the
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
  // The first polygon of a list splits it, except in a list that holds
  // more than kParallelRun polygons parallel to its first: there the one of
  // those at the median distance along their normal splits, and every
  // polygon lying in its plane stays in its node. Many coplanar or parallel
  // faces then cost about n log n, not n squared; other lists are split as
  // they always were.
  void BuildNode(ZBspNode* node, ZBspPolygon* list);
  static constexpr int kParallelRun = 32;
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
  // Polygons looked at by the builds so far (classified or weighed as a
  // splitter): the build's work.
  int64_t BuildWork() const { return buildWork_; }
  // GL draw calls of the last draw.
  int32_t DrawCalls() const { return drawCalls_; }

  // Off: every state is set for every run of faces, as if nothing were
  // known (the reference the state cache's pictures are checked against).
  bool cacheState = true;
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
  int64_t buildWork_ = 0;

  // One frame's faces, back to front: their corners, and the runs of
  // consecutive faces that share every state.
  struct FrameVertex {
    float u, v;
    uint8_t r, g, b, a;
    float nx, ny, nz;
    float x, y, z;
    float tx, ty, tz;
  };
  struct Run {
    int32_t first = 0;  // first corner
    int32_t count = 0;  // corners
    bool normalize = false;
    bool twoSided = false;
    bool normalPath = false;  // the normal-map program, one pass per light
    float shininess = 0.0f;
    float specular[4] = {};
    int32_t diffuse = -1;
    int32_t normal = 0;
  };
  // The polygon's corners and state, joined to the last run when its state
  // is the same.
  void Append(const ZBspPolygon& polygon);
  // Draws the frame's runs and empties them.
  void DrawFrame();
  std::vector<FrameVertex> frame_;
  std::vector<Run> runs_;
  uint8_t lastColour_[4] = {255, 255, 255, 255};
  int lights_ = 0;  // this frame's
  bool normalProgram_ = false;
  int32_t drawCalls_ = 0;
  // ClassifyPolygon, also telling whether all three corners lie in the plane.
  int Classify(const ZBspPolygon& splitter, ZBspPolygon& p, bool splittingAllowed, bool* inPlane);
  // The splitter of a list, as BuildNode says; `parallelRun` tells whether
  // it heads a long run of parallel polygons.
  ZBspPolygon* ChooseSplitter(ZBspPolygon* list, bool& parallelRun);
};
