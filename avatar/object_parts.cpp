#include "avatar/object_parts.h"

#include "avatar/object_context.h"
#include "avatar/skin_image.h"
#include "core/engine.h"
#include "render/texture_manager.h"

ZObjectAvatarParts::~ZObjectAvatarParts() {
  // The body's images show through GL textures of their own.
  ZTextureManager* textures = nullptr;
  if (context && context->partName == u"body" && context->owner) textures = context->owner->textureManager;
  auto release = [textures](ZSkinImage* image) {
    if (!image) return;
    if (textures && image->GetTextureId() >= 0) textures->DeleteTexture(image->GetTextureId());
    delete image;
  };
  release(skinImage);
  for (ZSkinImage* effect : skinEffects) release(effect);
  delete context;
}

void ZObjectAvatarParts::SetContext(ZObjectContext* record) {
  // Replacing a record would otherwise lose the old one.
  if (context != record) delete context;
  context = record;
}
