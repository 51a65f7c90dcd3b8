/*
 * Backs RealClock with CLOCK_MONOTONIC in nanoseconds and keeps the program's clock in an atomic
 * pointer that SetClock swaps, null selecting the static RealClock.
 */
#include "platform/clock.h"

#include <time.h>

#include <atomic>

namespace plat {

int64_t RealClock::Counter() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

uint32_t RealClock::Ticks() { return static_cast<uint32_t>(Counter() / 1000000); }

void RealClock::Sleep(uint32_t ms) {
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
  // An interrupted nanosleep writes the time left back into ts, so the loop sleeps out the rest.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

LocalTime Clock::Now() { return GetLocalTime(); }

LocalTime ManualClock::Now() { return localTimeSet_ ? localTime_ : Clock::Now(); }

void ManualClock::SetLocalTime(const LocalTime& t) {
  localTime_ = t;
  localTimeSet_ = true;
}

namespace {
RealClock gRealClock;
std::atomic<Clock*> gClock{&gRealClock};
}  // namespace

Clock& GetClock() { return *gClock.load(); }
void SetClock(Clock* clock) { gClock.store(clock ? clock : &gRealClock); }

}  // namespace plat
