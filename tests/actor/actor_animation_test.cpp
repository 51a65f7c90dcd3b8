/*
 * Tests the actor's clip clock and action picking by driving actors in a MotionWorld frame by
 * frame with fixed time steps. Each test builds a template from clip rows (name, type, repeat
 * mode, then optional frame count, numbers and square lists), spawns actors from it, starts a clip
 * and checks fields after each frame. These fields are the frame counter, action type, reverse
 * flag, path-grid squares, lift state, height and collision switches, game-over flags and the
 * body's z. A clip advances only after StartAnimation, so each test starts one before counting
 * frames.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "actor/npc_behaviour.h"
#include "motion_world.h"
#include "platform/random.h"

using namespace mwt;

namespace {

// Runs frames until the clip ends; the number of the frame it ended on, or
// 0 when it did not end within the limit.
int FramesToEnd(MotionWorld& w, ZActor& a, float dt, int limit = 40) {
  // Counting from 1 makes the result the number of frames run, so 0 can only mean the clip did not
  // end within the limit.
  for (int i = 1; i <= limit; ++i) {
    w.Frame(a, dt);
    if (a.clipEnded) return i;
  }
  return 0;
}

// In these templates a row's second number sets this z on the first key, so it shows which clip's
// pose is applied.
float BodyZ(const ZActor& a) { return a.objects[0]->localPoseMatrix.GetTranslation().z; }

}  // namespace

TEST(ActorClipClock, A31FrameClipEndsOnTheFifthQuarterSecond) {
  struct Case {
    const char* repeat;
    int actionAfter;
    int counterAfter;
  };
  // A SINGLE clip drops its action to -1 and leaves the counter at 3, while a CYCLIC clip keeps
  // the generic action and resets the counter to 0. Both clear the play time and the started flag.
  for (const Case& c : {Case{"SINGLE", -1, 3}, Case{"CYCLIC", kAnimGeneric, 0}}) {
    MotionWorld w;
    ZActor& a = w.Spawn(w.Template({{"door", "MISC", c.repeat, 31}}), ZVec3());
    ASSERT_EQ(a.StartAnimation(0), 0);
    EXPECT_EQ(a.frameCounter, 0);
    w.Frame(a, 0.25f);
    EXPECT_EQ(a.frameCounter, 1) << "the first update marks the start";
    // The start frame plus four more quarter-second updates puts the end one second after the clip
    // starts.
    EXPECT_EQ(FramesToEnd(w, a, 0.25f), 4) << c.repeat;
    EXPECT_EQ(a.currentActionType, c.actionAfter) << c.repeat;
    EXPECT_EQ(a.frameCounter, c.counterAfter) << c.repeat;
    EXPECT_EQ(a.clipPlayTime, 0.0f);
    EXPECT_EQ(a.clipStarted, 0);
    // One more frame clears the end flag, and only the cyclic clip counts from 1 again.
    w.Frame(a, 0.25f);
    EXPECT_EQ(a.clipEnded, 0);
    if (c.actionAfter != -1) {
      EXPECT_EQ(a.frameCounter, 1) << "a cyclic clip plays on";
    }
  }
}

// A clip file's frame count is taken as it stands; the lowest an int holds
// gives a clip that ends at once, without overflow on the way.
TEST(ActorClipClock, TheLowestFrameCountEndsTheClipAtOnce) {
  MotionWorld w;
  ZActor& a = w.Spawn(w.Template({{"door", "MISC", "SINGLE", 31}}), ZVec3());
  // The limit of 3 frames is enough to show the clip ends at once rather than running down from a
  // huge negative count.
  a.clips[0].SetFrames(INT32_MIN, 30.0f);
  ASSERT_EQ(a.StartAnimation(0), 0);
  EXPECT_GT(FramesToEnd(w, a, 0.25f, 3), 0);
  EXPECT_EQ(a.currentActionType, -1);
}

TEST(ActorClipClock, ReversibleDoorOpensAndClosesItsSquares) {
  MotionWorld w;
  // The door's square lists {1} and {2} name cells along row 0 of this 4 by 2 grid, and cell 0 is
  // in neither list.
  w.world.pathGrid.Init(4, 2);
  ZActor& tmpl = w.Template({{"swing", "MISC", "REVERSIBLE", 31, 0.0f, 0.0f, {1}, {2}}});
  ZActor& door = w.Spawn(tmpl, ZVec3());
  const ZPathGrid& grid = w.world.pathGrid;

  struct Pass {
    bool backwardAfter;
    bool cell1Open;
    bool cell2Open;
  };
  // Forward opens the start square; backward swaps them; forward again.
  for (const Pass& p : {Pass{true, true, false}, Pass{false, false, true}, Pass{true, true, false}}) {
    ASSERT_EQ(door.StartAnimation(0), 0);
    EXPECT_EQ(FramesToEnd(w, door, 0.25f), 5);
    EXPECT_EQ(door.currentActionType, -1);
    EXPECT_EQ(door.reverse != 0, p.backwardAfter);
    EXPECT_EQ(grid.IsOpen(1, 0), p.cell1Open);
    EXPECT_EQ(grid.IsOpen(2, 0), p.cell2Open);
    EXPECT_FALSE(grid.IsOpen(0, 0));
  }
}

TEST(ActorClipClock, ClipSquaresNeedAGridAndStayInside) {
  MotionWorld w;
  // The lists hold -3 and 99 outside any grid, and square 1 appears in both lists.
  ZActor& a = w.Spawn(w.Template({{"gate", "MISC", "SINGLE", 4, 0.0f, 0.0f, {-3, 1, 99}, {1}}}), ZVec3());
  a.StartAnimation(0);
  // The grid is not yet initialised, so the clip still ends on its first frame.
  EXPECT_EQ(FramesToEnd(w, a, 0.25f), 1);  // no grid: nothing to mark
  w.world.pathGrid.Init(2, 2);
  a.StartAnimation(0);
  EXPECT_EQ(FramesToEnd(w, a, 0.25f), 1);
  // Square 1 is in both lists and ends blocked; -3 and 99 name no cell.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_FALSE(w.world.pathGrid.IsOpen(x, y)) << x << "," << y;
}

// Worked weights give these results. Forward at 0.2 s the weight is 0.5, so z = 10 × (1 − 0.5) =
// 5. Past 0.4 s the weight stops at 1, giving 0. Backward at 0.25 s the weight is 0.5, giving 5.
// At 0.45 s it is 0.9, giving 1.
TEST(ActorClipClock, BlendsFromThePreviousClip) {
  struct Case {
    const char* name;
    bool backward;
    float time;
    float z;
  };
  // Forward the weight is t / 0.4; backward 2 t. The new clip holds the
  // body at 0, the previous one at 10.
  const Case cases[] = {{"forward at 0.2 s", false, 0.2f, 5.0f},
                        {"forward past 0.4 s", false, 0.45f, 0.0f},
                        {"backward at 0.25 s", true, 0.25f, 5.0f},
                        {"backward at 0.45 s", true, 0.45f, 1.0f}};
  for (const Case& c : cases) {
    MotionWorld w;
    // Backward needs a reversible clip played forward to its end first.
    const char* repeat = c.backward ? "REVERSIBLE" : "CYCLIC";
    ZActor& a = w.Spawn(w.Template({{"raised", "MISC", repeat, 31, 0.0f, 10.0f},
                                    {"lowered", "MISC", repeat, 31, 0.0f, 0.0f}}),
                        ZVec3());
    a.blendAnimations = true;
    a.StartAnimation(0);
    if (c.backward) {
      ASSERT_GT(FramesToEnd(w, a, 0.25f), 0);
      ASSERT_EQ(a.reverse, 1);
    } else {
      w.Frame(a, 0.25f);
    }
    ASSERT_NEAR(BodyZ(a), 10.0f, 1e-4f) << c.name;
    // Here StartAnimation returns the index it started, as StartAnimation(0) returning 0 does
    // above.
    ASSERT_EQ(a.StartAnimation(1), 1);
    w.Frame(a, c.time);
    EXPECT_NEAR(BodyZ(a), c.z, 1e-4f) << c.name;
  }

  // Without the setting the new clip shows at once.
  MotionWorld w;
  ZActor& a = w.Spawn(w.Template({{"raised", "MISC", "CYCLIC", 31, 0.0f, 10.0f},
                                  {"lowered", "MISC", "CYCLIC", 31, 0.0f, 0.0f}}),
                      ZVec3());
  a.StartAnimation(0);
  w.Frame(a, 0.25f);
  a.StartAnimation(1);
  w.Frame(a, 0.2f);
  EXPECT_NEAR(BodyZ(a), 0.0f, 1e-4f);
}

// Both floors start with collisions off so the checks show only what the lift state sets.
TEST(ActorClipClock, LiftStateFollowsItsClip) {
  MotionWorld w;
  ZModel& lower = w.AddWall(Floor(0, 0, 1, 0, 1));
  ZModel& upper = w.AddWall(Floor(5, 0, 1, 0, 1));
  ZActor& lift = w.Spawn(w.Template({{"rise", "MISC", "SINGLE", 4}}), ZVec3());
  lift.lift = true;
  lift.liftStructures[0] = &lower;
  lift.liftStructures[1] = &upper;
  lower.collisions = upper.collisions = 0;

  lift.liftState = 0;
  lift.StartAnimation(0);
  w.Frame(lift, 0.05f);
  // Bit 1 marks a lift in motion, and while moving both structures collide.
  EXPECT_EQ(lift.liftState, 2);
  EXPECT_EQ(lower.collisions, 1);
  EXPECT_EQ(upper.collisions, 1);
  EXPECT_GT(FramesToEnd(w, lift, 0.05f), 0);
  EXPECT_EQ(lift.currentActionType, -1);
  // The lift arrives on the frame after its clip ends. The state loses bit 1, and only the
  // structure it has left stops colliding.
  w.Frame(lift, 0.05f);  // arrives
  EXPECT_EQ(lift.liftState, 1);
  EXPECT_EQ(upper.collisions, 0);
  EXPECT_EQ(lower.collisions, 1);

  // Going down again: bit 0 set, the lower structure stops colliding.
  lift.StartAnimation(0);
  EXPECT_GT(FramesToEnd(w, lift, 0.05f), 0);
  EXPECT_EQ(lift.liftState, 3);
  w.Frame(lift, 0.05f);
  EXPECT_EQ(lift.liftState, 0);
  EXPECT_EQ(lower.collisions, 0);
  EXPECT_EQ(upper.collisions, 1);

  // A state of -1 is no lift: its bits never change.
  lift.liftState = -1;
  lower.collisions = upper.collisions = 0;
  lift.StartAnimation(0);
  for (int i = 0; i < 10; ++i) w.Frame(lift, 0.05f);
  EXPECT_EQ(lift.liftState, -1);
  EXPECT_EQ(lower.collisions + upper.collisions, 0);
}

// The cases show what each mode does at the clip's end. Mode -1 leaves the switch alone, 0 clears
// heights, 1 sets collisions, and 2 toggles each switch, so 1/0 becomes 0/1 and back.
TEST(ActorClipClock, ClipEndSwitchesAndWinningClip) {
  MotionWorld w;
  ZActor& a = w.Spawn(w.Template({{"finale", "MISC", "SINGLE", 4}}), ZVec3());
  struct Case {
    int32_t terrain, structure;
    uint8_t heightsBefore, collisionsBefore, heightsAfter, collisionsAfter;
  };
  for (const Case& c : {Case{-1, -1, 1, 0, 1, 0}, Case{0, 1, 1, 0, 0, 1}, Case{2, 2, 1, 0, 0, 1}, Case{2, 2, 0, 1, 1, 0}}) {
    a.clips[0].terrainMode = c.terrain;
    a.clips[0].structureMode = c.structure;
    a.heights = c.heightsBefore;
    a.collisions = c.collisionsBefore;
    a.StartAnimation(0);
    ASSERT_EQ(FramesToEnd(w, a, 0.25f), 1);
    EXPECT_EQ(a.heights, c.heightsAfter);
    EXPECT_EQ(a.collisions, c.collisionsAfter);
  }
  EXPECT_EQ(w.engine.gameOver, 0);
  // The win mark is set only after the switch cases, which confirms those runs left gameOver at 0.
  a.clips[0].winsGame = 1;
  a.StartAnimation(0);
  ASSERT_EQ(FramesToEnd(w, a, 0.25f), 1);
  EXPECT_EQ(w.engine.gameOver, 1);
  EXPECT_EQ(w.engine.win, 1);
  EXPECT_EQ(w.engine.lose, 0);
}

TEST(ActorWalkEnd, IdleFollowsOnlyWithoutABehaviour) {
  MotionWorld w;
  ZActor& tmpl = w.Template({{"walk", "WALK CYCLE", "CYCLIC", 31, 10.0f}, {"rest", "IDLE", "CYCLIC", 31}});
  ZNpcBehaviour behaviour(&w.engine);
  ZActor& plain = w.Spawn(tmpl, ZVec3(), 90.0f);
  // The NPC gets a behaviour and is placed 50 units away so the two walks do not meet.
  ZActor& npc = w.Spawn(tmpl, ZVec3(0, 50, 0), 90.0f, &behaviour);
  for (ZActor* a : {&plain, &npc}) {
    a->SetWalkTarget(a->position + ZVec3(3, 0, 0));
    ASSERT_TRUE(a->StartWalkAction());
    int frames = 0;
    while (!a->clipEnded && frames < 20) {
      w.Frame(*a, 0.1f);
      ++frames;
    }
    // Frames of 0.1 s give steps of 1 unit, as the expected fourth step shows.
    EXPECT_EQ(frames, 4) << "walked past 3 on the fourth step of 1";
    EXPECT_TRUE(a->readyForAnimation);
    EXPECT_EQ(a->walkDistance, 0.0f);
  }
  EXPECT_TRUE(plain.IsCurrentAnimation(u"rest"));
  EXPECT_EQ(plain.currentActionType, kAnimIdle);
  // With a behaviour, the walk's end leaves the actor and each of its objects with no action
  // rather than starting an idle.
  EXPECT_EQ(npc.currentActionType, -1);
  for (const ZObject* o : npc.objects) EXPECT_EQ(o->currentActionType, -1);

  // A lose-marked walk ends the game as lost when the walk ends.
  plain.clips[0].losesGame = 1;
  plain.SetWalkTarget(plain.position + ZVec3(0.5f, 0, 0));
  plain.StartWalkAction();
  w.Frame(plain, 0.1f);
  EXPECT_EQ(w.engine.gameOver, 1);
  EXPECT_EQ(w.engine.lose, 1);
}

TEST(ActorActions, PickingClipsByTypeAndName) {
  MotionWorld w;
  ZActor& a = w.Spawn(w.Template({{"stroll", "WALK CYCLE", "CYCLIC"},
                                  {"look", "IDLE", "CYCLIC"},
                                  {"run", "WALK CYCLE", "CYCLIC"},
                                  {"yawn", "IDLE", "SINGLE"}}),
                      ZVec3());
  EXPECT_EQ(a.ListAnimationsByType(kAnimWalkCycle), (std::vector<ZString>{u"stroll", u"run"}));
  EXPECT_TRUE(a.ListAnimationsByType(kAnimDeath).empty());

  // The generator's draws pick among the candidates in table order.
  plat::UiRandom().Seed(7);
  plat::Random mirror(7);
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(a.StartRandomIdle());
    EXPECT_TRUE(a.IsCurrentAnimation(mirror.Next() % 2 ? u"yawn" : u"look"));
    // Marking the clip ended lets the next StartRandomIdle start a clip.
    a.SetAnimationEnded();
  }
  // Setting the walk cycle's name chooses between the two walk-cycle clips.
  a.walkCycleName = u"run";
  EXPECT_TRUE(a.StartWalkAction());
  EXPECT_TRUE(a.IsCurrentAnimation(u"run"));
  EXPECT_FALSE(a.IsCurrentAnimation(u"stroll"));

  // A template with only a MISC clip has no walk or idle candidates, and nothing is current before
  // a start.
  ZActor& still = w.Spawn(w.Template({{"pose", "MISC"}}), ZVec3());
  EXPECT_FALSE(still.StartWalkAction());
  EXPECT_FALSE(still.StartRandomIdle());
  EXPECT_FALSE(still.IsCurrentAnimation(u"pose"));
}

TEST(ActorActions, SettlePoseShowsTheFirstPoseThenPauses) {
  MotionWorld w;
  ZActor& a = w.Spawn(w.Template({{"raised", "MISC", "CYCLIC", 31, 0.0f, 10.0f}}), ZVec3());
  a.StartAnimation(0);
  a.SettlePose();
  EXPECT_NEAR(BodyZ(a), 10.0f, 1e-4f);
  EXPECT_TRUE(a.animationPaused);
  // The pause holds the play time unchanged through the next frame.
  const float t = a.clipPlayTime;
  w.Frame(a, 0.25f);
  EXPECT_EQ(a.clipPlayTime, t);
}

TEST(ActorActions, MirrorAndReverseKeys) {
  MotionWorld w;
  // The template's track is edited directly, without spawning, so only the key data is exercised.
  ZActor& a = w.Template({{"sway", "MISC", "SINGLE", 31, 0.0f, 4.0f}});
  ZAnimationTrack& track = a.objects[0]->tracks[0];
  ASSERT_EQ(track.KeyCount(), 2u);
  (*track.keys)[1].position = ZVec3(1, 2, 3);

  // Mirroring negates each key position: (0, 0, 4) becomes (0, 0, −4) and (1, 2, 3) becomes (−1,
  // −2, −3).
  a.MirrorAnimation(0, false);
  EXPECT_EQ(track.Key(0).position, ZVec3(0, 0, -4));
  EXPECT_EQ(track.Key(1).position, ZVec3(-1, -2, -3));
  EXPECT_EQ(a.clips[0].mirroredMark, 1);

  // After reversing, the first stored key reads frame 30 with the old second key's position, and
  // the second reads frame 0. The mark toggles, so a second reverse clears it.
  a.ReverseAnimation(0, false);
  EXPECT_EQ(track.Key(0).frame, 30);
  EXPECT_EQ(track.Key(0).position, ZVec3(-1, -2, -3));
  EXPECT_EQ(track.Key(1).frame, 0);
  EXPECT_EQ(a.clips[0].reversedMark, 1);
  a.ReverseAnimation(0, false);
  EXPECT_EQ(a.clips[0].reversedMark, 0);

  // Outside either table nothing happens.
  a.MirrorAnimation(5, false);
  a.ReverseAnimation(-1, false);
  a.MirrorAnimation(0, true);
  EXPECT_EQ(track.Key(1).position, ZVec3(-1, -2, -3));
  EXPECT_EQ(a.clips[0].mirroredMark, 1);
}
