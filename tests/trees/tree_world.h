// Small worlds for the spatial-tree tests: models and platform actors made
// straight from triangles, without files or GL.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "actor/actor.h"
#include "core/engine.h"
#include "core/world.h"
#include "model/model.h"
#include "model/object.h"
#include "render/collision_tree.h"
#include "render/ground_tree.h"

namespace ttest {

using Triangle = std::array<ZVec3, 3>;

// A part of the model with the given vertices and faces, with face normals
// and face planes as a loaded model has them. Set the model's collisions and
// heights flags first: they decide what a degenerate face's normal becomes.
inline ZObject* AddMesh(ZModel& model, const std::vector<ZVec3>& positions, const std::vector<ZIndex3>& faces) {
  auto* part = new ZObject(model.owner);
  part->ownerModel = &model;
  part->vertexCount = static_cast<int32_t>(positions.size());
  part->faceCount = static_cast<int32_t>(faces.size());
  part->restPositions.Assign(positions);
  part->currentPositions = positions;
  part->faces.Assign(faces);
  part->ComputeFaceNormals();
  part->BuildFacePlanes(true);
  model.objects.push_back(part);
  return part;
}

// A part with three vertices of its own per triangle.
inline ZObject* AddPart(ZModel& model, const std::vector<Triangle>& triangles) {
  std::vector<ZVec3> positions;
  std::vector<ZIndex3> faces;
  for (const Triangle& t : triangles) {
    const int32_t base = static_cast<int32_t>(positions.size());
    positions.insert(positions.end(), t.begin(), t.end());
    faces.push_back(ZIndex3{{base, base + 1, base + 2}});
  }
  return AddMesh(model, positions, faces);
}

// A terrain of n x n unit squares on shared vertices with its corner at the
// origin, its heights varying a little: 2 n^2 faces.
inline ZObject* AddTerrain(ZModel& model, int n) {
  std::vector<ZVec3> positions;
  positions.reserve(static_cast<size_t>((n + 1) * (n + 1)));
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x)
      positions.emplace_back(static_cast<float>(x), static_cast<float>(y),
                             static_cast<float>((x * 7 + y * 13) % 5) * 0.25f);
  std::vector<ZIndex3> faces;
  faces.reserve(static_cast<size_t>(2 * n * n));
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int32_t a = y * (n + 1) + x;
      faces.push_back(ZIndex3{{a, a + 1, a + n + 2}});
      faces.push_back(ZIndex3{{a, a + n + 2, a + n + 1}});
    }
  return AddMesh(model, positions, faces);
}

// An axis-aligned square as two triangles, wound so that its front faces
// `facing` (one of +-x, +-y, +-z): centre c, half side h.
inline std::vector<Triangle> Square(ZVec3 c, float h, ZVec3 facing) {
  // Two in-plane axes u, v with u x v = facing.
  ZVec3 u, v;
  if (facing.x != 0.0f) {
    u = ZVec3(0, 1, 0);
    v = ZVec3(0, 0, 1);
  } else if (facing.y != 0.0f) {
    u = ZVec3(0, 0, 1);
    v = ZVec3(1, 0, 0);
  } else {
    u = ZVec3(1, 0, 0);
    v = ZVec3(0, 1, 0);
  }
  if (DotProduct(CrossProduct(u, v), facing) < 0.0f) std::swap(u, v);
  const ZVec3 a = c - u * h - v * h, b = c + u * h - v * h, d = c + u * h + v * h, e = c - u * h + v * h;
  return {Triangle{a, b, d}, Triangle{a, d, e}};
}

// A flat grid of n x n squares of side `cell` at height z, facing up, with
// its corner at (x0, y0): 2 n^2 faces.
inline std::vector<Triangle> Grid(int n, float cell, float x0 = 0.0f, float y0 = 0.0f, float z = 0.0f) {
  std::vector<Triangle> out;
  out.reserve(static_cast<size_t>(2 * n * n));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const float x = x0 + cell * static_cast<float>(i), y = y0 + cell * static_cast<float>(j);
      const ZVec3 a(x, y, z), b(x + cell, y, z), c(x + cell, y + cell, z), d(x, y + cell, z);
      out.push_back({a, b, c});
      out.push_back({a, c, d});
    }
  return out;
}

struct TreeWorld {
  ZEngine engine;
  ZWorld world{&engine};
  std::vector<std::unique_ptr<ZModel>> models;

  ZCollisionNode& collision() { return *engine.collisionRoot; }
  ZGroundNode& ground() { return *engine.groundRoot; }

  // A structure on the collision list, solid for both query kinds unless
  // told otherwise.
  ZModel& AddCollisionModel(bool camera = true, bool actors = true) {
    ZModel& m = Keep(std::make_unique<ZModel>(&engine));
    m.kind = ZModel::kStructure;
    m.collisions = 1;
    m.collisionValue1 = camera ? 1 : 0;
    m.collisionValue2 = actors ? 1 : 0;
    world.AddCollisionModel(&m);
    return m;
  }
  // A terrain piece on the height list.
  ZModel& AddHeightModel() {
    ZModel& m = Keep(std::make_unique<ZModel>(&engine));
    m.kind = ZModel::kTerrain;
    m.heights = 1;
    world.AddHeightModel(&m);
    return m;
  }
  // A platform actor; the caller flags its parts. The world only refers to
  // it: a test that removes it deletes it itself.
  ZActor* AddPlatformActor() {
    auto* actor = new ZActor(&engine);
    actor->platform = 1;
    world.AddPlatformActor(actor);
    return actor;
  }
  ~TreeWorld() {
    for (ZActor* actor : world.platformActors) delete actor;
    world.platformActors.clear();
  }

  // Load stages 5 to 7: the platform parts' world planes, then the trees.
  void BuildTrees() {
    world.RestoreSavedGame();
    world.BuildCollisionTree();
    world.BuildGroundTree();
  }

 private:
  ZModel& Keep(std::unique_ptr<ZModel> m) {
    models.push_back(std::move(m));
    return *models.back();
  }
};

// Every node of a tree with its depth, parents before children.
template <typename Node>
void ForEachNode(Node* node, int depth, const auto& visit) {
  if (!node) return;
  visit(*node, depth);
  for (Node* child : node->children) ForEachNode(child, depth + 1, visit);
}

}  // namespace ttest
