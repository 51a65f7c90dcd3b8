/*
 * Owns the overlay's windows in windows_, with drawOrder_ holding indices into that list; the last
 * index is drawn on top. Ids come from nextId_ and are looked up by linear search. Events reach
 * windows either by id or by a hit test at the hot spot. Draw wraps every state's content in
 * BeginOverlay and EndOverlay. BeginOverlay also stores this frame's mouse position in the engine,
 * which HotSpotX, HotSpotY and the cursor's Draw then read. Clear drops every owned widget and
 * resets the engine's built-in box ids.
 */
#include "actor/gui/gui_manager.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "actor/actor.h"
#include "core/engine.h"
#include "core/world.h"
#include "platform/display.h"
#include "platform/events.h"
#include "render/camera.h"

namespace {

// The software cursor's image is this big; its centre is the hot spot.
constexpr int32_t kCursorHalf = 16;

}  // namespace

ZGuiManager::ZGuiManager(ZEngine* engine) : engine_(engine) {
  // The perimeter is made only when the engine asks for one, and Clear keeps it.
  if (engine_ && engine_->perimeter) perimeter_ = new ZGuiPerimeter(engine_);
}

ZGuiManager::~ZGuiManager() {
  // Clear leaves the perimeter alone, so it is deleted here.
  Clear();
  delete perimeter_;
}

void ZGuiManager::Clear() {
  delete cursor_;
  cursor_ = nullptr;
  delete loadingBitmap_;
  loadingBitmap_ = nullptr;
  delete loadingSlider_;
  loadingSlider_ = nullptr;
  delete loadingText_;
  loadingText_ = nullptr;
  delete watermark_;
  watermark_ = nullptr;
  delete secondWatermark_;
  secondWatermark_ = nullptr;
  // A marker that never reached a map is still the manager's.
  if (mapMarker_ && !(map_ && map_->marker == mapMarker_)) delete mapMarker_;
  mapMarker_ = nullptr;
  // The map is one of the listed windows, so the marker check above must read map_ before this
  // loop deletes it.
  for (ZGuiWindow* w : windows_) delete w;
  windows_.clear();
  drawOrder_.clear();
  map_ = nullptr;
  // A reloaded world reads the same layout: its scripts' "showtext N" must
  // name the same windows again, and no built-in box id may point at a
  // window of the next layout by chance.
  nextId_ = 0;
  if (engine_) {
    // Ids start at 0, so -1 matches no window, and Draw's id tests skip nothing by accident.
    engine_->frameRateBox = engine_->triangleCountBox = engine_->timeLeftBox = engine_->timeLimitBox = -1;
    engine_->cameraInfoBox = engine_->messageBox = engine_->messageTextBox = -1;
  }
}

void ZGuiManager::AddWindow(ZGuiWindow* window) {
  if (!window) return;
  // Ids only grow until Clear, so no two listed windows share one.
  window->id = nextId_++;
  // The size before push_back is the index the window is about to take. With three windows, the
  // new one gets index 3 and is drawn last, on top.
  drawOrder_.push_back(static_cast<int32_t>(windows_.size()));
  windows_.push_back(window);
}

void ZGuiManager::BringToFront(ZGuiWindow* window) {
  const auto listed = std::find(windows_.begin(), windows_.end(), window);
  if (listed == windows_.end()) return;
  const int32_t index = static_cast<int32_t>(listed - windows_.begin());
  const auto at = std::find(drawOrder_.begin(), drawOrder_.end(), index);
  if (at == drawOrder_.end()) return;
  // Moves that index to the end and keeps the others in their order: {0,1,2,3} with index 1
  // brought forward becomes {0,2,3,1}.
  std::rotate(at, at + 1, drawOrder_.end());
}

ZGuiWindow* ZGuiManager::FindWindow(int32_t id) {
  for (ZGuiWindow* w : windows_)
    if (w->id == id) return w;
  return nullptr;
}

ZGuiWindow* ZGuiManager::FindBitmapByImage(ZStringView path) {
  for (ZGuiWindow* w : windows_) {
    auto* bitmap = dynamic_cast<ZGuiBitmap*>(w);
    if (bitmap && bitmap->imagePath == path) return w;
  }
  return nullptr;
}

// With the software cursor the image's centre counts. A cursor at (100, 40) clicks at (116, 56),
// or at (116, 40) in design mode.
int32_t ZGuiManager::HotSpotX() const {
  const int32_t x = engine_ ? engine_->cursorX : 0;
  return SoftwareCursorShown() ? gui::SatAdd(x, kCursorHalf) : x;
}

int32_t ZGuiManager::HotSpotY() const {
  const int32_t y = engine_ ? engine_->cursorY : 0;
  // The designer's host window reports its pointer at the image's top.
  const int32_t offset = engine_ && engine_->dllDesignMode ? 0 : kCursorHalf;
  return SoftwareCursorShown() ? gui::SatAdd(y, offset) : y;
}

bool ZGuiManager::SendEvent(int type, int id, void* data) {
  switch (type) {
    case GUI_EVENT_SLIDER_VALUE:
    case GUI_EVENT_NUMBER:
      // Whether or not the window handled it, these types report false.
      if (ZGuiWindow* w = FindWindow(id)) w->HandleEvent(type, data);
      return false;
    case GUI_EVENT_SHOW:
    case GUI_EVENT_SHOW_STICKY: {
      ZGuiWindow* w = FindWindow(id);
      if (!w) return false;
      w->HandleEvent(type, data);
      BringToFront(w);
      return true;
    }
    case GUI_EVENT_CLICK:
    case GUI_EVENT_CLICK_ALT: {
      const int32_t x = HotSpotX();
      const int32_t y = HotSpotY();
      bool taken = false;
      // Index, not iterator: a widget's action may not add windows, but the
      // list is walked as it stands at each step.
      for (size_t i = 0; i < windows_.size(); ++i) {
        ZGuiWindow* w = windows_[i];
        const ZRect r = w->GetRect();
        // The test is half-open, so a rect from left 10 to right 20 misses x = 20. Every window
        // under the point gets the event in list order, not only the topmost one.
        if (x >= r.left && y >= r.top && x < r.right && y < r.bottom && w->HandleEvent(type, data)) taken = true;
      }
      return taken;
    }
    default:
      return false;
  }
}

void ZGuiManager::Update(float dt) {
  for (size_t i = 0; i < windows_.size(); ++i) windows_[i]->Update(dt);
  if (watermark_) watermark_->Update(dt);
  if (secondWatermark_) secondWatermark_->Update(dt);

  if (!map_ || !map_->visible || !engine_) return;
  ZWorld* world = engine_->world;
  ZActor* actor = world ? world->activeActor : nullptr;
  ZCamera* camera = world ? world->currentCamera : nullptr;
  ZVec3 position;
  float heading = 0.0f;
  if (actor) {
    position = actor->position;
    // The actor's z rotation is offset by 180 and the camera's heading by 90. Without the flag the
    // heading stays 0.
    if (rotateMapMarker_) heading = actor->rotation[2] - 180.0f;
  } else if (camera) {
    position = camera->GetPosition();
    if (rotateMapMarker_) heading = camera->GetHeading() - 90.0f;
  } else {
    // The marker keeps its last place.
    return;  // nothing to follow
  }
  map_->PlaceMarker(position, heading);
}

// ---- Drawing --------------------------------------------------------------

void ZGuiManager::BeginOverlay() {
  ZEngine& e = *engine_;
  const plat::Point p = plat::CursorPosition();
  e.cursorX = p.x;
  e.cursorY = p.y;
  // The software cursor's image stays whole on the screen; the system
  // cursor's pointer is left where it is.
  if (SoftwareCursorShown()) {
    // Only the far edges are limited: on an 800-wide screen with the 32-pixel image, x is at most
    // 768.
    e.cursorX = std::min(e.cursorX, gui::SatAdd(e.screenWidth, -cursor_->size));
    e.cursorY = std::min(e.cursorY, gui::SatAdd(e.screenHeight, -cursor_->size));
  }
  // Lighting, depth state and both matrices are pushed, and EndOverlay pops them in the matching
  // order.
  glPushAttrib(GL_LIGHTING_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glViewport(0, 0, e.screenWidth, e.screenHeight);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // Top 0 and bottom screenHeight give pixel units with y growing downward.
  glOrtho(0.0, e.screenWidth, e.screenHeight, 0.0, 0.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
}

void ZGuiManager::EndOverlay() {
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
}

void ZGuiManager::Draw() {
  // Without a context there is nothing to draw into.
  if (!engine_ || !engine_->glContext) return;
  const ZEngine& e = *engine_;
  BeginOverlay();
  // Four states: intro, game over, play, and not running (the loading screen).
  if (e.running && e.introShowing) {
    if (loadingBitmap_) loadingBitmap_->Draw();
  } else if (e.running && e.gameOver) {
    if (loadingBitmap_) loadingBitmap_->Draw();
    if (showLoadingText_ && loadingText_) loadingText_->Draw();
  } else if (e.running) {
    for (int32_t index : drawOrder_) {
      ZGuiWindow* w = windows_[static_cast<size_t>(index)];
      // The built-in boxes are ordinary listed windows, skipped by id while their show flag is
      // off.
      if (w->id == e.frameRateBox && !e.showFrameRate) continue;
      if (w->id == e.triangleCountBox && !e.showTriangleCount) continue;
      if (w->id == e.cameraInfoBox && !e.showCameraInfo) continue;
      w->Draw();
    }
    // The cursor comes after every window so it covers them, and it is drawn only during play.
    if (cursor_) cursor_->Draw();
  } else {
    if (!e.introShowing && loadingSlider_) loadingSlider_->Draw();
    if (loadingBitmap_) loadingBitmap_->Draw();
    if (!e.introShowing && showLoadingText_ && loadingText_) loadingText_->Draw();
  }
  // These are drawn in every state, after that state's content.
  if (e.screensaver) DrawLetterbox();
  if (watermark_) watermark_->Draw();
  if (secondWatermark_) secondWatermark_->Draw();
  if (perimeter_) perimeter_->Draw();
  EndOverlay();
}

int32_t ZGuiManager::LetterboxBarHeight(int32_t desktopWidth, int32_t desktopHeight) {
  // 0.5625 is 9/16. For a 1280x1024 desktop the picture is 720 high and each bar is 152; for
  // 1920x1080 the bar is 0.
  const double picture = std::trunc(static_cast<double>(desktopWidth) * 0.5625);
  const double bar = std::trunc((static_cast<double>(desktopHeight) - picture) * 0.5);
  // A desktop as wide as 16:9 or wider needs no bars; never a negative one.
  return bar > 0.0 ? static_cast<int32_t>(bar) : 0;
}

void ZGuiManager::DrawLetterbox() {
  const ZEngine& e = *engine_;
  // The screensaver's window covers the desktop, so its size rules.
  plat::DisplayMode desktop;
  // If the desktop cannot be queried, the screen size stands in.
  if (!plat::GetDesktopDisplayMode(desktop)) desktop = {e.screenWidth, e.screenHeight, 0, 0};
  const int32_t bar = LetterboxBarHeight(desktop.width, desktop.height);
  if (bar <= 0) return;
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glColor3ub(0, 0, 0);
  const int32_t w = e.screenWidth;
  const int32_t h = e.screenHeight;
  glBegin(GL_QUADS);
  // One bar starts at the top and one at h - bar.
  for (const int32_t top : {0, gui::SatAdd(h, -bar)}) {
    const int32_t bottom = gui::SatAdd(top, bar);
    glVertex2i(0, top);
    glVertex2i(0, bottom);
    glVertex2i(w, bottom);
    glVertex2i(w, top);
  }
  glEnd();
  glPopAttrib();
}

// ---- Loading screen -------------------------------------------------------

void ZGuiManager::CreateLoadingScreen(const ZColor3& front, const ZColor3& back) {
  // Earlier objects are replaced. The cursor is remade too, so its image loads again.
  delete loadingSlider_;
  delete loadingBitmap_;
  delete loadingText_;
  loadingSlider_ = new ZGuiSlider(engine_);
  loadingBitmap_ = new ZGuiBitmap(engine_);
  delete cursor_;
  cursor_ = new ZGuiCursor(engine_);
  cursor_->Load();

  const int32_t w = engine_ ? engine_->screenWidth : 0;
  const int32_t h = engine_ ? engine_->screenHeight : 0;
  loadingSlider_->SetColours(front, 255, back, 255);
  // A vertical bar over the middle 30% of the width and the full height: on an 800-wide screen,
  // 280 to 520.
  loadingSlider_->SetRect(gui::Saturate(0.35 * w), 0, gui::Saturate(0.65 * w), h);
  loadingSlider_->SetOrientation(1);
  loadingBitmap_->SetRect(0, 0, w, h);
  loadingBitmap_->SetVisible(true);

  loadingText_ = new ZGuiTextBox(engine_);
  const int32_t x = gui::Saturate(0.46 * w);
  const int32_t y = gui::Saturate(0.45 * h);
  loadingText_->SetTextPosition(x, y, ZColor3(255, 255, 255));
  // The box reaches 25 pixels above the text baseline and is 100 wide. At 800x600: x = 368, y =
  // 270, rect 368,245 to 468,270.
  loadingText_->SetRect(x, gui::SatAdd(y, -25), gui::SatAdd(x, 100), y);
  loadingText_->SetText(u"Loading...");
}

void ZGuiManager::SetLoadingImage(const ZString* path) {
  if (!loadingBitmap_) return;
  loadingBitmap_->SetImage(path);
  // Without an image the bar shrinks to 48% to 52% of the height, which is 288 to 312 at 600 high.
  if (!loadingBitmap_->GetImagePath() && loadingSlider_) {
    const int32_t w = engine_ ? engine_->screenWidth : 0;
    const int32_t h = engine_ ? engine_->screenHeight : 0;
    loadingSlider_->SetRect(gui::Saturate(0.35 * w), gui::Saturate(0.48 * h), gui::Saturate(0.65 * w),
                            gui::Saturate(0.52 * h));
    showLoadingText_ = true;
  }
}

void ZGuiManager::SetLoadingProgress(float percent) {
  // The value is stored as given, with no clamping.
  if (loadingSlider_) loadingSlider_->value = percent;
}

void ZGuiManager::SetLoadingText(ZStringView text) {
  // The flag is set even when there is no text box.
  showLoadingText_ = true;
  if (loadingText_) loadingText_->SetText(text);
}

void ZGuiManager::SetWatermarkText(ZStringView text) {
  if (secondWatermark_) secondWatermark_->SetText(text);
}

ZString ZGuiManager::LoadingImage() const { return loadingBitmap_ ? loadingBitmap_->imagePath : ZString(); }

float ZGuiManager::LoadingProgress() const { return loadingSlider_ ? loadingSlider_->value : 0.0f; }

ZString ZGuiManager::LoadingText() const { return loadingText_ ? loadingText_->GetText() : ZString(); }
