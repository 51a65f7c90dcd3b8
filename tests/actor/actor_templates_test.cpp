// Load stage 4 over real actor folders: template order, the camera actor,
// script-only and sky-dome templates, the saved-world flag and failing
// templates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/actor_manager.h"
#include "core/engine.h"
#include "core/world.h"
#include "model/model_files.h"
#include "render/camera.h"
#include "support/test_support.h"

namespace {

using mtest::U;

// An actor model file whose header names the model and its instance.
std::string ActorModel(const std::string& name, const std::string& instance, bool scriptOnly = false) {
  // Builds the model text. It holds header values with the model's name and its instance name, an
  // optional SCRIPT_ONLY flag, one cube object and the common footer.
  ZValueList v;
  v.Str(u"ZMODEL").Str(u"4.2").Str(u"ACTOR").Str(U(name)).Str(U(instance));
  if (scriptOnly) v.Str(u"SCRIPT_ONLY").Str(u"1");
  v.Str(u"OBJECTS").Append(mtest::Cube()).Str(u"END_OBJECTS").Append(mtest::Footer());
  return WriteTextValues(v.entries);
}

// A project folder on disk with an engine, a world whose current camera exists before loading, and
// a log that captures message boxes; models/actors starts empty for each test to fill.
struct Project {
  vtest::TempDir dir;
  ZEngine engine;
  ZWorld world{&engine};
  mtest::MessageLog messages;

  Project() {
    engine.world = &world;
    engine.projectFolder = U(dir.Path().string());
    auto* camera = new ZCamera(&engine);
    world.cameras.push_back(camera);
    world.currentCamera = camera;
    dir.MakeDir("models/actors");
  }
  // Frees every actor the load made before the world goes.
  ~Project() { world.actorManager->Clear(); }
  ZActorManager& actors() { return *world.actorManager; }
  void Write(const std::string& rel, const std::string& bytes) { dir.Write("models/actors/" + rel, bytes); }
  // Script files are written with CRLF line ends.
  void Script(const std::string& rel, const std::string& text) { Write(rel, vtest::Crlf(text)); }

  std::vector<ZString> LiveNames() {
    std::vector<ZString> names;
    for (const ZActor* a : actors().GetLiveActors()) names.push_back(a->secondName);
    return names;
  }
  std::vector<ZString> TemplateNames() {
    std::vector<ZString> names;
    for (int i = 0; i < actors().GetTemplateCount(); ++i) names.push_back(actors().GetTemplate(i)->templateName.str());
    return names;
  }

  // Alpha with three "create" lines; Beta/beta script-only with two; delta
  // without a script; Gamma a sky dome; E.ZMM is no template.
  void WriteMixedFolder() {
    Write("Alpha.zmm", ActorModel("Alpha", "alphaone"));
    Script("Alpha.txt",
           "create 10 0 0 0 0 0 \"a1\"\n"
           "create 20 0 0 0 0 90 \"a2\"\n"
           "create 30 0 0 0 0 0 \"a3\"\n");
    Write("Beta/beta.zmm", ActorModel("Beta", "betaone", true));
    Script("Beta/beta.txt", "create 1 1 0 0 0 0 \"b1\"\ncreate 2 2 0 0 0 0 \"b2\"\n");
    Write("delta.zmm", ActorModel("Delta", "deltaone"));
    Write("Gamma.zmm", ActorModel("Gamma", "gammaone"));
    Script("Gamma.txt", "skydome\ncreate 5 5 5 0 0 0 \"g1\"\n");
    Write("E.ZMM", ActorModel("E", "eone"));
  }
};

// Live actors follow folder order after the camera actor: each model's own instance, then its
// script's create lines in order. Beta is script-only, so only b1 and b2 appear. delta has no
// script, yet its instance is spawned and one message names it. Gamma, the sky dome, adds no live
// actor, and E.ZMM is skipped. Template names come out lower-case.
TEST(ActorTemplates, FolderOrderRolesAndTheMissingScript) {
  Project p;
  p.WriteMixedFolder();
  ASSERT_EQ(p.actors().LoadActorTemplates(), 0);

  EXPECT_EQ(p.LiveNames(), (std::vector<ZString>{u"camera", u"alphaone", u"a1", u"a2", u"a3", u"b1", u"b2", u"deltaone"}));
  EXPECT_EQ(p.actors().GetTemplateCount(), 4);
  EXPECT_EQ(p.TemplateNames(), (std::vector<ZString>{u"alpha", u"beta", u"delta", u"gamma"}));
  ASSERT_NE(p.world.skyDome, nullptr);
  EXPECT_EQ(p.world.skyDome->templateName, ZStringView(u"gamma"));

  const std::vector<ZActor*> live = p.actors().GetLiveActors();
  // A create line gives position first and rotation after: a1's first number is x = 10, and a2's
  // sixth is rotation[2] = 90; live[5] is b1.
  EXPECT_EQ(live[2]->position.x, 10.0f);
  EXPECT_EQ(live[3]->rotation[2], 90.0f);
  EXPECT_EQ(live[5]->templateName, ZStringView(u"beta"));

  ASSERT_EQ(p.messages.texts.size(), 1u);
  EXPECT_EQ(p.messages.captions[0], u"Missing Script File!");
  const ZString& text = p.messages.texts[0];
  // Only the end of the text is checked.
  const ZString tail = u"delta.zms\nis missing.";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST(ActorTemplates, SavedWorldFlagMakesTemplatesAndTheCameraOnly) {
  Project p;
  p.WriteMixedFolder();
  // With loadSavedGame set, templates still load, but no instance or create line spawns.
  p.engine.loadSavedGame = 1;
  ASSERT_EQ(p.actors().LoadActorTemplates(), 0);
  EXPECT_EQ(p.actors().GetTemplateCount(), 4);
  EXPECT_EQ(p.LiveNames(), (std::vector<ZString>{u"camera"}));
}

TEST(ActorTemplates, EmptyFolderLeavesTheCameraActorAlone) {
  Project p;
  // The camera actor copies the current camera's position. It is invisible, has zero radius and
  // collides neither way.
  p.world.currentCamera->position = ZVec3(5, 6, 7);
  ASSERT_EQ(p.actors().LoadActorTemplates(), 0);
  const std::vector<ZActor*> live = p.actors().GetLiveActors();
  ASSERT_EQ(live.size(), 1u);
  ZActor* camera = live[0];
  EXPECT_EQ(camera, p.actors().CameraActor());
  EXPECT_TRUE(camera->cameraActor);
  EXPECT_EQ(camera->secondName, u"camera");
  EXPECT_EQ(camera->templateName, ZStringView(u"camera"));
  EXPECT_EQ(camera->visible, 0);
  EXPECT_EQ(camera->groundHalfSize, 0.0f);
  EXPECT_FALSE(camera->collidesAgainstOthers);
  EXPECT_FALSE(camera->othersCollideAgainst);
  EXPECT_EQ(camera->position.x, 5.0f);
  EXPECT_EQ(p.actors().GetTemplateCount(), 0);
  EXPECT_TRUE(p.messages.texts.empty());
}

TEST(ActorTemplates, ModelWithThreeCreateLinesSpawnsItsOwnInstanceFirst) {
  Project p;
  p.Write("box.zmm", ActorModel("Box", "boxone"));
  p.Script("box.txt", "create 0 0 0 0 0 0 \"c\"\ncreate 0 0 0 0 0 0 \"b\"\ncreate 0 0 0 0 0 0 \"a\"\n");
  ASSERT_EQ(p.actors().LoadActorTemplates(), 0);
  // Script order is kept, not sorted by name.
  EXPECT_EQ(p.LiveNames(), (std::vector<ZString>{u"camera", u"boxone", u"c", u"b", u"a"}));
  // Each live actor's radius is its own; only the camera actor's is 0.
  EXPECT_GT(p.actors().GetLiveActors()[1]->groundHalfSize, 0.0f);
}

TEST(ActorTemplates, CorruptModelStopsTheLoadAndKeepsWhatCameBefore) {
  Project p;
  p.Write("a.zmm", ActorModel("A", "aone"));
  p.Script("a.txt", "\n");
  p.Write("b.zmm", ActorModel("B", "bone"));
  p.Script("b.txt", "\n");
  std::string corrupt = ActorModel("C", "cone");
  // Cut in half, c.zmm stops the load with result 2 and a File Error message. a and b stay loaded
  // with their instances, and d is never reached.
  corrupt.resize(corrupt.size() / 2);
  p.Write("c.zmm", corrupt);
  p.Write("d.zmm", ActorModel("D", "done"));
  p.Script("d.txt", "\n");

  EXPECT_EQ(p.actors().LoadActorTemplates(), 2);
  EXPECT_EQ(p.TemplateNames(), (std::vector<ZString>{u"a", u"b"}));
  EXPECT_EQ(p.LiveNames(), (std::vector<ZString>{u"camera", u"aone", u"bone"}));
  ASSERT_FALSE(p.messages.captions.empty());
  EXPECT_EQ(p.messages.captions.back(), u"File Error");
}

TEST(ActorTemplates, FailingScriptFreesItsTemplateAndEveryPointerToIt) {
  Project p;
  p.Write("hero.zmm", ActorModel("Hero", "heroone"));
  // The first two lines point world fields at the template before the unknown word fails the
  // script with result 4. Every such pointer must be null afterwards, and no template remains.
  p.Script("hero.txt", "makeactive\nskydome\nnosuchword\n");
  EXPECT_EQ(p.actors().LoadActorTemplates(), 4);
  EXPECT_EQ(p.world.activeActor, nullptr);
  EXPECT_EQ(p.world.skyDome, nullptr);
  EXPECT_EQ(p.engine.modelBeingLoaded, nullptr);
  EXPECT_EQ(p.actors().GetTemplateCount(), 0);
  EXPECT_EQ(p.LiveNames(), (std::vector<ZString>{u"camera"}));
}

}  // namespace
