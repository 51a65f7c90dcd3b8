// The player build's model loading with clothing parts: the part files
// found by "slicingmodel", their meta scripts, the assembly that drops the
// slicer volumes, and the body objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "avatar/object_context.h"
#include "model/model_files.h"
#include "model/model_instance.h"

namespace {

using mtest::U;

// Builds a cube object block through mtest::Cube, setting only its name and its offset and leaving
// every other cube option at its default.
ZValueList CubeNamed(const std::string& name, ZVec3 offset = ZVec3()) {
  mtest::CubeOptions o;
  o.name = name;
  o.offset = offset;
  return mtest::Cube(o);
}

// A temporary project folder plus a player-build engine. Each test writes its files into the
// folder with Put and then calls Load.
struct Avatar {
  vtest::TempDir dir;
  ZEngine engine{[] {
    ZVariantFlags f;
    f.player = 1;
    return f;
  }()};
  mtest::MessageLog log;

  Avatar() {
    // The engine's texture manager is swapped for mtest::SpyTextures before any model is loaded.
    delete engine.textureManager;
    engine.textureManager = new mtest::SpyTextures(&engine);
    // In these tests the parts named by "slicingmodel" are looked up under this folder, in
    // clothing/<name> and accessories/<name>.
    engine.projectFolder = plat::ToLower(U(dir.Path().string()));
  }
  void Put(const std::string& rel, const ZValueList& v) { dir.Write(rel, WriteTextValues(v.entries)); }
  void Put(const std::string& rel, const std::string& text) { dir.Write(rel, text); }
  // Every load reads dress.zmm from the temporary folder with the given instance script, and actor
  // is set before the load. The result code goes through EXPECT_EQ, not ASSERT, so a load that
  // fails still hands back its model for further checks.
  std::unique_ptr<ZModel> Load(const char16_t* script, int expected = 0) {
    auto m = std::make_unique<ZModel>(&engine);
    m->actor = 1;
    EXPECT_EQ(m->Load(U((dir.Path() / "dress.zmm").string()), script), expected);
    return m;
  }
};

std::vector<ZString> Names(const ZModel& m) {
  std::vector<ZString> v;
  for (const ZObject* o : m.objects) v.push_back(o->name);
  return v;
}

}  // namespace

// A part file in its own names (the model tool's headers all say "First"
// "Second").
ZValueList PartNamed(const std::string& model, const std::string& instance, const std::vector<ZValueList>& objects) {
  ZValueList v;
  // Header order: tag, version, kind, the model's name, the instance's name, then the objects
  // between OBJECTS and END_OBJECTS, then the footer.
  v.Str(u"ZMODEL").Str(u"4.2").Str(u"ACTOR").Str(U(model)).Str(U(instance)).Str(u"OBJECTS");
  for (const auto& o : objects) v.Append(o);
  v.Str(u"END_OBJECTS").Append(mtest::Footer());
  return v;
}

// The body part and the shirt part hold cubes offset by 2 in z. The shirt's meta script sets its
// part name and coverstorso. The shirt also carries a "slicer_shirt" cube, which must not appear
// among the loaded objects.
TEST(ClothedModel, PartsAreReadAssembledAndTheirVolumesDropped) {
  Avatar a;
  a.Put("dress.zmm", mtest::Model("4.2", "ACTOR", {CubeNamed("stand")}));
  a.Put("clothing/dress/body.zmmc", PartNamed("body", "Body", {CubeNamed("body", ZVec3(0, 0, 2))}));
  a.Put("clothing/dress/body_meta.txt", "model:partname = body\r\nendscript\r\n");
  a.Put("clothing/dress/top/shirt.zmmc",
        PartNamed("shirt", "Shirt", {CubeNamed("shirt", ZVec3(0, 0, 2)), CubeNamed("slicer_shirt", ZVec3(0, 0, 2))}));
  a.Put("clothing/dress/top/shirt_meta.txt", "model:partname = shirt\r\nmodel:coverstorso = 1\r\nendscript\r\n");
  auto m = a.Load(u"slicingmodel dress\r\n");
  EXPECT_TRUE(a.log.texts.empty());
  EXPECT_EQ(Names(*m), (std::vector<ZString>{u"stand", u"body", u"shirt"}));
  ASSERT_EQ(m->instanceData->bodyObjects.size(), 1u);
  // The body object comes second, after the main file's "stand" cube.
  EXPECT_EQ(m->instanceData->bodyObjects[0], m->objects[1]);
  ASSERT_NE(m->objects[2]->GetContext(), nullptr);
  EXPECT_EQ(m->objects[2]->GetContext()->partName, u"shirt");
  EXPECT_EQ(m->objects[2]->GetContext()->coversTorso, 1);
  EXPECT_EQ(m->objects[0]->GetContext(), nullptr);
  EXPECT_TRUE(m->slicerVolumeList.empty());
  for (const ZObject* o : m->objects) EXPECT_TRUE(o->slicerVolumes.empty());
  // The model keeps its own names (cameras and events find it by them),
  // whatever its parts' headers say.
  EXPECT_EQ(m->firstName, u"first");
  EXPECT_EQ(m->secondName, u"second");
}

// The table of cases checks four things. "hat" has no clothing folder, so it is found under
// accessories. "empty" is a clothing folder with no part files, so it adds nothing. A relative
// path that leaves the folder adds nothing, whichever separator it uses.
TEST(ClothedModel, AccessoriesServeWhenThereIsNoClothingAndNamesStayInside) {
  Avatar a;
  a.Put("dress.zmm", mtest::Model("4.2", "ACTOR", {CubeNamed("stand")}));
  a.Put("accessories/hat/hat.zmmc", mtest::Model("4.2", "ACTOR", {CubeNamed("hat")}));
  a.Put("clothing/empty/readme.txt", "no parts here");
  a.Put("outside/coat.zmmc", mtest::Model("4.2", "ACTOR", {CubeNamed("coat")}));
  const struct {
    const char16_t* script;
    std::vector<ZString> names;
  } cases[] = {
      {u"slicingmodel hat\r\n", {u"stand", u"hat"}},
      {u"slicingmodel empty\r\n", {u"stand"}},
      {u"slicingmodel ..\\outside\r\n", {u"stand"}},
      {u"slicingmodel ../outside\r\n", {u"stand"}},
  };
  for (const auto& c : cases) {
    // SCOPED_TRACE labels any failure inside this loop with the script that caused it.
    SCOPED_TRACE(plat::Utf16ToUtf8(c.script));
    auto m = a.Load(c.script);
    EXPECT_EQ(Names(*m), c.names);
  }
}
