#include "core/world.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "actor/actor.h"
#include "actor/actor_manager.h"
#include "actor/gui/gui_manager.h"
#include "actor/inventory.h"
#include "core/engine.h"
#include "foundation/io/byte_reader.h"
#include "foundation/io/file_loader.h"
#include "core/manipulator.h"
#include "core/saved_game.h"
#include "foundation/math/frustum.h"
#include "core/terrain_map.h"
#include "media/particle_manager.h"
#include "media/sound_manager.h"
#include "model/model.h"
#include "model/model_list.h"
#include "model/object.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "platform/paths.h"
#include "render/bsp.h"
#include "render/camera.h"
#include "render/collision_tree.h"
#include "render/face_ref.h"
#include "render/frustum_gl.h"
#include "render/ground_tree.h"
#include "render/light_manager.h"
#include "render/octree.h"
#include "render/texture_manager.h"
#include "script/world_script.h"

namespace {

// The overlay draws its own cursor image this far right and down of the
// system's hot spot.
constexpr int32_t kCursorImageOffset = 16;
// Side of the picking region in pixels.
constexpr double kPickRegion = 10.0;
// How long an update without focus yields the processor.
constexpr uint32_t kUnfocusedSleepMs = 500;
// Event type of a left click offered to the overlay.
constexpr int kGuiClickEvent = 3;

}  // namespace

ZWorld::ZWorld(ZEngine* owner) : engine(owner) {
  engine->world = this;
  actorManager = new ZActorManager(engine);
  lightManager = new ZLightManager(engine);
  particleManager = new ZParticleManager(engine);
  terrainList = new ZTerrainList(engine);
  structureList = new ZStructureList(engine);
  guiManager = new ZGuiManager(engine);
  manipulator = new ZManipulator(engine);
}

ZWorld::~ZWorld() {
  DeleteInventory();
  DeleteBsp();
  DeleteCameras();
  delete actorManager;
  delete lightManager;
  delete particleManager;
  delete terrainList;
  delete structureList;
  delete guiManager;
  delete manipulator;
  pathGrid.Free();
  if (engine->world == this) engine->world = nullptr;
}

void ZWorld::SetBoxText(int32_t box, const ZString& text) {
  if (auto* textBox = dynamic_cast<ZGuiTextBox*>(guiManager->FindWindow(box))) textBox->SetText(text);
}

// ---- Load stages ----------------------------------------------------------

int ZWorld::LoadTerrain() {
  terrainList->LoadFolder(engine->projectFolder);
  engine->terrainModels = terrainList;
  const ZString folder = engine->projectFolder + u"\\models\\terrain";
  for (const plat::DirEntry& entry : plat::ListDirectory(folder, u"*.map")) {
    // Only the first map the search returns counts; a folder of that name
    // is refused by the reader, as a pipe is.
    return ReadTerrainMap(plat::JoinPath(folder, entry.name));
  }
  return 0;
}

int ZWorld::ReadTerrainMap(ZStringView path) {
  ZFileLoader loader(engine);
  uint8_t* bytes = nullptr;
  if (int rc = loader.ReadBinaryFile(path, &bytes, true)) return rc;
  ZTerrainMap map;
  const int rc = ParseTerrainMap(bytes, static_cast<size_t>(loader.Size()), map);
  if (rc == kTerrainMapDamaged) {
    // Said as the other readers say it: the load then stops with
    // "Initialization failed", and the author needs to know which file.
    engine->ShowMessage(u"File Error", ZString(path) + u"\nis incomplete or corrupt.\nTry re-exporting the file.");
    return kTerrainMapBadFormat;
  }
  if (rc != 0) return rc;
  engine->mapColumns = map.columns;
  engine->mapRows = map.rows;
  engine->mapCellSize = map.cellSize;
  engine->mapOriginX = map.originX;
  engine->mapOriginY = map.originY;
  pathGrid.Init(map.columns, map.rows);
  // The grid's own sizes: a map without cells opens nothing, however many
  // columns it names.
  for (int32_t c = 0; c < pathGrid.Width(); ++c)
    for (int32_t r = 0; r < pathGrid.Height(); ++r) pathGrid.SetCell(c, r, 1);
  for (const ZTerrainMapCell& cell : map.blocked) pathGrid.SetCell(cell.column, cell.row, 0);
  engine->mapLoaded = 1;
  // Square numbers divide by the width: a map without cells has no grid.
  engine->pathGridPresent = pathGrid.HasCells() ? 1 : 0;
  engine->mapWidthCells = pathGrid.Width();
  return 0;
}

int ZWorld::LoadStructuresAndScripts() {
  structureList->LoadFolder(engine->projectFolder);
  engine->structureModels = structureList;
  if (int rc = LoadCameraScripts(this, engine->projectFolder + u"\\Scripts\\")) return rc;
  // No path: the interpreter chooses the project's world script itself.
  if (int rc = RunWorldScript(this, u"", 1)) return rc;
  for (ZCamera* camera : cameras) {
    camera->SetupMultiview(false);
    camera->SyncViewCameras();
  }
  if (currentCamera) currentCamera->ApplyProjection();
  return 0;
}

int ZWorld::SortModelLists() {
  for (ZModel* model : structureList->Models()) {
    if (model->collisions) AddCollisionModel(model);
    if (model->visible) AddVisibleModel(model);
  }
  for (ZModel* model : terrainList->Models()) {
    if (model->heights) AddHeightModel(model);
    if (model->visible) AddVisibleModel(model);
  }
  return 0;
}

int ZWorld::LoadActorTemplates() {
  const int rc = actorManager->LoadActorTemplates();
  for (ZActor* actor : actorManager->GetLiveActors()) {
    if (!actor->platform) continue;
    actor->BuildFacePlanes();
    AddPlatformActor(actor);
  }
  return rc;
}

void ZWorld::RemovePlatformActor(const ZActor* actor) {
  if (!actor) return;
  for (ZActor*& slot : platformActors)
    if (slot == actor) slot = nullptr;
}

ZModel* ZWorld::PlatformActorModel(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= platformActors.size()) return nullptr;
  return platformActors[index];
}

int ZWorld::RestoreSavedGame() {
  if (engine->loadSavedGame) {
    const int code = ReadSavedGame(engine->savedWorldPath);
    if (code != 0) return code;
  }
  for (ZActor* actor : platformActors) {
    if (!actor) continue;
    for (ZObject* object : actor->objects)
      if (object->platformStructure || object->platformTerrain) object->BuildWorldFacePlanes();
  }
  return 0;
}

int ZWorld::ReadSavedGame(ZStringView path) {
  // Bytes, never the text read: the raw blocks are full of zero bytes.
  ZFileLoader loader(engine);
  uint8_t* bytes = nullptr;
  const int code = loader.ReadBinaryFile(path, &bytes, true);
  if (code != 0) return code;
  ZByteReader reader(bytes, static_cast<size_t>(loader.Size()));
  int rc = actorManager->RestoreActors(reader);
  if (rc == 0) {
    if (currentCamera) {
      rc = currentCamera->LoadRaw(reader);
    } else {
      // Nothing to take the record; it must still be there.
      rc = reader.Skip(ZCamera::kRecordSize) ? 0 : 2;
    }
  }
  if (rc != 0) {
    engine->ShowMessage(u"File Error", ZString(path) + u"\nis incomplete or corrupt.");
    return 2;
  }
  return 0;
}

namespace {

// Runs a tree build over the world-space positions of the models that have
// them (placed actor instances), which the queries test: their current and
// world position arrays trade places for the build.
template <typename BuildTree>
void BuildOverWorldPositions(const std::vector<ZModel*>& models, BuildTree build) {
  std::vector<ZModel*> placed;
  for (ZModel* model : models)
    if (!model->objects.empty() && !model->objects[0]->worldPositions.empty()) placed.push_back(model);
  auto swapPositions = [&placed] {
    for (ZModel* model : placed)
      for (ZObject* object : model->objects) object->currentPositions.swap(object->worldPositions);
  };
  swapPositions();
  build();
  swapPositions();
}

}  // namespace

int ZWorld::BuildCollisionTree() {
  engine->collisionRoot->SetWorld(this);
  BuildOverWorldPositions(collisionModels, [this] { engine->collisionRoot->Build(); });
  engine->collisionRoot->AddActorFaces();
  return 0;
}

int ZWorld::BuildGroundTree() {
  engine->groundRoot->SetWorld(this);
  engine->groundRoot->AddActorFaces();
  // Terrain actors on the height list are placed like collision models.
  BuildOverWorldPositions(heightModels, [this] { engine->groundRoot->Build(); });
  return 0;
}

int ZWorld::BuildSceneTrees() {
  if (!sortedTransparencyObjects.empty()) BuildBsp();
  engine->sceneOctree->SetWorld(this);
  if (!drawModels.empty()) engine->sceneOctree->Build();
  terrainList->FreePlanes();
  structureList->FreePlanes();
  actorManager->DropActorsOnTerrain();
  if (ZActor* linked = actorManager->FindCameraLinkedActor(); linked && currentCamera) {
    currentCamera->SetLookAt(linked->position);
    currentCamera->StoreFollowDistance();
    currentCamera->AttachToActor(linked);
  }
  return 0;
}

void ZWorld::BuildBsp() {
  DeleteBsp();
  bspTree = new ZBspTree(engine);
  bspRoot = new ZBspNode(engine);
  bspTree->AddObjectPolygons(sortedTransparencyObjects);
  bspTree->Build(bspRoot);
}

int ZWorld::StartAutoActions() {
  actorManager->StartAutoActions();
  return 0;
}

void ZWorld::SaveGame() {
  // The blocks are gathered first and written whole: a save cut short (a
  // full disk, a file-size limit) would be offered at the next start and
  // then stop the load, and one made in the same second as an earlier save
  // would leave a cut copy in that one's place. None is kept, the earlier
  // save stays, and the failure is said.
  char* data = nullptr;
  size_t size = 0;
  FILE* memory = open_memstream(&data, &size);
  if (!memory) return;
  ZFileLoader writer(engine);
  writer.OpenForWrite(memory, u"", false);
  actorManager->SaveActors(&writer);
  if (currentCamera) {
    currentCamera->SaveRaw(writer);
  } else {
    const uint8_t none[ZCamera::kRecordSize] = {};
    writer.Write(none, sizeof none);
  }
  particleManager->Save(&writer);
  writer.Close();
  const std::string bytes = data && !writer.WriteFailed() ? std::string(data, size) : std::string();
  std::free(data);
  if (bytes.empty()) return;  // no memory for it
  // In the run's write folder (the project folder, unless the player says
  // otherwise). No saved folder, no save: nothing is written and nothing is
  // shown.
  engine->WriteRunFile(u"Saved\\" + SavedWorldFileName(plat::GetClock().Now()), bytes);
}

// ---- Per-frame update -----------------------------------------------------

void ZWorld::Update(float dt) {
  ZEngine& e = *engine;
  if (!e.running) return;

  if (e.soundManager) e.soundManager->Update();
  if (e.textureManager) e.textureManager->Update(dt);

  e.gameTime += dt;
  if (e.showGameTimer) {
    const float left = std::max(0.0f, e.timeLimit - e.gameTime);
    SetBoxText(e.timeLeftBox, plat::Format(u"Time Left:  %.0f sec", left));
  }
  if (e.showTimeLimit) SetBoxText(e.timeLimitBox, plat::Format(u"Time Limit:  %.0f sec", e.timeLimit));
  if (e.timeLimit > 0.0f && e.timeLimit < e.gameTime) {
    e.gameOver = 1;
    e.lose = 1;
  }
  if (e.gameOver) return;

  const bool paused = e.pause || e.guiPause;
  if (paused) {
    actorManager->UpdateKeyToggles(dt);
    if (currentCamera) currentCamera->Update(dt);
    dt = 0.0f;
  } else {
    actorManager->Update(dt);
    particleManager->Update(dt);
    actorManager->UpdatePlayerControl(dt);
    actorManager->UpdateKeyToggles(dt);
    if (currentCamera) currentCamera->Update(dt);
    guiManager->Update(dt);
    if (weapon) {
      if (e.moveR && currentCamera) {
        const ZVec3 eye = currentCamera->GetPosition();
        const ZVec3 look = currentCamera->GetLookAt();
        weapon->Aim(eye, ZVec3(look.x - eye.x, look.y - eye.y, look.z - eye.z));
      }
      weapon->UpdateProjectiles(dt);
    }
    // A zero frame time has no rate; the averaging ignores it.
    const float rate = e.AverageFrameRate(dt > 0.0f ? 1.0f / dt : 0.0f);
    SetBoxText(e.frameRateBox, plat::Format(u"Frame Rate: %.0f", rate));
  }

  if (!e.focus) {
    plat::GetClock().Sleep(kUnfocusedSleepMs);
  }
  lightManager->Update(dt);
}

// ---- Render ---------------------------------------------------------------

void ZWorld::Render() {
  ZEngine& e = *engine;
  if (!e.running || e.introShowing || e.gameOver) {
    if (!e.stereo) guiManager->Draw();
    return;
  }

  lightManager->ApplyPositions();
  if (e.frustum) ExtractPlanesFromGl(*e.frustum);

  pickPass_ = false;
  if (e.clickPending) {
    if (e.inputLess) {
      e.clickPending = 0;
      e.clickArmed = 0;
    } else if (!e.stereo || e.viewIndex == 3) {
      const bool taken = guiManager->SendEvent(kGuiClickEvent, 0, nullptr);
      if (!taken) {
        SetupPickPass();
      }
      e.clickPending = 0;
      e.clickArmed = 0;
    }
  }

  e.triangleCount = 0;

  if (skyDome) {
    // Without a current camera there is nothing to follow; the dome is
    // still drawn where it stands.
    if (currentCamera) {
      const ZVec3 eye = currentCamera->GetPosition();
      const ZVec3 centre = skyDome->boxCentre;
      const ZVec3 pivot = skyDome->pivot;
      skyDome->position = ZVec3(pivot.x + (eye.x - centre.x), pivot.y + (eye.y - centre.y), pivot.z);
    }
    skyDome->DrawOpaque();
    skyDome->DrawTranslucent();
  }

  actorManager->DrawActorsOpaque();
  if (pickPass_) {
    terrainList->Draw();
    structureList->Draw();
  } else {
    (sceneRenderList ? sceneRenderList : GetSceneRenderList(engine))->Render();
  }
  actorManager->DrawActorsTranslucent();

  if (!pickPass_) {
    particleManager->Draw();
    if (bspTree) {
      CullSortedTransparency();
      bspTree->Draw(currentCamera ? currentCamera->GetPosition() : ZVec3());
      particleManager->Draw();
    }
    SetBoxText(e.triangleCountBox, plat::Format(u"Triangle Count: %d", e.triangleCount));
    if (!e.stereo) {
      guiManager->Draw();
    }
  }

  manipulatorTookMouse_ = manipulator->Update();
  if (manipulatorTookMouse_) e.clickArmed = 1;

  if (pickPass_) {
    ProcessPick();
  }
}

void ZWorld::CullSortedTransparency() {
  const ZFrustum* frustum = engine->frustum;
  for (ZObject* object : sortedTransparencyObjects) {
    object->culled = 0;
    if (!frustum) continue;
    bool seen = true;
    if (object->skinned && object->ownerModel) {
      const ZVec3& p = object->ownerModel->position;
      seen = frustum->TestSphere(p.x, p.y, p.z, object->radius * 2.0f);
    } else if (object->shapeClass == 2) {
      seen = frustum->TestBox(object->box.corners, object->centre.x, object->centre.y, object->centre.z,
                              object->radius * 1.2f);
    } else if (object->shapeClass == 0) {
      seen = frustum->TestSphere(object->centre.x, object->centre.y, object->centre.z, object->radius * 1.2f);
    }
    if (!seen) object->culled = 1;
  }
}

void ZWorld::SetupPickPass() {
  ZEngine& e = *engine;
  // The pointer in client pixels, as the window layer last saw it.
  const plat::Point cursor = plat::CursorPosition();
  int32_t x = cursor.x;
  int32_t y = cursor.y;
  if (!e.systemCursorShown) {
    x += kCursorImageOffset;
    y += kCursorImageOffset;
  }

  std::fill(std::begin(selectBuffer_), std::end(selectBuffer_), 0u);
  glSelectBuffer(static_cast<GLsizei>(kSelectionBufferSize), selectBuffer_);
  e.renderMode = kGlSelect;
  glRenderMode(GL_SELECT);
  pickPass_ = true;

  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  if (e.stereo && e.screenWidth > 0 && e.screenHeight > 0) {
    x = static_cast<int32_t>(static_cast<double>(e.viewWidth) * x / e.screenWidth);
    y = static_cast<int32_t>(static_cast<double>(e.viewHeight) * y / e.screenHeight);
  }
  if (viewport[2] > 0 && viewport[3] > 0) gluPickMatrix(x, viewport[3] - y, kPickRegion, kPickRegion, viewport);
  if (currentCamera && viewport[2] > 0 && viewport[3] > 0) {
    const double aspect = static_cast<double>(viewport[2]) / viewport[3];
    double fov = currentCamera->GetFieldOfView();
    if (e.projectVersion > 1.0f) fov *= static_cast<double>(viewport[3]) / viewport[2];
    gluPerspective(fov, aspect, currentCamera->GetNearZ(), currentCamera->GetFarZ());
  }
  glMatrixMode(GL_MODELVIEW);
  glInitNames();
}

void ZWorld::ProcessPick() {
  ZEngine& e = *engine;
  if (!pickPass_) return;  // nothing to finish
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glFlush();
  // A negative count means the buffer overflowed: its records are unreliable.
  const GLint hits = glRenderMode(GL_RENDER);
  pickPass_ = false;
  if (hits <= 0 || manipulatorTookMouse_) return;

  uint32_t name = 0;
  if (!FindNearestHit(selectBuffer_, kSelectionBufferSize, hits, name)) return;
  lastPickedName = name;

  // Pick names are the parts' non-negative ids.
  bool removedSelf = false;
  ZActor* hit = actorManager->HandleClick(static_cast<int32_t>(name), removedSelf);
  if (!hit) e.selectedActor = nullptr;
  else if (e.playerVariant && !e.inputLess && !e.packageMode) e.selectedActor = hit;

  if (hit && !hit->platform && hit != activeActor) return;
  ChooseWalkTarget(name);
}

namespace {
// A platform's state bits are those of a lift (1 upper end, 2 moving); a
// platform that is no lift, or a lift before its first step, reads 0.
int32_t PlatformState(const ZModel* platform) {
  const auto* lift = dynamic_cast<const ZActor*>(platform);
  return lift && lift->lift && lift->liftState > 0 ? lift->liftState : 0;
}

// A lift's reference model is the floor of its lower end, the level it
// leaves: a click on that floor while the lift stands at the top finds no
// lift to step onto. A platform without terrain floors refers to none.
const ZModel* ReferenceModelOf(const ZModel* platform) {
  const auto* lift = dynamic_cast<const ZActor*>(platform);
  return lift && lift->liftOnTerrain ? lift->liftSurfaces[0] : nullptr;
}
}  // namespace

void ZWorld::ChooseWalkTarget(uint32_t name) {
  ZActor* actor = activeActor;
  if (!actor || actor->InFlight() || actor->cameraDriven) return;
  if (!OwnsGroundObject(name)) return;
  // Standing on a platform that moves: no new target until it stops.
  if (PlatformState(PlatformOfGround(actor->supportModel)) & 2) return;

  // The window layer gives the pointer in client coordinates already: no
  // caption height to add.
  const plat::Point cursor = plat::CursorPosition();
  ZVec3 nearPoint, farPoint;
  if (!UnprojectCursorSegment(cursor.x, cursor.y, nearPoint, farPoint)) return;
  ZVec3 point;
  float height = 0.0f;
  ZFaceRef ref;
  bool onActor = false;
  if (!engine->groundRoot->FindGroundHeight(engine->groundRoot, nearPoint, farPoint, point, height, ref, onActor))
    return;
  ZModel* carrier = nullptr;
  if (onActor) {
    carrier = PlatformActorModel(ref.model);
  } else if (ref.model >= 0 && static_cast<size_t>(ref.model) < heightModels.size()) {
    carrier = heightModels[ref.model];
  }

  if (const ZModel* platform = PlatformOfGround(carrier); platform && !actor->pathFindingEnabled) {
    const int32_t state = PlatformState(platform);
    const bool refused = (state & 2) || ReferenceModelOf(platform) == carrier || !(state & 1);
    if (!refused) actor->SetWalkTarget(point);
  } else if (actor->pathFindingEnabled) {
    actor->WalkToPointByPath(point);
  } else {
    actor->SetWalkTarget(point);
  }
  actor->StartWalkAction();
}

bool ZWorld::OwnsGroundObject(uint32_t name) const {
  auto owns = [name](const ZModel* model) {
    for (const ZObject* object : model->objects)
      if (static_cast<uint32_t>(object->selectionName) == name) return true;
    return false;
  };
  for (const ZModel* model : heightModels)
    if (owns(model)) return true;
  for (const ZActor* actor : platformActors)
    if (actor && owns(actor)) return true;
  return false;
}

ZActor* ZWorld::PlatformOf(const ZModel* model) const {
  if (!model) return nullptr;
  for (ZActor* actor : platformActors)
    if (actor && static_cast<const ZModel*>(actor) == model) return actor;
  return nullptr;
}

const ZModel* ZWorld::PlatformOfGround(const ZModel* model) const {
  if (!model) return nullptr;
  if (model->liftActor) return model->liftActor;
  return PlatformOf(model);
}

// ---- Reset ----------------------------------------------------------------

void ZWorld::Reset() {
  ZEngine& e = *engine;
  e.ResetSpatialTrees();

  structureList->Clear();
  terrainList->Clear();
  heightModels.clear();
  collisionModels.clear();
  drawModels.clear();

  actorManager->Clear();
  activeActor = nullptr;
  particleManager->Clear();
  guiManager->Clear();
  lightManager->DestroyAll();

  e.ResetSpatialTrees();
  if (e.textureManager) e.textureManager->Clear();
  if (e.soundManager) e.soundManager->Clear();
  e.Reset();

  DeleteBsp();
  sortedTransparencyObjects.clear();

  DeleteCameras();

  skyDome = nullptr;
  platformActors.clear();
  // The world script registers its items and weapon again on every load;
  // kept, they would pile up with each reload.
  DeleteInventory();
  // The next load sizes the grid again from its own map, if it has one; a
  // world without a map must not inherit the last one's squares.
  pathGrid.Free();
  engine->pathGridPresent = 0;
  engine->mapWidthCells = 0;

  if (e.dllDesignMode) {
    auto* camera = new ZCamera(engine);
    camera->SetName(u"default_camera");
    cameras.push_back(camera);
    currentCamera = camera;
  }
}

void ZWorld::DeleteInventory() {
  for (ZInventory* item : inventory) delete item;
  inventory.clear();
  delete weapon;
  weapon = nullptr;
}

void ZWorld::DeleteBsp() {
  delete bspRoot;
  bspRoot = nullptr;
  delete bspTree;
  bspTree = nullptr;
}

void ZWorld::DeleteCameras() {
  for (ZCamera* camera : cameras) delete camera;
  cameras.clear();
  currentCamera = nullptr;
}

ZOctreeRenderList* GetSceneRenderList(ZEngine* engine) {
  static std::unique_ptr<ZOctreeRenderList> list;
  static ZEngine* listEngine = nullptr;
  // A list made for an earlier engine (tools and tests make several) would
  // read that engine's octree.
  if (!list || listEngine != engine) {
    list = std::make_unique<ZOctreeRenderList>(engine);
    listEngine = engine;
  }
  return list.get();
}
