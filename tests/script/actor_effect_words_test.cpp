// The actor script's effect words on real templates: emitter links on the
// world's particle templates, sound links (OpenAL Soft's null device, and
// in a child process none at all) and video textures on the actor's parts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "actor_script_fixture.h"
#include "media/particle_manager.h"
#include "media/particle_system.h"
#include "media/sound.h"
#include "media/sound_manager.h"
#include "media/video_texture.h"
#include "render/texture_manager.h"

namespace {

using mtest::U;

class ActorEffects : public ActorScriptFixture {};

// ---- Effect words ----

TEST_F(ActorEffects, EmitterLinks) {
  // The world's particle manager must know "flame" and "smoke" before the script runs; a link to a
  // template it doesn't know, such as "spark" below, is refused.
  ZParticleManager& particles = *world.particleManager;
  particles.RegisterFireSystem(u"flame");
  particles.RegisterSmokeSystem(u"smoke");
  // Both lines reuse the link name "tip" but on different templates, so both pass and the run
  // returns 0; the name: and type: qualifiers are both accepted.
  EXPECT_EQ(Run("createpsemitterlink \"tip\" \"flame\" name:\"torch\" \"cube\" true\n"
                "createpsemitterlink \"tip\" \"smoke\" type:\"torch\" \"cube\" false\n"),
            0);
  ExpectNoMessage();

  // Each script must fail with the given caption and text. The first repeats "tip" on "flame",
  // which the run above already claimed. The other three name "spark", which was never registered.
  ExpectEachFails({
      {"createpsemitterlink \"tip\" \"flame\" name:\"torch\" \"cube\" true\n", u"Particle System Error",
       u"Link name: \"tip\" is already used for particle system \"flame\"."},
      {"createpsemitterlink \"tip\" \"spark\" name:\"torch\" \"cube\" true\n", u"Particle System Error",
       u"Particle System: spark has not yet been registered."},
      {"setradial \"spark\"\n", u"Particle Error", u"Particle System: spark has not yet been registered."},
      {"vector v 0 0 0\ncreateparticlesystem \"spark\" name:\"s\" v fixed\n", u"Particle Error",
       u"Particle System: spark has not yet been registered."},
  });
}

TEST_F(ActorEffects, SoundLinks) {
  // Sets up the engine's sound manager, which the sound words need; it must come before
  // RegisterSound.
  UseSounds();
  ZSoundManager& sounds = *engine.soundManager;
  ASSERT_TRUE(sounds.RegisterSound(u"hum", u"hum.wav"));
  EXPECT_EQ(Run("createsoundlink \"spot\" \"hum\" type:\"door\" \"cube\"\n"), 0);
  ExpectNoMessage();
  // The one link comes from type:"door", so it is matched by model name (byModelName 1), and it
  // sits on part "cube".
  ASSERT_EQ(sounds.FindSound(u"hum")->GetLinks().size(), 1u);
  EXPECT_EQ(sounds.FindSound(u"hum")->GetLinks()[0].partName, u"cube");
  EXPECT_EQ(sounds.FindSound(u"hum")->GetLinks()[0].byModelName, 1);

  struct Case {
    const char* script;
    std::u16string text;
  };
  // Each case fails for its own reason: a part the model lacks, a sound never registered, or the
  // link name "spot" that the run above already gave to "hum".
  const Case cases[] = {
      {"createsoundlink \"other\" \"hum\" name:\"door\" \"lid\"\n",
       u"Sound Link object: \"lid\" is not part of the model."},
      {"createsoundlink \"spot\" \"quiet\" name:\"door\" \"cube\"\n", u"Sound System: quiet has not yet been registered."},
      {"createsoundlink \"spot\" \"hum\" name:\"door\" \"cube\"\n",
       u"Link name: \"spot\" is already used for sound system \"hum\"."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // The log is cleared on each pass so that ExpectOnly sees only this load's message.
    log.messages.clear();
    // Each case gets a fresh template that reads the rewritten door.txt, and the load must stop
    // with 4.
    ZActor a(&engine);
    PutScript("door.txt", c.script);
    EXPECT_EQ(LoadActorScript(&a, ModelPath()), 4);
    ExpectOnly(u"Sound System Error", c.text);
  }
}



TEST_F(ActorEffects, ATopLevelParticleSystemIsMadeOnce) {
  world.particleManager->RegisterGenericSystem(u"sparks");
  // Only the last line is outside an event word; after three create lines the manager must hold
  // one live system, not one for each create.
  EXPECT_EQ(Run("vector v 0 0 10\n"
                "create 0 0 0 0 0 0 \"a\"\ncreate 1 0 0 0 0 0 \"b\"\ncreate 2 0 0 0 0 0 \"c\"\n"
                "createparticlesystem \"sparks\" link:\"s1\" v fixed\n"),
            0);
  ExpectNoMessage();
  ASSERT_EQ(world.particleManager->LiveSystems().size(), 1u);
}

TEST_F(ActorEffects, EveryPartOfTheNameGetsItsOwnVideo) {
  // The script's file names are appended to texturesFolder, so the folder ends with a separator.
  engine.texturesFolder = U((dir.Path() / "textures").string()) + u"/";
  dir.Write("textures/clip.avi", vtest::ReadAll(vtest::SourceDir() / "tests/video/data/bars.mkv"));
  // Two parts share the name "screen", and the script names it as "Screen". Matching ignores case,
  // so both parts get a video, each its own.
  PutModel({"screen", "frame", "screen"}, "door", true);
  PutScript("door.txt", "videotexture \"Screen\" \"clip.avi\"\nvideotexture \"nothing\" \"clip.avi\"\n");
  ASSERT_EQ(Load(), 0);
  ExpectNoMessage();
  ZObject* first = actor.objects[0];
  ZObject* frame = actor.objects[1];
  ZObject* second = actor.objects[2];
  ASSERT_FALSE(first->groups.empty());
  EXPECT_NE(first->videoTexture, nullptr);
  EXPECT_NE(second->videoTexture, nullptr);
  EXPECT_NE(first->videoTexture, second->videoTexture);
  EXPECT_EQ(frame->videoTexture, nullptr);
  // The texture manager lists exactly the two video parts, in part order; "frame" and the
  // unmatched "nothing" get none, and no message is logged.
  EXPECT_EQ(engine.textureManager->VideoObjects(), (std::vector<ZObject*>{first, second}));

  // A missing file: one message for both parts, and no video on either.
  ZActor missing(&engine);
  PutScript("door.txt", "videotexture \"screen\" \"gone.avi\"\n");
  // A missing file doesn't stop the load, which still returns 0: one Video Error covers both
  // "screen" parts.
  ASSERT_EQ(LoadActorScript(&missing, ModelPath()), 0);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0].caption, u"Video Error");
  EXPECT_EQ(missing.objects[0]->videoTexture, nullptr);
  EXPECT_EQ(missing.objects[2]->videoTexture, nullptr);
}

// Without an audio device (another OpenAL backend setting, so another
// process): sounds read their arguments and make nothing.
const char kChildVariable[] = "VELMORA_ACTOR_SCRIPT_CASE";

TEST_F(ActorEffects, SilentWorldChild) {
  const char* v = std::getenv(kChildVariable);
  // Outside the child process set up by SilentWorld this test skips, so a normal run of the suite
  // does nothing here.
  if (!v || std::string(v) != "silent") GTEST_SKIP() << "runs only as a child of ActorEffects.SilentWorld";
  UseSounds();
  // An unknown backend name leaves the sound manager with no device.
  ASSERT_EQ(engine.soundManager->GetDevice(), nullptr);
  log.messages.clear();
  ZActor second(&engine);
  // With no device, playsound and createsoundlink on the unregistered "quiet" raise no error,
  // whereas SoundLinks shows that the same link fails when a device exists.
  EXPECT_EQ(Run("onleftclick playsound \"quiet\" name:\"x\" ambient\n"
                "onleftclick playsound \"x.wav\"\n"
                "createsoundlink \"spot\" \"quiet\" name:\"door\" \"cube\"\n"),
            0);
  PutScript("door.txt", "oncreate playsound \"x.wav\"\ncreatesoundlink \"spot\" \"quiet\" name:\"door\" \"lid\"\n");
  // Only the part check still fails: "lid" is not in the model, so the load returns 4.
  EXPECT_EQ(LoadActorScript(&second, ModelPath()), 4);
  ExpectOnly(u"Sound System Error", u"Sound Link object: \"lid\" is not part of the model.");
  const std::vector<ZActorEvent*>& l = actor.events[EVENTS_ON_LEFT_CLICK];
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0]->kind, ACTION_BRIGHTEN);
  // The named playsound leaves a do-nothing ACTION_BRIGHTEN record. Both templates' file sounds
  // are named x.wav_REG0, while with a device the second gets REG1, as
  // FileSoundsAreRegisteredPerTemplate shows.
  EXPECT_EQ(l[1]->sound.soundName.view(), u"x.wav_REG0");
  EXPECT_EQ(Only(EVENTS_ON_CREATE, second).sound.soundName.view(), u"x.wav_REG0");
}

TEST_F(ActorEffects, SilentWorld) {
  // The child is this same binary, found through /proc/self/exe, so the test relies on that link
  // existing.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  // The backend setting and the case variable are set only in the child's environment, so this
  // process keeps its own device. The filter runs only SilentWorldChild, and 2>&1 puts its error
  // output into the captured text that is shown on failure.
  const vtest::CommandResult r = vtest::RunCommand(std::string("ALSOFT_DRIVERS=no-such-backend ") + kChildVariable +
                                                   "=silent '" + self +
                                                   "' --gtest_filter=ActorEffects.SilentWorldChild 2>&1");
  // A skipped child also exits with 0, so the case variable is what makes the child actually run
  // its checks.
  EXPECT_TRUE(r.exited && r.status == 0) << r.stderrText;
}

}  // namespace
