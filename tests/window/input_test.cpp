// The input pass, driven pass by pass with injected keys and mouse events.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/engine.h"
#include "core/input.h"
#include "core/intro.h"
#include "core/world.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "platform/sdl_video.h"
#include "render/camera.h"
#include "support/gl_context.h"
#include "support/test_support.h"

namespace {

class InputPass : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::ResetEvents();
    plat::IgnoreSystemInput(true);
    ASSERT_TRUE(plat::InitVideo()) << plat::LastVideoError();
    plat::SetClock(&clock_);
    Start({});
  }
  // A running engine of these variants, its application and a current camera.
  void Start(const ZVariantFlags& variants) {
    app_.reset();
    engine_ = std::make_unique<ZEngine>(variants);
    app_ = std::make_unique<ZApp>(engine_.get());
    ASSERT_TRUE(app_->input->Init(nullptr, nullptr, false, 0x11));
    camera_ = new ZCamera(engine_.get());
    app_->world->cameras.push_back(camera_);
    app_->world->currentCamera = camera_;
    engine_->running = 1;
  }
  void TearDown() override {
    app_.reset();
    engine_.reset();
    plat::SetClock(nullptr);
    plat::ResetEvents();
    plat::IgnoreSystemInput(false);
  }
  void Pass(bool play = true) { app_->ProcessInput(play); }
  void Key(const char* name, bool down) { ASSERT_TRUE(plat::InjectKey(name, down)); }

  plat::ManualClock clock_;
  std::unique_ptr<ZEngine> engine_;
  std::unique_ptr<ZApp> app_;
  ZCamera* camera_ = nullptr;  // owned by the world
};

TEST_F(InputPass, NormalModeClickFiresOnPressAndMoveBeyondTenDrags) {
  ZEngine& e = *engine_;
  e.clickArmed = 1;
  // A press with a move of 10: still a click, pending on the press.
  plat::InjectMouseButton(0, true);
  plat::InjectMouseMove(10, 0);
  Pass();
  EXPECT_EQ(e.mouseButtonState, 1);
  EXPECT_EQ(e.clickPending, 1);
  EXPECT_EQ(e.leftButtonPressed, 1);
  EXPECT_EQ(e.mouseDx, 10);
  Pass();  // held, still
  EXPECT_EQ(e.leftButtonPressed, 0) << "the new-press flag lasts one pass";
  plat::InjectMouseButton(0, false);
  Pass();
  EXPECT_EQ(e.mouseButtonState, 3);
  EXPECT_EQ(e.clickArmed, 1);
  Pass();
  EXPECT_EQ(e.mouseButtonState, 0);

  // A move of 11 in the press's pass: a drag, no click.
  e.clickPending = 0;
  e.clickArmed = 1;
  plat::InjectMouseButton(0, true);
  plat::InjectMouseMove(0, -11);
  Pass();
  EXPECT_EQ(e.mouseButtonState, 2);
  EXPECT_EQ(e.dragging, 1);
  EXPECT_EQ(e.clickPending, 0);
  plat::InjectMouseButton(0, false);
  Pass();
  EXPECT_EQ(e.mouseButtonState, 0);
  EXPECT_EQ(e.clickPending, 0);
}

TEST_F(InputPass, ViewerModeClickFiresOnAnUndraggedRelease) {
  ZEngine& e = *engine_;
  camera_->SetViewerMode(true);
  e.clickArmed = 0;
  // Press, move 2, release: the threshold is 1, so it is a drag.
  plat::InjectMouseButton(0, true);
  Pass();
  plat::InjectMouseMove(2, 0);
  Pass();
  EXPECT_EQ(e.mouseButtonState, 2);
  plat::InjectMouseButton(0, false);
  Pass();
  EXPECT_EQ(e.clickPending, 0);

  // Press and release without moving: one click, on the release.
  e.clickArmed = 0;
  plat::InjectMouseButton(0, true);
  Pass();
  EXPECT_EQ(e.clickPending, 0);
  plat::InjectMouseButton(0, false);
  Pass();
  EXPECT_EQ(e.clickPending, 1);
}

TEST_F(InputPass, WheelRightClickAndMovementFlags) {
  ZEngine& e = *engine_;
  plat::InjectWheel(1);
  Pass();
  EXPECT_EQ(e.mouseWheel, 120);
  Pass();
  EXPECT_EQ(e.mouseWheel, 0);

  ZActor* someActor = reinterpret_cast<ZActor*>(&e);
  e.selectedActor = someActor;
  plat::InjectMouseButton(1, true);
  Pass();
  EXPECT_EQ(e.selectedActor, nullptr);
  plat::InjectMouseButton(1, false);

  // The package player clears the walk and turn flags at the end of every
  // pass: there W, S, A, D, Q, E and the Left and Right arrows move nothing,
  // while the Up and Down arrows, Page Up, Page Down and R keep theirs.
  struct Case {
    const char* key;
    uint8_t ZEngine::*flag;
    bool inThePlayer;
  };
  const Case cases[] = {
      {"W", &ZEngine::moveForward, false},       {"S", &ZEngine::moveBack, false},
      {"A", &ZEngine::moveLeft, false},          {"Left", &ZEngine::moveLeft, false},
      {"D", &ZEngine::moveRight, false},         {"Right", &ZEngine::moveRight, false},
      {"Q", &ZEngine::moveQ, false},             {"E", &ZEngine::moveE, false},
      {"PageUp", &ZEngine::movePageUp, true},    {"PageDown", &ZEngine::movePageDown, true},
      {"Up", &ZEngine::moveUpArrow, true},       {"Down", &ZEngine::moveDownArrow, true},
      {"R", &ZEngine::moveR, true},
  };
  const std::vector<uint8_t ZEngine::*> all = {
      &ZEngine::moveForward, &ZEngine::moveBack,    &ZEngine::moveLeft,    &ZEngine::moveRight,
      &ZEngine::moveQ,       &ZEngine::moveE,       &ZEngine::movePageUp,  &ZEngine::movePageDown,
      &ZEngine::moveUpArrow, &ZEngine::moveDownArrow, &ZEngine::moveR};
  for (const bool player : {false, true}) {
    SCOPED_TRACE(player ? "player" : "standard");
    if (player) {
      ZVariantFlags variants;
      variants.player = 1;
      Start(variants);
    }
    ZEngine& engine = *engine_;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.key);
      Key(c.key, true);
      Pass();
      const bool set = !player || c.inThePlayer;
      for (auto flag : all) EXPECT_EQ(engine.*flag, flag == c.flag && set ? 1 : 0);
      Key(c.key, false);
      Pass();
      EXPECT_EQ(engine.*(c.flag), 0);
    }
    // "J" names no movement of its own.
    Key("J", true);
    Pass();
    EXPECT_EQ(engine.movePageDown, 0);
    Key("J", false);
  }
}

TEST_F(InputPass, TogglesReloadAndPause) {
  ZEngine& e = *engine_;
  // F1 flips on its release, once per press.
  Key("F1", true);
  Pass();
  Pass();
  EXPECT_EQ(e.showFrameRate, 0);
  Key("F1", false);
  Pass();
  EXPECT_EQ(e.showFrameRate, 1);
  Pass();
  EXPECT_EQ(e.showFrameRate, 1);

  // Ctrl+P twice: on, then off.
  for (uint8_t expected : {1, 0}) {
    Key("Right Ctrl", true);
    Key("P", true);
    Pass();
    Key("P", false);
    Pass();
    Key("Right Ctrl", false);
    Pass();
    EXPECT_EQ(e.pause, expected);
  }

  // Right Ctrl+F7 never reloads; left Ctrl+F7 only in play.
  Key("Right Ctrl", true);
  Key("F7", true);
  Pass();
  EXPECT_EQ(e.reloadRequest, 0);
  Key("Right Ctrl", false);
  Key("Left Ctrl", true);
  Pass(false);
  EXPECT_EQ(e.reloadRequest, 0);
  Pass(true);
  EXPECT_EQ(e.reloadRequest, 1);
  Key("Left Ctrl", false);
  Key("F7", false);
}

TEST_F(InputPass, HeldEnterAdvancesTheIntroOnlyOnRelease) {
  ZEngine& e = *engine_;
  // An empty intro ends on its first advance.
  ZIntro intro(&e);
  e.intro = &intro;
  e.introShowing = 1;
  Key("Return", true);
  for (int i = 0; i < 5; ++i) {
    Pass(false);
    EXPECT_EQ(e.introShowing, 1) << "pass " << i;
  }
  Key("Return", false);
  Pass(false);
  EXPECT_EQ(e.introShowing, 0);
  e.intro = nullptr;
}

class StereoInput : public InputPass {
 protected:
  void SetUp() override {
    InputPass::SetUp();
    gl_ = std::make_unique<vtest::GlContext>(64, 64);
    ASSERT_TRUE(gl_->Ok()) << gl_->Error();
    engine_->stereo = 1;
    engine_->glContext = gl_->Handle();
  }
  void TearDown() override {
    app_.reset();
    engine_.reset();
    gl_.reset();
    InputPass::TearDown();
  }
  std::unique_ptr<vtest::GlContext> gl_;
  vtest::TempDir tmp_;
};

TEST_F(StereoInput, DepthKeysRepeatAtMostEvery51Ms) {
  const float start = camera_->depthScale = 0.5f;
  Key("1", true);
  Key("-", true);
  int steps = 0;
  float last = start;
  // 100 passes of 10 ms: 1 s, so at most 1000 / 51 steps.
  for (int i = 0; i < 100; ++i) {
    clock_.AdvanceMs(10);
    Pass();
    if (camera_->depthScale != last) ++steps;
    last = camera_->depthScale;
  }
  EXPECT_GE(steps, 15);
  EXPECT_LE(steps, 1000 / 51);
  EXPECT_LT(camera_->depthScale, start);
  Key("1", false);
  Key("-", false);
}

TEST_F(StereoInput, CtrlLWritesTheLogEverySecondPass) {
  ZEngine& e = *engine_;
  std::filesystem::create_directories(tmp_.Path() / "scripts");
  e.projectFolder = ZString(tmp_.Path().u16string());
  camera_->depthScale = 0.75f;
  camera_->factor3DTo2D = 1.5f;
  camera_->eyeSeparation = 2.56f;
  camera_->imagePlaneZ = 157.5f;
  camera_->fieldOfView = 45.0f;
  const auto log = tmp_.Path() / "scripts" / "stereoLog.txt";
  Key("Left Ctrl", true);
  Key("L", true);
  int writes = 0;
  std::string bytes;
  for (int i = 0; i < 4; ++i) {
    Pass();
    if (!std::filesystem::exists(log)) continue;
    ++writes;
    std::ifstream in(log, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    in.close();
    std::filesystem::remove(log);
  }
  EXPECT_EQ(writes, 2);
  Key("L", false);
  Key("Left Ctrl", false);
  Pass();
  const std::string text =
      "Depth Scale: 0.750000\r\n3D to 2D: 1.500000\r\nEye Separation: 2.560000\r\n"
      "Image Plane Distance: 157.500000\r\nCamera FOV: 45.000000";
  std::string expected;
  for (char c : text) expected += std::string{c, '\0'};
  EXPECT_EQ(bytes, expected);

  // A scripts folder that is not there: nothing is written anywhere.
  e.projectFolder = ZString((tmp_.Path() / "missing").u16string());
  Key("Right Ctrl", true);
  Key("L", true);
  Pass();
  Pass();
  EXPECT_FALSE(std::filesystem::exists(tmp_.Path() / "missing"));
  Key("L", false);
  Key("Right Ctrl", false);
}

}  // namespace
