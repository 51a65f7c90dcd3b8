// One frame of the demo world at 1024 x 768 from the start camera, mono and
// as the 8-view stereo composite (eight world renders into the strip, then
// mix8), each waiting for the frame (glFinish). Run it from the tree's top on a display:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build-bench/tests/bench_frame_render_bench
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/app.h"
#include "core/engine.h"
#include "core/program.h"
#include "core/world.h"
#include "demo_start.h"
#include "platform/message_box.h"
#include "render/camera.h"
#include "support/test_support.h"

namespace {

struct Demo {
  vtest::TempDir tmp;
  std::unique_ptr<ZProgram> program;
  ZCamera* camera = nullptr;  // owned by the world
  bool ok = false;

  Demo() {
    program = vbench::StartDemo(tmp);
    if (!program) return;
    ZApp& app = *program->App();
    ZEngine& e = *app.engine;
    for (int i = 0; i < 200 && !e.running; ++i)
      if (!program->Pass()) return;
    if (!e.running) return;
    e.introShowing = 0;
    ZWorld& w = *app.world;
    if (!w.currentCamera) {
      camera = new ZCamera(&e);
      w.cameras.push_back(camera);
      w.currentCamera = camera;
    }
    camera = w.currentCamera;
    // The intro held the world's update back: the camera's view is made
    // once here, and each frame starts from it as after an update.
    camera->ApplyView();
    ok = e.screenWidth == 1024 && e.screenHeight == 768;
  }
};

Demo& TheDemo() {
  static Demo demo;
  return demo;
}

void Frames(benchmark::State& state, bool stereo) {
  Demo& d = TheDemo();
  if (!d.ok) {
    state.SkipWithError("the demo did not reach play at 1024 x 768");
    return;
  }
  ZApp& app = *d.program->App();
  ZEngine& e = *app.engine;
  e.stereo = stereo ? 1 : 0;
  if (stereo) {
    e.viewCount = 8;
    d.camera->SetupMultiview(false);
  }
  ZMatrix4 view;
  d.camera->GetViewMatrix().GetTranspose(view);
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(view.m);
    app.Render();
    glFinish();
  }
  e.stereo = 0;
}

void BM_MonoFrame(benchmark::State& state) { Frames(state, false); }
void BM_StereoFrame8(benchmark::State& state) { Frames(state, true); }

}  // namespace

BENCHMARK(BM_MonoFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StereoFrame8)->Unit(benchmark::kMillisecond);
