// Load stage 4: the camera actor, then one template per actor model file
// with its actor script, each spawning its own instance and its "create"
// lines.
#include <algorithm>
#include <memory>

#include "actor/actor.h"
#include "actor/actor_manager.h"
#include "core/engine.h"
#include "foundation/io/file_loader.h"
#include "core/world.h"
#include "render/camera.h"
#include "script/actor_script.h"

int ZActorManager::LoadActorTemplates() {
  CreateCameraActor();
  if (!engine_) return 0;
  // FindFiles' order (sorted, sub-folders at their sorted place) decides the
  // order of the live actors and so their matrix indices.
  std::vector<ZString> paths;
  FindFiles(engine_->projectFolder + u"\\models\\actors\\", u".zmm", paths, true);
  for (const ZString& path : paths)
    if (const int rc = LoadActorTemplate(path, ZModel::kActor)) return rc;
  return 0;
}

void ZActorManager::SetTemplateNameList(const std::vector<ZString>& names) { templateNames_ = names; }

int ZActorManager::LoadActorTemplate(ZStringView modelPath, int kind) {
  // The player build hands a model's blocks over first: one template each.
  if (engine_ && engine_->playerVariant && !templateNames_.empty()) {
    const std::vector<ZString> names = std::move(templateNames_);
    templateNames_.clear();
    for (const ZString& name : names)
      if (const int rc = LoadOneTemplate(modelPath, kind, name.c_str(), true)) return rc;
    return 0;
  }
  return LoadOneTemplate(modelPath, kind, nullptr, false);
}

int ZActorManager::LoadOneTemplate(ZStringView modelPath, int kind, const char16_t* modelArgument,
                                   bool ownInstance) {
  ZActor* t = kind == ZModel::kText ? new ZTextActor(engine_) : new ZActor(engine_);
  // The model reader links parents and starts FREE-RUN clips by this flag.
  // Started on a template, such a clip never plays (a template is no live
  // actor, unless it is its own instance); its instances start their own
  // at the end of the load.
  t->actor = 1;
  if (ownInstance) t->ownInstance = true;
  if (const int rc = LoadActorScript(t, modelPath, modelArgument)) {
    // Whatever the model reader and the script pointed at it goes first.
    DeleteActor(t);
    return rc;
  }
  if (!t->ownInstance) AddTemplate(t);
  if (t->skyDome) return 0;

  const bool restoring = engine_ && engine_->loadSavedGame;
  if (!t->scriptOnly && !restoring)
    SpawnActor(t, t->position, ZVec3(), nullptr, t->secondName);
  if (!restoring && t->creationRecords)
    for (const ZCreationRecord& r : *t->creationRecords)
      SpawnActor(t, r.position, r.rotation, r.behaviour, r.instanceName.view());
  return 0;
}

void ZActorManager::CreateCameraActor() {
  auto* actor = new ZActor(engine_);
  actor->firstName = u"camera";
  actor->secondName = u"camera";
  actor->templateName = u"camera";
  actor->othersCollideAgainst = false;
  actor->collidesAgainstOthers = false;
  actor->ownInstance = true;
  actor->cameraActor = true;
  ZWorld* world = engine_ ? engine_->world : nullptr;
  ZCamera* camera = world ? world->currentCamera : nullptr;
  const ZVec3 position = camera ? camera->GetPosition() : ZVec3();
  const ZVec3 forward = camera ? camera->GetForward() : ZVec3();
  cameraActor_ = SpawnActor(actor, position, forward, nullptr, u"camera");
  // The spawn's turn recomputes the bounds: the radius is set after it.
  cameraActor_->groundHalfSize = 0.0f;
  if (camera) camera->CopyEventsToActor(cameraActor_);
  // Sphere records past the camera's are run-time copies the actor owns.
  cameraActor_->sharedSphereRecords = cameraActor_->events[EVENTS_ON_ENTER_SPHERE].size();
  cameraActor_->visible = 0;
  if (std::find(keyEventActors_.begin(), keyEventActors_.end(), cameraActor_) == keyEventActors_.end())
    keyEventActors_.push_back(cameraActor_);
}
