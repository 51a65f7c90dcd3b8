// Event records: what an actor script or a world script asked to happen when
// an event of an actor or the camera fires.
#pragma once

#include <cstdint>

#include "core/math/vec3.h"
#include "platform/text.h"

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

// The sound request of a record, given by value to the sound manager.
struct ZSoundParams {
  ZString soundName;     // registered sound to make an instance of
  ZString linkName;      // sound link on the owner actor; empty: none
  ZString targetName;    // finds the instance again for a stop request
  ZString linkPartName;  // the link's part, filled by the actor-script reader
  ZVec3 position;        // fixed place, or the point in the linked part's frame
  ZVec3 lastListenerPosition;
  ZVec3 lastSourcePosition;
  bool atCamera = false;  // the instance stays at the current camera
};

class ZActorEvent {
 public:
  ZActorEvent() = default;
  // Releases only the record's own members.
  ~ZActorEvent() = default;

  ZActionKind actionKind = ACTION_BRIGHTEN;
};
