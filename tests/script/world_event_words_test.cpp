// World event words: records on the current camera's lists, from CR LF
// scripts on disk with the real engine, world and cameras, and a real sound
// manager on OpenAL Soft's null device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor/actor_event.h"
#include "core/engine.h"
#include "foundation/io/key_validator.h"
#include "core/world.h"
#include "media/sound.h"
#include "media/sound_manager.h"
#include "render/camera.h"
#include "script/world_script.h"
#include "support/gl_context.h"
#include "support/test_support.h"
#include "../io/message_log.h"

namespace {

// Checks that the world script's event words (volume, sphere, keystroke and sound triggers) append
// ZActorEvent records to the current camera's lists with the right kind, targets and scaled
// geometry. Each test writes scripts/world.txt through Run, which puts a createcamera line first
// unless told not to, and reads the records back through camera(). The fixture's MessageLog
// gathers shown messages so captions and texts can be asserted. Fresh deletes every camera between
// cases of one test so each run starts without one. kInch is the factor a meters script multiplies
// lengths by.
constexpr float kInch = 39.37f;

class EventWords : public ::testing::Test {
 public:
  // The sound manager is created here and stored on the engine. Scripts are found under
  // projectFolder, so the scripts folder must exist before Run writes into it.
  void SetUp() override {
    ASSERT_TRUE(gl.Ok()) << "no GL context: " << gl.Error();
    engine.projectFolder = plat::Utf8ToUtf16(dir.Path().string());
    dir.MakeDir("scripts");
    engine.soundManager = new ZSoundManager(&engine);
  }

  // Runs the script after a line that makes the camera "main".
  int Run(const std::string& script, bool withCamera = true) {
    // Putting the camera line first means the test's own lines run with a current camera. Crlf
    // turns the newlines into CR LF before the file is written, and RunWorldScript then reads it
    // from disk.
    dir.Write("scripts/world.txt", vtest::Crlf((withCamera ? "createcamera \"main\"\n" : "") + script));
    // The result is the script's status: 0 when every line ran, 4 when a line stopped the script,
    // as the tests below expect.
    return RunWorldScript(&world, u"", 1);
  }
  // Dereferences without a check, so call it only after a run that made a camera.
  ZCamera& camera() { return *world.currentCamera; }
  // No camera, so the next run makes its own.
  void Fresh() {
    // currentCamera is nulled before the cameras are deleted, so it never points at a freed
    // camera. The list is cleared after the deletes.
    world.currentCamera = nullptr;
    for (ZCamera* c : world.cameras) delete c;
    world.cameras.clear();
  }
  // The only record of a list.
  const ZActorEvent& Only(const std::vector<ZActorEvent*>& list) {
    // EXPECT rather than ASSERT, so a wrong count is reported while the caller still gets a
    // reference.
    EXPECT_EQ(list.size(), 1u);
    static const ZActorEvent none;
    // An empty list yields a static default record, so callers can read fields without
    // dereferencing null. With several records the last one is returned.
    return list.empty() ? none : *list.back();
  }
  void ExpectOnly(const std::u16string& caption, const std::u16string& text) {
    // ASSERT stops the helper before indexing an empty log. On a wrong count the last logged text
    // is printed to show what was shown instead.
    ASSERT_EQ(log.messages.size(), 1u) << (log.messages.empty() ? "" : plat::Utf16ToUtf8(log.messages.back().text));
    EXPECT_EQ(log.messages[0].caption, caption);
    EXPECT_EQ(log.messages[0].text, text);
  }

  // Members are built in declaration order, so the GL context and temp folder exist before the
  // engine and the world, which takes the engine's address.
  vtest::GlContext gl{16, 16};
  vtest::TempDir dir;
  vtest::MessageLog log;
  ZEngine engine;
  ZWorld world{&engine};
};

// Corners (10,0,5) and (0,10,0) give min (0,0,0) and max (10,10,5) per axis, whichever vector
// comes first. Quoted names come back lowercased.
TEST_F(EventWords, VolumeBoxesTakeTheirCornersInEitherOrder) {
  ASSERT_EQ(Run("vector a 10 0 5\nvector b 0 10 0\n"
                "onentervolume a b win\nonentervolume b a lose\nonexitvolume a b animate \"Door\" \"Open\"\n"),
            0);
  ASSERT_EQ(camera().enterVolumeEvents.size(), 2u);
  for (const ZActorEvent* r : camera().enterVolumeEvents) {
    EXPECT_EQ(r->volumeMin, ZVec3(0, 0, 0));
    EXPECT_EQ(r->volumeMax, ZVec3(10, 10, 5));
    EXPECT_EQ(r->kind, ACTION_WIN_OR_LOSE);
  }
  // win and lose share ACTION_WIN_OR_LOSE and differ only in isWin.
  EXPECT_TRUE(camera().enterVolumeEvents[0]->isWin);
  EXPECT_FALSE(camera().enterVolumeEvents[1]->isWin);
  const ZActorEvent& exit = Only(camera().exitVolumeEvents);
  EXPECT_EQ(exit.kind, ACTION_ANIMATE_OTHER);
  EXPECT_EQ(exit.targetInstanceName, u"door");
  EXPECT_EQ(exit.actionName, u"open");
}

TEST_F(EventWords, VolumeActions) {
  ASSERT_EQ(Run("scriptunits meters\n"
                "vector a 0 0 0\nvector b 1 1 1\nvector dir 3 4 5\nvector spot 1 2 3\n"
                "onentervolume a b dance\n"
                "onentervolume a b jump dir 2 3 -9.8\n"
                "onentervolume a b teleport spot 45 90\n"
                "onexitvolume a b stopsound \"Wind\"\n"
                "onexitvolume a b jump dir 2 3 -9.8\n"),
            0)
      << plat::Utf16ToUtf8(log.LastText());
  EXPECT_TRUE(log.messages.empty());
  ASSERT_EQ(camera().enterVolumeEvents.size(), 3u);
  // An action word outside the list keeps a brighten record.
  EXPECT_EQ(camera().enterVolumeEvents[0]->kind, ACTION_BRIGHTEN);

  // The direction variable was scaled once when defined and again here.
  const ZActorEvent& jump = *camera().enterVolumeEvents[1];
  EXPECT_EQ(jump.kind, ACTION_JUMP);
  EXPECT_NEAR(jump.jumpDirection.x, 3 * kInch * kInch, 0.05f);
  EXPECT_NEAR(jump.jumpDirection.y, 4 * kInch * kInch, 0.05f);
  // z comes out 0 although dir was defined with z = 5.
  EXPECT_EQ(jump.jumpDirection.z, 0.0f);
  // The three numbers after the direction are up speed, speed and gravity, each scaled once, so 2
  // becomes about 78.74.
  EXPECT_NEAR(jump.jumpUpSpeed, 2 * kInch, 1e-3f);
  EXPECT_NEAR(jump.jumpSpeed, 3 * kInch, 1e-3f);
  EXPECT_NEAR(jump.jumpGravity, -9.8f * kInch, 1e-3f);

  // The teleport keeps its rotation as written.
  const ZActorEvent& teleport = *camera().enterVolumeEvents[2];
  EXPECT_EQ(teleport.kind, ACTION_TELEPORT);
  // The position is scaled like other lengths, so 3 becomes 3·kInch. The two rotation numbers 45
  // 90 land in x and z, with y left at 0.
  EXPECT_NEAR(teleport.teleportPosition.z, 3 * kInch, 1e-3f);
  EXPECT_EQ(teleport.teleportRotation, ZVec3(45, 0, 90));

  ASSERT_EQ(camera().exitVolumeEvents.size(), 2u);
  EXPECT_EQ(camera().exitVolumeEvents[0]->kind, ACTION_STOP_SOUND);
  EXPECT_EQ(camera().exitVolumeEvents[0]->stopSoundName, u"wind");
  // "jump" is no action of a leaving record.
  EXPECT_EQ(camera().exitVolumeEvents[1]->kind, ACTION_BRIGHTEN);
}

TEST_F(EventWords, AFailedActionLeavesItsRecordAndStops) {
  // The jump names an undefined vector, so that line stops the script with status 4 and the win
  // line never runs. The record it had already appended stays, with the default brighten kind.
  EXPECT_EQ(Run("vector a 0 0 0\nonentervolume a a jump nothing 1 2 3\nonentervolume a a win\n"), 4);
  EXPECT_EQ(Only(camera().enterVolumeEvents).kind, ACTION_BRIGHTEN);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0].caption, u"Script Error");
}

TEST_F(EventWords, SphereRadiusIsScaledAndSquared) {
  ASSERT_EQ(Run("scriptunits meters\nvector c 1 0 0\nonentersphere c 2 animate \"bird\" \"fly\"\n"), 0);
  const ZActorEvent& r = Only(camera().enterSphereEvents);
  // Radius 2 in meters becomes 2·kInch ≈ 78.74 and is stored squared, about 6200.
  EXPECT_NEAR(r.radiusSquared, (2 * kInch) * (2 * kInch), 0.05f);
  EXPECT_NEAR(r.position.x, kInch, 1e-3f);
  EXPECT_EQ(r.kind, ACTION_ANIMATE_OTHER);
  EXPECT_EQ(r.targetInstanceName, u"bird");
}

TEST_F(EventWords, Keystrokes) {
  // A second camera "top" is made so switchcamera can find it. "TOP" matching it shows that camera
  // names are compared without case.
  ASSERT_EQ(Run("createcamera \"top\"\n"
                "onkeystroke Space showtext 3\n"
                "onkeystroke h display \"Help.tga\"\n"
                "onkeystroke c switchcamera \"TOP\"\n"
                "onproximitykeystroke e 2 type:\"Door\" \"Open\"\n"
                "onproximitykeystroke f 1 name:\"gate1\" \"lift\"\n"),
            0)
      << plat::Utf16ToUtf8(log.LastText());
  const std::vector<ZActorEvent*>& keys = camera().keystrokeEvents;
  ASSERT_EQ(keys.size(), 5u);
  // Space gives the scan code of its first letter, S.
  EXPECT_EQ(keys[0]->keyCode, ZKeyValidator::LetterScanCode(u'S'));
  EXPECT_EQ(keys[0]->kind, ACTION_DISPLAY_TEXT);
  EXPECT_EQ(keys[0]->guiTextBoxId, 3);
  // showtext records toggle; display does not.
  EXPECT_TRUE(keys[0]->toggles);
  EXPECT_EQ(keys[1]->keyCode, ZKeyValidator::LetterScanCode(u'H'));
  EXPECT_EQ(keys[1]->kind, ACTION_DISPLAY_BITMAP);
  EXPECT_EQ(keys[1]->actionName, u"help.tga");
  EXPECT_FALSE(keys[1]->toggles);
  EXPECT_EQ(keys[2]->kind, ACTION_SWITCH_CAMERA);
  ASSERT_NE(keys[2]->camera, nullptr);
  EXPECT_EQ(keys[2]->camera->GetName(), u"top");
  // A proximity keystroke keeps the brighten kind. type: fills targetName with byInstanceName
  // false, and name: fills targetInstanceName with it true. Radius 2 is stored squared as 4,
  // unscaled because no scriptunits line ran.
  EXPECT_EQ(keys[3]->kind, ACTION_BRIGHTEN);
  EXPECT_FALSE(keys[3]->byInstanceName);
  EXPECT_EQ(keys[3]->targetName, u"door");
  EXPECT_EQ(keys[3]->actionName, u"open");
  EXPECT_EQ(keys[3]->radiusSquared, 4.0f);
  EXPECT_TRUE(keys[4]->byInstanceName);
  EXPECT_EQ(keys[4]->targetInstanceName, u"gate1");
  // The keys are taken in the engine's validator.
  for (ZChar k : {u'S', u'H', u'C', u'E', u'F'})
    EXPECT_TRUE(engine.keyValidator->IsKeyUsed(ZKeyValidator::LetterScanCode(k))) << char(k);
}

// Each case starts from an empty log and no cameras, then Run adds "main". Every line must stop
// with status 4 and leave no keystroke record, and the digit and bracket keys fail without any
// message.
TEST_F(EventWords, BadKeystrokes) {
  struct Case {
    const char* line;
    const char16_t* caption;  // null: no message
    const char16_t* text;
  };
  const Case cases[] = {
      {"onkeystroke h dance", u"Bad Script Value", u"Script value \"dance \" is not a valid specifier"},
      {"onkeystroke x switchcamera \"x\"", u"Camera Error", u"Camera: \"x\" has not been created!"},
      {"onkeystroke 1 showtext 3", nullptr, nullptr},
      {"onproximitykeystroke [ 2 name:\"a\" \"b\"", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    log.messages.clear();
    Fresh();
    EXPECT_EQ(Run(std::string(c.line) + "\n"), 4) << c.line;
    if (c.caption) {
      ExpectOnly(c.caption, c.text);
    } else {
      EXPECT_TRUE(log.messages.empty()) << c.line;
    }
    // The camera line ran before the failing one, so a camera exists even when the event word
    // failed.
    ASSERT_NE(world.currentCamera, nullptr);
    EXPECT_TRUE(camera().keystrokeEvents.empty()) << c.line;
  }
}

TEST_F(EventWords, PlaySoundMakesASphereRecordOfTheSoundsReach) {
  // setsoundfalloff's first number, 50, becomes the sphere radius and is squared to 2500. name:
  // fills targetName, link: fills linkName, and the other field stays empty.
  ASSERT_EQ(Run("registersound \"Bell\" \"bell.wav\"\n"
                "setsoundfalloff \"bell\" 50 10 1\n"
                "vector p 1 2 3\n"
                "playsound \"bell\" name:\"Tower\" p\n"
                "playsound \"bell\" link:\"clapper\" p\n"),
            0)
      << plat::Utf16ToUtf8(log.LastText());
  ASSERT_EQ(camera().enterSphereEvents.size(), 2u);
  const ZActorEvent& r = *camera().enterSphereEvents[0];
  EXPECT_EQ(r.kind, ACTION_PLAY_SOUND);
  EXPECT_EQ(r.sound.soundName, u"bell");
  EXPECT_EQ(r.sound.targetName, u"tower");
  EXPECT_TRUE(r.sound.linkName.empty());
  EXPECT_EQ(r.sound.position, ZVec3(1, 2, 3));
  // lastListenerPosition starts at 1.0e12 on x.
  EXPECT_EQ(r.sound.lastListenerPosition.x, 1.0e12f);
  EXPECT_EQ(r.position, ZVec3(1, 2, 3));
  EXPECT_EQ(r.radiusSquared, 2500.0f);
  const ZActorEvent& linked = *camera().enterSphereEvents[1];
  EXPECT_EQ(linked.sound.linkName, u"clapper");
  EXPECT_TRUE(linked.sound.targetName.empty());

  log.messages.clear();
  // Fresh is not called here, so the camera from the first run is still current, and the unknown
  // sound is what stops the line.
  EXPECT_EQ(Run("vector p 0 0 0\nplaysound \"nope\" name:\"x\" p\n", false), 4);
  ExpectOnly(u"Sound Error", u"Sound: nope has not been registered.");
}

// After Fresh, and with no camera line, each event word stops the script with status 4 and no
// message, and no camera is made along the way.
TEST_F(EventWords, EventWordsBeforeAnyCameraStopQuietly) {
  const char* lines[] = {"onentervolume a a win", "onexitvolume a a win", "onentersphere a 1 x",
                         "onkeystroke h showtext 1", "onproximitykeystroke h 1 name:\"a\" \"b\"",
                         "playsound \"s\" name:\"a\" a"};
  for (const char* line : lines) {
    log.messages.clear();
    Fresh();
    EXPECT_EQ(Run(std::string("vector a 0 0 0\n") + line + "\n", false), 4) << line;
    EXPECT_TRUE(log.messages.empty()) << line;
    EXPECT_EQ(world.currentCamera, nullptr);
  }
}

}  // namespace
