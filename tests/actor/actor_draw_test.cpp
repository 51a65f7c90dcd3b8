// Actors drawn on a real GL context: the actor's placement, the corner
// marks of the selected actor, and the draw flag.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include "actor/actor.h"
#include "foundation/math/frustum.h"
#include "core/world.h"
#include "model/model_files.h"
#include "render/frustum_gl.h"
#include "support/gl_context.h"

using namespace mtest;

namespace {

constexpr int kSize = 120;

class ActorDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl.Ok()) << "no GL context: " << gl.Error();
    // Seen from above: x to the right, y up, one pixel per unit.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-60, 60, -60, 60, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    ExtractPlanesFromGl(*fx.engine.frustum);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // A red bar 100 long along x and 10 wide, turned 90 degrees about z.
    const std::vector<ZVec3> v = {{-50, -5, 0}, {50, -5, 0}, {50, 5, 0}, {-50, 5, 0}};
    ZValueList materials;
    materials.Str(u"MATERIALS").Append(Material(1, 255, 0, 0)).Str(u"END_MATERIALS");
    ASSERT_EQ(fx.Load(bar, Model("4.2", "ACTOR", {Block("bar", v, {{0, 1, 2}, {0, 2, 3}}, {}, materials)}), false),
              0);
    bar.rotation[2] = 90.0f;
  }

  bool Red(int x, int y) const {
    uint8_t rgb[3];
    gl.Pixel(x, y, rgb);
    return rgb[0] > 200 && rgb[1] < 50;
  }
  int WhitePixels() const {
    int n = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        uint8_t rgb[3];
        gl.Pixel(x, y, rgb);
        n += rgb[0] > 100 && rgb[1] > 100 && rgb[2] > 100;
      }
    return n;
  }

  vtest::GlContext gl{kSize, kSize};
  Fixture fx;
  ZActor bar{&fx.engine};
};

TEST_F(ActorDraw, TurnedBarCoversAVerticalStrip) {
  bar.DrawOpaque();
  const int c = kSize / 2;
  EXPECT_TRUE(Red(c, c + 40));
  EXPECT_TRUE(Red(c, c - 40));
  EXPECT_FALSE(Red(c + 30, c));
  EXPECT_FALSE(Red(c - 30, c));
}

TEST_F(ActorDraw, CornerLinesOnlyForTheSelectedActor) {
  bar.DrawTranslucent();
  EXPECT_EQ(WhitePixels(), 0);
  fx.engine.selectedActor = &bar;
  bar.DrawTranslucent();
  EXPECT_GT(WhitePixels(), 20);
  fx.engine.selectedActor = nullptr;
}

TEST_F(ActorDraw, ClearDrawFlagDrawsNothing) {
  bar.visible = 0;
  fx.engine.selectedActor = &bar;
  bar.DrawOpaque();
  bar.DrawTranslucent();
  EXPECT_FALSE(Red(kSize / 2, kSize / 2 + 40));
  EXPECT_EQ(WhitePixels(), 0);
  fx.engine.selectedActor = nullptr;
}

}  // namespace
