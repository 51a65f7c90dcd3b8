// Event records: what an actor script or a world script asked to happen when
// an event of an actor or the camera fires.
#pragma once

#include <cstdint>
#include <type_traits>

#include "foundation/io/fixed_text.h"
#include "foundation/math/vec3.h"
#include "platform/text.h"
#include "render/texture_manager.h"

class ZCamera;

enum ZActionKind : int32_t {
  ACTION_BRIGHTEN = 0,
  ACTION_ENABLE = 1,
  ACTION_ANIMATE = 2,
  ACTION_ANIMATE_OTHER = 3,
  ACTION_KILL_PARTICLE_SYSTEM = 4,
  ACTION_CHANGE_HEALTH = 5,
  ACTION_CREATE_ACTOR = 6,
  ACTION_REMOVE = 7,
  ACTION_REMOVE_OTHER = 8,
  ACTION_MAKE_STRUCTURE_OTHER = 9,
  ACTION_STOP_SOUND = 10,
  ACTION_MAKE_ACTIVE = 12,
  ACTION_TRANSFER_HEALTH = 13,
  ACTION_TRANSFER_INVENTORY_TO = 14,
  ACTION_APPLY_INVENTORY_TO = 15,
  ACTION_TRANSFER_INVENTORY_FROM = 16,
  ACTION_CREATE_PARTICLE_SYSTEM = 17,
  ACTION_PLAY_SOUND = 18,
  ACTION_DISPLAY_MESSAGE = 19,
  ACTION_DISPLAY_TEXT = 20,
  ACTION_DISPLAY_BITMAP = 21,
  ACTION_CHANGE_FOG = 22,
  ACTION_WIN_OR_LOSE = 23,
  ACTION_TELEPORT = 25,
  ACTION_CHANGE_TEXTURE = 26,
  ACTION_SWITCH_CAMERA = 27,
  ACTION_JUMP = 28,
};

// The fifteen event lists of an actor, in member order.
enum ZEventList : int32_t {
  EVENTS_ALL = 0,
  EVENTS_ON_LEFT_CLICK = 1,
  EVENTS_EMPTY = 2,
  EVENTS_ON_KEYSTROKE = 3,
  EVENTS_ON_ANIMATION_START = 4,
  EVENTS_ON_ANIMATION_END = 5,
  EVENTS_ON_PROXIMITY = 6,
  EVENTS_ON_ENTER_VOLUME = 7,
  EVENTS_ON_EXIT_VOLUME = 8,
  EVENTS_ON_INVENTORY_AMOUNT = 9,
  EVENTS_ON_REMOVE = 10,
  EVENTS_ON_ZERO_HEALTH = 11,
  EVENTS_ON_CREATE = 12,
  EVENTS_ON_ENTER_SPHERE = 13,
  EVENTS_STOP_SOUNDS = 14,
  EVENTS_COUNT = 15,
};

// The particle request of a record, given by value to the particle manager.
struct ZParticleParams {
  ZFixedText<256> templateName;  // template to copy, or that must exist (kill)
  ZFixedText<256> linkName;      // emitter link to bind or find; empty: none
  ZFixedText<256> instanceName;  // name of the new system, or of the one to kill
  ZVec3 position;                // place, or the emitter offset with a link
  float startDelay = 0.0f;       // seconds
  float lifetime = 0.0f;         // seconds of emission; -1 endless
};

// The sound request of a record, given by value to the sound manager.
struct ZSoundParams {
  ZFixedText<256> soundName;     // registered sound to make an instance of
  ZFixedText<256> linkName;      // sound link on the owner actor; empty: none
  ZFixedText<256> targetName;    // finds the instance again for a stop request
  ZFixedText<256> linkPartName;  // the link's part, filled by the actor-script reader
  ZVec3 position;                // fixed place, or the point in the linked part's frame
  ZVec3 lastListenerPosition;
  ZVec3 lastSourcePosition;
  bool atCamera = false;  // the instance stays at the current camera
};

// One action attached to an event. Plain data: the record owns nothing, and
// a byte copy is an independent record (the run-time play-sound copies rely
// on it). Fields a kind does not use stay zero.
class ZActorEvent {
 public:
  ZActorEvent() = default;
  // Releases nothing: the record holds no resources.
  ~ZActorEvent() = default;

  int32_t eventId = 0;  // stamp of the latest clone of the owning template
  ZFixedText<256> targetName;          // target's model name; template to create
  ZFixedText<256> targetInstanceName;  // target's instance name
  bool byInstanceName = false;         // target chosen by instance name
  int32_t animationIndex = 0;          // clip of an animation-start/end record
  ZFixedText<256> actionName;          // animation or bitmap name
  float radiusSquared = 0.0f;
  bool onLeave = false;  // proximity: acts on the outward crossing
  ZActionKind kind = ACTION_BRIGHTEN;
  int32_t inventoryIndex = 0;
  int32_t inventoryAmount = 0;  // stored only
  ZParticleParams particleParams;
  ZSoundParams sound;
  ZFixedText<256> stopSoundName;  // stored only
  bool checkRequirements = false;
  bool payWithBudget = false;
  bool removeGiver = false;
  float healthAmount = 0.0f;
  ZVec3 position;  // create-actor place; fixed source of a camera sphere sound
  ZVec3 rotation;  // create-actor rotation, degrees
  ZFixedText<256> spawnInstanceName;
  int32_t keyCode = 0;  // scan code 0..255
  bool keyHeld = false;  // run-time latch: the key was down
  bool toggles = false;
  bool hidden = false;  // run-time shown state of a toggling box
  bool animatesSelf = false;
  ZFixedText<260> messageFileName;
  float messageDisplayTime = 0.0f;
  ZVec3 volumeMin;
  ZVec3 volumeMax;
  int32_t structureMode = 0;  // 0 clear, 1 set, 2 flip
  ZVec3 fogColour;            // stored only
  float fogValues[3] = {0.0f, 0.0f, 0.0f};
  bool isWin = false;
  ZVec3 teleportPosition;  // stored only
  ZVec3 teleportRotation;
  ZTextureChange textureChange;
  int32_t guiTextBoxId = 0;
  ZCamera* camera = nullptr;  // not owned
  ZVec3 jumpDirection;
  float jumpSpeed = 0.0f;
  float jumpUpSpeed = 0.0f;
  float jumpGravity = 0.0f;
};

static_assert(std::is_trivially_copyable_v<ZParticleParams>);
static_assert(std::is_trivially_copyable_v<ZSoundParams>);
static_assert(std::is_trivially_copyable_v<ZActorEvent>);
