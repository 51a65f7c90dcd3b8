/*
 * Owns a hidden platform window and its GL context for one test. The constructor builds the
 * window, then the context, then GLEW, and on each failure undoes the steps already done and keeps
 * the reason, so only a fully set up object reports Ok. The destructor releases the context before
 * destroying the window.
 */
#include "support/gl_context.h"

#include <GL/glew.h>

#include "platform/sdl_video.h"
#include "support/test_support.h"

namespace vtest {

GlContext::GlContext(int width, int height) : width_(width), height_(height) {
  // Before any GL library opens the driver, so LeakSanitizer sees through it.
  plat::GlWindowParams p;
  p.title = "velmora test";
  p.width = width;
  p.height = height;
  window_ = plat::CreateGlWindow(p);
  if (!window_) {
    error_ = plat::LastVideoError();
    return;
  }
  void* ctx = plat::CreateGlContext(window_);
  if (!ctx || !plat::MakeGlCurrent(window_, ctx)) {
    error_ = plat::LastVideoError();
    plat::DeleteGlContext(ctx);
    plat::DestroyGlWindow(window_);
    window_ = nullptr;
    return;
  }
  if (!plat::InitGlew()) {
    error_ = "GLEW: " + plat::LastVideoError();
    plat::MakeGlCurrent(window_, nullptr);
    plat::DeleteGlContext(ctx);
    plat::DestroyGlWindow(window_);
    window_ = nullptr;
    return;
  }
  // Stored only after every step has succeeded, which is what Ok() tests.
  context_ = ctx;
  glViewport(0, 0, width, height);
  glDrawBuffer(GL_BACK);
  glReadBuffer(GL_BACK);
}

GlContext::~GlContext() {
  if (context_) {
    plat::MakeGlCurrent(window_, nullptr);
    plat::DeleteGlContext(context_);
  }
  plat::DestroyGlWindow(window_);
}

bool GlContext::MakeCurrent() { return context_ && plat::MakeGlCurrent(window_, context_); }

std::vector<uint8_t> GlContext::ReadRgb() const {
  std::vector<uint8_t> out(static_cast<size_t>(width_) * height_ * 3);
  // Each row is width*3 bytes. With the default alignment of 4, a width of 5 would pad each
  // 15-byte row to 16 bytes and overrun the buffer.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RGB, GL_UNSIGNED_BYTE, out.data());
  return out;
}

void GlContext::Pixel(int x, int y, uint8_t rgb[3]) const {
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
}

}  // namespace vtest
