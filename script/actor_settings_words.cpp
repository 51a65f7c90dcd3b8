// Settings words of the actor script: the player role, creation records and
// the spawner, health and inventory, motion and collisions, the NPC
// behaviour, clip details, and the structure, terrain, platform, lift and
// sky-dome roles. They write the template; live actors copy it when cloned.
#include <algorithm>
#include <cmath>

#include "actor/actor.h"
#include "actor/inventory.h"
#include "actor/npc_behaviour.h"
#include "core/engine.h"
#include "core/world.h"
#include "model/object.h"
#include "script/actor_words.h"

namespace {

// Caption shared by the structure-mode messages of "makestructure" and "platformstructure".
constexpr ZStringView kBadValueCaption = u"Bad Script Value";

// substr clamps to the string's length, so a token shorter than the prefix never matches: "nam"
// against "name" is false, while "names" against "name" is true.
bool StartsWith(ZStringView s, ZStringView prefix) { return s.substr(0, prefix.size()) == prefix; }

// A structure mode that is none of the known tokens.
int BadStructureValue(ZActorScriptCall& call, ZStringView token) {
  // Shows the message and returns the error code, so callers can return its result directly and
  // end the script.
  call.engine->ShowMessage(kBadValueCaption, u"Makestructure value \"" + ZString(token) + u"\" in file: \r\n" +
                                                 call.parser.FileName() + u"\r\nis not a recognized value.");
  return kScriptError;
}

// No part of that name.
int NoPlatformPart(ZActorScriptCall& call) {
  call.engine->ShowMessage(u"Platform Script Error", u"Specified platform object does not exist in actor \"" +
                                                         call.actor->secondName + u"\"!");
  return kScriptError;
}

// A trailing optional token: an empty one at the line's end.
ZString OptionalToken(ZActorScriptCall& call) {
  ZString token;
  // With no read position left there is nothing to read, and the token stays empty.
  if (call.pos) {
    const ZChar* next = call.parser.ReadToken(call.pos, token, true, false);
    // A failed read leaves the position where it was, so the caller sees an empty token.
    if (next) call.pos = next;
  }
  return token;
}

// ---- Player, creation and spawner ----

int RunMakeActive(ZActorScriptCall& call) {
  // Without a world only the template's flag is set. Each later "makeactive" or "playeractor" line
  // replaces the world's active actor.
  if (call.world) call.world->activeActor = call.actor;
  call.actor->makeActive = true;
  return kScriptOk;
}

int RunCreate(ZActorScriptCall& call) {
  ZVec3 position, rotation;
  // Position is converted by the engine's script units before the rotation is read; the rotation
  // is not converted.
  if (!call.Number(position.x) || !call.Number(position.y) || !call.Number(position.z)) return kScriptError;
  call.engine->ApplyScriptUnitsVec3(position);
  if (!call.Number(rotation.x) || !call.Number(rotation.y) || !call.Number(rotation.z)) return kScriptError;
  if (call.engine->yUp == 1) {
    ConvertScriptCoordinates(position);
    ConvertScriptCoordinates(rotation);
  }
  ZActor& a = *call.actor;
  // The record list is made on the first "create" line only.
  if (!a.creationRecords) a.creationRecords = new std::vector<ZCreationRecord>();
  // The record is added before the name is read, so a line whose name fails leaves a record with
  // position and rotation but no name.
  a.creationRecords->emplace_back();
  ZCreationRecord& record = a.creationRecords->back();
  record.position = position;
  record.rotation = rotation;
  ZString name;
  if (!call.Name(name)) return kScriptError;
  record.instanceName = name;
  // A copy of the settings so far: NPC words after this line leave it.
  if (a.behaviourTemplate) record.behaviour = new ZNpcBehaviour(*a.behaviourTemplate);
  return kScriptOk;
}

int RunRandomCreation(ZActorScriptCall& call) {
  float interval = 0.0f;
  int32_t most = 0;
  // Both numbers must read before anything is written; any "randomcreation" line turns the spawner
  // on.
  if (!call.Number(interval) || !call.Integer(most)) return kScriptError;
  call.actor->spawnerEnabled = true;
  call.actor->spawnInterval = interval;
  call.actor->spawnMax = most;
  return kScriptOk;
}

// The three forms of "randomposition" and "randomdirection": a "name:" (or
// "type:") actor, the active actor, or two vector variables. A first token
// beginning with "type" is none of the first two: it names a variable.
enum class SpawnForm { kNamed, kActiveActor, kVectors };

bool ReadSpawnForm(ZActorScriptCall& call, SpawnForm& form, ZString& name, ZVec3& first, ZVec3& second) {
  // Kept so the name form can read again from the first token, through the name-or-type reader.
  const ZChar* start = call.pos;
  ZString token;
  if (!call.Token(token)) return false;
  if (StartsWith(token, u"name")) {
    form = SpawnForm::kNamed;
    bool isName = false;
    if (!(call.pos = call.parser.ReadNameOrType(start, isName, name))) return false;
    // Long names are cut to kScriptNameLimit characters.
    if (name.size() > kScriptNameLimit) name.resize(kScriptNameLimit);
    return true;
  }
  if (StartsWith(token, u"activeactor")) {
    form = SpawnForm::kActiveActor;
    return true;
  }
  form = SpawnForm::kVectors;
  // The first token is already read and is looked up as a variable name; the second variable is
  // read from the line.
  return call.VectorVariableNamed(token, first) && call.VectorVariable(second);
}

// Each number is scaled as soon as it is read. On a failure the slots before it keep their scaled
// values and the rest keep what the caller put there.
bool ReadScaledNumbers(ZActorScriptCall& call, float* out, int count) {
  for (int i = 0; i < count; ++i) {
    if (!call.Number(out[i])) return false;
    call.Scale(out[i]);
  }
  return true;
}

int RunRandomPosition(ZActorScriptCall& call) {
  SpawnForm form;
  ZString name;
  ZVec3 centre, range;
  if (!ReadSpawnForm(call, form, name, centre, range)) return kScriptError;
  ZActor& a = *call.actor;
  a.spawnerEnabled = true;
  if (form == SpawnForm::kVectors) {
    a.spawnBoxCentre = centre;
    a.spawnBoxRange = range;
    // Mode 0 is the box given by the two vector variables; 1 is around a named actor; 2 is around
    // the active actor.
    a.spawnPositionMode = 0;
    return kScriptOk;
  }
  float ring[3] = {};
  // Both actor forms read the same three scaled numbers; the active-actor form leaves any earlier
  // actor name as it was.
  if (!ReadScaledNumbers(call, ring, 3)) return kScriptError;
  if (form == SpawnForm::kNamed) a.spawnPositionActorName = name;
  a.spawnRingMax = ring[0];
  a.spawnHeightBase = ring[1];
  a.spawnHeightRange = ring[2];
  a.spawnPositionMode = form == SpawnForm::kNamed ? 1 : 2;
  return kScriptOk;
}

int RunRandomDirection(ZActorScriptCall& call) {
  SpawnForm form;
  ZString name;
  ZVec3 base, range;
  if (!ReadSpawnForm(call, form, name, base, range)) return kScriptError;
  ZActor& a = *call.actor;
  a.spawnerEnabled = true;
  // Direction modes match the position modes: 0 vectors, 1 named actor, 2 active actor. The
  // active-actor form reads no more numbers.
  switch (form) {
    case SpawnForm::kNamed:
      a.spawnDirectionActorName = name;
      a.spawnDirectionMode = 1;
      break;
    case SpawnForm::kActiveActor:
      a.spawnDirectionMode = 2;
      break;
    case SpawnForm::kVectors:
      a.spawnRotationBase = base;
      a.spawnRotationRange = range;
      a.spawnDirectionMode = 0;
      break;
  }
  return kScriptOk;
}

int RunRandomDistance(ZActorScriptCall& call) {
  float v[2] = {};
  if (!ReadScaledNumbers(call, v, 2)) return kScriptError;
  call.actor->spawnWalkDistanceBase = v[0];
  call.actor->spawnWalkDistanceRange = v[1];
  return kScriptOk;
}

// The second number is read and not used.
int RunRandomDuration(ZActorScriptCall& call) {
  float lifetime = 0.0f, unused = 0.0f;
  if (!call.Number(lifetime) || !call.Number(unused)) return kScriptError;
  call.actor->spawnLifetime = lifetime;
  return kScriptOk;
}

// ---- Health and inventory ----

int RunInitialHealth(ZActorScriptCall& call) {
  float h = 0.0f;
  if (!call.Number(h)) return kScriptError;
  call.actor->initialHealth = h;
  call.actor->healthEnabled = true;
  return kScriptOk;
}

int RunAssignHealth(ZActorScriptCall& call) {
  float h = 0.0f;
  if (!call.Number(h)) return kScriptError;
  // Unlike "initialhealth", this also sets the maximum to the same value.
  call.actor->maxHealth = call.actor->initialHealth = h;
  call.actor->healthEnabled = true;
  return kScriptOk;
}

int RunHealthLoss(ZActorScriptCall& call) {
  return call.Number(call.actor->healthLossRate) ? kScriptOk : kScriptError;
}

int RunAddInventory(ZActorScriptCall& call) {
  ZString name;
  int32_t count = 0;
  if (!call.String(name) || !call.Integer(count)) return kScriptError;
  // The name and count are read first, so the line is used up even without a world.
  if (!call.world) return kScriptOk;
  // Only the first item of that name is used; a count of 0 or less adds nothing, and an unknown
  // name is not an error.
  for (ZInventory* item : call.world->inventory)
    if (item && item->GetName() == name) {
      for (int32_t i = 0; i < count; ++i) call.actor->AddInventoryItem(item);
      break;
    }
  return kScriptOk;
}

// ---- Motion and collisions ----

int RunWalkCycle(ZActorScriptCall& call) {
  ZString name;
  if (!call.Name(name)) return kScriptError;
  call.actor->walkCycleName = name;
  return kScriptOk;
}

int RunFallParameters(ZActorScriptCall& call) {
  float v[3] = {};
  if (!ReadScaledNumbers(call, v, 3)) return kScriptError;
  call.actor->SetFallParameters(v[0], v[1], v[2]);
  return kScriptOk;
}

int RunEnablePathFinding(ZActorScriptCall& call) {
  return call.Bool(call.actor->pathFindingEnabled) ? kScriptOk : kScriptError;
}

int RunJumpParameters(ZActorScriptCall& call) {
  float v[3] = {};
  if (!ReadScaledNumbers(call, v, 3)) return kScriptError;
  ZActor& a = *call.actor;
  // Signs are dropped after scaling and gravity is made negative: 5, -3, 9.8 give up speed 5,
  // forward speed 3 and gravity -9.8 (before scaling).
  a.jumpUpSpeed = std::fabs(v[0]);
  a.jumpForwardSpeed = std::fabs(v[1]);
  a.jumpGravity = -std::fabs(v[2]);
  a.motion.SetJumpEnabled(true);
  return kScriptOk;
}

int RunWalkJumpSpeed(ZActorScriptCall& call) {
  float v = 0.0f;
  if (!ReadScaledNumbers(call, &v, 1)) return kScriptError;
  call.actor->walkJumpSpeed = std::fabs(v);
  // The flag records that the script set this speed, a zero one included.
  call.actor->walkJumpSpeedFixed = true;
  return kScriptOk;
}

int RunIdleJumpSpeed(ZActorScriptCall& call) {
  float v = 0.0f;
  if (!ReadScaledNumbers(call, &v, 1)) return kScriptError;
  call.actor->idleJumpSpeed = std::fabs(v);
  call.actor->idleJumpSpeedSet = true;
  return kScriptOk;
}

int RunUpdateDistance(ZActorScriptCall& call) {
  float v = 0.0f;
  if (!ReadScaledNumbers(call, &v, 1)) return kScriptError;
  // Kept squared: 50 gives 2500. A negative distance gives the same value as its positive.
  call.actor->updateDistanceSquared = v * v;
  return kScriptOk;
}

// The one-token switches: "true" sets the flag, any other token leaves it.
int ReadSwitch(ZActorScriptCall& call, bool& flag) {
  ZString token;
  if (!call.Token(token)) return kScriptError;
  // Any other token, "false" included, leaves the flag as it was, so these words can only turn a
  // flag on.
  if (token == u"true") flag = true;
  return kScriptOk;
}

int RunStructureCollisions(ZActorScriptCall& call) { return ReadSwitch(call, call.actor->structureCollisions); }
int RunTerrainTracking(ZActorScriptCall& call) { return ReadSwitch(call, call.actor->terrainTracking); }
int RunOthersCollideAgainst(ZActorScriptCall& call) { return ReadSwitch(call, call.actor->othersCollideAgainst); }
int RunCollidesAgainstOthers(ZActorScriptCall& call) { return ReadSwitch(call, call.actor->collidesAgainstOthers); }

int RunExtraTrackingHeight(ZActorScriptCall& call) {
  return ReadScaledNumbers(call, &call.actor->extraTrackingHeight, 1) ? kScriptOk : kScriptError;
}

int RunStructureCollisionDistance(ZActorScriptCall& call) {
  return ReadScaledNumbers(call, &call.actor->structureCollisionDistance, 1) ? kScriptOk : kScriptError;
}

// ---- NPC behaviour ----

// Every NPC word but "npcpatrolarea" gives the template a behaviour first.
ZActor& WithBehaviour(ZActorScriptCall& call) {
  ZActor& a = *call.actor;
  // The behaviour is made once and kept for all later NPC words and for each "create" copy.
  if (!a.behaviourTemplate) a.behaviourTemplate = new ZNpcBehaviour(call.engine);
  return a;
}

int RunNpcArea(ZActorScriptCall& call) {
  ZActor& a = WithBehaviour(call);
  float v[4] = {};
  for (float& n : v)
    if (!call.Number(n)) return kScriptError;
  // With yUp 1 the third and fourth numbers are negated before scaling.
  if (call.engine->yUp == 1) {
    v[2] = -v[2];
    v[3] = -v[3];
  }
  for (float& n : v) call.Scale(n);
  // The setter takes the script's numbers in the order first, fourth, second, third. For 10 20 -5
  // 5 with yUp 1 (scaling left out) it gets 10, -5, 20, 5.
  a.SetNpcArea(TruncateToInt32(v[0]), TruncateToInt32(v[3]), TruncateToInt32(v[1]), TruncateToInt32(v[2]));
  return kScriptOk;
}

// Two corners in any order; nothing without a behaviour made by another word.
int RunNpcPatrolArea(ZActorScriptCall& call) {
  float v[4] = {};
  for (float& n : v)
    if (!call.Number(n)) return kScriptError;
  if (call.engine->yUp == 1) {
    v[1] = -v[1];
    v[3] = -v[3];
  }
  for (float& n : v) call.Scale(n);
  // Corners 30 10 and 5 40 (yUp not 1, scaling left out) give 5, 40, 30, 10. With yUp 1 the second
  // and fourth are negated first, giving 10 -10 and 5 -40, so the setter gets 5, -10, 30, -40.
  call.actor->SetNpcArea(TruncateToInt32(std::min(v[0], v[2])), TruncateToInt32(std::max(v[1], v[3])),
                         TruncateToInt32(std::max(v[0], v[2])), TruncateToInt32(std::min(v[1], v[3])));
  return kScriptOk;
}

int RunNpcIdleTime(ZActorScriptCall& call) {
  ZActor& a = WithBehaviour(call);
  float low = 0.0f, high = 0.0f;
  if (!call.Number(low) || !call.Number(high)) return kScriptError;
  a.SetNpcIdleTime(low, high);
  return kScriptOk;
}

// The distance words: one number, scaled, handed to the setter.
template <void (ZActor::*Setter)(float)>
int RunNpcDistance(ZActorScriptCall& call) {
  ZActor& a = WithBehaviour(call);
  float d = 0.0f;
  if (!ReadScaledNumbers(call, &d, 1)) return kScriptError;
  (a.*Setter)(d);
  return kScriptOk;
}

// The script gives the whole field of view; the behaviour takes its half.
int RunNpcViewAngle(ZActorScriptCall& call) {
  ZActor& a = WithBehaviour(call);
  float degrees = 0.0f;
  if (!call.Number(degrees)) return kScriptError;
  // A view of 90 degrees is stored as 45.
  a.SetNpcViewAngle(degrees / 2.0f);
  return kScriptOk;
}

int RunNpcAttackDelay(ZActorScriptCall& call) {
  ZActor& a = WithBehaviour(call);
  float seconds = 0.0f;
  if (!call.Number(seconds)) return kScriptError;
  a.SetNpcAttackDelay(seconds);
  return kScriptOk;
}

// Unlike the one-token switches, these read a full boolean and can also turn a setting off.
template <void (ZActor::*Setter)(bool)>
int RunNpcSwitch(ZActorScriptCall& call) {
  ZActor& a = WithBehaviour(call);
  bool b = false;
  if (!call.Bool(b)) return kScriptError;
  (a.*Setter)(b);
  return kScriptOk;
}

// ---- Clips ----

int RunBlendAnimations(ZActorScriptCall& call) {
  call.actor->blendAnimations = true;
  return kScriptOk;
}

int RunOverlay(ZActorScriptCall& call) {
  ZString name;
  if (!call.String(name)) return kScriptError;
  ZActor& a = *call.actor;
  const int index = a.FindAnimation(name);
  // A clip the model lacks is passed over without error.
  if (index < 0) return kScriptOk;
  ZAnimation& clip = a.clips[static_cast<size_t>(index)];
  if (clip.type != kAnimGeneric) {
    call.engine->ShowMessage(u"Animation Overlay Error", u"Overlay Animation: " + name + u"\nIn file: " +
                                                             call.parser.FileName() +
                                                             u"\nwas not exported as GENERIC.");
    return kScriptError;
  }
  clip.overlay = 1;
  // The overlay set is made on the first overlay clip and gets each later one.
  if (!a.overlaySet) a.overlaySet = std::make_unique<ZOverlaySet>(&a);
  a.overlaySet->AddOverlay(index);
  return kScriptOk;
}

// A clip name and a number; a clip the model lacks drops the number.
ZAnimation* ClipAndNumber(ZActorScriptCall& call, float& number, bool& ok) {
  ZString name;
  // Both values are read before the clip is looked up, so a missing clip still uses up the line;
  // ok is false only when reading fails.
  ok = call.String(name) && call.Number(number);
  if (!ok) return nullptr;
  const int index = call.actor->FindAnimation(name);
  return index < 0 ? nullptr : &call.actor->clips[static_cast<size_t>(index)];
}

int RunForwardSpeed(ZActorScriptCall& call) {
  float speed = 0.0f;
  bool ok = false;
  ZAnimation* clip = ClipAndNumber(call, speed, ok);
  if (!ok) return kScriptError;
  if (clip) {
    // Scaled before the sign is dropped: -2 becomes 2 before scaling.
    call.Scale(speed);
    // The value the player control turns back to is the same speed.
    clip->movementSpeed = clip->movementSpeedAsRead = std::fabs(speed);
  }
  return kScriptOk;
}

int RunAnimationSpeed(ZActorScriptCall& call) {
  float speed = 0.0f;
  bool ok = false;
  ZAnimation* clip = ClipAndNumber(call, speed, ok);
  if (!ok) return kScriptError;
  // Playback speed is not scaled; only its sign is dropped.
  if (clip) clip->playbackSpeed = std::fabs(speed);
  return kScriptOk;
}

// An acceleration of 0 is kept as a tiny one.
int RunAnimationSpeedAcceleration(ZActorScriptCall& call) {
  float acceleration = 0.0f;
  bool ok = false;
  ZAnimation* clip = ClipAndNumber(call, acceleration, ok);
  if (!ok) return kScriptError;
  // A negative value keeps its size: -3 gives 3.
  if (clip) clip->speedAcceleration = acceleration == 0.0f ? 1e-11f : std::fabs(acceleration);
  return kScriptOk;
}

// ---- Structure, terrain, platform, lift and sky dome ----

int RunMakeTerrain(ZActorScriptCall& call) {
  ZString token;
  if (!call.Token(token)) return kScriptError;
  // Any token but "true" leaves the template as it was.
  if (token != u"true") return kScriptOk;
  ZActor& a = *call.actor;
  a.heights = 1;
  a.terrainActor = true;
  a.othersCollideAgainst = a.collidesAgainstOthers = false;
  return kScriptOk;
}

int RunMakeStructure(ZActorScriptCall& call) {
  ZActor& a = *call.actor;
  // These two are set before the mode is read, so they stay set even when the mode fails.
  a.collisions = 1;
  a.structureActor = true;
  ZString token;
  if (!call.Token(token)) return kScriptError;
  // "camera" sets only the first collision value and leaves the actor-to-actor flags alone.
  if (token == u"camera") {
    a.collisionValue1 = 1;
    return kScriptOk;
  }
  if (token != u"actors" && token != u"both" && token != u"true") return BadStructureValue(call, token);
  // "actors" sets only the second value; "both" and "true" set both.
  if (token != u"actors") a.collisionValue1 = 1;
  a.collisionValue2 = 1;
  a.othersCollideAgainst = a.collidesAgainstOthers = false;
  // "true" keeps collisions on clones without reading more; "both" and "actors" read a boolean for
  // that.
  if (token == u"true") {
    a.cloneKeepsCollisions = 1;
    return kScriptOk;
  }
  bool keep = false;
  if (!call.Bool(keep)) return kScriptError;
  a.cloneKeepsCollisions = keep ? 1 : 0;
  return kScriptOk;
}

int RunPlatform(ZActorScriptCall& call) {
  call.actor->platform = 1;
  return kScriptOk;
}

ZObject* FindPart(ZActor& a, ZStringView name) {
  // The first part with exactly that name is used.
  for (ZObject* o : a.objects)
    if (o->name == name) return o;
  return nullptr;
}

int RunPlatformStructure(ZActorScriptCall& call) {
  ZString name;
  if (!call.String(name)) return kScriptError;
  ZObject* part = FindPart(*call.actor, name);
  if (!part) return NoPlatformPart(call);
  // The part is marked before the mode is checked, and "both" sets both flags, so an unknown mode
  // leaves the part marked.
  part->platformStructure = 1;
  ZString mode;
  if (!call.Token(mode)) return kScriptError;
  if (mode == u"camera" || mode == u"both") part->collidesWithCamera = 1;
  if (mode == u"actors" || mode == u"both") part->collidesWithActors = 1;
  if (mode != u"camera" && mode != u"actors" && mode != u"both") return BadStructureValue(call, mode);
  if (OptionalToken(call) == u"hide") part->visible = 0;
  return kScriptOk;
}

int RunPlatformTerrain(ZActorScriptCall& call) {
  ZString name;
  if (!call.String(name)) return kScriptError;
  ZObject* part = FindPart(*call.actor, name);
  if (!part) return NoPlatformPart(call);
  part->platformTerrain = 1;
  if (OptionalToken(call) == u"hide") part->visible = 0;
  return kScriptOk;
}

// Both lift words make the actor a lift that leaves the ground alone.
void BecomeLift(ZActor& a) {
  // "liftinitialstate" sets the same flags but leaves heights alone.
  a.lift = true;
  a.heights = 0;
  a.othersCollideAgainst = false;
  a.terrainTracking = false;
}

// The world's models of that instance name, in list order.
std::vector<ZModel*> ModelsNamed(const std::vector<ZModel*>& list, ZStringView name) {
  std::vector<ZModel*> found;
  // Null entries are skipped.
  for (ZModel* m : list)
    if (m && m->secondName == name) found.push_back(m);
  return found;
}

int RunSetLiftStructures(ZActorScriptCall& call) {
  ZActor& a = *call.actor;
  BecomeLift(a);
  ZString lower, upper;
  if (!call.String(lower)) return kScriptError;
  static const std::vector<ZModel*> kNone;
  // Without a world the names are still read but nothing is linked.
  const std::vector<ZModel*>& list = call.world ? call.world->collisionModels : kNone;
  const std::vector<ZModel*> lowers = ModelsNamed(list, lower);
  if (!lowers.empty()) {
    a.liftStructures[0] = lowers.front();
    // Only the first lower match is used; its collisions are turned off when the state already set
    // is the lower end (0).
    if (a.liftState == 0) lowers.front()->collisions = 0;
  }
  if (!call.String(upper)) return kScriptError;
  // Each upper match is stored in turn, so the last one stays in the slot; each one found has its
  // collisions turned off when the state is 1.
  for (ZModel* m : ModelsNamed(list, upper)) {
    a.liftStructures[1] = m;
    if (a.liftState == 1) m->collisions = 0;
  }
  return kScriptOk;
}

void MakeLiftSurface(ZActor& a, ZModel* m, int end) {
  // The model is linked back to this actor and given heights.
  a.liftSurfaces[end] = m;
  m->liftSurface = 1;
  m->liftActor = &a;
  m->heights = 1;
}

int RunSetLiftTerrain(ZActorScriptCall& call) {
  ZActor& a = *call.actor;
  BecomeLift(a);
  a.liftOnTerrain = true;
  ZString lower, upper;
  if (!call.String(lower)) return kScriptError;
  static const std::vector<ZModel*> kNone;
  const std::vector<ZModel*>& list = call.world ? call.world->heightModels : kNone;
  const std::vector<ZModel*> lowers = ModelsNamed(list, lower);
  // As with structures: the first lower match is used, every upper match is marked and the last is
  // kept in the slot.
  if (!lowers.empty()) MakeLiftSurface(a, lowers.front(), 0);
  if (!call.String(upper)) return kScriptError;
  for (ZModel* m : ModelsNamed(list, upper)) MakeLiftSurface(a, m, 1);
  return kScriptOk;
}

int RunLiftInitialState(ZActorScriptCall& call) {
  ZActor& a = *call.actor;
  a.lift = true;
  a.othersCollideAgainst = false;
  a.terrainTracking = false;
  ZString token;
  if (!call.Token(token)) return kScriptError;
  // "lower" gives 0; any other token gives the upper end.
  const int end = token == u"lower" ? 0 : 1;
  a.liftState = end;
  // The ends already linked by the lift words are updated here; lift words on later lines check
  // this state themselves.
  if (a.liftStructures[end]) a.liftStructures[end]->collisions = 0;
  if (a.liftSurfaces[end]) a.liftSurfaces[end]->heights = 1;
  // The squares the upper end covers are blocked. Without a terrain map
  // there is no grid (and no width to divide by).
  ZEngine& e = *call.engine;
  if (!call.world || !e.pathGridPresent || e.mapWidthCells <= 0) return kScriptOk;
  const int32_t w = e.mapWidthCells;
  for (const ZAnimation& clip : a.clips)
    for (const int32_t n : clip.liftUpperSquares) call.world->pathGrid.SetCell(n % w, n / w, 0);
  return kScriptOk;
}

int RunSkyDome(ZActorScriptCall& call) {
  call.actor->skyDome = 1;
  // A later sky dome replaces this one in the world.
  if (call.world) call.world->skyDome = call.actor;
  return kScriptOk;
}

using ZActorWord = ZScriptWord<ZActorScriptCall>;

// Several words share one handler: "makeactive" and "playeractor", "calculatewallcollisions" and
// "structurecollisions", "updateheight" and "terraintracking".
const ZActorWord kSettingsWords[] = {
    {u"makeactive", RunMakeActive},
    {u"playeractor", RunMakeActive},
    {u"walkcycle", RunWalkCycle},
    {u"healthloss", RunHealthLoss},
    {u"initialhealth", RunInitialHealth},
    {u"fallparameters", RunFallParameters},
    {u"enablepathfinding", RunEnablePathFinding},
    {u"create", RunCreate},
    {u"randomposition", RunRandomPosition},
    {u"randomdirection", RunRandomDirection},
    {u"randomcreation", RunRandomCreation},
    {u"assignhealth", RunAssignHealth},
    {u"addinventory", RunAddInventory},
    {u"randomdistance", RunRandomDistance},
    {u"randomduration", RunRandomDuration},
    {u"maketerrain", RunMakeTerrain},
    {u"makestructure", RunMakeStructure},
    {u"calculatewallcollisions", RunStructureCollisions},
    {u"structurecollisions", RunStructureCollisions},
    {u"otherscollideagainst", RunOthersCollideAgainst},
    {u"collidesagainstothers", RunCollidesAgainstOthers},
    {u"updateheight", RunTerrainTracking},
    {u"terraintracking", RunTerrainTracking},
    {u"additionalterraintrackingheight", RunExtraTrackingHeight},
    {u"structurecollisiondistance", RunStructureCollisionDistance},
    {u"npcarea", RunNpcArea},
    {u"npcpatrolarea", RunNpcPatrolArea},
    {u"npcidletime", RunNpcIdleTime},
    {u"npcminpatroldistance", RunNpcDistance<&ZActor::SetNpcMinPatrolDistance>},
    {u"npcmaxpatroldistance", RunNpcDistance<&ZActor::SetNpcMaxPatrolDistance>},
    {u"npcattackdistance", RunNpcDistance<&ZActor::SetNpcAttackDistance>},
    {u"npcchasedistance", RunNpcDistance<&ZActor::SetNpcChaseDistance>},
    {u"npcupdatedistance", RunNpcDistance<&ZActor::SetNpcUpdateDistance>},
    {u"npcviewangle", RunNpcViewAngle},
    {u"npcattackdelay", RunNpcAttackDelay},
    {u"npcstructurecollisions", RunNpcSwitch<&ZActor::SetNpcStructureCollisions>},
    {u"npcterraintracking", RunNpcSwitch<&ZActor::SetNpcTerrainTracking>},
    {u"jumpparameters", RunJumpParameters},
    {u"walkjumpspeed", RunWalkJumpSpeed},
    {u"idlejumpspeed", RunIdleJumpSpeed},
    {u"updatedistance", RunUpdateDistance},
    {u"blendanimations", RunBlendAnimations},
    {u"overlay", RunOverlay},
    {u"forwardspeed", RunForwardSpeed},
    {u"animationspeed", RunAnimationSpeed},
    {u"animationspeedacceleration", RunAnimationSpeedAcceleration},
    {u"skydome", RunSkyDome},
    {u"platform", RunPlatform},
    {u"platformstructure", RunPlatformStructure},
    {u"platformterrain", RunPlatformTerrain},
    {u"setliftstructures", RunSetLiftStructures},
    {u"setliftterrain", RunSetLiftTerrain},
    {u"liftinitialstate", RunLiftInitialState},
};

}  // namespace

// When no word here matches, the caller goes on to the event words and then the effect words.
int RunActorSettingsWord(ZActorScriptCall& call) { return RunFirstEqualWord(kSettingsWords, call); }
