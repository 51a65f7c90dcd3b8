// Positional sound through OpenAL; the engine owns the one manager.
#pragma once

class ZActor;
class ZEngine;

class ZSoundManager {
 public:
  // Opens the default device and a context; without them the world runs
  // silent.
  explicit ZSoundManager(ZEngine* engine);
  // Stops and deletes every sound, then the context and the device. Virtual
  // where the world calls it, so tests can watch the calls.
  virtual ~ZSoundManager();
  ZSoundManager(const ZSoundManager&) = delete;
  ZSoundManager& operator=(const ZSoundManager&) = delete;

  // Per frame: pending starts (once the engine's start gate is set), the
  // listener, moving sounds.
  virtual void Update();
  // Stops and deletes every sound (world reset).
  virtual void Clear();
  void RemoveActorSounds(ZActor* actor);

 private:
  ZEngine* engine_;
};
