#include "actor/actor_manager.h"

#include "actor/actor.h"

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
void ZActorManager::DropActorsOnTerrain() {}
ZActor* ZActorManager::FindCameraLinkedActor() const { return nullptr; }
void ZActorManager::StartAutoActions() {}
void ZActorManager::Update(float) {}
void ZActorManager::UpdatePlayerControl(float) {}
void ZActorManager::UpdateKeyToggles(float) {}
void ZActorManager::DrawActorsOpaque() {}
void ZActorManager::DrawActorsTranslucent() {}
ZActor* ZActorManager::HandleClick(unsigned int, uint8_t&) { return nullptr; }
void ZActorManager::RemoveActor(ZActor*) {}
void ZActorManager::Clear() {
  for (ZActor* a : liveActors_) delete a;
  liveActors_.clear();
}
void ZActorManager::SaveActors(ZFileLoader*) {}
const char16_t* ZActorManager::RestoreActors(const char16_t* position) { return position; }
void ZActorManager::FireActorEvents(ZActor*) {}
