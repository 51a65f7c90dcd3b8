// Inventory items the world script registers, and the first-person weapon.
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/vec3.h"
#include "platform/text.h"

class ZEngine;

class ZInventory {
 public:
  explicit ZInventory(ZEngine* engine) : engine_(engine) {}
  virtual ~ZInventory() = default;

  // Kinds an actor keeps: health items and user items.
  enum Kind { kHealthItem = 0, kUserItem = 5 };
  int32_t kind = kHealthItem;
  // Held items of one type name stack in one entry.
  ZString typeName;

 protected:
  ZEngine* engine_;
};

class ZWeapon : public ZInventory {
 public:
  explicit ZWeapon(ZEngine* engine) : ZInventory(engine) {}
  // Takes the eye position and view direction; nothing fires yet.
  virtual void Aim(const ZVec3& eye, const ZVec3& direction) {}
  // Moves the projectiles; returns those that hit something.
  virtual std::vector<int> UpdateProjectiles(float dt) { return {}; }
};
