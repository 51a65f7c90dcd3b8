// One mesh part of a model: geometry, bounds and the data drawing and the
// spatial trees need.
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/bounding_box.h"
#include "core/math/vec3.h"

class ZEngine;
class ZModel;

class ZObject {
 public:
  explicit ZObject(ZEngine* engine);
  ZObject& operator=(const ZObject&) = delete;
  virtual ~ZObject();

  // Rebuilds the face planes from the world-space positions.
  void BuildWorldFacePlanes();

  ZEngine* owner;
  uint8_t skinned = 0;
  ZModel* ownerModel = nullptr;
  uint8_t platformStructure = 0;  // collides as part of a platform actor
  uint8_t platformTerrain = 0;    // gives ground as part of a platform actor

  ZBoundingBox box;
  ZVec3 centre;
  float radius = 0.0f;

  std::vector<ZVec3> currentPositions;
  // A platform part's own world-space positions; empty for other objects.
  std::vector<ZVec3> worldPositions;

  int32_t selectionName = -10000;  // the name pushed for GL selection
  uint8_t culled = 0;
  int32_t shapeClass = 0;  // 0 sphere, 2 box
};
