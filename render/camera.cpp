#include "render/camera.h"

#include <cmath>

ZCamera::ZCamera(ZEngine* engine) : engine_(engine) {}
ZCamera::~ZCamera() = default;

void ZCamera::SetName(ZStringView name) { name_ = ZString(name); }
void ZCamera::Update(float) {}
void ZCamera::ApplyProjection() {}
void ZCamera::SetupMultiview(bool) {}
void ZCamera::SyncViewCameras() {}

void ZCamera::StoreFollowDistance() {
  const float dx = lookAt_.x - position_.x;
  const float dy = lookAt_.y - position_.y;
  const float dz = lookAt_.z - position_.z;
  followDistance_ = std::sqrt(dx * dx + dy * dy + dz * dz);
}

void ZCamera::AttachToActor(ZActor* actor) { linkedActor_ = actor; }
