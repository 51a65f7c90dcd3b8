// The camera animation file (".zma"): one clip of keyed positions, look-at
// points, depth scales and 3D-to-2D factors. Every value is read through a
// cursor bounded by the text, so a truncated or corrupt file ends with the
// "File Error" message and adds no clip.
#include "core/engine.h"
#include "foundation/io/file_loader.h"
#include "model/animation.h"
#include "model/value_cursor.h"
#include "platform/text.h"
#include "render/camera.h"

namespace {

constexpr int32_t kCameraLookAtType = 5;
constexpr int32_t kFreeRunMarker = 4;

int RepeatFromWord(const ZString& w) {
  if (w == u"NO_REPEAT") return kRepeatNoRepeat;
  if (w == u"REVERSIBLE") return kRepeatReversible;
  if (w == u"FREE-RUN") return kRepeatFreeRun;
  if (w == u"CYCLIC") return kRepeatCyclic;
  if (w == u"CYCLIC_REVERSIBLE") return kRepeatCyclicReversible;
  return kRepeatSingle;
}

enum class Channel { kPosition, kLookAt, kDepth, kFactor };

// One key block: the count, then that many frame/value pairs. Blocks other
// than the position block write into the records the position block made;
// one that comes first or holds more keys than there are records has its
// keys read and dropped, and its channel counts as unkeyed. A channel's
// count is what playback asks: only a keyed channel drives the camera.
bool ReadKeyBlock(ZValueCursor& c, ZCameraTrack& t, Channel ch) {
  int32_t n = 0;
  if (!c.Int(n)) return false;
  if (n < 0 || (n > 1 && !c.CountFits(n))) {
    c.Fail();
    return false;
  }
  switch (ch) {
    case Channel::kPosition: t.positionKeyCount = n; break;
    case Channel::kLookAt: t.lookAtKeyCount = n; break;
    case Channel::kDepth: t.depthKeyCount = n; break;
    case Channel::kFactor: t.factorKeyCount = n; break;
  }
  if (n <= 1) return true;
  if (ch == Channel::kPosition) {
    // Fresh records: what other blocks wrote into the old ones is gone.
    t.keys.assign(static_cast<size_t>(n), ZCameraKey{});
    t.lookAtKeyCount = t.depthKeyCount = t.factorKeyCount = 0;
  }
  const bool keep = static_cast<size_t>(n) <= t.keys.size();
  if (!keep) {
    switch (ch) {
      case Channel::kLookAt: t.lookAtKeyCount = 0; break;
      case Channel::kDepth: t.depthKeyCount = 0; break;
      case Channel::kFactor: t.factorKeyCount = 0; break;
      case Channel::kPosition: break;
    }
  }
  for (int32_t i = 0; i < n; ++i) {
    ZCameraKey scratch;
    ZCameraKey& k = keep ? t.keys[static_cast<size_t>(i)] : scratch;
    if (!c.Int(k.frame)) return false;
    bool ok = false;
    switch (ch) {
      case Channel::kPosition: ok = c.Vec3(k.position); break;
      case Channel::kLookAt: ok = c.Vec3(k.lookAt); break;
      case Channel::kDepth: ok = c.Float(k.depthScale); break;
      case Channel::kFactor: ok = c.Float(k.factor3DTo2D); break;
    }
    if (!ok) return false;
  }
  // A block with fewer keys than there are records holds its last value
  // to the end of the clip.
  if (keep && ch != Channel::kPosition) {
    const ZCameraKey& last = t.keys[static_cast<size_t>(n) - 1];
    for (size_t i = static_cast<size_t>(n); i < t.keys.size(); ++i) {
      ZCameraKey& k = t.keys[i];
      if (ch == Channel::kLookAt) k.lookAt = last.lookAt;
      else if (ch == Channel::kDepth) k.depthScale = last.depthScale;
      else k.factor3DTo2D = last.factor3DTo2D;
    }
  }
  return true;
}

}  // namespace

int ZCamera::LoadAnimationFile(ZStringView path) {
  ZFileLoader loader(engine);
  if (int rc = ReadValueFile(loader, path, true)) return rc;
  ZValueCursor c(loader.Text(), loader.TextEnd());
  const auto corrupt = [this, path] {
    if (engine)
      engine->ShowMessage(u"File Error",
                          ZString(path) + u"\nis incomplete or corrupt.\nTry re-exporting the file.");
    return 1;
  };

  c.ReadMarker();
  float version = 1.0f;
  ZString word;
  if (!c.String(word)) return corrupt();
  if (word == u"ZANIMATION") {
    if (!c.Float(version)) return corrupt();
    if (ZStringView(c.Pos(), c.Remaining()).find(u"END_FILE") == ZStringView::npos) return corrupt();
    if (!c.String(word)) return corrupt();
  }
  if (word == u"END_ANIMATION") return 0;

  ZAnimation clip;
  clip.version = version;
  clip.playbackSpeed = 1.0f;
  clip.type = 0;
  clip.repeatMode = kRepeatSingle;
  clip.linkValues[0] = clip.linkValues[1] = -1;
  ZString value;
  if (word == u"TYPE") {
    if (!c.String(value)) return corrupt();
    clip.type = value == u"CAMERA_LOOKAT" ? kCameraLookAtType : 0;
    if (!c.String(word)) return corrupt();
  }
  if (word == u"REPEAT") {
    if (!c.String(value)) return corrupt();
    clip.repeatMode = RepeatFromWord(value);
    if (!c.String(word)) return corrupt();
  }
  if (word == u"FRAMES") {
    if (!c.Int(clip.frameCount)) return corrupt();
    if (!c.String(word)) return corrupt();
  }
  if (word == u"TIME_PER_KEY") {
    if (!c.Float(clip.timePerKey)) return corrupt();
    if (!c.String(word)) return corrupt();
  }
  if (word == u"NAME") {
    if (!c.String(value)) return corrupt();
    clip.name = plat::ToLower(value);
    clip.nameAsWritten = value;
    if (!c.String(word)) return corrupt();
  }
  if (engine) engine->frameRateBase = 30.0f;
  clip.SetFrames(clip.frameCount, 30.0f);

  ZCameraTrack track(engine);
  track.owner = this;
  while (word != u"END_ANIMATION") {
    bool ok = true;
    if (word == u"POSITION_KEYS") ok = ReadKeyBlock(c, track, Channel::kPosition);
    else if (word == u"LOOKAT_KEYS") ok = ReadKeyBlock(c, track, Channel::kLookAt);
    else if (word == u"DEPTHSCALE_KEYS") ok = ReadKeyBlock(c, track, Channel::kDepth);
    else if (word == u"3DTO2D_KEYS") ok = ReadKeyBlock(c, track, Channel::kFactor);
    if (!ok || !c.String(word)) return corrupt();
  }
  clips.push_back(std::move(clip));
  tracks.push_back(std::move(track));

  // Every free-running clip starts again; the last one loaded stays current.
  for (size_t i = 0; i < clips.size(); ++i) {
    if (clips[i].repeatMode != kRepeatFreeRun) continue;
    PlayAnimation(clips[i].name);
    activeMarker = kFreeRunMarker;
  }
  return 0;
}
