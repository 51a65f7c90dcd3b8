#include "model/object.h"

ZObject::ZObject(ZEngine* e, ZModel* m) : engine(e), model(m) {}
ZObject::~ZObject() = default;
void ZObject::BuildWorldFacePlanes() {}
