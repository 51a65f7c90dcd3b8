// The per-frame actor update with many idle actors, and spawning one actor
// at a time into a growing world (each spawn recomputes the distance
// matrix). Run: build-bench/tests/bench_actor_update_bench
#include <benchmark/benchmark.h>

#include "actor/actor.h"
#include "actor/actor_manager.h"
#include "core/engine.h"
#include "core/world.h"
#include "render/camera.h"

namespace {

struct Crowd {
  ZEngine engine;
  ZWorld world{&engine};
  ZActor* tmpl = nullptr;

  Crowd() {
    auto* camera = new ZCamera(&engine);
    world.cameras.push_back(camera);
    world.currentCamera = camera;
    tmpl = new ZActor(&engine);
    tmpl->firstName = u"idler";
    world.actorManager->AddTemplate(tmpl);
  }
  void Spawn(int i) {
    world.actorManager->SpawnActor(tmpl, ZVec3(float(i % 40) * 50.0f, float(i / 40) * 50.0f, 0.0f), ZVec3(),
                                   nullptr, u"");
  }
};

void BM_UpdateIdleActors(benchmark::State& state) {
  Crowd crowd;
  for (int i = 0; i < state.range(0); ++i) crowd.Spawn(i);
  for (auto _ : state) crowd.world.actorManager->Update(1.0f / 30.0f);
}
BENCHMARK(BM_UpdateIdleActors)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_SpawnOneByOne(benchmark::State& state) {
  for (auto _ : state) {
    Crowd crowd;
    for (int i = 0; i < state.range(0); ++i) crowd.Spawn(i);
  }
}
BENCHMARK(BM_SpawnOneByOne)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
