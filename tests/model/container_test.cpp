/*
 * Checks ZModel and ZObject without drawing anything. It covers the model matrix built from pivot,
 * scale, rotation and position, the wrap of Rotate, the non-unit-scale flag, the bounds and their
 * derived sizes, translation, object cloning, parent and constraint links, removal, the raw image
 * writer and face planes. Some tests fill objects by hand with BoxObject; others load synthetic
 * files through the Fixture and the model_files helpers. The clone tests check which members a
 * ZObject copy shares or copies from its template and which it resets.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "foundation/io/file_loader.h"
#include "model_files.h"

using namespace mtest;

namespace {

::testing::AssertionResult Near(const ZVec3& got, const ZVec3& want, float eps = 1e-4f) {
  // Inclusive per-component check; the failure text shows only the value that came out.
  if (std::fabs(got.x - want.x) <= eps && std::fabs(got.y - want.y) <= eps && std::fabs(got.z - want.z) <= eps)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << got.x << ", " << got.y << ", " << got.z << ")";
}

// An object that only has a box, as the bounds code sees it.
ZObject* BoxObject(ZEngine* engine, ZVec3 lo, ZVec3 hi) {
  auto* o = new ZObject(engine);
  // Extending an empty box by lo and then hi leaves exactly lo..hi before the corners are built.
  o->box.Extend(lo);
  o->box.Extend(hi);
  o->box.BuildCorners();
  return o;
}

TEST(ModelContainer, ModelMatrixPivotScaleRotation) {
  ZModel m(nullptr);
  m.pivot.Set(1, 0, 0);
  m.scale.Set(2, 2, 2);
  m.rotation[2] = 90;
  m.position.Set(10, 0, 0);
  // UpdateMatrix must run after the fields are set; rotation is in degrees.
  m.UpdateMatrix();
  // About the pivot: (2,0,0) is 1 from it, scaled to 2, turned to +y, placed.
  EXPECT_TRUE(Near(m.modelMatrix.TransformPoint(ZVec3(2, 0, 0)), ZVec3(10, 2, 0)));
  // The pivot itself lands on the position, so position places the pivot, not the object origin.
  EXPECT_TRUE(Near(m.modelMatrix.TransformPoint(ZVec3(1, 0, 0)), ZVec3(10, 0, 0)));
  // Angles apply x first, then y, then z: R = Rz Ry Rx.
  ZModel r(nullptr);
  r.scale.Set(1, 1, 1);
  r.rotation[0] = 90;
  r.rotation[2] = 90;
  r.UpdateMatrix();
  // (0,1,0) -> x turn -> (0,0,1) -> z turn keeps it.
  EXPECT_TRUE(Near(r.modelMatrix.TransformPoint(ZVec3(0, 1, 0)), ZVec3(0, 0, 1)));
  // (1,0,0) -> x turn keeps it -> z turn -> (0,1,0).
  EXPECT_TRUE(Near(r.modelMatrix.TransformPoint(ZVec3(1, 0, 0)), ZVec3(0, 1, 0)));
}

TEST(ModelContainer, RotateWrapsOncePerCall) {
  struct Case {
    float start;
    int axis;
    float delta;
    float expected;
  };
  // One wrap per call: 355 + 10 = 365 becomes 5, -370 becomes -10, and 730 becomes 370, still
  // above 360. Exactly 360 and -360 both wrap to 0. Axis 3 changes nothing.
  const Case cases[] = {
      {355, 2, 10, 5}, {0, 0, -370, -10}, {0, 1, 730, 370}, {359, 2, 1, 0}, {-359, 2, -1, 0}, {45, 3, 90, 45},
  };
  for (const Case& c : cases) {
    ZModel m(nullptr);
    // Axis 3 has no slot of its own, so its expected value is read from z, which must stay 45.
    const int axis = c.axis > 2 ? 2 : c.axis;
    m.rotation[axis] = c.start;
    m.Rotate(c.axis, c.delta);
    EXPECT_FLOAT_EQ(m.rotation[axis], c.expected) << c.start << " + " << c.delta;
    // lastRotation, read as three floats from x, holds the same value as rotation after the call.
    EXPECT_FLOAT_EQ((&m.lastRotation.x)[axis], c.expected);
  }
}

TEST(ModelContainer, SetScaleNonUnitFlag) {
  struct Case {
    ZVec3 scale;
    uint8_t flag;
  };
  // 1.01 and 0.99 still count as unit, while 1.0101 and 0.9899 do not. -1 on every axis counts as
  // unit, and any single axis off sets the flag.
  const Case cases[] = {
      {{1.01f, 1.01f, 1.01f}, 0}, {{0.99f, 0.99f, 0.99f}, 0}, {{1.0101f, 1, 1}, 1},
      {{1, 0.9899f, 1}, 1},       {{-1, -1, -1}, 0},          {{1, 1, 2}, 1},
  };
  Fixture fx;
  for (const Case& c : cases) {
    ZModel m(&fx.engine);
    m.objects.push_back(BoxObject(&fx.engine, ZVec3(0, 0, 0), ZVec3(1, 1, 1)));
    m.objects.push_back(BoxObject(&fx.engine, ZVec3(0, 0, 0), ZVec3(1, 1, 1)));
    // This object was non-unit in the file, so it stays flagged whatever the model scale.
    m.objects[1]->fileNonUnitScale = 1;
    m.SetScale(c.scale);
    EXPECT_EQ(m.nonUnitScale, c.flag) << c.scale.x << " " << c.scale.y;
    EXPECT_EQ(m.objects[0]->nonUnitScale, c.flag);
    EXPECT_EQ(m.objects[1]->nonUnitScale, 1);  // its own rest scale keeps it
  }
}

TEST(ModelContainer, BoundsCornersSizesAndProbes) {
  Fixture fx;
  ZModel m(&fx.engine);
  m.objects.push_back(BoxObject(&fx.engine, ZVec3(-5, -2, 0), ZVec3(5, 2, 100)));
  auto* bone = BoxObject(&fx.engine, ZVec3(-500, -500, -500), ZVec3(500, 500, 500));
  // Bones are left out of the bounds, so only the first box counts.
  bone->bone = 1;
  m.objects.push_back(bone);
  m.ComputeBounds();
  EXPECT_EQ(m.bounds.minX, -5);
  EXPECT_EQ(m.bounds.maxZ, 100);
  // Corners carry the margin of 1, in the fixed order.
  const ZVec3 corners[8] = {{-6, -3, -1}, {-6, -3, 101}, {6, -3, 101}, {6, -3, -1},
                            {-6, 3, -1},  {-6, 3, 101},  {6, 3, 101},  {6, 3, -1}};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(m.bounds.corners[k], corners[k]) << k;
  EXPECT_EQ(m.size[0], 10);   // x
  EXPECT_EQ(m.size[1], 100);  // z
  EXPECT_EQ(m.size[2], 4);    // y
  // boxCentre is the middle of the box, (0, 0, 50). groundHalfSize is 5 here, half the x extent of
  // 10.
  EXPECT_EQ(m.boxCentre, ZVec3(0, 0, 50));
  EXPECT_EQ(m.groundHalfSize, 5);
  // Probe offsets are a third of each extent, (10, 4, 100) / 3, and entry 6 is its negation.
  EXPECT_TRUE(Near(m.probeOffsets[0], ZVec3(10.0f / 3, 4.0f / 3, 100.0f / 3)));
  EXPECT_TRUE(Near(m.probeOffsets[6], ZVec3(-10.0f / 3, -4.0f / 3, -100.0f / 3)));

  ZModel bones(&fx.engine);
  // Before any bounds are computed, the probe offsets hold fixed defaults.
  EXPECT_EQ(bones.probeOffsets[2], ZVec3(-10, 10, -10));
  auto* only = BoxObject(&fx.engine, ZVec3(0, 0, 0), ZVec3(1, 1, 1));
  // Dummy objects are skipped too, so with no other object the bounds stay empty.
  only->dummy = 1;
  bones.objects.push_back(only);
  bones.ComputeBounds();
  EXPECT_EQ(bones.bounds.minX, 1.0e8f);
  EXPECT_EQ(bones.bounds.maxX, -1.0e8f);
  // size[0] is maxX - minX of the empty box: -1e8 - 1e8 = -2e8.
  EXPECT_EQ(bones.size[0], -2.0e8f);
}

TEST(ModelContainer, TranslateMovesObjectsAndCentre) {
  Fixture fx;
  MessageLog log;
  ZModel m(&fx.engine);
  CubeOptions second;
  second.name = "second";
  second.offset = ZVec3(4, 0, 0);
  // Loads two cubes, the second shifted 4 along x.
  ASSERT_EQ(fx.Load(m, Model("4.2", "ACTOR", {Cube(), Cube(second)}), false), 0);
  m.scale.Set(1, 1, 1);
  // Loading places the model at the mean of the object pivots.
  EXPECT_EQ(m.position, ZVec3(2.5f, 0.5f, 0));  // mean of the pivots
  const ZVec3 before = m.objects[1]->centre;
  // A move of 5 along z: referencePosition takes the delta, and heightAboveGround takes its z.
  m.Translate(ZVec3(0, 0, 5), true);
  EXPECT_EQ(m.referencePosition, ZVec3(0, 0, 5));
  EXPECT_EQ(m.heightAboveGround, 5);
  // The model matrix moves each object by the delta (pivot == position).
  EXPECT_TRUE(Near(m.objects[1]->centre, before.Add(ZVec3(0, 0, 5))));
  EXPECT_NEAR(m.bounds.minZ, 5 - 0.01f, 1e-5f);
  // The corners sit 1 below bounds.minZ: (5 - 0.01) - 1 = 3.99.
  EXPECT_NEAR(m.bounds.corners[0].z, 5 - 1.01f, 1e-5f);
  // The centre is the mean of the objects' pivots (their matrix translations).
  EXPECT_TRUE(Near(m.centre, ZVec3()));
}

TEST(ModelContainer, CloneSharesRestDataAndOwnsItsPose) {
  Fixture fx;
  MessageLog log;
  ZModel m(&fx.engine);
  ASSERT_EQ(fx.Load(m, Model("4.2", "ACTOR", {Cube()}), false), 0);
  ZObject& tmpl = *m.objects[0];
  // Copy construction makes a clone of the loaded template.
  auto clone = std::make_unique<ZObject>(tmpl);
  EXPECT_EQ(clone->clone, 1);
  EXPECT_TRUE(clone->restPositions.SharesWith(tmpl.restPositions));
  EXPECT_TRUE(clone->materials.SharesWith(tmpl.materials));
  // Per-instance state starts fresh: no face records, no children, no model, action type -1 and a
  // selection name of its own.
  EXPECT_TRUE(clone->faceRecords.empty());
  EXPECT_TRUE(clone->children.empty());
  EXPECT_EQ(clone->ownerModel, nullptr);
  EXPECT_EQ(clone->currentActionType, -1);
  EXPECT_NE(clone->selectionName, tmpl.selectionName);
  // The face lists are the template's: one store, shared.
  EXPECT_TRUE(clone->smoothFaceStore.SharesWith(tmpl.smoothFaceStore));
  // The smooth groups' face lists point into that shared store, not into copies of it.
  EXPECT_EQ(clone->currentSmooth[0].faces.begin(), tmpl.currentSmooth[0].faces.begin());
  // The current pose is the clone's own copy, so writing to it leaves the template alone.
  clone->currentPositions[0] = ZVec3(9, 9, 9);
  EXPECT_NE(tmpl.currentPositions[0], ZVec3(9, 9, 9));
  // Destroying the clone must leave the shared data and the template's face records whole.
  clone.reset();
  EXPECT_EQ(tmpl.restPositions.size(), 8u);
  // Face record 0 still points at the template's own current position for its first corner.
  EXPECT_EQ(tmpl.FaceRecordAt(0).positions[0], &tmpl.currentPositions[tmpl.faces[0][0]]);
}

TEST(ModelContainer, CloneTakesTheDataWholeAndNothingOfTheInstance) {
  Fixture fx;
  ZModel holder(&fx.engine);
  ZObject tmpl(&fx.engine);
  tmpl.name = u"arm";
  // Each member gets a value unlike its default, so it is clear whether it was copied or reset.
  tmpl.localBox[5] = 6.0f;
  tmpl.localCorners[7] = ZVec3(1, 2, 3);
  tmpl.constraintWords[2] = u"hand";
  tmpl.pivotAsRead = ZVec3(4, 5, 6);
  tmpl.objectMatrix.m[3] = 7.0f;
  tmpl.culled = 1;
  tmpl.visibilityTested = 1;
  tmpl.uvPlacementMode = 2;
  tmpl.deformationData = 1;
  tmpl.parentIndex = 3;
  tmpl.ownerModel = &holder;
  tmpl.currentActionType = 5;
  tmpl.worldPositions.assign(3, ZVec3(1, 1, 1));
  tmpl.facePlanes.resize(2);
  tmpl.leadingText.assign(4, 'x');
  tmpl.leadingTextBinary = 1;
  tmpl.plainVertices.resize(1);
  tmpl.slicerVolumes.push_back(&tmpl);

  const ZObject clone(tmpl);
  // Data members come across unchanged, and owner stays the engine.
  EXPECT_EQ(clone.name, u"arm");
  EXPECT_EQ(clone.localBox[5], 6.0f);
  EXPECT_EQ(clone.localCorners[7], ZVec3(1, 2, 3));
  EXPECT_EQ(clone.constraintWords[2], u"hand");
  EXPECT_EQ(clone.pivotAsRead, ZVec3(4, 5, 6));
  EXPECT_EQ(clone.objectMatrix.m[3], 7.0f);
  EXPECT_EQ(clone.culled, 1);
  EXPECT_EQ(clone.visibilityTested, 1);
  EXPECT_EQ(clone.uvPlacementMode, 2);
  EXPECT_EQ(clone.deformationData, 1);
  EXPECT_EQ(clone.parentIndex, 3);
  EXPECT_EQ(clone.owner, &fx.engine);
  EXPECT_EQ(clone.clone, 1);

  // Instance members are reset rather than copied.
  EXPECT_EQ(clone.ownerModel, nullptr);
  EXPECT_EQ(clone.currentActionType, -1);
  EXPECT_TRUE(clone.worldPositions.empty());
  EXPECT_TRUE(clone.facePlanes.empty());
  EXPECT_TRUE(clone.leadingText.empty());
  EXPECT_EQ(clone.leadingTextBinary, 0);
  EXPECT_TRUE(clone.plainVertices.empty());
  EXPECT_TRUE(clone.slicerVolumes.empty());
}

TEST(ModelContainer, LinksConstraintsAndRemoval) {
  Fixture fx;
  ZModel m(&fx.engine);
  m.version = 4.2f;
  for (const char16_t* n : {u"a", u"b", u"a"}) {
    auto* o = new ZObject(&fx.engine);
    o->name = n;
    o->ownerModel = &m;
    m.objects.push_back(o);
  }
  m.objects[1]->parentIndex = 0;
  // Called twice on purpose: each call adds the child again, with no check for a repeat.
  m.objects[1]->LinkParent();
  m.objects[1]->LinkParent();
  EXPECT_EQ(m.objects[0]->children.size(), 2u);  // once per call
  EXPECT_EQ(m.objects[1]->parent, m.objects[0]);
  m.objects[1]->SetConstraintNames(u"x", u"a", u"y");
  m.objects[1]->ResolveConstraintTarget();
  // With two objects named a, the later one wins.
  EXPECT_EQ(m.objects[1]->constraintTarget, m.objects[2]);  // the last match
  // Unused constraint words name nothing, not a nameless object.
  auto* nameless = new ZObject(&fx.engine);
  nameless->ownerModel = &m;
  m.objects.push_back(nameless);
  m.objects[0]->ResolveConstraintTarget();
  EXPECT_EQ(m.objects[0]->constraintTarget, nullptr);
  m.objects[1]->ResolveConstraintTarget();
  // Adding the nameless object does not change an existing match.
  EXPECT_EQ(m.objects[1]->constraintTarget, m.objects[2]);
  m.RemoveObject(nameless);

  ZObject stranger(&fx.engine);
  // Removing an object that is not in the list leaves the list as it was.
  m.RemoveObject(&stranger);
  EXPECT_EQ(m.objects.size(), 3u);
  ZObject* middle = m.objects[1];
  m.RemoveObject(middle);
  ASSERT_EQ(m.objects.size(), 2u);
  // Removal keeps order: the second a moves up to index 1.
  EXPECT_EQ(m.objects[1]->name, u"a");

  // Below 4.101 the parent is found by name, the first of that name.
  ZModel old(&fx.engine);
  old.version = 4.1f;
  for (const char16_t* n : {u"p", u"c", u"p"}) {
    auto* o = new ZObject(&fx.engine);
    o->name = n;
    o->ownerModel = &old;
    old.objects.push_back(o);
  }
  old.objects[1]->parentName = u"p";
  // LinkParents reports success, and object 1 gets the first p, at index 0.
  EXPECT_TRUE(old.LinkParents());
  EXPECT_EQ(old.objects[1]->parent, old.objects[0]);
  EXPECT_EQ(old.objects[0]->parent, nullptr);  // no PARENT line: no parent
}

}  // namespace

namespace {

TEST(ModelContainer, RawImageHasItsFixedSize) {
  Fixture fx;
  MessageLog log;
  ZModel m(&fx.engine);
  ASSERT_EQ(fx.Load(m, Model("4.2", "ACTOR", {Cube()}), false), 0);
  ZFileLoader writer(&fx.engine);
  const ZString path = U((fx.dir.Path() / "raw.bin").string());
  ASSERT_EQ(writer.OpenForWrite(path, false), 0);
  EXPECT_EQ(m.objects[0]->WriteRaw(writer), 0);
  // Two writes in a row append two images to the file.
  EXPECT_EQ(m.objects[0]->WriteRaw(writer), 0);
  writer.Close();
  const std::string bytes = vtest::ReadAll(fx.dir.Path() / "raw.bin");
  // Each image has the same fixed size, whatever the object holds.
  ASSERT_EQ(bytes.size(), 2 * ZObject::kRawImageSize);
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x08\0\0\0\x0c\0\0\0", 8));  // vertex and face counts
  // The name appears somewhere in the image as two-byte characters.
  EXPECT_NE(bytes.find(std::string("c\0u\0b\0e\0", 8)), std::string::npos);
}

}  // namespace

namespace {

TEST(ModelContainer, FacePlanes) {
  Fixture fx;
  MessageLog log;
  ZModel m(&fx.engine);
  ZValueList mirrored;
  // SCALE -1 on x mirrors the second block, reversing its triangle's winding.
  mirrored.Str(u"SCALE").Vec3(-1, 1, 1);
  ASSERT_EQ(fx.Load(m, Model("4.2", "STRUCTURE",
                             {Block("flat", {{0, 0, 2}, {1, 0, 2}, {0, 1, 2}}, {{0, 1, 2}}),
                              Block("mirror", {{0, 0, 2}, {1, 0, 2}, {0, 1, 2}}, {{0, 1, 2}}, mirrored)}),
                    false),
            0);
  // Built twice without the margin; the second build keeps the tag set between the two.
  m.objects[0]->BuildFacePlanes(false);
  m.objects[0]->facePlanes[0].tag = 5;
  m.objects[0]->BuildFacePlanes(false);
  EXPECT_EQ(m.objects[0]->facePlanes[0].tag, 5);  // kept without the margin
  // The model-wide build counts 2 faces and resets the tags to 0.
  m.BuildFacePlanes();
  EXPECT_EQ(m.totalFaces, 2);
  const ZPlane& p = m.objects[0]->facePlanes[0];
  EXPECT_EQ(p.tag, 0);
  EXPECT_EQ(p.normal, ZVec3(0, 0, 1));
  // The flat triangle lies in z = 2, so its normal is (0, 0, 1) and d is -2.
  EXPECT_EQ(p.d, -2.0);
  // The mirrored block's own plane faces -z.
  EXPECT_EQ(m.objects[1]->facePlanes[0].normal, ZVec3(0, 0, -1));
  // In world space the mirrored part's normal follows its real winding.
  m.scale.Set(1, 1, 1);
  m.position.Set(0, 0, 10);
  m.pivot = ZVec3();
  // The model moves up 10, with unit scale and no pivot.
  m.UpdateMatrix();
  m.objects[1]->BuildWorldFacePlanes();
  // In world space the normal faces +z, and the plane through z = 2 + 10 = 12 has d = -12.
  EXPECT_EQ(m.objects[1]->worldFaceNormals[0], ZVec3(0, 0, 1));
  EXPECT_EQ(m.objects[1]->facePlanes[0].d, -12.0);
}

}  // namespace
