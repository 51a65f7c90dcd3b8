// Inventory items the world script registers, and the first-person weapon.
// The world owns them (its list in registration order, at most one weapon);
// actors only count the items they hold. Items carry an image as bitmaps,
// but no GUI list holds them and nothing draws them.
#pragma once

#include <cstdint>
#include <vector>

#include "actor/gui/gui_manager.h"
#include "foundation/math/vec3.h"
#include "platform/text.h"

class ZBallisticMotion;
class ZEngine;
class ZParticleSystem;

class ZInventory : public ZGuiBitmap {
 public:
  // Kinds an actor keeps: health items and user items; the weapon has none.
  enum Kind { kNoKind = -1, kHealthItem = 0, kUserItem = 5 };
  static constexpr int kRequirementCount = 9;
  // Names are kept in 256-unit fields with their terminator.
  static constexpr size_t kNameLength = 255;

  explicit ZInventory(ZEngine* engine) : ZGuiBitmap(engine) {}
  ~ZInventory() override = default;
  ZInventory(const ZInventory&) = delete;
  ZInventory& operator=(const ZInventory&) = delete;

  // The type name by which scripts and actions find the item; cut to
  // kNameLength.
  void SetName(ZStringView text);
  const ZString& GetName() const { return name; }
  void SetValue(float v) { value = v; }
  float GetValue() const { return value; }
  void SetCost(float c) { cost = c; }
  float GetCost() const { return cost; }
  int32_t GetKind() const { return itemKind; }
  void SetRequirements(const float (&values)[kRequirementCount]);
  void GetRequirements(float (&out)[kRequirementCount]) const;

  // The item's kind (named apart from the bitmap's own display kind).
  int32_t itemKind = kNoKind;
  // Budget an actor pays for the item when an action pays with it.
  float cost = 0.0f;
  ZString name;
  // Health, then three attributes an actor must reach; the rest unread.
  float requirements[kRequirementCount] = {};
  // The registration's first number; the weapon's projectile speed.
  float value = 0.0f;
};

class ZHealthInventory : public ZInventory {
 public:
  explicit ZHealthInventory(ZEngine* engine) : ZInventory(engine) { itemKind = kHealthItem; }
};

class ZUserInventory : public ZInventory {
 public:
  explicit ZUserInventory(ZEngine* engine) : ZInventory(engine) { itemKind = kUserItem; }
};

// The first-person weapon. Projectiles fly by their ballistic motion until
// their segment of a frame meets the collision tree. Nothing launches one;
// a launch would append to the four projectile lists together, which
// always have one length. The weapon owns each projectile's motion and
// particle system (the latter is not in the particle manager's list).
class ZWeapon : public ZInventory {
 public:
  explicit ZWeapon(ZEngine* engine);
  ~ZWeapon() override;

  void SetFireSound(ZStringView soundName);
  void SetParticleSystemName(ZStringView systemName);
  // Takes the eye position and view direction; it has no effect.
  virtual void Aim(const ZVec3& eye, const ZVec3& direction);
  // Moves every projectile on by dt; one that hits a wall is deleted.
  // Returns the positions after the step.
  virtual std::vector<ZVec3> UpdateProjectiles(float dt);
  // Appends one projectile; the weapon takes both objects (either may be
  // null). For tests and a future launch.
  void AddProjectile(ZBallisticMotion* motion, ZParticleSystem* effect, const ZVec3& position);

  ZVec3 gravity{0.0f, 0.0f, -10.0f};
  ZString particleSystemName;
  ZString fireSoundName;
  std::vector<ZBallisticMotion*> projectileMotions;
  std::vector<ZVec3> previousPositions;
  std::vector<ZVec3> currentPositions;
  std::vector<ZParticleSystem*> projectileEffects;

 private:
  void RemoveProjectile(size_t index);
};

// The fill a health slider gets for health of maxHealth, in per cent; 0
// when maxHealth is 0 or below (it would divide by zero).
float HealthPercent(float health, float maxHealth);

// A message file's text is cut to this many characters.
constexpr size_t kMessageTextLimit = 1040;
// Reads the project's "messages\<fileName>" whole as text, cut to
// kMessageTextLimit; false (and text left alone) when it cannot be read.
bool ReadMessageFile(ZEngine* engine, ZStringView fileName, ZString& text);
