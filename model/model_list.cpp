#include "model/model_list.h"

#include "core/engine.h"
#include "model/model.h"

ZModelList::~ZModelList() { Clear(); }

void ZModelList::Clear() {
  for (ZModel* model : models_) delete model;
  models_.clear();
  totalFaces_ = 0;
}

int ZTerrainList::LoadFolder(ZStringView) { return 0; }
void ZTerrainList::FreePlanes() {}

void ZTerrainList::Draw() {
  for (ZModel* model : models_)
    if (model->visible || engine_->renderMode == kGlSelect) model->Draw();
}

int ZStructureList::LoadFolder(ZStringView) { return 0; }
void ZStructureList::FreePlanes() {}

void ZStructureList::Draw() {
  for (ZModel* model : models_)
    if (model->visible) model->Draw();
}
