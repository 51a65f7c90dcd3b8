#include "actor/actor.h"

ZActor::ZActor(ZEngine* engine) : ZModel(engine), engine_(engine) {}
ZActor::ZActor(const ZActor& tmpl, const ZVec3&, const ZVec3&, ZStringView) : ZModel(tmpl.engine_), engine_(tmpl.engine_) {}
ZActor::~ZActor() = default;

void ZActor::UpdateAnimation(float) {}
void ZActor::DrawOpaque() {}
void ZActor::DrawTranslucent() {}
void ZActor::SetWalkTarget(const ZVec3&) {}
void ZActor::WalkToPointByPath(const ZVec3&) {}
bool ZActor::StartWalkAction() { return false; }
void ZActor::ReverseAnimation(int) {}
void ZActor::MirrorAnimation(int) {}
