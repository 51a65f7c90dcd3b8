// One loaded model: a terrain piece, a structure, an actor template or
// instance. Owns its mesh objects in file order.
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/vec3.h"

class ZEngine;
class ZObject;

class ZModel {
 public:
  explicit ZModel(ZEngine* engine);
  ~ZModel();
  ZModel(const ZModel&) = delete;
  ZModel& operator=(const ZModel&) = delete;

  // Face planes of every object, for the collision and ground trees.
  void BuildFacePlanes();
  // Draws every object with the current matrices.
  void Draw();

  ZEngine* owner;

  uint8_t collisions = 0;  // faces take part in collision tests
  uint8_t heights = 0;     // faces give ground heights
  uint8_t visible = 1;     // drawn
  std::vector<ZObject*> objects;  // owned, file order

  ZVec3 position;
  ZVec3 pivot;
  ZVec3 boxCentre;

  uint8_t skyDome = 0;
  uint8_t platform = 0;  // others stand on it and collide with it
};
