/*
 * Puts SDL2's video subsystem behind plat::Window handles and records every failure in gVideoError
 * for LastVideoError. InitVideo starts video once and loads the GL library for the life of the
 * process. Both window creators call InitVideo first, allocate a Window, and store its pointer in
 * the SDL window's data under kHandleKey, so WindowOfSdl can map an SDL window back.
 * DestroyGlWindow frees both the SDL window and the Window. Steps that may load a library are
 * followed by KeepLoadedLibrariesResident. The video flag, cursors and test switches are plain
 * globals with no locking.
 */
#include "platform/sdl_video.h"

#include <GL/glew.h>

#include "platform/resident_libs.h"
#include "platform/sdl_internal.h"

namespace plat {

namespace {

// Each failing call overwrites this, and success never clears it, so it holds the latest failure.
std::string gVideoError;
bool gVideoUp = false;
// 0 leaves the multisample attributes at their reset values.
int gTestSamples = 0;

// Each SDL window made here carries its handle under this name.
const char kHandleKey[] = "velmora.window";

}  // namespace

bool VideoStarted() { return gVideoUp; }

// SDL returns null for data never set under this key, so windows not made here map to null.
Window* WindowOfSdl(SDL_Window* sdl) {
  return sdl ? static_cast<Window*>(SDL_GetWindowData(sdl, kHandleKey)) : nullptr;
}

namespace {
// Kept even while video is down; it is applied only when SetCursorShape runs with video up,
// because InitVideo does not apply it.
CursorShape gCursorShape = CursorShape::Arrow;
// Made on first use, freed when video ends.
SDL_Cursor* gCursors[2] = {};

// Index 0 holds the arrow and index 1 the wait cursor. Each is created on first use and cached
// until FreeCursors. If creation fails, the cursor is left as it was.
void ApplyCursorShape() {
  if (!gVideoUp) return;
  const int i = gCursorShape == CursorShape::Wait ? 1 : 0;
  if (!gCursors[i]) gCursors[i] = SDL_CreateSystemCursor(i ? SDL_SYSTEM_CURSOR_WAIT : SDL_SYSTEM_CURSOR_ARROW);
  if (gCursors[i]) SDL_SetCursor(gCursors[i]);
}

// Runs before SDL shuts down, and nulls each entry so that a later ApplyCursorShape creates it
// again.
void FreeCursors() {
  for (SDL_Cursor*& c : gCursors) {
    if (c) SDL_FreeCursor(c);
    c = nullptr;
  }
}
}  // namespace

bool InitVideo() {
  // Returns early on repeat calls, so the hints are set only before the first successful
  // initialisation, which is the only time SDL reads them.
  if (gVideoUp) return true;
  // Leaving full screen on focus loss is the window procedure's decision.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // The program has no frame cap and must keep the screen saver away itself.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    gVideoError = SDL_GetError();
    // Libraries may already be loaded even though initialisation failed, so they are pinned here
    // as well.
    KeepLoadedLibrariesResident();
    return false;
  }
  // A failed GL library load only records the error; video still counts as started.
  gVideoUp = true;
  // Loaded once for the life of the process: SDL would otherwise unload the
  // GL library (and the driver behind it) with every last window.
  if (SDL_GL_LoadLibrary(nullptr) != 0) gVideoError = SDL_GetError();
  KeepLoadedLibrariesResident();
  return true;
}

// Cursors are freed while video is still up. SDL_Quit runs even when video never started.
void ShutDownVideo() {
  FreeCursors();
  if (gVideoUp) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  gVideoUp = false;
  SDL_Quit();
}

std::string LastVideoError() { return gVideoError; }

Window* CreateGlWindow(const GlWindowParams& p) {
  if (!InitVideo()) return nullptr;
  // Resets attributes first so values from an earlier window, such as multisampling, do not carry
  // over.
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // 8 bits per channel asked for explicitly: EGL offers a 10-bit
  // configuration first, which shifts every colour by one level.
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, p.depthBits);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, 0);
  if (gTestSamples > 0) {
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, gTestSamples);
  }

  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
  if (p.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (p.borderless) flags |= SDL_WINDOW_BORDERLESS;
  SDL_Window* sdl = SDL_CreateWindow(p.title.c_str(), p.x, p.y, p.width, p.height, flags);
  KeepLoadedLibrariesResident();  // the GL driver comes with the first GL window
  if (!sdl) {
    gVideoError = SDL_GetError();
    return nullptr;
  }
  // Full screen is entered before the handle is attached, on a window that is still hidden.
  if (p.fullscreen) EnterChosenFullscreenMode(sdl, p.width, p.height);
  // The caller owns this Window and frees it with DestroyGlWindow.
  auto* window = new Window{sdl, nullptr, {}};
  SDL_SetWindowData(sdl, kHandleKey, window);
  return window;
}

void MultisampleWindowsForTest(int samples) { gTestSamples = samples; }

// This window has no OpenGL flag; it is centred and shown at once, and drawn through its SDL
// surface.
Window* CreateSurfaceWindow(const char* title, int width, int height) {
  if (!InitVideo()) return nullptr;
  SDL_Window* sdl = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                     SDL_WINDOW_SHOWN);
  if (!sdl) {
    gVideoError = SDL_GetError();
    return nullptr;
  }
  auto* window = new Window{sdl, nullptr, {}};
  SDL_SetWindowData(sdl, kHandleKey, window);
  return window;
}

// Accepts null, and a Window with no SDL window, before deleting the handle.
void DestroyGlWindow(Window* window) {
  if (!window) return;
  if (window->sdl) SDL_DestroyWindow(window->sdl);
  delete window;
}

void* CreateGlContext(Window* window) {
  if (!SdlOf(window)) return nullptr;
  SDL_GLContext c = SDL_GL_CreateContext(window->sdl);
  // Making a context can load the driver's libraries, so they are pinned before the result is
  // checked.
  KeepLoadedLibrariesResident();
  if (!c) gVideoError = SDL_GetError();
  return c;
}

namespace {
bool gRefuseCurrent = false;
}  // namespace

bool MakeGlCurrent(Window* window, void* context) {
  // Fails without video, and fails first while the test refusal is set, leaving the current
  // context as it was.
  if (!gVideoUp) return false;
  if (gRefuseCurrent) {
    gVideoError = "making the GL context current was refused (test)";
    return false;
  }
  if (SDL_GL_MakeCurrent(SdlOf(window), static_cast<SDL_GLContext>(context)) != 0) {
    gVideoError = SDL_GetError();
    return false;
  }
  return true;
}

void RefuseGlCurrentForTest(bool refuse) { gRefuseCurrent = refuse; }

void DeleteGlContext(void* context) {
  if (context) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
}

bool SetSwapInterval(int interval) {
  if (SDL_GL_SetSwapInterval(interval) == 0) return true;
  gVideoError = SDL_GetError();
  return false;
}

int GetSwapInterval() { return SDL_GL_GetSwapInterval(); }

void SwapGlWindow(Window* window) {
  SDL_Window* w = SdlOf(window);
  if (!w) return;
  // The hook runs while the back buffer still holds the frame about to be swapped.
  if (window->beforePresent) window->beforePresent();
  SDL_GL_SwapWindow(w);
}

void SetBeforePresent(Window* window, std::function<void()> hook) {
  if (window) window->beforePresent = std::move(hook);
}

void* CurrentGlContext() { return gVideoUp ? SDL_GL_GetCurrentContext() : nullptr; }

bool InitGlew() {
  // Lets GLEW look up entry points that the driver does not list as extensions.
  glewExperimental = GL_TRUE;
  const GLenum r = glewInit();
  if (r == GLEW_OK) return true;
#ifdef GLEW_ERROR_NO_GLX_DISPLAY
  // EGL: the GL entry points are loaded before GLEW looks for GLX.
  if (r == GLEW_ERROR_NO_GLX_DISPLAY && glGetString(GL_VERSION) && glActiveTexture != nullptr) return true;
#endif
  gVideoError = reinterpret_cast<const char*>(glewGetErrorString(r));
  return false;
}

void ShowGlWindow(Window* window) {
  if (SDL_Window* w = SdlOf(window)) SDL_ShowWindow(w);
}
void HideGlWindow(Window* window) {
  if (SDL_Window* w = SdlOf(window)) SDL_HideWindow(w);
}
void MinimizeGlWindow(Window* window) {
  if (SDL_Window* w = SdlOf(window)) SDL_MinimizeWindow(w);
}
void RestoreGlWindow(Window* window) {
  if (SDL_Window* w = SdlOf(window)) SDL_RestoreWindow(w);
}
void RaiseGlWindow(Window* window) {
  if (SDL_Window* w = SdlOf(window)) SDL_RaiseWindow(w);
}
void PlaceGlWindow(Window* window, int x, int y, int width, int height, bool onTop) {
  SDL_Window* w = SdlOf(window);
  if (!w) return;
  // The window is restored first so that the position and size apply to its normal state.
  SDL_RestoreWindow(w);
  SDL_SetWindowPosition(w, x, y);
  SDL_SetWindowSize(w, width, height);
  if (onTop) SDL_RaiseWindow(w);
}
void GlWindowPosition(Window* window, int* x, int* y) {
  // Outputs 0, 0 when there is no SDL window; null out-pointers are skipped.
  int a = 0, b = 0;
  if (SDL_Window* w = SdlOf(window)) SDL_GetWindowPosition(w, &a, &b);
  if (x) *x = a;
  if (y) *y = b;
}
void GlWindowSize(Window* window, int* width, int* height) {
  int a = 0, b = 0;
  if (SDL_Window* w = SdlOf(window)) SDL_GetWindowSize(w, &a, &b);
  if (width) *width = a;
  if (height) *height = b;
}
std::string GlWindowTitle(Window* window) {
  SDL_Window* w = SdlOf(window);
  // An empty title when there is no window.
  return w ? SDL_GetWindowTitle(w) : "";
}
void ShowSystemCursor(bool show) {
  if (gVideoUp) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

void SetCursorShape(CursorShape shape) {
  gCursorShape = shape;
  ApplyCursorShape();
}

CursorShape GetCursorShape() { return gCursorShape; }

void CaptureMouse(bool capture) {
  if (gVideoUp) SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE);
}

void SetWindowUserData(Window* window, void* data) {
  if (window) window->userData = data;
}
void* GetWindowUserData(Window* window) { return window ? window->userData : nullptr; }

}  // namespace plat
