// The player build's model loading on the demo's walker with arbitrary text
// as either its instance script or the texture meta file (".zmt") beside it.
// First byte: bit 0 the instance script (else the ".zmt"), bit 1 the ".zmt"
// written scrambled, bit 2 package mode with a remap of every file to one
// that is gone. The rest is the text, one unit per byte up to a zero byte.
// Every path a change or entry holds stays inside the project or shared
// folder; the queued changes are then applied (not the video ones, which
// fuzz_video covers).
#include <cstdlib>

#include "core/io/text_scrambler.h"
#include "fuzz_walker.h"
#include "model/model_instance.h"

namespace {

ZEngine& PlayerEngine() {
  static ZEngine* engine = [] {
    fuzz::SilenceMessages();
    ZVariantFlags flags;
    flags.player = 1;
    auto* e = new ZEngine(flags);
    e->silent = 1;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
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
