// The overlay drawn on a real GL context (Mesa): slider fill, images, the
// loading screen's bar and text, the software cursor, and text that must
// never reach display lists outside the font's.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>

#include "actor/gui/gui_manager.h"
#include "core/engine.h"
#include "core/world.h"
#include "platform/bitmap_font.h"
#include "platform/display.h"
#include "platform/events.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "render/texture_manager.h"
#include "support/gl_context.h"
#include "support/test_support.h"
#include "tools/image_writers.h"

namespace {

// Builds a w by h picture of one solid colour and returns the bytes imgw::WriteTga produces for it
// as a string, which Put or TempDir::Write can store directly as a .tga file.
std::string Tga(int w, int h, uint8_t r, uint8_t g, uint8_t b, int channels = 3) {
  imgw::Picture p = imgw::MakePicture(w, h, channels);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* px = p.At(x, y);
      px[0] = r;
      px[1] = g;
      px[2] = b;
      // Only a four-channel picture has an alpha byte; setting it to 255 keeps the cursor image
      // fully opaque, so its pixels can be matched against the exact colour.
      if (channels == 4) px[3] = 255;
    }
  const imgw::Bytes bytes = imgw::WriteTga(p);
  return std::string(bytes.begin(), bytes.end());
}

// Each test calls Start with a window size before drawing anything, and TearDown undoes the engine
// and platform state that Start and the test changed.
class GuiDraw : public ::testing::Test {
 protected:
  // Creates the GL context, points the engine at it and at the screen size, resets injected input,
  // and clears the window to the blue background the pixel checks expect.
  void Start(int w, int h) {
    gl = std::make_unique<vtest::GlContext>(w, h);
    ASSERT_TRUE(gl->Ok()) << "no GL context: " << gl->Error();
    engine.glContext = gl->Handle();
    engine.screenWidth = w;
    engine.screenHeight = h;
    // The project folder is the temp directory's "level" subfolder, so files written by Put under
    // "level/textures/..." are where the engine looks for them.
    engine.projectFolder = plat::Utf8ToUtf16(dir.Path().string()) + u"\\level";
    plat::ResetEvents();
    Clear();
  }
  // Releases the GUI windows and textures while the context still exists, since the context member
  // is destroyed only after TearDown; the font lists are deleted only if MakeFont reserved them.
  void TearDown() override {
    world.guiManager->Clear();
    if (engine.textureManager) engine.textureManager->Clear();
    // Deletes the same 256 lists that MakeFont reserved with glGenLists.
    if (fontBase && gl) glDeleteLists(fontBase, 256);
    engine.glContext = nullptr;
    plat::ResetEvents();
    // Cached path lookups would otherwise still name files in this test's temp directory, which is
    // gone once the fixture is destroyed.
    plat::ClearPathCache();
  }
  void Clear() {
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);  // blue: black widgets stand out
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // The pixel at window pixel (x, y), y down as the overlay counts.
  std::array<int, 3> At(int x, int y) const {
    uint8_t rgb[3];
    gl->Pixel(x, gl->Height() - 1 - y, rgb);
    return {rgb[0], rgb[1], rgb[2]};
  }
  // Each channel may differ by up to 7 from the expected value, so slightly rounded colours still
  // match; for example (250, 3, 0) counts as red (255, 0, 0).
  bool Is(int x, int y, int r, int g, int b) const {
    const auto p = At(x, y);
    return std::abs(p[0] - r) < 8 && std::abs(p[1] - g) < 8 && std::abs(p[2] - b) < 8;
  }
  // The engine's font lists at fontBase + 32, with 32 free lists below
  // them and room above for any byte.
  void MakeFont() {
    // Reserves a block of 256 lists; the glyphs go 32 lists into it, so list fontBase + c holds
    // character c. The lists below 32 and above the last glyph stay empty unless a test fills
    // them.
    fontBase = glGenLists(256);
    ASSERT_NE(fontBase, 0u);
    ASSERT_TRUE(font.Open("arial", 16, 700));
    ASSERT_TRUE(font.BuildDisplayLists(32, 96, fontBase + 32));
    engine.fontListBase = fontBase + 32;
    engine.bitmapFont = &font;
  }
  // Clears the path cache after writing, so lookups that have already seen the folder find the new
  // file; returns the file's full path as UTF-16.
  ZString Put(const std::string& rel, const std::string& bytes) {
    const auto path = dir.Write(rel, bytes);
    plat::ClearPathCache();
    return plat::Utf8ToUtf16(path.string());
  }
  ZGuiManager& Gui() { return *world.guiManager; }

  // Members are built in this order and destroyed in reverse: engine exists before world takes its
  // address, and the GL context outlives both.
  vtest::TempDir dir;
  std::unique_ptr<vtest::GlContext> gl;
  ZEngine engine;
  ZWorld world{&engine};
  plat::BitmapFont font;
  GLuint fontBase = 0;
};

TEST_F(GuiDraw, SliderFillsFromTheLeft) {
  Start(800, 600);
  // The test sets running before drawing its own windows, as every test that draws listed windows
  // does.
  engine.running = 1;
  // The slider is handed to AddWindow as a raw pointer and is never deleted by the test; the
  // manager's Clear in TearDown releases the windows.
  auto* s = new ZGuiSlider(&engine);
  s->SetRect(100, 100, 300, 120);
  s->SetOrientation(1);
  // Foreground red and background black, both fully opaque, so the filled and unfilled parts can
  // be told apart.
  s->SetColours(ZColor3(255, 0, 0), 255, ZColor3(0, 0, 0), 255);
  s->value = 25.0f;
  Gui().AddWindow(s);
  Gui().Draw();
  // With value 25 over the 200-pixel-wide rect, the red fill is expected to end near x 150: 140 is
  // red and 160 shows the black background.
  EXPECT_TRUE(Is(140, 110, 255, 0, 0));
  EXPECT_TRUE(Is(160, 110, 0, 0, 0));
  // x 310 lies past the right edge at 300, so the blue clear colour shows there.
  EXPECT_TRUE(Is(310, 110, 0, 0, 255));  // outside
  // Hidden: nothing.
  Clear();
  s->visible = false;
  Gui().Draw();
  // A hidden slider draws nothing, so the pixel that was red shows the clear colour again.
  EXPECT_TRUE(Is(140, 110, 0, 0, 255));
}

TEST_F(GuiDraw, BitmapImageFillsItsRectangle) {
  Start(800, 600);
  engine.running = 1;
  // A 2 by 2 green texture is stretched over the 40 by 40 rect.
  const ZString path = Put("level/textures/green.tga", Tga(2, 2, 0, 255, 0));
  auto* b = new ZGuiBitmap(&engine);
  b->SetRect(10, 10, 50, 50);
  b->SetImage(path);
  // A texture of -1 means no image; SetImage must load the file straight away.
  ASSERT_NE(b->texture, -1);
  Gui().AddWindow(b);
  Gui().Draw();
  // Two opposite corners and the centre; 49 is the last pixel inside, since the right and bottom
  // edges are exclusive.
  for (auto [x, y] : {std::pair{10, 10}, {49, 49}, {30, 30}}) EXPECT_TRUE(Is(x, y, 0, 255, 0)) << x << "," << y;
  EXPECT_TRUE(Is(51, 30, 0, 0, 255));
  // The same path in another case keeps the texture.
  const int texture = b->texture;
  ZString upper = path;
  // Swaps the nine characters "green.tga" at the end for upper case, which names the same file.
  upper.replace(upper.size() - 9, 9, u"GREEN.TGA");
  b->SetImage(upper);
  // A path differing only in case must reuse the already-loaded texture instead of loading a
  // second copy.
  EXPECT_EQ(b->texture, texture);

  Clear();
  b->visible = false;
  Gui().Draw();
  EXPECT_TRUE(Is(30, 30, 0, 0, 255));
}

TEST_F(GuiDraw, LoadingScreenWithoutImageDrawsTheBarAndText) {
  Start(1024, 768);
  MakeFont();
  // Bar foreground red and background green. The loading screen draws here without running being
  // set.
  Gui().CreateLoadingScreen(ZColor3(255, 0, 0), ZColor3(0, 255, 0));
  // Without a loading image the screen shows the thin bar and the text, not a full-height slider.
  Gui().SetLoadingImage(nullptr);
  Gui().SetLoadingProgress(50.0f);
  Gui().Draw();
  // The bar: x 358..664, y 368..398 (right and bottom exclusive).
  EXPECT_TRUE(Is(358, 368, 255, 0, 0));
  EXPECT_TRUE(Is(664, 398, 0, 255, 0));
  // One pixel outside each edge of the bar stays blue.
  for (auto [x, y] : {std::pair{357, 380}, {665, 380}, {400, 367}, {400, 399}})
    EXPECT_TRUE(Is(x, y, 0, 0, 255)) << x << "," << y;
  // "Loading..." in white, its baseline at (471, 345).
  int white = 0;
  // Counts white pixels in the 17 by 89 box above and on the baseline; more than 20 needs real
  // glyphs, not one stray pixel.
  for (int y = 330; y <= 346; ++y)
    for (int x = 471; x < 560; ++x) white += Is(x, y, 255, 255, 255);
  EXPECT_GT(white, 20);
  // Left of where the text starts there is no white.
  EXPECT_FALSE(Is(465, 340, 255, 255, 255));

  // The end screen: the text without the bar.
  Clear();
  // With running and gameOver set, the loading screen becomes the end screen: the bar is gone, but
  // the text is still drawn in the same place.
  engine.running = 1;
  engine.gameOver = 1;
  Gui().SetLoadingText(u"You Win!");
  Gui().Draw();
  EXPECT_TRUE(Is(400, 380, 0, 0, 255));
  white = 0;
  for (int y = 330; y <= 346; ++y)
    for (int x = 471; x < 560; ++x) white += Is(x, y, 255, 255, 255);
  EXPECT_GT(white, 20);
}

TEST_F(GuiDraw, CursorImageAtTheMouseWithTheSystemCursorHidden) {
  Start(800, 600);
  // A 32 by 32 opaque magenta cursor image in the textures folder; CreateLoadingScreen finds it,
  // and the system cursor is hidden.
  Put("level/textures/cursor.tga", Tga(32, 32, 255, 0, 255, 4));
  Gui().CreateLoadingScreen(ZColor3(), ZColor3());
  ASSERT_NE(Gui().Cursor(), nullptr);
  ASSERT_TRUE(Gui().Cursor()->HasImage());
  EXPECT_EQ(engine.systemCursorShown, 0);

  engine.running = 1;
  plat::InjectMouseMove(100, 100);
  Gui().Draw();
  EXPECT_EQ(engine.cursorX, 100);
  // The image's top-left corner sits at the mouse position: pixels from 101 to 130 are magenta,
  // while 99 and 133 show the background.
  EXPECT_TRUE(Is(101, 101, 255, 0, 255));
  EXPECT_TRUE(Is(130, 130, 255, 0, 255));
  EXPECT_TRUE(Is(133, 133, 0, 0, 255));
  EXPECT_TRUE(Is(99, 99, 0, 0, 255));

  // Clicks land at the image's centre.
  auto* b = new ZGuiButton(&engine);
  // A one-pixel button at 116, that is 100 + 32 / 2, the centre of the image drawn at the mouse.
  b->SetRect(116, 116, 117, 117);
  Gui().AddWindow(b);
  EXPECT_TRUE(Gui().SendEvent(GUI_EVENT_CLICK, -1, nullptr));
  // The click reaches the button only if it is placed at the image's centre; engine.guiPause
  // turning 1 shows that it did.
  EXPECT_EQ(engine.guiPause, 1);

  // The image stays whole on the screen.
  plat::InjectMouseMove(900, 900);
  Clear();
  Gui().Draw();
  // The cursor is clamped to 800 - 32 and 600 - 32, so the whole 32-pixel image stays on screen
  // and reaches the last pixel at (799, 599).
  EXPECT_EQ(engine.cursorX, 800 - 32);
  EXPECT_EQ(engine.cursorY, 600 - 32);
  EXPECT_TRUE(Is(799, 599, 255, 0, 255));
}

TEST_F(GuiDraw, TextRunsOnlyTheFontsOwnLists) {
  Start(800, 600);
  MakeFont();
  engine.running = 1;
  // Red full-screen quads where a zero high byte, "é" or a control unit
  // would land.
  for (GLuint byte : {0u, 0xE9u, 0x0Du, 0x80u}) {
    // GL_COMPILE only records the list; the red appears only if the text drawing calls it.
    glNewList(fontBase + byte, GL_COMPILE);
    glColor3ub(255, 0, 0);
    glBegin(GL_QUADS);
    // The quad covers the whole 800 by 600 window in the overlay's pixel coordinates.
    glVertex2i(0, 0);
    glVertex2i(0, 600);
    glVertex2i(800, 600);
    glVertex2i(800, 0);
    glEnd();
    glEndList();
  }
  auto* box = new ZGuiTextBox(&engine);
  box->SetTextPosition(100, 100, ZColor3(255, 255, 255));
  // The text holds characters beyond ASCII, a carriage return and a line feed.
  box->SetText(u"caf\u00e9 \u20ac\r\nx");
  Gui().AddWindow(box);
  Gui().Draw();
  // Checking the centre and a corner catches any of the red quads.
  EXPECT_FALSE(Is(400, 300, 255, 0, 0));
  EXPECT_FALSE(Is(5, 5, 255, 0, 0));
  int white = 0;
  for (int y = 85; y <= 101; ++y)
    for (int x = 100; x < 160; ++x) white += Is(x, y, 255, 255, 255);
  // The ASCII characters must still be drawn white near the text position.
  EXPECT_GT(white, 10);
}

TEST(GuiLetterbox, BarHeightFromTheDesktop) {
  const struct {
    int w, h, bar;
  } cases[] = {
      {1280, 1024, 152},  // (1024 - 720) / 2
      {1024, 768, 96},    // (768 - 576) / 2
      {1366, 768, 0},     // 768.375 rows of picture: trunc gives 768
      {1281, 1025, 152},  // trunc(720.5625) = 720, then trunc(152.5)
      {1920, 1080, 0},    // exactly 16:9
      {2560, 1080, 0},    // wider than 16:9: no negative bar
      {0, 0, 0},
  };
  // Each expected bar is half of the rows left over after a picture of full width at 16:9. The
  // trace names the desktop size on failure.
  for (const auto& c : cases)
    EXPECT_EQ(ZGuiManager::LetterboxBarHeight(c.w, c.h), c.bar) << c.w << "x" << c.h;
}

// The screensaver's overlay on a real context at 1280 x 1024: a green
// loading image under the bars, in the loading and the play state.
TEST(GuiLetterbox, ScreensaverBarsTopAndBottom) {
  vtest::TempDir dir;
  // The image is written outside the level folder and is later given to the engine by its absolute
  // path.
  const auto image = dir.Write("green.tga", Tga(2, 2, 0, 255, 0));
  plat::DisplayModeSource source;
  int desktopWidth = 1280, desktopHeight = 1024;
  // The lambda captures desktopWidth and desktopHeight by reference, so each case changes the
  // desktop the engine sees without registering a new source.
  source.desktop = [&](plat::DisplayMode& out) {
    out = {desktopWidth, desktopHeight, 24, 60};
    return true;
  };
  plat::SetDisplayModeSource(source);
  VTEST_GL_CONTEXT(gl, 1280, 1024);
  // The pixel tests use tighter limits than Is and look only at column 640, the middle of the
  // window.
  const auto green = [&gl](int y) {  // y down, as the overlay counts
    uint8_t rgb[3];
    gl.Pixel(640, gl.Height() - 1 - y, rgb);
    return rgb[0] < 8 && rgb[1] > 247 && rgb[2] < 8;
  };
  const auto black = [&gl](int y) {
    uint8_t rgb[3];
    gl.Pixel(640, gl.Height() - 1 - y, rgb);
    return rgb[0] < 8 && rgb[1] < 8 && rgb[2] < 8;
  };
  // Every case uses a 1280 by 1024 screen; only the desktop and the program kind differ, so the
  // bar must come from the desktop, and only for the screensaver.
  const struct {
    const char* what;
    bool screensaver;
    int desktopWidth, desktopHeight;
    bool running;
    int bar;
  } cases[] = {
      {"screensaver, loading", true, 1280, 1024, false, 152},
      {"screensaver, playing", true, 1280, 1024, true, 152},
      {"standard program", false, 1280, 1024, false, 0},
      {"screensaver on a wide desktop", true, 2560, 1080, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    desktopWidth = c.desktopWidth;
    desktopHeight = c.desktopHeight;
    // A screensaver case sets both the player and the screensaver flag.
    ZVariantFlags flags;
    flags.player = c.screensaver ? 1 : 0;
    flags.screensaver = c.screensaver ? 1 : 0;
    // A new engine and world for each case keep one case's windows and textures out of the next;
    // only the GL context is shared.
    ZEngine engine(flags);
    engine.glContext = gl.Handle();
    engine.screenWidth = 1280;
    engine.screenHeight = 1024;
    ZWorld world(&engine);
    ZGuiManager& gui = *world.guiManager;
    // Both bar colours are blue like the clear colour, so only the image's green and the black
    // bars are seen.
    gui.CreateLoadingScreen(ZColor3(0, 0, 255), ZColor3(0, 0, 255));
    const ZString path = plat::Utf8ToUtf16(image.string());
    gui.SetLoadingImage(&path);
    if (c.running) {
      // In play the image stands in for the scene.
      auto* b = new ZGuiBitmap(&engine);
      b->SetRect(0, 0, 1280, 1024);
      b->SetImage(path);
      gui.AddWindow(b);
      engine.running = 1;
    }
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    gui.Draw();
    // Row 0 and row bar - 1 are the first and last rows of the top bar; with no bar these rows do
    // not exist, and the checks are skipped.
    for (int y : {0, c.bar - 1}) {
      if (c.bar > 0) {
        EXPECT_TRUE(black(y)) << y;
      }
    }
    // The first picture row, the middle and the last picture row: with a bar of 152 these are rows
    // 152, 512 and 871.
    for (int y : {c.bar, 512, 1023 - c.bar}) EXPECT_TRUE(green(y)) << y;
    if (c.bar > 0) {
      // 1024 - 152 = 872 is the first row of the bottom bar, and 1023 is its last.
      EXPECT_TRUE(black(1024 - c.bar)) << 1024 - c.bar;
      EXPECT_TRUE(black(1023));
    } else {
      EXPECT_TRUE(green(0));
      EXPECT_TRUE(green(1023));
    }
    // Windows and textures are released and the context handle dropped before this case's engine
    // and world go out of scope.
    gui.Clear();
    if (engine.textureManager) engine.textureManager->Clear();
    engine.glContext = nullptr;
  }
  // The registered source holds a lambda that refers to this function's locals, so it is replaced
  // before they go away.
  plat::SetDisplayModeSource({});
}

}  // namespace
