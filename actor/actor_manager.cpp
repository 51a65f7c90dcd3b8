#include "actor/actor_manager.h"

#include "actor/actor.h"
#include "core/engine.h"
#include "core/world.h"
#include "render/camera.h"

ZActorManager::ZActorManager(ZEngine* engine) : engine_(engine) {}
ZActorManager::~ZActorManager() { Clear(); }

int ZActorManager::LoadActorTemplates() {
  CreateCameraActor();
  return 0;
}
int ZActorManager::LoadActorTemplate(ZStringView, int) { return 0; }
void ZActorManager::SetTemplateNameList(const std::vector<ZString>& names) { templateNames_ = names; }
void ZActorManager::CreateCameraActor() {}
std::vector<ZActor*> ZActorManager::GetLiveActors() const { return liveActors_; }
ZActor* ZActorManager::GetTemplate(int index) const {
  return index >= 0 && index < GetTemplateCount() ? templates_[index] : nullptr;
}
void ZActorManager::AddTemplate(ZActor* actor) {
  if (actor) templates_.push_back(actor);
}
void ZActorManager::AddLiveActor(ZActor* actor) {
  if (actor) liveActors_.push_back(actor);
}
void ZActorManager::DropActorsOnTerrain() {}
ZActor* ZActorManager::FindCameraLinkedActor() const { return nullptr; }
void ZActorManager::StartAutoActions() {}
void ZActorManager::Update(float) {}
void ZActorManager::UpdatePlayerControl(float) {}
void ZActorManager::UpdateKeyToggles(float) {}
void ZActorManager::DrawActorsOpaque() {}
void ZActorManager::DrawActorsTranslucent() {}
ZActor* ZActorManager::HandleClick(unsigned int, uint8_t&) { return nullptr; }
void ZActorManager::RemoveActor(ZActor* actor) {
  // Every camera, not only the current one, may refer to the actor.
  if (engine_ && engine_->world)
    for (ZCamera* camera : engine_->world->cameras) camera->ForgetActor(actor);
}
void ZActorManager::Clear() {
  for (ZActor* a : liveActors_) delete a;
  liveActors_.clear();
  for (ZActor* t : templates_) delete t;
  templates_.clear();
}
void ZActorManager::SaveActors(ZFileLoader*) {}
const char16_t* ZActorManager::RestoreActors(const char16_t* position) { return position; }
void ZActorManager::FireActorEvents(ZActor*) {}
