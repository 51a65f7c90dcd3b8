// World event words: each builds one event record on a list of the current
// camera, which owns it; the camera actor later shares the camera's lists
// and the event dispatch runs them like any actor's records. A word while
// no camera exists (a camera script before its "createcamera") stops the
// script with 4 and no message, as the camera words do.
#include <algorithm>
#include <cmath>
#include <memory>

#include "actor/actor_event.h"
#include "core/engine.h"
#include "foundation/io/key_validator.h"
#include "core/world.h"
#include "media/sound.h"
#include "media/sound_manager.h"
#include "render/camera.h"
#include "script/world_words.h"

namespace {

// A record on the camera's list (owned by the camera), or not yet given
// to it.
using Record = std::unique_ptr<ZActorEvent>;

// The key's first character as a letter's scan code, recorded as in use;
// false (the script stops with 4, no message) for anything else.
bool ReadKey(ZWorldScriptCall& call, int32_t& keyCode) {
  ZString key;
  if (!call.Token(key)) return false;
  ZKeyValidator* keys = call.engine->keyValidator;
  if (keys) return keys->ConvertKey(key, keyCode, false) == 0;
  keyCode = key.empty() ? 0 : ZKeyValidator::LetterScanCode(key[0]);
  return keyCode != 0;
}

int ReadAnimateOther(ZWorldScriptCall& call, ZActorEvent& record) {
  ZString actor, animation;
  if (!call.Name(actor) || !call.Name(animation)) return kScriptError;
  record.kind = ACTION_ANIMATE_OTHER;
  record.targetInstanceName = actor;
  record.actionName = animation;
  return kScriptOk;
}

// "jump" direction up horizontal gravity. The direction variable was
// scaled when it was defined and is scaled once more here.
int ReadJump(ZWorldScriptCall& call, ZActorEvent& record) {
  ZVec3 direction;
  float up = 0.0f, horizontal = 0.0f, gravity = 0.0f;
  if (!call.VectorVariable(direction) || !call.Number(up) || !call.Number(horizontal) || !call.Number(gravity))
    return kScriptError;
  call.engine->ApplyScriptUnitsVec3(direction);
  direction.z = 0.0f;
  call.Scale(up);
  call.Scale(horizontal);
  gravity = std::fabs(gravity);
  call.Scale(gravity);
  record.kind = ACTION_JUMP;
  record.jumpDirection = direction;
  record.jumpUpSpeed = up;
  record.jumpSpeed = horizontal;
  record.jumpGravity = -gravity;
  return kScriptOk;
}

// "teleport" position a b: the rotation (a, 0, b) as written.
int ReadTeleport(ZWorldScriptCall& call, ZActorEvent& record) {
  ZVec3 position;
  float a = 0.0f, b = 0.0f;
  if (!call.VectorVariable(position) || !call.Number(a) || !call.Number(b)) return kScriptError;
  record.kind = ACTION_TELEPORT;
  record.teleportPosition = position;
  record.teleportRotation = ZVec3(a, 0.0f, b);
  return kScriptOk;
}

int ReadWinOrLose(ZActorEvent& record, bool win) {
  record.kind = ACTION_WIN_OR_LOSE;
  record.isWin = win;
  return kScriptOk;
}

// The two corners in either order, then the record on `list` and its
// action; an action word that is not known keeps the record as made.
int RunVolumeWord(ZWorldScriptCall& call, bool enter) {
  ZCamera* camera = call.world->currentCamera;
  if (!camera) return kScriptError;
  ZVec3 a, b;
  if (!call.VectorVariable(a) || !call.VectorVariable(b)) return kScriptError;
  auto* record = new ZActorEvent();
  record->volumeMin = ZVec3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
  record->volumeMax = ZVec3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
  (enter ? camera->enterVolumeEvents : camera->exitVolumeEvents).push_back(record);
  ZString action;
  if (!call.Token(action)) return kScriptError;
  if (action == u"animate") return ReadAnimateOther(call, *record);
  if (action == u"win") return ReadWinOrLose(*record, true);
  if (action == u"lose") return ReadWinOrLose(*record, false);
  if (enter) {
    if (action == u"jump") return ReadJump(call, *record);
    if (action == u"teleport") return ReadTeleport(call, *record);
  } else if (action == u"stopsound") {
    ZString sound;
    if (!call.Name(sound)) return kScriptError;
    record->kind = ACTION_STOP_SOUND;
    record->stopSoundName = sound;
  }
  return kScriptOk;
}

int RunOnEnterVolume(ZWorldScriptCall& call) { return RunVolumeWord(call, true); }
int RunOnExitVolume(ZWorldScriptCall& call) { return RunVolumeWord(call, false); }

int RunOnEnterSphere(ZWorldScriptCall& call) {
  ZCamera* camera = call.world->currentCamera;
  if (!camera) return kScriptError;
  auto* record = new ZActorEvent();
  camera->enterSphereEvents.push_back(record);
  ZVec3 centre;
  float radius = 0.0f;
  if (!call.VectorVariable(centre) || !call.Number(radius)) return kScriptError;
  call.Scale(radius);
  record->position = centre;
  record->radiusSquared = radius * radius;
  ZString action;
  if (!call.Token(action)) return kScriptError;
  if (action == u"animate") return ReadAnimateOther(call, *record);
  return kScriptOk;
}

int RunOnProximityKeystroke(ZWorldScriptCall& call) {
  ZCamera* camera = call.world->currentCamera;
  if (!camera) return kScriptError;
  Record record(new ZActorEvent());
  float radius = 0.0f;
  if (!ReadKey(call, record->keyCode) || !call.Number(radius)) return kScriptError;
  call.Scale(radius);
  record->radiusSquared = radius * radius;
  bool isName = false;
  ZString target, animation;
  if (!(call.pos = call.parser.ReadNameOrType(call.pos, isName, target))) return kScriptError;
  if (!call.Name(animation)) return kScriptError;
  target.resize(std::min(target.size(), kScriptNameLimit));
  record->byInstanceName = isName;
  if (isName) {
    record->targetInstanceName = target;
  } else {
    record->targetName = target;
  }
  record->actionName = animation;
  camera->keystrokeEvents.push_back(record.release());
  return kScriptOk;
}

int RunOnKeystroke(ZWorldScriptCall& call) {
  ZCamera* camera = call.world->currentCamera;
  if (!camera) return kScriptError;
  Record record(new ZActorEvent());
  ZString action;
  if (!ReadKey(call, record->keyCode) || !call.Token(action)) return kScriptError;
  if (action == u"display") {
    ZString file;
    if (!call.Name(file)) return kScriptError;
    record->actionName = file;
    record->kind = ACTION_DISPLAY_BITMAP;
  } else if (action == u"showtext") {
    if (!call.Integer(record->guiTextBoxId)) return kScriptError;
    record->kind = ACTION_DISPLAY_TEXT;
    record->toggles = true;
  } else if (action == u"switchcamera") {
    ZString name;
    if (!call.Name(name)) return kScriptError;
    ZCamera* target = nullptr;
    for (ZCamera* c : call.world->cameras)
      if (c->GetName() == name) {
        target = c;
        break;
      }
    if (!target) {
      call.engine->ShowMessage(u"Camera Error", u"Camera: \"" + name + u"\" has not been created!");
      return kScriptError;
    }
    record->camera = target;
    record->kind = ACTION_SWITCH_CAMERA;
  } else {
    call.engine->ShowMessage(u"Bad Script Value", u"Script value \"" + action + u" \" is not a valid specifier");
    return kScriptError;
  }
  camera->keystrokeEvents.push_back(record.release());
  return kScriptOk;
}

// A sound that starts when the camera comes within the sound's reach of a
// point.
int RunPlaySound(ZWorldScriptCall& call) {
  ZCamera* camera = call.world->currentCamera;
  if (!camera) return kScriptError;
  ZString soundName, qualified;
  bool isName = false;
  ZVec3 position;
  if (!call.Name(soundName)) return kScriptError;
  if (!(call.pos = call.parser.ReadNameOrLink(call.pos, isName, qualified))) return kScriptError;
  if (!call.VectorVariable(position)) return kScriptError;
  ZSoundManager* sounds = call.engine->soundManager;
  ZSound* sound = sounds ? sounds->FindSound(soundName) : nullptr;
  if (!sound) {
    // Without a device the manager knows no sounds: nothing is made.
    if (sounds && sounds->GetDevice()) {
      call.engine->ShowMessage(u"Sound Error", u"Sound: " + soundName + u" has not been registered.");
      return kScriptError;
    }
    return kScriptOk;
  }
  auto* record = new ZActorEvent();
  record->kind = ACTION_PLAY_SOUND;
  record->sound.soundName = sound->GetName();
  if (isName) {
    record->sound.targetName = qualified;
  } else {
    record->sound.linkName = qualified;
  }
  record->sound.position = position;
  // The camera actor's sphere test reads this: no link object.
  record->sound.lastListenerPosition.x = 1.0e12f;
  record->position = position;
  const float reach = sound->GetMaxDistance();
  record->radiusSquared = reach * reach;
  camera->enterSphereEvents.push_back(record);
  return kScriptOk;
}

const ZScriptWord<ZWorldScriptCall> kEventWords[] = {
    {u"onentervolume", RunOnEnterVolume},
    {u"onexitvolume", RunOnExitVolume},
    {u"onentersphere", RunOnEnterSphere},
    {u"onproximitykeystroke", RunOnProximityKeystroke},
    {u"onkeystroke", RunOnKeystroke},
    {u"playsound", RunPlaySound},
};

}  // namespace

int RunWorldEventWord(ZWorldScriptCall& call) { return RunFirstEqualWord(kEventWords, call); }
