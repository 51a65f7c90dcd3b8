// Event words of the actor script and the action words that follow them. An
// event line becomes one event record on the template's list for the event
// (or, for two forms of "oncreate", a field of the template); its action
// word sets the record's kind and fills the action fields. A record joins
// its list before its action is read, so one whose action line fails stays
// there, owned by the template like any other.
#include <algorithm>
#include <cmath>

#include "actor/actor.h"
#include "actor/inventory.h"
#include "core/engine.h"
#include "foundation/io/key_validator.h"
#include "core/world.h"
#include "media/sound.h"
#include "media/sound_manager.h"
#include "model/object.h"
#include "script/actor_words.h"

namespace {

// Used when a second word is not one the other-actor forms accept, and for a badly formed
// onproximitykeystroke line.
constexpr ZStringView kBadValueCaption = u"Bad Script Value";
constexpr ZStringView kSoundCaption = u"Sound System Error";

// A prefix test, so any longer word that begins with the prefix also matches. For example,
// "makestructureother" begins with "makestructure", which is why RunOnAnimationEnd tests for the
// longer word before the shorter one.
bool StartsWith(ZStringView s, ZStringView prefix) { return s.substr(0, prefix.size()) == prefix; }

// Appends the record to the template's list before any action word is read. A line that fails
// later leaves a record whose fields are only partly set. Each call adds exactly one record.
ZActorEvent* NewRecord(ZActorScriptCall& call, ZEventList list) {
  auto* record = new ZActorEvent();
  call.actor->events[list].push_back(record);
  return record;
}

// The other-actor forms take only their own second words.
int NotASpecifier(ZActorScriptCall& call, ZStringView token) {
  call.engine->ShowMessage(kBadValueCaption, u"Script value \"" + ZString(token) + u" \" is not a valid specifier");
  return kScriptError;
}

// Reads into a local string first, so a failed read leaves the field unchanged. The field can be
// any type that a ZString assigns to.
template <typename Field>
bool ReadName(ZActorScriptCall& call, Field& field) {
  ZString s;
  if (!call.Name(s)) return false;
  field = s;
  return true;
}

// A "name:"/"type:" target: by instance name or by template name.
bool ReadTarget(ZActorScriptCall& call, ZActorEvent& r) {
  // The parser's result replaces call.pos, so a null result both ends the read and leaves call.pos
  // null. The flag decides which of the two name fields receives the name; the other field is not
  // touched.
  bool isName = false;
  ZString name;
  if (!(call.pos = call.parser.ReadNameOrType(call.pos, isName, name))) return false;
  r.byInstanceName = isName;
  (isName ? r.targetInstanceName : r.targetName) = name;
  return true;
}

// A distance, scaled and squared.
bool ReadRadius(ZActorScriptCall& call, float& radiusSquared) {
  // The distance is scaled and then squared. If Scale turned 3 into 6, the field would receive 36.
  float d = 0.0f;
  if (!call.Number(d)) return false;
  call.Scale(d);
  radiusSquared = d * d;
  return true;
}

// A vector variable as a rotation: converted once more in y-up scripts.
bool ReadRotationVariable(ZActorScriptCall& call, ZVec3& rotation) {
  // The vector variable is read as usual, then converted again, but only when the engine's yUp is
  // exactly 1.
  if (!call.VectorVariable(rotation)) return false;
  if (call.engine->yUp == 1) ConvertScriptCoordinates(rotation);
  return true;
}

// The index of the registered item of that name; -1 for none, so that a
// misspelt name hands over no item at all.
int32_t InventoryIndex(const ZActorScriptCall& call, ZStringView name) {
  // Without a world there are no items, so the result is -1. Null slots are skipped, and the first
  // item with an equal name wins.
  if (!call.world) return -1;
  const std::vector<ZInventory*>& items = call.world->inventory;
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i] && items[i]->GetName() == name) return static_cast<int32_t>(i);
  return -1;
}

// The clip of the quoted name, compared with every clip's name lower-cased
// in place; the clip count when none has it.
int32_t ClipIndex(ZActorScriptCall& call, ZStringView name) {
  // Each clip's name is lower-cased as the scan reaches it. Clips after a match keep their case,
  // and the lowered names stay in the template. The name passed in is compared as given. On a miss
  // the result equals clips.size(): RunOnAnimationEnd checks for this, but RunOnAnimationStart
  // stores it unchecked.
  std::vector<ZAnimation>& clips = call.actor->clips;
  for (size_t i = 0; i < clips.size(); ++i) {
    clips[i].name = plat::ToLower(clips[i].name);
    if (clips[i].name == name) return static_cast<int32_t>(i);
  }
  return static_cast<int32_t>(clips.size());
}

// "toggle" 2, "true" 1, "false" 0; -1 for any other token.
int32_t ModeOf(ZStringView token) {
  // The results are stored directly as clip or record modes. Callers either ignore -1
  // (maketerrain, makestructure) or clamp it to 0 (makestructureother).
  if (token == u"toggle") return 2;
  if (token == u"true") return 1;
  if (token == u"false") return 0;
  return -1;
}

// Returns the first part whose name is exactly equal, or null when there is none.
ZObject* FindPart(ZActor& a, ZStringView name) {
  for (ZObject* o : a.objects)
    if (o->name == name) return o;
  return nullptr;
}

// "fixed" (endless, -1) or a number, with the number reader's message.
bool ReadLifetime(ZActorScriptCall& call, float& lifetime) {
  // The position is saved so that a token other than "fixed" can be read again by Number. That way
  // a bad value gets the number reader's own message instead of being consumed here.
  const ZChar* before = call.pos;
  ZString token;
  if (!call.Token(token)) return false;
  if (token == u"fixed") {
    lifetime = -1.0f;
    return true;
  }
  call.pos = before;
  return call.Number(lifetime);
}

// ---- Action forms ----

// The particle request: template, "name:"/"link:" string, position
// variable, the start delay in the long form, then "fixed" or a lifetime.
int ReadParticleForm(ZActorScriptCall& call, ZActorEvent& r, bool withDelay) {
  // The kind is set before anything is read, so a line that fails still leaves a particle record.
  // The name or link is cut to kScriptNameLimit. The short form, used by oncreate, has no start
  // delay.
  r.kind = ACTION_CREATE_PARTICLE_SYSTEM;
  ZParticleParams& p = r.particleParams;
  if (!ReadName(call, p.templateName)) return kScriptError;
  bool isName = false;
  ZString name;
  if (!(call.pos = call.parser.ReadNameOrLink(call.pos, isName, name))) return kScriptError;
  if (name.size() > kScriptNameLimit) name.resize(kScriptNameLimit);
  (isName ? p.instanceName : p.linkName) = name;
  if (!call.VectorVariable(p.position)) return kScriptError;
  if (withDelay && !call.Number(p.startDelay)) return kScriptError;
  return ReadLifetime(call, p.lifetime) ? kScriptOk : kScriptError;
}

// Reads the same template and "name:"/"link:" pair as the create form, without the position and
// lifetime.
int ReadKillParticle(ZActorScriptCall& call, ZActorEvent& r) {
  r.kind = ACTION_KILL_PARTICLE_SYSTEM;
  if (!ReadName(call, r.particleParams.templateName)) return kScriptError;
  bool isName = false;
  ZString name;
  if (!(call.pos = call.parser.ReadNameOrLink(call.pos, isName, name))) return kScriptError;
  if (name.size() > kScriptNameLimit) name.resize(kScriptNameLimit);
  (isName ? r.particleParams.instanceName : r.particleParams.linkName) = name;
  return kScriptOk;
}

// The sound request. A file name alone is registered under a generated
// name and plays at the camera; a registered sound with a "name:" or
// "link:" string plays at an offset, or at the camera for "ambient".
int ReadSoundForm(ZActorScriptCall& call, ZActorEvent& r) {
  // After the file name, one token is peeked. If it contains neither "name" nor "link" anywhere,
  // the file-only form applies and that peeked token stays consumed.
  ZSoundManager* sounds = call.engine->soundManager;
  ZString file;
  if (!call.Name(file)) return kScriptError;
  const ZChar* afterSound = call.pos;
  ZString token;
  if (!call.Token(token)) return kScriptError;
  if (token.find(u"name") == ZString::npos && token.find(u"link") == ZString::npos) {
    // Each template that plays the file gets a registration of its own.
    ZString generated = file + u"_REG0";
    // Tries file_REG0, then file_REG1, file_REG2 and so on, until RegisterSound accepts one. If
    // _REG0 and _REG1 are refused, the record plays file_REG2. Without a sound manager no attempt
    // is made, and the record keeps file_REG0.
    for (int n = 1; sounds && !sounds->RegisterSound(generated, file); ++n)
      generated = plat::Format(u"%s%s%d", file, ZStringView(u"_REG"), n);
    r.kind = ACTION_PLAY_SOUND;
    r.sound.soundName = generated;
    r.sound.atCamera = true;
    return kScriptOk;
  }
  // Rewinds so the peeked token is parsed again, this time as the "name:"/"link:" string.
  call.pos = afterSound;
  bool isName = false;
  ZString target;
  if (!(call.pos = call.parser.ReadNameOrLink(call.pos, isName, target))) return kScriptError;
  if (target.size() > kScriptNameLimit) target.resize(kScriptNameLimit);
  ZString place;
  if (!call.Token(place)) return kScriptError;
  ZVec3 offset;
  // For "ambient" the offset is left as constructed. Any other token is taken as the name of a
  // vector variable.
  if (place == u"ambient") {
    r.sound.atCamera = true;
  } else if (!call.VectorVariableNamed(place, offset)) {
    return kScriptError;
  }
  // In a silent world a missing sound returns OK, and no kind has been set on the record by this
  // form. With a device present, a missing sound is an error.
  ZSound* sound = sounds ? sounds->FindSound(file) : nullptr;
  if (!sound) {
    if (!sounds || !sounds->GetDevice()) return kScriptOk;  // silent world: the record does nothing
    call.engine->ShowMessage(kSoundCaption, u"Sound: " + file + u" has not yet been registered.");
    return kScriptError;
  }
  r.kind = ACTION_PLAY_SOUND;
  r.sound.soundName = file;
  // For a link, every link of the sound with that name is checked against the model's parts. The
  // last match sets linkPartName. If no link has the name, linkPartName stays unset.
  if (isName) {
    r.sound.targetName = target;
  } else {
    r.sound.linkName = target;
    for (const ZSoundLink& link : sound->GetLinks()) {
      if (link.linkName != target) continue;
      if (!FindPart(*call.actor, link.partName)) {
        call.engine->ShowMessage(kSoundCaption,
                                 u"Sound Link object: \"" + target + u"\" is not part of the model.");
        return kScriptError;
      }
      r.sound.linkPartName = link.partName;
    }
  }
  // The offset becomes the record's position as well as the sound's current and last source
  // positions.
  r.position = r.sound.position = r.sound.lastSourcePosition = offset;
  // The trigger radius is the sound's maximum distance, squared to match ReadRadius. A reach of 50
  // gives 2500.
  const float reach = sound->GetMaxDistance();
  r.radiusSquared = reach * reach;
  return kScriptOk;
}

// The texture change: an optional "name:"/"type:" target (else this
// template), the part, the texture to replace and the new one, both under
// the project's textures folder.
int ReadTextureForm(ZActorScriptCall& call, ZActorEvent& r) {
  // Without a target, the record names this template by its first name in targetName, and
  // byInstanceName is left as it was. Both paths are lower-cased whole, folder included, so
  // "Wall.BMP" becomes the lower-cased project folder followed by \textures\wall.bmp.
  r.kind = ACTION_CHANGE_TEXTURE;
  if (call.NextBeginsWithName()) {
    if (!ReadTarget(call, r)) return kScriptError;
  } else {
    r.targetName = call.actor->firstName;
  }
  ZString part, from, to;
  if (!call.Name(part) || !call.String(from) || !call.String(to)) return kScriptError;
  const ZString folder = call.engine->projectFolder + u"\\textures\\";
  ZTextureChange change;
  change.partName = part;
  change.oldPath = plat::ToLower(folder + from);
  change.newPath = plat::ToLower(folder + to);
  r.textureChange = change;
  return kScriptOk;
}

// Always targets an instance, then reads the clip to start on it.
int ReadAnimateOther(ZActorScriptCall& call, ZActorEvent& r) {
  r.kind = ACTION_ANIMATE_OTHER;
  r.byInstanceName = true;
  return ReadName(call, r.targetInstanceName) && ReadName(call, r.actionName) ? kScriptOk : kScriptError;
}

int ReadRemoveOther(ZActorScriptCall& call, ZActorEvent& r) {
  r.kind = ACTION_REMOVE_OTHER;
  r.byInstanceName = true;
  return ReadName(call, r.targetInstanceName) ? kScriptOk : kScriptError;
}

// Template, position variable, rotation variable (converted once more).
int ReadCreateActor(ZActorScriptCall& call, ZActorEvent& r) {
  // byInstanceName is cleared so that targetName is read as a template name. Callers that need an
  // instance name set the flag again.
  r.kind = ACTION_CREATE_ACTOR;
  r.byInstanceName = false;
  if (!ReadName(call, r.targetName) || !call.VectorVariable(r.position) || !ReadRotationVariable(call, r.rotation))
    return kScriptError;
  return kScriptOk;
}

// Fills targetInstanceName without touching byInstanceName.
int ReadChangeHealth(ZActorScriptCall& call, ZActorEvent& r) {
  r.kind = ACTION_CHANGE_HEALTH;
  return ReadName(call, r.targetInstanceName) && call.Number(r.healthAmount) ? kScriptOk : kScriptError;
}

// ---- Left click ----

int RunLeftClickAction(ZActorScriptCall& call, ZActorEvent& r, ZStringView word) {
  // Returns kScriptNoSuchWord, changing nothing, when the word is none of these. RunOnLeftClick
  // then reads the word again as another actor's name.
  if (word == u"makeactive") {
    r.kind = ACTION_MAKE_ACTIVE;
    return ReadName(call, r.actionName) ? kScriptOk : kScriptError;
  }
  if (word == u"animate") {
    r.kind = ACTION_ANIMATE;
    return ReadName(call, r.actionName) ? kScriptOk : kScriptError;
  }
  if (word == u"animateother") return ReadAnimateOther(call, r);
  if (word == u"createactor") {
    // Any nonzero result from ReadCreateActor ends the line there. Only a zero result goes on to
    // read the spawned instance's name.
    if (int rc = ReadCreateActor(call, r)) return rc;
    return ReadName(call, r.spawnInstanceName) ? kScriptOk : kScriptError;
  }
  if (word == u"changehealth") return ReadChangeHealth(call, r);
  if (word == u"transferhealth") {
    r.kind = ACTION_TRANSFER_HEALTH;
    return call.Number(r.healthAmount) && call.Bool(r.removeGiver) ? kScriptOk : kScriptError;
  }
  // Both words read an item and a radius. The apply form then reads one flag, and the transfer
  // form reads two. An unknown item gives index -1.
  if (word == u"transferinventoryto" || word == u"applyinventoryto") {
    const bool transfer = word == u"transferinventoryto";
    r.kind = transfer ? ACTION_TRANSFER_INVENTORY_TO : ACTION_APPLY_INVENTORY_TO;
    ZString item;
    if (!call.Name(item)) return kScriptError;
    r.inventoryIndex = InventoryIndex(call, item);
    if (!ReadRadius(call, r.radiusSquared)) return kScriptError;
    if (!transfer) return call.Bool(r.checkRequirements) ? kScriptOk : kScriptError;
    return call.Bool(r.payWithBudget) && call.Bool(r.removeGiver) ? kScriptOk : kScriptError;
  }
  if (word == u"transferinventoryfrom") {
    r.kind = ACTION_TRANSFER_INVENTORY_FROM;
    return ReadRadius(call, r.radiusSquared) ? kScriptOk : kScriptError;
  }
  if (word == u"createparticlesystem") return ReadParticleForm(call, r, true);
  if (word == u"killparticlesystem") return ReadKillParticle(call, r);
  if (word == u"playsound") return ReadSoundForm(call, r);
  if (word == u"remove") {
    r.kind = ACTION_REMOVE;
    return kScriptOk;
  }
  if (word == u"removeother") return ReadRemoveOther(call, r);
  if (word == u"displaymessage") {
    r.kind = ACTION_DISPLAY_MESSAGE;
    ZString file;
    if (!call.String(file)) return kScriptError;
    r.messageFileName = file;
    return call.Number(r.messageDisplayTime) ? kScriptOk : kScriptError;
  }
  if (word == u"displaytext") {
    r.kind = ACTION_DISPLAY_TEXT;
    return call.Integer(r.guiTextBoxId) ? kScriptOk : kScriptError;
  }
  if (word == u"displaybitmap") {
    r.kind = ACTION_DISPLAY_BITMAP;
    return ReadName(call, r.actionName) ? kScriptOk : kScriptError;
  }
  if (word == u"changetexture") return ReadTextureForm(call, r);
  // Reads a colour variable, then one number per fogValues slot, in order. The first failed number
  // ends the line.
  if (word == u"changefog") {
    r.kind = ACTION_CHANGE_FOG;
    if (!call.VectorVariable(r.fogColour)) return kScriptError;
    for (float& v : r.fogValues)
      if (!call.Number(v)) return kScriptError;
    return kScriptOk;
  }
  return kScriptNoSuchWord;
}

int RunOnLeftClick(ZActorScriptCall& call) {
  // The position after the event word is saved before anything is read. If the first token is not
  // an action, the line is parsed again from here, reusing the record already appended.
  const ZChar* afterWord = call.pos;
  ZActorEvent& r = *NewRecord(call, EVENTS_ON_LEFT_CLICK);
  ZString token;
  if (!call.Token(token)) return kScriptError;
  const int rc = RunLeftClickAction(call, r, token);
  if (rc != kScriptNoSuchWord) return rc;
  // Another actor's click: its instance name, then what happens.
  call.pos = afterWord;
  r.byInstanceName = true;
  if (!ReadName(call, r.targetInstanceName)) return kScriptError;
  // Enables this template whenever the line names another actor's click.
  call.actor->enabled = true;
  ZString second;
  if (!call.Token(second)) return kScriptError;
  if (second == u"createactor") {
    if (int code = ReadCreateActor(call, r)) return code;
    // ReadCreateActor has just cleared this flag, so it is set again for the other-actor form.
    r.byInstanceName = true;
    // A bare token: quotation marks stay part of the name.
    ZString instance;
    if (!call.Token(instance)) return kScriptError;
    r.spawnInstanceName = instance;
    return kScriptOk;
  }
  if (second == u"remove") {
    // Removing another actor: the instance to remove goes in spawnInstanceName.
    r.kind = ACTION_REMOVE_OTHER;
    return ReadName(call, r.spawnInstanceName) ? kScriptOk : kScriptError;
  }
  return NotASpecifier(call, second);
}

// ---- Keys and proximity ----

int RunOnProximityKeystroke(ZActorScriptCall& call) {
  // The record is appended first. The key must convert with a zero result, then the radius and a
  // "name:"/"type:" target are read.
  ZActorEvent& r = *NewRecord(call, EVENTS_ON_KEYSTROKE);
  ZString key;
  if (!call.Token(key)) return kScriptError;
  // Only letters are keys; the validator refuses anything else silently.
  ZKeyValidator* keys = call.engine->keyValidator;
  // A missing validator, or any nonzero conversion result, ends the line with an error.
  if (!keys || keys->ConvertKey(key, r.keyCode, false) != 0) return kScriptError;
  if (!ReadRadius(call, r.radiusSquared) || !ReadTarget(call, r)) return kScriptError;
  ZString action;
  if (!call.Token(action)) return kScriptError;
  if (action != u"animate" && action != u"animateother") {
    call.engine->ShowMessage(kBadValueCaption, u"File \"" + call.parser.FileName() +
                                                   u"\"\nonproximitykeystroke command is not in a valid format.");
    return kScriptError;
  }
  // Both accepted actions read one clip name. The flag alone tells whether it plays on this actor
  // or on the target.
  r.animatesSelf = action == u"animate";
  return ReadName(call, r.actionName) ? kScriptOk : kScriptError;
}

// Shared by both proximity words; onLeave alone tells them apart. The action is read with Name,
// and any word other than brighten or enable is taken as a clip name.
int ProximityRecord(ZActorScriptCall& call, bool onLeave) {
  ZActorEvent& r = *NewRecord(call, EVENTS_ON_PROXIMITY);
  r.onLeave = onLeave;
  if (call.NextBeginsWithName()) {
    if (!ReadTarget(call, r)) return kScriptError;
  } else {
    // Without a target the camera comes near.
    r.targetInstanceName = u"camera";
    r.byInstanceName = true;
  }
  if (!ReadRadius(call, r.radiusSquared)) return kScriptError;
  ZString action;
  if (!call.Name(action)) return kScriptError;
  if (action == u"brighten") {
    // The actor starts dimmed until something comes near.
    call.actor->brightenEnabled = 1;
    call.actor->dimmed = 1;
    r.kind = ACTION_BRIGHTEN;
  } else if (action == u"enable") {
    // The template is disabled from the moment the line is read.
    call.actor->enabled = false;
    r.kind = ACTION_ENABLE;
  } else {
    r.actionName = action;
    r.kind = ACTION_ANIMATE;
  }
  return kScriptOk;
}

int RunOnProximity(ZActorScriptCall& call) { return ProximityRecord(call, false); }
int RunOnProximityLeave(ZActorScriptCall& call) { return ProximityRecord(call, true); }

// ---- Clips ----

int RunOnAnimationStart(ZActorScriptCall& call) {
  // An unknown clip name stores the clip count unchecked. An action word that is not listed leaves
  // a record with no kind set.
  ZActorEvent& r = *NewRecord(call, EVENTS_ON_ANIMATION_START);
  ZString name;
  if (!call.String(name)) return kScriptError;
  r.animationIndex = ClipIndex(call, name);
  ZString action;
  if (!call.Token(action)) return kScriptError;
  if (action == u"animateother") return ReadAnimateOther(call, r);
  if (action == u"createparticlesystem") return ReadParticleForm(call, r, true);
  if (action == u"playsound") return ReadSoundForm(call, r);
  if (action == u"changetexture") return ReadTextureForm(call, r);
  return kScriptOk;  // any other word: a record that does nothing
}

int RunOnAnimationEnd(ZActorScriptCall& call) {
  ZString name;
  if (!call.String(name)) return kScriptError;
  const int32_t clip = ClipIndex(call, name);
  // An unknown clip ends the line successfully, with no record and the rest of the line unread.
  if (clip >= static_cast<int32_t>(call.actor->clips.size())) return kScriptOk;
  ZAnimation& animation = call.actor->clips[static_cast<size_t>(clip)];
  // Saved so that the fallback case can read the action token again as a clip name.
  const ZChar* afterName = call.pos;
  ZActor& a = *call.actor;
  ZString action;
  if (!call.Token(action)) return kScriptError;

  // The clip's own changes: no record.
  if (StartsWith(action, u"maketerrain")) {
    ZString mode;
    if (!call.Token(mode)) return kScriptError;
    // An unknown mode word leaves the clip's mode as it was.
    if (ModeOf(mode) >= 0) animation.terrainMode = ModeOf(mode);
    return kScriptOk;
  }
  if (!StartsWith(action, u"makestructureother") && StartsWith(action, u"makestructure")) {
    ZString mode;
    if (!call.Token(mode)) return kScriptError;
    if (ModeOf(mode) >= 0) animation.structureMode = ModeOf(mode);
    // Both collision flags of the template are cleared, whatever the mode.
    a.othersCollideAgainst = a.collidesAgainstOthers = false;
    return kScriptOk;
  }

  // The record is appended only once the clip is known and the line is not one of the clip's own
  // changes.
  ZActorEvent& r = *NewRecord(call, EVENTS_ON_ANIMATION_END);
  r.animationIndex = clip;
  if (StartsWith(action, u"makestructureother")) {
    r.kind = ACTION_MAKE_STRUCTURE_OTHER;
    ZString mode;
    if (!ReadName(call, r.targetInstanceName) || !call.Token(mode)) return kScriptError;
    // An unknown mode is clamped to 0, so "false", "true" and "toggle" give 0, 1 and 2, and
    // anything else gives 0.
    r.structureMode = std::max(ModeOf(mode), 0);
    a.othersCollideAgainst = a.collidesAgainstOthers = false;
    return kScriptOk;
  }
  if (action == u"animateother") return ReadAnimateOther(call, r);
  if (action == u"createactor") return ReadCreateActor(call, r);
  if (action == u"createparticlesystem") return ReadParticleForm(call, r, true);
  if (action == u"remove") {
    r.kind = ACTION_REMOVE;
    return kScriptOk;
  }
  if (action == u"removeother") return ReadRemoveOther(call, r);
  if (action == u"display") {
    r.kind = ACTION_DISPLAY_BITMAP;
    return ReadName(call, r.actionName) ? kScriptOk : kScriptError;
  }
  // The game ends when the clip does; the record itself does nothing.
  if (action == u"win") {
    animation.winsGame = 1;
    return kScriptOk;
  }
  if (action == u"lose") {
    animation.losesGame = 1;
    return kScriptOk;
  }
  if (action == u"changehealth") {
    r.kind = ACTION_CHANGE_HEALTH;
    return ReadTarget(call, r) && call.Number(r.healthAmount) ? kScriptOk : kScriptError;
  }
  // Any other token: the line names the animation to start.
  call.pos = afterName;
  // The action token is read again from afterName as the name of the clip to start.
  r.kind = ACTION_ANIMATE;
  return ReadName(call, r.actionName) ? kScriptOk : kScriptError;
}

// ---- Volumes ----

// Two corners in any order; the record joins its list once they are read.
ZActorEvent* VolumeRecord(ZActorScriptCall& call, ZEventList list) {
  // Both corners are read before the record is created, so unlike the other events a failed corner
  // adds no record. Corners (1,5,0) and (3,2,4) give a min of (1,2,0) and a max of (3,5,4).
  ZVec3 a, b;
  if (!call.VectorVariable(a) || !call.VectorVariable(b)) return nullptr;
  ZActorEvent* r = NewRecord(call, list);
  r->volumeMin = ZVec3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
  r->volumeMax = ZVec3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
  return r;
}

// Returns false, leaving the record untouched, for any word other than "win" or "lose".
bool WinOrLose(ZActorEvent& r, ZStringView action) {
  if (action != u"win" && action != u"lose") return false;
  r.kind = ACTION_WIN_OR_LOSE;
  r.isWin = action == u"win";
  return true;
}

int RunOnEnterVolume(ZActorScriptCall& call) {
  ZActorEvent* record = VolumeRecord(call, EVENTS_ON_ENTER_VOLUME);
  ZString action;
  if (!record || !call.Token(action)) return kScriptError;
  ZActorEvent& r = *record;
  if (WinOrLose(r, action)) return kScriptOk;
  // In a volume, "animate" reads a target instance and a clip, and so makes an animate-other
  // record.
  if (action == u"animate") {
    r.kind = ACTION_ANIMATE_OTHER;
    return ReadName(call, r.targetInstanceName) && ReadName(call, r.actionName) ? kScriptOk : kScriptError;
  }
  if (action == u"teleport") {
    r.kind = ACTION_TELEPORT;
    return call.VectorVariable(r.teleportPosition) && ReadRotationVariable(call, r.teleportRotation) ? kScriptOk
                                                                                                    : kScriptError;
  }
  if (action == u"jump") {
    r.kind = ACTION_JUMP;
    // The variable was scaled when it was defined; the jump scales it again.
    if (!call.VectorVariable(r.jumpDirection)) return kScriptError;
    // The variable is converted by the engine's script units, then its z is dropped, so only its
    // horizontal part is kept.
    call.engine->ApplyScriptUnitsVec3(r.jumpDirection);
    r.jumpDirection.z = 0.0f;
    float v[3] = {};
    for (float& n : v) {
      if (!call.Number(n)) return kScriptError;
      call.Scale(n);
    }
    r.jumpUpSpeed = v[0];
    r.jumpSpeed = v[1];
    // Gravity is forced downward after scaling. Both 9.8 and -9.8 become the negative of the
    // scaled 9.8.
    r.jumpGravity = -std::fabs(v[2]);
    return kScriptOk;
  }
  // An unknown action keeps a record with only its volume set.
  return kScriptOk;
}

int RunOnExitVolume(ZActorScriptCall& call) {
  ZActorEvent* record = VolumeRecord(call, EVENTS_ON_EXIT_VOLUME);
  ZString action;
  if (!record || !call.Token(action)) return kScriptError;
  // "stopsound" is the only other word read; any other word keeps a record with only its volume
  // set.
  if (WinOrLose(*record, action)) return kScriptOk;
  if (action == u"stopsound") {
    record->kind = ACTION_STOP_SOUND;
    return ReadName(call, record->stopSoundName) ? kScriptOk : kScriptError;
  }
  return kScriptOk;
}

// ---- Inventory, removal, health, creation ----

int RunOnInventoryAmount(ZActorScriptCall& call) {
  ZActorEvent& r = *NewRecord(call, EVENTS_ON_INVENTORY_AMOUNT);
  // Reads an integer amount, then the name stored in actionName.
  return call.Integer(r.inventoryAmount) && ReadName(call, r.actionName) ? kScriptOk : kScriptError;
}

int RunOnRemove(ZActorScriptCall& call) {
  const ZChar* afterWord = call.pos;
  ZActorEvent& r = *NewRecord(call, EVENTS_ON_REMOVE);
  ZString action;
  if (!call.Token(action)) return kScriptError;
  if (action == u"createparticlesystem") return ReadParticleForm(call, r, true);
  // Unlike the click form, this reads only a template name, with no position, rotation or
  // byInstanceName change.
  if (action == u"createactor") {
    r.kind = ACTION_CREATE_ACTOR;
    return ReadName(call, r.targetName) ? kScriptOk : kScriptError;
  }
  if (action == u"killparticlesystem") return ReadKillParticle(call, r);
  if (action == u"changehealth") return ReadChangeHealth(call, r);
  // Another actor's health changes when one of this name goes.
  call.pos = afterWord;
  r.byInstanceName = true;
  if (!ReadName(call, r.targetInstanceName)) return kScriptError;
  ZString second;
  if (!call.Token(second)) return kScriptError;
  if (second != u"changehealth") return NotASpecifier(call, second);
  r.kind = ACTION_CHANGE_HEALTH;
  return ReadName(call, r.spawnInstanceName) && call.Number(r.healthAmount) ? kScriptOk : kScriptError;
}

int RunOnZeroHealth(ZActorScriptCall& call) {
  const ZChar* afterWord = call.pos;
  ZActorEvent& r = *NewRecord(call, EVENTS_ON_ZERO_HEALTH);
  ZString action;
  if (!call.Token(action)) return kScriptError;
  // The amount goes into the record, and no kind is set.
  if (action == u"changehealth") return call.Number(r.healthAmount) ? kScriptOk : kScriptError;
  if (action == u"lose") {
    // The listed record is reset in place before it becomes a loss, so it stays on the list.
    r = ZActorEvent();
    r.kind = ACTION_WIN_OR_LOSE;
    r.isWin = false;
    return kScriptOk;
  }
  // Any other token is read again as a clip name.
  call.pos = afterWord;
  return ReadName(call, r.actionName) ? kScriptOk : kScriptError;
}

int RunOnCreate(ZActorScriptCall& call) {
  const ZChar* afterWord = call.pos;
  ZActor& a = *call.actor;
  ZString action;
  if (!call.Token(action)) return kScriptError;
  // This form sets a field of the template and appends no record.
  if (action == u"animate") return ReadName(call, a.onCreateAnimationName) ? kScriptOk : kScriptError;
  // Only the particle and sound forms append a record. The particle form here reads no start
  // delay.
  if (action == u"createparticlesystem") return ReadParticleForm(call, *NewRecord(call, EVENTS_ON_CREATE), false);
  if (action == u"playsound") return ReadSoundForm(call, *NewRecord(call, EVENTS_ON_CREATE));
  // Another actor's creation starts one of its animations.
  call.pos = afterWord;
  ZString instance, animate, animation;
  if (!call.Name(instance) || !call.Token(animate)) return kScriptError;
  if (animate != u"animate") return NotASpecifier(call, animate);
  if (!call.Name(animation)) return kScriptError;
  a.onCreateOtherAnimations.emplace_back(instance, animation);
  return kScriptOk;
}

using ZActorWord = ZScriptWord<ZActorScriptCall>;

// "onzerohealth" and "onhealthzero" both run the same reader.
const ZActorWord kEventWords[] = {
    {u"onzerohealth", RunOnZeroHealth},
    {u"onhealthzero", RunOnZeroHealth},
    {u"oncreate", RunOnCreate},
    {u"onremove", RunOnRemove},
    {u"oninventoryamount", RunOnInventoryAmount},
    {u"onproximitykeystroke", RunOnProximityKeystroke},
    {u"onleftclick", RunOnLeftClick},
    {u"onanimationend", RunOnAnimationEnd},
    {u"onentervolume", RunOnEnterVolume},
    {u"onexitvolume", RunOnExitVolume},
    {u"onproximity", RunOnProximity},
    {u"onproximityleave", RunOnProximityLeave},
    {u"onanimationstart", RunOnAnimationStart},
};

}  // namespace

// Whatever RunFirstEqualWord returns is handed back unchanged, kScriptNoSuchWord included.
int RunActorEventWord(ZActorScriptCall& call) { return RunFirstEqualWord(kEventWords, call); }
