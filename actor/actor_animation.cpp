// The actor's action: the clip clock of one frame with its repeat modes,
// the end of a walk, the effects of a clip's end (lift state, terrain and
// structure switches, path-grid squares, a won or lost game), blending from
// the previous clip, and the small operations that pick and start clips.
#include <algorithm>

#include "actor/actor.h"
#include "core/engine.h"
#include "core/world.h"
#include "model/object.h"
#include "platform/random.h"

namespace {

// A blend from the previous clip takes this long forward; backward the
// weight grows twice as fast, so it takes half a second.
constexpr float kForwardBlendSeconds = 0.4f;

// Mode 0 clears the flag, 1 sets it and 2 toggles it. Any other mode leaves the flag unchanged.
void ApplySwitch(uint8_t& flag, int32_t mode) {
  switch (mode) {
    case 0:
      flag = 0;
      break;
    case 1:
      flag = 1;
      break;
    case 2:
      flag = flag ? 0 : 1;
      break;
    default:
      break;
  }
}

}  // namespace

std::vector<ZString> ZActor::ListAnimationsByType(int type) const {
  std::vector<ZString> names;
  for (const ZAnimation& clip : clips)
    if (clip.type == type) names.push_back(clip.name);
  return names;
}

bool ZActor::HasClipOfType(int type) const {
  return std::any_of(clips.begin(), clips.end(), [type](const ZAnimation& c) { return c.type == type; });
}

// Picks by modulo over the matching indices. For example, three candidates and Next() of 7 give
// pick 1, the second matching clip.
bool ZActor::StartRandomOfType(int type) {
  std::vector<int> candidates;
  for (size_t i = 0; i < clips.size(); ++i)
    if (clips[i].type == type) candidates.push_back(static_cast<int>(i));
  if (candidates.empty()) return false;
  const int pick = plat::UiRandom().Next() % static_cast<int>(candidates.size());
  StartAnimation(candidates[static_cast<size_t>(pick)]);
  return true;
}

bool ZActor::StartWalkAction() {
  // A set walk-cycle name wins and returns true as soon as it is set. Otherwise a random WALK clip
  // is started.
  if (!walkCycleName.view().empty()) {
    StartAnimationByName(ZString(walkCycleName.view()).c_str());
    return true;
  }
  return StartRandomOfType(kAnimWalkCycle);
}

bool ZActor::StartRandomIdle() { return StartRandomOfType(kAnimIdle); }

bool ZActor::IsCurrentAnimation(ZStringView name) const {
  if (currentClip < 0 || static_cast<size_t>(currentClip) >= clips.size()) return false;
  return clips[static_cast<size_t>(currentClip)].name == name;
}

// The tiny step lets UpdateAnimation pose the parts once. The pause set after it makes later
// UpdateAnimation calls return at their first line.
void ZActor::SettlePose() {
  UpdateAnimation(0.001f, false);
  animationPaused = true;
}

void ZActor::EndGame(bool won) {
  if (!engine_) return;
  engine_->gameOver = 1;
  // Each call sets exactly one of win or lose, and gameOver in both cases.
  if (won)
    engine_->win = 1;
  else
    engine_->lose = 1;
}

// Squares are row-major cell numbers. For example, width 10 and n 23 mark column 3, row 2.
void ZActor::ApplyClipSquares() {
  ZWorld* world = engine_ ? engine_->world : nullptr;
  if (!world || !world->pathGrid.HasCells()) return;
  if (currentClip < 0 || static_cast<size_t>(currentClip) >= clips.size()) return;
  const ZAnimation& clip = clips[static_cast<size_t>(currentClip)];
  ZPathGrid& grid = world->pathGrid;
  const int32_t width = grid.Width();
  if (width <= 0) return;
  auto mark = [&](const std::vector<int32_t>& squares, uint8_t open) {
    // Negative numbers name no cell; SetCell ignores what lies outside.
    for (int32_t n : squares)
      if (n >= 0) grid.SetCell(n % width, n / width, open);
  };
  const uint8_t backward = reverse ? 1 : 0;
  // Forward, the start squares get 1 and the end squares 0; backward, the reverse. In both orders
  // the 0 write comes last, so a square in both lists ends at 0.
  if (backward) {
    mark(clip.endSquares, backward);
    mark(clip.startSquares, !backward);
  } else {
    mark(clip.startSquares, !backward);
    mark(clip.endSquares, backward);
  }
}

void ZActor::ApplyClipChanges(const ZAnimation& clip) {
  // A clip's end can set, clear or toggle the model's heights and collisions flags.
  ApplySwitch(heights, clip.terrainMode);
  ApplySwitch(collisions, clip.structureMode);
}

void ZActor::RestartTracks(const ZAnimation& clip) {
  // Recording the clip here lets the next AnimateParts blend from it. For cyclic clips it equals
  // the current clip, so no blend happens.
  previousClip = currentClip;
  for (ZObject* o : objects) o->StartTrack(currentActionType, clip.repeatMode, currentClip, reverse);
}

void ZActor::AnimateParts(float dt, float weight) {
  // Blending stops once the weight passes 1.
  const bool blending = previousClip != -1 && blendAnimations && previousClip != currentClip && weight <= 1.0f;
  // Only parts with no parent are driven here.
  for (ZObject* o : objects)
    if (!o->parent) o->Animate(dt, blending, weight);

  // The model's centre follows its root part, else the mean of its parts.
  ZObject* rootPart = nullptr;
  // When several parts carry the root flag, the last one wins.
  for (ZObject* o : objects)
    if (o->root) rootPart = o;
  ZVec3 c;
  if (rootPart) {
    c = rootPart->centre;
  } else if (!objects.empty()) {
    // For example, parts at (0,0,0) and (2,0,0) give (1,0,0), before centreOffset is added.
    for (const ZObject* o : objects) c += o->centre;
    c = c / static_cast<float>(objects.size());
  }
  centre = c + centreOffset;
  ComputeBounds();
}

void ZActor::UpdateAnimation(float dt, bool blocked) {
  if (animationPaused) return;
  // Cleared every frame for actors not steered by the camera, and set again only when a walk ends.
  if (!cameraDriven) readyForAnimation = false;
  // During an attack, the walk target follows the target's current position every frame.
  if (currentActionType == kAnimAttack && attackTarget) SetWalkTarget(attackTarget->position);

  // A lift state of -1 marks a model that is no lift.
  const bool isLift = lift && liftState != -1;
  if (currentActionType == -1) {
    // Bit 2 marks a moving lift and bit 1 its end. For example, state 2 becomes 1 and drops
    // structure 1's collisions, while 3 becomes 0 and drops structure 0's. Clearing bit 2 makes
    // this run once per arrival.
    if (isLift && (liftState & 2)) {
      // Arrived: the structure of the end left behind stops colliding.
      if (!(liftState & 1)) {
        liftState = 1;
        if (liftStructures[1]) liftStructures[1]->collisions = 0;
      } else {
        liftState = 0;
        if (liftStructures[0]) liftStructures[0]->collisions = 0;
      }
      ApplyClipSquares();
    }
    return;
  }
  if (isLift) {
    liftState |= 2;
    for (ZModel* s : liftStructures)
      if (s) s->collisions = 1;
  }

  // With the defaults (walkDistance far above walkedDistance) this never fires. Resetting both to
  // 0 keeps it from firing again until they are set anew.
  if (!motion.IsInFlight() && (walkDistance < walkedDistance || blocked)) {
    const int32_t walkClip = currentClip;
    walkDistance = walkedDistance = 0.0f;
    SetAnimationEnded();
    // A plain walking actor falls into a random idle; a camera-driven or NPC actor just ends its
    // action.
    if (currentActionType == kAnimWalkCycle && !cameraDriven && !npcBehaviour) {
      StartRandomIdle();
    } else {
      currentActionType = -1;
      for (ZObject* o : objects) o->currentActionType = -1;
    }
    if (!cameraDriven) readyForAnimation = true;
    // At a walk's end, the walk clip's win and lose flags can both apply.
    if (walkClip >= 0 && static_cast<size_t>(walkClip) < clips.size()) {
      const ZAnimation& ended = clips[static_cast<size_t>(walkClip)];
      if (ended.winsGame) EndGame(true);
      if (ended.losesGame) EndGame(false);
    }
    return;
  }

  if (clips.empty() || currentClip < 0 || static_cast<size_t>(currentClip) >= clips.size()) return;
  const ZAnimation& clip = clips[static_cast<size_t>(currentClip)];
  clipPlayTime += clip.playbackSpeed * dt;
  // The clock falls back to 30 when there is no engine or its rate is not positive.
  const float base = engine_ && engine_->frameRateBase > 0.0f ? engine_->frameRateBase : 30.0f;
  // The frame count comes from the file: no overflow at its lowest value.
  const float end = static_cast<float>(int64_t{clip.frameCount} - 1) / base;

  // Backward play still counts clipPlayTime up from 0; only the frame counter runs down.
  if (reverse) {
    if (clipPlayTime <= end) {
      AnimateParts(dt, 2.0f * clipPlayTime);
      frameCounter -= 1;
      return;
    }
    // Back at its start.
    clipPlayTime = 0.0f;
    frameCounter = 0;
    SetAnimationEnded();
    ApplyClipChanges(clip);
    ApplyClipSquares();
    // A reversible clip ends here and faces forward again. A cyclic reversible clip turns around
    // and keeps playing. Other modes keep running backward.
    if (clip.repeatMode == kRepeatReversible) {
      currentActionType = -1;
      reverse = 0;
    } else if (clip.repeatMode == kRepeatCyclicReversible) {
      reverse = 0;
    }
    RestartTracks(clip);
    return;
  }

  if (clipPlayTime <= end) {
    // For example, 0.2 s into a clip gives weight 0.5, and blending stops after 0.4 s.
    AnimateParts(dt, clipPlayTime / kForwardBlendSeconds);
    frameCounter += 1;
    return;
  }
  // At its end.
  clipPlayTime = 0.0f;
  SetAnimationEnded();
  ApplyClipChanges(clip);
  ApplyClipSquares();
  if (clip.winsGame) EndGame(true);
  frameCounter -= 1;
  // Single and no-repeat end the action. Reversible ends it but leaves reverse set for its next
  // start. Cyclic reversible turns back. Free-run and cyclic restart from frame 0.
  switch (clip.repeatMode) {
    case kRepeatSingle:
      currentActionType = -1;
      break;
    case kRepeatNoRepeat:
      currentActionType = -1;
      reverse = 0;
      break;
    case kRepeatReversible:
      currentActionType = -1;
      reverse = 1;
      break;
    case kRepeatCyclicReversible:
      reverse = 1;
      break;
    case kRepeatFreeRun:
    case kRepeatCyclic:
      frameCounter = 0;
      reverse = 0;
      break;
    default:
      break;
  }
  RestartTracks(clip);
}

// Negates every key position of the clip's tracks and toggles mirroredMark, so a second call
// restores both. Tracks without keys or past a part's track count are skipped, but the mark still
// toggles.
void ZActor::MirrorAnimation(int clip, bool modelLevel) {
  auto mirror = [](ZAnimationTrack& track) {
    if (!track.keys) return;
    for (ZAnimationKey& key : *track.keys) key.position = key.position.Negate();
  };
  if (modelLevel) {
    if (clip < 0 || static_cast<size_t>(clip) >= layoutClips.size()) return;
    if (static_cast<size_t>(clip) < layoutTracks.size()) mirror(layoutTracks[static_cast<size_t>(clip)]);
    layoutClips[static_cast<size_t>(clip)].mirroredMark ^= 1;
    return;
  }
  if (clip < 0 || static_cast<size_t>(clip) >= clips.size()) return;
  for (ZObject* o : objects)
    if (static_cast<size_t>(clip) < o->tracks.size()) mirror(o->tracks[static_cast<size_t>(clip)]);
  clips[static_cast<size_t>(clip)].mirroredMark ^= 1;
}

// Reverses the key order of the clip's tracks and toggles reversedMark, so two calls cancel out.
// Model-level calls use the layout clip and layout track tables instead.
void ZActor::ReverseAnimation(int clip, bool modelLevel) {
  auto reverseKeys = [](ZAnimationTrack& track) {
    if (!track.keys || track.keys->empty()) return;
    std::reverse(track.keys->begin(), track.keys->end());
  };
  if (modelLevel) {
    if (clip < 0 || static_cast<size_t>(clip) >= layoutClips.size()) return;
    if (static_cast<size_t>(clip) < layoutTracks.size()) reverseKeys(layoutTracks[static_cast<size_t>(clip)]);
    layoutClips[static_cast<size_t>(clip)].reversedMark ^= 1;
    return;
  }
  if (clip < 0 || static_cast<size_t>(clip) >= clips.size()) return;
  for (ZObject* o : objects)
    if (static_cast<size_t>(clip) < o->tracks.size()) reverseKeys(o->tracks[static_cast<size_t>(clip)]);
  clips[static_cast<size_t>(clip)].reversedMark ^= 1;
}
