/*
 * Drives a non-player character once per frame. Update measures the squared distance to the live
 * player (else the camera, else the actor itself) and returns false beyond the update distance.
 * Within attack distance it attacks when sight is clear; within chase distance and the view cone
 * it walks at the player; otherwise it falls to IdleTick. IdleTick counts idle time and calls
 * StartPatrolLeg, which walks to a random point of the patrol area. The area grows while the actor
 * strays outside it and snaps back to the configured one; attackClock and idleClock are shared by
 * all three methods.
 */
#include "actor/npc_behaviour.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "actor/actor.h"
#include "actor/actor_manager.h"
#include "core/engine.h"
#include "core/world.h"
#include "platform/random.h"
#include "render/camera.h"
#include "render/collision_tree.h"

// Sets the live and the configured area together; y grows upward, so top is above bottom (Update
// treats y > top as outside).
void ZNpcBehaviour::SetArea(int left, int top, int right, int bottom) {
  area[0] = configuredArea[0] = left;
  area[1] = configuredArea[1] = top;
  area[2] = configuredArea[2] = right;
  area[3] = configuredArea[3] = bottom;
  areaSet = true;
}

void ZNpcBehaviour::SetIdleTime(float min, float max) {
  idleTimeMin = min;
  idleTimeMax = max;
  const float r = static_cast<float>(plat::UiRandom().Next()) / static_cast<float>(plat::Random::kMax);
  // With min 2, max 4 and r 0.25: idleTime = 3 + 2 * 0.25 = 3.5.
  idleTime = (min + max) / 2.0f + (max - min) * r;
}

// Update compares this cosine with the dot of the heading and the unit direction to the player: 60
// degrees gives 0.5, so the player must lie within 60 degrees of the heading; the default -1
// passes every direction.
void ZNpcBehaviour::SetViewAngle(float degrees) { viewCosine = std::cos(degrees * 0.0174532924f); }

namespace {

// Stored in attackClock, so the next check attackDelay < attackClock passes at once for any delay
// below it.
constexpr float kLongAgo = 1.0e7f;

float Draw() { return static_cast<float>(plat::UiRandom().Next()) / static_cast<float>(plat::Random::kMax); }

// The player: the world's active actor while it is live.
ZActor* LivePlayer(const ZEngine* engine) {
  // The active actor counts as the player only while it is in the manager's live list.
  const ZWorld* world = engine ? engine->world : nullptr;
  if (!world || !world->activeActor || !world->actorManager) return nullptr;
  const std::vector<ZActor*>& live = world->actorManager->LiveActors();
  return std::find(live.begin(), live.end(), world->activeActor) != live.end() ? world->activeActor : nullptr;
}

// Whether a wall stands on the segment (first hit, actor mode).
bool SightBlocked(ZEngine* engine, const ZVec3& from, const ZVec3& to) {
  // Without a collision tree nothing blocks sight; the hit point, face and actor flag are
  // discarded.
  ZCollisionNode* root = engine ? engine->collisionRoot : nullptr;
  if (!root) return false;
  ZVec3 hit;
  ZFaceRef ref;
  bool onActor = false;
  return root->FindHit(root, from, to, hit, ref, true, ZCollisionNode::kActorQuery, onActor);
}

}  // namespace

bool ZNpcBehaviour::Update(float dt) {
  ZActor* player = LivePlayer(engine);
  // Active follows the player's presence here, then drops when out of range or while standing
  // between attacks.
  active = player != nullptr;
  if (!actor) return true;
  if (actor->currentActionType == kAnimDeath) return true;

  if (areaSet) {
    const int ix = static_cast<int>(actor->position.x), iy = static_cast<int>(actor->position.y);
    int& left = area[0];
    int& top = area[1];
    int& right = area[2];
    int& bottom = area[3];
    // Outside means x outside [left, right] or y outside [bottom, top]; the box grows to the
    // point. Area (0, 10, 10, 0) with the actor at (12, 5): right becomes 12, and both collision
    // flags turn on.
    if (ix > right || ix < left || iy > top || iy < bottom) {
      left = std::min(left, ix);
      right = std::max(right, ix);
      bottom = std::min(bottom, iy);
      top = std::max(top, iy);
      areaExpanded = true;
      structureCollisions = terrainTracking = true;
    }
    // Only the strict interior restores: at (5, 5) the configured box returns, at (10, 5) on its
    // edge it does not.
    if (areaExpanded && configuredArea[0] < ix && ix < configuredArea[2] && configuredArea[3] < iy &&
        iy < configuredArea[1]) {
      std::copy(std::begin(configuredArea), std::end(configuredArea), area);
      areaExpanded = false;
    }
    // While the area is not expanded, both flags follow the configured settings every frame.
    if (!areaExpanded) {
      structureCollisions = configuredStructureCollisions;
      terrainTracking = configuredTerrainTracking;
    }
  }

  const ZWorld* world = engine ? engine->world : nullptr;
  const ZCamera* camera = world ? world->currentCamera : nullptr;
  const ZVec3 target = player ? player->position : camera ? camera->position : actor->position;
  const ZVec3 toTarget = target - actor->position;
  const float d2 = DotProduct(toTarget, toTarget);
  if (d2 > updateDistanceSquared) {
    active = false;
    return false;
  }

  // Attacks need a live player; without an attack clip the NPC just idles.
  if (player && d2 < attackDistanceSquared) {
    if (!actor->HasClipOfType(kAnimAttack)) {
      IdleTick(dt);
      return true;
    }
    const bool attacking = actor->currentActionType == kAnimAttack;
    // A running attack clip plays to its end before anything else.
    if (attacking && !actor->clipEnded) return true;
    if (SightBlocked(engine, actor->position, target)) return true;
    actor->SetWalkTarget(target);
    // The clock counts up while in range; once it exceeds the delay an attack starts and the clock
    // restarts.
    attackClock += dt;
    if (attackDelay < attackClock) {
      actor->StartRandomOfType(kAnimAttack);
      actor->attackTarget = player;
      attackClock = 0.0f;
      return true;
    }
    // After a finished attack with a positive delay, the NPC idles until the clock passes the
    // delay again.
    if (attacking && attackDelay > 0.0f) {
      actor->StartRandomIdle();
      idleClock = 0.0f;
      return true;
    }
    if (actor->currentActionType == kAnimIdle) return true;
    // Stands still until the delay has passed.
    active = false;
    return false;
  }

  if (!player) {
    IdleTick(dt);
    return true;
  }

  ZVec3 dir = toTarget;
  dir.Normalize();
  // Chasing needs both the chase distance and the view cone; a blocked line of sight falls back to
  // idling.
  if (d2 < chaseDistanceSquared && DotProduct(dir, actor->heading) >= viewCosine) {
    if (SightBlocked(engine, actor->position, target)) {
      IdleTick(dt);
      return true;
    }
    actor->SetWalkTarget(target);
    // Already walking: only the target moves.
    if (actor->currentActionType == kAnimWalkCycle) return true;
    if (!actor->StartWalkAction()) {
      IdleTick(dt);
      return true;
    }
    attackClock = kLongAgo;  // the first attack after a chase comes at once
    return true;
  }
  IdleTick(dt);
  return true;
}

// Runs the idle state: redraws the idle time and starts an idle clip after no action or an attack,
// counts time during idle, and leaves other actions alone.
void ZNpcBehaviour::IdleTick(float dt) {
  if (!actor) return;
  // Returns false when no idle clip could start, leaving both clocks as they were.
  auto startIdle = [this]() {
    if (!actor->StartRandomIdle()) return false;
    idleClock = 0.0f;
    attackClock = kLongAgo;
    return true;
  };
  if (!areaSet) {
    SetIdleTime(idleTimeMin, idleTimeMax);
    startIdle();
    // Without an area the NPC patrols the area (0, 0, 0, 0), which grows
    // around the places it has been.
    areaSet = true;
    return;
  }
  // Past idleTime a patrol leg is tried and the count restarts, whether or not the leg started.
  auto idle = [&]() {
    idleClock += dt;
    if (idleClock > idleTime) {
      StartPatrolLeg();
      idleClock = 0.0f;
    }
  };
  switch (actor->currentActionType) {
    case -1:
    case kAnimAttack:
      SetIdleTime(idleTimeMin, idleTimeMax);
      // With no idle clip the time still counts toward a patrol leg.
      if (!startIdle()) idle();
      break;
    case kAnimIdle:
      idle();
      break;
    default:
      break;
  }
}

// Picks a uniform random point of the current area; a leg that is too near, too far or blocked is
// dropped, and the next try comes after another idle time.
void ZNpcBehaviour::StartPatrolLeg() {
  if (!areaSet || !actor) return;
  // Set even when no leg starts, so the first attack after idling comes at once.
  attackClock = kLongAgo;
  if (!actor->HasClipOfType(kAnimWalkCycle)) return;
  const float left = static_cast<float>(area[0]), top = static_cast<float>(area[1]);
  const float right = static_cast<float>(area[2]), bottom = static_cast<float>(area[3]);
  const float x = left + Draw() * (right - left);
  const float y = bottom + Draw() * (top - bottom);
  const float dx = x - actor->position.x, dy = y - actor->position.y;
  const float d2 = dx * dx + dy * dy;
  // A minimum patrol distance of 2 gives 4; a point 1 and 1 away gives d2 = 2, which is rejected.
  if (d2 < minPatrolDistanceSquared || d2 > maxPatrolDistanceSquared) return;
  // The point keeps the actor's own height.
  const ZVec3 point(x, y, actor->position.z);
  if (SightBlocked(engine, actor->position, point)) return;
  actor->SetWalkTarget(point);
  if (actor->currentActionType != kAnimWalkCycle) actor->StartWalkAction();
}
