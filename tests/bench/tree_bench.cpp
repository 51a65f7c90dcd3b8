// The collision and ground trees over a terrain of about 200,000 faces:
// building them (load stages 6 and 7) and the queries the camera and the
// actors make every frame.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "trees/tree_world.h"

namespace {

constexpr int kSide = 317;  // 2 x 317^2 = 200,978 faces

// The terrain, once on each list, built into both trees.
struct Terrain {
  ttest::TreeWorld w;
  Terrain() {
    ZModel& ground = w.AddHeightModel();
    ttest::AddTerrain(ground, kSide);
    ZModel& walls = w.AddCollisionModel();
    ttest::AddTerrain(walls, kSide);
    w.BuildTrees();
  }
};

Terrain& Shared() {
  static Terrain terrain;
  return terrain;
}

// Reproducible points over the terrain.
struct Points {
  uint32_t state = 12345;
  float Next() {
    state = state * 214013u + 2531011u;
    return static_cast<float>((state >> 16) & 0x7fff) / 32767.0f * static_cast<float>(kSide);
  }
};

template <typename Node>
size_t References(const Node& root) {
  size_t total = 0;
  ttest::ForEachNode(&root, 0, [&](const Node& node, int) { total += node.faces.size(); });
  return total;
}

void BM_BuildGroundTree(benchmark::State& state) {
  Terrain& t = Shared();
  for (auto _ : state) {
    t.w.engine.groundRoot->Clear();
    t.w.world.BuildGroundTree();
  }
  state.counters["faces"] = 2.0 * kSide * kSide;
  state.counters["references"] = static_cast<double>(References(t.w.ground()));
}
BENCHMARK(BM_BuildGroundTree)->Unit(benchmark::kMillisecond);

void BM_BuildCollisionTree(benchmark::State& state) {
  Terrain& t = Shared();
  for (auto _ : state) {
    t.w.engine.collisionRoot->Clear();
    t.w.world.BuildCollisionTree();
  }
  state.counters["references"] = static_cast<double>(References(t.w.collision()));
}
BENCHMARK(BM_BuildCollisionTree)->Unit(benchmark::kMillisecond);

// A vertical segment from high above to far below, as the camera's terrain
// tracking and the actors' ground following ask.
void BM_GroundHeight(benchmark::State& state) {
  Terrain& t = Shared();
  Points points;
  int64_t found = 0;
  for (auto _ : state) {
    const float x = points.Next(), y = points.Next();
    ZVec3 hit;
    float height = 0.0f;
    ZFaceRef ref;
    bool onActor = false;
    found += t.w.ground().FindGroundHeight(&t.w.ground(), {x, y, 100}, {x, y, -100000}, hit, height, ref, onActor);
    benchmark::DoNotOptimize(height);
  }
  state.counters["hit rate"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_GroundHeight);

// A short step probe from just above the ground down into it, first hit.
void BM_CollisionFirstHit(benchmark::State& state) {
  Terrain& t = Shared();
  Points points;
  int64_t found = 0;
  for (auto _ : state) {
    const float x = points.Next(), y = points.Next();
    ZVec3 hit;
    ZFaceRef ref;
    bool onActor = false;
    found += t.w.collision().FindHit(&t.w.collision(), {x, y, 2}, {x + 1, y + 1, -1}, hit, ref, true,
                                     ZCollisionNode::kActorQuery, onActor);
  }
  state.counters["hit rate"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CollisionFirstHit);

// The camera's clear-line test: a 30-unit slanted segment, nearest hit.
void BM_CollisionNearest(benchmark::State& state) {
  Terrain& t = Shared();
  Points points;
  int64_t found = 0;
  for (auto _ : state) {
    const float x = points.Next(), y = points.Next();
    ZVec3 hit;
    ZFaceRef ref;
    bool onActor = false;
    found += t.w.collision().FindNearestHit(&t.w.collision(), {x, y, 10}, {x + 20, y + 20, -5}, hit, ref,
                                            ZCollisionNode::kCameraQuery, onActor);
  }
  state.counters["hit rate"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CollisionNearest);

}  // namespace
