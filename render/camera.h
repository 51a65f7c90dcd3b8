// A named camera of the world. The world owns its cameras and updates and
// draws from the current one.
#pragma once

#include "core/math/vec3.h"
#include "platform/text.h"

class ZActor;
class ZEngine;

class ZCamera {
 public:
  explicit ZCamera(ZEngine* engine);
  // Virtual where the world calls it, so tests can watch the calls.
  virtual ~ZCamera();
  ZCamera(const ZCamera&) = delete;
  ZCamera& operator=(const ZCamera&) = delete;

  void SetName(ZStringView name);
  const ZString& GetName() const { return name_; }

  // The per-frame navigation update.
  virtual void Update(float dt);
  // Loads the projection for this camera.
  void ApplyProjection();
  // Builds the stereo views (only in stereo mode unless forced) and copies
  // the camera's state into them.
  void SetupMultiview(bool force);
  void SyncViewCameras();

  const ZVec3& GetPosition() const { return position_; }
  void SetPosition(const ZVec3& p) { position_ = p; }
  const ZVec3& GetLookAt() const { return lookAt_; }
  void SetLookAt(const ZVec3& p) { lookAt_ = p; }
  void StoreFollowDistance();
  void AttachToActor(ZActor* actor);

  float GetFieldOfView() const { return fieldOfView_; }
  void SetFieldOfView(float degrees) { fieldOfView_ = degrees; }
  float GetNearZ() const { return nearZ_; }
  float GetFarZ() const { return farZ_; }
  void SetClipPlanes(float nearZ, float farZ) {
    nearZ_ = nearZ;
    farZ_ = farZ;
  }

 private:
  ZEngine* engine_;
  ZString name_ = u"UNNAMED_CAMERA";
  float fieldOfView_ = 45.0f;
  float nearZ_ = 0.1f;
  float farZ_ = 5000.0f;
  ZVec3 position_{0.0f, 0.0f, 100.0f};
  ZVec3 lookAt_{0.0f, 1.0f, 100.0f};
  float followDistance_ = 0.0f;
  ZActor* linkedActor_ = nullptr;
};
