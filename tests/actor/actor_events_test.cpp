/*
 * Exercises the actor manager's per-actor event dispatch (FireActorEvents), and in one test its
 * per-frame Update. The cases cover proximity records that fire on crossing a radius, volume enter
 * and exit, clip-end win and lose marks, zero-health damage, particle timing, sound copies and
 * bitmap display. Each test adds records to a template with AddRecord before spawning from it. It
 * then sets the spawned actor's state and calls the dispatch directly. The Pair helper lets the
 * proximity tests give the watcher-to-walker distance, as squared values, at the frame start and
 * now.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "actor/gui/gui_manager.h"
#include "media/particle_kinds.h"
#include "media/particle_manager.h"
#include "media/sound_manager.h"
#include "motion_world.h"
#include "sound/wav_files.h"

using namespace mwt;

namespace {

// Two live actors: the watcher (with its records) at the origin and a
// walker; the manager's cells for them hold p at the frame start and c now.
struct Pair {
  MotionWorld w;
  ZActor* watcherTemplate = nullptr;
  ZActor* watcher = nullptr;
  ZActor* walker = nullptr;

  // Only the template is made here, so each test can add its records to it before Spawn creates
  // the watcher from it.
  Pair() {
    watcherTemplate = &w.Template({{"wave", "MISC", "CYCLIC"}}, u"watcher");
  }
  void Spawn() {
    watcher = &w.Spawn(*watcherTemplate, ZVec3());
    walker = &w.Spawn(w.Template({}, u"walker"), ZVec3(1000, 0, 0));
  }
  // p and c are squared distances. The walker is placed at sqrt(p) for the full matrix pass, then
  // moved to sqrt(c) with only its own row refreshed, so the manager sees p as before and c as
  // now. For example, Distances(10000, 6400) moves the walker from 100 to 80 units away.
  void Distances(float p, float c) {
    walker->position = ZVec3(std::sqrt(p), 0, 0);
    w.manager().ComputeDistanceMatrix();
    walker->position = ZVec3(std::sqrt(c), 0, 0);
    w.manager().UpdateDistanceRow(walker, w.IndexOf(*walker), false);
  }
  void Fire() { w.manager().FireActorEvents(watcher, w.IndexOf(*watcher)); }
};

}  // namespace

TEST(ActorEvents, ProximityCrossings) {
  struct Case {
    const char* name;
    float p, c;
    bool onLeave;
    bool starts;
  };
  // The radius is 90 (8100 squared) and only a strict crossing fires. Landing on 8100 or leaving
  // from exactly 8100 starts nothing. An onLeave record fires only on the outward move (80 to
  // 100), and staying inside (80 to 70) fires neither kind.
  const Case cases[] = {{"inward", 10000, 6400, false, true},
                        {"to exactly the radius", 10000, 8100, false, false},
                        {"from exactly the radius", 8100, 6400, false, false},
                        {"outward", 6400, 10000, false, false},
                        {"leave record, inward", 10000, 6400, true, false},
                        {"leave record, outward", 6400, 10000, true, true},
                        {"staying inside", 6400, 4900, false, false}};
  for (const Case& c : cases) {
    Pair pair;
    ZActorEvent* r = AddRecord(*pair.watcherTemplate, EVENTS_ON_PROXIMITY, ACTION_ANIMATE);
    r->targetName = u"walker";
    r->actionName = u"wave";
    r->radiusSquared = 8100;
    r->onLeave = c.onLeave;
    pair.Spawn();
    pair.Distances(c.p, c.c);
    pair.Fire();
    EXPECT_EQ(pair.watcher->IsCurrentAnimation(u"wave"), c.starts) << c.name;
  }
}

TEST(ActorEvents, BrightenAndEnableFollowTheCrossings) {
  Pair pair;
  ZActorEvent* brighten = AddRecord(*pair.watcherTemplate, EVENTS_ON_PROXIMITY, ACTION_BRIGHTEN);
  brighten->targetName = u"walker";
  brighten->radiusSquared = 8100;
  ZActorEvent* enable = AddRecord(*pair.watcherTemplate, EVENTS_ON_PROXIMITY, ACTION_ENABLE);
  enable->targetName = u"walker";
  enable->radiusSquared = 8100;
  pair.Spawn();
  ZActor& a = *pair.watcher;
  // The first vertex colour at spawn is the undimmed reference for both checks below.
  ASSERT_FALSE(a.objects[0]->plainVertices.empty());
  const uint8_t bright = a.objects[0]->plainVertices[0].colour[0];
  ASSERT_GT(bright, 100);

  // Start dimmed and disabled, so the inward crossing has both flags to undo.
  a.dimmed = 1;
  a.enabled = false;
  pair.Distances(10000, 6400);
  pair.Fire();
  EXPECT_EQ(a.dimmed, 0);
  EXPECT_TRUE(a.enabled);
  EXPECT_EQ(a.objects[0]->plainVertices[0].colour[0], bright);

  pair.Distances(6400, 10000);
  pair.Fire();
  EXPECT_EQ(a.dimmed, 1);
  EXPECT_FALSE(a.enabled);
  // Leaving the radius dims again and scales the red channel to about 0.411 of the bright value;
  // for example, 200 becomes about 82.
  EXPECT_NEAR(a.objects[0]->plainVertices[0].colour[0], bright * 0.411f, 1.0f);
}

TEST(ActorEvents, AnAnimatingProximityRecordEndsTheDispatch) {
  // Without the crossing only the volume record fires: the watcher moves from x -5 into the box
  // around the origin and wins. With the crossing, the proximity record starts its clip first, the
  // later win record is not reached, and gameOver stays 0.
  for (bool crossing : {false, true}) {
    Pair pair;
    ZActorEvent* near = AddRecord(*pair.watcherTemplate, EVENTS_ON_PROXIMITY, ACTION_ANIMATE);
    near->targetName = u"walker";
    near->actionName = u"wave";
    near->radiusSquared = 8100;
    ZActorEvent* goal = AddRecord(*pair.watcherTemplate, EVENTS_ON_ENTER_VOLUME, ACTION_WIN_OR_LOSE);
    goal->volumeMin = ZVec3(-1, -1, -1);
    goal->volumeMax = ZVec3(1, 1, 1);
    goal->isWin = true;
    pair.Spawn();
    pair.watcher->previousPosition = ZVec3(-5, 0, 0);
    pair.Distances(10000, crossing ? 6400 : 10000);
    pair.Fire();
    EXPECT_EQ(pair.w.engine.gameOver, crossing ? 0 : 1) << crossing;
  }
}

TEST(ActorEvents, VolumesIncludeTheirBounds) {
  struct Case {
    const char* name;
    ZVec3 from, to;
    bool enters, exits;
  };
  // The box spans 0 to 10 on each axis and its bounds count as inside. A move ending on x 10
  // enters, a move to 10.01 exits, and a move from one corner to the opposite corner neither
  // enters nor exits.
  const Case cases[] = {{"onto the far face", ZVec3(-1, 5, 5), ZVec3(10, 5, 5), true, false},
                        {"past it", ZVec3(5, 5, 5), ZVec3(10.01f, 5, 5), false, true},
                        {"inside all along", ZVec3(0, 0, 0), ZVec3(10, 10, 10), false, false}};
  for (const Case& c : cases) {
    MotionWorld w;
    ZActor& tmpl = w.Template({});
    ZActorEvent* enter = AddRecord(tmpl, EVENTS_ON_ENTER_VOLUME, ACTION_WIN_OR_LOSE);
    ZActorEvent* exit = AddRecord(tmpl, EVENTS_ON_EXIT_VOLUME, ACTION_WIN_OR_LOSE);
    for (ZActorEvent* r : {enter, exit}) {
      r->volumeMin = ZVec3(0, 0, 0);
      r->volumeMax = ZVec3(10, 10, 10);
    }
    enter->isWin = true;
    ZActor& a = w.Spawn(tmpl, c.to);
    a.previousPosition = c.from;
    w.manager().FireActorEvents(&a, w.IndexOf(a));
    EXPECT_EQ(w.engine.gameOver, c.enters || c.exits) << c.name;
    EXPECT_EQ(w.engine.win, c.enters) << c.name;
    EXPECT_EQ(w.engine.lose, c.exits) << c.name;
  }
}

TEST(ActorEvents, AClipWithBothMarksWinsAndLoses) {
  MotionWorld w;
  ZActor& a = w.Spawn(w.Template({{"end", "MISC", "SINGLE", 4}}), ZVec3());
  // With both marks set, one clip end sets win and lose together in a single dispatch.
  a.clips[0].winsGame = a.clips[0].losesGame = 1;
  a.StartAnimation(0);
  a.clipEnded = 1;
  w.manager().FireActorEvents(&a, w.IndexOf(a));
  EXPECT_EQ(w.engine.gameOver, 1);
  EXPECT_EQ(w.engine.win, 1);
  EXPECT_EQ(w.engine.lose, 1);
}

TEST(ActorEvents, ZeroHealthHurtsTheAttackTargetEveryFrame) {
  MotionWorld w;
  ZActor& tmpl = w.Template({{"fall", "MISC", "CYCLIC"}});
  ZActorEvent* r = AddRecord(tmpl, EVENTS_ON_ZERO_HEALTH, ACTION_CHANGE_HEALTH);
  r->healthAmount = -5.0f;
  r->actionName = u"fall";
  ZActor& a = w.Spawn(tmpl, ZVec3());
  ZActor& target = w.Spawn(w.Template({}), ZVec3(50, 0, 0));
  a.attackTarget = &target;
  // While health is above zero the record does nothing, so the target keeps its 1000.
  w.manager().Update(0.1f);
  EXPECT_EQ(target.health, 1000.0f) << "alive: nothing";
  a.health = 0.0f;
  // Three frames at -5 each take the target from 1000 to 985. While a target is set, the record's
  // clip is not played.
  for (int i = 0; i < 3; ++i) w.manager().Update(0.1f);
  EXPECT_EQ(target.health, 985.0f);
  EXPECT_FALSE(a.IsCurrentAnimation(u"fall"));
  // Without a target the actor plays the record's clip instead.
  a.attackTarget = nullptr;
  w.manager().Update(0.1f);
  EXPECT_TRUE(a.IsCurrentAnimation(u"fall"));
}

TEST(ActorEvents, ParticleTimingFollowsTheClip) {
  struct Case {
    float playback;
    int32_t clip;
    float lifetime;
    float delay, lifetimeAfter;
  };
  // An endless system stays endless.
  for (const Case& c : {Case{0.5f, 0, 2.0f, 2.0f, 4.0f}, Case{2.0f, 0, -1.0f, 0.5f, -1.0f}}) {
    MotionWorld w;
    ASSERT_NE(w.world.particleManager->RegisterFireSystem(u"fire"), nullptr);
    ZActor& tmpl = w.Template({{"blaze", "MISC", "CYCLIC"}});
    ZActorEvent* r = AddRecord(tmpl, EVENTS_ON_ANIMATION_START, ACTION_CREATE_PARTICLE_SYSTEM);
    r->animationIndex = 0;
    r->particleParams.templateName = u"fire";
    r->particleParams.instanceName = u"flames";
    r->particleParams.startDelay = 1.0f;
    r->particleParams.lifetime = c.lifetime;
    ZActor& a = w.Spawn(tmpl, ZVec3());
    a.clips[0].playbackSpeed = c.playback;
    a.StartAnimation(0);
    // One short frame, so the frame counter reads 1 when the animation-start record is dispatched.
    w.Frame(a, 0.01f);
    ASSERT_EQ(a.frameCounter, 1);
    w.manager().FireActorEvents(&a, w.IndexOf(a));
    const auto& live = w.world.particleManager->LiveSystems();
    ASSERT_EQ(live.size(), 1u);
    // Start delay and lifetime are divided by the clip's playback speed. At 0.5, a delay of 1
    // becomes 2 and a lifetime of 2 becomes 4. At 2, the delay becomes 0.5 and a lifetime of -1 is
    // kept as it is.
    EXPECT_FLOAT_EQ(live[0]->startDelay, c.delay);
    EXPECT_FLOAT_EQ(live[0]->lifetime, c.lifetimeAfter);
  }
}

TEST(ActorEvents, APlaySoundCreationRecordIsCopiedOnceAndStartsOnce) {
  MotionWorld w;
  w.engine.projectFolder = U(w.dir.Path().string());
  w.dir.Write("sounds/hum.wav", vtest::MakeWav({1, 1, 8000, 16, 400000}));
  w.engine.soundManager = new ZSoundManager(&w.engine);
  ZSoundManager& sounds = *w.engine.soundManager;
  ASSERT_TRUE(sounds.RegisterSound(u"hum", u"hum.wav"));

  ZActor& tmpl = w.Template({});
  ZActorEvent* r = AddRecord(tmpl, EVENTS_ON_CREATE, ACTION_PLAY_SOUND);
  r->sound.soundName = u"hum";
  r->sound.position = ZVec3(3, 0, 0);
  r->radiusSquared = 100.0f;
  ZActor& a = w.Spawn(tmpl, ZVec3(10, 10, 0));
  // The creation record turns up on the spawned actor's enter-sphere list as a separate object,
  // listed once in its all-events list, while the template's enter-sphere list stays empty.
  ASSERT_EQ(a.events[EVENTS_ON_ENTER_SPHERE].size(), 1u);
  ZActorEvent* copy = a.events[EVENTS_ON_ENTER_SPHERE][0];
  EXPECT_NE(copy, r);
  EXPECT_EQ(std::count(a.events[EVENTS_ALL].begin(), a.events[EVENTS_ALL].end(), copy), 1);
  EXPECT_EQ(copy->kind, ACTION_PLAY_SOUND);
  EXPECT_EQ(copy->sound.lastListenerPosition.x, 1e12f);
  EXPECT_TRUE(tmpl.events[EVENTS_ON_ENTER_SPHERE].empty());

  // Four dispatches with the actor standing still leave a single sound instance, so the sound
  // starts only once.
  for (int i = 0; i < 4; ++i) w.manager().FireActorEvents(&a, w.IndexOf(a));
  EXPECT_EQ(sounds.Instances().size(), 1u);
  // Drops the sound instances before the world is torn down.
  sounds.Clear();
}

namespace {

// Keeps the events sent to the overlay.
class SpyGui : public ZGuiManager {
 public:
  using ZGuiManager::ZGuiManager;
  // Reads data as a show flag for every event type and returns false without calling the base
  // manager, so only the recording happens.
  bool SendEvent(int type, int id, void* data) override {
    sent.push_back({type, id, data && *static_cast<bool*>(data)});
    return false;
  }
  struct Sent {
    int type, id;
    bool shown;
  };
  std::vector<Sent> sent;
};

}  // namespace

TEST(ActorEvents, AClipEndShowsTheBitmapOfItsImage) {
  MotionWorld w;
  w.engine.projectFolder = u"c:\\game\\level";
  delete w.world.guiManager;
  auto* gui = new SpyGui(&w.engine);
  w.world.guiManager = gui;
  auto* bitmap = new ZGuiBitmap(&w.engine);
  bitmap->imagePath = u"c:\\game\\level\\textures\\map.tga";
  gui->AddWindow(bitmap);  // the manager gives the id

  ZActor& tmpl = w.Template({{"open", "MISC", "SINGLE", 4}});
  // Map.TGA differs from the window's map.tga only in case and still matches. other.tga matches no
  // window, so exactly one event is expected.
  for (const char16_t* name : {u"Map.TGA", u"other.tga"}) AddRecord(tmpl, EVENTS_ON_ANIMATION_END, ACTION_DISPLAY_BITMAP)->actionName = name;
  ZActor& a = w.Spawn(tmpl, ZVec3());
  a.StartAnimation(0);
  // A 0.25 frame runs the single clip to its end; the assert confirms this before the clip-end
  // records are dispatched.
  w.Frame(a, 0.25f);
  ASSERT_TRUE(a.clipEnded);
  w.manager().FireActorEvents(&a, w.IndexOf(a));
  ASSERT_EQ(gui->sent.size(), 1u);
  EXPECT_EQ(gui->sent[0].type, 1);
  EXPECT_EQ(gui->sent[0].id, bitmap->id);
  EXPECT_TRUE(gui->sent[0].shown);
}
