// Normal-mapped groups drawn through the shipped programs, one additive pass
// per light, and what a draw must leave alone when the card has no shader
// support.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "core/world.h"
#include "draw/draw_fixture.h"
#include "render/light_manager.h"
#include "render/shader_manager.h"
#include "shaders/shader_support.h"

using namespace mtest;
using namespace drawtest;

namespace {

// A square of side 1.6 facing +z with texture u along x, so its tangent is +x.
ZValueList MappedQuad(const ZValueList& material) { return Quad("4.2", "ACTOR", material, 0.0f, 0.8f); }

GLuint Solid(uint8_t r, uint8_t g, uint8_t b) {
  const uint8_t texel[3] = {r, g, b};
  return NearestTexture(1, 1, GL_RGB8, GL_RGB, texel);
}

// A white colour map, and a flat normal map for every name that says
// "normal".
class MapTextures : public ZTextureManager {
 public:
  using ZTextureManager::ZTextureManager;
  ~MapTextures() override { glDeleteTextures(2, ids_.data()); }
  void Make() { ids_ = {Solid(255, 255, 255), Solid(128, 128, 255)}; }
  int LoadTexture(ZString& path, int& id, uint8_t& hasAlpha, uint8_t& transparency, bool, int, bool) override {
    path = plat::ToLower(path);
    id = static_cast<int>(ids_[path.find(u"normal") != ZString::npos ? 1 : 0]);
    hasAlpha = 0;
    transparency = 0;
    return 0;
  }

 private:
  std::array<GLuint, 2> ids_ = {0, 0};
};

// The install folder with the shipped programs, registered before the
// engine of the fixture (a later base) reads its install path.
struct ShippedPrograms {
  ShippedPrograms() { install.ShipAll(); }
  vtest::InstallFolder install;
};

class ProgramDraw : public ShippedPrograms, public DrawTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DrawTest::SetUp());
    textures = UseTextures<MapTextures>();
    textures->Make();
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_COLOR_MATERIAL);
    world.lightManager->SetupLightModel();
  }

  // `n` white-diffuse lights of 60 shining straight at the quad.
  void Lights(int n) {
    world.lightManager->DestroyAll();
    for (int i = 0; i < n; ++i) {
      const ZString name = u"l" + ZString(1, static_cast<char16_t>(u'0' + i));
      ASSERT_TRUE(world.lightManager->CreateLight(name, 0, false, true));
      world.lightManager->SetLightPosition(name, 0, 0, -1);
      world.lightManager->SetLightDiffuse(name, 60, 60, 60);
      world.lightManager->SetLightSpecular(name, 0, 0, 0);
    }
  }

  int Red(int x, int y) const { return At(x, y)[0]; }

  ZWorld world{&fx.engine};
  MapTextures* textures = nullptr;
};

}  // namespace

TEST_F(ProgramDraw, ANormalMappedGroupTakesOnePassPerLight) {
  fx.engine.shaderManager->Init();
  ASSERT_EQ(fx.engine.shadersAvailable, 1) << "the context offers no shader support";
  ASSERT_TRUE(fx.engine.shaderManager->HasShader(u"normalmap_single"));
  auto model = Load(MappedQuad(Material(1, 255, 255, 255, 1.0f, "wall.tga", "wall_normal.tga")));
  ZObject& o = *model->objects[0];
  ASSERT_EQ(o.groups[0].normalMapped, 1);
  ASSERT_EQ(o.tangentVertices.size(), 6u);
  ASSERT_TRUE(o.plainVertices.empty());

  // Each light adds its 60 on the pixels the first pass laid down.
  struct Case {
    int lights;
    int red;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 60}, Case{3, 180}}) {
    SCOPED_TRACE(testing::Message() << c.lights << " lights");
    Lights(c.lights);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    fx.engine.triangleCount = 0;
    EXPECT_TRUE(o.Draw(true));
    EXPECT_NEAR(Red(kSize / 2, kSize / 2), c.red, 3);
    EXPECT_EQ(Red(1, 1), 0);
    EXPECT_EQ(fx.engine.triangleCount, 2) << "counted once, whatever the passes";

    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    GLint value = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &value);
    EXPECT_EQ(value, 0);
    glGetIntegerv(GL_DEPTH_FUNC, &value);
    EXPECT_EQ(value, GL_LESS);
    glGetVertexAttribivARB(1, GL_VERTEX_ATTRIB_ARRAY_ENABLED_ARB, &value);
    EXPECT_EQ(value, 0);
    for (GLenum cap : {GL_BLEND, GL_TEXTURE_2D, GL_VERTEX_ARRAY, GL_TEXTURE_COORD_ARRAY})
      EXPECT_FALSE(glIsEnabled(cap)) << "capability 0x" << std::hex << cap;
  }
}

TEST_F(ProgramDraw, WithoutShaderSupportNoUnitOrProgramIsTouched) {
  // The programs exist, but the engine's flag says the card cannot use them.
  fx.engine.shaderManager->Init();
  fx.engine.shadersAvailable = 0;
  const GLuint program = fx.engine.shaderManager->GetProgramHandle(u"normalmap_single");
  ASSERT_NE(program, 0u);
  Lights(1);
  struct Case {
    const char* name;
    ZValueList material;
  };
  const Case cases[] = {
      {"untextured", Material(1, 255, 255, 255)},
      {"textured", Material(1, 255, 255, 255, 1.0f, "wall.tga")},
      {"normal map named", Material(1, 255, 255, 255, 1.0f, "wall.tga", "wall_normal.tga")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto model = Load(MappedQuad(c.material));
    ASSERT_EQ(model->objects[0]->groups[0].normalMapped, 0);
    glUseProgramObjectARB(program);
    glActiveTexture(GL_TEXTURE1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    model->Draw();
    GLint value = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
    EXPECT_EQ(value, GL_TEXTURE1);
    glGetIntegerv(GL_CURRENT_PROGRAM, &value);
    EXPECT_EQ(static_cast<GLuint>(value), program);
    glUseProgramObjectARB(0);
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}
