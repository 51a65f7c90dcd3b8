// Display modes of the primary monitor, all in one place: the desktop's own
// mode and the modes offered (as SDL reports them once the program has
// started SDL's video; before that there is no display), the full-screen
// mode change and its undoing, and the display's pixel density. Tests
// replace the source of the modes so the mode choice runs without a screen.
#pragma once

#include <functional>
#include <vector>

namespace plat {

struct Window;

struct DisplayMode {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
  int refreshRate = 0;
};

// One monitor of the desktop: its place and size in desktop pixels.
struct MonitorBounds {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct DisplayModeSource {
  // The desktop's current mode; false when there is no display.
  std::function<bool(DisplayMode&)> desktop;
  // Every mode the monitor offers, in ascending order.
  std::function<std::vector<DisplayMode>()> list;
  // Every monitor of the desktop, in the display system's order.
  std::function<std::vector<MonitorBounds>()> monitors;
};

bool GetDesktopDisplayMode(DisplayMode& out);
std::vector<DisplayMode> ListDisplayModes();
// Every monitor of the desktop, in the display system's order (starts the
// video system when it is not running); empty without a display.
std::vector<MonitorBounds> ListMonitors();
// Replaces the source; an empty source restores SDL's.
void SetDisplayModeSource(DisplayModeSource source);

// Chooses the full-screen mode (width, height, bits per pixel): succeeds only
// when the primary display offers exactly that size at that depth. A
// full-screen window created afterwards, or `window` if given, takes it.
bool ChangeDisplayMode(int width, int height, int bits, Window* window = nullptr);
// Back to the desktop's own mode: a full-screen window leaves full screen.
void RestoreDisplayMode(Window* window);

// Vertical pixels per inch of the display the window is on (primary display
// for null); 96 when the display cannot tell.
int DisplayDpi(Window* window);
// Tests pin the density; 0 restores the display's own.
void SetDpiForTest(int dpi);

}  // namespace plat
