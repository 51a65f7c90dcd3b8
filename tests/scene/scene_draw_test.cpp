// The scene octree's render list and the BSP drawn in a real GL context:
// textures, lights, the normal-map programs, cut-outs and sorted blending.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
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

// The author's two-sided flag holds whatever else lies in the leaf: a
// back-facing two-sided square beside a one-sided square of the same
// texture and material shows, in either order.
TEST_F(SceneDraw, ATwoSidedFaceShowsFromBehindBesideAOneSidedFaceOfItsMaterial) {
  Lights(1, 255);
  const int32_t white = static_cast<int32_t>(Texture({255, 255, 255, 255}));
  Look twoSided = Textured(white);
  twoSided.twoSided = 1;
  for (bool oneSidedFirst : {true, false}) {
    SCOPED_TRACE(oneSidedFirst);
    w.octree().Clear();
    w.world.drawModels.clear();
    std::vector<Face> left = Square(ZVec3(-0.5f, 0, 0), 0.4f, Textured(white));
    std::vector<Face> right = Square(ZVec3(0.5f, 0, 0), 0.4f, twoSided, true);
    AddPart(w.AddDrawModel(), oneSidedFirst ? Join(left, right) : Join(right, left));
    w.BuildOctree();
    ASSERT_EQ(w.octree().hasChildren, 0);
    glDisable(GL_LIGHTING);  // the back face's normal points away from the light
    RenderScene();
    glEnable(GL_LIGHTING);
    ExpectColour(At(kSize / 4, kSize / 2), {255, 255, 255});
    ExpectColour(At(3 * kSize / 4, kSize / 2), {255, 255, 255});
  }

  // A row over many leaves, one-sided and two-sided squares in turn, seen
  // from behind: the batches of neighbouring leaves go to GL together, but
  // never a two-sided one with a one-sided one. The two-sided squares show,
  // lit as their fronts; the one-sided ones are culled.
  w.octree().Clear();
  w.world.drawModels.clear();
  w.models.clear();
  w.engine.SetOctreeParameters(4, 7);
  std::vector<Face> row;
  for (int i = 0; i < 16; ++i)
    row = Join(row, Square(ZVec3(-0.9375f + 0.125f * static_cast<float>(i), 0, 0), 0.06f,
                           i % 2 ? twoSided : Textured(white)));
  AddPart(w.AddDrawModel(), row);
  w.BuildOctree();
  int leaves = 0;
  ForEachLeaf(&w.octree(), [&leaves](const ZOctreeNode& leaf) { leaves += leaf.batches.empty() ? 0 : 1; });
  ASSERT_GT(leaves, 4);
  for (bool fromBehind : {false, true}) {
    SCOPED_TRACE(fromBehind ? "from behind" : "from the front");
    View(fromBehind);
    Lights(1, 255);  // set in this view: it shines on the fronts
    RenderScene();
    for (int i = 0; i < 16; ++i) {
      SCOPED_TRACE(i);
      // Seen from behind, x runs the other way.
      const float x = (0.0625f + 0.125f * static_cast<float>(i)) / 2.0f * kSize;
      const bool shows = !fromBehind || i % 2;
      ExpectColour(At(static_cast<int>(fromBehind ? kSize - x : x), kSize / 2),
                   shows ? std::array<int, 3>{255, 255, 255} : std::array<int, 3>{0, 0, 0});
    }
    ExpectCleanState("row");
  }
  View(false);
  w.engine.SetOctreeParameters(1000, 5);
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

// A normal-mapped batch in the texture group of a normal- and
// specular-mapped batch with the same diffuse and normal textures: the two
// programs share the texture units, not their samplers, so the normal-map
// program needs its own hand-over. Without it, a program never handed
// textures samples the diffuse texture (unit 0) as its normal map: red
// as a normal map turns the square away from the light. Each draw starts
// from programs that were never handed textures, with the state cache and
// with every state set, in either order; the reference is each square
// drawn alone.
TEST_F(SceneDraw, EachNormalMapProgramIsHandedItsOwnTextures) {
  StartShaders();
  ASSERT_TRUE(w.engine.shaderManager->HasShader(u"normalmap_specular_single"));
  Lights(2, 120);
  const int32_t red = static_cast<int32_t>(Texture({255, 0, 0, 255}));
  const int32_t flat = static_cast<int32_t>(Texture({128, 128, 255, 255}));
  const int32_t white = static_cast<int32_t>(Texture({255, 255, 255, 255}));
  Look specular = Textured(red);
  specular.normalMapped = specular.specularMapped = 1;
  specular.normal = flat;
  specular.specular = white;
  Look normal = Textured(red);
  normal.normalMapped = 1;
  normal.normal = flat;
  const std::vector<Face> left = Square(ZVec3(-0.5f, 0, 0), 0.4f, specular);
  const std::vector<Face> right = Square(ZVec3(0.5f, 0, 0), 0.4f, normal);

  // Sampler uniforms as a freshly linked program has them: all on unit 0.
  auto unhanded = [&] {
    for (ZStringView name : {ZStringView(u"normalmap_single"), ZStringView(u"normalmap_specular_single")}) {
      const GLhandleARB program = w.engine.shaderManager->GetProgramHandle(name);
      glUseProgramObjectARB(program);
      for (const char* sampler : {"colorMap", "normalMap", "specularMap"}) {
        const GLint at = glGetUniformLocationARB(program, sampler);
        if (at >= 0) glUniform1iARB(at, 0);
      }
    }
    glUseProgramObjectARB(0);
  };
  auto draw = [&](const std::vector<Face>& faces, bool cached) {
    w.octree().Clear();
    w.world.drawModels.clear();
    w.models.clear();
    AddPart(w.AddDrawModel(), faces, std::vector<ZVec3>(faces.size() * 3, ZVec3(1, 0, 0)));
    w.BuildOctree();
    unhanded();
    list.cacheState = cached;
    RenderScene();
    ExpectCleanState(cached ? "cached" : "uncached");
  };
  draw(left, false);
  const std::array<int, 3> specularAlone = At(kSize / 4, kSize / 2);
  draw(right, false);
  const std::array<int, 3> normalAlone = At(3 * kSize / 4, kSize / 2);
  EXPECT_GT(specularAlone[0], 150);
  EXPECT_GT(normalAlone[0], 150);
  for (bool specularFirst : {true, false}) {
    for (bool cached : {true, false}) {
      SCOPED_TRACE(std::string(specularFirst ? "specular-mapped batch first" : "normal-mapped batch first") +
                   (cached ? ", cached" : ", every state set"));
      draw(specularFirst ? Join(left, right) : Join(right, left), cached);
      {
        SCOPED_TRACE("normal- and specular-mapped square");
        ExpectColour(At(kSize / 4, kSize / 2), specularAlone);
      }
      {
        SCOPED_TRACE("normal-mapped square");
        ExpectColour(At(3 * kSize / 4, kSize / 2), normalAlone);
      }
    }
  }
  list.cacheState = true;
}

// ---- Each face once, from buffer objects ----

namespace {

// Four small squares far out at the corners, outside the view: with a face
// limit of 2 and a depth limit of 1 they split the root into octants, so
// whatever lies about the origin at z = 0 crosses the octants' borders
// (the root's centre lies 0.1 above the vertices' mean).
std::vector<Face> Corners(const Look& look) {
  std::vector<Face> faces;
  for (float x : {-4.0f, 4.0f})
    for (float y : {-4.0f, 4.0f}) faces = Join(faces, Square(ZVec3(x, y, 0), 0.2f, look));
  return faces;
}

// How many leaves hold face `face` of part 0 of model `model` among their
// references, and how many draw it.
std::pair<int, int> LeavesOf(SceneWorld& w, int32_t model, int32_t face) {
  int holding = 0, drawing = 0;
  ForEachLeaf(&w.octree(), [&](const ZOctreeNode& leaf) {
    for (const ZFaceRef& ref : leaf.faces)
      if (ref.model == model && ref.part == 0 && ref.face == face) ++holding;
  });
  const ZObject& part = *w.models[static_cast<size_t>(model)]->objects[0];
  const ZVec3 corner = *part.FaceRecordAt(face).positions[0];
  ForEachLeaf(&w.octree(), [&](const ZOctreeNode& leaf) {
    for (const ZOctreeVertex& v : leaf.vertices)
      if (v.x == corner.x && v.y == corner.y && v.z == corner.z) {
        ++drawing;
        break;
      }
  });
  return {holding, drawing};
}

// Buffer objects alive in the current context (names are small numbers).
int LiveBuffers() {
  int live = 0;
  for (GLuint name = 1; name < 4096; ++name)
    if (glIsBuffer(name)) ++live;
  return live;
}

}  // namespace

// A half-clear pane across the octants' borders, seen through: blended once
// as when it lies in one leaf, on the fixed-function path and on the
// per-light path (where the repeated draws passed the depth test).
TEST_F(SceneDraw, ATranslucentFaceAcrossVisibleLeavesIsBlendedOnce) {
  StartShaders();
  const int32_t red = static_cast<int32_t>(Texture({255, 0, 0, 128}));
  const int32_t flat = static_cast<int32_t>(Texture({128, 128, 255, 255}));
  Look glass = Textured(red);
  glass.translucentTexture = glass.translucentMaterial = 1;
  Look mappedGlass = glass;
  mappedGlass.normalMapped = 1;
  mappedGlass.normal = flat;
  struct Case {
    const char* name;
    Look look;
    int lights;
  };
  for (const Case& c : {Case{"fixed function", glass, 1}, Case{"per light", mappedGlass, 2}}) {
    SCOPED_TRACE(c.name);
    Lights(c.lights, 120);
    std::array<int, 3> alone{};
    for (bool split : {false, true}) {
      SCOPED_TRACE(split ? "split" : "one leaf");
      w.octree().Clear();
      w.world.drawModels.clear();
      w.models.clear();
      w.engine.SetOctreeParameters(split ? 2 : 1000, 1);
      AddPart(w.AddDrawModel(), Square(ZVec3(0, 0, 0), 0.9f, c.look), std::vector<ZVec3>(6, ZVec3(1, 0, 0)));
      AddPart(w.AddDrawModel(), Corners(Textured(red)));
      w.BuildOctree();
      const auto [holding, drawing] = LeavesOf(w, 0, 0);
      EXPECT_EQ(holding > 1, split) << holding;
      EXPECT_EQ(drawing, 1);
      RenderScene();
      // Split: the pane's faces once, with the corner square that shares
      // their leaf (the other corners lie out of view).
      EXPECT_EQ(w.engine.triangleCount, split ? 2 + 2 : 2 + 8);
      ExpectCleanState("pane");
      if (!split) {
        alone = Centre();
        EXPECT_GT(alone[0], 20);
      } else {
        ExpectColour(Centre(), alone, 1);
      }
    }
  }
  w.engine.SetOctreeParameters(1000, 5);
}

// A long strip from the octant the build visits first (its home, unseen)
// into one in view: the part in view is drawn.
TEST_F(SceneDraw, AFaceReachingOutOfAnUnseenLeafIsDrawn) {
  Lights(1, 255);
  const int32_t green = static_cast<int32_t>(Texture({0, 255, 0, 255}));
  w.engine.SetOctreeParameters(2, 1);
  AddPart(w.AddDrawModel(), {Face{Triangle{ZVec3(-3, -2, 0), ZVec3(3, -2, 0), ZVec3(3, -1, 0)}, Textured(green)}});
  AddPart(w.AddDrawModel(), Corners(Textured(green)));
  w.BuildOctree();
  ASSERT_EQ(w.octree().hasChildren, 1);
  EXPECT_EQ(LeavesOf(w, 0, 0), std::make_pair(2, 1));
  // The view: x 1.5 .. 3, y -2 .. -1, inside the +x octant only.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(1.5, 3, -2, -1, -5, 5);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  ExtractPlanesFromGl(*w.engine.frustum);
  const ZOctreeNode* home = w.octree().children[4];
  ASSERT_NE(home, nullptr);
  ASSERT_FALSE(home->batches.empty());
  EXPECT_FALSE(w.engine.frustum->TestCube(home->centre.x, home->centre.y, home->centre.z, home->edgeLength / 2))
      << "the strip's home leaf lies out of view";
  RenderScene();
  // Bottom right of the view lies under the strip.
  ExpectColour(At(kSize - 4, 4), {0, 255, 0});
  w.engine.SetOctreeParameters(1000, 5);
}

TEST_F(SceneDraw, BufferObjectsAreMadeOnceAndFreedWithTheTree) {
  Lights(1, 255);
  const int32_t red = static_cast<int32_t>(Texture({255, 0, 0, 255}));
  const int baseline = LiveBuffers();
  auto build = [&] {
    w.world.drawModels.clear();
    w.models.clear();
    AddPart(w.AddDrawModel(), Square(ZVec3(0, 0, 0), 0.5f, Textured(red)));
    w.BuildOctree();
  };
  auto drawsRed = [&](const char* when) {
    SCOPED_TRACE(when);
    RenderScene();
    ExpectColour(Centre(), {255, 0, 0});
    ExpectCleanState(when);
    GLint bound = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0) << "the other drawing code points its arrays into memory";
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
  };
  build();
  ASSERT_NE(w.octree().Buffers(), nullptr);
  EXPECT_NE(w.octree().Buffers()->VertexBuffer(), 0u) << "made by the build";
  EXPECT_EQ(LiveBuffers(), baseline + 2);
  drawsRed("first frame");
  drawsRed("second frame");
  EXPECT_EQ(LiveBuffers(), baseline + 2) << "not made again per frame";

  build();
  EXPECT_EQ(LiveBuffers(), baseline + 2) << "a rebuild replaces them";
  drawsRed("after a rebuild");

  // What the window does before it lets its context go; the next frame
  // makes them again.
  w.octree().ReleaseBuffers();
  EXPECT_EQ(LiveBuffers(), baseline);
  drawsRed("after the release");
  EXPECT_EQ(LiveBuffers(), baseline + 2);

  w.engine.ResetSpatialTrees();
  EXPECT_EQ(LiveBuffers(), baseline) << "a world reset clears the tree";
}

// A row of squares split over many leaves: the batches of one texture and
// material lie side by side in the index buffer and go to GL in one call
// per texture; a second material in a texture interleaves with the first in
// leaf order and breaks the runs.
TEST_F(SceneDraw, BatchesOfOneStateFromManyLeavesGoInOneCall) {
  Lights(1, 255);
  const int32_t red = static_cast<int32_t>(Texture({255, 0, 0, 255}));
  const int32_t green = static_cast<int32_t>(Texture({0, 255, 0, 255}));
  Look shinyRed = Textured(red);
  shinyRed.shininess = 20;
  struct Case {
    const char* name;
    Look looks[2];  // even and odd squares
    int calls;
  };
  const Case cases[] = {{"one texture", {Textured(red), Textured(red)}, 1},
                        {"two textures", {Textured(red), Textured(green)}, 2}};
  w.engine.SetOctreeParameters(4, 7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w.octree().Clear();
    w.world.drawModels.clear();
    w.models.clear();
    std::vector<Face> faces;
    for (int i = 0; i < 16; ++i)
      faces = Join(faces, Square(ZVec3(-0.9375f + 0.125f * static_cast<float>(i), 0, 0), 0.06f, c.looks[i % 2]));
    AddPart(w.AddDrawModel(), faces);
    w.BuildOctree();
    int leaves = 0;
    ForEachLeaf(&w.octree(), [&leaves](const ZOctreeNode& leaf) { leaves += leaf.batches.empty() ? 0 : 1; });
    ASSERT_GT(leaves, 4);
    RenderScene();
    EXPECT_EQ(list.DrawCalls(), c.calls);
    EXPECT_EQ(w.engine.triangleCount, 32);
    for (int i = 0; i < 16; ++i) {
      const int x = static_cast<int>((0.0625f + 0.125f * static_cast<float>(i)) / 2.0f * kSize);
      ExpectColour(At(x, kSize / 2), i % 2 && c.calls == 2 ? std::array<int, 3>{0, 255, 0} : std::array<int, 3>{255, 0, 0});
    }
    ExpectCleanState(c.name);
  }
  // Two materials in one texture, alternating leaf by leaf: no run.
  w.octree().Clear();
  w.world.drawModels.clear();
  w.models.clear();
  std::vector<Face> faces;
  for (int i = 0; i < 16; ++i)
    faces = Join(faces, Square(ZVec3(-0.9375f + 0.125f * static_cast<float>(i), 0, 0), 0.06f,
                               i % 2 ? shinyRed : Textured(red)));
  AddPart(w.AddDrawModel(), faces);
  w.BuildOctree();
  RenderScene();
  EXPECT_GT(list.DrawCalls(), 2);
  ExpectColour(At(kSize / 2 + 2, kSize / 2), {255, 0, 0});
  w.engine.SetOctreeParameters(1000, 5);
}

// Buffers made in one context are never deleted from another, where the
// same names may belong to someone else; drawn there, the tree makes its
// own.
TEST_F(SceneDraw, BuffersOfAnotherContextAreLeftAlone) {
  Look plainRed;
  plainRed.colour = ZColor3(255, 0, 0);
  AddPart(w.AddDrawModel(), Square(ZVec3(0, 0, 0), 0.5f, plainRed));
  w.BuildOctree();
  ASSERT_NE(w.octree().Buffers()->VertexBuffer(), 0u);
  VTEST_GL_CONTEXT(other, kSize, kSize);
  GLuint names[2] = {0, 0};
  glGenBuffers(2, names);
  for (GLuint name : names) {
    glBindBuffer(GL_ARRAY_BUFFER, name);
    glBufferData(GL_ARRAY_BUFFER, 16, nullptr, GL_STATIC_DRAW);
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  const int before = LiveBuffers();
  w.octree().ReleaseBuffers();
  for (GLuint name : names) EXPECT_TRUE(glIsBuffer(name)) << name;
  EXPECT_EQ(LiveBuffers(), before);

  // Drawn here, the tree makes its own (the fresh context draws unlit).
  View(false);
  glEnable(GL_DEPTH_TEST);
  RenderScene();
  EXPECT_EQ(LiveBuffers(), before + 2);
  uint8_t rgb[3];
  other.Pixel(kSize / 2, kSize / 2, rgb);
  EXPECT_EQ(rgb[0], 255);
  EXPECT_EQ(rgb[1], 0);
  w.octree().Clear();
  EXPECT_EQ(LiveBuffers(), before);
  for (GLuint name : names) EXPECT_TRUE(glIsBuffer(name)) << name;
  glDeleteBuffers(2, names);
}

namespace {

// What GL reports for a buffer, in place of its queries.
GLint64 gReported64 = 0;
GLint gReported32 = 0;
void GLAPIENTRY Report64(GLenum, GLenum, GLint64* size) { *size = gReported64; }
void GLAPIENTRY Report32(GLenum, GLenum, GLint* size) { *size = gReported32; }

}  // namespace

// The check that GL took the whole upload, against buffers too big to make
// in a test: GL's size queries report what a driver reports for them (the
// 32-bit query truncating sizes beyond its range, as Mesa's does, or
// clamping them). A real buffer is read through the real queries.
TEST_F(SceneDraw, UploadedSizesAreReadIn64Bits) {
  GLuint name = 0;
  glGenBuffers(1, &name);
  glBindBuffer(GL_ARRAY_BUFFER, name);
  glBufferData(GL_ARRAY_BUFFER, 1000, nullptr, GL_STATIC_DRAW);
  ASSERT_NE(glGetBufferParameteri64v, nullptr) << "the context lacks GL 3.2's query";
  EXPECT_TRUE(ZOctreeBuffers::Holds(GL_ARRAY_BUFFER, 1000));
  EXPECT_FALSE(ZOctreeBuffers::Holds(GL_ARRAY_BUFFER, 1001));

  constexpr int64_t kGiB = int64_t{1} << 30;
  const auto truncated = [](int64_t size) { return static_cast<GLint>(static_cast<uint32_t>(size)); };
  struct Case {
    const char* name;
    bool wide;          // GL has the 64-bit query
    int64_t reported;   // the buffer's size
    int64_t asked;
    GLint reported32;   // what the 32-bit query gives for it
    bool held;
  };
  const Case cases[] = {
      {"3 GiB", true, 3 * kGiB, 3 * kGiB, truncated(3 * kGiB), true},
      {"4 GiB and 16 bytes", true, 4 * kGiB + 16, 4 * kGiB + 16, 16, true},
      {"3 GiB asked, out of memory", true, 0, 3 * kGiB, 0, false},
      {"2 GiB less a byte, 32-bit query", false, 2 * kGiB - 1, 2 * kGiB - 1, INT32_MAX, true},
      {"3 GiB, 32-bit query truncating", false, 3 * kGiB, 3 * kGiB, truncated(3 * kGiB), false},
      {"4 GiB and 16 bytes, 32-bit query truncating", false, 4 * kGiB + 16, 4 * kGiB + 16, 16, false},
      {"3 GiB, 32-bit query clamping", false, 3 * kGiB, 3 * kGiB, INT32_MAX, false},
  };
  const auto wide = glGetBufferParameteri64v;
  const auto narrow = glGetBufferParameteriv;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gReported64 = c.reported;
    gReported32 = c.reported32;
    glGetBufferParameteri64v = c.wide ? Report64 : nullptr;
    glGetBufferParameteriv = Report32;
    const bool held = ZOctreeBuffers::Holds(GL_ARRAY_BUFFER, c.asked);
    glGetBufferParameteri64v = wide;
    glGetBufferParameteriv = narrow;
    EXPECT_EQ(held, c.held);
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glDeleteBuffers(1, &name);
}

// Sequences of batches that change one state after another, each drawn
// with the state cache and with every state set for every batch: the same
// picture, pixel for pixel.
TEST_F(SceneDraw, TheStateCacheNeverSkipsAChange) {
  StartShaders();
  const int32_t red = static_cast<int32_t>(Texture({255, 0, 0, 255}));
  const int32_t green = static_cast<int32_t>(Texture({0, 255, 0, 255}));
  const int32_t halfBlue = static_cast<int32_t>(Texture({0, 0, 255, 128}));
  const int32_t cut = static_cast<int32_t>(Texture({255, 255, 0, 255, 255, 255, 0, 0}));
  const int32_t flat = static_cast<int32_t>(Texture({128, 128, 255, 255}));
  const int32_t tilted = static_cast<int32_t>(Texture({200, 128, 200, 255}));
  auto shiny = [](int32_t texture, float shininess) {
    Look l = Textured(texture);
    l.shininess = shininess;
    l.specularColour[0] = l.specularColour[1] = l.specularColour[2] = 1.0f;
    return l;
  };
  auto twoSided = [](Look l) {
    l.twoSided = 1;
    return l;
  };
  auto mapped = [](Look l, int32_t normal) {
    l.normalMapped = 1;
    l.normal = normal;
    return l;
  };
  auto glass = [](Look l) {
    l.translucentTexture = l.translucentMaterial = 1;
    return l;
  };
  auto cutout = [](Look l) {
    l.translucentTexture = 1;
    return l;
  };
  Look plain;
  plain.colour = ZColor3(200, 100, 50);
  // Four squares in a row, left to right, each with its look and facing.
  struct Square4 {
    Look look;
    bool back;
  };
  struct Case {
    const char* name;
    std::vector<Square4> squares;
    bool lit = true;  // faces seen from behind are lit from behind: unlit
  };
  const Case cases[] = {
      {"sidedness in one texture",
       {{Textured(red), true}, {twoSided(Textured(red)), true}, {Textured(red), true},
        {twoSided(Textured(red)), true}},
       false},
      {"material in one texture", {{shiny(red, 5), false}, {shiny(red, 60), false}, {shiny(red, 5), false},
                                   {Textured(red), false}}},
      {"textures and colours", {{Textured(red), false}, {plain, false}, {Textured(green), false},
                                {Textured(red), false}}},
      {"programs and plain batches", {{mapped(Textured(red), flat), false}, {Textured(red), false},
                                      {mapped(Textured(red), tilted), false}, {mapped(Textured(green), flat), false}}},
      {"cut-outs and glass", {{cutout(Textured(cut)), false}, {glass(Textured(halfBlue)), false},
                              {cutout(Textured(cut)), false}, {glass(mapped(Textured(halfBlue), flat)), false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w.octree().Clear();
    w.world.drawModels.clear();
    w.models.clear();
    std::vector<Face> faces;
    for (size_t i = 0; i < c.squares.size(); ++i)
      faces = Join(faces, Square(ZVec3(-0.75f + 0.5f * static_cast<float>(i), 0, 0), 0.22f, c.squares[i].look,
                                 c.squares[i].back));
    // And the same again, lower down, so each state comes back after others.
    std::vector<Face> again = faces;
    for (Face& f : again)
      for (ZVec3& p : f.corners) p.y -= 0.5f;
    AddPart(w.AddDrawModel(), Join(faces, again), std::vector<ZVec3>(faces.size() * 6, ZVec3(1, 0, 0)));
    w.BuildOctree();
    std::vector<uint8_t> pictures[2];
    for (int lights = 1; lights <= 2; ++lights) {
      Lights(lights, 150);
      for (int n = 0; n < lights; ++n)
        w.world.lightManager->SetLightSpecular(u"l" + ZString(1, static_cast<char16_t>(u'0' + n)), 255, 255, 255);
      for (bool cached : {true, false}) {
        list.cacheState = cached;
        if (!c.lit) glDisable(GL_LIGHTING);
        RenderScene();
        glEnable(GL_LIGHTING);
        pictures[cached ? 0 : 1] = gl.ReadRgb();
        ExpectCleanState(cached ? "cached" : "uncached");
      }
      EXPECT_TRUE(pictures[0] == pictures[1]) << lights << " lights";
      EXPECT_NE(std::count(pictures[0].begin(), pictures[0].end(), 0), static_cast<long>(pictures[0].size()));
    }
  }
  list.cacheState = true;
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

// The frame's faces go to GL from one array: faces of one state in one
// call, each face of the per-light path on its own; with the state cache
// and without it the picture is the same.
TEST_F(BspDraw, TheFrameIsDrawnFromOneArrayInRunsOfOneState) {
  StartShaders();
  glDisable(GL_LIGHTING);
  const int32_t red = static_cast<int32_t>(Texture({255, 0, 0, 128}));
  const int32_t blue = static_cast<int32_t>(Texture({0, 0, 255, 128}));
  const int32_t flat = static_cast<int32_t>(Texture({128, 128, 255, 255}));
  auto pane = [](int32_t texture, bool twoSided) {
    Look l = Textured(texture);
    l.translucentTexture = l.translucentMaterial = 1;
    l.twoSided = twoSided ? 1 : 0;
    return l;
  };
  Look mapped = pane(blue, true);
  mapped.normalMapped = 1;
  mapped.normal = flat;
  Look shiny = pane(red, true);
  shiny.shininess = 30;
  // Back to front from the eye at +z: three red panes of one state, a
  // one-sided blue one facing away, a shiny red one, a dimmed one, two
  // normal-mapped ones, a red one again.
  struct Pane {
    Look look;
    bool back = false;
    bool dimmed = false;
  };
  const std::vector<Pane> panes = {{pane(red, true)}, {pane(red, true)}, {pane(red, true)}, {pane(blue, false), true},
                                   {shiny}, {pane(blue, true), false, true}, {mapped}, {mapped}, {pane(red, true)}};
  for (size_t i = 0; i < panes.size(); ++i) {
    const float z = -0.8f + 0.2f * static_cast<float>(i);
    const float h = 0.9f - 0.08f * static_cast<float>(i);
    ZObject* o = AddPart(w.AddDrawModel(), Square(ZVec3(0.05f * static_cast<float>(i), 0, z), h, panes[i].look,
                                                  panes[i].back),
                         std::vector<ZVec3>(6, ZVec3(1, 0, 0)));
    o->ownerModel->dimmed = panes[i].dimmed ? 1 : 0;
    w.Register(o);
  }
  tree.AddObjectPolygons(w.world.sortedTransparencyObjects);
  tree.Build(&root);
  for (int lights : {1, 2}) {
    SCOPED_TRACE(lights);
    Lights(lights, 150);
    std::vector<uint8_t> pictures[2];
    for (bool cached : {true, false}) {
      tree.cacheState = cached;
      DrawFrom(false);
      pictures[cached ? 0 : 1] = gl.ReadRgb();
      ExpectCleanState(cached ? "cached" : "uncached");
      EXPECT_EQ(w.engine.triangleCount, 18);
      // Calls: the three red panes, the blue one facing away, the shiny
      // one, the dimmed one, the two mapped panes (with two lights each of
      // their four faces in two passes), the last red one.
      EXPECT_EQ(tree.DrawCalls(), lights == 1 ? 6 : 4 + 8 + 1) << cached;
    }
    EXPECT_TRUE(pictures[0] == pictures[1]);
  }
  tree.cacheState = true;
}
