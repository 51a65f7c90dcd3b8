/*
 * Mode queries go through the functions in gSource, copied under gSourceMutex and called after it
 * is released, and fall back to SDL's display 0 when a function is empty. ChangeDisplayMode
 * records its choice in gChosenMode, which EnterChosenFullscreenMode later applies to a window
 * going full screen; RestoreDisplayMode only takes a window out of full screen. DisplayDpi reads
 * SDL's vertical density unless a test pins it.
 */
#include "platform/display.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/sdl_internal.h"
#include "platform/sdl_video.h"

namespace plat {
namespace {

std::mutex gSourceMutex;
DisplayModeSource gSource;

std::mutex gModeMutex;
SDL_DisplayMode gChosenMode{};  // of the last ChangeDisplayMode
int gTestDpi = 0;

// Only asks once the program has started SDL's video: a library user that
// never did (a test, a tool) sees no display instead of opening one.
bool EnsureVideo() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

bool SdlDesktop(DisplayMode& out) {
  if (!EnsureVideo()) return false;
  SDL_DisplayMode m;
  if (SDL_GetDesktopDisplayMode(0, &m) != 0) return false;
  out = {m.w, m.h, static_cast<int>(SDL_BITSPERPIXEL(m.format)), m.refresh_rate};
  return true;
}

std::vector<DisplayMode> SdlList() {
  std::vector<DisplayMode> modes;
  if (!EnsureVideo()) return modes;
  int n = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < n; ++i) {
    SDL_DisplayMode m;
    // Stops at the first mode SDL cannot report.
    if (SDL_GetDisplayMode(0, i, &m) != 0) break;
    modes.push_back({m.w, m.h, static_cast<int>(SDL_BITSPERPIXEL(m.format)), m.refresh_rate});
  }
  // SDL lists the largest first.
  std::stable_sort(modes.begin(), modes.end(), [](const DisplayMode& a, const DisplayMode& b) {
    // Ascending by width, then height, depth and refresh rate; the stable sort keeps SDL's order
    // among equal modes.
    if (a.width != b.width) return a.width < b.width;
    if (a.height != b.height) return a.height < b.height;
    if (a.bitsPerPixel != b.bitsPerPixel) return a.bitsPerPixel < b.bitsPerPixel;
    return a.refreshRate < b.refreshRate;
  });
  return modes;
}

std::vector<MonitorBounds> SdlMonitors() {
  std::vector<MonitorBounds> monitors;
  // Unlike the mode queries, this starts video when needed; a display whose bounds cannot be read
  // is skipped.
  if (!InitVideo()) return monitors;
  const int n = SDL_GetNumVideoDisplays();
  for (int i = 0; i < n; ++i) {
    SDL_Rect r;
    if (SDL_GetDisplayBounds(i, &r) != 0) continue;
    monitors.push_back({r.x, r.y, r.w, r.h});
  }
  return monitors;
}

// Whether the primary display offers that size at that depth.
bool DisplayOffers(int width, int height, int bits) {
  // Goes through ListDisplayModes, so a test source decides too; the refresh rate is not compared.
  for (const DisplayMode& m : ListDisplayModes())
    if (m.width == width && m.height == height && m.bitsPerPixel == bits) return true;
  return false;
}

}  // namespace

bool GetDesktopDisplayMode(DisplayMode& out) {
  std::function<bool(DisplayMode&)> f;
  {
    std::lock_guard<std::mutex> lock(gSourceMutex);
    // Calling the copy outside the lock means a source runs without holding it, so a source that
    // itself calls SetDisplayModeSource does not block.
    f = gSource.desktop;
  }
  return f ? f(out) : SdlDesktop(out);
}

std::vector<DisplayMode> ListDisplayModes() {
  std::function<std::vector<DisplayMode>()> f;
  {
    std::lock_guard<std::mutex> lock(gSourceMutex);
    f = gSource.list;
  }
  return f ? f() : SdlList();
}

std::vector<MonitorBounds> ListMonitors() {
  std::function<std::vector<MonitorBounds>()> f;
  {
    std::lock_guard<std::mutex> lock(gSourceMutex);
    f = gSource.monitors;
  }
  return f ? f() : SdlMonitors();
}

void SetDisplayModeSource(DisplayModeSource source) {
  std::lock_guard<std::mutex> lock(gSourceMutex);
  gSource = std::move(source);
}

bool ChangeDisplayMode(int width, int height, int bits, Window* window) {
  InitVideo();
  if (!DisplayOffers(width, height, bits)) return false;
  SDL_DisplayMode want{}, closest{};
  want.w = width;
  want.h = height;
  // With video running the request becomes SDL's closest mode, which also fills in format and
  // refresh rate; otherwise only the size is kept.
  if (VideoStarted() && SDL_GetClosestDisplayMode(0, &want, &closest)) want = closest;
  {
    std::lock_guard<std::mutex> lock(gModeMutex);
    gChosenMode = want;
  }
  if (SDL_Window* w = SdlOf(window)) {
    SDL_SetWindowDisplayMode(w, &want);
    if (!(SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN)) SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN);
  }
  return true;
}

void EnterChosenFullscreenMode(SDL_Window* sdl, int width, int height) {
  SDL_DisplayMode mode{};
  {
    std::lock_guard<std::mutex> lock(gModeMutex);
    mode = gChosenMode;
  }
  // No mode chosen yet: the window's requested size is used.
  if (!mode.w) {
    mode.w = width;
    mode.h = height;
  }
  SDL_DisplayMode closest{};
  if (SDL_GetClosestDisplayMode(SDL_GetWindowDisplayIndex(sdl), &mode, &closest)) mode = closest;
  SDL_SetWindowDisplayMode(sdl, &mode);
  SDL_SetWindowFullscreen(sdl, SDL_WINDOW_FULLSCREEN);
}

void RestoreDisplayMode(Window* window) {
  SDL_Window* w = SdlOf(window);
  if (w && (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN)) SDL_SetWindowFullscreen(w, 0);
}

int DisplayDpi(Window* window) {
  if (gTestDpi > 0) return gTestDpi;
  if (!InitVideo()) return 96;
  SDL_Window* w = SdlOf(window);
  // A window on no known display (negative index) falls back to the primary one.
  int index = w ? SDL_GetWindowDisplayIndex(w) : 0;
  if (index < 0) index = 0;
  float ddpi = 0, hdpi = 0, vdpi = 0;
  // Densities that are not finite or lie outside 1..10000 count as unknown; a valid one is
  // rounded, 95.6 giving 96.
  if (SDL_GetDisplayDPI(index, &ddpi, &hdpi, &vdpi) != 0 || !std::isfinite(vdpi) || vdpi < 1.0f || vdpi > 10000.0f)
    return 96;
  return static_cast<int>(std::lround(vdpi));
}

void SetDpiForTest(int dpi) { gTestDpi = dpi; }

}  // namespace plat
