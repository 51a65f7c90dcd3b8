// The shared geometry of the spatial trees: octant centres and the three
// overlap tests.
#include <gtest/gtest.h>

#include "render/tree_node.h"

namespace {

TEST(OctantCenter, EachOctantHasItsSignsAndOthersGiveTheOrigin) {
  // Centre (1, 2, 3), edge 8: a quarter edge is 2.
  const struct {
    int octant;
    ZVec3 expected;
  } cases[] = {
      {0, {-1, 0, 5}}, {1, {-1, 4, 5}}, {2, {3, 4, 5}}, {3, {3, 0, 5}}, {4, {-1, 0, 1}},
      {5, {-1, 4, 1}}, {6, {3, 4, 1}},  {7, {3, 0, 1}}, {8, {0, 0, 0}}, {-1, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    const ZVec3 got = GetOctantCenter(1.0f, 2.0f, 3.0f, 8.0f, c.octant);
    EXPECT_EQ(got, c.expected) << "octant " << c.octant << ": " << got.x << ", " << got.y << ", " << got.z;
  }
}

TEST(SegmentOverlapsCube, BoundaryCountsAndEachAxisFamilySeparates) {
  // Cube of half extent 1 around (10, 20, 30); points given relative to it.
  const ZVec3 c(10, 20, 30);
  const struct {
    const char* name;
    ZVec3 p0, p1;
    bool expected;
  } cases[] = {
      {"point exactly on a face", {1, 0.5f, 0}, {1, 0.5f, 0}, true},
      {"point on a corner", {1, 1, 1}, {1, 1, 1}, true},
      {"point inside", {0.2f, -0.3f, 0.9f}, {0.2f, -0.3f, 0.9f}, true},
      {"point just outside", {1.001f, 0, 0}, {1.001f, 0, 0}, false},
      {"segment through", {-5, 0, 0}, {5, 0, 0}, true},
      {"segment along a face", {-5, 1, 0}, {5, 1, 0}, true},
      {"segment beside the cube (box axis)", {-5, 1.5f, 0}, {5, 1.5f, 0}, false},
      {"segment ending short (box axis)", {-5, 0, 0}, {-1.5f, 0, 0}, false},
      {"diagonal through a corner edge", {2, 0, 0}, {0, 2, 0}, true},
      {"diagonal past a corner edge (cross axis)", {2.5f, 0, 0}, {0, 2.5f, 0}, false},
  };
  for (const auto& k : cases)
    EXPECT_EQ(SegmentOverlapsCube(c, 1.0f, c + k.p0, c + k.p1), k.expected) << k.name;
}

TEST(PlaneOverlapsBox, TouchingCountsAndMissingDoesNot) {
  const ZVec3 half(1, 1, 1);
  const struct {
    ZVec3 normal;
    float offset;
    bool expected;
  } cases[] = {
      {{0, 0, 1}, -1.0f, true},   // z = 1: the top face
      {{0, 0, 1}, -1.5f, false},  // z = 1.5
      {{0, 0, 1}, 1.0f, true},    // z = -1: the bottom face
      {{0, 0, 1}, 1.5f, false},
      {{1, 1, 1}, -3.0f, true},   // through the corner (1, 1, 1) only
      {{1, 1, 1}, -3.01f, false},
      {{-1, 0, 0}, 0.0f, true},
  };
  for (const auto& k : cases)
    EXPECT_EQ(PlaneOverlapsBox(k.normal, k.offset, half), k.expected)
        << k.normal.x << " " << k.normal.y << " " << k.normal.z << " / " << k.offset;
}

TEST(TriangleOverlapsCube, TouchingCountsAndEachAxisFamilyDecides) {
  // Unit half-extent box around (-3, 4, 7); triangles given relative to it.
  const ZVec3 c(-3, 4, 7);
  const ZVec3 half(1, 1, 1);
  const struct {
    const char* name;
    ZVec3 a, b, t;
    bool expected;
  } cases[] = {
      {"inside", {-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0, 0.5f, 0}, true},
      {"lies on the face x = 1", {1, -0.5f, -0.5f}, {1, 0.5f, -0.5f}, {1, 0, 0.5f}, true},
      {"touches the corner (1, 1, 1) with a corner", {1, 1, 1}, {3, 1, 2}, {2, 3, 1}, true},
      {"just off the face x = 1", {1.01f, -0.5f, -0.5f}, {1.01f, 0.5f, -0.5f}, {1.01f, 0, 0.5f}, false},
      {"spans the box", {-10, -10, 0}, {10, -10, 0}, {0, 10, 0}, true},
      // Only an edge x box-axis separates this one: its bounding box and its
      // plane both meet the box.
      {"edge axes separate", {0.8f, 2, 0}, {2, 0.8f, 0}, {2, 2, 0}, false},
      {"edge axes do not separate", {0.2f, 1.5f, 0}, {1.5f, 0.2f, 0}, {2, 2, 0}, true},
      // Only the box's x axis separates this one.
      {"box extent separates", {1.1f, 0, 0}, {10, 20, 0}, {30, -20, 0}, false},
      {"box extent does not separate", {0.9f, 0, 0}, {10, 20, 0}, {30, -20, 0}, true},
      // Only the triangle's plane (x + y + z = 3.5) separates this one.
      {"plane separates", {-4, 3.75f, 3.75f}, {3.75f, -4, 3.75f}, {3.75f, 3.75f, -4}, false},
      {"plane through a box corner", {-4, 3.5f, 3.5f}, {3.5f, -4, 3.5f}, {3.5f, 3.5f, -4}, true},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(TriangleOverlapsCube(c, half, c + k.a, c + k.b, c + k.t), k.expected) << k.name;
    // The winding does not matter.
    EXPECT_EQ(TriangleOverlapsCube(c, half, c + k.t, c + k.b, c + k.a), k.expected) << k.name << " (reversed)";
  }
}

TEST(FaceRule, ANormalNeedsOneComponentOfAtLeastOneHundredth) {
  const struct {
    ZVec3 normal;
    bool taken;
  } cases[] = {
      {{0.01f, 0, 0}, true},      {{-0.01f, 0, 0}, true},         {{0, 0, 0.01f}, true},
      {{0, 0, 1}, true},          {{0.0099f, 0.0099f, -0.0099f}, false}, {{0, 0, 0}, false},
  };
  for (const auto& k : cases)
    EXPECT_EQ(PassesFaceRule(k.normal), k.taken) << k.normal.x << " " << k.normal.y << " " << k.normal.z;
}

TEST(BoundaryShift, OnlyAFaceLyingOnABoundaryOfTheBoxMoves) {
  // Box from 0 to 2 on every axis.
  const ZVec3 c(1, 1, 1);
  auto shifted = [&](ZVec3 n, double d) {
    ZPlane plane;
    plane.normal = n;
    plane.d = d;
    ZVec3 t[3] = {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    ShiftOffBoundary(t, plane, c, 1.0f);
    return t[0];
  };
  // n = (-1, 0, 0) at x = 0 has d = 0; at x = 2, d = 2.
  EXPECT_FLOAT_EQ(shifted({-1, 0, 0}, 0.0).x, 0.000015f);
  EXPECT_FLOAT_EQ(shifted({-1, 0, 0}, 2.0).x, 0.000015f);
  // The stored distance is compared as it is: n = (1, 0, 0) at x = 0 has
  // d = 0 too and moves, at x = 2 it has d = -2 and stays.
  EXPECT_FLOAT_EQ(shifted({1, 0, 0}, 0.0).x, 0.000015f);
  EXPECT_EQ(shifted({1, 0, 0}, -2.0).x, 0.0f);
  EXPECT_EQ(shifted({-1, 0, 0}, 1.0).x, 0.0f);     // inside the box
  EXPECT_EQ(shifted({-0.9f, 0, 0.43f}, 0.0).x, 0.0f);  // not axis-aligned
  EXPECT_FLOAT_EQ(shifted({0, -1, 0}, 2.0).y, 0.000015f);
  EXPECT_FLOAT_EQ(shifted({0, 0, -1}, 2.0).z, 0.000015f);
}

}  // namespace
