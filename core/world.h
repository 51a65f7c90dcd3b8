// The running world: its managers, cameras and model lists; its share of the
// load stages, the per-frame update and the world render.
#pragma once

#include <vector>

#include "platform/text.h"

class ZActor;
class ZActorManager;
class ZCamera;
class ZEngine;
class ZGuiManager;
class ZInventory;
class ZLightManager;
class ZModel;
class ZObject;
class ZParticleManager;
class ZWeapon;

class ZWorld {
 public:
  // Registers itself in the engine and creates the managers.
  explicit ZWorld(ZEngine* engine);
  ~ZWorld();
  ZWorld(const ZWorld&) = delete;
  ZWorld& operator=(const ZWorld&) = delete;

  // Load stages 1 to 10; each returns 0 or an error code.
  int LoadTerrain();
  int LoadStructuresAndScripts();
  int SortModelLists();
  int LoadActorTemplates();
  int RestoreSavedGame();
  int BuildCollisionTree();
  int BuildGroundTree();
  int BuildSceneTrees();
  int StartAutoActions();

  void Update(float dt);
  void Render();
  // A reload: clears the managers and resets the engine.
  void Reset();
  void SaveGame();

  void AddCollisionModel(ZModel* model);
  void AddHeightModel(ZModel* model);
  void AddVisibleModel(ZModel* model);
  void AddPlatformActor(ZActor* actor);

  ZGuiManager* GetGuiManager() const { return guiManager; }
  ZActorManager* GetActorManager() const { return actorManager; }
  ZParticleManager* GetParticleManager() const { return particleManager; }

  ZEngine* engine;
  std::vector<ZObject*> sortedTransparencyObjects;
  std::vector<ZCamera*> cameras;
  ZCamera* currentCamera = nullptr;
  ZGuiManager* guiManager = nullptr;
  ZActorManager* actorManager = nullptr;
  ZLightManager* lightManager = nullptr;
  ZParticleManager* particleManager = nullptr;
  ZActor* activeActor = nullptr;
  std::vector<ZInventory*> inventory;
  std::vector<ZModel*> collisionModels;
  std::vector<ZModel*> heightModels;
  std::vector<ZModel*> drawModels;
  std::vector<ZActor*> platformActors;
  ZWeapon* weapon = nullptr;
  ZActor* skyDome = nullptr;
  ZString defaultLightSet;
};
