// An engine, a manual clock the decoder threads read, the committed clips
// and a stand-in main window whose procedure hands video events to the
// texture manager, as the program's main window does.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/engine.h"
#include "core/gl_window.h"
#include "io/message_log.h"
#include "media/video_texture.h"
#include "model/object.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "render/texture_manager.h"
#include "support/test_support.h"

namespace vtest {

inline std::string ClipPath(const char* leaf) {
  return std::string(VELMORA_SOURCE_DIR) + "/tests/video/data/" + leaf;
}

// Polls until the condition holds; the limit is generous because sanitizer
// builds on a busy machine are slow.
inline bool WaitUntil(const std::function<bool()>& done, double seconds = 30.0) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

inline int64_t VideoWindowProc(plat::Window* window, uint32_t message, uint64_t wParam, int64_t lParam) {
  if (message == WM_VIDEO_EVENT && gEngine && gEngine->textureManager) {
    gEngine->textureManager->DispatchVideoEvents(static_cast<long>(lParam));
    return 0;
  }
  return plat::DefWindowProc(window, message, wParam, lParam);
}

class VideoFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::ResetEvents();
    engine = std::make_unique<ZEngine>();
    gEngine = engine.get();
    engine->texturesFolder = W(dir.Path().string()) + u"/";
    engine->mainWindow = reinterpret_cast<plat::Window*>(windowStorage);
    plat::SetWindowProc(engine->mainWindow, VideoWindowProc);
  }
  void TearDown() override {
    objects.clear();  // each deletes the video it owns
    plat::SetWindowProc(engine->mainWindow, nullptr);
    plat::ResetEvents();
    plat::SetClock(nullptr);
    gEngine = nullptr;
    engine.reset();
  }

  // A part showing the video of `path` (absolute), listed as the video
  // mode of an actor script lists it; null when the open failed.
  ZVideoTexture* Show(const std::string& path) {
    auto object = std::make_unique<ZObject>(engine.get());
    auto* video = new ZVideoTexture(engine.get(), object.get());
    if (!video->Open(W(path), 1)) {
      delete video;
      return nullptr;
    }
    object->videoTexture = video;
    engine->textureManager->AddVideoObject(object.get());
    objects.push_back(std::move(object));
    return video;
  }

  void UseManualClock() { plat::SetClock(&clock); }

  // Runs the main loop's message step until the queue is empty; the number
  // of messages handled.
  int PumpMessages() {
    int n = 0;
    plat::WindowMessage m;
    while (plat::PeekWindowMessage(m)) {
      plat::DispatchWindowMessage(m);
      ++n;
    }
    return n;
  }

  // Moves the manual clock on in steps, letting the decoder threads catch
  // up and the main loop take their events after each step.
  void Play(double seconds, const std::vector<ZVideoTexture*>& videos, double step = 0.05) {
    for (double t = 0.0; t < seconds - 1e-9; t += step) {
      clock.AdvanceSeconds(step);
      for (int round = 0; round < 100; ++round) {
        for (ZVideoTexture* v : videos) {
          ASSERT_TRUE(WaitUntil([&] { return v->DecoderSettled(clock.Counter()); })) << "the decoder never settled";
        }
        if (PumpMessages() == 0) break;
      }
    }
  }

  MessageLog log;
  TempDir dir;
  plat::ManualClock clock;
  alignas(16) unsigned char windowStorage[64] = {};
  std::unique_ptr<ZEngine> engine;
  std::vector<std::unique_ptr<ZObject>> objects;
};

}  // namespace vtest
