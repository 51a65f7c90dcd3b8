/*
 * Wraps SDL's video layer for OpenGL windows. InitVideo starts the subsystem once and loads the GL
 * library for the process. CreateGlWindow builds a hidden, double-buffered window with fixed
 * channel sizes, and the context calls create, bind, swap and free GL contexts on it. Failures
 * from any step land in one string that LastVideoError reads. ChangeDisplayMode records a
 * full-screen mode under a mutex, and later full-screen windows read it back. The placement and
 * user-data calls do nothing, or give zeros, empty or null, for a null window.
 */
#include "platform/gl_window.h"

#include "platform/display.h"
#include "platform/resident_libs.h"

#include <GL/glew.h>
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace plat {

namespace {

// The latest failure text from SDL or GLEW; each failing step overwrites it, and success leaves it
// as it is.
std::string gVideoError;
bool gVideoUp = false;

std::mutex gModeMutex;
// A zero width means no mode has been chosen yet.
SDL_DisplayMode gChosenMode{};  // of the last ChangeDisplayMode
// A positive value overrides DisplayDpi; 0 means the display's own density.
int gTestDpi = 0;

const char kUserDataKey[] = "velmora.user";

}  // namespace

bool InitVideo() {
  // Repeat calls return at once; a failed start leaves gVideoUp false, so the next call tries
  // again.
  if (gVideoUp) return true;
  // Leaving full screen on focus loss is the window procedure's decision.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // The program has no frame cap and must keep the screen saver away itself.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    gVideoError = SDL_GetError();
    KeepLoadedLibrariesResident();
    return false;
  }
  gVideoUp = true;
  // Loaded once for the life of the process: SDL would otherwise unload the
  // GL library (and the driver behind it) with every last window.
  if (SDL_GL_LoadLibrary(nullptr) != 0) gVideoError = SDL_GetError();
  KeepLoadedLibrariesResident();
  return true;
}

std::string LastVideoError() { return gVideoError; }

SDL_Window* CreateGlWindow(const GlWindowParams& p) {
  if (!InitVideo()) return nullptr;
  // Every GL attribute is reset first, so settings from an earlier window do not carry into this
  // one.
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

  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
  if (p.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (p.borderless) flags |= SDL_WINDOW_BORDERLESS;
  SDL_Window* w = SDL_CreateWindow(p.title.c_str(), p.x, p.y, p.width, p.height, flags);
  KeepLoadedLibrariesResident();  // the GL driver comes with the first GL window
  if (!w) {
    gVideoError = SDL_GetError();
    return nullptr;
  }
  if (p.fullscreen) {
    SDL_DisplayMode mode{};
    {
      std::lock_guard<std::mutex> lock(gModeMutex);
      mode = gChosenMode;
    }
    // With no mode chosen by ChangeDisplayMode, the window's own size is asked for, e.g. 640 by
    // 480.
    if (!mode.w) {
      mode.w = p.width;
      mode.h = p.height;
    }
    SDL_DisplayMode closest{};
    // SDL picks the nearest mode the display has; when it finds none, the request is used as it
    // stands.
    if (SDL_GetClosestDisplayMode(SDL_GetWindowDisplayIndex(w), &mode, &closest)) mode = closest;
    SDL_SetWindowDisplayMode(w, &mode);
    SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN);
  }
  return w;
}

void DestroyGlWindow(SDL_Window* window) {
  if (window) SDL_DestroyWindow(window);
}

void* CreateGlContext(SDL_Window* window) {
  if (!window) return nullptr;
  SDL_GLContext c = SDL_GL_CreateContext(window);
  KeepLoadedLibrariesResident();
  if (!c) gVideoError = SDL_GetError();
  return c;
}

bool MakeGlCurrent(SDL_Window* window, void* context) {
  // Before InitVideo has succeeded there is nothing to bind, so this fails without touching
  // gVideoError.
  if (!gVideoUp) return false;
  if (SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(context)) != 0) {
    gVideoError = SDL_GetError();
    return false;
  }
  return true;
}

void DeleteGlContext(void* context) {
  if (context) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
}

void SwapGlWindow(SDL_Window* window) {
  if (window) SDL_GL_SwapWindow(window);
}

void* CurrentGlContext() { return gVideoUp ? SDL_GL_GetCurrentContext() : nullptr; }

bool InitGlew() {
  // With glewExperimental set, GLEW loads entry points even when the driver's extension list omits
  // them.
  glewExperimental = GL_TRUE;
  const GLenum r = glewInit();
  if (r == GLEW_OK) return true;
#ifdef GLEW_ERROR_NO_GLX_DISPLAY
  // EGL: the GL entry points are loaded before GLEW looks for GLX.
  if (r == GLEW_ERROR_NO_GLX_DISPLAY && glGetString(GL_VERSION) && glActiveTexture != nullptr) return true;
#endif
  // The GLEW error text replaces the video error message.
  gVideoError = reinterpret_cast<const char*>(glewGetErrorString(r));
  return false;
}

namespace {

// Whether the primary display offers that size at that depth.
bool DisplayOffers(int width, int height, int bits) {
  // Only an exact match of width, height and depth counts; the refresh rate plays no part.
  for (const DisplayMode& m : ListDisplayModes())
    if (m.width == width && m.height == height && m.bitsPerPixel == bits) return true;
  return false;
}

}  // namespace

bool ChangeDisplayMode(int width, int height, int bits, SDL_Window* window) {
  InitVideo();
  if (!DisplayOffers(width, height, bits)) return false;
  SDL_DisplayMode want{}, closest{};
  want.w = width;
  want.h = height;
  // The closest SDL mode on display 0 fills in the pixel format and refresh rate; without video,
  // the bare size is stored.
  if (gVideoUp && SDL_GetClosestDisplayMode(0, &want, &closest)) want = closest;
  {
    std::lock_guard<std::mutex> lock(gModeMutex);
    // Stored under the same mutex that CreateGlWindow reads it under.
    gChosenMode = want;
  }
  if (window) {
    SDL_SetWindowDisplayMode(window, &want);
    // A window already in full screen only has its mode changed.
    if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN)) SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN);
  }
  return true;
}

void RestoreDisplayMode(SDL_Window* window) {
  // Only a full-screen window is switched back to windowed.
  if (window && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN)) SDL_SetWindowFullscreen(window, 0);
}

int DisplayDpi(SDL_Window* window) {
  if (gTestDpi > 0) return gTestDpi;
  if (!InitVideo()) return 96;
  // A window whose display index SDL cannot find (negative) falls back to the primary display.
  int index = window ? SDL_GetWindowDisplayIndex(window) : 0;
  if (index < 0) index = 0;
  float ddpi = 0, hdpi = 0, vdpi = 0;
  // A failed query, NaN, infinity or a value outside 1..10000 gives 96; otherwise the value is
  // rounded, so 143.7 gives 144.
  if (SDL_GetDisplayDPI(index, &ddpi, &hdpi, &vdpi) != 0 || !std::isfinite(vdpi) || vdpi < 1.0f || vdpi > 10000.0f)
    return 96;
  return static_cast<int>(std::lround(vdpi));
}

void SetDpiForTest(int dpi) { gTestDpi = dpi; }

void ShowGlWindow(SDL_Window* w) {
  if (w) SDL_ShowWindow(w);
}
void HideGlWindow(SDL_Window* w) {
  if (w) SDL_HideWindow(w);
}
void MinimizeGlWindow(SDL_Window* w) {
  if (w) SDL_MinimizeWindow(w);
}
void RestoreGlWindow(SDL_Window* w) {
  if (w) SDL_RestoreWindow(w);
}
void RaiseGlWindow(SDL_Window* w) {
  if (!w) return;
  SDL_RaiseWindow(w);
}
void PlaceGlWindow(SDL_Window* w, int x, int y, int width, int height, bool onTop) {
  if (!w) return;
  // The window leaves its minimised or maximised state first, so the new position and size apply
  // to a normal window.
  SDL_RestoreWindow(w);
  SDL_SetWindowPosition(w, x, y);
  SDL_SetWindowSize(w, width, height);
  if (onTop) SDL_RaiseWindow(w);
}
void GlWindowPosition(SDL_Window* w, int* x, int* y) {
  // Outputs are 0 for a null window, and a null output pointer is skipped.
  int a = 0, b = 0;
  if (w) SDL_GetWindowPosition(w, &a, &b);
  if (x) *x = a;
  if (y) *y = b;
}
void GlWindowSize(SDL_Window* w, int* width, int* height) {
  int a = 0, b = 0;
  if (w) SDL_GetWindowSize(w, &a, &b);
  if (width) *width = a;
  if (height) *height = b;
}
std::string GlWindowTitle(SDL_Window* w) { return w ? SDL_GetWindowTitle(w) : ""; }
void ShowSystemCursor(bool show) {
  // Before video is up, this call does nothing; CaptureMouse below follows the same rule.
  if (gVideoUp) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

void CaptureMouse(bool capture) {
  if (gVideoUp) SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE);
}

void SetWindowUserData(SDL_Window* w, void* data) {
  // Stored under one fixed key, so each window holds one pointer and a new call replaces it.
  if (w) SDL_SetWindowData(w, kUserDataKey, data);
}
void* GetWindowUserData(SDL_Window* w) { return w ? SDL_GetWindowData(w, kUserDataKey) : nullptr; }

}  // namespace plat
