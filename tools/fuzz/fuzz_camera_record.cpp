// The camera's block of a saved world: ZCamera::LoadRaw on the input (one
// record of 5160 bytes; the bytes after it drive the keys), then the
// restored camera runs a few frames in a small world of a floor and a wall
// with a real GL context (Mesa; run it under xvfb-run): the navigation, the
// walls and the ground, a jump, the view and the stereo adjustments take
// whatever values the record held.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/engine.h"
#include "foundation/io/byte_reader.h"
#include "core/world.h"
#include "fuzz_support.h"
#include "model/model.h"
#include "model/object.h"
#include "render/camera.h"
#include "render/collision_tree.h"
#include "render/ground_tree.h"
#include "support/gl_context.h"

namespace {

ZObject* AddPart(ZModel& model, const std::vector<ZVec3>& positions) {
  auto* part = new ZObject(model.owner);
  part->ownerModel = &model;
  part->vertexCount = static_cast<int32_t>(positions.size());
  part->faceCount = static_cast<int32_t>(positions.size() / 3);
  std::vector<ZIndex3> faces;
  for (int32_t i = 0; i + 2 < part->vertexCount; i += 3) faces.push_back(ZIndex3{{i, i + 1, i + 2}});
  part->restPositions.Assign(positions);
  part->currentPositions = positions;
  part->faces.Assign(faces);
  part->ComputeFaceNormals();
  part->BuildFacePlanes(true);
  model.objects.push_back(part);
  return part;
}

struct World {
  vtest::GlContext gl{64, 64};
  ZEngine engine;
  ZWorld world{&engine};
  ZModel floor{&engine};
  ZModel wall{&engine};

  World() {
    floor.heights = 1;
    AddPart(floor, {{-500, -500, 0}, {500, -500, 0}, {500, 500, 0}, {-500, -500, 0}, {500, 500, 0}, {-500, 500, 0}});
    wall.collisions = wall.collisionValue1 = wall.collisionValue2 = 1;
    AddPart(wall, {{20, -50, -50}, {20, 50, 50}, {20, 50, -50}, {20, -50, -50}, {20, -50, 50}, {20, 50, 50}});
    world.AddHeightModel(&floor);
    world.AddCollisionModel(&wall);
    world.BuildCollisionTree();
    world.BuildGroundTree();
    engine.screenWidth = 64;
    engine.screenHeight = 64;
    engine.viewCount = 3;
  }
  ~World() {
    // The models are members: the trees must forget them first.
    engine.collisionRoot->Clear();
    engine.groundRoot->Clear();
    world.collisionModels.clear();
    world.heightModels.clear();
  }
};

World* gWorld = nullptr;  // one context and one world for the run

}  // namespace

// The context and the world are made before the first input: their set-up
// takes seconds in this build and would count against that input's time.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SilenceMessages();
  gWorld = new World;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World* w = gWorld;
  if (!w->gl.Ok()) std::abort();
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
  if (size) std::memcpy(bytes.get(), data, size);

  auto* camera = new ZCamera(&w->engine);
  w->world.cameras.push_back(camera);
  w->world.currentCamera = camera;
  ZByteReader reader(bytes.get(), size);
  const int rc = camera->LoadRaw(reader);
  if (rc == 0 && reader.Position() != bytes.get() + ZCamera::kRecordSize) std::abort();
  if (rc != 0 && (rc != 2 || reader.Position() != bytes.get())) std::abort();

  // Each further byte is one frame: its bits are the keys, the wheel and
  // the drag.
  ZEngine& e = w->engine;
  const uint8_t* keys = reader.Position();
  const size_t frames = std::min<size_t>(reader.Remaining(), 64);
  if (frames > 0 && (keys[0] & 1)) camera->SetupMultiview(true);
  for (size_t i = 0; i < frames; ++i) {
    const uint8_t k = keys[i];
    e.moveForward = k & 1;
    e.moveBack = (k >> 1) & 1;
    e.moveQ = (k >> 2) & 1;
    e.moveLeft = (k >> 3) & 1;
    e.movePageUp = (k >> 4) & 1;
    e.dragging = (k >> 5) & 1;
    e.mouseDx = (k & 0x40) ? 7 : 0;
    e.mouseDy = (k & 0x80) ? -5 : 0;
    e.mouseWheel = (k & 0x0c) == 0x0c ? 120 : 0;
    e.viewIndex = (k & 0x30) == 0x30 ? 1 : -1;
    if ((k & 0x81) == 0x81) camera->Jump();
    if ((k & 0x42) == 0x42) camera->StepDepthScale(k & 4);
    if ((k & 0x24) == 0x24) camera->ResetStereo();
    camera->Update(1.0f / 30.0f);
    (void)camera->GetHeading();
    (void)camera->InfoText();
  }
  camera->ApplyProjection();

  uint8_t out[ZCamera::kRecordSize];
  camera->WriteRecord(out);
  w->world.cameras.clear();
  w->world.currentCamera = nullptr;
  delete camera;
  e.eyePosition = ZVec3();
  return 0;
}
