// Sound, particle, inventory and weapon words of the world and camera
// scripts. They only hand their arguments to the engine's sound manager,
// the world's particle manager (through the particle words both
// interpreters share), the world's inventory list and its weapon.
#include <algorithm>
#include <cmath>

#include "actor/inventory.h"
#include "core/engine.h"
#include "core/world.h"
#include "media/sound.h"
#include "media/sound_manager.h"
#include "script/particle_words.h"
#include "script/world_words.h"

namespace {

// Caption for sound lookup and registration errors; region errors use kRegionCaption.
constexpr ZStringView kSoundCaption = u"Sound Error";
constexpr ZStringView kRegionCaption = u"Sound System Error";

// Null when the engine has no sound manager. Each sound word then still reads its arguments and
// succeeds without effect.
ZSoundManager* Sounds(const ZWorldScriptCall& call) { return call.engine->soundManager; }

// Without a device the manager keeps no sounds, so the words skip the
// checks that look for them: a world loads the same without a sound card.
bool HasDevice(const ZWorldScriptCall& call) {
  const ZSoundManager* sounds = Sounds(call);
  return sounds && sounds->GetDevice();
}

// Always returns kScriptError, so callers can return its result directly.
int NotRegistered(ZWorldScriptCall& call, const ZString& name) {
  call.engine->ShowMessage(kSoundCaption, u"Sound: " + name + u" has not been registered.");
  return kScriptError;
}

// ---- Sounds ----

int RunSetSoundListener(ZWorldScriptCall& call) {
  ZString token;
  if (!call.Token(token)) return kScriptError;
  // Any other token, including an unknown one, selects mode 0 without a message.
  const int32_t mode = token == u"playeractor" || token == u"activeactor" ? 1 : 0;
  if (ZSoundManager* sounds = Sounds(call)) sounds->SetListenerMode(mode);
  return kScriptOk;
}

// Takes the manager member to call, so registersound and both ambient words share one path. A
// false return is reported as a duplicate, and the message names the file, not the sound.
int RegisterWith(ZWorldScriptCall& call, bool (ZSoundManager::*registerSound)(ZStringView, ZStringView)) {
  ZString name, file;
  if (!call.Name(name) || !call.String(file)) return kScriptError;
  ZSoundManager* sounds = Sounds(call);
  if (sounds && !(sounds->*registerSound)(name, file)) {
    call.engine->ShowMessage(kSoundCaption, u"Sound: " + file + u" has already been registered.");
    return kScriptError;
  }
  return kScriptOk;
}

int RunRegisterSound(ZWorldScriptCall& call) { return RegisterWith(call, &ZSoundManager::RegisterSound); }

int RunRegisterAmbientSound(ZWorldScriptCall& call) {
  return RegisterWith(call, &ZSoundManager::RegisterAmbientSound);
}

int RunSetSoundLoop(ZWorldScriptCall& call) {
  ZString name;
  if (!call.Name(name)) return kScriptError;
  ZSoundManager* sounds = Sounds(call);
  // An error only when a device exists and the name is neither an ambient nor a plain sound.
  // HasDevice being true implies sounds is non-null, so FindSound never runs on null.
  if (!(sounds && sounds->FindAmbientSound(name)) && HasDevice(call) && !sounds->FindSound(name))
    return NotRegistered(call, name);
  // For "setsoundloop s 10 2 1" the token is "10", so the position goes back and the three numbers
  // give interval 10, jitter 2 and wait 1. "playonce 3" gives wait 3 with interval and jitter 0.
  const ZChar* before = call.pos;
  ZString token;
  if (!call.Token(token)) return kScriptError;
  float interval = 0.0f, jitter = 0.0f, wait = 0.0f;
  const bool playOnce = token == u"playonce";
  if (playOnce) {
    if (!call.Number(wait)) return kScriptError;
  } else {
    // The token is the first of the three numbers.
    call.pos = before;
    if (!call.Number(interval) || !call.Number(jitter) || !call.Number(wait)) return kScriptError;
  }
  // The sign is dropped from all three values, and none is scaled.
  if (sounds) sounds->SetSoundLoop(name, std::fabs(interval), std::fabs(jitter), std::fabs(wait), playOnce);
  return kScriptOk;
}

int RunSetSoundFalloff(ZWorldScriptCall& call) {
  ZString name;
  float maxDistance = 0.0f, referenceDistance = 0.0f, rolloff = 0.0f;
  if (!call.Name(name) || !call.Number(maxDistance) || !call.Number(referenceDistance) || !call.Number(rolloff))
    return kScriptError;
  // Both distances are scaled; the rolloff is passed as read.
  call.Scale(maxDistance);
  call.Scale(referenceDistance);
  ZSoundManager* sounds = Sounds(call);
  // A false return from the manager is reported as an unregistered name.
  if (sounds && !sounds->SetSoundFalloff(name, maxDistance, referenceDistance, rolloff))
    return NotRegistered(call, name);
  return kScriptOk;
}

int RunSetSoundRectRegion(ZWorldScriptCall& call) {
  float v[4] = {};  // left, right, bottom, top
  for (float& f : v)
    if (!call.Number(f)) return kScriptError;
  // With y up, bottom and top change sign before scaling.
  if (call.engine->yUp == 1) {
    v[2] = -v[2];
    v[3] = -v[3];
  }
  for (float& f : v) call.Scale(f);
  ZSoundManager* sounds = Sounds(call);
  // The order is left, top, right, bottom, so v[3] comes before v[1]. A refusal stops the script
  // without a message.
  if (sounds && !sounds->AddRegionForNewSounds(TruncateToInt32(v[0]), TruncateToInt32(v[3]), TruncateToInt32(v[1]),
                                               TruncateToInt32(v[2])))
    return kScriptError;
  return kScriptOk;
}

int RunSoundRectRegion(ZWorldScriptCall& call) {
  ZString name;
  if (!call.Name(name)) return kScriptError;
  ZSoundManager* sounds = Sounds(call);
  // The duplicate check comes before the corner numbers are read.
  if (sounds && sounds->HasRegion(name)) {
    // The text names the world script also when a camera script declares it.
    call.engine->ShowMessage(kRegionCaption,
                             u"Sound Region: " + name + u" has been declared twice in World_script.txt.");
    return kScriptError;
  }
  float x1 = 0.0f, y1 = 0.0f, x2 = 0.0f, y2 = 0.0f;
  if (!call.Number(x1) || !call.Number(y1) || !call.Number(x2) || !call.Number(y2)) return kScriptError;
  if (call.engine->yUp == 1) {
    y1 = -y1;
    y2 = -y2;
  }
  call.Scale(x1);
  call.Scale(y1);
  call.Scale(x2);
  call.Scale(y2);
  if (sounds) {
    // The corners may come in either order. With y up, (10, -5) and (2, 8) become (10, 5) and (2,
    // -8), giving left 2, top 5, right 10, bottom -8 when scaling leaves numbers unchanged.
    sounds->AddNamedRegion(name, TruncateToInt32(std::min(x1, x2)), TruncateToInt32(std::max(y1, y2)),
                           TruncateToInt32(std::max(x1, x2)), TruncateToInt32(std::min(y1, y2)));
  }
  return kScriptOk;
}

int RunAddSoundToRegion(ZWorldScriptCall& call) {
  ZString name, region;
  if (!call.Name(name)) return kScriptError;
  ZSoundManager* sounds = Sounds(call);
  // Only ambient sounds go into regions, so a plain sound of that name counts as unregistered.
  ZSound* sound = sounds ? sounds->FindAmbientSound(name) : nullptr;
  if (HasDevice(call) && !sound) return NotRegistered(call, name);
  if (!call.Name(region)) return kScriptError;
  // sounds is non-null whenever HasDevice is true. Without a device neither check applies, and
  // with no sound found nothing is added.
  if (HasDevice(call) && !sounds->HasRegion(region)) {
    call.engine->ShowMessage(kRegionCaption, u"Sound Region: " + region + u" has not been declared.");
    return kScriptError;
  }
  if (sound) sounds->AddSoundToRegion(sound, region);
  return kScriptOk;
}

// ---- Particles ----

int RunParticle(ZWorldScriptCall& call) {
  // World scripts pass no actor template; the world's manager serves every particle word.
  return RunParticleWord(call, ZParticleWordTarget{call.world->particleManager, nullptr});
}

// ---- Inventory items ----

ZInventory* FindItem(const ZWorld& world, ZStringView name) {
  // Null entries are skipped, and the first item with an equal name is returned.
  for (ZInventory* item : world.inventory)
    if (item && item->GetName() == name) return item;
  return nullptr;
}

template <class Item>
int RegisterItem(ZWorldScriptCall& call) {
  ZString name, image;
  float value = 0.0f, cost = 0.0f;
  if (!call.Name(name)) return kScriptError;
  ZWorld& world = *call.world;
  if (FindItem(world, name)) {
    // The earlier item keeps the name; the rest of the line is dropped.
    call.engine->ShowMessage(u"Inventory Error", u"Inventory type: " + name + u" is already registered!");
    // The arguments are still read, so a malformed line fails as it would for a new item; a
    // well-formed one lets the script go on.
    if (!call.Number(value) || !call.Number(cost) || !call.String(image)) return kScriptError;
    return kScriptOk;
  }
  if (!call.Number(value) || !call.Number(cost) || !call.String(image)) return kScriptError;
  auto* item = new Item(call.engine);
  item->SetName(name);
  item->SetValue(value);
  item->SetCost(cost);
  // The image path is joined under the project's textures folder with a backslash. Value and cost
  // are passed unscaled.
  item->SetImage(call.engine->projectFolder + u"\\textures\\" + image);
  world.inventory.push_back(item);
  return kScriptOk;
}

int RunRegisterHealthItem(ZWorldScriptCall& call) { return RegisterItem<ZHealthInventory>(call); }
int RunRegisterUserInventory(ZWorldScriptCall& call) { return RegisterItem<ZUserInventory>(call); }

int RunSetInventoryRequirements(ZWorldScriptCall& call) {
  ZString name;
  if (!call.Name(name)) return kScriptError;
  ZInventory* item = FindItem(*call.world, name);
  if (!item) {
    call.engine->ShowMessage(u"Script Error", u"Could not find inventory item: " + name);
    return kScriptError;
  }
  float values[ZInventory::kRequirementCount] = {};
  // Each label is looked for from where the last number ended; one that no
  // longer occurs gives 0.
  for (int i = 0; i < 6; ++i) {
    // An end of text or line before six labels leaves the remaining entries at 0. A label that
    // cannot be read stops the script.
    const ZChar next = call.Peek();
    if (next == 0 || next == u'\r' || next == u'\n') break;  // no label left: 0
    if (!(call.pos = call.parser.ReadLabelledNumber(call.pos, u"item:", values[i]))) return kScriptError;
  }
  // The whole array is passed, even when fewer labels were read.
  item->SetRequirements(values);
  return kScriptOk;
}

// ---- The weapon ----

// The world's weapon, or null after the message for a missing one.
ZWeapon* Weapon(ZWorldScriptCall& call) {
  // The caption is empty. Callers treat a missing weapon as no error and return kScriptOk without
  // reading their arguments.
  if (!call.world->weapon) call.engine->ShowMessage(u"", u"Missing call for createFPSWeapon.");
  return call.world->weapon;
}

int RunCreateFpsWeapon(ZWorldScriptCall& call) {
  // The world owns one weapon: a second creation replaces the first.
  delete call.world->weapon;
  // Deleting null does nothing, so the first creation needs no check.
  call.world->weapon = new ZWeapon(call.engine);
  return kScriptOk;
}

int RunSetFpsSound(ZWorldScriptCall& call) {
  ZWeapon* weapon = Weapon(call);
  if (!weapon) return kScriptOk;
  ZString name;
  if (!call.Name(name)) return kScriptError;
  weapon->SetFireSound(name);
  return kScriptOk;
}

int RunSetFpsWeaponSpeed(ZWorldScriptCall& call) {
  ZWeapon* weapon = Weapon(call);
  if (!weapon) return kScriptOk;
  float speed = 0.0f;
  if (!call.Number(speed)) return kScriptError;
  // The speed is passed unscaled.
  weapon->SetValue(speed);
  return kScriptOk;
}

int RunSetFpsParticleSystem(ZWorldScriptCall& call) {
  ZWeapon* weapon = Weapon(call);
  if (!weapon) return kScriptOk;
  ZString name;
  if (!call.Name(name)) return kScriptError;
  weapon->SetParticleSystemName(name);
  return kScriptOk;
}

// "playambientsound" runs the same handler as "registerambientsound".
const ZScriptWord<ZWorldScriptCall> kMediaWords[] = {
    {u"setsoundlistener", RunSetSoundListener},
    {u"registersound", RunRegisterSound},
    {u"registerambientsound", RunRegisterAmbientSound},
    {u"playambientsound", RunRegisterAmbientSound},
    {u"setsoundloop", RunSetSoundLoop},
    {u"setsoundfalloff", RunSetSoundFalloff},
    {u"setsoundrectregion", RunSetSoundRectRegion},
    {u"soundrectregion", RunSoundRectRegion},
    {u"addsoundtoregion", RunAddSoundToRegion},
    {u"registerhealthitem", RunRegisterHealthItem},
    {u"registeruserinventory", RunRegisterUserInventory},
    {u"setinventoryrequirements", RunSetInventoryRequirements},
    {u"createfpsweapon", RunCreateFpsWeapon},
    {u"setfpssound", RunSetFpsSound},
    {u"setfpsweaponspeed", RunSetFpsWeaponSpeed},
    {u"setfpsparticlesystem", RunSetFpsParticleSystem},
};

}  // namespace

int RunWorldMediaWord(ZWorldScriptCall& call) {
  // Particle words are tried only when no media word matched. Their result, including
  // kScriptNoSuchWord, is returned as it is.
  const int result = RunFirstEqualWord(kMediaWords, call);
  if (result != kScriptNoSuchWord) return result;
  return RunParticle(call);
}
