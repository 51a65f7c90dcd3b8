// Windows with an OpenGL compatibility context, display modes and the
// display's pixel density. SDL2 underneath; GLEW loads the entry points.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SDL_Window;

namespace plat {

// Starts SDL's video subsystem once per process. False when there is no
// display to talk to (the reason is in LastVideoError()).
bool InitVideo();
std::string LastVideoError();

struct GlWindowParams {
  std::string title;
  int x = 0, y = 0;           // client area position on the desktop
  int width = 640, height = 480;  // client area size
  int colorBits = 32;         // 32 and 24 both mean 8 bits per channel, no alpha
  int depthBits = 24;
  bool fullscreen = false;    // takes the display mode chosen by ChangeDisplayMode
  bool resizable = false;
  bool borderless = false;
};

// A window able to carry a GL context: double-buffered RGB 8-8-8, no alpha,
// the given depth bits, no stencil, compatibility profile. It starts hidden:
// ShowGlWindow shows it. Null on failure.
SDL_Window* CreateGlWindow(const GlWindowParams& params);
void DestroyGlWindow(SDL_Window* window);

// GL contexts are opaque handles (SDL_GLContext).
void* CreateGlContext(SDL_Window* window);
bool MakeGlCurrent(SDL_Window* window, void* context);
void DeleteGlContext(void* context);
void SwapGlWindow(SDL_Window* window);
// The context current on this thread, or null.
void* CurrentGlContext();

// Initialises GLEW for the context current on this thread. Under EGL GLEW
// reports that it found no GLX display although every GL entry point
// loaded: that counts as success.
bool InitGlew();

// --- Full-screen mode -------------------------------------------------------

// Chooses the full-screen mode (width, height, bits per pixel): succeeds only
// when the primary display offers exactly that size at that depth. A
// full-screen window created afterwards, or `window` if given, takes it.
bool ChangeDisplayMode(int width, int height, int bits, SDL_Window* window = nullptr);
// Back to the desktop's own mode: a full-screen window leaves full screen.
void RestoreDisplayMode(SDL_Window* window);

// Vertical pixels per inch of the display the window is on (primary display
// for null); 96 when the display cannot tell.
int DisplayDpi(SDL_Window* window);
// Tests pin the density; 0 restores the display's own.
void SetDpiForTest(int dpi);

// --- Window placement ------------------------------------------------------

void ShowGlWindow(SDL_Window* window);
void HideGlWindow(SDL_Window* window);
void MinimizeGlWindow(SDL_Window* window);
void RestoreGlWindow(SDL_Window* window);  // out of minimised or maximised
void RaiseGlWindow(SDL_Window* window);  // foreground and keyboard focus
void PlaceGlWindow(SDL_Window* window, int x, int y, int width, int height, bool onTop);
void GlWindowPosition(SDL_Window* window, int* x, int* y);
void GlWindowSize(SDL_Window* window, int* width, int* height);
std::string GlWindowTitle(SDL_Window* window);
void ShowSystemCursor(bool show);
// Keeps the mouse reporting to this program while a button is held outside
// its window.
void CaptureMouse(bool capture);

// The window's user data (one pointer per window, for its window procedure).
void SetWindowUserData(SDL_Window* window, void* data);
void* GetWindowUserData(SDL_Window* window);

}  // namespace plat
