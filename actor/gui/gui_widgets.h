// The overlay's widgets: bitmaps (also the map, its marker and the
// inventory items), two-state buttons, two-colour sliders, lines of
// bitmap-font text, and the perimeter frame of the perimeter build.
#pragma once

#include <cstdint>
#include <vector>

#include "actor/gui/gui_window.h"
#include "foundation/math/color.h"
#include "foundation/math/vec3.h"
#include "platform/text.h"

// An image; kind 100 swallows every event.
class ZGuiBitmap : public ZGuiWindow {
 public:
  enum Kind { kPlain = 0, kMap = 1, kMapMarker = 2, kSwallowEvents = 100 };

  explicit ZGuiBitmap(ZEngine* engine) : ZGuiWindow(engine) {}
  // Null changes nothing. The path is lower-cased; the same path keeps the
  // texture, another one replaces it (a failed load leaves texture -1 with
  // the path kept).
  void SetImage(const ZString* path);
  void SetImage(ZStringView path) {
    const ZString p(path);
    SetImage(&p);
  }
  // Null when no image path is set.
  const ZString* GetImagePath() const { return imagePath.empty() ? nullptr : &imagePath; }
  // visType false makes a pop-up, hidden until shown.
  void SetBehaviour(int32_t kind, bool visType, bool pause);

  void Draw() override;
  bool HandleEvent(int32_t type, void* data) override;

  ZString imagePath;  // lower-cased
  int32_t texture = -1;
  uint8_t hasAlpha = 0;
  bool visType = true;  // false: a pop-up that a click hides
  bool pause = true;    // showing it sets the GUI pause
  int32_t kind = kPlain;
  bool sticky = false;  // a click does not hide it
};

class ZGuiMapMarker : public ZGuiBitmap {
 public:
  explicit ZGuiMapMarker(ZEngine* engine) : ZGuiBitmap(engine) {}
  void SetHeading(float degrees) { heading = degrees; }
  // Turned by -heading about its centre.
  void Draw() override;

  float heading = 0.0f;
};

class ZGuiMap : public ZGuiBitmap {
 public:
  explicit ZGuiMap(ZEngine* engine) : ZGuiBitmap(engine) {}
  ~ZGuiMap() override;
  // Takes ownership and shows the marker.
  void SetMarker(ZGuiMapMarker* m);
  // Moves the marker to the world position (x right, y up on the map) over
  // the engine's map extents; only while the map is visible.
  void PlaceMarker(const ZVec3& position, float heading);
  void Draw() override;

  ZGuiMapMarker* marker = nullptr;
  float u = 0.0f;
  float v = 0.0f;
  float markerWidth = 0.0f;
  float markerHeight = 0.0f;
  ZVec3 markerCentre;
};

// Two states in the two halves of one image; action 0 pauses and resumes,
// action 1 saves the world.
class ZGuiButton : public ZGuiWindow {
 public:
  enum Action { kPause = 0, kSave = 1 };

  explicit ZGuiButton(ZEngine* engine) : ZGuiWindow(engine) {}
  void SetImage(ZStringView path);
  void SetAction(int32_t a) { action = a; }

  void Draw() override;
  bool HandleEvent(int32_t type, void* data) override;

  ZString imagePath;
  int32_t texture = -1;
  uint8_t hasAlpha = 0;
  bool toggled = false;
  int32_t action = kPause;
};

class ZGuiSlider : public ZGuiWindow {
 public:
  explicit ZGuiSlider(ZEngine* engine) : ZGuiWindow(engine) {}
  // Also resets both quads to the whole rectangle.
  void SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
  void SetColours(const ZColor3& fore, int32_t foreA, const ZColor3& back, int32_t backA);
  void SetOrientation(int32_t o) { orientation = o; }
  void SetEditId(int32_t e) { editId = e; }
  void SetActorName(ZStringView name) { actorName = ZString(name); }
  const ZString& GetActorName() const { return actorName; }
  // Clamps the value to 0..100 (stored) and splits the rectangle into the
  // filled and the empty quad; the drawing's first step.
  void ComputeQuads();

  void Draw() override;
  bool HandleEvent(int32_t type, void* data) override;

  float value = 100.0f;  // per cent
  int32_t orientation = 0;  // 0 up from the bottom, 1 right from the left, 2 left from the right
  ZColor3 foreColour{255, 0, 0};
  int32_t foreAlpha = 255;
  ZColor3 backColour{0, 0, 0};
  int32_t backAlpha = 255;
  ZRect foreQuad;
  ZRect backQuad;
  int32_t editId = -1;
  ZString actorName;
};

// Lines of text in the engine's bitmap font.
class ZGuiTextBox : public ZGuiWindow {
 public:
  // Text longer than this is cut.
  static constexpr size_t kMaxText = 1023;

  explicit ZGuiTextBox(ZEngine* engine) : ZGuiWindow(engine) {}
  void SetTextPosition(int32_t x, int32_t y, const ZColor3& c);
  void SetBehaviour(int32_t editType, bool visType, bool pause);
  // Empties the lines.
  void SetName(ZStringView n);
  const ZString& GetName() const { return name; }
  void SetDisplayTime(float seconds) { displayTime = seconds; }
  // Splits at line feeds; each line ended by one widens the rectangle to
  // its measured width (in the engine's font, without GL).
  void SetText(ZStringView text);
  // The lines joined by line feeds.
  ZString GetText() const;
  // Shown now (display time not run out, visible).
  bool TextShowing() const { return visible && !(displayTime != -1.0f && shownTime > displayTime); }

  void Draw() override;
  void Update(float dt) override;
  bool HandleEvent(int32_t type, void* data) override;

  int32_t textX = 0;
  int32_t textY = 0;
  ZColor3 colour{255, 255, 255};
  ZString name;
  std::vector<ZString> lines;
  float displayTime = -1.0f;  // -1: without limit
  float shownTime = 0.0f;
  float cycleColour[3] = {255.0f, 255.0f, 255.0f};
  float cycleSpeed = 2.5f;
  bool cyclePhase[6] = {true, false, false, false, false, false};
  int32_t editType = 2;  // 0 time left, 1 time limit, other plain text
  bool visType = true;
  bool pause = true;
  bool sticky = false;
  float lineHeight = 0.0f;
};

// The perimeter build's screen frame; nothing sets its bars.
class ZGuiPerimeter : public ZGuiWindow {
 public:
  explicit ZGuiPerimeter(ZEngine* engine) : ZGuiWindow(engine) {}
  void Draw() override;
  bool HandleEvent(int32_t, void*) override { return false; }

  ZColor3 colour;
  ZRect horizontal;
  ZRect vertical;
};
