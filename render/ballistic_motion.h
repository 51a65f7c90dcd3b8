// Closed-form flight under constant acceleration: jumps, falls and thrown
// bodies. The owner starts a flight, advances it every frame, tests the
// segment it moved through against the trees and ends or restarts it; the
// record itself knows nothing of collisions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/math/vec3.h"

class ZBallisticMotion {
 public:
  ZBallisticMotion() = default;
  ~ZBallisticMotion() = default;

  // A new flight from `position`: time 0, not deflected, in flight.
  void Start(ZVec3 position, ZVec3 velocity, ZVec3 acceleration);
  // Moves the clock on by dt and returns the position, always evaluated
  // from the start of the flight, so the result does not depend on how the
  // frame times were divided. Does not look at the in-flight flag.
  ZVec3 Advance(float dt);

  void SetInFlight(bool b) { inFlight_ = b ? 1 : 0; }
  bool IsInFlight() const { return inFlight_ != 0; }
  void SetJumpEnabled(bool b) { jumpEnabled_ = b ? 1 : 0; }
  bool IsJumpEnabled() const { return jumpEnabled_ != 0; }
  void SetDeflected(bool b) { deflected_ = b ? 1 : 0; }
  bool IsDeflected() const { return deflected_ != 0; }
  ZVec3 GetVelocity() const { return velocity_; }
  ZVec3 GetAcceleration() const { return acceleration_; }
  ZVec3 GetPosition() const { return position_; }
  float GetTime() const { return time_; }
  // Shifting the start of a running flight moves its whole remaining path.
  void SetStartPosition(ZVec3 p) { startPosition_ = p; }
  ZVec3 GetStartPosition() const { return startPosition_; }

  // The 68-byte record of saved worlds: the five vectors, the time and the
  // three flags, little-endian, one padding byte.
  static constexpr size_t kRecordSize = 68;
  void WriteRecord(uint8_t* out) const;
  void ReadRecord(const uint8_t* in);

 private:
  ZVec3 position_;
  ZVec3 velocity_;
  ZVec3 startPosition_;
  ZVec3 startVelocity_;
  ZVec3 acceleration_;
  float time_ = 0.0f;
  uint8_t inFlight_ = 0;
  uint8_t jumpEnabled_ = 0;
  uint8_t deflected_ = 0;
};
