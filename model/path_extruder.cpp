/*
 * Turns a glyph path into a closed, textured 3D mesh. ZPathPolygon splits the path's points into
 * contours at each move. ZPathExtruder::Tessellate copies them, has PrepareContours build vertices
 * with u and v and mark line ends, then feeds the contours to the GLU tessellator, whose callbacks
 * append to the extruder's vertices and indices. Extrude must follow: it adds a back copy and
 * walls, orients and centres the result and writes it into the text object.
 */
#include "model/path_extruder.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "core/engine.h"
#include "model/text_object.h"

namespace {

GLUtesselator* NewTessellator() { return gluNewTess(); }

// Lets unique_ptr free the tessellator whether Tessellate returns or throws.
struct TessDeleter {
  void operator()(GLUtesselator* t) const { gluDeleteTess(t); }
};

// The begin callback takes a GLenum and the data, as the error callback does, so TessIgnoreError
// serves both.
void GLAPIENTRY TessIgnoreData(void*) {}
void GLAPIENTRY TessIgnoreEdge(GLboolean, void*) {}
void GLAPIENTRY TessIgnoreError(GLenum, void*) {}

// Vertex numbers travel through the tessellator's void* data slots as integers.
void* NumberData(int n) { return reinterpret_cast<void*>(static_cast<intptr_t>(n)); }
int DataNumber(void* p) { return static_cast<int>(reinterpret_cast<intptr_t>(p)); }

}  // namespace

// The tessellator hands each triangle corner's vertex number back.
void GLAPIENTRY TessVertexCallback(void* vertexData, void* polygonData) {
  // polygonData is the extruder given to gluTessBeginPolygon; with the edge-flag callback set,
  // corners arrive three per triangle.
  static_cast<ZPathExtruder*>(polygonData)->indices.push_back(DataNumber(vertexData));
}

// Where contours cross, a new vertex with the weighted u and v of the four
// it lies between.
void GLAPIENTRY TessCombineCallback(GLdouble coords[3], void* vertexData[4], GLfloat weights[4], void** outData,
                                    void* polygonData) {
  auto* e = static_cast<ZPathExtruder*>(polygonData);
  ZExtrudeVertex v;
  v.x = coords[0];
  v.y = coords[1];
  v.z = coords[2];
  // count is the number the new vertex will get. Out-of-range numbers are skipped; e.g. weights
  // 0.5 and 0.5 on vertices with u 0.2 and 0.6 give u 0.4.
  const int count = static_cast<int>(e->vertices.size());
  for (int k = 0; k < 4; ++k) {
    // Unused entries come with weight 0 (and may be null).
    const int n = DataNumber(vertexData[k]);
    if (weights[k] == 0.0f || n < 0 || n >= count) continue;
    v.u += weights[k] * e->vertices[n].u;
    v.v += weights[k] * e->vertices[n].v;
  }
  e->vertices.push_back(v);
  *outData = NumberData(count);
}

// Tests can swap this to force the failure path in Tessellate.
ZPathExtruder::TessellatorFactory ZPathExtruder::tessellatorFactory = NewTessellator;

// ---- Contours from a path ----

ZPathPolygon::ZPathPolygon(const plat::GlyphPathContext* dc) { ReadPath(dc); }

// Clearing first leaves no contours when there is no context or GetPath fails.
void ZPathPolygon::ReadPath(const plat::GlyphPathContext* dc) {
  contours.clear();
  if (!dc) return;
  std::vector<plat::PathPoint> points;
  std::vector<uint8_t> types;
  if (!dc->GetPath(points, types)) return;
  ReadPoints(points, types);
}

void ZPathPolygon::ReadPoints(const std::vector<plat::PathPoint>& points, const std::vector<uint8_t>& types) {
  contours.clear();
  // Mismatched lengths are cut to the shorter. Example: A B B C A, the first a move, gives A B C
  // A, and close drops the final A, leaving A B C.
  const size_t n = std::min(points.size(), types.size());
  ZContour working;
  auto close = [this, &working]() {
    if (working.points.empty()) return;
    if (working.points.front() == working.points.back()) working.points.pop_back();
    contours.push_back(working);
    working.points.clear();
  };
  // A move always keeps its point, even one equal to the previous point.
  plat::PathPoint previous{-1, -1};
  for (size_t i = 0; i < n; ++i) {
    const bool move = types[i] == plat::kPathMoveTo;
    if (move) close();
    if (move || points[i] != previous) working.points.push_back(points[i]);
    previous = points[i];
  }
  close();
}

// ---- The extruder ----

ZPathExtruder::ZPathExtruder(ZTextObject* object, ZEngine* engine) : owner(engine), textObject(object) {}

void ZPathExtruder::Tessellate(const ZPathPolygon& polygon, bool underlineFlag, const std::vector<double>& tops,
                               double height, float textHeightIn) {
  // Without a text object nothing, not even the stored state, is touched.
  if (!textObject) return;
  contours = polygon.contours;
  lineHeight = height;
  underline = underlineFlag ? 1 : 0;
  textHeight = textHeightIn;
  lineTops = tops;
  // The callbacks append, so the buffers must start empty.
  vertexCounter = 0;
  vertices.clear();
  indices.clear();

  // A null factory and a factory returning null both end in the exception.
  std::unique_ptr<GLUtesselator, TessDeleter> tess(tessellatorFactory ? tessellatorFactory() : nullptr);
  if (!tess) throw std::runtime_error("Creation of tesselation object failed.");
  GLUtesselator* t = tess.get();
  gluTessCallback(t, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(TessIgnoreError));
  // An edge-flag callback makes the tessellator deliver separate triangles.
  gluTessCallback(t, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(TessIgnoreEdge));
  gluTessCallback(t, GLU_TESS_ERROR_DATA, reinterpret_cast<_GLUfuncptr>(TessIgnoreError));
  gluTessCallback(t, GLU_TESS_END_DATA, reinterpret_cast<_GLUfuncptr>(TessIgnoreData));
  gluTessCallback(t, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(TessVertexCallback));
  gluTessCallback(t, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(TessCombineCallback));

  // PrepareContours fills vertices in the order the loop below walks, so vertexCounter indexes
  // them; empty contours add no vertices and run no inner loop, so the counts stay matched.
  gluTessBeginPolygon(t, this);
  PrepareContours();
  for (size_t k = 0; k < contours.size(); ++k) {
    const ZContour& contour = contours[k];
    gluTessBeginContour(t);
    for (size_t p = 0; p < contour.points.size(); ++p) {
      ZExtrudeVertex& v = vertices[static_cast<size_t>(vertexCounter)];
      // Line-end contours move up by their index times the offset, e.g. contour 3 by 300000;
      // Extrude subtracts the same amounts.
      if (contour.lastOfLine) v.y += static_cast<double>(k) * kLineOffset;
      GLdouble at[3] = {v.x, v.y, v.z};
      gluTessVertex(t, at, NumberData(vertexCounter));
      ++vertexCounter;
    }
    gluTessEndContour(t);
  }
  gluTessEndPolygon(t);
  // A tessellator that gave up may leave a part triangle behind.
  indices.resize(indices.size() / 3 * 3);
}

void ZPathExtruder::PrepareContours() {
  if (contours.empty()) return;
  // A sentinel top past every line bounds both the line search below and the v search.
  lineTops.push_back(10000000.0);
  bool boxStarted = false;
  // Each line's contours lie below its top: a contour below the next line's
  // top starts a new line (or more, past empty lines), and the contour
  // before it ends the old one.
  size_t j = 1;
  ZContour* lastWithPoints = nullptr;
  for (ZContour& contour : contours) {
    if (contour.points.empty()) continue;
    if (underline) {
      bool moved = false;
      // Path y grows downwards. With tops {120, 240, sentinel}, a contour starting at y 260 moves
      // j to 2 and marks the contour before it as the end of line one.
      while (j < lineTops.size() && static_cast<double>(contour.points.front().y) > lineTops[j]) {
        ++j;
        moved = true;
      }
      if (moved && lastWithPoints) lastWithPoints->lastOfLine = 1;
    }
    for (const plat::PathPoint& p : contour.points) {
      ZExtrudeVertex v;
      v.x = p.x;
      // Negated so up is positive; the tops are negated below to match.
      v.y = -static_cast<double>(p.y);
      if (!boxStarted) {
        minX = maxX = v.x;
        minY = maxY = v.y;
        boxStarted = true;
      }
      minX = std::min(minX, v.x);
      maxX = std::max(maxX, v.x);
      minY = std::min(minY, v.y);
      maxY = std::max(maxY, v.y);
      vertices.push_back(v);
    }
    lastWithPoints = &contour;
  }
  if (underline && lastWithPoints) lastWithPoints->lastOfLine = 1;
  // E.g. {120, 240, sentinel} becomes {-120, -240, -sentinel}, decreasing downwards.
  for (double& top : lineTops) top = -top;
  const double width = maxX - minX;
  for (ZExtrudeVertex& v : vertices) {
    // An outline without width has u 0 throughout.
    v.u = width > 0.0 ? (v.x - minX) / width : 0.0;
    v.v = 0.0;
    // A zero line height leaves v at 0 rather than dividing by it.
    if (lineHeight == 0.0) continue;
    for (size_t k = 0; k + 1 < lineTops.size(); ++k) {
      // E.g. y -180 between tops -120 and -240 with height 100 gives v -0.6; vertices above the
      // first top keep 0.
      if (lineTops[k] >= v.y && v.y >= lineTops[k + 1]) {
        v.v = (v.y - lineTops[k]) / lineHeight;
        break;
      }
    }
  }
}

ZVec3 ZPathExtruder::TriangleNormal(const ZExtrudeVertex& a, const ZExtrudeVertex& b, const ZExtrudeVertex& c) {
  const ZVec3 u(static_cast<float>(a.x - b.x), static_cast<float>(a.y - b.y), static_cast<float>(a.z - b.z));
  const ZVec3 v(static_cast<float>(b.x - c.x), static_cast<float>(b.y - c.y), static_cast<float>(b.z - c.z));
  return ZVec3(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
}

void ZPathExtruder::Extrude(float depth) {
  if (!textObject) return;
  // Zero depth would make the back copy coincide with the front and every wall degenerate.
  if (depth == 0.0f) depth = 0.1f;

  // Undo the tessellation offsets of the line ends.
  size_t at = 0;
  // Walks vertices in the contour order Tessellate used; vertices made where contours crossed lie
  // beyond and are left as they are.
  for (size_t k = 0; k < contours.size(); ++k) {
    for (size_t p = 0; p < contours[k].points.size() && at < vertices.size(); ++p, ++at)
      if (contours[k].lastOfLine) vertices[at].y -= static_cast<double>(k) * kLineOffset;
  }

  // The back face: every vertex moved back, every triangle turned round.
  const int n = static_cast<int>(vertices.size());
  // n is taken before copying, so vertex i's back copy is i + n.
  vertices.reserve(static_cast<size_t>(n) * 2);
  for (int i = 0; i < n; ++i) {
    ZExtrudeVertex v = vertices[static_cast<size_t>(i)];
    v.z = static_cast<double>(static_cast<float>(v.z) + depth);
    vertices.push_back(v);
  }
  const size_t frontCorners = indices.size();
  indices.reserve(frontCorners * 2);
  // Swapping b and c reverses each back triangle's winding so it faces the other way.
  for (size_t t = 0; t + 2 < frontCorners; t += 3) {
    const int a = indices[t], b = indices[t + 1], c = indices[t + 2];
    indices.push_back(a + n);
    indices.push_back(c + n);
    indices.push_back(b + n);
  }

  // Model space: the text reads along x, up is +z, depth runs towards -y;
  // 20 units per unit of text height for the font's cell.
  const bool large = owner && owner->largeGlyphs;
  // 125 × 0.16 and 175 × 0.1142857 both give 20 per unit of text height.
  const float s = textHeight * (large ? 0.1142857f : 0.16f);
  const size_t count = vertices.size();
  std::vector<ZVec3> rest(count);
  ZVec3 lo(1e8f, 1e8f, 1e8f), hi(-1e8f, -1e8f, -1e8f);
  for (size_t i = 0; i < count; ++i) {
    ZExtrudeVertex& v = vertices[i];
    const double x = v.x, y = v.y, z = v.z;
    // vertices keep the unscaled, rotated coordinates used for normals; rest gets them scaled.
    v.x = x;
    v.y = -z;
    v.z = y;
    ZVec3& r = rest[i];
    r.Set(static_cast<float>(x) * s, static_cast<float>(-z) * s, static_cast<float>(y) * s);
    lo.Set(std::min(lo.x, r.x), std::min(lo.y, r.y), std::min(lo.z, r.z));
    hi.Set(std::max(hi.x, r.x), std::max(hi.y, r.y), std::max(hi.z, r.z));
  }
  const ZVec3 centre((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f);
  // Rest positions are centred on the middle of their bounding box.
  for (ZVec3& r : rest) r = r.Subtract(centre);

  auto normalOf = [this](int a, int b, int c) {
    return TriangleNormal(vertices[static_cast<size_t>(a)], vertices[static_cast<size_t>(b)],
                          vertices[static_cast<size_t>(c)]);
  };
  // The test runs on the raw cross product in unscaled units, so it drops slivers as well as exact
  // zeros.
  auto degenerate = [](const ZVec3& v) {
    auto small = [](float f) { return f > -0.01f && f < 0.01f; };
    return small(v.x) && small(v.y) && small(v.z);
  };

  // The first true triangle decides which way round the front faces +y.
  reversed = false;
  // Index count is a multiple of three, so reversing the whole array keeps triangles together
  // while flipping every winding, back faces included.
  for (size_t t = 0; t + 2 < indices.size(); t += 3) {
    const ZVec3 nrm = normalOf(indices[t], indices[t + 1], indices[t + 2]);
    if (degenerate(nrm)) continue;
    // Written as a negation so a NaN normal also counts as facing away.
    if (!(nrm.y > 0.0f)) {
      std::reverse(indices.begin(), indices.end());
      reversed = true;
    }
    break;
  }

  std::vector<ZIndex3> faces;
  std::vector<ZVec3> normals;
  std::vector<int32_t> groups;
  // Degenerate triangles get no face, normal or group; walls are group 2, other faces 1 or 0 by
  // the sign of their normal's z.
  auto addFace = [&](int a, int b, int c, bool wall) {
    const ZVec3 nrm = normalOf(a, b, c);
    if (degenerate(nrm)) return;
    faces.push_back(ZIndex3{{a, b, c}});
    ZVec3 unit = nrm;
    unit.Normalize();
    normals.push_back(unit);
    groups.push_back(wall ? 2 : (unit.z >= 0.0f ? 1 : 0));
  };
  for (size_t t = 0; t + 2 < indices.size(); t += 3) addFace(indices[t], indices[t + 1], indices[t + 2], false);

  // Walls along every contour; vertices made where contours cross have
  // none.
  int i = 0;
  for (const ZContour& contour : contours) {
    const int first = i;
    const int points = static_cast<int>(contour.points.size());
    for (int p = 0; p < points; ++p, ++i) {
      // The last point of a contour joins back to its first, closing the wall loop.
      const int next = p + 1 == points ? first : i + 1;
      // Each edge's quad of front and back corners splits into two triangles, wound the way the
      // front faces were chosen above.
      if (!reversed) {
        addFace(i, i + n, next, true);
        addFace(next, i + n, next + n, true);
      } else {
        addFace(next, i + n, i, true);
        addFace(next + n, i + n, next, true);
      }
    }
  }

  // Back copies keep their front vertex's u and v.
  std::vector<ZTexCoord> uv(count);
  for (size_t k = 0; k < count; ++k) {
    uv[k].u = static_cast<float>(vertices[k].u);
    uv[k].v = static_cast<float>(vertices[k].v);
  }

  ZObject& o = *textObject;
  const int faceCount = static_cast<int>(faces.size());
  o.vertexCount = static_cast<int32_t>(count);
  o.faceCount = faceCount;
  o.restPositions.Assign(std::move(rest));
  o.workVectors.Assign(std::vector<ZVec3>(count));
  // Copied before faces is moved out below.
  o.textureFaces.Assign(faces);
  o.faces.Assign(std::move(faces));
  o.faceNormals = std::move(normals);
  o.smoothingGroups.Assign(std::move(groups));
  // Every face gets material 0.
  o.materialIds.Assign(std::vector<int32_t>(static_cast<size_t>(faceCount), 0));
  o.rawTexCoords.Assign(std::move(uv));
}
