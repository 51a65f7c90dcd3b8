// Moves one mesh object's vertices by named deformation channels: morph
// targets blended in by a weight, vertex animations played in time with a
// clip of the model, and the player build's procedural bend. Each channel
// gives an offset per vertex; an update adds the offsets of the channels that
// take part to the object's bind positions and writes the result into its
// rest positions.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/math/vec3.h"
#include "platform/text.h"

class ZEngine;
class ZObject;
class ZValueCursor;
struct ZAnimation;

// One target of a morph: a vertex and where it goes (16 bytes in the files).
struct ZDeformTarget {
  int32_t vertex = 0;
  ZVec3 position;
};
static_assert(sizeof(ZDeformTarget) == 16, "target records are 16 bytes");

// One side (negative or positive) of a channel. The arrays are shared with
// the copies made for clones.
struct ZDeformSide {
  int32_t count = 0;  // kind 0: targets; kind 2: animated vertices
  std::shared_ptr<const std::vector<ZDeformTarget>> targets;
  std::shared_ptr<const std::vector<int32_t>> indices;
  std::shared_ptr<const std::vector<ZVec3>> keys;  // key-major
  int32_t keyCount = 0;                            // F of the side's kind-2 data

  // Data that a weight blends in (kind 0); key data does not count.
  bool HasWeightData() const { return targets && !targets->empty(); }
};

class ZDeformChannel {
 public:
  enum Kind { kMorph = 0, kHandles = 1, kVertexAnimation = 2, kLink = 3 };

  ZDeformChannel(ZEngine* engine, ZStringView name, ZObject* owner);
  // The copy for a clone: shares the source's arrays.
  ZDeformChannel(const ZDeformChannel& source);
  ZDeformChannel& operator=(const ZDeformChannel&) = delete;

  // Read a data block at the cursor. The negative reader leaves the cursor
  // after the block. With kindAsText the kind is one text value whatever the
  // value mode (the bend block). False, with the cursor failed, on a block
  // that is cut off or corrupt; the side is then left as it was.
  bool ReadNegativeSide(ZValueCursor& cursor);
  bool ReadPositiveSide(ZValueCursor& cursor, bool kindAsText = false);
  void SetAmount(float amount);
  void Start(uint8_t reverseByte);
  // Adds the channel's offsets for this update.
  bool Apply(const ZVec3* bind, int32_t vertexCount, ZVec3* offsets, float dt, float clipWeight);

  int32_t Kind() const { return kind; }
  const ZString& Name() const { return name; }
  int32_t BoundClip() const { return boundClip; }
  void SetBoundClip(int32_t clip) { boundClip = clip; }
  double Weight() const { return weight; }
  double PreviousWeight() const { return previousWeight; }
  uint8_t Playing() const { return playing; }

  ZEngine* engine;
  int32_t kind = -1;
  ZObject* ownerObject;
  ZDeformSide negative;
  ZDeformSide positive;
  float duration = 2.0f;
  int32_t keyCount = 0;
  int32_t timePerKey = 8;  // thirtieths of a second
  int32_t frameRate = 30;
  float time = 0.0f;
  float elapsed = 0.0f;
  uint8_t playing = 0;
  uint8_t reverse = 0;
  float weight = 0.0f;
  float previousWeight = 10.0f;
  ZString name;
  uint8_t shared = 0;
  int32_t boundClip = -1;

 private:
  bool ReadSide(ZValueCursor& cursor, ZDeformSide& side, bool negativeSide, bool kindAsText);
  // The bound clip's record, or null when the model has no such clip.
  const ZAnimation* Clip() const;
  void EndPass();
};

struct ZBendParameters {
  ZString name = u"bend";
  int32_t axis = 0;  // 0 x, 1 z, 2 y
  float angle = 0.0f;  // degrees
  float centreOffset = 0.0f;
  float direction = 0.0f;  // degrees
};

class ZMeshDeformer {
 public:
  ZMeshDeformer(ZEngine* engine, ZObject* owner);
  // The copy for a clone, bound to the clone.
  ZMeshDeformer(const ZMeshDeformer& source, ZObject* newOwner);
  ZMeshDeformer(const ZMeshDeformer&) = delete;
  ZMeshDeformer& operator=(const ZMeshDeformer&) = delete;
  virtual ~ZMeshDeformer();

  // A new channel (or, with reuse, the one of that name) reading the
  // negative block (the cursor moves past it) and the positive block (the
  // cursor stays; a corrupt block marks it failed). -1 without data or
  // when a block is corrupt; a corrupt block leaves no new channel behind.
  int AddChannel(ZStringView name, ZValueCursor* negativeData, ZValueCursor* positiveData, int32_t boundClip,
                 float amount, bool reuseByName);
  int NewChannel(ZStringView name, int32_t boundClip);
  int FindChannel(ZStringView name) const;
  bool ReadNegativeSide(int channel, ZValueCursor& cursor);
  bool ReadPositiveSide(int channel, ZValueCursor cursor, bool kindAsText = false);
  void SetAmount(int channel, float amount);
  bool SetAmountByName(ZStringView name, float amount);
  void StartChannel(int channel, uint8_t reverse);
  bool IsClipActive(int32_t clip) const;
  // Rewrites the owner's rest positions from its bind positions and the
  // channels; true when it did.
  bool Update(float dt, const std::vector<int32_t>& clips, const std::vector<float>& weights);
  bool Refresh();
  // Player build: the procedural "bend" channel; -1 for an unknown axis.
  int AddBendChannel(const ZBendParameters& bend);

  int ChannelCount() const { return static_cast<int>(channels_.size()); }
  ZDeformChannel& Channel(int i) { return *channels_[static_cast<size_t>(i)]; }
  const ZDeformChannel& Channel(int i) const { return *channels_[static_cast<size_t>(i)]; }
  ZObject* Owner() const { return owner_; }
  const std::vector<ZVec3>& StaticOffsets() const { return staticOffsets_; }
  const std::vector<ZVec3>& OverlayOffsets() const { return overlayOffsets_; }

 private:
  bool ClipIsOverlay(int32_t clip) const;
  void ApplyClip(int32_t clip, float dt, float weight, bool& added);

  ZEngine* engine_;
  ZObject* owner_;
  std::vector<ZVec3> staticOffsets_;
  std::vector<ZVec3> overlayOffsets_;
  std::vector<ZVec3> workingOffsets_;
  bool haveStatic_ = false;
  bool haveOverlay_ = false;
  bool haveWorking_ = false;
  int32_t vertexCount_ = 0;
  std::vector<std::unique_ptr<ZDeformChannel>> channels_;
  std::vector<int32_t> kind0List_;
  std::vector<int32_t> kind1List_;
  uint8_t listsDirty_ = 1;
};
