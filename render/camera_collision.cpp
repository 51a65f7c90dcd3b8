// A walking camera against the world: steps that slide along walls, a clear
// line of sight from the look-at point, the eye height over the ground,
// lifts, moving platforms, falls and jumps. The collision and ground trees
// answer the queries; the camera's ballistic motion carries its flights.
#include <cmath>

#include "actor/actor.h"
#include "core/engine.h"
#include "core/world.h"
#include "model/object.h"
#include "render/camera.h"
#include "render/collision_tree.h"
#include "render/ground_tree.h"
#include "render/tree_node.h"

namespace {
constexpr float kRadToDeg = 57.2957763671875f;
// Height meaning no ground was found, tested by exact equality; the first, pending query records
// it as 0.
constexpr float kNoGround = -1000000.0f;
// Below this the platform's matrix has no inverse worth riding on.
constexpr float kSingular = 1e-12f;

// The model a tree's face reference names: a platform actor or a model of
// the given list; null when there is none.
ZModel* ReferencedModel(const ZWorld* world, const std::vector<ZModel*>& list, const ZFaceRef& ref, bool onActor) {
  if (!world) return nullptr;
  if (onActor) return world->PlatformActorModel(ref.model);
  if (ref.model < 0 || static_cast<size_t>(ref.model) >= list.size()) return nullptr;
  return list[static_cast<size_t>(ref.model)];
}

ZVec3 Flat(const ZVec3& v) { return ZVec3(v.x, v.y, 0.0f).Normalize(); }
}  // namespace

// A world model blocks as a whole by its collisions flag, an actor model part by part through
// collidesWithCamera; a part index outside its objects never blocks.
bool ZCamera::BlocksCamera(int32_t model, int32_t part, bool onActor) const {
  const ZWorld* world = engine->world;
  ZFaceRef ref;
  ref.model = model;
  ref.part = part;
  const ZModel* m = world ? ReferencedModel(world, world->collisionModels, ref, onActor) : nullptr;
  if (!m) return false;
  if (!onActor) return m->collisions != 0;
  if (part < 0 || static_cast<size_t>(part) >= m->objects.size()) return false;
  return m->objects[static_cast<size_t>(part)]->collidesWithCamera != 0;
}

void ZCamera::StepForward() {
  ZEngine& e = *engine;
  previousPosition = position;
  if (onLift && groundModel && groundModel->liftActor && groundModel->liftActor->LiftMoving()) return;
  stepLength = moveStep;
  if (!collisions) return;

  const ZVec3 start = position;
  const ZVec3 h = Flat(moveDirection);
  ZVec3 d = position;
  // Every move key walks along the current yaw, callers turning yaw for back or sideways steps:
  // with yaw 90 and step 2, cos is 0 and sin 1, so d.y grows by 2.
  if (e.moveForward || e.moveBack || e.moveQ || e.moveE) {
    d.x += cosYaw * stepLength;
    d.y += sinYaw * stepLength;
    d.z = position.z;
  }
  if (upDownEnabled) {
    if (e.movePageUp) {
      basePosition.z += stepLength;
      d.z += stepLength;
    } else if (e.movePageDown) {
      if (terrainTracking) {
        // Lowering stops more than a unit above the first ground height: with initial ground 0,
        // base z 1.5 and step 1, 0.5 is not above 1, so nothing moves.
        if (basePosition.z - stepLength > initialGroundHeight + 1.0f) {
          basePosition.z -= stepLength;
          d.z -= stepLength;
        }
      } else {
        d.z -= stepLength;
      }
    }
  }

  ZCollisionNode* root = e.collisionRoot;
  // The probe reaches probeLength past d along the flat move direction, so a wall just beyond the
  // step is found before the camera gets there.
  const ZVec3 probeEnd = d + h * probeLength;
  ZVec3 hit;
  ZFaceRef ref;
  bool onActor = false;
  const bool found =
      root && root->FindHit(root, position, probeEnd, hit, ref, true, ZCollisionNode::kCameraQuery, onActor);
  const bool inFlight = motion.IsInFlight();
  const ZModel* model =
      found && e.world ? ReferencedModel(e.world, e.world->collisionModels, ref, onActor) : nullptr;
  const ZObject* part = model ? ReferencedPart(model, ref) : nullptr;

  if (part && BlocksCamera(ref.model, ref.part, onActor)) {
    // A flight into a wall keeps its height, returns to the last x and y and restarts as a
    // straight fall at fallStartSpeed.
    if (inFlight) {
      position.x = previousPosition.x;
      position.y = previousPosition.y;
      motion.Start(position, ZVec3(0.0f, 0.0f, -std::fabs(fallStartSpeed)), motion.GetAcceleration());
      return;
    }
    // Slide along the wall, as far as the step went along it.
    const ZVec3 w = Flat(part->facePlanes[static_cast<size_t>(ref.face)].normal.Negate());
    // s lies along the wall, turned toward the move; |s·f| shrinks the step, to 0 head on and to
    // about 0.71 of moveStep at 45 degrees.
    ZVec3 s(w.y, -w.x, 0.0f);
    const ZVec3 f = Flat(moveDirection);
    if (DotProduct(s, f) < 0.0f) s = s.Negate();
    slideFactor = std::fabs(DotProduct(s, f));
    slideDirection = s;
    position = start;
    stepLength = slideFactor * moveStep;
    const ZVec3 slid(start.x + s.x * stepLength, start.y + s.y * stepLength, start.z);
    const ZVec3 slideProbe = slid + s * probeLength;
    ZVec3 slideHit;
    ZFaceRef slideRef;
    // Any hit on the slide probe keeps the camera at start, whether or not BlocksCamera would pass
    // that face.
    if (root->QuerySegment(root, start, slideProbe, slideHit, slideRef, true, ZCollisionNode::kCameraQuery)) {
      position = start;
    } else {
      position = slid;
      moveDirection.x = cosYaw;
      moveDirection.y = sinYaw;
    }
    return;
  }
  // In flight the ballistic motion owns the position, so d is dropped.
  if (!inFlight) {
    position = d;
    moveDirection.x = cosYaw;
    moveDirection.y = sinYaw;
  }
}

// Looks from the look-at point to the camera; a blocking nearest hit moves the camera half a unit
// past it toward the look-at point, or to their midpoint if that would cross to the other side of
// the look-at point from previousPosition.
bool ZCamera::AvoidObstacles(float) {
  ZEngine& e = *engine;
  if (onLift && groundModel && groundModel->liftActor && groundModel->liftActor->LiftMoving()) return false;
  if (!collisions) return false;
  ZCollisionNode* root = e.collisionRoot;
  if (!root) return false;
  ZVec3 p;
  ZFaceRef ref;
  bool onActor = false;
  if (!root->FindNearestHit(root, lookAt, position, p, ref, ZCollisionNode::kCameraQuery, onActor)) return false;
  if (!BlocksCamera(ref.model, ref.part, onActor)) return false;
  const ZVec3 dir = (lookAt - position).Normalize();
  position = p + dir * 0.5f;
  if (DotProduct(previousPosition - lookAt, position - lookAt) < 0.0f) position = (p + lookAt) * 0.5f;
  return true;
}

// Eye height is basePosition.z minus initialGroundHeight: base z 10 and initial ground 2 give 8,
// so ground at 5 puts the camera at 13.
void ZCamera::TrackTerrain() {
  if (linked || onPath) return;
  ZEngine& e = *engine;
  ZGroundNode* root = e.groundRoot;
  const bool inFlight = motion.IsInFlight();
  const ZVec3 from = inFlight ? flightPosition : position;
  const ZVec3 to(from.x, from.y, -100000.0f);
  ZVec3 hit;
  float height = kNoGround;
  ZFaceRef ref;
  bool onActor = false;
  const bool found = root && root->FindGroundHeight(root, from, to, hit, height, ref, onActor);
  if (!found) height = kNoGround;

  // The first query after a request only records the start ground and moves nothing.
  if (groundQueryPending) {
    initialGroundHeight = height == kNoGround ? 0.0f : height;
    groundQueryPending = false;
    return;
  }
  const float lastGround = groundHeight;
  groundHeight = height;

  if (!found) {
    if (!inFlight) {
      groundHeight = lastGround;  // over empty space: no fall
      return;
    }
    // groundHeight is always the sentinel here, so g is basePosition.z and eye is 0: a flight over
    // nothing lands once it sinks below basePosition.z.
    const bool none = groundHeight == kNoGround;
    const float g = none ? basePosition.z : groundHeight;
    const float eye = basePosition.z - (none ? basePosition.z : initialGroundHeight);
    if (flightPosition.z - g < eye) {
      position.z = g + eye;
      motion.SetInFlight(false);
    } else {
      position = flightPosition;
    }
    return;
  }

  if (inFlight) {
    ridingPlatform = false;
    const float eye = basePosition.z - initialGroundHeight;
    // With ground 5 and eye 8, a flight at 12.9 is 7.9 over the ground and lands at 13.
    if (flightPosition.z - groundHeight < eye) {
      position.z = groundHeight + eye;
      motion.SetInFlight(false);
    } else {
      position = flightPosition;
    }
    return;
  }

  // Walls come from collisionModels and the ground from heightModels; a null result still replaces
  // groundModel.
  ZModel* model = ReferencedModel(e.world, e.world ? e.world->heightModels : std::vector<ZModel*>(), ref, onActor);
  groundModel = model;
  if (!model) return;

  if (ZModel* lift = model->liftActor) {
    ridingPlatform = false;
    const ZVec3 o = !lift->objects.empty() && lift->objects[0] ? lift->objects[0]->centre : lift->position;
    if (model->liftSurface) {
      position.z = groundHeight - initialGroundHeight + basePosition.z;
      // The offset is taken whenever the lift stands, the first frame on it
      // included, so a lift that starts at once carries the camera from
      // where it stands.
      if (!lift->LiftMoving()) liftFloorOffset = position - o;
      onLift = true;
    } else {
      onLift = false;
    }
    // While the lift moves, the offset taken at rest replaces the ground height.
    if (onLift && lift->LiftMoving()) position = o + liftFloorOffset;
    return;
  }

  const float oldZ = position.z;
  position.z = groundHeight - initialGroundHeight + basePosition.z;
  // With threshold 3, a drop from 13 to 8 keeps z at 13 and starts a fall along the last move at
  // moveSpeed.
  if (oldZ - position.z > fallThreshold) {
    position.z = oldZ;
    ZVec3 v = (position - previousPosition).Normalize() * moveSpeed;
    v.z = -std::fabs(fallStartSpeed);
    motion.Start(position, v, ZVec3(0.0f, 0.0f, -std::fabs(fallAcceleration)));
    ridingPlatform = false;
    return;
  }

  if (!model->platform) {
    ridingPlatform = false;
    return;
  }
  const ZObject* part = ReferencedPart(model, ref);
  if (!part) return;
  // The first frame on a new platform only records it.
  if (model != lastPlatformModel) {
    ridingPlatform = false;
    lastPlatformModel = model;
    return;
  }
  const ZMatrix4 now = model->modelMatrix.Multiply(part->objectMatrix);
  // A collapsed platform matrix has no inverse: the ride is skipped.
  if (std::fabs(now.Determinant()) < kSingular) {
    ridingPlatform = false;
    return;
  }
  // The first riding frame keeps the inverse platform matrix; later, t is the platform's motion
  // since the last frame, as the inverse is renewed each time.
  if (!ridingPlatform) {
    platformPosition = model->position;
    platformRotation = ZVec3(model->rotation[0], model->rotation[1], model->rotation[2]);
    ridingPlatform = true;
    now.Inverse(platformInverse);
    return;
  }
  const ZMatrix4 t = now.Multiply(platformInverse);
  position = t.TransformPoint(position);
  // Yaw turns with the platform, rebuilt from the turned flat heading without limits.
  const ZVec3 turned = Flat(t.TransformDirection(ZVec3(cosYaw, sinYaw, 0.0f)));
  yaw = std::atan2(turned.y, turned.x) * kRadToDeg;
  sinYaw = std::sin(yaw * 0.017453292f);
  cosYaw = std::cos(yaw * 0.017453292f);
  now.Inverse(platformInverse);
  lastPlatformModel = model;
}

void ZCamera::Jump() {
  if (!motion.IsJumpEnabled()) return;
  const ZEngine& e = *engine;
  const bool held = e.moveForward || e.moveBack || e.moveQ || e.moveE;
  float speed;
  // Walking without walkJumpSpeed gives moveSpeed plus jumpForwardSpeed, 5 plus 2 making 7.
  if (!held) speed = idleJumpSpeedGiven ? idleJumpSpeed : jumpForwardSpeed;
  else speed = walkJumpSpeedGiven ? walkJumpSpeed : moveSpeed + jumpForwardSpeed;

  ZVec3 dir;
  float turn = 0.0f;
  // The jump turns yaw for its direction as walking does, back winning; a headingLocked camera
  // ignores the turn and jumps along its yaw.
  if (!lookAtMode) {
    if (e.moveBack) turn = 180.0f;
    else if (e.moveForward) turn = 0.0f;
    else if (e.moveQ) turn = 90.0f;
    else if (e.moveE) turn = -90.0f;
    if (turn != 0.0f) SetYaw(yaw + turn, false);
    dir = ZVec3(cosYaw, sinYaw, 0.0f);
  }
  ZVec3 v = dir * speed;
  v.z = jumpUpSpeed;
  motion.Start(position, v, ZVec3(0.0f, 0.0f, jumpGravity));
  if (!lookAtMode && turn != 0.0f) SetYaw(yaw - turn, false);
}
