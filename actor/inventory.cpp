/*
 * Stores the inventory items' fields and runs the weapon's projectiles. The four projectile
 * vectors stay index-aligned: AddProjectile appends to all four, and RemoveProjectile deletes the
 * owned motion and particle system and erases that index from each. UpdateProjectiles advances
 * each motion and tests the segment it moved along against the collision tree, removing any
 * projectile that hits. Free helpers give a health slider's percentage and read a message file.
 */
#include "actor/inventory.h"

#include <algorithm>

#include "core/engine.h"
#include "foundation/io/file_loader.h"
#include "media/particle_system.h"
#include "render/ballistic_motion.h"
#include "render/collision_tree.h"
#include "render/face_ref.h"

// Names of 255 units or fewer are kept whole.
void ZInventory::SetName(ZStringView text) { name = ZString(text.substr(0, kNameLength)); }

void ZInventory::SetRequirements(const float (&values)[kRequirementCount]) {
  std::copy(std::begin(values), std::end(values), requirements);
}

void ZInventory::GetRequirements(float (&out)[kRequirementCount]) const {
  std::copy(std::begin(requirements), std::end(requirements), out);
}

ZWeapon::ZWeapon(ZEngine* engine) : ZInventory(engine) {}

ZWeapon::~ZWeapon() {
  while (!projectileMotions.empty()) RemoveProjectile(projectileMotions.size() - 1);
}

void ZWeapon::SetFireSound(ZStringView soundName) { fireSoundName = ZString(soundName.substr(0, kNameLength)); }

void ZWeapon::SetParticleSystemName(ZStringView systemName) {
  particleSystemName = ZString(systemName.substr(0, kNameLength));
}

void ZWeapon::Aim(const ZVec3&, const ZVec3&) {}

void ZWeapon::AddProjectile(ZBallisticMotion* motion, ZParticleSystem* effect, const ZVec3& position) {
  projectileMotions.push_back(motion);
  previousPositions.push_back(position);
  currentPositions.push_back(position);
  projectileEffects.push_back(effect);
}

void ZWeapon::RemoveProjectile(size_t index) {
  // The index must be in range; it is not checked.
  delete projectileMotions[index];
  if (ZParticleSystem* effect = projectileEffects[index]) {
    // The effect's particles are freed before the effect itself is deleted.
    effect->FreeParticles();
    delete effect;
  }
  const auto at = static_cast<std::ptrdiff_t>(index);
  projectileMotions.erase(projectileMotions.begin() + at);
  previousPositions.erase(previousPositions.begin() + at);
  currentPositions.erase(currentPositions.begin() + at);
  projectileEffects.erase(projectileEffects.begin() + at);
}

std::vector<ZVec3> ZWeapon::UpdateProjectiles(float dt) {
  ZCollisionNode* root = engine ? engine->collisionRoot : nullptr;
  size_t i = 0;
  while (i < projectileMotions.size()) {
    // The previous position is saved before advancing, so the tested segment covers just this
    // step; a null motion leaves a zero-length segment.
    previousPositions[i] = currentPositions[i];
    if (projectileMotions[i]) currentPositions[i] = projectileMotions[i]->Advance(dt);
    ZVec3 hit;
    ZFaceRef ref;
    if (root && root->QuerySegment(root, previousPositions[i], currentPositions[i], hit, ref, true,
                                   ZCollisionNode::kActorQuery)) {
      // The entry after it moves into slot i and is examined next.
      RemoveProjectile(i);
      continue;
    }
    if (projectileEffects[i]) projectileEffects[i]->SetEmitterPosition(currentPositions[i]);
    ++i;
  }
  // Removed projectiles are absent from the returned positions.
  return currentPositions;
}

float HealthPercent(float health, float maxHealth) {
  // A NaN maxHealth also gives 0; health 30 of 120 gives 25.
  if (!(maxHealth > 0.0f)) return 0.0f;
  return health * 100.0f / maxHealth;
}

bool ReadMessageFile(ZEngine* engine, ZStringView fileName, ZString& text) {
  if (!engine) return false;
  ZFileLoader loader(engine);
  ZChar* read = nullptr;
  const ZString path = engine->projectFolder + u"\\messages\\" + ZString(fileName);
  // A nonzero result or a null buffer counts as failure, and text is left untouched.
  if (loader.ReadTextFile(path, &read, false, true) != 0 || !read) return false;
  ZStringView whole(read);
  text = ZString(whole.substr(0, kMessageTextLimit));
  return true;
}
