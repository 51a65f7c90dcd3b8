// A named camera of the world. The world owns its cameras in creation order
// and updates and draws from the current one. The camera holds its
// projection and stereo settings, its pose and navigation settings, its ties
// to actors, its jump and fall state, its stereo view sub-cameras and its
// camera animations; the world script sets it up and the actor manager feeds
// it the motion of the actors it follows. UI thread only.
//
// Files: camera.cpp (object, setters, saved record), camera_navigation.cpp
// (per-frame update, angles, orbit, zoom, follow), camera_collision.cpp
// (walls, ground, lifts, platforms, jumps), camera_view.cpp (projection,
// view, stereo views, info text), camera_animation.cpp (clip playback).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/math/matrix4.h"
#include "core/math/vec3.h"
#include "model/animation.h"
#include "platform/text.h"
#include "render/ballistic_motion.h"

class ZActor;
class ZActorEvent;
class ZByteReader;
class ZCamera;
class ZEngine;
class ZFileLoader;
class ZModel;
class ZObject;

// One key of a camera clip: the four channels share the record. A record
// that no depth-scale or 3D-to-2D key reaches holds the camera's own
// defaults, never 0, which would collapse the stereo views.
struct ZCameraKey {
  int32_t frame = 0;  // in frames of the engine's frame-rate base
  ZVec3 position;
  ZVec3 lookAt;
  float depthScale = 1.0f;
  float factor3DTo2D = 1.0f;
};

// The keys of one camera clip and their evaluation at the owner's clip time.
class ZCameraTrack {
 public:
  explicit ZCameraTrack(ZEngine* engine) : engine(engine) {}
  void FreeKeys();
  // Interpolates the four channels at the owner's clip time; nothing
  // without two keys.
  void Evaluate();

  ZEngine* engine;
  ZCamera* owner = nullptr;
  int32_t positionKeyCount = 0;
  int32_t lookAtKeyCount = 0;
  int32_t depthKeyCount = 0;
  int32_t factorKeyCount = 0;
  int32_t keyIndex[4] = {0, 0, 0, 0};
  int32_t reservedIndex = -1;
  std::vector<ZCameraKey> keys;
  ZVec3 position;
  ZVec3 lookAt;
  float depthScale = 1.0f;
  float factor3DTo2D = 1.0f;
  uint8_t sharedKeys = 0;
};

class ZCamera {
 public:
  // The saved-world record of a camera.
  static constexpr size_t kRecordSize = 5160;
  // A camera clip of this type aims the view at its animated look-at point.
  static constexpr int32_t kClipLookAt = 5;

  // A camera with every default; `parent` makes it a view sub-camera.
  explicit ZCamera(ZEngine* engine, ZCamera* parent = nullptr);
  // Virtual where the world calls it, so tests can watch the calls.
  virtual ~ZCamera();
  ZCamera(const ZCamera&) = delete;
  ZCamera& operator=(const ZCamera&) = delete;

  // At most 255 units are kept.
  void SetName(ZStringView name);
  const ZString& GetName() const { return name; }

  // ---- Setters and getters ----
  void SetPosition(const ZVec3& v);
  void SetLookAt(const ZVec3& v);
  void StoreInitialLookAt();
  void SetLookAtOffset(const ZVec3& v);
  void MoveLookAt(const ZVec3& v);
  void SetLookAtMode(bool b) { lookAtMode = b; }
  void SetFollowMode(bool b) { follow = b; }
  void SetLinked(bool b) { linked = b; }
  void EnablePath() { onPath = true; }
  void SetViewerMode(bool b) { viewerMode = b; }
  bool IsViewerMode() const { return viewerMode; }
  void EnableUpDown(bool b) { upDownEnabled = b; }
  void EnableCollisions(bool b) { collisions = b; }
  void EnableTerrainTracking(bool b) { terrainTracking = b; }
  void EnableYaw(bool b) { yawEnabled = b; }
  void EnablePitch(bool b) { pitchEnabled = b; }
  void SetSpeed(float v);
  void SetRotationSpeed(float v);
  float GetRotationSpeed() const { return rotationSpeed; }
  void SetPitchSpeed(float v);
  void SetZoomSpeed(float v) { zoomSpeed = v; }
  void SetYawLimits(float minimum, float maximum);
  void SetPitchLimits(float minimum, float maximum);
  void SetMinDistance(float squared) { minDistance2 = squared; }
  void SetMaxDistance(float squared) { maxDistance2 = squared; }
  void SetFallParameters(float threshold, float startSpeed, float acceleration);
  void SetFrozen(bool b) { frozen = b; }
  bool IsFrozen() const { return frozen; }
  void SetHeadingLocked(bool b) { headingLocked = b; }
  void SetLinkDelta(const ZVec3& v) { linkDelta = v; }
  void SetLinkedActor(ZActor* a) { linkedActor = a; }
  ZActor* GetLinkedActor() const { return linkedActor; }
  void AttachToActor(ZActor* a);
  // Clears a linked or navigation actor equal to `a` (the actor is going).
  void ForgetActor(const ZActor* a);
  ZVec3 GetPosition() const { return position; }
  ZVec3 GetPreviousPosition() const { return previousPosition; }
  ZVec3 GetLookAt() const { return lookAt; }
  ZVec3 GetForward() const { return moveDirection; }
  // The yaw; in look-at mode first recomputed from the direction to the
  // look-at point.
  float GetHeading();
  float GetFieldOfView() const { return fieldOfView; }
  void SetFieldOfView(float degrees) { fieldOfView = degrees; }
  float GetNearZ() const { return nearZ; }
  float GetFarZ() const { return farZ; }
  void SetClipPlanes(float nearPlane, float farPlane) {
    nearZ = nearPlane;
    farZ = farPlane;
  }
  // Appends the references of the five event lists to the actor's lists;
  // the records stay the camera's.
  void CopyEventsToActor(ZActor* actor) const;

  // ---- Saved world ----
  // The record: little-endian, references, lists and padding zero.
  void WriteRecord(uint8_t out[kRecordSize]) const;
  // Writes the record through the writer; 0.
  int SaveRaw(ZFileLoader& writer) const;
  // Takes the values of a record (never its references: engine, lists,
  // actors, models, views, clips and tracks stay) and leaves the reader just
  // past it: 0; 2 (nothing read) when the record does not fit.
  int LoadRaw(ZByteReader& reader);

  // ---- Navigation (camera_navigation.cpp) ----
  virtual void Update(float dt);
  void SetYaw(float angle, bool clamp);
  void OrbitYaw(float angle, bool clamp);
  void ChangePitch(float amount);
  void Zoom(float dt);
  void NormalizeAngles(bool clampYaw);
  void ClampYaw();
  void ClampPitch();
  void UpdateAnglesFromLookAt();
  void UpdateFollow(float dt);
  void StoreFollowDistance();
  void LookAtLinkedActor(float dt);

  // ---- Collision, ground and jumps (camera_collision.cpp) ----
  void StepForward();
  bool AvoidObstacles(float dt);
  void TrackTerrain();
  void Jump();

  // ---- Projection, view and stereo (camera_view.cpp) ----
  void ApplyProjection();
  void ApplyView();
  // The view matrix ApplyView last loaded (row-major, as ZMatrix4).
  const ZMatrix4& GetViewMatrix() const { return viewMatrix; }
  // The free view: Rx(-pitch) Ry(90 - yaw) Rx(-90) T(-eye).
  static ZMatrix4 BuildFreeView(float yaw, float pitch, const ZVec3& eye);
  // A look-at view with up (0, 0, 1).
  static ZMatrix4 BuildLookAtView(const ZVec3& eye, const ZVec3& target);
  void SetupMultiview(bool force);
  void SetupViewFrustum(int i);
  void ApplyViewFrustum();
  void SyncViewCameras();
  ZCamera* GetViewCamera(int i) const;
  int32_t GetViewTexture() const { return stripTexture; }
  void SetDepthScale(float value, bool recompute);
  void Set3DTo2D(float value, bool force);
  void StepDepthScale(bool up);
  void Step3DTo2D(bool up);
  void StepImagePlane(bool up);
  void StepEyeSeparation(bool up);
  void StepFov(bool up);
  void ResetStereo();
  void ToggleMoveMode();
  // The camera-info text, and the engine's info box when there is one.
  ZString InfoText() const;
  void UpdateInfoText();

  // ---- Camera animations (camera_animation.cpp, camera_animation_file.cpp) ----
  // Reads one ".zma" clip: 0, the file loader's code, or 1 for an
  // incomplete file ("File Error" shown, no clip added). Virtual so tests
  // can watch which files the scripts hand over.
  virtual int LoadAnimationFile(ZStringView path);
  void PlayAnimation(ZStringView name);
  void PlayAnimationIndex(int i);
  float GetAnimationTime() const { return clipTime; }
  void UpdateAnimation(float dt);
  float StartTime(const ZAnimation& clip) const;
  bool ClipPlays() const { return activeMarker != -1 && playing; }

  // ---- Fields (the world script writes some directly) ----
  ZEngine* engine;
  ZString name = u"UNNAMED_CAMERA";
  float fieldOfView = 45.0f;
  float nearZ = 0.1f;
  float farZ = 5000.0f;

  float yaw = 90.0f;
  float pitch = 0.0f;
  float sinYaw = 0.0f;
  float cosYaw = 0.0f;
  float yawMin = 0.0f;
  float yawMax = 360.0f;
  float pitchMin = -89.5f;
  float pitchMax = 89.5f;
  float stepLength = 0.0f;

  // Owned event records.
  std::vector<ZActorEvent*> enterVolumeEvents;
  std::vector<ZActorEvent*> exitVolumeEvents;
  std::vector<ZActorEvent*> keystrokeEvents;
  std::vector<ZActorEvent*> enterSphereEvents;
  std::vector<ZActorEvent*> stopSoundEvents;

  ZString pathName = u"PATH_NONE";
  ZString pathAnimationName = u"ANIMATION_NONE";
  ZString navigationTarget = u"NAVIGATION_SELF";
  ZString rotateTarget = u"ROTATE_NONE";
  ZString linkTarget = u"LINK_NONE";
  ZString lookAtTarget = u"LOOKAT_NONE";
  ZString lookAtFollowTarget = u"LOOKATANDFOLLOW_NONE";
  ZActor* navigationActor = nullptr;
  ZActor* linkedActor = nullptr;

  ZVec3 position{0.0f, 0.0f, 100.0f};
  ZVec3 basePosition{0.0f, 0.0f, 100.0f};
  ZVec3 previousPosition;
  ZVec3 stereoBasePosition;
  ZVec3 lookAt{0.0f, 1.0f, 100.0f};
  ZVec3 lookAtOffset;
  ZVec3 linkDelta;
  ZVec3 moveDirection{0.0f, 1.0f, 0.0f};
  ZMatrix4 scratchRotation;

  float moveSpeed = 6.0f;
  float rotationSpeed = 6.0f;
  float pitchSpeed = 1.0f;
  float zoomSpeed = 1.0f;
  float moveStep = 0.0f;
  float rotationStep = 0.0f;
  float pitchStep = 0.0f;
  bool upDownEnabled = false;
  bool yawEnabled = true;
  bool pitchEnabled = true;
  bool headingLocked = false;
  bool frozen = false;
  bool linked = false;
  bool lookAtMode = false;
  bool follow = false;
  bool onPath = false;
  bool collisions = true;
  bool terrainTracking = true;
  bool viewerMode = false;
  bool skipFollowAdjustment = false;
  float followDistance = 0.0f;
  float relativeYaw = 0.0f;
  float minDistance2 = 0.0f;
  float maxDistance2 = 1e17f;

  ZBallisticMotion motion;
  float walkJumpSpeed = 0.0f;
  bool walkJumpSpeedGiven = false;
  float idleJumpSpeed = 0.0f;
  bool idleJumpSpeedGiven = false;
  float jumpUpSpeed = 0.0f;
  float jumpForwardSpeed = 0.0f;
  float jumpGravity = 0.0f;
  float fallThreshold = 1e11f;
  float fallStartSpeed = 0.0f;
  float fallAcceleration = 0.0f;
  bool groundQueryPending = true;
  float initialGroundHeight = 0.0f;
  float groundHeight = -1000000.0f;
  ZModel* groundModel = nullptr;
  bool onLift = false;
  ZVec3 liftFloorOffset;
  bool ridingPlatform = false;
  ZVec3 platformPosition;
  ZVec3 platformRotation;
  ZMatrix4 platformInverse;
  ZModel* lastPlatformModel = nullptr;
  ZVec3 flightPosition;
  float probeLength = 5.0f;
  ZVec3 slideDirection;
  float slideFactor = 0.0f;

  float eyeSeparation = 2.56f;
  float baseEyeSeparation = 0.0f;
  float scaledEyeSeparation = 0.0f;
  float imagePlaneZ = 157.5f;
  float baseImagePlaneZ = 0.0f;
  float depthScale = 1.0f;
  float savedDepthScale = 0.0f;
  float factor3DTo2D = 1.0f;
  float saved3DTo2D = 0.0f;
  float imagePlaneWidth = 39.37f;
  float imagePlaneShift = 0.0f;
  bool expertMode = false;
  bool moveCameraMode = true;
  bool viewsBuilt = false;
  std::vector<ZCamera*> views;  // owned
  ZCamera* parent = nullptr;
  float eyeOffset = 0.0f;
  float frustumTop = 0.0f;
  float frustumBottom = 0.0f;
  float frustumLeft = 0.0f;
  float frustumRight = 0.0f;
  int32_t stripTexture = -1;
  ZMatrix4 viewMatrix;

  std::vector<ZAnimation> clips;
  std::vector<ZCameraTrack> tracks;
  int32_t currentClip = -1;
  float clipTime = 0.0f;
  bool playing = false;
  int32_t activeMarker = -1;
  bool reverse = false;

 private:
  // Rotates the offset from the look-at point by q degrees about z.
  void OrbitBy(float q);
  // The position a view sub-camera looks from: its parent's, shifted by
  // the eye offset across the parent's heading.
  ZVec3 ViewEyeShift() const;
  // The depth change of the stereo adjustments.
  void ApplyDepthChange();
  void ApplyStereoRelations();
  void MoveAlongView(float k);
  // Whether the face a collision query hit blocks the camera.
  bool BlocksCamera(int32_t model, int32_t part, bool onActor) const;
};
