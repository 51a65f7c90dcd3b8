#include "platform/display.h"

#include <SDL.h>

#include <algorithm>
#include <mutex>

namespace plat {
namespace {

std::mutex gSourceMutex;
DisplayModeSource gSource;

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
    if (SDL_GetDisplayMode(0, i, &m) != 0) break;
    modes.push_back({m.w, m.h, static_cast<int>(SDL_BITSPERPIXEL(m.format)), m.refresh_rate});
  }
  // SDL lists the largest first.
  std::stable_sort(modes.begin(), modes.end(), [](const DisplayMode& a, const DisplayMode& b) {
    if (a.width != b.width) return a.width < b.width;
    if (a.height != b.height) return a.height < b.height;
    if (a.bitsPerPixel != b.bitsPerPixel) return a.bitsPerPixel < b.bitsPerPixel;
    return a.refreshRate < b.refreshRate;
  });
  return modes;
}

}  // namespace

bool GetDesktopDisplayMode(DisplayMode& out) {
  std::function<bool(DisplayMode&)> f;
  {
    std::lock_guard<std::mutex> lock(gSourceMutex);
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

void SetDisplayModeSource(DisplayModeSource source) {
  std::lock_guard<std::mutex> lock(gSourceMutex);
  gSource = std::move(source);
}

}  // namespace plat
