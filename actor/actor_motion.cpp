// How an actor moves: aiming at a walk target, turning, walking along its
// heading with the slope correction, wall probes and sliding along walls,
// jumps and falls as ballistic flights, following the ground, riding lifts
// and moving platforms, and the rest height taken when it is placed. The
// collision and ground trees of the engine answer every query.
#include <algorithm>
#include <cmath>

#include "actor/actor.h"
#include "actor/actor_manager.h"
#include "actor/npc_behaviour.h"
#include "core/engine.h"
#include "core/world.h"
#include "model/object.h"
#include "platform/text.h"
#include "render/camera.h"
#include "render/collision_tree.h"
#include "render/ground_tree.h"
#include "render/tree_node.h"

namespace {

constexpr float kRadToDeg = 57.2957763671875f;
constexpr float kDegToRad = 0.0174532924f;
// The smallest squared step the slope correction leaves.
constexpr float kMinSquaredStep = 0.001f;
// Below this the platform's matrix has no inverse worth riding on.
constexpr float kSingular = 1e-12f;

ZVec3 Flat(const ZVec3& v) { return ZVec3(v.x, v.y, 0.0f).Normalize(); }

float FacingOf(const ZVec3& heading) { return std::atan2(heading.y, heading.x) * kRadToDeg + 90.0f; }

bool Finite(const ZVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The horizontal step left of a step s along a slope that rose by g.
float SlopeStep(float s, float g) {
  // Worked example: s = 1 and a rise g = 0.6 give d = 0.64 and a step of 0.8. When the rise is as
  // large as the step or larger, d is clamped to 0.001, so the step never drops below about 0.0316
  // and never becomes the square root of a negative number.
  const float d = s * s - g * g;
  return std::sqrt(d < kMinSquaredStep ? kMinSquaredStep : d);
}

// The model a face reference names: a platform actor (null once removed)
// or a model of the list.
ZModel* ReferencedModel(const ZWorld* world, const std::vector<ZModel*>& list, const ZFaceRef& ref, bool onActor) {
  // An index outside the list gives null rather than an out-of-range read.
  if (!world) return nullptr;
  if (onActor) return world->PlatformActorModel(ref.model);
  if (ref.model < 0 || static_cast<size_t>(ref.model) >= list.size()) return nullptr;
  return list[static_cast<size_t>(ref.model)];
}

// The first blocking hit of a segment, with the plane of the face it hit
// when there is one.
struct Hit {
  bool found = false;
  const ZPlane* plane = nullptr;
};

// Segments go through the collision tree with the actor query flags. A found hit can still come
// back without a plane when its model or part does not resolve.
Hit FirstHit(ZEngine* engine, const ZVec3& p0, const ZVec3& p1) {
  Hit result;
  ZCollisionNode* root = engine ? engine->collisionRoot : nullptr;
  if (!root) return result;
  ZVec3 point;
  ZFaceRef ref;
  bool onActor = false;
  result.found = root->FindHit(root, p0, p1, point, ref, true, ZCollisionNode::kActorQuery, onActor);
  if (!result.found) return result;
  const ZWorld* world = engine->world;
  const ZModel* model = world ? ReferencedModel(world, world->collisionModels, ref, onActor) : nullptr;
  const ZObject* part = model ? ReferencedPart(model, ref) : nullptr;
  if (part) result.plane = &part->facePlanes[static_cast<size_t>(ref.face)];
  return result;
}

// Falls back to the lift's own position when it has no first object.
ZVec3 LiftCentre(const ZModel* lift) {
  return !lift->objects.empty() && lift->objects[0] ? lift->objects[0]->centre : lift->position;
}

}  // namespace

// The heading and walkDistance are horizontal only. Because the facing is taken from the flattened
// heading, a target above or below the actor does not tilt it.
void ZActor::SetWalkTarget(const ZVec3& target) {
  walkTarget = target;
  heading = target - position;
  heading.z = 0.0f;
  walkDistance = heading.Length();
  walkedDistance = 0.0f;
  heading.Normalize();
  rotation[2] = FacingOf(heading);
}

// Nothing searches the path grid for a route.
void ZActor::WalkToPointByPath(const ZVec3&) {}

// FacingOf's inverse: facing f maps to heading (cos(f - 90°), sin(f - 90°)). A facing of 0 points
// along -y. A single wrap keeps the angle within ±360 as long as one turn's delta stays below 360.
void ZActor::Turn(float factor) {
  const ZWorld* world = engine_ ? engine_->world : nullptr;
  const ZCamera* camera = world ? world->currentCamera : nullptr;
  float delta = (camera ? camera->GetRotationSpeed() : 0.0f) * factor;
  if (engine_ && engine_->movePageDown) delta = -delta;
  rotation[2] += delta;
  if (rotation[2] > 360.0f)
    rotation[2] -= 360.0f;
  else if (rotation[2] < -360.0f)
    rotation[2] += 360.0f;
  const float a = (rotation[2] - 90.0f) * kDegToRad;
  heading = ZVec3(std::cos(a), std::sin(a), 0.0f).Normalize();
}

// The probe runs from `from` to a point structureCollisionDistance ahead of the current position,
// raised by the actor's height offset. Example: on the ground with heightAboveGround 1.5 and
// restHeight 1, the segment is raised by 0.5. In flight the offset is -restHeight.
bool ZActor::ProbeForward(const ZVec3& from) {
  if (pathFindingEnabled) return false;
  const ZVec3 ahead = position + heading * structureCollisionDistance;
  const float lift = (motion.IsInFlight() ? 0.0f : heightAboveGround) - restHeight;
  const ZVec3 raise(0.0f, 0.0f, lift);
  return FirstHit(engine_, from + raise, ahead + raise).found;
}

// previousPosition is saved even when nothing moves, because TrackGround uses it to direct a fall.
void ZActor::MoveForward(float speed, float dt) {
  previousPosition = position;
  const float planar = std::fabs(speed) * dt;
  // A zero, negative or NaN step returns here.
  if (!(planar > 0.0f)) return;
  const float h = SlopeStep(planar, groundHeight - previousGroundHeight);
  // v scales the speed so that the step along the heading is h long while the speed keeps its
  // sign. Example: speed -2 and dt 0.5 give planar 1, h 0.8 on a 0.6 rise, v = -1.6, and a
  // backward step of 0.8.
  const float v = speed * h / planar;
  const ZVec3 p = heading * v;
  const ZVec3 q = p * dt;
  const float len = q.Length();

  if (!structureCollisions) {
    position += q;
    return;
  }
  const ZVec3 dir = Flat(p);
  // The target keeps the current z. The probe reaches structureCollisionDistance past it, so the
  // actor stops at least that far from a wall.
  const ZVec3 target(position.x + q.x, position.y + q.y, position.z);
  const Hit hit = FirstHit(engine_, position, target + dir * structureCollisionDistance);
  if (!hit.found) {
    position = target;
    return;
  }
  // A hit in flight drops the horizontal move and restarts the flight as a fall straight down from
  // here, keeping its acceleration.
  if (motion.IsInFlight()) {
    position.x = previousPosition.x;
    position.y = previousPosition.y;
    motion.Start(position, ZVec3(0.0f, 0.0f, -std::fabs(fallStartSpeed)), motion.GetAcceleration());
    return;
  }
  // A hit without a face plane to slide along stops the step.
  if (!hit.plane) return;
  // The tangent is perpendicular to the wall's horizontal normal. It is flipped to point along the
  // motion, and slideFactor is the cosine between them. Example: a motion at 60° to the wall
  // slides half the step, and a head-on motion slides 0.
  const ZVec3 n = Flat(hit.plane->normal.Negate());
  wallTangent = ZVec3(n.y, -n.x, wallTangent.z);
  const ZVec3 m = Flat(p);
  if (DotProduct(wallTangent, m) < 0.0f) wallTangent = wallTangent.Negate();
  slideFactor = std::fabs(DotProduct(wallTangent, m));
  const ZVec3 slide(position.x + wallTangent.x * slideFactor * len, position.y + wallTangent.y * slideFactor * len,
                    position.z);
  // The slide is probed like the step. If it is also blocked, the actor stays where it was.
  if (!FirstHit(engine_, position, slide + wallTangent * structureCollisionDistance).found) position = slide;
}

// True means the hit restarted the flight as a fall from the last horizontal position. The first
// hit of a flight does this; later hits set IsDeflected and are pushed off instead.
bool ZActor::ProbeFlight(const ZVec3& from, const ZVec3& to) {
  const Hit hit = FirstHit(engine_, from, to);
  if (!hit.found) return false;
  if (!motion.IsDeflected()) {
    position.x = previousPosition.x;
    position.y = previousPosition.y;
    motion.Start(position, ZVec3(0.0f, 0.0f, -std::fabs(fallStartSpeed)), motion.GetAcceleration());
    motion.SetDeflected(true);
    return true;
  }
  if (!hit.plane) return false;
  // Pushed off the face along its horizontal normal; a line that never
  // meets the face leaves the actor at `to` and the flight where it was.
  const ZVec3 n = Flat(hit.plane->normal);
  // k lies 1000 units from `to` along the face's horizontal normal at the same height. The line
  // from `to` towards k meets the face plane.
  const ZVec3 k(1000.0f * n.x, 1000.0f * n.y, to.z);
  const ZVec3 pushed = hit.plane->IntersectLine(to, k) + n * structureCollisionDistance;
  if (!Finite(pushed)) {
    position = to;
    return false;
  }
  position = pushed;
  // The flight's start moves by the same correction so that the ballistic path continues from the
  // pushed point.
  motion.SetStartPosition(motion.GetStartPosition() + (position - to));
  return false;
}

void ZActor::TrackGround() {
  ZWorld* world = engine_ ? engine_->world : nullptr;
  ZGroundNode* root = engine_ ? engine_->groundRoot : nullptr;
  const ZVec3 from(position.x, position.y, position.z + extraTrackingHeight);
  const ZVec3 to(position.x, position.y, -100000.0f);
  const bool inFlight = motion.IsInFlight();

  // Landing means being closer to the ground than restHeight while moving down.
  auto landing = [&]() {
    return position.z - groundHeight < restHeight && motion.GetVelocity().z < 0.0f;
  };
  // This first check uses the ground height from the previous frame, before the new query.
  if (inFlight && landing()) {
    position.z = groundHeight + restHeight;
    motion.SetInFlight(false);
    return;
  }

  const float savedGround = groundHeight;
  ZVec3 hit;
  float height = -1000000.0f;
  ZFaceRef ref;
  bool onActor = false;
  const bool found = root && root->FindGroundHeight(root, from, to, hit, height, ref, onActor);
  groundHeight = found ? height : -1000000.0f;

  // With no ground found and the actor not in flight, the old ground height is restored and the
  // position is left alone.
  if (!found) {
    if (inFlight) {
      // Nothing below: the flight ends at the height it started from.
      const float z0 = spawnPoint.z;
      if (position.z < z0) {
        position.z = z0;
        motion.SetInFlight(false);
      }
    } else {
      groundHeight = savedGround;
    }
    return;
  }
  if (inFlight) {
    if (landing()) {
      position.z = groundHeight + restHeight;
      motion.SetInFlight(false);
      platformLocked = false;
    }
    return;
  }

  // The support is looked up again every frame on the ground, not while flying.
  supportModel = ReferencedModel(world, world ? world->heightModels : std::vector<ZModel*>(), ref, onActor);

  if (supportModel && supportModel->liftActor) {
    ZModel* owner = supportModel->liftActor;
    platformLocked = false;
    if (supportModel->liftSurface) {
      position.z = groundHeight + restHeight;
      // The offset is taken whenever the lift stands, the first frame on it
      // included, so a lift that starts at once carries the actor from where
      // it stands.
      if (!owner->LiftMoving()) riderOffset = position - LiftCentre(owner);
      ridingLift = true;
    } else {
      ridingLift = false;
    }
    // While the lift moves, the rider is placed at the lift's centre plus the stored offset, which
    // overrides the snap above.
    if (ridingLift && owner->LiftMoving()) position = LiftCentre(owner) + riderOffset;
    return;
  }
  ridingLift = false;

  const float oldZ = position.z;
  position.z = groundHeight + restHeight;
  // Example: an old z of 5 with ground plus rest height 2 and fallThreshold 1 is a drop of 3, so a
  // fall starts from z 5. The fall runs along last frame's horizontal movement at the clip's
  // speed, with fallStartSpeed downward and fallGravity as gravity.
  if (oldZ - position.z > fallThreshold) {
    position.z = oldZ;
    const bool hasClip = currentClip >= 0 && static_cast<size_t>(currentClip) < clips.size();
    fallSpeed = hasClip ? clips[static_cast<size_t>(currentClip)].movementSpeed : 0.0f;
    const ZVec3 d = (position - previousPosition).Normalize();
    const float s = std::fabs(fallSpeed);
    motion.Start(position, ZVec3(d.x * s, d.y * s, -std::fabs(fallStartSpeed)),
                 ZVec3(0.0f, 0.0f, -std::fabs(fallGravity)));
    platformLocked = false;
    return;
  }

  if (!supportModel || !supportModel->platform) {
    platformLocked = false;
    return;
  }
  const ZObject* part = ReferencedPart(supportModel, ref);
  if (!part) {
    platformLocked = false;
    return;
  }
  const ZMatrix4 w = supportModel->modelMatrix.Multiply(part->objectMatrix);
  // A collapsed platform matrix has no inverse: the ride is skipped.
  if (std::fabs(w.Determinant()) < kSingular) {
    platformLocked = false;
    lastSupport = supportModel;
    return;
  }
  // On a new platform the first frame only snaps the height. The lock, and so the ride, starts on
  // the second frame on the same support.
  if (supportModel != lastSupport) {
    platformLocked = false;
    position.z = groundHeight + restHeight;
  } else if (!platformLocked) {
    position.z = groundHeight + restHeight;
    w.Inverse(platformInverse);
    platformLocked = true;
  }
  lastSupport = supportModel;
  if (platformLocked) {
    // r is this frame's part matrix times the inverse of the last one: the platform's movement
    // since then, applied to the position and heading.
    const ZMatrix4 r = w.Multiply(platformInverse);
    position = r.TransformPoint(position);
    heading = r.TransformDirection(heading);
    heading.z = 0.0f;
    heading.Normalize();
    // The inverse is refreshed so that the next frame applies only that frame's movement.
    w.Inverse(platformInverse);
    rotation[2] = FacingOf(heading);
  }
}

void ZActor::StartJump() {
  if (!motion.IsJumpEnabled()) return;
  const ZAnimation* clip =
      currentClip >= 0 && static_cast<size_t>(currentClip) < clips.size() ? &clips[static_cast<size_t>(currentClip)]
                                                                          : nullptr;
  float s;
  // Walking on a walk cycle, a fixed jump speed takes the clip speed's direction. Otherwise
  // jumpForwardSpeed extends the clip speed away from zero. Example: v = -2 and jumpForwardSpeed 3
  // give s = -5.
  if (clip && clip->type == kAnimWalkCycle && walking) {
    const float v = clip->movementSpeed;
    if (walkJumpSpeedFixed)
      s = v < 0.0f ? -walkJumpSpeed : walkJumpSpeed;
    else
      s = v >= 0.0f ? v + jumpForwardSpeed : v - jumpForwardSpeed;
  } else {
    s = idleJumpSpeedSet ? idleJumpSpeed : jumpForwardSpeed;
  }
  ZVec3 velocity = heading * s;
  velocity.z = jumpUpSpeed;
  // For actors not driven by the camera and with an action set, the clip's speed is added on top
  // of s.
  if (!cameraDriven && currentActionType != -1 && clip) velocity += heading * clip->movementSpeed;
  // jumpGravity is used as given, whereas falls take the negated magnitude of fallGravity.
  motion.Start(position, velocity, ZVec3(0.0f, 0.0f, jumpGravity));
}

void ZActor::DropOnTerrain() {
  // The rest height comes from where the actor is placed: its height above the first ground found
  // below the raised pivot.
  if (!terrainTracking && !npcBehaviour) return;
  ZGroundNode* root = engine_ ? engine_->groundRoot : nullptr;
  if (!root) return;
  ZVec3 hit;
  float height = -1000000.0f;
  ZFaceRef ref;
  bool onActor = false;
  const ZVec3 from(position.x, position.y, position.z + extraTrackingHeight);
  if (root->FindGroundHeight(root, from, ZVec3(position.x, position.y, -1.0e7f), hit, height, ref, onActor)) {
    groundHeight = height;
    heightAboveGround = restHeight = position.z - groundHeight;
    previousGroundHeight = groundHeight;
    return;
  }
  // With nothing below, a downward search from high above to just under the pivot tells whether
  // the pivot lies beneath the ground, and the message is shown only then.
  if (root->FindGroundHeight(root, ZVec3(position.x, position.y, 1.0e6f),
                             ZVec3(position.x, position.y, position.z - 1.0f), hit, height, ref, onActor))
    engine_->ShowMessage(u"Actor Placement Error",
                         plat::Format(u"Actor \"%s\": pivot point is below the terrrain!", secondName));
}

void ZActor::UpdateMotion(float dt, int index) {
  ZWorld* world = engine_ ? engine_->world : nullptr;
  ZActorManager* manager = world ? world->actorManager : nullptr;
  // Distance rows are touched only with a manager and a valid index.
  const bool rows = manager && index >= 0;
  const ZVec3 oldPosition = position;
  bool blocked = false;

  if (!clips.empty()) {
    const bool hasClip = currentClip >= 0 && static_cast<size_t>(currentClip) < clips.size();
    const float speed = hasClip ? clips[static_cast<size_t>(currentClip)].movementSpeed : 0.0f;
    if (speed != 0.0f || motion.IsInFlight()) {
      if (motion.IsInFlight()) {
        const ZVec3 p = motion.Advance(dt);
        if (!ProbeFlight(oldPosition, p)) {
          position = p;
          const ZVec3 d = p - oldPosition;
          // Only the horizontal part of the flight's step counts towards the walked distance.
          walkedDistance += std::sqrt(d.x * d.x + d.y * d.y);
        }
      } else if (!cameraDriven && currentActionType != -1) {
        // The sign of the speed is not used: the actor walks along its heading.
        const float h = SlopeStep(speed * dt, groundHeight - previousGroundHeight);
        walkedDistance += h;
        position += heading * h;
      } else if (cameraDriven && walking && currentActionType != -1) {
        MoveForward(speed, dt);
      }
      // The row is updated before the probes so that the actor collisions read this frame's
      // distances. A blocked move restores the row.
      if (rows) manager->UpdateDistanceRow(this, index, false);

      const bool probe = (structureCollisions && !cameraDriven) || (npcBehaviour && npcBehaviour->structureCollisions);
      if (probe) blocked = ProbeForward(oldPosition);
      // The flight restarts at the old position with zero velocity. Setting walkDistance to
      // walkedDistance ends the walk there.
      auto stopFlight = [&]() {
        motion.Start(oldPosition, ZVec3(), motion.GetAcceleration());
        walkDistance = walkedDistance;
      };
      if (blocked && motion.IsInFlight()) {
        position = oldPosition;
        if (rows) manager->RestoreDistanceRow(index);
        stopFlight();
      } else {
        if (collidesAgainstOthers && rows) {
          const std::vector<ZActor*>& live = manager->LiveActors();
          // The search stops at the first blocking actor.
          for (size_t j = 0; j < live.size() && !blocked; ++j) {
            const ZActor* other = live[j];
            if (static_cast<int>(j) == index || !other || !other->othersCollideAgainst) continue;
            const int lo = std::min(index, static_cast<int>(j)), hi = std::max(index, static_cast<int>(j));
            blocked = ZActorManager::ActorsCollide(this, other, manager->DistanceCell(hi, lo),
                                                   manager->DistanceCell(lo, hi));
          }
        }
        if (blocked) {
          position = oldPosition;
          if (motion.IsInFlight()) stopFlight();
          if (rows) manager->RestoreDistanceRow(index);
        }
      }
    } else if ((ridingLift || platformLocked) && rows) {
      manager->UpdateDistanceRow(this, index, false);
    }

    const bool tracking = terrainTracking || (npcBehaviour && npcBehaviour->terrainTracking);
    if (tracking) {
      // Saving the ground height first lets the next step's SlopeStep see this frame's rise.
      previousGroundHeight = groundHeight;
      TrackGround();
    }
  }

  // Only a clip ending during this update counts.
  clipEnded = 0;
  UpdateAnimation(dt, blocked);
}
