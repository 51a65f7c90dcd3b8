// Clicks on actors and the keys: the left-click records that hand health
// and items to the active actor, show messages and remove actors; the
// player's walk, stop and turn; the keystroke records on their key's
// release.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "actor/gui/gui_manager.h"
#include "actor/inventory.h"
#include "motion_world.h"

using namespace mwt;

namespace {

// Keeps what reaches the overlay: the type, the window and the data as a
// flag (show events) or a number (slider and number events).
class SpyGui : public ZGuiManager {
 public:
  using ZGuiManager::ZGuiManager;
  // After recording, the event is handed to the base manager, so real windows such as text boxes
  // still change state. Its return value comes back to the caller.
  bool SendEvent(int type, int id, void* data) override {
    Sent s{type, id, false, 0.0f};
    if (data && (type == GUI_EVENT_SHOW || type == GUI_EVENT_SHOW_STICKY)) s.shown = *static_cast<bool*>(data);
    if (data && (type == GUI_EVENT_SLIDER_VALUE || type == GUI_EVENT_NUMBER)) s.value = *static_cast<float*>(data);
    sent.push_back(s);
    return ZGuiManager::SendEvent(type, id, data);
  }
  struct Sent {
    int type, id;
    bool shown;
    float value;
  };
  std::vector<Sent> sent;
};

// A world with a player (the active actor, holding a "gotit" clip that its
// inventory-amount record starts) and what the test places around it.
struct ClickWorld {
  MotionWorld w;
  ZActor* playerTemplate = nullptr;
  ZActor* player = nullptr;

  // The player's inventory-amount record starts gotit, which the tests use to see that an item has
  // arrived.
  ClickWorld() {
    playerTemplate = &w.Template({{"stand", "IDLE", "CYCLIC"}, {"gotit", "MISC"}}, u"hero");
    AddRecord(*playerTemplate, EVENTS_ON_INVENTORY_AMOUNT, ACTION_ANIMATE)->actionName = u"gotit";
  }
  // Sets the active actor and then calls FindActiveActorIndex, so the manager looks up the new
  // player's index before any click runs.
  ZActor& Player(ZVec3 at = ZVec3()) {
    player = &w.Spawn(*playerTemplate, at, 0.0f, nullptr, u"hero1");
    w.world.activeActor = player;
    w.manager().FindActiveActorIndex();
    return *player;
  }
  template <class Item>
  Item* Register(const char16_t* name, float cost = 0.0f) {
    auto* item = new Item(&w.engine);
    item->SetName(name);
    item->SetCost(cost);
    w.world.inventory.push_back(item);
    return item;
  }
  // An actor counts as live while IndexOf still finds it; this is how the tests check removals.
  bool Live(const ZActor* a) { return w.IndexOf(*a) >= 0; }
  // Clicks the actor through the selection name of its first part. removedSelf is both input and
  // output: the caller's value goes in (false when none is given) and the manager's result is
  // copied back.
  ZActor* Click(ZActor& a, bool* removedSelf = nullptr) {
    bool removed = removedSelf ? *removedSelf : false;
    ZActor* result = w.manager().HandleClick(a.objects[0]->selectionName, removed);
    if (removedSelf) *removedSelf = removed;
    return result;
  }
};

}  // namespace

TEST(ClickRecords, PickupsGoToTheActiveActorWithinTheRadius) {
  struct Case {
    const char* name;
    float distance;
    bool userItem;
    bool payWithBudget;
    float cost;
    int held;  // items the pickup holds
    bool moves;
  };
  // The radius is 200 and the budget starts at 1000. A pickup 150 away moves; pickups 250 away and
  // exactly 200 away do not, so the check is strictly inside. Paid pickups move only when the cost
  // fits: 1500 is refused, and 400 leaves 600. A successful pickup is removed, the click returns
  // nullptr, and gotit starts on the player.
  const Case cases[] = {
      {"health item within the radius", 150, false, false, 0, 1, true},
      {"beyond the radius", 250, false, false, 0, 1, false},
      {"on the radius", 200, false, false, 0, 1, false},
      {"cost above the budget", 150, false, true, 1500, 1, false},
      {"cost within the budget", 150, false, true, 400, 1, true},
      {"user item", 150, true, false, 0, 1, true},
      {"the pickup holds none", 150, false, false, 0, 0, false},
  };
  for (const Case& c : cases) {
    ClickWorld cw;
    ZInventory* item = c.userItem ? static_cast<ZInventory*>(cw.Register<ZUserInventory>(u"key", c.cost))
                                  : cw.Register<ZHealthInventory>(u"medkit", c.cost);
    ZActor& tmpl = cw.w.Template({}, u"pickup");
    ZActorEvent* r = AddRecord(tmpl, EVENTS_ON_LEFT_CLICK, ACTION_TRANSFER_INVENTORY_TO);
    r->inventoryIndex = 0;
    r->radiusSquared = 200.0f * 200.0f;
    r->payWithBudget = c.payWithBudget;
    ZActor& player = cw.Player();
    ZActor& pickup = cw.w.Spawn(tmpl, ZVec3(c.distance, 0, 0), 0.0f, nullptr, u"pickup1");
    for (int i = 0; i < c.held; ++i) pickup.AddInventoryItem(item);

    ZActor* result = cw.Click(pickup);
    EXPECT_EQ(player.HeldCount(item), c.moves ? 1 : 0) << c.name;
    EXPECT_EQ(cw.Live(&pickup), !c.moves) << c.name;
    EXPECT_EQ(result, c.moves ? nullptr : &pickup) << c.name;
    EXPECT_EQ(player.IsCurrentAnimation(u"gotit"), c.moves) << c.name;
    EXPECT_FLOAT_EQ(player.budget, c.moves && c.payWithBudget ? 1000.0f - c.cost : 1000.0f) << c.name;
  }
}

TEST(ClickRecords, AnItemNameThatMatchedNothingHandsOverNothing) {
  // The script stores -1 for an unknown name; the first item must not go.
  for (int32_t index : {-1, 1}) {
    ClickWorld cw;
    ZInventory* medkit = cw.Register<ZHealthInventory>(u"medkit");
    ZActor& tmpl = cw.w.Template({}, u"pickup");
    ZActorEvent* r = AddRecord(tmpl, EVENTS_ON_LEFT_CLICK, ACTION_TRANSFER_INVENTORY_TO);
    // With one registered item, 1 lies past the end just as -1 lies before it. In both cases the
    // click returns the pickup and both holders keep their counts.
    r->inventoryIndex = index;
    r->radiusSquared = 1.0e6f;
    ZActor& player = cw.Player();
    ZActor& pickup = cw.w.Spawn(tmpl, ZVec3(10, 0, 0));
    pickup.AddInventoryItem(medkit);
    EXPECT_EQ(cw.Click(pickup), &pickup) << index;
    EXPECT_EQ(player.HeldCount(medkit), 0) << index;
    EXPECT_EQ(pickup.HeldCount(medkit), 1) << index;
  }
}

TEST(ClickRecords, ApplyingAnItemChecksTheRequirements) {
  struct Case {
    float health;
    float attribute;
    bool check;
    bool moves;
  };
  // Requirements: health 500, attributes 10, 20, 30.
  const Case cases[] = {{400, 100, true, false}, {500, 100, true, true}, {600, 15, true, false},
                        {400, 0, false, true}};
  // Health 400 is below 500 and fails. 500 meets the requirement exactly and passes. An attribute
  // of 15 is below 20 and fails. With checking off, health 400 and attributes 0 still pass.
  for (const Case& c : cases) {
    ClickWorld cw;
    ZInventory* potion = cw.Register<ZHealthInventory>(u"potion");
    const float need[ZInventory::kRequirementCount] = {500, 10, 20, 30};
    potion->SetRequirements(need);
    ZActor& tmpl = cw.w.Template({}, u"giver");
    ZActorEvent* r = AddRecord(tmpl, EVENTS_ON_LEFT_CLICK, ACTION_APPLY_INVENTORY_TO);
    r->radiusSquared = 1.0e6f;
    r->checkRequirements = c.check;
    ZActor& player = cw.Player();
    player.health = c.health;
    for (float& a : player.attributes) a = c.attribute;
    player.attributes[3] = 0;  // the fourth is not compared
    ZActor& giver = cw.w.Spawn(tmpl, ZVec3(10, 0, 0));
    giver.AddInventoryItem(potion);
    cw.Click(giver);
    EXPECT_EQ(player.HeldCount(potion), c.moves ? 1 : 0) << c.health << " " << c.attribute << " " << c.check;
    // A giver that hands over its item is removed; one that fails the check stays.
    EXPECT_EQ(cw.Live(&giver), !c.moves);
  }
}

TEST(ClickRecords, TwoTransfersOnOneClickBothSeeTheClickedActor) {
  ClickWorld cw;
  ZInventory* medkit = cw.Register<ZHealthInventory>(u"medkit");
  ZActor& tmpl = cw.w.Template({}, u"crate");
  // There are two identical transfer records. The first empties nothing yet, and the second must
  // still see the clicked crate and move the second medkit.
  for (int i = 0; i < 2; ++i) {
    ZActorEvent* r = AddRecord(tmpl, EVENTS_ON_LEFT_CLICK, ACTION_TRANSFER_INVENTORY_TO);
    r->radiusSquared = 1.0e6f;
  }
  ZActor& player = cw.Player();
  ZActor& crate = cw.w.Spawn(tmpl, ZVec3(10, 0, 0));
  crate.AddInventoryItem(medkit);
  crate.AddInventoryItem(medkit);
  EXPECT_EQ(cw.Click(crate), nullptr);
  EXPECT_EQ(player.HeldCount(medkit), 2);
  EXPECT_FALSE(cw.Live(&crate));
  // The removal queued by the click is carried out before HandleClick returns, and the crate is
  // removed once.
  EXPECT_TRUE(cw.w.manager().RemovalQueue().empty());
}

TEST(ClickRecords, ADisabledActorRunsNothingButTheQueueEmpties) {
  ClickWorld cw;
  ZActor& tmpl = cw.w.Template({{"open", "MISC"}}, u"door");
  AddRecord(tmpl, EVENTS_ON_LEFT_CLICK, ACTION_ANIMATE)->actionName = u"open";
  AddRecord(tmpl, EVENTS_ON_LEFT_CLICK, ACTION_REMOVE);
  ZActor& door = cw.w.Spawn(tmpl, ZVec3());
  ZActor& other = cw.w.Spawn(cw.w.Template({}, u"rock"), ZVec3(50, 0, 0));
  // Disabled and with no clip playing, so a started open animation would show.
  door.enabled = false;
  door.currentClip = -1;
  // A removal queued from elsewhere is still carried out by this click, even though the door runs
  // no records.
  cw.w.manager().QueueRemoval(&other);
  bool removedSelf = true;
  EXPECT_EQ(cw.Click(door, &removedSelf), &door);
  EXPECT_TRUE(removedSelf);  // left as the caller set it
  EXPECT_FALSE(door.IsCurrentAnimation(u"open"));
  EXPECT_TRUE(cw.Live(&door));
  EXPECT_FALSE(cw.Live(&other));
  // The disabled door is still recorded as the current actor.
  EXPECT_EQ(cw.w.manager().CurrentActor(), &door);
}

TEST(ClickRecords, RemovalsAndTheResult) {
  struct Case {
    const char* name;
    ZActionKind kind;
    bool byInstanceName;
    const char16_t* target;
    const char16_t* second;
    bool clickedGoes, otherGoes, removedSelf;
  };
  // Without byInstanceName, removeother naming its own actor removes nothing, and naming another
  // removes that actor. With byInstanceName, the record acts only when its target names the
  // clicked actor. It then removes the actor named in spawnInstanceName, even the clicked one,
  // without setting removedSelf. Only plain remove sets removedSelf, and every case returns
  // nullptr.
  const Case cases[] = {
      {"remove", ACTION_REMOVE, false, u"", u"", true, false, true},
      {"removeother by name, naming itself", ACTION_REMOVE_OTHER, true, u"lever1", u"lever1", true, false, false},
      {"removeother by name, naming the other", ACTION_REMOVE_OTHER, true, u"lever1", u"gate1", false, true, false},
      {"removeother by name, another's click", ACTION_REMOVE_OTHER, true, u"lever2", u"gate1", false, false, false},
      {"removeother, never itself", ACTION_REMOVE_OTHER, false, u"lever1", u"", false, false, false},
      {"removeother of the other", ACTION_REMOVE_OTHER, false, u"gate1", u"", false, true, false},
  };
  for (const Case& c : cases) {
    ClickWorld cw;
    ZActor& tmpl = cw.w.Template({}, u"lever");
    ZActorEvent* r = AddRecord(tmpl, EVENTS_ON_LEFT_CLICK, c.kind);
    r->byInstanceName = c.byInstanceName;
    r->targetInstanceName = c.target;
    r->spawnInstanceName = c.second;
    ZActor& lever = cw.w.Spawn(tmpl, ZVec3(), 0.0f, nullptr, u"lever1");
    ZActor& gate = cw.w.Spawn(cw.w.Template({}, u"gate"), ZVec3(50, 0, 0), 0.0f, nullptr, u"gate1");
    bool removedSelf = false;
    EXPECT_EQ(cw.Click(lever, &removedSelf), nullptr) << c.name;
    EXPECT_EQ(cw.Live(&lever), !c.clickedGoes) << c.name;
    EXPECT_EQ(cw.Live(&gate), !c.otherGoes) << c.name;
    EXPECT_EQ(removedSelf, c.removedSelf) << c.name;
  }
}

TEST(ClickRecords, ANegativePickIdClicksTheLastActorAgainUntilItIsRemoved) {
  ClickWorld cw;
  ZActor& tmpl = cw.w.Template({}, u"bell");
  ZActorEvent* r = AddRecord(tmpl, EVENTS_ON_LEFT_CLICK, ACTION_CHANGE_HEALTH);
  r->targetInstanceName = u"hero1";
  r->healthAmount = -100;
  ZActor& player = cw.Player();
  ZActor& bell = cw.w.Spawn(tmpl, ZVec3(), 0.0f, nullptr, u"bell1");
  bool removedSelf = false;
  // No actor has been clicked yet, so -1 has nothing to repeat.
  EXPECT_EQ(cw.w.manager().HandleClick(-1, removedSelf), nullptr);  // nothing clicked yet
  EXPECT_EQ(cw.w.manager().HandleClick(987654, removedSelf), nullptr);  // no part has it
  EXPECT_EQ(cw.Click(bell), &bell);
  // -1 clicks the bell again and its record runs a second time: 1000 - 100 - 100 = 800.
  EXPECT_EQ(cw.w.manager().HandleClick(-1, removedSelf), &bell);
  EXPECT_FLOAT_EQ(player.health, 800.0f);
  cw.w.manager().RemoveActor(&bell);
  // The remembered actor has been removed, so -1 repeats nothing and health stays 800.
  EXPECT_EQ(cw.w.manager().HandleClick(-1, removedSelf), nullptr);
  EXPECT_FLOAT_EQ(player.health, 800.0f);
}

TEST(ClickRecords, HealthTransferCapsAndFillsTheSlider) {
  struct Case {
    float health, maxHealth, amount;
    float after, percent;
  };
  // Health is added up to maxHealth, and the slider receives health as a percentage of maxHealth.
  // 1000 + 200 caps at 1000 (100), 500 + 200 gives 700 (70), and a maxHealth of 0 leaves health 0
  // and sends 0.
  const Case cases[] = {{1000, 1000, 200, 1000, 100}, {500, 1000, 200, 700, 70}, {0, 0, 50, 0, 0}};
  for (const Case& c : cases) {
    ClickWorld cw;
    delete cw.w.world.guiManager;
    auto* gui = new SpyGui(&cw.w.engine);
    cw.w.world.guiManager = gui;
    ZActor& tmpl = cw.w.Template({}, u"medkit");
    ZActorEvent* r = AddRecord(tmpl, EVENTS_ON_LEFT_CLICK, ACTION_TRANSFER_HEALTH);
    r->healthAmount = c.amount;
    r->removeGiver = true;
    ZActor& player = cw.Player();
    player.health = c.health;
    player.maxHealth = c.maxHealth;
    player.healthSliderId = 7;
    // Placed 1000 away: this record sets no radius and the transfer still happens, after which
    // removeGiver removes the medkit.
    ZActor& medkit = cw.w.Spawn(tmpl, ZVec3(1000, 0, 0));
    EXPECT_EQ(cw.Click(medkit), nullptr);
    EXPECT_FALSE(cw.Live(&medkit));
    EXPECT_FLOAT_EQ(player.health, c.after);
    ASSERT_EQ(gui->sent.size(), 1u) << c.health;
    EXPECT_EQ(gui->sent[0].type, GUI_EVENT_SLIDER_VALUE);
    EXPECT_EQ(gui->sent[0].id, 7);
    EXPECT_FLOAT_EQ(gui->sent[0].value, c.percent);
  }
}

TEST(ClickRecords, TheClickedActorGivesNoHealthToItselfAndStays) {
  ClickWorld cw;
  ZActor& tmpl = cw.w.Template({}, u"fountain");
  ZActorEvent* r = AddRecord(tmpl, EVENTS_ON_LEFT_CLICK, ACTION_TRANSFER_HEALTH);
  r->healthAmount = 100;
  ZActor& fountain = cw.w.Spawn(tmpl, ZVec3());
  fountain.health = 100;
  // The fountain is both the active actor and the clicked one, so it would give to itself. Its
  // health is unchanged and the click returns it.
  cw.w.world.activeActor = &fountain;
  EXPECT_EQ(cw.Click(fountain), &fountain);
  EXPECT_FLOAT_EQ(fountain.health, 100.0f);
}

TEST(ClickRecords, AMessageFileFillsTheMessageBoxForItsTime) {
  ClickWorld cw;
  cw.w.engine.projectFolder = U(cw.w.dir.Path().string());
  cw.w.dir.Write("messages/hello.txt", "Welcome\nto the keep");
  cw.w.dir.Write("messages/long.txt", std::string(5000, 'x'));
  auto* box = new ZGuiTextBox(&cw.w.engine);
  cw.w.world.guiManager->AddWindow(box);
  cw.w.engine.messageBox = box->id;
  ZActor& tmpl = cw.w.Template({}, u"sign");
  // The missing file is passed over and the second record fills the box.
  for (const char16_t* file : {u"missing.txt", u"hello.txt"}) {
    ZActorEvent* r = AddRecord(tmpl, EVENTS_ON_LEFT_CLICK, ACTION_DISPLAY_MESSAGE);
    r->messageFileName = file;
    r->messageDisplayTime = 4.0f;
  }
  ZActor& sign = cw.w.Spawn(tmpl, ZVec3());
  cw.Click(sign);
  EXPECT_EQ(box->GetText(), u"Welcome\nto the keep");
  EXPECT_FLOAT_EQ(box->displayTime, 4.0f);
  EXPECT_TRUE(box->TextShowing());
  box->Update(1.9f);  // the box's clock runs at twice the frame time
  EXPECT_TRUE(box->TextShowing());
  // Another 0.2 makes 2.1 frame seconds, which is 4.2 on the box's clock, past the display time of
  // 4; the earlier 1.9 was only 3.8.
  box->Update(0.2f);
  EXPECT_FALSE(box->TextShowing());

  // A long file: cut on reading and again by the box, never read past.
  ZActor& tmpl2 = cw.w.Template({}, u"scroll");
  ZActorEvent* r = AddRecord(tmpl2, EVENTS_ON_LEFT_CLICK, ACTION_DISPLAY_MESSAGE);
  r->messageFileName = u"long.txt";
  r->messageDisplayTime = 2.0f;
  ZActor& scroll = cw.w.Spawn(tmpl2, ZVec3());
  cw.Click(scroll);
  // The 5000-character file ends up cut to the box's kMaxText limit.
  EXPECT_EQ(box->GetText(), ZString(ZGuiTextBox::kMaxText, u'x'));
  EXPECT_FLOAT_EQ(box->displayTime, 2.0f);

  // Without the message box: nothing.
  cw.w.engine.messageBox = box->id + 100;
  // The message box id now matches no window, so the click changes nothing and the display time
  // stays at 2.
  cw.Click(sign);
  EXPECT_FLOAT_EQ(box->displayTime, 2.0f);
}

TEST(ClickRecords, AnimationsCreationAndMakingActive) {
  ClickWorld cw;
  ZActor& chestTemplate = cw.w.Template({{"open", "MISC"}}, u"chest");
  ZActor& goblinTemplate = cw.w.Template({{"cheer", "MISC"}}, u"goblin");
  ZActor& coinTemplate = cw.w.Template({}, u"coin");
  AddRecord(chestTemplate, EVENTS_ON_LEFT_CLICK, ACTION_ANIMATE)->actionName = u"open";
  ZActorEvent* cheer = AddRecord(chestTemplate, EVENTS_ON_LEFT_CLICK, ACTION_ANIMATE_OTHER);
  cheer->targetInstanceName = u"gob";
  cheer->actionName = u"cheer";
  ZActorEvent* coin = AddRecord(chestTemplate, EVENTS_ON_LEFT_CLICK, ACTION_CREATE_ACTOR);
  coin->targetName = u"coin";
  coin->position = ZVec3(5, 6, 0);
  coin->spawnInstanceName = u"coin1";
  AddRecord(chestTemplate, EVENTS_ON_LEFT_CLICK, ACTION_MAKE_ACTIVE);
  ZActor& player = cw.Player();
  // The player starts with the make-active flag, so the test can see it move to the chest.
  player.makeActive = true;
  ZActor& chest = cw.w.Spawn(chestTemplate, ZVec3(), 0.0f, nullptr, u"chest1");
  ZActor& goblin = cw.w.Spawn(goblinTemplate, ZVec3(30, 0, 0), 0.0f, nullptr, u"gob");
  // Non-zero walk distances show that animate-other resets both of them to 0.
  goblin.walkDistance = 50;
  goblin.walkedDistance = 20;

  EXPECT_EQ(cw.Click(chest), &chest);
  EXPECT_TRUE(chest.IsCurrentAnimation(u"open"));
  EXPECT_TRUE(goblin.IsCurrentAnimation(u"cheer"));
  EXPECT_FLOAT_EQ(goblin.walkDistance, 0.0f);
  EXPECT_FLOAT_EQ(goblin.walkedDistance, 0.0f);
  const auto& live = cw.w.manager().LiveActors();
  // Four live actors: the player, the chest, the goblin and the created coin. The coin comes last
  // and carries the template, second name and position given in the record.
  ASSERT_EQ(live.size(), 4u);
  EXPECT_EQ(live.back()->templateActor, &coinTemplate);
  EXPECT_EQ(live.back()->secondName, u"coin1");
  EXPECT_FLOAT_EQ(live.back()->position.x, 5.0f);
  EXPECT_EQ(cw.w.world.activeActor, &chest);
  EXPECT_TRUE(chest.makeActive);
  EXPECT_FALSE(player.makeActive);
}

TEST(ClickRecords, ADisplayBitmapRecordShowsTheImageWhateverItsCase) {
  ClickWorld cw;
  cw.w.engine.projectFolder = u"c:\\game\\level";
  delete cw.w.world.guiManager;
  auto* gui = new SpyGui(&cw.w.engine);
  cw.w.world.guiManager = gui;
  auto* bitmap = new ZGuiBitmap(&cw.w.engine);
  bitmap->imagePath = u"c:\\game\\level\\textures\\map.tga";
  gui->AddWindow(bitmap);
  ZActor& tmpl = cw.w.Template({}, u"atlas");
  // Map.TGA matches the window's map.tga whatever the case; none.tga matches no window, so one
  // show event is sent.
  for (const char16_t* name : {u"Map.TGA", u"none.tga"})
    AddRecord(tmpl, EVENTS_ON_LEFT_CLICK, ACTION_DISPLAY_BITMAP)->actionName = name;
  cw.Click(cw.w.Spawn(tmpl, ZVec3()));
  ASSERT_EQ(gui->sent.size(), 1u);
  EXPECT_EQ(gui->sent[0].type, GUI_EVENT_SHOW);
  EXPECT_EQ(gui->sent[0].id, bitmap->id);
  EXPECT_TRUE(gui->sent[0].shown);
}

// ---- Keys -----------------------------------------------------------------

namespace {

// Scan codes (PC set 1).
constexpr int kKeyH = 0x23;
constexpr int kKeySpace = 0x39;

struct KeyWorld {
  MotionWorld w;
  // The key table the engine reads through keyboardState. KeyWorld owns it, so it lives as long as
  // the frames that use it.
  uint8_t keys[256] = {};
  SpyGui* gui = nullptr;
  ZGuiBitmap* help = nullptr;
  ZActor* owner = nullptr;  // the key-event actor

  // Swaps in the spy GUI and registers a help.tga bitmap under the project's textures folder,
  // which keystroke records find through their file name.
  KeyWorld() {
    w.engine.keyboardState = keys;
    w.engine.projectFolder = u"c:\\game\\level";
    delete w.world.guiManager;
    gui = new SpyGui(&w.engine);
    w.world.guiManager = gui;
    help = new ZGuiBitmap(&w.engine);
    help->imagePath = u"c:\\game\\level\\textures\\help.tga";
    gui->AddWindow(help);
  }
  // A key-event actor whose keystroke records the caller fills in first.
  ZActor& Owner(ZActor& tmpl, ZVec3 at = ZVec3()) {
    owner = &w.Spawn(tmpl, at, 0.0f, nullptr, u"owner1");
    return *owner;
  }
  // One frame: the key's state, then the world's calls of an unpaused or
  // paused frame.
  void Frame(int key, bool down, bool paused = false) {
    keys[key] = down ? 1 : 0;
    // A paused frame leaves out UpdatePlayerControl, while UpdateKeyToggles runs in both cases.
    // The paused test shows that only bitmap and text records run then.
    if (!paused) w.manager().UpdatePlayerControl(0.1f);
    w.manager().UpdateKeyToggles(0.1f);
  }
  void Press(int key, bool paused = false) {
    Frame(key, true, paused);
    Frame(key, false, paused);
  }
  // Counts only the sticky show events for the help bitmap; each entry is the event's shown flag.
  std::vector<bool> Shows() const {
    std::vector<bool> out;
    for (const auto& s : gui->sent)
      if (s.type == GUI_EVENT_SHOW_STICKY && s.id == help->id) out.push_back(s.shown);
    return out;
  }
};

}  // namespace

TEST(KeyRecords, ABitmapShowsOnReleaseAndTogglesWhenAsked) {
  for (bool toggles : {true, false}) {
    KeyWorld kw;
    ZActor& tmpl = kw.w.Template({}, u"hud");
    ZActorEvent* r = AddRecord(tmpl, EVENTS_ON_KEYSTROKE, ACTION_DISPLAY_BITMAP);
    r->keyCode = kKeyH;
    r->actionName = u"Help.tga";
    r->toggles = toggles;
    kw.Owner(tmpl);
    // Two frames with the key held fire nothing, because records act on the release.
    kw.Frame(kKeyH, true);
    kw.Frame(kKeyH, true);  // held: nothing yet
    EXPECT_TRUE(kw.Shows().empty());
    kw.Frame(kKeyH, false);
    kw.Frame(kKeyH, false);  // one release, one action
    kw.Press(kKeyH);
    // A second press hides a toggling bitmap and shows a plain one again.
    const std::vector<bool> expected = toggles ? std::vector<bool>{true, false} : std::vector<bool>{true, true};
    EXPECT_EQ(kw.Shows(), expected) << toggles;
  }
}

TEST(KeyRecords, ATextBoxRecordShowsTheBoxOfItsId) {
  KeyWorld kw;
  auto* box = new ZGuiTextBox(&kw.w.engine);
  box->pause = false;
  kw.gui->AddWindow(box);
  ZActor& tmpl = kw.w.Template({}, u"hud");
  ZActorEvent* r = AddRecord(tmpl, EVENTS_ON_KEYSTROKE, ACTION_DISPLAY_TEXT);
  r->keyCode = kKeyH;
  // The record finds the box by its id rather than by a file name, and toggles makes the second
  // press hide it again.
  r->guiTextBoxId = box->id;
  r->toggles = true;
  kw.Owner(tmpl);
  kw.Press(kKeyH);
  EXPECT_TRUE(box->visible);
  // The keystroke shows the box as sticky.
  EXPECT_TRUE(box->sticky);
  kw.Press(kKeyH);
  EXPECT_FALSE(box->visible);
}

TEST(KeyRecords, WhilePausedOnlyBitmapAndTextRecordsRun) {
  KeyWorld kw;
  auto* other = new ZCamera(&kw.w.engine);
  kw.w.world.cameras.push_back(other);
  ZActor& tmpl = kw.w.Template({}, u"hud");
  ZActorEvent* show = AddRecord(tmpl, EVENTS_ON_KEYSTROKE, ACTION_DISPLAY_BITMAP);
  show->keyCode = kKeyH;
  show->actionName = u"help.tga";
  ZActorEvent* swap = AddRecord(tmpl, EVENTS_ON_KEYSTROKE, ACTION_SWITCH_CAMERA);
  swap->keyCode = kKeyH;
  swap->camera = other;
  kw.Owner(tmpl);
  // A paused press shows the bitmap once but leaves the camera alone, and the switch record's key
  // is never marked as held.
  kw.Press(kKeyH, true);
  EXPECT_EQ(kw.Shows(), std::vector<bool>{true});
  EXPECT_EQ(kw.w.world.currentCamera, kw.w.camera);
  EXPECT_FALSE(swap->keyHeld);
  // The dropped release does not run later.
  kw.Frame(kKeyH, false);
  EXPECT_EQ(kw.w.world.currentCamera, kw.w.camera);
  // Unpaused, the same key switches the camera.
  kw.Press(kKeyH);
  EXPECT_EQ(kw.w.world.currentCamera, other);
}

TEST(KeyRecords, SwitchingTheCameraHandsTheKeysToItsAvatar) {
  KeyWorld kw;
  auto* other = new ZCamera(&kw.w.engine);
  kw.w.world.cameras.push_back(other);
  ZActor& tmpl = kw.w.Template({}, u"hud");
  ZActorEvent* swap = AddRecord(tmpl, EVENTS_ON_KEYSTROKE, ACTION_SWITCH_CAMERA);
  swap->keyCode = kKeySpace;
  swap->camera = other;
  ZActor& rider = kw.w.Spawn(kw.w.Template({}, u"rider"), ZVec3(40, 0, 0));
  // After the switch, the camera's navigation actor becomes the keyboard actor.
  other->navigationActor = &rider;
  kw.Owner(tmpl);
  kw.Press(kKeySpace);
  EXPECT_EQ(kw.w.world.currentCamera, other);
  EXPECT_EQ(kw.w.engine.keyboardActor, &rider);
}

TEST(KeyRecords, AnAttackingAvatarIgnoresMovementButItsTogglesRun) {
  KeyWorld kw;
  ZActor& heroTemplate = kw.w.Template({{"stand", "IDLE", "CYCLIC"}, {"walk", "WALK CYCLE", "CYCLIC", 31, 5.0f},
                                        {"strike", "ATTACK"}},
                                       u"hero");
  ZActorEvent* show = AddRecord(heroTemplate, EVENTS_ON_KEYSTROKE, ACTION_DISPLAY_BITMAP);
  show->keyCode = kKeyH;
  show->actionName = u"help.tga";
  ZActorEvent* near = AddRecord(heroTemplate, EVENTS_ON_KEYSTROKE, ACTION_BRIGHTEN);
  near->keyCode = kKeyH;
  near->targetName = u"dummy";
  near->actionName = u"wobble";
  near->radiusSquared = 1.0e6f;
  ZActor& dummy = kw.w.Spawn(kw.w.Template({{"wobble", "MISC"}}, u"dummy"), ZVec3(20, 0, 0));
  dummy.currentClip = -1;
  ZActor& hero = kw.Owner(heroTemplate);
  kw.w.engine.keyboardActor = &hero;
  // With an attack clip playing, the avatar ignores moveForward on this press.
  hero.StartAnimationByName(u"strike");
  ASSERT_EQ(hero.currentActionType, kAnimAttack);
  kw.w.engine.moveForward = 1;
  kw.Press(kKeyH);
  EXPECT_FALSE(hero.walking);
  EXPECT_TRUE(hero.IsCurrentAnimation(u"strike"));
  EXPECT_EQ(kw.Shows(), std::vector<bool>{true});  // through the toggles, same frame
  // The brighten record does not run: the dummy does not wobble and the record's key was never
  // marked as held.
  EXPECT_FALSE(dummy.IsCurrentAnimation(u"wobble"));
  EXPECT_FALSE(near->keyHeld);
}

TEST(KeyRecords, AnAttackKeystrokeStrikesTheNearestInRange) {
  struct Case {
    const char* name;
    std::vector<float> distances;
    int struck;  // index into distances, -1 none
  };
  // The radius is 100 and the nearest actor in range is struck: 30 out of 50, 30 and 70. In the
  // second case only 90 is inside. With none in range there is no target, no strike clip, and the
  // heading stays free.
  const Case cases[] = {{"three in range", {50, 30, 70}, 1},
                        {"nearest out of range", {150, 90, 120}, 1},
                        {"none in range", {150, 110, 200}, -1}};
  for (const Case& c : cases) {
    KeyWorld kw;
    ZActor& heroTemplate = kw.w.Template({{"stand", "IDLE", "CYCLIC"}, {"strike", "ATTACK"}}, u"hero");
    ZActorEvent* r = AddRecord(heroTemplate, EVENTS_ON_KEYSTROKE, ACTION_BRIGHTEN);
    r->keyCode = kKeySpace;
    r->targetName = u"dummy";
    r->actionName = u"strike";
    r->radiusSquared = 100.0f * 100.0f;
    r->animatesSelf = true;
    ZActor& dummyTemplate = kw.w.Template({}, u"dummy");
    ZActor& hero = kw.Owner(heroTemplate);
    hero.StartAnimationByName(u"stand");
    std::vector<ZActor*> dummies;
    for (size_t i = 0; i < c.distances.size(); ++i) {
      // Angles of 0, 2 and 4 radians spread the dummies around the hero, so only distance decides
      // which one is struck.
      const float angle = static_cast<float>(i) * 2.0f;
      dummies.push_back(&kw.w.Spawn(dummyTemplate, ZVec3(c.distances[i] * std::cos(angle),
                                                         c.distances[i] * std::sin(angle), 0)));
    }
    kw.Press(kKeySpace);
    ZActor* expected = c.struck < 0 ? nullptr : dummies[static_cast<size_t>(c.struck)];
    EXPECT_EQ(hero.attackTarget, expected) << c.name;
    EXPECT_EQ(hero.IsCurrentAnimation(u"strike"), expected != nullptr) << c.name;
    // A strike locks the camera heading; a missed one leaves it free.
    EXPECT_EQ(kw.w.camera->headingLocked, expected != nullptr) << c.name;
    if (expected) {
      // Turned towards it.
      EXPECT_NEAR(hero.walkTarget.x, expected->position.x, 1e-3f) << c.name;
      EXPECT_NEAR(hero.walkTarget.y, expected->position.y, 1e-3f) << c.name;
    }
  }
}

TEST(KeyRecords, AProximityKeystrokeAnimatesTheActorsInRange) {
  KeyWorld kw;
  ZActor& tmpl = kw.w.Template({{"wave", "MISC"}}, u"bard");
  ZActorEvent* others = AddRecord(tmpl, EVENTS_ON_KEYSTROKE, ACTION_BRIGHTEN);
  others->keyCode = kKeySpace;
  others->targetName = u"listener";
  others->actionName = u"dance";
  others->radiusSquared = 100.0f * 100.0f;
  ZActorEvent* self = AddRecord(tmpl, EVENTS_ON_KEYSTROKE, ACTION_BRIGHTEN);
  self->keyCode = kKeySpace;
  self->targetName = u"listener";
  self->actionName = u"wave";
  self->radiusSquared = 100.0f * 100.0f;
  // Unlike the first record, this one plays its clip on the bard itself.
  self->animatesSelf = true;
  ZActor& listenerTemplate = kw.w.Template({{"dance", "MISC"}}, u"listener");
  ZActor& bard = kw.Owner(tmpl);
  bard.currentClip = -1;
  ZActor& nearOne = kw.w.Spawn(listenerTemplate, ZVec3(40, 0, 0));
  ZActor& farOne = kw.w.Spawn(listenerTemplate, ZVec3(400, 0, 0));
  nearOne.currentClip = farOne.currentClip = -1;
  kw.Press(kKeySpace);
  // Only the listener 40 away dances; the one at 400 is beyond the radius of 100.
  EXPECT_TRUE(nearOne.IsCurrentAnimation(u"dance"));
  EXPECT_FALSE(farOne.IsCurrentAnimation(u"dance"));
  EXPECT_TRUE(bard.IsCurrentAnimation(u"wave"));
  // The self-animating record here sets no attack target.
  EXPECT_EQ(bard.attackTarget, nullptr);
}

TEST(KeyRecords, ARemovedKeyEventActorsRecordsNoLongerRun) {
  KeyWorld kw;
  ZActor& tmpl = kw.w.Template({}, u"hud");
  ZActorEvent* r = AddRecord(tmpl, EVENTS_ON_KEYSTROKE, ACTION_DISPLAY_BITMAP);
  r->keyCode = kKeyH;
  r->actionName = u"help.tga";
  ZActor& owner = kw.Owner(tmpl);
  kw.Frame(kKeyH, true);
  // The key went down while the owner was live. It is removed before the release, so the release
  // runs none of its records.
  kw.w.manager().RemoveActor(&owner);
  kw.Frame(kKeyH, false);
  EXPECT_TRUE(kw.Shows().empty());
}

// ---- Player control -------------------------------------------------------

namespace {

struct PlayerWorld {
  MotionWorld w;
  ZActor* hero = nullptr;

  explicit PlayerWorld(bool withIdle = true) {
    // A single-play walk: starting a cyclic clip clears the reverse flag.
    std::vector<ClipSpec> clips = {{"walk", "WALK CYCLE", "SINGLE", 31, 5.0f}};
    if (withIdle) clips.push_back({"stand", "IDLE", "CYCLIC"});
    ZActor& tmpl = w.Template(clips, u"hero");
    hero = &w.Spawn(tmpl, ZVec3());
    w.engine.keyboardActor = hero;
  }
  // Reads the walk clip's movement speed, which walking backward makes negative.
  float WalkSpeed() const { return hero->clips[0].movementSpeed; }
  void Step(bool forward, bool backward, bool left = false, bool right = false) {
    w.engine.moveForward = forward;
    w.engine.moveBack = backward;
    w.engine.moveLeft = left;
    w.engine.moveRight = right;
    // One control update of 0.5 seconds with the four move flags as given.
    w.manager().UpdatePlayerControl(0.5f);
  }
};

}  // namespace

TEST(PlayerControl, ForwardAndBackwardWalkAndStop) {
  PlayerWorld pw;
  ZActor& p = *pw.hero;
  pw.w.camera->headingLocked = true;
  // Forward starts the walk clip, frees a locked camera heading and marks the actor as not ready
  // for other animations.
  pw.Step(true, false);
  EXPECT_TRUE(p.walking);
  EXPECT_TRUE(p.IsCurrentAnimation(u"walk"));
  EXPECT_FALSE(p.readyForAnimation);
  EXPECT_FALSE(pw.w.camera->headingLocked);
  EXPECT_FLOAT_EQ(pw.WalkSpeed(), 5.0f);
  EXPECT_EQ(p.reverse, 0);
  pw.Step(true, false);  // still held: nothing new
  EXPECT_TRUE(p.walking);

  // Releasing every key stops the walk and goes back to the idle clip.
  pw.Step(false, false);
  EXPECT_FALSE(p.walking);
  EXPECT_TRUE(p.readyForAnimation);
  EXPECT_TRUE(p.IsCurrentAnimation(u"stand"));

  // Both held: the forward start, then in the same call the backward one.
  pw.Step(true, true);
  EXPECT_TRUE(p.walking);
  EXPECT_TRUE(p.IsCurrentAnimation(u"walk"));
  // Backward wins: the speed is -5 and reverse is 1.
  EXPECT_FLOAT_EQ(pw.WalkSpeed(), -5.0f);
  EXPECT_EQ(p.reverse, 1);

  pw.Step(false, false);
  EXPECT_FALSE(p.walking);
  // Stopping clears reverse again.
  EXPECT_EQ(p.reverse, 0);
  EXPECT_TRUE(p.IsCurrentAnimation(u"stand"));

  // Forward again makes the speed positive.
  pw.Step(true, false);
  EXPECT_FLOAT_EQ(pw.WalkSpeed(), 5.0f);
}

TEST(PlayerControl, StoppingWithoutAnIdleClipLeavesNoAction) {
  PlayerWorld pw(false);
  ZActor& p = *pw.hero;
  pw.Step(true, false);
  ASSERT_TRUE(p.walking);
  pw.Step(false, false);
  EXPECT_FALSE(p.walking);
  // With no idle clip, stopping leaves no action type and every part without a track.
  EXPECT_EQ(p.currentActionType, -1);
  for (const ZObject* part : p.objects) EXPECT_EQ(part->currentTrack, -1);
}

TEST(PlayerControl, TurnKeysTurnTheAvatarAndFreeTheHeading) {
  PlayerWorld pw;
  ZActor& p = *pw.hero;
  pw.w.camera->headingLocked = true;
  const float before = p.rotation[2];
  pw.Step(false, false, true);
  EXPECT_FALSE(pw.w.camera->headingLocked);
  // A left turn alone changes the facing but does not start a walk.
  EXPECT_NE(p.rotation[2], before);
  EXPECT_FALSE(p.walking);
}

TEST(PlayerControl, LeftTurnsAnticlockwiseAndRightClockwise) {
  // The facing grows anticlockwise (seen from above, z up), as the
  // camera's yaw does: a right turn must make it smaller.
  struct Case {
    const char* keys;
    bool left, right;
    float sign;
  };
  // When both turn keys are held, the left turn wins.
  for (const Case& c : {Case{"left", true, false, 1.0f}, Case{"right", false, true, -1.0f},
                        Case{"both", true, true, 1.0f}}) {
    SCOPED_TRACE(c.keys);
    PlayerWorld pw;
    ZActor& p = *pw.hero;
    const float before = p.rotation[2];
    pw.Step(false, false, c.left, c.right);
    const float turned = p.rotation[2] - before;
    EXPECT_GT(turned * c.sign, 0.0f) << "turned by " << turned;
    // The heading follows the facing: a facing of 90 looks along +x.
    const float a = (p.rotation[2] - 90.0f) * 0.017453292f;
    // 0.017453292 converts degrees to radians. For example, a facing of 180 gives a of 90 degrees
    // and a heading of (0, 1).
    EXPECT_NEAR(p.heading.x, std::cos(a), 1e-4f);
    EXPECT_NEAR(p.heading.y, std::sin(a), 1e-4f);
  }
}

TEST(PlayerControl, OnACameraPathTheWalkPausesAndResumes) {
  PlayerWorld pw;
  ZActor& p = *pw.hero;
  // On a camera path the backward key reverses the walk that is already playing.
  p.followedOnPath = true;
  p.StartAnimationByName(u"walk");
  p.clipPlayTime = 0.25f;
  pw.Step(false, true);
  EXPECT_TRUE(p.walking);
  EXPECT_FALSE(p.animationPaused);
  EXPECT_EQ(p.reverse, 1);
  // Play time is mirrored, so 0.25 into the clip becomes duration - 0.25, the same point counted
  // from the end.
  EXPECT_NEAR(p.clipPlayTime, p.clips[0].duration - 0.25f, 1e-5f);
  for (const ZObject* part : p.objects) EXPECT_EQ(part->tracks[0].reverse, 1);
  // Stopping on the path pauses the animation instead of ending it.
  pw.Step(false, false);
  EXPECT_FALSE(p.walking);
  EXPECT_TRUE(p.animationPaused);
  EXPECT_EQ(p.reverse, 1);  // kept for the next start
}
