// Text in a real font (Liberation Sans, what "arial" resolves to): closed
// meshes of glyphs with holes, their size and centre, underlines, the text
// actor's guards, and a glyph mesh drawn on a real GL context.
#include <GL/glew.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include "actor/actor.h"
#include "foundation/math/frustum.h"
#include "model/model_files.h"
#include "model/text_object.h"
#include "render/frustum_gl.h"
#include "support/gl_context.h"
#include "text_support.h"

using namespace mtest;
using ttest::ClosedMesh;

namespace {

ZValueList TextQuad(const std::string& kind = "TEXT") {
  const std::vector<ZVec3> v = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
  ZValueList materials;
  materials.Str(u"MATERIALS").Append(Material(1, 255, 0, 0)).Str(u"END_MATERIALS");
  return Model("4.2", kind, {Block("quad", v, {{0, 1, 2}, {0, 2, 3}}, {}, materials)});
}

class GlyphMesh : public ::testing::Test {
 protected:
  ZTextObject& Build(const std::vector<ZString>& lines, float height = 1.0f, int underline = 0) {
    EXPECT_EQ(fx.Load(actor, TextQuad(), false), 0);
    actor.BuildText(lines, u"arial", height, 700, 0, underline, 0, 0, 10.0f, 1);
    return *dynamic_cast<ZTextObject*>(actor.objects.at(0));
  }

  Fixture fx;
  MessageLog log;
  ZTextActor actor{&fx.engine};
};

}  // namespace

TEST_F(GlyphMesh, GlyphsWithHolesAreClosedAndCentred) {
  for (const ZString text : {u"O", u"A"}) {
    SCOPED_TRACE(plat::Utf16ToUtf8(text));
    ZModel holder(&fx.engine);
    ZTextActor one(&fx.engine);
    ASSERT_EQ(fx.Load(one, TextQuad(), false), 0);
    one.BuildText({text}, u"arial", 1.0f, 700, 0, 0, 0, 0, 10.0f, 1);
    const ZObject& o = *one.objects[0];
    EXPECT_GT(o.faceCount, 20);
    EXPECT_TRUE(ClosedMesh(o));
    const ttest::Extent e = ttest::ExtentOf(o);
    EXPECT_NEAR(e.lo.x + e.hi.x, 0.0f, 1e-4f);
    EXPECT_NEAR(e.lo.y + e.hi.y, 0.0f, 1e-4f);
    EXPECT_NEAR(e.lo.z + e.hi.z, 0.0f, 1e-4f);
    // Depth 10 at 0.16 per unit; a capital is most of the 20-unit cell.
    EXPECT_NEAR(e.hi.y - e.lo.y, 1.6f, 1e-5f);
    EXPECT_GT(e.hi.z - e.lo.z, 10.0f);
    EXPECT_LT(e.hi.z - e.lo.z, 20.0f);

    ZTextActor twice(&fx.engine);
    ASSERT_EQ(fx.Load(twice, TextQuad(), false), 0);
    twice.BuildText({text}, u"arial", 2.0f, 700, 0, 0, 0, 0, 10.0f, 1);
    const ttest::Extent e2 = ttest::ExtentOf(*twice.objects[0]);
    EXPECT_EQ(e2.hi.x - e2.lo.x, 2.0f * (e.hi.x - e.lo.x));
    EXPECT_EQ(e2.hi.y - e2.lo.y, 2.0f * (e.hi.y - e.lo.y));
    EXPECT_EQ(e2.hi.z - e2.lo.z, 2.0f * (e.hi.z - e.lo.z));
    EXPECT_EQ(twice.objects[0]->faceCount, o.faceCount);
  }
}

TEST_F(GlyphMesh, UnderlinedLinesStayClosedAndInPlace) {
  // Hyphens stand clear of their underlines, so each piece is a closed
  // body of its own: an underline running against the glyphs' outlines
  // would turn its walls inside out.
  ZTextObject& o = Build({u"-", u"--"}, 1.0f, 1);
  EXPECT_TRUE(ClosedMesh(o));
  ZTextActor plain(&fx.engine);
  ASSERT_EQ(fx.Load(plain, TextQuad(), false), 0);
  plain.BuildText({u"-", u"--"}, u"arial", 1.0f, 700, 0, 0, 0, 0, 10.0f, 1);
  // One rectangle more per line, front and back.
  EXPECT_EQ(o.vertexCount, plain.objects[0]->vertexCount + 2 * 8);
  // Capitals stand on their underline; no vertex kept a line offset: two
  // lines are about two cells high.
  ZTextObject& caps = *dynamic_cast<ZTextObject*>(plain.objects[0]);
  plain.BuildText({u"OA", u"I"}, u"arial", 1.0f, 700, 0, 1, 0, 0, 10.0f, 1);
  const ttest::Extent e = ttest::ExtentOf(caps);
  EXPECT_GT(e.hi.z - e.lo.z, 25.0f);
  EXPECT_LT(e.hi.z - e.lo.z, 45.0f);
  EXPECT_EQ(caps.textLines.size(), 2u);
}

TEST_F(GlyphMesh, SpacesAloneLeaveAnEmptyMesh) {
  ZTextObject& o = Build({u"   "});
  EXPECT_EQ(o.vertexCount, 0);
  EXPECT_EQ(o.faceCount, 0);
  EXPECT_TRUE(o.groups.empty());
  EXPECT_TRUE(o.plainVertices.empty());
}

TEST_F(GlyphMesh, TheTextActorBuildsOnlyOnATextObject) {
  // No objects.
  actor.BuildText({u"A"}, u"arial", 1.0f, 700, 0, 0, 0, 0, 10.0f, 1);
  EXPECT_TRUE(actor.objects.empty());
  EXPECT_EQ(actor.actor, 1);
  // Object 0 is a plain object (an ACTOR model).
  ZTextActor other(&fx.engine);
  ASSERT_EQ(fx.Load(other, TextQuad("ACTOR"), false), 0);
  other.BuildText({u"A"}, u"arial", 1.0f, 700, 0, 0, 0, 0, 10.0f, 1);
  EXPECT_EQ(other.objects[0]->vertexCount, 4);
  // Once its context is released, the actor's text stays as it was.
  ZTextObject& o = Build({u"I"});
  const int faces = o.faceCount;
  ASSERT_NE(faces, 2);
  ASSERT_NE(actor.PathContext(), nullptr);
  actor.ReleaseGdi();
  EXPECT_EQ(actor.PathContext(), nullptr);
  actor.ReleaseGdi();
  actor.BuildText({u"OO"}, u"arial", 1.0f, 700, 0, 0, 0, 0, 10.0f, 1);
  EXPECT_EQ(o.faceCount, faces);
  EXPECT_EQ(o.textLines, std::vector<ZString>{u"I"});
}

TEST_F(GlyphMesh, TheFrontOfAnIShowsItsMaterialColour) {
  constexpr int kSize = 64;
  VTEST_GL_CONTEXT(gl, kSize, kSize);
  ZTextObject& o = Build({u"I"});
  ASSERT_GT(o.faceCount, 0);
  ASSERT_FALSE(o.plainVertices.empty());
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-4, 4, -4, 4, 1, 40);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // The front faces +y: look at it from there, z up.
  gluLookAt(0, 20, 0, 0, 0, 0, 0, 0, 1);
  glDisable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  ExtractPlanesFromGl(*fx.engine.frustum);
  actor.Draw();
  uint8_t rgb[3];
  gl.Pixel(kSize / 2, kSize / 2, rgb);
  EXPECT_EQ(rgb[0], 255);
  EXPECT_EQ(rgb[1], 0);
  EXPECT_EQ(rgb[2], 0);
  // Beside the stem: nothing.
  gl.Pixel(4, kSize / 2, rgb);
  EXPECT_EQ(rgb[0], 0);
  // Lit from the viewer, the front shows the same colour: its normals face
  // the camera.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glEnable(GL_COLOR_MATERIAL);
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  const GLfloat toViewer[4] = {0, 0, 1, 0};  // eye space
  const GLfloat white[4] = {1, 1, 1, 1};
  const GLfloat black[4] = {0, 0, 0, 1};
  glLoadIdentity();
  glLightfv(GL_LIGHT0, GL_POSITION, toViewer);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
  gluLookAt(0, 20, 0, 0, 0, 0, 0, 0, 1);
  actor.Draw();
  gl.Pixel(kSize / 2, kSize / 2, rgb);
  EXPECT_GE(rgb[0], 250);
  EXPECT_EQ(rgb[1], 0);
  glDisable(GL_LIGHTING);
  glDisable(GL_LIGHT0);
  glDisable(GL_COLOR_MATERIAL);
  glDisable(GL_DEPTH_TEST);
}
