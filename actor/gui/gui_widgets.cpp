/*
 * Draws the overlay widgets with immediate-mode OpenGL and turns overlay events into changes of
 * visibility, pause, toggle state, slider value or text. Bitmaps, the map, its marker and buttons
 * draw through the shared textured-quad helper, while sliders and the perimeter draw flat coloured
 * quads. Bitmaps and text boxes pass show and click events through one helper that sets
 * visibility, stickiness and the engine's guiPause flag, and it returns true only when it changed
 * the pause. The map owns its marker and positions it only through PlaceMarker. Text boxes rebuild
 * their lines in SetText, which Update calls every frame for the two timer edit types.
 */
#include "actor/gui/gui_widgets.h"

#include <GL/glew.h>

#include <algorithm>
#include <string>

#include "core/world.h"
#include "platform/bitmap_font.h"
#include "render/texture_manager.h"

namespace gui {

// The t coordinate is 1 at r.top and 0 at r.bottom, so the texture's top runs along the
// rectangle's top on the y-down screen; u0..u1 selects a horizontal slice, which lets a button
// show either half of its image.
void DrawTexturedQuad(const ZEngine* engine, int32_t texture, const ZRect& r, float u0, float u1) {
  glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  glColor3ub(255, 255, 255);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
  glBegin(GL_QUADS);
  glTexCoord2f(u0, 1.0f);
  glVertex2i(r.left, r.top);
  glTexCoord2f(u0, 0.0f);
  glVertex2i(r.left, r.bottom);
  glTexCoord2f(u1, 0.0f);
  glVertex2i(r.right, r.bottom);
  glTexCoord2f(u1, 1.0f);
  glVertex2i(r.right, r.top);
  glEnd();
  glDisable(GL_BLEND);
  // Disabling GL_TEXTURE_2D acts on the active unit, so unit 0 is made active again first;
  // glActiveTexture is a loaded entry point and is only called when it exists.
  if (engine && engine->multitextureAvailable && glActiveTexture) glActiveTexture(GL_TEXTURE0);
  glDisable(GL_TEXTURE_2D);
}

}  // namespace gui

namespace {

// The font's display lists cover bytes 32..127; anything else would run a
// list that is not the font's.
std::string FontBytes(ZStringView text) {
  // Characters outside 32..127 are dropped, not replaced, so text made only of them yields an
  // empty string and nothing is drawn or measured for it.
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text)
    if (c >= 32 && c <= 127) out.push_back(static_cast<char>(c));
  return out;
}

// A null engine is ignored; the flag is stored as 1 or 0.
void SetGuiPause(ZEngine* engine, bool on) {
  if (engine) engine->guiPause = on ? 1 : 0;
}

// Show and hide requests (types 1 and 2) and clicks (3 and 4), as bitmaps
// and text boxes share them. Types 1 and 2 carry a bool.
bool ShowOrClick(ZGuiWindow& w, bool visType, bool pause, bool& sticky, int32_t type, void* data) {
  // Example: a pop-up (visType false) with pause set, shown by type 1 with true, sets the pause
  // and returns true; a click then hides it, clears the pause and returns true again.
  switch (type) {
    case GUI_EVENT_SHOW:
    case GUI_EVENT_SHOW_STICKY: {
      // A show event without its bool changes nothing.
      if (!data) return false;
      w.visible = *static_cast<const bool*>(data);
      // A plain show (type 1) clears stickiness again, so clicks can hide the window once more.
      sticky = type == GUI_EVENT_SHOW_STICKY;
      // A hide through this path leaves the pause as it was.
      if (w.visible && pause) {
        SetGuiPause(w.engine, true);
        return true;
      }
      return false;
    }
    case GUI_EVENT_CLICK:
    case GUI_EVENT_CLICK_ALT:
      // Windows with visType true are never hidden by a click, sticky or not.
      if (w.visible && !sticky && !visType) {
        w.visible = false;
        if (pause) {
          SetGuiPause(w.engine, false);
          return true;
        }
      }
      return false;
    default:
      return false;
  }
}

}  // namespace

// ---- Bitmap ---------------------------------------------------------------

void ZGuiBitmap::SetImage(const ZString* path) {
  if (!path) return;
  // Lower-casing makes "Map.BMP" and "map.bmp" the same path, so the second call keeps the loaded
  // texture.
  ZString lower = plat::ToLower(*path);
  if (lower == imagePath) return;
  ZTextureManager* textures = engine ? engine->textureManager : nullptr;
  // The old texture goes even when the new load then fails.
  if (texture != -1 && textures) textures->DeleteTexture(texture);
  texture = -1;
  // The path is recorded before the load, so after a failed load a call with the same path returns
  // early without retrying.
  imagePath = lower;
  if (!textures || lower.empty()) return;
  int id = -1;
  uint8_t transparency = 0;
  ZString load = lower;
  textures->LoadTexture(load, id, hasAlpha, transparency, true, ZTextureManager::kImageFile, true);
  // The texture takes whatever id the manager left; it stays -1 if the manager did not write one.
  texture = id;
}

void ZGuiBitmap::SetBehaviour(int32_t k, bool vis, bool p) {
  kind = k;
  visType = vis;
  pause = p;
  // A visType true call leaves the current visibility alone.
  if (!vis) visible = false;
}

void ZGuiBitmap::Draw() {
  if (!visible || texture == -1) return;
  gui::DrawTexturedQuad(engine, texture, rect, 0.0f, 1.0f);
}

bool ZGuiBitmap::HandleEvent(int32_t type, void* data) {
  // Kind 100 claims every event without changing any state.
  if (kind == kSwallowEvents) return true;
  return ShowOrClick(*this, visType, pause, sticky, type, data);
}

// ---- Map and marker -------------------------------------------------------

void ZGuiMapMarker::Draw() {
  if (!visible || texture == -1) return;
  // The differences are taken in int64 so extreme int32 coordinates cannot overflow; e.g. rect
  // (10, 20, 30, 60) gives w 20, h 40 and a centre of (20, 40).
  const float w = static_cast<float>(static_cast<int64_t>(rect.right) - rect.left);
  const float h = static_cast<float>(static_cast<int64_t>(rect.bottom) - rect.top);
  const float cx = static_cast<float>(rect.left) + w / 2.0f;
  const float cy = static_cast<float>(rect.bottom) - h / 2.0f;
  // The translations about the centre make the rotation spin the marker in place instead of about
  // the screen origin.
  glPushMatrix();
  glTranslatef(cx, cy, 0.0f);
  glRotatef(-heading, 0.0f, 0.0f, 1.0f);
  glTranslatef(-cx, -cy, 0.0f);
  gui::DrawTexturedQuad(engine, texture, rect, 0.0f, 1.0f);
  glPopMatrix();
}

ZGuiMap::~ZGuiMap() { delete marker; }

void ZGuiMap::SetMarker(ZGuiMapMarker* m) {
  // Passing the current marker again does not delete it; passing null deletes the old one and
  // leaves no marker.
  if (m != marker) delete marker;
  marker = m;
  if (marker) marker->visible = true;
}

void ZGuiMap::PlaceMarker(const ZVec3& position, float heading) {
  if (!marker || !visible || !engine) return;
  const float mapW = static_cast<float>(static_cast<int64_t>(rect.right) - rect.left);
  const float mapH = static_cast<float>(static_cast<int64_t>(rect.bottom) - rect.top);
  // Left, top, right, bottom: the world script's boundaries or, without
  // them, the terrain's extent (both fill the same fields).
  const float minX = static_cast<float>(engine->mapBounds[0]);
  const float minY = static_cast<float>(engine->mapBounds[3]);
  const float sizeX = engine->mapWidth;
  const float sizeY = engine->mapHeight;
  // A world without extents has nowhere to put the marker but the corner.
  u = sizeX != 0.0f ? (position.x - minX) / sizeX : 0.0f;
  v = sizeY != 0.0f ? (position.y - minY) / sizeY : 0.0f;
  const ZRect m = marker->rect;
  markerWidth = static_cast<float>(static_cast<int64_t>(m.right) - m.left);
  markerHeight = static_cast<float>(static_cast<int64_t>(m.bottom) - m.top);
  // v is measured up from the map's bottom edge, because screen y grows downward.
  markerCentre = ZVec3(static_cast<float>(rect.left) + u * mapW, static_cast<float>(rect.bottom) - v * mapH, 0.0f);
  // Right is derived from the truncated left, so the marker keeps its width: centre 200 and width
  // 15 give left 192 and right 207. Bottom and top follow the same way.
  const int32_t left = gui::Saturate(markerCentre.x - markerWidth * 0.5f);
  const int32_t right = gui::Saturate(static_cast<float>(left) + markerWidth);
  const int32_t bottom = gui::Saturate(markerCentre.y + markerHeight * 0.5f);
  const int32_t top = gui::Saturate(static_cast<float>(bottom) - markerHeight);
  marker->SetRect(left, top, right, bottom);
  marker->SetHeading(heading);
}

void ZGuiMap::Draw() {
  if (!visible) return;
  // The marker is drawn after the map so it lies on top.
  ZGuiBitmap::Draw();
  if (marker) marker->Draw();
}

// ---- Button ---------------------------------------------------------------

void ZGuiButton::SetImage(ZStringView path) {
  // The path is kept as given, without lower-casing, and it is loaded on every call even when
  // unchanged.
  imagePath = ZString(path);
  texture = -1;
  ZTextureManager* textures = engine ? engine->textureManager : nullptr;
  if (!textures || imagePath.empty()) return;
  int id = -1;
  uint8_t transparency = 0;
  ZString load = imagePath;
  textures->LoadTexture(load, id, hasAlpha, transparency, false, ZTextureManager::kImageFile, true);
  texture = id;
}

void ZGuiButton::Draw() {
  if (!visible || texture == -1) return;
  // The left half of the image is the normal state and the right half is the toggled state.
  if (toggled) {
    gui::DrawTexturedQuad(engine, texture, rect, 0.5f, 1.0f);
  } else {
    gui::DrawTexturedQuad(engine, texture, rect, 0.0f, 0.5f);
  }
}

bool ZGuiButton::HandleEvent(int32_t type, void*) {
  // Every non-negative event type flips the state, but only a plain click (type 3) runs the
  // action.
  if (type < 0) return false;
  toggled = !toggled;
  if (type != GUI_EVENT_CLICK) return false;
  if (action == kPause) {
    // The pause follows the toggle: the first click pauses and the next resumes.
    SetGuiPause(engine, toggled);
    return true;
  }
  if (action == kSave) {
    // A save click is claimed even when no world exists.
    if (engine && engine->world) engine->world->SaveGame();
    return true;
  }
  return false;
}

// ---- Slider ---------------------------------------------------------------

void ZGuiSlider::SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // The slider's own SetRect hides the base one rather than overriding it, so only calls through a
  // ZGuiSlider reset the quads.
  ZGuiWindow::SetRect(left, top, right, bottom);
  foreQuad = rect;
  backQuad = rect;
}

void ZGuiSlider::SetColours(const ZColor3& fore, int32_t foreA, const ZColor3& back, int32_t backA) {
  foreColour = fore;
  foreAlpha = foreA;
  backColour = back;
  backAlpha = backA;
}

void ZGuiSlider::ComputeQuads() {
  // Written as a negated comparison so NaN, which fails every comparison, also becomes 0.
  if (!(value >= 0.0f)) value = 0.0f;  // NaN too
  if (value > 100.0f) value = 100.0f;
  const double p = value / 100.0;
  const double l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
  switch (orientation) {
    case 0:
      // Example: top 100, bottom 200 and value 25 give a filled quad from 175 to 200 and an empty
      // one from 100 to 175.
      foreQuad = {rect.left, gui::Saturate(b - (b - t) * p), rect.right, rect.bottom};
      backQuad = {rect.left, rect.top, rect.right, foreQuad.top};
      break;
    case 1:
      // Example: left 0, right 80 and value 50 give a filled quad from 0 to 40.
      foreQuad = {rect.left, rect.top, gui::Saturate(l + (r - l) * p), rect.bottom};
      backQuad = {foreQuad.right, rect.top, rect.right, rect.bottom};
      break;
    case 2:
      foreQuad = {gui::Saturate(r - (r - l) * p), rect.top, rect.right, rect.bottom};
      backQuad = {rect.left, rect.top, foreQuad.left, rect.bottom};
      break;
    default:
      break;  // the quads as last set
  }
}

void ZGuiSlider::Draw() {
  if (!visible) return;
  // Quads are recomputed each frame, so a value set by an event shows on the next draw.
  ComputeQuads();
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  auto quad = [](const ZRect& q, const ZColor3& c, int32_t alpha) {
    // Only the low byte of the alpha is used, so 300 draws as 44.
    glColor4ub(c.r, c.g, c.b, static_cast<GLubyte>(alpha & 0xff));
    glBegin(GL_QUADS);
    glVertex2i(q.left, q.top);
    glVertex2i(q.left, q.bottom);
    glVertex2i(q.right, q.bottom);
    glVertex2i(q.right, q.top);
    glEnd();
  };
  quad(foreQuad, foreColour, foreAlpha);
  quad(backQuad, backColour, backAlpha);
  glDisable(GL_BLEND);
}

bool ZGuiSlider::HandleEvent(int32_t type, void* data) {
  // The value is stored unclamped; the next ComputeQuads clamps it. The event is never claimed.
  if (type == GUI_EVENT_SLIDER_VALUE && data) value = *static_cast<const float*>(data);
  return false;
}

// ---- Text box -------------------------------------------------------------

void ZGuiTextBox::SetTextPosition(int32_t x, int32_t y, const ZColor3& c) {
  textX = x;
  textY = y;
  colour = c;
  // The cycling colour starts from the given colour.
  cycleColour[0] = c.r;
  cycleColour[1] = c.g;
  cycleColour[2] = c.b;
}

void ZGuiTextBox::SetBehaviour(int32_t edit, bool vis, bool p) {
  editType = edit;
  visType = vis;
  pause = p;
  if (!vis) visible = false;
}

void ZGuiTextBox::SetName(ZStringView n) {
  lines.clear();
  name = ZString(n);
}

void ZGuiTextBox::SetText(ZStringView text) {
  lines.clear();
  // The cut counts UTF-16 units.
  if (text.size() > kMaxText) text = text.substr(0, kMaxText);
  const plat::BitmapFont* font = engine ? engine->bitmapFont : nullptr;
  size_t start = 0;
  // Only pieces ended by a line feed are measured here; the remainder after the last one is
  // appended unmeasured after the loop. "ab\ncd" gives "ab" and "cd", and "a\n" gives "a" and an
  // empty line.
  for (size_t lf = text.find(u'\n'); lf != ZStringView::npos; lf = text.find(u'\n', start)) {
    const ZStringView piece = text.substr(start, lf - start);
    // Without a window there is no font to measure with.
    if (font && font->IsOpen()) {
      const int width = font->MeasureText(FontBytes(piece));
      const int height = font->TextHeight();
      // The rectangle only ever widens here; a shorter line never narrows it.
      const int32_t right = gui::SatAdd(rect.left, width);
      if (right > rect.right) rect.right = right;
      // Bottom becomes top plus (lines so far + 2) heights: for "ab\ncd" the one measured line
      // sets top + 2h, room for both lines.
      rect.bottom = gui::SatAdd(rect.top, (static_cast<int64_t>(lines.size()) + 2) * height);
      lineHeight = static_cast<float>(font->TextHeight());
    }
    lines.emplace_back(piece);
    start = lf + 1;
  }
  lines.emplace_back(text.substr(start));
  // The display timer restarts with every new text, including the per-frame texts Update writes
  // for edit types 0 and 1.
  shownTime = 0.0f;
}

ZString ZGuiTextBox::GetText() const {
  ZString out;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Line feeds go only between lines, so GetText returns exactly the cut text that was passed to
    // SetText.
    if (i) out += u'\n';
    out += lines[i];
  }
  return out;
}

void ZGuiTextBox::Draw() {
  // A list base of 0 means no font lists exist, so nothing is drawn.
  if (!TextShowing() || !engine || engine->fontListBase == 0) return;
  glColor3ub(colour.r, colour.g, colour.b);
  glPushAttrib(GL_LIST_BIT);
  // Offsetting the base by 32 makes byte b call list fontListBase + b - 32; e.g. 'A' (65) calls
  // base + 33.
  glListBase(engine->fontListBase - 32);
  for (size_t i = 0; i < lines.size(); ++i) {
    // Lines stack downward by lineHeight, which stays 0 if no font was open during SetText, so all
    // lines then share one position.
    glRasterPos2f(static_cast<float>(textX), static_cast<float>(textY) + static_cast<float>(i) * lineHeight);
    const std::string bytes = FontBytes(lines[i]);
    if (!bytes.empty()) glCallLists(static_cast<GLsizei>(bytes.size()), GL_UNSIGNED_BYTE, bytes.data());
  }
  glPopAttrib();
  glRasterPos2i(0, 0);
}

void ZGuiTextBox::Update(float dt) {
  // shownTime and the colour step both advance at twice dt.
  const float step = 2.0f * dt;
  // With no limit (-1), shownTime is not advanced.
  if (displayTime != -1.0f) shownTime += step;
  if (name == u"_watermark" || name == u"_vrxwatermark") {
    const float s = cycleSpeed * step;
    float& r = cycleColour[0];
    float& g = cycleColour[1];
    float& b = cycleColour[2];
    // Each phase moves one channel to its limit, then hands on.
    struct Phase {
      float* channel;
      float sign;
    };
    // From white, green is already at 255 and hands on at once; red then falls to 0, blue rises,
    // and so on round the six phases.
    const Phase phases[6] = {{&g, 1}, {&r, -1}, {&b, 1}, {&g, -1}, {&r, 1}, {&b, -1}};
    for (int i = 0; i < 6; ++i) {
      // Only the first active phase steps in each update; e.g. cycleSpeed 2.5 and dt 0.1 move one
      // channel by 0.5.
      if (!cyclePhase[i]) continue;
      float& c = *phases[i].channel;
      c += phases[i].sign * s;
      bool reached = false;
      if (phases[i].sign > 0 && c > 255.0f) {
        c = 255.0f;
        reached = true;
      } else if (phases[i].sign < 0 && c < 0.0f) {
        c = 0.0f;
        reached = true;
      }
      if (reached) {
        cyclePhase[i] = false;
        cyclePhase[(i + 1) % 6] = true;
      }
      break;
    }
    auto toByte = [](float f) { return static_cast<uint8_t>(gui::Saturate(std::clamp(f, 0.0f, 255.0f))); };
    colour = ZColor3(toByte(r), toByte(g), toByte(b));
  }
  if (!engine) return;
  // The remaining time never goes below 0: a limit of 60 at game time 75 shows 0.
  if (editType == 0) {
    SetText(plat::Format(u"Time Left:  %.0f sec", std::max(0.0f, engine->timeLimit - engine->gameTime)));
  } else if (editType == 1) {
    SetText(plat::Format(u"Time Limit:  %.0f sec", engine->timeLimit));
  }
}

bool ZGuiTextBox::HandleEvent(int32_t type, void* data) {
  switch (type) {
    // Unlike ShowOrClick, a hide here also releases the pause.
    case GUI_EVENT_SHOW_STICKY: {
      if (!data) return false;
      visible = *static_cast<const bool*>(data);
      sticky = true;
      if (visible && pause) {
        SetGuiPause(engine, true);
        return true;
      }
      // A hidden box never holds the game, whatever its pause flag.
      if (!visible) SetGuiPause(engine, false);
      return false;
    }
    case GUI_EVENT_NUMBER:
      // One decimal: 3.14159 shows as "3.1".
      if (data) SetText(plat::Format(u"%.1f", *static_cast<const float*>(data)));
      return false;
    case GUI_EVENT_SLIDER_VALUE:
      return false;
    default:
      return ShowOrClick(*this, visType, pause, sticky, type, data);
  }
}

// ---- Perimeter ------------------------------------------------------------

void ZGuiPerimeter::Draw() {
  if (!visible || !engine) return;
  // Units are disabled from 2 down to 0, so unit 0 is left active.
  if (engine->multitextureAvailable && glActiveTexture) {
    for (GLenum unit : {GL_TEXTURE2, GL_TEXTURE1, GL_TEXTURE0}) {
      glActiveTexture(unit);
      glDisable(GL_TEXTURE_2D);
    }
  } else {
    glDisable(GL_TEXTURE_2D);
  }
  glDisable(GL_BLEND);
  glColor3ub(colour.r, colour.g, colour.b);
  auto quad = [](int64_t l, int64_t t, int64_t r, int64_t b) {
    glBegin(GL_QUADS);
    glVertex2d(static_cast<double>(l), static_cast<double>(t));
    glVertex2d(static_cast<double>(l), static_cast<double>(b));
    glVertex2d(static_cast<double>(r), static_cast<double>(b));
    glVertex2d(static_cast<double>(r), static_cast<double>(t));
    glEnd();
  };
  const ZRect& h = horizontal;
  const ZRect& v = vertical;
  quad(h.left, h.top, h.right, h.bottom);
  // The bar is copied downward by this offset; with top 0, bottom 10 and screen height 600, the
  // copy covers 590..600. The vertical bar is copied across in the same way.
  const int64_t down = static_cast<int64_t>(engine->screenHeight) - h.bottom + h.top;
  quad(h.left, h.top + down, h.right, h.bottom + down);
  quad(v.left, v.top, v.right, v.bottom);
  const int64_t across = static_cast<int64_t>(engine->screenWidth) - v.right + v.left;
  quad(v.left + across, v.top, v.right + across, v.bottom);
}
