// Textures by file name or GL id, and the project's textures script.
#pragma once

#include "platform/text.h"

class ZEngine;
class ZObject;

class ZTextureManager {
 public:
  explicit ZTextureManager(ZEngine* engine);
  ~ZTextureManager();
  ZTextureManager(const ZTextureManager&) = delete;
  ZTextureManager& operator=(const ZTextureManager&) = delete;

  // Reads the textures script; null means the project's
  // "\scripts\textures_script.txt". Returns 0 or an error code.
  int LoadTextureScript(const char16_t* path = nullptr);
  // Per-frame work: video frame uploads and the purge.
  void Update(float dt);
  // Deletes every texture (world reset).
  void Clear();
  void AddVideoObject(ZObject* object);
  void RemoveVideoObject(ZObject* object);
  void DispatchVideoEvents(long eventId);

 private:
  ZEngine* engine_;
};
