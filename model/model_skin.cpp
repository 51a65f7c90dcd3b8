// Player build: the skin tone and the skin effects of an avatar body. The
// body's skinned objects keep a copy of their diffuse texture's pixels (a
// skin image, made while the body is read); the instance script's
// "skintone" recolours them, its "skineffect" folders paint effect images
// onto them, and each painted image is uploaded again to the body texture.
#include <GL/glew.h>
#include <GL/glu.h>

#include <algorithm>

#include "avatar/object_context.h"
#include "avatar/skin_image.h"
#include "core/engine.h"
#include "foundation/io/file_loader.h"
#include "model/model.h"
#include "model/model_instance.h"
#include "model/object.h"
#include "render/texture_manager.h"

namespace {

// The reference skin colour of the body textures: red 240, green 153, blue 126.
constexpr uint32_t kReferenceSkin = 240u | 153u << 8 | 126u << 16;

uint32_t TintByte(int32_t v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); }

// Rebuilds the skin image's texture from its working pixels. An image with
// an alpha byte keeps it: read as RGB, its rows would shift by a byte a
// pixel and the texture would lose its transparency.
void UploadSkin(const ZEngine* engine, const ZSkinImage& image) {
  const uint8_t* pixels = image.GetImageData();
  if (!engine || !engine->glContext || !pixels || image.GetTextureId() < 0) return;
  if (image.GetWidth() <= 0 || image.GetHeight() <= 0) return;
  const GLenum format = image.GetBytesPerPixel() == 4 ? GL_RGBA : GL_RGB;
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(image.GetTextureId()));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
  // Rows are packed: an RGB row of odd width is not a multiple of four.
  GLint oldAlignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &oldAlignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gluBuild2DMipmaps(GL_TEXTURE_2D, static_cast<GLint>(format), image.GetWidth(), image.GetHeight(), format,
                    GL_UNSIGNED_BYTE, pixels);
  glPixelStorei(GL_UNPACK_ALIGNMENT, oldAlignment);
}

// The effect images of one "skineffect" name: the ".png" files (any case)
// under the model folder's "skin effects\<name>\", sub-folders included,
// whose lower-cased names contain "_texture".
std::vector<ZString> EffectFiles(ZStringView modelFolder, ZStringView name) {
  std::vector<ZString> found;
  if (name.empty()) return found;
  const ZString where = JoinInside(ZString(modelFolder) + u"\\skin effects", name);
  if (where.empty()) return found;
  std::vector<ZString> all;
  FindFiles(where + u"\\", u".*", all, true);
  for (const ZString& path : all) {
    const size_t slash = path.find_last_of(u"\\/");
    const ZString leaf = plat::ToLower(slash == ZString::npos ? path : path.substr(slash + 1));
    if (leaf.size() < 4 || leaf.compare(leaf.size() - 4, 4, u".png") != 0) continue;
    if (leaf.find(u"_texture") == ZString::npos) continue;
    found.push_back(path);
  }
  return found;
}

// The meta script of an effect image: its name up to "_texture", then
// "_meta.txt", in the image's folder.
ZString EffectMetaPath(const ZString& imagePath) {
  const size_t slash = imagePath.find_last_of(u"\\/");
  const size_t leafStart = slash == ZString::npos ? 0 : slash + 1;
  const size_t cut = plat::ToLower(imagePath.substr(leafStart)).find(u"_texture");
  return imagePath.substr(0, leafStart + cut) + u"_meta.txt";
}

}  // namespace

void ZModel::ApplySkinTone(uint32_t colour) {
  for (ZObject* o : objects) {
    ZSkinImage* image = o->avatar.skinImage;
    if (!image) continue;
    image->ApplySkinTone(kReferenceSkin, colour);
    UploadSkin(owner, *image);
  }
}

void ZModel::ApplySkinEffects(ZStringView modelPath, const std::vector<ZString>& names) {
  std::vector<ZObject*> painted;
  for (ZObject* o : objects)
    if (o->avatar.skinImage) painted.push_back(o);
  if (painted.empty()) return;
  const size_t slash = modelPath.find_last_of(u"\\/");
  const ZStringView folder = slash == ZStringView::npos ? ZStringView() : modelPath.substr(0, slash);
  std::vector<ZString> files;
  for (const ZString& name : names) {
    const std::vector<ZString> more = EffectFiles(folder, name);
    files.insert(files.end(), more.begin(), more.end());
  }
  if (files.empty()) return;

  ZTextureManager* textures = owner ? owner->textureManager : nullptr;
  for (ZObject* o : painted) {
    ZObjectAvatarParts& parts = o->avatar;
    const size_t first = parts.skinEffects.size();
    for (const ZString& file : files) {
      // A missing meta script leaves the effect at zero opacity: it paints nothing.
      ZObjectContext context(owner);
      context.ReadMetaScript(EffectMetaPath(file));
      auto* effect = new ZSkinImage();
      const uint32_t tint = TintByte(context.effectRed) | TintByte(context.effectGreen) << 8 |
                            TintByte(context.effectBlue) << 16;
      effect->SetEffect(tint, context.effectStartX, context.effectStartY, context.effectAlpha,
                        context.GetSkinEffectName(), context.GetSkinEffectType());
      effect->SetFileName(file);
      parts.skinEffects.push_back(effect);
    }
    if (!textures) continue;
    for (size_t i = first; i < parts.skinEffects.size(); ++i) {
      ZSkinImage* effect = parts.skinEffects[i];
      // Its own load, so that the pixels are this file's.
      ZString path = effect->GetFileName();
      int id = -1;
      uint8_t hasAlpha = 0, transparency = 0;
      // It goes with the body: no later load may take it.
      const int rc = textures->LoadUnsharedTexture(path, id, hasAlpha, transparency, ZTextureManager::kImageFile);
      // An unreadable image has had the manager's message; it paints nothing.
      if (rc != 0) continue;
      int w = 0, h = 0, bits = 0;
      const uint8_t* pixels = textures->WholeImage(w, h, bits);
      if (!pixels) {
        effect->SetTextureId(id);
        continue;
      }
      effect->SetImage(id, pixels, w, h, bits);
      parts.skinImage->ApplyEffect(*effect);
    }
    UploadSkin(owner, *parts.skinImage);
  }
}
