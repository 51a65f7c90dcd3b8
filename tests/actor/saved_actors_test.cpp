// The actor block of a saved world: what the save writes, what a restore
// into a fresh world of the same project brings back, and malformed blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/actor_manager.h"
#include "actor/npc_behaviour.h"
#include "actor/saved_actor.h"
#include "core/engine.h"
#include "foundation/io/byte_reader.h"
#include "foundation/io/file_loader.h"
#include "core/world.h"
#include "model/animation.h"
#include "model/object.h"
#include "platform/text.h"
#include "render/camera.h"
#include "support/test_support.h"

namespace {

// Bytes written after the actor block. A restore must leave the reader exactly at their start,
// which the tests check by comparing what remains with this text. The `sizeof kTail - 1` used with
// it drops the terminating NUL.
const char kTail[] = "CAMERA-BLOCK";

// A world of one project: templates "walker" (two parts, two clips) and
// "guard" (one part, one clip), made the same way in every world.
struct SaveWorld {
  ZEngine engine;
  ZWorld world{&engine};
  ZCamera* camera = nullptr;

  // The camera is installed as current before CreateCameraActor, so the camera actor exists before
  // any template or spawn and is the first live actor. Templates are made in the same order in
  // every world, so their indexes agree between the saving and the restoring world. withGuard =
  // false leaves out "guard", so a save can name a template the restoring project lacks.
  explicit SaveWorld(bool withGuard = true) {
    engine.world = &world;
    camera = new ZCamera(&engine);
    world.cameras.push_back(camera);
    world.currentCamera = camera;
    actors().CreateCameraActor();
    MakeTemplate(u"walker", 2, 2);
    if (withGuard) MakeTemplate(u"guard", 1, 1);
  }
  // Clearing the actors in the destructor body runs before the members are destroyed, while the
  // world and engine they point to still exist.
  ~SaveWorld() { actors().Clear(); }
  ZActorManager& actors() { return *world.actorManager; }
  std::vector<ZActor*> live() { return actors().GetLiveActors(); }

  // Parts are named part0, part1, … and clips clip0, clip1, …; the single digit from u'0' + p only
  // holds below ten. Each clip adds one empty track to every part, so every part ends with one
  // track per clip index. For example, walker (2, 2) gives two parts with two tracks each.
  ZActor* MakeTemplate(const char16_t* name, int parts, int clips) {
    auto* t = new ZActor(&engine);
    t->firstName = name;
    t->secondName = name;
    for (int p = 0; p < parts; ++p) {
      auto* o = new ZObject(&engine);
      o->ownerModel = t;
      o->name = u"part" + ZString(1, static_cast<char16_t>(u'0' + p));
      t->objects.push_back(o);
    }
    for (int c = 0; c < clips; ++c) {
      ZAnimation clip;
      clip.name = u"clip" + ZString(1, static_cast<char16_t>(u'0' + c));
      clip.repeatMode = kRepeatCyclic;
      clip.owner = t;
      t->clips.push_back(clip);
      for (ZObject* o : t->objects) o->AddEmptyTrack();
    }
    actors().AddTemplate(t);
    return t;
  }

  // Linear search by firstName; returns nullptr when no template has that name.
  ZActor* Template(ZStringView name) {
    for (int i = 0; i < actors().GetTemplateCount(); ++i)
      if (actors().GetTemplate(i)->firstName == name) return actors().GetTemplate(i);
    return nullptr;
  }
};

// The saving world: the camera actor and three live actors, one walking in
// the middle of a clip, one with an NPC behaviour.
void Populate(SaveWorld& w) {
  ZActorManager& m = w.actors();
  ZActor* a = m.SpawnActor(w.Template(u"walker"), ZVec3(10, 20, 0), ZVec3(0, 0, 90), nullptr, u"runner");
  // StartAnimation(1) is followed by overwriting its counters with values a fresh actor would not
  // have, so the round trip proves they come from the record.
  a->StartAnimation(1);
  a->frameCounter = 17;
  a->clipPlayTime = 0.4f;
  a->passCount = 2;
  a->walking = true;
  a->readyForAnimation = true;
  a->walkTarget = ZVec3(100, 50, 0);
  a->walkDistance = 90.0f;
  a->walkedDistance = 12.5f;
  a->heading = ZVec3(0.6f, 0.8f, 0);
  a->previousPosition = ZVec3(9, 19, 0);
  a->SetHealth(42.0f);
  a->attributes[2] = 7.0f;
  a->budget = 3.5f;
  // Only track 1 of part 1 gets non-default reverse, position and repeat mode, so the per-track
  // image is checked against values that differ from the template's fresh tracks.
  a->objects[1]->tracks[1].reverse = 1;
  a->objects[1]->tracks[1].position = ZVec3(1, 2, 3);
  a->objects[1]->tracks[1].repeatMode = kRepeatReversible;

  // Every setting differs from a default, including active = false and a nonzero idle clock, so
  // the restored behaviour's fields can only match if they were saved.
  ZNpcBehaviour b(&w.engine);
  b.SetArea(1, 2, 3, 4);
  b.SetChaseDistance(30.0f);
  b.SetStructureCollisions(true);
  b.idleClock = 1.25f;
  b.active = false;
  ZActor* g = m.SpawnActor(w.Template(u"guard"), ZVec3(-5, 0, 2), ZVec3(0, 0, 180), &b, u"sentry");
  // A negative health is saved as held; the round trip expects the same value back.
  g->SetHealth(-3.0f);
  m.SpawnActor(w.Template(u"walker"), ZVec3(0, 40, 0), ZVec3(), nullptr, u"idler");

  // Move the runner and update only the current half of its row: the
  // matrix as held is then not what positions alone would give.
  a->position = ZVec3(12, 22, 0);
  m.UpdateDistanceRow(a, 1, false);
}

// The expectations are non-fatal, so a failed open or save still returns whatever the file holds,
// and the size check in the caller reports it. The returned string is the whole file, block plus
// optional tail.
std::string SaveToFile(SaveWorld& w, const vtest::TempDir& dir, bool withTail = true) {
  const std::filesystem::path path = dir.Path() / "world.vws";
  ZFileLoader writer(&w.engine);
  EXPECT_EQ(writer.OpenForWrite(plat::Utf8ToUtf16(path.string()), false), 0);
  EXPECT_EQ(w.actors().SaveActors(&writer), 0);
  if (withTail) writer.Write(kTail, sizeof kTail - 1);
  writer.Close();
  return vtest::ReadAll(path);
}

// Record size as the test expects it: the head, one behaviour-flag byte, the behaviour bytes only
// when the actor has one, then for each part a 4-byte length, the raw image and one raw track per
// track. For example, a walker without behaviour is kHeadSize + 1 + 2 × (4 + kRawImageSize + 2 ×
// kRawSize). The hostile test's offsets rely on the part count being the head's last 4 bytes, the
// parts following the head, and the flag ending a record without behaviour.
size_t RecordSize(const ZActor& a) {
  size_t size = ZSavedActor::kHeadSize + 1 + (a.npcBehaviour ? ZSavedActor::kBehaviourSize : 0);
  for (const ZObject* o : a.objects) size += 4 + ZObject::kRawImageSize + o->tracks.size() * ZAnimationTrack::kRawSize;
  return size;
}

void ExpectVec(const ZVec3& a, const ZVec3& b) {
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.y, b.y);
  EXPECT_EQ(a.z, b.z);
}

TEST(SavedActors, RoundTripIntoAFreshWorld) {
  vtest::TempDir dir;
  SaveWorld saving;
  Populate(saving);
  const std::vector<ZActor*> before = saving.live();
  ASSERT_EQ(before.size(), 4u);
  const std::string bytes = SaveToFile(saving, dir);

  // 4 + the records + 4 N^2, the camera actor's record among them.
  size_t expected = 4 + 4 * 4 * 4 + (sizeof kTail - 1);
  for (const ZActor* a : before) expected += RecordSize(*a);
  EXPECT_EQ(bytes.size(), expected);

  SaveWorld restoring;
  restoring.engine.loadSavedGame = 1;
  ZByteReader reader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  ASSERT_EQ(restoring.actors().RestoreActors(reader), 0);
  // The restore consumed exactly the actor block, so what remains is the tail and nothing else.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(reader.Position()), reader.Remaining()), kTail);

  const std::vector<ZActor*> after = restoring.live();
  ASSERT_EQ(after.size(), 4u);
  // The camera actor's record yields no second camera actor: the first live actor is the restoring
  // world's own. The comparison therefore starts at index 1, pairing saved and restored actors by
  // position in the live list.
  EXPECT_EQ(after[0], restoring.actors().CameraActor());
  for (size_t i = 1; i < after.size(); ++i) {
    const ZActor& s = *before[i];
    const ZActor& r = *after[i];
    SCOPED_TRACE(plat::Utf16ToUtf8(s.secondName));
    EXPECT_EQ(r.secondName, s.secondName);
    EXPECT_EQ(r.templateName, s.templateName.view());
    ExpectVec(r.position, s.position);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(r.rotation[k], s.rotation[k]);
    EXPECT_EQ(r.GetHealth(), s.GetHealth());
    for (int k = 0; k < 4; ++k) EXPECT_EQ(r.attributes[k], s.attributes[k]);
    EXPECT_EQ(r.budget, s.budget);
    EXPECT_EQ(r.currentClip, s.currentClip);
    EXPECT_EQ(r.previousClip, s.previousClip);
    EXPECT_EQ(r.currentActionType, s.currentActionType);
    EXPECT_EQ(r.frameCounter, s.frameCounter);
    EXPECT_EQ(r.clipPlayTime, s.clipPlayTime);
    EXPECT_EQ(r.passCount, s.passCount);
    EXPECT_EQ(r.clipStarted, s.clipStarted);
    EXPECT_EQ(r.walking, s.walking);
    EXPECT_EQ(r.readyForAnimation, s.readyForAnimation);
    ExpectVec(r.walkTarget, s.walkTarget);
    ExpectVec(r.heading, s.heading);
    ExpectVec(r.previousPosition, s.previousPosition);
    EXPECT_EQ(r.walkDistance, s.walkDistance);
    EXPECT_EQ(r.walkedDistance, s.walkedDistance);
    ASSERT_EQ(r.objects.size(), s.objects.size());
    for (size_t p = 0; p < s.objects.size(); ++p) {
      EXPECT_EQ(r.objects[p]->currentTrack, s.objects[p]->currentTrack);
      for (size_t t = 0; t < s.objects[p]->tracks.size(); ++t) {
        EXPECT_EQ(r.objects[p]->tracks[t].reverse, s.objects[p]->tracks[t].reverse);
        EXPECT_EQ(r.objects[p]->tracks[t].repeatMode, s.objects[p]->tracks[t].repeatMode);
        ExpectVec(r.objects[p]->tracks[t].position, s.objects[p]->tracks[t].position);
      }
    }
    ASSERT_EQ(r.npcBehaviour != nullptr, s.npcBehaviour != nullptr);
    if (s.npcBehaviour) {
      const ZNpcBehaviour& sb = *s.npcBehaviour;
      const ZNpcBehaviour& rb = *r.npcBehaviour;
      // The restored behaviour is bound to the restored actor and the restoring engine, not to the
      // ones it was saved from.
      EXPECT_EQ(rb.GetActor(), &r);
      EXPECT_EQ(rb.engine, &restoring.engine);
      // The area is compared as raw bytes, so it must come back bit for bit.
      EXPECT_EQ(std::memcmp(rb.area, sb.area, sizeof sb.area), 0);
      EXPECT_EQ(rb.chaseDistanceSquared, sb.chaseDistanceSquared);
      EXPECT_EQ(rb.idleClock, sb.idleClock);
      EXPECT_EQ(rb.idleTime, sb.idleTime);
      EXPECT_EQ(rb.active, sb.active);
      EXPECT_EQ(rb.GetStructureCollisions(), sb.GetStructureCollisions());
      EXPECT_EQ(rb.configuredStructureCollisions, sb.configuredStructureCollisions);
    }
  }
  // The matrix as it was held, both halves.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(restoring.actors().DistanceCell(r, c), saving.actors().DistanceCell(r, c));
  EXPECT_NE(saving.actors().DistanceCell(1, 0), saving.actors().DistanceCell(0, 1));
  // A restored actor is not a key-event actor and made no creation spawns.
  EXPECT_EQ(restoring.actors().KeyEventActors().size(), 1u);
}

// The guard's record is skipped, its length consumed, and the reader still ends at the tail. The
// other actors keep their saved order. The saved 4 × 4 matrix no longer fits three actors, so the
// cells are checked against squared distances of the current positions. The diagonal is skipped.
TEST(SavedActors, MissingTemplateSkipsItsRecordsAndRecomputesTheMatrix) {
  vtest::TempDir dir;
  SaveWorld saving;
  Populate(saving);
  const std::string bytes = SaveToFile(saving, dir);

  SaveWorld restoring(/*withGuard=*/false);  // guard.zmm was removed
  ZByteReader reader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  ASSERT_EQ(restoring.actors().RestoreActors(reader), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(reader.Position()), reader.Remaining()), kTail);
  const std::vector<ZActor*> after = restoring.live();
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[1]->secondName, u"runner");
  EXPECT_EQ(after[2]->secondName, u"idler");
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      if (r == c) continue;
      const ZVec3 d = after[r]->position - after[c]->position;
      EXPECT_FLOAT_EQ(restoring.actors().DistanceCell(r, c), d.x * d.x + d.y * d.y + d.z * d.z);
    }
}

TEST(SavedActors, ClipIndexesOfAnotherModelAreNotTaken) {
  vtest::TempDir dir;
  SaveWorld saving;
  Populate(saving);
  const std::string bytes = SaveToFile(saving, dir);

  // The project's walker lost a clip and a part since the save.
  SaveWorld restoring(false);
  // The restoring walker template is cut to one clip and one part whose only track remains, while
  // the saved runner refers to clip 1 and holds two part images of two tracks each.
  ZActor* t = restoring.Template(u"walker");
  t->clips.pop_back();
  delete t->objects.back();
  t->objects.pop_back();
  for (ZObject* o : t->objects) o->tracks.pop_back();
  ZByteReader reader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  ASSERT_EQ(restoring.actors().RestoreActors(reader), 0);
  // Index 1 is the runner: the camera actor comes first, and without the guard template the sentry
  // is absent.
  ZActor* runner = restoring.live()[1];
  EXPECT_EQ(runner->currentClip, -1);  // clip 1 no longer exists
  ASSERT_EQ(runner->objects.size(), 1u);
  EXPECT_EQ(runner->objects[0]->tracks.size(), 1u);
  // Its image held two tracks: the part keeps its fresh state.
  EXPECT_EQ(runner->objects[0]->currentTrack, t->objects[0]->currentTrack);
}

// Malformed blocks: result 2, the reader where it was, no actor made.
TEST(HostileSavedActors, MalformedBlocksAreRefused) {
  vtest::TempDir dir;
  SaveWorld saving;
  Populate(saving);
  const std::string good = SaveToFile(saving, dir, false);
  // The block starts with a 4-byte actor count, so the first record, the camera actor's, follows
  // at offset 4. The second record is the runner's.
  const size_t firstRecord = 4;
  const size_t secondRecord = firstRecord + RecordSize(*saving.live()[0]);

  // Each helper copies the good block and overwrites one field in native byte order. The cases
  // then break, in turn, the count, the runner's record length (offset 0), version (offset 4) and
  // part count (kHeadSize − 4), its first image length (kHeadSize), and its last byte, the
  // behaviour flag of a record without behaviour.
  auto withInt = [&](size_t at, int32_t v) {
    std::string b = good;
    std::memcpy(&b[at], &v, 4);
    return b;
  };
  auto withByte = [&](size_t at, uint8_t v) {
    std::string b = good;
    b[at] = static_cast<char>(v);
    return b;
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::vector<Case> cases = {
      {"empty", ""},
      {"count cut", good.substr(0, 3)},
      {"count -1", withInt(0, -1)},
      {"count 10^9", withInt(0, 1000000000)},
      {"count one more", withInt(0, 5)},
      {"record of version 2", withInt(secondRecord + 4, 2)},
      {"record length past the end", withInt(secondRecord, 0x7fffffff)},
      {"record length below the head", withInt(secondRecord, 16)},
      {"part count -1", withInt(secondRecord + ZSavedActor::kHeadSize - 4, -1)},
      {"part count huge", withInt(secondRecord + ZSavedActor::kHeadSize - 4, 0x10000000)},
      {"image length past the end", withInt(secondRecord + ZSavedActor::kHeadSize, 0x7ffffff0)},
      {"behaviour flag 7", withByte(secondRecord + RecordSize(*saving.live()[1]) - 1, 7)},
  };
  // Cuts inside the count's first record byte, inside the first record, inside the second, one
  // byte short of the end (the file has no tail here), and in the last 64 bytes, where the
  // distance matrix lies.
  for (size_t cut : {size_t{5}, firstRecord + 100, secondRecord + 1200, good.size() - 1, good.size() - 64})
    cases.push_back({"truncated", good.substr(0, cut)});

  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " (" + std::to_string(c.bytes.size()) + " bytes)");
    SaveWorld restoring;
    // The bytes end on a guard page: any read past them faults.
    vtest::GuardedBuffer buffer(c.bytes.size());
    if (!c.bytes.empty()) std::memcpy(buffer.data(), c.bytes.data(), c.bytes.size());
    ZByteReader reader(buffer.data(), buffer.size());
    EXPECT_EQ(restoring.actors().RestoreActors(reader), 2);
    // A refused block leaves the reader at its start and spawns nothing: only the restoring
    // world's own camera actor is live.
    EXPECT_EQ(reader.Position(), buffer.data());
    EXPECT_EQ(restoring.live().size(), 1u);
  }
}

}  // namespace
