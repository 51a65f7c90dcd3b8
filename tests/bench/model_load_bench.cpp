// Reading a large model in the text and the binary value form: the binary
// form should read without any number parsing.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/engine.h"
#include "model/model.h"
#include "model/model_writer.h"
#include "platform/text.h"
#include "support/test_support.h"

// Heap use while a load runs: every allocation of the program passes here,
// and is counted while gCounting is set.
namespace {
bool gCounting = false;
int64_t gHeapNow = 0;
int64_t gHeapPeak = 0;

void* CountedAlloc(size_t bytes) {
  void* p = std::malloc(bytes ? bytes : 1);
  if (!p) throw std::bad_alloc();
  if (gCounting) {
    gHeapNow += static_cast<int64_t>(malloc_usable_size(p));
    if (gHeapNow > gHeapPeak) gHeapPeak = gHeapNow;
  }
  return p;
}

void CountedFree(void* p) {
  if (!p) return;
  if (gCounting) gHeapNow -= static_cast<int64_t>(malloc_usable_size(p));
  std::free(p);
}
}  // namespace

void* operator new(size_t bytes) { return CountedAlloc(bytes); }
void* operator new[](size_t bytes) { return CountedAlloc(bytes); }
void* operator new(size_t bytes, const std::nothrow_t&) noexcept {
  try {
    return CountedAlloc(bytes);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t bytes, const std::nothrow_t&) noexcept {
  try {
    return CountedAlloc(bytes);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, size_t) noexcept { CountedFree(p); }

namespace {

// A grid of n x n quads as one object.
ZValueList GridModel(int n) {
  ZValueList v;
  v.Str(u"ZMODEL").Str(u"4.2").Str(u"TERRAIN").Str(u"grid").Str(u"grid").Str(u"OBJECTS").Str(u"BEGIN_OBJECT");
  v.Str(u"NAME").Str(u"ground").Str(u"MATERIALS").Str(u"BEGIN_MATERIAL").Str(u"DIFFUSE").Colour(90, 120, 60);
  v.Str(u"MATID").Int(1).Str(u"END_MATERIAL").Str(u"END_MATERIALS").Str(u"VERTEX_DATA");
  v.Str(u"VERTICES").Int((n + 1) * (n + 1));
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x) v.Vec3(float(x), float(y), float((x * 7 + y * 13) % 5) * 0.25f);
  v.Str(u"FACES").Int(2 * n * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int a = y * (n + 1) + x;
      v.Int3(a, a + 1, a + n + 2).Int3(a, a + n + 2, a + n + 1);
    }
  v.Str(u"END_VERTEX_DATA").Str(u"END_OBJECT").Str(u"END_OBJECTS").Str(u"END_GEOMETRY").Str(u"END_FILE");
  return v;
}

// n triangles around one vertex, each in its own smoothing group: the
// smoothing must not cost the square of the fan's size.
ZValueList FanModel(int n) {
  ZValueList v;
  v.Str(u"ZMODEL").Str(u"4.2").Str(u"STRUCTURE").Str(u"fan").Str(u"fan").Str(u"OBJECTS").Str(u"BEGIN_OBJECT");
  v.Str(u"NAME").Str(u"fan").Str(u"VERTEX_DATA").Str(u"VERTICES").Int(n + 1).Vec3(0, 0, 0);
  for (int i = 0; i < n; ++i) v.Vec3(float(i), 1.0f, 0.0f);
  v.Str(u"FACES").Int(n);
  for (int i = 0; i < n; ++i) v.Int3(0, 1 + i, 1 + (i + 1) % n);
  v.Str(u"SMOOTH_GROUPS");
  for (int i = 0; i < n; ++i) v.Int(-1);
  v.Str(u"END_VERTEX_DATA").Str(u"END_OBJECT").Str(u"END_OBJECTS").Str(u"END_GEOMETRY").Str(u"END_FILE");
  return v;
}

// n small objects, each naming its predecessor as parent and constraint
// target: links are found through name tables, not by scanning every object
// for every object.
ZValueList ManyObjectsModel(int n) {
  ZValueList v;
  v.Str(u"ZMODEL").Str(u"4.0").Str(u"ACTOR").Str(u"many").Str(u"many").Str(u"OBJECTS");
  for (int i = 0; i < n; ++i) {
    const ZString name = plat::Utf8ToUtf16("o" + std::to_string(i));
    const ZString previous = plat::Utf8ToUtf16("o" + std::to_string(i > 0 ? i - 1 : 0));
    v.Str(u"BEGIN_OBJECT").Str(u"NAME").Str(name);
    if (i > 0) v.Str(u"PARENT").Str(previous);
    v.Str(u"CONSTRAINTS").Str(previous).Str(u"").Float(0).Str(u"").Float(0);
    v.Str(u"END_OBJECT");
  }
  v.Str(u"END_OBJECTS").Str(u"END_GEOMETRY").Str(u"END_FILE");
  return v;
}

// One object of n materials whose faces change material at every face:
// each group finds its material through a table, not a scan of them all.
ZValueList ManyMaterialsModel(int n) {
  ZValueList v;
  v.Str(u"ZMODEL").Str(u"4.2").Str(u"STRUCTURE").Str(u"mats").Str(u"mats").Str(u"OBJECTS").Str(u"BEGIN_OBJECT");
  v.Str(u"NAME").Str(u"mats").Str(u"MATERIALS");
  for (int i = 0; i < n; ++i) v.Str(u"BEGIN_MATERIAL").Str(u"MATID").Int(i).Str(u"END_MATERIAL");
  v.Str(u"END_MATERIALS").Str(u"VERTEX_DATA").Str(u"VERTICES").Int(3).Vec3(0, 0, 0).Vec3(1, 0, 0).Vec3(0, 1, 0);
  v.Str(u"FACES").Int(4 * n);
  for (int f = 0; f < 4 * n; ++f) v.Int3(0, 1, 2);
  v.Str(u"MATERIAL_IDS");
  for (int f = 0; f < 4 * n; ++f) v.Int(f % 2 ? n - 1 : -1);
  v.Str(u"END_VERTEX_DATA").Str(u"END_OBJECT").Str(u"END_OBJECTS").Str(u"END_GEOMETRY").Str(u"END_FILE");
  return v;
}

// A fan of n faces around vertex 0 behind n degenerate faces that also
// touch vertex 0: the smoothing must stay linear in the faces.
ZValueList DegenerateFanModel(int n) {
  ZValueList v;
  v.Str(u"ZMODEL").Str(u"4.2").Str(u"STRUCTURE").Str(u"fan").Str(u"fan").Str(u"OBJECTS").Str(u"BEGIN_OBJECT");
  v.Str(u"NAME").Str(u"fan").Str(u"VERTEX_DATA").Str(u"VERTICES").Int(n + 1).Vec3(0, 0, 0);
  for (int i = 0; i < n; ++i) v.Vec3(std::cos(i * 0.001f) * 10, std::sin(i * 0.001f) * 10, 0.0f);
  v.Str(u"FACES").Int(2 * n);
  for (int i = 0; i < n; ++i) v.Int3(0, 0, 1 + i);
  for (int i = 0; i < n; ++i) v.Int3(0, 1 + i, 1 + (i + 1) % n);
  v.Str(u"END_VERTEX_DATA").Str(u"END_OBJECT").Str(u"END_OBJECTS").Str(u"END_GEOMETRY").Str(u"END_FILE");
  return v;
}

void Load(benchmark::State& state, const ZValueList& model, bool binary) {
  vtest::TempDir dir;
  const std::string bytes = binary ? WriteBinaryValues(model.entries) : WriteTextValues(model.entries);
  const ZString path = plat::Utf8ToUtf16(dir.Write("grid.zmm", bytes).string());
  ZEngine engine;
  for (auto _ : state) {
    ZModel m(&engine);
    if (m.ReadModelFiles(path) != 0) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(m.objects.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void BM_LoadTextModel(benchmark::State& state) { Load(state, GridModel(static_cast<int>(state.range(0))), false); }
void BM_LoadBinaryModel(benchmark::State& state) { Load(state, GridModel(static_cast<int>(state.range(0))), true); }
void BM_LoadFan(benchmark::State& state) { Load(state, FanModel(static_cast<int>(state.range(0))), true); }

// The baseline of the text form: the C library's strtof over the numbers of
// the same text model, each converted where it stands. A text model should
// read at no less than half this speed, the binary form at least twice as
// fast as the text form.
void BM_StrtofOverTextModelNumbers(benchmark::State& state) {
  const std::string text = WriteTextValues(GridModel(static_cast<int>(state.range(0))).entries);
  std::vector<size_t> starts;
  auto numeric = [](char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.'; };
  for (size_t i = 0; i < text.size(); ++i)
    if (numeric(text[i]) && (i == 0 || !numeric(text[i - 1]))) starts.push_back(i);
  for (auto _ : state) {
    float sum = 0.0f;
    for (size_t at : starts) sum += std::strtof(text.c_str() + at, nullptr);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(starts.size()));
  state.counters["numbers"] = static_cast<double>(starts.size());
}

BENCHMARK(BM_LoadTextModel)->Arg(64)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBinaryModel)->Arg(64)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StrtofOverTextModelNumbers)->Arg(512)->Unit(benchmark::kMillisecond);

void BM_LoadDegenerateFan(benchmark::State& state) {
  Load(state, DegenerateFanModel(static_cast<int>(state.range(0))), true);
}
BENCHMARK(BM_LoadDegenerateFan)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);
void BM_LoadManyObjects(benchmark::State& state) {
  Load(state, ManyObjectsModel(static_cast<int>(state.range(0))), false);
}

BENCHMARK(BM_LoadFan)->Arg(1000)->Arg(100000);
void BM_LoadManyMaterials(benchmark::State& state) {
  Load(state, ManyMaterialsModel(static_cast<int>(state.range(0))), true);
}

BENCHMARK(BM_LoadManyObjects)->Arg(1000)->Arg(20000);
BENCHMARK(BM_LoadManyMaterials)->Arg(1000)->Arg(20000);

// A terrain of 1024 x 1024 quads (1,050,625 vertices, 2,097,152 faces, one
// object) in both forms, written once for the whole run; the text form's
// bytes stay for the strtof floor.
struct BigModel {
  vtest::TempDir dir;
  std::string text;
  std::vector<size_t> numberStarts;
  std::string textPath, binaryPath;
  size_t binaryBytes = 0;

  BigModel() {
    {
      const ZValueList model = GridModel(1024);
      text = WriteTextValues(model.entries);
      const std::string binary = WriteBinaryValues(model.entries);
      binaryBytes = binary.size();
      binaryPath = dir.Write("big_b.zmm", binary).string();
    }
    textPath = dir.Write("big_a.zmm", text).string();
    auto numeric = [](char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.'; };
    for (size_t i = 0; i < text.size(); ++i)
      if (numeric(text[i]) && (i == 0 || !numeric(text[i - 1]))) numberStarts.push_back(i);
  }
};

const BigModel& Big() {
  static const BigModel model;
  return model;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

template <typename F>
double Timed(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return Seconds(std::chrono::steady_clock::now() - start);
}

// strtof over the text form's numbers, each where it stands.
void StrtofOverNumbers(const BigModel& m) {
  float sum = 0.0f;
  for (size_t at : m.numberStarts) sum += std::strtof(m.text.c_str() + at, nullptr);
  benchmark::DoNotOptimize(sum);
}

// Reading the binary file into fresh memory and copying it once: the least
// any reader of it could do.
void ReadAndCopyOnce(const BigModel& m) {
  FILE* f = std::fopen(m.binaryPath.c_str(), "rb");
  if (!f) return;
  std::unique_ptr<char[]> bytes(new char[m.binaryBytes]);
  const size_t n = std::fread(bytes.get(), 1, m.binaryBytes, f);
  std::fclose(f);
  std::unique_ptr<char[]> copy(new char[n]);
  std::memcpy(copy.get(), bytes.get(), n);
  benchmark::DoNotOptimize(copy.get());
}

bool LoadModelFile(ZEngine& engine, const std::string& path) {
  ZModel m(&engine);
  const bool ok = m.ReadModelFiles(plat::Utf8ToUtf16(path)) == 0;
  benchmark::DoNotOptimize(m.objects.data());
  return ok;
}

// The heap's high-water mark of one load above what was in use before it.
double PeakHeapMegabytes(ZEngine& engine, const std::string& path) {
  gHeapNow = gHeapPeak = 0;
  gCounting = true;
  LoadModelFile(engine, path);
  gCounting = false;
  return static_cast<double>(gHeapPeak) / (1024.0 * 1024.0);
}

// The big terrain in both forms against their floors, in interleaved rounds:
// text load per strtof over its numbers (target at most 2), binary load per
// reading its file and copying it once (at most 1.5), text per binary (at
// least 2); and the heap peak of each load.
void BM_BigTerrainLoad(benchmark::State& state) {
  const BigModel& m = Big();
  ZEngine engine;
  double strtofTime = 0, readCopyTime = 0, textTime = 0, binaryTime = 0;
  for (auto _ : state) {
    strtofTime += Timed([&] { StrtofOverNumbers(m); });
    readCopyTime += Timed([&] { ReadAndCopyOnce(m); });
    double text = Timed([&] {
      if (!LoadModelFile(engine, m.textPath)) state.SkipWithError("text load failed");
    });
    double binary = Timed([&] {
      if (!LoadModelFile(engine, m.binaryPath)) state.SkipWithError("binary load failed");
    });
    textTime += text;
    binaryTime += binary;
    state.SetIterationTime(text + binary);
  }
  const double rounds = static_cast<double>(state.iterations());
  state.counters["strtof_ms"] = strtofTime / rounds * 1e3;
  state.counters["read_copy_ms"] = readCopyTime / rounds * 1e3;
  state.counters["text_ms"] = textTime / rounds * 1e3;
  state.counters["binary_ms"] = binaryTime / rounds * 1e3;
  state.counters["text_per_strtof"] = textTime / strtofTime;
  state.counters["binary_per_read_copy"] = binaryTime / readCopyTime;
  state.counters["text_per_binary"] = textTime / binaryTime;
  state.counters["text_peak_MB"] = PeakHeapMegabytes(engine, m.textPath);
  state.counters["binary_peak_MB"] = PeakHeapMegabytes(engine, m.binaryPath);
}
BENCHMARK(BM_BigTerrainLoad)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
