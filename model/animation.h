// Animation clips and their keyframe tracks. A clip (`ZAnimation`) is one
// animation file's settings; every mesh object holds one track per clip of
// its model, at the clip's index, with the object's keys for that clip. The
// overlay set, clip set and playlist are the small records around clips.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/math/matrix4.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vec3.h"
#include "platform/text.h"

class ZEngine;
class ZModel;
class ZObject;

// TYPE of a clip.
enum ZAnimationType : int32_t {
  kAnimIdle = 0,
  kAnimWalkCycle = 1,
  kAnimAttack = 2,
  kAnimDeath = 3,
  kAnimGeneric = 4,  // MISC and GENERIC
};

// REPEAT of a clip.
enum ZRepeatMode : int32_t {
  kRepeatSingle = 0,
  kRepeatNoRepeat = 1,
  kRepeatReversible = 2,
  kRepeatFreeRun = 3,
  kRepeatCyclic = 4,
  kRepeatCyclicReversible = 5,
};

// One clip of a model. A plain value: copies are whole and independent.
struct ZAnimation {
  float version = 3.09f;
  int32_t frameCount = 0;  // thirtieths of a second
  float timePerKey = 0.0f;
  float duration = 0.0f;   // (frames - 1) / 30 seconds
  float cycleTime = 0.0f;  // the clip's own clock, kept by the animation step
  float playbackSpeed = 1.0f;
  float timeIndicator = 0.0f;
  float frontDelay = 0.0f;
  float runningTime = 0.0f;
  float backDelay = 0.0f;
  float secondRunningTime = 0.0f;
  float initialDelay = 0.0f;
  uint8_t played = 0;
  uint8_t usePath = 0;
  ZVec3 rootStartPosition;
  int32_t type = kAnimIdle;
  int32_t repeatMode = kRepeatSingle;
  ZString name;  // lower-cased; clips are found by it
  ZString nameAsWritten;
  float movementSpeed = 0.0f;  // the working value, which the player control may negate
  float movementSpeedAsRead = 0.0f;
  int32_t linkValues[2] = {-1, -1};
  // Path-grid square numbers.
  std::vector<int32_t> startSquares;
  std::vector<int32_t> endSquares;
  std::vector<int32_t> liftLowerSquares;
  std::vector<int32_t> liftUpperSquares;
  uint8_t vertexExport = 0;  // the clip animates vertices
  uint8_t overlay = 0;       // plays on top of the current clip
  ZVec3 currentStretch{1.0f, 1.0f, 1.0f};
  ZVec3 stretch;
  int32_t stretchType = 0;
  float stretchMinimum[3] = {0.0f, 0.0f, 0.0f};
  float stretchMaximum[3] = {50.0f, 50.0f, 50.0f};
  float stretchDefault[3] = {1.0f, 1.0f, 1.0f};
  int32_t stretchMode = 2;
  float stretchStep = 1.0f;
  uint8_t layoutClip = 0;
  uint8_t local = 0;
  uint8_t included = 1;
  ZModel* owner = nullptr;
  // What the actor layer keeps per clip: terrain and structure changes (-1
  // none, 0 false, 1 true, 2 toggle), game endings, the marks of reversed and
  // mirrored keys, and the movement speed's acceleration.
  int32_t terrainMode = -1;
  int32_t structureMode = -1;
  uint8_t winsGame = 0;
  uint8_t losesGame = 0;
  uint8_t reversedMark = 0;
  uint8_t mirroredMark = 0;
  float speedAcceleration = 0.0f;
  // Player build: the clip of a clip set plays backwards on its own clock.
  uint8_t playingReverse = 0;
  // Player build: the clip of a clip set runs; only running clips weigh in
  // a skinned model's clip-set pose.
  uint8_t clipSetPlaying = 0;

  // FRAMES: the count, the duration and the time indicator.
  void SetFrames(int32_t count, float frameRateBase);
  // STRETCH_TYPE with the limits, mode and step it implies.
  void SetStretchType(int32_t kind);
  void SetStretchDefault(const ZVec3& value);
};

// One key: rotation, position and scale of one frame.
struct ZAnimationKey {
  int32_t frame = 0;
  ZVec3 position;
  ZQuaternion rotation;
  ZVec3 scale;
};
static_assert(sizeof(ZAnimationKey) == 44, "keys are 44-byte records");

// An object's keys of one clip and their evaluation at the clip's time.
// The keys are evenly spaced, so the interval is computed, not searched.
class ZAnimationTrack {
 public:
  explicit ZAnimationTrack(ZEngine* engine);
  // The copy for clones and duplicated clips: shares the keys and the root
  // path, starts at key 0 with repeat mode 0, forward, without deltas.
  ZAnimationTrack(const ZAnimationTrack& source);
  ZAnimationTrack(ZAnimationTrack&&) noexcept = default;
  ZAnimationTrack& operator=(ZAnimationTrack&&) noexcept = default;
  ZAnimationTrack& operator=(const ZAnimationTrack&) = delete;
  ~ZAnimationTrack() = default;

  // Every member as it is, the keys and root path shared.
  static ZAnimationTrack WholeCopy(const ZAnimationTrack& source);

  // Position differences of neighbouring position keys; none below two
  // position keys.
  void ComputeKeyDeltas();
  void FreeKeys();
  void SetLocalScale(float x, float y, float z);
  // The pose at the clip's current time; nothing without two rotation keys.
  void Evaluate();
  // The position at the clip's current time from the deltas; the evaluated
  // position when there are none.
  void PositionAt(ZVec3& out);

  // Two rotation keys at least: something to evaluate.
  bool HasKeys() const;
  size_t KeyCount() const { return keys ? keys->size() : 0; }
  const ZAnimationKey& Key(size_t i) const { return (*keys)[i]; }

  // The saved-game record: repeat mode, reverse byte, key index and the
  // evaluated pose first (what a restore takes back), then the rest; no
  // pointers, little-endian.
  static constexpr size_t kRawSize = 312;
  void AppendRaw(std::vector<uint8_t>& out) const;
  // Takes back what the record holds of the playback state.
  void RestoreRaw(const uint8_t* record);

  ZEngine* engine;
  uint8_t evaluated = 0;
  int32_t repeatMode = kRepeatCyclic;
  uint8_t reverse = 0;
  ZObject* ownerObject = nullptr;
  ZModel* ownerModel = nullptr;  // model-level tracks of layout clips only
  int32_t rotationKeyCount = 0;
  int32_t positionKeyCount = 0;
  int32_t scaleKeyCount = 0;  // 0 when every scale key was equal
  int32_t keyIndex = 0;
  std::shared_ptr<std::vector<ZVec3>> rootPath;
  int32_t clipIndex = -1;
  std::shared_ptr<std::vector<ZAnimationKey>> keys;
  std::vector<ZVec3> positionDeltas;
  int32_t deformerChannel = -1;
  ZQuaternion rotation;
  ZVec3 position;
  ZVec3 scale;
  ZMatrix4 localScaleMatrix;
  ZVec3 pathPosition;
  float timeScale = 1.0f;
  uint8_t sharedKeys = 0;
  ZVec3 startPosition;
  ZQuaternion startRotation;
  // Cleared on the track of a vertex animation: its reverse play is not
  // timed by the keys.
  uint8_t reverseUsesKeyTimes = 1;

 private:
  float FrameRate() const;
  // The time the evaluation reads, in seconds.
  float ClipTime() const;
  // The model time in the last case of the evaluation, also PositionAt's.
  float PlainTime() const;
  // Interval k in 0 .. last - 1 and fraction s in 0 .. 1 for time t.
  void FindInterval(float t, int32_t last, int32_t& k, float& s) const;
};

// The clips a model may play on top of its main clip, and those that do.
class ZOverlaySet {
 public:
  explicit ZOverlaySet(ZModel* owner);
  ~ZOverlaySet() = default;

  void AddOverlay(int32_t clip);
  bool ContainsOverlay(int32_t clip, size_t* position = nullptr) const;
  bool IsRunning(int32_t clip, size_t* position = nullptr) const;
  bool StartOverlay(int32_t clip);
  std::vector<int32_t> GetOverlays() const { return overlays_; }
  std::vector<int32_t> GetRunning() const { return running_; }
  // Drops the running overlays whose deformer channels stopped.
  void PruneFinished();

  ZModel* owner;

 private:
  std::vector<int32_t> overlays_;
  std::vector<int32_t> running_;
};

struct ZClipSetEntry {
  int32_t clip = 0;         // index in the model's clip table
  int32_t channelClip = 0;  // the clip the entry's deformer channels are bound to
  float value = 0.0f;
};

// Player build: several clips playing at once, each with a value.
class ZClipSet {
 public:
  ZClipSet() = default;
  void SetOwner(ZModel* model, uint8_t sortByAxis);
  void SetBaseCount(int32_t count) { baseCount_ = count; }
  void AddEntry(int32_t clip, float value, int32_t channelClip);
  // Rotations about x, y and z first (z, y, x on text models).
  void SortByAxis();
  int32_t FindClipForChannel(int32_t channelClip) const;
  std::vector<ZClipSetEntry>& Entries() { return entries_; }
  const std::vector<ZClipSetEntry>& Entries() const { return entries_; }

 private:
  std::vector<ZClipSetEntry> entries_;
  ZModel* owner_ = nullptr;
  uint8_t sortByAxis_ = 0;
  int32_t baseCount_ = 0;
};

// A clip playlist a model can hold; nothing in the standard configuration
// makes one.
class ZAnimationPlaylist {
 public:
  explicit ZAnimationPlaylist(ZModel* owner) : owner_(owner) {}
  // The clip set to play after dt more seconds; null when disabled or empty.
  ZClipSet* Advance(float dt);
  ZClipSet* Current() const;

  ZClipSet* currentClipSet = nullptr;
  std::vector<ZClipSet*> clipSets;
  float clock = 0.0f;
  size_t currentIndex = 0;
  uint8_t enabled = 0;

 private:
  ZModel* owner_;
};
