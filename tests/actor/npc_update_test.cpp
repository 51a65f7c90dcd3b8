/*
 * Tests an NPC's behaviour update and the actor manager's frame update in a MotionWorld: when an
 * NPC chases or attacks, how its area grows, idle-time draws, spawner limits, removals and the
 * pairwise distance matrix. The Guard fixture seeds the UI random source, builds a guard template
 * with idle, walk and attack clips, and Place spawns the guard at the origin with the fixture's
 * behaviour, plus a hero as the active actor. Tests set the behaviour up before Place and read the
 * guard's own behaviour through npc(). Frames run either through that behaviour's Update or
 * through the manager's Update.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "actor/npc_behaviour.h"
#include "motion_world.h"
#include "platform/random.h"

using namespace mwt;

namespace {

// A guard facing +x at the origin with an NPC behaviour to copy, and the
// player, the world's active actor.
struct Guard {
  MotionWorld w;
  // Declared after w, so the engine already exists when the behaviour is built from it; swapping
  // the two members would hand it an unbuilt engine.
  ZNpcBehaviour behaviour{&w.engine};
  ZActor* tmpl = nullptr;
  ZActor* guard = nullptr;
  ZActor* player = nullptr;

  Guard() {
    // A fixed seed makes any random choice repeat from run to run, and each Guard reseeds, so
    // every case starts alike.
    plat::UiRandom().Seed(3);
    tmpl = &w.Template({{"stand", "IDLE", "CYCLIC"},
                        {"walk", "WALK CYCLE", "CYCLIC", 31, 30.0f},
                        {"strike", "ATTACK", "SINGLE", 31}},
                       u"guard");
  }
  // Spawns both once the behaviour is set up.
  void Place(ZVec3 playerAt) {
    guard = &w.Spawn(*tmpl, ZVec3(), 90.0f, &behaviour, u"guard1");
    // The hero template has no clips; the player only serves as the guard's target.
    player = &w.Spawn(w.Template({}, u"hero"), playerAt);
    w.world.activeActor = player;
    w.manager().FindActiveActorIndex();
  }
  // Reads the behaviour the spawned guard holds, which is where Update's results land.
  ZNpcBehaviour& npc() { return *guard->npcBehaviour; }
};

}  // namespace

TEST(NpcBehaviour, DefaultUpdateDistanceKeepsAFarNpcStill) {
  Guard g;
  ZActorEvent* r = AddRecord(*g.tmpl, EVENTS_ON_PROXIMITY, ACTION_ENABLE);
  r->targetName = u"hero";
  // Radius 3: the player at 2 is inside, since 4 < 9.
  r->radiusSquared = 9.0f;
  g.Place(ZVec3(2, 0, 0));
  g.guard->enabled = false;
  EXPECT_FALSE(g.npc().Update(0.1f));
  EXPECT_FALSE(g.npc().IsActive());
  // The update skips its events too, though the player stands inside.
  g.w.manager().ComputeDistanceMatrix();
  // Out to 10 (100 > 9) and back to 2 (4 < 9): an entry into the radius the record would act on if
  // the guard's events ran.
  g.player->position = ZVec3(10, 0, 0);
  g.w.manager().Update(0.1f);
  g.player->position = ZVec3(2, 0, 0);
  g.w.manager().Update(0.1f);
  EXPECT_FALSE(g.guard->enabled);
}

TEST(NpcBehaviour, ChasesOnlyWhatItCanSee) {
  struct Case {
    const char* name;
    ZVec3 player;
    bool wall;
    bool chases;
  };
  // 60 degrees in radians.
  const float a = 60.0f * 0.017453292f;
  // Each case changes one thing from "ahead": a wall at x = 150, the player 60 degrees off the
  // guard's facing and so past the 45-degree half view, or 450 away and so past the 400 chase
  // distance.
  const Case cases[] = {{"ahead", ZVec3(300, 0, 0), false, true},
                        {"behind a wall", ZVec3(300, 0, 0), true, false},
                        {"60 degrees off with a 90 degree view", ZVec3(300 * std::cos(a), 300 * std::sin(a), 0), false,
                         false},
                        {"beyond the chase distance", ZVec3(450, 0, 0), false, false}};
  for (const Case& c : cases) {
    Guard g;
    // A wall across x = 150, y -50 to 50, z -20 to 20, standing between the guard and a player at
    // (300, 0, 0).
    if (c.wall) g.w.AddWall(Wall(ZVec3(150, -50, 0), ZVec3(150, 50, 0)));
    g.w.BuildTrees();
    g.behaviour.SetUpdateDistance(1000.0f);
    g.behaviour.SetChaseDistance(400.0f);
    g.behaviour.SetViewAngle(45.0f);  // "npcviewangle" 90 passes half
    g.Place(c.player);
    // Update reports true and the NPC active in every case, so a refused chase shows only in the
    // idle action.
    EXPECT_TRUE(g.npc().Update(0.1f)) << c.name;
    EXPECT_TRUE(g.npc().IsActive()) << c.name;
    if (c.chases) {
      EXPECT_EQ(g.guard->walkTarget, c.player) << c.name;
      EXPECT_EQ(g.guard->currentActionType, kAnimWalkCycle) << c.name;
      EXPECT_EQ(g.npc().attackClock, 1.0e7f) << c.name;
    } else {
      EXPECT_EQ(g.guard->currentActionType, kAnimIdle) << c.name;
    }
  }
}

TEST(NpcBehaviour, AttacksAgainAfterTheDelay) {
  Guard g;
  g.behaviour.SetUpdateDistance(1000.0f);
  g.behaviour.SetAttackDistance(100.0f);
  g.behaviour.SetAttackDelay(2.0f);
  // At 50 the player is inside the attack distance of 100 from the first frame.
  g.Place(ZVec3(50, 0, 0));
  const float dt = 1.0f / 30.0f;
  std::vector<int> starts, ends;
  int previous = g.guard->currentActionType;
  // 200 steps of 1/30 s cover about 6.7 s: starts near frames 0, 90 and 180 and ends near 30 and
  // 120, enough for two starts and one end.
  for (int frame = 0; frame < 200; ++frame) {
    g.w.manager().Update(dt);
    const int now = g.guard->currentActionType;
    if (now == kAnimAttack && previous != kAnimAttack) starts.push_back(frame);
    if (now != kAnimAttack && previous == kAnimAttack) ends.push_back(frame);
    previous = now;
  }
  ASSERT_GE(starts.size(), 2u);
  ASSERT_GE(ends.size(), 1u);
  EXPECT_EQ(starts[0], 0) << "the first attack comes at once";
  EXPECT_NEAR(ends[0] - starts[0], 30, 1) << "a one-second clip";
  EXPECT_NEAR(starts[1] - ends[0], 60, 1) << "two seconds after its end";
  EXPECT_EQ(g.guard->attackTarget, g.player);
  EXPECT_EQ(g.player->health, 1000.0f) << "attacks change no health by themselves";
}

TEST(NpcBehaviour, AnAreaGrowsAroundTheNpcAndShrinksBack) {
  Guard g;
  g.behaviour.SetArea(0, 100, 100, 0);
  g.behaviour.SetUpdateDistance(1000.0f);
  g.Place(ZVec3(900, 0, 0));
  // Moved straight past x = 100 without motion; Update widens area[2] to the guard's x of 150
  // while area[0] keeps 0.
  g.guard->position = ZVec3(150, 50, 0);
  g.npc().Update(0.1f);
  EXPECT_EQ(g.npc().area[2], 150);
  EXPECT_EQ(g.npc().area[0], 0);
  EXPECT_TRUE(g.npc().areaExpanded);
  EXPECT_TRUE(g.npc().structureCollisions);
  EXPECT_TRUE(g.npc().terrainTracking);
  // Back inside the first bounds at x = 50: area[2] returns to 100 and all three flags drop
  // together.
  g.guard->position = ZVec3(50, 50, 0);
  g.npc().Update(0.1f);
  EXPECT_EQ(g.npc().area[2], 100);
  EXPECT_FALSE(g.npc().areaExpanded);
  EXPECT_FALSE(g.npc().structureCollisions);
  EXPECT_FALSE(g.npc().terrainTracking);
}

TEST(NpcBehaviour, IdleTimesLieBetweenTheMidpointAndMax) {
  MotionWorld w;
  ZNpcBehaviour b(&w.engine);
  // Seeded after the behaviour is built, so only the draws in the loop follow from seed 11.
  plat::UiRandom().Seed(11);
  float lowest = 10.0f, highest = 0.0f;
  for (int i = 0; i < 1000; ++i) {
    b.SetIdleTime(2.0f, 4.0f);
    lowest = std::min(lowest, b.idleTime);
    highest = std::max(highest, b.idleTime);
  }
  // All 1000 draws must lie in [3, 5], and the 3.1 and 4.9 checks make sure they reach near both
  // ends.
  EXPECT_GE(lowest, 3.0f);
  EXPECT_LE(highest, 5.0f);
  EXPECT_LT(lowest, 3.1f);
  EXPECT_GT(highest, 4.9f);
}

TEST(ActorUpdate, SpawnerKeepsItsMaximum) {
  MotionWorld w;
  ZActor& tmpl = w.Template({{"hover", "IDLE", "CYCLIC"}}, u"drone");
  tmpl.onCreateAnimationName = u"hover";
  tmpl.spawnerEnabled = true;
  tmpl.spawnInterval = 1.0f;
  tmpl.spawnMax = 2;
  std::vector<int> spawnFrames;
  // Steps of 0.6 s: a second first passes in frame 2 and, counted anew, again in frame 4; with
  // spawnMax 2 reached, frames 5 to 10 add none.
  for (int frame = 1; frame <= 10; ++frame) {
    const size_t before = w.manager().LiveActors().size();
    w.manager().Update(0.6f);
    if (w.manager().LiveActors().size() > before) spawnFrames.push_back(frame);
  }
  EXPECT_EQ(spawnFrames, (std::vector<int>{2, 4}));
  EXPECT_EQ(tmpl.spawnedCount, 2);
  // Removing one spawned drone frees a slot: the count drops to 1 and the next 1.2 s spawn one
  // more, back to two live.
  w.manager().RemoveActor(w.manager().LiveActors()[0]);
  EXPECT_EQ(tmpl.spawnedCount, 1);
  w.manager().Update(0.6f);
  w.manager().Update(0.6f);
  EXPECT_EQ(w.manager().LiveActors().size(), 2u);
}

TEST(ActorUpdate, ADyingActorIsRemovedOnce) {
  for (bool ownRemove : {false, true}) {
    MotionWorld w;
    ZActor& tmpl = w.Template({{"die", "DEATH", "SINGLE", 7}}, u"victim");
    // With its own remove record the victim is sent away twice in one frame, by the death and by
    // the record; either way it must go once and leave the removal queue empty.
    if (ownRemove) AddRecord(tmpl, EVENTS_ON_ANIMATION_END, ACTION_REMOVE)->animationIndex = 0;
    ZActor& a = w.Spawn(tmpl, ZVec3());
    // A second actor keeps the live count at 2 until the victim goes, ending the loop; the
    // 20-frame cap stops a victim that never leaves.
    w.Spawn(w.Template({}), ZVec3(30, 0, 0));
    // Set on the instance's clip, so finishing the death clip wins and ends the game.
    a.clips[0].winsGame = 1;
    a.StartAnimation(0);
    int frames = 0;
    while (w.manager().LiveActors().size() == 2 && frames < 20) {
      w.manager().Update(0.1f);
      ++frames;
    }
    EXPECT_EQ(w.manager().LiveActors().size(), 1u) << ownRemove;
    EXPECT_EQ(frames, 3) << "a 0.2 s clip ends on its third step";
    EXPECT_EQ(w.engine.win, 1);
    EXPECT_EQ(w.engine.gameOver, 1);
    EXPECT_TRUE(w.manager().RemovalQueue().empty());
  }
}

TEST(ActorUpdate, LifetimeAndRemoveOtherInOneFrame) {
  MotionWorld w;
  ZActor& killer = w.Template({{"die", "DEATH", "SINGLE", 4}}, u"killer");
  ZActorEvent* r = AddRecord(killer, EVENTS_ON_ANIMATION_END, ACTION_REMOVE_OTHER);
  r->targetInstanceName = u"short";
  ZActor& y = w.Spawn(killer, ZVec3());
  ZActor& x = w.Spawn(w.Template({}, u"mayfly"), ZVec3(10, 0, 0), 0.0f, nullptr, u"short");
  x.spawnerEnabled = true;  // no action: its lifetime is over
  y.StartAnimation(0);
  // One 0.25 s step ends the 4-frame death clip and x's lifetime together, so x is sent away by
  // both paths while the killer dies in the same frame.
  w.manager().Update(0.25f);
  EXPECT_TRUE(w.manager().LiveActors().empty());
}

TEST(ActorUpdate, BeyondTheUpdateDistanceOnlyEventsRun) {
  MotionWorld w;
  w.world.currentCamera->position = ZVec3(0, 0, 0);
  w.manager().CreateCameraActor();
  ZActor& tmpl = w.Template({{"walk", "WALK CYCLE", "CYCLIC", 31, 10.0f}}, u"far");
  // 100 is an update distance of 10 squared; the actor 1000 away is far outside it.
  tmpl.updateDistanceSquared = 100.0f;
  tmpl.healthEnabled = true;
  tmpl.healthLossRate = 5.0f;
  ZActorEvent* r = AddRecord(tmpl, EVENTS_ON_PROXIMITY, ACTION_ENABLE);
  r->targetName = u"camera";
  r->radiusSquared = 400.0f;
  ZActor& a = w.Spawn(tmpl, ZVec3(1000, 0, 0), 90.0f);
  a.StartWalkAction();
  a.enabled = false;
  const ZVec3 start = a.position;
  // Over 3 s a walking, health-losing actor would have moved and lost health; beyond the distance
  // it does neither.
  for (int i = 0; i < 30; ++i) w.manager().Update(0.1f);
  EXPECT_EQ(a.position, start);
  EXPECT_EQ(a.health, 1000.0f);
  EXPECT_FALSE(a.enabled);
  // The camera comes within 20 of it.
  w.world.currentCamera->position = ZVec3(985, 0, 0);
  w.manager().Update(0.1f);
  EXPECT_TRUE(a.enabled);
}

// In one frame a spawner's actor comes and goes (no action: its lifetime is
// over at once), an actor before the watcher in the live list leaves the
// same way and its removal record brings a coin, while the camera crosses
// the watcher's radius. The pairs of the actors that stay keep their
// start-of-frame cells, so the watcher's events see the crossing; at the
// frame's end every cell is its pair's distance.
TEST(ActorUpdate, SpawnsAndRemovalsKeepTheOtherPairsDistances) {
  MotionWorld w;
  w.world.currentCamera->position = ZVec3(1000, 0, 0);
  w.manager().CreateCameraActor();
  ZActor& chestT = w.Template({}, u"chest");
  ZActor& coinT = w.Template({}, u"coin");
  ZActor& watcherT = w.Template({}, u"watcher");
  AddRecord(chestT, EVENTS_ON_REMOVE, ACTION_CREATE_ACTOR)->targetName = u"coin";
  ZActorEvent* near = AddRecord(watcherT, EVENTS_ON_PROXIMITY, ACTION_ENABLE);
  near->targetName = u"camera";
  near->radiusSquared = 400.0f;
  ZActor& chest = w.Spawn(chestT, ZVec3(-40, 30, 0));
  ZActor& watcher = w.Spawn(watcherT, ZVec3(0, 0, 0));
  w.Spawn(coinT, ZVec3(70, -10, 0));
  watcher.enabled = false;
  w.manager().Update(0.1f);
  ASSERT_FALSE(watcher.enabled);
  // The live list runs camera, chest, watcher, coin, so the chest's removal this frame comes
  // before the watcher.
  ASSERT_EQ(w.IndexOf(watcher), 2);

  ZActor& mayflyT = w.Template({}, u"mayfly");
  mayflyT.spawnerEnabled = true;
  mayflyT.spawnInterval = 0.0f;
  mayflyT.spawnMax = 1;
  mayflyT.spawnBoxCentre = ZVec3(25, 25, 0);
  chest.spawnerEnabled = true;
  // Now 10 from the watcher, 100 inside its 400, where the frame began 1000 away.
  w.world.currentCamera->position = ZVec3(10, 0, 0);
  w.manager().Update(0.1f);
  EXPECT_TRUE(watcher.enabled);

  const std::vector<ZActor*>& live = w.manager().LiveActors();
  ASSERT_EQ(live.size(), 4u);  // the camera, the watcher and two coins
  EXPECT_EQ(live[1], &watcher);
  // The mayfly spawned and left within the frame, so its count is back to 0.
  EXPECT_EQ(mayflyT.spawnedCount, 0);
  for (size_t i = 0; i < live.size(); ++i)
    for (size_t j = 0; j < live.size(); ++j) {
      if (i == j) continue;
      const ZVec3 d = live[i]->position - live[j]->position;
      // Every off-diagonal cell must equal its pair's squared distance at the frame's end.
      EXPECT_EQ(w.manager().DistanceCell(int(i), int(j)), d.x * d.x + d.y * d.y + d.z * d.z) << i << " " << j;
    }
}

TEST(ActorUpdate, FrameEndCopiesEveryCell) {
  MotionWorld w;
  ZActor& tmpl = w.Template({{"walk", "WALK CYCLE", "CYCLIC", 31, 10.0f}});
  // Four walkers 20 apart, each facing a different way, so their pairwise distances change every
  // frame.
  for (int i = 0; i < 4; ++i) w.Spawn(tmpl, ZVec3(float(i) * 20, 0, 0), float(i) * 90).StartWalkAction();
  for (int frame = 0; frame < 3; ++frame) {
    // After each of three frames, cell (j, i) must match (i, j) for every pair.
    w.manager().Update(0.1f);
    const int n = static_cast<int>(w.manager().LiveActors().size());
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j) EXPECT_EQ(w.manager().DistanceCell(j, i), w.manager().DistanceCell(i, j));
  }
}
