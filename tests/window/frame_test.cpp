// The frame render: presenting, the stereo strip and its composite, and the
// frame-dump viewer's test images.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "actor/gui/gui_manager.h"
#include "core/app.h"
#include "core/engine.h"
#include "core/gl_window.h"
#include "core/test_image_list.h"
#include "core/world.h"
#include "platform/events.h"
#include "platform/message_box.h"
#include "platform/sdl_video.h"
#include "render/camera.h"
#include "render/shader_manager.h"
#include "shaders/shader_support.h"
#include "support/test_support.h"
#include "window/window_fixture.h"

namespace {

// Counts Draw calls instead of drawing, so tests can check the overlay is drawn exactly once per
// frame.
class CountingGui : public ZGuiManager {
 public:
  using ZGuiManager::ZGuiManager;
  void Draw() override { ++draws; }
  int draws = 0;
};

class Frame : public vtest::WindowTest {
 protected:
  static constexpr int kW = 64;
  static constexpr int kH = 32;

  // A windowed application; the shaders come from an install folder with
  // or without the composite's program.
  ZApp& MakeApp(bool withMix8) {
    // ShipAll installs every shader program, including mix8; without it the stereo composite has
    // no program.
    if (withMix8) install_.ShipAll();
    engine_ = new ZEngine();
    engine_->displayMode = kDisplayWindow;
    engine_->screenWidth = kW;
    engine_->screenHeight = kH;
    app_ = std::make_unique<ZApp>(engine_);
    EXPECT_TRUE(app_->CreateMainWindow());
    engine_->shaderManager->Init();
    ZWorld& w = *app_->world;
    // The window has to exist before the shader manager's Init; the world's own GUI manager is
    // then swapped for the counting one, which the world owns from here on.
    delete w.guiManager;
    gui_ = new CountingGui(engine_);
    w.guiManager = gui_;
    camera_ = new ZCamera(engine_);
    w.cameras.push_back(camera_);
    w.currentCamera = camera_;
    return *app_;
  }
  void StartStereo() {
    engine_->stereo = 1;
    engine_->viewCount = 8;
    // With 8 views, SetupMultiview builds the view strip, and each view keeps the full screen
    // height kH.
    camera_->SetupMultiview(false);
    ASSERT_TRUE(camera_->viewsBuilt);
    ASSERT_EQ(engine_->viewHeight, kH);
  }
  uint32_t Swaps() const { return app_->window->SwapCount(); }

  vtest::InstallFolder install_;
  CountingGui* gui_ = nullptr;  // owned by the world
  ZCamera* camera_ = nullptr;   // owned by the world
};

TEST_F(Frame, WithoutFocusNothingIsPresentedInAnyState) {
  ZApp& app = MakeApp(true);
  ZEngine& e = *engine_;
  StartStereo();
  // All four combinations: with focus 0 nothing is swapped, and with focus 1 each render swaps
  // exactly once.
  for (int running : {0, 1}) {
    for (int stereo : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "running " << running << " stereo " << stereo);
      e.running = static_cast<uint8_t>(running);
      e.stereo = static_cast<uint8_t>(stereo);
      e.focus = 0;
      const uint32_t before = Swaps();
      app.Render();
      EXPECT_EQ(Swaps(), before);
      e.focus = 1;
      app.Render();
      EXPECT_EQ(Swaps(), before + 1);
    }
  }
}

TEST_F(Frame, StereoDrawsEightViewsIntoTheStripAndComposesThem) {
  ZApp& app = MakeApp(true);
  ZEngine& e = *engine_;
  StartStereo();
  e.running = 1;
  std::vector<int> seen;
  // View v is a flat grey of 32 v.
  app.SetViewRenderHook([&](int v) {
    seen.push_back(e.viewIndex);
    EXPECT_EQ(v, e.viewIndex);
    glClearColor(32.0f * v / 255.0f, 32.0f * v / 255.0f, 32.0f * v / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  });
  const uint32_t before = Swaps();
  app.Render();
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  // Views run in order 0 to 7 with viewIndex matching, and viewIndex is left at -1 once the frame
  // is done.
  EXPECT_EQ(e.viewIndex, -1);
  EXPECT_EQ(gui_->draws, 1);
  EXPECT_EQ(Swaps(), before + 1);
  EXPECT_EQ(e.quit, 0);
  EXPECT_TRUE(messages_.empty());

  // The strip: view v at rows (7 - v) x view height.
  std::vector<uint8_t> strip(static_cast<size_t>(kW) * kH * 8 * 3);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(camera_->GetViewTexture()));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, strip.data());
  for (int v = 0; v < 8; ++v) {
    // The strip is 8 × kH rows high, so view 0 sits at rows 224 to 255; the middle pixel of each
    // view's band should be close to 32 v.
    const int row = (7 - v) * kH + kH / 2;
    EXPECT_NEAR(strip[(static_cast<size_t>(row) * kW + kW / 2) * 3], 32 * v, 1) << "view " << v;
  }

  // The screen: channel c of pixel (x, y) comes from view (3x + c + y) mod 8.
  // A frame marked as picking is composed but not swapped, so the back
  // buffer still holds it.
  e.renderMode = kGlSelect;
  app.Render();
  EXPECT_EQ(Swaps(), before + 1);
  EXPECT_EQ(e.renderMode, kGlRender);
  std::vector<uint8_t> screen(static_cast<size_t>(kW) * kH * 3);
  glReadPixels(0, 0, kW, kH, GL_RGB, GL_UNSIGNED_BYTE, screen.data());
  int wrong = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      for (int c = 0; c < 3; ++c) {
        // For example, x = 1, c = 2, y = 0 gives (3 + 2) mod 8 = 5, so the expected value is 160;
        // a tolerance of 2 allows for rounding.
        const int v = (3 * x + c + y) % 8;
        if (std::abs(screen[(static_cast<size_t>(y) * kW + x) * 3 + c] - 32 * v) > 2) ++wrong;
      }
  EXPECT_EQ(wrong, 0);
}

TEST_F(Frame, StereoWithoutTheCompositeProgramQuitsUnpresented) {
  ZApp& app = MakeApp(false);
  ZEngine& e = *engine_;
  ASSERT_FALSE(e.shaderManager->HasShader(u"mix8"));
  StartStereo();
  e.running = 1;
  const uint32_t before = Swaps();
  app.Render();
  // Without mix8 the frame is never swapped, quit is set and exactly one message box is shown.
  EXPECT_EQ(Swaps(), before);
  EXPECT_EQ(e.quit, 1);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].caption, u"Incorrect Configuration");
  EXPECT_EQ(messages_[0].text,
            u"Incorrect Monitor Configuration.\nPlease Reconcile Configuration Utility with Correct Primary Monitor");
}

TEST_F(Frame, StereoBeforeTheWorldRunsDrawsOnlyTheOverlay) {
  ZApp& app = MakeApp(true);
  ZEngine& e = *engine_;
  StartStereo();
  int views = 0;
  app.SetViewRenderHook([&](int) { ++views; });
  const uint32_t before = Swaps();
  app.Render();
  // Stereo with running still 0: no view is rendered, yet the overlay is drawn and swapped, and
  // viewIndex stays at 0.
  EXPECT_EQ(views, 0);
  EXPECT_EQ(gui_->draws, 1);
  EXPECT_EQ(Swaps(), before + 1);
  EXPECT_EQ(e.viewIndex, 0);
}

TEST_F(Frame, APickingFrameIsNotPresented) {
  ZApp& app = MakeApp(true);
  ZEngine& e = *engine_;
  e.running = 1;
  // A pending click makes the next render a picking pass: nothing is swapped and the mode returns
  // to kGlRender, so the following render presents normally.
  e.clickPending = 1;
  const uint32_t before = Swaps();
  app.Render();
  EXPECT_EQ(Swaps(), before);
  EXPECT_EQ(e.renderMode, kGlRender);
  app.Render();
  EXPECT_EQ(Swaps(), before + 1);
}

// A BMP-like file: the pixel offset at byte 10, then what follows.
std::string TestBmp(uint32_t offset, size_t size) {
  std::string b(size, '\x40');
  // Writes the pixel offset little-endian into bytes 10 to 13 over the 0x40 fill.
  for (int i = 0; i < 4; ++i) b[10 + i] = static_cast<char>(offset >> (8 * i));
  return b;
}

TEST_F(Frame, TestImagesTakeOnlyWholeScreensInsideTheirFile) {
  ZApp& app = MakeApp(true);
  // 64 × 32 × 3 = 6144 bytes. Slot 0 fits exactly, slot 1's offset is past the end, slot 2 needs
  // 60 + 6144 bytes of a 6198-byte file, slot 3 is shorter than a header, and slot 4 fits from
  // offset 14.
  const size_t screen = static_cast<size_t>(kW) * kH * 3;
  tmp_.Write("bmp/test000.bmp", TestBmp(54, 54 + screen));           // exact fit
  tmp_.Write("bmp/test001.bmp", TestBmp(0xFFFFFFF0u, 54 + screen));  // offset past the end
  tmp_.Write("bmp/test002.bmp", TestBmp(60, 54 + screen));           // pixels run past the end
  tmp_.Write("bmp/test003.bmp", std::string(8, 'B'));                // shorter than a header
  tmp_.Write("bmp/test004.bmp", TestBmp(14, 14 + screen));
  // No test005: the loading stops there.
  tmp_.Write("bmp/test006.bmp", TestBmp(54, 54 + screen));
  app.testImageBase = ZString((tmp_.Path() / "bmp" / "test").u16string());
  app.LoadTestImages();
  ASSERT_NE(app.testImages, nullptr);
  EXPECT_EQ(app.testImages->Size(), 20);
  const bool filled[] = {true, false, false, false, true, false, false};
  // The table has 20 slots, but only 0 and 4 are filled; slot 6 stays empty because loading stops
  // at the missing test005.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(app.testImages->Get(i) != nullptr, filled[i]) << "slot " << i;
  // The fill byte shows the pixels were read from the file.
  EXPECT_EQ(app.testImages->Get(0)[0], 0x40);
}

}  // namespace
