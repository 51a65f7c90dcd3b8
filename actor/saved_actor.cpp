// Saved actors: the actor's record, the actor block of a saved world, and
// the restore that rebuilds the live actors from it.
#include "actor/saved_actor.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "actor/actor.h"
#include "actor/actor_manager.h"
#include "core/engine.h"
#include "foundation/io/byte_reader.h"
#include "foundation/io/file_loader.h"
#include "core/world.h"
#include "model/animation.h"
#include "model/object.h"

// Values are copied as raw memory, so the byte order in the file is the machine's, which must be
// little-endian.
static_assert(std::endian::native == std::endian::little, "saved records are written as little-endian memory");
// Length and version, two names, position and rotation, four flag bytes,
// action type and frame counter, health, attributes and budget, four
// vectors, two walk distances, three clip indexes and counts, the clip
// time, four clip bytes, four model flags, the part count.
static_assert(ZSavedActor::kHeadSize == 8 + 2 * 512 + 2 * 12 + 4 + 2 * 4 + 6 * 4 + 4 * 12 + 2 * 4 + 3 * 4 + 4 + 4 + 4 + 4);
// Two areas, twelve floats, seven flags and a padding byte.
static_assert(ZSavedActor::kBehaviourSize == 2 * 16 + 12 * 4 + 8);

namespace {

// Appends each value's raw bytes to the given vector.
class Out {
 public:
  explicit Out(std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  template <typename T>
  void Put(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    bytes_.insert(bytes_.end(), p, p + sizeof(T));
  }
  void Vec(const ZVec3& v) {
    Put(v.x);
    Put(v.y);
    Put(v.z);
  }
  void Byte(bool b) { Put<uint8_t>(b ? 1 : 0); }
  void Text(ZStringView s) {
    // Always 256 UTF-16 units: at most 255 characters, then zeros, so the last unit is 0 and
    // longer names are cut. "Bob" gives 3 units and 253 zeros.
    for (size_t i = 0; i < 256; ++i) Put<uint16_t>(i < s.size() && i < 255 ? s[i] : 0);
  }

 private:
  std::vector<uint8_t>& bytes_;
};

// Reads fields of a block already known to fit.
class In {
 public:
  explicit In(const uint8_t* at) : at_(at) {}
  template <typename T>
  T Get() {
    // Copied byte-wise, since fields in the file need not be aligned.
    T v;
    std::memcpy(&v, at_, sizeof(T));
    at_ += sizeof(T);
    return v;
  }
  ZVec3 Vec() {
    ZVec3 v;
    v.x = Get<float>();
    v.y = Get<float>();
    v.z = Get<float>();
    return v;
  }
  void Text(ZFixedText<256>& t) {
    t.clear();
    for (size_t i = 0; i < 256; ++i) t.text[i] = static_cast<char16_t>(Get<uint16_t>());
    // Forces a terminator even if the file's last unit is not zero.
    t.text[255] = 0;
  }
  const uint8_t* At() const { return at_; }

 private:
  const uint8_t* at_;
};

// WriteSavedImage sums this into the record length, so it must equal the bytes WriteRaw emits: a
// fixed image plus one raw block per animation track.
size_t PartImageSize(const ZObject& o) { return ZObject::kRawImageSize + o.tracks.size() * ZAnimationTrack::kRawSize; }

}  // namespace

// Writes 8 ints, 12 floats and 8 bytes, 88 in all; engine and actor are not saved.
void AppendBehaviour(std::vector<uint8_t>& bytes, const ZNpcBehaviour& b) {
  const size_t start = bytes.size();
  Out w(bytes);
  for (int32_t v : b.area) w.Put(v);
  for (int32_t v : b.configuredArea) w.Put(v);
  for (float v : {b.idleTimeMin, b.idleTimeMax, b.minPatrolDistanceSquared, b.maxPatrolDistanceSquared, b.idleTime,
                  b.idleClock, b.attackDistanceSquared, b.chaseDistanceSquared, b.updateDistanceSquared, b.attackClock,
                  b.attackDelay, b.viewCosine})
    w.Put(v);
  for (bool v : {b.areaSet, b.areaExpanded, b.active, b.structureCollisions, b.configuredStructureCollisions,
                 b.terrainTracking, b.configuredTerrainTracking, false})
    w.Byte(v);
  // Keeps the block exactly kBehaviourSize bytes, as readers skip it by that size.
  bytes.resize(start + ZSavedActor::kBehaviourSize, 0);
}

// Reads the fields in AppendBehaviour's order; the caller checks that kBehaviourSize bytes are
// available. The padding byte is not read, and engine and actor are left as they were.
void ReadBehaviour(const uint8_t* at, ZNpcBehaviour& b) {
  In r(at);
  for (int32_t& v : b.area) v = r.Get<int32_t>();
  for (int32_t& v : b.configuredArea) v = r.Get<int32_t>();
  for (float* v : {&b.idleTimeMin, &b.idleTimeMax, &b.minPatrolDistanceSquared, &b.maxPatrolDistanceSquared,
                   &b.idleTime, &b.idleClock, &b.attackDistanceSquared, &b.chaseDistanceSquared,
                   &b.updateDistanceSquared, &b.attackClock, &b.attackDelay, &b.viewCosine})
    *v = r.Get<float>();
  for (bool* v : {&b.areaSet, &b.areaExpanded, &b.active, &b.structureCollisions, &b.configuredStructureCollisions,
                  &b.terrainTracking, &b.configuredTerrainTracking})
    *v = r.Get<uint8_t>() != 0;
}

int ZActor::WriteSavedImage(ZFileLoader& writer) const {
  std::vector<uint8_t> head;
  head.reserve(ZSavedActor::kHeadSize);
  Out w(head);
  // The length is unknown until the parts are sized, so a zero is written first and patched in.
  w.Put<uint32_t>(0);  // the length, filled in below
  w.Put(ZSavedActor::kVersion);
  w.Text(templateName.view());
  w.Text(secondName);
  w.Vec(position);
  w.Vec(ZVec3(rotation[0], rotation[1], rotation[2]));
  w.Byte(readyForAnimation);
  w.Byte(walking);
  w.Byte(cameraDriven);
  w.Byte(reverse != 0);
  w.Put(currentActionType);
  w.Put(frameCounter);
  w.Put(health);
  for (float a : attributes) w.Put(a);
  w.Put(budget);
  w.Vec(heading);
  w.Vec(walkTarget);
  w.Vec(previousPosition);
  w.Vec(pivot);
  w.Put(walkedDistance);
  w.Put(walkDistance);
  w.Put(currentClip);
  w.Put(previousClip);
  w.Put(passCount);
  w.Put(clipPlayTime);
  w.Byte(clipEnded);
  w.Byte(clipStarted);
  w.Byte(firstStart);
  // A spare byte fills the clip bytes to four.
  w.Byte(false);
  w.Byte(collisions);
  w.Byte(heights);
  w.Byte(structureActor);
  w.Byte(terrainActor);
  w.Put(static_cast<int32_t>(objects.size()));

  // Head, behaviour flag, a 4-byte size plus image per part, and the behaviour block if any. Two
  // 100-byte parts with a behaviour: 1176 + 1 + 2 * 104 + 88 = 1473.
  size_t length = ZSavedActor::kHeadSize + 1;
  for (const ZObject* o : objects) length += 4 + PartImageSize(*o);
  if (npcBehaviour) length += ZSavedActor::kBehaviourSize;
  const auto length32 = static_cast<uint32_t>(length);
  // Patched before the head is written, since parts follow it straight to the writer.
  std::memcpy(head.data(), &length32, 4);
  writer.Write(head.data(), head.size());

  for (const ZObject* o : objects) {
    const auto size = static_cast<uint32_t>(PartImageSize(*o));
    writer.Write(&size, 4);
    o->WriteRaw(writer);
  }
  std::vector<uint8_t> tail;
  Out t(tail);
  t.Byte(npcBehaviour != nullptr);
  if (npcBehaviour) AppendBehaviour(tail, *npcBehaviour);
  writer.Write(tail.data(), tail.size());
  return 0;
}

int ReadSavedActor(ZByteReader& reader, ZSavedActor& s) {
  uint32_t length = 0;
  uint32_t version = 0;
  {
    ZByteReader peek = reader;
    if (!peek.Read(&length, 4) || !peek.Read(&version, 4)) return 2;
  }
  // The whole record must be present before any field is read; as kMinSize exceeds kHeadSize, the
  // unchecked head reads below stay inside it.
  if (version != ZSavedActor::kVersion || length < ZSavedActor::kMinSize || !reader.Fits(length)) return 2;
  const uint8_t* start = reader.Position();
  // Skips the length and version already peeked.
  In r(start + 8);
  r.Text(s.templateName);
  r.Text(s.instanceName);
  s.position = r.Vec();
  s.rotation = r.Vec();
  s.readyForAnimation = r.Get<uint8_t>();
  s.walking = r.Get<uint8_t>();
  s.cameraDriven = r.Get<uint8_t>();
  s.playingBackward = r.Get<uint8_t>();
  s.actionType = r.Get<int32_t>();
  s.frameCounter = r.Get<int32_t>();
  s.health = r.Get<float>();
  for (float& a : s.attributes) a = r.Get<float>();
  s.budget = r.Get<float>();
  s.heading = r.Vec();
  s.walkTarget = r.Vec();
  s.previousPosition = r.Vec();
  s.pivot = r.Vec();
  s.walkedDistance = r.Get<float>();
  s.walkDistance = r.Get<float>();
  s.currentClip = r.Get<int32_t>();
  s.previousClip = r.Get<int32_t>();
  s.passCount = r.Get<int32_t>();
  s.clipPlayTime = r.Get<float>();
  s.clipEnded = r.Get<uint8_t>();
  s.clipStarted = r.Get<uint8_t>();
  s.firstStart = r.Get<uint8_t>();
  // The spare clip byte.
  r.Get<uint8_t>();
  s.collisionModel = r.Get<uint8_t>();
  s.heightModel = r.Get<uint8_t>();
  s.structureActor = r.Get<uint8_t>();
  s.terrainActor = r.Get<uint8_t>();
  const int32_t partCount = r.Get<int32_t>();

  // The rest of the record: the part images, the behaviour flag and block.
  ZByteReader rest(start + ZSavedActor::kHeadSize, length - ZSavedActor::kHeadSize);
  // Each part needs at least its 4-byte size, so the count is bounded before reserving: 40 bytes
  // left allow at most 10 parts.
  if (partCount < 0 || static_cast<size_t>(partCount) > rest.Remaining() / 4) return 2;
  s.parts.clear();
  s.parts.reserve(static_cast<size_t>(partCount));
  for (int32_t i = 0; i < partCount; ++i) {
    uint32_t size = 0;
    if (!rest.Read(&size, 4) || !rest.Fits(size)) return 2;
    // Part images point into the reader's bytes and stay valid only while that buffer lives.
    s.parts.push_back({rest.Position(), size});
    rest.Skip(size);
  }
  uint8_t flag = 0;
  // Any flag byte other than 0 or 1 rejects the record.
  if (!rest.Read(&flag, 1) || flag > 1) return 2;
  s.hasBehaviour = flag == 1;
  if (s.hasBehaviour) {
    if (!rest.Fits(ZSavedActor::kBehaviourSize)) return 2;
    ReadBehaviour(rest.Position(), s.behaviour);
  }
  // Moves by the declared length, so unread bytes at a record's end are skipped.
  reader.Skip(length);
  return 0;
}

// Writes the live count, each actor's record, then the n by n distance matrix as floats.
int ZActorManager::SaveActors(ZFileLoader* writer) {
  if (!writer) return 0;
  const size_t n = liveActors_.size();
  // The matrix is recomputed first when its size no longer matches the live actors.
  if (distances_.Count() != n) ComputeDistanceMatrix();
  const auto count = static_cast<int32_t>(n);
  writer->Write(&count, 4);
  for (const ZActor* a : liveActors_) a->WriteSavedImage(*writer);
  if (n) {
    const std::vector<float> cells = distances_.Packed();
    writer->Write(cells.data(), cells.size() * sizeof(float));
  }
  return 0;
}

int ZActorManager::RestoreActors(ZByteReader& reader) {
  // Everything is read and checked before an actor is made.
  ZByteReader r = reader;
  int32_t count = 0;
  if (!r.Read(&count, 4) || count < 0) return 2;
  const auto n = static_cast<size_t>(count);
  // Bounds the count before n * n is formed: every record takes at least kMinSize bytes, so 10
  // actors need at least 10 * 1177 + 400 bytes.
  if (n > r.Remaining() / ZSavedActor::kMinSize) return 2;
  if (n * ZSavedActor::kMinSize + n * n * sizeof(float) > r.Remaining()) return 2;
  std::vector<ZSavedActor> records(n);
  for (ZSavedActor& s : records)
    if (ReadSavedActor(r, s) != 0) return 2;
  std::vector<float> matrix(n * n);
  if (!r.Read(matrix.data(), matrix.size() * sizeof(float))) return 2;

  for (const ZSavedActor& s : records) {
    // The camera actor is no template: its record is skipped here too.
    auto t = std::find_if(templates_.begin(), templates_.end(),
                          [&](const ZActor* x) { return x->templateName == s.templateName.view(); });
    // Records whose template is not loaded are dropped.
    if (t == templates_.end()) continue;
    ZActor* a = SpawnSavedActor(*t, s);
    // Only parts present both in the file and in the model are restored.
    const size_t parts = std::min(s.parts.size(), a->objects.size());
    for (size_t i = 0; i < parts; ++i) {
      // A part of a changed model keeps its fresh state.
      size_t offset = 0;
      a->objects[i]->RestoreRaw(s.parts[i].data, s.parts[i].size, offset);
    }
    if (s.hasBehaviour) {
      a->CreateNpcBehaviour();
      // The saved copy has a null engine, so the live owner is kept and put back, and the actor
      // link is set again.
      ZEngine* owner = a->npcBehaviour->engine;
      *a->npcBehaviour = s.behaviour;
      a->npcBehaviour->engine = owner;
      a->npcBehaviour->SetActor(a);
    }
  }

  // With a record skipped the saved rows name other actors: recompute.
  if (liveActors_.size() == n) {
    distances_.AssignPacked(n, matrix);
  } else {
    ComputeDistanceMatrix();
  }
  // The caller's reader moves only after a full restore.
  reader = r;
  return 0;
}

ZActor* ZActorManager::SpawnSavedActor(ZActor* t, const ZSavedActor& s) {
  if (!t) return nullptr;
  // Built from the template at the saved position, rotation and instance name, and owned by the
  // live list.
  auto* a = new ZActor(*t, s.position, s.rotation, nullptr, s.instanceName.view());
  a->templateActor = t;
  liveActors_.push_back(a);
  if (ZWorld* world = engine_ ? engine_->world : nullptr) {
    // Registration uses the flags the new actor copied from its template.
    if (a->collisions) world->AddCollisionModel(a);
    if (a->heights) world->AddHeightModel(a);
  }
  a->readyForAnimation = s.readyForAnimation != 0;
  a->walking = s.walking != 0;
  a->cameraDriven = s.cameraDriven != 0;
  a->currentActionType = s.actionType;
  a->frameCounter = s.frameCounter;
  a->SetHealth(s.health);
  std::copy(std::begin(s.attributes), std::end(s.attributes), a->attributes);
  a->budget = s.budget;
  a->heading = s.heading;
  a->walkTarget = s.walkTarget;
  a->previousPosition = s.previousPosition;
  a->pivot = s.pivot;
  a->walkedDistance = s.walkedDistance;
  a->walkDistance = s.walkDistance;
  // Clip indexes from the file must name clips of this model.
  const auto clipCount = static_cast<int32_t>(a->clips.size());
  // A clip index outside this model becomes -1: clip 7 with 5 clips gives -1.
  auto clipIndex = [clipCount](int32_t c) { return c >= 0 && c < clipCount ? c : -1; };
  a->currentClip = clipIndex(s.currentClip);
  a->previousClip = clipIndex(s.previousClip);
  a->reverse = s.playingBackward ? 1 : 0;
  a->passCount = s.passCount;
  a->clipPlayTime = s.clipPlayTime;
  a->clipEnded = s.clipEnded ? 1 : 0;
  a->clipStarted = s.clipStarted ? 1 : 0;
  a->firstStart = s.firstStart ? 1 : 0;
  a->collisions = s.collisionModel ? 1 : 0;
  a->heights = s.heightModel ? 1 : 0;
  a->structureActor = s.structureActor != 0;
  a->terrainActor = s.terrainActor != 0;
  FindActiveActorIndex();
  return a;
}
