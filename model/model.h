// One loaded model: its mesh objects, placement, bounding box and animation.
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/vec3.h"

class ZEngine;
class ZObject;

class ZModel {
 public:
  explicit ZModel(ZEngine* engine);
  virtual ~ZModel();
  ZModel(const ZModel&) = delete;
  ZModel& operator=(const ZModel&) = delete;

  void BuildFacePlanes();
  void Draw();

  const ZVec3& GetPosition() const { return position; }
  void SetPosition(const ZVec3& p) { position = p; }
  const ZVec3& GetPivot() const { return pivot; }
  const ZVec3& GetBoxCentre() const { return boxCentre; }

  ZEngine* engine;
  uint8_t collisions = 0;  // faces take part in collision tests
  uint8_t heights = 0;     // faces give ground heights
  uint8_t visible = 1;     // drawn
  std::vector<ZObject*> objects;  // owned, file order
  ZVec3 position;
  ZVec3 pivot;
  ZVec3 boxCentre;
};
