// Materials of a mesh object and the runs of faces that share one.
#pragma once

#include <cstdint>

#include "foundation/math/color.h"
#include "platform/text.h"

struct ZMaterial {
  ZColor3 diffuse;
  uint8_t tint = 0;
  // Specular red, green, blue, alpha.
  float specular[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float specularPower = 0.0f;
  float opacity = 1.0f;
  ZString diffuseMap;
  ZString normalMap;
  ZString specularMap;
  // The paths as the file gave them; texture changes match against these.
  ZString firstDiffuseMap;
  ZString firstNormalMap;
  ZString firstSpecularMap;
  float uTiling = 1.0f;
  float vTiling = 1.0f;
  float uOffset = 0.0f;
  float vOffset = 0.0f;
  float mirrorU = 0.0f;
  float mirrorV = 0.0f;
  float wAngle = 0.0f;  // radians
  float frameTranslationU = 0.0f;
  float frameTranslationV = 0.0f;
  float frameRotation = 0.0f;  // radians
  uint8_t twoSided = 0;
};

// Opacity below this draws the material in the translucent pass.
constexpr float kOpaqueThreshold = 0.95f;

struct ZMaterialGroup {
  int32_t firstFace = 0;
  int32_t bufferOffset = 0;  // bytes, inside the buffer that holds the group
  int32_t faceCount = 0;
  int32_t drawOrder = 0;
  ZMaterial* material = nullptr;
  int32_t diffuseTexture = -1;
  int32_t normalTexture = -1;
  int32_t specularTexture = -1;
  // The diffuse texture has alpha.
  uint8_t translucentTexture = 0;
  // Opacity below the threshold, or the textures script marks the texture
  // transparent.
  uint8_t translucentMaterial = 0;
  uint8_t normalMapped = 0;
  uint8_t specularMapped = 0;
  // The texture change's marks of the colour, normal and specular maps: set
  // when a change replaced that map this frame, cleared by the next update.
  uint8_t extraFlags[3] = {0, 0, 0};
};

// One-colour texture names the texture manager builds as 32 x 32 textures.
ZString OneColourTextureName(const ZColor3& colour);
ZString OneColourTextureName(const ZColor3& colour, int alpha);
