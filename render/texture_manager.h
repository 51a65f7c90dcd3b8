// Textures by file name or GL id, and the project's textures script.
#pragma once

#include <cstdint>

#include "platform/text.h"

class ZEngine;
class ZObject;

class ZTextureManager {
 public:
  // Kinds of LoadTexture: an image file, a one-colour RGB texture named
  // "r<R>g<G>b<B>e", a one-colour RGBA texture named "r<R>g<G>b<B>a<A>e".
  enum Kind { kImageFile = 0, kColourRgb = 1, kColourRgba = 2 };

  explicit ZTextureManager(ZEngine* engine);
  virtual ~ZTextureManager();
  ZTextureManager(const ZTextureManager&) = delete;
  ZTextureManager& operator=(const ZTextureManager&) = delete;

  // Loads (or reuses) the texture named by path, which is lower-cased in
  // place. Returns 0 with the GL id, its alpha flag and the textures-script
  // transparency; non-zero with id -1 when no texture results. Until image
  // loading exists no texture results.
  virtual int LoadTexture(ZString& path, int& id, uint8_t& hasAlpha, uint8_t& transparency, bool noMipmap, int kind,
                          bool powerOfTwo);

  // Reads the textures script; null means the project's
  // "\scripts\textures_script.txt". Returns 0 or an error code.
  int LoadTextureScript(const char16_t* path = nullptr);
  // Per-frame work: video frame uploads and the purge.
  virtual void Update(float dt);
  // Deletes every texture (world reset).
  virtual void Clear();
  void AddVideoObject(ZObject* object);
  void RemoveVideoObject(ZObject* object);
  void DispatchVideoEvents(long eventId);

 private:
  ZEngine* engine_;
};
