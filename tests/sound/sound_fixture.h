// An engine with a real sound manager on OpenAL Soft's null device (the test
// environment sets ALSOFT_DRIVERS), and its messages captured.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "core/engine.h"
#include "io/message_log.h"
#include "media/sound.h"
#include "media/sound_manager.h"

namespace vtest {

// Polls until the condition holds or the limit passes; the limits are
// generous because sanitizer builds on a busy machine are slow.
inline bool WaitUntil(const std::function<bool()>& done, double seconds = 20.0) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class SoundFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = std::make_unique<ZEngine>();
    engine->soundManager = new ZSoundManager(engine.get());
    manager = engine->soundManager;
    ASSERT_NE(manager->GetDevice(), nullptr) << "the null device should open";
  }
  void TearDown() override { engine.reset(); }

  // A sound over an image the test keeps.
  std::unique_ptr<ZSound> Cached(const std::vector<uint8_t>& bytes) {
    return std::make_unique<ZSound>(engine.get(), u"s", u"", &bytes);
  }

  MessageLog log;
  std::unique_ptr<ZEngine> engine;
  ZSoundManager* manager = nullptr;
};

}  // namespace vtest
