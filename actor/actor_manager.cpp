// The actor manager: templates, spawning, removal through a queue, the
// squared-distance matrix, and the loops over the live actors.
#include "actor/actor_manager.h"

#include <algorithm>
#include <cstring>

#include "actor/actor.h"
#include "core/engine.h"
#include "core/world.h"
#include "media/particle_manager.h"
#include "media/sound_manager.h"
#include "model/object.h"
#include "render/camera.h"

namespace {
float LengthSquared(const ZVec3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

// row[i] = LengthSquared(position of actors[i] - at) for i < n, the same
// values, four at a time: the actors lie apart in memory and each one's
// position is read once, straight into place beside three others.
void SquaredDistancesTo(const ZVec3& at, ZActor* const* actors, size_t n, float* row) {
  if (n == 0) return;
  typedef float F4 __attribute__((vector_size(16)));
  // The position and the four bytes after it, which every actor has: one
  // load instead of three. The fourth lane never reaches the arithmetic.
  const size_t offset = static_cast<size_t>(reinterpret_cast<const unsigned char*>(&actors[0]->position) -
                                            reinterpret_cast<const unsigned char*>(actors[0]));
  auto Lanes = [offset](const ZActor* a) {
    F4 v;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(a) + offset, sizeof v);
    return v;
  };
  const F4 ax = {at.x, at.x, at.x, at.x}, ay = {at.y, at.y, at.y, at.y}, az = {at.z, at.z, at.z, at.z};
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const F4 p0 = Lanes(actors[i]), p1 = Lanes(actors[i + 1]);
    const F4 p2 = Lanes(actors[i + 2]), p3 = Lanes(actors[i + 3]);
    const F4 t0 = __builtin_shufflevector(p0, p1, 0, 4, 1, 5);  // x0 x1 y0 y1
    const F4 t1 = __builtin_shufflevector(p2, p3, 0, 4, 1, 5);  // x2 x3 y2 y3
    const F4 t2 = __builtin_shufflevector(p0, p1, 2, 6, 3, 7);  // z0 z1 . .
    const F4 t3 = __builtin_shufflevector(p2, p3, 2, 6, 3, 7);  // z2 z3 . .
    const F4 x = __builtin_shufflevector(t0, t1, 0, 1, 4, 5);
    const F4 y = __builtin_shufflevector(t0, t1, 2, 3, 6, 7);
    const F4 z = __builtin_shufflevector(t2, t3, 0, 1, 4, 5);
    const F4 dx = x - ax, dy = y - ay, dz = z - az;
    const F4 d = dx * dx + dy * dy + dz * dz;
    std::memcpy(row + i, &d, sizeof d);
  }
  for (; i < n; ++i) row[i] = LengthSquared(actors[i]->position - at);
}

bool Holds(const std::vector<ZModel*>& list, const ZModel* m) {
  return std::find(list.begin(), list.end(), m) != list.end();
}
}  // namespace

ZActorManager::ZActorManager(ZEngine* engine) : engine_(engine) {}
ZActorManager::~ZActorManager() { Clear(); }

std::vector<ZActor*> ZActorManager::GetLiveActors() const { return liveActors_; }
ZActor* ZActorManager::GetTemplate(int index) const {
  return index >= 0 && index < GetTemplateCount() ? templates_[index] : nullptr;
}
void ZActorManager::AddTemplate(ZActor* actor) {
  if (!actor) return;
  actor->templateName = actor->firstName;
  templates_.push_back(actor);
}
void ZActorManager::AddLiveActor(ZActor* actor) {
  if (!actor) return;
  liveActors_.push_back(actor);
  AppendDistanceRow();
  FindActiveActorIndex();
}

ZActor* ZActorManager::SpawnActor(ZActor* t, const ZVec3& position, const ZVec3& rotation,
                                  const ZNpcBehaviour* behaviour, ZStringView instanceName) {
  if (!t) return nullptr;
  ZActor* actor;
  if (t->ownInstance) {
    actor = t;
    const ZVec3 viewerPoint = t->centre + (position - t->pivot);
    actor->Translate(position - actor->position, false);
    actor->Rotate(0, rotation.x - actor->rotation[0]);
    actor->Rotate(1, rotation.y - actor->rotation[1]);
    actor->Rotate(2, rotation.z - actor->rotation[2]);
    actor->startRotation = rotation;
    // It is its one live actor: a further spawn (a "create" line of its
    // script) moves it, and it stays listed once (twice, it would be
    // updated twice a frame and deleted twice).
    if (std::find(liveActors_.begin(), liveActors_.end(), actor) != liveActors_.end()) return actor;
    // The player's templates are their own live actors: cameras that name
    // one follow it as they follow a clone. (The camera actor stands for
    // the camera itself.)
    if (!actor->cameraActor) actor->JoinCameras(actor->secondName, position, viewerPoint);
  } else {
    actor = new ZActor(*t, position, rotation, behaviour, instanceName);
  }
  actor->templateActor = t;
  liveActors_.push_back(actor);
  if (!actor->events[EVENTS_ON_KEYSTROKE].empty()) keyEventActors_.push_back(actor);
  actor->templateName = t->firstName;

  // Creation animation: the template's own, then one asked for by instance name.
  if (const int clip = actor->FindAnimation(t->onCreateAnimationName.view()); clip >= 0)
    actor->StartAnimation(clip);
  for (const auto& [name, animation] : t->onCreateOtherAnimations)
    if (name == actor->secondName) {
      actor->StartAnimationByName(animation.c_str());
      break;
    }
  actor->SettlePose();
  actor->SetAnimationPaused(false);

  for (size_t k = 0; k < actor->events[EVENTS_ON_CREATE].size(); ++k) {
    ZActorEvent* r = actor->events[EVENTS_ON_CREATE][k];
    if (r->kind == ACTION_CREATE_PARTICLE_SYSTEM)
      RequestParticles(actor, r, false);
    else if (r->kind == ACTION_PLAY_SOUND)
      PlaySoundCopy(actor, r);
  }

  ZWorld* world = engine_ ? engine_->world : nullptr;
  if (world) {
    if (actor->structureActor) world->AddCollisionModel(actor);
    if (actor->heights) world->AddHeightModel(actor);
  }
  AppendDistanceRow();
  FindActiveActorIndex();
  return actor;
}

ZActor* ZActorManager::FindTemplate(ZStringView name) const {
  for (ZActor* t : templates_)
    if (t->firstName == name) return t;
  return nullptr;
}

ZActor* ZActorManager::SpawnOnActorGround(ZActor* tmpl, const ZActor* beside) {
  const ZVec3 at(beside->position.x, beside->position.y, tmpl->position.z + beside->groundHeight - tmpl->bounds.minZ);
  return SpawnActor(tmpl, at, ZVec3(), nullptr, u"");
}

void ZActorManager::DropActorsOnTerrain() {
  for (ZActor* a : liveActors_) a->DropOnTerrain();
}

ZActor* ZActorManager::FindCameraLinkedActor() const {
  for (ZActor* a : liveActors_)
    if (a->cameraLinkMark) return a;
  return nullptr;
}

void ZActorManager::StartAutoActions() {
  // The live actors, the instances, start their FREE-RUN clips here, at the
  // end of the load: each was made with none. A template (unless it is its
  // own instance) is not live and never plays: nothing starts on it here.
  for (ZActor* a : liveActors_) a->StartFreeRunClips();
}
void ZActorManager::DrawActorsOpaque() {
  for (ZActor* a : liveActors_) a->DrawOpaque();
}
void ZActorManager::DrawActorsTranslucent() {
  for (ZActor* a : liveActors_) a->DrawTranslucent();
}

void ZActorManager::QueueRemoval(ZActor* actor) {
  if (actor) removalQueue_.push_back(actor);
}

void ZActorManager::DedupeRemovalList() {
  std::vector<ZActor*> kept;
  kept.reserve(removalQueue_.size());
  for (ZActor* a : removalQueue_)
    if (a && std::find(kept.begin(), kept.end(), a) == kept.end()) kept.push_back(a);
  removalQueue_.swap(kept);
}

void ZActorManager::RunRemovalQueue() {
  DedupeRemovalList();
  // An entry an earlier removal cleared (null) is skipped.
  for (removalCursor_ = 0; removalCursor_ < removalQueue_.size(); ++removalCursor_) {
    ZActor* a = removalQueue_[removalCursor_];
    removalQueue_[removalCursor_] = nullptr;
    if (a) RemoveActor(a);
  }
  removalQueue_.clear();
  removalCursor_ = 0;
}

void ZActorManager::RunRemovalRecords(ZActor* a) {
  for (ZActorEvent* r : a->events[EVENTS_ON_REMOVE]) {
    switch (r->kind) {
      case ACTION_CHANGE_HEALTH: {
        ZStringView who = r->targetInstanceName.view();
        if (r->byInstanceName) {
          if (a->secondName != who) break;
          who = r->spawnInstanceName.view();
        }
        for (ZActor* live : liveActors_)
          if (live->secondName == who) {
            live->ChangeHealth(r->healthAmount);
            break;
          }
        break;
      }
      case ACTION_CREATE_ACTOR:
        if (ZActor* t = FindTemplate(r->targetName.view())) SpawnOnActorGround(t, a);
        break;
      case ACTION_KILL_PARTICLE_SYSTEM:
        KillParticles(a, r);
        break;
      case ACTION_CREATE_PARTICLE_SYSTEM:
        RequestParticles(a, r, false);
        break;
      default:
        break;
    }
  }
}

void ZActorManager::OnActorRemoved(ZActor* a) {
  if (!engine_) return;
  if (ZWorld* world = engine_->world) {
    if (world->activeActor == a) world->activeActor = nullptr;
    if (world->skyDome == a) world->skyDome = nullptr;
    for (ZCamera* camera : world->cameras) camera->ForgetActor(a);
    world->RemovePlatformActor(a);
    auto& sorted = world->sortedTransparencyObjects;
    sorted.erase(std::remove_if(sorted.begin(), sorted.end(),
                                [&](const ZObject* o) {
                                  return std::find(a->objects.begin(), a->objects.end(), o) != a->objects.end();
                                }),
                 sorted.end());
  }
  if (engine_->keyboardActor == a) engine_->keyboardActor = nullptr;
  if (engine_->modelBeingLoaded == static_cast<ZModel*>(a)) engine_->modelBeingLoaded = nullptr;
  if (engine_->selectedActor == a) engine_->selectedActor = nullptr;
  for (ZActor* live : liveActors_)
    if (live->attackTarget == a) live->attackTarget = nullptr;
  keyEventActors_.erase(std::remove(keyEventActors_.begin(), keyEventActors_.end(), a), keyEventActors_.end());
  if (clickedActor_ == a) clickedActor_ = nullptr;
  if (currentActor_ == a) currentActor_ = nullptr;
  if (cameraActor_ == a) cameraActor_ = nullptr;
  for (size_t i = removalCursor_; i < removalQueue_.size(); ++i)
    if (removalQueue_[i] == a) removalQueue_[i] = nullptr;
}

void ZActorManager::RemoveActor(ZActor* a) {
  if (!a) return;
  RunRemovalRecords(a);
  if (a->spawnerEnabled && a->templateActor && a->templateActor != a) --a->templateActor->spawnedCount;

  auto it = std::find(liveActors_.begin(), liveActors_.end(), a);
  OnActorRemoved(a);
  // A removed lift hands its floors back to its template, which outlives
  // it (the floors are terrain models and stay until the world is reset).
  if (a->templateActor && a->templateActor != a)
    for (ZModel* floor : a->liftSurfaces)
      if (floor && floor->liftActor == a) floor->liftActor = a->templateActor;
  if (it != liveActors_.end()) {
    const size_t k = static_cast<size_t>(it - liveActors_.begin());
    liveActors_.erase(it);
    // The others keep their cells, the start-of-frame ones included.
    if (distances_.Count() == liveActors_.size() + 1)
      distances_.Remove(k);
    else
      ComputeDistanceMatrix();
    ZWorld* world = engine_ ? engine_->world : nullptr;
    if (world && world->particleManager) world->particleManager->ReleaseActorSystems(a);
    if (engine_ && engine_->soundManager) engine_->soundManager->RemoveActorSounds(a);
    // Held by the collision or height list: it stays, no longer colliding.
    const bool held = world && (Holds(world->collisionModels, a) || Holds(world->heightModels, a));
    if (held || a->structureActor || a->terrainActor) {
      a->collisionValue1 = 0;
      a->collisionValue2 = 0;
      a->collisions = 0;
      retiredActors_.push_back(a);
    } else {
      delete a;
    }
  }
  FindActiveActorIndex();
}

void ZActorManager::DeleteActor(ZActor* a) {
  OnActorRemoved(a);
  ZWorld* world = engine_ ? engine_->world : nullptr;
  if (world && world->particleManager) world->particleManager->ReleaseActorSystems(a);
  if (engine_ && engine_->soundManager) engine_->soundManager->RemoveActorSounds(a);
  // A template or retired actor may still sit in the world's lists.
  if (world) {
    auto drop = [a](std::vector<ZModel*>& list) { list.erase(std::remove(list.begin(), list.end(), a), list.end()); };
    drop(world->collisionModels);
    drop(world->heightModels);
  }
  delete a;
}

void ZActorManager::Clear() {
  // Live actors first: they refer to their templates' records.
  while (!liveActors_.empty()) {
    ZActor* a = liveActors_.front();
    liveActors_.erase(liveActors_.begin());
    if (a->ownInstance) {
      // Also its own template: it goes once, with the templates or now.
      if (std::find(templates_.begin(), templates_.end(), a) != templates_.end()) continue;
    }
    DeleteActor(a);
  }
  while (!retiredActors_.empty()) {
    ZActor* a = retiredActors_.front();
    retiredActors_.erase(retiredActors_.begin());
    DeleteActor(a);
  }
  while (!templates_.empty()) {
    ZActor* t = templates_.front();
    templates_.erase(templates_.begin());
    DeleteActor(t);
  }
  distances_.Clear();
  if (engine_) {
    if (engine_->world) engine_->world->activeActor = nullptr;
    engine_->keyboardActor = nullptr;
  }
  activeActorIndex_ = -1;
  keyEventActors_.clear();
  removalQueue_.clear();
  cameraActor_ = nullptr;
  currentActor_ = nullptr;
  clickedActor_ = nullptr;
}


void ZActorManager::AppendDistanceRow() {
  ZActor* const added = liveActors_.back();
  if (distances_.Count() + 1 != liveActors_.size()) {
    // Out of step (a restore took actors in without their cells): start
    // afresh from the positions.
    ComputeDistanceMatrix();
    return;
  }
  const ZVec3 at = added->position;
  ZActor* const* const live = liveActors_.data();
  distances_.AppendRow([at, live](float* row, size_t n) { SquaredDistancesTo(at, live, n, row); });
}

void ZActorManager::ComputeDistanceMatrix() {
  const size_t n = liveActors_.size();
  if (distances_.Count() != n) distances_.Reset(n);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j) {
      const float d = LengthSquared(liveActors_[i]->position - liveActors_[j]->position);
      distances_.Current(i, j) = d;
      distances_.Start(i, j) = d;
    }
}

void ZActorManager::UpdateDistanceRow(ZActor* actor, int a, bool both) {
  const size_t n = liveActors_.size();
  if (!actor || a < 0 || static_cast<size_t>(a) >= n || distances_.Count() != n) return;
  const size_t ia = static_cast<size_t>(a);
  for (size_t j = 0; j < n; ++j) {
    if (j == ia) continue;
    const float d = LengthSquared(liveActors_[j]->position - actor->position);
    distances_.Current(ia, j) = d;
    if (both) distances_.Start(ia, j) = d;
  }
}

void ZActorManager::RestoreDistanceRow(int a) {
  const size_t n = liveActors_.size();
  if (a < 0 || static_cast<size_t>(a) >= n || distances_.Count() != n) return;
  const size_t ia = static_cast<size_t>(a);
  for (size_t j = 0; j < n; ++j) {
    if (j == ia) continue;
    distances_.Current(ia, j) = distances_.Start(ia, j);
  }
}

float ZActorManager::DistanceCell(int row, int column) const {
  const size_t n = liveActors_.size();
  if (row < 0 || column < 0 || static_cast<size_t>(row) >= n || static_cast<size_t>(column) >= n ||
      distances_.Count() != n)
    return 0.0f;
  return distances_.Cell(static_cast<size_t>(row), static_cast<size_t>(column));
}

int32_t ZActorManager::FindActiveActorIndex() {
  ZWorld* world = engine_ ? engine_->world : nullptr;
  if (!world || !world->activeActor) return activeActorIndex_;
  // Still where it was last found (every spawn asks): no search.
  const size_t cached = static_cast<size_t>(activeActorIndex_);
  if (activeActorIndex_ >= 0 && cached < liveActors_.size() && liveActors_[cached] == world->activeActor)
    return activeActorIndex_;
  const auto it = std::find(liveActors_.begin(), liveActors_.end(), world->activeActor);
  activeActorIndex_ = static_cast<int32_t>(it - liveActors_.begin());
  return activeActorIndex_;
}

bool ZActorManager::ActorsCollide(const ZActor* a, const ZActor* b, float previous, float current) {
  if (!a || !b) return false;
  if (b->perPartCollision) {
    for (const ZObject* part : b->objects) {
      const float reach = 0.9f * part->radius + 0.9f * a->groundHalfSize;
      if (LengthSquared(a->position - part->centre) < reach * reach) return true;
    }
    return false;
  }
  const float r = 1.05f * a->groundHalfSize + 1.05f * b->groundHalfSize;
  return current < r * r && previous >= current;
}

void ZActorManager::LinkGuiByName(ZStringView instanceName, int windowId) {
  for (ZActor* a : liveActors_)
    if (a->secondName == instanceName) {
      a->LinkGuiElement(windowId);
      return;
    }
}
