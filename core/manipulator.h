// The design-mode manipulator: handles that move, turn and scale the
// selected actor, and six nudge buttons in the window's top-right corner.
//
// Only a program that embeds the engine as a designer's view uses it: the
// host sets the engine's manipulator mode (2 move, 3 rotate, 4 scale), hands
// over a callback with its three message numbers and, if it likes, a handle
// model drawn as the arrow heads. In the standard configuration the mode
// stays 0 and the manipulator draws and changes nothing. UI thread only; the
// callback runs synchronously inside Update.
#pragma once

#include <cstdint>
#include <functional>

#include "foundation/math/vec3.h"

class ZActor;
class ZEngine;

class ZManipulator {
 public:
  // The host's window procedure in small: the message, its wParam and, for
  // a change-start, the value before the change (valid during the call).
  using HostCallback = std::function<void(uint32_t message, uint64_t wParam, const ZVec3* saved)>;

  explicit ZManipulator(ZEngine* engine);
  // Virtual where the world calls it, so tests can watch the calls.
  virtual ~ZManipulator();
  ZManipulator(const ZManipulator&) = delete;
  ZManipulator& operator=(const ZManipulator&) = delete;

  // Once per frame at the end of the world render; true when it took the
  // mouse this frame (a nudge button acted, or the left button is held
  // with an axis hovered).
  virtual bool Update();

  // One frame of a drag along the hovered axis.
  void MoveDrag();
  void RotateDrag();
  void ScaleDrag();

  // The host's side. A message number of 0 is still sent.
  void SetHost(HostCallback callback, uint32_t changeStartMessage, uint32_t changeMessage, uint32_t dragEndMessage);
  // Takes ownership of the arrow-head model (null removes it). The model is
  // authored for a handle of length 1 at its own position; it is drawn at
  // each axis end scaled by the handle length.
  void SetHandleModel(ZActor* model);

  // 0 none, 1 x, 2 y, 3 z.
  int HoveredAxis() const { return hoveredAxis_; }
  float NudgeStep() const { return nudgeStep_; }
  // The handle length of the last handle pass.
  float HandleLength() const { return handleLength_; }

 private:
  // Ends a started change: flags cleared, camera unfrozen, drag-end sent.
  void EndChange();
  // Step 3: true when a nudge button acted.
  bool Nudge(ZActor& actor);
  // First frame of a change: the value saved and the change-start sent.
  void StartChange(const ZVec3& value, uint64_t wParam);
  void Send(uint32_t message, uint64_t wParam, const ZVec3* saved);
  void FreezeCamera(bool frozen);
  // Projects the reference point and the three axis ends; false when GLU
  // cannot.
  bool ProjectHandle(const ZVec3& reference, float length);
  void PickHoveredAxis();
  void DrawHandle(const ZVec3& reference, float length);
  // The cursor ray's two ends at the near and far planes.
  bool CursorRay(ZVec3& nearPoint, ZVec3& farPoint) const;

  ZEngine* engine_;
  int hoveredAxis_ = 0;
  int32_t cursorX_ = 0, cursorY_ = 0;  // client pixels
  ZVec3 projectedReference_;           // window coordinates, y from the bottom
  ZVec3 screenCursor_;
  int32_t viewport_[4] = {0, 0, 0, 0};
  ZVec3 screenAxes_[3];  // projected axis end minus projected reference
  double modelview_[16] = {};
  double projection_[16] = {};
  ZActor* handleModel_ = nullptr;
  bool moveDragBegun_ = false;
  float moveOffset_ = 0.0f;  // meeting point minus actor, along the axis
  HostCallback host_;
  uint32_t dragEndMessage_ = 0;
  bool changeStarted_ = false;
  bool changeStartSent_ = false;
  float nudgeStep_ = 1.0f;
  ZVec3 saved_;
  uint32_t changeStartMessage_ = 0;
  uint32_t changeMessage_ = 0;
  float handleLength_ = 0.0f;
};
