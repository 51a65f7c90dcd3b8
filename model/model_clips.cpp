// The model's clip table and the start of a clip.
#include <algorithm>

#include "model/mesh_deformer.h"
#include "model/model.h"
#include "model/object.h"

int ZModel::FindAnimation(ZStringView name) const {
  for (size_t i = 0; i < clips.size(); ++i)
    if (clips[i].name == name) return static_cast<int>(i);
  return -1;
}

// A null name or an empty clip table gives -1 before any search; otherwise the result is
// StartAnimation's for the found index.
int ZModel::StartAnimationByName(const ZChar* name) {
  if (!name || clips.empty()) return -1;
  const int clip = FindAnimation(name);
  if (clip < 0) return -1;
  return StartAnimation(clip);
}

// Gives -1 for an index out of range or a refused start, 0 for a playlist clip, else the index.
// Both running times are reset for any index in range, even when the start is refused later.
int ZModel::StartAnimation(int i) {
  if (i < 0 || static_cast<size_t>(i) >= clips.size()) return -1;
  ZAnimation& clip = clips[i];
  clip.runningTime = 0.0f;
  clip.secondRunningTime = 0.0f;

  // A clip of the playlist's clip set plays there; the current clip only
  // starts its cycle over.
  if (currentClipSet) {
    const bool listed = std::any_of(currentClipSet->begin(), currentClipSet->end(),
                                    [i](const ZClipSetEntry& e) { return e.clip == i; });
    if (listed) {
      if (currentClip >= 0 && static_cast<size_t>(currentClip) < clips.size()) {
        ZAnimation& current = clips[currentClip];
        // Only a free-run or cyclic current clip restarts its cycle; a free-run one also clears
        // the reverse flag.
        if (current.repeatMode == kRepeatFreeRun || current.repeatMode == kRepeatCyclic) {
          current.cycleTime = 0.0f;
          if (current.repeatMode == kRepeatFreeRun) reverse = 0;
        }
      }
      return 0;
    }
  }

  if (clip.overlay) {
    // An overlay clip needs an overlay set that holds it and is not already running it. Each
    // object's deformer then starts its channel of the clip's name at 0.
    if (!overlaySet || !overlaySet->ContainsOverlay(i) || overlaySet->IsRunning(i)) return -1;
    if (clip.repeatMode == kRepeatNoRepeat && clip.played) return -1;
    clip.played = 1;
    overlaySet->StartOverlay(i);
    for (ZObject* o : objects)
      if (o->deformer) o->deformer->StartChannel(o->deformer->FindChannel(clip.name), 0);
    return i;
  }

  // A current clip that is already started is refused, so its tracks are not restarted.
  if (i == currentClip && clipStarted) return -1;
  if (currentActionType != clip.type && currentActionType != -1) reverse = 0;
  currentActionType = clip.type;
  // A no-repeat clip plays once: its played flag is set by its first start and refuses every later
  // one.
  if (clip.repeatMode == kRepeatNoRepeat && clip.played) return -1;
  clip.played = 1;
  // On the very first start the previous clip is the clip itself.
  if (firstStart) {
    previousClip = i;
    firstStart = 0;
  } else {
    previousClip = currentClip;
  }
  currentClip = i;

  // Every listed mode resets the pass count and play time. A reversed no-repeat clip drops the
  // action type to -1 (none); free-run and cyclic clear reverse; other modes change nothing.
  switch (clip.repeatMode) {
    case kRepeatSingle:
      passCount = 0;
      clipPlayTime = 0.0f;
      break;
    case kRepeatNoRepeat:
      passCount = 0;
      clipPlayTime = 0.0f;
      if (reverse) currentActionType = -1;
      break;
    case kRepeatFreeRun:
    case kRepeatCyclic:
      passCount = 0;
      clipPlayTime = 0.0f;
      reverse = 0;
      break;
    default:
      break;
  }
  // Each object starts its track with the action type as the switch left it.
  for (ZObject* o : objects) o->StartTrack(currentActionType, clip.repeatMode, i, reverse);
  // The actor's update counts from here: 1 is the clip's first frame.
  frameCounter = 0;
  clipStarted = 1;
  return i;
}

// The copy goes to the end of the table, so with N clips the copy of clip i sits at N; each object
// copies its track i to match.
void ZModel::DuplicateAnimation(int i) {
  if (i < 0 || static_cast<size_t>(i) >= clips.size()) return;
  ZAnimation copy = clips[i];
  clips.push_back(std::move(copy));
  for (ZObject* o : objects) o->DuplicateTrack(i);
}

// Both tables must hold index i. The new track's clip index is its own new position: with 3 tracks
// the copy gets 3.
void ZModel::DuplicateLayoutClip(int i) {
  if (i < 0 || static_cast<size_t>(i) >= layoutClips.size() || static_cast<size_t>(i) >= layoutTracks.size()) return;
  ZAnimation copy = layoutClips[i];
  ZAnimationTrack track = ZAnimationTrack::WholeCopy(layoutTracks[i]);
  track.clipIndex = static_cast<int32_t>(layoutTracks.size());
  layoutClips.push_back(std::move(copy));
  layoutTracks.push_back(std::move(track));
}

void ZModel::StartFreeRunClips() {
  for (size_t i = 0; i < clips.size(); ++i)
    if (clips[i].repeatMode == kRepeatFreeRun) StartAnimation(static_cast<int>(i));
}
