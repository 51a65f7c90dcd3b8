// Player build: the model instance path of loading (instance script, the
// texture meta file, texture coordinates, the animation pass and the user
// placement) and the texture changes it queues. The standard configuration
// never reaches it: ZModel::Load reads the model files alone there.
#include "model/model_instance.h"

#include <map>
#include <stdexcept>

#include "core/engine.h"
#include "core/world.h"
#include "render/camera.h"
#include "foundation/io/file_loader.h"
#include "foundation/io/script_parser.h"
#include "foundation/io/text_scrambler.h"
#include "media/video_texture.h"
#include "model/mesh_deformer.h"
#include "model/model.h"
#include "model/object.h"
#include "model/text_object.h"
#include "platform/glyph_path.h"

namespace {

// Returned when a word lacks its value; LoadInstance stops and returns it as the load's result.
constexpr int kMissingValue = 4;

// A texture path of a swap: the shared content folder for "_vrx_shared"
// names, the project folder for the rest.
ZString SwapPath(const ZEngine* engine, ZStringView name) {
  // Without an engine, or for an empty name, the name comes back as given and not lower-cased. The
  // shared-name test ignores case, and the joined path is lower-cased; an empty result comes from
  // JoinInside refusing the name.
  if (!engine || name.empty()) return ZString(name);
  const bool shared = plat::ToLower(ZString(name)).find(u"_vrx_shared") != ZString::npos;
  return plat::ToLower(JoinInside(shared ? engine->sharedResourcesFolder : engine->projectFolder, name));
}

// The new file of a user-image or video change: in package mode a file the
// package remapped is read from where the package put it; when that file is
// gone, the file's own name in the shared or user-texture folder.
ZString NewFilePath(const ZEngine* engine, ZStringView name, int32_t mode) {
  const ZString joined = SwapPath(engine, name);
  // Mode 0 changes, and any load outside package mode, use the joined path; mode 2 looks in the
  // video remap, every other mode in the texture remap.
  if (mode == 0 || !engine || !engine->packageMode || !engine->textureManager) return joined;
  const std::map<ZString, ZString>& table =
      mode == 2 ? engine->textureManager->VideoRemap() : engine->textureManager->TextureRemap();
  auto hit = table.find(joined);
  // Second try: the bare name, lower-cased, as the remap key.
  if (hit == table.end()) hit = table.find(plat::ToLower(ZString(name)));
  if (hit == table.end()) return joined;
  // The remapped file is used when it exists; otherwise only the name's last part is kept, so
  // "a\b\shirt.png" becomes "shirt.png" in the shared or user-texture folder.
  if (FileExists(hit->second, false)) return hit->second;
  const bool shared = plat::ToLower(ZString(name)).find(u"_vrx_shared") != ZString::npos;
  const ZString& folder = shared ? engine->sharedTexturesFolder : engine->userTexturesFolder;
  const size_t slash = name.find_last_of(u"\\/");
  const ZStringView leaf = slash == ZStringView::npos ? name : name.substr(slash + 1);
  // With no folder set, or a name ending in a separator, the joined path stands.
  if (folder.empty() || leaf.empty()) return joined;
  return plat::ToLower(JoinInside(folder, leaf));
}

// Reads one line's words into the instance data; the animation words wait
// for the second pass. 0, or 4 for a missing value.
class InstanceReader {
 public:
  // Keeps references only: the model, data and parser must outlive the reader.
  InstanceReader(ZModel& model, ZModelInstanceData& data, ZScriptParser& parser)
      : model_(model), data_(data), parser_(parser) {}

  // A blank line and any word not listed give 0, so the animation words of the same script pass
  // through here unread.
  int Line(const ZString& line) {
    ZString word;
    const ZChar* p = parser_.ReadToken(line.c_str(), word, true, false);
    if (!p) return 0;
    parser_.SetCommand(word);
    if (word == u"displayname") {
      // The display name also renames the model at once; LoadInstance sets it again after the
      // files are read.
      if (Text(p, data_.displayName, false)) return kMissingValue;
      model_.modelFileName = data_.displayName;
      return 0;
    }
    if (word == u"locked") return Flag(p, data_.locked);
    if (word == u"showinui") return Flag(p, data_.showInUi);
    if (word == u"subcategory") {
      ZString value;
      if (!(p = parser_.ReadToken(p, value))) return kMissingValue;
      // A diorama instance widens the current camera to a 90 degree field of view when a world and
      // camera exist.
      if (value == u"diorama") {
        data_.diorama = 1;
        ZEngine* engine = model_.owner;
        if (engine && engine->world && engine->world->currentCamera) {
          engine->world->currentCamera->SetFieldOfView(90.0f);
          engine->world->currentCamera->ApplyProjection();
        }
      }
      return 0;
    }
    if (word == u"skintone") {
      int32_t r = 0, g = 0, b = 0;
      if (!(p = parser_.ReadInteger(p, r)) || !(p = parser_.ReadInteger(p, g)) || !(p = parser_.ReadInteger(p, b)))
        return kMissingValue;
      // Red is the low byte: 255 128 0 packs to 0x0080FF. Each component keeps only its low 8
      // bits, so 300 packs as 44.
      data_.skinTone = (static_cast<uint32_t>(r) & 0xff) | (static_cast<uint32_t>(g) & 0xff) << 8 |
                       (static_cast<uint32_t>(b) & 0xff) << 16;
      data_.skinToning = 1;
      return 0;
    }
    if (word == u"text") {
      ZString text;
      if (Text(p, text, false)) return kMissingValue;
      // Lines are kept in script order; the text model shows them in that order.
      data_.textLines.push_back(text);
      return 0;
    }
    if (word == u"font") return parser_.ReadToken(p, data_.font) ? 0 : kMissingValue;
    if (word == u"height") return parser_.ReadNumber(p, data_.height) ? 0 : kMissingValue;
    if (word == u"weight") return parser_.ReadInteger(p, data_.weight) ? 0 : kMissingValue;
    if (word == u"kerning") return parser_.ReadInteger(p, data_.kerning) ? 0 : kMissingValue;
    if (word == u"leading") return parser_.ReadInteger(p, data_.leading) ? 0 : kMissingValue;
    if (word == u"depth") return parser_.ReadNumber(p, data_.depth) ? 0 : kMissingValue;
    if (word == u"italic") return parser_.ReadInteger(p, data_.italic) ? 0 : kMissingValue;
    if (word == u"underline") return parser_.ReadInteger(p, data_.underline) ? 0 : kMissingValue;
    if (word == u"justification") return parser_.ReadInteger(p, data_.justification) ? 0 : kMissingValue;
    // A "textureswap" is queued for ApplyTextureChanges and kept in the swap list; a
    // "defaulttextureswap" is only kept and never queued here.
    if (word == u"textureswap" || word == u"defaulttextureswap") {
      ZString object, texture, file;
      int32_t mode = 0;
      if (!(p = parser_.ReadString(p, object)) || !(p = parser_.ReadString(p, texture)) ||
          !(p = parser_.ReadString(p, file)) || !(p = parser_.ReadInteger(p, mode)))
        return kMissingValue;
      ZTextureChange change;
      change.mode = mode;
      change.partName = object;
      change.oldPath = SwapPath(model_.owner, texture);
      change.newPath = NewFilePath(model_.owner, file, mode);
      if (word == u"textureswap") {
        data_.queue.push_back(change);
        data_.swaps.push_back(change);
      } else {
        data_.defaultSwaps.push_back(change);
      }
      return 0;
    }
    if (word == u"texturetint") {
      int32_t rgb[3] = {0, 0, 0};
      for (int32_t& c : rgb)
        if (!(p = parser_.ReadInteger(p, c))) return kMissingValue;
      // Each value is cast to 8 bits, so 256 becomes 0.
      for (int i = 0; i < 3; ++i) model_.tint[i] = static_cast<uint8_t>(rgb[i]);
      return 0;
    }
    if (word == u"tiling") return Pair(p, data_.tiling);
    if (word == u"offset") return Pair(p, data_.offset);
    // Nine numbers: position, rotation, scale. They take effect only at the end of LoadInstance,
    // and only for actor and text models.
    if (word == u"userprs") {
      float v[9];
      for (float& f : v)
        if (!(p = parser_.ReadNumber(p, f))) return kMissingValue;
      data_.userPosition = ZVec3(v[0], v[1], v[2]);
      data_.userRotation = ZVec3(v[3], v[4], v[5]);
      data_.userScale = ZVec3(v[6], v[7], v[8]);
      data_.userPlacement = true;
      return 0;
    }
    // Slicing models choose the clothing parts read with the model; skin effects are applied once
    // the files are read.
    if (word == u"skineffect" || word == u"slicingmodel") {
      ZString name;
      if (!(p = parser_.ReadToken(p, name))) return kMissingValue;
      (word == u"skineffect" ? data_.skinEffects : data_.slicingModels).push_back(name);
      return 0;
    }
    return 0;  // not an instance word: skipped
  }

 private:
  int Text(const ZChar* p, ZString& out, bool lower) {
    return parser_.ReadString(p, out, lower) ? 0 : kMissingValue;
  }
  int Flag(const ZChar* p, uint8_t& out) {
    int32_t v = 0;
    if (!parser_.ReadInteger(p, v)) return kMissingValue;
    out = v != 0 ? 1 : 0;
    return 0;
  }
  // Both numbers must be present; a missing second one fails the line after the first is already
  // stored.
  int Pair(const ZChar* p, float out[2]) {
    if (!(p = parser_.ReadNumber(p, out[0])) || !parser_.ReadNumber(p, out[1])) return kMissingValue;
    return 0;
  }

  ZModel& model_;
  ZModelInstanceData& data_;
  ZScriptParser& parser_;
};

// "bend": every object with rest positions bends by the procedural channel
// of that name at full amount. The shape as read stays the bind shape, so a
// second bend replaces the first instead of bending the bent mesh again.
void BendObjects(ZModel& model, const ZBendParameters& bend) {
  // Only three axis codes exist; another bends nothing.
  if (bend.axis < 0 || bend.axis > 2) return;
  for (ZObject* o : model.objects) {
    // Objects without vertices, or with fewer rest positions than vertices, are skipped and get no
    // bend channel.
    if (o->vertexCount <= 0 || o->restPositions.size() < static_cast<size_t>(o->vertexCount)) continue;
    // The deformer is made on the first bend or deform that needs it.
    if (!o->deformer) o->deformer = std::make_unique<ZMeshDeformer>(model.owner, o);
    // The bind positions are taken from the rest positions only when too few exist, so an earlier
    // bend's bind shape is kept.
    if (o->skinBindPositions.size() < static_cast<size_t>(o->vertexCount))
      o->skinBindPositions.Assign(
          std::vector<ZVec3>(o->restPositions.data(), o->restPositions.data() + o->vertexCount));
    o->deformer->AddBendChannel(bend);
  }
  // The whole model is deformed by the channel at amount 1, and ApplyDeformation recomputes the
  // bounds.
  model.ApplyDeformation(bend.name, 1.0f);
}

}  // namespace

// Trailing separators of the base are dropped, and the relative part is split at either slash.
// Empty and "." parts are skipped, and any ".." or colon gives an empty string. "C:\proj\" with
// "tex/./a.png" gives "C:\proj\tex\a.png"; an empty relative part gives the base without its
// separator.
ZString JoinInside(ZStringView base, ZStringView relative) {
  ZString out(base);
  while (!out.empty() && (out.back() == u'\\' || out.back() == u'/')) out.pop_back();
  size_t start = 0;
  // "<=" lets the last part, after the final separator, be joined too.
  while (start <= relative.size()) {
    size_t end = relative.find_first_of(u"\\/", start);
    if (end == ZStringView::npos) end = relative.size();
    const ZStringView part = relative.substr(start, end - start);
    if (part == u"..") return ZString();
    if (part.find(u':') != ZStringView::npos) return ZString();
    if (!part.empty() && part != u".") out += u"\\" + ZString(part);
    start = end + 1;
  }
  return out;
}

// Steps run in a fixed order: instance pass, meta file, parts, model files, skin, display name,
// text, texture coordinates, animation pass, placement. The first nonzero code returns at once and
// leaves the instance data partly filled; each call replaces the instance data.
int ZModel::LoadInstance(ZStringView path, const ZChar* instanceScript) {
  instanceData = std::make_unique<ZModelInstanceData>();
  ZModelInstanceData& data = *instanceData;
  ZEngine* engine = owner;

  // The instance pass.
  if (instanceScript) {
    ZScriptParser parser(engine);
    parser.SetFileName(u"vrx Instance");
    InstanceReader reader(*this, data, parser);
    ZString line;
    for (const ZChar* p = parser.ReadLine(instanceScript, line); p; p = parser.ReadLine(p, line)) {
      // A line starting with "endscript" ends the script; the animation pass stops at the same
      // line.
      if (line.rfind(u"endscript", 0) == 0) break;
      if (const int rc = reader.Line(line)) return rc;
    }
  }

  // Read after the instance pass and before the model files; a missing or unreadable meta file is
  // passed over silently.
  ReadTextureMetaFile(path);

  // Clothing and accessory parts: every ".zmmc" file in the model folder's
  // "clothing\<name>" folder, else in its "accessories\<name>" folder.
  std::vector<ZString> parts;
  {
    const size_t slash = path.find_last_of(u"\\/");
    const ZString folder(slash == ZStringView::npos ? ZStringView() : path.substr(0, slash));
    // For each slicing model the clothing folder is tried first, and the accessories folder only
    // when it yields no file. A name JoinInside refuses stops both tries.
    for (const ZString& name : data.slicingModels) {
      if (name.empty()) continue;
      for (const char16_t* kindFolder : {u"clothing", u"accessories"}) {
        const ZString where = JoinInside(folder + u"\\" + kindFolder, name);
        if (where.empty()) break;
        const size_t before = parts.size();
        FindFiles(where + u"\\", u".zmmc", parts, true);
        if (parts.size() > before) break;
      }
    }
  }

  // The model files themselves.
  if (!parts.empty()) {
    // Parts found select the clothed reader; otherwise the model's own files are read.
    if (const int rc = ReadClothedModel(path, parts)) return rc;
  } else if (const int rc = ReadModelFiles(path)) {
    return rc;
  }
  // Skin tone, then skin effects over it, on the objects that kept their
  // skin's pixels (an assembled body whose meta script asks for it).
  if (data.skinToning) ApplySkinTone(data.skinTone);
  // Effects come after the tone, so they are laid over the toned skin.
  if (!data.skinEffects.empty()) ApplySkinEffects(path, data.skinEffects);
  // The reader names the model after its file; the instance's name stays.
  if (!data.displayName.empty()) modelFileName = data.displayName;

  // A text model shows its lines; when no tessellator can be made the file's
  // geometry stays.
  if (kind == kText && !data.textLines.empty()) {
    // Every text object gets the instance's font and lines.
    for (ZObject* o : objects) {
      auto* text = dynamic_cast<ZTextObject*>(o);
      if (!text) continue;
      text->CreateFont(data.font, data.height, data.weight, data.italic, data.underline, data.kerning, data.leading,
                       data.depth, data.justification);
      plat::GlyphPathContext dc;
      try {
        // A runtime_error from the text is caught and dropped; that object keeps the geometry read
        // from its file.
        text->SetText(data.textLines, &dc);
      } catch (const std::runtime_error&) {
      }
    }
  }

  // Texture coordinates.
  if (data.tiling[0] != 1.0f || data.tiling[1] != 1.0f || data.offset[0] != 0.0f || data.offset[1] != 0.0f) {
    // Each coordinate becomes (u - offset) * tiling: offset 0.5 and tiling 2 turn u = 0.75 into
    // 0.5. Both coordinate arrays get new contents, then each object's buffers are refreshed.
    for (ZObject* o : objects) {
      for (ZSharedArray<ZTexCoord>* a : {&o->rawTexCoords, &o->cornerTexCoords}) {
        // An array without data is left alone.
        if (!a->data()) continue;
        std::vector<ZTexCoord> moved(a->data(), a->data() + a->size());
        for (ZTexCoord& t : moved) {
          t.u = (t.u - data.offset[0]) * data.tiling[0];
          t.v = (t.v - data.offset[1]) * data.tiling[1];
        }
        a->Assign(std::move(moved));
      }
      o->RefreshBufferTexCoords();
    }
  }

  // The animation pass: the instance adjusts copies of the clips.
  if (instanceScript) {
    // The count is taken before copying: clips 0 to N-1 stay the originals, N to 2N-1 become the
    // copies that the animation words change.
    instanceClipCount = static_cast<int32_t>(clips.size());
    for (int32_t i = 0; i < instanceClipCount; ++i) DuplicateAnimation(i);
    // The second pass reads the same script from its start; the instance words of the first pass
    // give 0 there and change nothing.
    ZScriptParser parser(engine);
    parser.SetFileName(u"zmi File");
    ZString line;
    for (const ZChar* p = parser.ReadLine(instanceScript, line); p; p = parser.ReadLine(p, line)) {
      if (line.rfind(u"endscript", 0) == 0) break;
      if (const int rc = ReadAnimationLine(parser, line)) return rc;
    }
    // A playlist becomes current only when it has entries.
    if (instanceClipSet && !instanceClipSet->Entries().empty()) currentClipSet = &instanceClipSet->Entries();
    if (layoutClipSet && !layoutClipSet->Entries().empty()) currentLayoutClipSet = &layoutClipSet->Entries();
  }

  // The model is moved by the difference from its current position, then turned about x, y and z
  // in that order, then scaled.
  if (data.userPlacement && (kind == kActor || kind == kText)) {
    Translate(data.userPosition - position, false);
    referencePosition = data.userPosition;
    Rotate(0, data.userRotation.x);
    Rotate(1, data.userRotation.y);
    Rotate(2, data.userRotation.z);
    SetScale(data.userScale);
  }
  return 0;
}

// Gives 0 for a blank line, a word not listed and a clip name the copies lack; kMissingValue when
// a value is missing.
int ZModel::ReadAnimationLine(ZScriptParser& parser, const ZString& line) {
  ZString word;
  const ZChar* p = parser.ReadToken(line.c_str(), word, true, false);
  if (!p) return 0;
  parser.SetCommand(word);
  // Four values: axis code, centre offset, angle, direction.
  if (word == u"bend") {
    ZBendParameters bend;
    if (!(p = parser.ReadInteger(p, bend.axis)) || !(p = parser.ReadNumber(p, bend.centreOffset)) ||
        !(p = parser.ReadNumber(p, bend.angle)) || !parser.ReadNumber(p, bend.direction))
      return kMissingValue;
    BendObjects(*this, bend);
    return 0;
  }
  // The named channel is applied to the whole model at the given amount.
  if (word == u"deform") {
    ZString channel;
    float amount = 0.0f;
    if (!(p = parser.ReadString(p, channel, false)) || !parser.ReadNumber(p, amount)) return kMissingValue;
    ApplyDeformation(channel, amount);
    return 0;
  }
  static const ZStringView kClipWords[] = {
      u"animationspeed",    u"animationtimeindicator", u"animationinitialdelay", u"animationfrontdelay",
      u"animationbackdelay", u"animationrepeat",       u"animationreversed",     u"animationmirrored",
      u"animationlocal",    u"animationtranslationscale", u"animationfilterout", u"animation"};
  bool clipWord = false;
  for (ZStringView w : kClipWords) clipWord = clipWord || word == w;
  if (!clipWord) return 0;
  // Clip names are kept lower-cased, as the clip reader keeps them.
  ZString name;
  if (!(p = parser.ReadString(p, name))) return kMissingValue;
  // Only the copies change: a name the model lacks changes nothing.
  ZAnimation* clip = nullptr;
  int32_t index = -1;
  // The search starts at the first copy, so the original clips never change.
  for (size_t i = static_cast<size_t>(instanceClipCount); i < clips.size(); ++i)
    if (clips[i].name == name) {
      clip = &clips[i];
      index = static_cast<int32_t>(i);
      break;
    }
  // The copies of the layout clips follow the originals.
  int32_t layoutIndex = -1;
  // Layout copies are taken to fill the second half: with 6 layout clips, 3 to 5 are searched. A
  // regular copy with the same name wins.
  if (!clip)
    for (size_t i = layoutClips.size() / 2; i < layoutClips.size(); ++i)
      if (layoutClips[i].name == name) {
        clip = &layoutClips[i];
        layoutIndex = static_cast<int32_t>(i);
        break;
      }
  const bool layout = layoutIndex >= 0;
  const int32_t at = layout ? layoutIndex : index;
  if (word == u"animation") {
    if (!clip) return 0;
    std::unique_ptr<ZClipSet>& set = layout ? layoutClipSet : instanceClipSet;
    // The playlist is made on its first "animation" word, with the original count as its base.
    if (!set) {
      set = std::make_unique<ZClipSet>();
      set->SetOwner(this, layout ? 1 : 0);
      set->SetBaseCount(layout ? static_cast<int32_t>(layoutClips.size() / 2) : instanceClipCount);
    }
    set->AddEntry(at, 1.0f, at);
    return 0;
  }
  if (word == u"animationreversed" || word == u"animationmirrored") {
    if (!clip) return 0;
    // Reversal and mirroring act on the clip's keys, found by index and table.
    if (word == u"animationreversed")
      ReverseClipKeys(at, layout);
    else
      MirrorClipKeys(at, layout);
    return 0;
  }
  if (word == u"animationrepeat" || word == u"animationlocal" || word == u"animationfilterout") {
    int32_t v = 0;
    // The integer is read before the clip test, so a missing value fails the line even for an
    // unknown name.
    if (!parser.ReadInteger(p, v)) return kMissingValue;
    if (!clip) return 0;
    if (word == u"animationrepeat") clip->repeatMode = v;
    if (word == u"animationlocal") clip->local = v != 0 ? 1 : 0;
    // The value is inverted: 1 leaves the clip out.
    if (word == u"animationfilterout") clip->included = v != 0 ? 0 : 1;
    return 0;
  }
  if (word == u"animationtranslationscale") {
    float s[3];
    for (float& f : s)
      if (!(p = parser.ReadNumber(p, f))) return kMissingValue;
    if (!clip) return 0;
    // Each axis of every key's position is scaled by its own factor; rotations are untouched.
    auto scaleKeys = [&s](ZAnimationTrack& t) {
      if (!t.keys) return;
      auto keys = std::make_shared<std::vector<ZAnimationKey>>(*t.keys);  // the original keeps its own
      for (ZAnimationKey& k : *keys) k.position = ZVec3(k.position.x * s[0], k.position.y * s[1], k.position.z * s[2]);
      t.keys = std::move(keys);
    };
    if (layout) {
      // A layout clip has one track per index; a regular clip has one track in each object at its
      // index.
      if (static_cast<size_t>(at) < layoutTracks.size()) scaleKeys(layoutTracks[at]);
      return 0;
    }
    for (ZObject* o : objects)
      if (static_cast<size_t>(at) < o->tracks.size()) scaleKeys(o->tracks[at]);
    return 0;
  }
  // The five remaining words each take one number.
  float v = 0.0f;
  if (!parser.ReadNumber(p, v)) return kMissingValue;
  if (!clip) return 0;
  if (word == u"animationspeed") clip->playbackSpeed = v;
  if (word == u"animationtimeindicator") clip->timeIndicator = v;
  if (word == u"animationinitialdelay") clip->initialDelay = v;
  if (word == u"animationfrontdelay") clip->frontDelay = v;
  if (word == u"animationbackdelay") clip->backDelay = v;
  return 0;
}

// The extension is cut only when the dot follows the last separator, so "models\a.b\hero" becomes
// "models\a.b\hero.zmt". The instance data must exist before the call; LoadInstance makes it
// first.
void ZModel::ReadTextureMetaFile(ZStringView modelPath) {
  ZString path(modelPath);
  const size_t dot = path.find_last_of(u'.');
  const size_t slash = path.find_last_of(u"\\/");
  if (dot != ZString::npos && (slash == ZString::npos || dot > slash)) path.resize(dot);
  path += u".zmt";
  if (!FileExists(path, false)) return;
  ZFileLoader loader(owner);
  ZChar* text = nullptr;
  if (loader.ReadTextFile(path, &text, true, true) != 0 || !text) return;
  ZTextScrambler scrambler;
  // The text must be unscrambled before it can be read; a null result ends the read.
  text = scrambler.Unscramble(loader, false);
  if (!text) return;

  ZModelInstanceData& data = *instanceData;
  ZScriptParser parser(owner);
  parser.SetFileName(path);
  ZString line;
  for (const ZChar* p = parser.ReadLine(text, line); p; p = parser.ReadLine(p, line)) {
    if (line.rfind(u"endscript", 0) == 0) break;
    ZString word;
    const ZChar* q = parser.ReadToken(line.c_str(), word, true, false);
    if (!q) continue;
    parser.SetCommand(word);
    if (word == u"displayname") {
      ZString type, file;
      // A missing value ends the whole file; entries read before it stay.
      if (!(q = parser.ReadString(q, type, false)) || !parser.ReadString(q, file)) return;
      // Two older type names map to the current ones; other types stay as written.
      if (type == u"Video Texture") type = u"Video Image";
      else if (type == u"User Texture") type = u"Static Image";
      const ZString full = SwapPath(owner, file);
      // The entry's path is empty when the file is not there.
      data.textureEntries.push_back({type, FileExists(full, false) ? full : ZString()});
    } else if (word == u"changetexture") {
      ZString kindText, object, texture, file;
      if (!(q = parser.ReadString(q, kindText)) || !(q = parser.ReadString(q, object)) ||
          !(q = parser.ReadString(q, texture)) || !parser.ReadString(q, file))
        return;
      ZTextureChange change;
      // "video texture" is mode 2, "user texture" mode 1, any other kind mode 0.
      change.mode = kindText == u"video texture" ? 2 : kindText == u"user texture" ? 1 : 0;
      change.partName = object;
      change.oldPath = SwapPath(owner, texture);
      change.newPath = NewFilePath(owner, file, change.mode);
      data.changeActions.push_back(change);
    } else if (word == u"transparency_greyscale" || word == u"transparency_grayscale") {
      ZString file;
      if (!parser.ReadString(q, file)) return;
      // The file is handed to the texture manager with flag 1; without an engine or manager the
      // line is dropped.
      if (owner && owner->textureManager) owner->textureManager->AddScriptEntry({file, 1});
    } else {
      // Any other word shows an error naming "zmi File", whatever the file, and ends the read.
      if (owner)
        owner->ShowMessage(u"Script Error",
                           plat::Format(u"Script value \"%s\" is not a valid script command.\n%s\nAborting.", word,
                                        ZStringView(u"zmi File")));
      return;
    }
  }
}

void ZModel::ApplyTextureChanges() {
  if (!instanceData) return;
  // The queue is taken out whole; each change is applied in queue order, then added to the
  // history.
  std::vector<ZTextureChange> queue = std::move(instanceData->queue);
  // A moved-from vector is valid but unspecified, so clearing makes the queue surely empty.
  instanceData->queue.clear();
  for (const ZTextureChange& change : queue) {
    ApplyTextureChange(change);
    instanceData->history.push_back(change);
  }
}

void ZModel::ApplyTextureChange(ZTextureChange change) {
  ZTextureManager* textures = owner ? owner->textureManager : nullptr;
  for (ZObject* o : objects) {
    // Every object whose name matches exactly gets the change, not only the first one.
    if (o->name != change.partName.view()) continue;
    if (change.mode == 2) {
      // An object that already has a video keeps it.
      if (o->videoTexture) continue;
      // One video per file: an object that plays it already shares it.
      if (textures)
        for (ZObject* playing : textures->VideoObjects())
          if (playing && playing->videoTexture && playing->videoTexture->GetRequestedName() == change.newPath.view()) {
            o->videoTexture = playing->videoTexture;
            o->videoTexture->AddSharer(o);
            break;
          }
      // A shared video ends this object's turn, so no second player opens the same file.
      if (o->videoTexture) continue;
      auto* video = new ZVideoTexture(owner, o);
      // A video that fails to open is deleted, and the object keeps no video.
      if (video->Open(change.newPath.view(), 1)) {
        o->videoTexture = video;
        if (textures) textures->AddVideoObject(o);
      } else {
        delete video;
      }
    } else if (textures) {
      // Other changes go to the texture manager; without one they do nothing.
      textures->ApplyTextureChange(o, change.oldPath.view(), change.newPath.view(), true);
    }
  }
}
