// Player build: what a model's instance script and its texture meta file
// (".zmt") give it. The standard configuration never makes one.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/math/vec3.h"
#include "platform/text.h"
#include "render/texture_manager.h"

class ZObject;

struct ZModelTextureEntry {
  ZString type;  // "Video Image", "Static Image" or as written
  ZString path;
};

struct ZModelInstanceData {
  // Texture changes: the queue the first play pass applies, what it
  // applied, the "textureswap" and the "defaulttextureswap" lines, and the
  // ".zmt" file's change actions.
  std::vector<ZTextureChange> queue;
  std::vector<ZTextureChange> history;
  std::vector<ZTextureChange> swaps;
  std::vector<ZTextureChange> defaultSwaps;
  std::vector<ZTextureChange> changeActions;
  std::vector<ZModelTextureEntry> textureEntries;
  ZString displayName;
  uint8_t locked = 0;
  uint8_t showInUi = 0;
  uint8_t diorama = 0;
  uint8_t skinToning = 0;
  uint32_t skinTone = 0;  // red in the low byte
  // Text models.
  std::vector<ZString> textLines;
  ZString font = u"arial";
  float height = 1.0f;
  int32_t weight = 700;
  int32_t kerning = 0;
  int32_t leading = 0;
  float depth = 10.0f;
  int32_t italic = 0;
  int32_t underline = 0;
  int32_t justification = 1;
  float tiling[2] = {1.0f, 1.0f};
  float offset[2] = {0.0f, 0.0f};
  bool userPlacement = false;
  ZVec3 userPosition;
  ZVec3 userRotation;
  ZVec3 userScale{1.0f, 1.0f, 1.0f};
  std::vector<ZString> skinEffects;
  std::vector<ZString> slicingModels;
  // The model's objects whose part name is "body", after assembly.
  std::vector<ZObject*> bodyObjects;
};

// Joins a relative path from outside input to a base folder component by
// component: empty components and "." are dropped; "..", a drive or a
// component holding ':' refuse the whole path (empty result).
ZString JoinInside(ZStringView base, ZStringView relative);
