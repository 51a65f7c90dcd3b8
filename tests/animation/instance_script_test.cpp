// The player build's model loading: instance scripts, the texture meta file
// beside the model, the texture changes they queue, the clip copies and the
// user placement; and that the standard configuration reads none of it.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "foundation/io/text_scrambler.h"
#include "model/mesh_deformer.h"
#include "model/model_instance.h"
#include "pose_files.h"

namespace {

using mtest::U;

ZVariantFlags Flags(bool player) {
  ZVariantFlags f;
  f.player = player ? 1 : 0;
  return f;
}

// A project folder with its textures folder, an engine of either build and
// a texture manager that loads every file it is asked for.
struct Project {
  vtest::TempDir dir;
  ZEngine engine;
  mtest::SpyTextures* textures;

  explicit Project(bool player = true) : engine(Flags(player)) {
    delete engine.textureManager;
    textures = new mtest::SpyTextures(&engine);
    engine.textureManager = textures;
    engine.projectFolder = plat::ToLower(U(dir.Path().string()));
    engine.texturesFolder = engine.projectFolder + u"\\textures\\";
  }
  ZString Put(const std::string& leaf, const std::string& bytes) { return U(dir.Write(leaf, bytes).string()); }
  ZString Put(const std::string& leaf, const ZValueList& v) { return Put(leaf, WriteTextValues(v.entries)); }
  // The demo's walker (an actor with three clips) in the folder.
  ZString PutWalker() {
    for (const char* clip : {"idle", "walk", "kneel"})
      Put(std::string("walker_") + clip + ".zma",
          atest::Described(std::string("demo/sources/walker/walker_") + clip + ".txt"));
    return Put("walker.zmm", atest::Described("demo/sources/walker/walker.txt"));
  }
  // An actor of two textured cubes, "Screen" and "Wall", both showing
  // textures\wall.png.
  ZString PutScreens() {
    std::vector<ZValueList> cubes;
    for (const char* name : {"Screen", "Wall"}) {
      mtest::CubeOptions o;
      o.name = name;
      o.textured = true;
      o.materials = mtest::Material(1, 255, 255, 255, 1.0f, "wall.png");
      o.materialIds = std::vector<int>(12, 1);
      cubes.push_back(mtest::Cube(o));
    }
    return Put("screens.zmm", mtest::Model("4.2", "ACTOR", cubes));
  }
  ZString Texture(const std::string& leaf) const { return engine.projectFolder + u"\\textures\\" + U(leaf); }
  std::unique_ptr<ZModel> Load(const ZString& path, const char16_t* script, int expected = 0) {
    auto m = std::make_unique<ZModel>(&engine);
    m->actor = 1;
    EXPECT_EQ(m->Load(path, script), expected);
    return m;
  }
};

ZObject* Named(const ZModel& m, const char16_t* name) {
  for (ZObject* o : m.objects)
    if (o->name == name) return o;
  return nullptr;
}

ZString Diffuse(const ZModel& m, const char16_t* name) {
  const ZObject* o = Named(m, name);
  return o && !o->groups.empty() && o->groups[0].material ? o->groups[0].material->diffuseMap : ZString();
}

std::vector<float> Speeds(const ZModel& m) {
  std::vector<float> v;
  for (const ZAnimation& c : m.clips) v.push_back(c.playbackSpeed);
  return v;
}

}  // namespace

TEST(InstanceScript, TheStandardConfigurationReadsNone) {
  Project project(false);
  const ZString path = project.PutWalker();
  mtest::MessageLog log;
  auto plain = project.Load(path, nullptr);
  auto scripted = project.Load(path,
                               u"userprs 5 6 7 0 90 0 2 2 2\r\n"
                               u"animationspeed \"Walk\" 3\r\n"
                               u"textureswap \"Hat\" \"textures\\a.png\" \"textures\\b.png\" 0\r\n"
                               u"locked\r\n"
                               u"bend 1 0 90 0\r\n");
  EXPECT_EQ(scripted->instanceData, nullptr);
  EXPECT_EQ(scripted->clips.size(), plain->clips.size());
  EXPECT_EQ(Speeds(*scripted), Speeds(*plain));
  EXPECT_EQ(scripted->position, plain->position);
  EXPECT_EQ(scripted->scale, plain->scale);
  EXPECT_EQ(scripted->objects.size(), plain->objects.size());
  EXPECT_EQ(scripted->modelFileName, plain->modelFileName);
  for (size_t i = 0; i < plain->objects.size(); ++i) {
    const ZObject& a = *plain->objects[i];
    const ZObject& b = *scripted->objects[i];
    ASSERT_EQ(a.restPositions.size(), b.restPositions.size());
    for (size_t v = 0; v < a.restPositions.size(); ++v) EXPECT_EQ(a.restPositions[v], b.restPositions[v]);
    EXPECT_EQ(a.deformer == nullptr, b.deformer == nullptr);
  }
  EXPECT_TRUE(log.texts.empty());
}

TEST(InstanceScript, AMissingValueEndsLoadingWithFour) {
  Project project;
  const ZString path = project.PutScreens();
  const char16_t* const cases[] = {
      u"locked\r\n",
      u"skintone 1 2\r\n",
      u"userprs 1 2 3 0 0 0 1 1\r\n",
      u"textureswap \"Screen\" \"textures\\wall.png\"\r\n",
      u"tiling 2\r\n",
      u"animationspeed\r\n",
      u"bend 1 0 90\r\n",
  };
  mtest::MessageLog log;
  for (const char16_t* script : cases) {
    SCOPED_TRACE(plat::Utf16ToUtf8(script));
    project.Load(path, script, 4);
  }
  // Words the instance does not know are skipped.
  auto m = project.Load(path, u"nosuchword 1 2\r\ndisplayname \"Two screens\"\r\n");
  EXPECT_EQ(m->modelFileName, u"Two screens");
}

TEST(InstanceScript, SwapsWaitForTheFirstApplyAndDefaultSwapsNeverApply) {
  Project project;
  const ZString path = project.PutScreens();
  auto m = project.Load(path,
                        u"textureswap \"Screen\" \"textures\\wall.png\" \"textures\\brick.png\" 0\r\n"
                        u"textureswap \"Frame\" \"textures\\wall.png\" \"textures\\moss.png\" 0\r\n"
                        u"defaulttextureswap \"Wall\" \"textures\\wall.png\" \"textures\\stone.png\" 0\r\n");
  const ZString wall = project.Texture("wall.png");
  ASSERT_EQ(Diffuse(*m, u"screen"), wall);
  ASSERT_EQ(Diffuse(*m, u"wall"), wall);
  ASSERT_NE(m->instanceData, nullptr);
  EXPECT_EQ(m->instanceData->queue.size(), 2u);
  EXPECT_EQ(m->instanceData->swaps.size(), 2u);
  ASSERT_EQ(m->instanceData->defaultSwaps.size(), 1u);
  EXPECT_EQ(m->instanceData->defaultSwaps[0].newPath.view(), project.Texture("stone.png"));

  m->ApplyTextureChanges();
  // "Frame" names no object: nothing changes for it.
  EXPECT_EQ(Diffuse(*m, u"screen"), project.Texture("brick.png"));
  EXPECT_EQ(Diffuse(*m, u"wall"), wall);
  EXPECT_TRUE(m->instanceData->queue.empty());
  EXPECT_EQ(m->instanceData->history.size(), 2u);

  m->ApplyTextureChanges();
  EXPECT_EQ(m->instanceData->history.size(), 2u);
  EXPECT_EQ(Diffuse(*m, u"wall"), wall);
}

TEST(InstanceScript, AnInstanceOfTheTemplateAppliesItsSwaps) {
  Project project;
  const ZString path = project.PutScreens();
  auto t = project.Load(path, u"textureswap \"Screen\" \"textures\\wall.png\" \"textures\\brick.png\" 0\r\n");
  ZModel clone(*t, ZVec3(1, 2, 3), ZVec3(), u"screens_1");
  clone.ApplyTextureChanges();
  EXPECT_EQ(Diffuse(clone, u"screen"), project.Texture("brick.png"));
  EXPECT_EQ(t->instanceData->queue.size(), 1u);
}

TEST(InstanceScript, UserPlacementIsExactAndLeavesTheRest) {
  Project project;
  const ZString path = project.PutWalker();
  auto plain = project.Load(path, u"");
  auto placed = project.Load(path, u"userprs 12.5 -3 7 0 90 0 2 2 2\r\n");
  EXPECT_EQ(placed->position, ZVec3(12.5f, -3.0f, 7.0f));
  EXPECT_EQ(placed->referencePosition, ZVec3(12.5f, -3.0f, 7.0f));
  EXPECT_EQ(placed->rotation[0], 0.0f);
  EXPECT_EQ(placed->rotation[1], 90.0f);
  EXPECT_EQ(placed->rotation[2], 0.0f);
  EXPECT_EQ(placed->scale, ZVec3(2.0f, 2.0f, 2.0f));
  EXPECT_EQ(Speeds(*placed), Speeds(*plain));
  EXPECT_EQ(placed->objects.size(), plain->objects.size());
}

TEST(InstanceScript, ClipWordsChangeOnlyTheCopiesOfClipsTheModelHas) {
  Project project;
  const ZString path = project.PutWalker();
  auto plain = project.Load(path, u"");
  const size_t base = plain->clips.size() / 2;
  ASSERT_GT(base, 0u);
  ASSERT_EQ(plain->clips.size(), 2 * base);

  auto missing = project.Load(path, u"animationspeed \"Run\" 3\r\nanimationrepeat \"Run\" 2\r\n");
  EXPECT_EQ(Speeds(*missing), Speeds(*plain));
  for (size_t i = 0; i < plain->clips.size(); ++i) EXPECT_EQ(missing->clips[i].repeatMode, plain->clips[i].repeatMode);

  auto walk = project.Load(path, u"animationspeed \"Walk\" 2.5\r\n");
  const int original = walk->FindAnimation(u"walk");
  ASSERT_GE(original, 0);
  ASSERT_LT(static_cast<size_t>(original), base);
  std::vector<float> expected = Speeds(*plain);
  expected[base + static_cast<size_t>(original)] = 2.5f;
  EXPECT_EQ(Speeds(*walk), expected);
}

TEST(TextureMetaFile, AnUnknownWordShowsItsMessageAndLoadingGoesOn) {
  Project project;
  const ZString path = project.PutScreens();
  project.Put("screens.zmt",
              "changetexture \"user texture\" \"Screen\" \"textures\\wall.png\" \"textures\\mine.png\"\r\n"
              "foo\r\n"
              "transparency_greyscale \"glass.png\"\r\n");
  mtest::MessageLog log;
  auto m = project.Load(path, nullptr);
  ASSERT_EQ(log.texts.size(), 1u);
  EXPECT_EQ(log.captions[0], u"Script Error");
  EXPECT_EQ(log.texts[0], u"Script value \"foo\" is not a valid script command.\nzmi File\nAborting.");
  EXPECT_EQ(m->objects.size(), 2u);
  ASSERT_EQ(m->instanceData->changeActions.size(), 1u);
  EXPECT_EQ(m->instanceData->changeActions[0].mode, 1);
  EXPECT_EQ(m->instanceData->changeActions[0].partName.view(), u"screen");
  EXPECT_TRUE(project.textures->ScriptEntries().empty());
}

TEST(TextureMetaFile, AScrambledFileReadsLikeAPlainOne) {
  const ZString text =
      u"displayname \"Video Texture\" \"textures\\clip.avi\"\r\n"
      u"displayname \"User Texture\" \"textures\\gone.png\"\r\n"
      u"changetexture \"video texture\" \"Screen\" \"textures\\wall.png\" \"textures\\clip.avi\"\r\n"
      u"transparency_grayscale \"glass.png\"\r\n"
      u"endscript\r\n";
  ZTextScrambler scrambler;
  int32_t length = 0;
  const ZChar* scrambled = scrambler.Scramble(text, length);
  const std::string forms[] = {plat::Utf16ToUtf8(text),
                               vtest::Utf16LeWithBom(std::u16string(scrambled, static_cast<size_t>(length)))};
  for (const std::string& bytes : forms) {
    Project project;
    const ZString path = project.PutScreens();
    project.Put("textures/clip.avi", "x");
    project.Put("screens.zmt", bytes);
    mtest::MessageLog log;
    auto m = project.Load(path, nullptr);
    EXPECT_TRUE(log.texts.empty());
    const ZModelInstanceData& d = *m->instanceData;
    ASSERT_EQ(d.textureEntries.size(), 2u);
    EXPECT_EQ(d.textureEntries[0].type, u"Video Image");
    EXPECT_EQ(d.textureEntries[0].path, project.Texture("clip.avi"));
    EXPECT_EQ(d.textureEntries[1].type, u"Static Image");
    EXPECT_EQ(d.textureEntries[1].path, u"");
    ASSERT_EQ(d.changeActions.size(), 1u);
    EXPECT_EQ(d.changeActions[0].mode, 2);
    EXPECT_EQ(d.changeActions[0].newPath.view(), project.Texture("clip.avi"));
    ASSERT_EQ(project.textures->ScriptEntries().size(), 1u);
    EXPECT_EQ(project.textures->ScriptEntries()[0].greyscale, 1);
  }
}

TEST(TextureMetaFile, PathsStayInsideTheProjectFolder) {
  Project project;
  const ZString path = project.PutScreens();
  project.Put("outside.png", "x");  // beside the textures folder, inside the project
  project.Put("screens.zmt",
              "displayname \"Static Image\" \"textures\\..\\..\\outside.png\"\r\n"
              "displayname \"Static Image\" \"\\outside.png\"\r\n"
              "changetexture \"user texture\" \"Screen\" \"textures\\wall.png\" \"..\\x.png\"\r\n");
  auto m = project.Load(path, nullptr);
  const ZModelInstanceData& d = *m->instanceData;
  ASSERT_EQ(d.textureEntries.size(), 2u);
  EXPECT_EQ(d.textureEntries[0].path, u"");
  EXPECT_EQ(d.textureEntries[1].path, project.engine.projectFolder + u"\\outside.png");
  ASSERT_EQ(d.changeActions.size(), 1u);
  EXPECT_EQ(d.changeActions[0].newPath.view(), u"");
}

TEST(TextureMetaFile, JoiningKeepsEveryComponentInsideTheBase) {
  const struct {
    const char16_t* relative;
    const char16_t* joined;
  } cases[] = {
      {u"a\\b.png", u"c:\\p\\a\\b.png"},
      {u"/a//b.png", u"c:\\p\\a\\b.png"},
      {u".\\a/./b.png", u"c:\\p\\a\\b.png"},
      {u".", u"c:\\p"},
      {u"..\\b.png", u""},
      {u"a\\..\\..\\b.png", u""},
      {u"a\\..", u""},
      {u"d:\\b.png", u""},
      {u"a\\c:b.png", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(JoinInside(u"c:\\p\\", c.relative), c.joined) << plat::Utf16ToUtf8(c.relative);
}

TEST(InstanceScript, PackagesReadRemappedFilesFromWhereTheyPutThem) {
  Project project;
  const ZString path = project.PutScreens();
  project.engine.packageMode = 1;
  project.engine.userTexturesFolder = project.engine.projectFolder + u"\\user textures";
  const ZString unpacked = plat::ToLower(U(project.dir.Write("user textures/mine.png", "x").string()));
  const ZString gone = plat::ToLower(U((project.dir.Path() / "gone" / "theirs.png").string()));
  ZString from = project.Texture("mine.png"), to = unpacked;
  project.textures->AddTextureRemap(from, to);
  from = project.Texture("theirs.png");
  to = gone;
  project.textures->AddTextureRemap(from, to);
  auto m = project.Load(path,
                        u"textureswap \"Screen\" \"textures\\wall.png\" \"textures\\mine.png\" 1\r\n"
                        u"textureswap \"Screen\" \"textures\\wall.png\" \"textures\\theirs.png\" 1\r\n"
                        u"textureswap \"Screen\" \"textures\\wall.png\" \"textures\\mine.png\" 0\r\n"
                        u"textureswap \"Screen\" \"textures\\wall.png\" \"..\\..\\theirs.png\" 1\r\n");
  const std::vector<ZTextureChange>& q = m->instanceData->queue;
  ASSERT_EQ(q.size(), 4u);
  EXPECT_EQ(q[0].newPath.view(), unpacked);
  // The remapped file is gone: the file's own name in the user textures.
  EXPECT_EQ(q[1].newPath.view(), project.engine.userTexturesFolder + u"\\theirs.png");
  // Static images are not remapped here; the texture manager does it.
  EXPECT_EQ(q[2].newPath.view(), project.Texture("mine.png"));
  EXPECT_EQ(q[3].newPath.view(), u"");
}

namespace {

// A strip ten units long and one wide: vertex pairs at 0, 5 and 10 along
// axis `along` (0 x, 1 y, 2 z), 0 and 1 across it along axis `across`.
const std::vector<std::array<int, 3>> kStripFaces = {{0, 1, 3}, {0, 3, 2}, {2, 3, 5}, {2, 5, 4}};

std::vector<ZVec3> StripVertices(int along, int across) {
  std::vector<ZVec3> vertices;
  for (float t : {0.0f, 5.0f, 10.0f})
    for (float w : {0.0f, 1.0f}) {
      float p[3] = {0.0f, 0.0f, 0.0f};
      p[along] = t;
      p[across] = w;
      vertices.emplace_back(p[0], p[1], p[2]);
    }
  return vertices;
}

ZString PutStrip(Project& project, int along, int across) {
  return project.Put("strip.zmm", mtest::Model("4.2", "ACTOR", {mtest::Block("Strip", StripVertices(along, across), kStripFaces)}));
}

std::vector<ZVec3> Rest(const ZObject& o) {
  return std::vector<ZVec3>(o.restPositions.data(), o.restPositions.data() + o.vertexCount);
}

}  // namespace

TEST(InstanceScript, BendCurlsAStripAlongTheChosenAxis) {
  // The local box is the strip's extent padded by 0.01 at each end, so the
  // bent length is L = 10.02 and a quarter turn has the radius
  // R = L / (pi / 2) = 6.37893. A point t along the strip goes to the
  // angle a = t / R: it moves R (1 - cos a) off the axis and stays
  // R sin a along it: t = 5 gives 1.86128 and 4.50351, t = 10 gives
  // 6.35893 and 6.37890.
  const float kOff5 = 1.86128f, kAlong5 = 4.50351f, kOff10 = 6.35893f, kAlong10 = 6.37890f;
  const struct {
    const char* name;
    int along, across;
    const char16_t* script;
    std::vector<ZVec3> expected;  // t = 0, 5, 10, each at w = 0 and 1
  } cases[] = {
      // Axis code 0: the x extent curls towards +y.
      {"axis 0", 0, 2, u"bend 0 0 90 0\r\n",
       {{0, 0, 0}, {0, 0, 1}, {kAlong5, kOff5, 0}, {kAlong5, kOff5, 1}, {kAlong10, kOff10, 0}, {kAlong10, kOff10, 1}}},
      // Axis code 1: the z extent (a vertical strip) curls towards +x.
      {"axis 1", 2, 1, u"bend 1 0 90 0\r\n",
       {{0, 0, 0}, {0, 1, 0}, {kOff5, 0, kAlong5}, {kOff5, 1, kAlong5}, {kOff10, 0, kAlong10}, {kOff10, 1, kAlong10}}},
      // Axis code 2: the y extent curls towards +x.
      {"axis 2", 1, 2, u"bend 2 0 90 0\r\n",
       {{0, 0, 0}, {0, 0, 1}, {kOff5, kAlong5, 0}, {kOff5, kAlong5, 1}, {kOff10, kAlong10, 0}, {kOff10, kAlong10, 1}}},
      // A negative angle curls the other way.
      {"axis 1, -90", 2, 1, u"bend 1 0 -90 0\r\n",
       {{0, 0, 0}, {0, 1, 0}, {-kOff5, 0, kAlong5}, {-kOff5, 1, kAlong5}, {-kOff10, 0, kAlong10}, {-kOff10, 1, kAlong10}}},
      // Centre offset 1 moves the bend's origin to the middle (z = 5.01),
      // so each half turns by 5.01 / R either way; direction 90 turns the
      // curl towards -y.
      {"axis 1, centre 1, direction 90", 2, 1, u"bend 1 1 90 90\r\n",
       {{0, -1.86835f, 0.49942f},
        {0, -1.16124f, -0.20769f},
        {0, 0, 5},
        {0, 1, 4.99843f},
        {0, -1.85423f, 9.50642f},
        {0, -1.14491f, 10.21131f}}},
      // No angle: no bend.
      {"angle 0", 2, 1, u"bend 1 0.5 0 45\r\n", {{0, 0, 0}, {0, 1, 0}, {0, 0, 5}, {0, 1, 5}, {0, 0, 10}, {0, 1, 10}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Project project;
    const ZString path = PutStrip(project, c.along, c.across);
    auto m = project.Load(path, c.script);
    ASSERT_EQ(m->objects.size(), 1u);
    const ZObject& o = *m->objects[0];
    ASSERT_NE(o.deformer, nullptr);
    const std::vector<ZVec3> rest = Rest(o);
    ASSERT_EQ(rest.size(), c.expected.size());
    for (size_t i = 0; i < rest.size(); ++i) ptest::ExpectNear(rest[i], c.expected[i], 2e-4f);
    // The shape as read stays the bind shape.
    EXPECT_EQ(o.skinBindPositions[4], (c.along == 0 ? ZVec3(10, 0, 0) : c.along == 1 ? ZVec3(0, 10, 0) : ZVec3(0, 0, 10)));
  }
}

TEST(InstanceScript, BendKeepsToObjectsWithRestPositionsAndKnownAxes) {
  Project project;
  const std::vector<ZVec3> strip = StripVertices(2, 1);
  const ZString path = project.Put(
      "two.zmm", mtest::Model("4.2", "ACTOR", {mtest::Block("Strip", strip, kStripFaces), mtest::Block("Empty", {}, {})}));
  auto m = project.Load(path, u"bend 1 0 90 0\r\n");
  ASSERT_EQ(m->objects.size(), 2u);
  const ZObject* bent = Named(*m, u"strip");
  const ZObject* empty = Named(*m, u"empty");
  ASSERT_TRUE(bent && empty);
  EXPECT_NE(bent->deformer, nullptr);
  EXPECT_NEAR(Rest(*bent)[4].x, 6.35893f, 2e-4f);
  // Nothing to bend: no deformer, no bind copy.
  EXPECT_EQ(empty->deformer, nullptr);
  EXPECT_TRUE(empty->skinBindPositions.empty());

  // An axis code outside 0..2 bends nothing and makes nothing.
  auto odd = project.Load(path, u"bend 3 0 90 0\r\n");
  EXPECT_EQ(Named(*odd, u"strip")->deformer, nullptr);
  EXPECT_EQ(Rest(*Named(*odd, u"strip")), strip);

  // A second bend replaces the first: it starts again from the shape as read.
  auto twice = project.Load(path, u"bend 1 0 90 0\r\nbend 1 0 -90 0\r\n");
  EXPECT_NEAR(Rest(*Named(*twice, u"strip"))[4].x, -6.35893f, 2e-4f);
  EXPECT_NEAR(Rest(*Named(*twice, u"strip"))[4].z, 6.37890f, 2e-4f);
}

TEST(InstanceScript, AnInstanceOfABentTemplateStaysBentWhileItsClipsPlay) {
  Project project;
  const ZString path = PutStrip(project, 2, 1);
  auto t = project.Load(path, u"bend 1 0 90 0\r\n");
  ZModel clone(*t, ZVec3(1, 2, 3), ZVec3(), u"strip_1");
  ZObject& o = *clone.objects[0];
  ASSERT_NE(o.deformer, nullptr);
  // An update with a clip listed and no weight changed keeps the static
  // offsets, the bend among them.
  o.deformer->Update(0.1f, {0}, {1.0f});
  EXPECT_NEAR(Rest(o)[4].x, 6.35893f, 2e-4f);
  EXPECT_NEAR(Rest(o)[4].z, 6.37890f, 2e-4f);
  // The template keeps its own.
  EXPECT_NEAR(Rest(*t->objects[0])[4].x, 6.35893f, 2e-4f);
}
