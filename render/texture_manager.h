// Textures by file name or GL id, the project's textures script, texture
// changes of material groups with the deferred deletion of what they
// replace, and the per-frame video uploads.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "foundation/io/fixed_text.h"
#include "platform/text.h"
#include "render/image_decoder.h"

class ZEngine;
class ZObject;
struct ZMaterialGroup;

// One GL texture the manager made.
struct ZTextureRecord {
  int32_t glId = -1;
  ZString name;  // the lower-cased path or colour name it was loaded under
  int32_t width = 0;
  int32_t height = 0;
  uint8_t hasAlpha = 0;
  // The textures script marks the file for greyscale transparency.
  uint8_t transparency = 0;
  // Held by one owner that changes its pixels (a painted skin): never
  // handed to another load of the same name.
  uint8_t unshared = 0;
};

// A change-texture request of an event record: in the named part, the
// texture loaded from oldPath gives way to newPath. Plain data, so the
// record holding it stays byte-copyable.
struct ZTextureChange {
  int32_t mode = 0;
  ZFixedText<256> partName;
  ZFixedText<260> oldPath;
  ZFixedText<260> newPath;
  int32_t reserved[2] = {0, 0};
};

// One line of the textures script.
struct ZTextureScriptEntry {
  ZString name;  // lower-cased file name with extension
  uint8_t greyscale = 0;  // 1 "transparency_greyscale" / "_grayscale", 0 "transparency_bw"
};

class ZTextureManager {
 public:
  // Kinds of LoadTexture: an image file, a one-colour RGB texture named
  // "r<R>g<G>b<B>e", a one-colour RGBA texture named "r<R>g<G>b<B>a<A>e".
  enum Kind { kImageFile = 0, kColourRgb = 1, kColourRgba = 2 };
  // Indexes of a material group's changed marks.
  enum MapSlot { kColourMap = 0, kNormalMap = 1, kSpecularMap = 2 };

  explicit ZTextureManager(ZEngine* engine);
  virtual ~ZTextureManager();
  ZTextureManager(const ZTextureManager&) = delete;
  ZTextureManager& operator=(const ZTextureManager&) = delete;

  // Loads (or reuses) the texture named by path, which is lower-cased in
  // place (and, in package mode or on a player fallback, replaced by the
  // path read). Returns 0, 1, 11, 12 or 13; id is -1 whenever no texture
  // results (also for an empty path and a decode without pixels, which
  // return 0). A failure is reported once per path until the next Clear.
  virtual int LoadTexture(ZString& path, int& id, uint8_t& hasAlpha, uint8_t& transparency, bool noMipmap, int kind,
                          bool powerOfTwo);

  // The image file behind path into the pixel buffer (rows bottom-up,
  // packed): 0, 1, 11, 12 or 13. A ".vlf" path is rewritten to the ".jpg"
  // file that is read.
  int DecodeImage(ZString& path, int& height, int& width, bool& hasAlpha, bool powerOfTwo);

  // A texture of the caller's own whose pixels it will change (a painted
  // skin): loaded without reusing a record and never handed to a later load
  // of the same name (a reused texture brings no decoded pixels, and
  // painting it would repaint every other user). Returns as LoadTexture.
  int LoadUnsharedTexture(ZString& path, int& id, uint8_t& hasAlpha, uint8_t& transparency, int kind);
  // The last decoded image when the buffer holds all of it in 24- or 32-bit
  // pixels; null otherwise.
  const uint8_t* WholeImage(int& width, int& height, int& bits) const;

  ZTextureRecord* FindByGlId(int id);
  // Keeps the texture from being reused by name (see ZTextureRecord).
  void MarkUnshared(int id) {
    if (ZTextureRecord* r = FindByGlId(id)) r->unshared = 1;
  }
  // Deletes the GL texture (always) and its record (when there is one).
  void DeleteTexture(int id);

  // Reads the textures script; null means the project's
  // "\scripts\textures_script.txt". A missing script is no error; a bad
  // command stops the reading with its message. Returns 0.
  int LoadTextureScript(const char16_t* path = nullptr);
  // The same from a script's text, named by the label in messages.
  int LoadTextureScriptText(const ZChar* text, ZStringView label);
  void AddScriptEntry(const ZTextureScriptEntry& entry) { scriptEntries_.push_back(entry); }
  // Package mode: both texts are lower-cased in place; an existing key
  // keeps its value.
  void AddTextureRemap(ZString& from, ZString& to);
  void AddVideoRemap(ZString& from, ZString& to);
  const std::map<ZString, ZString>& VideoRemap() const { return videoRemap_; }
  const std::map<ZString, ZString>& TextureRemap() const { return textureRemap_; }

  // Per frame: the purge, then the video uploads.
  virtual void Update(float dt);
  // Deletes every queued texture that no material group of a live actor or
  // template, and no scene batch, still uses; clears the changed marks.
  void PurgeQueuedTextures();
  // Deletes every texture and forgets the script, the reported names, the
  // remaps, the queue and the video objects (world reset and destructor).
  virtual void Clear();

  // Swaps the map of each of the object's material groups whose current
  // path is oldPath (at most one map per group, colour first) for newPath.
  // False when a load fails; the groups changed before it stay changed.
  bool ApplyTextureChange(ZObject* object, ZStringView oldPath, ZStringView newPath, bool byFirstName);

  void AddVideoObject(ZObject* object);
  void RemoveVideoObject(ZObject* object);
  void DispatchVideoEvents(long eventId);
  const std::vector<ZObject*>& VideoObjects() const { return videoObjects_; }

  // The scene octree's batches: says whether one still uses a texture id.
  void SetSceneTextureUsers(std::function<bool(int)> usesTexture) { sceneUsesTexture_ = std::move(usesTexture); }

  // While set, LoadTexture never reuses a record.
  void SetNoReuse(bool noReuse) { noReuse_ = noReuse; }

  // The player build's search for a texture its model file names elsewhere:
  // the loading model's texture key text and folder, and the package path.
  void SetPlayerModelTextures(ZStringView keyText, ZStringView modelFolder);
  void SetPackagePath(ZStringView packagePath) { packagePath_ = ZString(packagePath); }

  // The last image decoded or made stays readable until the next load.
  const std::vector<uint8_t>& Pixels() const { return image_.pixels; }
  int CurrentWidth() const { return currentWidth_; }
  int CurrentHeight() const { return currentHeight_; }
  int BitsPerPixel() const { return bitsPerPixel_; }
  int TextureCount() const { return static_cast<int>(records_.size()); }
  const std::vector<std::unique_ptr<ZTextureRecord>>& Records() const { return records_; }
  const std::vector<ZTextureScriptEntry>& ScriptEntries() const { return scriptEntries_; }
  const std::vector<int>& DeletionQueue() const { return deletionQueue_; }

 private:
  void ShowLoadError(const ZString& path, ZStringView reason);
  bool MakeColourImage(const ZString& name, bool withAlpha);
  int DecodeWithPlayerFallbacks(ZString& path, bool powerOfTwo);
  bool TextureInUse(int id) const;
  bool GlAvailable() const;

  ZEngine* engine_;
  int currentWidth_ = 0;
  int currentHeight_ = 0;
  int bitsPerPixel_ = 0;
  image::DecodedImage image_;
  std::vector<std::unique_ptr<ZTextureRecord>> records_;
  std::vector<ZString> reportedNames_;
  std::vector<ZTextureScriptEntry> scriptEntries_;
  std::vector<int> deletionQueue_;
  std::vector<ZMaterialGroup*> changedGroups_;
  bool noReuse_ = false;
  std::vector<ZObject*> videoObjects_;
  std::map<ZString, ZString> textureRemap_;
  std::map<ZString, ZString> videoRemap_;
  std::function<bool(int)> sceneUsesTexture_;
  ZString playerKeyText_;
  ZString playerModelFolder_;
  ZString packagePath_;
};
