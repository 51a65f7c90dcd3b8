// The main window and its OpenGL context.
#pragma once

#include "platform/text.h"

class ZEngine;

class ZGLWindow {
 public:
  explicit ZGLWindow(ZEngine* engine) : engine_(engine) {}
  ~ZGLWindow();
  ZGLWindow(const ZGLWindow&) = delete;
  ZGLWindow& operator=(const ZGLWindow&) = delete;

  // Creates the window and its context in the display mode; success flag.
  bool Create(ZStringView title, int displayMode);
  // Releases what Create made; safe on a partly created window.
  void Destroy();
  void Resize(int width, int height);
  // Takes at most one window message and hands it to the window procedure;
  // false when none was waiting.
  bool PumpMessage();
  void SwapBuffers();

 private:
  ZEngine* engine_;
  bool screenSaverWasRunning_ = false;
};
