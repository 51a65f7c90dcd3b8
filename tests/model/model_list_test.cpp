// The terrain and structure lists: loading their folders, face planes, the
// terrain's extent, and freeing the planes no tree needs.
#include <gtest/gtest.h>

#include "model/model_list.h"
#include "model_files.h"

using namespace mtest;

namespace {

// A flat rectangle from (x0, y0) to (x1, y1) made of n strips.
ZValueList Patch(const std::string& kind, float x0, float y0, float x1, float y1, const ZValueList& header = {},
                 const std::string& objectKind = "") {
  // Corners in order around the rectangle, split into triangles (0, 1, 2) and (0, 2, 3): two faces
  // per patch.
  const std::vector<ZVec3> v = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
  ZValueList extra;
  // A non-empty objectKind, such as DUMMY or BONE, goes inside the vertex data after the faces.
  if (!objectKind.empty()) extra.Str(U(objectKind));
  return Model("4.2", kind, {Block("patch", v, {{0, 1, 2}, {0, 2, 3}}, extra)}, header);
}

ZValueList Heights() {
  ZValueList v;
  // The header entry HEIGHTS 1, which the plane tests use to flag a terrain model.
  v.Str(u"HEIGHTS").Int(1);
  return v;
}

ZValueList Collisions() {
  ZValueList v;
  // COLLISIONS with its two values, both 1, which flags a structure model.
  v.Str(u"COLLISIONS").Int(1).Int(1);
  return v;
}

class ModelLists : public ::testing::Test {
 protected:
  // LoadFolder is given this folder and finds models/terrain and models/structures beneath it.
  void SetUp() override { fx.engine.projectFolder = U(fx.dir.Path().string()); }
  void Put(const std::string& path, const ZValueList& values, bool binary = false) {
    fx.dir.Write(path, binary ? WriteBinaryValues(values.entries) : WriteTextValues(values.entries));
  }
  ZString Path(const std::string& leaf) const { return U((fx.dir.Path() / leaf).string()); }

  Fixture fx;
  MessageLog log;
  // Both lists share the one engine, so they also share its modelBeingLoaded and extent fields.
  ZTerrainList terrain{&fx.engine};
  ZStructureList structures{&fx.engine};
};

}  // namespace

TEST_F(ModelLists, FoldersAndSubFoldersLoadInListingOrder) {
  Put("models/terrain/b.zmm", Patch("TERRAIN", 0, 0, 1, 1));
  // Written in binary form, while its neighbours are text.
  Put("models/terrain/A.zmm", Patch("TERRAIN", 0, 0, 1, 1), true);
  Put("models/terrain/m/c.zmm", Patch("TERRAIN", 0, 0, 1, 1));
  Put("models/terrain/z.zmm", Patch("TERRAIN", 0, 0, 1, 1));
  // Not a .zmm file, so the folder load leaves it out.
  Put("models/terrain/readme.txt", Patch("TERRAIN", 0, 0, 1, 1));
  // Found three folders down.
  Put("models/structures/deep/er/house.zmm", Patch("STRUCTURE", 0, 0, 1, 1));
  EXPECT_EQ(terrain.LoadFolder(fx.engine.projectFolder), 0);
  EXPECT_EQ(structures.LoadFolder(fx.engine.projectFolder), 0);
  std::vector<ZString> names;
  for (ZModel* m : terrain.Models()) names.push_back(m->modelFileName);
  // The names arrive sorted, with the file in subfolder m placed where m sorts, between b and z.
  EXPECT_EQ(names, (std::vector<ZString>{u"A", u"b", u"c", u"z"}));
  // Four patches of two faces each.
  EXPECT_EQ(terrain.TotalFaces(), 8);
  ASSERT_EQ(structures.Models().size(), 1u);
  EXPECT_EQ(structures.Models()[0]->modelFileName, u"house");
  EXPECT_EQ(structures.TotalFaces(), 2);
  EXPECT_TRUE(log.texts.empty());

  // Clear empties the list and resets its face count.
  terrain.Clear();
  EXPECT_TRUE(terrain.Models().empty());
  EXPECT_EQ(terrain.TotalFaces(), 0);
}

TEST_F(ModelLists, AFailingFileStaysInItsFolderListButNotThroughLoadModel) {
  Put("models/terrain/good.zmm", Patch("TERRAIN", 0, 0, 1, 1));
  // Not a model at all, so reading it fails.
  fx.dir.Write("models/terrain/other.zmm", "not a model");
  EXPECT_EQ(terrain.LoadFolder(fx.engine.projectFolder), 0);
  EXPECT_EQ(terrain.Models().size(), 2u);
  // Sorted after good.zmm, the failed model is kept but has no objects.
  EXPECT_TRUE(terrain.Models()[1]->objects.empty());
  // A file that is no model is named, though the folder's load goes on.
  const ZStringView tail = u"\nis incomplete or corrupt.\nTry re-exporting the file.";
  ASSERT_EQ(log.texts.size(), 1u);
  EXPECT_EQ(log.captions[0], u"File Error");
  EXPECT_EQ(log.texts[0], fx.engine.projectFolder + u"\\models\\terrain\\other.zmm" + ZString(tail));

  // A corrupt file returns 2 and a missing one 1. Neither is added, since the size stays 2.
  EXPECT_EQ(terrain.LoadModel(Path("models/terrain/other.zmm")), 2);
  EXPECT_EQ(terrain.LoadModel(Path("models/terrain/missing.zmm")), 1);
  EXPECT_EQ(fx.engine.modelBeingLoaded, nullptr) << "the engine keeps no pointer to a destroyed model";
  ASSERT_EQ(log.texts.size(), 3u);
  EXPECT_EQ(log.texts[1], Path("models/terrain/other.zmm") + ZString(tail));
  // The missing-file message comes from the loader, not from the corrupt-file text.
  EXPECT_EQ(log.texts[2].substr(0, 16), u"File not found: ") << "the loader reports the missing file";
  EXPECT_EQ(terrain.Models().size(), 2u);
  EXPECT_EQ(terrain.LoadModel(Path("models/terrain/good.zmm")), 0);
  EXPECT_EQ(terrain.Models().size(), 3u);
  // A terrain file loads into the structure list as well.
  EXPECT_EQ(structures.LoadModel(Path("models/terrain/good.zmm")), 0);
  EXPECT_EQ(structures.Models().size(), 1u);
  // The engine points at the last model loaded successfully.
  EXPECT_EQ(fx.engine.modelBeingLoaded, static_cast<void*>(structures.Models()[0]));
  structures.Clear();
  // Clear also drops the engine's pointer to the freed model.
  EXPECT_EQ(fx.engine.modelBeingLoaded, nullptr);
}

TEST_F(ModelLists, TheTerrainExtentGoesToTheEngineTruncated) {
  struct Case {
    const char* name;
    std::vector<ZValueList> files;
    std::array<int32_t, 4> bounds;  // minimum x, maximum y, maximum x, minimum y
    float width, height;
  };
  const Case cases[] = {
      {"one patch", {Patch("TERRAIN", -12.7f, -3.5f, 40.9f, 7.2f)}, {-12, 7, 40, -3}, 53.6f, 10.7f},
      {"two patches widen each other",
       {Patch("TERRAIN", 0, 0, 10, 10), Patch("TERRAIN", -5.5f, 2, 3, 20.25f)},
       {-5, 20, 10, 0},
       15.5f,
       20.25f},
      {"no terrain", {}, {10000000, -10000000, -10000000, 10000000}, -2.0e7f, -2.0e7f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder per case keeps earlier cases' files out of the listing.
    vtest::TempDir dir;
    fx.engine.projectFolder = U(dir.Path().string());
    for (size_t i = 0; i < c.files.size(); ++i)
      dir.Write("models/terrain/t" + std::to_string(i) + ".zmm", WriteTextValues(c.files[i].entries));
    ZTerrainList list(&fx.engine);
    ASSERT_EQ(list.LoadFolder(fx.engine.projectFolder), 0);
    EXPECT_EQ(fx.engine.mapBounds, c.bounds);
    EXPECT_FLOAT_EQ(fx.engine.mapWidth, c.width);
    EXPECT_FLOAT_EQ(fx.engine.mapHeight, c.height);
  }
}

TEST_F(ModelLists, FreePlanesKeepsOnlyWhatTheTreesUse) {
  // Only this terrain model carries HEIGHTS.
  Put("models/terrain/a_ground.zmm", Patch("TERRAIN", 0, 0, 1, 1, Heights()));
  Put("models/terrain/b_decor.zmm", Patch("TERRAIN", 0, 0, 1, 1));
  Put("models/terrain/c_more.zmm", Patch("TERRAIN", 0, 0, 1, 1));
  // Only this structure carries COLLISIONS.
  Put("models/structures/wall.zmm", Patch("STRUCTURE", 0, 0, 1, 1, Collisions()));
  Put("models/structures/sign.zmm", Patch("STRUCTURE", 0, 0, 1, 1));
  ASSERT_EQ(terrain.LoadFolder(fx.engine.projectFolder), 0);
  ASSERT_EQ(structures.LoadFolder(fx.engine.projectFolder), 0);
  // Three terrain patches and two structure patches, two faces each.
  EXPECT_EQ(terrain.TotalFaces(), 6);
  EXPECT_EQ(structures.TotalFaces(), 4);
  for (ZModel* m : structures.Models())
    for (const ZPlane& p : m->objects[0]->facePlanes) EXPECT_EQ(p.tag, 0);

  terrain.FreePlanes();
  structures.FreePlanes();
  // Only the flagged ground and wall keep their planes.
  EXPECT_EQ(terrain.TotalFaces(), 2);
  EXPECT_EQ(structures.TotalFaces(), 2);
  // Plane counts for a_ground, b_decor and c_more, in listing order.
  const std::vector<size_t> terrainPlanes = {2, 0, 0};
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(terrain.Models()[i]->objects[0]->facePlanes.size(), terrainPlanes[i]) << i;
  // A second call changes nothing.
  terrain.FreePlanes();
  EXPECT_EQ(terrain.TotalFaces(), 2);

  // With no model flagged nothing is kept.
  vtest::TempDir dir;
  fx.engine.projectFolder = U(dir.Path().string());
  dir.Write("models/structures/sign.zmm", WriteTextValues(Patch("STRUCTURE", 0, 0, 1, 1).entries));
  ZStructureList signs(&fx.engine);
  ASSERT_EQ(signs.LoadFolder(fx.engine.projectFolder), 0);
  signs.FreePlanes();
  EXPECT_EQ(signs.TotalFaces(), 0);
}

TEST_F(ModelLists, BonesAndDummiesWithFacesGetPlanesToo) {
  // Finalisation skips such objects, yet a file may give them faces: the
  // lists build their planes like any other's.
  for (const std::string kind : {"DUMMY", "BONE"}) {
    SCOPED_TRACE(kind);
    vtest::TempDir dir;
    fx.engine.projectFolder = U(dir.Path().string());
    // The kind word sits inside the object's vertex data, which makes the object a dummy or a
    // bone.
    dir.Write("models/terrain/t.zmm", WriteTextValues(Patch("TERRAIN", 0, 0, 1, 1, Heights(), kind).entries));
    ZTerrainList list(&fx.engine);
    ASSERT_EQ(list.LoadFolder(fx.engine.projectFolder), 0);
    ASSERT_EQ(list.Models().size(), 1u);
    EXPECT_EQ(list.Models()[0]->objects[0]->facePlanes.size(), 2u);
    EXPECT_EQ(list.TotalFaces(), 2);
  }
}

TEST_F(ModelLists, LoadReturnsTheReadersCodeAndIgnoresAnInstanceScript) {
  Put("models/actor.zmm", Patch("ACTOR", 0, 0, 2, 1));
  ZModel plain(&fx.engine);
  ZModel scripted(&fx.engine);
  ASSERT_EQ(plain.Load(Path("models/actor.zmm")), 0);
  // The script gives a position and a scale, yet the position matches the plain load and the scale
  // stays 0.
  ASSERT_EQ(scripted.Load(Path("models/actor.zmm"), u"userprs 1 2 3 0 0 0 2 2 2\r\nENDSCRIPT\r\n"), 0);
  EXPECT_EQ(scripted.position.x, plain.position.x);
  EXPECT_EQ(scripted.scale.x, 0.0f);
  // The path is kept as given, and the file name is the stem without folder or extension.
  EXPECT_EQ(scripted.modelFilePath, Path("models/actor.zmm"));
  EXPECT_EQ(scripted.modelFileName, u"actor");

  ZModel missing(&fx.engine);
  EXPECT_EQ(missing.Load(Path("models/none.zmm")), 1);
  // The name is set even when the file is missing.
  EXPECT_EQ(missing.modelFileName, u"none");
  // Only the magic word and the version, so the load returns 2.
  fx.dir.Write("models/late.zmm", "ZMODEL\r\n4.2\r\n");
  ZModel cut(&fx.engine);
  EXPECT_EQ(cut.Load(Path("models/late.zmm")), 2);
}
