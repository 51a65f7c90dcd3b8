// Positional sound through OpenAL; the engine owns the one manager. It opens
// the default device, keeps every sound in its lists, caches small sound
// files, places the listener, weights ambient sounds by regions and turns the
// sound actions of actor events into instances that follow their actor.
// Everything here runs on the UI thread, except QueueMessage, which the
// sounds' worker threads call.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/math/vec3.h"
#include "platform/text.h"

class ZActor;
class ZEngine;
class ZSound;
struct ZSoundParams;

// A rectangle of the ground plane whose sounds play while the listener is
// inside, weighted by its distance to the nearest edge.
struct ZSoundRegion {
  ZString name;  // empty for the regions of AddRegionForNewSounds
  int32_t xMin = 0;
  int32_t yMax = 0;
  int32_t xMax = 0;
  int32_t yMin = 0;
  std::vector<ZSound*> sounds;  // not owned
  float weight = 0.0f;
  float normalizedWeight = 0.0f;
  bool inside = false;
};

// A sound file kept in memory; bytes is null for a file that streams from
// disk.
struct ZSoundCacheEntry {
  ZString path;
  const std::vector<uint8_t>* bytes = nullptr;
};

class ZSoundManager {
 public:
  static constexpr int32_t kCacheLimit = 16777216;
  static constexpr int32_t kCacheFileLimit = 1048576;

  // Opens the default device and a context; without them the world runs
  // silent.
  explicit ZSoundManager(ZEngine* engine);
  // Stops and deletes every sound, then the context and the device. Virtual
  // where the world calls it, so tests can watch the calls.
  virtual ~ZSoundManager();
  ZSoundManager(const ZSoundManager&) = delete;
  ZSoundManager& operator=(const ZSoundManager&) = delete;

  // Per frame: pending starts (once the engine's start gate is set), the
  // listener, moving sounds, finished instances, regions and ambient sounds,
  // then the messages the worker threads left.
  virtual void Update();
  // Stops and deletes every sound (world reset); device and context stay.
  virtual void Clear();
  // Null when no device could be opened.
  void* GetDevice() const { return device_; }

  void SetListenerMode(int32_t mode);
  int32_t GetListenerMode() const { return listenerMode_; }

  bool RegisterSound(ZStringView name, ZStringView fileName);
  bool RegisterAmbientSound(ZStringView name, ZStringView fileName);
  ZSound* FindSound(ZStringView name) const;
  ZSound* FindAmbientSound(ZStringView name) const;
  bool SetSoundFalloff(ZStringView name, float maxDistance, float referenceDistance, float rolloff);
  void SetSoundLoop(ZStringView name, float interval, float jitter, float delay, bool playOnce);
  bool AddSoundLink(ZSound* sound, ZStringView linkName, int32_t byModelName, ZStringView ownerName,
                    ZStringView partName);

  bool AddRegionForNewSounds(int32_t xMin, int32_t yMax, int32_t xMax, int32_t yMin);
  void AddNamedRegion(ZStringView name, int32_t xMin, int32_t yMax, int32_t xMax, int32_t yMin);
  bool HasRegion(ZStringView name) const;
  void AddSoundToRegion(ZSound* sound, ZStringView regionName);

  // An instance of the request's registered sound for the owner's event;
  // null when none may or can play.
  ZSound* PlayActorSound(ZSoundParams params, ZActor* owner, int32_t eventId, bool allowLoopRepeat);
  void StopActorSound(ZStringView soundName, ZActor* actor, ZStringView linkName, ZStringView targetName);
  ZSound* FindActorSound(ZStringView soundName, ZActor* actor, ZStringView linkName, ZStringView targetName) const;
  void RemoveActorSounds(ZActor* actor);

  ZSoundCacheEntry GetCachedFile(ZStringView path);

  // Any thread: keeps a message for the UI thread to show.
  void QueueMessage(ZStringView caption, ZStringView text);

  // Read-only views of the lists.
  const std::vector<ZSound*>& Instances() const { return instances_; }
  const std::vector<ZSound*>& Pending() const { return pending_; }
  const std::vector<ZSound*>& Ambient() const { return ambient_; }
  const std::vector<ZSound*>& OutsideRegions() const { return outsideRegions_; }
  const std::vector<ZSoundRegion>& Regions() const { return regions_; }
  int32_t CacheTotal() const { return cacheTotal_; }
  // The listener point of the last update.
  ZVec3 ListenerPosition() const { return listenerPosition_; }

 private:
  bool HasContext() const { return context_ != nullptr; }
  void UpdateAmbientSounds();
  void UpdateRegions();
  void ShowQueuedMessages();
  void PlaceListener();
  bool RegisterInto(std::vector<ZSound*>& list, ZStringView name, ZStringView fileName, ZSound*& made);

  struct CachedFile {
    ZString path;
    std::unique_ptr<std::vector<uint8_t>> bytes;
  };
  struct QueuedMessage {
    ZString caption;
    ZString text;
  };

  ZEngine* engine_;
  std::vector<ZSound*> instances_;
  std::vector<ZSound*> registered_;
  std::vector<ZSound*> ambient_;
  std::vector<ZSound*> outsideRegions_;
  std::vector<ZSound*> pending_;
  std::vector<ZSoundRegion> regions_;
  void* device_ = nullptr;
  void* context_ = nullptr;
  int32_t listenerMode_ = 0;
  int32_t regionCut_ = 0;
  bool ambientStarted_ = false;
  bool pendingStarted_ = false;
  std::vector<CachedFile> cache_;
  int32_t cacheTotal_ = 0;
  ZVec3 listenerPosition_;
  std::mutex messageMutex_;
  std::vector<QueuedMessage> messages_;
};
