// Normal-mapped groups drawn through the shipped programs, one additive pass
// per light, and what a draw must leave alone when the card has no shader
// support.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "core/math/frustum.h"
#include "core/world.h"
#include "model/model_files.h"
#include "render/frustum_gl.h"
#include "render/light_manager.h"
#include "render/shader_manager.h"
#include "shaders/shader_support.h"
#include "support/gl_context.h"

using namespace mtest;

namespace {

constexpr int kSize = 64;

// A square of side 1.6 facing +z with texture u along x, so its tangent is +x.
ZValueList MappedQuad(const ZValueList& material) {
  const std::vector<ZVec3> v = {{-0.8f, -0.8f, 0}, {0.8f, -0.8f, 0}, {0.8f, 0.8f, 0}, {-0.8f, 0.8f, 0}};
  ZValueList extra;
  extra.Str(u"TEXTURE_VERTICES").Int(4).Vec2(0, 0).Vec2(1, 0).Vec2(1, 1).Vec2(0, 1);
  extra.Str(u"TEXTURE_FACES").Int3(0, 1, 2).Int3(0, 2, 3);
  ZValueList materials;
  materials.Str(u"MATERIALS").Append(material).Str(u"END_MATERIALS");
  return Model("4.2", "ACTOR", {Block("quad", v, {{0, 1, 2}, {0, 2, 3}}, extra, materials)});
}

GLuint Solid(uint8_t r, uint8_t g, uint8_t b) {
  const uint8_t texel[3] = {r, g, b};
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, texel);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0);
  return id;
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

class ProgramDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl.Ok()) << "no GL context: " << gl.Error();
    install.ShipAll();
    textures = new MapTextures(&fx.engine);
    textures->Make();
    delete fx.engine.textureManager;
    fx.engine.textureManager = textures;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    ExtractPlanesFromGl(*fx.engine.frustum);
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

  std::unique_ptr<ZModel> Load(const ZValueList& file) {
    auto model = std::make_unique<ZModel>(&fx.engine);
    EXPECT_EQ(fx.Load(*model, file, false), 0);
    return model;
  }

  int Red(int x, int y) const {
    uint8_t rgb[3];
    gl.Pixel(x, y, rgb);
    return rgb[0];
  }

  vtest::GlContext gl{kSize, kSize};
  vtest::InstallFolder install;
  Fixture fx;
  MessageLog log;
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
