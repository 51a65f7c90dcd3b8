// The animation file reader (".zma"): one clip per file, its settings and,
// for every object of the model, the object's keys. Values come in the text
// or the binary form; every count and index is checked against the file, and
// a file that does not follow the grammar ends the read with its message.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "actor/path_grid.h"
#include "core/engine.h"
#include "foundation/io/file_loader.h"
#include "core/world.h"
#include "model/mesh_deformer.h"
#include "model/model.h"
#include "model/object.h"
#include "model/value_cursor.h"
#include "platform/paths.h"

namespace {

// Longer names are cut to this many units.
constexpr size_t kNameLimit = 255;
constexpr ZStringView kAnimationError = u"Animation File Error";

ZString Truncated(const ZString& s) { return s.size() > kNameLimit ? s.substr(0, kNameLimit) : s; }

// Lower-cased first, then cut, so clip and object names compare without case.
ZString LowerName(const ZString& s) { return Truncated(plat::ToLower(s)); }

void ShowCorrupt(ZEngine* engine, ZStringView path) {
  // With no engine nothing is shown; callers still fail.
  if (engine) engine->ShowMessage(u"File Error", ZString(path) + u"\nis incomplete or corrupt.\nTry re-exporting the file.");
}

void Show(ZEngine* engine, ZStringView caption, const ZString& text) {
  if (engine) engine->ShowMessage(caption, text);
}

bool Contains(ZStringView haystack, ZStringView needle) { return haystack.find(needle) != ZStringView::npos; }

float FrameRateOf(const ZEngine* engine) {
  return engine && engine->frameRateBase > 0.0f ? engine->frameRateBase : 30.0f;
}

// The folder of a path (with its separator) and its file name without the
// extension.
void SplitModelPath(ZStringView path, ZString& folder, ZString& name) {
  // Either separator ends the folder, which keeps it; the extension is looked for only in the
  // leaf. "models\hero.zmd" gives "models\" and "hero"; a path without a separator gives an empty
  // folder.
  const size_t slash = path.find_last_of(u"\\/");
  folder = slash == ZStringView::npos ? ZString() : ZString(path.substr(0, slash + 1));
  ZStringView leaf = slash == ZStringView::npos ? path : path.substr(slash + 1);
  const size_t dot = leaf.find_last_of(u'.');
  if (dot != ZStringView::npos) leaf = leaf.substr(0, dot);
  name = ZString(leaf);
}

// The files of the folder that match the pattern, in the listing's order.
std::vector<ZString> FilesMatching(const ZString& folder, const ZString& pattern) {
  std::vector<ZString> out;
  // An empty folder lists the current directory while names stay unprefixed; otherwise the folder
  // must end in a separator, as names are appended to it directly.
  for (const plat::DirEntry& e : plat::ListDirectory(folder.empty() ? ZString(u".") : folder, pattern))
    out.push_back(folder + e.name);  // a folder is refused by the reader, as a pipe is
  return out;
}

int TypeFromWord(const ZString& w) {
  // Words match with exact case; an unknown word gives idle.
  if (w == u"IDLE") return kAnimIdle;
  if (w == u"WALK CYCLE") return kAnimWalkCycle;
  if (w == u"ATTACK") return kAnimAttack;
  if (w == u"DEATH") return kAnimDeath;
  if (w == u"MISC" || w == u"GENERIC") return kAnimGeneric;
  return kAnimIdle;
}

int RepeatFromWord(const ZString& w) {
  // An unknown word gives single play.
  if (w == u"SINGLE") return kRepeatSingle;
  if (w == u"NO_REPEAT") return kRepeatNoRepeat;
  if (w == u"REVERSIBLE") return kRepeatReversible;
  if (w == u"FREE-RUN") return kRepeatFreeRun;
  if (w == u"CYCLIC") return kRepeatCyclic;
  if (w == u"CYCLIC_REVERSIBLE") return kRepeatCyclicReversible;
  return kRepeatSingle;
}

// "ROTATION_KEYS": the count and, above 1, the keys, each in the same
// hemisphere as the one before.
bool ReadRotationKeys(ZValueCursor& c, ZAnimationTrack& t) {
  int32_t n = 0;
  if (!c.Int(n)) return false;
  // A negative count, or one above 1 that CountFits rejects, is refused before anything is
  // allocated.
  if (n < 0 || (n > 1 && !c.CountFits(n))) {
    c.Fail();
    return false;
  }
  t.rotationKeyCount = n;
  // The key vector is sized by the rotation count and replaces any earlier one; position and scale
  // keys are written into these same records, which caps their counts. Counts 0 and 1 make that
  // many empty keys and read nothing.
  t.keys = std::make_shared<std::vector<ZAnimationKey>>(static_cast<size_t>(n));
  if (n <= 1) return true;
  std::vector<ZAnimationKey>& keys = *t.keys;
  for (int32_t i = 0; i < n; ++i) {
    ZMatrix4 m;
    if (!c.Int(keys[i].frame) || !c.Matrix3x3(m)) return false;
    keys[i].rotation.FromMatrix(m);
    // A quaternion and its negation are the same rotation; keeping each key on its predecessor's
    // side makes Slerp between neighbours take the short way.
    if (i > 0 && keys[i].rotation.Dot(keys[i - 1].rotation) < 0.0f) keys[i].rotation = keys[i].rotation.Negate();
  }
  return true;
}

// A count of position or scale keys: none above the keys the rotation
// keys made.
bool ReadKeyCount(ZValueCursor& c, const ZAnimationTrack& t, int32_t& n) {
  if (!c.Int(n)) return false;
  // Before any rotation keys the vector is empty, so every count above 1 fails here.
  if (n < 0 || (n > 1 && static_cast<size_t>(n) > t.KeyCount())) {
    c.Fail();
    return false;
  }
  return true;
}

// "SCALE_KEYS" frames and scales; the count stays only when some key's
// scale differs from the first's by more than 0.03.
bool ReadScaleKeys(ZValueCursor& c, ZAnimationTrack& t) {
  int32_t n = 0;
  if (!ReadKeyCount(c, t, n)) return false;
  // The count stays 0 until a differing scale is found; scales and frames are still written, the
  // frames over those the rotation keys gave.
  t.scaleKeyCount = 0;
  if (n <= 1) return true;
  std::vector<ZAnimationKey>& keys = *t.keys;
  for (int32_t i = 0; i < n; ++i) {
    ZVec3 s;
    if (!c.Int(keys[i].frame) || !c.Vec3(s)) return false;
    keys[i].scale = s;
  }
  const ZVec3& first = keys[0].scale;
  // Scales 1, 1.02 and 1 stay within 0.03 of the first, so the count remains 0 and Evaluate uses
  // unit scale.
  for (int32_t i = 0; i < n; ++i) {
    const ZVec3& s = keys[i].scale;
    if (std::fabs(s.x - first.x) > 0.03f || std::fabs(s.y - first.y) > 0.03f || std::fabs(s.z - first.z) > 0.03f) {
      t.scaleKeyCount = n;
      break;
    }
  }
  return true;
}

// The first object of each name that the file has not given yet, found in
// constant time: each name's objects in order, with the first that may be
// unmarked.
class ObjectsByName {
 public:
  explicit ObjectsByName(const std::vector<ZObject*>& objects) {
    // Each name's object indices are kept in the model's order.
    for (size_t i = 0; i < objects.size(); ++i) byName_[objects[i]->name].indices.push_back(i);
  }
  int FirstUnmarked(const ZString& name, const std::vector<uint8_t>& given) {
    const auto at = byName_.find(name);
    if (at == byName_.end()) return -1;
    Entry& e = at->second;
    while (e.next < e.indices.size() && given[e.indices[e.next]]) ++e.next;
    // Gives -1 for an unknown name or when every object of that name has been given.
    return e.next < e.indices.size() ? static_cast<int>(e.indices[e.next]) : -1;
  }

 private:
  struct Entry {
    std::vector<size_t> indices;
    size_t next = 0;
  };
  std::unordered_map<ZString, Entry> byName_;
};

}  // namespace

// ---- Object key data ----

bool ZObject::ReadAnimationData(ZValueCursor& c, int32_t t) {
  // t must index both the clip table and this object's tracks.
  if (!ownerModel || t < 0 || static_cast<size_t>(t) >= ownerModel->clips.size() ||
      static_cast<size_t>(t) >= tracks.size()) {
    c.Fail();
    return false;
  }
  const ZAnimation& clip = ownerModel->clips[t];
  // Data given twice for one clip replaces the first.
  tracks[t] = ZAnimationTrack(owner);
  ZAnimationTrack& track = tracks[t];
  // The fresh track takes the object's owner as its engine and is tied to this object and clip.
  track.ownerObject = this;
  track.clipIndex = t;
  // Root-path keys are kept only for a clip that uses the path, on an object with no parent.
  const bool pathOwner = clip.usePath && !FindParent();

  ZString word;
  for (;;) {
    if (!c.String(word)) return false;
    if (word == u"END_ANIMATION") break;
    if (word == u"LOCAL_SCALE") {
      ZVec3 s(1.0f, 1.0f, 1.0f);
      if (!c.Vec3(s)) return false;
      track.SetLocalScale(s.x, s.y, s.z);
    } else if (word == u"ROTATION_KEYS") {
      if (!ReadRotationKeys(c, track)) return false;
      // hasKeys is set once any clip gives two rotation keys, or two position keys below.
      if (track.rotationKeyCount > 1) hasKeys = 1;
    } else if (word == u"POSITION_KEYS") {
      int32_t n = 0;
      if (!ReadKeyCount(c, track, n)) return false;
      track.positionKeyCount = n;
      if (n > 1) {
        std::vector<ZAnimationKey>& keys = *track.keys;
        if (pathOwner) track.rootPath = std::make_shared<std::vector<ZVec3>>(static_cast<size_t>(n));
        // On a path owner whose name lacks "null", each position goes into the root path and the
        // key holds the pivot, so the motion comes from the path Evaluate interpolates; other path
        // owners leave their root path default-valued.
        const bool onPath = pathOwner && !Contains(name, u"null");
        for (int32_t i = 0; i < n; ++i) {
          ZVec3 p;
          if (!c.Int(keys[i].frame) || !c.Vec3(p)) return false;
          // Clips of these names are exported 300 units off along one axis.
          if (clip.name == u"move horizontally") p.x += 300.0f;
          // Clip names compare lower-cased, as LowerName stored them.
          if (clip.name == u"move in/out") p.y += 300.0f;
          if (clip.name == u"move vertically") p.z += 300.0f;
          if (onPath) {
            (*track.rootPath)[i] = p;
            p = pivot;
          }
          keys[i].position = p;
        }
        hasKeys = 1;
      }
    } else if (word == u"SCALE_KEYS") {
      if (!ReadScaleKeys(c, track)) return false;
    } else if (word == u"VERTEX_ANIMATION") {
      // An object's first vertex animation makes its deformer; AddChannel reads the channel from
      // the cursor, and a negative channel or a failed cursor ends the read.
      if (!deformer) deformer = std::make_unique<ZMeshDeformer>(owner, this);
      const int channel = deformer->AddChannel(clip.name, &c, nullptr, t, -1.0f, false);
      if (channel < 0 || c.Failed()) {
        c.Fail();
        return false;
      }
      track.deformerChannel = channel;
      track.reverseUsesKeyTimes = 0;
      // Bind positions are seeded from the rest positions only while they are still empty.
      if (skinBindPositions.empty() && !restPositions.empty())
        skinBindPositions.Assign(std::vector<ZVec3>(restPositions.data(), restPositions.data() + restPositions.size()));
      deformationData = 1;
    }
    // Any other line is skipped.
    if (c.Failed()) return false;
  }
  // Reached only at END_ANIMATION: the start pose is taken from the object's matrix as it is then.
  track.startPosition = objectMatrix.GetTranslation();
  track.startRotation.FromMatrix(objectMatrix);
  currentActionType = -1;
  return true;
}

// ---- Model: animation files ----

int ZModel::LoadAnimations(ZStringView modelPath) {
  ZString folder, name;
  // Files named after the model, such as hero_walk.zma for hero.zmd, are read in listing order;
  // the first that fails stops the load and returns its code, keeping clips already added.
  SplitModelPath(modelPath, folder, name);
  for (const ZString& file : FilesMatching(folder, name + u"_*.zma"))
    if (int rc = ReadAnimationFile(file)) return rc;
  // Only after every file succeeds does each object start on track 0.
  for (ZObject* o : objects) o->currentTrack = 0;
  return 0;
}

int ZModel::ReadAnimationFile(ZStringView path) {
  ZFileLoader loader(owner);
  // A nonzero code from loading the file is passed on unchanged.
  if (int rc = ReadValueFile(loader, path, true)) return rc;
  ZValueCursor c(loader.Text(), loader.TextEnd());
  // given marks each object that received ANIMATION_DATA; every one must be marked by the end of
  // the file.
  std::vector<uint8_t> given(objects.size(), 0);
  ObjectsByName byName(objects);
  float version = 3.09f;
  // Shows the corrupt-file message and yields 1 for the caller to return.
  const auto corrupt = [this, path] {
    ShowCorrupt(owner, path);
    return 1;
  };

  c.ReadMarker();
  ZString word;
  if (!c.String(word)) return corrupt();
  // The header is optional; without it the version stays 3.09, so objects are matched by position.
  if (word == u"ZANIMATION") {
    if (!c.Float(version)) return corrupt();
    // The rest of the text, zero units included.
    if (version > 4.111f && !Contains(ZStringView(c.Pos(), c.Remaining()), u"END_FILE")) return corrupt();
    if (!c.String(word)) return corrupt();
  }

  const float rate = FrameRateOf(owner);
  // Each pass reads one clip block, appending the clip and an empty track on every object, so
  // track t of every object matches clip t. The word after END_OBJECTS either ends with
  // END_ANIMATION or starts another clip.
  while (word != u"END_ANIMATION") {
    ZAnimation fresh;
    fresh.version = version;
    fresh.owner = this;
    clips.push_back(std::move(fresh));
    const int32_t t = static_cast<int32_t>(clips.size()) - 1;
    for (ZObject* o : objects) o->AddEmptyTrack();
    ZAnimation& clip = clips.back();

    // The clip keywords, each at most once, in this order.
    ZString value;
    // A keyword out of this order is not seen here and reaches the object section, which refuses
    // it. The reads of the next word are not checked one by one; the Failed test below catches
    // what the cursor records.
    if (word == u"ANIM_EXPORT_TYPE") {
      if (!c.String(value)) return corrupt();
      if (value == u"VERTEX") clip.vertexExport = 1;
      c.String(word);
    }
    if (word == u"TYPE") {
      if (!c.String(value)) return corrupt();
      clip.type = TypeFromWord(value);
      c.String(word);
    }
    if (word == u"REPEAT") {
      if (!c.String(value)) return corrupt();
      clip.repeatMode = RepeatFromWord(value);
      c.String(word);
    }
    if (word == u"FRAMES") {
      int32_t frames = 0;
      if (!c.Int(frames)) return corrupt();
      // Frames become a duration at the engine's base rate.
      clip.SetFrames(frames, rate);
      c.String(word);
    }
    if (word == u"TIME_PER_KEY") {
      // A failed time, speed, stretch or root-position read is not refused here; only the cursor's
      // recorded failure ends the read below.
      c.Float(clip.timePerKey);
      c.String(word);
    }
    if (word == u"NAME") {
      if (!c.String(value)) return corrupt();
      clip.nameAsWritten = Truncated(value);
      clip.name = LowerName(value);
      c.String(word);
    }
    if (word == u"SPEED") {
      // The working speed copies the read speed only when it parsed.
      if (c.Float(clip.movementSpeedAsRead)) clip.movementSpeed = clip.movementSpeedAsRead;
      c.String(word);
    }
    if (word == u"STRETCH") {
      c.Vec3(clip.stretch);
      c.String(word);
    }
    if (word == u"USE_PATH") {
      int32_t use = 0;
      if (c.Int(use) && use == 1) clip.usePath = 1;
      c.String(word);
    }
    if (word == u"ROOT_START_POSITION") {
      c.Vec3(clip.rootStartPosition);
      c.String(word);
    }
    // Squares block path-grid cells only in a world that has a path grid of positive width.
    const bool grid = owner && owner->world && owner->pathGridPresent && owner->mapWidthCells > 0;
    const auto block = [this, grid](int32_t square) {
      if (!grid) return;
      const int32_t w = owner->mapWidthCells;
      // A square is a row-major cell number: width 64 and square 130 give cell (2, 2), which is
      // set to 0.
      owner->world->pathGrid.SetCell(square % w, square / w, 0);
    };
    struct SquareList {
      ZStringView keyword;
      std::vector<int32_t>* list;
      bool blocks;
    };
    const SquareList lists[] = {{u"START_SQUARES", &clip.startSquares, true},
                                {u"END_SQUARES", &clip.endSquares, false},
                                {u"LIFT_LOWER_SQUARES", &clip.liftLowerSquares, false},
                                {u"LIFT_UPPER_SQUARES", &clip.liftUpperSquares, false}};
    // Each list is tried once, in table order, against the current word; START_SQUARES cells are
    // blocked as they are read.
    for (const SquareList& l : lists) {
      if (c.Failed() || word != l.keyword) continue;
      int32_t n = 0;
      // A negative count or one CountFits rejects is corrupt.
      if (!c.Int(n) || n < 0 || !c.CountFits(n)) return corrupt();
      l.list->resize(static_cast<size_t>(n));
      for (int32_t& square : *l.list) {
        if (!c.Int(square)) return corrupt();
        if (l.blocks) block(square);
      }
      // Called once for each list the clip gives.
      LoseOthersCollideAgainst();
      c.String(word);
    }
    // With any lift squares the end squares are blocked too, after all lists are read.
    if (!clip.liftLowerSquares.empty() || !clip.liftUpperSquares.empty())
      for (int32_t square : clip.endSquares) block(square);
    if (c.Failed()) return corrupt();

    // The object section: object lists up to "END_OBJECTS"; nothing else
    // may stand there.
    while (word != u"END_OBJECTS") {
      // Each OBJECTS block holds BEGIN_OBJECT entries, and position restarts at 0 in every block.
      if (word != u"OBJECTS") return corrupt();
      if (!c.String(word)) return corrupt();
      int32_t position = 0;
      while (word == u"BEGIN_OBJECT") {
        ZString line;
        if (!c.String(line)) return corrupt();
        int named = -1;
        // NAME is optional: without it named stays -1, which older files can do without, but from
        // version 3.095 an ANIMATION_DATA then counts as corrupt.
        if (line == u"NAME") {
          ZString objectName;
          if (!c.String(objectName)) return corrupt();
          objectName = LowerName(objectName);
          // Objects sharing a name are matched in model order by successive entries of that name.
          named = byName.FirstUnmarked(objectName, given);
          if (named < 0) {
            Show(owner, kAnimationError,
                 plat::Format(u"Object: %s in file:\r\n%s\r\n Does not exist in the model file!", objectName, path));
            return 1;
          }
          if (!c.String(line)) return corrupt();
        }
        // Older files give the objects in the model's order.
        const int target = version >= 3.095f ? named : position;
        while (line != u"END_OBJECT") {
          // Lines other than ANIMATION_DATA are skipped up to END_OBJECT; data given twice
          // replaces the first.
          if (line == u"ANIMATION_DATA") {
            if (target < 0 || static_cast<size_t>(target) >= objects.size()) return corrupt();
            if (!objects[target]->ReadAnimationData(c, t)) return corrupt();
            given[target] = 1;
          }
          if (!c.String(line)) return corrupt();
        }
        ++position;
        if (!c.String(word)) return corrupt();
      }
    }
    if (!c.String(word)) return corrupt();
  }

  // The first object left without data is reported and fails the file, with the file's clips
  // already added.
  for (size_t i = 0; i < objects.size(); ++i)
    if (!given[i]) {
      Show(owner, kAnimationError, plat::Format(u"Object: %s was not found in file:\r\n%s!", objects[i]->name, path));
      return 1;
    }
  return 0;
}

// ---- Player build: layout clips ----

int ZModel::ReadLayoutClips() {
  // Without an engine nothing is read and no layout clip set is made.
  if (!owner) return 0;
  const ZString folder = owner->sharedAnimationFolder;
  ZString base = folder;
  // A separator is added so file names can be appended to the folder.
  if (!base.empty() && base.back() != u'\\' && base.back() != u'/') base += u'\\';
  const float rate = FrameRateOf(owner);
  // Every .zma file in the shared folder becomes one layout clip with a model-level track; the
  // first file that fails stops the rest, keeping clips already added.
  for (const ZString& path : FilesMatching(base, u"*.zma")) {
    ZFileLoader loader(owner);
    if (int rc = ReadValueFile(loader, path, true)) return rc;
    ZValueCursor c(loader.Text(), loader.TextEnd());
    float version = 3.09f;
    c.ReadMarker();
    ZString word;
    if (!c.String(word)) {
      ShowCorrupt(owner, path);
      return 1;
    }
    if (word == u"ZANIMATION") {
      if (!c.Float(version) ||
          (version > 4.111f && !Contains(ZStringView(c.Pos(), c.Remaining()), u"END_FILE"))) {
        ShowCorrupt(owner, path);
        return 1;
      }
      // As in ReadAnimationFile, the header is optional and a version above 4.111 needs END_FILE.
      c.String(word);
    }
    ZAnimation clip;
    clip.version = version;
    clip.owner = this;
    clip.type = kAnimGeneric;
    clip.layoutClip = 1;
    ZAnimationTrack track(owner);
    track.ownerModel = this;
    // The track's index equals its clip's, as both tables grow together below.
    track.clipIndex = static_cast<int32_t>(layoutTracks.size());
    ZString value;
    // Unlike model clip files, keywords may come in any order and repeat: each pass tries them in
    // turn and skips unknown words. Failures are not returned one by one; only the cursor's
    // recorded failure ends the loop.
    while (!c.Failed() && word != u"END_ANIMATION") {
      if (word == u"REPEAT" && c.String(value)) {
        clip.repeatMode = RepeatFromWord(value);
        c.String(word);
      }
      if (word == u"NAME" && c.String(value)) {
        clip.nameAsWritten = Truncated(value);
        clip.name = LowerName(value);
        c.String(word);
      }
      if (word == u"FRAMES") {
        int32_t frames = 0;
        if (c.Int(frames)) clip.SetFrames(frames, rate);
        c.String(word);
      }
      if (word == u"STRETCH") {
        c.Vec3(clip.stretch);
        c.String(word);
      }
      if (word == u"STRETCH_TYPE") {
        int32_t kind = 0;
        if (c.Int(kind)) clip.SetStretchType(kind);
        c.String(word);
      }
      if (word == u"STRETCH_DEFAULT") {
        ZVec3 d;
        if (c.Vec3(d)) clip.SetStretchDefault(d);
        c.String(word);
      }
      if (word == u"LOCAL") {
        int32_t local = 0;
        if (c.Int(local) && local == 1) clip.local = 1;
        c.String(word);
      }
      if (word == u"LOCAL_SCALE") {
        ZVec3 s(1.0f, 1.0f, 1.0f);
        if (c.Vec3(s)) track.SetLocalScale(s.x, s.y, s.z);
      } else if (word == u"ROTATION_KEYS") {
        // The result is not checked; only a failure the cursor records stops the file.
        ReadRotationKeys(c, track);
      } else if (word == u"POSITION_KEYS") {
        int32_t n = 0;
        if (ReadKeyCount(c, track, n)) {
          track.positionKeyCount = n;
          // The first failed key read stops the keys.
          for (int32_t i = 0; n > 1 && i < n; ++i) {
            ZAnimationKey& key = (*track.keys)[i];
            ZVec3 p;
            if (!c.Int(key.frame) || !c.Vec3(p)) break;
            key.position = p;
          }
        }
      } else if (word == u"SCALE_KEYS") {
        int32_t n = 0;
        if (ReadKeyCount(c, track, n) && n > 1) {
          track.scaleKeyCount = n;
          // A ramp from 1 to the clip's stretch.
          for (int32_t i = 0; i < n; ++i) {
            ZAnimationKey& key = (*track.keys)[i];
            ZVec3 s;
            if (!c.Int(key.frame) || !c.Vec3(s)) break;
            // The read scale is discarded for a ramp from 1 at the first key to currentStretch at
            // the last, as a STRETCH_DEFAULT read earlier set it: three keys with a stretch of 2
            // give 1, 1.5 and 2. Without a default the ramp stays at 1.
            const float along = static_cast<float>(i) / static_cast<float>(n - 1);
            key.scale = ZVec3((clip.currentStretch.x - 1.0f) * along + 1.0f, (clip.currentStretch.y - 1.0f) * along + 1.0f,
                              (clip.currentStretch.z - 1.0f) * along + 1.0f);
          }
        }
      }
      if (c.Failed()) break;
      // END_ANIMATION met within the pass ends the loop without reading on.
      if (word != u"END_ANIMATION") c.String(word);
    }
    if (c.Failed()) {
      ShowCorrupt(owner, path);
      return 1;
    }
    layoutClips.push_back(std::move(clip));
    layoutTracks.push_back(std::move(track));
  }
  // After every file, the set is made with axis sorting and its base count, each layout clip is
  // passed to DuplicateLayoutClip, and only then does the set become the model's layout clip set.
  auto set = std::make_unique<ZClipSet>();
  set->SetOwner(this, 1);
  const int32_t count = static_cast<int32_t>(layoutClips.size());
  set->SetBaseCount(count);
  for (int32_t i = 0; i < count; ++i) DuplicateLayoutClip(i);
  layoutClipSet = std::move(set);
  return 0;
}
