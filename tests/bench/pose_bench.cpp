// One frame of posing over many actor instances of a skinned body: the
// actor step's work for a crowd.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/engine.h"
#include "model/model.h"
#include "model/model_writer.h"
#include "model/object.h"
#include "platform/text.h"
#include "support/test_support.h"

namespace {

// Vertices per ring of the body; BodyModel divides its vertex count by this, so 5000 vertices give
// 50 rings.
constexpr int kRingVertices = 100;

// A hip bone at (0, 0, 40), a knee bone at (0, 0, 20) below it, and a body
// of rings of kRingVertices vertices from z = 0 to z = 40, each vertex
// shared by the two bones by its height.
ZValueList BodyModel(int vertices) {
  // Integer division drops any remainder, so only whole rings are written. The heights and skin
  // weights below divide by rings - 1, so at least two rings (200 vertices) are needed.
  const int rings = vertices / kRingVertices;
  ZValueList v;
  v.Str(u"ZMODEL").Str(u"4.2").Str(u"ACTOR").Str(u"crowd").Str(u"crowd").Str(u"OBJECTS");
  // The first nine values are an identity rotation; the last three are the bone's position.
  const float hip[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 40};
  const float knee[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 20};
  // The knee names 0 as its parent, the Hip object written first; Hip and Body use -1. The frame
  // loop animates only objects without a parent.
  v.Str(u"BEGIN_OBJECT").Str(u"NAME").Str(u"Hip").Str(u"PARENT").Int(-1).Str(u"VERTEX_DATA").Str(u"BONE");
  // Bones carry no geometry: zero vertices and zero faces.
  v.Str(u"REST_MATRIX").Matrix4x3(hip).Str(u"VERTICES").Int(0).Str(u"FACES").Int(0);
  v.Str(u"END_VERTEX_DATA").Str(u"END_OBJECT");
  v.Str(u"BEGIN_OBJECT").Str(u"NAME").Str(u"Knee").Str(u"PARENT").Int(0).Str(u"VERTEX_DATA").Str(u"BONE");
  v.Str(u"REST_MATRIX").Matrix4x3(knee).Str(u"VERTICES").Int(0).Str(u"FACES").Int(0);
  v.Str(u"END_VERTEX_DATA").Str(u"END_OBJECT");

  v.Str(u"BEGIN_OBJECT").Str(u"NAME").Str(u"Body").Str(u"PARENT").Int(-1).Str(u"MATERIALS");
  v.Str(u"BEGIN_MATERIAL").Str(u"DIFFUSE").Colour(40, 90, 200).Str(u"MATID").Int(1).Str(u"END_MATERIAL");
  v.Str(u"END_MATERIALS").Str(u"VERTEX_DATA").Str(u"VERTICES").Int(rings * kRingVertices);
  for (int r = 0; r < rings; ++r)
    for (int i = 0; i < kRingVertices; ++i) {
      const float a = 6.2831853f * i / kRingVertices;
      // Radius 5, with ring r at height 40 * r / (rings - 1); with 50 rings, ring 1 sits at about
      // 0.82 and ring 49 at 40.
      v.Vec3(5 * std::cos(a), 5 * std::sin(a), 40.0f * r / (rings - 1));
    }
  // There are two triangles for each quad between neighbouring rings: 5000 vertices give 49 * 100
  // * 2 = 9800 faces.
  v.Str(u"FACES").Int((rings - 1) * kRingVertices * 2);
  for (int r = 0; r + 1 < rings; ++r)
    for (int i = 0; i < kRingVertices; ++i) {
      const int a = r * kRingVertices + i;
      // The modulo wraps the last vertex of a ring back to its first, closing the tube.
      const int b = r * kRingVertices + (i + 1) % kRingVertices;
      v.Int3(a, b, b + kRingVertices).Int3(a, b + kRingVertices, a + kRingVertices);
    }
  v.Str(u"END_VERTEX_DATA").Str(u"SKIN_DATA");
  for (int r = 0; r < rings; ++r)
    for (int i = 0; i < kRingVertices; ++i) {
      const float up = static_cast<float>(r) / (rings - 1);
      // Two weights per vertex: bone 0 by height (1 on the top ring at z = 40), bone 1 the rest,
      // so they sum to 1. Ring 25 of 50 gets 25/49, about 0.51, and 0.49.
      v.Int(2).Int(0).Float(up).Int(1).Float(1.0f - up);
    }
  v.Str(u"END_SKIN_DATA").Str(u"END_OBJECT");
  v.Str(u"END_OBJECTS").Str(u"END_GEOMETRY").Str(u"END_FILE");
  return v;
}

ZValueList RotationAboutX(float degrees) {
  // Degrees to radians: 60 becomes about 1.047.
  const float a = degrees * 0.017453292f;
  const float m[9] = {1, 0, 0, 0, std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a)};
  ZValueList v;
  v.Matrix3x3(m);
  return v;
}

// The knee swings to 60 degrees and back over a second.
ZValueList SwingClip() {
  ZValueList v;
  v.Str(u"ZANIMATION").Float(4.2f).Str(u"TYPE").Str(u"IDLE").Str(u"REPEAT").Str(u"CYCLIC");
  v.Str(u"FRAMES").Int(31).Str(u"NAME").Str(u"Swing").Str(u"OBJECTS");
  const struct {
    const char16_t* name;
    float z;
    float degrees;
  } parts[] = {{u"Hip", 40, 0}, {u"Knee", -20, 60}, {u"Body", 0, 0}};
  for (const auto& part : parts) {
    v.Str(u"BEGIN_OBJECT").Str(u"NAME").Str(part.name).Str(u"ANIMATION_DATA").Str(u"ROTATION_KEYS").Int(3);
    // The rotation is zero at frames 0 and 30 and part.degrees at frame 15. Only the knee has a
    // nonzero angle.
    v.Int(0).Append(RotationAboutX(0)).Int(15).Append(RotationAboutX(part.degrees)).Int(30).Append(RotationAboutX(0));
    v.Str(u"POSITION_KEYS").Int(3);
    for (int f : {0, 15, 30}) v.Int(f).Vec3(0, 0, part.z);
    v.Str(u"END_ANIMATION").Str(u"END_OBJECT");
  }
  v.Str(u"END_OBJECTS").Str(u"END_ANIMATION").Str(u"END_FILE");
  return v;
}

void BM_PoseCrowd(benchmark::State& state) {
  const int instances = static_cast<int>(state.range(0));
  const int vertices = static_cast<int>(state.range(1));
  vtest::TempDir dir;
  dir.Write("crowd.zmm", WriteBinaryValues(BodyModel(vertices).entries));
  dir.Write("crowd_swing.zma", WriteBinaryValues(SwingClip().entries));
  ZEngine engine;
  ZModel tmpl(&engine);
  tmpl.actor = 1;
  // The load must also fill clips, and the only clip here is crowd_swing.zma, written beside the
  // model.
  if (tmpl.ReadModelFiles(plat::Utf8ToUtf16((dir.Path() / "crowd.zmm").string())) != 0 || tmpl.clips.empty()) {
    state.SkipWithError("the crowd model did not load");
    return;
  }
  std::vector<std::unique_ptr<ZModel>> crowd;
  for (int i = 0; i < instances; ++i) {
    // Instances are laid out 20 per row, 20 units apart: instance 45 stands at (100, 40, 0). Each
    // gets its own name.
    crowd.push_back(std::make_unique<ZModel>(tmpl, ZVec3(float(i % 20) * 20, float(i / 20) * 20, 0), ZVec3(),
                                             u"walker_" + plat::Utf8ToUtf16(std::to_string(i))));
    crowd.back()->StartAnimation(0);
  }
  float time = 0.0f;
  for (auto _ : state) {
    // Advances one 60th of a second per frame, wrapped into [0, 1) to match the one-second clip.
    time = std::fmod(time + 1.0f / 60, 1.0f);
    for (auto& m : crowd) {
      // The play time is set directly, so every instance poses the same frame.
      m->clipPlayTime = time;
      for (ZObject* o : m->objects)
        if (!o->parent) o->Animate(1.0f / 60, false, 1.0f);
    }
    benchmark::DoNotOptimize(crowd.back()->objects.back()->plainVertices.data());
  }
  // 200 instances of 5000 vertices give 1,000,000 posed vertices per frame.
  state.counters["vertices/frame"] = static_cast<double>(instances) * vertices;
}

BENCHMARK(BM_PoseCrowd)->Args({200, 5000})->Unit(benchmark::kMillisecond);

}  // namespace
