// The per-frame update of the current camera and the angle operations:
// yaw and pitch, orbiting about the look-at point, zoom, following a linked
// actor and looking along an actor's animation path.
#include <algorithm>
#include <cmath>

#include "actor/actor.h"
#include "core/engine.h"
#include "model/object.h"
#include "render/camera.h"

namespace {
constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.2957763671875f;

// Angle of the model's heading in degrees: heading (0, 1) gives 90.
float HeadingOf(const ZModel& model) { return std::atan2(model.heading.y, model.heading.x) * kRadToDeg; }

// Squared, so Zoom compares it with minDistance2 and maxDistance2 without a root.
float HorizontalDistance2(const ZVec3& a, const ZVec3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}
}  // namespace

// Pause or freeze only re-applies the view; clip playback, path mode and flight each take the
// whole frame.
void ZCamera::Update(float dt) {
  ZEngine& e = *engine;
  if (e.pause || e.guiPause || frozen) {
    ApplyView();
    return;
  }
  if (activeMarker != -1) {
    UpdateAnimation(dt);
    ApplyView();
    return;
  }
  previousPosition = position;
  if (onPath) {
    ApplyView();
    return;
  }
  UpdateFollow(dt);
  if (motion.IsInFlight()) {
    flightPosition = motion.Advance(dt);
    // Landing is decided before StepForward, which turns a flight into a wall into a fall.
    TrackTerrain();
    StepForward();
    ApplyView();
    e.eyePosition = position;
    return;
  }

  // Speeds are per second: 60 units at dt 0.016 give a step of 0.96.
  moveStep = dt * moveSpeed;
  rotationStep = dt * rotationSpeed;
  pitchStep = dt * pitchSpeed;

  // UpdateFollow already ran this frame, so the flag spares next frame's easing from pulling the
  // camera back through the obstacle.
  if (linked && !lookAtMode && AvoidObstacles(dt)) skipFollowAdjustment = true;

  if ((linked || viewerMode) && lookAtMode) {
    const float dx = static_cast<float>(e.mouseDx), dy = static_cast<float>(e.mouseDy);
    rotationStep = viewerMode ? -dx * 0.25f : -dx * 0.35f;
    pitchStep = viewerMode ? -dy : -dy * 0.35f;

    // Orbits in the vertical plane through camera and look-at point by pitchStep along the
    // tangent, then restores radius r; a horizontal offset that flips sign means the camera passed
    // over the top, and the move is undone.
    if (pitchEnabled && e.dragging && e.mouseDy != 0) {
      const ZVec3 saved = position;
      const float r = (position - lookAt).Length();
      const ZVec3 raised(position.x, position.y, position.z + 10.0f);
      const ZVec3 n = CrossProduct(lookAt - position, position - raised).Normalize();
      const ZVec3 t = CrossProduct(n, position - lookAt).Negate().Normalize();
      position += t * pitchStep;
      position = lookAt + (position - lookAt).Normalize() * r;
      const ZVec3 before = saved - lookAt, after = position - lookAt;
      const float ratio = (position.z - lookAt.z) / r;
      if (!(r >= 1e-5f) || !(before.x * after.x + before.y * after.y > 0.0f) || !std::isfinite(ratio)) {
        position = saved;  // over the top, or no orbit to speak of
      } else {
        // The table has 360 entries: a ratio of exactly 1 would read past it.
        const float clamped = std::clamp(ratio, -1.0f, 1.0f);
        // A ratio of 0.5 gives index floor(180) = 180.
        const int index = std::min(359, static_cast<int>(std::floor(360.0f * std::fabs(clamped))));
        float angle = e.asinTable[static_cast<size_t>(index)] * kRadToDeg;
        if (clamped < 0.0f) angle = -angle;
        // A pitch beyond the limits undoes the move and keeps the old pitch.
        const float newPitch = angle - pitchStep;
        if (newPitch > pitchMax || newPitch < pitchMin) position = saved;
        else pitch = newPitch;
      }
    }
    if (e.dragging) {
      OrbitYaw(yaw, true);
    } else {
      // Without a drag the step returns to the timed rate, and SetYaw at the same angle lets a
      // linked actor's turn-back run.
      rotationStep = dt * rotationSpeed;
      SetYaw(yaw, true);
    }
    if (yaw > 360.0f) yaw -= 360.0f;
    else if (yaw < -360.0f) yaw += 360.0f;
    Zoom(dt);
    ApplyView();
    return;
  }

  if (e.modelRotate) {
    Zoom(dt);
    ApplyView();
    return;
  }

  stepLength = 0.0f;
  if (!linked && !lookAtMode) {
    // Back wins over forward: both held walk backwards. Sideways steps turn
    // for the step only; the limits do not act on the temporary turns.
    auto stepTurned = [this](float turn) {
      SetYaw(yaw + turn, false);
      StepForward();
      SetYaw(yaw - turn, false);
    };
    if (e.moveBack) stepTurned(180.0f);
    else if (e.moveForward) StepForward();
    else if (e.moveQ) stepTurned(90.0f);
    else if (e.moveE) stepTurned(-90.0f);
    else if ((e.movePageUp || e.movePageDown) && upDownEnabled) StepForward();
  }

  // Forward and back move along the line to the look-at point; the arrows go to ChangePitch, which
  // in look-at mode raises or lowers the camera.
  if (lookAtMode && !linked) {
    if (e.moveForward || e.moveBack) {
      const ZVec3 dir = (lookAt - position).Normalize();
      position += dir * (e.moveForward ? moveStep : -moveStep);
    }
    if (e.moveLeft || e.moveRight) SetYaw(yaw, true);
    if (e.moveUpArrow) ChangePitch(pitchStep);
    else if (e.moveDownArrow) ChangePitch(-pitchStep);
  } else {
    if (yawEnabled) {
      if (e.moveLeft) SetYaw(yaw + rotationStep, true);
      if (e.moveRight) SetYaw(yaw - rotationStep, true);
    }
    if (pitchEnabled) {
      if (e.moveUpArrow) ChangePitch(pitchStep);
      if (e.moveDownArrow) ChangePitch(-pitchStep);
    }
  }

  if (terrainTracking) TrackTerrain();
  ApplyView();
  e.eyePosition = position;
}

// Turns the camera's offset from the look-at point by q degrees through scratchRotation; the
// look-at point stays.
void ZCamera::OrbitBy(float q) {
  scratchRotation.SetIdentity();
  scratchRotation.Rotate(2, q * kDegToRad);
  position = lookAt + scratchRotation.TransformDirection(position - lookAt);
}

// With a linked actor in look-at mode q is the change: ±rotationStep from the keys, else a turn
// back toward the actor's heading plus relativeYaw; angle 30 with both 0 gives d 30 and q -4, so
// yaw 26. The limits cut q, and yaw is not wrapped here.
void ZCamera::SetYaw(float angle, bool clamp) {
  if (headingLocked) return;
  if (!lookAtMode || !linkedActor) {
    yaw = angle;
    NormalizeAngles(clamp);
    return;
  }
  const ZEngine& e = *engine;
  float q = 0.0f;
  if (e.moveRight) q = -rotationStep;
  else if (e.moveLeft) q = rotationStep;
  if (q == 0.0f && !e.leftButtonDown && !e.dragging) {
    // Turn back behind the linked actor, at most 4 degrees per call.
    float a = angle;
    if (a > 360.0f) a -= 360.0f;
    else if (a < -360.0f) a += 360.0f;
    float d = a - HeadingOf(*linkedActor) - relativeYaw;
    // A difference of a full turn counts as none; others wrap into [-180, 180].
    if (std::fabs(std::fabs(d) - 360.0f) < 0.01f) d = 0.0f;
    else if (d > 180.0f) d -= 360.0f;
    else if (d < -180.0f) d += 360.0f;
    if (std::fabs(d) > 0.01f) {
      const float s = std::min(4.0f, std::fabs(d));
      q = d > 0.0f && d < 180.0f ? -s : s;
    }
  }
  if (clamp) {
    if (yawMax < angle + q && yawMax < 360.0f) q = yawMax - angle;
    if (yawMin > angle + q && yawMin > 0.0f) q = yawMin - angle;
  }
  yaw = angle + q;
  sinYaw = std::sin(yaw * kDegToRad);
  cosYaw = std::cos(yaw * kDegToRad);
  OrbitBy(q);
}

// Mouse motion in look-at mode orbits by rotationStep with no limits; otherwise the angle is set
// and normalized.
void ZCamera::OrbitYaw(float angle, bool clamp) {
  if (lookAtMode && engine->mouseDx != 0) {
    yaw = angle + rotationStep;
    sinYaw = std::sin(yaw * kDegToRad);
    cosYaw = std::cos(yaw * kDegToRad);
    OrbitBy(rotationStep);
    return;
  }
  yaw = angle;
  NormalizeAngles(clamp);
}

// Look-at mode raises the camera, basePosition with it so terrain tracking keeps the change,
// instead of turning it.
void ZCamera::ChangePitch(float amount) {
  if (lookAtMode) {
    position.z += amount;
    basePosition.z += amount;
    return;
  }
  pitch += amount;
  ClampPitch();
}

// Each wheel notch moves zoomSpeed × 0.05 along the view line; leaving the horizontal distance
// band undoes it. Only an accepted wheel zoom resets followDistance.
void ZCamera::Zoom(float dt) {
  const int32_t wheel = engine->mouseWheel;
  const ZVec3 dir = (lookAt - position).Normalize();
  const ZVec3 saved = position;
  position += dir * (zoomSpeed * 0.05f * static_cast<float>(wheel));
  const float d2 = HorizontalDistance2(position, lookAt);
  const bool outside = d2 < minDistance2 || d2 > maxDistance2;
  if (wheel != 0 && outside) position = saved;
  if (AvoidObstacles(dt)) skipFollowAdjustment = true;
  if (wheel != 0 && !outside) followDistance = (position - lookAt).Length();
}

// One wrap step: 360 becomes 0, -360 stays. Clamping precedes sin and cos so the cached values
// match.
void ZCamera::NormalizeAngles(bool clampYaw) {
  if (yaw >= 360.0f) yaw -= 360.0f;
  else if (yaw < -360.0f) yaw += 360.0f;
  if (clampYaw) ClampYaw();
  ClampPitch();
  sinYaw = std::sin(yaw * kDegToRad);
  cosYaw = std::cos(yaw * kDegToRad);
}

// A yawMax of 360 or more, or a yawMin of 0 or less, leaves that side open.
void ZCamera::ClampYaw() {
  if (yawMax < yaw && yawMax < 360.0f) yaw = yawMax;
  if (yawMin > yaw && yawMin > 0.0f) yaw = yawMin;
}

void ZCamera::ClampPitch() {
  if (pitch > pitchMax) pitch = pitchMax;
  if (pitch < pitchMin) pitch = pitchMin;
}

void ZCamera::UpdateAnglesFromLookAt() {
  const ZVec3 d = lookAt - position;
  const float length = d.Length();
  // Standing on the look-at point gives no direction: keep the angles.
  if (length < 1e-5f) return;
  moveDirection = ZVec3(d.x, d.y, 0.0f).Normalize();
  yaw = std::atan2(moveDirection.y, moveDirection.x) * kRadToDeg;
  ClampYaw();
  NormalizeAngles(true);
  // A level view gives acos 0 and pitch 0; straight up gives 90.
  pitch = 90.0f - std::acos(std::clamp(d.z / length, -1.0f, 1.0f)) * kRadToDeg;
  ClampPitch();
}

// Moves with the actor by linkDelta, then in look-at mode eases toward followDistance by at most
// 50 units a second: f 10, d 12 and dt 0.02 move it 1 unit closer.
void ZCamera::UpdateFollow(float dt) {
  if (!linked || onPath) return;
  position += linkDelta;
  engine->eyePosition = position;
  const float d = (position - lookAt).Length();
  if (!lookAtMode) return;
  if (!skipFollowAdjustment) {
    const float g = 50.0f * dt;
    const float f = followDistance;
    const ZVec3 away = (position - lookAt).Normalize();
    if (f - 0.01f > d) position += away * std::min(g, f - d);
    else if (f + 0.01f < d) position -= away * std::min(g, d - f);
  }
  skipFollowAdjustment = false;
}

void ZCamera::StoreFollowDistance() { followDistance = (position - lookAt).Length(); }

// Puts the camera at the actor's centre and aims at the root object's track position for the
// current clip, the last root found winning, else the mean of all tracked objects; objects without
// that track are skipped.
void ZCamera::LookAtLinkedActor(float) {
  if (!linkedActor) return;
  ZActor& actor = *linkedActor;
  position = actor.centre;
  ZVec3 sum, rootPoint;
  int count = 0;
  bool haveRoot = false;
  for (ZObject* object : actor.objects) {
    if (!object || actor.currentClip < 0 || static_cast<size_t>(actor.currentClip) >= object->tracks.size()) continue;
    ZVec3 p;
    object->tracks[static_cast<size_t>(actor.currentClip)].PositionAt(p);
    sum += p;
    ++count;
    if (object->root) {
      rootPoint = p;
      haveRoot = true;
    }
  }
  // Without a track to follow the look-at point stays where it is.
  if (count == 0) return;
  MoveLookAt(haveRoot ? rootPoint : sum / static_cast<float>(count));
}
