// Sound, particle, inventory and weapon words of the world script, on CR LF
// scripts on disk with the real engine and world, a real sound manager on
// OpenAL Soft's null device (a child run has no device at all) and a real
// GL context for the items' images.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "actor/inventory.h"
#include "actor/actor.h"
#include "core/engine.h"
#include "core/world.h"
#include "media/particle_manager.h"
#include "media/particle_system.h"
#include "media/sound.h"
#include "media/sound_manager.h"
#include "render/camera.h"
#include "script/particle_words.h"
#include "script/world_script.h"
#include "support/gl_context.h"
#include "support/test_support.h"
#include "tools/image_writers.h"
#include "../io/message_log.h"

namespace {

// Checks the world script's sound, particle, inventory and weapon words against the real managers.
// Each test writes scripts/world.txt through Run, then inspects the engine's sound manager and the
// world's particle manager, inventory list and weapon. SetUp also writes textures/kit.tga, a 2 by
// 2 picture, so item registration can load an image into the GL context. One test drives the
// particle words through RunCommandLoop with its own dispatcher, using the global gActorTemplate
// as their target. The last pair runs this binary again as a child whose OpenAL backend cannot
// open, so the sound words meet no device and must neither fail nor log.
constexpr float kInch = 39.37f;

class MediaWords : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(gl.Ok()) << "no GL context: " << gl.Error();
    // The engine gets the context's handle; the items' images become textures in it.
    engine.glContext = gl.Handle();
    engine.projectFolder = plat::Utf8ToUtf16(dir.Path().string());
    dir.MakeDir("scripts");
    const imgw::Bytes tga = imgw::WriteTga(imgw::MakePicture(2, 2, 3));
    dir.Write("textures/kit.tga", std::string(tga.begin(), tga.end()));
    engine.soundManager = new ZSoundManager(&engine);
  }

  int Run(const std::string& script) {
    dir.Write("scripts/world.txt", vtest::Crlf(script));
    // Status 0 means every line ran; 4 means a line stopped the script.
    return RunWorldScript(&world, u"", 1);
  }
  void ExpectOnly(const std::u16string& caption, const std::u16string& text) {
    ASSERT_EQ(log.messages.size(), 1u) << (log.messages.empty() ? "" : plat::Utf16ToUtf8(log.messages.back().text));
    EXPECT_EQ(log.messages[0].caption, caption);
    EXPECT_EQ(log.messages[0].text, text);
  }
  ZSoundManager& sounds() { return *engine.soundManager; }
  ZParticleManager& particles() { return *world.particleManager; }
  // An index past the end gives null instead of reading beyond the inventory list.
  ZInventory* Item(size_t i) { return i < world.inventory.size() ? world.inventory[i] : nullptr; }

  vtest::GlContext gl{16, 16};
  vtest::TempDir dir;
  vtest::MessageLog log;
  ZEngine engine;
  ZWorld world{&engine};
};

// ---- Sounds ----

TEST_F(MediaWords, ASecondSoundOfOneNameNamesTheSecondFile) {
  // Names are compared lowercased, so "a" after "A" fails and stops the script before "b" is
  // registered. The message names the second file, lowercased.
  EXPECT_EQ(Run("registersound \"A\" \"x.wav\"\nregistersound \"a\" \"Y.wav\"\nregistersound \"b\" \"z.wav\"\n"), 4);
  ExpectOnly(u"Sound Error", u"Sound: y.wav has already been registered.");
  EXPECT_NE(sounds().FindSound(u"a"), nullptr);
  EXPECT_EQ(sounds().FindSound(u"b"), nullptr);
}

TEST_F(MediaWords, SoundLoopFalloffAndListener) {
  struct Case {
    const char* line;
    float interval, jitter, wait;
    bool looping;
  };
  // playonce, in any case, gives a one-shot sound with only the wait set. Numbers are taken as
  // magnitudes, so -3 4 -5 become 3, 4, 5 with looping on.
  const Case cases[] = {
      {"setsoundloop \"s\" playonce 2", 0, 0, 2, false},
      {"setsoundloop \"s\" -3 4 -5", 3, 4, 5, true},
      {"setsoundloop \"amb\" PlayOnce 7", 0, 0, 7, false},
  };
  // Both sounds are registered once, and each loop line then runs in its own script against the
  // same manager.
  ASSERT_EQ(Run("registersound \"s\" \"s.wav\"\nregisterambientsound \"amb\" \"w.wav\"\n"), 0);
  for (const Case& c : cases) {
    ASSERT_EQ(Run(std::string(c.line) + "\n"), 0) << c.line;
    // A line naming amb is looked up among ambient sounds; the rest among ordinary ones.
    const bool ambient = std::string(c.line).find("amb") != std::string::npos;
    const ZSound* s = ambient ? sounds().FindAmbientSound(u"amb") : sounds().FindSound(u"s");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetInterval(), c.interval) << c.line;
    EXPECT_EQ(s->GetJitter(), c.jitter) << c.line;
    EXPECT_EQ(s->GetWait(), c.wait) << c.line;
    EXPECT_EQ(s->IsLooping(), c.looping) << c.line;
  }

  // The two distances are scaled, the rolloff is not.
  ASSERT_EQ(Run("scriptunits meters\nsetsoundfalloff \"s\" 2 1 3\nsetsoundlistener PlayerActor\n"), 0);
  const ZSound* s = sounds().FindSound(u"s");
  // Max distance 2 and reference distance 1 become about 78.74 and 39.37, while rolloff 3 stays 3.
  EXPECT_FLOAT_EQ(s->GetMaxDistance(), 2 * kInch);
  EXPECT_FLOAT_EQ(s->GetReferenceDistance(), kInch);
  EXPECT_FLOAT_EQ(s->GetRolloff(), 3.0f);
  // PlayerActor gives listener mode 1, and camera gives mode 0.
  EXPECT_EQ(sounds().GetListenerMode(), 1);
  ASSERT_EQ(Run("setsoundlistener camera\n"), 0);
  EXPECT_EQ(sounds().GetListenerMode(), 0);
  EXPECT_TRUE(log.messages.empty());
}

TEST_F(MediaWords, UnknownSoundsStopTheScript) {
  const char* lines[] = {"setsoundloop \"nope\" 1 2 3", "setsoundfalloff \"nope\" 1 2 3",
                         "addsoundtoregion \"nope\" \"r\""};
  for (const char* line : lines) {
    log.messages.clear();
    // Each unknown sound name stops its script with status 4 and one Sound Error.
    EXPECT_EQ(Run(std::string(line) + "\n"), 4) << line;
    ExpectOnly(u"Sound Error", u"Sound: nope has not been registered.");
  }
}

TEST_F(MediaWords, SoundRegions) {
  ASSERT_EQ(Run("scriptcoordinatesystem yaxisup\n"
                "registerambientsound \"wind\" \"wind.wav\"\n"
                "setsoundrectregion 1 5 2 6\n"
                "soundrectregion \"r\" 10 20 -30 40.9\n"
                "addsoundtoregion \"wind\" \"r\"\n"),
            0);
  // The rect region and the named region are stored in that order.
  ASSERT_EQ(sounds().Regions().size(), 2u);
  // Left, right, bottom, top; bottom and top negated in a y-up script.
  const ZSoundRegion& rect = sounds().Regions()[0];
  EXPECT_EQ(rect.xMin, 1);
  EXPECT_EQ(rect.xMax, 5);
  // Bottom 2 and top 6 become -2 and -6 without reordering, so yMin lies above yMax here.
  EXPECT_EQ(rect.yMin, -2);
  EXPECT_EQ(rect.yMax, -6);
  ASSERT_EQ(rect.sounds.size(), 1u);
  // Corners in any order; y negated, then truncated toward zero.
  const ZSoundRegion& named = sounds().Regions()[1];
  EXPECT_EQ(named.name, u"r");
  // For corners 10 20 and -30 40.9, x sorts to -30..10. y is negated to -20 and -40.9, truncated
  // to -40, and sorted to -40..-20.
  EXPECT_EQ(named.xMin, -30);
  EXPECT_EQ(named.xMax, 10);
  EXPECT_EQ(named.yMin, -40);
  EXPECT_EQ(named.yMax, -20);
  ASSERT_EQ(named.sounds.size(), 1u);
  EXPECT_EQ(named.sounds[0], sounds().FindAmbientSound(u"wind"));

  // Region names are compared lowercased, so "R" repeats the "r" from the earlier run.
  EXPECT_EQ(Run("soundrectregion \"R\" 0 0 1 1\n"), 4);
  ExpectOnly(u"Sound System Error", u"Sound Region: r has been declared twice in World_script.txt.");
  log.messages.clear();
  EXPECT_EQ(Run("addsoundtoregion \"wind\" \"elsewhere\"\n"), 4);
  ExpectOnly(u"Sound System Error", u"Sound Region: elsewhere has not been declared.");
}

// ---- Particles ----

TEST_F(MediaWords, ParticleSettersReachTheFirstTemplateOfAName) {
  // "Fire" and "fire" make two templates under one name, and every setter acts on the first,
  // leaving the second at its defaults.
  ASSERT_EQ(Run("scriptunits meters\n"
                "scriptcoordinatesystem yaxisup\n"
                "registerfiresystem \"Fire\"\n"
                "registersmokesystem \"fire\"\n"
                "setpsemittervolume \"fire\" 1 2 3\n"
                "setpsparticlesize \"fire\" 1 2 3 4\n"
                "setpsparticlelife \"fire\" 10 5 2 0.5\n"
                "setpsfacerotation \"fire\" 0 90 0\n"
                "setradial \"fire\"\n"
                "facingoff \"fire\"\n"),
            0)
      << plat::Utf16ToUtf8(log.LastText());
  ASSERT_EQ(particles().Templates().size(), 2u);
  const ZParticleSystem& first = *particles().Templates()[0];
  EXPECT_EQ(first.GetKind(), ZParticleSystem::Kind::kFire);
  // setpsemittervolume 1 2 3 in meters gives volumes from kInch to 3·kInch, and the sizes 1..4
  // scale the same way.
  EXPECT_NEAR(first.volumeX, kInch, 1e-3f);
  EXPECT_NEAR(first.volumeZ, 3 * kInch, 1e-3f);
  EXPECT_NEAR(first.startWidth, kInch, 1e-3f);
  EXPECT_NEAR(first.endHeight, 4 * kInch, 1e-3f);
  // setpsparticlelife's first two numbers are max particles and emission rate, left unscaled.
  EXPECT_EQ(first.maxParticles, 10);
  EXPECT_EQ(first.emissionRate, 5.0f);
  // (0, 90, 0) in a y-up script turns about z; degrees are not scaled.
  EXPECT_NEAR(first.faceRotation.x, 0.0f, 1e-6f);
  EXPECT_NEAR(first.faceRotation.y, 0.0f, 1e-6f);
  // The angle is stored in radians, so 90 becomes about 1.5708.
  EXPECT_NEAR(first.faceRotation.z, 90.0f * 3.14159265f / 180.0f, 1e-5f);
  EXPECT_TRUE(first.radial);
  EXPECT_FALSE(first.facing);
  const ZParticleSystem& second = *particles().Templates()[1];
  EXPECT_EQ(second.maxParticles, 0);
  EXPECT_TRUE(second.facing);
}

TEST_F(MediaWords, ParticleWordsNamingNoTemplateStop) {
  const char* lines[] = {"setpsparticlelife \"nope\" 10 1 1 0", "setradial \"nope\"",
                         "createparticlesystem \"nope\" name:\"a\" v fixed"};
  for (const char* line : lines) {
    log.messages.clear();
    // Each of these words looks up its template first, so none of them makes a live system.
    EXPECT_EQ(Run(std::string("vector v 0 0 0\n") + line + "\n"), 4) << line;
    ExpectOnly(u"Particle Error", u"Particle System: nope has not yet been registered.");
  }
  EXPECT_TRUE(particles().LiveSystems().empty());
}

TEST_F(MediaWords, CreateParticleSystemTakesNameOrLinkAlike) {
  ASSERT_EQ(Run("registerfiresystem \"campfire\"\n"
                "vector at 1 2 3\n"
                "createparticlesystem \"campfire\" name:\"Camp\" at fixed\n"
                "createparticlesystem \"campfire\" link:\"camp\" at 2.5\n"),
            0)
      << plat::Utf16ToUtf8(log.LastText());
  ASSERT_EQ(particles().LiveSystems().size(), 2u);
  for (const ZParticleSystem* s : particles().LiveSystems()) {
    // Both systems get the lowercased name whether it came from name: or link:, and no actor is
    // bound.
    EXPECT_EQ(s->GetInstanceName(), u"camp");
    EXPECT_EQ(s->GetBoundActor(), nullptr);
    // No scriptunits line ran, so the position stays 1 2 3 unscaled.
    EXPECT_EQ(s->emitterPosition.z, 3.0f);
  }
  // fixed makes an endless system; a number such as 2.5 makes one that ends.
  EXPECT_TRUE(particles().LiveSystems()[0]->IsEndless());
  EXPECT_FALSE(particles().LiveSystems()[1]->IsEndless());

  log.messages.clear();
  // A lifetime that is neither fixed nor a number is a Script Error, and the two live systems stay
  // the only ones.
  EXPECT_EQ(Run("vector at 1 2 3\ncreateparticlesystem \"campfire\" name:\"x\" at soon\n"), 4);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0].caption, u"Script Error");
  EXPECT_EQ(particles().LiveSystems().size(), 2u);
}

// The actor scripts run the same words through their own loop, giving their
// template as the target.
ZActor* gActorTemplate = nullptr;

// The dispatcher for RunCommandLoop tries the particle words first, aimed at the particle manager
// and gActorTemplate, then vector. Any other word is returned as kScriptNoSuchWord.
int RunAsActorScript(ZScriptCall& call) {
  const int result =
      RunParticleWord(call, ZParticleWordTarget{call.engine->world->particleManager, gActorTemplate});
  if (result != kScriptNoSuchWord) return result;
  return call.word == u"vector" ? RunVectorWord(call) : kScriptNoSuchWord;
}

TEST_F(MediaWords, TheParticleWordsRunInAnotherInterpreter) {
  ZActor hero(&engine);
  // Set before the loop runs and cleared at the end of the test.
  gActorTemplate = &hero;
  ZScriptCall call(&engine, u"hero.txt");
  // The loop takes raw text with CR LF line ends, not a file.
  const ZString text = u"registertornadosystem \"twister\"\r\nsettornadoradius \"twister\" 4\r\n"
                       u"vector v 1 0 0\r\nsettornadolinearvelocity \"twister\" v\r\n"
                       u"createparticlesystem \"twister\" name:\"t\" v fixed\r\n";
  ASSERT_EQ(RunCommandLoop(call, text.c_str(), RunAsActorScript), 0) << plat::Utf16ToUtf8(log.LastText());
  ASSERT_EQ(particles().Templates().size(), 1u);
  EXPECT_EQ(particles().Templates()[0]->GetKind(), ZParticleSystem::Kind::kTornado);
  // Radius 4 stays 4 because no meters line ran.
  EXPECT_EQ(particles().Templates()[0]->radius, 4.0f);
  EXPECT_EQ(particles().LiveSystems().size(), 1u);
  gActorTemplate = nullptr;
}

// ---- Inventory items ----

TEST_F(MediaWords, ItemsAreRegisteredOnceByName) {
  ASSERT_EQ(Run("registerhealthitem \"Med\" 10 5 \"Kit.tga\"\n"
                "registerhealthitem \"med\" 99 99 \"other.tga\"\n"
                "registeruserinventory \"key\" 1 2 \"missing.tga\"\n"),
            0);
  // The second "med" line is dropped; the missing image is only reported.
  ASSERT_EQ(log.messages.size(), 2u);
  EXPECT_EQ(log.messages[0].caption, u"Inventory Error");
  EXPECT_EQ(log.messages[0].text, u"Inventory type: med is already registered!");
  EXPECT_EQ(log.messages[1].caption, u"File Error");
  ASSERT_EQ(world.inventory.size(), 2u);
  const ZInventory& med = *Item(0);
  EXPECT_EQ(med.GetName(), u"med");
  EXPECT_EQ(med.GetKind(), ZInventory::kHealthItem);
  EXPECT_EQ(med.GetValue(), 10.0f);
  EXPECT_EQ(med.GetCost(), 5.0f);
  // The path is the lowercased project folder joined with textures and the lowercased file name,
  // using backslashes.
  EXPECT_EQ(med.imagePath, plat::ToLower(engine.projectFolder) + u"\\textures\\kit.tga");
  // -1 means no texture; kit.tga loaded, so the id differs.
  EXPECT_NE(med.texture, -1);
  // A missing image leaves the item registered, without a texture.
  const ZInventory& key = *Item(1);
  EXPECT_EQ(key.GetKind(), ZInventory::kUserItem);
  EXPECT_EQ(key.texture, -1);
}

TEST_F(MediaWords, RequirementsTakeSixLabelledNumbersInOrder) {
  struct Case {
    const char* labels;
    float expected[6];
  };
  // Only labelled numbers count, in order. Words without a number are skipped, slots not given
  // stay 0, and a seventh number is dropped.
  const Case cases[] = {
      {"item:10 item:20", {10, 20, 0, 0, 0, 0}},
      {"item:10 item:20 item:30 item:40 item:50 item:60 item:70", {10, 20, 30, 40, 50, 60}},
      {"health item:1.5 strength item:-2", {1.5f, -2, 0, 0, 0, 0}},
  };
  ASSERT_EQ(Run("registeruserinventory \"med\" 1 1 \"kit.tga\"\n"), 0);
  for (const Case& c : cases) {
    ASSERT_EQ(Run(std::string("setinventoryrequirements \"med\" ") + c.labels + "\n"), 0) << c.labels;
    // got has room for nine floats, and only the first six are compared.
    float got[9] = {};
    Item(0)->GetRequirements(got);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], c.expected[i]) << c.labels << " #" << i;
  }
  EXPECT_EQ(Run("setinventoryrequirements \"nope\" item:1\n"), 4);
  ExpectOnly(u"Script Error", u"Could not find inventory item: nope");
}

TEST_F(MediaWords, WeaponWords) {
  // Before createfpsweapon, each weapon word shows a message with an empty caption, yet the script
  // still ends with status 0.
  EXPECT_EQ(Run("setfpssound \"bang\"\nsetfpsweaponspeed 5\nsetfpsparticlesystem \"trail\"\n"), 0);
  ASSERT_EQ(log.messages.size(), 3u);
  for (const vtest::ShownMessage& m : log.messages) {
    EXPECT_EQ(m.caption, u"");
    EXPECT_EQ(m.text, u"Missing call for createFPSWeapon.");
  }
  EXPECT_EQ(world.weapon, nullptr);

  log.messages.clear();
  // A second creation replaces the first, which is freed (LSan).
  ASSERT_EQ(Run("createfpsweapon\nsetfpssound \"first\"\ncreatefpsweapon\nsetfpssound \"Bang\"\n"
                "setfpsweaponspeed 12.5\nsetfpsparticlesystem \"Trail\"\n"),
            0);
  EXPECT_TRUE(log.messages.empty());
  ASSERT_NE(world.weapon, nullptr);
  // Names are lowercased, and the speed lands in the weapon's value.
  EXPECT_EQ(world.weapon->fireSoundName, u"bang");
  EXPECT_EQ(world.weapon->GetValue(), 12.5f);
  EXPECT_EQ(world.weapon->particleSystemName, u"trail");
  // The weapon is kept in world.weapon, not in the inventory list.
  EXPECT_TRUE(world.inventory.empty());
}

// ---- Without any sound device ----

const char kChildVariable[] = "VELMORA_MEDIA_WORDS_CASE";

TEST(MediaWordsChild, NoDevice) {
  const char* v = std::getenv(kChildVariable);
  // Runs only when the parent test has set the variable; otherwise it skips.
  if (!v || std::string(v) != "NoDevice") GTEST_SKIP() << "runs only as a child of MediaWordsNoDevice.Loads";
  vtest::GlContext gl(16, 16);
  vtest::TempDir dir;
  vtest::MessageLog log;
  ZEngine engine;
  ZWorld world{&engine};
  engine.projectFolder = plat::Utf8ToUtf16(dir.Path().string());
  engine.soundManager = new ZSoundManager(&engine);
  // With the backend set to one that does not exist, the manager has no device.
  ASSERT_EQ(engine.soundManager->GetDevice(), nullptr);
  log.messages.clear();  // the manager's own "Could not open audio device."
  // Lines that would fail with a device (duplicate names, unknown sounds, a repeated region) must
  // all pass silently without one.
  dir.Write("scripts/world.txt", vtest::Crlf("createcamera \"main\"\n"
                                             "setsoundlistener activeactor\n"
                                             "registersound \"a\" \"x.wav\"\n"
                                             "registersound \"a\" \"y.wav\"\n"
                                             "registerambientsound \"wind\" \"wind.wav\"\n"
                                             "setsoundloop \"never\" 1 2 3\n"
                                             "setsoundfalloff \"never\" 1 2 3\n"
                                             "setsoundrectregion 0 10 0 10\n"
                                             "soundrectregion \"r\" 0 0 10 10\n"
                                             "soundrectregion \"r\" 0 0 10 10\n"
                                             "addsoundtoregion \"never\" \"nowhere\"\n"
                                             "vector p 1 2 3\n"
                                             "playsound \"never\" name:\"x\" p\n"
                                             "playsound \"a\" name:\"x\" p\n"));
  EXPECT_EQ(RunWorldScript(&world, u"", 1), 0);
  EXPECT_TRUE(log.messages.empty()) << plat::Utf16ToUtf8(log.LastText());
  ASSERT_NE(world.currentCamera, nullptr);
  // Without a device, playsound adds no sphere record.
  EXPECT_TRUE(world.currentCamera->enterSphereEvents.empty());
}

TEST(MediaWordsNoDevice, TheWholeScriptLoads) {
  // The child is this same executable, found through /proc/self/exe, which ties the test to Linux.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  // ALSOFT_DRIVERS names a backend that does not exist, so OpenAL Soft opens no device, and stderr
  // is merged into the captured output.
  const vtest::CommandResult r = vtest::RunCommand(std::string("ALSOFT_DRIVERS=no-such-backend ") + kChildVariable +
                                                   "=NoDevice '" + self +
                                                   "' --gtest_filter=MediaWordsChild.NoDevice 2>&1");
  // Passes only if the child ran to the end and exited with status 0.
  EXPECT_TRUE(r.exited && r.status == 0) << r.stderrText;
}

}  // namespace
