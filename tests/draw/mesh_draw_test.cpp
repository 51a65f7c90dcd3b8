// Mesh drawing on a real GL context: the colour-array path, culling, the
// selection pass, texturing with alpha, and the state a draw leaves behind.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "draw/draw_fixture.h"
#include "media/video_texture.h"

using namespace mtest;
using namespace drawtest;

namespace {

// Textures made in GL: every name loads as the one texture the test made,
// with alpha.
class GlTextures : public ZTextureManager {
 public:
  using ZTextureManager::ZTextureManager;
  ~GlTextures() override {
    if (id_) glDeleteTextures(1, &id_);
  }
  // Two texels side by side: opaque green, then green with alpha 128.
  void MakeHalfTransparent() {
    const uint8_t texels[8] = {0, 255, 0, 255, 0, 255, 0, 128};
    id_ = NearestTexture(2, 1, GL_RGBA, GL_RGBA, texels);
  }
  int LoadTexture(ZString& path, int& id, uint8_t& hasAlpha, uint8_t& transparency, bool, int, bool) override {
    path = plat::ToLower(path);
    id = static_cast<int>(id_);
    hasAlpha = 1;
    transparency = 0;
    return id_ ? 0 : 1;
  }

 private:
  GLuint id_ = 0;
};

class MeshDraw : public DrawTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DrawTest::SetUp());
    textures = UseTextures<GlTextures>();
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    Clear(0, 0, 0);
  }

  void Clear(float r, float g, float b) {
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    fx.engine.triangleCount = 0;
  }

  // What every draw leaves behind.
  void ExpectCleanState(const char* after) {
    SCOPED_TRACE(after);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    for (GLenum cap : {GL_NORMALIZE, GL_BLEND, GL_ALPHA_TEST, GL_TEXTURE_2D, GL_VERTEX_ARRAY, GL_NORMAL_ARRAY,
                       GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY})
      EXPECT_FALSE(glIsEnabled(cap)) << "capability 0x" << std::hex << cap;
    GLint value = 0;
    glGetIntegerv(GL_BLEND_SRC, &value);
    EXPECT_EQ(value, GL_ONE);
    glGetIntegerv(GL_BLEND_DST, &value);
    EXPECT_EQ(value, GL_ZERO);
    glGetIntegerv(GL_DEPTH_FUNC, &value);
    EXPECT_EQ(value, GL_LESS);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
    EXPECT_EQ(value, GL_TEXTURE0);
  }

  // Hits of one selection pass over `draw`: the names of each hit.
  template <typename Draw>
  std::vector<GLuint> Pick(Draw draw) {
    std::vector<GLuint> buffer(256, 0);
    glSelectBuffer(static_cast<GLsizei>(buffer.size()), buffer.data());
    glRenderMode(GL_SELECT);
    glInitNames();
    fx.engine.renderMode = kGlSelect;
    draw();
    fx.engine.renderMode = kGlRender;
    const GLint hits = glRenderMode(GL_RENDER);
    std::vector<GLuint> names;
    size_t at = 0;
    for (GLint h = 0; h < hits; ++h) {
      const GLuint count = buffer[at];
      for (GLuint n = 0; n < count; ++n) names.push_back(buffer[at + 3 + n]);
      at += 3 + count;
    }
    return names;
  }

  GlTextures* textures = nullptr;
};

const std::array<int, 3> kRed = {255, 0, 0};
const std::array<int, 3> kBlack = {0, 0, 0};

}  // namespace

TEST_F(MeshDraw, AnUntexturedQuadDrawsThroughTheColourArray) {
  auto model = Load(Quad("4.2", "ACTOR", Material(1, 255, 0, 0)));
  ZObject& o = *model->objects[0];
  model->Draw();
  EXPECT_EQ(At(kSize / 2, kSize / 2), kRed);
  EXPECT_EQ(At(2, 2), kBlack);
  EXPECT_EQ(fx.engine.triangleCount, 2);
  EXPECT_EQ(o.visibilityTested, 1);
  EXPECT_EQ(o.culled, 0);
  ExpectCleanState("colour-array draw");
  // The translucent pass has nothing more to draw but counts as drawn.
  EXPECT_TRUE(o.Draw(false));
  EXPECT_EQ(fx.engine.triangleCount, 2);
  ExpectCleanState("translucent pass");
}

TEST_F(MeshDraw, AnObjectOutsideTheFrustumIsCulledForBothPasses) {
  auto model = Load(Quad("4.2", "ACTOR", Material(1, 255, 0, 0)));
  ZObject& o = *model->objects[0];
  auto look = [this](float x) {
    glLoadIdentity();
    glTranslatef(x, 0, 0);
    ExtractPlanesFromGl(*fx.engine.frustum);
    glLoadIdentity();
  };
  look(5.0f);
  model->Draw();
  EXPECT_EQ(o.culled, 1);
  EXPECT_EQ(fx.engine.triangleCount, 0);
  EXPECT_EQ(At(kSize / 2, kSize / 2), kBlack);
  EXPECT_FALSE(o.Draw(true));
  // Back in view, the translucent pass of the same frame still skips it: it
  // does not test again.
  look(0.0f);
  EXPECT_FALSE(o.Draw(false));
  EXPECT_EQ(o.culled, 1);
  EXPECT_EQ(fx.engine.triangleCount, 0);

  // And the other way: seen by the opaque pass, drawn by the translucent one
  // even once the view has moved away.
  EXPECT_TRUE(o.Draw(true));
  look(5.0f);
  EXPECT_TRUE(o.Draw(false));
  ExpectCleanState("culling");
}

TEST_F(MeshDraw, ObjectsThatDrawNothing) {
  auto model = Load(Quad("4.2", "ACTOR", Material(1, 255, 0, 0)));
  ZObject& o = *model->objects[0];
  struct Case {
    const char* name;
    uint8_t ZObject::*flag;
  };
  for (const Case& c : {Case{"hidden", &ZObject::visible}, Case{"bone", &ZObject::bone}, Case{"dummy", &ZObject::dummy}}) {
    SCOPED_TRACE(c.name);
    const uint8_t was = o.*c.flag;
    o.*c.flag = c.flag == &ZObject::visible ? 0 : 1;
    EXPECT_FALSE(o.Draw(true));
    EXPECT_FALSE(o.Draw(false));
    EXPECT_EQ(fx.engine.triangleCount, 0);
    EXPECT_EQ(Pick([&] { o.Draw(true); }).size(), 0u);
    o.*c.flag = was;
  }
  EXPECT_EQ(At(kSize / 2, kSize / 2), kBlack);
}

TEST_F(MeshDraw, TheSelectionPassNamesTheObject) {
  auto model = Load(Quad("4.2", "ACTOR", Material(1, 255, 0, 0)));
  ZObject& o = *model->objects[0];
  // Normals are renormalised for a scaled object; the pass must leave that
  // off again.
  o.nonUnitScale = 1;
  EXPECT_EQ(Pick([&] { model->Draw(); }), std::vector<GLuint>{static_cast<GLuint>(o.selectionName)});
  EXPECT_EQ(fx.engine.triangleCount, 0);
  ExpectCleanState("selection pass");
  // The translucent call of a selection pass draws nothing.
  EXPECT_EQ(Pick([&] { o.Draw(false); }).size(), 0u);
  // Selection needs no buffers.
  o.plainVertices.clear();
  EXPECT_EQ(Pick([&] { o.Draw(true); }).size(), 1u);
  ExpectCleanState("selection without buffers");
}

TEST_F(MeshDraw, AGroupWithoutItsBufferDrawsNothing) {
  auto model = Load(Quad("4.2", "STRUCTURE", Material(1, 255, 0, 0)));
  ZObject& o = *model->objects[0];
  ASSERT_TRUE(o.plainVertices.empty());
  EXPECT_TRUE(o.Draw(true));
  EXPECT_EQ(fx.engine.triangleCount, 0);
  EXPECT_EQ(At(kSize / 2, kSize / 2), kBlack);
  ExpectCleanState("missing buffer");
}

TEST_F(MeshDraw, TextModelsAndOldActorsDrawFromTheirOwnBuffers) {
  struct Case {
    const char* name;
    const char* version;
    const char* kind;
    uint8_t actorFlag;
  };
  for (const Case& c : {Case{"text model", "4.2", "TEXT", 0}, Case{"actor of version 3.99", "3.99", "", 1}}) {
    SCOPED_TRACE(c.name);
    Clear(0, 0, 0);
    auto model = Load(Quad(c.version, c.kind, Material(1, 255, 0, 0)), c.actorFlag);
    model->Draw();
    EXPECT_EQ(At(kSize / 2, kSize / 2), kRed);
    EXPECT_EQ(fx.engine.triangleCount, 2);
  }
}

TEST_F(MeshDraw, HalfTransparentTexelsAreCutOrBlendedByTheMaterial) {
  textures->MakeHalfTransparent();
  struct Case {
    const char* name;
    float opacity;
    std::array<int, 3> right;  // where the half-transparent texel lies
  };
  const Case cases[] = {
      {"opaque material: alpha test 0.9 cuts the texel away", 1.0f, {0, 0, 255}},
      {"opacity 0.5: alpha test 0.0, the texel blends", 0.5f, {0, 128, 127}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto model = Load(Quad("4.2", "ACTOR", Material(1, 255, 255, 255, c.opacity, "leaf.tga"), 0.0f, 1.0f));
    ZObject& o = *model->objects[0];
    ASSERT_EQ(o.groups[0].translucentTexture, 1);
    Clear(0, 0, 1);
    // Only the translucent pass draws a group with alpha.
    EXPECT_TRUE(o.Draw(true));
    EXPECT_EQ(At(kSize / 4, kSize / 2), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(fx.engine.triangleCount, 0);
    ExpectCleanState("opaque pass");
    EXPECT_TRUE(o.Draw(false));
    EXPECT_EQ(fx.engine.triangleCount, 2);
    ExpectCleanState("translucent pass");
    EXPECT_EQ(At(kSize / 4, kSize / 2), (std::array<int, 3>{0, 255, 0}));
    const std::array<int, 3> right = At(3 * kSize / 4, kSize / 2);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(right[i], c.right[i], 2) << "channel " << i;
  }
}

TEST_F(MeshDraw, AVideoTextureTexturesEvenAnUntexturedGroup) {
  auto model = Load(Quad("4.2", "ACTOR", Material(1, 255, 0, 0)));
  ZObject& o = *model->objects[0];
  o.videoTexture = new ZVideoTexture(&fx.engine, &o);
  // The frame the video texture binds: here, what is bound already (grey).
  const uint8_t texel[4] = {128, 128, 128, 255};
  const GLuint grey = NearestTexture(1, 1, GL_RGBA, GL_RGBA, texel);
  glBindTexture(GL_TEXTURE_2D, grey);
  EXPECT_TRUE(o.Draw(true));
  const std::array<int, 3> centre = At(kSize / 2, kSize / 2);
  EXPECT_NEAR(centre[0], 128, 1);
  EXPECT_EQ(centre[1], 0);
  EXPECT_EQ(fx.engine.triangleCount, 2);
  ExpectCleanState("video texture");
  glDeleteTextures(1, &grey);
}

TEST_F(MeshDraw, WithShadersTheTextureUnitsAreResetToo) {
  fx.engine.shadersAvailable = 1;
  textures->MakeHalfTransparent();
  auto plain = Load(Quad("4.2", "ACTOR", Material(1, 255, 0, 0)));
  auto textured = Load(Quad("4.2", "ACTOR", Material(1, 255, 255, 255, 1.0f, "leaf.tga"), 0.0f, 1.0f));
  for (GLenum unit : {GL_TEXTURE1, GL_TEXTURE2}) {
    glActiveTexture(unit);
    glEnable(GL_TEXTURE_2D);
  }
  glActiveTexture(GL_TEXTURE1);
  plain->Draw();
  EXPECT_EQ(At(kSize / 2, kSize / 2), kRed);
  textured->objects[0]->Draw(false);
  EXPECT_EQ(At(kSize / 4, kSize / 2), (std::array<int, 3>{0, 255, 0}));
  for (GLenum unit : {GL_TEXTURE2, GL_TEXTURE1, GL_TEXTURE0}) {
    glActiveTexture(unit);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << "unit " << unit - GL_TEXTURE0;
  }
  ExpectCleanState("shaders available");
}
