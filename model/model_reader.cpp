// The model file reader: header, geometry section, object blocks, vertex
// and skin data, materials. Values come in the text or the binary form of
// the value parsers; every count and index is checked against the file.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "core/engine.h"
#include "foundation/io/file_loader.h"
#include "core/world.h"
#include "model/model.h"
#include "model/object.h"
#include "model/text_object.h"
#include "model/value_cursor.h"

namespace {

constexpr size_t kNameLimit = 255;

ZString LowerName(const ZString& s) {
  ZString out = plat::ToLower(s);
  if (out.size() > kNameLimit) out.resize(kNameLimit);
  return out;
}

std::string Narrow(const ZString& s) {
  std::string out;
  for (ZChar c : s) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// Like C's string-to-float: leading blanks, the longest number prefix, 0
// when there is none; an infinity beyond the float range.
float ToFloat(const ZString& s) {
  float v = 0.0f;
  if (!ParseFloatText(Narrow(s), v)) return 0.0f;
  return v;
}

// Like C's string-to-int: leading blanks, a sign, the digits that follow.
int32_t ToInt(const ZString& s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
  long long v = 0;
  while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') {
    v = v * 10 + (s[i++] - u'0');
    if (v > 2147483648LL) v = 2147483648LL;
  }
  if (negative) v = -v;
  return static_cast<int32_t>(std::clamp(v, -2147483648LL, 2147483647LL));
}

bool Contains(ZStringView haystack, ZStringView needle) { return haystack.find(needle) != ZStringView::npos; }

void ShowCorrupt(ZEngine* engine, ZStringView path) {
  if (!engine) return;
  engine->ShowMessage(u"File Error", ZString(path) + u"\nis incomplete or corrupt." + u"\nTry re-exporting the file.");
}

// Sets the value mode from the file's first character and skips its marker.
void ReadMarker(ZValueCursor& cursor) { cursor.ReadMarker(); }

int KindFromWord(const ZString& word, int current) {
  if (word == u"TERRAIN") return ZModel::kTerrain;
  if (word == u"STRUCTURE") return ZModel::kStructure;
  if (word == u"ACTOR") return ZModel::kActor;
  if (word == u"TEXT") return ZModel::kText;
  return current;
}

ZString FileNameWithoutExtension(ZStringView path) {
  const size_t slash = path.find_last_of(u"\\/");
  ZStringView leaf = slash == ZStringView::npos ? path : path.substr(slash + 1);
  const size_t dot = leaf.find_last_of(u'.');
  if (dot != ZStringView::npos) leaf = leaf.substr(0, dot);
  return ZString(leaf);
}

}  // namespace

// ---- Model ----

int ReadModelKind(ZEngine* engine, ZStringView path, int& kind) {
  ZFileLoader loader(engine);
  // Quietly: the model's own load names a file that cannot be read.
  const int rc = ReadValueFile(loader, path, false);
  if (rc != 0) return rc;
  ZValueCursor cursor(loader.Text(), loader.TextEnd());
  ReadMarker(cursor);
  ZString word;
  if (!cursor.String(word) || word != u"ZMODEL") return 2;
  cursor.String(word);  // the version
  if (cursor.String(word)) kind = KindFromWord(word, kind);
  return 0;
}

int GuessModelKind(ZEngine* engine, ZStringView path) {
  ZFileLoader loader(engine);
  if (ReadValueFile(loader, path, false) != 0) return 0;
  // The header's first words, whatever ends them (line ends converted
  // twice, the binary form's zero units) and blank lines passed over: the
  // marker, the magic word, the version, the kind word. Only the head of
  // the file is looked at.
  constexpr size_t kHeadUnits = 256;
  const ZChar* const end = loader.Text() + std::min<size_t>(loader.TextLength(), kHeadUnits);
  std::vector<ZString> words;
  ZString word;
  for (const ZChar* p = loader.Text(); p <= end && words.size() < 4; ++p) {
    if (p == end || *p == u'\r' || *p == u'\n' || *p == 0) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word.push_back(*p);
    }
  }
  if (!words.empty() && (words[0] == u"A" || words[0] == u"B")) words.erase(words.begin());
  return words.size() >= 3 ? KindFromWord(words[2], 0) : 0;
}

int ZModel::ReadModelFiles(ZStringView path) {
  ZFileLoader loader(owner);
  const int rc = ReadValueFile(loader, path, true);
  if (rc != 0) return rc;
  modelFilePath = ZString(path.substr(0, std::min<size_t>(path.size(), 259)));
  modelFileName = FileNameWithoutExtension(path);

  ZValueCursor cursor(loader.Text(), loader.TextEnd());
  if (int code = ReadModelText(cursor, path)) return code;
  if (int code = LoadAnimations(path)) return code;
  if (owner && owner->playerVariant)
    if (int code = ReadLayoutClips()) return code;
  if (int code = ReadMorphFiles(path)) return code;
  if (actor) {
    LinkParents();
    StartFreeRunClips();
  }
  return 0;
}

int ZModel::ReadModelText(ZValueCursor& cursor, ZStringView path) {
  ZString keyword;
  const int header = ReadHeader(cursor, path, keyword);
  if (header != 0) return header;
  if (ReadGeometry(cursor, keyword, false) != 0) {
    ShowCorrupt(owner, path);
    return 2;
  }
  for (ZObject* o : objects)
    if (o->skinned) hasSkinnedObjects = 1;
  FinishGeometry();

  // Indices that only make sense once every object is known.
  bool valid = true;
  for (ZObject* o : objects) {
    if (version >= 4.101f && (o->parentIndex < -1 || o->parentIndex >= static_cast<int32_t>(objects.size())))
      valid = false;
    for (size_t v = 0; v < o->skinWeights.size() && valid; ++v)
      for (const ZSkinWeight& w : o->skinWeights[v])
        if (w.bone < 0 || w.bone >= static_cast<int32_t>(boneObjects.size())) valid = false;
  }
  // A parent chain that loops back would never end when posed.
  if (valid && HasParentCycle()) valid = false;
  if (!valid) {
    // The caller may destroy a refused model: the world must not keep
    // pointers to its objects.
    if (owner && owner->world) {
      std::vector<ZObject*>& sorted = owner->world->sortedTransparencyObjects;
      const std::unordered_set<const ZObject*> mine(objects.begin(), objects.end());
      const auto ours = [&mine](ZObject* o) { return mine.count(o) != 0; };
      sorted.erase(std::remove_if(sorted.begin(), sorted.end(), ours), sorted.end());
    }
    for (ZObject* o : objects) o->sortedTransparency = 0;
    ShowCorrupt(owner, path);
    return 2;
  }

  // Each object's constraint target is the last object named by one of its
  // words: one table of the last object of each name serves them all.
  std::unordered_map<ZString, size_t> lastByName;
  for (size_t i = 0; i < objects.size(); ++i) lastByName[objects[i]->name] = i;
  for (ZObject* o : objects) {
    int target = -1;
    for (const ZString& word : o->constraintWords) {
      if (word.empty()) continue;
      const auto at = lastByName.find(word);
      if (at != lastByName.end()) target = std::max(target, static_cast<int>(at->second));
    }
    if (target >= 0) o->constraintTarget = objects[static_cast<size_t>(target)];
  }
  return 0;
}

std::vector<int> ZModel::ParentIndexes() const {
  std::vector<int> parentOf(objects.size(), -1);
  std::unordered_map<ZString, size_t> firstByName;
  if (version < 4.101f)
    for (size_t i = 0; i < objects.size(); ++i) firstByName.emplace(objects[i]->name, i);
  std::unordered_map<const ZObject*, size_t> index;
  for (size_t i = 0; i < objects.size(); ++i) {
    const ZObject* o = objects[i];
    if (o->ownerModel != this) {
      // Found through another model's objects: the general look-up.
      if (index.empty())
        for (size_t k = 0; k < objects.size(); ++k) index.emplace(objects[k], k);
      const ZObject* p = o->FindParent();
      const auto at = p ? index.find(p) : index.end();
      if (at != index.end()) parentOf[i] = static_cast<int>(at->second);
    } else if (version < 4.101f) {
      if (o->parentName.empty()) continue;
      const auto at = firstByName.find(o->parentName);
      if (at != firstByName.end()) parentOf[i] = static_cast<int>(at->second);
    } else if (o->parentIndex >= 0 && o->parentIndex < static_cast<int32_t>(objects.size())) {
      parentOf[i] = o->parentIndex;
    }
  }
  return parentOf;
}

bool ZModel::HasParentCycle() const {
  const std::vector<int> parentOf = ParentIndexes();
  // 0 unvisited, 1 on the current chain, 2 known to end.
  std::vector<uint8_t> state(objects.size(), 0);
  for (size_t start = 0; start < objects.size(); ++start) {
    std::vector<size_t> chain;
    int i = static_cast<int>(start);
    while (i >= 0 && state[i] == 0) {
      state[i] = 1;
      chain.push_back(static_cast<size_t>(i));
      i = parentOf[i];
    }
    if (i >= 0 && state[i] == 1) return true;
    for (size_t c : chain) state[c] = 2;
  }
  return false;
}

int ZModel::ReadHeader(ZValueCursor& cursor, ZStringView path, ZString& keyword) {
  ReadMarker(cursor);
  ZString magic;
  ZString versionText;
  // A file that does not start as a model (line ends converted twice, say)
  // is named, as a model cut short is: dropped without a word, it would
  // leave an author nothing to go on.
  if (!cursor.String(magic) || magic != u"ZMODEL" || !cursor.String(versionText)) {
    ShowCorrupt(owner, path);
    return 2;
  }
  version = ToFloat(versionText);
  if (!std::isfinite(version)) {
    ShowCorrupt(owner, path);
    return 2;
  }
  if (version > 3.99f) {
    ZString word;
    if (!cursor.String(word)) {
      ShowCorrupt(owner, path);
      return 2;
    }
    kind = KindFromWord(word, kind);
  }
  if (version > 4.111f) {
    // The whole rest of the text: a binary file holds zero units between
    // its values, so stopping at the first one would miss the marker. It
    // is looked for from the end, where a whole file has it.
    const ZStringView rest(cursor.Pos(), cursor.Remaining());
    if (rest.rfind(u"END_FILE") == ZStringView::npos) {
      ShowCorrupt(owner, path);
      return 2;
    }
  }
  ZString name;
  if (cursor.String(name)) firstName = LowerName(name);
  if (cursor.String(name)) secondName = LowerName(name);
  cursor.String(keyword);

  if (!cursor.Failed() && keyword == u"COLLISIONS") {
    int32_t a = 0, b = 0;
    if (version < 3.045f) {
      cursor.Int(a);
      if (a == 1) collisionValue1 = collisionValue2 = collisions = 1;
    } else {
      cursor.Int(a);
      cursor.Int(b);
      if (a == 1) collisionValue1 = 1;
      if (b == 1) collisionValue2 = 1;
      if (a == 1 || b == 1) collisions = 1;
    }
    cursor.String(keyword);
  }
  if (!cursor.Failed() && keyword == u"HEIGHTS") {
    int32_t h = 0;
    cursor.Int(h);
    if (h == 1) heights = 1;
    cursor.String(keyword);
  }
  if (!cursor.Failed() && keyword == u"DRAW") {
    int32_t d = 1;
    cursor.Int(d);
    if (d == 0) visible = 0;
    cursor.String(keyword);
  }
  if (!cursor.Failed() && keyword == u"SCRIPT_ONLY") {
    ZString s;
    cursor.String(s);
    if (ToInt(s) == 1) scriptOnly = 1;
    cursor.String(keyword);
  }
  if (!cursor.Failed() && keyword == u"GROUP_PIVOT") {
    if (cursor.Vec3(groupPivot)) groupPivotFlag = 1;
    cursor.String(keyword);
  }
  if (!cursor.Failed() && keyword == u"Y_AXIS_UP") {
    yAxisUp = 1;
    cursor.String(keyword);
  }
  if (cursor.Failed()) {
    ShowCorrupt(owner, path);
    return 2;
  }
  return 0;
}

int ZModel::ReadGeometry(ZValueCursor& cursor, ZString& keyword, bool slicerVolumes) {
  slicerVolumeList.clear();
  lastSkinnedObject = nullptr;
  while (keyword != u"END_GEOMETRY") {
    while (keyword != u"END_OBJECTS") {
      // Nothing but object lists may stand here.
      if (keyword != u"OBJECTS") return 2;
      if (!cursor.String(keyword)) return 2;
      while (keyword == u"BEGIN_OBJECT") {
        if (!ReadObject(cursor, slicerVolumes)) return 2;
        if (!cursor.String(keyword)) return 2;
      }
    }
    if (!cursor.String(keyword)) return 2;
  }

  if (slicerVolumes && lastSkinnedObject)
    for (ZObject* v : slicerVolumeList) lastSkinnedObject->slicerVolumes.push_back(v);

  if (kind == kTerrain || kind == kStructure) {
    auto registerSorted = [this](ZObject* o) {
      // Once per object: the sorted pass would otherwise draw it twice.
      if (o->sortedTransparency) return;
      o->sortedTransparency = 1;
      if (owner && owner->world) owner->world->sortedTransparencyObjects.push_back(o);
    };
    for (ZObject* o : objects) {
      if (Contains(o->name, u"_sort")) {
        for (size_t g = 0; g < o->groups.size(); ++g) {
          if (o->groups[g].translucentMaterial) {
            registerSorted(o);
            break;
          }
        }
      }
      if (!yAxisUp) {
        for (size_t g = 0; g < o->groups.size(); ++g) {
          ZMaterialGroup& group = o->groups[g];
          if (group.material && group.material->opacity < kOpaqueThreshold) {
            group.translucentMaterial = 1;
            registerSorted(o);
            break;
          }
        }
      }
    }
  }
  return 0;
}

ZObject* ZModel::ReadObject(ZValueCursor& cursor, bool slicerVolumes) {
  // Every object of a TEXT model can take a text later.
  ZObject* object = kind == kText ? new ZTextObject(owner) : new ZObject(owner);
  object->ownerModel = this;
  objects.push_back(object);
  const ZChar* start = cursor.Pos();

  ZString keyword;
  while (cursor.String(keyword) && keyword != u"END_OBJECT") {
    if (keyword == u"NAME") {
      ZString n;
      if (!cursor.String(n)) break;
      object->name = LowerName(n);
      if (slicerVolumes && Contains(object->name, u"slicer")) {
        hasSlicerVolumes = 1;
        actor = 1;
        slicerVolumeList.push_back(object);
      }
    } else if (keyword == u"PIVOT_POINT") {
      if (cursor.Vec3(object->pivot)) object->pivotAsRead = object->pivot;
    } else if (keyword == u"PARENT") {
      if (version < 4.101f) {
        ZString n;
        if (cursor.String(n)) object->parentName = LowerName(n);
      } else {
        cursor.Int(object->parentIndex);
      }
    } else if (keyword == u"CONSTRAINTS") {
      ZString a, b, c;
      float unused = 0.0f;
      cursor.String(a);
      cursor.String(b);
      cursor.Float(unused);
      cursor.String(c);
      cursor.Float(unused);
      object->SetConstraintNames(LowerName(a), LowerName(b), LowerName(c));
    } else if (keyword == u"MATERIALS") {
      object->ReadMaterials(cursor);
    } else if (keyword == u"VERTEX_DATA") {
      const ZChar* verticesStart = nullptr;
      object->ReadVertexData(cursor, verticesStart);
      if (verticesStart && !cursor.Failed()) {
        const size_t units = static_cast<size_t>(verticesStart - start);
        object->leadingText.resize(units * sizeof(ZChar));
        if (units) std::memcpy(object->leadingText.data(), start, units * sizeof(ZChar));
        object->leadingTextBinary = gBinaryValueMode;
      }
    } else if (keyword == u"SKIN_DATA") {
      object->ReadSkinData(cursor);
      lastSkinnedObject = object;
    }
    // Any other keyword is skipped as one line.
    if (cursor.Failed()) break;
  }
  if (cursor.Failed() || !object->IndicesValid()) {
    // A refused model may still be kept and drawn by its list: leave it only
    // the objects that were read whole.
    slicerVolumeList.erase(std::remove(slicerVolumeList.begin(), slicerVolumeList.end(), object),
                           slicerVolumeList.end());
    if (lastSkinnedObject == object) lastSkinnedObject = nullptr;
    RemoveObject(object);
    cursor.Fail();
    return nullptr;
  }
  object->Finalise();
  return object;
}
