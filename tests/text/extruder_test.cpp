// The path extruder on hand-made outlines: contours read from a path, the
// closed mesh of a square, line flags of underlined text, u and v, and the
// vertices the tessellator makes where outlines cross.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "model/path_extruder.h"
#include "model/text_object.h"
#include "text_support.h"

using plat::PathPoint;
using ttest::ClosedMesh;

namespace {

ZContour Square(int x, int y, int side, bool clockwise = true) {
  ZContour c;
  if (clockwise)
    c.points = {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
  else
    c.points = {{x, y}, {x, y + side}, {x + side, y + side}, {x + side, y}};
  return c;
}

ZContour Rect(int x0, int y0, int x1, int y1) {
  ZContour c;
  c.points = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  return c;
}

// Area of the front caps (faces whose normal is +y), in logical units.
double FrontArea(const ZObject& o, float scale) {
  double area = 0.0;
  for (int f = 0; f < o.faceCount; ++f) {
    if (o.smoothingGroups[f] != 1 || o.faceNormals[f].y < 0.5f) continue;
    const ZVec3& a = o.restPositions[o.faces[f][0]];
    const ZVec3& b = o.restPositions[o.faces[f][1]];
    const ZVec3& c = o.restPositions[o.faces[f][2]];
    const double ux = b.x - a.x, uz = b.z - a.z, vx = c.x - a.x, vz = c.z - a.z;
    area += std::fabs(ux * vz - uz * vx) / 2.0;
  }
  return area / (scale * scale);
}

}  // namespace

TEST(PathPolygon, FiguresBecomeContours) {
  using T = std::vector<uint8_t>;
  constexpr uint8_t M = plat::kPathMoveTo, L = plat::kPathLineTo, LC = plat::kPathLineTo | plat::kPathCloseFigure;
  struct Case {
    const char* name;
    std::vector<PathPoint> points;
    T types;
    std::vector<std::vector<PathPoint>> want;
  };
  const Case cases[] = {
      {"a figure ending on its start loses the repeated point",
       {{0, 0}, {10, 0}, {10, 10}, {0, 0}},
       {M, L, L, LC},
       {{{0, 0}, {10, 0}, {10, 10}}}},
      {"consecutive equal points appear once",
       {{0, 0}, {10, 0}, {10, 0}, {10, 0}, {10, 10}},
       {M, L, L, L, LC},
       {{{0, 0}, {10, 0}, {10, 10}}}},
      {"a move starts a figure even on the point before it",
       {{0, 0}, {10, 0}, {10, 10}, {10, 10}, {20, 10}, {20, 20}},
       {M, L, LC, M, L, LC},
       {{{0, 0}, {10, 0}, {10, 10}}, {{10, 10}, {20, 10}, {20, 20}}}},
      {"a figure of one point is left empty", {{5, 5}, {0, 0}, {1, 0}, {1, 1}}, {M, M, L, L}, {{}, {{0, 0}, {1, 0}, {1, 1}}}},
      {"a first point like the start value (-1, -1) still counts", {{-1, -1}, {3, 3}, {3, 0}}, {M, L, L}, {{{-1, -1}, {3, 3}, {3, 0}}}},
      {"no points", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZPathPolygon polygon;
    polygon.contours.resize(3);  // replaced
    polygon.ReadPoints(c.points, c.types);
    ASSERT_EQ(polygon.contours.size(), c.want.size());
    for (size_t k = 0; k < c.want.size(); ++k) {
      EXPECT_EQ(polygon.contours[k].points, c.want[k]) << "contour " << k;
      EXPECT_EQ(polygon.contours[k].lastOfLine, 0);
    }
  }
  ZPathPolygon none(nullptr);
  EXPECT_TRUE(none.contours.empty());
}

TEST(PathExtruder, ASquareBecomesAClosedBox) {
  struct Case {
    float depth;
    float thickness;  // along y, in logical units
  };
  for (const Case& c : {Case{10.0f, 10.0f}, Case{0.0f, 0.1f}, Case{2.5f, 2.5f}}) {
    SCOPED_TRACE(c.depth);
    ZTextObject o(nullptr);
    ZPathPolygon polygon;
    polygon.contours.push_back(Square(0, 0, 100));
    ZPathExtruder e(&o, nullptr);
    e.Tessellate(polygon, false, {100.0}, 100.0, 1.0f);
    EXPECT_EQ(e.indices.size(), 6u);
    e.Extrude(c.depth);
    EXPECT_EQ(o.vertexCount, 8);
    ASSERT_EQ(o.faceCount, 12);
    int caps = 0, walls = 0;
    const ttest::Extent ext = ttest::ExtentOf(o);
    for (int f = 0; f < o.faceCount; ++f) {
      EXPECT_EQ(o.materialIds[f], 0);
      const ZVec3& n = o.faceNormals[f];
      EXPECT_NEAR(n.Length(), 1.0f, 1e-5f);
      if (o.smoothingGroups[f] == 1) {
        ++caps;
        // Front caps lie at the largest y and face +y; back caps the other way.
        const float y = o.restPositions[o.faces[f][0]].y;
        EXPECT_FLOAT_EQ(std::fabs(n.y), 1.0f);
        EXPECT_EQ(n.y > 0, y == ext.hi.y) << "face " << f;
      } else {
        EXPECT_EQ(o.smoothingGroups[f], 2);
        ++walls;
        EXPECT_NEAR(n.y, 0.0f, 1e-6f);
      }
      for (int k = 0; k < 3; ++k) EXPECT_EQ(o.textureFaces[f][k], o.faces[f][k]);
    }
    EXPECT_EQ(caps, 4);
    EXPECT_EQ(walls, 8);
    EXPECT_TRUE(ClosedMesh(o));
    // Height 1.0: 0.16 units per logical unit, centred on the origin.
    EXPECT_FLOAT_EQ(ext.hi.x - ext.lo.x, 16.0f);
    EXPECT_FLOAT_EQ(ext.hi.z - ext.lo.z, 16.0f);
    EXPECT_NEAR(ext.hi.y - ext.lo.y, c.thickness * 0.16f, 1e-6f);
    EXPECT_FLOAT_EQ(ext.lo.x, -ext.hi.x);
    EXPECT_FLOAT_EQ(ext.lo.z, -ext.hi.z);
    EXPECT_EQ(o.rawTexCoords.size(), 8u);
  }
}

TEST(PathExtruder, ContoursRunningEitherWayGiveOutwardFaces) {
  // A square with a square hole, wound as TrueType outlines are, and the
  // same wound the other way round (as PostScript outlines are).
  for (bool clockwise : {true, false}) {
    SCOPED_TRACE(clockwise);
    ZTextObject o(nullptr);
    ZPathPolygon polygon;
    polygon.contours.push_back(Square(0, 0, 100, clockwise));
    polygon.contours.push_back(Square(30, 30, 40, !clockwise));
    ZPathExtruder e(&o, nullptr);
    e.Tessellate(polygon, false, {100.0}, 100.0, 1.0f);
    e.Extrude(10.0f);
    EXPECT_EQ(e.reversed, !clockwise);
    EXPECT_TRUE(ClosedMesh(o));
    EXPECT_NEAR(FrontArea(o, 0.16f), 100.0 * 100.0 - 40.0 * 40.0, 1.0);
    // Every wall faces away from the inside of the ring.
    for (int f = 0; f < o.faceCount; ++f) {
      if (o.smoothingGroups[f] != 2) continue;
      ZVec3 mid;
      for (int k = 0; k < 3; ++k) mid = mid.Add(o.restPositions[o.faces[f][k]]);
      mid = mid.Scale(1.0f / 3.0f);
      const float r = std::max(std::fabs(mid.x), std::fabs(mid.z));
      const bool outer = r > 0.16f * 35.0f;
      const float outward = mid.x * o.faceNormals[f].x + mid.z * o.faceNormals[f].z;
      EXPECT_EQ(outward > 0, outer) << "face " << f;
    }
  }
}

TEST(PathExtruder, UnderlinesAreTessellatedApartAndMovedBack) {
  // Two lines drawn at y 100 and 204 (line height 100); each has a glyph
  // whose foot reaches into its underline, then the underline.
  ZTextObject o(nullptr);
  ZPathPolygon polygon;
  polygon.contours = {Rect(10, 120 - 100, 50, 195 - 100), Rect(0, 185 - 100, 60, 190 - 100),
                      Rect(10, 224, 50, 299), Rect(0, 289, 60, 294)};
  ZPathExtruder e(&o, nullptr);
  e.Tessellate(polygon, true, {100.0, 204.0}, 100.0, 1.0f);
  std::vector<int> flags;
  for (const ZContour& c : e.contours) flags.push_back(c.lastOfLine);
  EXPECT_EQ(flags, (std::vector<int>{0, 1, 0, 1}));
  // While tessellated, each underline lay its contour number x 100000 up.
  EXPECT_DOUBLE_EQ(e.vertices[4].y, -85.0 + 1 * ZPathExtruder::kLineOffset);
  EXPECT_DOUBLE_EQ(e.vertices[12].y, -289.0 + 3 * ZPathExtruder::kLineOffset);
  e.Extrude(10.0f);
  const ttest::Extent ext = ttest::ExtentOf(o);
  EXPECT_LT(ext.hi.z - ext.lo.z, 0.16f * 300.0f);
  EXPECT_FLOAT_EQ(ext.hi.z - ext.lo.z, 0.16f * (299 - 20));
  // Glyph and underline each keep their whole area: apart, their overlap is
  // not cut out as it would be from one outline.
  EXPECT_NEAR(FrontArea(o, 0.16f), 2 * (40.0 * 75.0 + 60.0 * 5.0), 1.0);
}

TEST(PathExtruder, AnEmptyLineDoesNotMoveTheLineEndOntoAGlyph) {
  // Lines at 100, 204 and 308; the second is empty. The third line's glyph
  // is a ring (outline, hole), then its underline.
  ZTextObject o(nullptr);
  ZPathPolygon polygon;
  polygon.contours = {Rect(10, 20, 50, 80), Rect(0, 85, 60, 90), Square(0, 224, 60), Square(20, 244, 20, false),
                      Rect(0, 290, 60, 295)};
  ZPathExtruder e(&o, nullptr);
  e.Tessellate(polygon, true, {100.0, 204.0, 308.0}, 100.0, 1.0f);
  std::vector<int> flags;
  for (const ZContour& c : e.contours) flags.push_back(c.lastOfLine);
  EXPECT_EQ(flags, (std::vector<int>{0, 1, 0, 0, 1}));
  e.Extrude(10.0f);
  // The ring keeps its hole.
  EXPECT_NEAR(FrontArea(o, 0.16f), 40.0 * 60.0 + 60.0 * 5.0 + (60.0 * 60.0 - 20.0 * 20.0) + 60.0 * 5.0, 1.0);
}

TEST(PathExtruder, TexturePlacementSpansTheOutlineAndEachLine) {
  ZTextObject o(nullptr);
  ZPathExtruder e(&o, nullptr);
  ZPathPolygon polygon;
  ZContour first;  // empty: the box starts at the next contour
  ZContour c;
  c.points = {{20, 150}, {120, 50}, {120, 250}};
  polygon.contours = {first, c};
  e.Tessellate(polygon, false, {100.0, 204.0}, 100.0, 1.0f);
  ASSERT_EQ(e.vertices.size(), 3u);
  EXPECT_DOUBLE_EQ(e.minX, 20.0);
  EXPECT_DOUBLE_EQ(e.maxX, 120.0);
  struct Want {
    double u, v;
  };
  // Line one spans y 100..204; y 50 is above the first line and keeps v 0.
  const Want want[] = {{0.0, -0.5}, {1.0, 0.0}, {1.0, -0.46}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(e.vertices[i].u, want[i].u) << i;
    EXPECT_NEAR(e.vertices[i].v, want[i].v, 1e-12) << i;
  }

  // Every point on one x: u is 0, not a division by zero.
  ZTextObject line(nullptr);
  ZPathExtruder flat(&line, nullptr);
  ZContour upright;
  upright.points = {{5, 110}, {5, 150}, {5, 190}};
  polygon.contours = {upright};
  flat.Tessellate(polygon, false, {100.0}, 100.0, 1.0f);
  for (const ZExtrudeVertex& v : flat.vertices) EXPECT_EQ(v.u, 0.0);
  flat.Extrude(10.0f);
  // No cap has area: only the walls along the line remain.
  ASSERT_EQ(line.faceCount, 6);
  for (int f = 0; f < line.faceCount; ++f) EXPECT_EQ(line.smoothingGroups[f], 2);
  for (int i = 0; i < line.vertexCount; ++i) EXPECT_TRUE(std::isfinite(line.restPositions[i].x));
}

TEST(PathExtruder, CrossingOutlinesGetCombinedVerticesInTheCapsOnly) {
  ZTextObject o(nullptr);
  ZPathPolygon polygon;
  polygon.contours = {Square(0, 0, 100), Square(50, 50, 100)};
  ZPathExtruder e(&o, nullptr);
  e.Tessellate(polygon, false, {0.0}, 200.0, 1.0f);
  ASSERT_EQ(e.vertices.size(), 10u);
  // The crossings at (100, 50) and (50, 100) of the path, y negated.
  for (size_t i = 8; i < 10; ++i) {
    const ZExtrudeVertex& v = e.vertices[i];
    const bool first = v.x == 100.0;
    EXPECT_DOUBLE_EQ(v.x, first ? 100.0 : 50.0);
    EXPECT_DOUBLE_EQ(v.y, first ? -50.0 : -100.0);
    EXPECT_NEAR(v.u, v.x / 150.0, 1e-6);
    EXPECT_NEAR(v.v, v.y / 200.0, 1e-6);
  }
  e.Extrude(10.0f);
  ASSERT_EQ(o.vertexCount, 20);
  std::set<int> inCaps, inWalls;
  for (int f = 0; f < o.faceCount; ++f)
    for (int k = 0; k < 3; ++k) (o.smoothingGroups[f] == 2 ? inWalls : inCaps).insert(o.faces[f][k]);
  for (int combined : {8, 9, 18, 19}) {
    EXPECT_TRUE(inCaps.count(combined)) << combined;
    EXPECT_FALSE(inWalls.count(combined)) << combined;
    EXPECT_NEAR(o.rawTexCoords[combined].u, e.vertices[combined].u, 1e-6);
  }
}

TEST(PathExtruder, NothingToTessellate) {
  ZTextObject o(nullptr);
  ZPathExtruder e(&o, nullptr);
  e.Tessellate(ZPathPolygon(), true, {100.0}, 100.0, 1.0f);
  e.Extrude(10.0f);
  EXPECT_EQ(o.vertexCount, 0);
  EXPECT_EQ(o.faceCount, 0);
  // Without a text object nothing happens at all.
  ZPathExtruder none(nullptr, nullptr);
  ZPathPolygon polygon;
  polygon.contours.push_back(Square(0, 0, 10));
  none.Tessellate(polygon, false, {100.0}, 100.0, 1.0f);
  EXPECT_TRUE(none.vertices.empty());
}
