// Drawing a 10,000-face mesh object against one bare glDrawArrays of the same
// buffer: what the per-group state, culling and counting cost on top of the
// array draw. Both wait for the frame (glFinish), as a frame would.
//   xvfb-run -a build-bench/tests/bench_mesh_draw_bench
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <memory>

#include "render/frustum_gl.h"
#include "core/engine.h"
#include "foundation/math/frustum.h"
#include "model/model.h"
#include "model/model_writer.h"
#include "model/object.h"
#include "support/gl_context.h"
#include "support/test_support.h"

namespace {

// A 100 x 50 grid of quads, two triangles each, over a 2 x 2 square.
constexpr int kColumns = 100;
constexpr int kRows = 50;
// 2 * 100 * 50 = 10,000 faces; BM_ObjectDraw skips unless the loaded object has exactly this many.
constexpr int kFaces = 2 * kColumns * kRows;

// The value list nests one object with one material inside BEGIN/END markers. It holds 101 * 51 =
// 5,151 vertices spread over [-1, 1] at z = 0, followed by the faces.
ZValueList GridActor() {
  ZValueList v;
  v.Str(u"ZMODEL").Str(u"4.2").Str(u"ACTOR").Str(u"grid").Str(u"grid").Str(u"OBJECTS").Str(u"BEGIN_OBJECT");
  v.Str(u"NAME").Str(u"grid").Str(u"MATERIALS").Str(u"BEGIN_MATERIAL").Str(u"DIFFUSE").Colour(200, 60, 30);
  v.Str(u"MATID").Int(1).Str(u"END_MATERIAL").Str(u"END_MATERIALS").Str(u"VERTEX_DATA");
  v.Str(u"VERTICES").Int((kColumns + 1) * (kRows + 1));
  for (int y = 0; y <= kRows; ++y)
    for (int x = 0; x <= kColumns; ++x) v.Vec3(-1.0f + 2.0f * x / kColumns, -1.0f + 2.0f * y / kRows, 0.0f);
  v.Str(u"FACES").Int(kFaces);
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < kColumns; ++x) {
      // a is the cell's lower-left vertex and a row holds kColumns + 1 = 101 vertices. For x = 0,
      // y = 0 the two triangles are (0, 1, 102) and (0, 102, 101).
      const int a = y * (kColumns + 1) + x;
      v.Int3(a, a + 1, a + kColumns + 2).Int3(a, a + kColumns + 2, a + kColumns + 1);
    }
  v.Str(u"END_VERTEX_DATA").Str(u"END_OBJECT").Str(u"END_OBJECTS").Str(u"END_GEOMETRY").Str(u"END_FILE");
  return v;
}

struct Scene {
  // Declared first, so the GL context exists before the engine and model are built; members are
  // constructed in declaration order.
  vtest::GlContext gl{256, 256};
  vtest::TempDir dir;
  ZEngine engine;
  std::unique_ptr<ZModel> model;

  Scene() {
    const std::string path = dir.Write("grid.zmm", WriteBinaryValues(GridActor().entries)).string();
    model = std::make_unique<ZModel>(&engine);
    model->Load(plat::Utf8ToUtf16(path));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The orthographic box matches the grid's [-1, 1] square, so the whole grid lies inside the
    // frustum. ExtractPlanesFromGl reads the matrices current at that moment, so it must come
    // after they are set.
    glOrtho(-1, 1, -1, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    ExtractPlanesFromGl(*engine.frustum);
  }
  ZObject& Object() { return *model->objects.at(0); }
};

// Static, so the model is written and loaded once and shared by both benchmarks.
Scene& TheScene() {
  static Scene scene;
  return scene;
}

void BM_ObjectDraw(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.gl.Ok() || s.model->objects.empty() || s.Object().faceCount != kFaces) {
    state.SkipWithError("no GL context or no model");
    return;
  }
  ZObject& o = s.Object();
  for (auto _ : state) {
    // Reset each iteration so the count covers only this iteration's draws.
    s.engine.triangleCount = 0;
    o.Draw(true);
    o.Draw(false);
    glFinish();
  }
  state.counters["faces"] = o.faceCount;
}
BENCHMARK(BM_ObjectDraw)->Unit(benchmark::kMicrosecond);

void BM_BareDrawArrays(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.gl.Ok() || s.model->objects.empty()) {
    state.SkipWithError("no GL context or no model");
    return;
  }
  const ZObject& o = s.Object();
  // The offsets into ZVertex are 0 for position, 12 for normal and 32 for colour, with a stride of
  // sizeof(ZVertex).
  const auto* base = reinterpret_cast<const uint8_t*>(o.plainVertices.data());
  for (auto _ : state) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(ZVertex), base);
    glNormalPointer(GL_FLOAT, sizeof(ZVertex), base + 12);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(ZVertex), base + 32);
    // One vertex per array element, three per triangle.
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(o.plainVertices.size()));
    // The client states are turned off each iteration, so every iteration pays the same enable and
    // disable setup.
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glFinish();
  }
}
BENCHMARK(BM_BareDrawArrays)->Unit(benchmark::kMicrosecond);

}  // namespace
