#include "media/video_texture.h"

ZVideoTexture::ZVideoTexture(ZEngine* engine, ZObject* owner) : engine_(engine), owner_(owner) {}
ZVideoTexture::~ZVideoTexture() = default;

bool ZVideoTexture::Open(ZStringView, int) { return false; }
void ZVideoTexture::Bind() {}
void ZVideoTexture::UploadFrame() {}
void ZVideoTexture::HandleGraphEvents(long) {}
