#include "core/gl_window.h"

#include "core/engine.h"

// Until the window system is in, the program runs without a window or a GL
// context: every frame is computed and nothing is shown.
ZGLWindow::~ZGLWindow() { Destroy(); }

bool ZGLWindow::Create(ZStringView, int displayMode) {
  engine_->displayMode = displayMode;
  return true;
}

void ZGLWindow::Destroy() {}
void ZGLWindow::Resize(int width, int height) {
  engine_->screenWidth = width;
  engine_->screenHeight = height;
}
bool ZGLWindow::PumpMessage() { return false; }
void ZGLWindow::SwapBuffers() {}
