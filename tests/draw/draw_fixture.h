// What the drawing tests share: a small real GL context looking at the
// square -1 .. 1 of the z = 0 plane, an engine whose frustum is that view,
// textures made in GL, and the model, load and pixel helpers.
#pragma once

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math/frustum.h"
#include "model/model_files.h"
#include "render/frustum_gl.h"
#include "support/gl_context.h"

namespace drawtest {

constexpr int kSize = 64;

// A square of side 2 x half centred on (cx, 0) in the z = 0 plane, facing +z,
// with texture u running along x (so its tangent is +x), drawn in one
// material.
inline ZValueList Quad(const std::string& version, const std::string& kind,
                       const ZValueList& material, float cx = 0.0f, float half = 0.5f,
                       const ZValueList& header = {}) {
  const std::vector<ZVec3> v = {
      {cx - half, -half, 0}, {cx + half, -half, 0}, {cx + half, half, 0}, {cx - half, half, 0}};
  ZValueList extra;
  extra.Str(u"TEXTURE_VERTICES").Int(4).Vec2(0, 0).Vec2(1, 0).Vec2(1, 1).Vec2(0, 1);
  extra.Str(u"TEXTURE_FACES").Int3(0, 1, 2).Int3(0, 2, 3);
  ZValueList materials;
  materials.Str(u"MATERIALS").Append(material).Str(u"END_MATERIALS");
  return mtest::Model(version, kind, {mtest::Block("quad", v, {{0, 1, 2}, {0, 2, 3}}, extra, materials)},
                      header);
}

// A w x h texture of tightly packed texels, sampled nearest both ways; the
// unit's binding is 0 again afterwards.
inline GLuint NearestTexture(GLsizei w, GLsizei h, GLint internalFormat, GLenum format,
                             const uint8_t* texels) {
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, w, h, 0, format, GL_UNSIGNED_BYTE, texels);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0);
  return id;
}

// An orthographic view of -1 .. 1 on both axes, the engine's frustum taken
// from it.
inline void LookAtUnitSquare(ZEngine& engine) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-1, 1, -1, 1, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  ExtractPlanesFromGl(*engine.frustum);
}

class DrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl.Ok()) << "no GL context: " << gl.Error();
    LookAtUnitSquare(fx.engine);
  }

  // Puts a texture manager of type T in the engine's place; the engine owns
  // it.
  template <typename T>
  T* UseTextures() {
    T* textures = new T(&fx.engine);
    delete fx.engine.textureManager;
    fx.engine.textureManager = textures;
    return textures;
  }

  std::unique_ptr<ZModel> Load(const ZValueList& file, uint8_t actorFlag = 0) {
    auto model = std::make_unique<ZModel>(&fx.engine);
    model->actor = actorFlag;
    EXPECT_EQ(fx.Load(*model, file, false), 0);
    return model;
  }

  std::array<int, 3> At(int x, int y) const {
    uint8_t rgb[3];
    gl.Pixel(x, y, rgb);
    return {rgb[0], rgb[1], rgb[2]};
  }

  vtest::GlContext gl{kSize, kSize};
  mtest::Fixture fx;
  mtest::MessageLog log;
};

}  // namespace drawtest
