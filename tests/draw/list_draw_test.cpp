// The terrain and structure lists draw their models: hidden terrain only
// for picking, hidden structures never.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>

#include "draw/draw_fixture.h"
#include "model/model_list.h"

using namespace mtest;
using namespace drawtest;

namespace {

// A red square of side 0.8 centred on (cx, 0).
ZValueList Square(const std::string& kind, float cx, bool hidden) {
  // With half-side 0.4, cx = -0.5 spans -0.9 .. -0.1 and cx = 0.5 spans 0.1 .. 0.9, so the shown
  // and hidden squares sit in separate halves of the view.
  const std::vector<ZVec3> v = {{cx - 0.4f, -0.4f, 0}, {cx + 0.4f, -0.4f, 0}, {cx + 0.4f, 0.4f, 0}, {cx - 0.4f, 0.4f, 0}};
  ZValueList header;
  // A hidden square differs only by a DRAW 0 entry in its header.
  if (hidden) header.Str(u"DRAW").Int(0);
  ZValueList materials;
  materials.Str(u"MATERIALS").Append(Material(1, 255, 0, 0)).Str(u"END_MATERIALS");
  return Model("4.2", kind, {Block("square", v, {{0, 1, 2}, {0, 2, 3}}, {}, materials)}, header);
}

}  // namespace

TEST(ListDraw, HiddenTerrainIsPickedAndHiddenStructuresAreNot) {
  VTEST_GL_CONTEXT(gl, kSize, kSize);
  Fixture fx;
  MessageLog log;
  // Pointing the project folder at the fixture's directory lets LoadFolder find the models written
  // below under models/terrain and models/structures.
  fx.engine.projectFolder = U(fx.dir.Path().string());
  for (const char* folder : {"terrain", "structures"}) {
    const std::string kind = folder == std::string("terrain") ? "TERRAIN" : "STRUCTURE";
    // The pick checks below take Models()[0] as the a_shown square and Models()[1] as the b_hidden
    // one in each list.
    fx.dir.Write(std::string("models/") + folder + "/a_shown.zmm", WriteTextValues(Square(kind, -0.5f, false).entries));
    fx.dir.Write(std::string("models/") + folder + "/b_hidden.zmm", WriteTextValues(Square(kind, 0.5f, true).entries));
  }
  ZTerrainList terrain(&fx.engine);
  ZStructureList structures(&fx.engine);
  ASSERT_EQ(terrain.LoadFolder(fx.engine.projectFolder), 0);
  ASSERT_EQ(structures.LoadFolder(fx.engine.projectFolder), 0);
  ASSERT_EQ(terrain.Models().size(), 2u);
  ASSERT_EQ(structures.Models().size(), 2u);
  EXPECT_TRUE(log.texts.empty());

  // The view is set after loading so the engine's frustum covers both squares when the lists draw.
  LookAtUnitSquare(fx.engine);
  glDisable(GL_LIGHTING);

  auto pick = [&fx](ZModelList& list, auto draw) {
    GLuint buffer[64] = {};
    glSelectBuffer(64, buffer);
    glRenderMode(GL_SELECT);
    glInitNames();
    fx.engine.renderMode = kGlSelect;
    draw();
    fx.engine.renderMode = kGlRender;
    std::vector<int32_t> names;
    const GLint hits = glRenderMode(GL_RENDER);
    // Each hit record is a name count, min depth and max depth, then the names, so a single-name
    // hit keeps its name at at + 3 and the next record starts 3 + count further on.
    for (GLint h = 0, at = 0; h < hits; ++h, at += 3 + buffer[at])
      if (buffer[at] == 1) names.push_back(static_cast<int32_t>(buffer[at + 3]));
    return names;
  };
  auto nameOf = [](ZModelList& list, int i) { return list.Models()[i]->objects[0]->selectionName; };
  EXPECT_EQ(pick(terrain, [&] { terrain.Draw(); }), (std::vector<int32_t>{nameOf(terrain, 0), nameOf(terrain, 1)}));
  EXPECT_EQ(pick(structures, [&] { structures.Draw(); }), (std::vector<int32_t>{nameOf(structures, 0)}));

  // Drawn outside picking: give the models buffers (the scene octree draws
  // terrain and structures otherwise), then only the shown ones appear.
  for (ZModelList* list : {static_cast<ZModelList*>(&terrain), static_cast<ZModelList*>(&structures)})
    for (ZModel* m : list->Models()) m->objects[0]->BuildVertexBuffers();
  auto pixel = [&gl](int x) {
    uint8_t rgb[3];
    gl.Pixel(x, kSize / 2, rgb);
    return std::array<int, 3>{rgb[0], rgb[1], rgb[2]};
  };
  for (ZModelList* list : {static_cast<ZModelList*>(&terrain), static_cast<ZModelList*>(&structures)}) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Resetting the count makes the check below see only this list's triangles.
    fx.engine.triangleCount = 0;
    if (list == &terrain)
      terrain.Draw();
    else
      structures.Draw();
    // Column 16 of 64 is x = -0.5, the shown square's centre; column 48 is x = 0.5, the hidden
    // one's.
    EXPECT_EQ(pixel(kSize / 4), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(pixel(3 * kSize / 4), (std::array<int, 3>{0, 0, 0}));
    // Two triangles means only the shown square was drawn.
    EXPECT_EQ(fx.engine.triangleCount, 2);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
