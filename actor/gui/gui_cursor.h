// The software mouse cursor: the project's "textures\cursor.tga" drawn at
// the mouse position in place of the system cursor.
#pragma once

#include <cstdint>

#include "platform/text.h"

class ZEngine;

class ZGuiCursor {
 public:
  explicit ZGuiCursor(ZEngine* engine) : engine_(engine) {}
  ZGuiCursor(const ZGuiCursor&) = delete;
  ZGuiCursor& operator=(const ZGuiCursor&) = delete;

  // Loads the image when the file exists; with a texture the system cursor
  // is hidden (and stays hidden). Always 0.
  int32_t Load();
  // A 32 x 32 quad at the engine's mouse position, alpha-tested.
  void Draw();
  bool HasImage() const { return texture != -1; }

  int32_t size = 32;
  ZString imagePath;
  int32_t texture = -1;
  uint8_t hasAlpha = 0;

 private:
  ZEngine* engine_;
};
