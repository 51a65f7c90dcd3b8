/*
 * Clip records, keyframe tracks and the small clip groupings are implemented here. A track's
 * Evaluate picks its clock through ClipTime (a clip set's per-clip clock, else the object's or
 * model's play time), turns it into a key interval and fraction with FindInterval, and
 * interpolates rotation, position, scale and root path from the shared key vector. PositionAt
 * works the same way on the deltas ComputeKeyDeltas builds, so it needs that call first. AppendRaw
 * writes a fixed-size record whose front RestoreRaw reads back. The overlay set, clip set and
 * playlist hold clip indices and read clip data from their owning model.
 */
#include "model/animation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "core/engine.h"
#include "model/mesh_deformer.h"
#include "model/model.h"
#include "model/object.h"

// ---- Clip record ----

void ZAnimation::SetFrames(int32_t count, float frameRateBase) {
  // Duration spans the first to the last frame: 31 frames at a base rate of 30 give (31 - 1) / 30
  // = 1 s, and a count of 0 gives -1/30. The time indicator starts at the full duration.
  frameCount = count;
  duration = static_cast<float>((static_cast<double>(count) - 1.0) / frameRateBase);
  timeIndicator = duration;
}

void ZAnimation::SetStretchType(int32_t kind) {
  stretchType = kind;
  // Kinds 0 and 2 get limits 0.05 to 50 on every axis with step 0.05; kind 1 gets 0 to 360 with
  // step 1; any other kind only records the number and leaves limits, mode and step as they were.
  if (kind == 0 || kind == 2) {
    for (int i = 0; i < 3; ++i) {
      stretchMinimum[i] = 0.05f;
      stretchMaximum[i] = 50.0f;
    }
    stretchMode = 2;
    stretchStep = 0.05f;
  } else if (kind == 1) {
    for (int i = 0; i < 3; ++i) {
      stretchMinimum[i] = 0.0f;
      stretchMaximum[i] = 360.0f;
    }
    stretchMode = 0;
    stretchStep = 1.0f;
  }
}

void ZAnimation::SetStretchDefault(const ZVec3& value) {
  stretchDefault[0] = value.x;
  stretchDefault[1] = value.y;
  stretchDefault[2] = value.z;
  // The working stretch starts at the default too, not only the stored default.
  currentStretch = value;
}

// ---- Track ----

ZAnimationTrack::ZAnimationTrack(ZEngine* e) : engine(e) {}

// Time scale comes back to 1 and sharedKeys is set to 1, since the key vector is now held by both
// tracks; the position deltas stay empty, so PositionAt returns the plain position until
// ComputeKeyDeltas runs on the copy.
ZAnimationTrack::ZAnimationTrack(const ZAnimationTrack& s)
    : engine(s.engine),
      evaluated(s.evaluated),
      repeatMode(0),
      reverse(0),
      ownerObject(s.ownerObject),
      ownerModel(s.ownerModel),
      rotationKeyCount(s.rotationKeyCount),
      positionKeyCount(s.positionKeyCount),
      scaleKeyCount(s.scaleKeyCount),
      keyIndex(0),
      rootPath(s.rootPath),
      clipIndex(s.clipIndex),
      keys(s.keys),
      deformerChannel(s.deformerChannel),
      rotation(s.rotation),
      position(s.position),
      scale(s.scale),
      localScaleMatrix(s.localScaleMatrix),
      pathPosition(s.pathPosition),
      timeScale(1.0f),
      sharedKeys(1),
      startPosition(s.startPosition),
      startRotation(s.startRotation),
      reverseUsesKeyTimes(s.reverseUsesKeyTimes) {
  // The pose restarts at the first key; with no keys the source's pose, copied in the list above,
  // is kept.
  if (keys && !keys->empty()) {
    rotation = keys->front().rotation;
    position = keys->front().position;
    scale = keys->front().scale;
  }
}

ZAnimationTrack ZAnimationTrack::WholeCopy(const ZAnimationTrack& s) {
  // Built on the copy constructor, then every member that constructor resets is put back,
  // including the pose it moved to key 0; sharedKeys stays 1 and the keys stay shared.
  ZAnimationTrack t(s);
  t.evaluated = s.evaluated;
  t.repeatMode = s.repeatMode;
  t.reverse = s.reverse;
  t.keyIndex = s.keyIndex;
  t.positionDeltas = s.positionDeltas;
  t.rotation = s.rotation;
  t.position = s.position;
  t.scale = s.scale;
  t.timeScale = s.timeScale;
  return t;
}

// The vector's size and the rotation count must both reach two, because Evaluate reads keys i and
// i + 1 within the lesser of them.
bool ZAnimationTrack::HasKeys() const { return keys && keys->size() >= 2 && rotationKeyCount >= 2; }

void ZAnimationTrack::ComputeKeyDeltas() {
  positionDeltas.clear();
  const int32_t n = positionKeyCount;
  // Also gives up when the key vector holds fewer records than the position count claims.
  if (n < 2 || !keys || keys->size() < static_cast<size_t>(n)) return;
  positionDeltas.resize(static_cast<size_t>(n));
  // Delta i is key i + 1 minus key i; the last copies the one before so PositionAt can read delta
  // k + 1 in the final interval. Positions 0, 2, 5 give deltas 2, 3, 3.
  for (int32_t i = 0; i + 1 < n; ++i) positionDeltas[i] = (*keys)[i + 1].position - (*keys)[i].position;
  positionDeltas[n - 1] = positionDeltas[n - 2];
}

void ZAnimationTrack::FreeKeys() {
  // Only this track's share of the keys and path is dropped; copies made from it keep theirs.
  keys.reset();
  rootPath.reset();
  positionDeltas.clear();
}

void ZAnimationTrack::SetLocalScale(float x, float y, float z) { localScaleMatrix.SetScale(x, y, z); }

float ZAnimationTrack::FrameRate() const {
  const float rate = engine ? engine->frameRateBase : 30.0f;
  // Falls back to 30 when there is no engine or its rate is not positive, so the divisions by the
  // rate never see zero.
  return rate > 0.0f ? rate : 30.0f;
}

float ZAnimationTrack::PlainTime() const {
  float play = 0.0f;
  // The object's clip time wins over the model's; with neither, the time is 0.
  if (ownerObject)
    play = ownerObject->GetClipTime();
  else if (ownerModel)
    play = ownerModel->clipPlayTime;
  if (!reverse) return play;
  // Reversed play counts back from the last key's time: a last frame of 60 at 30 per second is 2
  // s, so a play time of 0.5 reads as 1.5.
  const float last = keys && !keys->empty() ? static_cast<float>(keys->back().frame) / FrameRate() : 0.0f;
  return last - play;
}

float ZAnimationTrack::ClipTime() const {
  const float last = keys && !keys->empty() ? static_cast<float>(keys->back().frame) / FrameRate() : 0.0f;
  // Player build: every clip of a clip set runs on its own clock.
  if (ownerModel && ownerModel->currentClipSet) {
    // Model-level tracks read their clip from layoutClips and are scaled by timeScale; object
    // tracks read the model's clips unscaled. An index outside either table gives time 0.
    if (clipIndex >= 0 && static_cast<size_t>(clipIndex) < ownerModel->layoutClips.size()) {
      const ZAnimation& clip = ownerModel->layoutClips[clipIndex];
      return timeScale * (clip.playingReverse ? last - clip.cycleTime : clip.cycleTime);
    }
    return 0.0f;
  }
  const ZModel* model = ownerObject ? ownerObject->ownerModel : nullptr;
  if (model && model->currentClipSet) {
    if (clipIndex >= 0 && static_cast<size_t>(clipIndex) < model->clips.size()) {
      const ZAnimation& clip = model->clips[clipIndex];
      return clip.playingReverse ? last - clip.cycleTime : clip.cycleTime;
    }
    return 0.0f;
  }
  // Without a clip set the track plays on the owner's plain time.
  return PlainTime();
}

void ZAnimationTrack::FindInterval(float t, int32_t last, int32_t& k, float& s) const {
  k = 0;
  s = 0.0f;
  // Callers pass last as the key count minus one, and keys must hold last + 1 records; below one
  // interval the answer is key 0 with fraction 0.
  if (last < 1) return;
  const float rate = FrameRate();
  // The spacing comes from key 1's frame alone, so keys are taken to start at frame 0 and keep
  // that spacing. Keys every 3 frames at 30 per second give h = 0.1 s; t = 0.25 gives q = 2, so k
  // = 2 between frames 6 and 9.
  const double h = static_cast<double>((*keys)[1].frame) / rate;
  // Keys without a spacing give key 0.
  if (!(h > 0.0)) return;
  const double q = std::floor(static_cast<double>(t) / h);
  if (q >= static_cast<double>(last - 1))
    k = last - 1;
  else if (q > 0.0)
    k = static_cast<int32_t>(q);
  // Past either end the pose stays at the end key.
  const double f0 = (*keys)[k].frame;
  const double f1 = (*keys)[k + 1].frame;
  const double span = f1 - f0;
  if (span == 0.0) return;
  // The fraction comes from the actual frames of keys k and k + 1 and is clamped to 0 .. 1: in the
  // example above (7.5 - 6) / 3 = 0.5. A negative time keeps key 0 with fraction 0; equal frames
  // leave s at 0.
  const double fraction = (static_cast<double>(rate) * t - f0) / span;
  if (fraction >= 1.0)
    s = 1.0f;
  else if (fraction > 0.0)
    s = static_cast<float>(fraction);
}

void ZAnimationTrack::Evaluate() {
  if (!HasKeys()) return;
  // evaluated stays 0 while the pose is rebuilt and turns 1 only once every part is set.
  evaluated = 0;
  const std::vector<ZAnimationKey>& k = *keys;
  // Only keys covered by both the vector and the rotation count are used; HasKeys guarantees two,
  // so last is at least 1.
  const int32_t n = static_cast<int32_t>(std::min<size_t>(k.size(), static_cast<size_t>(rotationKeyCount)));
  int32_t i = 0;
  float s = 0.0f;
  FindInterval(ClipTime(), n - 1, i, s);
  keyIndex = i;
  const ZAnimationKey& a = k[i];
  const ZAnimationKey& b = k[i + 1];
  ZQuaternion::Slerp(a.rotation, b.rotation, s, rotation);
  // Position and scale reuse the rotation interval and fraction, so their keys are taken to lie on
  // the same frames; with fewer than two position keys the position is zeroed.
  if (positionKeyCount >= 2)
    position = a.position + (b.position - a.position) * s;
  else
    position = ZVec3();
  // Scale also goes into the local scale matrix and marks the object as scaled; with no scale keys
  // the scale reads 1 but the matrix is left as it was.
  if (scaleKeyCount >= 2) {
    scale = a.scale + (b.scale - a.scale) * s;
    SetLocalScale(scale.x, scale.y, scale.z);
    if (ownerObject) ownerObject->nonUnitScale = 1;
  } else {
    scale = ZVec3(1.0f, 1.0f, 1.0f);
  }
  if (rootPath && !rootPath->empty() && ownerObject && ownerObject->ownerModel) {
    const ZModel& model = *ownerObject->ownerModel;
    const int32_t root = model.rootObjectIndex;
    // The root path moves only the model's root object. Both indices are clamped to the path's
    // last entry, as the path may be shorter than the rotation keys.
    if (root >= 0 && static_cast<size_t>(root) < model.objects.size() && model.objects[root] == ownerObject) {
      const std::vector<ZVec3>& path = *rootPath;
      const size_t last = path.size() - 1;
      const ZVec3& p0 = path[std::min<size_t>(static_cast<size_t>(i), last)];
      const ZVec3& p1 = path[std::min<size_t>(static_cast<size_t>(i) + 1, last)];
      pathPosition = p0 + (p1 - p0) * s;
    }
  }
  evaluated = 1;
}

void ZAnimationTrack::PositionAt(ZVec3& out) {
  // Deltas and keys bound the intervals together; below two the evaluated position is returned as
  // is.
  const size_t n = std::min(positionDeltas.size(), KeyCount());
  if (n < 2) {
    out = position;
    return;
  }
  int32_t k = 0;
  float s = 0.0f;
  // Timed by PlainTime, not ClipTime, so clip-set clocks do not apply; keyIndex is overwritten
  // with this interval.
  FindInterval(PlainTime(), static_cast<int32_t>(n) - 1, k, s);
  keyIndex = k;
  const ZVec3& d0 = positionDeltas[k];
  const ZVec3& d1 = positionDeltas[k + 1];
  // An interpolated delta is added to the current position rather than replacing it.
  out = position + d0 + (d1 - d0) * s;
}

namespace {

template <typename T>
void Put(std::vector<uint8_t>& out, const T& value) {
  // Only trivially copyable values are appended, as their bytes in the machine's order.
  static_assert(std::is_trivially_copyable_v<T>);
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  out.insert(out.end(), p, p + sizeof(T));
}

void PutVec(std::vector<uint8_t>& out, const ZVec3& v) {
  Put(out, v.x);
  Put(out, v.y);
  Put(out, v.z);
}

void PutQuat(std::vector<uint8_t>& out, const ZQuaternion& q) {
  Put(out, q.w);
  Put(out, q.x);
  Put(out, q.y);
  Put(out, q.z);
}

template <typename T>
T Get(const uint8_t* at) {
  T value;
  // memcpy reads a value from any alignment, which the record's offsets need.
  std::memcpy(&value, at, sizeof(T));
  return value;
}

ZVec3 GetVec(const uint8_t* at) { return {Get<float>(at), Get<float>(at + 4), Get<float>(at + 8)}; }

ZQuaternion GetQuat(const uint8_t* at) {
  return {Get<float>(at), Get<float>(at + 4), Get<float>(at + 8), Get<float>(at + 12)};
}

// Offsets of the playback state at the front of a track record.
constexpr size_t kRawRepeat = 0;
constexpr size_t kRawReverse = 4;
constexpr size_t kRawKeyIndex = 8;
// These follow AppendRaw's write order: three 4-byte fields, the 16-byte rotation from 12,
// position at 28 and scale at 40; moving a field in AppendRaw means moving these.
constexpr size_t kRawRotation = 12;
constexpr size_t kRawPosition = 28;
constexpr size_t kRawScale = 40;

}  // namespace

void ZAnimationTrack::AppendRaw(std::vector<uint8_t>& out) const {
  const size_t start = out.size();
  Put(out, repeatMode);
  // One-byte flags are widened to 4 bytes, keeping the later fields on 4-byte offsets.
  Put(out, static_cast<uint32_t>(reverse));
  Put(out, keyIndex);
  PutQuat(out, rotation);
  PutVec(out, position);
  PutVec(out, scale);
  Put(out, static_cast<uint32_t>(evaluated));
  for (float f : localScaleMatrix.m) Put(out, f);
  PutVec(out, pathPosition);
  Put(out, rotationKeyCount);
  Put(out, positionKeyCount);
  Put(out, scaleKeyCount);
  Put(out, clipIndex);
  Put(out, deformerChannel);
  Put(out, timeScale);
  Put(out, static_cast<uint32_t>(sharedKeys));
  PutVec(out, startPosition);
  PutQuat(out, startRotation);
  Put(out, static_cast<uint32_t>(reverseUsesKeyTimes));
  // The record is padded with zeros, or cut, to exactly kRawSize bytes, so records can follow one
  // another at fixed strides.
  out.resize(start + kRawSize, 0);
}

void ZAnimationTrack::RestoreRaw(const uint8_t* record) {
  repeatMode = Get<int32_t>(record + kRawRepeat);
  // Only the first byte of the 4-byte reverse field is read; any nonzero value means reversed.
  reverse = record[kRawReverse] ? 1 : 0;
  // The key index names an interval of this track's own keys.
  const int32_t last = std::max<int32_t>(0, static_cast<int32_t>(KeyCount()) - 2);
  // Clamped to 0 .. key count - 2: five keys allow 0 to 3, no keys give 0. Only the first 52 bytes
  // are read; every other member keeps its value.
  keyIndex = std::clamp(Get<int32_t>(record + kRawKeyIndex), 0, last);
  rotation = GetQuat(record + kRawRotation);
  position = GetVec(record + kRawPosition);
  scale = GetVec(record + kRawScale);
}

// ---- Overlay set ----

ZOverlaySet::ZOverlaySet(ZModel* model) : owner(model) {}

// Duplicates are kept; lookups find the first.
void ZOverlaySet::AddOverlay(int32_t clip) { overlays_.push_back(clip); }

namespace {

bool Find(const std::vector<int32_t>& list, int32_t clip, size_t* position) {
  const auto at = std::find(list.begin(), list.end(), clip);
  if (at == list.end()) return false;
  // The index of the first match is stored only when position is not null.
  if (position) *position = static_cast<size_t>(at - list.begin());
  return true;
}

}  // namespace

bool ZOverlaySet::ContainsOverlay(int32_t clip, size_t* position) const { return Find(overlays_, clip, position); }

bool ZOverlaySet::IsRunning(int32_t clip, size_t* position) const { return Find(running_, clip, position); }

bool ZOverlaySet::StartOverlay(int32_t clip) {
  // A clip already running is refused; whether it is listed as an overlay is not checked.
  if (IsRunning(clip)) return false;
  running_.push_back(clip);
  return true;
}

void ZOverlaySet::PruneFinished() {
  // Only the first object with a deformer is asked; with none, nothing is pruned.
  const ZMeshDeformer* deformer = nullptr;
  if (owner)
    for (const ZObject* o : owner->objects)
      if (o->deformer) {
        deformer = o->deformer.get();
        break;
      }
  if (!deformer) return;
  running_.erase(std::remove_if(running_.begin(), running_.end(),
                                [deformer](int32_t clip) { return !deformer->IsClipActive(clip); }),
                 running_.end());
}

// ---- Clip set ----

void ZClipSet::SetOwner(ZModel* model, uint8_t sortByAxis) {
  owner_ = model;
  sortByAxis_ = sortByAxis;
}

void ZClipSet::AddEntry(int32_t clip, float value, int32_t channelClip) {
  ZClipSetEntry e;
  e.clip = clip;
  e.value = value;
  e.channelClip = channelClip;
  entries_.push_back(e);
  // Every addition re-sorts, so with sorting on the entries stay in axis order.
  SortByAxis();
}

void ZClipSet::SortByAxis() {
  if (!sortByAxis_) return;
  // The three rotation names take keys 0 to 2, text models swapping X and Z; every other entry
  // takes its index plus 3, keeping their order behind the rotations. Names are compared as
  // written, case included. Entries Other, Rotate Z, Rotate X on a plain model get keys 3, 2, 0
  // and become Rotate X, Rotate Z, Other.
  const bool text = owner_ && owner_->kind == ZModel::kText;
  std::vector<int> keyOf(entries_.size());
  for (size_t i = 0; i < entries_.size(); ++i) {
    const int32_t clip = entries_[i].clip;
    ZString name;
    if (owner_ && clip >= 0 && static_cast<size_t>(clip) < owner_->layoutClips.size())
      name = owner_->layoutClips[clip].nameAsWritten;
    if (name == u"Rotate X")
      keyOf[i] = text ? 2 : 0;
    else if (name == u"Rotate Y")
      keyOf[i] = 1;
    else if (name == u"Rotate Z")
      keyOf[i] = text ? 0 : 2;
    else
      keyOf[i] = static_cast<int>(i) + 3;
  }
  // Selection sort, moving each key along with its entry.
  for (size_t i = 0; i + 1 < entries_.size(); ++i) {
    size_t least = i;
    for (size_t j = i + 1; j < entries_.size(); ++j)
      if (keyOf[j] < keyOf[least]) least = j;
    if (least != i) {
      std::swap(entries_[i], entries_[least]);
      std::swap(keyOf[i], keyOf[least]);
    }
  }
}

int32_t ZClipSet::FindClipForChannel(int32_t channelClip) const {
  // The first entry bound to that channel clip wins; -1 when none is.
  for (const ZClipSetEntry& e : entries_)
    if (e.channelClip == channelClip) return e.clip;
  return -1;
}

// ---- Playlist ----

ZClipSet* ZAnimationPlaylist::Current() const {
  if (clipSets.empty()) return nullptr;
  // An index past the end reads the last set.
  return clipSets[std::min(currentIndex, clipSets.size() - 1)];
}

ZClipSet* ZAnimationPlaylist::Advance(float dt) {
  if (!currentClipSet || !enabled || clipSets.empty()) return nullptr;
  clock += dt;
  // The current set lasts as long as its longest clip at its speed: 2 s at speed 0.5 is 4 s. Clips
  // out of range or with speed not above 0 are ignored; with none left, any positive dt moves on.
  float longest = 0.0f;
  if (owner_)
    for (const ZClipSetEntry& e : currentClipSet->Entries()) {
      if (e.clip < 0 || static_cast<size_t>(e.clip) >= owner_->clips.size()) continue;
      const ZAnimation& clip = owner_->clips[e.clip];
      if (clip.playbackSpeed > 0.0f) longest = std::max(longest, clip.duration / clip.playbackSpeed);
    }
  if (clock > longest) {
    // Moving on wraps to the first set and drops any time beyond the limit.
    currentIndex = (currentIndex + 1) % clipSets.size();
    clock = 0.0f;
  }
  currentClipSet = clipSets[std::min(currentIndex, clipSets.size() - 1)];
  return currentClipSet;
}
