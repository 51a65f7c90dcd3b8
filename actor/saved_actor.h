// One live actor's record in a saved world's actor block, written field by
// field (little-endian, no pointers) and read back through a bounded
// reader. Layout of a record:
//   uint32 byte length of the whole record, uint32 version (1),
//   template name and instance name (256 UTF-16 units each),
//   position, rotation, the state a restored actor takes (kHeadSize bytes
//   up to and including the int32 part count),
//   per part: uint32 length + the part's image (ZObject::WriteRaw),
//   uint8 behaviour flag, then kBehaviourSize bytes when it is 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "actor/npc_behaviour.h"
#include "foundation/io/fixed_text.h"
#include "foundation/math/vec3.h"

class ZByteReader;

struct ZSavedPartImage {
  const uint8_t* data = nullptr;  // into the saved world's bytes
  size_t size = 0;
};

struct ZSavedActor {
  static constexpr uint32_t kVersion = 1;
  static constexpr size_t kHeadSize = 1176;
  static constexpr size_t kBehaviourSize = 88;
  // The smallest record: the head and the behaviour flag.
  static constexpr size_t kMinSize = kHeadSize + 1;

  ZFixedText<256> templateName;
  ZFixedText<256> instanceName;
  ZVec3 position;
  ZVec3 rotation;  // degrees
  uint8_t readyForAnimation = 0;
  uint8_t walking = 0;
  uint8_t cameraDriven = 0;
  uint8_t playingBackward = 0;
  int32_t actionType = -1;
  int32_t frameCounter = 0;
  float health = 0.0f;
  float attributes[4] = {};
  float budget = 0.0f;
  ZVec3 heading;
  ZVec3 walkTarget;
  ZVec3 previousPosition;
  ZVec3 pivot;
  float walkedDistance = 0.0f;
  float walkDistance = 0.0f;
  int32_t currentClip = -1;
  int32_t previousClip = -1;
  int32_t passCount = 0;
  float clipPlayTime = 0.0f;
  uint8_t clipEnded = 0;
  uint8_t clipStarted = 0;
  uint8_t firstStart = 1;
  uint8_t collisionModel = 0;
  uint8_t heightModel = 0;
  uint8_t structureActor = 0;
  uint8_t terrainActor = 0;
  std::vector<ZSavedPartImage> parts;
  bool hasBehaviour = false;
  ZNpcBehaviour behaviour{nullptr};  // engine and actor links stay null
};

// Reads one record at the reader: 0 with the reader past it, or 2 (the
// reader unmoved) when it is of another version or does not fit.
int ReadSavedActor(ZByteReader& reader, ZSavedActor& out);
// The behaviour's saved fields (kBehaviourSize bytes), and back.
void AppendBehaviour(std::vector<uint8_t>& out, const ZNpcBehaviour& b);
void ReadBehaviour(const uint8_t* at, ZNpcBehaviour& b);
