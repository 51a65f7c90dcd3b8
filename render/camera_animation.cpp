// Playback of a camera's clips: the clip clock with its repeat modes and the
// evaluation of the keyed position, look-at point, depth scale and 3D-to-2D
// factor.
#include <algorithm>
#include <cmath>

#include "core/engine.h"
#include "render/camera.h"

void ZCameraTrack::Evaluate() {
  const size_t n = keys.size();
  if (n < 2 || !owner) return;
  const float f = engine && engine->frameRateBase != 0.0f ? engine->frameRateBase : 30.0f;
  const float t = owner->clipTime;
  // The keys are taken as evenly spaced; the index and the fraction stay
  // within the keys, so no key past the end is read.
  const float spacing = static_cast<float>(keys[1].frame) / f;
  int32_t d = 0;
  if (spacing > 0.0f) {
    const float k = std::floor(t / spacing);
    if (k >= static_cast<float>(n - 2)) d = static_cast<int32_t>(n - 2);
    else if (k > 0.0f) d = static_cast<int32_t>(k);  // NaN stays at 0
  }
  for (int32_t& index : keyIndex) index = d;
  const ZCameraKey& a = keys[static_cast<size_t>(d)];
  const ZCameraKey& b = keys[static_cast<size_t>(d) + 1];
  float u = 0.0f;
  if (b.frame != a.frame)
    u = std::clamp((f * t - static_cast<float>(a.frame)) / static_cast<float>(b.frame - a.frame), 0.0f, 1.0f);
  position = a.position + (b.position - a.position) * u;
  lookAt = a.lookAt + (b.lookAt - a.lookAt) * u;
  depthScale = a.depthScale + (b.depthScale - a.depthScale) * u;
  factor3DTo2D = a.factor3DTo2D + (b.factor3DTo2D - a.factor3DTo2D) * u;
}

// A reversed clip runs from its end down to 0.
float ZCamera::StartTime(const ZAnimation& clip) const {
  if (!reverse) return 0.0f;
  const float base = engine && engine->frameRateBase != 0.0f ? engine->frameRateBase : 30.0f;
  return std::max(0.0f, static_cast<float>(clip.frameCount - 1) / base);
}

void ZCamera::PlayAnimation(ZStringView clipName) {
  currentClip = -1;
  for (size_t i = 0; i < clips.size(); ++i) {
    if (clips[i].name != clipName) continue;
    currentClip = static_cast<int32_t>(i);
    clipTime = StartTime(clips[i]);
    playing = true;
    activeMarker = clips[i].type;
  }
}

void ZCamera::PlayAnimationIndex(int i) {
  if (i < 0 || static_cast<size_t>(i) >= clips.size()) return;
  currentClip = i;
  clipTime = StartTime(clips[static_cast<size_t>(i)]);
  playing = true;
  activeMarker = clips[static_cast<size_t>(i)].type;
}

void ZCamera::UpdateAnimation(float dt) {
  if (activeMarker == -1) return;
  if (currentClip < 0 || static_cast<size_t>(currentClip) >= clips.size()) {
    activeMarker = -1;
    playing = false;
    return;
  }
  const ZAnimation& clip = clips[static_cast<size_t>(currentClip)];
  const float base = engine->frameRateBase != 0.0f ? engine->frameRateBase : 30.0f;
  if (reverse) {
    clipTime -= clip.playbackSpeed * dt;
    if (clipTime < 0.0f) {
      // Back at the start: a cyclic clip plays forward again, any other
      // stops.
      clipTime = 0.0f;
      reverse = false;
      if (clip.repeatMode != kRepeatCyclicReversible) {
        playing = false;
        activeMarker = -1;
      }
    }
  } else {
    clipTime += clip.playbackSpeed * dt;
  }
  if (!reverse && clipTime > static_cast<float>(clip.frameCount - 1) / base) {
    clipTime = 0.0f;
    playing = false;
    switch (clip.repeatMode) {
      case kRepeatNoRepeat:
        activeMarker = -1;
        reverse = false;
        break;
      case kRepeatReversible:
        activeMarker = -1;
        reverse = true;
        break;
      case kRepeatFreeRun:
      case kRepeatCyclic:
        playing = true;
        reverse = false;
        break;
      case kRepeatCyclicReversible:
        playing = true;
        reverse = true;
        clipTime = StartTime(clip);
        break;
      default:
        activeMarker = -1;
        break;
    }
  }
  if (!playing || static_cast<size_t>(currentClip) >= tracks.size()) return;
  ZCameraTrack& track = tracks[static_cast<size_t>(currentClip)];
  track.Evaluate();
  if (track.keys.size() < 2) return;
  position = track.position;
  // The other channels follow the clip only where it keys them; a clip
  // without those keys leaves the camera's own values.
  if (track.lookAtKeyCount > 1) lookAt = track.lookAt;
  if (track.depthKeyCount > 1) SetDepthScale(track.depthScale, false);
  if (track.factorKeyCount > 1) Set3DTo2D(track.factor3DTo2D, false);
}
