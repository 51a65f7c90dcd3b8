// The scene octree's render list and the BSP drawn in a real GL context:
// textures, lights, the normal-map programs, cut-outs and sorted blending.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "render/bsp.h"
#include "render/frustum_gl.h"
#include "render/light_manager.h"
#include "render/shader_manager.h"
#include "scene_world.h"
#include "shaders/shader_support.h"
#include "support/gl_context.h"

using namespace stest;

namespace {

constexpr int kSize = 64;

// A texture of texels given as r, g, b, a, side by side in one row.
GLuint MakeTexture(const std::vector<uint8_t>& rgba) {
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(rgba.size() / 4), 1, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               rgba.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0);
  return id;
}

class SceneDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl.Ok()) << "no GL context: " << gl.Error();
    install.ShipAll();
    View(false);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_COLOR_MATERIAL);
    w.world.lightManager->SetupLightModel();
  }
  void TearDown() override {
    if (!textures.empty()) glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
  }

  GLuint Texture(const std::vector<uint8_t>& rgba) {
    textures.push_back(MakeTexture(rgba));
    return textures.back();
  }

  // Looking down -z from +z, or from behind (down +z).
  void View(bool fromBehind) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, -5, 5);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (fromBehind) glRotatef(180, 0, 1, 0);
    ExtractPlanesFromGl(*w.engine.frustum);
  }

  void StartShaders() {
    w.engine.shaderManager->Init();
    ASSERT_EQ(w.engine.shadersAvailable, 1) << "the context offers no shader support";
    ASSERT_TRUE(w.engine.shaderManager->HasShader(u"normalmap_single"));
  }

  // `n` white-diffuse lights of `level` shining straight at the +z faces.
  void Lights(int n, float level = 60) {
    w.world.lightManager->DestroyAll();
    for (int i = 0; i < n; ++i) {
      const ZString name = u"l" + ZString(1, static_cast<char16_t>(u'0' + i));
      ASSERT_TRUE(w.world.lightManager->CreateLight(name, 0, false, true));
      w.world.lightManager->SetLightPosition(name, 0, 0, -1);
      w.world.lightManager->SetLightDiffuse(name, level, level, level);
      w.world.lightManager->SetLightSpecular(name, 0, 0, 0);
    }
  }

  void Frame() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    w.engine.triangleCount = 0;
  }

  // Renders the scene octree as the world does.
  void RenderScene() {
    Frame();
    list.Render();
  }

  std::array<int, 3> At(int x, int y) const {
    uint8_t rgb[3];
    gl.Pixel(x, y, rgb);
    return {rgb[0], rgb[1], rgb[2]};
  }
  std::array<int, 3> Centre() const { return At(kSize / 2, kSize / 2); }

  // What every draw leaves behind.
  void ExpectCleanState(const char* after) {
    SCOPED_TRACE(after);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    for (GLenum cap : {GL_NORMALIZE, GL_BLEND, GL_ALPHA_TEST, GL_TEXTURE_2D, GL_VERTEX_ARRAY, GL_NORMAL_ARRAY,
                       GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY})
      EXPECT_FALSE(glIsEnabled(cap)) << "capability 0x" << std::hex << cap;
    GLint value = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &value);
    EXPECT_EQ(value, GL_LESS);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
    EXPECT_EQ(value, GL_TEXTURE0);
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_TRUE);
    if (w.engine.shadersAvailable) {
      EXPECT_EQ(w.engine.shaderManager->GetCurrent(), 0);
    }
  }

  vtest::GlContext gl{kSize, kSize};
  vtest::InstallFolder install;
  SceneWorld w;
  ZOctreeRenderList list{&w.engine};
  std::vector<GLuint> textures;
};

void ExpectColour(const std::array<int, 3>& got, const std::array<int, 3>& want, int tolerance = 4) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "channel " << i;
}

}  // namespace

TEST_F(SceneDraw, ARedTexturedLitQuadIsRed) {
  Lights(1, 255);
  const GLuint red = Texture({255, 0, 0, 255});
  AddPart(w.AddDrawModel(), Square(ZVec3(0, 0, 0), 0.5f, Textured(static_cast<int32_t>(red))));
  w.BuildOctree();
  RenderScene();
  ExpectColour(Centre(), {255, 0, 0});
  ExpectColour(At(2, 2), {0, 0, 0});
  EXPECT_EQ(w.engine.triangleCount, 2);
  ExpectCleanState("opaque list");
  // The texture purge keeps what a batch uses.
  EXPECT_TRUE(w.octree().UsesTexture(static_cast<int32_t>(red)));
}

TEST_F(SceneDraw, ATwoSidedFaceInABatchMadeByAOneSidedFaceIsCulled) {
  Lights(1, 255);
  const int32_t white = static_cast<int32_t>(Texture({255, 255, 255, 255}));
  Look twoSided = Textured(white);
  twoSided.twoSided = 1;
  struct Case {
    bool oneSidedFirst;
    std::array<int, 3> right;
  };
  // The right square faces away. Made first, it makes the batch two-sided.
  for (const Case& c : {Case{true, {0, 0, 0}}, Case{false, {255, 255, 255}}}) {
    SCOPED_TRACE(c.oneSidedFirst);
    SceneWorld& s = w;
    s.octree().Clear();
    s.world.drawModels.clear();
    std::vector<Face> left = Square(ZVec3(-0.5f, 0, 0), 0.4f, Textured(white));
    std::vector<Face> right = Square(ZVec3(0.5f, 0, 0), 0.4f, twoSided, true);
    AddPart(s.AddDrawModel(), c.oneSidedFirst ? Join(left, right) : Join(right, left));
    s.BuildOctree();
    ASSERT_EQ(s.octree().batches.size(), 1u);
    glDisable(GL_LIGHTING);  // the back face's normal points away from the light
    RenderScene();
    glEnable(GL_LIGHTING);
    ExpectColour(At(kSize / 4, kSize / 2), {255, 255, 255});
    ExpectColour(At(3 * kSize / 4, kSize / 2), c.right);
  }
}

TEST_F(SceneDraw, ACutOutShowsTheBackgroundThroughItsClearTexels) {
  Lights(1, 255);
  // Left half opaque green, right half clear.
  Look cutout = Textured(static_cast<int32_t>(Texture({0, 255, 0, 255, 0, 255, 0, 0})));
  cutout.translucentTexture = 1;
  AddPart(w.AddDrawModel(), Square(ZVec3(0, 0, 0), 1.0f, cutout));
  w.BuildOctree();
  RenderScene();
  ASSERT_EQ(list.transparent.size(), 1u);
  ExpectColour(At(kSize / 4, kSize / 2), {0, 255, 0});
  ExpectColour(At(3 * kSize / 4, kSize / 2), {0, 0, 0});
  ExpectCleanState("transparent list");
}

TEST_F(SceneDraw, CutOutsAreDrawnBeforeTranslucentMaterials) {
  Lights(1, 255);
  Look glass = Textured(static_cast<int32_t>(Texture({0, 0, 255, 128})));
  glass.translucentTexture = 1;
  glass.translucentMaterial = 1;
  Look cutout = Textured(static_cast<int32_t>(Texture({255, 0, 0, 255})));
  cutout.translucentTexture = 1;
  Look glass2 = glass;
  glass2.shininess = 3;
  // The glass lies nearer the eye and is collected first; drawn first, its
  // depth would hide the cut-out behind it.
  AddPart(w.AddDrawModel(), Join(Join(Square(ZVec3(0, 0, 1), 1.0f, glass), Square(ZVec3(0, 0, 0), 1.0f, cutout)),
                                 Square(ZVec3(0, 0, 2), 0.2f, glass2)));
  w.BuildOctree();
  RenderScene();
  ASSERT_EQ(list.transparent.size(), 3u);
  EXPECT_EQ(list.transparent[0]->translucentMaterial, 0);
  EXPECT_EQ(list.transparent[1]->shininess, 0.0f);
  EXPECT_EQ(list.transparent[2]->shininess, 3.0f);
  ExpectColour(At(kSize / 4, kSize / 4), {127, 0, 128}, 6);
  ExpectCleanState("sorted transparent list");
}

TEST_F(SceneDraw, NormalMappedBatchesTakeOnePassPerLight) {
  StartShaders();
  const int32_t white = static_cast<int32_t>(Texture({255, 255, 255, 255}));
  const int32_t flat = static_cast<int32_t>(Texture({128, 128, 255, 255}));
  Look mapped = Textured(white);
  mapped.normalMapped = 1;
  mapped.normal = flat;
  AddPart(w.AddDrawModel(), Square(ZVec3(0, 0, 0), 0.5f, mapped), std::vector<ZVec3>(6, ZVec3(1, 0, 0)));
  w.BuildOctree();
  int red[3] = {0, 0, 0};
  for (int lights = 0; lights < 3; ++lights) {
    SCOPED_TRACE(lights);
    Lights(lights);
    RenderScene();
    red[lights] = Centre()[0];
    EXPECT_EQ(w.engine.triangleCount, 2);
    ExpectCleanState("normal-mapped batch");
  }
  EXPECT_EQ(red[0], 0) << "no lights: nothing drawn";
  EXPECT_NEAR(red[1], 60, 4);
  EXPECT_GT(red[2], red[1] + 40);
}

// A plain batch drawn in the texture group a normal-mapped batch opened
// must not be drawn by that batch's program and additive blending.
TEST_F(SceneDraw, PlainAndNormalMappedBatchesSharingATextureBothComeOutRight) {
  StartShaders();
  Lights(2);
  const int32_t white = static_cast<int32_t>(Texture({255, 255, 255, 255}));
  const int32_t flat = static_cast<int32_t>(Texture({128, 128, 255, 255}));
  Look mapped = Textured(white);
  mapped.normalMapped = 1;
  mapped.normal = flat;
  Look plain = Textured(white);
  plain.shininess = 5;
  const std::vector<Face> left = Square(ZVec3(-0.5f, 0, 0), 0.4f, mapped);
  const std::vector<Face> right = Square(ZVec3(0.5f, 0, 0), 0.4f, plain);

  // Each alone first, then both in one texture group in either order.
  auto draw = [&](const std::vector<Face>& faces) {
    w.octree().Clear();
    w.world.drawModels.clear();
    AddPart(w.AddDrawModel(), faces, std::vector<ZVec3>(faces.size() * 3, ZVec3(1, 0, 0)));
    w.BuildOctree();
    RenderScene();
    ExpectCleanState("shared texture");
  };
  draw(left);
  const std::array<int, 3> mappedAlone = At(kSize / 4, kSize / 2);
  draw(right);
  const std::array<int, 3> plainAlone = At(3 * kSize / 4, kSize / 2);
  EXPECT_GT(mappedAlone[0], 100);
  EXPECT_GT(plainAlone[0], 100);
  for (bool mappedFirst : {true, false}) {
    SCOPED_TRACE(mappedFirst ? "normal-mapped batch first" : "plain batch first");
    draw(mappedFirst ? Join(left, right) : Join(right, left));
    {
      SCOPED_TRACE("normal-mapped square");
      ExpectColour(At(kSize / 4, kSize / 2), mappedAlone);
    }
    {
      SCOPED_TRACE("plain square");
      ExpectColour(At(3 * kSize / 4, kSize / 2), plainAlone);
    }
  }
}

// ---- The BSP ----

class BspDraw : public SceneDraw {
 protected:
  // A 50% red square at z = 0.5 and a 50% blue one at z = -0.5, both
  // two-sided, each its own object.
  void MakePanes() {
    Look red = Textured(static_cast<int32_t>(Texture({255, 0, 0, 128})));
    red.translucentTexture = red.translucentMaterial = red.twoSided = 1;
    Look blue = Textured(static_cast<int32_t>(Texture({0, 0, 255, 128})));
    blue.translucentTexture = blue.translucentMaterial = blue.twoSided = 1;
    redPane = AddPart(w.AddDrawModel(), Square(ZVec3(0, 0, 0.5f), 0.5f, red));
    bluePane = AddPart(w.AddDrawModel(), Square(ZVec3(0, 0, -0.5f), 0.5f, blue));
    w.Register(redPane);
    w.Register(bluePane);
    tree.AddObjectPolygons(w.world.sortedTransparencyObjects);
    tree.Build(&root);
    glDisable(GL_LIGHTING);
  }
  void DrawFrom(bool behind) {
    View(behind);
    Frame();
    tree.Draw(ZVec3(0, 0, behind ? -5.0f : 5.0f));
  }

  ZBspTree tree{&w.engine};
  ZBspNode root;
  ZObject* redPane = nullptr;
  ZObject* bluePane = nullptr;
};

TEST_F(BspDraw, PanesBlendBackToFrontFromEitherSide) {
  MakePanes();
  // Seen from the front the blue pane is behind: red laid over blue, and
  // the other way round from behind.
  DrawFrom(false);
  ExpectColour(Centre(), {128, 0, 64}, 4);
  EXPECT_EQ(w.engine.triangleCount, 4);
  ExpectCleanState("BSP from the front");
  DrawFrom(true);
  ExpectColour(Centre(), {64, 0, 128}, 4);
  ExpectCleanState("BSP from behind");
}

TEST_F(BspDraw, ACulledObjectIsSkippedButWhatLiesBeyondItIsDrawn) {
  MakePanes();
  ASSERT_EQ(root.polygon->object, redPane);  // the red pane splits the tree
  redPane->culled = 1;
  DrawFrom(false);
  ExpectColour(Centre(), {0, 0, 128}, 4);
  EXPECT_EQ(w.engine.triangleCount, 2);
  redPane->culled = 0;
  bluePane->culled = 1;
  DrawFrom(true);
  ExpectColour(Centre(), {128, 0, 0}, 4);
  EXPECT_EQ(w.engine.triangleCount, 2);
}

TEST_F(BspDraw, DimmedModelsAreDrawnGrey) {
  MakePanes();
  bluePane->culled = 1;
  redPane->ownerModel->dimmed = 1;
  DrawFrom(false);
  ExpectColour(Centre(), {53, 0, 0}, 4);  // 255 x 105 / 255 at half alpha
}
