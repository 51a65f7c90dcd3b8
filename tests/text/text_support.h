// Shared pieces of the text tests: a drawing context with fixed metrics that
// records what is drawn, and the closed-mesh check.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "model/object.h"
#include "platform/glyph_path.h"

namespace ttest {

// Every character advances by `advance`; metrics are fixed; TextOut is
// recorded; the path is whatever the test gives it.
class FakeContext : public plat::GlyphPathContext {
 public:
  struct Draw {
    int x, y;
    std::u16string text;
    std::vector<int> advances;
  };
  bool GetTextMetrics(plat::GlyphMetrics& out) const override {
    out = metrics;
    return true;
  }
  bool GetTextExtents(std::u16string_view text, std::vector<int>& extents, int& width) const override {
    extents.clear();
    int sum = 0;
    for (size_t i = 0; i < text.size(); ++i) extents.push_back(sum += advance);
    width = sum;
    return true;
  }
  void BeginPath() override { ++begun; }
  void EndPath() override { ++ended; }
  bool TextOut(int x, int y, std::u16string_view text, const std::vector<int>& adv) override {
    draws.push_back({x, y, std::u16string(text), adv});
    return true;
  }
  bool GetPath(std::vector<plat::PathPoint>& points, std::vector<uint8_t>& types) const override {
    points = pathPoints;
    types = pathTypes;
    return true;
  }
  // A closed square figure, corners in path order (clockwise as seen).
  void AddSquare(int x, int y, int side) {
    const plat::PathPoint p[4] = {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
    for (int k = 0; k < 4; ++k) {
      pathPoints.push_back(p[k]);
      pathTypes.push_back(k ? plat::kPathLineTo : plat::kPathMoveTo);
    }
  }

  plat::GlyphMetrics metrics{100, 80, 20, 4};
  int advance = 10;
  int begun = 0, ended = 0;
  std::vector<Draw> draws;
  std::vector<plat::PathPoint> pathPoints;
  std::vector<uint8_t> pathTypes;
};

// Whether the faces close the surface: every edge is used once in each
// direction. Edges are compared by position, and an edge with other
// vertices lying on it counts as its pieces, so that dropping a face of
// zero area (whose corners lie on one line) leaves the surface closed.
inline ::testing::AssertionResult ClosedMesh(const ZObject& o) {
  struct Key {
    long long x, y, z;
    bool operator<(const Key& k) const { return std::tie(x, y, z) < std::tie(k.x, k.y, k.z); }
    bool operator==(const Key& k) const { return x == k.x && y == k.y && z == k.z; }
  };
  auto key = [](const ZVec3& p) {
    return Key{std::llround(p.x * 1e4), std::llround(p.y * 1e4), std::llround(p.z * 1e4)};
  };
  std::map<Key, ZVec3> unique;
  for (int i = 0; i < o.vertexCount; ++i) unique.emplace(key(o.restPositions[i]), o.restPositions[i]);
  std::map<std::pair<Key, Key>, int> directed;
  auto addEdge = [&](const ZVec3& a, const ZVec3& b) {
    std::vector<std::pair<double, ZVec3>> between;
    const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    const double len2 = dx * dx + dy * dy + dz * dz;
    for (const auto& [k, p] : unique) {
      const double t = ((p.x - a.x) * dx + (p.y - a.y) * dy + (p.z - a.z) * dz) / len2;
      if (!(t > 1e-6 && t < 1 - 1e-6)) continue;
      const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y, ez = a.z + t * dz - p.z;
      if (std::sqrt(ex * ex + ey * ey + ez * ez) < 1e-4) between.push_back({t, p});
    }
    std::sort(between.begin(), between.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
    ZVec3 from = a;
    for (const auto& [t, p] : between) {
      ++directed[{key(from), key(p)}];
      from = p;
    }
    ++directed[{key(from), key(b)}];
  };
  for (int f = 0; f < o.faceCount; ++f) {
    const ZIndex3& t = o.faces[f];
    for (int k = 0; k < 3; ++k) addEdge(o.restPositions[t[k]], o.restPositions[t[(k + 1) % 3]]);
  }
  for (const auto& [edge, count] : directed) {
    const auto back = directed.find({edge.second, edge.first});
    const int reverse = back == directed.end() ? 0 : back->second;
    if (count != 1 || reverse != 1)
      return ::testing::AssertionFailure() << "an edge used " << count << " times one way and " << reverse
                                           << " times the other";
  }
  if (directed.empty()) return ::testing::AssertionFailure() << "no faces";
  return ::testing::AssertionSuccess();
}

struct Extent {
  ZVec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
};
inline Extent ExtentOf(const ZObject& o) {
  Extent e;
  for (int i = 0; i < o.vertexCount; ++i) {
    const ZVec3& p = o.restPositions[i];
    e.lo.Set(std::min(e.lo.x, p.x), std::min(e.lo.y, p.y), std::min(e.lo.z, p.z));
    e.hi.Set(std::max(e.hi.x, p.x), std::max(e.hi.y, p.y), std::max(e.hi.z, p.z));
  }
  return e;
}

}  // namespace ttest
