// Particle drawing in a real GL context: what reaches the screen and the GL
// state each kind leaves behind.
#include <GL/glew.h>
#include <GL/glu.h>

#include <string>

#include "particle_fixture.h"
#include "support/gl_context.h"
#include "render/texture_manager.h"
#include "support/test_support.h"
#include "tools/image_writers.h"

namespace {

using vtest::kStep;

class ParticleDrawTest : public vtest::ParticleFixture {
 protected:
  // Runs the base fixture setup first, then builds a 64x64 perspective view looking down negative
  // Z and clears to black, so any pixel that is not zero afterwards came from a draw; an emitter
  // at (0, 0, -10) lands at the viewport centre, (32, 32).
  void SetUp() override {
    ParticleFixture::SetUp();
    ASSERT_TRUE(gl.Ok()) << "no GL context: " << gl.Error();
    glViewport(0, 0, gl.Width(), gl.Height());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, 1.0, 1.0, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }

  // A running instance of the kind in front of the camera, with particles.
  std::unique_ptr<ZParticleSystem> Running(ZParticleSystem::Kind kind) {
    // The first switch takes the fixture's template for the kind and configures it; the second
    // copies that template into an instance placed at `at`. Generic gets all-white colours so its
    // output is visible on black.
    ZParticleSystem* t = nullptr;
    switch (kind) {
      case ZParticleSystem::Kind::kFire: t = Fire(); break;
      case ZParticleSystem::Kind::kGeneric: {
        ZGenericParticleSystem* g = Generic();
        const ZColor4 white(1, 1, 1, 1);
        g->SetColours(white, white, white, 50);
        t = g;
        break;
      }
      case ZParticleSystem::Kind::kSmoke: t = Smoke(); break;
      case ZParticleSystem::Kind::kTornado: t = Tornado(); break;
    }
    t->SetParticleLife(50, 300, 2, 0);
    t->SetParticleSize(1, 1, 1, 1);
    const ZVec3 at(0, 0, -10);
    std::unique_ptr<ZParticleSystem> s;
    switch (kind) {
      case ZParticleSystem::Kind::kFire: s = std::make_unique<ZFire>(*static_cast<ZFire*>(t), u"i", at, -1.0f, 0.0f); break;
      case ZParticleSystem::Kind::kGeneric:
        s = std::make_unique<ZGenericParticleSystem>(*static_cast<ZGenericParticleSystem*>(t), u"i", at, -1.0f, 0.0f);
        break;
      case ZParticleSystem::Kind::kSmoke: s = std::make_unique<ZSmoke>(*static_cast<ZSmoke*>(t), u"i", at, -1.0f, 0.0f); break;
      case ZParticleSystem::Kind::kTornado:
        // The radius is set on the template before the copy, so the instance inherits it.
        static_cast<ZTornado*>(t)->SetRadius(1);
        s = std::make_unique<ZTornado>(*static_cast<ZTornado*>(t), u"i", at, -1.0f, 0.0f);
        break;
    }
    // Run is called with 3 before returning, and the tests assert there are live particles before
    // drawing.
    Run(*s, 3);
    return s;
  }

  // Sums R, G and B of one pixel read back from the context, so 0 means the pixel is still black
  // and 765 is full white.
  int Brightness(int x, int y) const {
    uint8_t rgb[3];
    gl.Pixel(x, y, rgb);
    return rgb[0] + rgb[1] + rgb[2];
  }

  // At 64x64 the viewport centre is (32, 32), which is where the tests sample the emitter.
  vtest::GlContext gl{64, 64};
};

TEST_F(ParticleDrawTest, FireBrightensPixelsAroundItsEmitter) {
  auto fire = Running(ZParticleSystem::Kind::kFire);
  ASSERT_GT(fire->GetLiveParticles(), 0);
  // Read before Draw to confirm the clear left the centre black.
  const int before = Brightness(32, 32);
  const int triangles = engine.triangleCount;
  fire->Draw();
  glFinish();
  EXPECT_EQ(before, 0);
  EXPECT_GT(Brightness(32, 32), 100) << "the flame at the emitter";
  EXPECT_GT(Brightness(32, 36), 0);
  EXPECT_EQ(Brightness(2, 2), 0) << "far from the emitter";
  // Draw must add exactly one to the engine's triangle count for each live particle.
  EXPECT_EQ(engine.triangleCount, triangles + fire->GetLiveParticles());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Each of the four kinds is drawn with fog off and then on. After Draw, blending must be ONE/ZERO
// and disabled, texturing off, lighting on and depth writes on, whatever was set before, while fog
// must be left as the test set it.
TEST_F(ParticleDrawTest, EveryKindRestoresTheState) {
  const struct {
    ZParticleSystem::Kind kind;
    const char* name;
  } kinds[] = {{ZParticleSystem::Kind::kFire, "fire"},
               {ZParticleSystem::Kind::kGeneric, "generic"},
               {ZParticleSystem::Kind::kSmoke, "smoke"},
               {ZParticleSystem::Kind::kTornado, "tornado"}};
  for (const auto& k : kinds) {
    for (bool fog : {false, true}) {
      SCOPED_TRACE(std::string(k.name) + (fog ? " with fog" : " without fog"));
      auto s = Running(k.kind);
      ASSERT_GT(s->GetLiveParticles(), 0);
      // Clears pixels left by the previous iteration so the lit count reflects only this draw.
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      if (fog) {
        glEnable(GL_FOG);
      } else {
        glDisable(GL_FOG);
      }
      // Lighting off and ONE/ONE blending differ from the expected values, so the checks below
      // only pass if Draw actively sets them.
      glDisable(GL_LIGHTING);
      glBlendFunc(GL_ONE, GL_ONE);
      s->Draw();
      GLint src = 0, dst = 0;
      glGetIntegerv(GL_BLEND_SRC, &src);
      glGetIntegerv(GL_BLEND_DST, &dst);
      GLboolean depthWrites = GL_FALSE;
      glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
      EXPECT_EQ(src, GL_ONE);
      EXPECT_EQ(dst, GL_ZERO);
      EXPECT_FALSE(glIsEnabled(GL_BLEND));
      EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
      EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
      EXPECT_TRUE(depthWrites);
      EXPECT_EQ(glIsEnabled(GL_FOG) == GL_TRUE, fog);
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
      // Smoke darkens; the others add light.
      if (k.kind != ZParticleSystem::Kind::kSmoke) {
        int lit = 0;
        // Samples every second pixel in both directions, 32 by 32 = 1024 samples.
        for (int y = 0; y < gl.Height(); y += 2)
          for (int x = 0; x < gl.Width(); x += 2) lit += Brightness(x, y) > 0;
        EXPECT_GT(lit, 0);
      }
    }
  }
  // Turns fog off so later tests do not start with it enabled.
  glDisable(GL_FOG);
}

TEST_F(ParticleDrawTest, TransparencyMapModulatesTheQuads) {
  // A map black on its left half, white on its right: only the right half
  // of each flame shows.
  vtest::TempDir dir;
  // Only columns 4 to 7 are set to 255. For example, y = 1, x = 4, c = 0 writes index (1*8+4)*3 =
  // 36.
  imgw::Picture map = imgw::MakePicture(8, 8, 3);
  for (int y = 0; y < 8; ++y)
    for (int x = 4; x < 8; ++x)
      for (int c = 0; c < 3; ++c) map.pixels[(static_cast<size_t>(y) * 8 + x) * 3 + c] = 255;
  const imgw::Bytes tga = imgw::WriteTga(map);
  dir.Write("textures/flame.tga", std::string(tga.begin(), tga.end()));
  // The engine needs the context handle and the textures folder before SetTransparencyMap can load
  // flame.tga.
  engine.glContext = gl.Handle();
  engine.texturesFolder = plat::Utf8ToUtf16(dir.Path().string()) + u"\\textures\\";
  ZFire* t = Fire();
  manager.SetTransparencyMap(t, u"flame.tga");
  // A positive id means the texture loaded, and an empty message list means no error was reported.
  EXPECT_GT(t->textureId, 0);
  EXPECT_TRUE(messages.messages.empty());
  // Loaded without mipmaps.
  GLint minFilter = 0;
  // Binds the texture to query it, then unbinds so the texture does not stay bound.
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(t->textureId));
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(minFilter, GL_LINEAR);
  t->SetParticleLife(50, 300, 2, 0);
  // Larger quads reach the sample points 12 pixels either side of the centre.
  t->SetParticleSize(6, 2, 6, 2);
  ZFire fire(*t, u"i", ZVec3(0, 0, -10), -1.0f, 0.0f);
  EXPECT_EQ(fire.textureId, t->textureId) << "instances share the template's map";
  Run(fire, 3);
  fire.Draw();
  glFinish();
  EXPECT_GT(Brightness(44, 32), 100) << "right of the emitter";
  EXPECT_EQ(Brightness(20, 32), 0) << "left of the emitter";
  // Clears the manager so the loaded texture does not carry into other tests.
  engine.textureManager->Clear();
}

TEST_F(ParticleDrawTest, NothingIsDrawnWhenHiddenOrEmpty) {
  auto fire = Running(ZParticleSystem::Kind::kFire);
  // A hidden system must draw nothing. After FreeParticles, an empty system must also draw
  // nothing.
  fire->hidden = true;
  fire->Draw();
  glFinish();
  EXPECT_EQ(Brightness(32, 32), 0);
  fire->hidden = false;
  fire->FreeParticles();
  fire->Draw();
  glFinish();
  EXPECT_EQ(Brightness(32, 32), 0);
}

}  // namespace
