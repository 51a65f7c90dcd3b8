/*
 * Turns image files and one-colour names into GL textures and keeps a record for each, so a later
 * load of the same lower-cased path reuses it unless reuse is off or the record is unshared.
 * LoadTexture fills the shared image_ buffer, through DecodeImage (with player-build fallback
 * paths) or MakeColourImage, then uploads it and applies the textures script's transparency marks.
 * ApplyTextureChange swaps the maps of material groups and queues the replaced ids. Update runs
 * PurgeQueuedTextures, which deletes queued ids nothing still uses and clears the groups' changed
 * marks, and then uploads video frames. Clear deletes every texture and empties every list.
 */
#include "render/texture_manager.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <algorithm>
#include <climits>

#include "actor/actor.h"
#include "actor/actor_manager.h"
#include "core/engine.h"
#include "foundation/io/file_loader.h"
#include "foundation/io/script_parser.h"
#include "core/world.h"
#include "media/video_texture.h"
#include "model/material.h"
#include "model/object.h"
#include "platform/paths.h"
#include "render/octree.h"

namespace {

constexpr char16_t kFileError[] = u"File Error";
constexpr char16_t kScriptError[] = u"Script Error";
// One-colour textures are 32 by 32 texels: 3072 bytes as RGB, 4096 as RGBA.
constexpr int kColourTextureSide = 32;

// The decimal number right after the first `letter` of the name, read as
// the C library's atoi reads it (leading blanks, a sign, digits), with its
// low 8 bits kept. No such letter gives 0.
int ColourComponent(const ZString& name, char16_t letter) {
  const size_t at = name.find(letter);
  if (at == ZString::npos) return 0;
  size_t i = at + 1;
  while (i < name.size() && (name[i] == u' ' || name[i] == u'\t')) ++i;
  bool negative = false;
  if (i < name.size() && (name[i] == u'-' || name[i] == u'+')) negative = name[i++] == u'-';
  int64_t value = 0;
  for (; i < name.size() && name[i] >= u'0' && name[i] <= u'9'; ++i) {
    value = value * 10 + (name[i] - u'0');
    // Clamping stops a long digit run from overflowing, so "r99999999999" reads as INT_MAX.
    if (value > INT_MAX) value = INT_MAX;
  }
  if (negative) value = -value;
  // Only the low byte survives: "r300" gives 300 & 0xFF = 44, and "r-1" becomes 0xFFFFFFFF & 0xFF
  // = 255.
  return static_cast<int>(static_cast<uint32_t>(value) & 0xFF);
}

// The file part of a path: name and extension without folders.
ZStringView FilePart(ZStringView path) {
  // Both separators count, so "a\b/c.tga" gives "c.tga".
  const size_t slash = path.find_last_of(u"\\/");
  return slash == ZStringView::npos ? path : path.substr(slash + 1);
}

// Gives the text appended after the path in the file error message; any status not listed,
// including an unreadable file, gets the not-found text.
const char16_t* ReasonFor(int status) {
  switch (status) {
    case image::DECODE_BAD_TYPE:
      return u"\nTGA Image type is not supported.";
    case image::DECODE_BAD_DEPTH:
      return u"\nmust be a 24-bit or 32-bit tga file.\nFormats less than 24-bit are not supported.";
    case image::DECODE_CORRUPT:
      return u"\nThe file is corrupt or unreadable.";
    default:
      return u"\ncould not be found or read.";
  }
}

}  // namespace

ZTextureManager::ZTextureManager(ZEngine* engine) : engine_(engine) {}

ZTextureManager::~ZTextureManager() { Clear(); }

bool ZTextureManager::GlAvailable() const { return engine_ && engine_->glContext; }

int ZTextureManager::LoadTexture(ZString& path, int& id, uint8_t& hasAlpha, uint8_t& transparency, bool noMipmap,
                                 int kind, bool powerOfTwo) {
  // The outputs are reset first, so every early return leaves id at -1 and both flags at 0.
  id = -1;
  hasAlpha = 0;
  transparency = 0;
  // Remap keys are stored lower-cased, so the lookup lower-cases the path; the remapped path then
  // goes through the empty check below.
  if (engine_ && engine_->packageMode && !textureRemap_.empty()) {
    const auto hit = textureRemap_.find(plat::ToLower(path));
    if (hit != textureRemap_.end()) path = hit->second;
  }
  // The marker is compared before lower-casing, so only its exact upper-case spelling matches; it
  // returns 0 with no texture.
  if (path.empty() || path == u"UNSUPPORTED_TEXTURE_TYPE") return 0;
  path = plat::ToLower(path);

  // A reuse hands back the record's id, flags and size but decodes nothing, so Pixels and
  // WholeImage still show the previous image.
  if (!noReuse_) {
    for (const auto& r : records_) {
      if (r->name != path || r->unshared) continue;
      id = r->glId;
      hasAlpha = r->hasAlpha;
      transparency = r->transparency;
      currentWidth_ = r->width;
      currentHeight_ = r->height;
      return 0;
    }
  }

  if (kind == kColourRgb || kind == kColourRgba) {
    MakeColourImage(path, kind == kColourRgba);
  } else if (kind == kImageFile) {
    const int status = DecodeWithPlayerFallbacks(path, powerOfTwo);
    if (status != image::DECODE_OK) {
      ShowLoadError(path, ReasonFor(status));
      return status;
    }
  } else {
    // Any other kind leaves the buffer empty, so the pixel check below returns 0 with id -1.
    image_.Reset();
    currentWidth_ = currentHeight_ = 0;
  }
  if (image_.pixels.empty()) return 0;

  const bool alpha = image_.hasAlpha;
  hasAlpha = alpha ? 1 : 0;
  // Set before the context check, so WholeImage can read a decode made without a window.
  bitsPerPixel_ = alpha ? 32 : 24;
  // Without a context there is nowhere to put the texture (and after the
  // window is gone, no GL call may be made).
  if (!GlAvailable()) return 0;

  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  id = static_cast<int>(name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Rows are packed: an RGB row of one or two pixels is not a multiple of four.
  GLint oldAlignment = 4;
  // The caller's alignment is saved here and restored after the upload, so other uploads keep
  // their setting.
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &oldAlignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const GLenum format = alpha ? GL_RGBA : GL_RGB;
  const int w = currentWidth_, h = currentHeight_;
  const uint8_t* px = image_.pixels.data();
  // Examples: stereo or noMipmap gives one linear level; 256x256 RGBA gives nearest-mipmap levels;
  // 64x256 RGBA is under 128 on one side, so it gets one level; any RGB image gets trilinear
  // mipmaps.
  if (noMipmap || (engine_ && engine_->stereo)) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), w, h, 0, format, GL_UNSIGNED_BYTE, px);
  } else if (alpha && w >= 128 && h >= 128) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px);
  } else if (alpha) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
  } else {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGB, w, h, GL_RGB, GL_UNSIGNED_BYTE, px);
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, oldAlignment);

  // The record is made only after an upload; a colour texture is recorded under its colour name,
  // so a second "r255g0b0e" reuses it.
  auto record = std::make_unique<ZTextureRecord>();
  record->glId = id;
  record->name = path;
  record->width = w;
  record->height = h;
  record->hasAlpha = hasAlpha;
  // A line that names no folder matches the file part in both builds: the
  // player's textures lie where its package was unpacked, in each user's
  // private folder, so a whole path could not be written for them. A line
  // with a folder is compared with the whole path in the player build (and,
  // as a file part never holds a folder, matches nothing in the standard one).
  const bool player = engine_ && engine_->playerVariant;
  for (const ZTextureScriptEntry& e : scriptEntries_) {
    const bool namesFolder = e.name.find_first_of(u"\\/") != ZString::npos;
    const ZStringView key = player && namesFolder ? ZStringView(path) : FilePart(path);
    // Only greyscale entries mark the texture. For example, an entry "glass.tga" matches the path
    // "c:\models\glass.tga" through its file part.
    if (e.greyscale == 1 && e.name == key) record->transparency = 1;
  }
  transparency = record->transparency;
  records_.push_back(std::move(record));
  return 0;
}

// For example, "r255g128b0e" as RGB fills every texel with 255,128,0; an RGBA name without an 'a'
// number gets alpha 0.
bool ZTextureManager::MakeColourImage(const ZString& name, bool withAlpha) {
  image_.Reset();
  const int channels = withAlpha ? 4 : 3;
  const uint8_t texel[4] = {static_cast<uint8_t>(ColourComponent(name, u'r')),
                            static_cast<uint8_t>(ColourComponent(name, u'g')),
                            static_cast<uint8_t>(ColourComponent(name, u'b')),
                            static_cast<uint8_t>(withAlpha ? ColourComponent(name, u'a') : 255)};
  image_.pixels.resize(size_t(kColourTextureSide) * kColourTextureSide * channels);
  // The loop steps one texel at a time, so each texel gets the same 3 or 4 bytes.
  for (size_t i = 0; i < image_.pixels.size(); i += channels) std::copy(texel, texel + channels, &image_.pixels[i]);
  image_.width = image_.height = kColourTextureSide;
  image_.hasAlpha = withAlpha;
  currentWidth_ = currentHeight_ = kColourTextureSide;
  return true;
}

int ZTextureManager::DecodeImage(ZString& path, int& height, int& width, bool& hasAlpha, bool powerOfTwo) {
  // Everything is cleared first, so a failure leaves zero sizes, no alpha and an empty buffer.
  image_.Reset();
  currentWidth_ = currentHeight_ = 0;
  height = width = 0;
  hasAlpha = false;
  ZString folder, name, ext;
  image::SplitImagePath(path, folder, name, ext);
  // The path is rebuilt from its split parts, and the caller's string holds the ".jpg" path
  // afterwards.
  if (plat::ToLower(ext) == u".vlf") {
    ext = u".jpg";
    path = folder + name + ext;
  }
  ZFileLoader loader(engine_);
  uint8_t* bytes = nullptr;
  // A failed read, a null buffer and an empty file all report the file as unreadable.
  if (loader.ReadBinaryFile(path, &bytes, false) != 0 || !bytes || loader.Size() <= 0) {
    return image::DECODE_UNREADABLE;
  }
  const size_t size = static_cast<size_t>(loader.Size());
  const ZString lowerExt = plat::ToLower(ext);
  // The lower-cased extension picks the decoder; every extension other than ".tga" goes to
  // DecodeOtherImage.
  const int status = lowerExt == u".tga" ? image::DecodeTga(bytes, size, powerOfTwo, image_)
                                         : image::DecodeOtherImage(bytes, size, lowerExt, powerOfTwo, image_);
  if (status != image::DECODE_OK) {
    // Clearing again leaves no partial pixels, and the current size stays 0.
    image_.Reset();
    return status;
  }
  width = currentWidth_ = image_.width;
  height = currentHeight_ = image_.height;
  hasAlpha = image_.hasAlpha;
  return status;
}

int ZTextureManager::DecodeWithPlayerFallbacks(ZString& path, bool powerOfTwo) {
  int w = 0, h = 0;
  bool alpha = false;
  int status = DecodeImage(path, h, w, alpha, powerOfTwo);
  // Fallbacks run only when the file could not be read, in the player build outside package mode;
  // other failures are returned as they are.
  if (status != image::DECODE_UNREADABLE || !engine_ || !engine_->playerVariant || engine_->packageMode) {
    return status;
  }
  ZString folder, name, ext;
  image::SplitImagePath(path, folder, name, ext);
  const ZString file = name + ext;
  // 1. A texture of the model being loaded sits beside its model file.
  if (engine_->modelBeingLoaded && !playerKeyText_.empty() &&
      path.find(plat::ToLower(playerKeyText_)) != ZString::npos) {
    // Step 2 tests the path as this step left it.
    path = plat::ToLower(plat::JoinPath(playerModelFolder_, file));
  }
  // 2. A template's texture sits in the template root's copy of it.
  if (!engine_->templatePath.empty() && path.find(plat::ToLower(engine_->templatePath)) != ZString::npos) {
    ZString tf, tn, te;
    ZString trimmed = engine_->templatePath;
    while (!trimmed.empty() && (trimmed.back() == u'\\' || trimmed.back() == u'/')) trimmed.pop_back();
    image::SplitImagePath(trimmed, tf, tn, te);
    path = plat::ToLower(engine_->templateRoot + u"\\Templates\\" + tn + te + u"\\" + file);
  }
  // This runs even when neither step changed the path, reading the same file again.
  status = DecodeImage(path, h, w, alpha, powerOfTwo);
  if (status != image::DECODE_UNREADABLE) return status;
  // 3. Shared textures, else the package's own folder.
  if (plat::ToLower(name).find(u"_vrx_shared") != ZString::npos) {
    path = plat::ToLower(plat::JoinPath(engine_->sharedTexturesFolder, file));
  } else {
    ZString pf, pn, pe;
    image::SplitImagePath(packagePath_, pf, pn, pe);
    path = plat::ToLower(pf + file);
  }
  // The status of this last attempt is what the caller gets.
  return DecodeImage(path, h, w, alpha, powerOfTwo);
}

void ZTextureManager::SetPlayerModelTextures(ZStringView keyText, ZStringView modelFolder) {
  playerKeyText_ = ZString(keyText);
  playerModelFolder_ = ZString(modelFolder);
}

void ZTextureManager::ShowLoadError(const ZString& path, ZStringView reason) {
  // Each path is reported once until Clear empties the list; without an engine it is listed but
  // not shown.
  if (std::find(reportedNames_.begin(), reportedNames_.end(), path) != reportedNames_.end()) return;
  reportedNames_.push_back(path);
  if (engine_) engine_->ShowMessage(kFileError, u"File: " + path + ZString(reason));
}

// A linear search that returns the first record with that id.
ZTextureRecord* ZTextureManager::FindByGlId(int id) {
  for (const auto& r : records_) {
    if (r->glId == id) return r.get();
  }
  return nullptr;
}

// The GL name is deleted even without a record; without a context only the record is removed.
void ZTextureManager::DeleteTexture(int id) {
  if (GlAvailable()) {
    const GLuint name = static_cast<GLuint>(id);
    glDeleteTextures(1, &name);
  }
  const auto it = std::find_if(records_.begin(), records_.end(), [id](const auto& r) { return r->glId == id; });
  if (it != records_.end()) records_.erase(it);
}

int ZTextureManager::LoadTextureScript(const char16_t* path) {
  // With no path given, the script comes from the project folder; an unreadable script returns 0
  // without a message.
  const ZString scriptPath =
      path ? ZString(path) : (engine_ ? engine_->projectFolder : ZString()) + u"\\scripts\\textures_script.txt";
  ZFileLoader loader(engine_);
  ZChar* text = nullptr;
  if (loader.ReadTextFile(scriptPath, &text, false, true) != 0 || !text) return 0;
  return LoadTextureScriptText(text, scriptPath);
}

int ZTextureManager::LoadTextureScriptText(const ZChar* text, ZStringView label) {
  const ZString scriptPath(label);
  ZScriptParser parser(engine_);
  parser.SetFileName(scriptPath);
  ZString line;
  // Each line's first token is its command: both spellings of greyscale store 1, "transparency_bw"
  // stores 0, and anything else shows a message and ends the reading, keeping the entries read so
  // far.
  for (const ZChar* pos = parser.ReadLine(text, line); pos; pos = parser.ReadLine(pos, line)) {
    ZString word;
    const ZChar* p = parser.ReadToken(line.c_str(), word, true, true);
    if (!p) break;
    parser.SetCommand(word);
    uint8_t greyscale = 0;
    if (word == u"transparency_greyscale" || word == u"transparency_grayscale") {
      greyscale = 1;
    } else if (word != u"transparency_bw") {
      if (engine_) {
        engine_->ShowMessage(kScriptError, plat::Format(u"Script value \"%s\" is not a valid script command.\n%s\nAborting.",
                                                        word, scriptPath));
      }
      break;
    }
    ZString name;
    // A missing or unquoted name has the parser's message; the next line follows.
    if (!parser.ReadString(p, name, true, true)) continue;
    scriptEntries_.push_back({name, greyscale});
  }
  parser.ClearVariables();
  return 0;
}

// emplace keeps an existing key's value; the caller's strings are lower-cased as well.
void ZTextureManager::AddTextureRemap(ZString& from, ZString& to) {
  from = plat::ToLower(from);
  to = plat::ToLower(to);
  textureRemap_.emplace(from, to);
}

void ZTextureManager::AddVideoRemap(ZString& from, ZString& to) {
  from = plat::ToLower(from);
  to = plat::ToLower(to);
  videoRemap_.emplace(from, to);
}

// The time step is unused; queued deletions run before the video frames are uploaded.
void ZTextureManager::Update(float) {
  PurgeQueuedTextures();
  for (ZObject* o : videoObjects_) {
    if (o && o->videoTexture) o->videoTexture->UploadFrame();
  }
}

// A texture counts as in use if any diffuse, normal or specular id of a live actor's or template's
// groups matches, or the octree or the scene callback reports it; an unset callback counts as no
// use.
bool ZTextureManager::TextureInUse(int id) const {
  const auto groupsUse = [id](const ZModel* model) {
    if (!model) return false;
    for (const ZObject* o : model->objects) {
      if (!o) continue;
      for (size_t g = 0; g < o->groups.size(); ++g) {
        const ZMaterialGroup& group = o->groups[g];
        if (group.diffuseTexture == id || group.normalTexture == id || group.specularTexture == id) return true;
      }
    }
    return false;
  };
  ZActorManager* actors = engine_ && engine_->world ? engine_->world->actorManager : nullptr;
  if (actors) {
    for (const ZActor* a : actors->GetLiveActors()) {
      if (groupsUse(a)) return true;
    }
    for (int t = 0; t < actors->GetTemplateCount(); ++t) {
      if (groupsUse(actors->GetTemplate(t))) return true;
    }
  }
  if (engine_ && engine_->sceneOctree && engine_->sceneOctree->UsesTexture(id)) return true;
  return sceneUsesTexture_ && sceneUsesTexture_(id);
}

void ZTextureManager::PurgeQueuedTextures() {
  for (const int id : deletionQueue_) {
    if (!TextureInUse(id)) DeleteTexture(id);
  }
  // The queue is emptied even for ids still in use, so those textures are never deleted through
  // this queue.
  deletionQueue_.clear();
  for (ZMaterialGroup* g : changedGroups_) {
    // Clearing the marks lets ApplyTextureChange change these maps again.
    g->extraFlags[kColourMap] = g->extraFlags[kNormalMap] = g->extraFlags[kSpecularMap] = 0;
  }
  changedGroups_.clear();
}

void ZTextureManager::Clear() {
  image_ = image::DecodedImage();
  currentWidth_ = currentHeight_ = 0;
  while (!records_.empty()) DeleteTexture(records_.front()->glId);
  textureRemap_.clear();
  videoRemap_.clear();
  reportedNames_.clear();
  scriptEntries_.clear();
  changedGroups_.clear();
  videoObjects_.clear();
  // An id queued before the reset names a texture the reset deleted; GL may
  // hand the same name to a texture made after it.
  deletionQueue_.clear();
}

bool ZTextureManager::ApplyTextureChange(ZObject* object, ZStringView oldPath, ZStringView newPath, bool byFirstName) {
  // A null object counts as success.
  if (!object) return true;
  const bool player = engine_ && engine_->playerVariant;
  for (size_t gi = 0; gi < object->groups.size(); ++gi) {
    ZMaterialGroup& g = object->groups[gi];
    ZMaterial* m = g.material;
    if (!m) continue;
    struct Map {
      int slot;
      ZString* current;
      const ZString* first;
      int32_t* id;
    };
    const Map maps[3] = {{kColourMap, &m->diffuseMap, &m->firstDiffuseMap, &g.diffuseTexture},
                         {kNormalMap, &m->normalMap, &m->firstNormalMap, &g.normalTexture},
                         {kSpecularMap, &m->specularMap, &m->firstSpecularMap, &g.specularTexture}};
    const Map* hit = nullptr;
    for (const Map& map : maps) {
      // A map already changed since the last purge is skipped until its mark is cleared.
      if (g.extraFlags[map.slot]) continue;
      bool match;
      // The colour map matches on its first name when asked; the player build matches the first
      // name and skips a map already showing newPath; otherwise the current path must equal
      // oldPath.
      if (map.slot == kColourMap && byFirstName) {
        match = *map.first == oldPath;
      } else if (player) {
        match = *map.first == oldPath && *map.current != newPath;
      } else {
        match = *map.current == oldPath;
      }
      if (match) {
        hit = &map;
        break;
      }
    }
    if (!hit) continue;
    ZString path(newPath);
    int id = -1;
    uint8_t alpha = 0, transparency = 0;
    // A failed load returns false at once; an empty newPath loads nothing yet returns 0, so the
    // slot gets id -1.
    if (LoadTexture(path, id, alpha, transparency, true, kImageFile, true) != 0) return false;
    // The old texture is queued rather than deleted, since other groups or scene batches may still
    // draw it; the purge checks.
    if (*hit->id >= 0) deletionQueue_.push_back(*hit->id);
    *hit->id = id;
    g.extraFlags[hit->slot] = 1;
    *hit->current = path;
    if (hit->slot == kColourMap) g.translucentTexture = alpha;
    changedGroups_.push_back(&g);
  }
  return true;
}

int ZTextureManager::LoadUnsharedTexture(ZString& path, int& id, uint8_t& hasAlpha, uint8_t& transparency, int kind) {
  // The caller's reuse setting is restored afterwards; a result of 0 with id -1 finds no record to
  // mark.
  const bool wasNoReuse = noReuse_;
  noReuse_ = true;
  const int rc = LoadTexture(path, id, hasAlpha, transparency, false, kind, true);
  noReuse_ = wasNoReuse;
  if (rc == 0) MarkUnshared(id);
  return rc;
}

const uint8_t* ZTextureManager::WholeImage(int& width, int& height, int& bits) const {
  width = currentWidth_;
  height = currentHeight_;
  bits = bitsPerPixel_;
  if (width <= 0 || height <= 0 || (bits != 24 && bits != 32)) return nullptr;
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(bits / 8);
  // The buffer must hold all the pixels: 64x64 at 32 bits needs 16384 bytes, or null is returned.
  return image_.pixels.size() < bytes ? nullptr : image_.pixels.data();
}

void ZTextureManager::AddVideoObject(ZObject* object) {
  // Adding an object twice lists it twice; RemoveVideoObject takes out one entry per call.
  if (object && object->videoTexture) videoObjects_.push_back(object);
}

void ZTextureManager::RemoveVideoObject(ZObject* object) {
  const auto it = std::find(videoObjects_.begin(), videoObjects_.end(), object);
  if (it != videoObjects_.end()) videoObjects_.erase(it);
}

void ZTextureManager::DispatchVideoEvents(long eventId) {
  for (ZObject* o : videoObjects_) {
    if (o && o->videoTexture) o->videoTexture->HandleGraphEvents(eventId);
  }
}
