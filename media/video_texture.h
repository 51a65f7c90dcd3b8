// A looping video shown as the texture of one mesh object.
#pragma once

#include "platform/text.h"

class ZEngine;
class ZObject;

class ZVideoTexture {
 public:
  // The object becomes the video texture's owner.
  ZVideoTexture(ZEngine* engine, ZObject* owner);
  virtual ~ZVideoTexture();
  ZVideoTexture(const ZVideoTexture&) = delete;
  ZVideoTexture& operator=(const ZVideoTexture&) = delete;

  bool Open(ZStringView path, int flag);
  // Binds the current frame as the GL_TEXTURE_2D texture.
  void Bind();
  // Once per frame: uploads a new decoded frame unless paused.
  void UploadFrame();
  // A video graph event handed on by the main window.
  void HandleGraphEvents(long eventId);
  ZObject* GetOwner() const { return owner_; }

 private:
  ZEngine* engine_;
  ZObject* owner_;
};
