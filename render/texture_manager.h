// Textures by file name. For now only the lookup that materials use; it
// answers "no texture" until image loading exists.
#pragma once

#include <cstdint>

#include "platform/text.h"

class ZEngine;

class ZTextureManager {
 public:
  // Kinds of LoadTexture: an image file, a one-colour RGB texture named
  // "r<R>g<G>b<B>e", a one-colour RGBA texture named "r<R>g<G>b<B>a<A>e".
  enum Kind { kImageFile = 0, kColourRgb = 1, kColourRgba = 2 };

  explicit ZTextureManager(ZEngine* engine) : owner(engine) {}
  virtual ~ZTextureManager() = default;

  // Loads (or reuses) the texture named by path, which is lower-cased in
  // place. Returns 0 with the GL id, its alpha flag and the textures-script
  // transparency; non-zero with id -1 when no texture results.
  virtual int LoadTexture(ZString& path, int& id, uint8_t& hasAlpha, uint8_t& transparency, bool noMipmap, int kind,
                          bool powerOfTwo);

  ZEngine* owner;
};
