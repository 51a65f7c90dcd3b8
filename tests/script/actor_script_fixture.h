// A project folder for actor-script tests: real model files (cube parts,
// optionally with a material each) and clip files written beside their
// script, the real engine and world, and every message captured.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/inventory.h"
#include "animation/anim_files.h"
#include "core/engine.h"
#include "core/world.h"
#include "media/sound_manager.h"
#include "model/object.h"
#include "script/actor_script.h"
#include "support/test_support.h"
#include "../io/message_log.h"

// A clip file of the given TYPE and NAME for a model whose parts are named.
inline ZValueList ClipFile(const std::vector<std::string>& parts, const char16_t* type, const char16_t* name,
                           const ZValueList& more = {}) {
  ZValueList words;
  words.Str(u"TYPE").Str(type).Str(u"NAME").Str(name).Append(more);
  std::vector<ZValueList> blocks;
  for (const std::string& p : parts) blocks.push_back(atest::KeyBlock(p, {0, 15, 30}));
  return atest::Clip(atest::ClipHeader("4.2", words), blocks);
}

class ActorScriptFixture : public ::testing::Test {
 protected:
  void SetUp() override { dir.MakeDir("actors"); }

  // The model folder as the templates are found: the internal form, with
  // backslashes.
  ZString Folder() const { return mtest::U(dir.Path().string()) + u"\\actors\\"; }
  ZString ModelPath(const std::string& name = "door") const { return Folder() + mtest::U(name) + u".zmm"; }

  // The model "<name>.zmm" with cube parts of the given names, each with a
  // material when asked (a part then has a material group).
  void PutModel(const std::vector<std::string>& parts = {"cube"}, const std::string& name = "door",
                bool materials = false) {
    std::vector<ZValueList> objects;
    for (size_t i = 0; i < parts.size(); ++i) {
      mtest::CubeOptions o;
      o.name = parts[i];
      o.offset = ZVec3(float(2 * i), 0.0f, 0.0f);
      if (materials) o.materials = mtest::Material(0, 200, 200, 200);
      objects.push_back(mtest::Cube(o));
    }
    dir.Write("actors/" + name + ".zmm", WriteTextValues(mtest::Model("4.2", "ACTOR", objects).entries));
  }
  void PutClip(const std::string& leaf, const ZValueList& clip) {
    dir.Write("actors/" + leaf, WriteTextValues(clip.entries));
  }
  void PutScript(const std::string& leaf, const std::string& text) { dir.Write("actors/" + leaf, vtest::Crlf(text)); }

  // A one-cube door with the script as "door.txt".
  int Run(const std::string& script) {
    PutModel();
    PutScript("door.txt", script);
    return Load();
  }
  int Load(const std::string& name = "door") { return LoadActorScript(&actor, ModelPath(name)); }
  ZString ScriptPath(const std::string& leaf = "door.txt") const { return Folder() + mtest::U(leaf); }

  void ExpectOnly(const std::u16string& caption, const std::u16string& text) {
    ASSERT_EQ(log.messages.size(), 1u) << (log.messages.empty() ? "" : plat::Utf16ToUtf8(log.messages[0].text));
    EXPECT_EQ(log.messages[0].caption, caption);
    EXPECT_EQ(log.messages[0].text, text);
  }
  // A script that stops a fresh actor's load with status 4 and exactly one
  // message.
  struct FailingScript {
    const char* script;
    std::u16string caption, text;
  };
  void ExpectEachFails(std::initializer_list<FailingScript> cases) {
    for (const FailingScript& c : cases) {
      SCOPED_TRACE(c.script);
      log.messages.clear();
      ZActor a(&engine);
      PutScript("door.txt", c.script);
      EXPECT_EQ(LoadActorScript(&a, ModelPath()), 4);
      ExpectOnly(c.caption, c.text);
    }
  }
  void ExpectNoMessage() {
    EXPECT_TRUE(log.messages.empty()) << plat::Utf16ToUtf8(log.LastCaption()) << ": "
                                      << plat::Utf16ToUtf8(log.LastText());
  }

  // The one record of the list.
  ZActorEvent& Only(ZEventList list, const ZActor& a) {
    EXPECT_EQ(a.events[list].size(), 1u);
    static ZActorEvent none;
    return a.events[list].empty() ? none : *a.events[list][0];
  }
  ZActorEvent& Only(ZEventList list) { return Only(list, actor); }
  // A sound manager on the default device (OpenAL Soft's null one in the tests).
  void UseSounds() { engine.soundManager = new ZSoundManager(&engine); }

  // A registered health item of that name; the world owns it.
  ZInventory* NewItem(ZStringView name) {
    auto* item = new ZHealthInventory(&engine);
    item->SetName(name);
    return item;
  }

  // A collision or height model of the world with an instance name.
  ZModel* WorldModel(const char16_t* name, bool height = false) {
    models.push_back(std::make_unique<ZModel>(&engine));
    ZModel* m = models.back().get();
    m->secondName = name;
    m->collisions = 1;
    (height ? world.heightModels : world.collisionModels).push_back(m);
    return m;
  }

  vtest::TempDir dir;
  ZEngine engine;
  ZWorld world{&engine};
  std::vector<std::unique_ptr<ZModel>> models;
  ZActor actor{&engine};
  vtest::MessageLog log;
};
