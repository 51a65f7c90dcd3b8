#include "model/object.h"

ZObject::ZObject(ZEngine* engine) : owner(engine) {}
ZObject::~ZObject() = default;
void ZObject::BuildWorldFacePlanes() {}
