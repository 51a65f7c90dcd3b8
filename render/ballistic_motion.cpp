/*
 * Keeps a flight under constant acceleration as a start point, start velocity and elapsed time, so
 * each Advance recomputes the state from these instead of stepping it. Start resets the clock and
 * its own flags but leaves jump enablement as it was. WriteRecord and ReadRecord copy the whole
 * state in one fixed field order.
 */
#include "render/ballistic_motion.h"

#include <cstring>

void ZBallisticMotion::Start(ZVec3 position, ZVec3 velocity, ZVec3 acceleration) {
  position_ = startPosition_ = position;
  velocity_ = startVelocity_ = velocity;
  acceleration_ = acceleration;
  time_ = 0.0f;
  deflected_ = 0;
  inFlight_ = 1;
}

ZVec3 ZBallisticMotion::Advance(float dt) {
  time_ += dt;
  velocity_ = startVelocity_ + acceleration_ * time_;
  // p0 + v0·t + a·t²/2. With a start height of 0, upward speed 5, acceleration -10 and t 0.5, the
  // height is 2.5 - 1.25 = 1.25.
  position_ = startPosition_ + startVelocity_ * time_ + acceleration_ * (time_ * (time_ * 0.5f));
  return position_;
}

namespace {
void PutVec(uint8_t*& p, const ZVec3& v) {
  const float f[3] = {v.x, v.y, v.z};
  std::memcpy(p, f, sizeof f);
  p += sizeof f;
}
ZVec3 GetVec(const uint8_t*& p) {
  float f[3];
  std::memcpy(f, p, sizeof f);
  p += sizeof f;
  return {f[0], f[1], f[2]};
}
}  // namespace

// Floats are stored as they lie in memory: the build targets little-endian
// machines only (checked in the camera record).
void ZBallisticMotion::WriteRecord(uint8_t* out) const {
  // Zeroing first writes the padding byte as 0. The five vectors take bytes 0–59, the time 60–63
  // and the flags 64–66.
  std::memset(out, 0, kRecordSize);
  uint8_t* p = out;
  PutVec(p, position_);
  PutVec(p, velocity_);
  PutVec(p, startPosition_);
  PutVec(p, startVelocity_);
  PutVec(p, acceleration_);
  std::memcpy(p, &time_, 4);
  p += 4;
  p[0] = inFlight_;
  p[1] = jumpEnabled_;
  p[2] = deflected_;
}

void ZBallisticMotion::ReadRecord(const uint8_t* in) {
  const uint8_t* p = in;
  position_ = GetVec(p);
  velocity_ = GetVec(p);
  startPosition_ = GetVec(p);
  startVelocity_ = GetVec(p);
  acceleration_ = GetVec(p);
  std::memcpy(&time_, p, 4);
  p += 4;
  // Any nonzero flag byte reads as set.
  inFlight_ = p[0] ? 1 : 0;
  jumpEnabled_ = p[1] ? 1 : 0;
  deflected_ = p[2] ? 1 : 0;
}
