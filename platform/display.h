// Display modes of the primary monitor, as SDL reports them once the program
// has started SDL's video (before that there is no display). Tests replace
// the source so the mode choice runs without a screen.
#pragma once

#include <functional>
#include <vector>

namespace plat {

struct DisplayMode {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
  int refreshRate = 0;
};

struct DisplayModeSource {
  // The desktop's current mode; false when there is no display.
  std::function<bool(DisplayMode&)> desktop;
  // Every mode the monitor offers, in ascending order.
  std::function<std::vector<DisplayMode>()> list;
};

bool GetDesktopDisplayMode(DisplayMode& out);
std::vector<DisplayMode> ListDisplayModes();
// Replaces the source; an empty source restores SDL's.
void SetDisplayModeSource(DisplayModeSource source);

}  // namespace plat
