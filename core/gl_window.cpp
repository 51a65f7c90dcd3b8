#include "core/gl_window.h"

#include <GL/glew.h>
#include <GL/glu.h>
#include <stb/stb_image_write.h>

#include <cstdio>
#include <cstring>

#include "core/control_channel.h"
#include "core/engine.h"
#include "core/registry_keys.h"
#include "platform/bitmap_font.h"
#include "platform/display.h"
#include "platform/message_box.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/sdl_video.h"
#include "platform/system.h"
#include "core/world.h"
#include "render/camera.h"
#include "render/light_manager.h"
#include "render/octree.h"
#include "render/texture_manager.h"

namespace {

constexpr char16_t kFullscreenFailed[] =
    u"Cannot run in the fullscreen mode at the selected resolution\non your video card.";
constexpr char kFontFace[] = "arial";
constexpr int kFontPoints = 12;
constexpr int kStereoFontPoints = 20;
constexpr char kFontTestText[] = "aAbBcCeEfFgGhHiIjJkKlLmM";
constexpr int kFontTestWidth = 220;
// The shrink loop gives up here rather than reach sizes that draw nothing.
constexpr int kSmallestFontPoints = 2;

// The window procedure's own state: the left button went down in the window.
bool gLeftButtonDown = false;

// Full screen at the engine's size and depth, else at 24 bits.
bool SwitchToFullscreen(ZEngine* e, plat::Window* window) {
  if (plat::ChangeDisplayMode(e->screenWidth, e->screenHeight, e->colorBits, window)) return true;
  return plat::ChangeDisplayMode(e->screenWidth, e->screenHeight, 24, window);
}

}  // namespace

ZGLWindow::ZGLWindow(ZEngine* owner) : engine(owner) {}

ZGLWindow::~ZGLWindow() { Destroy(); }

bool ZGLWindow::Fail(const char16_t* text, const char16_t* caption) {
  Destroy();
  engine->ShowMessage(caption, text);
  return false;
}

void ReadMonitorPosition(ZEngine* e) {
  ZEngine::EnsureUserKey();
  ZString where = u"none";
  const auto status = plat::RegReadString(plat::Hive::CurrentUser, regkeys::kUser, regkeys::kMonitorPosition, where, 32);
  // Without a recorded choice the window goes on the primary monitor.
  if (status != plat::RegStatus::Ok || where == u"Primary") e->stereoOnSecondaryMonitor = 0;
  else if (where != u"none") e->stereoOnSecondaryMonitor = 1;
}

bool ZGLWindow::Create(ZStringView title, int displayMode) {
  Destroy();  // a second Create replaces the first window
  ZEngine* e = engine;
  // 1. The display mode; there is no module instance here.
  e->displayMode = displayMode;
  e->moduleInstance = nullptr;
  screenshotPath_ = ScreenshotPath();
  swaps_ = 0;

  // 2. The window system itself.
  if (!plat::InitVideo()) {
    std::fprintf(stderr, "velmora: %s\n", plat::LastVideoError().c_str());
    e->ShowMessage(u"Error", u"Unable to register the window class");
    return false;
  }
  // A child window inside a host window has no host to live in here.
  if (displayMode != kDisplayWindow && displayMode != kDisplayFullscreen) return Fail(u"Unable to create window");

  const bool fullscreen = displayMode == kDisplayFullscreen;
  // 3. Full-screen mode, tried at the engine's depth and then at 24 bits.
  bool switched = false;
  if (fullscreen && !e->stereo) {
    if (!SwitchToFullscreen(e, nullptr)) {
      e->ShowMessage(u"Graphics Card", kFullscreenFailed);
      return false;
    }
    switched = true;
  }

  // 4. Position: full screen at the origin, a window centred on the desktop.
  plat::DisplayMode desktop;
  if (!plat::GetDesktopDisplayMode(desktop)) desktop = {e->screenWidth, e->screenHeight, e->colorBits, 0};
  int x = 0, y = 0;
  if (displayMode == kDisplayWindow) {
    x = desktop.width / 2 - e->screenWidth / 2;
    y = desktop.height / 2 - e->screenHeight / 2;
  }

  // 5. Stereo: the monitor the multiview display is on.
  if (e->stereo) {
    ReadMonitorPosition(e);
    x = e->stereoOnSecondaryMonitor ? desktop.width : 0;
    // The player's packages show in the band its monitor choice centred.
    y = e->dllDesignMode || (e->playerVariant && e->packageMode) ? e->monitorVerticalOffset : 0;
  }

  // 6. The window; its size never changes while it lives.
  plat::GlWindowParams params;
  params.title = plat::Utf16ToUtf8(title);
  params.x = x;
  params.y = y;
  params.width = e->screenWidth;
  params.height = e->screenHeight;
  params.colorBits = e->colorBits;
  params.depthBits = 24;
  params.fullscreen = switched;
  params.borderless = fullscreen;
  params.resizable = false;
  plat::Window* window = plat::CreateGlWindow(params);
  if (!window) {
    const std::string why = plat::LastVideoError();
    std::fprintf(stderr, "velmora: %s\n", why.c_str());
    // The pixel format is chosen with the window here.
    if (why.find("visual") != std::string::npos || why.find("pixel format") != std::string::npos ||
        why.find("EGL config") != std::string::npos)
      return Fail(u"Can't find an appropriate pixel format");
    return Fail(u"Unable to create window");
  }
  window_ = window;
  e->mainWindow = window;
  if (fullscreen) {
    int w = 0, h = 0;
    plat::GlWindowSize(window, &w, &h);
    e->screenRect = {x, 0, x + w, h};
  }

  // The screenshot sees every frame presented, its own and those other
  // code presents (the player's loading picture).
  if (!screenshotPath_.empty()) plat::SetBeforePresent(window, [this] { BeforePresent(); });

  // 7. The engine in the window's user data; the window is its own drawable.
  plat::SetWindowUserData(window, e);
  plat::SetWindowProc(window, MainWindowProc, MainWindowWants);
  e->deviceContext = window;

  // 8. The GL context, current on this thread, and the extension entry points.
  void* context = plat::CreateGlContext(window);
  if (!context) {
    std::fprintf(stderr, "velmora: %s\n", plat::LastVideoError().c_str());
    return Fail(u"Unable to create OpenGL rendering context");
  }
  context_ = context;
  e->glContext = context;
  if (!plat::MakeGlCurrent(window, context)) return Fail(u"Unable to activate OpenGL rendering context", u"ERROR");
  // The loop has no frame cap: a driver that waits for the vertical blank by
  // default would make one. (Where the interval cannot be set there is no
  // such wait to undo.)
  plat::SetSwapInterval(0);
  if (!plat::InitGlew()) std::fprintf(stderr, "velmora: GLEW: %s\n", plat::LastVideoError().c_str());
  // Frames kept for the screenshot are copied on the card where it can.
  framebuffers_ = (GLEW_VERSION_3_0 || GLEW_ARB_framebuffer_object) && glBlitFramebuffer && glGenFramebuffers &&
                  glGenRenderbuffers && glBindFramebuffer;
  noFramebuffers_ = !framebuffers_;

  // 9. Initial GL state.
  const ZColor3& c = e->loadingColor;
  glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f);
  glClearDepth(1.0);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CCW);
  glEnable(GL_DEPTH_TEST);
  glShadeModel(GL_SMOOTH);
  glEnable(GL_LIGHTING);
  glEnable(GL_COLOR_MATERIAL);

  // 10. The bitmap font.
  CreateFont(kFontFace, e->stereo ? kStereoFontPoints : kFontPoints);

  // 11. Shown, in front, with the keyboard focus.
  plat::ShowGlWindow(window);
  plat::RaiseGlWindow(window);

  // 12. Viewport and projection; the light model of the new context.
  Resize(e->screenWidth, e->screenHeight);
  if (e->world && e->world->lightManager) e->world->lightManager->SetupLightModel();
  return true;
}

void ZGLWindow::Destroy() {
  // Nothing made, nothing to undo (and the engine may be gone by now).
  if (!window_ && !context_) return;
  ZEngine* e = engine;
  // The screenshot is read back first, and what lives in the context goes
  // while it is still current: the kept frame, the font's display lists and
  // the scene octree's buffer objects (the octree stays and makes them
  // again in the next context it is drawn in). When the context cannot be
  // made current they go with it, but the octree forgets their names all
  // the same: a later context may come at the same address and must not be
  // taken for this one.
  const bool current = context_ && plat::MakeGlCurrent(window_, context_);
  if (frameOnCard_ && !current) {
    std::fprintf(stderr,
                 "velmora: cannot write the screenshot %s: the frame kept on the graphics card cannot be read back: "
                 "%s\n",
                 screenshotPath_.c_str(), plat::LastVideoError().c_str());
    frameOnCard_ = false;
  }
  WriteScreenshot();
  if (current) ReleaseKeptFrame();
  keptFramebuffer_ = keptColour_ = 0;
  keptWidth_ = keptHeight_ = 0;
  if (context_) {
    if (current && e->fontListBase) glDeleteLists(e->fontListBase, 96);
    if (e->sceneOctree) e->sceneOctree->ReleaseBuffers();
  }
  e->fontListBase = 0;
  if (e->bitmapFont == font_.get()) e->bitmapFont = nullptr;
  font_.reset();
  if (context_) {
    plat::MakeGlCurrent(window_, nullptr);
    plat::DeleteGlContext(context_);
    context_ = nullptr;
    e->glContext = nullptr;
  }
  e->deviceContext = nullptr;
  if (window_) {
    plat::SetBeforePresent(window_, nullptr);
    plat::SetWindowProc(window_, nullptr);
    plat::SetWindowUserData(window_, nullptr);
    if (e->displayMode == kDisplayFullscreen) plat::RestoreDisplayMode(window_);
    plat::DestroyGlWindow(window_);
    window_ = nullptr;
    e->mainWindow = nullptr;
    if (e->displayMode == kDisplayFullscreen) plat::ShowSystemCursor(true);
  }
  gLeftButtonDown = false;
}

void ZGLWindow::Resize(int width, int height) {
  ZEngine* e = engine;
  // The aspect factor of newer projects comes from the size stored before.
  double a = 1.0;
  if (e->projectVersion > 1.0f && e->screenWidth != 0) a = static_cast<double>(e->screenHeight) / e->screenWidth;
  if (e->glContext) glViewport(0, 0, width, height);
  e->screenWidth = width;
  e->screenHeight = height;
  if (!e->glContext) return;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  ZCamera* camera = e->world ? e->world->currentCamera : nullptr;
  if (camera && height != 0)
    gluPerspective(camera->GetFieldOfView() * a, static_cast<double>(width) / height, 0.1, camera->GetFarZ());
}

bool ZGLWindow::CreateFont(const char* faceName, int pointSize) {
  ZEngine* e = engine;
  if (!e->glContext) return false;
  const int dpi = plat::DisplayDpi(e->mainWindow);
  if (e->fontListBase) glDeleteLists(e->fontListBase, 96);
  e->fontListBase = glGenLists(96);
  if (!e->fontListBase) return false;

  if (e->bitmapFont == font_.get()) e->bitmapFont = nullptr;
  fontStereo_ = e->stereo != 0;
  font_ = std::make_unique<plat::BitmapFont>();
  plat::BitmapFont& font = *font_;
  if (!font.Open(faceName, plat::FontPixelHeight(pointSize, dpi), 700)) return false;
  // The overlay's text must fit its boxes: shrink a font that a dense
  // display makes too wide.
  if (!e->stereo) {
    while (font.MeasureText(kFontTestText) > kFontTestWidth && pointSize - 2 >= kSmallestFontPoints) {
      pointSize -= 2;
      if (!font.Open(faceName, plat::FontPixelHeight(pointSize, dpi), 700)) return false;
    }
  }
  fontPoints_ = pointSize;
  if (!font.BuildDisplayLists(32, 96, e->fontListBase)) return false;
  e->bitmapFont = font_.get();
  return true;
}

bool ZGLWindow::MatchFontToPicture() {
  const bool stereo = engine->stereo != 0;
  if (!engine->glContext || (fontPoints_ != 0 && stereo == fontStereo_)) return true;
  return CreateFont(kFontFace, stereo ? kStereoFontPoints : kFontPoints);
}

bool ZGLWindow::PumpMessage() {
  plat::WindowMessage m;
  if (!plat::PeekWindowMessage(m)) return false;
  plat::DispatchWindowMessage(m);
  return true;
}

bool ZGLWindow::PumpMessageWithinPass() {
  plat::WindowMessage m;
  if (!window_ || !plat::TakeWindowMessage(window_, m)) return false;
  plat::DispatchWindowMessage(m);
  return true;
}

void ZGLWindow::ReadFrame(bool kept, int width, int height) {
  if (width <= 0 || height <= 0) return;
  lastFrame_.resize(static_cast<size_t>(width) * height * 3);
  GLint readFramebuffer = 0, readBuffer = GL_BACK;
  if (framebuffers_) glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
  glGetIntegerv(GL_READ_BUFFER, &readBuffer);
  if (kept) glBindFramebuffer(GL_READ_FRAMEBUFFER, keptFramebuffer_);
  else if (readFramebuffer != 0) glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(kept ? GL_COLOR_ATTACHMENT0 : GL_BACK);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, lastFrame_.data());
  glPopClientAttrib();
  if (kept || readFramebuffer != 0) glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
  glReadBuffer(static_cast<GLenum>(readBuffer));
  lastFrameWidth_ = width;
  lastFrameHeight_ = height;
  ++readBacks_;
}

bool ZGLWindow::CopyFrameOnCard(int width, int height) {
  GLint readFramebuffer = 0, drawFramebuffer = 0, readBuffer = GL_BACK;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
  glGetIntegerv(GL_READ_BUFFER, &readBuffer);
  // A window with several samples a pixel (a driver that forces
  // antialiasing) is resolved by the copy, where the driver can resolve it
  // into this format; one that cannot refuses the copy, which would leave
  // the kept frame black or stale. The first copy into a new target shows
  // which it is.
  bool multisampled = false;
  if (!keptFramebuffer_ || width != keptWidth_ || height != keptHeight_) {
    GLint sampleBuffers = 0;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
    multisampled = sampleBuffers > 0;
    GLint renderbuffer = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
    if (!keptFramebuffer_) {
      glGenFramebuffers(1, &keptFramebuffer_);
      glGenRenderbuffers(1, &keptColour_);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, keptColour_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGB8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(renderbuffer));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, keptFramebuffer_);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, keptColour_);
    const bool complete = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
    if (!complete) {
      // Every frame is read back from here on instead.
      ReleaseKeptFrame();
      noFramebuffers_ = true;
      return false;
    }
    keptWidth_ = width;
    keptHeight_ = height;
  }
  // A blit is clipped by the scissor box; nothing else of the drawing
  // state touches it.
  const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  if (scissor) glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, keptFramebuffer_);
  glReadBuffer(GL_BACK);
  if (multisampled) {
    // Only the copy's own error counts.
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {
    }
  }
  glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  const bool refused = multisampled && glGetError() != GL_NO_ERROR;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
  glReadBuffer(static_cast<GLenum>(readBuffer));
  if (scissor) glEnable(GL_SCISSOR_TEST);
  if (refused) {
    // Read back, which resolves the samples, from here on.
    ReleaseKeptFrame();
    noFramebuffers_ = true;
    return false;
  }
  return true;
}

void ZGLWindow::ReleaseKeptFrame() {
  if (keptFramebuffer_) glDeleteFramebuffers(1, &keptFramebuffer_);
  if (keptColour_) glDeleteRenderbuffers(1, &keptColour_);
  keptFramebuffer_ = keptColour_ = 0;
  keptWidth_ = keptHeight_ = 0;
  frameOnCard_ = false;
}

void ZGLWindow::SwapBuffers() {
  ZEngine* e = engine;
  if (!e->deviceContext || !e->glContext) return;
  plat::SwapGlWindow(e->deviceContext);
  ++swaps_;
}

bool WriteFramePng(const std::string& path, int width, int height, const uint8_t* bottomUpRgb,
                   std::string& failure) {
  const size_t row = static_cast<size_t>(width) * 3;
  std::vector<uint8_t> flipped(row * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y)
    std::memcpy(&flipped[static_cast<size_t>(y) * row], bottomUpRgb + static_cast<size_t>(height - 1 - y) * row, row);
  std::string png;
  const auto collect = [](void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
  };
  if (!stbi_write_png_to_func(collect, &png, width, height, 3, flipped.data(), static_cast<int>(row))) {
    failure = "the picture could not be encoded (nothing was written)";
    return false;
  }
  return plat::WriteWholeFile(path, png, failure);
}

std::string ScreenshotPath() { return plat::GetEnv("VELMORA_SCREENSHOT"); }

void ZGLWindow::BeforePresent() {
  // Whatever pass ends the run, its last frame drawn is kept. A copy on
  // the card costs no wait; reading every frame back would stall the
  // pipeline each time.
  int w = 0, h = 0;
  plat::GlWindowSize(window_, &w, &h);
  if (w <= 0 || h <= 0) return;
  frameOnCard_ = !noFramebuffers_ && CopyFrameOnCard(w, h);
  if (!frameOnCard_) ReadFrame(false, w, h);
  ++framesKept_;
}

void ZGLWindow::WriteScreenshot() {
  if (frameOnCard_) ReadFrame(true, keptWidth_, keptHeight_);
  frameOnCard_ = false;
  if (screenshotPath_.empty() || lastFrame_.empty()) return;
  const std::string path = plat::ResolvePathForWrite(plat::Utf8ToUtf16(screenshotPath_));
  std::string failure;
  if (!WriteFramePng(path, lastFrameWidth_, lastFrameHeight_, lastFrame_.data(), failure)) {
    // What the write found there is what the run's beginning left, not an
    // earlier picture kept: that one went as the run began.
    if (earlierShot_ != plat::EarlierOutput::kLeft) {
      for (const std::string_view found : {plat::kFileThereKept, plat::kNothingWritten})
        if (failure.ends_with(found)) {
          failure.resize(failure.size() - found.size());
          break;
        }
      failure += earlierShot_ == plat::EarlierOutput::kRemoved
                     ? " (nothing was written; the earlier picture there was removed as the run began)"
                     : " (nothing was written; the earlier picture there was removed as the run began: the link "
                       "leads to an empty file)";
    }
    std::fprintf(stderr, "velmora: cannot write the screenshot %s: %s\n", path.c_str(), failure.c_str());
  }
  lastFrame_.clear();
}

bool MainWindowWants(uint32_t message, uint64_t wParam) {
  // The running screensaver also ends on keys and the other buttons.
  if (gEngine && gEngine->screensaver &&
      (message == plat::WM_KEYDOWN || message == plat::WM_RBUTTONDOWN || message == plat::WM_MBUTTONDOWN))
    return true;
  switch (message) {
    case plat::WM_KILLFOCUS:
    case plat::WM_SETFOCUS:
    case plat::WM_CLOSE:
    case plat::WM_SYSCOMMAND:
    case plat::WM_LBUTTONDOWN:
    case plat::WM_MOUSEMOVE:
    case plat::WM_LBUTTONUP:
    case WM_SOCKET_EVENT:
    case WM_VIDEO_EVENT:
      return true;
    case plat::WM_CHAR:
      return wParam == 27;
    default:
      // Keys, other buttons, the wheel and sizes: the input pass reads the
      // devices' state instead.
      return false;
  }
}

int64_t MainWindowProc(plat::Window* window, uint32_t message, uint64_t wParam, int64_t lParam) {
  auto* e = static_cast<ZEngine*>(plat::GetWindowUserData(window));
  if (!e) return plat::DefWindowProc(window, message, wParam, lParam);
  // The hosted and package players keep running in the background.
  const bool focusIgnored = (e->stereo && e->dllDesignMode) || (e->playerVariant && e->packageMode);
  const bool isMain = window == e->mainWindow;
  if (isMain && e->endsRunOnMessage && e->endsRunOnMessage(*e, message, lParam)) {
    e->quit = 1;
    e->closeRequested = 1;
    return 0;
  }

  switch (message) {
    case plat::WM_KILLFOCUS:
      if (focusIgnored) return 0;
      if (isMain && e->running) {
        if (e->displayMode == kDisplayFullscreen) plat::RestoreDisplayMode(window);
        plat::ShowSystemCursor(true);
        if (e->displayMode == kDisplayFullscreen) plat::MinimizeGlWindow(window);
        e->pause = 1;
        e->focus = 0;
      }
      return 0;

    case plat::WM_SETFOCUS:
      if (focusIgnored) return 0;
      if (e->stereo) {
        plat::ShowGlWindow(window);
        plat::RestoreGlWindow(window);
        e->pause = 0;
        e->focus = 1;
        return 0;
      }
      if (isMain) {
        if (!e->systemCursorShown) plat::ShowSystemCursor(false);
        if (e->displayMode == kDisplayFullscreen) {
          if (!SwitchToFullscreen(e, window)) {
            // Shown directly: the world stays paused until the next focus gain.
            plat::ShowMessageBox(u"Graphics Card", kFullscreenFailed);
            return 0;
          }
          plat::ShowGlWindow(window);
          plat::PlaceGlWindow(window, 0, 0, e->screenWidth, e->screenHeight, true);
        }
        e->pause = 0;
        e->focus = 1;
      }
      return 0;

    case plat::WM_SIZE:
      return 0;

    case plat::WM_CHAR:
      if (wParam != 27) return 0;
      [[fallthrough]];
    case plat::WM_CLOSE:
      e->quit = 1;
      e->closeRequested = 1;
      return 0;

    case plat::WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<plat::MinMaxInfo*>(lParam);
      // The window keeps its size while the world runs.
      if (info && e->running) {
        const plat::Point size{e->screenWidth, e->screenHeight};
        info->maxSize = info->minTrackSize = info->maxTrackSize = size;
      }
      return 0;
    }

    case plat::WM_SYSCOMMAND:
      if (!e->screensaver && ((wParam & 0xFFF0) == plat::SC_SCREENSAVE || (wParam & 0xFFF0) == plat::SC_MONITORPOWER)) {
        // Refused; the world rests until the focus comes back.
        e->pause = 1;
        return 0;
      }
      return plat::DefWindowProc(window, message, wParam, lParam);

    case plat::WM_LBUTTONDOWN:
      gLeftButtonDown = true;
      if (e->playerVariant && !e->packageMode) plat::CaptureMouse(true);
      return 0;

    case plat::WM_MOUSEMOVE:
      if (gLeftButtonDown) e->windowDrag = 1;
      return 0;

    case plat::WM_LBUTTONUP:
      e->windowDrag = 0;
      gLeftButtonDown = false;
      if (e->playerVariant && !e->packageMode) plat::CaptureMouse(false);
      return 0;

    case WM_SOCKET_EVENT:
      if (((lParam & 0xFFFF) & kSocketRead) && e->socketControl) e->socketControl->Receive();
      if ((lParam & 0xFFFF) & kSocketClose) {
        e->quit = 1;
        e->closeRequested = 1;
      }
      return plat::DefWindowProc(window, message, wParam, lParam);

    case WM_VIDEO_EVENT:
      if (e->textureManager) e->textureManager->DispatchVideoEvents(static_cast<long>(lParam));
      return 0;

    default:
      return plat::DefWindowProc(window, message, wParam, lParam);
  }
}
