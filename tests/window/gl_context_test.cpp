/*
 * Checks that the test context is a compatibility profile with fixed-function calls, then clears
 * it to a colour and reads it back, and finally draws a red quad through a display list and
 * samples pixels on each side of it.
 */
#include <GL/glew.h>
#include <gtest/gtest.h>

#include "support/gl_context.h"

TEST(GlContext, CompatibilityContextDrawsAndReadsBack) {
  VTEST_GL_CONTEXT(gl, 64, 32);
  // Fixed function must be there: the whole renderer relies on it.
  GLint profile = 0;
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
  EXPECT_EQ(profile & GL_CONTEXT_CORE_PROFILE_BIT, 0);
  ASSERT_NE(glActiveTexture, nullptr);

  glClearColor(7 / 255.0f, 30 / 255.0f, 57 / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  uint8_t px[3];
  gl.Pixel(5, 5, px);
  EXPECT_EQ(px[0], 7);
  EXPECT_EQ(px[1], 30);
  EXPECT_EQ(px[2], 57);

  const GLuint list = glGenLists(1);
  glNewList(list, GL_COMPILE);
  glBegin(GL_QUADS);
  glColor3ub(255, 0, 0);
  glVertex2f(-1, -1); glVertex2f(0, -1); glVertex2f(0, 1); glVertex2f(-1, 1);
  glEnd();
  glEndList();
  glCallList(list);
  glDeleteLists(list, 1);
  // The quad spans x from -1 to 0, the left half of the 64-pixel width, so x 5 is red and x 60
  // keeps the clear colour.
  gl.Pixel(5, 5, px);
  EXPECT_EQ(px[0], 255);
  gl.Pixel(60, 5, px);
  EXPECT_EQ(px[0], 7);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
