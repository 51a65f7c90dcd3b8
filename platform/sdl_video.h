// The SDL backend of the program's windows: SDL's start and shut-down,
// windows with an OpenGL compatibility context, GLEW, window placement and
// the cursor. SDL2 underneath, GLEW loads the entry points; the rest of the
// program sees only the opaque Window handle and never SDL itself.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace plat {

// An open window of the platform layer; opaque outside it.
struct Window;

// Starts SDL's video subsystem once per process. False when there is no
// display to talk to (the reason is in LastVideoError()).
bool InitVideo();
// Ends SDL, video and all; the program's last call into the layer.
void ShutDownVideo();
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
Window* CreateGlWindow(const GlWindowParams& params);
// Tests have the windows made from now on given this many samples a pixel
// (0: the one sample asked for), as a driver that forces antialiasing
// gives them.
void MultisampleWindowsForTest(int samples);
void DestroyGlWindow(Window* window);

// GL contexts are opaque handles.
void* CreateGlContext(Window* window);
bool MakeGlCurrent(Window* window, void* context);
// Tests make every MakeGlCurrent fail while this is set, changing nothing,
// as for a context that can no longer be made current.
void RefuseGlCurrentForTest(bool refuse);
void DeleteGlContext(void* context);
void SwapGlWindow(Window* window);
// Called by SwapGlWindow just before it presents a frame of the window, its
// back buffer still holding it, whatever code drew it (a scripted run's
// screenshot reads its last frame there). An empty function removes it.
void SetBeforePresent(Window* window, std::function<void()> hook);
// The current context's swap interval (0: present at once, no wait for the
// vertical blank). False when the driver refuses it.
bool SetSwapInterval(int interval);
// What the current context's swap interval is now.
int GetSwapInterval();
// The context current on this thread, or null.
void* CurrentGlContext();

// Initialises GLEW for the context current on this thread. Under EGL GLEW
// reports that it found no GLX display although every GL entry point
// loaded: that counts as success.
bool InitGlew();

// --- Window placement ------------------------------------------------------

void ShowGlWindow(Window* window);
void HideGlWindow(Window* window);
void MinimizeGlWindow(Window* window);
void RestoreGlWindow(Window* window);  // out of minimised or maximised
void RaiseGlWindow(Window* window);    // foreground and keyboard focus
void PlaceGlWindow(Window* window, int x, int y, int width, int height, bool onTop);
void GlWindowPosition(Window* window, int* x, int* y);
void GlWindowSize(Window* window, int* width, int* height);
std::string GlWindowTitle(Window* window);
void ShowSystemCursor(bool show);
// The shape of the system cursor while it is shown: the arrow, or the
// system's busy shape while a slow step (a video's open) runs. The shape
// asked for is remembered without a display too.
enum class CursorShape { Arrow, Wait };
void SetCursorShape(CursorShape shape);
CursorShape GetCursorShape();
// Keeps the mouse reporting to this program while a button is held outside
// its window.
void CaptureMouse(bool capture);

// The window's user data (one pointer per window, for its window procedure).
void SetWindowUserData(Window* window, void* data);
void* GetWindowUserData(Window* window);

}  // namespace plat
