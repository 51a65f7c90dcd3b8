// The player build's skin painting with a real GL context: an avatar body
// whose meta script asks for it keeps its texture's pixels, "skintone"
// recolours them, "skineffect" paints effect images over them, and the body
// texture is uploaded again.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>

#include "avatar/skin_image.h"
#include "avatar_meshes.h"
#include "support/gl_context.h"
#include "tools/image_writers.h"

namespace {

using imgw::Bytes;
using imgw::Picture;
using mtest::U;

constexpr uint8_t kSkin[3] = {240, 153, 126};  // the reference skin colour
const char* const kBodyMeta = "model:partname = body\r\nmodel:applyskintone = 1\r\nendscript\r\n";

// An object block with one material (showing `texture` when one is named)
// in front of its vertex data, as the slicer's rewrite keeps it, texture
// coordinates, and skin data without bone influences: a skinned object.
ZValueList SkinnedBlock(const std::string& name, const atest::Mesh& mesh, const std::string& texture) {
  ZValueList v;
  v.Str(u"BEGIN_OBJECT").Str(u"NAME").Str(U(name));
  v.Str(u"MATERIALS").Append(mtest::Material(0, 255, 255, 255, 1.0f, texture)).Str(u"END_MATERIALS");
  v.Str(u"VERTEX_DATA").Str(u"VERTICES").Int(static_cast<int>(mesh.vertices.size()));
  for (const ZVec3& q : mesh.vertices) v.Vec3(q.x, q.y, q.z);
  v.Str(u"FACES").Int(static_cast<int>(mesh.faces.size()));
  for (const auto& f : mesh.faces) v.Int3(f[0], f[1], f[2]);
  v.Str(u"TEXTURE_VERTICES").Int(3).Vec2(0, 0).Vec2(1, 0).Vec2(0, 1);
  v.Str(u"TEXTURE_FACES");
  for (size_t f = 0; f < mesh.faces.size(); ++f) v.Int3(0, 1, 2);
  v.Str(u"END_VERTEX_DATA").Str(u"SKIN_DATA");
  for (size_t i = 0; i < mesh.vertices.size(); ++i) v.Int(0);
  v.Str(u"END_SKIN_DATA").Str(u"END_OBJECT");
  return v;
}

const atest::Mesh kBodyBox = atest::SubdividedBox({-1, -1, -1}, {1, 1, 1}, 4);

Picture Filled(int w, int h, int channels, const uint8_t* rgb) {
  Picture p = imgw::MakePicture(w, h, channels);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      for (int k = 0; k < 3; ++k) p.At(x, y)[k] = rgb[k];
      if (channels == 4) p.At(x, y)[3] = 255;
    }
  return p;
}

// A temporary project with a real GL context and a player-build engine
// (or a standard one; tests check gl.Ok() first); models are loaded from "avatar.zmm" beside a
// "clothing\suit" folder.
struct Project {
  vtest::GlContext gl{64, 64};
  vtest::TempDir dir;
  ZEngine engine;
  mtest::MessageLog log;

  explicit Project(bool player = true)
      : engine([player] {
          ZVariantFlags f;
          f.player = player ? 1 : 0;
          return f;
        }()) {
    engine.glContext = gl.Handle();
    engine.projectFolder = plat::ToLower(U(dir.Path().string()));
    engine.texturesFolder = engine.projectFolder + u"\\textures\\";
  }
  ~Project() { engine.textureManager->Clear(); }

  void Put(const std::string& rel, const std::string& text) { dir.Write(rel, text); }
  void Put(const std::string& rel, const ZValueList& v) { dir.Write(rel, WriteTextValues(v.entries)); }
  void Put(const std::string& rel, const Bytes& b) { dir.Write(rel, std::string(b.begin(), b.end())); }
  void PutPicture(const std::string& rel, const Picture& p) { Put(rel, imgw::WritePng(p)); }

  // The stand model, and a skinned body part showing "skin.png" with the
  // given meta script.
  void PutAvatar(const std::string& bodyMeta = kBodyMeta) {
    Put("avatar.zmm", mtest::Model("4.2", "ACTOR", {mtest::Cube()}));
    Put("clothing/suit/body.zmmc", mtest::Model("4.2", "ACTOR", {SkinnedBlock("body", kBodyBox, "skin.png")}));
    Put("clothing/suit/body_meta.txt", bodyMeta);
  }

  std::unique_ptr<ZModel> Load(const char16_t* script, const std::string& file = "avatar.zmm") {
    auto m = std::make_unique<ZModel>(&engine);
    m->actor = 1;
    EXPECT_EQ(m->Load(U((dir.Path() / file).string()), script), 0);
    return m;
  }
};

ZObject* Body(const ZModel& m) {
  for (ZObject* o : m.objects)
    if (o->name == u"body") return o;
  return nullptr;
}

// Level 0 of a GL texture, rows bottom-up as uploaded.
Bytes ReadBack(int id, int w, int h, int channels) {
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(id));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  Bytes out(size_t(w) * h * channels);
  glGetTexImage(GL_TEXTURE_2D, 0, channels == 4 ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, out.data());
  return out;
}

// The pixel at picture position (x, y), top row 0, of bottom-up rows.
const uint8_t* PictureAt(const Bytes& rows, int w, int h, int channels, int x, int y) {
  return &rows[(size_t(h - 1 - y) * w + x) * channels];
}

std::string Rgb(const uint8_t* p) {
  return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

}  // namespace

TEST(SkinTone, RecolouredPixelsReachTheBodyTexture) {
  Project p;
  ASSERT_TRUE(p.gl.Ok()) << p.gl.Error();
  p.PutAvatar();
  // Reference skin, black, white, reference skin (picture order).
  Picture skin = imgw::MakePicture(2, 2, 3);
  const uint8_t colours[4][3] = {{240, 153, 126}, {0, 0, 0}, {255, 255, 255}, {240, 153, 126}};
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k) skin.pixels[i * 3 + k] = colours[i][k];
  p.PutPicture("textures/skin.png", skin);

  auto m = p.Load(u"skintone 200 120 90\r\nslicingmodel suit\r\n");
  EXPECT_TRUE(p.log.texts.empty());
  ZObject* body = Body(*m);
  ASSERT_NE(body, nullptr);
  ZSkinImage* image = body->avatar.skinImage;
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->GetWidth(), 2);
  ASSERT_EQ(image->GetHeight(), 2);
  ASSERT_EQ(body->groups.size(), 1u);
  EXPECT_EQ(image->GetTextureId(), body->groups[0].diffuseTexture);
  ASSERT_GT(image->GetTextureId(), 0);

  // The reference colour moves by 0.860 of (target - reference), white by
  // 0.721 of it, black not at all.
  const uint8_t expected[4][3] = {{205, 124, 95}, {0, 0, 0}, {226, 231, 229}, {205, 124, 95}};
  const Bytes texture = ReadBack(image->GetTextureId(), 2, 2, 3);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const int x = i % 2, y = i / 2;
    EXPECT_EQ(Rgb(PictureAt(texture, 2, 2, 3, x, y)), Rgb(expected[i]));
    EXPECT_EQ(Rgb(PictureAt(Bytes(image->GetImageData(), image->GetImageData() + 12), 2, 2, 3, x, y)),
              Rgb(expected[i]));
    // The source stays unpainted for the next tone.
    EXPECT_EQ(Rgb(PictureAt(Bytes(image->GetSourcePixels(), image->GetSourcePixels() + 12), 2, 2, 3, x, y)),
              Rgb(colours[i]));
  }
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(image->GetTextureId()));
  GLint minFilter = 0, magFilter = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
  EXPECT_EQ(minFilter, GL_NEAREST_MIPMAP_NEAREST);
  EXPECT_EQ(magFilter, GL_LINEAR);
}

// The tone first, then each effect over it: a 2 x 2 effect placed at start
// x 1, start y 1 (counted down from the top edge) on a 4 x 4 skin.
TEST(SkinEffect, EffectIsPaintedAtItsPlaceWithItsAlphaOverTheTone) {
  Project p;
  ASSERT_TRUE(p.gl.Ok()) << p.gl.Error();
  p.PutAvatar();
  p.PutPicture("textures/skin.png", Filled(4, 4, 3, kSkin));
  Picture spots = imgw::MakePicture(2, 2, 4);
  const uint8_t effect[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 0}, {0, 0, 255, 128}, {255, 255, 255, 255}};
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k) spots.pixels[i * 4 + k] = effect[i][k];
  // In a sub-folder, with capitals: both are found.
  p.PutPicture("skin effects/freckles/face/Spots_Texture.PNG", spots);
  p.Put("skin effects/freckles/face/Spots_meta.txt",
        "skineffect:red = 255\r\nskineffect:green = 0\r\nskineffect:blue = 255\r\nskineffect:alpha = 1.0\r\n"
        "skineffect:startx = 1\r\nskineffect:starty = 1\r\nskineffect:name = \"Spots\"\r\n"
        "skineffect:type = \"Decal\"\r\n");
  // Neither a "_texture" name nor a ".png": not effects.
  p.PutPicture("skin effects/freckles/plain.png", Filled(2, 2, 4, kSkin));
  p.Put("skin effects/freckles/other_texture.txt", "not an image");

  auto m = p.Load(u"skintone 200 120 90\r\nskineffect freckles\r\nslicingmodel suit\r\n");
  EXPECT_TRUE(p.log.texts.empty());
  ZObject* body = Body(*m);
  ASSERT_NE(body, nullptr);
  ASSERT_NE(body->avatar.skinImage, nullptr);
  ASSERT_EQ(body->avatar.skinEffects.size(), 1u);
  const ZSkinImage& e = *body->avatar.skinEffects[0];
  EXPECT_EQ(e.GetTint(), 255u | 255u << 16);
  EXPECT_EQ(e.GetEffectName(), u"spots");
  EXPECT_EQ(e.GetEffectType(), u"decal");
  EXPECT_EQ(e.GetStartX(), 1);
  EXPECT_EQ(e.GetStartY(), 1);

  const uint8_t toned[3] = {205, 124, 95};
  // Opaque red stays red; the transparent pixel leaves the tone; half alpha
  // blue mixes (floor of 0.498 x 124 and so on); white takes the tint.
  const uint8_t red[3] = {255, 0, 0};
  const uint8_t mixed[3] = {102, 61, 175};
  const uint8_t tinted[3] = {255, 0, 255};
  const Bytes texture = ReadBack(body->avatar.skinImage->GetTextureId(), 4, 4, 3);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      const uint8_t* want = toned;
      if (x == 1 && y == 1) want = red;
      if (x == 1 && y == 2) want = mixed;
      if (x == 2 && y == 2) want = tinted;
      EXPECT_EQ(Rgb(PictureAt(texture, 4, 4, 3, x, y)), Rgb(want));
    }
}

// Where nothing asks for painting, the body texture keeps the file's pixels.
TEST(SkinPaint, NothingIsPaintedUnlessTheBodyAndTheScriptAskForIt) {
  const struct {
    const char* name;
    bool player;
    const char16_t* script;
    const char* bodyMeta;
    bool skinImage;
    const char* file = "avatar.zmm";
  } cases[] = {
      {"no skintone", true, u"slicingmodel suit\r\n", kBodyMeta, true},
      {"missing effect folder", true, u"skineffect nosuch\r\nslicingmodel suit\r\n", kBodyMeta, true},
      {"effect folder outside", true, u"skineffect ..\\outside\r\nslicingmodel suit\r\n", kBodyMeta, true},
      {"body without apply skin tone", true, u"skintone 0 255 0\r\nslicingmodel suit\r\n",
       "model:partname = body\r\nmodel:applyskintone = 2\r\n", false},
      {"skin tone on a piece that is no body", true, u"skintone 0 255 0\r\nslicingmodel suit\r\n",
       "model:partname = arm\r\nmodel:applyskintone = 1\r\n", false},
      // The body file itself as the model: the standard reader builds it.
      {"standard configuration", false, u"skintone 0 255 0\r\nslicingmodel suit\r\n", kBodyMeta, false,
       "clothing/suit/body.zmmc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Project p(c.player);
    ASSERT_TRUE(p.gl.Ok()) << p.gl.Error();
    p.PutAvatar(c.bodyMeta);
    p.PutPicture("textures/skin.png", Filled(2, 2, 3, kSkin));
    // Would paint everything black at full opacity if it were used.
    Picture black = Filled(2, 2, 4, kSkin);
    for (size_t i = 0; i < black.pixels.size(); ++i) black.pixels[i] = i % 4 == 3 ? 255 : 0;
    p.PutPicture("outside/ink_texture.png", black);
    p.Put("outside/ink_meta.txt", "skineffect:alpha = 1\r\nskineffect:red = 0\r\n");
    auto m = p.Load(c.script, c.file);
    EXPECT_TRUE(p.log.texts.empty());
    ZObject* body = c.player ? Body(*m) : m->objects.at(0);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->avatar.skinImage != nullptr, c.skinImage);
    EXPECT_TRUE(body->avatar.skinEffects.empty());
    const Bytes texture = ReadBack(body->groups[0].diffuseTexture, 2, 2, 3);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Rgb(&texture[i * 3]), Rgb(kSkin)) << i;
  }
}

// Each painted body has a texture of its own, holding its own pixels: a
// model loaded under the same name, and a second avatar, keep theirs.
TEST(SkinTone, EveryPaintedBodyHasItsOwnTexture) {
  Project p;
  ASSERT_TRUE(p.gl.Ok()) << p.gl.Error();
  p.PutAvatar();
  p.PutPicture("textures/skin.png", Filled(2, 2, 3, kSkin));
  p.Put("statue.zmm", mtest::Model("4.2", "ACTOR", {SkinnedBlock("statue", kBodyBox, "skin.png")}));
  // A model loaded after a painted body does not take its texture either.
  auto first = p.Load(u"skintone 200 120 90\r\nslicingmodel suit\r\n");
  auto statue = p.Load(nullptr, "statue.zmm");
  auto second = p.Load(u"skintone 100 60 40\r\nslicingmodel suit\r\n");
  const struct {
    const char* name;
    const ZObject* object;
    uint8_t rgb[3];
  } cases[] = {
      {"statue", statue->objects[0], {240, 153, 126}},
      {"first", Body(*first), {205, 124, 95}},
      {"second", Body(*second), {119, 73, 52}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.object, nullptr);
    const Bytes texture = ReadBack(c.object->groups[0].diffuseTexture, 2, 2, 3);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Rgb(&texture[i * 3]), Rgb(c.rgb)) << i;
  }
  EXPECT_NE(Body(*first)->groups[0].diffuseTexture, Body(*second)->groups[0].diffuseTexture);
  EXPECT_NE(Body(*first)->groups[0].diffuseTexture, statue->objects[0]->groups[0].diffuseTexture);
  // Freeing a painted body gives its texture back and leaves the others.
  const int firstTexture = Body(*first)->groups[0].diffuseTexture;
  first.reset();
  EXPECT_FALSE(glIsTexture(static_cast<GLuint>(firstTexture)));
  EXPECT_TRUE(glIsTexture(static_cast<GLuint>(Body(*second)->groups[0].diffuseTexture)));
  EXPECT_TRUE(glIsTexture(static_cast<GLuint>(statue->objects[0]->groups[0].diffuseTexture)));
}

// A body texture with alpha is toned in its colours and keeps its alpha.
TEST(SkinTone, TextureWithAlphaKeepsItsAlpha) {
  Project p;
  ASSERT_TRUE(p.gl.Ok()) << p.gl.Error();
  p.PutAvatar();
  Picture skin = Filled(2, 2, 4, kSkin);
  skin.At(1, 0)[3] = 100;
  skin.At(0, 1)[3] = 0;
  p.PutPicture("textures/skin.png", skin);
  auto m = p.Load(u"skintone 200 120 90\r\nslicingmodel suit\r\n");
  ZObject* body = Body(*m);
  ASSERT_NE(body, nullptr);
  ASSERT_NE(body->avatar.skinImage, nullptr);
  EXPECT_EQ(body->avatar.skinImage->GetBytesPerPixel(), 4);
  const Bytes texture = ReadBack(body->groups[0].diffuseTexture, 2, 2, 4);
  const uint8_t toned[3] = {205, 124, 95};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) {
      const uint8_t* px = PictureAt(texture, 2, 2, 4, x, y);
      EXPECT_EQ(Rgb(px), Rgb(toned)) << x << "," << y;
      EXPECT_EQ(px[3], skin.At(x, y)[3]) << x << "," << y;
    }
}

// The slicer's rewrite of a cut body keeps the painted skin: the new body
// has its own skin image and a live texture, toned or as the file holds it.
TEST(SkinTone, CutBodyKeepsItsPaintedSkin) {
  const uint8_t toned[3] = {205, 124, 95};
  const struct {
    const char16_t* script;
    const uint8_t* rgb;
  } cases[] = {
      {u"skintone 200 120 90\r\nslicingmodel suit\r\n", toned},
      {u"slicingmodel suit\r\n", kSkin},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(plat::Utf16ToUtf8(c.script));
    Project p;
    ASSERT_TRUE(p.gl.Ok()) << p.gl.Error();
    p.PutAvatar();
    p.PutPicture("textures/skin.png", Filled(2, 2, 3, kSkin));
    p.Put("clothing/suit/shirt.zmmc",
          mtest::Model("4.2", "ACTOR",
                       {SkinnedBlock("shirt", atest::SubdividedBox({0.3f, -0.7f, -0.7f}, {2.1f, 0.7f, 0.7f}, 1), ""),
                        atest::MeshBlock("slicer_shirt_front",
                                         atest::SubdividedBox({0.37f, -0.63f, -0.58f}, {2.0f, 0.61f, 0.66f}, 1))}));
    p.Put("clothing/suit/shirt_meta.txt",
          "model:partname = shirt\r\nmodel:coverstorso = 1\r\nmodel:clothinglayer = 1\r\n");
    auto m = p.Load(c.script);
    EXPECT_TRUE(p.log.texts.empty());
    ZObject* body = Body(*m);
    ASSERT_NE(body, nullptr);
    // Cut: the body was read back as a new object with other faces.
    EXPECT_EQ(m->objects.back(), body);
    EXPECT_NE(body->faceCount, static_cast<int32_t>(kBodyBox.faces.size()));
    ASSERT_NE(body->avatar.skinImage, nullptr);
    const int id = body->groups[0].diffuseTexture;
    EXPECT_EQ(body->avatar.skinImage->GetTextureId(), id);
    ASSERT_TRUE(glIsTexture(static_cast<GLuint>(id)));
    ASSERT_NE(p.engine.textureManager->FindByGlId(id), nullptr);
    const Bytes texture = ReadBack(id, 2, 2, 3);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Rgb(&texture[i * 3]), Rgb(c.rgb)) << i;
  }
}

// An effect image that cannot be read has the texture manager's message;
// one without a meta script is listed at zero opacity. Neither paints.
TEST(SkinEffect, BadEffectFilesPaintNothing) {
  Project p;
  ASSERT_TRUE(p.gl.Ok()) << p.gl.Error();
  p.PutAvatar();
  p.PutPicture("textures/skin.png", Filled(2, 2, 3, kSkin));
  p.Put("skin effects/marks/broken_texture.png", std::string("not an image at all"));
  p.Put("skin effects/marks/broken_meta.txt", "skineffect:alpha = 1\r\n");
  Picture black = Filled(2, 2, 4, kSkin);
  for (size_t i = 0; i < black.pixels.size(); ++i) black.pixels[i] = i % 4 == 3 ? 255 : 0;
  p.PutPicture("skin effects/marks/bare_texture.png", black);
  auto m = p.Load(u"skineffect marks\r\nslicingmodel suit\r\n");
  ASSERT_EQ(p.log.captions.size(), 1u);
  EXPECT_EQ(p.log.captions[0], u"File Error");
  EXPECT_NE(p.log.texts[0].find(u"broken_texture.png"), ZString::npos);
  ZObject* body = Body(*m);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->avatar.skinEffects.size(), 2u);
  const Bytes texture = ReadBack(body->groups[0].diffuseTexture, 2, 2, 3);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Rgb(&texture[i * 3]), Rgb(kSkin)) << i;
}
