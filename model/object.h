// One mesh object of a model: geometry, materials and its animation state.
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/vec3.h"

class ZEngine;
class ZModel;

class ZObject {
 public:
  ZObject(ZEngine* engine, ZModel* model);
  virtual ~ZObject();
  ZObject(const ZObject&) = delete;
  ZObject& operator=(const ZObject&) = delete;

  // Rebuilds the face planes from the world-space positions.
  void BuildWorldFacePlanes();
  // Platform parts keep their own world-space positions; the collision tree
  // is built over them by exchanging the two arrays for the build.
  bool HasWorldPositions() const { return !worldPositions.empty(); }
  void SwapWorldPositions() { positions.swap(worldPositions); }

  ZEngine* engine;
  ZModel* model;                  // owner model
  int32_t selectionName = -10000;  // the name loaded for GL selection
  uint8_t culled = 0;
  uint8_t skinned = 0;
  uint8_t collidable = 0;  // platform structure: others collide with it
  uint8_t ground = 0;      // platform terrain: gives ground heights
  int32_t shapeClass = 0;  // 0 sphere, 2 box
  float radius = 0.0f;
  ZVec3 centre;
  ZVec3 corners[8];
  std::vector<ZVec3> positions;       // current vertex positions
  std::vector<ZVec3> worldPositions;  // world-space copy, platform parts only
};
