/*
 * Runs positional sound on one OpenAL device and context, holding the raw pointers of every ZSound
 * in five lists and the regions that weight ambient sounds. Registered sounds act as templates:
 * PlayActorSound copies one into an instance, which is held in pending_ until the engine's start
 * gate opens and is deleted by Update once it finishes. Ambient sounds start together on the first
 * Update and are then paused, placed and given gain each frame by UpdateRegions. Small files are
 * read once into cache_ and shared by pointer, so every sound must be stopped and deleted before
 * the cache is cleared.
 */
#include "media/sound_manager.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "actor/actor.h"
#include "actor/actor_event.h"
#include "core/engine.h"
#include "core/world.h"
#include "media/sound.h"
#include "platform/paths.h"
#include "render/camera.h"

namespace {

// Turn the untyped handles the header keeps back into OpenAL types.
ALCdevice* Device(void* d) { return static_cast<ALCdevice*>(d); }
ALCcontext* Context(void* c) { return static_cast<ALCcontext*>(c); }

void SetListener(const ZVec3& position, const ZVec3& at) {
  const float pos[3] = {position.x, position.y, position.z};
  // OpenAL reads six floats, the facing vector then the up vector, so up here is +z; with a zero
  // facing vector the listener has no direction.
  const float orientation[6] = {at.x, at.y, at.z, 0.0f, 0.0f, 1.0f};
  alListenerfv(AL_POSITION, pos);
  alListenerfv(AL_ORIENTATION, orientation);
}

// Erases only the first match, so a list holding a sound twice keeps one copy.
void RemoveFirst(std::vector<ZSound*>& list, const ZSound* sound) {
  auto it = std::find(list.begin(), list.end(), sound);
  if (it != list.end()) list.erase(it);
}

}  // namespace

ZSoundManager::ZSoundManager(ZEngine* engine) : engine_(engine) {
  ALCdevice* device = alcOpenDevice(nullptr);
  if (!device) {
    engine_->ShowMessage(u"", u"Could not open audio device.");
    return;
  }
  device_ = device;
  // When only the context fails, device_ stays set, so the destructor still closes the device.
  ALCcontext* context = alcCreateContext(device, nullptr);
  if (!context) {
    engine_->ShowMessage(u"", u"Could not create audio context.");
    return;
  }
  context_ = context;
  alcMakeContextCurrent(context);
  // Clears any error flag left over from opening, so later alGetError calls see only their own
  // calls.
  alGetError();
  SetListener(ZVec3(), ZVec3());
}

// Clear runs first so no worker thread is still using OpenAL when the context goes.
ZSoundManager::~ZSoundManager() {
  Clear();
  if (context_) {
    ALCcontext* current = alcGetCurrentContext();
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(current ? current : Context(context_));
    context_ = nullptr;
  }
  if (device_) {
    alcCloseDevice(Device(device_));
    device_ = nullptr;
  }
}

void ZSoundManager::Clear() {
  // Every thread ends before anything it uses goes.
  for (ZSound* s : instances_) s->Stop();
  for (ZSound* s : ambient_) s->Stop();
  for (ZSound* s : instances_) delete s;
  for (ZSound* s : registered_) delete s;
  for (ZSound* s : ambient_) delete s;
  instances_.clear();
  registered_.clear();
  ambient_.clear();
  outsideRegions_.clear();
  pending_.clear();
  regions_.clear();
  cache_.clear();
  // Messages the stopped threads queued are shown at the end of the reset.
  if (HasContext()) SetListener(ZVec3(), ZVec3());
  listenerPosition_ = ZVec3();
  listenerMode_ = 0;
  regionCut_ = 0;
  ambientStarted_ = false;
  pendingStarted_ = false;
  cacheTotal_ = 0;
  ShowQueuedMessages();
}

void ZSoundManager::QueueMessage(ZStringView caption, ZStringView text) {
  std::lock_guard<std::mutex> lock(messageMutex_);
  messages_.push_back({ZString(caption), ZString(text)});
}

void ZSoundManager::ShowQueuedMessages() {
  // The swap empties the queue under the lock, and ShowMessage then runs unlocked, so workers can
  // queue new messages while these are shown.
  std::vector<QueuedMessage> shown;
  {
    std::lock_guard<std::mutex> lock(messageMutex_);
    shown.swap(messages_);
  }
  for (const QueuedMessage& m : shown) engine_->ShowMessage(m.caption, m.text);
}

void ZSoundManager::SetListenerMode(int32_t mode) {
  // Without a context the mode stays 0.
  if (HasContext()) listenerMode_ = mode;
}

void ZSoundManager::PlaceListener() {
  ZWorld* world = engine_->world;
  ZVec3 position;
  ZVec3 at;
  if (listenerMode_ == 0) {
    if (world && world->currentCamera) {
      // The view direction of the camera's look-at view: the negated third
      // row of its view matrix.
      position = world->currentCamera->GetPosition();
      at = world->currentCamera->GetLookAt().Subtract(position);
      const float length = at.Length();
      if (length > 0.0f) at = at.Divide(length);
    }
  } else if (world && world->activeActor) {
    const ZActor* actor = world->activeActor;
    position = actor->position;
    // Converts the actor's rotation about z from degrees to radians, turned by a quarter: rotation
    // 90 gives a = 0 and a facing of (1,0,0); rotation 180 gives (0,1,0).
    const float a = (actor->rotation[2] - 90.0f) * 0.0174532924f;
    at = ZVec3(std::cos(a), std::sin(a), 0.0f);
  }
  listenerPosition_ = position;
  SetListener(position, at);
}

void ZSoundManager::Update() {
  if (!HasContext()) {
    ShowQueuedMessages();
    return;
  }
  // Pending instances start together only once, on the first frame with the gate set; after that
  // PlayActorSound starts new ones directly.
  if (engine_->soundStartGate && !pendingStarted_) {
    for (ZSound* s : pending_) s->Play();
    pending_.clear();
    pendingStarted_ = true;
  }
  PlaceListener();
  // The index is not advanced after an erase, because the next instance has moved into slot i.
  for (size_t i = 0; i < instances_.size();) {
    ZSound* s = instances_[i];
    s->UpdatePosition();
    const float d = s->GetPosition().Subtract(listenerPosition_).Length();
    // Distance is measured after UpdatePosition, from the listener placed this frame; a looping
    // instance beyond range takes this branch and is not deleted in that frame.
    if (d > s->GetMaxDistance() && s->IsLooping()) {
      // Out of range: the thread ends without finishing, and nothing starts
      // it again.
      s->SetAbort(true);
    } else if (s->IsFinished()) {
      s->Stop();
      // Taking the instance out of pending_ before deleting it keeps that list free of dangling
      // pointers.
      RemoveFirst(pending_, s);
      delete s;
      instances_.erase(instances_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    ++i;
  }
  UpdateAmbientSounds();
  ShowQueuedMessages();
}

void ZSoundManager::UpdateAmbientSounds() {
  // Regions are weighted before the first Play, so the first ambient plays start with the gain and
  // place set on that frame.
  if (HasContext()) UpdateRegions();
  if (!ambientStarted_) {
    for (ZSound* s : ambient_) s->Play();
    ambientStarted_ = true;
  }
}

void ZSoundManager::UpdateRegions() {
  if (!HasContext()) return;
  if (!regions_.empty()) {
    ZWorld* world = engine_->world;
    ZVec3 p;
    // Listener mode 1 with an active actor measures from the actor; otherwise from the camera, or
    // the origin when there is neither.
    if (listenerMode_ == 1 && world && world->activeActor) {
      p = world->activeActor->position;
    } else if (world && world->currentCamera) {
      p = world->currentCamera->GetPosition();
    }
    // Clamping before the cast keeps the float inside the int64 range, since converting an
    // out-of-range float is undefined.
    const int64_t x = static_cast<int64_t>(std::trunc(std::clamp(p.x, -2.0e9f, 2.0e9f)));
    const int64_t y = static_cast<int64_t>(std::trunc(std::clamp(p.y, -2.0e9f, 2.0e9f)));
    float total = 0.0f;
    for (ZSoundRegion& r : regions_) {
      r.inside = false;
      if (r.xMin < x && x < r.xMax && r.yMin < y && y < r.yMax) {
        r.inside = true;
        // Weight is the distance to the nearest edge: for x 0..100, y 0..50 and a listener at
        // (30,10) it is min(30,70,10,40) = 10. The strict bounds make it at least 1, so total is
        // positive whenever a region is inside.
        r.weight = static_cast<float>(std::min(std::min(x - r.xMin, r.xMax - x), std::min(y - r.yMin, r.yMax - y)));
        total += r.weight;
      }
    }
    for (ZSoundRegion& r : regions_) {
      if (r.inside) {
        // Gains of all inside regions sum to 1: weights 10 and 30 become 0.25 and 0.75.
        r.normalizedWeight = r.weight / total;
        r.weight = r.normalizedWeight;
        for (ZSound* s : r.sounds) {
          s->SetPosition(p);
          s->SetGain(r.normalizedWeight);
          s->SetPaused(false);
        }
      } else if (ambientStarted_) {
        for (ZSound* s : r.sounds) s->SetPaused(true);
      }
    }
  }
  // Runs each frame even when there are no regions.
  for (ZSound* s : outsideRegions_) s->SetGain(1.0f);
}

// ---- Registration ----

bool ZSoundManager::RegisterInto(std::vector<ZSound*>& list, ZStringView name, ZStringView fileName, ZSound*& made) {
  made = nullptr;
  // Without a context registration reports success with made null, so the world still loads.
  if (!HasContext()) return true;
  for (const ZSound* s : list) {
    // A name already in the list is refused with false.
    if (s->GetName() == name) return false;
  }
  ZString path = engine_->projectFolder + u"\\sounds\\" + ZString(fileName);
  // A package has no sounds folder: its packer puts the sounds among the
  // user textures, and the player looks there for one its project lacks.
  if (engine_->playerVariant && engine_->packageMode && !engine_->userTexturesFolder.empty() &&
      !plat::RegularFileExists(path)) {
    const ZString packed = plat::JoinPath(engine_->userTexturesFolder, fileName);
    if (plat::RegularFileExists(packed)) path = packed;
  }
  const ZSoundCacheEntry entry = GetCachedFile(path);
  // A null entry.bytes makes the sound stream from disk.
  made = new ZSound(engine_, name, entry.path, entry.bytes);
  list.push_back(made);
  return true;
}

bool ZSoundManager::RegisterSound(ZStringView name, ZStringView fileName) {
  ZSound* made = nullptr;
  return RegisterInto(registered_, name, fileName, made);
}

bool ZSoundManager::RegisterAmbientSound(ZStringView name, ZStringView fileName) {
  ZSound* made = nullptr;
  if (!RegisterInto(ambient_, name, fileName, made)) return false;
  // An ambient sound loops, takes its gain from the regions and sits in outsideRegions_, at gain
  // 1, until AddSoundToRegion moves it.
  if (made) {
    made->EnableGain();
    made->SetLooping(true);
    outsideRegions_.push_back(made);
  }
  return true;
}

ZSound* ZSoundManager::FindSound(ZStringView name) const {
  if (!HasContext()) return nullptr;
  // Searches only registered_; ambient names are found by FindAmbientSound.
  for (ZSound* s : registered_) {
    if (s->GetName() == name) return s;
  }
  return nullptr;
}

ZSound* ZSoundManager::FindAmbientSound(ZStringView name) const {
  if (!HasContext()) return nullptr;
  for (ZSound* s : ambient_) {
    if (s->GetName() == name) return s;
  }
  return nullptr;
}

bool ZSoundManager::SetSoundFalloff(ZStringView name, float maxDistance, float referenceDistance, float rolloff) {
  // True without a context, false only when the name is not registered.
  if (!HasContext()) return true;
  ZSound* s = FindSound(name);
  if (!s) return false;
  s->SetFalloff(maxDistance, referenceDistance, rolloff);
  return true;
}

void ZSoundManager::SetSoundLoop(ZStringView name, float interval, float jitter, float delay, bool playOnce) {
  // An ambient sound of the name wins over a registered one; an unknown name changes nothing.
  ZSound* s = FindAmbientSound(name);
  if (!s) s = FindSound(name);
  if (s) s->SetLoop(interval, jitter, delay, playOnce);
}

bool ZSoundManager::AddSoundLink(ZSound* sound, ZStringView linkName, int32_t byModelName, ZStringView ownerName,
                                 ZStringView partName) {
  if (!HasContext() || !sound) return false;
  return sound->AddLink(linkName, byModelName, ownerName, partName);
}

// ---- Regions ----

bool ZSoundManager::AddRegionForNewSounds(int32_t xMin, int32_t yMax, int32_t xMax, int32_t yMin) {
  // Without sound the script's region word still succeeds, so the world
  // loads.
  if (!HasContext()) return true;
  ZSoundRegion region;
  region.xMin = xMin;
  region.yMax = yMax;
  region.xMax = xMax;
  region.yMin = yMin;
  // The region takes the ambient sounds registered since the previous call: with three ambient
  // sounds it gets 0..2, and after two more the next region gets 3..4.
  const size_t from = std::min(static_cast<size_t>(regionCut_), ambient_.size());
  region.sounds.assign(ambient_.begin() + static_cast<std::ptrdiff_t>(from), ambient_.end());
  regionCut_ = static_cast<int32_t>(ambient_.size());
  regions_.push_back(std::move(region));
  return true;
}

// Starts with no sounds; AddSoundToRegion fills it by name, and duplicate names are kept.
void ZSoundManager::AddNamedRegion(ZStringView name, int32_t xMin, int32_t yMax, int32_t xMax, int32_t yMin) {
  if (!HasContext()) return;
  ZSoundRegion region;
  region.name = ZString(name);
  region.xMin = xMin;
  region.yMax = yMax;
  region.xMax = xMax;
  region.yMin = yMin;
  regions_.push_back(std::move(region));
}

bool ZSoundManager::HasRegion(ZStringView name) const {
  if (!HasContext()) return false;
  for (const ZSoundRegion& r : regions_) {
    if (r.name == name) return true;
  }
  return false;
}

void ZSoundManager::AddSoundToRegion(ZSound* sound, ZStringView regionName) {
  if (!HasContext() || !sound) return;
  for (ZSoundRegion& r : regions_) {
    // Every region of the name gets the sound, and each match removes one copy from
    // outsideRegions_.
    if (r.name != regionName) continue;
    r.sounds.push_back(sound);
    RemoveFirst(outsideRegions_, sound);
  }
}

// ---- Actor sounds ----

ZSound* ZSoundManager::PlayActorSound(ZSoundParams params, ZActor* owner, int32_t eventId, bool allowLoopRepeat) {
  if (!HasContext()) return nullptr;
  ZSound* tmpl = FindSound(params.soundName);
  if (!tmpl) return nullptr;
  // Unless repeats are allowed for a looping template, an owner gets at most one instance per
  // event id.
  if (!(allowLoopRepeat && tmpl->IsLooping())) {
    for (const ZSound* s : instances_) {
      if (s->GetEventId() == eventId && s->GetOwner() == owner) return nullptr;
    }
  }
  ZWorld* world = engine_->world;
  // params is a copy, so replacing the position with the camera's affects only this call.
  if (params.atCamera && world && world->currentCamera) params.position = world->currentCamera->GetPosition();
  auto* instance = new ZSound(*tmpl, owner, params.linkName, params.targetName, params.position, eventId);
  if (params.atCamera) instance->FixAtCamera();
  if (!params.linkName.empty() && !instance->AttachToActor(owner, params.linkName)) {
    // A link that attaches nowhere can never play.
    delete instance;
    return nullptr;
  }
  // The instance is listed before it plays, so Update and RemoveActorSounds can always reach it.
  instances_.push_back(instance);
  if (!engine_->soundStartGate) {
    pending_.push_back(instance);
  } else {
    instance->Play();
  }
  return instance;
}

ZSound* ZSoundManager::FindActorSound(ZStringView soundName, ZActor* actor, ZStringView linkName,
                                      ZStringView targetName) const {
  if (!HasContext()) return nullptr;
  for (ZSound* s : instances_) {
    if (s->GetName() != soundName) continue;
    // Returns the first instance of the name whose target name matches, or whose attached actor
    // and link name both match.
    if (s->GetTargetName() == targetName) return s;
    if (s->GetActor() == actor && s->GetLinkName() == linkName) return s;
  }
  return nullptr;
}

void ZSoundManager::StopActorSound(ZStringView soundName, ZActor* actor, ZStringView linkName,
                                   ZStringView targetName) {
  // Only stops the instance; it stays in instances_.
  if (ZSound* s = FindActorSound(soundName, actor, linkName, targetName)) s->Stop();
}

void ZSoundManager::RemoveActorSounds(ZActor* actor) {
  if (!HasContext() || !actor) return;
  for (size_t i = 0; i < instances_.size();) {
    ZSound* s = instances_[i];
    // Matches by the actor the instance is attached to, not by its owner.
    if (s->GetActor() != actor) {
      ++i;
      continue;
    }
    s->Stop();
    RemoveFirst(pending_, s);
    delete s;
    instances_.erase(instances_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

// ---- Cache ----

ZSoundCacheEntry ZSoundManager::GetCachedFile(ZStringView path) {
  ZSoundCacheEntry entry{ZString(path), nullptr};
  if (!HasContext()) return entry;
  // Paths are compared exactly, so the same file under another spelling is read again.
  for (const CachedFile& c : cache_) {
    if (c.path == path) return {c.path, c.bytes.get()};
  }
  const std::string real = plat::ResolvePath(path);
  FILE* f = std::fopen(real.c_str(), "rb");
  if (!f) return entry;
  long length = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
  // A file is cached only if it is under kCacheFileLimit and the cache total stays under
  // kCacheLimit; the sum is taken in 64 bits so it cannot overflow. Otherwise the entry has null
  // bytes and the sound streams from disk.
  if (length >= 0 && length < kCacheFileLimit && static_cast<int64_t>(cacheTotal_) + length < kCacheLimit &&
      std::fseek(f, 0, SEEK_SET) == 0) {
    // Each file has its own heap vector, so the pointer handed to sounds stays valid when cache_
    // grows and reallocates.
    auto bytes = std::make_unique<std::vector<uint8_t>>(static_cast<size_t>(length));
    if (std::fread(bytes->data(), 1, bytes->size(), f) == bytes->size()) {
      cacheTotal_ += static_cast<int32_t>(length);
      entry.bytes = bytes.get();
      cache_.push_back({ZString(path), std::move(bytes)});
    }
  }
  std::fclose(f);
  return entry;
}
