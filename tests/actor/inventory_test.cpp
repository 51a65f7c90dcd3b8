// Inventory items and the weapon: images, projectiles against a real
// collision tree, the health fill and message files.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>

#include "actor/inventory.h"
#include "media/particle_kinds.h"
#include "render/ballistic_motion.h"
#include "support/gl_context.h"
#include "support/test_support.h"
#include "tools/image_writers.h"
#include "../io/message_log.h"
#include "../trees/tree_world.h"

namespace {

// A wall facing -x at x = 10, 20 units square around the origin's line.
struct WallWorld : ttest::TreeWorld {
  WallWorld() {
    ZModel& wall = AddCollisionModel();
    ttest::AddPart(wall, ttest::Square(ZVec3(10.0f, 0.0f, 0.0f), 10.0f, ZVec3(-1.0f, 0.0f, 0.0f)));
    BuildTrees();
  }
};

// A projectile fired along +x from `from` at `speed` units per second,
// without gravity, carrying a fire system of its own.
void Fire(ZWeapon& weapon, ZEngine& engine, ZVec3 from, float speed) {
  auto* motion = new ZBallisticMotion;
  motion->Start(from, ZVec3(speed, 0.0f, 0.0f), ZVec3());
  ZFire tmpl(u"trail", &engine);
  auto* effect = new ZFire(tmpl, u"trail", from, -1.0f, 0.0f, nullptr);
  weapon.AddProjectile(motion, effect, from);
}

}  // namespace

TEST(Weapon, EmptyWeaponReturnsNoPositionsAndAimChangesNothing) {
  ZEngine engine;
  ZWeapon weapon(&engine);
  EXPECT_EQ(weapon.GetKind(), ZInventory::kNoKind);
  EXPECT_EQ(weapon.gravity.z, -10.0f);
  for (int frame = 0; frame < 3; ++frame) {
    weapon.Aim(ZVec3(1, 2, 3), ZVec3(0, 1, 0));
    EXPECT_TRUE(weapon.UpdateProjectiles(1.0f / 30.0f).empty());
  }
  EXPECT_TRUE(weapon.projectileMotions.empty());
  EXPECT_TRUE(weapon.projectileEffects.empty());
}

TEST(Weapon, ProjectileThatHitsAWallLeavesAllFourListsAndIsFreed) {
  WallWorld w;
  ZWeapon weapon(&w.engine);
  // The first flies into the wall within one step; the second, slower and
  // behind it, moves into its slot and must still be stepped that frame.
  Fire(weapon, w.engine, ZVec3(0.0f, 0.0f, 0.0f), 30.0f);
  Fire(weapon, w.engine, ZVec3(-50.0f, 1.0f, 0.0f), 3.0f);
  ZParticleSystem* survivorEffect = weapon.projectileEffects[1];

  const std::vector<ZVec3> after = weapon.UpdateProjectiles(0.5f);

  ASSERT_EQ(after.size(), 1u);
  EXPECT_FLOAT_EQ(after[0].x, -48.5f);
  for (size_t n : {weapon.projectileMotions.size(), weapon.previousPositions.size(),
                   weapon.currentPositions.size(), weapon.projectileEffects.size()})
    EXPECT_EQ(n, 1u);
  EXPECT_FLOAT_EQ(weapon.previousPositions[0].x, -50.0f);
  EXPECT_EQ(weapon.projectileEffects[0], survivorEffect);
  EXPECT_FLOAT_EQ(survivorEffect->emitterPosition.x, -48.5f);
  // The survivor goes on flying; the weapon frees it with itself (LSan).
  EXPECT_FLOAT_EQ(weapon.UpdateProjectiles(0.5f)[0].x, -47.0f);
}

TEST(Weapon, ProjectileWithoutATreeFliesOn) {
  ZEngine engine;
  ZWeapon weapon(&engine);
  Fire(weapon, engine, ZVec3(0.0f, 0.0f, 0.0f), 30.0f);
  EXPECT_FLOAT_EQ(weapon.UpdateProjectiles(1.0f)[0].x, 30.0f);
  EXPECT_EQ(weapon.currentPositions.size(), 1u);
}

TEST(InventoryItem, KindsNamesAndRequirements) {
  ZEngine engine;
  ZHealthInventory health(&engine);
  ZUserInventory user(&engine);
  EXPECT_EQ(health.GetKind(), ZInventory::kHealthItem);
  EXPECT_EQ(user.GetKind(), ZInventory::kUserItem);
  EXPECT_TRUE(health.visible);
  EXPECT_EQ(health.texture, -1);

  health.SetValue(10.0f);
  health.SetCost(5.0f);
  EXPECT_EQ(health.GetCost(), 5.0f);
  EXPECT_EQ(health.GetValue(), 10.0f);
  health.SetName(std::u16string(300, u'n'));
  EXPECT_EQ(health.GetName().size(), ZInventory::kNameLength);

  const float given[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  float out[9] = {};
  user.GetRequirements(out);
  for (float v : out) EXPECT_EQ(v, 0.0f);
  user.SetRequirements(given);
  user.GetRequirements(out);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(out[i], given[i]) << i;
}

TEST(InventoryItem, ImageLoadsOnceAndAMissingImageLeavesNoTexture) {
  vtest::GlContext gl(16, 16);
  ASSERT_TRUE(gl.Ok()) << gl.Error();
  vtest::TempDir dir;
  vtest::MessageLog log;
  const imgw::Bytes tga = imgw::WriteTga(imgw::MakePicture(2, 2, 3));
  dir.Write("textures/medkit.tga", std::string(tga.begin(), tga.end()));
  ZEngine engine;
  engine.glContext = gl.Handle();
  const ZString textures = plat::Utf8ToUtf16(dir.Path().string()) + u"\\textures\\";

  ZHealthInventory kit(&engine);
  kit.SetImage(textures + u"MedKit.TGA");
  EXPECT_EQ(kit.imagePath, plat::ToLower(textures + u"MedKit.TGA"));
  ASSERT_NE(kit.texture, -1);
  EXPECT_TRUE(glIsTexture(static_cast<GLuint>(kit.texture)));
  const int32_t first = kit.texture;
  // The same path in another case keeps the texture.
  kit.SetImage(textures + u"medkit.tga");
  EXPECT_EQ(kit.texture, first);

  // A missing image: the item keeps the path and stays usable.
  ZUserInventory key(&engine);
  key.SetImage(textures + u"nothere.tga");
  EXPECT_EQ(key.texture, -1);
  EXPECT_EQ(key.imagePath, plat::ToLower(textures + u"nothere.tga"));
  key.SetName(u"key");
  EXPECT_EQ(key.GetName(), u"key");
}

TEST(InventoryHelpers, HealthPercentNeverDividesByZero) {
  struct Case {
    float health, maxHealth, percent;
  };
  for (const Case& c : {Case{50, 200, 25}, Case{200, 200, 100}, Case{50, 0, 0}, Case{50, -10, 0}, Case{0, 0, 0}})
    EXPECT_FLOAT_EQ(HealthPercent(c.health, c.maxHealth), c.percent) << c.health << " of " << c.maxHealth;
}

TEST(InventoryHelpers, MessageFilesAreReadWholeAndCut) {
  vtest::TempDir dir;
  ZEngine engine;
  engine.projectFolder = plat::Utf8ToUtf16(dir.Path().string());
  dir.Write("messages/short.txt", "Welcome,\r\ntraveller.");
  dir.Write("messages/long.txt", std::string(5000, 'x'));

  ZString text = u"kept";
  EXPECT_FALSE(ReadMessageFile(&engine, u"missing.txt", text));
  EXPECT_EQ(text, u"kept");
  ASSERT_TRUE(ReadMessageFile(&engine, u"short.txt", text));
  EXPECT_EQ(text, u"Welcome,\r\ntraveller.");
  ASSERT_TRUE(ReadMessageFile(&engine, u"LONG.TXT", text));
  EXPECT_EQ(text, ZString(kMessageTextLimit, u'x'));
}
