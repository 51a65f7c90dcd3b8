// The sorted-transparency BSP on the CPU: which faces it takes, splitting,
// the side rules and the back-to-front order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "render/bsp.h"
#include "scene_world.h"

using namespace stest;

namespace {

Look Glass(int32_t diffuse = 5) {
  Look l = Textured(diffuse);
  l.translucentTexture = 1;
  l.translucentMaterial = 1;
  return l;
}

struct Bsp {
  SceneWorld w;
  ZBspTree tree{&w.engine};
  ZBspNode root{&w.engine};

  ZObject* Add(const std::vector<Face>& faces, const std::vector<ZVec3>& tangents = {},
               const std::vector<ZVec3>& normals = {}) {
    ZObject* o = AddPart(w.AddDrawModel(), faces, tangents, normals);
    w.Register(o);
    return o;
  }
  void Build() {
    tree.AddObjectPolygons(w.world.sortedTransparencyObjects);
    tree.Build(&root);
  }
  std::vector<const ZBspPolygon*> Order(const ZVec3& eye) const {
    std::vector<const ZBspPolygon*> out;
    tree.Walk(&root, eye, [&out](const ZBspPolygon& p) { out.push_back(&p); });
    return out;
  }
};

ZVec3 Corner(const ZBspPolygon& p, int k) { return *p.face->positions[k]; }

void ExpectNear(const ZVec3& a, const ZVec3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-5f);
  EXPECT_NEAR(a.y, b.y, 1e-5f);
  EXPECT_NEAR(a.z, b.z, 1e-5f);
}

}  // namespace

TEST(BspPolygons, OnlyTranslucentMaterialGroupsOfEachObjectOnce) {
  Bsp b;
  const Triangle t{ZVec3(0, 0, 0), ZVec3(1, 0, 0), ZVec3(0, 1, 0)};
  ZObject* o = b.Add({{t, Textured(1)}, {t, Glass()}, {t, Glass()}});
  b.w.world.sortedTransparencyObjects.push_back(o);  // listed twice
  b.w.world.sortedTransparencyObjects.push_back(nullptr);
  b.Build();
  EXPECT_EQ(b.tree.PolygonCount(), 2);
  const auto order = b.Order(ZVec3(0, 0, 5));
  ASSERT_EQ(order.size(), 2u);
  for (const ZBspPolygon* p : order) {
    EXPECT_EQ(p->object, o);
    EXPECT_TRUE(p->face == &o->faceRecords[1] || p->face == &o->faceRecords[2]);
    ExpectNear(p->normal, ZVec3(0, 0, 1));
  }
}

TEST(BspPolygons, NoTranslucentFacesMakeAnEmptyTree) {
  Bsp b;
  b.Add(Square(ZVec3(0, 0, 0), 1, Textured(1)));
  b.Build();
  EXPECT_EQ(b.tree.PolygonCount(), 0);
  EXPECT_EQ(b.root.polygon, nullptr);
  EXPECT_TRUE(b.Order(ZVec3(0, 0, 5)).empty());
}

// The splitter stands in the plane x = 0; the second triangle lies flat in
// z = 0 across it, its corner A alone behind.
TEST(BspSplit, ACrossingTriangleIsCutIntoThreePieces) {
  Bsp b;
  Face cut{Triangle{ZVec3(-1, 0, 0), ZVec3(1, -0.5f, 0), ZVec3(1, 0.5f, 0)}, Glass(6)};
  cut.look.twoSided = 1;
  cut.look.shininess = 12;
  cut.uv = {ZTexCoord{0, 0}, ZTexCoord{1, 0}, ZTexCoord{1, 1}};
  cut.perCornerColours = true;
  cut.colours = {ZColor3(10, 0, 0), ZColor3(0, 20, 0), ZColor3(0, 0, 30)};
  const std::vector<ZVec3> tangents = {ZVec3(), ZVec3(), ZVec3(),
                                       ZVec3(1, 0, 0), ZVec3(0, 1, 0), ZVec3(0, 0, 1)};
  const std::vector<ZVec3> normals = {ZVec3(1, 0, 0), ZVec3(1, 0, 0), ZVec3(1, 0, 0),
                                      ZVec3(0, 0, 1), ZVec3(0, 1, 0), ZVec3(1, 0, 0)};
  // Both faces in one object, so that the cut face has tangents.
  ZObject* both = b.Add({{Triangle{ZVec3(0, -1, -1), ZVec3(0, 1, -1), ZVec3(0, 0, 1)}, Glass()}, cut}, tangents,
                        normals);
  b.Build();
  EXPECT_EQ(b.tree.SplitCount(), 1);
  const auto order = b.Order(ZVec3(5, 0, 0));
  ASSERT_EQ(order.size(), 4u);
  const ZBspPolygon* splitter = b.root.polygon;
  ASSERT_NE(splitter, nullptr);
  EXPECT_EQ(splitter->face, &both->faceRecords[0]);
  const ZFaceRecord& original = both->faceRecords[1];

  // A is alone behind: piece 0 (A, N2, N1) in the back subtree, the others
  // in front. N1 lies on C..A, N2 on A..B, both halfway.
  ASSERT_NE(b.root.back, nullptr);
  ASSERT_NE(b.root.front, nullptr);
  const ZBspPolygon* lone = b.root.back->polygon;
  ASSERT_NE(lone, nullptr);
  ExpectNear(Corner(*lone, 0), ZVec3(-1, 0, 0));
  ExpectNear(Corner(*lone, 1), ZVec3(0, -0.25f, 0));
  ExpectNear(Corner(*lone, 2), ZVec3(0, 0.25f, 0));
  EXPECT_EQ(lone->face->positions[0], original.positions[0]) << "a kept corner keeps its reference";
  // Interpolated along A..B (t = 0.5) for N2 and C..A for N1, not renormalised.
  ExpectNear(*lone->face->normals[1], ZVec3(0, 0.5f, 0.5f));
  ExpectNear(*lone->face->normals[2], ZVec3(0.5f, 0, 0.5f));
  EXPECT_FLOAT_EQ(lone->face->texCoords[1]->u, 0.5f);
  EXPECT_FLOAT_EQ(lone->face->texCoords[1]->v, 0.0f);
  EXPECT_FLOAT_EQ(lone->face->texCoords[2]->u, 0.5f);
  EXPECT_FLOAT_EQ(lone->face->texCoords[2]->v, 0.5f);
  ASSERT_NE(lone->face->tangents[1], nullptr);
  ExpectNear(*lone->face->tangents[1], ZVec3(0.5f, 0.5f, 0));
  ExpectNear(*lone->face->tangents[2], ZVec3(0.5f, 0, 0.5f));

  int pieces = 0;
  for (const ZBspPolygon* p : order) {
    if (p == splitter) continue;
    ++pieces;
    EXPECT_EQ(p->object, both);
    ExpectNear(p->normal, ZVec3(0, 0, 1));
    const ZFaceRecord& r = *p->face;
    EXPECT_NE(&r, &original);
    EXPECT_EQ(r.twoSided, 1);
    EXPECT_EQ(r.translucentMaterial, 1);
    EXPECT_EQ(r.diffuseTexture, 6);
    EXPECT_EQ(r.shininess, 12.0f);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(r.colours[k], original.colours[k]) << "colours in corner order";
    // Every piece keeps the winding, and lies on one side.
    const ZVec3 n = CrossProduct(Corner(*p, 1) - Corner(*p, 0), Corner(*p, 2) - Corner(*p, 0));
    EXPECT_GE(n.z, 0.0f);
    const bool behind = p == lone;
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(behind ? Corner(*p, k).x <= 1e-6f : Corner(*p, k).x >= -1e-6f);
  }
  EXPECT_EQ(pieces, 3);
}

TEST(BspSplit, ACoplanarFaceGoesInFrontWithTheOnPlaneFlag) {
  Bsp b;
  const Triangle splitter{ZVec3(0, 0, 0), ZVec3(1, 0, 0), ZVec3(0, 1, 0)};
  const Triangle beside{ZVec3(2, 0, 0.005f), ZVec3(3, 0, 0), ZVec3(2, 1, 0)};
  b.Add({{splitter, Glass()}, {beside, Glass()}});
  b.Build();
  ASSERT_NE(b.root.front, nullptr);
  EXPECT_EQ(b.root.back, nullptr);
  EXPECT_EQ(b.root.front->polygon->onPlane, 1);
  EXPECT_EQ(b.root.polygon->onPlane, 0);
  EXPECT_EQ(b.tree.SplitCount(), 0);
  // Drawn after the splitter from in front, before it from behind.
  EXPECT_EQ(b.Order(ZVec3(0, 0, 5)), (std::vector<const ZBspPolygon*>{b.root.polygon, b.root.front->polygon}));
  EXPECT_EQ(b.Order(ZVec3(0, 0, -5)), (std::vector<const ZBspPolygon*>{b.root.front->polygon, b.root.polygon}));
}

TEST(BspOrder, FarSideFirstAndAnEyeOnThePlaneCountsAsBehind) {
  Bsp b;
  const auto at = [](float z) { return Triangle{ZVec3(0, 0, z), ZVec3(1, 0, z), ZVec3(0, 1, z)}; };
  b.Add({{at(0), Glass()}, {at(1), Glass()}, {at(-1), Glass()}});
  b.Build();
  const ZBspPolygon* s = b.root.polygon;
  ASSERT_NE(b.root.front, nullptr);
  ASSERT_NE(b.root.back, nullptr);
  const ZBspPolygon* f = b.root.front->polygon;
  const ZBspPolygon* k = b.root.back->polygon;
  EXPECT_FLOAT_EQ(Corner(*f, 0).z, 1.0f);
  EXPECT_FLOAT_EQ(Corner(*k, 0).z, -1.0f);
  struct Case {
    float eyeZ;
    std::vector<const ZBspPolygon*> order;
  };
  for (const Case& c : {Case{5, {k, s, f}}, Case{-5, {f, s, k}}, Case{0, {f, s, k}}, Case{0.5f, {k, s, f}}}) {
    SCOPED_TRACE(c.eyeZ);
    EXPECT_EQ(b.Order(ZVec3(0.2f, 0.2f, c.eyeZ)), c.order);
  }
  EXPECT_EQ(ZBspTree::SideOfPoint(*s, ZVec3(7, -3, 0)), 1);
}

TEST(BspClassify, SidesWithAndWithoutSplitting) {
  Bsp b;
  b.Add({{Triangle{ZVec3(0, 0, 0), ZVec3(1, 0, 0), ZVec3(0, 1, 0)}, Glass()}});
  const auto face = [](float z0, float z1, float z2) {
    return Face{Triangle{ZVec3(0, 0, z0), ZVec3(1, 0, z1), ZVec3(0, 1, z2)}, Glass()};
  };
  struct Case {
    float z[3];
    int allowed, capped;
    uint8_t onPlane;
  };
  const Case cases[] = {
      {{1, 1, 1}, 0, 0, 0},          {{-1, -1, -1}, 1, 1, 0},   {{0, 0, 0.005f}, 0, 0, 1},
      {{0, 0, -1}, 1, 1, 1},         {{0, 0, 1}, 0, 0, 1},      {{1, -1, 0}, 2, 0, 1},
      {{1, -2, 0.5f}, 2, 1, 0},      {{2, -2, 1}, 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.z[0] << " " << c.z[1] << " " << c.z[2]);
    ZObject* o = AddPart(b.w.AddDrawModel(), {face(c.z[0], c.z[1], c.z[2])});
    ZBspPolygon splitter{b.w.models[0]->objects[0], ZVec3(0, 0, 1), nullptr, 0, &b.w.models[0]->objects[0]->faceRecords[0]};
    ZBspPolygon p{o, ZVec3(0, 0, 1), nullptr, 0, &o->faceRecords[0]};
    EXPECT_EQ(b.tree.ClassifyPolygon(splitter, p, true), c.allowed);
    EXPECT_EQ(p.onPlane, c.onPlane);
    EXPECT_EQ(b.tree.ClassifyPolygon(splitter, p, false), c.capped);
  }
}

TEST(BspSplit, AnEdgeAlongThePlaneHasNoCrossing) {
  const ZPlane plane = ZPlane::FromPoints(ZVec3(0, 0, 0), ZVec3(1, 0, 0), ZVec3(0, 1, 0));
  ZVec3 point(9, 9, 9);
  EXPECT_EQ(ZBspTree::IntersectEdge(plane, ZVec3(0, 0, 1), ZVec3(1, 0, 1), point), -1.0e9f);
  ExpectNear(point, ZVec3(9, 9, 9));
  EXPECT_FLOAT_EQ(ZBspTree::IntersectEdge(plane, ZVec3(0, 0, 1), ZVec3(0, 0, -3), point), 0.25f);
  ExpectNear(point, ZVec3(0, 0, 0));
}

// N faces that all cross one another: the splits stop at N, every piece is
// walked once, and the arrays pieces point into never move (ASan).
TEST(BspSplit, MutuallyCrossingFacesSplitAtMostOncePerFace) {
  for (int n : {2, 12, 40}) {
    SCOPED_TRACE(n);
    Bsp b;
    std::vector<Face> faces;
    for (int i = 0; i < n; ++i) {
      // Upright triangles through the z axis, at angles spread over pi.
      const float a = 3.14159265f * static_cast<float>(i) / static_cast<float>(n);
      const ZVec3 d(std::cos(a), std::sin(a), 0);
      faces.push_back({Triangle{d * -2.0f + ZVec3(0, 0, -1), d * 2.0f + ZVec3(0, 0, -1), ZVec3(0, 0, 2) + d * 0.3f},
                       Glass()});
    }
    b.Add(faces, std::vector<ZVec3>(static_cast<size_t>(3 * n), ZVec3(1, 0, 0)));
    b.Build();
    EXPECT_GE(b.tree.SplitCount(), 1);
    EXPECT_LE(b.tree.SplitCount(), n);
    const auto order = b.Order(ZVec3(3, 1, 0.5f));
    EXPECT_EQ(order.size(), static_cast<size_t>(n + 2 * b.tree.SplitCount()));
    for (const ZBspPolygon* p : order)
      for (int k = 0; k < 3; ++k) {
        const ZVec3 c = Corner(*p, k);
        EXPECT_TRUE(std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z));
      }
  }
}

TEST(BspSplit, ManyRandomFacesAndManyParallelOnes) {
  Bsp b;
  std::mt19937 random(7);
  std::uniform_real_distribution<float> at(-10.0f, 10.0f);
  std::vector<Face> faces;
  for (int i = 0; i < 300; ++i) faces.push_back({Triangle{ZVec3(at(random), at(random), at(random)),
                                                          ZVec3(at(random), at(random), at(random)),
                                                          ZVec3(at(random), at(random), at(random))},
                                                 Glass()});
  b.Add(faces);
  // Parallel faces: each the front child of the one before.
  std::vector<Face> layers;
  for (int i = 0; i < 2000; ++i) {
    const float z = 100.0f + 0.05f * static_cast<float>(i);
    layers.push_back({Triangle{ZVec3(50, 50, z), ZVec3(51, 50, z), ZVec3(50, 51, z)}, Glass()});
  }
  b.Add(layers);
  b.Build();
  EXPECT_LE(b.tree.SplitCount(), b.tree.PolygonCount());
  EXPECT_EQ(b.Order(ZVec3(0, 0, 0)).size(), static_cast<size_t>(b.tree.PolygonCount() + 2 * b.tree.SplitCount()));
}

// A tree as deep as a large model's parallel faces could make it: walked
// and destroyed without recursing that deep.
TEST(BspOrder, AVeryDeepTreeIsWalkedAndDestroyed) {
  Bsp b;
  ZObject* o = b.Add({{Triangle{ZVec3(0, 0, 0), ZVec3(1, 0, 0), ZVec3(0, 1, 0)}, Glass()}});
  b.Build();
  ZBspNode* tip = &b.root;
  constexpr int kDepth = 300000;
  for (int i = 0; i < kDepth; ++i) {
    tip->front = new ZBspNode;
    tip = tip->front;
    tip->polygon = new ZBspPolygon{o, ZVec3(0, 0, 1), nullptr, 0, &o->faceRecords[0]};
  }
  EXPECT_EQ(b.Order(ZVec3(0, 0, 1)).size(), static_cast<size_t>(kDepth + 1));
  DestroyBspNode(&b.root);
  EXPECT_EQ(b.root.front, nullptr);
  EXPECT_EQ(b.root.polygon, nullptr);
}

// Faces in one plane, or in parallel planes, as many glass panes make them:
// the build's work grows with their number, not with its square, and the
// order stays back to front.
TEST(BspBuild, CoplanarAndParallelFacesCostAboutTheirNumber) {
  auto faces = [](int n, bool parallel) {
    std::vector<Face> out;
    for (int i = 0; i < n; ++i) {
      const float x = static_cast<float>(i % 40) * 2.0f, y = static_cast<float>(i / 40) * 2.0f;
      // Parallel: each face in its own plane, in the order a row of panes
      // gives (the worst for a first-polygon splitter).
      const float z = parallel ? 0.05f * static_cast<float>(i) : 0.0f;
      out.push_back({Triangle{ZVec3(x, y, z), ZVec3(x + 1, y, z), ZVec3(x, y + 1, z)}, Glass()});
    }
    return out;
  };
  for (bool parallel : {false, true}) {
    SCOPED_TRACE(parallel ? "parallel" : "coplanar");
    int64_t work[2] = {0, 0};
    for (int twice = 0; twice < 2; ++twice) {
      const int n = 1000 * (1 + twice);
      Bsp b;
      b.Add(faces(n, parallel));
      b.Build();
      EXPECT_EQ(b.tree.SplitCount(), 0);
      work[twice] = b.tree.BuildWork();
      const auto order = b.Order(ZVec3(0, 0, 0.025f * static_cast<float>(n)));
      ASSERT_EQ(order.size(), static_cast<size_t>(n));
      if (parallel) {
        // Below the eye in rising z, above it in falling z: the far first.
        const float eye = 0.025f * static_cast<float>(n);
        std::vector<float> below, above;
        for (const ZBspPolygon* p : order) (Corner(*p, 0).z < eye ? below : above).push_back(Corner(*p, 0).z);
        EXPECT_TRUE(std::is_sorted(below.begin(), below.end()));
        EXPECT_TRUE(std::is_sorted(above.rbegin(), above.rend()));
        EXPECT_EQ(below.size() + above.size(), static_cast<size_t>(n));
      }
    }
    EXPECT_LE(work[0], 6 * 1000 * 10) << "about n log n";
    EXPECT_LE(static_cast<double>(work[1]), 2.6 * static_cast<double>(work[0])) << work[0] << " then " << work[1];
  }
}

// In a long run of faces in one plane the splitter keeps them all: drawn
// after it in their order from in front, before it in reverse from behind,
// each with the on-plane flag.
TEST(BspBuild, ALongCoplanarRunStaysInOneNode) {
  Bsp b;
  std::vector<Face> faces;
  constexpr int kFaces = ZBspTree::kParallelRun + 8;
  for (int i = 0; i < kFaces; ++i) {
    const float x = 2.0f * static_cast<float>(i);
    faces.push_back({Triangle{ZVec3(x, 0, 0), ZVec3(x + 1, 0, 0), ZVec3(x, 1, 0)}, Glass()});
  }
  ZObject* o = b.Add(faces);
  b.Build();
  EXPECT_EQ(b.root.front, nullptr);
  EXPECT_EQ(b.root.back, nullptr);
  std::vector<const ZBspPolygon*> inOrder;
  for (int i = 0; i < kFaces; ++i) {
    const ZBspPolygon* p = nullptr;
    for (const ZBspPolygon* q = b.root.polygon; q; q = q->next)
      if (q->face == &o->faceRecords[static_cast<size_t>(i)]) p = q;
    ASSERT_NE(p, nullptr) << i;
    EXPECT_EQ(p->onPlane, i == 0 ? 0 : 1);
    inOrder.push_back(p);
  }
  EXPECT_EQ(b.root.polygon, inOrder[0]);
  EXPECT_EQ(b.Order(ZVec3(0, 0, 5)), inOrder);
  EXPECT_EQ(b.Order(ZVec3(0, 0, -5)), std::vector<const ZBspPolygon*>(inOrder.rbegin(), inOrder.rend()));
}
