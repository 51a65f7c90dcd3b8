/*
 * Tests for the bitmap font: the family "arial" at weight 700 opens a Liberation Sans Bold file,
 * text is measured in pixels, point sizes convert to pixel heights, and glyphs turn into GL
 * display lists drawn in an offscreen context.
 */
#include <GL/glew.h>
#include <gtest/gtest.h>

#include "platform/bitmap_font.h"
#include "support/gl_context.h"

using namespace plat;

TEST(BitmapFont, ArialIsLiberationSansAndMeasuresLikeTheDesktop) {
  BitmapFont font;
  ASSERT_TRUE(font.Open("arial", FontPixelHeight(12, 96), 700));
  EXPECT_NE(font.FilePath().find("LiberationSans-Bold"), std::string::npos) << font.FilePath();
  EXPECT_EQ(font.MeasureText("aAbBcCeEfFgGhHiIjJkKlLmM"), 225);
  EXPECT_EQ(font.MeasureText(""), 0);
  EXPECT_LT(font.MeasureText("ii"), font.MeasureText("MM"));
  BitmapFont bad;
  EXPECT_FALSE(bad.Open("arial", 0, 700));
  EXPECT_FALSE(bad.IsOpen());
  EXPECT_EQ(bad.MeasureText("x"), 0);
}

TEST(BitmapFont, PixelHeightRoundsLikeMulDiv) {
  // Points times DPI over 72, rounded to nearest: 12 × 96 / 72 = 16, and 3 × 12 / 72 = 0.5 rounds
  // to 1.
  EXPECT_EQ(FontPixelHeight(12, 96), 16);
  EXPECT_EQ(FontPixelHeight(10, 96), 13);  // 13.33
  EXPECT_EQ(FontPixelHeight(20, 96), 27);  // 26.67
  EXPECT_EQ(FontPixelHeight(3, 12), 1);    // 0.5 rounds up
  EXPECT_EQ(FontPixelHeight(12, 0), 0);
}

TEST(BitmapFont, DisplayListsDrawGlyphs) {
  VTEST_GL_CONTEXT(gl, 64, 64);
  BitmapFont font;
  ASSERT_TRUE(font.Open("arial", 16, 700));
  const GLuint base = glGenLists(96);
  ASSERT_TRUE(font.BuildDisplayLists(32, 96, base));
  for (GLuint i = 0; i < 96; ++i) EXPECT_TRUE(glIsList(base + i));

  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 64, 0, 64, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glColor3ub(255, 255, 255);
  auto lit = [&] {
    int n = 0;
    for (auto b : gl.ReadRgb()) n += b > 128;
    return n;
  };
  // The lists start at character 32, so the base is shifted down by 32 and character code c calls
  // list base + c - 32.
  glListBase(base - 32);
  glRasterPos2i(4, 20);
  glCallLists(1, GL_UNSIGNED_BYTE, " ");
  EXPECT_EQ(lit(), 0);
  glRasterPos2i(4, 20);
  glCallLists(1, GL_UNSIGNED_BYTE, "A");
  const int one = lit();
  EXPECT_GT(one, 30);
  glRasterPos2i(4, 40);
  glCallLists(2, GL_UNSIGNED_BYTE, "AA");  // the raster position advances
  // The first A is still on screen, and two more drawn at the new position make three times its
  // lit pixels.
  EXPECT_EQ(lit(), 3 * one);
  glDeleteLists(base, 96);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
