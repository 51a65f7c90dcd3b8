/*
 * Runs the design-mode handle once per frame from Update: a button release closes any open change,
 * the nudge buttons are tried next, then the handle is sized from the camera, projected to the
 * window, hit-tested against the cursor, drawn, and, during a window drag, handed to the drag
 * routine of the engine's manipulator mode. ProjectHandle must run before PickHoveredAxis,
 * CursorRay and the drags, because they read the viewport, matrices, projected reference and
 * screen axes it stores. The changeStarted_ and changeStartSent_ pair makes each change send one
 * change-start, carrying the value before the change, and one drag-end.
 */
#include "core/manipulator.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "actor/actor.h"
#include "core/engine.h"
#include "core/world.h"
#include "platform/events.h"
#include "platform/sdl_video.h"
#include "render/camera.h"

namespace {

// These equal the engine's manipulatorMode values; any other mode, 0 included, makes Update draw
// and change nothing.
constexpr int kModeMove = 2;
constexpr int kModeRotate = 3;
constexpr int kModeScale = 4;

// The nudge buttons: two columns of 50 x 27 pixels at the window's right
// edge, minus on the left, one row per axis from the top.
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 27;
// Each frame a nudge button acts adds this to the move step, so after 20 frames held a move nudge
// goes 2 units a frame; the step drops back to 1 when the button is up or nothing is manipulable.
constexpr float kNudgeGrowth = 0.05f;
// The cursor must come within this many pixels of an axis segment on screen to hover it.
constexpr float kHoverPixels = 15.0f;

bool ManipulatingMode(int32_t mode) { return mode == kModeMove || mode == kModeRotate || mode == kModeScale; }

// An axis other than 0 or 1 reads z.
float Component(const ZVec3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

ZVec3 AlongAxis(int axis, float amount) {
  ZVec3 v;
  if (axis == 0) v.x = amount;
  if (axis == 1) v.y = amount;
  if (axis == 2) v.z = amount;
  return v;
}

ZVec3 RotationOf(const ZActor& actor) { return {actor.rotation[0], actor.rotation[1], actor.rotation[2]}; }

// The scale after one step of factor on the axis, or on all three.
ZVec3 ScaledBy(ZVec3 scale, int axis, float factor, bool uniform) {
  if (uniform || axis == 0) scale.x *= factor;
  if (uniform || axis == 1) scale.y *= factor;
  if (uniform || axis == 2) scale.z *= factor;
  return scale;
}

// m . (the screen axis, normalised); 0 for an axis seen end on.
float AlongScreenAxis(const ZVec3& screenAxis, float mx, float my) {
  const float length = std::sqrt(screenAxis.x * screenAxis.x + screenAxis.y * screenAxis.y);
  if (!(length > 0.0f)) return 0.0f;
  return (mx * screenAxis.x + my * screenAxis.y) / length;
}

}  // namespace

ZManipulator::ZManipulator(ZEngine* engine) : engine_(engine) {}

ZManipulator::~ZManipulator() { delete handleModel_; }

void ZManipulator::SetHost(HostCallback callback, uint32_t changeStartMessage, uint32_t changeMessage,
                           uint32_t dragEndMessage) {
  host_ = std::move(callback);
  changeStartMessage_ = changeStartMessage;
  changeMessage_ = changeMessage;
  dragEndMessage_ = dragEndMessage;
}

// The same pointer returns early, so the model kept is never deleted.
void ZManipulator::SetHandleModel(ZActor* model) {
  if (model == handleModel_) return;
  delete handleModel_;
  handleModel_ = model;
}

void ZManipulator::Send(uint32_t message, uint64_t wParam, const ZVec3* saved) {
  if (host_) host_(message, wParam, saved);
}

void ZManipulator::FreezeCamera(bool frozen) {
  ZWorld* world = engine_->world;
  if (world && world->currentCamera) world->currentCamera->SetFrozen(frozen);
}

// saved_ is a member so the pointer handed to the host stays valid during the call.
void ZManipulator::StartChange(const ZVec3& value, uint64_t wParam) {
  saved_ = value;
  Send(changeStartMessage_, wParam, &saved_);
  changeStarted_ = true;
  changeStartSent_ = true;
}

void ZManipulator::EndChange() {
  changeStarted_ = false;
  changeStartSent_ = false;
  FreezeCamera(false);
  // The drag-end's wParam is the mode the change was made in.
  Send(dragEndMessage_, static_cast<uint64_t>(engine_->manipulatorMode), nullptr);
}

bool ZManipulator::Update() {
  ZEngine& e = *engine_;
  ZActor* actor = e.selectedActor;
  if (actor && !actor->visible) return false;

  // The button went up during a change.
  if (changeStarted_ && !e.leftButtonDown) {
    EndChange();
    nudgeStep_ = 1.0f;
  }

  const bool manipulable = actor && actor->manipulable && ManipulatingMode(e.manipulatorMode);
  if (e.leftButtonDown && manipulable) {
    if (e.stereo && e.viewIndex == 4) return false;
    if (Nudge(*actor)) return true;
    // Held off the buttons: the step keeps its value.
  } else {
    nudgeStep_ = 1.0f;
  }
  // A change open while no window drag runs (the button held off the buttons after a nudge) is
  // closed here.
  if (changeStarted_ && !e.windowDrag) EndChange();

  if (!manipulable) return false;

  // Cleared between drags so the next move drag records a new offset on its first frame.
  if (!e.windowDrag) moveDragBegun_ = false;

  const ZVec3 reference = actor->referencePosition;
  // The arrow-head model is kept at the actor's reference point, where DrawHandle expects it
  // before moving it to each axis end.
  if (handleModel_ && handleModel_->position != reference) handleModel_->Translate(reference - handleModel_->position, true);

  const ZCamera* camera = e.world ? e.world->currentCamera : nullptr;
  float distance = 0.0f;
  float fov = 45.0f;
  if (camera) {
    distance = (camera->GetPosition() - reference).Length();
    fov = camera->GetFieldOfView();
  }
  // The handle keeps about the same size on screen: width 800 gives 40, and at distance 100 with a
  // 45-degree view the length is 40 * 100 * 1 / 1000 = 4. Widths under 500 use the floor of 25.
  handleLength_ = std::max(static_cast<float>(e.screenWidth) / 20.0f, 25.0f) * distance * (fov / 45.0f) / 1000.0f;

  if (!ProjectHandle(reference, handleLength_)) return false;
  // The axis is chosen only while the button is up, so a drag keeps its axis when the cursor
  // leaves the segment.
  if (!e.leftButtonDown) PickHoveredAxis();
  if (e.renderMode != kGlSelect) DrawHandle(reference, handleLength_);

  bool tookMouse = false;
  if (e.leftButtonDown && hoveredAxis_ != 0) {
    tookMouse = true;
    FreezeCamera(true);
  }

  // In stereo only view 0 applies the drag.
  if (e.dragging && e.windowDrag && (!e.stereo || e.viewIndex == 0)) {
    if (e.manipulatorMode == kModeMove) MoveDrag();
    if (e.manipulatorMode == kModeRotate) RotateDrag();
    if (e.manipulatorMode == kModeScale) ScaleDrag();
    Send(changeMessage_, 0, nullptr);
  }
  return tookMouse;
}

// Right edge 1000: x 900 to 949 is minus, 950 to 999 plus; y offsets 0 to 26 give axis 0, 27 to 53
// axis 1, 54 to 80 axis 2. Anywhere else returns false.
bool ZManipulator::Nudge(ZActor& actor) {
  ZEngine& e = *engine_;
  // Window and cursor in screen coordinates.
  int left = 0, top = 0, width = e.screenWidth;
  if (e.mainWindow) {
    int height = 0;
    plat::GlWindowPosition(e.mainWindow, &left, &top);
    plat::GlWindowSize(e.mainWindow, &width, &height);
  }
  const plat::Point client = plat::CursorPosition();
  const int x = left + client.x;
  const int y = top + client.y;
  const int right = left + width;

  int sign = 0;
  if (x >= right - 2 * kButtonWidth && x < right - kButtonWidth) sign = -1;
  if (x >= right - kButtonWidth && x < right) sign = 1;
  if (sign == 0 || y < top || y >= top + 3 * kButtonHeight) return false;
  const int axis = (y - top) / kButtonHeight;

  switch (e.manipulatorMode) {
    case kModeMove:
      if (!changeStartSent_) StartChange(actor.position, 0);
      actor.Translate(AlongAxis(axis, static_cast<float>(sign) * nudgeStep_), true);
      break;
    case kModeRotate:
      // The change-start wParam is 0 for a move, 2 to 4 for a rotation about x, y or z, and 5 for
      // a scale.
      if (!changeStartSent_) StartChange(RotationOf(actor), static_cast<uint64_t>(2 + axis));
      actor.Rotate(axis, static_cast<float>(sign));
      break;
    case kModeScale:
      if (!changeStartSent_) StartChange(actor.scale, 5);
      actor.SetScale(ScaledBy(actor.scale, axis, sign > 0 ? 1.01f : 0.99f, e.uniformScale != 0));
      break;
    default:
      return false;
  }
  nudgeStep_ += kNudgeGrowth;
  FreezeCamera(true);
  Send(changeMessage_, 0, nullptr);
  // Set so that the release of the button closes this change in Update.
  changeStarted_ = true;
  return true;
}

bool ZManipulator::ProjectHandle(const ZVec3& reference, float length) {
  ZEngine& e = *engine_;
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  // In stereo the viewport size comes from the host rectangle, not from the current GL viewport.
  if (e.stereo) {
    viewport[2] = e.hostRect.right;
    viewport[3] = e.hostRect.bottom;
  }
  std::copy(viewport, viewport + 4, viewport_);
  glGetDoublev(GL_MODELVIEW_MATRIX, modelview_);
  glGetDoublev(GL_PROJECTION_MATRIX, projection_);

  const plat::Point client = plat::CursorPosition();
  cursorX_ = client.x;
  cursorY_ = client.y;
  // The cursor's y is flipped to window coordinates counted from the bottom, as gluProject returns
  // them.
  screenCursor_.Set(static_cast<float>(cursorX_), static_cast<float>(viewport_[3] - cursorY_), 0.0f);

  double wx, wy, wz;
  if (gluProject(reference.x, reference.y, reference.z, modelview_, projection_, viewport_, &wx, &wy, &wz) != GL_TRUE)
    return false;
  projectedReference_.Set(static_cast<float>(wx), static_cast<float>(wy), static_cast<float>(wz));
  for (int axis = 0; axis < 3; ++axis) {
    const ZVec3 end = reference + AlongAxis(axis, length);
    if (gluProject(end.x, end.y, end.z, modelview_, projection_, viewport_, &wx, &wy, &wz) != GL_TRUE) return false;
    screenAxes_[axis].Set(static_cast<float>(wx) - projectedReference_.x, static_cast<float>(wy) - projectedReference_.y,
                          0.0f);
  }
  return true;
}

// Projects the cursor onto each on-screen axis segment and keeps the nearest within 15 pixels.
// Axis (100, 0) with the cursor at (50, 10) from the reference gives t 0.5 and distance 10, so
// that axis is hovered.
void ZManipulator::PickHoveredAxis() {
  hoveredAxis_ = 0;
  float nearest = kHoverPixels;
  const float cx = screenCursor_.x - projectedReference_.x;
  const float cy = screenCursor_.y - projectedReference_.y;
  for (int axis = 0; axis < 3; ++axis) {
    const ZVec3& d = screenAxes_[axis];
    const float length2 = d.x * d.x + d.y * d.y;
    if (!(length2 >= 1.0f)) continue;  // seen end on: no direction to drag along
    const float t = (cx * d.x + cy * d.y) / length2;
    // Points beyond either end of the segment do not count.
    if (!(t > 0.0f && t < 1.0f)) continue;
    const float dx = cx - t * d.x;
    const float dy = cy - t * d.y;
    const float distance = std::sqrt(dx * dx + dy * dy);
    if (distance < nearest) {
      nearest = distance;
      hoveredAxis_ = axis + 1;
    }
  }
}

void ZManipulator::DrawHandle(const ZVec3& reference, float length) {
  static const float kColours[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
  // The pushed bits restore lighting, depth test, texturing and the colour after the handle is
  // drawn.
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
  glBegin(GL_LINES);
  for (int axis = 0; axis < 3; ++axis) {
    if (hoveredAxis_ == axis + 1)
      glColor3f(1.0f, 1.0f, 0.0f);
    else
      glColor3fv(kColours[axis]);
    const ZVec3 end = reference + AlongAxis(axis, length);
    glVertex3f(reference.x, reference.y, reference.z);
    glVertex3f(end.x, end.y, end.z);
  }
  glEnd();

  if (handleModel_) {
    // The head points along +y as authored: x turns it -90 degrees about z,
    // z 90 degrees about x.
    static const float kTurns[3][4] = {{-90.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {90.0f, 1.0f, 0.0f, 0.0f}};
    glMatrixMode(GL_MODELVIEW);
    for (int axis = 0; axis < 3; ++axis) {
      const ZVec3 end = reference + AlongAxis(axis, length);
      glPushMatrix();
      glTranslatef(end.x, end.y, end.z);
      // Read from the last call back: the model is moved from the reference to the origin, scaled
      // to the handle length, turned onto the axis, then placed at the axis end.
      if (kTurns[axis][0] != 0.0f) glRotatef(kTurns[axis][0], kTurns[axis][1], kTurns[axis][2], kTurns[axis][3]);
      glScalef(length, length, length);
      glTranslatef(-reference.x, -reference.y, -reference.z);
      handleModel_->Draw();
      glPopMatrix();
    }
  }
  glPopAttrib();
}

// Unprojects the cursor at depths 0 and 1 with the matrices ProjectHandle stored.
bool ZManipulator::CursorRay(ZVec3& nearPoint, ZVec3& farPoint) const {
  const double wx = screenCursor_.x;
  const double wy = screenCursor_.y;
  double x0, y0, z0, x1, y1, z1;
  if (gluUnProject(wx, wy, 0.0, modelview_, projection_, viewport_, &x0, &y0, &z0) != GL_TRUE) return false;
  if (gluUnProject(wx, wy, 1.0, modelview_, projection_, viewport_, &x1, &y1, &z1) != GL_TRUE) return false;
  nearPoint.Set(static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(z0));
  farPoint.Set(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(z1));
  return true;
}

void ZManipulator::MoveDrag() {
  ZEngine& e = *engine_;
  ZActor* actor = e.selectedActor;
  if (!actor) return;
  // The change-start is sent on the first drag frame even when no axis is hovered.
  if (!changeStartSent_) StartChange(actor->position, 0);
  if (hoveredAxis_ == 0) return;
  const int axis = hoveredAxis_ - 1;

  ZVec3 nearPoint, farPoint;
  if (!CursorRay(nearPoint, farPoint)) return;
  // Of the two axis planes that hold the axis, the one the camera faces
  // more; it passes through the actor.
  const ZVec3 reference = actor->referencePosition;
  const ZCamera* camera = e.world ? e.world->currentCamera : nullptr;
  const ZVec3 toCamera = camera ? camera->GetPosition() - reference : nearPoint - reference;
  const int a = (axis + 1) % 3;
  const int b = (axis + 2) % 3;
  // For axis x, a is y and b is z; a camera offset of (0, 2, 10) picks z, so the plane z =
  // reference.z is used.
  const int normal = std::fabs(Component(toCamera, a)) >= std::fabs(Component(toCamera, b)) ? a : b;

  const ZVec3 ray = farPoint - nearPoint;
  const double along = Component(ray, normal);
  // A ray parallel to the plane never meets it: nothing moves this frame.
  if (!(std::fabs(along) > 1e-6 * static_cast<double>(ray.Length()))) return;
  const double t = (static_cast<double>(Component(reference, normal)) - Component(nearPoint, normal)) / along;
  const float meeting = static_cast<float>(Component(nearPoint, axis) + t * Component(ray, axis));
  if (!std::isfinite(meeting)) return;

  const float current = Component(actor->position, axis);
  // The first frame records where the cursor meets the axis relative to the actor, so the actor
  // does not jump: meeting 5.3 and position 5.0 give offset 0.3, and a later meeting of 6.3 moves
  // it by 6.3 - 0.3 - 5.0 = 1.0.
  if (!moveDragBegun_) {
    moveDragBegun_ = true;
    moveOffset_ = meeting - current;
    return;
  }
  const float delta = meeting - moveOffset_ - current;
  if (delta != 0.0f) actor->Translate(AlongAxis(axis, delta), true);
}

void ZManipulator::RotateDrag() {
  ZActor* actor = engine_->selectedActor;
  if (!actor || hoveredAxis_ == 0) return;
  const int axis = hoveredAxis_ - 1;
  if (!changeStartSent_) StartChange(RotationOf(*actor), static_cast<uint64_t>(2 + axis));
  // Mouse y is negated because it grows downward while window coordinates grow upward; each pixel
  // along the axis's screen direction gives one unit of rotation.
  const float degrees = AlongScreenAxis(screenAxes_[axis], static_cast<float>(engine_->mouseDx),
                                        -static_cast<float>(engine_->mouseDy));
  actor->Rotate(axis, degrees);
}

void ZManipulator::ScaleDrag() {
  ZEngine& e = *engine_;
  ZActor* actor = e.selectedActor;
  if (!actor) return;
  if (!changeStartSent_) StartChange(actor->scale, 5);
  if (hoveredAxis_ == 0 || (e.mouseDx == 0 && e.mouseDy == 0)) return;
  const int axis = hoveredAxis_ - 1;
  const float d = AlongScreenAxis(screenAxes_[axis], static_cast<float>(e.mouseDx), -static_cast<float>(e.mouseDy));
  // Each frame scales by a fixed 5% whatever the motion's size; motion across the axis gives d of
  // 0 and counts as shrinking.
  actor->SetScale(ScaledBy(actor->scale, axis, d > 0.0f ? 1.05f : 0.95f, e.uniformScale != 0));
}
