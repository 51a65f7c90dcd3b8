// Text outlines to a closed 3D mesh: the outline's contours are read from a
// glyph path, the front face is triangulated by the GLU tessellator, a copy
// moved back by the depth gives the back face, and walls join the two along
// every contour. The mesh is written into a text object.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/math/vec3.h"
#include "platform/glyph_path.h"

class GLUtesselator;
class ZEngine;
class ZTextObject;

// One closed outline, in path order, without a repeated closing point.
class ZContour {
 public:
  virtual ~ZContour() = default;
  std::vector<plat::PathPoint> points;
  // The last contour of its text line (underlined text only).
  uint8_t lastOfLine = 0;
};

class ZPathPolygon {
 public:
  ZPathPolygon() = default;
  // Reads the context's path.
  explicit ZPathPolygon(const plat::GlyphPathContext* dc);
  virtual ~ZPathPolygon() = default;

  // Replaces the contours with those of the context's closed path (none
  // without a context or a path).
  void ReadPath(const plat::GlyphPathContext* dc);
  // The same from a path's points and point types: a move starts a figure;
  // a figure ending on its start loses the repeated point, and a point
  // equal to the one before it is left out.
  void ReadPoints(const std::vector<plat::PathPoint>& points, const std::vector<uint8_t>& types);

  std::vector<ZContour> contours;
};

// A vertex of the extruder: position and texture coordinates.
struct ZExtrudeVertex {
  double x = 0.0, y = 0.0, z = 0.0, u = 0.0, v = 0.0;
};

class ZPathExtruder {
 public:
  ZPathExtruder(ZTextObject* object, ZEngine* engine);
  virtual ~ZPathExtruder() = default;
  ZPathExtruder(const ZPathExtruder&) = delete;
  ZPathExtruder& operator=(const ZPathExtruder&) = delete;

  // Triangulates the front face. Throws std::runtime_error when no
  // tessellator can be made; the tessellator never outlives the call.
  void Tessellate(const ZPathPolygon& polygon, bool underline, const std::vector<double>& tops, double height,
                  float textHeight);
  // Line flags and the vertices with their u and v.
  void PrepareContours();
  // The closed mesh, written into the text object.
  void Extrude(float depth);
  // (a - b) x (b - c), the differences rounded to single precision, not
  // normalised.
  static ZVec3 TriangleNormal(const ZExtrudeVertex& a, const ZExtrudeVertex& b, const ZExtrudeVertex& c);

  // What makes the tessellator; tests replace it to see a failure.
  using TessellatorFactory = GLUtesselator* (*)();
  static TessellatorFactory tessellatorFactory;

  // Contour offsets that keep each underline apart from the glyphs while
  // the front face is triangulated.
  static constexpr double kLineOffset = 100000.0;

  ZEngine* owner;
  std::vector<ZExtrudeVertex> vertices;
  std::vector<int> indices;  // three per triangle
  int vertexCounter = 0;
  double minX = 0.0, maxX = 0.0, minY = 0.0, maxY = 0.0;
  std::vector<ZContour> contours;
  std::vector<double> lineTops;
  double lineHeight = 0.0;
  float textHeight = 0.0f;
  uint8_t underline = 0;
  ZTextObject* textObject;
  // Whether Extrude reversed the triangle order (walls follow it).
  bool reversed = false;
};
