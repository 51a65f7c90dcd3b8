// A click on an actor the whole way: the pointer over the medkit's place on
// the screen, the world's render with its GL selection pass, the nearest
// hit's pick id to the actor manager, and the medkit's click record healing
// the player.
#include <GL/glew.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include "motion_world.h"
#include "platform/events.h"
#include "support/gl_context.h"

using namespace mwt;

namespace {

constexpr int kSize = 256;

struct ClickScene {
  MotionWorld w;
  ZActor* player = nullptr;
  ZActor* medkit = nullptr;

  ClickScene() {
    w.engine.running = 1;
    ZActor& playerTemplate = w.Template({}, u"hero");
    ZActor& medkitTemplate = w.Template({}, u"medkit");
    auto* heal = new ZActorEvent;
    heal->kind = ACTION_TRANSFER_HEALTH;
    heal->healthAmount = 300.0f;
    heal->removeGiver = true;
    medkitTemplate.events[EVENTS_ON_LEFT_CLICK].push_back(heal);
    // The player stands out of sight; the medkit lies below the eye.
    player = &w.Spawn(playerTemplate, ZVec3(500, 500, 0), 0.0f, nullptr, u"hero1");
    player->health = 500.0f;
    w.world.activeActor = player;
    medkit = &w.Spawn(medkitTemplate, ZVec3(3, 2, 0), 0.0f, nullptr, u"medkit1");
  }
  ~ClickScene() { plat::ResetEvents(); }

  // The view the camera update would load: its projection, and an eye 30
  // above the medkit looking down.
  void LoadView() {
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(w.camera->GetFieldOfView(), 1.0, w.camera->GetNearZ(), w.camera->GetFarZ());
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0, 0, 30, 0, 0, 0, 0, 1, 0);
  }
  // The client pixel (y down) where a world point appears.
  plat::Point Projected(const ZVec3& p) {
    LoadView();
    GLdouble model[16], projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLdouble x = 0, y = 0, z = 0;
    EXPECT_EQ(gluProject(p.x, p.y, p.z, model, projection, viewport, &x, &y, &z), GL_TRUE);
    return {static_cast<int32_t>(x + 0.5), kSize - static_cast<int32_t>(y + 0.5)};
  }
  // The input's click at the pointer, then one frame's render.
  void ClickAt(plat::Point at) {
    plat::ResetEvents();
    plat::InjectMouseMove(at.x, at.y);
    w.engine.clickPending = 1;
    LoadView();
    w.engine.renderMode = kGlRender;
    w.world.Render();
  }
  // By address only: a removed medkit is deleted.
  bool MedkitLive() const {
    const auto& live = w.world.actorManager->LiveActors();
    return std::find(live.begin(), live.end(), medkit) != live.end();
  }
};

}  // namespace

TEST(ClickEndToEnd, AClickOnTheMedkitHealsThePlayer) {
  VTEST_GL_CONTEXT(gl, kSize, kSize);
  ClickScene s;
  const plat::Point onMedkit = s.Projected(s.medkit->position);
  ASSERT_GT(onMedkit.x, 0);
  ASSERT_LT(onMedkit.x, kSize);

  // Beside it, on empty ground: nothing.
  s.ClickAt({onMedkit.x - 60, onMedkit.y + 60});
  EXPECT_FLOAT_EQ(s.player->health, 500.0f);
  EXPECT_TRUE(s.MedkitLive());

  const auto medkitName = static_cast<uint32_t>(s.medkit->objects[0]->selectionName);
  s.ClickAt(onMedkit);  // the medkit is deleted in the click
  EXPECT_EQ(s.w.world.lastPickedName, medkitName);
  EXPECT_FLOAT_EQ(s.player->health, 800.0f);
  EXPECT_FALSE(s.MedkitLive());
  EXPECT_EQ(s.w.engine.clickPending, 0);
  GLint mode = 0;
  glGetIntegerv(GL_RENDER_MODE, &mode);
  EXPECT_EQ(mode, GL_RENDER);
}
