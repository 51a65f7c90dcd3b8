// The per-frame dispatch of one live actor's event records: animation
// starts and ends, proximity crossings, volumes, the camera actor's sound
// spheres, stop sounds and zero health.
#include <algorithm>
#include <cmath>

#include "actor/actor.h"
#include "actor/actor_manager.h"
#include "actor/gui/gui_manager.h"
#include "core/engine.h"
#include "core/world.h"
#include "media/particle_manager.h"
#include "media/sound_manager.h"
#include "model/object.h"
#include "platform/text.h"
#include "render/camera.h"
#include "render/texture_manager.h"

namespace {

// Lower bound on a clip's playback speed before timings are divided by it, so a zero or negative
// speed cannot give infinite or negative times; a speed of 0 becomes 0.00001, turning a 2 s delay
// into 200000 s.
constexpr float kSmallestTimeFactor = 0.00001f;

// Closed box: a point on a face counts as inside, so reaching a face from outside is an entry,
// while touching it from inside is no exit.
bool Inside(const ZVec3& p, const ZVec3& lo, const ZVec3& hi) {
  return lo.x <= p.x && p.x <= hi.x && lo.y <= p.y && p.y <= hi.y && lo.z <= p.z && p.z <= hi.z;
}

// Squared length, compared directly with the radiusSquared fields so no square root is taken.
float SquaredDistance(const ZVec3& a, const ZVec3& b) {
  const ZVec3 d = a - b;
  return d.x * d.x + d.y * d.y + d.z * d.z;
}

bool MatchesModel(const ZActor* x, const ZActorEvent* r) { return x->firstName == r->targetName.view(); }
bool MatchesInstance(const ZActor* x, const ZActorEvent* r) { return x->secondName == r->targetInstanceName.view(); }
// byInstanceName picks which pair of names is compared; the other pair is ignored.
bool MatchesByRule(const ZActor* x, const ZActorEvent* r) {
  return r->byInstanceName ? MatchesInstance(x, r) : MatchesModel(x, r);
}

// Null for a negative index or one past the table, so callers treat an actor without clips like an
// unknown clip.
const ZAnimation* ClipAt(const ZActor* a, int32_t clip) {
  if (clip < 0 || static_cast<size_t>(clip) >= a->clips.size()) return nullptr;
  return &a->clips[static_cast<size_t>(clip)];
}

void StartByName(ZActor* a, const ZActorEvent* r) { a->StartAnimationByName(ZString(r->actionName.view()).c_str()); }

// Only raises flags and never clears one set earlier, so a clip marked both winning and losing
// leaves win and lose both set.
void SetGameOver(ZEngine* e, bool won, bool lost) {
  e->gameOver = 1;
  if (won) e->win = 1;
  if (lost) e->lose = 1;
}

}  // namespace

// With timed set, delay and lifetime are divided by the playback speed of the record's clip: delay
// 1 s at speed 2 becomes 0.5 s. Without engine, world or particle manager the request is dropped
// silently.
void ZActorManager::RequestParticles(ZActor* a, const ZActorEvent* r, bool timed) {
  ZWorld* world = engine_ ? engine_->world : nullptr;
  ZParticleManager* particles = world ? world->particleManager : nullptr;
  if (!particles) return;
  const ZParticleParams& p = r->particleParams;
  float delay = p.startDelay, lifetime = p.lifetime;
  if (timed) {
    // A clip outside the actor's table (an actor without clips) keeps the
    // request's timing.
    const ZAnimation* clip = ClipAt(a, r->animationIndex);
    float factor = clip ? clip->playbackSpeed : 1.0f;
    if (factor < kSmallestTimeFactor) factor = kSmallestTimeFactor;
    delay /= factor;
    // An endless system (-1) stays endless.
    if (lifetime != -1.0f) lifetime /= factor;
  }
  // Note the order: lifetime is passed before delay.
  particles->CreateSystemForActor(p.templateName.view(), a, p.linkName.view(), p.instanceName.view(), p.position,
                                  lifetime, delay);
}

void ZActorManager::KillParticles(ZActor* a, const ZActorEvent* r) {
  ZWorld* world = engine_ ? engine_->world : nullptr;
  if (!world || !world->particleManager) return;
  const ZParticleParams& p = r->particleParams;
  world->particleManager->KillSystem(a, p.templateName.view(), p.linkName.view(), p.instanceName.view());
}

// The target is this actor when its model name equals targetName, otherwise the first live actor
// whose instance name equals targetInstanceName; every part of it named partName gets the change.
void ZActorManager::ApplyTextureChange(ZActor* a, const ZActorEvent* r) {
  ZActor* target = nullptr;
  if (a->firstName == r->targetName.view()) {
    target = a;
  } else {
    for (ZActor* live : liveActors_)
      if (MatchesInstance(live, r)) {
        target = live;
        break;
      }
  }
  if (!target || !engine_ || !engine_->textureManager) return;
  const ZTextureChange& change = r->textureChange;
  for (ZObject* part : target->objects)
    if (part->name == change.partName.view())
      engine_->textureManager->ApplyTextureChange(part, change.oldPath.view(), change.newPath.view(), false);
}

// A camera-anchored sound plays at once. Any other becomes a heap byte copy, appended to both the
// enter-sphere and the all list, which the sphere pass then plays on entry.
void ZActorManager::PlaySoundCopy(ZActor* a, const ZActorEvent* r) {
  if (r->sound.atCamera) {
    if (engine_ && engine_->soundManager) engine_->soundManager->PlayActorSound(r->sound, a, r->eventId, false);
    return;
  }
  auto* copy = new ZActorEvent(*r);
  copy->kind = ACTION_PLAY_SOUND;
  // One far coordinate makes the first sphere check see the previous listener and source far
  // apart, so the sound starts on the first frame the listener is inside.
  if (copy->sound.linkPartName.view().empty())
    copy->sound.lastListenerPosition.x = 1e12f;
  else
    copy->sound.lastSourcePosition.x = 1e12f;
  a->events[EVENTS_ON_ENTER_SPHERE].push_back(copy);
  a->events[EVENTS_ALL].push_back(copy);
}

// index is a's slot in liveActors_ and in the distance matrix; the proximity pass is skipped when
// it is out of range. n is the live count before any record of this call spawns an actor.
void ZActorManager::FireActorEvents(ZActor* a, int index) {
  if (!a || !engine_) return;
  ZEngine* e = engine_;
  ZWorld* world = e->world;
  const int n = static_cast<int>(liveActors_.size());

  // 1. Animation start, once per start of the clip.
  if (a->frameCounter == 1) {
    for (size_t k = 0; k < a->events[EVENTS_ON_ANIMATION_START].size(); ++k) {
      ZActorEvent* r = a->events[EVENTS_ON_ANIMATION_START][k];
      if (r->animationIndex != a->currentClip) continue;
      switch (r->kind) {
        case ACTION_ANIMATE_OTHER:
          for (size_t j = 0; j < liveActors_.size(); ++j) {
            ZActor* other = liveActors_[j];
            // The actor itself never matches; by instance name only the first match is started, by
            // model name every match is.
            if (other == a || !MatchesByRule(other, r)) continue;
            StartByName(other, r);
            if (r->byInstanceName) break;
          }
          break;
        case ACTION_CREATE_ACTOR:
          // Spawned at the record's position and rotation with an empty instance name, then
          // dropped onto the terrain.
          if (ZActor* t = FindTemplate(r->targetName.view()))
            if (ZActor* made = SpawnActor(t, r->position, r->rotation, nullptr, u"")) made->DropOnTerrain();
          break;
        case ACTION_CREATE_PARTICLE_SYSTEM:
          RequestParticles(a, r, true);
          break;
        case ACTION_PLAY_SOUND:
          PlaySoundCopy(a, r);
          break;
        case ACTION_CHANGE_TEXTURE:
          ApplyTextureChange(a, r);
          break;
        default:
          break;
      }
    }
  }

  // 2. Animation end.
  if (const ZAnimation* ended = ClipAt(a, a->currentClip); ended && a->clipEnded) {
    if (ended->winsGame) SetGameOver(e, true, false);
    if (ended->losesGame) SetGameOver(e, false, true);
    // Captured before the loop, because records start animations that change the current clip and
    // its data.
    const int32_t endedClip = a->currentClip;
    const int32_t endedType = ended->type;
    const int32_t endedRepeat = ended->repeatMode;
    for (size_t k = 0; k < a->events[EVENTS_ON_ANIMATION_END].size(); ++k) {
      ZActorEvent* r = a->events[EVENTS_ON_ANIMATION_END][k];
      if (r->animationIndex != endedClip) continue;
      switch (r->kind) {
        case ACTION_ANIMATE:
          // Self-animation always follows single, no-repeat and reversible clips; after other
          // repeat modes only when readyForAnimation is set.
          if (endedRepeat == kRepeatSingle || endedRepeat == kRepeatNoRepeat || endedRepeat == kRepeatReversible ||
              a->readyForAnimation)
            StartByName(a, r);
          break;
        case ACTION_ANIMATE_OTHER:
          for (size_t j = 0; j < liveActors_.size(); ++j) {
            ZActor* other = liveActors_[j];
            // Unlike the start pass, the actor itself can match here.
            if (!MatchesByRule(other, r)) continue;
            StartByName(other, r);
            if (r->byInstanceName) break;
          }
          break;
        case ACTION_CHANGE_HEALTH:
          // Only the first qualifying actor is changed. By model name it must be this actor or its
          // attack target; by instance name, attack clips keep that restriction while other clips
          // accept any actor with the name.
          for (ZActor* live : liveActors_) {
            const bool selfOrTarget = live == a || live == a->attackTarget;
            bool qualifies;
            if (!r->byInstanceName)
              qualifies = MatchesModel(live, r) && selfOrTarget;
            else if (endedType == kAnimAttack)
              qualifies = selfOrTarget && MatchesInstance(live, r);
            else
              qualifies = MatchesInstance(live, r);
            if (qualifies) {
              live->ChangeHealth(r->healthAmount);
              break;
            }
          }
          break;
        case ACTION_CREATE_ACTOR:
          if (ZActor* t = FindTemplate(r->targetName.view()))
            if (ZActor* made = SpawnOnActorGround(t, a)) made->DropOnTerrain();
          break;
        case ACTION_REMOVE:
          QueueRemoval(a);
          break;
        case ACTION_REMOVE_OTHER:
          for (ZActor* live : liveActors_)
            if (live != a && MatchesInstance(live, r)) QueueRemoval(live);
          break;
        case ACTION_MAKE_STRUCTURE_OTHER:
          for (ZActor* live : liveActors_) {
            if (!MatchesInstance(live, r)) continue;
            // structureMode 0 clears collisions, 1 sets them, 2 flips them; any other value leaves
            // them unchanged.
            if (r->structureMode == 0)
              live->collisions = 0;
            else if (r->structureMode == 1)
              live->collisions = 1;
            else if (r->structureMode == 2)
              live->collisions = live->collisions ? 0 : 1;
          }
          break;
        case ACTION_CREATE_PARTICLE_SYSTEM:
          RequestParticles(a, r, true);
          break;
        case ACTION_DISPLAY_BITMAP: {
          ZGuiManager* gui = world ? world->guiManager : nullptr;
          if (!gui) break;
          // The whole path is lower-cased before the overlay lookup; an unknown image sends
          // nothing.
          const ZString path = plat::ToLower(e->projectFolder + u"\\textures\\" + ZString(r->actionName.view()));
          if (ZGuiWindow* bitmap = gui->FindBitmapByImage(path)) {
            bool show = true;
            a->SendGuiEvent(1, bitmap->id, &show, 0.0f, false);
          }
          break;
        }
        default:
          break;
      }
    }
  }

  // 3. Proximity.
  // Records of this call may have spawned actors: they come after the n
  // that were here, whose cells stay where they were.
  if (index >= 0 && index < n && distances_.Count() == liveActors_.size()) {
    for (size_t k = 0; k < a->events[EVENTS_ON_PROXIMITY].size(); ++k) {
      ZActorEvent* r = a->events[EVENTS_ON_PROXIMITY][k];
      const float radius = r->radiusSquared;
      for (int j = 0; j < static_cast<int>(liveActors_.size()); ++j) {
        ZActor* other = liveActors_[static_cast<size_t>(j)];
        if (j == index || !MatchesByRule(other, r)) continue;
        // Actors at n or later were appended by this call and have no meaningful cells yet.
        if (j >= n) break;  // spawned by a record of this call
        const ZDistanceMatrix& cells = distances_;
        // Inward crossing: below the radius now and above it at the start, strictly, so a distance
        // equal to the radius never triggers; radius 25, start 30, current 20 enters.
        const float c = cells.Current(static_cast<size_t>(index), static_cast<size_t>(j));
        const float p = cells.Start(static_cast<size_t>(index), static_cast<size_t>(j));
        if (!r->onLeave && c < radius && radius < p) {
          // Brighten and enable go on to the next actor; other kinds start the named clip and
          // return, ending this actor's dispatch for the frame, so volumes, sounds and zero health
          // are skipped. An unknown clip also returns.
          if (r->kind == ACTION_BRIGHTEN) {
            a->dimmed = 0;
            a->RefreshVertexColours();
            continue;
          }
          if (r->kind == ACTION_ENABLE) {
            a->enabled = true;
            continue;
          }
          if (!a->cameraDriven) a->walkDistance = a->walkedDistance = 0.0f;
          const int started = a->FindAnimation(r->actionName.view());
          if (started < 0) return;
          a->StartAnimation(started);
          // An attack clip also walks toward the other actor and makes it the attack target.
          if (a->clips[static_cast<size_t>(started)].type == kAnimAttack) {
            a->SetWalkTarget(other->position);
            a->attackTarget = other;
          }
          return;
        }
        // Outward crossing; it runs for on-leave and ordinary records alike, and on-leave records
        // also start their clip, except a reversible clip while the actor is not reversed.
        if (p < radius && radius < c) {
          if (r->onLeave) {
            const int clip = a->FindAnimation(r->actionName.view());
            if (clip >= 0 && !(a->clips[static_cast<size_t>(clip)].repeatMode == kRepeatReversible && !a->reverse))
              a->StartAnimation(clip);
          }
          if (r->kind == ACTION_BRIGHTEN) {
            a->dimmed = 1;
            a->RefreshVertexColours();
          } else if (r->kind == ACTION_ENABLE) {
            a->enabled = false;
          }
          // A walk cycle drops the attack target and ends the whole dispatch for this frame.
          if (a->currentActionType == kAnimWalkCycle) {
            a->attackTarget = nullptr;
            return;
          }
          // By instance name, only the first crossing actor is acted on.
          if (r->byInstanceName) break;
        }
      }
    }
  }

  // 4 and 5. Volumes.
  auto volumeAction = [&](ZActorEvent* r) {
    switch (r->kind) {
      case ACTION_ANIMATE_OTHER:
        for (ZActor* live : liveActors_)
          if (MatchesInstance(live, r)) {
            StartByName(live, r);
            break;
          }
        break;
      // Unlike SetGameOver, this overwrites both flags, so the latest volume decides.
      case ACTION_WIN_OR_LOSE:
        e->gameOver = 1;
        e->win = r->isWin ? 1 : 0;
        e->lose = r->isWin ? 0 : 1;
        break;
      // Horizontal velocity is direction times speed with z replaced by the up speed; gravity acts
      // along z. The keyboard actor jumps itself; otherwise the current camera jumps from the
      // actor's position when it has no navigation actor.
      case ACTION_JUMP: {
        ZVec3 velocity = r->jumpDirection * r->jumpSpeed;
        velocity.z = r->jumpUpSpeed;
        const ZVec3 acceleration(0.0f, 0.0f, r->jumpGravity);
        ZCamera* camera = world ? world->currentCamera : nullptr;
        if (e->keyboardActor == a)
          a->motion.Start(a->position, velocity, acceleration);
        else if (camera && !camera->navigationActor)
          camera->motion.Start(a->position, velocity, acceleration);
        break;
      }
      default:
        break;
    }
  };
  for (ZActorEvent* r : a->events[EVENTS_ON_ENTER_VOLUME])
    if (!Inside(a->previousPosition, r->volumeMin, r->volumeMax) && Inside(a->position, r->volumeMin, r->volumeMax))
      volumeAction(r);
  // Only animate-other and win-or-lose records react to leaving a volume.
  for (ZActorEvent* r : a->events[EVENTS_ON_EXIT_VOLUME])
    if (Inside(a->previousPosition, r->volumeMin, r->volumeMax) && !Inside(a->position, r->volumeMin, r->volumeMax) &&
        (r->kind == ACTION_ANIMATE_OTHER || r->kind == ACTION_WIN_OR_LOSE))
      volumeAction(r);

  // 6. The listener.
  ZSoundManager* sounds = e->soundManager;
  ZActor* active = world ? world->activeActor : nullptr;
  // The active actor is the listener when listener mode is 1 and one exists; otherwise the actor
  // hears at its own position.
  const ZVec3 listener = sounds && sounds->GetListenerMode() == 1 && active ? active->position : a->position;

  // 7. Sound spheres.
  for (ZActorEvent* r : a->events[EVENTS_ON_ENTER_SPHERE]) {
    if (r->kind != ACTION_PLAY_SOUND) continue;
    ZSoundParams& s = r->sound;
    ZVec3 source, previousSource;
    // A camera actor's sphere sits at the record's fixed position; otherwise the sound point,
    // taken into the linked part's frame when a part of that name exists, is turned about the
    // pivot by the z rotation, degrees to radians, then placed at the actor.
    if (a->cameraActor) {
      source = previousSource = r->position;
    } else {
      ZVec3 point = s.position;
      if (!s.linkPartName.view().empty())
        for (const ZObject* part : a->objects)
          if (part->name == s.linkPartName.view()) {
            point = part->GetLinkPointPosition(point);
            break;
          }
      point = point - a->pivot;
      const float angle = a->rotation[2] * 0.017453292f;
      const float c = std::cos(angle), sn = std::sin(angle);
      source = ZVec3(point.x * c - point.y * sn, point.x * sn + point.y * c, point.z) + a->position;
      previousSource = s.lastSourcePosition;
    }
    const float radius = r->radiusSquared;
    // Plays on the inward crossing: the last listener was outside the radius of the last source
    // and the listener is now inside. Storing both positions afterwards makes it fire once per
    // entry.
    if (radius < SquaredDistance(s.lastListenerPosition, previousSource) && SquaredDistance(listener, source) < radius &&
        sounds)
      sounds->PlayActorSound(s, a, r->eventId, true);
    s.lastSourcePosition = source;
    s.lastListenerPosition = listener;
  }

  // 8. Stop sounds.
  for (ZActorEvent* r : a->events[EVENTS_STOP_SOUNDS]) {
    if (r->kind != ACTION_STOP_SOUND) continue;
    // The sphere centre is the record's position for the camera actor and the origin otherwise;
    // the stop fires when the listener crosses outward.
    const ZVec3 centre = a->cameraActor ? r->position : ZVec3();
    const float radius = r->radiusSquared;
    ZSoundParams& s = r->sound;
    if (SquaredDistance(s.lastListenerPosition, centre) < radius && SquaredDistance(listener, centre) > radius &&
        sounds)
      sounds->StopActorSound(s.soundName.view(), a, s.linkName.view(), s.targetName.view());
    s.lastListenerPosition = listener;
  }

  // 9. Zero health.
  if (a->health <= 0.0f) {
    for (size_t k = 0; k < a->events[EVENTS_ON_ZERO_HEALTH].size(); ++k) {
      ZActorEvent* r = a->events[EVENTS_ON_ZERO_HEALTH][k];
      if (r->kind == ACTION_WIN_OR_LOSE) SetGameOver(e, r->isWin, !r->isWin);
      if (r->healthAmount != 0.0f && a->attackTarget) {
        a->attackTarget->ChangeHealth(r->healthAmount);
      } else {
        const ZAnimation* current = ClipAt(a, a->currentClip);
        if (!current || current->name != r->actionName.view()) StartByName(a, r);
      }
    }
  }
}
