// What the user does to actors: a left click on an actor runs its
// left-click records (animations, health and inventory handed to the active
// actor, effects, messages, creation and removal); the keys walk, stop and
// turn the player's avatar and run the key-event actors' keystroke records
// when their key is released.
#include <algorithm>

#include "actor/actor.h"
#include "actor/actor_manager.h"
#include "actor/gui/gui_manager.h"
#include "actor/inventory.h"
#include "core/engine.h"
#include "core/world.h"
#include "model/object.h"
#include "platform/random.h"
#include "platform/text.h"
#include "render/camera.h"

namespace {

// The attack bookkeeping's "nobody yet".
constexpr float kNoNearestDistance = 1.0e11f;

bool MatchesByRule(const ZActor* x, const ZActorEvent* r) {
  return r->byInstanceName ? x->secondName == r->targetInstanceName.view() : x->firstName == r->targetName.view();
}

void StartByName(ZActor* a, ZStringView name) { a->StartAnimationByName(ZString(name).c_str()); }

}  // namespace

// Linear search; -1 for an actor no longer live.
int ZActorManager::LiveIndex(const ZActor* a) const {
  const auto it = std::find(liveActors_.begin(), liveActors_.end(), a);
  return it == liveActors_.end() ? -1 : static_cast<int>(it - liveActors_.begin());
}

// Cells are read with the smaller index first, so the order of the arguments does not matter: (5,
// 2) reads cell (2, 5).
float ZActorManager::CurrentDistance(int a, int b) const {
  return DistanceCell(std::min(a, b), std::max(a, b));
}

// Null without a world or overlay, or when no bitmap shows that image.
ZGuiWindow* ZActorManager::FindBitmapOfImage(ZStringView imageName) const {
  ZWorld* world = engine_ ? engine_->world : nullptr;
  if (!world || !world->guiManager) return nullptr;
  // The overlay keeps its image paths lower-cased: the whole path is.
  const ZString path = plat::ToLower(engine_->projectFolder + u"\\textures\\" + ZString(imageName));
  return world->guiManager->FindBitmapByImage(path);
}

// ---- Clicks ---------------------------------------------------------------

ZActor* ZActorManager::HandleClick(int32_t pickId, bool& removedSelf) {
  // A pick id of zero or more selects the first live actor owning a part with that selection name;
  // a negative one reuses the last clicked actor. result starts as the clicked actor and is nulled
  // by records that remove or give it away; removedSelf is only ever set here, never cleared.
  ZActor* clicked = nullptr;
  if (pickId >= 0) {
    for (ZActor* a : liveActors_) {
      const bool owns = std::any_of(a->objects.begin(), a->objects.end(),
                                    [pickId](const ZObject* o) { return o && o->selectionName == pickId; });
      if (owns) {
        clicked = a;
        break;
      }
    }
    if (!clicked) return nullptr;
    clickedActor_ = clicked;
  } else {
    // The last clicked actor again; its removal cleared the pointer.
    clicked = clickedActor_;
    if (!clicked) return nullptr;
  }

  currentActor_ = clicked;
  ZActor* result = clicked;
  // A disabled actor runs no records but still becomes current and is returned.
  if (clicked->enabled) {
    // By index: a record may add records to other lists of the actor.
    const std::vector<ZActorEvent*>& records = clicked->events[EVENTS_ON_LEFT_CLICK];
    for (size_t k = 0; k < records.size(); ++k) RunClickRecord(clicked, records[k], result, removedSelf);
  }
  // Queued actors leave only now, so every record saw the same actors.
  RunRemovalQueue();
  return result;
}

void ZActorManager::RunClickRecord(ZActor* c, ZActorEvent* r, ZActor*& result, bool& removedSelf) {
  ZWorld* world = engine_ ? engine_->world : nullptr;
  switch (r->kind) {
    case ACTION_ANIMATE:
      StartByName(c, r->actionName.view());
      break;
    case ACTION_ANIMATE_OTHER:
      // Every other actor with the instance name restarts its walk distances and starts the clip.
      for (ZActor* a : liveActors_)
        if (a != c && a->secondName == r->targetInstanceName.view()) {
          a->walkDistance = 0.0f;
          a->walkedDistance = 0.0f;
          StartByName(a, r->actionName.view());
        }
      break;
    case ACTION_KILL_PARTICLE_SYSTEM:
      KillParticles(c, r);
      break;
    case ACTION_CHANGE_HEALTH:
      // The first actor with the instance name, possibly the clicked actor itself.
      for (ZActor* a : liveActors_)
        if (a->secondName == r->targetInstanceName.view()) {
          a->ChangeHealth(r->healthAmount);
          break;
        }
      break;
    case ACTION_CREATE_ACTOR: {
      // A record by instance name fires only when the clicked actor has that name; then every
      // template with the model name is spawned under spawnInstanceName.
      if (r->byInstanceName && c->secondName != r->targetInstanceName.view()) break;
      // A copy: a spawn does not change the templates, but stay safe.
      const std::vector<ZActor*> templates = templates_;
      for (ZActor* t : templates)
        if (t->firstName == r->targetName.view())
          if (ZActor* made = SpawnActor(t, r->position, r->rotation, nullptr, r->spawnInstanceName.view()))
            made->DropOnTerrain();
      break;
    }
    case ACTION_REMOVE:
      QueueRemoval(c);
      removedSelf = true;
      result = nullptr;
      break;
    case ACTION_REMOVE_OTHER:
      // By instance name the clicked actor must carry targetInstanceName, and actors named
      // spawnInstanceName are removed, which may include itself; otherwise every other actor with
      // targetInstanceName is. result is nulled even when nothing was queued.
      if (r->byInstanceName) {
        if (c->secondName == r->targetInstanceName.view())
          for (ZActor* a : liveActors_)
            if (a->secondName == r->spawnInstanceName.view()) QueueRemoval(a);
      } else {
        for (ZActor* a : liveActors_)
          if (a != c && a->secondName == r->targetInstanceName.view()) QueueRemoval(a);
      }
      result = nullptr;
      break;
    case ACTION_MAKE_ACTIVE:
      // The previous active actor loses its flag before the switch, and the active index is looked
      // up again.
      if (world) {
        if (world->activeActor) world->activeActor->makeActive = false;
        world->activeActor = c;
        c->makeActive = true;
        FindActiveActorIndex();
      }
      break;
    case ACTION_TRANSFER_HEALTH:
      TransferHealth(c, r, result);
      break;
    case ACTION_TRANSFER_INVENTORY_TO:
    case ACTION_APPLY_INVENTORY_TO:
      TransferInventory(c, r, result);
      break;
    case ACTION_CREATE_PARTICLE_SYSTEM:
      RequestParticles(c, r, true);
      break;
    case ACTION_PLAY_SOUND:
      PlaySoundCopy(c, r);
      break;
    case ACTION_DISPLAY_MESSAGE:
      ShowMessageFile(r);
      break;
    case ACTION_DISPLAY_BITMAP:
      if (ZGuiWindow* bitmap = FindBitmapOfImage(r->actionName.view())) {
        bool show = true;
        c->SendGuiEvent(GUI_EVENT_SHOW, bitmap->id, &show, 0.0f, false);
      }
      break;
    case ACTION_CHANGE_TEXTURE:
      ApplyTextureChange(c, r);
      break;
    default:
      break;
  }
}

void ZActorManager::TransferHealth(ZActor* c, const ZActorEvent* r, ZActor*& result) {
  // The giver cannot pay itself. The slider gets a percentage, the text box the raw health; an id
  // below zero means no widget. removeGiver removes the giver even when no receiver took anything.
  ZActor* receiver = LivePlayer();
  if (receiver && receiver != c) {
    receiver->ChangeHealth(r->healthAmount);
    if (receiver->healthSliderId >= 0) {
      float percent = HealthPercent(receiver->health, receiver->maxHealth);
      receiver->SendGuiEvent(GUI_EVENT_SLIDER_VALUE, receiver->healthSliderId, &percent, 0.0f, true);
    }
    if (receiver->healthTextBoxId >= 0) {
      float health = receiver->health;
      receiver->SendGuiEvent(GUI_EVENT_NUMBER, receiver->healthTextBoxId, &health, 0.0f, true);
    }
  }
  if (r->removeGiver) {
    QueueRemoval(c);
    result = nullptr;
  }
}

void ZActorManager::TransferInventory(ZActor* c, const ZActorEvent* r, ZActor*& result) {
  ZWorld* world = engine_ ? engine_->world : nullptr;
  ZActor* receiver = LivePlayer();
  // Checked in order: a distinct receiver, both live, strictly within radiusSquared, a valid item,
  // affordability and requirements; any failure returns with nothing changed and result kept.
  if (!world || !receiver || receiver == c) return;
  const int ci = LiveIndex(c), ri = LiveIndex(receiver);
  if (ci < 0 || ri < 0 || !(CurrentDistance(ci, ri) < r->radiusSquared)) return;
  // A name that matched no registered item is stored as -1.
  if (r->inventoryIndex < 0 || static_cast<size_t>(r->inventoryIndex) >= world->inventory.size()) return;
  ZInventory* item = world->inventory[static_cast<size_t>(r->inventoryIndex)];
  if (!item) return;

  // Only transfer-to with payWithBudget charges; a cost equal to the budget is still affordable.
  const bool pays = r->kind == ACTION_TRANSFER_INVENTORY_TO && r->payWithBudget;
  if (pays && item->GetCost() > receiver->budget) return;
  if (r->kind == ACTION_APPLY_INVENTORY_TO && r->checkRequirements) {
    // need[0] is the health requirement, need[1] to need[3] those of the three attributes.
    float need[ZInventory::kRequirementCount];
    item->GetRequirements(need);
    if (!(receiver->health >= need[0])) return;
    for (int i = 0; i < 3; ++i)
      if (!(receiver->attributes[i] >= need[i + 1])) return;
  }
  // Nothing moves unless the giver actually held the item; after a transfer the giver is always
  // removed.
  if (!c->TakeInventoryItem(item)) return;
  receiver->AddInventoryItem(item);
  if (pays) receiver->budget -= item->GetCost();
  // The receipt reaction: the first inventory-amount record's clip; the
  // amount is not compared.
  const std::vector<ZActorEvent*>& receipt = receiver->events[EVENTS_ON_INVENTORY_AMOUNT];
  if (!receipt.empty()) StartByName(receiver, receipt.front()->actionName.view());
  QueueRemoval(c);
  result = nullptr;
}

void ZActorManager::ShowMessageFile(const ZActorEvent* r) {
  ZWorld* world = engine_ ? engine_->world : nullptr;
  if (!world || !world->guiManager) return;
  // Without the message box or a readable file nothing is shown.
  auto* box = dynamic_cast<ZGuiTextBox*>(world->guiManager->FindWindow(engine_->messageBox));
  if (!box) return;
  ZString text;
  if (!ReadMessageFile(engine_, r->messageFileName.view(), text)) return;
  box->SetText(text);
  box->SetDisplayTime(r->messageDisplayTime);
}

// ---- Player control -------------------------------------------------------

void ZActorManager::StartPlayerWalk(ZActor* p, bool backward) {
  ZWorld* world = engine_ ? engine_->world : nullptr;
  ZCamera* camera = world ? world->currentCamera : nullptr;
  const uint8_t wanted = backward ? 1 : 0;
  // Changing direction on a camera path mirrors the play time so the clip continues from the same
  // pose: duration 4 at time 1 becomes 3.
  if (p->reverse != wanted) {
    p->reverse = wanted;
    // On a camera path the clip runs the other way from where it stands.
    if (p->followedOnPath && p->currentClip >= 0 && static_cast<size_t>(p->currentClip) < p->clips.size()) {
      const size_t clip = static_cast<size_t>(p->currentClip);
      p->clipPlayTime = p->clips[clip].duration - p->clipPlayTime;
      for (ZObject* part : p->objects)
        if (part && clip < part->tracks.size()) part->tracks[clip].reverse = wanted;
    }
  }
  if (p->followedOnPath) {
    p->animationPaused = false;
    p->walking = true;
    return;
  }
  if (camera) camera->SetHeadingLocked(false);
  p->SetAnimationEnded();
  // If the walk action fails or leaves no valid clip, walking stays false.
  if (!p->StartWalkAction() || p->currentClip < 0 || static_cast<size_t>(p->currentClip) >= p->clips.size()) return;
  p->walking = true;
  p->readyForAnimation = false;
  float& speed = p->clips[static_cast<size_t>(p->currentClip)].movementSpeed;
  // The sign is stored in the clip table itself: negative for backward, positive for forward, and
  // it stays until the next start.
  if (backward ? speed > 0.0f : speed < 0.0f) speed = -speed;
}

void ZActorManager::StopPlayerWalk(ZActor* p) {
  // On a camera path the walk only pauses; otherwise a random idle clip starts, and with none the
  // action type and every part's track become -1.
  if (p->followedOnPath) {
    p->animationPaused = true;
    p->walking = false;
    return;
  }
  p->walking = false;
  p->SetAnimationEnded();
  p->readyForAnimation = true;
  p->reverse = 0;
  const std::vector<ZString> idle = p->ListAnimationsByType(kAnimIdle);
  if (!idle.empty()) {
    const size_t pick = static_cast<size_t>(plat::UiRandom().Next()) % idle.size();
    p->StartAnimationByName(idle[pick].c_str());
    return;
  }
  p->currentActionType = -1;
  for (ZObject* part : p->objects)
    if (part) part->currentTrack = -1;
}

void ZActorManager::UpdatePlayerControl(float dt) {
  if (!engine_) return;
  ZActor* p = engine_->keyboardActor;
  // An attacking or dying avatar takes no keys; the toggles still run in
  // UpdateKeyToggles, which sees the releases left unread here.
  if (p && (p->currentActionType == kAnimAttack || p->currentActionType == kAnimDeath)) return;
  if (p) {
    const bool forward = engine_->moveForward != 0;
    const bool backward = engine_->moveBack != 0;
    // A walk starts only from standing and stops only when neither key is held; switching
    // direction while walking is not applied here.
    if (!p->walking) {
      // Both held: the forward start is overridden in the same call.
      if (forward) StartPlayerWalk(p, false);
      if (backward) StartPlayerWalk(p, true);
    } else if (!forward && !backward) {
      StopPlayerWalk(p);
    }
    if (engine_->moveLeft || engine_->moveRight) {
      ZWorld* world = engine_->world;
      if (world && world->currentCamera) world->currentCamera->SetHeadingLocked(false);
      // Right turns clockwise, as the camera's own turn and its swing back
      // behind the avatar do; both held keep the left turn.
      p->Turn(engine_->moveLeft ? dt : -dt);
    }
  }
  // Runs even without a keyboard actor.
  RunKeystrokeRecords(false);
}

// The time step is unused; this pass runs only the toggling bitmap and text records.
void ZActorManager::UpdateKeyToggles(float) { RunKeystrokeRecords(true); }

// ---- Keystroke records ----------------------------------------------------

void ZActorManager::RunKeystrokeRecords(bool togglesOnly) {
  ZWorld* world = engine_ ? engine_->world : nullptr;
  // A record fires on the release: a held key latches keyHeld, and the first call that sees it up
  // clears the latch and acts. A release consumed by the toggles-only pass therefore drops camera
  // switches and proximity actions.
  const uint8_t* keys = engine_ ? engine_->keyboardState : nullptr;
  // A copy: the actions start clips and switch cameras, but the list is
  // walked as it stood.
  const std::vector<ZActor*> owners = keyEventActors_;
  for (ZActor* o : owners) {
    if (LiveIndex(o) < 0) continue;
    // At most one attack starts per owner and call; the nearest target is tracked across all its
    // records.
    bool attackStarted = false;
    float nearestDistance = kNoNearestDistance;
    ZActor* nearest = nullptr;
    const std::vector<ZActorEvent*>& records = o->events[EVENTS_ON_KEYSTROKE];
    for (size_t k = 0; k < records.size(); ++k) {
      ZActorEvent* r = records[k];
      // No keyboard state or a code outside 0..255 counts as up.
      const bool down = keys && r->keyCode >= 0 && r->keyCode < 256 && keys[r->keyCode] != 0;
      if (down) {
        r->keyHeld = true;
        continue;
      }
      if (!r->keyHeld) continue;
      r->keyHeld = false;

      bool attack = false;
      switch (r->kind) {
        case ACTION_DISPLAY_BITMAP:
        case ACTION_DISPLAY_TEXT: {
          ZGuiWindow* w = nullptr;
          if (r->kind == ACTION_DISPLAY_BITMAP)
            w = FindBitmapOfImage(r->actionName.view());
          else if (world && world->guiManager)
            w = world->guiManager->FindWindow(r->guiTextBoxId);
          if (!w) break;
          // show is the inverse of hidden; a toggling record flips it afterwards, so alternate
          // releases show and hide.
          bool show = !r->hidden;
          o->SendGuiEvent(GUI_EVENT_SHOW_STICKY, w->id, &show, 0.0f, false);
          if (r->toggles) r->hidden = !r->hidden;
          break;
        }
        case ACTION_SWITCH_CAMERA:
          if (togglesOnly || !world || !r->camera) break;
          world->currentCamera = r->camera;
          r->camera->ApplyProjection();
          // The keyboard then follows the camera's navigation actor, which may be null.
          engine_->keyboardActor = r->camera->navigationActor;
          break;
        default:
          if (togglesOnly) break;
          RunProximityKeystroke(o, r, attack, nearest, nearestDistance);
          break;
      }
      // The first attack record that found a nearest target starts the attack; later ones in this
      // call are ignored.
      if (attack && nearest && !attackStarted) {
        if (world && world->currentCamera) world->currentCamera->SetHeadingLocked(true);
        StartByName(o, r->actionName.view());
        o->SetWalkTarget(nearest->position);
        o->attackTarget = nearest;
        attackStarted = true;
      }
    }
  }
}

void ZActorManager::RunProximityKeystroke(ZActor* o, ZActorEvent* r, bool& attack, ZActor*& nearest,
                                          float& nearestDistance) {
  const int clip = o->FindAnimation(r->actionName.view());
  // attack is true only when the named clip exists on the owner and is an attack clip.
  attack = clip >= 0 && static_cast<size_t>(clip) < o->clips.size() &&
           o->clips[static_cast<size_t>(clip)].type == kAnimAttack;
  const int oi = LiveIndex(o);
  if (oi < 0) return;
  // By index and bounded by the count at the start: a started clip adds no
  // actor, but the scan must not run past the matrix.
  const size_t n = liveActors_.size();
  for (size_t j = 0; j < n && j < liveActors_.size(); ++j) {
    ZActor* a = liveActors_[j];
    if (a == o || !MatchesByRule(a, r)) continue;
    const float d = CurrentDistance(oi, static_cast<int>(j));
    // Within the radius, an other-animating record starts the clip on that actor, a self record on
    // the owner, and an attack record only tracks the nearest actor for the caller to start.
    if (d < r->radiusSquared) {
      if (!r->animatesSelf) {
        StartByName(a, r->actionName.view());
      } else if (!attack) {
        StartByName(o, r->actionName.view());
      } else if (d < nearestDistance) {
        nearestDistance = d;
        nearest = a;
      }
    }
    // By instance name, only the first matching actor is considered, in or out of range.
    if (r->byInstanceName) break;
  }
}
