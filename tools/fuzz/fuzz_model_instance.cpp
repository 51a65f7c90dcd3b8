// The player build's model loading on the demo's walker with arbitrary text
// as either its instance script or the texture meta file (".zmt") beside it.
// First byte: bit 0 the instance script (else the ".zmt"), bit 1 the ".zmt"
// written scrambled, bit 2 package mode with a remap of every file to one
// that is gone. The rest is the text, one unit per byte up to a zero byte.
// With bit 3 instead, an avatar with a painted body is loaded with a skin
// tone and one skin effect: the text is the effect's meta script and the
// bytes after the zero byte are its ".png" image, decoded by the real
// texture manager (no GL context: pixels only).
// Every path a change or entry holds stays inside the project or shared
// folder; the queued changes are then applied (not the video ones, which
// fuzz_video covers).
#include <cstdlib>

#include "avatar/skin_image.h"
#include "foundation/io/text_scrambler.h"
#include "fuzz_walker.h"
#include "model/model_instance.h"
#include "model/model_writer.h"
#include "tools/image_writers.h"

namespace {

// A player-build engine that shows no messages.
ZEngine* NewSilentPlayerEngine() {
  fuzz::SilenceMessages();
  ZVariantFlags flags;
  flags.player = 1;
  auto* e = new ZEngine(flags);
  e->silent = 1;
  return e;
}

ZEngine& PlayerEngine() {
  static ZEngine* engine = [] {
    ZEngine* e = NewSilentPlayerEngine();
    delete e->textureManager;
    e->textureManager = new fuzz::StubTextures(e);
    e->projectFolder = plat::ToLower(fuzz::ToZ(fuzz::ScratchFolder()));
    e->sharedResourcesFolder = e->projectFolder + u"\\shared";
    e->userTexturesFolder = e->projectFolder + u"\\user textures";
    e->sharedTexturesFolder = e->projectFolder + u"\\shared textures";
    return e;
  }();
  return *engine;
}

bool Inside(const ZEngine& e, ZStringView path) {
  if (path.empty()) return true;
  for (const ZString* base : {&e.projectFolder, &e.sharedResourcesFolder, &e.userTexturesFolder,
                              &e.sharedTexturesFolder}) {
    // The folder itself ("." or nothing named) or something inside it.
    if (path == *base) return true;
    if (path.size() > base->size() && path.substr(0, base->size()) == *base &&
        path[base->size()] == u'\\' && path.find(u"\\..\\") == ZStringView::npos &&
        (path.size() < 3 || path.substr(path.size() - 3) != u"\\.."))
      return true;
  }
  return false;
}

// A skinned body block of two triangles showing "skin.png".
ZValueList BodyBlock() {
  ZValueList v;
  v.Str(u"BEGIN_OBJECT").Str(u"NAME").Str(u"body").Str(u"MATERIALS").Str(u"BEGIN_MATERIAL");
  v.Str(u"DIFFUSE").Colour(255, 255, 255).Str(u"MATID").Int(0).Str(u"DIFFUSE_MAP_NAME").Str(u"skin.png");
  v.Str(u"END_MATERIAL").Str(u"END_MATERIALS").Str(u"VERTEX_DATA").Str(u"VERTICES").Int(4);
  v.Vec3(0, 0, 0).Vec3(1, 0, 0).Vec3(1, 1, 0).Vec3(0, 1, 0);
  v.Str(u"FACES").Int(2).Int3(0, 1, 2).Int3(0, 2, 3);
  v.Str(u"TEXTURE_VERTICES").Int(4).Vec2(0, 0).Vec2(1, 0).Vec2(1, 1).Vec2(0, 1);
  v.Str(u"TEXTURE_FACES").Int3(0, 1, 2).Int3(0, 2, 3).Str(u"END_VERTEX_DATA");
  v.Str(u"SKIN_DATA").Int(0).Int(0).Int(0).Int(0).Str(u"END_SKIN_DATA").Str(u"END_OBJECT");
  return v;
}

void PutText(const std::string& path, const std::string& text) {
  fuzz::WriteFile(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// The avatar's folder: the model, its body part and meta script, the skin
// texture (8 x 4 RGBA) and the effect's folder; its model path.
const std::string& AvatarModel() {
  static const std::string path = [] {
    const std::string top = fuzz::ScratchFolder() + "/avatar";
    for (const char* d : {"", "/textures", "/clothing", "/clothing/suit", "/skin effects", "/skin effects/fx"})
      (void)std::system(("mkdir -p '" + top + d + "'").c_str());
    ZValueList model, body;
    for (ZValueList* m : {&model, &body}) {
      m->Str(u"ZMODEL").Str(u"4.2").Str(u"ACTOR").Str(u"First").Str(u"Second").Str(u"OBJECTS");
      m->Append(BodyBlock()).Str(u"END_OBJECTS").Str(u"END_GEOMETRY").Str(u"END_FILE");
    }
    PutText(top + "/avatar.zmm", WriteTextValues(model.entries));
    PutText(top + "/clothing/suit/body.zmmc", WriteTextValues(body.entries));
    PutText(top + "/clothing/suit/body_meta.txt", "model:partname = body\r\nmodel:applyskintone = 1\r\n");
    imgw::Picture skin = imgw::MakePicture(8, 4, 4);
    for (size_t i = 0; i < skin.pixels.size(); ++i) skin.pixels[i] = static_cast<uint8_t>(i * 37);
    const imgw::Bytes png = imgw::WritePng(skin);
    fuzz::WriteFile(top + "/textures/skin.png", png.data(), png.size());
    return top + "/avatar.zmm";
  }();
  return path;
}

ZEngine& AvatarEngine() {
  static ZEngine* engine = [] {
    ZEngine* e = NewSilentPlayerEngine();
    const std::string top = fuzz::ScratchFolder() + "/avatar";
    e->projectFolder = plat::ToLower(fuzz::ToZ(top));
    e->texturesFolder = e->projectFolder + u"\\textures\\";
    return e;
  }();
  return *engine;
}

void LoadPaintedAvatar(const uint8_t* data, size_t size) {
  ZEngine& engine = AvatarEngine();
  const std::string& model = AvatarModel();
  const std::string folder = model.substr(0, model.find_last_of('/')) + "/skin effects/fx/";
  size_t zero = 1;
  while (zero < size && data[zero]) ++zero;
  fuzz::WriteFile(folder + "spots_meta.txt", data + 1, zero - 1);
  const size_t imageStart = zero < size ? zero + 1 : size;
  fuzz::WriteFile(folder + "spots_texture.png", data + imageStart, size - imageStart);
  engine.textureManager->Clear();
  ZActor actor(&engine);
  actor.actor = 1;
  const int rc = actor.Load(fuzz::ToZ(model), u"skintone 200 120 90\r\nskineffect fx\r\nslicingmodel suit\r\n");
  if (rc != 0) std::abort();
  const ZObject* body = nullptr;
  for (const ZObject* o : actor.objects)
    if (o->avatar.skinImage) body = o;
  // The body and its one effect, whatever the effect's files hold.
  if (!body || body->avatar.skinEffects.size() != 1) std::abort();
  const ZSkinImage& skin = *body->avatar.skinImage;
  if (skin.GetWidth() != 8 || skin.GetHeight() != 4 || !skin.GetImageData()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] & 8) {
    LoadPaintedAvatar(data, size);
    return 0;
  }
  ZEngine& engine = PlayerEngine();
  const std::string& model = fuzz::WalkerModel();
  const uint8_t mode = data[0];
  ZString text;
  for (size_t i = 1; i < size && data[i]; ++i) text.push_back(data[i]);

  const std::string meta = fuzz::ScratchFolder() + "/walker.zmt";
  std::remove(meta.c_str());
  if (!(mode & 1)) {
    if (mode & 2) {
      ZTextScrambler scrambler;
      int32_t length = 0;
      const ZChar* s = scrambler.Scramble(text, length);
      std::string bytes = "\xFF\xFE";
      for (int32_t i = 0; i < length; ++i) {
        bytes.push_back(static_cast<char>(s[i] & 0xFF));
        bytes.push_back(static_cast<char>(s[i] >> 8));
      }
      fuzz::WriteFile(meta, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    } else {
      const std::string bytes = plat::Utf16ToUtf8(text);
      fuzz::WriteFile(meta, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
  }
  engine.packageMode = (mode & 4) ? 1 : 0;
  engine.textureManager->Clear();
  if (engine.packageMode) {
    // Every word of the text as a remap onto a file that does not exist.
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find_first_of(u" \"\r\n", start);
      if (end == ZString::npos) end = text.size();
      if (end > start) {
        ZString from = text.substr(start, end - start), to = u"/nowhere/gone.png";
        ZString from2 = from, to2 = to;
        engine.textureManager->AddTextureRemap(from, to);
        engine.textureManager->AddVideoRemap(from2, to2);
      }
      start = end + 1;
    }
  }

  ZActor actor(&engine);
  actor.actor = 1;
  const int rc = actor.Load(fuzz::ToZ(model), (mode & 1) ? text.c_str() : nullptr);
  if (rc != 0 && rc != 1 && rc != 2 && rc != 4) std::abort();
  if (!actor.instanceData) std::abort();
  const ZModelInstanceData& d = *actor.instanceData;
  for (const auto* list : {&d.queue, &d.swaps, &d.defaultSwaps, &d.changeActions})
    for (const ZTextureChange& c : *list)
      if (!Inside(engine, c.oldPath.view()) || !Inside(engine, c.newPath.view())) std::abort();
  for (const ZModelTextureEntry& t : d.textureEntries)
    if (!Inside(engine, t.path)) std::abort();
  if (rc == 0) {
    for (ZTextureChange& c : actor.instanceData->queue)
      if (c.mode == 2) c.mode = 0;
    actor.ApplyTextureChanges();
    if (!actor.instanceData->queue.empty()) std::abort();
    fuzz::PlayClips(actor);
  }
  return 0;
}
