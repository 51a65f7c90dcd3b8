// The actor-script interpreter on real model files with their scripts beside
// them (CR LF, as the authoring tools write them), the real engine and world,
// and every message captured.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "actor/actor_manager.h"
#include "actor/npc_behaviour.h"
#include "actor_script_fixture.h"
#include "foundation/io/text_scrambler.h"
#include "render/camera.h"
#include "script/world_script.h"

namespace {

using mtest::U;

// Adds nothing to the fixture; it only names the suite, so each test below gets its own temporary
// folder, engine, world, actor and message log.
class ActorScript : public ActorScriptFixture {};

// ---- Files ----

TEST_F(ActorScript, FindsTheScriptBesideTheModel) {
  ZTextScrambler scrambler;
  int32_t length = 0;
  // Scramble reports the unit count through length, and the ZString is built from the pointer and
  // that count, so the text is taken by count rather than read up to a terminator.
  const ZChar* scrambled = scrambler.Scramble(u"walkcycle \"zms\"\r\n", length);
  const std::string scrambledFile = vtest::Utf16LeWithBom(ZString(scrambled, static_cast<size_t>(length)));
  // The same in 8 bits, one byte per unit (every unit of an ASCII text
  // scrambled fits one). Its first byte, 86, continues a UTF-8 sequence, so
  // no scrambled 8-bit file is well-formed UTF-8: it is read byte for byte
  // and unscrambled as it always was.
  const ZChar* scrambled8 = scrambler.Scramble(u"walkcycle \"8-bit\"\r\n", length);
  std::string scrambledBytes;
  for (int32_t i = 0; i < length; ++i) {
    // Stops the test before the narrowing cast below could drop the high bits of a unit.
    ASSERT_LT(scrambled8[i], 0x100);
    scrambledBytes.push_back(static_cast<char>(scrambled8[i]));
  }
  // Pins the premise of the comment above; if it failed, the 8-bit case would no longer exercise
  // the byte-for-byte reading path.
  ASSERT_EQ(static_cast<unsigned char>(scrambledBytes[0]), 0x86);
  struct File {
    const char* leaf;
    std::string bytes;
  };
  struct Case {
    const char* name;
    std::vector<File> files;
    const char16_t* walkCycle;  // what the script read set; null: no script
  };
  // The first two cases fix the lookup order .txt, then _script.txt, then .zms; the last case
  // shows that an empty file earlier in that order is passed over for the next one.
  const Case cases[] = {
      {".txt before _script.txt",
       {{"door.txt", vtest::Crlf("walkcycle \"txt\"\n")}, {"door_script.txt", vtest::Crlf("walkcycle \"script\"\n")}},
       u"txt"},
      {"_script.txt before .zms",
       {{"door_script.txt", vtest::Crlf("walkcycle \"script\"\n")}, {"door.zms", vtest::Crlf("walkcycle \"zms\"\n")}},
       u"script"},
      {"scrambled .zms, its marker a comment", {{"door.zms", scrambledFile}}, u"zms"},
      {"scrambled .zms in 8 bits", {{"door.zms", scrambledBytes}}, u"8-bit"},
      {"plain .zms", {{"door.zms", vtest::Crlf("walkcycle \"plain\"\n")}}, u"plain"},
      {"names match without regard to case", {{"Door.TXT", vtest::Crlf("walkcycle \"upper\"\n")}}, u"upper"},
      {"an empty .txt counts as absent",
       {{"door.txt", ""}, {"door_script.txt", vtest::Crlf("walkcycle \"script\"\n")}},
       u"script"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own folder, because files left by an earlier case in the fixture's folder
    // would change which script is found first.
    vtest::TempDir own;
    own.MakeDir("actors");
    own.Write("actors/door.zmm", WriteTextValues(mtest::Model("4.2", "ACTOR", {mtest::Cube()}).entries));
    for (const File& f : c.files) own.Write(std::string("actors/") + f.leaf, f.bytes);
    // A new actor per case, so walkCycleName starts empty and shows only what this case's script
    // set.
    ZActor a(&engine);
    log.messages.clear();
    // The path is built with backslashes, in the same internal form that Folder() uses.
    EXPECT_EQ(LoadActorScript(&a, U(own.Path().string()) + u"\\actors\\door.zmm"), 0);
    ExpectNoMessage();
    EXPECT_EQ(a.walkCycleName.view(), c.walkCycle);
  }
}

// A world script names an actor by the name its model file gives, and
// finds it whatever the encoding each of the two was saved in: UTF-8
// without a mark (as editors here save it), with the mark, UTF-16, or
// Latin-1. A script that is not well-formed UTF-8 is read byte for byte, as
// it always was: its UTF-8 name then names no actor.
TEST_F(ActorScript, AWorldScriptNamesAModelInEveryEncoding) {
  std::string model = WriteTextValues(mtest::Model("4.2", "ACTOR", {mtest::Cube()}).entries);
  model.replace(model.find("Second"), 6, "W\xC3\xA4" "chter");
  std::string latin1Model = model;
  // Turns the two-byte UTF-8 sequence into its single Latin-1 byte, so the same name can be saved
  // in another encoding.
  latin1Model.replace(latin1Model.find("\xC3\xA4"), 2, "\xE4");
  // The script makes a camera and links it by name to the actor that the model file names.
  const std::string script = "createcamera \"eye\"\r\ncameralink \"w\xC3\xA4" "chter\"\r\n";
  std::string latin1Script = script;
  latin1Script.replace(latin1Script.find("\xC3\xA4"), 2, "\xE4");
  // In the last case, the comment's lone high byte makes the script invalid UTF-8, so the UTF-8
  // name is read byte for byte and matches no actor.
  const struct {
    const char* what;
    std::string script, model;
    bool linked;
  } cases[] = {
      {"both utf-8 without a mark", script, model, true},
      {"script utf-8 with a mark, model latin-1", "\xEF\xBB\xBF" + script, latin1Model, true},
      {"script latin-1, model utf-16", latin1Script, vtest::Utf16LeWithBom(mtest::U(model)), true},
      {"script utf-16, model utf-8 with a mark", vtest::Utf16LeWithBom(mtest::U(script)), "\xEF\xBB\xBF" + model,
       true},
      {"script utf-8 after a latin-1 comment", "// \xB7\r\n" + script, model, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    log.messages.clear();
    world.actorManager->Clear();
    // The current camera is cleared before the cameras are deleted, so it never points at a freed
    // one.
    world.currentCamera = nullptr;
    for (ZCamera* camera : world.cameras) delete camera;
    world.cameras.clear();
    // Every case rewrites the same file; Write returns its path.
    const std::string scriptPath = dir.Write("scripts/world.txt", c.script).string();
    // The world script runs before any actor exists, so the link can only be matched when the
    // template loads afterwards.
    ASSERT_EQ(RunWorldScript(&world, mtest::U(scriptPath), 1), 0);
    dir.Write("actors/hut.zmm", c.model);
    // A script holding only a comment, so the template load finds a script and shows no
    // missing-file message.
    PutScript("hut.txt", "// the hut\n");
    // Loading the template is expected to create exactly one live actor, as the next checks
    // require.
    ASSERT_EQ(world.actorManager->LoadActorTemplate(ModelPath("hut"), ZModel::kActor), 0);
    ExpectNoMessage();
    const std::vector<ZActor*> live = world.actorManager->GetLiveActors();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0]->secondName, u"w\u00E4chter");
    EXPECT_EQ(live[0]->cameraLinkMark, c.linked);
  }
  // Leaves the manager with no live actors after the last case.
  world.actorManager->Clear();
}

TEST_F(ActorScript, WithoutAScriptTheModelStaysAndTheZmsPathIsNamed) {
  PutModel();
  EXPECT_EQ(Load(), 0);
  // The message names the .zms path, the last of the three names the lookup tries, and the load
  // still returns 0.
  ExpectOnly(u"Missing Script File!", Folder() + u"door.zms\nis missing.");
  ASSERT_EQ(actor.objects.size(), 1u);
  EXPECT_EQ(actor.objects[0]->name, u"cube");
}

// A script that is there but holds nothing (or a byte-order mark alone) is
// named as empty, not as a missing ".zms"; the model stays.
TEST_F(ActorScript, AnEmptyScriptIsNamedAsEmpty) {
  struct Case {
    const char* leaf;
    std::string bytes;
  } cases[] = {{"door.txt", ""}, {"door_script.txt", "\xFF\xFE"}, {"door.zms", "\xEF\xBB\xBF"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.leaf);
    // Removes the previous case's file, which would otherwise be found first and hide this case's
    // file.
    std::filesystem::remove_all(dir.Path() / "actors");
    PutModel();
    dir.Write(std::string("actors/") + c.leaf, c.bytes);
    log.messages.clear();
    ZActor a(&engine);
    EXPECT_EQ(LoadActorScript(&a, ModelPath()), 0);
    // The message names the exact file that was found, not a fixed name.
    ExpectOnly(u"File Error", u"File is empty: " + ScriptPath(c.leaf));
    EXPECT_EQ(a.objects.size(), 1u);
  }
}

TEST_F(ActorScript, AFailingModelReturnsItsCodeAndReadsNoScript) {
  PutScript("door.txt", "walkcycle \"read\"\n");
  dir.Write("actors/door.zmm", "A\r\nNOT A MODEL\r\n");
  // A model that fails to load must return its own nonzero code, not 4, the code a script stop
  // returns.
  const int rc = Load();
  EXPECT_NE(rc, 0);
  EXPECT_NE(rc, 4);
  // The script was never read, because its walkcycle would have set this name.
  EXPECT_TRUE(actor.walkCycleName.empty());
  for (const vtest::ShownMessage& m : log.messages) EXPECT_NE(m.caption, u"Missing Script File!");
}

// ---- The command loop ----

TEST_F(ActorScript, UnknownWordsStopWithTheScriptPath) {
  struct Case {
    const char* name;
    std::string script;
    const char16_t* word;
  };
  // In the second case, ENDSCRIPT ends the text only at the start of a line, so an indented one is
  // just an unknown word.
  const Case cases[] = {
      {"unknown word", "healthloss 2\nexplode now\nhealthloss 5\n", u"explode"},
      {"indented endscript is a word", "healthloss 2\n  endscript\nhealthloss 5\n", u"endscript"},
      {"no top-level brighten", "healthloss 2\nbrighten\nhealthloss 5\n", u"brighten"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.messages.clear();
    ZActor a(&engine);
    PutModel();
    PutScript("door.txt", c.script);
    EXPECT_EQ(LoadActorScript(&a, ModelPath()), 4);
    ExpectOnly(u"Script Error", u"Script value \"" + ZString(c.word) + u"\" is not a valid script command.\n" +
                                    ScriptPath() + u"\nAborting.");
    // Line one ran and line three never did, so the stop comes at the bad word and keeps earlier
    // effects.
    EXPECT_FLOAT_EQ(a.healthLossRate, 2.0f);  // what ran before the stop stays
  }
}

TEST_F(ActorScript, EndscriptAtALineStartEndsTheText) {
  // The ENDSCRIPT in capitals ends the text, so neither healthloss 5 nor the unknown word after it
  // is read.
  EXPECT_EQ(Run("healthloss 2\nENDSCRIPT\nhealthloss 5\nexplode\n"), 0);
  ExpectNoMessage();
  EXPECT_FLOAT_EQ(actor.healthLossRate, 2.0f);
}

TEST_F(ActorScript, VariablesBelongToOneScript) {
  // A world-script vector is not known to an actor script.
  ASSERT_EQ(RunWorldScript(&world, u"vector spot 1 2 3\r\n", 0), 0);
  // The actor script cannot see the world script's vector, so the name is unknown and the load
  // stops with 4.
  EXPECT_EQ(Run("randomposition spot spot\n"), 4);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_NE(log.messages[0].text.find(u"spot"), std::u16string::npos);

  // Converted and scaled in a y-up metre world.
  log.messages.clear();
  engine.yUp = 1;
  engine.scriptUnitsMeters = 1;
  ZActor a(&engine);
  PutScript("door.txt", "vector v 1 2 3\nvector r 0 0 0\nrandomposition v r\n");
  EXPECT_EQ(LoadActorScript(&a, ModelPath()), 0);
  ExpectNoMessage();
  // With metre units, 1 script unit becomes 39.37; y-up turns (1, 2, 3) into (1, -3, 2), giving
  // (39.37, -118.11, 78.74).
  EXPECT_NEAR(a.spawnBoxCentre.x, 39.37f, 1e-3f);
  EXPECT_NEAR(a.spawnBoxCentre.y, -118.11f, 1e-3f);
  EXPECT_NEAR(a.spawnBoxCentre.z, 78.74f, 1e-3f);
}

TEST_F(ActorScript, LongNamesAreCutTo255) {
  const std::string name(300, 'n');
  // The same 300-character name is given both as a walk cycle and as a create instance name.
  EXPECT_EQ(Run("walkcycle \"" + name + "\"\ncreate 0 0 0 0 0 0 \"" + name + "\"\n"), 0);
  ExpectNoMessage();
  EXPECT_EQ(actor.walkCycleName.view(), ZString(255, u'n'));
  // The creation list is created only by the first create, so it is null until then.
  ASSERT_NE(actor.creationRecords, nullptr);
  EXPECT_EQ((*actor.creationRecords)[0].instanceName.view(), ZString(255, u'n'));
}

// ---- NPC words ----

TEST_F(ActorScript, PatrolAreaNeedsABehaviourAndTakesCornersInAnyOrder) {
  EXPECT_EQ(Run("npcpatrolarea 10 5 0 20\n"), 0);
  // Without an earlier NPC word there is no behaviour template, so the patrol area is dropped, yet
  // the load still returns 0.
  EXPECT_EQ(actor.behaviourTemplate, nullptr);

  for (const char* corners : {"10 5 0 20", "0 20 10 5"}) {
    SCOPED_TRACE(corners);
    ZActor a(&engine);
    // npcarea makes the behaviour template; the patrol area then overwrites its four values.
    PutScript("door.txt", std::string("npcarea 1 1 1 1\nnpcpatrolarea ") + corners + "\n");
    ASSERT_EQ(LoadActorScript(&a, ModelPath()), 0);
    ASSERT_NE(a.behaviourTemplate, nullptr);
    const int32_t* area = a.behaviourTemplate->area;
    // Both orders of the two corners give the same stored area.
    EXPECT_EQ((std::vector<int32_t>{area[0], area[1], area[2], area[3]}), (std::vector<int32_t>{0, 20, 10, 5}));
  }
  ExpectNoMessage();
}

TEST_F(ActorScript, NpcAreaOrderAxesAndViewAngle) {
  struct Case {
    const char* name;
    int yUp;
    int meters;
    std::string script;
    std::vector<int32_t> area;
  };
  // npcarea a b c d is stored as a, d, b, c. Scaled: 0.01 and -0.01 become about ±0.39 and cut to
  // 0, while 1 and -1 become ±39.37 and cut to ±39, giving {0, -39, 0, 39}. In the last case
  // npcidletime comes first so that a behaviour exists.
  const Case cases[] = {
      {"a, d, b, c", 0, 0, "npcarea 1 2 3 4\n", {1, 4, 2, 3}},
      {"y-up negates c and d", 1, 0, "npcarea 1 2 3 4\n", {1, -4, 2, -3}},
      {"scaled, then cut toward zero", 0, 1, "npcarea 0.01 -0.01 1 -1\n", {0, -39, 0, 39}},
      {"y-up patrol negates b and d", 1, 0, "npcidletime 1 2\nnpcpatrolarea 10 5 0 20\n", {0, -5, 10, -20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The engine is shared by every case, so both settings are set for each one and reset after
    // the loop.
    engine.yUp = c.yUp;
    engine.scriptUnitsMeters = c.meters;
    ZActor a(&engine);
    PutModel();
    PutScript("door.txt", c.script);
    ASSERT_EQ(LoadActorScript(&a, ModelPath()), 0);
    ASSERT_NE(a.behaviourTemplate, nullptr);
    const int32_t* area = a.behaviourTemplate->area;
    EXPECT_EQ((std::vector<int32_t>{area[0], area[1], area[2], area[3]}), c.area);
  }

  engine.yUp = 0;
  engine.scriptUnitsMeters = 0;
  ZActor a(&engine);
  PutScript("door.txt", "npcviewangle 90\nnpcattackdistance 10\nnpcidletime 3 3\n");
  ASSERT_EQ(LoadActorScript(&a, ModelPath()), 0);
  // The stored value is the cosine of half the angle: 90 degrees gives cos 45° ≈ 0.7071.
  EXPECT_NEAR(a.behaviourTemplate->viewCosine, std::cos(45.0 * 3.14159265358979 / 180.0), 1e-5);
  // The distance is kept squared: 10 gives 100.
  EXPECT_FLOAT_EQ(a.behaviourTemplate->attackDistanceSquared, 100.0f);
  EXPECT_FLOAT_EQ(a.behaviourTemplate->idleTimeMin, 3.0f);
  ExpectNoMessage();
}

TEST_F(ActorScript, CreationRecordsCopyTheBehaviourAsItStood) {
  engine.yUp = 1;
  engine.scriptUnitsMeters = 1;
  // Each create copies the behaviour as it stands at that line, so later NPC words do not reach an
  // earlier record.
  EXPECT_EQ(Run("create 1 2 3 10 20 30 \"First\"\n"
                "npcattackdistance 1\n"
                "create 0 0 0 0 0 0 \"second\"\n"
                "npcattackdistance 2\n"),
            0);
  ExpectNoMessage();
  ASSERT_NE(actor.creationRecords, nullptr);
  const std::vector<ZCreationRecord>& r = *actor.creationRecords;
  ASSERT_EQ(r.size(), 2u);
  // Scaled, then converted; the rotation converted alone.
  EXPECT_NEAR(r[0].position.x, 39.37f, 1e-3f);
  EXPECT_NEAR(r[0].position.y, -118.11f, 1e-3f);
  EXPECT_NEAR(r[0].position.z, 78.74f, 1e-3f);
  // Rotation takes the same y-up swap as a position but is not scaled: (10, 20, 30) becomes (10,
  // -30, 20).
  EXPECT_EQ(r[0].rotation, ZVec3(10.0f, -30.0f, 20.0f));
  EXPECT_EQ(r[0].instanceName.view(), u"first");
  // The first create comes before any NPC word, so there was no behaviour to copy.
  EXPECT_EQ(r[0].behaviour, nullptr);
  ASSERT_NE(r[1].behaviour, nullptr);
  // The second record holds its own copy, not the template itself.
  EXPECT_NE(r[1].behaviour, actor.behaviourTemplate);
  // The copy keeps 1 m squared, 39.37² ≈ 1550; the template later took 2 m, (2 · 39.37)² = 4 ·
  // 1550.
  EXPECT_NEAR(r[1].behaviour->attackDistanceSquared, 39.37f * 39.37f, 1e-2f);
  EXPECT_NEAR(actor.behaviourTemplate->attackDistanceSquared, 4 * 39.37f * 39.37f, 1e-1f);
}

// ---- Settings ----

TEST_F(ActorScript, SettingsWords) {
  struct Case {
    const char* name;
    std::string script;
    std::function<void(const ZActor&)> check;
  };
  // The world's registered item; the lookup below finds it though the script writes "MedKit".
  world.inventory.push_back(NewItem(u"medkit"));
  const Case cases[] = {
      {"jump parameters", "jumpparameters -5 -3 9\n",
       [](const ZActor& a) {
         // The two negative speeds are kept as 5 and 3, and the gravity 9 is stored as -9.
         EXPECT_FLOAT_EQ(a.jumpUpSpeed, 5.0f);
         EXPECT_FLOAT_EQ(a.jumpForwardSpeed, 3.0f);
         EXPECT_FLOAT_EQ(a.jumpGravity, -9.0f);
         EXPECT_TRUE(a.motion.IsJumpEnabled());
       }},
      {"fall parameters", "fallparameters 10 2 -32\n",
       [](const ZActor& a) {
         EXPECT_FLOAT_EQ(a.fallThreshold, 10.0f);
         EXPECT_FLOAT_EQ(a.fallStartSpeed, 2.0f);
         EXPECT_FLOAT_EQ(a.fallGravity, -32.0f);
       }},
      {"jump speeds", "walkjumpspeed -4\nidlejumpspeed -6\nupdatedistance 3\n",
       [](const ZActor& a) {
         EXPECT_FLOAT_EQ(a.walkJumpSpeed, 4.0f);
         EXPECT_TRUE(a.walkJumpSpeedFixed);
         EXPECT_FLOAT_EQ(a.idleJumpSpeed, 6.0f);
         EXPECT_TRUE(a.idleJumpSpeedSet);
         // Kept squared: 3 gives 9.
         EXPECT_FLOAT_EQ(a.updateDistanceSquared, 9.0f);
       }},
      {"health", "initialhealth 50\nhealthloss 1.5\n",
       [](const ZActor& a) {
         EXPECT_FLOAT_EQ(a.initialHealth, 50.0f);
         // initialhealth alone leaves the maximum at 1000.
         EXPECT_FLOAT_EQ(a.maxHealth, 1000.0f);
         EXPECT_FLOAT_EQ(a.healthLossRate, 1.5f);
         EXPECT_TRUE(a.healthEnabled);
       }},
      {"assigned health", "assignhealth 70\n",
       [](const ZActor& a) {
         EXPECT_FLOAT_EQ(a.initialHealth, 70.0f);
         EXPECT_FLOAT_EQ(a.maxHealth, 70.0f);
       }},
      {"assigned health after an initial one sets both", "initialhealth 100\nassignhealth 50\n",
       [](const ZActor& a) {
         EXPECT_FLOAT_EQ(a.initialHealth, 50.0f);
         EXPECT_FLOAT_EQ(a.maxHealth, 50.0f);
       }},
      {"an initial health after an assigned one starts below the maximum", "assignhealth 100\ninitialhealth 50\n",
       [](const ZActor& a) {
         // initialhealth after assignhealth changes only the starting value, so the actor starts
         // below its maximum.
         EXPECT_FLOAT_EQ(a.initialHealth, 50.0f);
         EXPECT_FLOAT_EQ(a.maxHealth, 100.0f);
       }},
      {"inventory: a known item, then an unknown one", "addinventory \"MedKit\" 3\naddinventory \"nothing\" 2\n",
       [](const ZActor& a) {
         // The unknown item is skipped with no message, since the loop checks that no message was
         // shown.
         ASSERT_EQ(a.healthItems.items.size(), 1u);
         EXPECT_EQ(a.healthItems.counts[0], 3);
       }},
      {"inventory: a count of 0 adds nothing", "addinventory \"medkit\" 0\n",
       [](const ZActor& a) { EXPECT_TRUE(a.healthItems.items.empty()); }},
      {"switches take only true",
       "structurecollisions true\nterraintracking yes\notherscollideagainst true\ncollidesagainstothers false\n",
       [](const ZActor& a) {
         // Only the word true turns a switch on; yes counts as false.
         EXPECT_TRUE(a.structureCollisions);
         EXPECT_FALSE(a.terrainTracking);
         EXPECT_TRUE(a.othersCollideAgainst);
         EXPECT_FALSE(a.collidesAgainstOthers);
       }},
      {"motion values", "additionalterraintrackingheight 12\nstructurecollisiondistance 8\nenablepathfinding true\n",
       [](const ZActor& a) {
         EXPECT_FLOAT_EQ(a.extraTrackingHeight, 12.0f);
         EXPECT_FLOAT_EQ(a.structureCollisionDistance, 8.0f);
         EXPECT_TRUE(a.pathFindingEnabled);
       }},
      {"makestructure camera reads no boolean and keeps the actor flags",
       "otherscollideagainst true\nmakestructure camera\n",
       [](const ZActor& a) {
         // The camera mode reads no boolean, so othersCollideAgainst keeps its earlier value and
         // clones keep collisions.
         EXPECT_EQ(a.collisions, 1);
         EXPECT_TRUE(a.structureActor);
         EXPECT_EQ(a.collisionValue1, 1);
         EXPECT_EQ(a.collisionValue2, 0);
         EXPECT_TRUE(a.othersCollideAgainst);
         EXPECT_EQ(a.cloneKeepsCollisions, 1);
       }},
      {"makestructure actors", "otherscollideagainst true\nmakestructure actors false\n",
       [](const ZActor& a) {
         // With false, the actors mode clears othersCollideAgainst and clones do not keep
         // collisions.
         EXPECT_EQ(a.collisionValue1, 0);
         EXPECT_EQ(a.collisionValue2, 1);
         EXPECT_FALSE(a.othersCollideAgainst);
         EXPECT_EQ(a.cloneKeepsCollisions, 0);
       }},
      {"makestructure both", "collidesagainstothers true\nmakestructure both false\n",
       [](const ZActor& a) {
         EXPECT_EQ(a.collisionValue1, 1);
         EXPECT_EQ(a.collisionValue2, 1);
         EXPECT_FALSE(a.collidesAgainstOthers);
         EXPECT_EQ(a.cloneKeepsCollisions, 0);
       }},
      {"makestructure true", "makestructure both false\nmakestructure true\n",
       [](const ZActor& a) {
         // A bare true sets both collision values and makes clones keep collisions again, undoing
         // the line before.
         EXPECT_EQ(a.collisionValue1, 1);
         EXPECT_EQ(a.collisionValue2, 1);
         EXPECT_EQ(a.cloneKeepsCollisions, 1);
       }},
      {"maketerrain", "otherscollideagainst true\nmaketerrain true\n",
       [](const ZActor& a) {
         EXPECT_EQ(a.heights, 1);
         EXPECT_TRUE(a.terrainActor);
         // maketerrain clears othersCollideAgainst even when the script set it just before.
         EXPECT_FALSE(a.othersCollideAgainst);
       }},
      {"randomposition by name", "randomposition name:\"Guard\" 10 20 30\n",
       [](const ZActor& a) {
         EXPECT_TRUE(a.spawnerEnabled);
         EXPECT_EQ(a.spawnPositionMode, 1);
         // The name after the name: qualifier is stored lowercased; mode 1 means by name, 2 the
         // active actor, 0 a box.
         EXPECT_EQ(a.spawnPositionActorName.view(), u"guard");
         EXPECT_FLOAT_EQ(a.spawnRingMax, 10.0f);
         EXPECT_FLOAT_EQ(a.spawnHeightBase, 20.0f);
         EXPECT_FLOAT_EQ(a.spawnHeightRange, 30.0f);
       }},
      {"randomposition near the active actor", "randomposition activeactor 1 2 3\n",
       [](const ZActor& a) {
         EXPECT_EQ(a.spawnPositionMode, 2);
         EXPECT_TRUE(a.spawnPositionActorName.empty());
         EXPECT_FLOAT_EQ(a.spawnHeightRange, 3.0f);
       }},
      {"randomposition in a box", "vector c 1 2 3\nvector r 4 5 6\nrandomposition c r\n",
       [](const ZActor& a) {
         EXPECT_EQ(a.spawnPositionMode, 0);
         EXPECT_EQ(a.spawnBoxCentre, ZVec3(1, 2, 3));
         EXPECT_EQ(a.spawnBoxRange, ZVec3(4, 5, 6));
       }},
      {"randomdirection from a named actor", "randomdirection name:\"Leader\"\n",
       [](const ZActor& a) {
         EXPECT_TRUE(a.spawnerEnabled);
         EXPECT_EQ(a.spawnDirectionMode, 1);
         EXPECT_EQ(a.spawnDirectionActorName.view(), u"leader");
       }},
      {"randomdirection towards the active actor", "randomdirection activeactor\n",
       [](const ZActor& a) { EXPECT_EQ(a.spawnDirectionMode, 2); }},
      {"randomdirection in a range", "vector b 0 0 90\nvector r 0 0 45\nrandomdirection b r\n",
       [](const ZActor& a) {
         EXPECT_EQ(a.spawnDirectionMode, 0);
         EXPECT_EQ(a.spawnRotationBase, ZVec3(0, 0, 90));
         EXPECT_EQ(a.spawnRotationRange, ZVec3(0, 0, 45));
       }},
      {"spawner values", "randomcreation 2.5 4\nrandomdistance 10 5\nrandomduration 30 99\n",
       [](const ZActor& a) {
         EXPECT_TRUE(a.spawnerEnabled);
         EXPECT_FLOAT_EQ(a.spawnInterval, 2.5f);
         EXPECT_EQ(a.spawnMax, 4);
         EXPECT_FLOAT_EQ(a.spawnWalkDistanceBase, 10.0f);
         EXPECT_FLOAT_EQ(a.spawnWalkDistanceRange, 5.0f);
         EXPECT_FLOAT_EQ(a.spawnLifetime, 30.0f);
       }},
      {"roles", "blendanimations\nplatform\n",
       [](const ZActor& a) {
         EXPECT_TRUE(a.blendAnimations);
         EXPECT_EQ(a.platform, 1);
       }},
  };
  // A new actor per case, so no setting from an earlier case is seen.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.messages.clear();
    ZActor a(&engine);
    PutModel();
    PutScript("door.txt", c.script);
    ASSERT_EQ(LoadActorScript(&a, ModelPath()), 0);
    ExpectNoMessage();
    c.check(a);
  }
}

TEST_F(ActorScript, PlayerAndSkyDomeRolesGoToTheWorld) {
  EXPECT_EQ(Run("playeractor\nskydome\n"), 0);
  EXPECT_TRUE(actor.makeActive);
  EXPECT_EQ(actor.skyDome, 1);
  // Both roles are handed to the world as pointers to the fixture's actor.
  EXPECT_EQ(world.activeActor, &actor);
  EXPECT_EQ(world.skyDome, &actor);
}

TEST_F(ActorScript, ATypeQualifierAfterRandomPositionNamesAVariable) {
  // type: is not taken here, so the whole token is looked up as a variable name and the load
  // stops.
  EXPECT_EQ(Run("randomposition type:\"guard\" 1 2 3\n"), 4);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_NE(log.messages[0].text.find(u"type:\"guard\""), std::u16string::npos);
  // The stop comes before anything turns the spawner on.
  EXPECT_FALSE(actor.spawnerEnabled);
}

TEST_F(ActorScript, ClipWords) {
  PutModel();
  PutClip("door_walk.zma", ClipFile({"cube"}, u"WALK CYCLE", u"Walk"));
  PutClip("door_wave.zma", ClipFile({"cube"}, u"GENERIC", u"Wave"));
  // Metre units scale the forward speed below.
  engine.scriptUnitsMeters = 1;
  PutScript("door.txt",
            "forwardspeed \"walk\" -2\n"
            "forwardspeed \"nosuch\" 7\n"
            "animationspeed \"WALK\" -0.5\n"
            "animationspeedacceleration \"walk\" 0\n"
            "animationspeedacceleration \"wave\" -3\n"
            "overlay \"wave\"\n"
            "overlay \"nosuch\"\n"
            "healthloss 1\n");
  ASSERT_EQ(Load(), 0);
  ExpectNoMessage();
  // Both clip files beside the model are loaded.
  ASSERT_EQ(actor.clips.size(), 2u);
  const int walk = actor.FindAnimation(u"walk");
  const int wave = actor.FindAnimation(u"wave");
  ASSERT_GE(walk, 0);
  ASSERT_GE(wave, 0);
  // -2 is kept as 2 and scaled by 39.37, giving 78.74; the line naming the missing clip changes
  // nothing.
  EXPECT_NEAR(actor.clips[walk].movementSpeed, 78.74f, 1e-3f);
  // The clip name matches regardless of case ("WALK"), and -0.5 is kept as 0.5.
  EXPECT_FLOAT_EQ(actor.clips[walk].playbackSpeed, 0.5f);
  // An acceleration of 0 is stored as 1e-11 instead; -3 is kept as 3.
  EXPECT_FLOAT_EQ(actor.clips[walk].speedAcceleration, 1e-11f);
  EXPECT_FLOAT_EQ(actor.clips[wave].speedAcceleration, 3.0f);
  EXPECT_EQ(actor.clips[wave].overlay, 1);
  ASSERT_NE(actor.overlaySet, nullptr);
  // Only the GENERIC clip enters the overlay set; the missing name adds nothing.
  EXPECT_EQ(actor.overlaySet->GetOverlays(), std::vector<int32_t>{wave});
  EXPECT_FLOAT_EQ(actor.healthLossRate, 1.0f);  // the dropped number did not stop the script
}

TEST_F(ActorScript, RejectedValuesShowTheirMessage) {
  struct Case {
    const char* name;
    std::string script;
    std::u16string caption;
    std::u16string text;  // "<path>" stands for the script's path
  };
  const Case cases[] = {
      {"structure mode", "makestructure foo\n", u"Bad Script Value",
       u"Makestructure value \"foo\" in file: \r\n<path>\r\nis not a recognized value."},
      {"platform mode", "platformstructure \"lid\" floor\n", u"Bad Script Value",
       u"Makestructure value \"floor\" in file: \r\n<path>\r\nis not a recognized value."},
      {"overlay of a clip that is not GENERIC", "overlay \"walk\"\n", u"Animation Overlay Error",
       u"Overlay Animation: walk\nIn file: <path>\nwas not exported as GENERIC."},
      {"platform part missing", "platformstructure \"hinge\" both\n", u"Platform Script Error",
       u"Specified platform object does not exist in actor \"second\"!"},
      {"platform terrain part missing", "platformterrain \"hinge\"\n", u"Platform Script Error",
       u"Specified platform object does not exist in actor \"second\"!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.messages.clear();
    ZActor a(&engine);
    // The model has a single part named "lid", so "hinge" is missing while "lid" exists, and the
    // platform-mode case fails on its mode word alone.
    PutModel({"lid"});
    PutClip("door_walk.zma", ClipFile({"lid"}, u"WALK CYCLE", u"Walk"));
    PutScript("door.txt", c.script + "healthloss 3\n");
    EXPECT_EQ(LoadActorScript(&a, ModelPath()), 4);
    std::u16string text = c.text;
    // Swaps the placeholder for this run's script path.
    if (const size_t at = text.find(u"<path>"); at != std::u16string::npos) text.replace(at, 6, ScriptPath());
    ExpectOnly(c.caption, text);
    // The trailing healthloss 3 never ran, so each rejected value stops the script.
    EXPECT_FLOAT_EQ(a.healthLossRate, 0.0f);
  }
}

TEST_F(ActorScript, PlatformParts) {
  PutModel({"base", "lid", "floor"});
  PutScript("door.txt",
            "platformstructure \"lid\" both hide\n"
            "platformstructure \"base\" camera\n"
            "platformterrain \"floor\" show\n");
  ASSERT_EQ(Load(), 0);
  ExpectNoMessage();
  // Parts keep the order they had when the model was written.
  const ZObject& base = *actor.objects[0];
  const ZObject& lid = *actor.objects[1];
  const ZObject& floor = *actor.objects[2];
  EXPECT_EQ(lid.platformStructure, 1);
  EXPECT_EQ(lid.collidesWithCamera, 1);
  EXPECT_EQ(lid.collidesWithActors, 1);
  // hide makes the part invisible, while the camera-only mode sets collision with the camera but
  // not with actors.
  EXPECT_EQ(lid.visible, 0);
  EXPECT_EQ(base.collidesWithCamera, 1);
  EXPECT_EQ(base.collidesWithActors, 0);
  EXPECT_EQ(base.visible, 1);
  EXPECT_EQ(floor.platformTerrain, 1);
  EXPECT_EQ(floor.visible, 1);
}

// ---- Lifts ----

TEST_F(ActorScript, LiftStructuresTakeTheFirstLowerAndTheLastUpper) {
  // Two world models share each name, so the test shows which one of each pair the lift takes.
  ZModel* lowA = WorldModel(u"low");
  ZModel* lowB = WorldModel(u"low");
  ZModel* highA = WorldModel(u"high");
  ZModel* highB = WorldModel(u"high");
  actor.heights = 1;
  actor.othersCollideAgainst = true;
  // The actor's own heights and othersCollideAgainst are set beforehand, to show that becoming a
  // lift clears them.
  EXPECT_EQ(Run("liftinitialstate upper\nsetliftstructures \"low\" \"high\"\n"), 0);
  ExpectNoMessage();
  EXPECT_TRUE(actor.lift);
  EXPECT_EQ(actor.heights, 0);
  EXPECT_FALSE(actor.othersCollideAgainst);
  EXPECT_EQ(actor.liftState, 1);
  EXPECT_EQ(actor.liftStructures[0], lowA);
  EXPECT_EQ(actor.liftStructures[1], highB);
  // In the upper state both models named "high" lose their collisions, and both "low" ones keep
  // theirs.
  EXPECT_EQ(highA->collisions, 0);
  EXPECT_EQ(highB->collisions, 0);
  EXPECT_EQ(lowA->collisions, 1);
  EXPECT_EQ(lowB->collisions, 1);

  // The lower end at state 0; an unmatched upper name leaves its end unset.
  ZActor a(&engine);
  PutScript("door.txt", "liftinitialstate lower\nsetliftstructures \"low\" \"nowhere\"\n");
  ASSERT_EQ(LoadActorScript(&a, ModelPath()), 0);
  ExpectNoMessage();
  EXPECT_EQ(a.liftState, 0);
  EXPECT_EQ(a.liftStructures[0], lowA);
  // No model is named "nowhere", so the upper end stays null and the load still returns 0.
  EXPECT_EQ(a.liftStructures[1], nullptr);
  // In the lower state only the chosen lower model loses its collisions; the second "low" keeps
  // them.
  EXPECT_EQ(lowA->collisions, 0);
  EXPECT_EQ(lowB->collisions, 1);
}

TEST_F(ActorScript, LiftTerrainMakesItsFloorsHeightModels) {
  ZModel* low = WorldModel(u"low", true);
  ZModel* high = WorldModel(u"high", true);
  low->heights = high->heights = 0;
  actor.terrainTracking = true;
  // setliftterrain comes before liftinitialstate here, and the state is still applied.
  EXPECT_EQ(Run("setliftterrain \"low\" \"high\"\nliftinitialstate lower\n"), 0);
  ExpectNoMessage();
  EXPECT_TRUE(actor.lift);
  EXPECT_TRUE(actor.liftOnTerrain);
  EXPECT_FALSE(actor.terrainTracking);
  EXPECT_EQ(actor.liftSurfaces[0], low);
  EXPECT_EQ(actor.liftSurfaces[1], high);
  for (ZModel* m : {low, high}) {
    EXPECT_EQ(m->liftSurface, 1);
    EXPECT_EQ(m->liftActor, &actor);
    EXPECT_EQ(m->heights, 1);
  }
  EXPECT_EQ(actor.liftState, 0);
}

TEST_F(ActorScript, LiftInitialStateBlocksTheUpperSquaresOfAMap) {
  PutModel();
  ZValueList squares;
  // The clip carries extra header words for the squares; the grid check below fixes which cells
  // they block.
  squares.Str(u"LIFT_UPPER_SQUARES").Int(3).Int(1).Int(6).Int(-4);
  PutClip("door_rise.zma", ClipFile({"cube"}, u"GENERIC", u"Rise", squares));
  PutScript("door.txt", "liftinitialstate upper\n");

  // Without a terrain map there is no grid: the state alone is set.
  ASSERT_EQ(Load(), 0);
  ExpectNoMessage();
  EXPECT_EQ(actor.liftState, 1);

  // A 5-by-2 grid with every cell open, and the engine told that a grid of width 5 exists.
  world.pathGrid.Init(5, 2);
  for (int x = 0; x < 5; ++x)
    for (int y = 0; y < 2; ++y) world.pathGrid.SetCell(x, y, 1);
  engine.pathGridPresent = 1;
  engine.mapWidthCells = 5;
  ZActor a(&engine);
  // A second actor loads the same model, clip and script, now with the grid present.
  ASSERT_EQ(LoadActorScript(&a, ModelPath()), 0);
  for (int x = 0; x < 5; ++x)
    for (int y = 0; y < 2; ++y) {
      // Of all ten cells, only the two in column 1 end up blocked.
      const bool blocked = (x == 1 && y == 0) || (x == 1 && y == 1);
      EXPECT_EQ(world.pathGrid.IsOpen(x, y), !blocked) << x << "," << y;
    }
}

}  // namespace
