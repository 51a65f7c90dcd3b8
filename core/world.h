// The running world: owns the world's managers, model lists, cameras, BSP and
// path grid; does the world's share of the load stages; runs the per-frame
// update, the world's part of the frame render with its mouse picking, and
// the reset before a reload.
#pragma once

#include <cstdint>
#include <vector>

#include "actor/path_grid.h"
#include "core/world_pick.h"
#include "platform/text.h"

class ZActor;
class ZActorManager;
class ZBspNode;
class ZBspTree;
class ZCamera;
class ZEngine;
class ZGuiManager;
class ZInventory;
class ZLightManager;
class ZManipulator;
class ZModel;
class ZObject;
class ZOctreeRenderList;
class ZParticleManager;
class ZStructureList;
class ZTerrainList;
class ZWeapon;

class ZWorld {
 public:
  explicit ZWorld(ZEngine* engine);
  ~ZWorld();
  ZWorld(const ZWorld&) = delete;
  ZWorld& operator=(const ZWorld&) = delete;

  // Load stages 1 to 8 and 10; each returns 0 or the code of what failed.
  int LoadTerrain();
  int LoadStructuresAndScripts();
  int SortModelLists();
  int LoadActorTemplates();
  int RestoreSavedGame();
  int BuildCollisionTree();
  int BuildGroundTree();
  int BuildSceneTrees();
  int StartAutoActions();

  // One play frame's world update; dt in seconds.
  void Update(float dt);
  // The world's part of the frame render, with the GL matrices already set
  // for the current camera. Once per view in stereo.
  void Render();
  // Empties the world for a reload; the load stages then run again.
  void Reset();
  // The overlay's save button: the live actors and the current camera into
  // a new file of the project's saved folder, named from the local time.
  void SaveGame();
  // Restores the saved world at `path` (load stage 5 with a chosen game):
  // 0, the loader's code, or 2 (after a "File Error") when a block does not
  // fit in the file.
  int ReadSavedGame(ZStringView path);

  // Reads a terrain map file into the engine's grid fields and the path
  // grid: 0, the loader's code, or 2 when the file is not a map.
  int ReadTerrainMap(ZStringView path);

  void AddCollisionModel(ZModel* model) { collisionModels.push_back(model); }
  void AddHeightModel(ZModel* model) { heightModels.push_back(model); }
  void AddVisibleModel(ZModel* model) { drawModels.push_back(model); }
  void AddPlatformActor(ZActor* actor) { platformActors.push_back(actor); }
  // Called when a platform actor is deleted: its slot becomes null, so the
  // indices the spatial trees hold into the list stay valid and its faces
  // are skipped from then on.
  void RemovePlatformActor(const ZActor* actor);
  // The platform actor at `index` as a model; null for a removed actor or
  // an index outside the list.
  ZModel* PlatformActorModel(int32_t index) const;

  // Builds the BSP over the sorted-transparency objects.
  void BuildBsp();
  // Sets GL up for a selection pass at the cursor.
  void SetupPickPass();
  // Ends the selection pass and acts on its nearest hit.
  void ProcessPick();

  // True while the render draws a selection pass.
  bool InPickPass() const { return pickPass_; }

  ZGuiManager* GetGuiManager() const { return guiManager; }
  ZActorManager* GetActorManager() const { return actorManager; }
  ZParticleManager* GetParticleManager() const { return particleManager; }

  ZEngine* engine;  // owner
  // The managers below are the world's own (deleted with it); tests put
  // doubles of them in their place to watch the world's calls.
  ZBspTree* bspTree = nullptr;
  ZBspNode* bspRoot = nullptr;
  std::vector<ZObject*> sortedTransparencyObjects;  // not owned
  std::vector<ZCamera*> cameras;
  ZCamera* currentCamera = nullptr;  // one of the cameras
  // Makes the cameras the scripts create when set (tests watch them).
  ZCamera* (*cameraMaker)(ZEngine* engine) = nullptr;
  ZTerrainList* terrainList = nullptr;
  ZStructureList* structureList = nullptr;
  ZGuiManager* guiManager = nullptr;
  ZManipulator* manipulator = nullptr;
  ZActorManager* actorManager = nullptr;
  ZLightManager* lightManager = nullptr;
  ZParticleManager* particleManager = nullptr;
  ZActor* activeActor = nullptr;  // the player's active actor
  std::vector<ZInventory*> inventory;  // registered by the world script
  std::vector<ZModel*> collisionModels;  // not owned (the model lists own them)
  std::vector<ZModel*> heightModels;
  std::vector<ZModel*> drawModels;
  std::vector<ZActor*> platformActors;  // actors flagged "platform"; null once removed
  ZPathGrid pathGrid;
  ZWeapon* weapon = nullptr;
  ZActor* skyDome = nullptr;  // a live actor flagged "skydome"
  ZString defaultLightSet;
  // Selection name of the nearest hit of the last picking pass.
  uint32_t lastPickedName = 0;
  // What the render draws the scene octree through when set (not owned);
  // otherwise the one scene render list.
  ZOctreeRenderList* sceneRenderList = nullptr;

 private:
  void SetBoxText(int32_t box, const ZString& text);
  void CullSortedTransparency();
  void ChooseWalkTarget(uint32_t name);
  bool OwnsGroundObject(uint32_t name) const;
  ZActor* PlatformOf(const ZModel* model) const;
  // The platform a ground model belongs to: the lift whose floor it is, or
  // the live platform actor it is; none for plain ground.
  const ZModel* PlatformOfGround(const ZModel* model) const;
  void DeleteInventory();
  void DeleteBsp();
  void DeleteCameras();

  bool pickPass_ = false;
  bool manipulatorTookMouse_ = false;
  uint32_t selectBuffer_[kSelectionBufferSize] = {};
};

// The one scene render list, made on first use and destroyed at exit.
ZOctreeRenderList* GetSceneRenderList(ZEngine* engine);
