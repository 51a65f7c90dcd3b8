// A dense world: the demo with its house placed 1,000 times more in front of
// the start camera (700 to 3,700 inches away, each wholly in view, floating
// where the grid puts it), each copy with its window drawn as a sorted
// translucent pane. One frame through the real render path (ZApp::Render:
// sky, actors, the scene octree, the sorted panes, the overlay, the swap)
// against a plain program that draws the same distinct faces once (every
// face of the leaves in view and every pane) from buffer objects, one draw
// per texture, in the same window with the same matrices, lights and fog,
// and swaps. The two alternate in rounds; the figures are the medians of
// the rounds and their ratio, which should stay at or below 1.5. Also the
// demo's own frame (before the houses are added). Run it from the tree's
// top on a display:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build-bench/tests/bench_dense_world_bench
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/app.h"
#include "core/engine.h"
#include "core/gl_window.h"
#include "foundation/math/frustum.h"
#include "core/program.h"
#include "core/world.h"
#include "demo_start.h"
#include "model/model.h"
#include "model/model_list.h"
#include "model/object.h"
#include "platform/message_box.h"
#include "render/bsp.h"
#include "render/camera.h"
#include "render/octree.h"
#include "support/test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kHouses = 1000;
constexpr int kRounds = 25;
constexpr int kFramesPerRound = 1;

// The plain program's vertex: position, normal, texture coordinate, colour.
struct PlainVertex {
  float x, y, z;
  float nx, ny, nz;
  float u, v;
  uint8_t r, g, b, a;
};

// One draw of the plain program: the faces of one texture (and one way of
// being drawn).
struct PlainGroup {
  int32_t texture = -1;
  bool twoSided = false;
  int kind = 0;  // 0 opaque, 1 cut-out, 2 blended glass
  GLuint buffer = 0;
  GLsizei count = 0;
};

struct Dense {
  vtest::TempDir tmp;
  std::unique_ptr<ZProgram> program;
  ZApp* app = nullptr;
  ZEngine* engine = nullptr;
  ZWorld* world = nullptr;
  std::string error;
  double demoFrameMs = 0;
  std::vector<PlainGroup> groups;
  size_t distinctFaces = 0;
  size_t paneFaces = 0;
  size_t batches = 0;     // the scene octree's, in a frame
  int64_t triangles = 0;  // the frame's triangle count
  int32_t octreeDraws = 0;  // GL draw calls of the octree's lists
  int32_t bspDraws = 0;     // and of the sorted panes

  Dense() {
    program = vbench::StartDemo(tmp);
    if (!program) {
      error = "the demo did not start";
      return;
    }
    app = program->App();
    engine = app->engine;
    for (int i = 0; i < 200 && !engine->running; ++i)
      if (!program->Pass()) break;
    if (!engine->running || !app->world->currentCamera) {
      error = "the demo did not reach play";
      return;
    }
    engine->introShowing = 0;
    world = app->world;
    // The intro held the world's update back: the camera's view is made
    // here once, and every frame starts from it as after an update.
    world->currentCamera->ApplyView();
    // A few frames for the camera and the actors to settle, then the
    // demo's own frame.
    for (int i = 0; i < 3; ++i) Frame();
    demoFrameMs = TimeFrames(20, [this] { Frame(); });
    if (!AddHouses()) return;
    Frame();
    const ZOctreeRenderList* list = GetSceneRenderList(engine);
    batches = list->opaque.size() + list->transparent.size();
    octreeDraws = list->DrawCalls();
    bspDraws = world->bspTree ? world->bspTree->DrawCalls() : 0;
    triangles = engine->triangleCount;
    BuildPlainProgram();
  }

  ~Dense() {
    for (PlainGroup& g : groups)
      if (g.buffer) glDeleteBuffers(1, &g.buffer);
  }

  // Only the static scene of a frame: the octree's lists and the sorted
  // panes (as the last whole frame culled them), then the swap.
  void SceneFrame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    LoadView();
    GetSceneRenderList(engine)->Render();
    if (world->bspTree) world->bspTree->Draw(world->currentCamera->GetPosition());
    app->window->SwapBuffers();
    glFinish();
  }

  // The modelview as the frame's update leaves it: the camera's view.
  void LoadView() {
    ZMatrix4 columns;
    world->currentCamera->GetViewMatrix().GetTranspose(columns);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(columns.m);
  }

  void Frame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    LoadView();
    app->Render();
    glFinish();
  }

  template <typename F>
  static double TimeFrames(int n, F&& frame) {
    const auto start = Clock::now();
    for (int i = 0; i < n; ++i) frame();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / n;
  }

  bool AddHouses() {
    const std::string house = (vtest::SourceDir() / "demo/Level/models/structures/house.zmm").string();
    const ZFrustum& view = *engine->frustum;
    const ZVec3 eye = world->currentCamera->GetPosition();
    // A grid of places 200 inches apart around the eye; those wholly in view
    // at 700 to 3,700 inches, spread over the grid by a fixed stride.
    std::vector<ZVec3> places;
    constexpr float kStep = 200.0f, kRadius = 170.0f;
    for (float z = -1500; z <= 2500; z += kStep)
      for (float y = -4000; y <= 4000; y += kStep)
        for (float x = -4000; x <= 4000; x += kStep) {
          const ZVec3 p = eye + ZVec3(x, y, z);
          const float d = (p - eye).Length();
          if (d < 700 || d > 3700) continue;
          bool inside = true;
          for (int i = 0; i < ZFrustum::kPlaneCount && inside; ++i)
            inside = view.Distance(i, p.x, p.y, p.z) > kRadius;
          if (inside) places.push_back(p);
        }
    if (places.size() < static_cast<size_t>(kHouses)) {
      error = "only " + std::to_string(places.size()) + " places in view";
      return false;
    }
    for (int i = 0; i < kHouses; ++i) {
      const ZVec3 at = places[static_cast<size_t>(i) * places.size() / kHouses];
      const size_t before = world->structureList->Models().size();
      if (world->structureList->LoadModel(plat::Utf8ToUtf16(house)) != 0 ||
          world->structureList->Models().size() != before + 1) {
        error = "the house did not load";
        return false;
      }
      ZModel* m = world->structureList->Models().back();
      // The house stands at the origin, its floor at 0: move its vertices.
      for (ZObject* o : m->objects) {
        for (ZVec3& p : o->currentPositions) p = p + at;
        o->ComputeLocalBounds();
        o->BuildFacePlanes(false);
        // Its window, a translucent picture, drawn sorted as a window
        // named "window_sort" would be: each copy's pane.
        bool translucent = false;
        for (size_t g = 0; g < o->groups.size(); ++g) translucent = translucent || o->groups[g].translucentMaterial;
        if (o->name == u"window" && translucent && !o->sortedTransparency) {
          o->sortedTransparency = 1;
          world->sortedTransparencyObjects.push_back(o);
        }
      }
      world->AddVisibleModel(m);
    }
    world->BuildBsp();
    engine->sceneOctree->Clear();
    engine->sceneOctree->SetWorld(world);
    engine->sceneOctree->Build();
    return true;
  }

  // Every face of the leaves whose cubes meet the view, once, and every
  // pane, grouped by texture.
  void BuildPlainProgram() {
    const ZFrustum& view = *engine->frustum;
    std::set<std::tuple<int32_t, int32_t, int32_t>> seen;
    std::vector<ZFaceRecord> faces;
    auto visit = [&](auto&& self, const ZOctreeNode* node) -> void {
      if (!node) return;
      if (!view.TestCube(node->centre.x, node->centre.y, node->centre.z, node->edgeLength / 2)) return;
      if (node->hasChildren) {
        for (const ZOctreeNode* child : node->children) self(self, child);
        return;
      }
      for (const ZFaceRef& ref : node->faces) {
        if (!seen.insert({ref.model, ref.part, ref.face}).second) continue;
        const ZObject* o = world->drawModels[static_cast<size_t>(ref.model)]->objects[static_cast<size_t>(ref.part)];
        const ZFaceRecord r = o->FaceRecordAt(ref.face);
        if (!r.positions[0]) continue;
        if (o->sortedTransparency && r.translucentMaterial) continue;  // the panes come below
        faces.push_back(r);
      }
    };
    visit(visit, engine->sceneOctree);
    distinctFaces = faces.size();
    for (ZObject* o : world->sortedTransparencyObjects)
      for (const ZFaceRecord& r : o->faceRecords)
        if (r.translucentMaterial) {
          faces.push_back(r);
          ++paneFaces;
        }

    std::map<std::tuple<int, int32_t, bool>, std::vector<PlainVertex>> byTexture;
    size_t i = 0;
    for (const ZFaceRecord& face : faces) {
      const ZFaceRecord* r = &face;
      const bool pane = i++ >= distinctFaces;
      const int kind = pane ? 2 : (r->translucentTexture ? 1 : 0);
      std::vector<PlainVertex>& out = byTexture[{kind, r->diffuseTexture, r->twoSided != 0}];
      for (int k = 0; k < 3; ++k) {
        if (!r->positions[k] || !r->normals[k]) continue;
        PlainVertex v{};
        v.x = r->positions[k]->x;
        v.y = r->positions[k]->y;
        v.z = r->positions[k]->z;
        v.nx = r->normals[k]->x;
        v.ny = r->normals[k]->y;
        v.nz = r->normals[k]->z;
        if (r->texCoords[k]) {
          v.u = r->texCoords[k]->u;
          v.v = r->texCoords[k]->v;
        }
        v.r = r->colours[k].r;
        v.g = r->colours[k].g;
        v.b = r->colours[k].b;
        v.a = static_cast<uint8_t>(std::clamp(r->alphas[k], 0, 255));
        out.push_back(v);
      }
    }
    for (auto& [key, vertices] : byTexture) {
      PlainGroup g;
      g.kind = std::get<0>(key);
      g.texture = std::get<1>(key);
      g.twoSided = std::get<2>(key);
      g.count = static_cast<GLsizei>(vertices.size() / 3 * 3);
      glGenBuffers(1, &g.buffer);
      glBindBuffer(GL_ARRAY_BUFFER, g.buffer);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(PlainVertex)), vertices.data(),
                   GL_STATIC_DRAW);
      groups.push_back(g);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
  }

  // The plain program's frame: what GL state the world render leaves
  // (matrices, lights, fog) with one draw per group, then the swap.
  void PlainFrame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    LoadView();
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    constexpr GLsizei kStride = sizeof(PlainVertex);
    for (const PlainGroup& g : groups) {
      if (g.twoSided)
        glDisable(GL_CULL_FACE);
      else
        glEnable(GL_CULL_FACE);
      if (g.texture >= 0) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(g.texture));
      } else {
        glDisable(GL_TEXTURE_2D);
      }
      if (g.kind == 0) {
        glDisable(GL_BLEND);
        glDisable(GL_ALPHA_TEST);
      } else {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GREATER, g.kind == 1 ? 0.9f : 0.0f);
      }
      glBindBuffer(GL_ARRAY_BUFFER, g.buffer);
      const auto at = [](size_t offset) { return reinterpret_cast<const void*>(offset); };
      glVertexPointer(3, GL_FLOAT, kStride, at(offsetof(PlainVertex, x)));
      glNormalPointer(GL_FLOAT, kStride, at(offsetof(PlainVertex, nx)));
      glTexCoordPointer(2, GL_FLOAT, kStride, at(offsetof(PlainVertex, u)));
      glColorPointer(4, GL_UNSIGNED_BYTE, kStride, at(offsetof(PlainVertex, r)));
      glDrawArrays(GL_TRIANGLES, 0, g.count);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glEnable(GL_CULL_FACE);
    app->window->SwapBuffers();
    glFinish();
  }
};

Dense& TheWorld() {
  static Dense dense;
  return dense;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_DenseWorldAgainstPlainProgram(benchmark::State& state) {
  Dense& d = TheWorld();
  if (!d.error.empty()) {
    state.SkipWithError(d.error.c_str());
    return;
  }
  std::vector<double> ours, plain, scene;
  for (auto _ : state) {
    ours.clear();
    plain.clear();
    scene.clear();
    for (int round = 0; round < kRounds; ++round) {
      ours.push_back(Dense::TimeFrames(kFramesPerRound, [&d] { d.Frame(); }));
      plain.push_back(Dense::TimeFrames(kFramesPerRound, [&d] { d.PlainFrame(); }));
      scene.push_back(Dense::TimeFrames(kFramesPerRound, [&d] { d.SceneFrame(); }));
    }
  }
  const double oursMs = Median(ours), plainMs = Median(plain), sceneMs = Median(scene);
  state.counters["scene_ms"] = sceneMs;
  state.counters["ours_ms"] = oursMs;
  state.counters["plain_ms"] = plainMs;
  state.counters["ratio"] = oursMs / plainMs;
  state.counters["demo_ms"] = d.demoFrameMs;
  state.counters["faces"] = static_cast<double>(d.distinctFaces);
  state.counters["panes"] = static_cast<double>(d.paneFaces);
  state.counters["draws_plain"] = static_cast<double>(d.groups.size());
  state.counters["batches"] = static_cast<double>(d.batches);
  state.counters["triangles"] = static_cast<double>(d.triangles);
  std::printf("dense world: ours %.1f ms (of which the octree and the panes alone %.1f ms), plain program %.1f ms, "
              "ratio %.2f (target at most 1.5); "
              "the demo's own frame %.1f ms; %zu distinct faces and %zu pane faces in %zu plain draws; "
              "ours counts %lld triangles, draws %zu octree batches in %d calls and the panes in %d\n",
              oursMs, sceneMs, plainMs, oursMs / plainMs, d.demoFrameMs, d.distinctFaces, d.paneFaces, d.groups.size(),
              static_cast<long long>(d.triangles), d.batches, d.octreeDraws, d.bspDraws);
}
BENCHMARK(BM_DenseWorldAgainstPlainProgram)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
