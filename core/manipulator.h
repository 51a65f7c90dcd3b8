// The design-mode manipulator: handles that move, turn and scale the
// selected actor.
#pragma once

class ZEngine;

class ZManipulator {
 public:
  explicit ZManipulator(ZEngine* engine);
  // Virtual where the world calls it, so tests can watch the calls.
  virtual ~ZManipulator();
  ZManipulator(const ZManipulator&) = delete;
  ZManipulator& operator=(const ZManipulator&) = delete;

  // Once per frame at the end of the world render; true when it took the
  // mouse this frame.
  virtual bool Update();

 private:
  ZEngine* engine_;
};
