// The base of every overlay widget: a screen rectangle in window pixels (y
// down), an id handed out by the GUI manager, a visible flag and the owning
// engine; and the event types the overlay delivers.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/engine.h"

enum ZGuiEventType : int32_t {
  GUI_EVENT_SLIDER_VALUE = 0,  // data: float, 0..100
  GUI_EVENT_SHOW = 1,          // data: bool, show or hide
  GUI_EVENT_SHOW_STICKY = 2,   // data: bool; a click no longer hides the widget
  GUI_EVENT_CLICK = 3,         // no data; every window under the hot spot
  GUI_EVENT_CLICK_ALT = 4,     // as a click; nothing sends it
  GUI_EVENT_NUMBER = 5,        // data: float
};

class ZGuiWindow {
 public:
  explicit ZGuiWindow(ZEngine* owner) : engine(owner) {}
  virtual ~ZGuiWindow() = default;
  ZGuiWindow(const ZGuiWindow&) = delete;
  ZGuiWindow& operator=(const ZGuiWindow&) = delete;

  virtual void Draw() {}
  virtual void Update(float dt) { (void)dt; }
  virtual ZRect GetRect() const { return rect; }
  // True when the widget took the event; data as the event type says (may
  // be null).
  virtual bool HandleEvent(int32_t type, void* data) = 0;

  void SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom) { rect = {left, top, right, bottom}; }
  void SetVisible(bool show) { visible = show; }

  ZRect rect;
  int32_t id = 0;  // meaningful only for listed windows
  bool visible = true;
  ZEngine* engine;
};

namespace gui {

// Layout values reach int32 limits, and the screen arithmetic on them must
// neither overflow nor convert an out-of-range float.
inline int32_t Saturate(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);  // toward zero
}
inline int32_t SatAdd(int32_t a, int64_t b) { return Saturate(static_cast<double>(static_cast<int64_t>(a) + b)); }

// Blending with source alpha, 2D texturing, white, the texture bound, one
// quad whose texture runs from u0 to u1 across, image top at the rectangle's
// top; blending and texturing off again afterwards.
void DrawTexturedQuad(const ZEngine* engine, int32_t texture, const ZRect& r, float u0, float u1);

}  // namespace gui
