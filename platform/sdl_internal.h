// Inside the platform layer only: what stands behind a plat::Window, and the
// pieces of the SDL backend that its files share. Nothing outside platform/
// includes this header.
#pragma once

#include <SDL.h>

#include <functional>

namespace plat {

struct Window {
  SDL_Window* sdl = nullptr;
  void* userData = nullptr;  // the window procedure's (SetWindowUserData)
  std::function<void()> beforePresent;  // SetBeforePresent's
};

// The SDL window behind a handle; null for none (and for a stand-in handle
// that no CreateGlWindow made, as tests use).
inline SDL_Window* SdlOf(const Window* window) { return window ? window->sdl : nullptr; }
// The handle of an SDL window made by CreateGlWindow, or null.
Window* WindowOfSdl(SDL_Window* sdl);

// A shown window without GL that is drawn through its SDL surface (the
// modal dialogs); DestroyGlWindow frees it. Null when it cannot be made.
Window* CreateSurfaceWindow(const char* title, int width, int height);

// True once InitVideo has started SDL's video.
bool VideoStarted();
// Gives a new full-screen window the mode ChangeDisplayMode chose (or its
// own size when none was chosen) and switches it to full screen.
void EnterChosenFullscreenMode(SDL_Window* sdl, int width, int height);

}  // namespace plat
