// What a meta script says about one avatar part: its part name ("body"
// marks the body), the body regions and clothing layer of a clothing piece,
// whether the skin tone applies, and a skin effect's tint, opacity, place,
// name and type. Player build only.
#pragma once

#include <cstdint>

#include "platform/text.h"

class ZEngine;

class ZObjectContext {
 public:
  explicit ZObjectContext(ZEngine* engine);
  virtual ~ZObjectContext() = default;
  ZObjectContext(const ZObjectContext&) = default;
  ZObjectContext& operator=(const ZObjectContext&) = default;

  // Reads the script at path. 0 when it was read to its end, or when it is
  // missing or empty (the record is then left alone and nothing is shown);
  // 4 after the parser's "Script Error" when a known key lacks its value or
  // the value is malformed (earlier lines keep what they set).
  int32_t ReadMetaScript(ZStringView path);

  ZString GetPartName() const { return partName; }
  ZString GetSkinEffectName() const { return effectName; }
  ZString GetSkinEffectType() const { return effectType; }
  // An avatar body whose skin is toned and painted: its skinned objects keep
  // their diffuse texture's pixels while they are read.
  bool PaintsSkin() const { return applySkinTone && partName == u"body"; }

  ZEngine* owner;
  uint8_t applySkinTone = 0;
  ZString partName;
  int32_t clothingLayer = 0;
  uint8_t coversFeet = 0;
  uint8_t coversLegs = 0;
  uint8_t coversTorso = 0;
  // Kept with the part; nothing acts on them.
  uint8_t coversHead = 0;
  uint8_t transparency = 0;
  uint8_t applyFacialDeformations = 0;
  uint8_t applyBodyDeformations = 0;
  uint8_t conformingChest = 0;
  int32_t effectRed = 0;
  int32_t effectGreen = 0;
  int32_t effectBlue = 0;
  float effectAlpha = 0.0f;
  int32_t effectStartX = 0;
  int32_t effectStartY = 0;
  ZString effectName;
  ZString effectType;
  ZString id;
};
