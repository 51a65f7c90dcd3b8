// A real OpenGL context for tests that draw, pick or read pixels: a hidden
// window of the platform layer with a compatibility context (Mesa under Xvfb
// or SDL's offscreen driver), current on the calling thread, GLEW initialised.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {
struct Window;
}  // namespace plat

namespace vtest {

class GlContext {
 public:
  explicit GlContext(int width = 256, int height = 256);
  ~GlContext();
  GlContext(const GlContext&) = delete;
  GlContext& operator=(const GlContext&) = delete;

  // False when no context could be made; Error() says why.
  bool Ok() const { return context_ != nullptr; }
  const std::string& Error() const { return error_; }
  plat::Window* Window() const { return window_; }
  // The context itself, for an engine's glContext.
  void* Handle() const { return context_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

  // Makes this context current again (after another one was).
  bool MakeCurrent();
  // RGB bytes of the back buffer, bottom row first (as glReadPixels gives).
  std::vector<uint8_t> ReadRgb() const;
  // One pixel of the back buffer, origin at the bottom left.
  void Pixel(int x, int y, uint8_t rgb[3]) const;

 private:
  plat::Window* window_ = nullptr;
  void* context_ = nullptr;
  int width_, height_;
  std::string error_;
};

}  // namespace vtest

// In a test body: makes `name` or ends the test with the reason.
#define VTEST_GL_CONTEXT(name, ...)                                    \
  ::vtest::GlContext name{__VA_ARGS__};                                \
  ASSERT_TRUE(name.Ok()) << "no GL context: " << name.Error()
