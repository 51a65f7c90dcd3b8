/*
 * Deforms a mesh object's vertices by adding per-vertex offsets to its skin bind positions. Each
 * ZDeformChannel reads a side from a value cursor, either morph targets (target positions for
 * listed vertices) or a vertex animation (keyed positions for a vertex list), and turns its weight
 * or play time into offsets. ZMeshDeformer owns the channels and rebuilds its lists of
 * weight-driven channels when they are marked dirty. It caches their summed offsets until a weight
 * changes, adds clip-driven animations each Update, and writes bind plus offsets into the owner's
 * rest positions. Channels must be read before Update can apply them; AddBendChannel builds a
 * morph block in memory and reads it back the same way.
 */
#include "model/mesh_deformer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/engine.h"
#include "foundation/io/file_loader.h"
#include "foundation/math/matrix4.h"
#include "model/animation.h"
#include "model/model.h"
#include "model/object.h"
#include "model/value_cursor.h"

namespace {

constexpr double kBendDegreesToRadians = 0.01745329238474369;

// Null when there is no object or model, or when the index falls outside the model's clips.
const ZAnimation* ClipOf(const ZObject* object, int32_t clip) {
  const ZModel* model = object ? object->ownerModel : nullptr;
  if (!model || clip < 0 || static_cast<size_t>(clip) >= model->clips.size()) return nullptr;
  return &model->clips[clip];
}

int32_t VertexCountOf(const ZObject* object) { return object ? object->vertexCount : 0; }

}  // namespace

// ---- Channel ----

ZDeformChannel::ZDeformChannel(ZEngine* e, ZStringView n, ZObject* owner) : engine(e), ownerObject(owner), name(n) {}

// The source keeps its own shared value; the copy starts with shared set to 1.
ZDeformChannel::ZDeformChannel(const ZDeformChannel& s)
    : engine(s.engine),
      kind(s.kind),
      ownerObject(s.ownerObject),
      negative(s.negative),
      positive(s.positive),
      duration(s.duration),
      keyCount(s.keyCount),
      timePerKey(s.timePerKey),
      frameRate(s.frameRate),
      time(s.time),
      elapsed(s.elapsed),
      playing(s.playing),
      reverse(s.reverse),
      weight(s.weight),
      previousWeight(s.previousWeight),
      name(s.name),
      shared(1),
      boundClip(s.boundClip) {}

const ZAnimation* ZDeformChannel::Clip() const { return ClipOf(ownerObject, boundClip); }

bool ZDeformChannel::ReadNegativeSide(ZValueCursor& cursor) { return ReadSide(cursor, negative, true, false); }

bool ZDeformChannel::ReadPositiveSide(ZValueCursor& cursor, bool kindAsText) {
  return ReadSide(cursor, positive, false, kindAsText);
}

// Returns false without replacing the side when the kind, a count or any record fails to read or
// validate.
bool ZDeformChannel::ReadSide(ZValueCursor& cursor, ZDeformSide& side, bool negativeSide, bool kindAsText) {
  int32_t k = 0;
  bool ok = false;
  // The kind is read with the binary value mode cleared, and the previous mode is restored before
  // parsing goes on. AddBendChannel's block writes its kind as the text 0 for this.
  if (kindAsText) {
    const uint8_t mode = gBinaryValueMode;
    gBinaryValueMode = 0;
    ok = cursor.Int(k);
    gBinaryValueMode = mode;
  } else {
    ok = cursor.Int(k);
  }
  if (!ok) return false;
  // No file carries handle sets or links, and targets belong on the
  // positive side only: such a block cannot be read past.
  if (k == kHandles || k == kLink || (k == kMorph && negativeSide)) {
    cursor.Fail();
    return false;
  }
  // Every vertex index read below must lie in [0, vertices).
  const int32_t vertices = VertexCountOf(ownerObject);
  if (k == kMorph) {
    int32_t unused = 0, n = 0;
    if (!cursor.RawInt(unused) || !cursor.RawInt(n)) return false;
    // Records are built into a local side, so a failure part-way leaves the channel's previous
    // side in place.
    ZDeformSide read;
    read.count = n;
    if (n > 0) {
      // Eight units per record.
      if (static_cast<uint64_t>(n) * 8u > cursor.Remaining()) {
        cursor.Fail();
        return false;
      }
      auto targets = std::make_shared<std::vector<ZDeformTarget>>(static_cast<size_t>(n));
      for (ZDeformTarget& t : *targets) {
        if (!cursor.RawInt(t.vertex) || !cursor.RawFloat(t.position.x) || !cursor.RawFloat(t.position.y) ||
            !cursor.RawFloat(t.position.z))
          return false;
        if (t.vertex < 0 || t.vertex >= vertices) {
          cursor.Fail();
          return false;
        }
      }
      read.targets = std::move(targets);
    }
    side = std::move(read);
    // Unless weight is exactly 10, the next Update sees a weight change and rebuilds the static
    // offsets with these targets.
    previousWeight = 10.0f;
  } else if (k == kVertexAnimation) {
    int32_t f = 0, n = 0;
    if (!cursor.Int(f) || !cursor.Int(n)) return false;
    // At least one key is needed; the duration below would otherwise be negative.
    if (f < 1) {
      cursor.Fail();
      return false;
    }
    ZDeformSide read;
    read.count = n;
    read.keyCount = f;
    if (n > 0) {
      // Every value takes a unit at least.
      if (static_cast<uint64_t>(n) * (1u + static_cast<uint64_t>(f)) > cursor.Remaining()) {
        cursor.Fail();
        return false;
      }
      auto indices = std::make_shared<std::vector<int32_t>>(static_cast<size_t>(n));
      for (int32_t& v : *indices) {
        if (!cursor.Int(v)) return false;
        if (v < 0 || v >= vertices) {
          cursor.Fail();
          return false;
        }
      }
      // Keys are stored key-major: key k of the i-th listed vertex is at k * n + i, which is how
      // Apply indexes them.
      auto keys = std::make_shared<std::vector<ZVec3>>(static_cast<size_t>(f) * static_cast<size_t>(n));
      for (ZVec3& p : *keys)
        if (!cursor.Vec3(p)) return false;
      // Keys that older exporters wrote in the model's space come into the
      // object's rest frame, which its object matrix still is.
      const ZAnimation* clip = Clip();
      if (negativeSide && ownerObject && !ownerObject->skinned && clip &&
          static_cast<double>(clip->version) <= 5.6) {
        ZMatrix4 inverse;
        ownerObject->objectMatrix.Inverse(inverse);
        for (ZVec3& p : *keys) p = inverse.TransformPoint(p);
      }
      read.indices = std::move(indices);
      read.keys = std::move(keys);
    }
    side = std::move(read);
    timePerKey = 5;
    keyCount = f;
    // Keys are taken as 5 frames apart, so with 7 keys at frameRate 30 the duration is 6 * 5 / 30
    // = 1 second.
    duration = static_cast<float>((static_cast<double>(f) - 1.0) * 5.0 / frameRate);
  }
  // Any other kind has no data and adds nothing.
  kind = k;
  return true;
}

// Maps the amount onto the sides that have data; the sign of weight later picks the side. With
// only positive data, an amount of -1 gives 0 and 1 gives 1. With only negative data, 1 gives 0
// and -1 gives -1. With both or neither, the amount is used as it is.
void ZDeformChannel::SetAmount(float a) {
  const bool negativeData = negative.HasWeightData();
  const bool positiveData = positive.HasWeightData();
  if (!negativeData && !positiveData) {
    weight = a;
    return;
  }
  float mapped = a;
  if (!negativeData) mapped = static_cast<float>((a + 1.0f) * 0.5f);
  weight = !positiveData ? (mapped - 1.0f) * 0.5f : mapped;
}

// Forward play rewinds time and elapsed to zero. Reverse play starts time at the duration and
// leaves elapsed as it was.
void ZDeformChannel::Start(uint8_t reverseByte) {
  const ZAnimation* clip = Clip();
  // An overlay keeps the direction its last pass ended in.
  if (!clip || !clip->overlay) reverse = reverseByte;
  playing = 1;
  if (!reverse) {
    time = 0.0f;
    elapsed = 0.0f;
  } else {
    time = duration;
  }
}

// A non-overlay clip just stops. An overlay acts on its repeat mode: single rewinds and stops,
// no-repeat stops at the current time, and reversible stops but turns reverse on for the next
// Start. Free-run and cyclic rewind and keep playing, and cyclic-reversible keeps playing in
// reverse.
void ZDeformChannel::EndPass() {
  const ZAnimation* clip = Clip();
  if (!clip || !clip->overlay) {
    playing = 0;
    return;
  }
  switch (clip->repeatMode) {
    case kRepeatSingle:
      time = 0.0f;
      elapsed = 0.0f;
      playing = 0;
      break;
    case kRepeatNoRepeat:
      playing = 0;
      break;
    case kRepeatReversible:
      playing = 0;
      reverse = 1;
      break;
    case kRepeatFreeRun:
    case kRepeatCyclic:
      time = 0.0f;
      elapsed = 0.0f;
      break;
    case kRepeatCyclicReversible:
      reverse = 1;
      break;
    default:
      break;
  }
}

// A morph ignores dt and clipWeight: it adds (target - bind) * |weight| from the positive side for
// a positive weight and from the negative side for a negative one, so a weight of -0.5 gives half
// the negative targets. A zero weight adds nothing and returns false.
bool ZDeformChannel::Apply(const ZVec3* bind, int32_t vertexCount, ZVec3* offsets, float dt, float clipWeight) {
  if (kind == kMorph) {
    const float w = weight;
    if (w == 0.0f) {
      previousWeight = 0.0f;
      return false;
    }
    const ZDeformSide& side = w > 0.0f ? positive : negative;
    const float factor = w > 0.0f ? w : -w;
    if (side.targets)
      for (const ZDeformTarget& t : *side.targets)
        if (t.vertex >= 0 && t.vertex < vertexCount) offsets[t.vertex] += (t.position - bind[t.vertex]) * factor;
    previousWeight = w;
    return true;
  }
  // Other kinds only record their weight, so Update stops counting them as changed.
  if (kind != kVertexAnimation) {
    previousWeight = weight;
    return true;
  }

  const ZModel* model = ownerObject ? ownerObject->ownerModel : nullptr;
  const std::vector<ZClipSetEntry>* clipSet = model ? model->currentClipSet : nullptr;
  // Only forward play steps the clock here; elapsed is left unclamped so the end of the pass is
  // still detected after time reaches the duration.
  if (!reverse) {
    time += dt;
    elapsed += dt;
    if (time > duration) time = duration;
    if (!clipSet) {
      if (elapsed > duration) {
        EndPass();
        return false;
      }
    } else {
      // With a clip set the step is taken back out, so time only drops when the clamp cut it
      // short. A negative time ends the pass as EndPass would for a non-overlay, reversible or
      // cyclic-reversible clip, and adds nothing.
      time -= dt;
      if (time < 0.0f) {
        const ZAnimation* clip = Clip();
        if (!clip || !clip->overlay) {
          playing = 0;
        } else if (clip->repeatMode == kRepeatReversible) {
          playing = 0;
          reverse = 1;
        } else if (clip->repeatMode == kRepeatCyclicReversible) {
          reverse = 1;
        }
        return false;
      }
    }
  }
  // The first clip set entry bound to this channel's clip sets time from that clip's cycle time,
  // mirrored against the duration when the clip plays in reverse. An out-of-range clip index
  // leaves time unchanged.
  if (clipSet && model) {
    for (const ZClipSetEntry& e : *clipSet) {
      if (e.channelClip != boundClip) continue;
      if (e.clip >= 0 && static_cast<size_t>(e.clip) < model->clips.size()) {
        const ZAnimation& clip = model->clips[e.clip];
        time = clip.playingReverse ? duration - clip.cycleTime : clip.cycleTime;
      }
      break;
    }
  }

  // The negative side is used whenever it has any vertices, and the positive side only otherwise.
  const ZDeformSide& side = negative.count != 0 ? negative : positive;
  const double rate = engine && engine->frameRateBase > 0.0f ? engine->frameRateBase : 30.0;
  const double kt = timePerKey / rate;
  int32_t k = 0;
  double f = 0.0;
  // With a key count of 0 or 1, lastKey is 0 and every frame shows key 0.
  const int32_t lastKey = std::max(1, side.keyCount) - 1;
  // kt is seconds per key. With timePerKey 5 at rate 30, kt is 1/6; at time 0.25, q = 1.5, so k =
  // 1 and f = (0.25 - 1/6) * 6 = 0.5, halfway from key 1 to key 2.
  if (kt > 0.0) {
    const double q = std::floor(time / kt);
    if (q >= lastKey)
      k = lastKey;
    else if (q > 0.0)
      k = static_cast<int32_t>(q);
    f = (time - k * kt) / kt;
    // The negated test also turns a NaN fraction into 0.
    if (!(f > 0.0)) f = 0.0;
    if (f > 1.0) f = 1.0;
  }
  // For a vertex animation, weight holds the key fraction, not an amount.
  weight = static_cast<float>(f);
  if (side.keys && side.indices) {
    const size_t n = side.indices->size();
    const std::vector<ZVec3>& keys = *side.keys;
    const size_t a = static_cast<size_t>(k) * n;
    // At the last key both ends are the same key, so the pose holds there.
    const size_t c = (k < lastKey ? static_cast<size_t>(k) + 1 : static_cast<size_t>(k)) * n;
    const float fraction = static_cast<float>(f);
    // Nothing is added when the stored keys are fewer than the indices and key count imply.
    if (c + n <= keys.size())
      for (size_t i = 0; i < n; ++i) {
        const int32_t v = (*side.indices)[i];
        if (v < 0 || v >= vertexCount) continue;
        const ZVec3 p = keys[a + i] + (keys[c + i] - keys[a + i]) * fraction;
        offsets[v] += (p - bind[v]) * clipWeight;
      }
  }
  previousWeight = weight;
  return true;
}

// ---- Deformer ----

ZMeshDeformer::ZMeshDeformer(ZEngine* engine, ZObject* owner)
    : engine_(engine), owner_(owner), vertexCount_(VertexCountOf(owner)) {}

// Each channel is copied and pointed at the new owner, so the two deformers do not share channel
// objects.
ZMeshDeformer::ZMeshDeformer(const ZMeshDeformer& source, ZObject* newOwner)
    : engine_(source.engine_), owner_(newOwner), vertexCount_(source.vertexCount_) {
  for (const auto& c : source.channels_) {
    auto copy = std::make_unique<ZDeformChannel>(*c);
    copy->ownerObject = newOwner;
    // The copy has no static offsets yet: its first update rebuilds them.
    copy->previousWeight = 10.0f;
    channels_.push_back(std::move(copy));
  }
}

ZMeshDeformer::~ZMeshDeformer() = default;

// Returns the new channel's index, which is always the last one.
int ZMeshDeformer::NewChannel(ZStringView name, int32_t boundClip) {
  channels_.push_back(std::make_unique<ZDeformChannel>(engine_, name, owner_));
  channels_.back()->boundClip = boundClip;
  // The kind lists must take the new channel in.
  listsDirty_ = 1;
  return static_cast<int>(channels_.size()) - 1;
}

int ZMeshDeformer::FindChannel(ZStringView name) const {
  for (size_t i = 0; i < channels_.size(); ++i)
    if (channels_[i]->name == name) return static_cast<int>(i);
  return -1;
}

// Returns -1 when both cursors are null or any read fails. When reuseByName finds a channel of
// that name, the sides are read into it; otherwise a new channel is appended.
int ZMeshDeformer::AddChannel(ZStringView name, ZValueCursor* negativeData, ZValueCursor* positiveData,
                              int32_t boundClip, float amount, bool reuseByName) {
  if (!negativeData && !positiveData) return -1;
  int n = reuseByName ? FindChannel(name) : -1;
  const bool created = n < 0;
  if (created) n = NewChannel(name, boundClip);
  bool ok = true;
  // The positive side is only read after the negative side succeeds.
  if (negativeData) ok = ReadNegativeSide(n, *negativeData);
  if (ok && positiveData) {
    ok = ReadPositiveSide(n, *positiveData);
    // The positive read works on its own copy of the cursor, so its failure is marked on the
    // caller's cursor here.
    if (!ok) positiveData->Fail();
  }
  if (!ok) {
    if (created) {
      // Only a channel created by this call is removed. It is the last one, so no other index
      // shifts. A reused channel keeps whatever sides were read.
      channels_.erase(channels_.begin() + n);
      listsDirty_ = 1;
    }
    return -1;
  }
  // The amount is mapped after reading because SetAmount depends on which sides now hold data.
  SetAmount(n, amount);
  return n;
}

bool ZMeshDeformer::ReadNegativeSide(int channel, ZValueCursor& cursor) {
  if (channel < 0 || channel >= ChannelCount()) return false;
  const bool ok = channels_[channel]->ReadNegativeSide(cursor);
  listsDirty_ = 1;
  return ok;
}

// Takes the cursor by value. The lists are marked dirty whether or not the read succeeds.
bool ZMeshDeformer::ReadPositiveSide(int channel, ZValueCursor cursor, bool kindAsText) {
  if (channel < 0 || channel >= ChannelCount()) return false;
  const bool ok = channels_[channel]->ReadPositiveSide(cursor, kindAsText);
  listsDirty_ = 1;
  return ok;
}

void ZMeshDeformer::SetAmount(int channel, float amount) {
  if (channel >= 0 && channel < ChannelCount()) channels_[channel]->SetAmount(amount);
}

bool ZMeshDeformer::SetAmountByName(ZStringView name, float amount) {
  const int n = FindChannel(name);
  if (n < 0) return false;
  channels_[n]->SetAmount(amount);
  return true;
}

void ZMeshDeformer::StartChannel(int channel, uint8_t reverse) {
  if (channel >= 0 && channel < ChannelCount()) channels_[channel]->Start(reverse);
}

bool ZMeshDeformer::IsClipActive(int32_t clip) const {
  for (const auto& c : channels_)
    if (c->boundClip == clip && c->playing) return true;
  return false;
}

bool ZMeshDeformer::ClipIsOverlay(int32_t clip) const {
  const ZAnimation* record = ClipOf(owner_, clip);
  return record && record->overlay;
}

// Adds only the clip's vertex-animation channels into the working offsets. added is only ever set,
// never cleared, so it can carry across several calls.
void ZMeshDeformer::ApplyClip(int32_t clip, float dt, float weight, bool& added) {
  const ZVec3* bind = owner_->skinBindPositions.data();
  for (const auto& c : channels_) {
    // Targets are the static offsets' business: a clip pass adds vertex
    // animations only, so a morph bound to a listed clip counts once.
    if (c->boundClip != clip || c->kind != ZDeformChannel::kVertexAnimation) continue;
    if (c->Apply(bind, vertexCount_, workingOffsets_.data(), dt, weight)) added = true;
  }
}

// Returns false, leaving the rest positions untouched, when there is no owner, the bind or rest
// arrays are shorter than the vertex count, or no weight changed and no clips were given.
bool ZMeshDeformer::Update(float dt, const std::vector<int32_t>& clips, const std::vector<float>& weights) {
  if (!owner_) return false;
  // Offsets need a bind position and a rest position for every vertex.
  if (owner_->skinBindPositions.size() < static_cast<size_t>(vertexCount_) ||
      owner_->restPositions.size() < static_cast<size_t>(vertexCount_))
    return false;
  const ZVec3* bind = owner_->skinBindPositions.data();
  if (!haveWorking_) {
    workingOffsets_.assign(static_cast<size_t>(vertexCount_), ZVec3());
    haveWorking_ = true;
  }
  // Rebuilds the index lists of morph and handle channels after channels were added, removed or
  // re-read.
  while (listsDirty_) {
    kind0List_.clear();
    kind1List_.clear();
    for (size_t i = 0; i < channels_.size(); ++i) {
      if (channels_[i]->kind == ZDeformChannel::kMorph) kind0List_.push_back(static_cast<int32_t>(i));
      if (channels_[i]->kind == ZDeformChannel::kHandles) kind1List_.push_back(static_cast<int32_t>(i));
    }
    // The static buffer is allocated the first time any such channel exists, and is kept after
    // that.
    if (!haveStatic_ && (!kind0List_.empty() || !kind1List_.empty())) {
      staticOffsets_.assign(static_cast<size_t>(vertexCount_), ZVec3());
      haveStatic_ = true;
    }
    listsDirty_ = 0;
  }
  // The overlay buffer is allocated the first time any listed clip is an overlay.
  if (!haveOverlay_)
    for (int32_t clip : clips)
      if (ClipIsOverlay(clip)) {
        overlayOffsets_.assign(static_cast<size_t>(vertexCount_), ZVec3());
        haveOverlay_ = true;
        break;
      }

  // A weight that differs from the one last applied forces the static offsets to be rebuilt.
  bool changed = false;
  for (const std::vector<int32_t>* list : {&kind0List_, &kind1List_})
    for (int32_t i : *list)
      if (channels_[i]->weight != channels_[i]->previousWeight) changed = true;
  if (!changed && clips.empty()) return false;

  // Rest positions restart from the bind pose, so offsets from earlier updates never pile up.
  for (int32_t i = 0; i < vertexCount_; ++i) owner_->restPositions[i] = bind[i];
  std::fill(workingOffsets_.begin(), workingOffsets_.end(), ZVec3());
  if (changed) {
    for (const std::vector<int32_t>* list : {&kind0List_, &kind1List_})
      for (int32_t i : *list) channels_[i]->Apply(bind, vertexCount_, workingOffsets_.data(), 0.0f, 0.0f);
    if (haveStatic_) staticOffsets_ = workingOffsets_;
  } else if (haveStatic_) {
    // When no weight changed, the cached sum stands in for re-applying every morph.
    workingOffsets_ = staticOffsets_;
  }

  // Clips without a matching weight get a weight of 0.
  const auto weightOf = [&weights](size_t j) { return j < weights.size() ? weights[j] : 0.0f; };
  if (haveOverlay_) {
    bool added = false;
    for (size_t j = 0; j < clips.size(); ++j) {
      if (ClipIsOverlay(clips[j])) ApplyClip(clips[j], dt, weightOf(j), added);
      // Once any overlay has added offsets, the whole working buffer, static offsets included, is
      // saved after each later overlay clip.
      if (added) overlayOffsets_ = workingOffsets_;
    }
    // An update in which no overlay added anything shows the last overlay
    // pose.
    if (!added) workingOffsets_ = overlayOffsets_;
  }
  // Non-overlay clips are added last, on top of the static and overlay offsets.
  for (size_t j = 0; j < clips.size(); ++j) {
    bool added = false;
    if (!ClipIsOverlay(clips[j])) ApplyClip(clips[j], dt, weightOf(j), added);
  }
  for (int32_t i = 0; i < vertexCount_; ++i) owner_->restPositions[i] += workingOffsets_[i];
  return true;
}

// Re-applies weight changes with no clips; it returns false when no weight changed.
bool ZMeshDeformer::Refresh() { return Update(0.0f, {}, {}); }

// Returns -1 for an axis outside 0 to 2 or missing vertex arrays, and returns the channel's index
// otherwise.
int ZMeshDeformer::AddBendChannel(const ZBendParameters& bend) {
  if (!owner_ || bend.axis < 0 || bend.axis > 2) return -1;
  ZObject& o = *owner_;
  const int32_t n = o.vertexCount;
  // Rest positions stand in for the bind pose when the skin bind array is too short.
  const ZVec3* bind = o.skinBindPositions.size() >= static_cast<size_t>(n) ? o.skinBindPositions.data()
                                                                            : o.restPositions.data();
  if (n > 0 && (!bind || o.restPositions.size() < static_cast<size_t>(n))) return -1;

  // The bent length is the object's local box extent for the chosen axis: box entries 0 and 1 for
  // axis 0, 4 and 5 for axis 1, and 2 and 3 for axis 2.
  float length = 0.0f;
  if (bend.axis == 0) length = o.localBox[1] - o.localBox[0];
  if (bend.axis == 1) length = o.localBox[5] - o.localBox[4];
  if (bend.axis == 2) length = o.localBox[3] - o.localBox[2];

  auto rotation = [](int axis, double degrees) {
    ZMatrix4 r;
    r.Rotate(axis, static_cast<float>(degrees * kBendDegreesToRadians));
    return r;
  };
  // m moves points into a frame where the bend runs along z and is shifted by the centre offset;
  // inverse takes the bent points back.
  ZMatrix4 m;
  m.Translate(0.0f, 0.0f, -0.5f * length * bend.centreOffset);
  if (bend.axis == 0) {
    m = m.Multiply(rotation(2, bend.direction - 90.0f)).Multiply(rotation(1, -90.0));
  } else if (bend.axis == 1) {
    m.Rotate(2, static_cast<float>(bend.direction * kBendDegreesToRadians));
  } else {
    m = m.Multiply(rotation(2, -bend.direction)).Multiply(rotation(0, -90.0));
  }
  ZMatrix4 inverse;
  m.Inverse(inverse);
  const float theta = static_cast<float>(bend.angle * kBendDegreesToRadians);
  // A bend of length `length` sweeps theta radians on a circle of this radius. Angles under 0.001
  // radians give radius 0, and the targets are then the bind positions.
  const float radius = std::fabs(theta) < 0.001f ? 0.0f : length / theta;

  // A kind-0 block: the kind as the text "0" and CR LF, then the raw words.
  std::vector<ZChar>& block = o.bendChannelBlock;
  block.assign({u'0', u'\r', u'\n'});
  // Each 32-bit word is stored as two 16-bit units, low half first, so a record of index plus
  // three floats takes the eight units ReadSide expects.
  auto put = [&block](uint32_t bits) {
    block.push_back(static_cast<ZChar>(bits & 0xffff));
    block.push_back(static_cast<ZChar>(bits >> 16));
  };
  auto putFloat = [&put](float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    put(bits);
  };
  // ReadSide reads this first word and discards it; the vertex count follows.
  put(100);
  put(static_cast<uint32_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const ZVec3 p = bind[i];
    ZVec3 target = p;
    if (radius != 0.0f) {
      const ZVec3 q = m.TransformPoint(p);
      const float a = q.z / radius;
      // Worked example: with angle 90 and length 2, the radius is about 1.273. A point at x = 0, z
      // = 2 gives a = pi/2 and lands at about (1.273, y, 1.273), a quarter turn round the circle.
      const ZVec3 bent(radius + (q.x - radius) * std::cos(a), q.y, (radius - q.x) * std::sin(a));
      target = inverse.TransformPoint(bent);
    }
    put(static_cast<uint32_t>(i));
    putFloat(target.x);
    putFloat(target.y);
    putFloat(target.z);
  }
  // A channel of the same name is re-read in place; a new one is bound to clip 0.
  int channel = FindChannel(bend.name);
  if (channel < 0) channel = NewChannel(bend.name, 0);
  // The cursor reads from the owner's stored block, which holds the data after this call returns.
  ZValueCursor cursor(block.data(), block.data() + block.size());
  if (!ReadPositiveSide(channel, cursor, true)) return -1;
  return channel;
}
