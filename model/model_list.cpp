/*
 * Keeps the world's terrain and structure models, which the lists own and delete, and builds and
 * frees their per-object face planes. Each subclass loads every ".zmm" file under its project
 * sub-folder and then builds planes, terrain without the margin and structures with it. FreePlanes
 * later drops the planes of models the subclass's test refuses, and totalFaces_ is recounted on
 * each build or free. Terrain also writes its ground extent to the engine for the overlay map.
 */
#include "model/model_list.h"

#include <algorithm>
#include <cstdint>

#include "core/engine.h"
#include "foundation/io/file_loader.h"
#include "model/model.h"
#include "model/object.h"

ZModelList::~ZModelList() { Clear(); }

void ZModelList::Clear() {
  for (ZModel* model : models_) {
    // ZModel::Load points the engine at the model it is reading, so this is cleared before the
    // delete to leave the engine no dangling pointer.
    if (engine_ && engine_->modelBeingLoaded == model) engine_->modelBeingLoaded = nullptr;
    delete model;
  }
  models_.clear();
  totalFaces_ = 0;
}

void ZModelList::LoadModels(ZStringView folder) {
  std::vector<ZString> paths;
  FindFiles(folder, u".zmm", paths, true);
  for (const ZString& path : paths) {
    auto* model = new ZModel(engine_);
    // The model joins the list before Load, so the list owns it even when its file fails.
    models_.push_back(model);
    model->Load(path);
  }
}

int ZModelList::LoadOne(ZStringView path) {
  auto* model = new ZModel(engine_);
  // Unlike LoadModels, the model joins only on a return of 0.
  const int rc = model->Load(path);
  if (rc == 0) {
    models_.push_back(model);
    return 0;
  }
  if (engine_ && engine_->modelBeingLoaded == model) engine_->modelBeingLoaded = nullptr;
  delete model;
  return rc;
}

void ZModelList::BuildAllPlanes(bool withMargin) {
  // The total is recounted from zero on each build.
  totalFaces_ = 0;
  for (ZModel* model : models_) {
    for (ZObject* o : model->objects) {
      o->BuildFacePlanes(withMargin);
      totalFaces_ += o->faceCount;
    }
  }
}

template <typename Keep>
void ZModelList::FreePlanesUnless(Keep keep) {
  totalFaces_ = 0;
  for (ZModel* model : models_) {
    // Asked once per model; all of its objects share the answer.
    const bool kept = keep(*model);
    for (ZObject* o : model->objects) {
      // Objects without planes are neither counted nor touched.
      if (o->facePlanes.empty()) continue;
      if (kept) {
        totalFaces_ += o->faceCount;
      } else {
        o->facePlanes.clear();
        o->facePlanes.shrink_to_fit();
      }
    }
  }
}

// ---- Terrain ----

int ZTerrainList::LoadFolder(ZStringView projectFolder) {
  LoadModels(ZString(projectFolder) + u"\\models\\terrain\\");
  BuildPlanes();
  return 0;
}

int ZTerrainList::LoadModel(ZStringView path) { return LoadOne(path); }

void ZTerrainList::BuildPlanes() {
  BuildAllPlanes(false);
  // Sentinels that the first position replaces.
  float minX = 1.0e7f, minY = 1.0e7f;
  float maxX = -1.0e7f, maxY = -1.0e7f;
  for (ZModel* model : models_) {
    for (ZObject* o : model->objects) {
      for (const ZVec3& p : o->currentPositions) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
      }
    }
  }
  // The planes are built even without an engine; only the extents need one.
  if (!engine_) return;
  // Truncated toward zero; a coordinate beyond what an int holds (or not a
  // number) saturates instead of being undefined.
  auto toInt = [](float v) -> int32_t {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(v);
  };
  // Left, top, right, bottom: the order the world script's map boundaries
  // use, so one set of fields serves the overlay map either way.
  engine_->mapBounds = {toInt(minX), toInt(maxY), toInt(maxX), toInt(minY)};
  // Width and height stay floats and are not truncated like the bounds.
  engine_->mapWidth = maxX - minX;
  engine_->mapHeight = maxY - minY;
}

void ZTerrainList::FreePlanes() {
  // Terrain with heights keeps its planes.
  FreePlanesUnless([](const ZModel& m) { return m.heights != 0; });
}

void ZTerrainList::Draw() {
  for (ZModel* model : models_)
    if (model->visible || (engine_ && engine_->renderMode == kGlSelect)) model->Draw();
}

// ---- Structures ----

int ZStructureList::LoadFolder(ZStringView projectFolder) {
  LoadModels(ZString(projectFolder) + u"\\models\\structures\\");
  BuildPlanes();
  return 0;
}

void ZStructureList::BuildPlanes() { BuildAllPlanes(true); }

void ZStructureList::FreePlanes() {
  // Structures with collisions keep their planes.
  FreePlanesUnless([](const ZModel& m) { return m.collisions != 0; });
}

void ZStructureList::Draw() {
  for (ZModel* model : models_)
    if (model->visible) model->Draw();
}
