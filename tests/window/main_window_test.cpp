// The main window with a real GL context on the virtual screen.
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/engine.h"
#include "core/gl_window.h"
#include "core/intro.h"
#include "core/world.h"
#include "draw/draw_fixture.h"
#include "platform/display.h"
#include "platform/events.h"
#include "platform/message_box.h"
#include "platform/registry.h"
#include "platform/sdl_video.h"
#include "render/camera.h"
#include "render/frustum_gl.h"
#include "render/octree.h"
#include "scene/scene_world.h"
#include "support/gl_context.h"
#include "support/test_support.h"
#include "window/window_fixture.h"

namespace {

class MainWindow : public vtest::WindowTest {
 protected:
  void SetUp() override {
    setenv("VELMORA_HKLM", (tmp_.Path() / "system.ini").c_str(), 1);
    unsetenv("VELMORA_SCREENSHOT");
    WindowTest::SetUp();
  }
  void TearDown() override {
    WindowTest::TearDown();
    plat::SetDisplayModeSource({});
    plat::SetDpiForTest(0);
    plat::MultisampleWindowsForTest(0);
    unsetenv("VELMORA_HKLM");
    unsetenv("VELMORA_SCREENSHOT");
  }

  // An application in an ordinary window of the given size.
  ZApp& MakeApp(int width = 800, int height = 600, int mode = kDisplayWindow) {
    engine_ = new ZEngine();
    engine_->displayMode = mode;
    engine_->screenWidth = width;
    engine_->screenHeight = height;
    app_ = std::make_unique<ZApp>(engine_);
    return *app_;
  }
  // Passes of the loop's message step until the queue is empty.
  void PumpAll() {
    while (app_->window->PumpMessage()) {
    }
  }

};

TEST_F(MainWindow, WindowedModeIsCentredWithTheInitialGlState) {
  ZApp& app = MakeApp(800, 600);
  ASSERT_TRUE(app.CreateMainWindow());
  EXPECT_TRUE(messages_.empty());
  ZEngine& e = *engine_;
  ASSERT_NE(e.mainWindow, nullptr);
  EXPECT_EQ(e.deviceContext, e.mainWindow);
  ASSERT_NE(e.glContext, nullptr);
  EXPECT_EQ(e.displayMode, kDisplayWindow);
  EXPECT_EQ(plat::GlWindowTitle(e.mainWindow), "Velmora ");
  // No wait for the vertical blank, whatever the driver's default: the loop
  // has no frame cap.
  EXPECT_EQ(plat::GetSwapInterval(), 0);

  plat::DisplayMode desktop;
  ASSERT_TRUE(plat::GetDesktopDisplayMode(desktop));
  int x = -1, y = -1, w = 0, h = 0;
  plat::GlWindowPosition(e.mainWindow, &x, &y);
  plat::GlWindowSize(e.mainWindow, &w, &h);
  EXPECT_EQ(x, desktop.width / 2 - 400);
  EXPECT_EQ(y, desktop.height / 2 - 300);
  if (desktop.width == 1280 && desktop.height == 1024) {
    EXPECT_EQ(x, 240);
    EXPECT_EQ(y, 212);
  }
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  EXPECT_EQ(e.screenWidth, 800);
  EXPECT_EQ(e.screenHeight, 600);

  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_TRUE(glIsEnabled(GL_COLOR_MATERIAL));
  GLint v = 0;
  glGetIntegerv(GL_FRONT_FACE, &v);
  EXPECT_EQ(v, GL_CCW);
  glGetIntegerv(GL_CULL_FACE_MODE, &v);
  EXPECT_EQ(v, GL_BACK);
  glGetIntegerv(GL_SHADE_MODEL, &v);
  EXPECT_EQ(v, GL_SMOOTH);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 800);
  EXPECT_EQ(viewport[3], 600);
  GLfloat clear[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  EXPECT_FLOAT_EQ(clear[0], 7 / 255.0f);
  EXPECT_FLOAT_EQ(clear[1], 30 / 255.0f);
  EXPECT_FLOAT_EQ(clear[2], 57 / 255.0f);
  EXPECT_FLOAT_EQ(clear[3], 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  uint8_t px[3];
  glReadPixels(10, 10, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, px);
  EXPECT_EQ(px[0], 7);
  EXPECT_EQ(px[1], 30);
  EXPECT_EQ(px[2], 57);
  EXPECT_NE(glActiveTexture, nullptr);  // GLEW is up as soon as the context is

  // The window procedure finds the engine in the window.
  EXPECT_EQ(plat::GetWindowUserData(e.mainWindow), engine_);

  app.window->Destroy();
  EXPECT_EQ(e.mainWindow, nullptr);
  EXPECT_EQ(e.glContext, nullptr);
  EXPECT_EQ(e.deviceContext, nullptr);
  EXPECT_EQ(e.fontListBase, 0u);
  app.window->Destroy();  // twice is harmless
}

TEST_F(MainWindow, ResizeSetsViewportAndTheCameraProjection) {
  ZApp& app = MakeApp(800, 600);
  ASSERT_TRUE(app.CreateMainWindow());
  GLint control = 0;
  glGetIntegerv(GL_LIGHT_MODEL_COLOR_CONTROL, &control);
  EXPECT_EQ(control, GL_SEPARATE_SPECULAR_COLOR);
  GLfloat m[16];
  glGetFloatv(GL_PROJECTION_MATRIX, m);
  EXPECT_FLOAT_EQ(m[0], 1.0f);  // no camera yet: identity
  EXPECT_FLOAT_EQ(m[5], 1.0f);

  auto* camera = new ZCamera(engine_);
  camera->SetFieldOfView(60.0f);
  camera->SetClipPlanes(1.0f, 2000.0f);
  app.world->cameras.push_back(camera);
  app.world->currentCamera = camera;
  struct Case {
    float projectVersion;
    int width, height;
    double fov;  // the field of view the projection must use
  } cases[] = {
      {1.0f, 400, 200, 60.0},        // the camera's own
      {1.5f, 300, 300, 60.0 * 0.5},  // times height / width of the size before (400 x 200)
  };
  for (const auto& c : cases) {
    engine_->projectVersion = c.projectVersion;
    app.window->Resize(c.width, c.height);
    EXPECT_EQ(engine_->screenWidth, c.width);
    EXPECT_EQ(engine_->screenHeight, c.height);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], c.width);
    EXPECT_EQ(viewport[3], c.height);
    glGetFloatv(GL_PROJECTION_MATRIX, m);
    const double f = 1.0 / std::tan(c.fov * M_PI / 360.0);
    const double n = 0.1, far = 2000.0;
    EXPECT_NEAR(m[5], f, 1e-4);
    EXPECT_NEAR(m[0], f * c.height / c.width, 1e-4);
    EXPECT_NEAR(m[10], (far + n) / (n - far), 1e-5);
    EXPECT_NEAR(m[14], 2 * far * n / (n - far), 1e-5);
  }
}

TEST_F(MainWindow, FontListsDrawText) {
  ZApp& app = MakeApp(320, 200);
  ASSERT_TRUE(app.CreateMainWindow());
  ZEngine& e = *engine_;
  ASSERT_NE(e.fontListBase, 0u);
  for (uint32_t i = 0; i < 96; ++i) EXPECT_TRUE(glIsList(e.fontListBase + i)) << i;

  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 320, 0, 200, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glColor3ub(255, 255, 255);
  glRasterPos2i(20, 100);
  glListBase(e.fontListBase - 32);
  glCallLists(1, GL_UNSIGNED_BYTE, "A");
  std::vector<uint8_t> rgb(320 * 200 * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, 320, 200, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  int lit = 0;
  for (uint8_t b : rgb) lit += b > 128;
  EXPECT_GT(lit, 30);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(MainWindow, FontShrinksToFitAndStopsAtTwoPoints) {
  ZApp& app = MakeApp(320, 200);
  ASSERT_TRUE(app.CreateMainWindow());
  struct Case {
    int dpi;
    bool stereo;
    int startPoints;
    int expected;
  } cases[] = {
      {96, false, 12, 10},    // 225 pixels wide at 12 points: one step
      {72, false, 12, 12},    // fits at once
      {192, false, 12, 4},    // 6 points at 192 dpi are 12 at 96: still too wide
      {5000, false, 12, 2},   // never fits: the loop ends at 2 points
      {192, true, 20, 20},    // stereo text never shrinks
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dpi);
    plat::SetDpiForTest(c.dpi);
    engine_->stereo = c.stereo;
    EXPECT_TRUE(app.window->CreateFont("arial", c.startPoints));
    EXPECT_EQ(app.window->FontPointSize(), c.expected);
    EXPECT_TRUE(glIsList(engine_->fontListBase + 95));
  }
  engine_->stereo = 0;
}

// The window is made once, in the size and font its first world asked
// for. A later intro (a reload, the package player's next world) leaves the
// screen the window's size, and the overlay's font follows whether the
// picture is now stereo, made again only when that changed.
TEST_F(MainWindow, TheWindowOutlivesTheWorldsItShows) {
  ZApp& app = MakeApp(320, 200);
  plat::SetDpiForTest(96);
  engine_->stereo = 1;
  ASSERT_TRUE(app.CreateMainWindow());
  EXPECT_EQ(app.window->FontPointSize(), 20);
  engine_->stereo = 0;
  for (const char16_t* text : {u"setresolution 0\r\nendscript\r\n", u"setresolution 2\r\nendscript\r\n"}) {
    ZIntro intro(engine_);
    bool missing = false;
    EXPECT_TRUE(intro.ReadScriptText(text, u"intro", plat::Utf8ToUtf16(tmp_.Path().string()), missing));
    EXPECT_EQ(engine_->screenWidth, 320);
    EXPECT_EQ(engine_->screenHeight, 200);
  }
  // A font made again at 72 dpi fits at 12 points; one kept stays at 10.
  const struct {
    bool stereo;
    int dpi;
    int points;
  } cases[] = {{false, 96, 10}, {false, 72, 10}, {true, 72, 20}, {false, 72, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stereo << " at " << c.dpi);
    engine_->stereo = c.stereo;
    plat::SetDpiForTest(c.dpi);
    EXPECT_TRUE(app.window->MatchFontToPicture());
    EXPECT_EQ(app.window->FontPointSize(), c.points);
    EXPECT_TRUE(glIsList(engine_->fontListBase + 95));
  }
  engine_->stereo = 0;
}

TEST_F(MainWindow, FocusPauseCloseAndScreenSaver) {
  ZApp& app = MakeApp(320, 200);
  ASSERT_TRUE(app.CreateMainWindow());
  ZEngine& e = *engine_;
  PumpAll();

  // Before the world runs, losing the focus changes nothing.
  plat::InjectFocus(false);
  PumpAll();
  EXPECT_EQ(e.pause, 0);
  EXPECT_EQ(e.focus, 1);

  e.running = 1;
  app.Render();
  const uint32_t swaps = app.window->SwapCount();
  EXPECT_GT(swaps, 0u);
  plat::InjectFocus(false);
  PumpAll();
  EXPECT_EQ(e.pause, 1);
  EXPECT_EQ(e.focus, 0);
  app.Render();  // nothing drawn, nothing swapped
  EXPECT_EQ(app.window->SwapCount(), swaps);
  plat::InjectFocus(true);
  PumpAll();
  EXPECT_EQ(e.pause, 0);
  EXPECT_EQ(e.focus, 1);
  app.Render();
  EXPECT_EQ(app.window->SwapCount(), swaps + 1);

  // Screen saver and monitor power-off are refused and pause until the
  // focus returns; other system commands are left alone.
  for (uint64_t cmd : {uint64_t{plat::SC_SCREENSAVE}, uint64_t{plat::SC_MONITORPOWER} | 2}) {
    e.pause = 0;
    plat::InjectSystemCommand(cmd);
    PumpAll();
    EXPECT_EQ(e.pause, 1) << cmd;
  }
  e.pause = 0;
  plat::InjectSystemCommand(plat::SC_MINIMIZE);
  PumpAll();
  EXPECT_EQ(e.pause, 0);
  plat::InjectSystemCommand(plat::SC_SCREENSAVE);
  PumpAll();
  plat::InjectFocus(true);
  PumpAll();
  EXPECT_EQ(e.pause, 0);
  // Ctrl+P's pause ends with a focus gain too.
  e.pause = 1;
  plat::InjectFocus(true);
  PumpAll();
  EXPECT_EQ(e.pause, 0);

  // Dragging in the window.
  plat::InjectMouseButton(0, true);
  plat::InjectMouseMove(3, 0);
  PumpAll();
  EXPECT_EQ(e.windowDrag, 1);
  plat::InjectMouseButton(0, false);
  PumpAll();
  EXPECT_EQ(e.windowDrag, 0);
  plat::InjectMouseMove(3, 0);
  PumpAll();
  EXPECT_EQ(e.windowDrag, 0);

  // The control channel's close event ends the program.
  plat::PostWindowMessage(e.mainWindow, WM_SOCKET_EVENT, 0, kSocketClose);
  PumpAll();
  EXPECT_EQ(e.quit, 1);
  EXPECT_EQ(e.closeRequested, 1);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(MainWindow, CloseAndEscapeQuitInEveryState) {
  struct Case {
    const char* name;
    bool escape;
    uint8_t running, gameOver;
  } cases[] = {
      {"close while loading", false, 0, 0},
      {"Esc while loading", true, 0, 0},
      {"close in play", false, 1, 0},
      {"Esc at the end screen", true, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app_.reset();
    delete engine_;
    ZApp& app = MakeApp(320, 200);
    ASSERT_TRUE(app.CreateMainWindow());
    engine_->running = c.running;
    engine_->gameOver = c.gameOver;
    if (c.escape) {
      plat::InjectKey("Escape", true);
    } else {
      plat::InjectClose();
    }
    PumpAll();
    EXPECT_EQ(engine_->quit, 1);
    EXPECT_EQ(engine_->closeRequested, 1);
  }
  // Other characters do nothing.
  engine_->quit = 0;
  plat::InjectText("q");
  PumpAll();
  EXPECT_EQ(engine_->quit, 0);
}

TEST_F(MainWindow, FullScreenFallsBackTo24BitsThenGivesUp) {
  plat::DisplayMode desktop;
  ASSERT_TRUE(plat::GetDesktopDisplayMode(desktop));
  const int W = desktop.width, H = desktop.height;
  auto useModes = [&](std::vector<plat::DisplayMode> modes) {
    plat::SetDisplayModeSource({[desktop](plat::DisplayMode& out) {
                                  out = desktop;
                                  return true;
                                },
                                [modes] { return modes; },
                                nullptr});
  };

  useModes({{640, 480, 32, 60}, {W, H, 16, 60}, {W, H, 24, 60}});
  {
    ZApp& app = MakeApp(W, H, kDisplayFullscreen);
    ASSERT_TRUE(app.CreateMainWindow());
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(engine_->screenRect.left, 0);
    EXPECT_EQ(engine_->screenRect.top, 0);
    EXPECT_EQ(engine_->screenRect.right, W);
    EXPECT_EQ(engine_->screenRect.bottom, H);
    // Regaining the focus switches again (and resumes).
    engine_->running = 1;
    engine_->pause = 1;
    plat::InjectFocus(true);
    PumpAll();
    EXPECT_EQ(engine_->pause, 0);
    EXPECT_TRUE(messages_.empty());
    // The display loses the mode while the program is in the background.
    useModes({{W, H, 16, 60}});
    plat::InjectFocus(false);
    PumpAll();
    EXPECT_EQ(engine_->pause, 1);
    plat::InjectFocus(true);
    PumpAll();
    EXPECT_EQ(engine_->pause, 1);  // stays paused until the next focus gain
    EXPECT_EQ(engine_->focus, 0);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].caption, u"Graphics Card");
    app_.reset();
    delete engine_;
    engine_ = nullptr;
  }

  messages_.clear();
  useModes({{W, H, 16, 60}, {W, H, 8, 60}});
  ZApp& app = MakeApp(W, H, kDisplayFullscreen);
  EXPECT_FALSE(app.CreateMainWindow());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].caption, u"Graphics Card");
  EXPECT_EQ(messages_[0].text, u"Cannot run in the fullscreen mode at the selected resolution\non your video card.");
  EXPECT_EQ(engine_->mainWindow, nullptr);
  EXPECT_EQ(engine_->glContext, nullptr);
}

TEST_F(MainWindow, HostedChildWindowCannotExist) {
  ZApp& app = MakeApp(320, 200, kDisplayChild);
  EXPECT_FALSE(app.CreateMainWindow());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].caption, u"Error");
  EXPECT_EQ(messages_[0].text, u"Unable to create window");
  EXPECT_EQ(engine_->mainWindow, nullptr);
}

TEST_F(MainWindow, StereoPlacementFollowsTheRecordedMonitor) {
  plat::DisplayMode desktop;
  ASSERT_TRUE(plat::GetDesktopDisplayMode(desktop));
  struct Case {
    const char16_t* recorded;  // null: no value
    int x;
  } cases[] = {{nullptr, 0}, {u"Primary", 0}, {u"Secondary", desktop.width}};
  for (const auto& c : cases) {
    app_.reset();
    delete engine_;
    std::remove((tmp_.Path() / "user.ini").c_str());
    if (c.recorded)
      plat::RegWriteString(plat::Hive::CurrentUser, u"SOFTWARE\\Quillmark\\Velmora", u"Alioscopy Monitor Position", c.recorded);
    ZApp& app = MakeApp(320, 200, kDisplayWindow);
    engine_->stereo = 1;
    ASSERT_TRUE(app.CreateMainWindow());
    // The key is there afterwards, even when it was missing.
    EXPECT_TRUE(plat::RegKeyExists(plat::Hive::CurrentUser, u"SOFTWARE\\Quillmark\\Velmora"));
    int x = -1, y = -1;
    plat::GlWindowPosition(engine_->mainWindow, &x, &y);
    if (c.x < desktop.width) {
      EXPECT_EQ(x, c.x);  // off-screen positions are the X server's to clamp
    }
    EXPECT_EQ(engine_->stereoOnSecondaryMonitor, c.x != 0 ? 1 : 0);
    EXPECT_EQ(app.window->FontPointSize(), 20);
  }
}

// The player's packages sit in the band its monitor choice centred; the
// standard program and the player outside package mode stay at the top.
TEST_F(MainWindow, StereoPlacementOfThePlayersPackagesIsTheBandsTop) {
  const struct {
    bool player;
    bool package;
    int y;
  } cases[] = {{true, true, 60}, {true, false, 0}, {false, true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.player << c.package);
    app_.reset();
    delete engine_;
    ZVariantFlags flags;
    flags.player = c.player ? 1 : 0;
    engine_ = new ZEngine(flags);
    engine_->displayMode = kDisplayWindow;
    engine_->screenWidth = 320;
    engine_->screenHeight = 200;
    engine_->stereo = 1;
    engine_->packageMode = c.package ? 1 : 0;
    engine_->monitorVerticalOffset = 60;
    app_ = std::make_unique<ZApp>(engine_);
    ASSERT_TRUE(app_->CreateMainWindow());
    int x = -1, y = -1;
    plat::GlWindowPosition(engine_->mainWindow, &x, &y);
    EXPECT_EQ(y, c.y);
  }
}

// The screenshot is the last frame presented, top row first, in a window
// of one sample a pixel and in one of four (as a driver that forces
// antialiasing gives it): there the picture is the samples resolved, the
// slanted edge of a triangle shading into the colour behind it, never a
// black or an earlier frame.
TEST_F(MainWindow, ScreenshotIsTheLastFrameTopRowFirst) {
  const auto png = tmp_.Path() / "shot.png";
  setenv("VELMORA_SCREENSHOT", png.c_str(), 1);
  ZApp& app = MakeApp(64, 48);
  for (const int samples : {0, 4}) {
    SCOPED_TRACE(std::to_string(samples) + " samples asked for");
    std::filesystem::remove(png);
    plat::MultisampleWindowsForTest(samples);
    const bool created = app.CreateMainWindow();
    plat::MultisampleWindowsForTest(0);
    ASSERT_TRUE(created);
    GLint sampleBuffers = 0;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
    if (samples > 0 && sampleBuffers == 0) {
      std::cout << "[ SKIPPED  ] the display offers no window of several samples a pixel\n";
      app.window->Destroy();
      continue;
    }
    EXPECT_EQ(sampleBuffers != 0, samples > 0);
    const uint32_t keptBefore = app.window->FramesKept(), readBefore = app.window->ReadBackCount();
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    app.window->SwapBuffers();
    // The last frame: red on top, blue below with a white triangle at the
    // right whose slanted edge crosses pixels; drawn with a scissor box
    // set, which the frame's copy is not cut to.
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3ub(255, 0, 0);
    glRecti(-1, 0, 1, 1);
    glColor3ub(255, 255, 255);
    glBegin(GL_TRIANGLES);
    glVertex2f(0.0f, -1.0f);
    glVertex2f(1.0f, -1.0f);
    glVertex2f(1.0f, -0.1f);
    glEnd();
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 4, 4);
    app.window->SwapBuffers();
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    glDisable(GL_SCISSOR_TEST);
    EXPECT_EQ(app.window->FramesKept() - keptBefore, 2u);
    if (samples == 0) {
      // Each frame kept on the card; none read back (which would stall the
      // pipeline) until the one written.
      EXPECT_EQ(app.window->ReadBackCount() - readBefore, 0u);
    }
    EXPECT_FALSE(std::filesystem::exists(png));  // written at exit
    const uint32_t readsBeforeEnd = app.window->ReadBackCount();
    app.window->Destroy();
    if (samples == 0) {
      EXPECT_EQ(app.window->ReadBackCount() - readsBeforeEnd, 1u);
    }
    ASSERT_TRUE(std::filesystem::exists(png));
    int w = 0, h = 0, n = 0;
    unsigned char* data = stbi_load(png.c_str(), &w, &h, &n, 0);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(data[0], 255);  // top left: red
    EXPECT_EQ(data[2], 0);
    const size_t last = (static_cast<size_t>(h - 1) * w) * 3;
    EXPECT_EQ(data[last + 0], 0);  // bottom left: blue
    EXPECT_EQ(data[last + 2], 255);
    const size_t bottomRight = last + static_cast<size_t>(w - 1) * 3;
    EXPECT_EQ(std::vector<int>(data + bottomRight, data + bottomRight + 3), (std::vector<int>{255, 255, 255}));
    // Pixels the edge crosses: of one sample, either colour; of four, a
    // shade between them.
    size_t shaded = 0;
    for (size_t i = static_cast<size_t>(h / 2) * w * 3; i < static_cast<size_t>(w) * h * 3; i += 3)
      shaded += data[i] > 0 && data[i] < 255;
    EXPECT_EQ(shaded > 0, samples > 0) << shaded << " pixels shaded";
    stbi_image_free(data);
  }
}

}  // namespace

// The scene octree's buffer objects go before the context that holds them;
// the tree stays, and a window made again draws it, making them anew. A
// teardown that cannot make its context current still leaves the tree
// holding no names: the next context may come at the dead one's address
// (the test cannot force that), and would draw from buffers it never had.
// The tree deletes its buffers only in their own context.
TEST_F(MainWindow, TheSceneOctreesBuffersGoWithTheContext) {
  ZApp& app = MakeApp(64, 64);
  ZEngine& e = *engine_;
  ZModel model(&e);
  stest::Look red;
  red.colour = ZColor3(255, 0, 0);
  stest::AddPart(model, stest::Square(ZVec3(0, 0, 0), 0.5f, red));
  app.world->AddVisibleModel(&model);
  e.sceneOctree->SetWorld(app.world);
  struct Case {
    const char* name;
    bool refused;       // making the context current fails at the teardown
    bool otherCurrent;  // another context is current then
  };
  const Case cases[] = {{"made current", false, false},
                        {"make current refused", true, false},
                        {"make current refused, another context current", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(app.CreateMainWindow());
    e.sceneOctree->Build();
    ASSERT_NE(e.sceneOctree->Buffers(), nullptr);
    const GLuint made = e.sceneOctree->Buffers()->VertexBuffer();
    ASSERT_NE(made, 0u);
    EXPECT_TRUE(glIsBuffer(made));
    std::unique_ptr<vtest::GlContext> other;
    GLuint theirs[2] = {0, 0};
    if (c.otherCurrent) {
      other = std::make_unique<vtest::GlContext>(16, 16);
      ASSERT_TRUE(other->Ok()) << other->Error();
      glGenBuffers(2, theirs);
      for (GLuint name : theirs) {
        glBindBuffer(GL_ARRAY_BUFFER, name);
        glBufferData(GL_ARRAY_BUFFER, 16, nullptr, GL_STATIC_DRAW);
      }
      glBindBuffer(GL_ARRAY_BUFFER, 0);
    }

    plat::RefuseGlCurrentForTest(c.refused);
    app.window->Destroy();
    plat::RefuseGlCurrentForTest(false);
    EXPECT_EQ(e.sceneOctree->Buffers()->VertexBuffer(), 0u);
    EXPECT_EQ(e.sceneOctree->Buffers()->IndexBuffer(), 0u);
    if (other) {
      for (GLuint name : theirs) EXPECT_TRUE(glIsBuffer(name)) << "another context's buffer " << name;
      glDeleteBuffers(2, theirs);
      other.reset();
    }

    ASSERT_TRUE(app.CreateMainWindow());
    glDisable(GL_LIGHTING);
    drawtest::LookAtUnitSquare(e);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ZOctreeRenderList list(&e);
    list.Render();
    uint8_t px[3];
    glReadPixels(32, 32, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 0);
    const GLuint again = e.sceneOctree->Buffers()->VertexBuffer();
    EXPECT_NE(again, 0u);
    EXPECT_TRUE(glIsBuffer(again));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    app.window->Destroy();
  }
  e.sceneOctree->Clear();
  app.world->drawModels.clear();
}
