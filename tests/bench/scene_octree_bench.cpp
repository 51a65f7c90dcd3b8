// A 200,978-triangle textured, lit terrain drawn through the scene octree's
// render list, against one bare glDrawElements of the same triangles from
// the same interleaved layout with the same state: what collecting leaves,
// grouping batches and the per-batch calls cost. Both wait for the frame
// (glFinish), as a frame would.
//   xvfb-run -a build-bench/tests/bench_scene_octree_bench
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "render/frustum_gl.h"
#include "render/light_manager.h"
#include "render/octree.h"
#include "scene/scene_world.h"
#include "support/gl_context.h"

namespace {

constexpr int kCells = 317;  // 2 x 317 x 317 = 200,978 triangles

// Built once through TheTerrain and shared by both benchmarks, so the texture, octree, light and
// matrices are set up outside the timing.
struct Terrain {
  // Declared first, so the context exists before the constructor body makes GL calls. It is also
  // destroyed last, after ~Terrain has deleted the texture.
  vtest::GlContext gl{256, 256};
  stest::SceneWorld w;
  ZOctreeRenderList list{&w.engine};
  GLuint texture = 0;
  std::vector<ZOctreeVertex> flat;  // the terrain's triangles, for the bare draw
  std::vector<uint32_t> indices;
  int leaves = 0;
  int octreeTriangles = 0;  // faces in two leaves count twice

  Terrain() {
    // Without a context, leaves stays 0 and flat stays empty; both benchmarks skip on that.
    if (!gl.Ok()) return;
    std::vector<uint8_t> texels(64 * 64 * 4);
    for (size_t i = 0; i < texels.size(); i += 4) {
      // The red channel varies by i * 7, truncated to a byte; green, blue and alpha are fixed.
      texels[i] = static_cast<uint8_t>(i * 7);
      texels[i + 1] = 160;
      texels[i + 2] = 60;
      texels[i + 3] = 255;
    }
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);

    std::vector<stest::Face> faces;
    // 2 * 317 * 317 = 200,978 faces, so the vector never grows while filling.
    faces.reserve(2 * kCells * kCells);
    const stest::Look look = stest::Textured(static_cast<int32_t>(texture));
    auto height = [](int x, int y) { return 0.02f * std::sin(x * 0.1f) * std::cos(y * 0.13f); };
    auto at = [&](int x, int y) {
      // Maps grid points 0 to 317 onto -1 to 1 in x and y, the same range glOrtho shows below, so
      // the terrain fills the view.
      return ZVec3(-1.0f + 2.0f * x / kCells, -1.0f + 2.0f * y / kCells, height(x, y));
    };
    for (int y = 0; y < kCells; ++y)
      for (int x = 0; x < kCells; ++x) {
        const ZVec3 a = at(x, y), b = at(x + 1, y), c = at(x + 1, y + 1), d = at(x, y + 1);
        // Texture coordinates grow by 1/8 per cell, so the 64 x 64 texture spans 8 cells.
        const float u0 = x / 8.0f, v0 = y / 8.0f, u1 = (x + 1) / 8.0f, v1 = (y + 1) / 8.0f;
        // Each cell is split along its a to c diagonal into two triangles.
        faces.push_back({{a, b, c}, look, {ZTexCoord{u0, v0}, ZTexCoord{u1, v0}, ZTexCoord{u1, v1}}});
        faces.push_back({{a, c, d}, look, {ZTexCoord{u0, v0}, ZTexCoord{u1, v1}, ZTexCoord{u0, v1}}});
      }
    ZObject* part = stest::AddPart(w.AddDrawModel(), faces);
    w.BuildOctree();
    // Counts leaves and sums their batches' triangles, which feed the skip check and the leaves
    // counter.
    stest::ForEachLeaf(&w.octree(), [this](const ZOctreeNode& leaf) {
      ++leaves;
      for (const ZOctreeBatch& b : leaf.batches) octreeTriangles += b.triangleCount;
    });
    // The bare draw takes each triangle once, in the same layout.
    for (const ZFaceRecord& r : part->faceRecords)
      for (int k = 0; k < 3; ++k) {
        ZOctreeVertex v;
        v.u = r.texCoords[k]->u;
        v.v = r.texCoords[k]->v;
        // White vertex colour: with GL_MODULATE and colour material enabled, only the lighting
        // changes the texture.
        v.r = v.g = v.b = v.a = 1.0f;
        v.nx = r.normals[k]->x;
        v.ny = r.normals[k]->y;
        v.nz = r.normals[k]->z;
        v.x = r.positions[k]->x;
        v.y = r.positions[k]->y;
        v.z = r.positions[k]->z;
        // Every corner gets its own vertex, and the indices simply run 0, 1, 2 and so on, with
        // nothing shared.
        indices.push_back(static_cast<uint32_t>(flat.size()));
        flat.push_back(v);
      }

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Near -2 and far 2 easily contain terrain heights within plus or minus 0.02.
    glOrtho(-1, 1, -1, 1, -2, 2);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Comes after both matrices are loaded, so the frustum it fills matches the view used by both
    // draws.
    ExtractPlanesFromGl(*w.engine.frustum);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_COLOR_MATERIAL);
    w.world.lightManager->SetupLightModel();
    w.world.lightManager->CreateLight(u"sun", 0, false, true);
    w.world.lightManager->SetLightPosition(u"sun", 0.3f, 0.2f, -1);
    w.world.lightManager->SetLightDiffuse(u"sun", 255, 255, 255);
  }
  ~Terrain() {
    if (texture) glDeleteTextures(1, &texture);
  }
};

Terrain& TheTerrain() {
  static Terrain terrain;
  return terrain;
}

void Clear() {
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void BM_SceneOctree(benchmark::State& state) {
  Terrain& t = TheTerrain();
  if (!t.gl.Ok() || t.leaves == 0) {
    state.SkipWithError("no GL context or no terrain");
    return;
  }
  for (auto _ : state) {
    Clear();
    // Reset each frame so the counter reports one frame's triangles, not a running total.
    t.w.engine.triangleCount = 0;
    t.list.Render();
    // Waiting for the GPU puts the drawing itself into the timing, not just the submission of
    // calls.
    glFinish();
  }
  state.counters["triangles"] = t.w.engine.triangleCount;
  state.counters["leaves"] = t.leaves;
}
BENCHMARK(BM_SceneOctree)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_BareDrawElements(benchmark::State& state) {
  Terrain& t = TheTerrain();
  if (!t.gl.Ok() || t.flat.empty()) {
    state.SkipWithError("no GL context or no terrain");
    return;
  }
  const ZOctreeVertex* v = t.flat.data();
  constexpr GLsizei kStride = sizeof(ZOctreeVertex);
  for (auto _ : state) {
    Clear();
    // State is enabled inside the loop and disabled after the draw, so each frame pays its own
    // state calls and the octree benchmark starts from the same state.
    glEnable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, t.texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // All four arrays point into the same interleaved vertices with a stride of
    // sizeof(ZOctreeVertex).
    glVertexPointer(3, GL_FLOAT, kStride, &v->x);
    glColorPointer(4, GL_FLOAT, kStride, &v->r);
    glNormalPointer(GL_FLOAT, kStride, &v->nx);
    glTexCoordPointer(2, GL_FLOAT, kStride, &v->u);
    // The index array is passed from client memory, one 32-bit index per corner.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(t.indices.size()), GL_UNSIGNED_INT, t.indices.data());
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_TEXTURE_2D);
    glFinish();
  }
}
BENCHMARK(BM_BareDrawElements)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
