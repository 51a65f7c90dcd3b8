#include "model/model.h"

#include "model/object.h"

ZModel::ZModel(ZEngine* engine) : owner(engine) {}

ZModel::~ZModel() {
  for (ZObject* object : objects) delete object;
}

void ZModel::BuildFacePlanes() {}
void ZModel::Draw() {}
