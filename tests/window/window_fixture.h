// What every test of a real window needs: a private user store, the shown
// messages kept, an empty event queue, no input from the desktop, and the
// engine and application it made taken down before the next test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "core/app.h"
#include "core/engine.h"
#include "io/message_log.h"
#include "platform/events.h"
#include "platform/sdl_video.h"
#include "support/test_support.h"

namespace vtest {

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VELMORA_HKCU", (tmp_.Path() / "user.ini").c_str(), 1);
    plat::ResetEvents();
    plat::IgnoreSystemInput(true);
    ASSERT_TRUE(plat::InitVideo()) << plat::LastVideoError();
  }
  void TearDown() override {
    app_.reset();
    delete engine_;
    engine_ = nullptr;
    plat::ResetEvents();
    plat::IgnoreSystemInput(false);
    unsetenv("VELMORA_HKCU");
  }

  TempDir tmp_;
  MessageLog log_;
  std::vector<ShownMessage>& messages_ = log_.messages;
  ZEngine* engine_ = nullptr;
  std::unique_ptr<ZApp> app_;
};

}  // namespace vtest
