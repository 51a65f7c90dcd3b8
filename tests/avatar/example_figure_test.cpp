// The player example's clothed figure (demo/avatar), loaded as the player
// loads it: its model file with the instance script of the project file's
// model block, in the player build, with a real GL context. Every step of
// the assembly has work to do on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "avatar/skin_image.h"
#include "avatar_meshes.h"
#include "player/project_file.h"
#include "support/gl_context.h"

namespace {

using mtest::U;

const std::filesystem::path kProject = vtest::SourceDir() / "demo" / "avatar";
const std::filesystem::path kModel = kProject / "0" / "figure";

ZObject* Named(const ZModel& m, const char16_t* name) {
  for (ZObject* o : m.objects)
    if (o->name == name) return o;
  return nullptr;
}

std::string Rgb(const uint8_t* p) {
  return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

TEST(ExampleFigure, AssemblesWithEveryStepDoingItsWork) {
  vtest::GlContext gl{64, 64};
  ASSERT_TRUE(gl.Ok()) << gl.Error();
  ZEngine engine(ZVariantFlags{1});
  mtest::MessageLog log;
  engine.glContext = gl.Handle();
  engine.texturesFolder = U(kModel.string()) + u"\\";

  ZProjectFile project(&engine);
  ASSERT_EQ(project.Load(U((kProject / "avatar.vrx").string()), true), 0);
  const std::vector<ZString> blocks = project.GetIdBlocks(u"figure", u"VRXMODELID_");
  ASSERT_EQ(blocks.size(), 1u);

  ZModel model(&engine);
  model.actor = 1;
  ASSERT_EQ(model.Load(U((kModel / "figure.zmm").string()), blocks[0].c_str()), 0);
  EXPECT_TRUE(log.texts.empty()) << plat::Utf16ToUtf8(log.texts.empty() ? ZString() : log.texts[0]);

  for (const ZObject* o : model.objects) EXPECT_EQ(o->name.find(u"slicer"), ZString::npos) << "a volume stayed";

  // The cut: the body keeps its head and legs; what the shirt's and the
  // jacket's volumes enclose (z -17.3 .. -1.3) is gone.
  ZObject* body = Named(model, u"body");
  ASSERT_NE(body, nullptr);
  float top = -100.0f, bottom = 100.0f;
  for (size_t i = 0; i < body->restPositions.size(); ++i) {
    const ZVec3 p = body->restPositions[i];
    EXPECT_TRUE(p.z <= -17.3f + 1e-3f || p.z >= -1.3f - 1e-3f) << p.z;
    top = std::max(top, p.z);
    bottom = std::min(bottom, p.z);
  }
  EXPECT_FLOAT_EQ(top, 10.0f);
  EXPECT_FLOAT_EQ(bottom, -30.0f);

  // The lower-layer trim: the jacket's volume (z -12.3 .. -8.6) takes the
  // shirt out from under the jacket's lower half.
  ZObject* shirt = Named(model, u"shirt");
  ASSERT_NE(shirt, nullptr);
  size_t above = 0, below = 0;
  for (size_t i = 0; i < shirt->restPositions.size(); ++i) {
    const ZVec3 p = shirt->restPositions[i];
    EXPECT_FALSE(p.z > -12.3f + 1e-3f && p.z < -8.6f - 1e-3f) << p.z;
    above += p.z > -8.6f;
    below += p.z < -12.3f;
  }
  EXPECT_GT(above, 0u);
  EXPECT_GT(below, 0u);

  // The layer push: the jacket's front vertex that was dented in to y = -4,
  // through the shirt's front at -4.5, ends 0.3 outside it, in its shape and
  // in what is drawn; nothing else of the jacket moves.
  ZObject* jacket = Named(model, u"jacket");
  ASSERT_NE(jacket, nullptr);
  size_t dents = 0;
  for (size_t i = 0; i < jacket->restPositions.size(); ++i) {
    const ZVec3 p = jacket->restPositions[i];
    if (std::fabs(p.x) < 1e-3f && std::fabs(p.z + 7.3f) < 1e-3f && p.y < 0.0f && p.y > -5.4f) {
      ++dents;
      EXPECT_NEAR(p.y, -4.8f, 1e-3f);
      EXPECT_EQ(jacket->currentPositions[i], p);
    } else {
      EXPECT_TRUE(std::fabs(std::fabs(p.x) - 7.5f) < 1e-3f || std::fabs(std::fabs(p.y) - 5.5f) < 1e-3f)
          << p.x << " " << p.y << " " << p.z;
    }
  }
  EXPECT_EQ(dents, 1u);
  ASSERT_FALSE(jacket->plainVertices.empty());
  size_t drawnAtDent = 0;
  for (const ZVertex& v : jacket->plainVertices) {
    if (std::fabs(v.position[0]) > 1e-3f || std::fabs(v.position[2] + 7.3f) > 1e-3f || v.position[1] > 0.0f) continue;
    EXPECT_NEAR(v.position[1], -4.8f, 1e-3f);
    ++drawnAtDent;
  }
  EXPECT_GT(drawnAtDent, 0u);

  // The skin: toned from the reference colour (240, 153, 126) to
  // "skintone 150 95 60" (0.860 of the way), then the face paint, tinted
  // (40, 200, 230), over 32 x 8 pixels at start x 16, start y 8 (counted
  // from the picture's top; the image's rows run bottom up).
  ASSERT_NE(body->avatar.skinImage, nullptr);
  const ZSkinImage& skin = *body->avatar.skinImage;
  ASSERT_EQ(skin.GetWidth(), 64);
  ASSERT_EQ(skin.GetHeight(), 64);
  const int bpp = skin.GetBytesPerPixel();
  auto at = [&](int column, int row) { return skin.GetImageData() + (static_cast<size_t>(row) * 64 + column) * bpp; };
  EXPECT_EQ(Rgb(at(5, 5)), "162,103,69");
  EXPECT_EQ(Rgb(at(15, 50)), "162,103,69");
  EXPECT_EQ(Rgb(at(16, 48)), "40,200,230");
  EXPECT_EQ(Rgb(at(47, 55)), "40,200,230");
  EXPECT_EQ(Rgb(at(48, 55)), "162,103,69");
  EXPECT_EQ(Rgb(at(30, 56)), "162,103,69");
  ASSERT_FALSE(body->groups.empty());
  EXPECT_EQ(skin.GetTextureId(), body->groups[0].diffuseTexture);
  engine.textureManager->Clear();
}

}  // namespace
