// What the shipped programs draw, read back from a real GL context: the
// normal-map programs against GL's own fixed-function lighting of the same
// quad, and the stereo composite against the interleave it must produce.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/engine.h"
#include "render/shader_manager.h"
#include "shader_support.h"
#include "support/gl_context.h"

namespace {

// The context and every read-back are kSize by kSize, so MaxDifference turns a byte index into (x,
// y) with pixel % kSize and pixel / kSize, and ExpectClose scales its brightness bounds by kSize *
// kSize.
constexpr int kSize = 64;

using Rgb = std::vector<uint8_t>;

// Largest per-channel difference between two read-backs, and where.
int MaxDifference(const Rgb& a, const Rgb& b, std::string* where = nullptr) {
  // Walks only the shorter of the two buffers, so empty input gives 0; ties keep the earlier
  // position because the test is strict. Example: i = 200 gives pixel 66, reported as (2, 1)
  // channel 2.
  int worst = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const int d = std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
    if (d > worst) {
      worst = d;
      if (where) {
        const size_t pixel = i / 3;
        *where = "pixel (" + std::to_string(pixel % kSize) + ", " + std::to_string(pixel / kSize) + ") channel " +
                 std::to_string(i % 3) + ": " + std::to_string(a[i]) + " vs " + std::to_string(b[i]);
      }
    }
  }
  return worst;
}

// A full 64 x 64 read-back sums to at most 64 * 64 * 3 * 255 = 3,133,440.
long Sum(const Rgb& a) {
  long s = 0;
  for (uint8_t v : a) s += v;
  return s;
}

// Rows are packed at three bytes per texel with no padding, so unpack alignment 1 keeps GL from
// reading rows as if padded to four bytes. Nearest filtering and edge clamping make each sample
// exactly one stored texel. The new texture is left bound on the active unit.
GLuint Texture(int w, int h, const std::vector<uint8_t>& rgb) {
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return id;
}

// A 4 x 4 texture of one colour, so every sample returns (r, g, b) whatever the coordinates.
GLuint Solid(uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> px;
  for (int i = 0; i < 16; ++i) px.insert(px.end(), {r, g, b});
  return Texture(4, 4, px);
}

// With w = 0 the position is a direction and with w = 1 a point. GL transforms it by the modelview
// matrix current at this call, which the tilted-normal test relies on.
void Light(GLenum light, std::array<float, 4> position, std::array<float, 4> ambient, std::array<float, 4> diffuse,
           std::array<float, 4> specular) {
  glEnable(light);
  glLightfv(light, GL_POSITION, position.data());
  glLightfv(light, GL_AMBIENT, ambient.data());
  glLightfv(light, GL_DIFFUSE, diffuse.data());
  glLightfv(light, GL_SPECULAR, specular.data());
}

class NormalMapDrawing : public ::testing::Test {
 protected:
  // The shader files are written into the install folder before Init, so the manager finds both
  // normal-map programs when it loads.
  void SetUp() override {
    ASSERT_TRUE(gl.Ok()) << "no GL context: " << gl.Error();
    install.ShipAll();
    shaders = std::make_unique<ZShaderManager>(&engine);
    shaders->Init();
    ASSERT_TRUE(shaders->HasShader(u"normalmap_single"));
    ASSERT_TRUE(shaders->HasShader(u"normalmap_specular_single"));

    // A colour texture with sixteen different texels.
    std::vector<uint8_t> colours;
    // Channels stay within a byte for i = 0..15: at i = 15 they are 120, 240 and 225, so no texel
    // value wraps.
    for (int i = 0; i < 16; ++i)
      colours.insert(colours.end(), {static_cast<uint8_t>(255 - i * 9), static_cast<uint8_t>(120 + i * 8),
                                     static_cast<uint8_t>(60 + i * 11)});
    colourMap = Texture(4, 4, colours);
    // Decoded as n / 127.5 - 1 (as in the tilted test), 128, 128, 255 gives about (0.004, 0.004,
    // 1), a normal along +z.
    flatNormals = Solid(128, 128, 255);

    // Identity matrices make the [-1, 1] quad fill the viewport exactly.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_LIGHTING);
    glEnable(GL_COLOR_MATERIAL);  // ambient and diffuse follow the colour
    // Specular is added after texturing, so the colour map's modulation does not tint the
    // highlight.
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    const float globalAmbient[4] = {0.1f, 0.1f, 0.15f, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, globalAmbient);
    const float specular[4] = {0.5f, 0.45f, 0.4f, 1.0f};
    const float emission[4] = {0.05f, 0.02f, 0.0f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emission);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 12.0f);
    glClearColor(0, 0, 0, 1);
  }
  // Textures are deleted here while the GL context member still exists.
  void TearDown() override {
    shaders.reset();
    glDeleteTextures(1, &colourMap);
    glDeleteTextures(1, &flatNormals);
  }

  // The quad as n x n cells over [-size, size]^2 at depth z, facing +z,
  // with its tangent along +x.
  void Quad(int n, float z = 0.0f, float size = 1.0f, std::array<float, 3> normal = {0, 0, 1}) {
    // With colour material on, this colour becomes the ambient and diffuse material of every
    // vertex.
    glColor4f(0.9f, 0.8f, 0.7f, 1.0f);
    glNormal3f(normal[0], normal[1], normal[2]);
    // Generic attribute 1 carries the tangent +x. It is set once before glBegin, so every vertex
    // of the quad shares it.
    glVertexAttrib3fARB(1, 1.0f, 0.0f, 0.0f);
    glBegin(GL_QUADS);
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < n; ++i) {
        const float u0 = static_cast<float>(i) / n, u1 = static_cast<float>(i + 1) / n;
        const float v0 = static_cast<float>(j) / n, v1 = static_cast<float>(j + 1) / n;
        const float corners[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
        for (const auto& c : corners) {
          glTexCoord2f(c[0], c[1]);
          glVertex3f((c[0] * 2 - 1) * size, (c[1] * 2 - 1) * size, z);
        }
      }
    }
    glEnd();
  }

  // GL's own lighting of the textured quad.
  Rgb FixedFunction(int n, float z = 0.0f, float size = 1.0f, std::array<float, 3> normal = {0, 0, 1}) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    shaders->UseShader(u"fixedfunction", 0);
    glActiveTexture(GL_TEXTURE1);
    glDisable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, colourMap);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    Quad(n, z, size, normal);
    glDisable(GL_TEXTURE_2D);
    return gl.ReadRgb();
  }

  // The program's passes, one per light, added as the drawing code adds them.
  Rgb Program(const char16_t* name, int lights, GLuint normalMap, GLuint specularMap = 0, int n = 1,
              float z = 0.0f, float size = 1.0f) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_BLEND);
    for (int k = 0; k < lights; ++k) {
      // GL_EQUAL lets later passes touch only fragments at exactly the first pass's depth; this
      // holds because every pass draws the identical Quad.
      glDepthFunc(k == 0 ? GL_LEQUAL : GL_EQUAL);
      glBlendFunc(GL_ONE, k == 0 ? GL_ZERO : GL_ONE);
      EXPECT_NE(shaders->UseShader(name, k), 0);
      // A specular map of 0 selects the two-texture binding.
      if (specularMap) shaders->BindTextures3(colourMap, normalMap, specularMap);
      else shaders->BindTextures2(colourMap, normalMap);
      Quad(n, z, size);
    }
    glDepthFunc(GL_LESS);
    glDisable(GL_BLEND);
    shaders->UseShader(u"fixedfunction", 0);
    glActiveTexture(GL_TEXTURE0);
    return gl.ReadRgb();
  }

  // The bounds on want are a mean per pixel of 30 and of 700 over three channels. Against a
  // maximum of 765, these reject a black frame and a fully saturated one.
  void ExpectClose(const Rgb& got, const Rgb& want, int tolerance) {
    std::string where;
    const int worst = MaxDifference(got, want, &where);
    EXPECT_LE(worst, tolerance) << where;
    // Lit, not black or saturated everywhere.
    EXPECT_GT(Sum(want), 30L * kSize * kSize);
    EXPECT_LT(Sum(want), 700L * kSize * kSize);
  }

  // Declared first so it is built before the context and the manager, and destroyed after them.
  vtest::InstallFolder install;
  vtest::GlContext gl{kSize, kSize};
  ZEngine engine;
  std::unique_ptr<ZShaderManager> shaders;
  GLuint colourMap = 0;
  GLuint flatNormals = 0;
};

// Tolerance 3 allows for per-vertex against per-fragment rounding.
TEST_F(NormalMapDrawing, AFlatNormalMapUnderOneDirectionalLightIsGlsOwnLighting) {
  Light(GL_LIGHT0, {0.3f, 0.4f, 0.866f, 0}, {0.2f, 0.1f, 0.1f, 1}, {0.7f, 0.6f, 0.5f, 1}, {0.6f, 0.6f, 0.6f, 1});
  const Rgb fixed = FixedFunction(1);
  const Rgb shaded = Program(u"normalmap_single", 1, flatNormals);
  ExpectClose(shaded, fixed, 3);
}

// Fixed function lights with both lights at once, while the program adds one pass per light.
// Matching shows the passes sum to the same light.
TEST_F(NormalMapDrawing, TwoAdditivePassesAreBothLightsTogether) {
  Light(GL_LIGHT0, {0.3f, 0.4f, 0.866f, 0}, {0.1f, 0.1f, 0.1f, 1}, {0.4f, 0.3f, 0.2f, 1}, {0.3f, 0.3f, 0.3f, 1});
  Light(GL_LIGHT1, {-0.5f, 0.1f, 0.86f, 0}, {0.05f, 0.1f, 0.0f, 1}, {0.1f, 0.3f, 0.4f, 1}, {0.2f, 0.2f, 0.2f, 1});
  const Rgb both = FixedFunction(1);
  const Rgb one = Program(u"normalmap_single", 1, flatNormals);
  const Rgb two = Program(u"normalmap_single", 2, flatNormals);
  ExpectClose(two, both, 3);
  // Two passes must add at least 20 per pixel on average, and no byte may darken.
  EXPECT_GT(Sum(two), Sum(one) + 20L * kSize * kSize);
  for (size_t i = 0; i < one.size(); ++i) ASSERT_GE(two[i], one[i]) << i;
}

// The tangent frame: x along the tangent, y along normal x tangent, z along
// the normal, also under a turned view.
TEST_F(NormalMapDrawing, ATiltedNormalMapIsTheTiltedNormal) {
  // Decoded, (200, 100, 220) gives about (0.57, -0.22, 0.73), which is not unit length;
  // GL_NORMALIZE rescales it for fixed function. (128, 255, 128) is nearly +y.
  const struct {
    uint8_t r, g, b;
  } texels[] = {{200, 100, 220}, {60, 190, 210}, {128, 255, 128}};
  glEnable(GL_NORMALIZE);  // GL lights with the normal as given
  // The light direction is fixed by the 30 degree rotation current at glLightfv time. Resetting
  // afterwards does not move the light.
  glRotatef(30.0f, 0.0f, 0.0f, 1.0f);
  Light(GL_LIGHT0, {0.3f, 0.4f, 0.866f, 0}, {0.1f, 0.1f, 0.1f, 1}, {0.7f, 0.6f, 0.5f, 1}, {0.6f, 0.6f, 0.6f, 1});
  glLoadIdentity();
  for (const auto& t : texels) {
    SCOPED_TRACE(std::to_string(t.r) + ", " + std::to_string(t.g) + ", " + std::to_string(t.b));
    const GLuint normals = Solid(t.r, t.g, t.b);
    glRotatef(30.0f, 0.0f, 0.0f, 1.0f);
    // Half-width 2 rotated by 30 degrees still covers a disc of radius 2. That disc contains the
    // viewport corners at distance about 1.41, so no background shows.
    const Rgb fixed = FixedFunction(1, 0.0f, 2.0f, {t.r / 127.5f - 1, t.g / 127.5f - 1, t.b / 127.5f - 1});
    const Rgb shaded = Program(u"normalmap_single", 1, normals, 0, 1, 0.0f, 2.0f);
    glLoadIdentity();
    std::string where;
    EXPECT_LE(MaxDifference(shaded, fixed, &where), 3) << where;
    glDeleteTextures(1, &normals);
  }
}

// A point light with attenuation and a spot cone, seen in perspective
// through exponential fog; GL lights per vertex, so its quad is finely cut.
TEST_F(NormalMapDrawing, APositionalSpotLightInFog) {
  // With near plane 1, the frustum's half-width at depth 2 is 2, so the quad at z = -2 with size 2
  // exactly fills the view.
  glMatrixMode(GL_PROJECTION);
  glFrustum(-1, 1, -1, 1, 1, 10);
  glMatrixMode(GL_MODELVIEW);
  // Positional light in eye space (the modelview is identity), one unit in front of the quad at z
  // = -2.
  Light(GL_LIGHT0, {0.5f, 0.3f, -1.0f, 1}, {0.1f, 0.1f, 0.1f, 1}, {0.9f, 0.8f, 0.7f, 1}, {0.5f, 0.5f, 0.5f, 1});
  glLightf(GL_LIGHT0, GL_CONSTANT_ATTENUATION, 0.8f);
  glLightf(GL_LIGHT0, GL_LINEAR_ATTENUATION, 0.1f);
  glLightf(GL_LIGHT0, GL_QUADRATIC_ATTENUATION, 0.05f);
  const float down[3] = {-0.2f, -0.1f, -1.0f};
  glLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, down);
  glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 80.0f);
  glLightf(GL_LIGHT0, GL_SPOT_EXPONENT, 3.0f);
  glEnable(GL_FOG);
  glFogi(GL_FOG_MODE, GL_EXP);
  glFogf(GL_FOG_DENSITY, 0.3f);
  const float fogColour[4] = {0.2f, 0.4f, 0.6f, 1.0f};
  glFogfv(GL_FOG_COLOR, fogColour);

  // A 64 x 64 grid gives one cell per pixel, so GL's per-vertex lighting comes close to
  // per-fragment lighting.
  const Rgb fixed = FixedFunction(64, -2.0f, 2.0f);
  const Rgb shaded = Program(u"normalmap_single", 1, flatNormals, 0, 64, -2.0f, 2.0f);
  ExpectClose(shaded, fixed, 4);

  // Every fog mode: the program follows GL's.
  for (const GLint mode : {GL_LINEAR, GL_EXP2}) {
    SCOPED_TRACE(mode);
    glFogi(GL_FOG_MODE, mode);
    glFogf(GL_FOG_START, 1.0f);
    glFogf(GL_FOG_END, 4.0f);
    // Argument evaluation order is unspecified, but both calls clear first, so either order gives
    // the same images.
    ExpectClose(Program(u"normalmap_single", 1, flatNormals, 0, 64, -2.0f, 2.0f), FixedFunction(64, -2.0f, 2.0f), 4);
  }
  glDisable(GL_FOG);
}

// A white specular map must reproduce the plain program. A black one must match fixed function
// with the light's specular removed.
TEST_F(NormalMapDrawing, TheSpecularMapScalesTheHighlight) {
  Light(GL_LIGHT0, {0.1f, 0.2f, 0.97f, 0}, {0.1f, 0.1f, 0.1f, 1}, {0.5f, 0.4f, 0.3f, 1}, {0.9f, 0.9f, 0.9f, 1});
  const GLuint white = Solid(255, 255, 255);
  const GLuint black = Solid(0, 0, 0);
  const Rgb plain = Program(u"normalmap_single", 1, flatNormals);
  ExpectClose(Program(u"normalmap_specular_single", 1, flatNormals, white), plain, 1);
  const float none[4] = {0, 0, 0, 1};
  glLightfv(GL_LIGHT0, GL_SPECULAR, none);
  const Rgb unlit = FixedFunction(1);
  // The light's specular is restored before drawing, so only the black map can remove the
  // highlight.
  glLightfv(GL_LIGHT0, GL_SPECULAR, std::array<float, 4>{0.9f, 0.9f, 0.9f, 1}.data());
  const Rgb dull = Program(u"normalmap_specular_single", 1, flatNormals, black);
  ExpectClose(dull, unlit, 3);
  EXPECT_LT(Sum(dull) + 20L * kSize * kSize, Sum(plain));
  glDeleteTextures(1, &white);
  glDeleteTextures(1, &black);
}

// ---- The stereo composite --------------------------------------------------

class Composite : public ::testing::TestWithParam<int> {};

// Each channel of the mix8 output must come from the view chosen by its subpixel position.
TEST_P(Composite, EachChannelComesFromItsView) {
  constexpr int kW = 48, kH = 32;
  vtest::InstallFolder install;
  install.Ship("mix8", "mix8");
  vtest::GlContext gl(kW, kH);
  ASSERT_TRUE(gl.Ok()) << gl.Error();
  ZEngine engine;
  const int views = GetParam();
  engine.viewCount = views;
  engine.screenWidth = kW;
  engine.screenHeight = kH;
  ZShaderManager shaders(&engine);
  shaders.Init();
  ASSERT_TRUE(shaders.HasShader(u"mix8"));

  // View v is one solid colour; the strip stacks the views with view 0 on
  // top (GL's rows run bottom up).
  auto colour = [](int v) {
    return std::array<uint8_t, 3>{static_cast<uint8_t>(10 + v * 30), static_cast<uint8_t>(250 - v * 29),
                                  static_cast<uint8_t>((v * 97) % 256)};
  };
  std::vector<uint8_t> strip;
  for (int row = 0; row < views * kH; ++row) {
    // Example views = 8, kH = 32: rows 0..31 hold view 7 and rows 224..255 hold view 0.
    const int v = views - 1 - row / kH;
    for (int x = 0; x < kW; ++x) {
      const auto c = colour(v);
      strip.insert(strip.end(), c.begin(), c.end());
    }
  }
  const GLuint texture = Texture(kW, views * kH, strip);
  // These replace the nearest filtering Texture set. Since each band is solid, blending can only
  // mix colours across a band boundary.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Unbound, so the texture reaches the program only through BindTexture.
  glBindTexture(GL_TEXTURE_2D, 0);

  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_EQ(shaders.UseShader(u"mix8", 0), 1);
  shaders.BindTexture(texture);
  // A full-screen quad given only positions; no texture coordinates are supplied.
  glBegin(GL_QUADS);
  glVertex3f(-1, 1, 0);
  glVertex3f(-1, -1, 0);
  glVertex3f(1, -1, 0);
  glVertex3f(1, 1, 0);
  glEnd();
  shaders.UseShader(u"fixedfunction", 0);

  const Rgb screen = gl.ReadRgb();
  int wrong = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      for (int c = 0; c < 3; ++c) {
        // Each subpixel steps one view and each row shifts by one. Example views = 8, x = 2, y =
        // 1, c = 0 gives (6 + 0 + 1) % 8 = 7. With views = 1 every channel is view 0.
        const int v = (3 * x + c + y) % views;
        const uint8_t want = colour(v)[c];
        const uint8_t got = screen[(static_cast<size_t>(y) * kW + x) * 3 + c];
        // Every mismatch is counted, but only the first five are reported.
        if (got != want && ++wrong <= 5)
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << c << ": " << int(got) << ", view " << v
                        << " has " << int(want);
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  glDeleteTextures(1, &texture);
}

// Eight views, five views, and the single-view case.
INSTANTIATE_TEST_SUITE_P(ViewCounts, Composite, ::testing::Values(8, 5, 1));

}  // namespace
