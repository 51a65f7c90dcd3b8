#include "core/world.h"

#include "actor/actor_manager.h"
#include "actor/gui/gui_manager.h"
#include "actor/inventory.h"
#include "core/engine.h"
#include "media/particle_manager.h"
#include "media/sound_manager.h"

ZWorld::ZWorld(ZEngine* owner) : engine(owner) {
  engine->world = this;
  actorManager = new ZActorManager(engine);
  particleManager = new ZParticleManager(engine);
  guiManager = new ZGuiManager(engine);
}

ZWorld::~ZWorld() {
  delete guiManager;
  delete particleManager;
  delete actorManager;
  for (ZInventory* item : inventory) delete item;
  delete weapon;
  if (engine->world == this) engine->world = nullptr;
}

int ZWorld::LoadTerrain() { return 0; }
int ZWorld::LoadStructuresAndScripts() { return 0; }
int ZWorld::SortModelLists() { return 0; }
int ZWorld::LoadActorTemplates() { return actorManager->LoadActorTemplates(); }
int ZWorld::RestoreSavedGame() { return 0; }
int ZWorld::BuildCollisionTree() { return 0; }
int ZWorld::BuildGroundTree() { return 0; }
int ZWorld::BuildSceneTrees() { return 0; }
int ZWorld::StartAutoActions() {
  actorManager->StartAutoActions();
  return 0;
}

void ZWorld::Update(float dt) {
  if (engine->soundManager) engine->soundManager->Update();
  engine->gameTime += dt;
}

void ZWorld::Render() { guiManager->Draw(); }

void ZWorld::Reset() {
  actorManager->Clear();
  particleManager->Clear();
  if (engine->soundManager) engine->soundManager->Clear();
  guiManager->Clear();
  engine->Reset();
}

void ZWorld::SaveGame() {}

void ZWorld::AddCollisionModel(ZModel* model) { collisionModels.push_back(model); }
void ZWorld::AddHeightModel(ZModel* model) { heightModels.push_back(model); }
void ZWorld::AddVisibleModel(ZModel* model) { drawModels.push_back(model); }
void ZWorld::AddPlatformActor(ZActor* actor) { platformActors.push_back(actor); }
