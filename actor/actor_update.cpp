// The per-frame actor update: the camera actor, a jump request, the
// template spawners, every live actor's behaviour, health, motion and
// animation with the cameras that follow it, then the events, the removal
// queue and the frame's end in the distance matrix.
#include <algorithm>
#include <cmath>

#include "actor/actor.h"
#include "actor/actor_manager.h"
#include "actor/npc_behaviour.h"
#include "core/engine.h"
#include "core/world.h"
#include "model/object.h"
#include "platform/random.h"
#include "render/camera.h"

namespace {

// r of the spawners: a value in [-1, 1], one draw per use.
float Signed() { return 2.0f * static_cast<float>(plat::UiRandom().Next()) / 32767.0f - 1.0f; }
float Unit() { return static_cast<float>(plat::UiRandom().Next()) / 32767.0f; }

float Squared(const ZVec3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

// Half the diagonal of the model's box: its bounding radius.
float BoundingRadius(const ZModel& m) {
  const ZBoundingBox& b = m.bounds;
  if (b.maxX < b.minX) return 0.0f;
  const ZVec3 d(b.maxX - b.minX, b.maxY - b.minY, b.maxZ - b.minZ);
  return 0.5f * d.Length();
}

}  // namespace

ZActor* ZActorManager::LivePlayer() const {
  const ZWorld* world = engine_ ? engine_->world : nullptr;
  ZActor* active = world ? world->activeActor : nullptr;
  if (!active) return nullptr;
  return std::find(liveActors_.begin(), liveActors_.end(), active) != liveActors_.end() ? active : nullptr;
}

bool ZActorManager::IsQueued(const ZActor* a) const {
  return std::find(removalQueue_.begin(), removalQueue_.end(), a) != removalQueue_.end();
}

void ZActorManager::RunSpawner(ZActor* t, const ZVec3& reference) {
  // The actor a spawner places and turns around: the active actor for mode
  // 2, the named actor for mode 1 (mode 0 when there is none).
  auto named = [this](ZStringView name) -> ZActor* {
    for (ZActor* a : liveActors_)
      if (a->secondName == name) return a;
    return nullptr;
  };
  ZActor* player = LivePlayer();
  ZActor* around = t->spawnPositionMode == 2 ? player : t->spawnPositionMode == 1 ? named(t->spawnPositionActorName) : nullptr;
  const bool ring = t->spawnPositionMode == 2 || (t->spawnPositionMode == 1 && around);

  ZVec3 position;
  if (ring) {
    // Without an active actor mode 2 centres on the reference point.
    const ZVec3 centre = around ? around->position : reference;
    const float radius = around ? BoundingRadius(*around) : 0.0f;
    const float d = radius + Unit() * (t->spawnRingMax - radius);
    const float rx = Signed();
    const float ry = Signed();
    ZVec3 direction(rx, ry, 0.0f);
    direction.Normalize();
    position = centre + direction * d;
    position.z = t->spawnHeightBase + Signed() * t->spawnHeightRange;
  } else {
    position.x = t->spawnBoxCentre.x + Signed() * t->spawnBoxRange.x;
    position.y = t->spawnBoxCentre.y + Signed() * t->spawnBoxRange.y;
    position.z = t->spawnBoxCentre.z + Signed() * t->spawnBoxRange.z;
  }

  ZActor* facing = t->spawnDirectionMode == 2 ? player : t->spawnDirectionMode == 1 ? named(t->spawnDirectionActorName) : nullptr;
  const bool towards = t->spawnDirectionMode == 2 || (t->spawnDirectionMode == 1 && facing);
  ZVec3 rotation;
  if (towards) {
    rotation = ZVec3(0.0f, 0.0f, 1.0f);
  } else {
    rotation.x = t->spawnRotationBase.x + Signed() * t->spawnRotationRange.x;
    rotation.y = t->spawnRotationBase.y + Signed() * t->spawnRotationRange.y;
    rotation.z = t->spawnRotationBase.z + Signed() * t->spawnRotationRange.z;
  }

  ZActor* made = SpawnActor(t, position, rotation, nullptr, u"");
  if (!made) return;
  if (towards && facing) made->SetWalkTarget(facing->position);
  made->DropOnTerrain();
  if (t->spawnWalkDistanceBase > 0.0f) {
    made->walkedDistance = 0.0f;
    made->walkDistance = t->spawnWalkDistanceBase + Signed() * t->spawnWalkDistanceRange;
  }
  made->age = 0.0f;
  t->spawnTimer = 0.0f;
  ++t->spawnedCount;
}

void ZActorManager::FollowWithCameras(ZActor* a, float dt) {
  ZWorld* world = engine_ ? engine_->world : nullptr;
  ZCamera* camera = world ? world->currentCamera : nullptr;
  if (!camera) return;
  if (a->followedOnPath) {
    if (!a->IsCurrentAnimation(camera->pathAnimationName)) a->StartAnimationByName(camera->pathAnimationName.c_str());
    a->UpdateAnimation(0.0f, false);
    if (a->cameraDriven) a->SetAnimationPaused(true);
    if (camera->linkedActor == a) camera->LookAtLinkedActor(dt);
    return;
  }
  if (a->lookedAtMark || a->lookedAtFollowedMark) {
    if (camera->IsViewerMode())
      camera->SetLookAt(a->centre);
    else
      camera->MoveLookAt(a->cameraDriven ? a->position : a->centre);
  }
  if (a->cameraLinkMark || a->lookedAtFollowedMark) {
    if (a->cameraDriven)
      camera->SetLinkDelta(a->position - a->previousPosition);
    else
      camera->SetPosition(a->centre);
  }
}

void ZActorManager::Update(float dt) {
  ZEngine* e = engine_;
  if (!e) return;
  ZWorld* world = e->world;
  ZCamera* camera = world ? world->currentCamera : nullptr;

  // 1. The camera actor stands where the current camera is.
  if (!liveActors_.empty() && liveActors_[0]->cameraActor && camera) {
    ZActor* c = liveActors_[0];
    c->position = camera->GetPosition();
    c->previousPosition = camera->GetPreviousPosition();
    c->heading = camera->GetForward();
    UpdateDistanceRow(c, 0, false);
  }

  // 2. A jump request.
  if (e->jumpRequest) {
    ZActor* active = world ? world->activeActor : nullptr;
    if (active) {
      if (!active->InFlight()) active->StartJump();
    } else if (camera && !camera->motion.IsInFlight()) {
      camera->Jump();
    }
    e->jumpRequest = 0;
  }

  // 4 (needed by the spawners). The reference point.
  ZActor* player = LivePlayer();
  const ZVec3 reference = player ? player->position : camera ? camera->GetPosition() : ZVec3();

  // 3. Spawners. A spawn may add templates' instances, never templates.
  for (size_t k = 0; k < templates_.size(); ++k) {
    ZActor* t = templates_[k];
    if (!t->spawnerEnabled || !(t->spawnedCount < t->spawnMax)) continue;
    t->spawnTimer += dt;
    if (t->spawnTimer > t->spawnInterval) RunSpawner(t, reference);
  }

  // 5. Every live actor.
  for (int i = 0; i < static_cast<int>(liveActors_.size()); ++i) {
    ZActor* a = liveActors_[static_cast<size_t>(i)];
    if (i > 0) a->previousPosition = a->position;
    if (a->npcBehaviour && !a->npcBehaviour->Update(dt)) continue;
    if (Squared(reference - a->position) > a->updateDistanceSquared) continue;

    if (a->healthEnabled) {
      a->ChangeHealth(-a->healthLossRate * dt);
      if (a->healthSliderId >= 0) {
        float percent = a->health * 100.0f / a->maxHealth;
        a->SendGuiEvent(0, a->healthSliderId, &percent, dt, true);
      }
      if (a->healthTextBoxId >= 0) {
        float value = a->health;
        a->SendGuiEvent(5, a->healthTextBoxId, &value, dt, true);
      }
    }

    if (a->currentActionType == kAnimDeath) {
      // An ending from an earlier frame is not this clip's.
      a->clipEnded = 0;
      a->UpdateAnimation(dt, false);
      if (a->clipEnded) {
        FireActorEvents(a, i);
        if (a->currentClip >= 0 && static_cast<size_t>(a->currentClip) < a->clips.size()) {
          const ZAnimation& clip = a->clips[static_cast<size_t>(a->currentClip)];
          if (clip.winsGame) {
            e->gameOver = 1;
            e->win = 1;
          }
          if (clip.losesGame) {
            e->gameOver = 1;
            e->lose = 1;
          }
        }
        if (!IsQueued(a)) {
          RemoveActor(a);
          --i;
        }
      }
      continue;
    }

    const ZVec3 before = a->position;
    a->UpdateMotion(dt, i);
    const ZVec3 moved = a->position - before;
    a->modelMatrix[3] += moved.x;
    a->modelMatrix[7] += moved.y;
    a->modelMatrix[11] += moved.z;
    if (a->currentActionType == -1 && a->InFlight())
      for (ZObject* o : a->objects) o->UpdateTransform(false);
    currentActor_ = a;
    FollowWithCameras(a, dt);

    if (a->spawnerEnabled && (a->currentActionType == -1 || a->age > a->spawnLifetime)) {
      RemoveActor(a);
      --i;
    }
  }

  // 6. Events of the actors in range.
  for (int i = 0; i < static_cast<int>(liveActors_.size()); ++i) {
    ZActor* a = liveActors_[static_cast<size_t>(i)];
    if (a->npcBehaviour && !a->npcBehaviour->IsActive()) continue;
    FireActorEvents(a, i);
    a->age += dt;
  }

  // 7. Removals.
  RunRemovalQueue();

  // 8. The frame's end: the start-of-frame cells take the current values.
  if (distances_.Count() == liveActors_.size()) distances_.CloseFrame();
}
