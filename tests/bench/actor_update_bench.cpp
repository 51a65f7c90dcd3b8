// The per-frame actor update with many idle actors, and spawning one actor
// at a time into a growing world (each spawn adds its own row and column of
// distances). Run: build-bench/tests/bench_actor_update_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "actor/actor.h"
#include "actor/actor_manager.h"
#include "core/engine.h"
#include "core/world.h"
#include "render/camera.h"
#include "support/test_support.h"

namespace {

struct Crowd {
  ZEngine engine;
  ZWorld world{&engine};
  ZActor* tmpl = nullptr;

  Crowd() {
    auto* camera = new ZCamera(&engine);
    world.cameras.push_back(camera);
    world.currentCamera = camera;
    AddTemplate();
  }
  // The world starts again: no actors, the template made anew.
  void Restart() {
    world.actorManager->Clear();
    AddTemplate();
  }
  void AddTemplate() {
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

// Spawning N actors one by one against one update of the N idle actors
// they make, in the same rounds: spawn_per_update should stay within 10.
// Between rounds the world starts again, as a level does when it is
// played anew: the actors go, the world's memory stays. The first round
// spawns into a new world, whose memory the system has yet to hand over
// (spawn_first_ms), next to the time to touch as many fresh bytes as its
// distance table then holds (fresh_pages_ms).
//
// Memory the program frees stays with it, as in a long run: the rounds then
// measure the spawns' own work, not the system's handing over of pages,
// which the first round and fresh_pages_ms show.
void BM_SpawnPerIdleUpdate(benchmark::State& state) {
  vtest::KeepFreedMemory();
  using Clock = std::chrono::steady_clock;
  const int n = static_cast<int>(state.range(0));
  double spawning = 0.0, updating = 0.0, first = -1.0, bestSpawn = 1e9, bestUpdate = 1e9;
  Crowd crowd;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int i = 0; i < n; ++i) crowd.Spawn(i);
    const auto spawned = Clock::now();
    // The second update, as every later frame runs it.
    crowd.world.actorManager->Update(1.0f / 30.0f);
    const auto settled = Clock::now();
    crowd.world.actorManager->Update(1.0f / 30.0f);
    const auto updated = Clock::now();
    const double spawn = std::chrono::duration<double>(spawned - start).count();
    if (first < 0.0) {
      first = spawn;
    } else {
      const double update = std::chrono::duration<double>(updated - settled).count();
      spawning += spawn;
      updating += update;
      bestSpawn = std::min(bestSpawn, spawn);
      bestUpdate = std::min(bestUpdate, update);
    }
    state.PauseTiming();
    crowd.Restart();
    state.ResumeTiming();
  }
  const double rounds = static_cast<double>(state.iterations() - 1);
  state.counters["spawn_ms"] = spawning / rounds * 1e3;
  state.counters["update_ms"] = updating / rounds * 1e3;
  state.counters["spawn_per_update"] = spawning / updating;
  // The best round of each, as a quiet machine would see them.
  state.counters["best_spawn_per_update"] = bestSpawn / bestUpdate;
  state.counters["spawn_first_ms"] = first * 1e3;
  // The table's two values for each of the n (n - 1) / 2 pairs.
  const size_t bytes = static_cast<size_t>(n) * static_cast<size_t>(n - 1) * sizeof(float);
  const auto touchStart = Clock::now();
  {
    std::unique_ptr<char[]> fresh(new char[bytes]);
    for (size_t at = 0; at < bytes; at += 4096) fresh[at] = 1;
    benchmark::DoNotOptimize(fresh.get());
  }
  state.counters["fresh_pages_ms"] = std::chrono::duration<double>(Clock::now() - touchStart).count() * 1e3;
}
BENCHMARK(BM_SpawnPerIdleUpdate)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(61);

}  // namespace
