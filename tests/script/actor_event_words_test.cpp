// The actor script's event, action and effect words on real templates and
// scripts on disk, with the world's real particle manager and a sound
// manager on OpenAL Soft's null device unless a case says otherwise.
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
#include "sound/wav_files.h"

namespace {

using mtest::U;

class ActorEvents : public ActorScriptFixture {};

// ---- Event words ----

TEST_F(ActorEvents, ProximityTargetsTheCameraOrANamedActor) {
  // With no qualifier the target is the camera, and the radius is stored squared (3 gives 9).
  // Action names are lowercased, "Open" becoming "open". "brighten" also sets the template's
  // brightenEnabled and dimmed.
  EXPECT_EQ(Run("onproximity 3 \"Open\"\n"
                "onproximity name:\"Guard\" 2 \"brighten\"\n"
                "onproximityleave nametype:\"Walker\" 1 \"enable\"\n"),
            0);
  ExpectNoMessage();
  // onproximityleave shares the proximity list, and only onLeave tells its records apart.
  const std::vector<ZActorEvent*>& list = actor.events[EVENTS_ON_PROXIMITY];
  ASSERT_EQ(list.size(), 3u);
  const ZActorEvent& camera = *list[0];
  EXPECT_EQ(camera.targetInstanceName.view(), u"camera");
  EXPECT_TRUE(camera.byInstanceName);
  EXPECT_FLOAT_EQ(camera.radiusSquared, 9.0f);
  EXPECT_EQ(camera.kind, ACTION_ANIMATE);
  EXPECT_EQ(camera.actionName.view(), u"open");
  EXPECT_FALSE(camera.onLeave);
  const ZActorEvent& guard = *list[1];
  EXPECT_EQ(guard.targetInstanceName.view(), u"guard");
  EXPECT_TRUE(guard.byInstanceName);
  EXPECT_EQ(guard.kind, ACTION_BRIGHTEN);
  EXPECT_EQ(actor.brightenEnabled, 1);
  EXPECT_EQ(actor.dimmed, 1);
  const ZActorEvent& walker = *list[2];
  // nametype: targets by template name (targetName, byInstanceName false) rather than by instance
  // name.
  EXPECT_EQ(walker.targetName.view(), u"walker");
  EXPECT_FALSE(walker.byInstanceName);
  EXPECT_TRUE(walker.onLeave);
  EXPECT_EQ(walker.kind, ACTION_ENABLE);
  // An enable action leaves the template itself starting disabled.
  EXPECT_FALSE(actor.enabled);
}

TEST_F(ActorEvents, ProximityWithANameWordButNoQualifierStops) {
  // A bare "name" is refused as a qualifier: the run stops with 4 and logs one message naming the
  // script file and the command.
  EXPECT_EQ(Run("onproximity name 5 \"open\"\n"), 4);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0].text,
            u"File \"" + ScriptPath() + u"\"\nCommand \"onproximity\", qualifier \"name\" is not a valid qualifier.");
}

TEST_F(ActorEvents, VolumeCornersInAnyOrder) {
  // With scriptUnitsMeters set, vector values are multiplied by the factor m used below.
  engine.scriptUnitsMeters = 1;
  // The first volume gives its corners as (10,0,5) and (0,10,0); the record keeps the per-axis min
  // (0,0,0) and max (10,10,5), each scaled by m.
  EXPECT_EQ(Run("vector a 10 0 5\nvector b 0 10 0\nvector d 3 4 5\n"
                "onentervolume a b jump d 1 2 -3\n"
                "onexitvolume b a stopsound \"Hum\"\n"
                "onentervolume b a dance\n"),
            0);
  ExpectNoMessage();
  const std::vector<ZActorEvent*>& enter = actor.events[EVENTS_ON_ENTER_VOLUME];
  ASSERT_EQ(enter.size(), 2u);
  const float m = 39.37f;
  EXPECT_EQ(enter[0]->volumeMin, ZVec3());
  EXPECT_NEAR(enter[0]->volumeMax.x, 10 * m, 1e-2f);
  EXPECT_NEAR(enter[0]->volumeMax.y, 10 * m, 1e-2f);
  EXPECT_NEAR(enter[0]->volumeMax.z, 5 * m, 1e-2f);
  // The jump direction is scaled once more; its height is dropped.
  EXPECT_EQ(enter[0]->kind, ACTION_JUMP);
  // d = (3,4,5) gives x = 3·m·m, about 4650 with m = 39.37, checked within 1.
  EXPECT_NEAR(enter[0]->jumpDirection.x, 3 * m * m, 1.0f);
  EXPECT_NEAR(enter[0]->jumpDirection.y, 4 * m * m, 1.0f);
  EXPECT_EQ(enter[0]->jumpDirection.z, 0.0f);
  // The three numbers after the direction, 1, 2 and -3, become up speed, speed and gravity, each
  // scaled by m once.
  EXPECT_NEAR(enter[0]->jumpUpSpeed, m, 1e-3f);
  EXPECT_NEAR(enter[0]->jumpSpeed, 2 * m, 1e-3f);
  EXPECT_NEAR(enter[0]->jumpGravity, -3 * m, 1e-3f);
  EXPECT_EQ(enter[1]->kind, ACTION_BRIGHTEN);  // an unknown action: a record that does nothing
  // onexitvolume has its own list, and the sound name "Hum" is stored lowercased.
  const ZActorEvent& exit = Only(EVENTS_ON_EXIT_VOLUME);
  EXPECT_EQ(exit.volumeMin, ZVec3());
  EXPECT_EQ(exit.kind, ACTION_STOP_SOUND);
  EXPECT_EQ(exit.stopSoundName.view(), u"hum");
}

TEST_F(ActorEvents, AnimationEndActionsAndClipChanges) {
  // The animation words look up clips in the model's clip files, so the model and both clips are
  // written before the script.
  PutModel();
  PutClip("door_die.zma", ClipFile({"cube"}, u"DEATH", u"Die"));
  PutClip("door_open.zma", ClipFile({"cube"}, u"GENERIC", u"Open"));
  // Both flags start true so that the check below shows the script clearing them.
  actor.othersCollideAgainst = actor.collidesAgainstOthers = true;
  PutScript("door.txt",
            "onanimationend \"die\" makestructureother \"Door\" toggle\n"
            "onanimationend \"open\" makestructurex true\n"
            "onanimationend \"open\" maketerrainnow toggle\n"
            "onanimationend \"die\" win\n"
            "onanimationend \"die\" \"fall\"\n"
            "onanimationend \"nosuch\" remove\n"
            "onanimationend \"open\" changehealth name:\"guard\" -5\n");
  ASSERT_EQ(Load(), 0);
  ExpectNoMessage();
  const int die = actor.FindAnimation(u"die"), open = actor.FindAnimation(u"open");
  const std::vector<ZActorEvent*>& list = actor.events[EVENTS_ON_ANIMATION_END];
  // Seven lines give four records. makestructurex and maketerrainnow only set the "open" clip's
  // modes, and win sets the "die" clip's winsGame and leaves a do-nothing record. remove on the
  // unknown clip "nosuch" adds nothing.
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0]->kind, ACTION_MAKE_STRUCTURE_OTHER);
  // "toggle" is stored as mode 2 and "true" as 1, as the open clip's structureMode 1 and
  // terrainMode 2 show too.
  EXPECT_EQ(list[0]->structureMode, 2);
  EXPECT_EQ(list[0]->targetInstanceName.view(), u"door");
  EXPECT_EQ(list[0]->animationIndex, die);
  EXPECT_FALSE(actor.othersCollideAgainst);
  EXPECT_FALSE(actor.collidesAgainstOthers);
  EXPECT_EQ(actor.clips[open].structureMode, 1);
  EXPECT_EQ(actor.clips[open].terrainMode, 2);
  EXPECT_EQ(list[1]->kind, ACTION_BRIGHTEN);
  EXPECT_EQ(actor.clips[die].winsGame, 1);
  EXPECT_EQ(list[2]->kind, ACTION_ANIMATE);
  EXPECT_EQ(list[2]->actionName.view(), u"fall");
  EXPECT_EQ(list[3]->kind, ACTION_CHANGE_HEALTH);
  EXPECT_EQ(list[3]->animationIndex, open);
  EXPECT_TRUE(list[3]->byInstanceName);
  EXPECT_FLOAT_EQ(list[3]->healthAmount, -5.0f);
}

TEST_F(ActorEvents, AnimationStartOfAMissingClipNeverFires) {
  PutModel();
  PutClip("door_open.zma", ClipFile({"cube"}, u"GENERIC", u"Open"));
  PutScript("door.txt",
            "onanimationstart \"nosuch\" animateother \"a\" \"b\"\n"
            "onanimationstart \"open\" dance\n");
  ASSERT_EQ(Load(), 0);
  ExpectNoMessage();
  const std::vector<ZActorEvent*>& list = actor.events[EVENTS_ON_ANIMATION_START];
  ASSERT_EQ(list.size(), 2u);
  // Unlike onanimationend, an unknown clip here still makes a record, and its index equals the
  // clip count (1 here); no clip has that index.
  EXPECT_EQ(list[0]->animationIndex, 1);  // the clip count
  EXPECT_EQ(list[0]->kind, ACTION_ANIMATE_OTHER);
  EXPECT_EQ(list[1]->animationIndex, 0);
  // "dance" is no action word, so the record is kept as a do-nothing ACTION_BRIGHTEN.
  EXPECT_EQ(list[1]->kind, ACTION_BRIGHTEN);
}

TEST_F(ActorEvents, KeystrokeKeysAndActions) {
  // The order is key, radius, target and action; a radius of 2 is stored as 4.
  EXPECT_EQ(Run("onproximitykeystroke e 2 name:\"Hero\" animate \"Wave\"\n"), 0);
  ExpectNoMessage();
  const ZActorEvent& r = Only(EVENTS_ON_KEYSTROKE);
  EXPECT_EQ(r.keyCode, 0x12);  // E
  EXPECT_FLOAT_EQ(r.radiusSquared, 4.0f);
  EXPECT_EQ(r.targetInstanceName.view(), u"hero");
  // Under this event, animate stores the clip name and sets animatesSelf, but the kind stays
  // ACTION_BRIGHTEN.
  EXPECT_TRUE(r.animatesSelf);
  EXPECT_EQ(r.actionName.view(), u"wave");
  EXPECT_EQ(r.kind, ACTION_BRIGHTEN);

  ZActor digit(&engine);
  PutScript("door.txt", "onproximitykeystroke 3 2 name:\"hero\" animate \"wave\"\n");
  // A digit as the key stops the load with 4 but logs nothing, while the unknown action word below
  // logs a format message.
  EXPECT_EQ(LoadActorScript(&digit, ModelPath()), 4);
  ExpectNoMessage();

  ZActor dance(&engine);
  PutScript("door.txt", "onproximitykeystroke e 2 name:\"hero\" dance \"wave\"\n");
  EXPECT_EQ(LoadActorScript(&dance, ModelPath()), 4);
  ExpectOnly(u"Bad Script Value",
             u"File \"" + ScriptPath() + u"\"\nonproximitykeystroke command is not in a valid format.");
}

TEST_F(ActorEvents, ZeroHealthCreationAndInventoryAmount) {
  // onhealthzero lands in the same list as onzerohealth, so the list has three records.
  EXPECT_EQ(Run("onzerohealth changehealth 7\n"
                "onhealthzero lose\n"
                "onzerohealth \"Fall\"\n"
                "oninventoryamount 3 \"Cheer\"\n"
                "oncreate animate \"Rise\"\n"
                "oncreate \"Guard\" animate \"Salute\"\n"),
            0);
  ExpectNoMessage();
  const std::vector<ZActorEvent*>& zero = actor.events[EVENTS_ON_ZERO_HEALTH];
  ASSERT_EQ(zero.size(), 3u);
  // Under this event changehealth keeps its amount, 7, but its record kind is ACTION_BRIGHTEN.
  EXPECT_EQ(zero[0]->kind, ACTION_BRIGHTEN);
  EXPECT_FLOAT_EQ(zero[0]->healthAmount, 7.0f);
  EXPECT_EQ(zero[1]->kind, ACTION_WIN_OR_LOSE);
  EXPECT_FALSE(zero[1]->isWin);
  EXPECT_EQ(zero[2]->actionName.view(), u"fall");
  const ZActorEvent& amount = Only(EVENTS_ON_INVENTORY_AMOUNT);
  EXPECT_EQ(amount.inventoryAmount, 3);
  EXPECT_EQ(amount.actionName.view(), u"cheer");
  // "oncreate" animate fills the template's fields, not records.
  EXPECT_TRUE(actor.events[EVENTS_ON_CREATE].empty());
  EXPECT_EQ(actor.onCreateAnimationName.view(), u"rise");
  ASSERT_EQ(actor.onCreateOtherAnimations.size(), 1u);
  // A quoted name before the action gives a pair of other instance and clip, both lowercased.
  EXPECT_EQ(actor.onCreateOtherAnimations[0].first, u"guard");
  EXPECT_EQ(actor.onCreateOtherAnimations[0].second, u"salute");

  ZActor win(&engine);
  PutScript("door.txt", "onzerohealth win\n");
  // win is refused under onzerohealth with a Script Error, and the load returns 4.
  EXPECT_EQ(LoadActorScript(&win, ModelPath()), 4);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0].caption, u"Script Error");
  EXPECT_EQ(win.events[EVENTS_ON_ZERO_HEALTH].size(), 1u);  // kept, and freed with the template
}

// ---- Action words ----

TEST_F(ActorEvents, LeftClickActions) {
  // The inventory words resolve item names to indices, so "key" becomes 1.
  world.inventory.push_back(NewItem(u"medkit"));
  world.inventory.push_back(NewItem(u"key"));
  // yUp turns (x,y,z) into (x,-z,y).
  engine.yUp = 1;
  // Eighteen lines make eighteen records, in script order; the last two name another actor before
  // the action.
  EXPECT_EQ(Run("vector p 1 2 3\nvector r 10 20 30\nvector c 1 0 0\n"
                "onleftclick makeactive \"x\"\n"
                "onleftclick animate \"Open\"\n"
                "onleftclick animateother \"Gate\" \"Rise\"\n"
                "onleftclick createactor \"Box\" p r \"Box1\"\n"
                "onleftclick changehealth \"hero\" -10\n"
                "onleftclick transferhealth 5 true\n"
                "onleftclick transferinventoryto \"key\" 4 true false\n"
                "onleftclick applyinventoryto \"nothing\" 2 true\n"
                "onleftclick transferinventoryfrom 3\n"
                "onleftclick killparticlesystem \"fire\" link:\"tip\"\n"
                "onleftclick remove\n"
                "onleftclick removeother \"Gate\"\n"
                "onleftclick displaymessage \"Note.txt\" 4\n"
                "onleftclick displaytext 12\n"
                "onleftclick displaybitmap \"Map.tga\"\n"
                "onleftclick changefog c 1 2 3\n"
                "onleftclick \"Door\" createactor \"box\" p r \"Box2\"\n"
                "onleftclick \"Door\" remove \"Box2\"\n"),
            0);
  ExpectNoMessage();
  const std::vector<ZActorEvent*>& l = actor.events[EVENTS_ON_LEFT_CLICK];
  ASSERT_EQ(l.size(), 18u);
  EXPECT_EQ(l[0]->kind, ACTION_MAKE_ACTIVE);
  EXPECT_EQ(l[1]->kind, ACTION_ANIMATE);
  EXPECT_EQ(l[1]->actionName.view(), u"open");
  EXPECT_EQ(l[2]->kind, ACTION_ANIMATE_OTHER);
  EXPECT_TRUE(l[2]->byInstanceName);
  EXPECT_EQ(l[2]->targetInstanceName.view(), u"gate");
  EXPECT_EQ(l[2]->actionName.view(), u"rise");
  // The variables were converted when defined; the rotation once more.
  EXPECT_EQ(l[3]->kind, ACTION_CREATE_ACTOR);
  EXPECT_EQ(l[3]->targetName.view(), u"box");
  EXPECT_EQ(l[3]->position, ZVec3(1, -3, 2));
  // Two conversions: (10,20,30) becomes (10,-30,20), then (10,-20,-30), while the position is
  // converted once, (1,2,3) becoming (1,-3,2).
  EXPECT_EQ(l[3]->rotation, ZVec3(10, -20, -30));
  EXPECT_EQ(l[3]->spawnInstanceName.view(), u"box1");
  EXPECT_FALSE(l[3]->byInstanceName);
  EXPECT_EQ(l[4]->kind, ACTION_CHANGE_HEALTH);
  EXPECT_EQ(l[4]->targetInstanceName.view(), u"hero");
  EXPECT_FLOAT_EQ(l[4]->healthAmount, -10.0f);
  EXPECT_EQ(l[5]->kind, ACTION_TRANSFER_HEALTH);
  EXPECT_TRUE(l[5]->removeGiver);
  EXPECT_EQ(l[6]->kind, ACTION_TRANSFER_INVENTORY_TO);
  EXPECT_EQ(l[6]->inventoryIndex, 1);
  // The radius 4 is stored as 16; "true false" sets payWithBudget and clears removeGiver.
  EXPECT_FLOAT_EQ(l[6]->radiusSquared, 16.0f);
  EXPECT_TRUE(l[6]->payWithBudget);
  EXPECT_FALSE(l[6]->removeGiver);
  // A name that no item has hands over nothing (not the first item).
  EXPECT_EQ(l[7]->kind, ACTION_APPLY_INVENTORY_TO);
  EXPECT_EQ(l[7]->inventoryIndex, -1);
  EXPECT_TRUE(l[7]->checkRequirements);
  EXPECT_EQ(l[8]->kind, ACTION_TRANSFER_INVENTORY_FROM);
  // transferinventoryfrom takes a single number, a radius: 3 gives 9.
  EXPECT_FLOAT_EQ(l[8]->radiusSquared, 9.0f);
  EXPECT_EQ(l[9]->kind, ACTION_KILL_PARTICLE_SYSTEM);
  EXPECT_EQ(l[9]->particleParams.templateName.view(), u"fire");
  EXPECT_EQ(l[9]->particleParams.linkName.view(), u"tip");
  EXPECT_EQ(l[10]->kind, ACTION_REMOVE);
  EXPECT_EQ(l[11]->kind, ACTION_REMOVE_OTHER);
  EXPECT_EQ(l[11]->targetInstanceName.view(), u"gate");
  EXPECT_EQ(l[12]->kind, ACTION_DISPLAY_MESSAGE);
  EXPECT_EQ(l[12]->messageFileName.view(), u"note.txt");
  EXPECT_FLOAT_EQ(l[12]->messageDisplayTime, 4.0f);
  EXPECT_EQ(l[13]->kind, ACTION_DISPLAY_TEXT);
  EXPECT_EQ(l[13]->guiTextBoxId, 12);
  EXPECT_EQ(l[14]->kind, ACTION_DISPLAY_BITMAP);
  EXPECT_EQ(l[14]->actionName.view(), u"map.tga");
  EXPECT_EQ(l[15]->kind, ACTION_CHANGE_FOG);
  // The colour comes from vector c, and the three numbers fill fogValues in order.
  EXPECT_EQ(l[15]->fogColour, ZVec3(1, 0, 0));
  EXPECT_FLOAT_EQ(l[15]->fogValues[2], 3.0f);
  // Another actor's click: the instance name is a token, quotes and all.
  EXPECT_EQ(l[16]->kind, ACTION_CREATE_ACTOR);
  EXPECT_TRUE(l[16]->byInstanceName);
  EXPECT_EQ(l[16]->targetInstanceName.view(), u"door");
  EXPECT_EQ(l[16]->spawnInstanceName.view(), u"\"box2\"");
  EXPECT_EQ(l[17]->kind, ACTION_REMOVE_OTHER);
  // remove under another actor's click becomes ACTION_REMOVE_OTHER, with the removed name stored
  // unquoted.
  EXPECT_EQ(l[17]->spawnInstanceName.view(), u"box2");
  EXPECT_TRUE(actor.enabled);
}

TEST_F(ActorEvents, ParticleForms) {
  // "fixed" gives a lifetime of -1. After name: a pair of numbers is delay then lifetime, and a
  // single number is the lifetime alone (7). link: with only "fixed" leaves the delay at 0.
  EXPECT_EQ(Run("vector v 1 2 3\n"
                "onleftclick createparticlesystem \"Fire\" name:\"F1\" v 2.5 10\n"
                "onremove createparticlesystem \"fire\" link:\"tip\" v 0 fixed\n"
                "oncreate createparticlesystem \"fire\" link:\"tip\" v fixed\n"
                "oncreate createparticlesystem \"fire\" name:\"f2\" v 7\n"),
            0);
  ExpectNoMessage();
  const ZParticleParams& click = Only(EVENTS_ON_LEFT_CLICK).particleParams;
  EXPECT_EQ(Only(EVENTS_ON_LEFT_CLICK).kind, ACTION_CREATE_PARTICLE_SYSTEM);
  EXPECT_EQ(click.templateName.view(), u"fire");
  EXPECT_EQ(click.instanceName.view(), u"f1");
  EXPECT_EQ(click.position, ZVec3(1, 2, 3));
  EXPECT_FLOAT_EQ(click.startDelay, 2.5f);
  EXPECT_FLOAT_EQ(click.lifetime, 10.0f);
  EXPECT_EQ(Only(EVENTS_ON_REMOVE).particleParams.linkName.view(), u"tip");
  EXPECT_FLOAT_EQ(Only(EVENTS_ON_REMOVE).particleParams.lifetime, -1.0f);
  const std::vector<ZActorEvent*>& created = actor.events[EVENTS_ON_CREATE];
  ASSERT_EQ(created.size(), 2u);
  EXPECT_FLOAT_EQ(created[0]->particleParams.lifetime, -1.0f);
  EXPECT_FLOAT_EQ(created[0]->particleParams.startDelay, 0.0f);
  EXPECT_FLOAT_EQ(created[1]->particleParams.lifetime, 7.0f);

  ZActor bad(&engine);
  PutScript("door.txt", "vector v 1 2 3\noncreate createparticlesystem \"fire\" name:\"f\" v soon\n");
  // A word that is neither a number nor "fixed" stops the load with 4, and the message quotes the
  // word.
  EXPECT_EQ(LoadActorScript(&bad, ModelPath()), 4);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_NE(log.messages[0].text.find(u"\"soon\" is not a valid number"), std::u16string::npos);
}

TEST_F(ActorEvents, TextureChangesLieUnderTheTexturesFolder) {
  // The backslash form of the folder carries into every texture path built from it.
  engine.projectFolder = U(dir.Path().string()) + u"\\Level";
  EXPECT_EQ(Run("onleftclick changetexture \"Lid\" \"Old.TGA\" \"new.tga\"\n"
                "onanimationstart \"x\" changetexture name:\"Gate\" \"bar\" \"a.tga\" \"b.tga\"\n"),
            0);
  ExpectNoMessage();
  const ZActorEvent& own = Only(EVENTS_ON_LEFT_CLICK);
  EXPECT_EQ(own.kind, ACTION_CHANGE_TEXTURE);
  // With no qualifier the target is the template's own firstName.
  EXPECT_EQ(own.targetName.view(), actor.firstName);
  EXPECT_EQ(own.textureChange.partName.view(), u"lid");
  // Each texture name is placed under projectFolder\textures and the whole path is lowercased, so
  // "Old.TGA" compares as …\textures\old.tga.
  EXPECT_EQ(own.textureChange.oldPath.view(), plat::ToLower(engine.projectFolder + u"\\textures\\old.tga"));
  EXPECT_EQ(own.textureChange.newPath.view(), plat::ToLower(engine.projectFolder + u"\\textures\\new.tga"));
  const ZActorEvent& other = Only(EVENTS_ON_ANIMATION_START);
  EXPECT_TRUE(other.byInstanceName);
  EXPECT_EQ(other.targetInstanceName.view(), u"gate");
  // With name:, the word after the target is the part, and the last two words are the old and new
  // textures.
  EXPECT_EQ(other.textureChange.partName.view(), u"bar");
}

TEST_F(ActorEvents, OtherActorFormsTakeOnlyTheirWords) {
  struct Case {
    const char* script;
    const char16_t* token;
    ZEventList list;
  };
  // In the form that names another actor, explode and dance are refused; the message quotes the
  // word with a trailing space.
  const Case cases[] = {
      {"onleftclick \"door\" explode\n", u"explode", EVENTS_ON_LEFT_CLICK},
      {"onremove \"door\" explode\n", u"explode", EVENTS_ON_REMOVE},
      {"oncreate \"door\" dance \"x\"\n", u"dance", EVENTS_ON_CREATE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    log.messages.clear();
    ZActor a(&engine);
    PutModel();
    PutScript("door.txt", c.script);
    EXPECT_EQ(LoadActorScript(&a, ModelPath()), 4);
    ExpectOnly(u"Bad Script Value", u"Script value \"" + ZString(c.token) + u" \" is not a valid specifier");
  }
  // The removal form: the removed actor's name, then whose health changes.
  ZActor a(&engine);
  // Under onremove, "Door" is the removed actor and changehealth's "Hero" goes to
  // spawnInstanceName; the plain createactor keeps its template name in targetName.
  PutScript("door.txt", "onremove \"Door\" changehealth \"Hero\" 5\nonremove createactor \"Box\"\n");
  ASSERT_EQ(LoadActorScript(&a, ModelPath()), 0);
  ASSERT_EQ(a.events[EVENTS_ON_REMOVE].size(), 2u);
  const ZActorEvent& r = *a.events[EVENTS_ON_REMOVE][0];
  EXPECT_EQ(r.kind, ACTION_CHANGE_HEALTH);
  EXPECT_TRUE(r.byInstanceName);
  EXPECT_EQ(r.targetInstanceName.view(), u"door");
  EXPECT_EQ(r.spawnInstanceName.view(), u"hero");
  EXPECT_EQ(a.events[EVENTS_ON_REMOVE][1]->targetName.view(), u"box");
}

TEST_F(ActorEvents, AFailedActionKeepsItsRecord) {
  // animate without a name stops the run with 4, yet its record stays in the list.
  EXPECT_EQ(Run("onleftclick animate\n"), 4);
  EXPECT_EQ(actor.events[EVENTS_ON_LEFT_CLICK].size(), 1u);  // freed with the template (the leak check)
}

TEST_F(ActorEvents, FileSoundsAreRegisteredPerTemplate) {
  UseSounds();
  // This case needs a device to exist; SilentWorldChild covers the case with none.
  ASSERT_NE(engine.soundManager->GetDevice(), nullptr);
  dir.Write("Level/sounds/x.wav", vtest::MakeWav(vtest::WavSpec{1, 1, 44100, 16, 4410}));
  engine.projectFolder = U(dir.Path().string()) + u"\\Level";
  ZActor second(&engine);
  // Each template that plays the same file registers its own copy, REG0 for the first and REG1 for
  // the second, and the manager finds both.
  EXPECT_EQ(Run("onleftclick playsound \"X.wav\"\n"), 0);
  PutScript("door.txt", "oncreate playsound \"x.wav\"\n");
  EXPECT_EQ(LoadActorScript(&second, ModelPath()), 0);
  ExpectNoMessage();
  const ZActorEvent& a = Only(EVENTS_ON_LEFT_CLICK);
  const ZActorEvent& b = Only(EVENTS_ON_CREATE, second);
  EXPECT_EQ(a.kind, ACTION_PLAY_SOUND);
  EXPECT_EQ(a.sound.soundName.view(), u"x.wav_REG0");
  EXPECT_TRUE(a.sound.atCamera);
  EXPECT_EQ(b.sound.soundName.view(), u"x.wav_REG1");
  EXPECT_TRUE(b.sound.atCamera);
  EXPECT_NE(engine.soundManager->FindSound(u"x.wav_REG0"), nullptr);
  EXPECT_NE(engine.soundManager->FindSound(u"x.wav_REG1"), nullptr);
}

TEST_F(ActorEvents, RegisteredSoundsAtAnOffsetOrALink) {
  UseSounds();
  ZSoundManager& sounds = *engine.soundManager;
  ASSERT_TRUE(sounds.RegisterSound(u"hum", u"hum.wav"));
  // The falloff's first value, 300, becomes the event's squared radius of 90000.
  ASSERT_TRUE(sounds.SetSoundFalloff(u"hum", 300.0f, 10.0f, 1.0f));
  ZSound* hum = sounds.FindSound(u"hum");
  ASSERT_NE(hum, nullptr);
  ASSERT_TRUE(sounds.AddSoundLink(hum, u"spot", 0, u"door", u"cube"));
  // "gone" points at the part "nopart", which the model lacks; the first failing case uses it.
  ASSERT_TRUE(sounds.AddSoundLink(hum, u"gone", 0, u"door", u"nopart"));
  EXPECT_EQ(Run("vector o 1 2 3\n"
                "onleftclick playsound \"hum\" name:\"Door\" o\n"
                "onanimationstart \"x\" playsound \"hum\" link:\"spot\" ambient\n"),
            0);
  ExpectNoMessage();
  const ZActorEvent& named = Only(EVENTS_ON_LEFT_CLICK);
  EXPECT_EQ(named.kind, ACTION_PLAY_SOUND);
  EXPECT_EQ(named.sound.soundName.view(), u"hum");
  EXPECT_EQ(named.sound.targetName.view(), u"door");
  EXPECT_EQ(named.position, ZVec3(1, 2, 3));
  // With name: and the offset vector o, both the position and lastSourcePosition hold (1,2,3).
  EXPECT_EQ(named.sound.lastSourcePosition, ZVec3(1, 2, 3));
  EXPECT_FLOAT_EQ(named.radiusSquared, 90000.0f);
  const ZActorEvent& linked = Only(EVENTS_ON_ANIMATION_START);
  EXPECT_EQ(linked.sound.linkName.view(), u"spot");
  // The link: form takes its part, "cube", from the link set up in the sound manager, and ambient
  // leaves atCamera set.
  EXPECT_EQ(linked.sound.linkPartName.view(), u"cube");
  EXPECT_TRUE(linked.sound.atCamera);

  // The message names the link "gone", not its part. An unregistered sound fails here, with a
  // device, unlike in SilentWorldChild.
  ExpectEachFails({
      {"onleftclick playsound \"hum\" link:\"gone\" ambient\n", u"Sound System Error",
       u"Sound Link object: \"gone\" is not part of the model."},
      {"onleftclick playsound \"quiet\" name:\"x\" ambient\n", u"Sound System Error",
       u"Sound: quiet has not yet been registered."},
  });
}

}  // namespace
