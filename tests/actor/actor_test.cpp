// Actors without files: event records shared between clones, the game
// values, the clone's camera ties, spawning, the removal queue and what
// removal leaves behind, and actor-to-actor collision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "actor/actor.h"
#include "actor/actor_manager.h"
#include "actor/gui/gui_manager.h"
#include "actor/inventory.h"
#include "actor/npc_behaviour.h"
#include "core/engine.h"
#include "core/world.h"
#include "model/object.h"
#include "render/camera.h"

namespace {

// A bare engine and world with one current camera and no files. The destructor clears the actor
// manager, which these tests rely on to free templates, live actors and their records.
struct ActorWorld {
  ZEngine engine;
  ZWorld world{&engine};
  ZCamera* camera = nullptr;

  ActorWorld() {
    engine.world = &world;
    camera = new ZCamera(&engine);
    world.cameras.push_back(camera);
    world.currentCamera = camera;
  }
  ~ActorWorld() { world.actorManager->Clear(); }
  ZActorManager& actors() { return *world.actorManager; }

  // A template named `name`, owned by the manager.
  ZActor* Template(const char16_t* name) {
    auto* t = new ZActor(&engine);
    t->firstName = name;
    t->secondName = name;
    actors().AddTemplate(t);
    return t;
  }
};

// Adds a heap record to one event list of the owner and returns it for further setup.
ZActorEvent* AddRecord(ZActor& owner, ZEventList list, ZActionKind kind) {
  auto* r = new ZActorEvent;
  r->kind = kind;
  owner.events[list].push_back(r);
  return r;
}

// Adds a collision part with its own centre and radius to the actor's objects list.
ZObject* AddPart(ZActor& actor, ZVec3 centre, float radius) {
  auto* o = new ZObject(actor.owner);
  o->ownerModel = &actor;
  o->centre = centre;
  o->radius = radius;
  actor.objects.push_back(o);
  return o;
}

// A default record has id 0 and kind ACTION_BRIGHTEN, and targetName keeps at most 255 characters.
// The byte copy still reads "bell" after the original changes, so the sound name lives inside the
// record.
TEST(ActorRecords, PlainDataCutNamesAndByteCopies) {
  ZActorEvent r;
  EXPECT_EQ(r.eventId, 0);
  EXPECT_EQ(r.kind, ACTION_BRIGHTEN);
  EXPECT_TRUE(r.targetName.empty());
  r.targetName = ZString(300, u'x');
  EXPECT_EQ(r.targetName.view().size(), 255u);
  r.sound.soundName = u"bell";
  ZActorEvent copy;
  std::memcpy(static_cast<void*>(&copy), &r, sizeof r);
  r.sound.soundName = u"gong";
  EXPECT_EQ(copy.sound.soundName, ZStringView(u"bell"));
}

// Clones share the template's record pointers list by list. EVENTS_ALL gathers the four records of
// the copied lists, and the EVENTS_EMPTY list is not copied.
TEST(ActorClone, SharedRecordsAndRunTimeCopies) {
  ActorWorld w;
  ZActor* t = w.Template(u"guard");
  for (int i = 0; i < 3; ++i) AddRecord(*t, EVENTS_ON_PROXIMITY, ACTION_ANIMATE);
  AddRecord(*t, EVENTS_ON_ENTER_SPHERE, ACTION_PLAY_SOUND);
  AddRecord(*t, EVENTS_EMPTY, ACTION_BRIGHTEN);  // never copied
  ZActor* a = w.actors().SpawnActor(t, ZVec3(), ZVec3(), nullptr, u"a");
  // Spawning b adds one to eventIdCounter per shared record (4), so afterwards every record's id
  // is at least this value.
  const int32_t beforeB = w.engine.eventIdCounter;
  ZActor* b = w.actors().SpawnActor(t, ZVec3(), ZVec3(), nullptr, u"b");
  for (ZActor* x : {a, b}) {
    EXPECT_EQ(x->events[EVENTS_ON_PROXIMITY], t->events[EVENTS_ON_PROXIMITY]);
    EXPECT_EQ(x->events[EVENTS_ALL].size(), 4u);
    EXPECT_TRUE(x->events[EVENTS_EMPTY].empty());
  }
  // Every shared record carries a stamp of the last clone, one id each.
  EXPECT_EQ(w.engine.eventIdCounter - beforeB, 4);
  for (ZActorEvent* r : a->events[EVENTS_ALL]) EXPECT_GE(r->eventId, beforeB);

  // A run-time copy of a play-sound record belongs to the actor that made it.
  auto* copy = new ZActorEvent(*t->events[EVENTS_ON_ENTER_SPHERE][0]);
  a->events[EVENTS_ON_ENTER_SPHERE].push_back(copy);
  a->events[EVENTS_ALL].push_back(copy);
  w.actors().RemoveActor(a);
  w.actors().RemoveActor(b);
  EXPECT_EQ(t->events[EVENTS_ON_PROXIMITY].size(), 3u);
  // The template goes with the clear (ASan and LSan watch the rest).
}

// The name camera does not make a clone the camera actor. Removing it must still free the run-time
// record; nothing is asserted, so only the leak checkers watch this.
TEST(ActorClone, UserActorNamedCameraStillOwnsItsRecords) {
  ActorWorld w;
  ZActor* t = w.Template(u"camera");
  AddRecord(*t, EVENTS_ON_LEFT_CLICK, ACTION_REMOVE);
  ZActor* a = w.actors().SpawnActor(t, ZVec3(), ZVec3(), nullptr, u"camera");
  auto* copy = new ZActorEvent;
  a->events[EVENTS_ON_ENTER_SPHERE].push_back(copy);
  w.actors().RemoveActor(a);
}

// A lift's floors name the live lift, whose clip moves it and whose state
// riders and clicks read, and go back to the template when it is removed.
TEST(ActorClone, ALiftsFloorsBelongToTheLiveLift) {
  ActorWorld w;
  ZModel lower(&w.engine), upper(&w.engine);
  ZActor* t = w.Template(u"lift");
  t->lift = true;
  t->liftOnTerrain = true;
  t->liftSurfaces[0] = &lower;
  t->liftSurfaces[1] = &upper;
  lower.liftActor = upper.liftActor = t;
  // Spawning points both floors' liftActor at the clone, and removal points them back at the
  // template.
  ZActor* a = w.actors().SpawnActor(t, ZVec3(), ZVec3(), nullptr, u"lift");
  EXPECT_EQ(lower.liftActor, a);
  EXPECT_EQ(upper.liftActor, a);
  w.actors().RemoveActor(a);
  EXPECT_EQ(lower.liftActor, t);
  EXPECT_EQ(upper.liftActor, t);
}

TEST(ActorClone, BehaviourIsTheClonesOwnCopy) {
  ActorWorld w;
  ZActor* t = w.Template(u"npc");
  t->behaviourTemplate = new ZNpcBehaviour(&w.engine);
  t->SetNpcAttackDistance(3.0f);
  t->SetNpcStructureCollisions(true);
  t->CreateNpcBehaviour();  // the model clone copies this pointer; no clone may keep it
  ZActor* plain = w.actors().SpawnActor(t, ZVec3(), ZVec3(), nullptr, u"p");
  // A spawn given no behaviour gets none. A spawn given the template's behaviour gets a fresh copy
  // bound to the clone, which carries the squared attack distance 3 × 3 = 9 and the
  // structure-collision setting, while the clone's own behaviourTemplate stays null.
  ZActor* npc = w.actors().SpawnActor(t, ZVec3(), ZVec3(), t->behaviourTemplate, u"n");
  EXPECT_EQ(plain->npcBehaviour, nullptr);
  ASSERT_NE(npc->npcBehaviour, nullptr);
  EXPECT_NE(npc->npcBehaviour, t->behaviourTemplate);
  EXPECT_EQ(npc->npcBehaviour->GetActor(), npc);
  EXPECT_FLOAT_EQ(npc->npcBehaviour->attackDistanceSquared, 9.0f);
  EXPECT_TRUE(npc->npcBehaviour->configuredStructureCollisions);
  EXPECT_EQ(npc->behaviourTemplate, nullptr);
}

TEST(ActorValues, HealthAndInventory) {
  ActorWorld w;
  ZActor* t = w.Template(u"hero");
  t->maxHealth = t->initialHealth = 50.0f;  // "assignhealth 50"
  ZActor* a = w.actors().SpawnActor(t, ZVec3(), ZVec3(), nullptr, u"hero");
  ZHealthInventory potion(&w.engine), sameType(&w.engine);
  ZUserInventory key(&w.engine);
  ZInventory odd(&w.engine);
  potion.SetName(u"potion");
  sameType.SetName(u"potion");
  key.SetName(u"key");
  odd.itemKind = 7;
  odd.SetName(u"odd");

  EXPECT_FLOAT_EQ(a->GetHealth(), 50.0f);
  // maxHealth caps gains but nothing floors losses: 50 + 20 stays 50, and 50 - 80 gives -30.
  EXPECT_FLOAT_EQ(a->ChangeHealth(20.0f), 50.0f);
  EXPECT_FLOAT_EQ(a->ChangeHealth(-80.0f), -30.0f);

  // Items with the same name count as one kind, so potion, its namesake and potion again make 3 in
  // one healthItems entry. The item of kind 7 is not held. A take returns the passed item until
  // the count runs out, then null.
  a->AddInventoryItem(&potion);
  a->AddInventoryItem(&sameType);
  a->AddInventoryItem(&potion);
  a->AddInventoryItem(&odd);
  a->AddInventoryItem(&key);
  EXPECT_EQ(a->HeldCount(&potion), 3);
  EXPECT_EQ(a->healthItems.items.size(), 1u);
  EXPECT_EQ(a->HeldCount(&odd), 0);
  EXPECT_EQ(a->HeldCount(&key), 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(a->TakeInventoryItem(&potion), &potion) << i;
  EXPECT_EQ(a->TakeInventoryItem(&potion), nullptr);
  EXPECT_EQ(a->HeldCount(&potion), 0);
  // User items are taken by the same rule.
  EXPECT_EQ(a->TakeInventoryItem(&key), &key);
  EXPECT_EQ(a->HeldCount(&key), 0);
  EXPECT_EQ(a->TakeInventoryItem(&key), nullptr);
  EXPECT_EQ(a->TakeInventoryItem(&odd), nullptr);
}

// Records every event type it is sent and reports each as not handled.
class CountingGui : public ZGuiManager {
 public:
  using ZGuiManager::ZGuiManager;
  bool SendEvent(int type, int, void*) override {
    sent.push_back(type);
    return false;
  }
  std::vector<int> sent;
};

// Throttled sends of types 0 and 5 alternate, yet only calls 1, 4 and 7 go out. Both types wait on
// the actor's one timer, which starts full, so the first send passes. An unthrottled send goes out
// at once.
TEST(ActorValues, ThrottledSendsShareOneTimer) {
  ActorWorld w;
  auto* gui = new CountingGui(&w.engine);
  delete w.world.guiManager;
  w.world.guiManager = gui;
  ZActor a(&w.engine);  // the timer starts at 1 s: the first send goes out
  std::vector<int> sentOn;
  for (int call = 1; call <= 8; ++call) {
    const size_t before = gui->sent.size();
    a.SendGuiEvent(call % 2 ? 0 : 5, 1, nullptr, 0.2f, true);
    if (gui->sent.size() > before) sentOn.push_back(call);
  }
  EXPECT_EQ(sentOn, (std::vector<int>{1, 4, 7}));
  a.SendGuiEvent(1, 1, nullptr, 0.0f, false);
  EXPECT_EQ(gui->sent.back(), 1);
}

// The spawn whose name matches the camera's navigationTarget becomes the camera-driven avatar and
// keyboard actor, and its negative structureCollisionDistance becomes 5. Another clone of the same
// template keeps -3 and is not driven.
TEST(ActorClone, KeyNavigationMakesTheAvatar) {
  ActorWorld w;
  w.camera->navigationTarget = u"hero";
  ZActor* t = w.Template(u"hero");
  t->structureCollisionDistance = -3.0f;
  ZActor* hero = w.actors().SpawnActor(t, ZVec3(), ZVec3(), nullptr, u"hero");
  ZActor* other = w.actors().SpawnActor(t, ZVec3(), ZVec3(), nullptr, u"other");
  EXPECT_TRUE(hero->cameraDriven);
  EXPECT_TRUE(hero->readyForAnimation);
  EXPECT_EQ(w.camera->navigationActor, hero);
  EXPECT_EQ(w.engine.keyboardActor, hero);
  EXPECT_FLOAT_EQ(hero->structureCollisionDistance, 5.0f);
  EXPECT_FALSE(other->cameraDriven);
  EXPECT_FLOAT_EQ(other->structureCollisionDistance, -3.0f);
}

// The player's templates are their own live actors (no clone is made): the
// cameras that name one take it as they take a clone, and a second spawn
// (a "create" line of its script) moves it without listing it twice.
TEST(ActorManager, ATemplateThatIsItsOwnActorJoinsItsCamerasAndIsListedOnce) {
  // An own-instance template is returned as the live actor itself. All four camera targets name
  // it, so it gets each mark, becomes the linked actor, and the camera looks at its position (1,
  // 2, 0). A second spawn only moves it.
  ActorWorld w;
  w.camera->navigationTarget = u"hero";
  w.camera->linkTarget = u"hero";
  w.camera->lookAtTarget = u"hero";
  w.camera->lookAtFollowTarget = u"hero";
  auto* t = new ZActor(&w.engine);  // the manager's as a live actor only
  t->firstName = u"hero";
  t->secondName = u"hero";
  t->ownInstance = true;
  ZActor* hero = w.actors().SpawnActor(t, ZVec3(1, 2, 0), ZVec3(), nullptr, u"hero");
  ASSERT_EQ(hero, t);
  EXPECT_TRUE(hero->cameraDriven);
  EXPECT_TRUE(hero->cameraLinkMark);
  EXPECT_TRUE(hero->lookedAtMark);
  EXPECT_TRUE(hero->lookedAtFollowedMark);
  EXPECT_EQ(w.camera->navigationActor, hero);
  EXPECT_EQ(w.engine.keyboardActor, hero);
  EXPECT_EQ(w.actors().FindCameraLinkedActor(), hero);
  EXPECT_EQ(w.camera->GetLookAt(), ZVec3(1, 2, 0));

  EXPECT_EQ(w.actors().SpawnActor(t, ZVec3(5, 0, 0), ZVec3(), nullptr, u"second"), hero);
  EXPECT_EQ(w.actors().GetLiveActors(), std::vector<ZActor*>{hero});
  EXPECT_EQ(hero->position, ZVec3(5, 0, 0));
}

TEST(ActorManager, SpawnFillsTheDistanceMatrix) {
  ActorWorld w;
  ZActor* t = w.Template(u"rock");
  for (ZVec3 p : {ZVec3(0, 0, 0), ZVec3(3, 4, 0), ZVec3(6, 8, 0)}) w.actors().SpawnActor(t, p, ZVec3(), nullptr, u"");
  ZActorManager& m = w.actors();
  // Cell(i, j) with i < j holds the pair's current squared distance, and Cell(j, i) the
  // start-of-frame one: 3² + 4² = 25 and 6² + 8² = 100.
  EXPECT_FLOAT_EQ(m.DistanceCell(0, 1), 25.0f);
  EXPECT_FLOAT_EQ(m.DistanceCell(1, 0), 25.0f);
  EXPECT_FLOAT_EQ(m.DistanceCell(0, 2), 100.0f);
  EXPECT_FLOAT_EQ(m.DistanceCell(2, 0), 100.0f);
  EXPECT_FLOAT_EQ(m.DistanceCell(1, 2), 25.0f);
  // A row update writes the current cells only.
  ZActor* moved = m.GetLiveActors()[2];
  moved->position = ZVec3(0, 10, 0);
  // Only current cells are rewritten. Moving (6, 8) to (0, 10) keeps 100 from (0, 0) and gives 9 +
  // 36 = 45 from (3, 4), while Cell(2, 1) keeps 25.
  m.UpdateDistanceRow(moved, 2, false);
  EXPECT_FLOAT_EQ(m.DistanceCell(0, 2), 100.0f);
  EXPECT_FLOAT_EQ(m.DistanceCell(1, 2), 45.0f);
  EXPECT_FLOAT_EQ(m.DistanceCell(2, 1), 25.0f);
}

// Within one frame actors move (their current cells), leave from the front,
// the middle and the end, and join in numbers: every current cell is its
// pair's distance, and the pairs of the actors there at the frame's start
// keep its distances in their start-of-frame cells.
TEST(ActorManager, SpawnsAndRemovalsTouchOnlyTheirOwnRowAndColumn) {
  // Two actors move, two leave, 40 join and two more leave: 20 - 2 + 40 - 2 = 56. Upper cells must
  // equal current distances. Lower cells keep the start distance for pairs present at the frame's
  // start and equal the current distance for any pair with a newcomer.
  ActorWorld w;
  ZActor* t = w.Template(u"rock");
  ZActorManager& m = w.actors();
  // Places are whole multiples of 3 and 5 with small z, so squared distances are exact in float
  // and EXPECT_EQ can compare them.
  auto place = [](int i) { return ZVec3(float(i % 7) * 3.0f, float(i / 7) * 5.0f, float(i % 3)); };
  for (int i = 0; i < 20; ++i) m.SpawnActor(t, place(i), ZVec3(), nullptr, u"");
  std::map<const ZActor*, ZVec3> atStart;
  for (const ZActor* a : m.LiveActors()) atStart[a] = a->position;
  for (int i : {3, 17}) {
    ZActor* a = m.LiveActors()[static_cast<size_t>(i)];
    a->position = a->position + ZVec3(40.0f, -2.0f, 1.0f);
    m.UpdateDistanceRow(a, i, false);
  }
  m.RemoveActor(m.LiveActors().front());
  m.RemoveActor(m.LiveActors()[9]);
  for (int i = 20; i < 60; ++i) m.SpawnActor(t, place(i), ZVec3(), nullptr, u"");
  m.RemoveActor(m.LiveActors().back());
  m.RemoveActor(m.LiveActors()[30]);

  const std::vector<ZActor*>& live = m.LiveActors();
  ASSERT_EQ(live.size(), 56u);
  auto squared = [](ZVec3 d) { return d.x * d.x + d.y * d.y + d.z * d.z; };
  for (size_t i = 0; i < live.size(); ++i)
    for (size_t j = i + 1; j < live.size(); ++j) {
      SCOPED_TRACE(testing::Message() << i << " " << j);
      EXPECT_EQ(m.DistanceCell(int(i), int(j)), squared(live[i]->position - live[j]->position));
      const auto si = atStart.find(live[i]), sj = atStart.find(live[j]);
      const bool bothThere = si != atStart.end() && sj != atStart.end();
      EXPECT_EQ(m.DistanceCell(int(j), int(i)),
                bothThere ? squared(si->second - sj->second) : squared(live[i]->position - live[j]->position));
    }
}

// The table against a plain model of it through a long run of joins,
// leaves, writes and frame ends at a steady size: every cell keeps its
// pair's values, and the memory left behind by leaving actors is used
// again instead of growing with the run.
TEST(DistanceMatrix, ChurnKeepsEveryPairAndBoundedMemory) {
  // Checked against a map keyed by the ordered id pair, which holds (current, start). Cell(a, b)
  // for a < b reads current and Cell(b, a) reads start.
  ZDistanceMatrix table;
  std::vector<int> ids;
  std::map<std::pair<int, int>, std::pair<float, float>> model;  // (current, start) by ids
  auto key = [&](size_t a, size_t b) { return std::minmax(ids[a], ids[b]); };
  auto check = [&] {
    ASSERT_EQ(table.Count(), ids.size());
    for (size_t a = 0; a < ids.size(); ++a)
      for (size_t b = a + 1; b < ids.size(); ++b) {
        const auto& [current, start] = model.at(key(a, b));
        ASSERT_EQ(table.Cell(a, b), current) << a << " " << b;
        ASSERT_EQ(table.Cell(b, a), start) << a << " " << b;
      }
  };
  uint32_t seed = 12345;
  // A fixed-seed linear congruential generator that drops the low 8 bits, so every run takes the
  // same steps.
  auto next = [&] { return seed = seed * 1664525u + 1013904223u, seed >> 8; };
  int nextId = 0;
  size_t mostCells = 0;
  for (int step = 0; step < 20000; ++step) {
    const uint32_t r = next();
    const size_t n = ids.size();
    // Below 20 actors a join is forced and joins stop at 60, so the removal and write branches
    // always see at least 20 rows.
    if (n < 20 || (n < 60 && r % 3 == 0)) {
      const int id = nextId++;
      // AppendRow hands over the new row's cells for the existing actors. Each pair gets ids[i] ×
      // 1000 + id, unique per pair, as both its current and start value.
      table.AppendRow([&](float* row, size_t count) {
        for (size_t i = 0; i < count; ++i) row[i] = float(ids[i] * 1000 + id);
      });
      for (size_t i = 0; i < n; ++i) model[std::minmax(ids[i], id)] = {float(ids[i] * 1000 + id), float(ids[i] * 1000 + id)};
      ids.push_back(id);
    } else if (r % 3 == 1) {
      const size_t k = next() % n;
      table.Remove(k);
      for (int other : ids) model.erase(std::minmax(other, ids[k]));
      ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(k));
    } else if (r % 50 == 2) {
      // CloseFrame copies every current value into its start cell.
      table.CloseFrame();
      for (auto& [pair, values] : model) values.second = values.first;
    } else {
      // Wrapping a + 1 + (r mod (n - 1)) by n never gives a. a and b come in either order, so
      // Current and Start reach the pair whichever index comes first.
      const size_t a = next() % n, b = (a + 1 + next() % (n - 1)) % n;
      const float v = float(step);
      if (r % 2) {
        table.Current(a, b) = v;
        model.at(key(a, b)).first = v;
      } else {
        // Negated so start writes never match current ones.
        table.Start(b, a) = -v;
        model.at(key(a, b)).second = -v;
      }
    }
    mostCells = std::max(mostCells, ids.size() * ids.size());
    if (step % 500 == 0) {
      ASSERT_NO_FATAL_FAILURE(check());
    }
  }
  ASSERT_NO_FATAL_FAILURE(check());
  // Held memory must stay within four times the most cells ever needed plus 8192, so the cells of
  // removed actors are reused.
  EXPECT_LE(table.HeldCells(), 4 * mostCells + 8192);

  // A cleared table takes its next actors into the memory it holds.
  const size_t held = table.HeldCells();
  table.Clear();
  for (int i = 0; i < 60; ++i) table.AppendRow([](float* row, size_t count) { std::fill(row, row + count, 1.0f); });
  EXPECT_EQ(table.HeldCells(), held);
}

// The chest's remove record creates a coin. Queued twice, the chest is removed once, so exactly
// one coin appears at the chest's position, and the queue is empty after the run.
TEST(ActorManager, QueuedTwiceIsRemovedOnce) {
  ActorWorld w;
  ZActor* coin = w.Template(u"coin");
  ZActor* chest = w.Template(u"chest");
  ZActorEvent* r = AddRecord(*chest, EVENTS_ON_REMOVE, ACTION_CREATE_ACTOR);
  r->targetName = u"coin";
  ZActor* c = w.actors().SpawnActor(chest, ZVec3(1, 2, 0), ZVec3(), nullptr, u"");
  w.actors().QueueRemoval(c);
  w.actors().QueueRemoval(c);
  w.actors().RunRemovalQueue();
  const auto live = w.actors().GetLiveActors();
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(live[0]->templateActor, coin);
  EXPECT_FLOAT_EQ(live[0]->position.x, 1.0f);
  EXPECT_TRUE(w.actors().RemovalQueue().empty());
}

// Every world, engine, manager and camera reference to a removed actor must be cleared, even with
// hero queued twice. hero's keystroke record must leave nothing in the key-event list.
TEST(ActorManager, RemovalLeavesNoPointerBehind) {
  ActorWorld w;
  auto* second = new ZCamera(&w.engine);
  w.world.cameras.push_back(second);
  ZActor* t = w.Template(u"hero");
  AddRecord(*t, EVENTS_ON_KEYSTROKE, ACTION_DISPLAY_BITMAP);
  ZActor* hero = w.actors().SpawnActor(t, ZVec3(), ZVec3(), nullptr, u"hero");
  ZActor* foe = w.actors().SpawnActor(t, ZVec3(5, 0, 0), ZVec3(), nullptr, u"foe");
  AddPart(*hero, ZVec3(), 1.0f);
  w.world.sortedTransparencyObjects.push_back(hero->objects[0]);
  w.world.platformActors.push_back(hero);
  w.world.activeActor = hero;
  w.world.skyDome = hero;
  w.engine.keyboardActor = hero;
  w.engine.selectedActor = hero;
  w.actors().SetClickedActor(hero);
  w.actors().SetCurrentActor(hero);
  foe->attackTarget = hero;
  for (ZCamera* c : w.world.cameras) {
    c->SetLinkedActor(hero);
    c->navigationActor = hero;
  }
  w.actors().QueueRemoval(hero);
  w.actors().QueueRemoval(foe);
  w.actors().QueueRemoval(hero);
  w.actors().RunRemovalQueue();
  EXPECT_EQ(w.world.activeActor, nullptr);
  EXPECT_EQ(w.world.skyDome, nullptr);
  EXPECT_EQ(w.engine.keyboardActor, nullptr);
  EXPECT_EQ(w.engine.selectedActor, nullptr);
  EXPECT_EQ(w.actors().ClickedActor(), nullptr);
  EXPECT_EQ(w.actors().CurrentActor(), nullptr);
  EXPECT_TRUE(w.actors().KeyEventActors().empty());
  EXPECT_TRUE(w.world.sortedTransparencyObjects.empty());
  ASSERT_EQ(w.world.platformActors.size(), 1u);
  // The platform list keeps the slot, with null in it, rather than shrinking.
  EXPECT_EQ(w.world.platformActors[0], nullptr);
  for (ZCamera* c : w.world.cameras) {
    EXPECT_EQ(c->GetLinkedActor(), nullptr);
    EXPECT_EQ(c->navigationActor, nullptr);
  }
  EXPECT_TRUE(w.actors().GetLiveActors().empty());
  w.world.platformActors.clear();
}

TEST(ActorManager, AttackTargetClearedWhenTargetGoes) {
  ActorWorld w;
  ZActor* t = w.Template(u"x");
  ZActor* a = w.actors().SpawnActor(t, ZVec3(), ZVec3(), nullptr, u"a");
  ZActor* b = w.actors().SpawnActor(t, ZVec3(), ZVec3(), nullptr, u"b");
  b->attackTarget = a;
  w.actors().RemoveActor(a);
  EXPECT_EQ(b->attackTarget, nullptr);
}

// A structure actor joins collisionModels when spawned. Removal moves it to the retired list
// instead of freeing it, so collisionModels still holds the object with its collision values
// zeroed, and Clear empties collisionModels.
TEST(ActorManager, StructureActorIsRetired) {
  ActorWorld w;
  ZActor* t = w.Template(u"wall");
  t->structureActor = true;
  t->collisions = t->collisionValue1 = t->collisionValue2 = 1;
  ZActor* a = w.actors().SpawnActor(t, ZVec3(), ZVec3(), nullptr, u"");
  ASSERT_EQ(w.world.collisionModels.size(), 1u);
  w.actors().RemoveActor(a);
  EXPECT_TRUE(w.actors().GetLiveActors().empty());
  ASSERT_EQ(w.actors().RetiredActors().size(), 1u);
  EXPECT_EQ(w.world.collisionModels[0], a);
  EXPECT_EQ(a->collisions, 0);
  EXPECT_EQ(a->collisionValue1, 0);
  EXPECT_EQ(a->collisionValue2, 0);
  w.actors().Clear();
  EXPECT_TRUE(w.world.collisionModels.empty());
}

// The cases put the per-part limit at 0.9 of the summed radii, (1 + 1) × 0.9 = 1.8, tested
// strictly: 1.79 hits and 1.8 does not. Whole-body hits compare the given squared distances with
// (2 × 1.05)² = 4.41, strictly, and not while the distance grows: 4.4 after 4.5 hits, 4.2 after
// 4.0 does not, and a steady 4.0 does.
TEST(ActorManager, ActorsCollide) {
  ZEngine engine;
  ZActor a(&engine), perPart(&engine), whole(&engine);
  a.groundHalfSize = 1.0f;
  AddPart(perPart, ZVec3(1.8f, 0, 0), 1.0f);
  whole.perPartCollision = false;
  whole.groundHalfSize = 1.0f;
  const struct {
    const char* name;
    ZActor* b;
    ZVec3 aAt;
    float previous, current;
    bool hit;
  } cases[] = {
      {"part just inside 0.9", &perPart, ZVec3(0.01f, 0, 0), 0, 0, true},
      {"part exactly at 0.9 (strict)", &perPart, ZVec3(0, 0, 0), 0, 0, false},
      {"whole body inside 1.05", &whole, ZVec3(), 4.5f, 4.4f, true},
      {"whole body exactly 2.1", &whole, ZVec3(), 4.41f, 2.1f * 2.1f, false},
      {"whole body moving apart", &whole, ZVec3(), 4.0f, 4.2f, false},
      {"whole body standing still", &whole, ZVec3(), 4.0f, 4.0f, true},
  };
  for (const auto& c : cases) {
    a.position = c.aAt;
    EXPECT_EQ(ZActorManager::ActorsCollide(&a, c.b, c.previous, c.current), c.hit) << c.name;
  }
}

TEST(ActorManager, CameraActorHoldsTheCamerasRecords) {
  ActorWorld w;
  auto* r = new ZActorEvent;
  w.camera->enterSphereEvents.push_back(r);
  // The camera actor goes first in the live list with no template and shares the camera's own
  // records. Clear frees run-time copies but leaves the camera's record in place.
  w.actors().CreateCameraActor();
  ZActor* cam = w.actors().CameraActor();
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(w.actors().GetLiveActors().front(), cam);
  EXPECT_EQ(w.actors().GetTemplateCount(), 0);
  EXPECT_FALSE(cam->visible);
  EXPECT_EQ(cam->events[EVENTS_ON_ENTER_SPHERE].front(), r);
  // A run-time copy is the actor's own; the camera's record stays the camera's.
  cam->events[EVENTS_ON_ENTER_SPHERE].push_back(new ZActorEvent(*r));
  w.actors().Clear();
  EXPECT_EQ(w.camera->enterSphereEvents.front(), r);
}

}  // namespace
