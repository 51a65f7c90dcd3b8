// Time for the whole program: a performance counter with its frequency,
// 32-bit millisecond ticks and sleeps. Tests swap in a manual clock.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/system.h"

namespace plat {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual int64_t Counter() = 0;    // performance counter
  virtual int64_t Frequency() = 0;  // counts per second
  virtual uint32_t Ticks() = 0;     // milliseconds, wrapping at 2^32
  virtual void Sleep(uint32_t ms) = 0;
  // The wall-clock time of day (saved-game names): GetLocalTime unless a
  // clock says otherwise.
  virtual LocalTime Now();
};

// Monotonic time in nanoseconds.
class RealClock : public Clock {
 public:
  int64_t Counter() override;
  int64_t Frequency() override { return 1000000000; }
  uint32_t Ticks() override;
  void Sleep(uint32_t ms) override;
};

// Moves only when told to; a sleep advances it and is remembered. Atomic:
// a video's decoder thread reads it while a test moves it.
class ManualClock : public Clock {
 public:
  int64_t Counter() override { return counter_; }
  int64_t Frequency() override { return 1000000; }  // microseconds
  uint32_t Ticks() override { return static_cast<uint32_t>(counter_ / 1000); }
  void Sleep(uint32_t ms) override {
    slept_ms_ += ms;
    counter_ += static_cast<int64_t>(ms) * 1000;
  }
  void AdvanceSeconds(double s) { counter_ += static_cast<int64_t>(s * 1e6); }
  void AdvanceMs(int64_t ms) { counter_ += ms * 1000; }
  // The wall-clock time stands where it is set (the real one until then).
  LocalTime Now() override;
  void SetLocalTime(const LocalTime& t);
  uint64_t SleptMs() const { return slept_ms_; }

 private:
  std::atomic<int64_t> counter_{0};
  std::atomic<uint64_t> slept_ms_{0};
  bool localTimeSet_ = false;  // UI thread only, as the saves are
  LocalTime localTime_{};
};

// The clock in use (a real one unless replaced). Passing null restores it.
Clock& GetClock();
void SetClock(Clock* clock);

}  // namespace plat
