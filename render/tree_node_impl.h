// Member definitions of ZTreeNode. Included only by the .cpp file of each
// tree, which instantiates the template for its own node class.
#pragma once

#include <algorithm>
#include <cmath>

#include "core/engine.h"
#include "model/model.h"
#include "model/object.h"
#include "render/tree_node.h"

template <typename Node>
ZTreeNode<Node>::~ZTreeNode() {
  DeleteChildren();
}

template <typename Node>
void ZTreeNode<Node>::DeleteChildren() {
  for (Node*& child : children) {
    delete child;
    child = nullptr;
  }
  hasChildren = 0;
}

template <typename Node>
void ZTreeNode<Node>::Clear() {
  DeleteChildren();
  faces.clear();
  faces.shrink_to_fit();
  edgeLength = 0.0f;
  centre = ZVec3();
  world = nullptr;
}

template <typename Node>
void ZTreeNode<Node>::ComputeRootBounds() {
  const std::vector<ZModel*>* models = Self().TreeModels();
  // Visits the current positions of every vertex of the list, used by a
  // face or not. A non-finite position (a corrupt model) is left out: one
  // would make the whole cube non-finite, and then every face would
  // overlap every octant down to the depth limit.
  auto forEachVertex = [models](auto&& visit) {
    if (!models) return;
    for (const ZModel* model : *models) {
      if (!model) continue;
      for (const ZObject* object : model->objects) {
        if (!object) continue;
        const size_t count =
            std::min(static_cast<size_t>(std::max(object->vertexCount, 0)), object->currentPositions.size());
        for (size_t i = 0; i < count; ++i) {
          const ZVec3& p = object->currentPositions[i];
          if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) visit(p);
        }
      }
    }
  };

  // Summed in double: a large terrain has hundreds of thousands of vertices.
  double sx = 0.0, sy = 0.0, sz = 0.0;
  size_t count = 0;
  forEachVertex([&](const ZVec3& p) {
    sx += p.x;
    sy += p.y;
    sz += p.z;
    ++count;
  });
  if (count == 0) {
    // Nothing to hold: the mean would divide by zero.
    centre = ZVec3();
    edgeLength = 1.0f;
    return;
  }
  const double n = static_cast<double>(count);
  centre = ZVec3(static_cast<float>(sx / n) + 0.1f, static_cast<float>(sy / n) + 0.1f,
                 static_cast<float>(sz / n) + 0.1f);
  float dx = 0.0f, dy = 0.0f, dz = 0.0f;
  forEachVertex([&](const ZVec3& p) {
    dx = std::max(dx, std::fabs(p.x - centre.x));
    dy = std::max(dy, std::fabs(p.y - centre.y));
    dz = std::max(dz, std::fabs(p.z - centre.z));
  });
  edgeLength = std::max({2.0f * dx, 2.0f * dy, 2.0f * dz}) + 1.0f;
}

template <typename Node>
void ZTreeNode<Node>::Build() {
  // A second build without a Clear replaces the first tree instead of
  // leaking it.
  DeleteChildren();
  faces.clear();
  ComputeRootBounds();
  std::vector<ZFaceRef> collected;
  if (const std::vector<ZModel*>* models = Self().TreeModels()) {
    int32_t number = 0;
    for (size_t m = 0; m < models->size(); ++m) {
      const ZModel* model = (*models)[m];
      if (!model) continue;
      for (size_t p = 0; p < model->objects.size(); ++p) {
        const ZObject* object = model->objects[p];
        if (!object) continue;
        for (int32_t f = 0; f < object->faceCount; ++f) {
          const ZVec3* normal = Node::RuleNormal(*object, f);
          if (!normal || !PassesFaceRule(*normal)) continue;
          collected.push_back({static_cast<int32_t>(m), static_cast<int32_t>(p), f, number++});
        }
      }
    }
  }
  Subdivide(std::move(collected), centre.x, centre.y, centre.z, edgeLength, 0);
}

template <typename Node>
void ZTreeNode<Node>::Subdivide(std::vector<ZFaceRef> faceList, float cx, float cy, float cz, float edge,
                                int depth) {
  centre = ZVec3(cx, cy, cz);
  edgeLength = edge;
  const ZEngine* engine = owner;
  const int64_t faceLimit = engine ? engine->maxOctreeFaces : 1000;
  const int32_t depthLimit = engine ? engine->maxOctreeDepth : 5;
  // A cube that is not finite (vertices near the float range) cannot be
  // split: every face would overlap every octant.
  const bool finite = std::isfinite(cx) && std::isfinite(cy) && std::isfinite(cz) && std::isfinite(edge);

  if (static_cast<int64_t>(faceList.size()) > faceLimit && depth < depthLimit && finite) {
    hasChildren = 1;
    ZVec3 childCentres[8];
    for (int o = 0; o < 8; ++o) childCentres[o] = GetOctantCenter(cx, cy, cz, edge, o);
    const float half = edge / 4.0f;
    const ZVec3 halfExtents(half, half, half);
    std::vector<ZFaceRef> lists[8];
    const std::vector<ZModel*>* models = Self().TreeModels();
    // Face by face rather than octant by octant: the triangle is fetched
    // once; every octant's list still comes out in face order.
    for (const ZFaceRef& ref : faceList) {
      const ZObject* object = nullptr;
      if (models && ref.model >= 0 && static_cast<size_t>(ref.model) < models->size() && (*models)[ref.model]) {
        const ZModel* model = (*models)[ref.model];
        if (ref.part >= 0 && static_cast<size_t>(ref.part) < model->objects.size()) object = model->objects[ref.part];
      }
      ZVec3 triangle[3];
      if (!object || !FaceCorners(*object, object->currentPositions, ref.face, triangle)) continue;
      const ZPlane* plane =
          object->facePlanes.size() > static_cast<size_t>(ref.face) ? &object->facePlanes[ref.face] : nullptr;
      // The full test's box-axis stage first, on the triangle's bounds: most
      // faces lie in one octant. An axis along which the face may be
      // shifted (its normal runs along it) is left to the full test.
      bool mayShift[3] = {false, false, false};
      if (plane) {
        mayShift[0] = std::fabs(plane->normal.x) > 0.99999f;
        mayShift[1] = std::fabs(plane->normal.y) > 0.99999f;
        mayShift[2] = std::fabs(plane->normal.z) > 0.99999f;
      }
      ZVec3 lo = triangle[0], hi = triangle[0];
      for (int k = 1; k < 3; ++k) {
        lo = ZVec3(std::min(lo.x, triangle[k].x), std::min(lo.y, triangle[k].y), std::min(lo.z, triangle[k].z));
        hi = ZVec3(std::max(hi.x, triangle[k].x), std::max(hi.y, triangle[k].y), std::max(hi.z, triangle[k].z));
      }
      auto apart = [half](bool skip, float low, float high, float c) {
        return !skip && (low - c > half || high - c < -half);
      };
      for (int o = 0; o < 8; ++o) {
        const ZVec3& cc = childCentres[o];
        if (apart(mayShift[0], lo.x, hi.x, cc.x) || apart(mayShift[1], lo.y, hi.y, cc.y) ||
            apart(mayShift[2], lo.z, hi.z, cc.z))
          continue;
        ZVec3 moved[3] = {triangle[0], triangle[1], triangle[2]};
        if (plane) ShiftOffBoundary(moved, *plane, cc, half);
        if (TriangleOverlapsCube(cc, halfExtents, moved[0], moved[1], moved[2])) lists[o].push_back(ref);
      }
    }
    std::vector<ZFaceRef>().swap(faceList);  // the children hold copies now
    for (int o = 0; o < 8; ++o) {
      if (lists[o].empty()) continue;
      Node* child = new Node(owner);
      child->world = world;
      children[o] = child;
      const ZVec3 c = GetOctantCenter(cx, cy, cz, edge, o);
      child->Subdivide(std::move(lists[o]), c.x, c.y, c.z, edge / 2.0f, depth + 1);
    }
    return;
  }

  faces.insert(faces.end(), faceList.begin(), faceList.end());
  Self().LeafStep();
}
