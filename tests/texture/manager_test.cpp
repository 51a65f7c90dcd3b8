// The texture manager with a real GL context: reuse by name, one-colour
// textures, filters and mipmaps, the messages of failed loads, the textures
// script, texture changes with the deferred purge, and the demo's textures.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "actor/actor.h"
#include "actor/actor_manager.h"
#include "core/engine.h"
#include "core/world.h"
#include "io/message_log.h"
#include "media/video_texture.h"
#include "model/material.h"
#include "model/object.h"
#include "render/texture_manager.h"
#include "support/gl_context.h"
#include "support/test_support.h"
#include "tools/image_writers.h"

namespace {

using imgw::Bytes;
using imgw::Picture;
using vtest::W;

// Each byte is the seed plus seven times its index, wrapping at 256: seed 1 gives 1, 8, 15, … and
// byte 37 gives 260, that is 4. Neighbouring bytes differ, so a swapped channel, row or pixel
// shows up on read-back.
Picture Filled(int w, int h, int channels, uint8_t seed) {
  Picture p = imgw::MakePicture(w, h, channels);
  for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = static_cast<uint8_t>(seed + i * 7);
  return p;
}

// Each test gets its own 64 x 64 GL context, an engine whose project folder is the temporary
// folder's "level", and the engine's texture manager. The manager pointer is borrowed and only
// usable while engine_ lives.
class TextureManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gl_ = std::make_unique<vtest::GlContext>(64, 64);
    // An assert in SetUp ends the test here, so engine_ can still be null in TearDown.
    ASSERT_TRUE(gl_->Ok()) << "no GL context: " << gl_->Error();
    engine_ = std::make_unique<ZEngine>();
    engine_->glContext = gl_->Handle();
    engine_->projectFolder = Root() + u"\\level";
    manager_ = engine_->textureManager;
  }
  // The world and its actors go first, then the manager's textures are cleared while the engine
  // and the GL context still exist. gl_ is a member declared before engine_, so it is destroyed
  // after everything the test made.
  void TearDown() override {
    world_.reset();
    // The guard covers a SetUp that stopped before the engine was made.
    if (engine_) manager_->Clear();
    engine_.reset();
  }

  ZString Root() const { return W(dir_.Path().string()); }
  // Writes an image file under the temporary folder; returns its program path.
  ZString Put(const std::string& rel, const Bytes& bytes) {
    dir_.Write(rel, std::string(bytes.begin(), bytes.end()));
    ZString leaf = W(rel);
    for (auto& c : leaf)
      if (c == u'/') c = u'\\';
    return Root() + u"\\" + leaf;
  }
  // The alpha and transparency outputs are discarded. Tests that check them call LoadTexture
  // themselves.
  int Load(ZString& path, int& id, bool noMipmap = false, int kind = ZTextureManager::kImageFile) {
    uint8_t alpha = 0, transparency = 0;
    return manager_->LoadTexture(path, id, alpha, transparency, noMipmap, kind, true);
  }
  // This leaves `id` bound to GL_TEXTURE_2D.
  static GLint Param(int id, GLenum name) {
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(id));
    GLint v = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &v);
    return v;
  }
  // A width above zero at level 1 is how the tests tell that mipmaps were made.
  static GLint LevelWidth(int id, int level) {
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(id));
    GLint v = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &v);
    return v;
  }
  static Bytes ReadBack(int id, GLenum format, int w, int h) {
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(id));
    // Rows are read back unpadded, to fit the buffer of w x h x channels bytes. With the default
    // alignment of 4, a 2 x 2 RGB image would come back in two 8-byte rows, 16 bytes for a 12-byte
    // buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    Bytes out(size_t(w) * h * (format == GL_RGBA ? 4 : 3));
    glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, out.data());
    return out;
  }
  ZWorld& World() {
    // The world is made on first use, so tests that never touch actors don't build one.
    if (!world_) world_ = std::make_unique<ZWorld>(engine_.get());
    return *world_;
  }
  // A template actor with one object of one group showing `id` from `path`.
  ZObject* ActorShowing(const ZString& path, int id) {
    auto* actor = new ZActor(engine_.get());
    auto* o = new ZObject(engine_.get());
    ZMaterial m;
    m.diffuseMap = m.firstDiffuseMap = path;
    o->materials.Assign({m});
    ZMaterialGroup g;
    g.material = &o->materials[0];
    g.diffuseTexture = id;
    o->groups.Assign({g});
    actor->objects.push_back(o);
    World().actorManager->AddTemplate(actor);
    return o;
  }

  vtest::TempDir dir_;
  vtest::MessageLog log_;
  std::unique_ptr<vtest::GlContext> gl_;
  std::unique_ptr<ZEngine> engine_;
  std::unique_ptr<ZWorld> world_;
  ZTextureManager* manager_ = nullptr;
};

// Paths differing only in case share one texture. A path with "..", though it names the same file,
// gets a second texture, because ".." is not resolved.
TEST_F(TextureManagerTest, OneTexturePerPathText) {
  dir_.MakeDir("Level/Models");
  Put("Level/Textures/Wall.TGA", imgw::WriteTga(Filled(4, 4, 3, 1)));
  ZString first = Root() + u"\\Level\\Textures\\Wall.TGA";
  ZString second = Root() + u"\\level\\textures\\wall.tga";
  ZString dotted = Root() + u"\\level\\models\\..\\textures\\wall.tga";
  int a = -1, b = -1, c = -1;
  ASSERT_EQ(Load(first, a), 0);
  ASSERT_EQ(Load(second, b), 0);
  ASSERT_EQ(Load(dotted, c), 0);
  EXPECT_GE(a, 1);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  // Load lower-cases the whole path it was given in place, the temporary root included.
  EXPECT_EQ(first, plat::ToLower(Root()) + u"\\level\\textures\\wall.tga");
  EXPECT_EQ(second, first);
  EXPECT_EQ(manager_->TextureCount(), 2);
  EXPECT_TRUE(log_.messages.empty());
}

// One-colour names give a 32 x 32 texture. Channels above 255 wrap: red 300 is stored as 300 - 256
// = 44.
TEST_F(TextureManagerTest, OneColourTextures) {
  ZString red = u"r300g0b0e", blue = u"R0g0B255A128E";
  int redId = -1, blueId = -1;
  // Both outputs start at 9 so the test can see that the load writes them.
  uint8_t alpha = 9, transparency = 9;
  ASSERT_EQ(manager_->LoadTexture(red, redId, alpha, transparency, false, ZTextureManager::kColourRgb, true), 0);
  EXPECT_EQ(alpha, 0);
  EXPECT_EQ(transparency, 0);
  ASSERT_EQ(manager_->LoadTexture(blue, blueId, alpha, transparency, false, ZTextureManager::kColourRgba, true), 0);
  // An RGBA colour reports alpha 1, and its name comes back lower-cased.
  EXPECT_EQ(alpha, 1);
  EXPECT_EQ(blue, u"r0g0b255a128e");
  EXPECT_EQ(LevelWidth(redId, 0), 32);
  const Bytes r = ReadBack(redId, GL_RGB, 32, 32);
  EXPECT_EQ(Bytes(r.begin(), r.begin() + 3), (Bytes{44, 0, 0}));
  EXPECT_EQ(Bytes(r.end() - 3, r.end()), (Bytes{44, 0, 0}));
  const Bytes b = ReadBack(blueId, GL_RGBA, 32, 32);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 4), (Bytes{0, 0, 255, 128}));
  EXPECT_EQ(manager_->FindByGlId(blueId)->width, 32);
}

// The table gives the expected filters. A non-square RGBA texture (64 x 256), stereo, or noMipmap
// gives GL_LINEAR with no mipmaps. Square RGBA gives nearest-mipmap-nearest, and RGB gives
// linear-mipmap-linear.
TEST_F(TextureManagerTest, FiltersAndMipmaps) {
  const ZString tall = Put("t/tall.tga", imgw::WriteTga(Filled(64, 256, 4, 3)));
  const ZString square = Put("t/square.tga", imgw::WriteTga(Filled(256, 256, 4, 5)));
  const ZString rgb = Put("t/rgb.tga", imgw::WriteTga(Filled(16, 16, 3, 7)));
  struct Case {
    const char* why;
    ZString path;
    bool noMipmap, stereo;
    GLint filter;
    bool mipmaps;
  };
  const Case cases[] = {
      {"RGBA 64 x 256", tall, false, false, GL_LINEAR, false},
      {"RGBA 256 x 256", square, false, false, GL_NEAREST_MIPMAP_NEAREST, true},
      {"RGB", rgb, false, false, GL_LINEAR_MIPMAP_LINEAR, true},
      {"RGB without mipmaps", rgb, true, false, GL_LINEAR, false},
      {"RGBA 256 x 256 in stereo", square, false, true, GL_LINEAR, false},
      {"RGB in stereo", rgb, false, true, GL_LINEAR, false},
  };
  for (const Case& c : cases) {
    // The clear keeps a path loaded in an earlier row from being reused with that row's settings.
    manager_->Clear();
    engine_->stereo = c.stereo ? 1 : 0;
    ZString path = c.path;
    int id = -1;
    ASSERT_EQ(Load(path, id, c.noMipmap), 0) << c.why;
    EXPECT_EQ(Param(id, GL_TEXTURE_MIN_FILTER), c.filter) << c.why;
    EXPECT_EQ(Param(id, GL_TEXTURE_MAG_FILTER), GL_LINEAR) << c.why;
    EXPECT_EQ(Param(id, GL_TEXTURE_WRAP_S), GL_REPEAT) << c.why;
    EXPECT_EQ(Param(id, GL_TEXTURE_WRAP_T), GL_REPEAT) << c.why;
    EXPECT_EQ(LevelWidth(id, 1) > 0, c.mipmaps) << c.why;
  }
  // This checks that none of the loads or queries left a GL error behind.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A 2 x 2 RGB row is 6 bytes, which is not a multiple of 4. The upload must be unpadded, and GL's
// unpack alignment must be back at 4 afterwards.
TEST_F(TextureManagerTest, SmallRgbRowsArePacked) {
  const Picture p = Filled(2, 2, 3, 11);
  ZString path = Put("t/two.tga", imgw::WriteTga(p));
  int id = -1;
  ASSERT_EQ(Load(path, id, true), 0);
  EXPECT_EQ(manager_->BitsPerPixel(), 24);
  // The pixels stay readable until the next load: bottom row first.
  const Bytes bottomUp = {p.At(0, 1)[0], p.At(0, 1)[1], p.At(0, 1)[2], p.At(1, 1)[0], p.At(1, 1)[1], p.At(1, 1)[2],
                          p.At(0, 0)[0], p.At(0, 0)[1], p.At(0, 0)[2], p.At(1, 0)[0], p.At(1, 0)[1], p.At(1, 0)[2]};
  // The manager keeps the last load's pixels bottom row first, as GL receives them.
  EXPECT_EQ(manager_->Pixels(), bottomUp);
  EXPECT_EQ(ReadBack(id, GL_RGB, 2, 2), bottomUp);
  GLint alignment = 0;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  EXPECT_EQ(alignment, 4) << "the unpack alignment is put back";
}

TEST_F(TextureManagerTest, EachFailingFileIsReportedOnceUntilTheClear) {
  ZString asked = Root() + u"\\Level\\Textures\\Missing.PNG";
  const ZString shown = plat::ToLower(asked);
  // Ten loads of a missing file each fail with status 1 and set the id to -1, but only the first
  // is logged.
  for (int i = 0; i < 10; ++i) {
    ZString path = asked;
    int id = 5;
    EXPECT_EQ(Load(path, id), 1);
    EXPECT_EQ(id, -1);
  }
  ASSERT_EQ(log_.messages.size(), 1u);
  EXPECT_EQ(log_.messages[0].caption, u"File Error");
  EXPECT_EQ(log_.messages[0].text, u"File: " + shown + u"\ncould not be found or read.");
  // The clear also forgets which files were reported, so the next failure is logged again.
  manager_->Clear();
  ZString path = asked;
  int id = 0;
  EXPECT_EQ(Load(path, id), 1);
  EXPECT_EQ(log_.messages.size(), 2u);
  EXPECT_EQ(manager_->TextureCount(), 0);

  // The other reasons.
  imgw::TgaOptions o;
  const Picture p = Filled(2, 2, 3, 1);
  // Each file fails for one reason. 16-bit depth gives status 13, image type 3 gives 12, and a
  // good file cut by two bytes gives 11.
  o.depth = 16;
  const ZString depth = Put("t/depth.tga", imgw::WriteTga(p, o));
  // The reset puts depth back to the default, so only the image type differs.
  o = {};
  o.imageType = 3;
  const ZString type = Put("t/type.tga", imgw::WriteTga(p, o));
  const Bytes good = imgw::WriteTga(p);
  const ZString cut = Put("t/cut.tga", Bytes(good.begin(), good.end() - 2));
  struct Case {
    ZString path;
    int status;
    const char16_t* reason;
  };
  const Case cases[] = {
      {depth, 13, u"\nmust be a 24-bit or 32-bit tga file.\nFormats less than 24-bit are not supported."},
      {type, 12, u"\nTGA Image type is not supported."},
      {cut, 11, u"\nThe file is corrupt or unreadable."},
  };
  for (const Case& c : cases) {
    ZString path2 = c.path;
    int id2 = 0;
    EXPECT_EQ(Load(path2, id2), c.status);
    EXPECT_EQ(id2, -1);
    EXPECT_EQ(log_.LastCaption(), u"File Error");
    EXPECT_EQ(log_.LastText(), u"File: " + plat::ToLower(c.path) + c.reason);
  }
  // Empty and unsupported names load nothing and say nothing.
  const size_t before = log_.messages.size();
  // Both an empty name and this literal name return 0 with id -1 and log nothing.
  for (ZString name : {ZString(), ZString(u"UNSUPPORTED_TEXTURE_TYPE")}) {
    int id3 = 0;
    EXPECT_EQ(Load(name, id3), 0);
    EXPECT_EQ(id3, -1);
  }
  EXPECT_EQ(log_.messages.size(), before);
}

TEST_F(TextureManagerTest, TexturesScriptMarksFilePartsAndStopsAtABadCommand) {
  // The file uses CRLF line ends.
  dir_.Write("Level/scripts/textures_script.txt",
             vtest::Crlf("transparency_grayscale \"Leaf.TGA\"\ntransparency_bw \"bark.tga\"\n"
                         "bogus \"late.tga\"\ntransparency_grayscale \"late.tga\"\n"));
  // A null name reads the script from the project folder's scripts folder. Names are lower-cased
  // there. "transparency_grayscale" sets greyscale to 1 and "transparency_bw" sets it to 0. The
  // unknown "bogus" aborts reading, so late.tga gets no entry.
  EXPECT_EQ(manager_->LoadTextureScript(nullptr), 0);
  ASSERT_EQ(manager_->ScriptEntries().size(), 2u);
  EXPECT_EQ(manager_->ScriptEntries()[0].name, u"leaf.tga");
  EXPECT_EQ(manager_->ScriptEntries()[0].greyscale, 1);
  EXPECT_EQ(manager_->ScriptEntries()[1].name, u"bark.tga");
  EXPECT_EQ(manager_->ScriptEntries()[1].greyscale, 0);
  ASSERT_EQ(log_.messages.size(), 1u);
  EXPECT_EQ(log_.messages[0].caption, u"Script Error");
  EXPECT_EQ(log_.messages[0].text, u"Script value \"bogus\" is not a valid script command.\n" + Root() +
                                       u"\\level\\scripts\\textures_script.txt\nAborting.");

  const Bytes leaf = imgw::WriteTga(Filled(4, 4, 4, 2));
  struct Case {
    ZString path;
    uint8_t transparency;
  };
  // The entry matches leaf.tga in both folders, so matching goes by file name. Bark's bw entry and
  // the unlisted late.tga both report 0.
  const Case cases[] = {
      {Put("Level/textures/leaf.tga", leaf), 1},
      {Put("Level/models/leaf.tga", leaf), 1},
      {Put("Level/textures/bark.tga", leaf), 0},
      {Put("Level/textures/late.tga", leaf), 0},
  };
  for (const Case& c : cases) {
    ZString path = c.path;
    int id = -1;
    // Transparency starts at 9 to show that the load writes it.
    uint8_t alpha = 0, transparency = 9;
    ASSERT_EQ(manager_->LoadTexture(path, id, alpha, transparency, false, 0, true), 0);
    EXPECT_EQ(transparency, c.transparency) << plat::Utf16ToUtf8(c.path);
    EXPECT_EQ(manager_->FindByGlId(id)->transparency, c.transparency);
    // Reuse answers with the record's values.
    ASSERT_EQ(manager_->LoadTexture(path, id, alpha, transparency, false, 0, true), 0);
    EXPECT_EQ(transparency, c.transparency);
    EXPECT_EQ(alpha, 1);
  }
  // An unquoted name has the parser's message and no entry; comments and
  // blank lines are skipped and reading goes on with the next line.
  manager_->Clear();
  // An unquoted name is reported by the parser and skips only its line; reading goes on. The
  // British spelling "greyscale" is accepted as a command.
  dir_.Write("other.txt", vtest::Crlf("// foliage\n\ntransparency_greyscale bark.tga\ntransparency_bw \"Twig.tga\"\n"));
  size_t before = log_.messages.size();
  ZString other = Root() + u"\\other.txt";
  EXPECT_EQ(manager_->LoadTextureScript(other.c_str()), 0);
  ASSERT_EQ(manager_->ScriptEntries().size(), 1u);
  EXPECT_EQ(manager_->ScriptEntries()[0].name, u"twig.tga");
  ASSERT_EQ(log_.messages.size(), before + 1);
  EXPECT_EQ(log_.LastText(), u"File \"" + other + u"\"\nCommand \"transparency_greyscale\"\n"
                             u"A parameter is not in string format.\nPlease check the script documentation.");

  // A project without the script: nothing said, nothing added.
  manager_->Clear();
  before = log_.messages.size();
  ZString elsewhere = Root() + u"\\none.txt";
  // A missing script file returns 0 and logs nothing.
  EXPECT_EQ(manager_->LoadTextureScript(elsewhere.c_str()), 0);
  EXPECT_TRUE(manager_->ScriptEntries().empty());
  EXPECT_EQ(log_.messages.size(), before);
}

// A textures line that names no folder marks the file of that name wherever
// it lies, in the player build as in the standard one (a package's pictures
// lie where it was unpacked, whose path no author can write); a line with a
// folder is compared with the whole path in the player build and matches
// nothing in the standard one, whose file parts hold no folder. The texture
// meta files' lines reach the same list.
TEST_F(TextureManagerTest, ALineWithoutAFolderMarksTheFileAnywhereInBothBuilds) {
  const Bytes picture = imgw::WriteTga(Filled(4, 4, 4, 2));
  const ZString glass = Put("vrx/stage/0/panes/Glass.tga", picture);
  const ZString elsewhere = Put("vrx/stage/0/house/glass.tga", picture);
  const ZString bark = Put("vrx/stage/0/panes/bark.tga", picture);
  const ZString twig = Put("vrx/stage/0/panes/twig.tga", picture);
  // The lines name glass.tga without a folder, bark by its full program path, and twig by part of
  // a path.
  const ZString lines = u"transparency_grayscale \"glass.tga\"\r\ntransparency_grayscale \"" + bark +
                        u"\"\r\ntransparency_greyscale \"panes\\twig.tga\"\r\n";
  struct Case {
    ZString path;
    uint8_t standard, player;
  };
  const Case cases[] = {
      {glass, 1, 1},      // no folder: the file part, in either build
      {elsewhere, 1, 1},  // the same name in another model's folder
      {bark, 0, 1},       // the whole path: the player build alone
      {twig, 0, 0},       // part of a path: neither
  };
  // Each pass builds its own engine on the fixture's GL context. Its textures are cleared before
  // that engine is destroyed at the end of the pass.
  for (const bool playerBuild : {false, true}) {
    SCOPED_TRACE(playerBuild ? "player build" : "standard build");
    ZVariantFlags flags;
    flags.player = playerBuild ? 1 : 0;
    ZEngine engine(flags);
    engine.glContext = gl_->Handle();
    ZTextureManager& textures = *engine.textureManager;
    ASSERT_EQ(textures.LoadTextureScriptText(lines.c_str(), u"Textures_script.txt"), 0);
    for (const Case& c : cases) {
      ZString path = c.path;
      int id = -1;
      uint8_t alpha = 0, transparency = 9;
      ASSERT_EQ(textures.LoadTexture(path, id, alpha, transparency, false, 0, true), 0);
      EXPECT_EQ(transparency, playerBuild ? c.player : c.standard) << plat::Utf16ToUtf8(c.path);
    }
    // A texture meta file's line, added as the model loader adds it.
    textures.Clear();
    // The entry has greyscale 1, so a match reports transparency 1.
    textures.AddScriptEntry({u"glass.tga", 1});
    ZString path = glass;
    int id = -1;
    uint8_t alpha = 0, transparency = 9;
    ASSERT_EQ(textures.LoadTexture(path, id, alpha, transparency, false, 0, true), 0);
    EXPECT_EQ(transparency, 1);
    textures.Clear();
  }
  EXPECT_TRUE(log_.messages.empty());
}

TEST_F(TextureManagerTest, ReplacedTexturesGoAtTheNextUpdateUnlessStillShown) {
  ZString a = Put("t/a.tga", imgw::WriteTga(Filled(4, 4, 3, 1)));
  ZString b = Put("t/b.tga", imgw::WriteTga(Filled(4, 4, 4, 2)));
  int idA = -1;
  ASSERT_EQ(Load(a, idA), 0);
  for (bool sharedWithAnother : {false, true}) {
    SCOPED_TRACE(sharedWithAnother ? "another group shows A" : "only this group shows A");
    // In the second pass another group also shows A, so the purge must keep it.
    ZObject* changed = ActorShowing(a, idA);
    if (sharedWithAnother) ActorShowing(a, idA);
    // Changing to the four-channel B marks the group translucent and points its material at B.
    // extraFlags[0] = 1 marks the group as changed this frame.
    ASSERT_TRUE(manager_->ApplyTextureChange(changed, a, b, false));
    const ZMaterialGroup& g = changed->groups[0];
    const int idB = g.diffuseTexture;
    EXPECT_NE(idB, idA);
    EXPECT_EQ(g.translucentTexture, 1);
    EXPECT_EQ(g.material->diffuseMap, b);
    EXPECT_EQ(g.extraFlags[0], 1);
    EXPECT_TRUE(glIsTexture(idA)) << "deleted a frame later at the earliest";
    // Update clears the mark. It deletes A's GL name and record only when no other group still
    // shows A.
    manager_->Update(0.0f);
    EXPECT_EQ(g.extraFlags[0], 0);
    EXPECT_EQ(glIsTexture(idA) == GL_TRUE, sharedWithAnother);
    EXPECT_EQ(manager_->FindByGlId(idA) != nullptr, sharedWithAnother);
    EXPECT_TRUE(glIsTexture(idB));
    // The templates go. When A was deleted it is loaded again, so the next pass starts with a live
    // A.
    World().actorManager->Clear();
    if (!sharedWithAnother) {
      ASSERT_EQ(Load(a, idA), 0);
    }
  }
}

TEST_F(TextureManagerTest, SwapAndSwapBackInOneFrameStaysOnTheFirstSwap) {
  ZString a = Put("t/a.tga", imgw::WriteTga(Filled(4, 4, 3, 1)));
  ZString b = Put("t/b.tga", imgw::WriteTga(Filled(4, 4, 3, 2)));
  int idA = -1;
  ASSERT_EQ(Load(a, idA), 0);
  ZObject* o = ActorShowing(a, idA);
  ASSERT_TRUE(manager_->ApplyTextureChange(o, a, b, false));
  const int idB = o->groups[0].diffuseTexture;
  // The mark set by the first change makes this swap back a no-op that still returns true. The
  // group keeps B.
  EXPECT_TRUE(manager_->ApplyTextureChange(o, b, a, false));
  EXPECT_EQ(o->groups[0].diffuseTexture, idB);
  manager_->Update(0.0f);
  // Nothing shows A after the first swap, so the update deletes it.
  EXPECT_FALSE(glIsTexture(idA));
  // The next frame the mark is clear again.
  ASSERT_TRUE(manager_->ApplyTextureChange(o, b, a, false));
  EXPECT_NE(o->groups[0].diffuseTexture, idB);
  EXPECT_EQ(o->groups[0].material->diffuseMap, a);
}

TEST_F(TextureManagerTest, AFailedChangeStopsAtItsGroup) {
  ZString a = Put("t/a.tga", imgw::WriteTga(Filled(4, 4, 3, 1)));
  int idA = -1;
  ASSERT_EQ(Load(a, idA), 0);
  ZObject* o = ActorShowing(a, idA);
  ZString missing = Root() + u"\\t\\missing.tga";
  // The change fails on the missing file. It leaves the group's texture and mark alone, queues
  // nothing, and logs only the load's message.
  EXPECT_FALSE(manager_->ApplyTextureChange(o, a, plat::ToLower(missing), false));
  EXPECT_EQ(o->groups[0].diffuseTexture, idA);
  EXPECT_EQ(o->groups[0].extraFlags[0], 0);
  EXPECT_TRUE(manager_->DeletionQueue().empty());
  EXPECT_EQ(log_.messages.size(), 1u);
}

TEST_F(TextureManagerTest, AnIdQueuedBeforeTheClearDeletesNothingAfterIt) {
  ZString a = Put("t/a.tga", imgw::WriteTga(Filled(4, 4, 3, 1)));
  ZString b = Put("t/b.tga", imgw::WriteTga(Filled(4, 4, 3, 2)));
  ZString c = Put("t/c.tga", imgw::WriteTga(Filled(4, 4, 3, 3)));
  int idA = -1;
  ASSERT_EQ(Load(a, idA), 0);
  ZObject* o = ActorShowing(a, idA);
  ASSERT_TRUE(manager_->ApplyTextureChange(o, a, b, false));
  // A is queued for deletion. The clear must empty that queue, because GL may give the freed name
  // to C, and Update would then delete C.
  World().actorManager->Clear();
  manager_->Clear();
  EXPECT_TRUE(manager_->DeletionQueue().empty());
  // GL may hand the freed name out again.
  int idC = -1;
  ASSERT_EQ(Load(c, idC), 0);
  manager_->Update(0.0f);
  EXPECT_TRUE(glIsTexture(idC));
  EXPECT_NE(manager_->FindByGlId(idC), nullptr);
}

TEST_F(TextureManagerTest, DeletingAnUnknownIdTouchesOnlyGl) {
  ZString a = Put("t/a.tga", imgw::WriteTga(Filled(4, 4, 3, 1)));
  int idA = -1;
  ASSERT_EQ(Load(a, idA), 0);
  GLuint stray = 0;
  glGenTextures(1, &stray);
  glBindTexture(GL_TEXTURE_2D, stray);
  ASSERT_TRUE(glIsTexture(stray));
  // The stray name is not in the manager's records, so only GL's name is deleted and the count
  // stays 1.
  manager_->DeleteTexture(static_cast<int>(stray));
  EXPECT_FALSE(glIsTexture(stray));
  EXPECT_EQ(manager_->TextureCount(), 1);
  EXPECT_TRUE(glIsTexture(idA));
}

TEST_F(TextureManagerTest, WithoutAContextNothingIsUploaded) {
  ZString a = Put("t/a.tga", imgw::WriteTga(Filled(4, 4, 3, 1)));
  int idA = -1;
  ASSERT_EQ(Load(a, idA), 0);
  // Without a context the load still returns 0 but gives id -1. The later clear makes no GL call,
  // so A's GL name survives.
  engine_->glContext = nullptr;
  ZString b = Put("t/b.tga", imgw::WriteTga(Filled(4, 4, 3, 2)));
  int idB = 7;
  EXPECT_EQ(Load(b, idB), 0);
  EXPECT_EQ(idB, -1);
  manager_->Clear();
  EXPECT_EQ(manager_->TextureCount(), 0);
  EXPECT_TRUE(glIsTexture(idA)) << "no GL call once the context is gone";
}

TEST_F(TextureManagerTest, VideoObjectsAreListedOnlyWithAVideo) {
  ZObject plain(engine_.get()), shown(engine_.get());
  ZVideoTexture video(engine_.get(), &shown);
  shown.videoTexture = &video;
  // These three adds are expected to leave two entries, and one removal of the object with a video
  // leaves one.
  manager_->AddVideoObject(&plain);
  manager_->AddVideoObject(&shown);
  manager_->AddVideoObject(&shown);
  EXPECT_EQ(manager_->VideoObjects().size(), 2u);
  manager_->RemoveVideoObject(&shown);
  EXPECT_EQ(manager_->VideoObjects().size(), 1u);
  manager_->Update(0.0f);
  // Update and dispatch run with the list cleared to one entry, before the clear empties it.
  manager_->DispatchVideoEvents(1);
  manager_->Clear();
  EXPECT_TRUE(manager_->VideoObjects().empty());
  // The video is destroyed before `shown`, so `shown` must stop pointing at it first.
  shown.videoTexture = nullptr;
}

TEST_F(TextureManagerTest, PackageRemapAndPlayerFallbacks) {
  // Package mode: a lower-cased path is swapped for its replacement.
  ZString real = Put("pkg/Real.tga", imgw::WriteTga(Filled(2, 2, 3, 1)));
  ZString from = Root() + u"\\Level\\Textures\\Named.TGA", to = real;
  // In package mode a load is replaced by its remap. "NAMED.tga" in a lower-cased path matches the
  // mixed-case key, and the path becomes the lower-cased replacement.
  manager_->AddTextureRemap(from, to);
  engine_->packageMode = 1;
  ZString path = Root() + u"\\level\\textures\\NAMED.tga";
  int id = -1;
  ASSERT_EQ(Load(path, id), 0);
  EXPECT_EQ(path, plat::ToLower(real));
  // Package mode is turned off before the player engine is tried.
  engine_->packageMode = 0;

  // The player build looks for a shared texture in the shared folder.
  ZVariantFlags player;
  player.player = 1;
  ZEngine playerEngine(player);
  playerEngine.glContext = gl_->Handle();
  ZString shared = Put("shared/tree_vrx_shared.tga", imgw::WriteTga(Filled(2, 2, 3, 4)));
  playerEngine.sharedTexturesFolder = Root() + u"\\shared";
  ZString asked = Root() + u"\\elsewhere\\Tree_VRX_Shared.tga";
  // The fixture's engine is the standard build. The shared file is not where the path points, so
  // the load fails with status 1.
  ASSERT_EQ(Load(asked, id), 1) << "the standard build has no fallbacks";
  uint8_t alpha = 0, transparency = 0;
  // The player build finds the file by its lower-cased name in the shared folder and rewrites the
  // path to point there.
  ASSERT_EQ(playerEngine.textureManager->LoadTexture(asked, id, alpha, transparency, false, 0, true), 0);
  EXPECT_EQ(asked, plat::ToLower(shared));
  // The player engine's textures are cleared while the GL context is current and before that
  // engine goes.
  playerEngine.textureManager->Clear();
}

TEST_F(TextureManagerTest, DemoTexturesLoadSilently) {
  const std::filesystem::path level = vtest::SourceDir() / "demo" / "Level";
  engine_->projectFolder = W(level.string());
  // This reads the demo's own textures script, which marks the window.
  manager_->LoadTextureScript(nullptr);
  int loaded = 0;
  // The directory order is not fixed. Each check depends only on the file's name, and the total is
  // checked after the loop.
  for (const auto& entry : std::filesystem::directory_iterator(level / "textures")) {
    // Names beginning with a dot are skipped.
    if (entry.path().filename().string()[0] == '.') continue;
    // The screen's video is a video texture, not an image.
    if (entry.path().extension() == ".mkv") continue;
    ZString path = W(entry.path().string());
    int id = -1;
    uint8_t alpha = 0, transparency = 0;
    ASSERT_EQ(manager_->LoadTexture(path, id, alpha, transparency, false, 0, true), 0) << entry.path();
    EXPECT_GE(id, 1);
    const std::string name = entry.path().filename().string();
    // Alpha: the foliage, the window, the particles' flame spot and the
    // map marker; the smoke's puff lies in its colour. The textures script
    // marks the window, whose alpha then blends.
    EXPECT_EQ(alpha, name == "leaves.tga" || name == "glass.png" || name == "flame.png" || name == "marker.png")
        << name;
    EXPECT_EQ(transparency, name == "glass.png") << name;
    ++loaded;
  }
  // Seventeen image files are expected, loaded without one message.
  EXPECT_EQ(loaded, 17);
  EXPECT_TRUE(log_.messages.empty());
}

}  // namespace
