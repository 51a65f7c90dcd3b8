// Layout files read from a real project folder: widgets, design-space
// scaling, defaults, actor links, the built-in boxes, which file is read,
// and bad files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/actor_manager.h"
#include "actor/gui/gui_manager.h"
#include "core/engine.h"
#include "core/world.h"
#include "foundation/io/file_loader.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "render/camera.h"
#include "support/test_support.h"

namespace {

// One message box the hook captured instead of showing it.
struct Message {
  ZString caption, text;
};

class GuiLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    // Records each message box and answers Ok, so loading goes on and the tests can check the
    // exact caption and text.
    plat::SetMessageHook([this](ZStringView c, ZStringView t, plat::MsgButtons, plat::MsgResult& answer) {
      messages.push_back({ZString(c), ZString(t)});
      answer = plat::MsgResult::Ok;
      return true;
    });
    // The Scripts folder exists even in tests that write no layout, so LoadUiFiles always has a
    // folder to search.
    engine.projectFolder = plat::Utf8ToUtf16(dir.Path().string()) + u"\\level";
    dir.MakeDir("level/Scripts");
    engine.screenWidth = 800;
    engine.screenHeight = 600;
    engine.running = 1;
  }
  void TearDown() override {
    // Spawned actors are cleared, and the hook that captures this fixture is removed, before the
    // fixture is destroyed.
    world.actorManager->Clear();
    plat::SetMessageHook(nullptr);
    plat::ClearPathCache();
  }

  // Writes a layout file (LF lines become CR LF) under the scripts folder.
  ZString Put(const std::string& name, const std::string& text) {
    dir.Write("level/Scripts/" + name, vtest::Crlf(text));
    plat::ClearPathCache();
    return engine.projectFolder + u"\\Scripts\\" + plat::Utf8ToUtf16(name);
  }
  // Always writes to layout.vui and returns LoadUiFiles' result: 0 on success, and 1 or 4 on the
  // failures tested below.
  int Load(const std::string& text) {
    Put("layout.vui", text);
    return Gui().LoadUiFiles();
  }
  ZGuiManager& Gui() { return *world.guiManager; }
  template <class T>
  std::vector<T*> All() {
    // Keeps the manager's list order, so element 0 is the first window of that type; the built-in
    // text boxes come after the layout's own.
    std::vector<T*> out;
    for (ZGuiWindow* w : Gui().Windows())
      if (auto* t = dynamic_cast<T*>(w)) out.push_back(t);
    return out;
  }
  // The listed windows the layout made (the built-in boxes follow them).
  size_t BuiltInCount() const { return engine.stereo ? 4 : 3; }

  vtest::TempDir dir;
  ZEngine engine;
  ZWorld world{&engine};
  std::vector<Message> messages;
};

// The header every layout test starts from; blocks follow it, each a type number, then key lines,
// then its end line.
const char* kHeader = "velmora_designer_ui_file\n3\nbegin_new_ui\n";

TEST_F(GuiLayout, WidgetsWithScaledRectanglesAndDefaults) {
  // The layout's design space is 800 by 600, so at 1024 by 768 x values scale by 1024/800 and y
  // values by 768/600.
  engine.screenWidth = 1024;
  engine.screenHeight = 768;
  ASSERT_EQ(Load(std::string(kHeader) +
                 "0\nid 5\nleft 100\ntop 100\nright 200\nbottom 110\nforecolorred 256\nforecolorgreen 7\n"
                 "foretransparency 128\nbackcolorblue 9\norientation 1\neditid 12\ntext bar\nunknown 3\nend_slider\n"
                 "0\nactorname \"Hero\"\nend_slider\n"
                 "1\nleft 10\npath \"c:\\designer\\art\\Pause.TGA\"\naction 1\nend_button\n"
                 "2\nstartx 100\nstarty 100\nred 1\ngreen 2\nblue 3\nedittype 2\nvistype 0\npause 1\n"
                 "text \"First\"\ntext \"second\"\nend_textbox\n"
                 "3\nleft 0\ntop 0\nright 800\nbottom 600\ntype 100\nend_bitmap\n"
                 "3\nend_bitmap\n"  // an empty block makes nothing
                 "endscript\n"),
            0);
  // The unknown key and the out-of-range colour must not produce a Script Error.
  for (const Message& m : messages) EXPECT_NE(m.caption, u"Script Error") << plat::Utf16ToUtf8(m.text);
  auto sliders = All<ZGuiSlider>();
  ASSERT_EQ(sliders.size(), 2u);
  const ZGuiSlider& s = *sliders[0];
  // 100 * 1024 / 800 = 128, 200 * 1024 / 800 = 256, and 110 * 768 / 600 = 140.8, which is cut down
  // to 140.
  EXPECT_EQ(s.rect.left, 128);
  EXPECT_EQ(s.rect.top, 128);
  EXPECT_EQ(s.rect.right, 256);
  EXPECT_EQ(s.rect.bottom, 140);
  EXPECT_EQ(s.foreColour.r, 0);  // the low byte of 256
  EXPECT_EQ(s.foreColour.g, 7);
  EXPECT_EQ(s.foreAlpha, 128);
  EXPECT_EQ(s.backColour.b, 9);
  // backtransparency is not in the file, so the background alpha keeps its default of 255.
  EXPECT_EQ(s.backAlpha, 255);
  EXPECT_EQ(s.orientation, 1);
  EXPECT_EQ(s.editId, 12);
  // Missing keys: screen pixels, unscaled.
  const ZGuiSlider& d = *sliders[1];
  EXPECT_EQ(d.rect.left, 10);
  EXPECT_EQ(d.rect.top, 300);
  EXPECT_EQ(d.rect.right, 20);
  EXPECT_EQ(d.rect.bottom, 400);
  EXPECT_EQ(d.orientation, 0);
  EXPECT_EQ(d.editId, -1);
  // The quoted actor name is stored in lower case.
  EXPECT_EQ(d.GetActorName(), u"hero");

  auto buttons = All<ZGuiButton>();
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_EQ(buttons[0]->action, 1);
  // 10 * 1024 / 800 = 12.8, cut down to 12.
  EXPECT_EQ(buttons[0]->rect.left, 12);
  // Only the file name of the designer's path is kept; it is placed in the project's textures
  // folder, and the whole path is lower-cased.
  EXPECT_EQ(buttons[0]->imagePath, plat::ToLower(engine.projectFolder) + u"\\textures\\pause.tga");

  auto boxes = All<ZGuiTextBox>();
  // The built-in boxes are text boxes too, so they are counted along with the layout's one box.
  ASSERT_EQ(boxes.size(), 1u + BuiltInCount());
  const ZGuiTextBox& box = *boxes[0];
  EXPECT_EQ(box.textX, 128);
  EXPECT_EQ(box.textY, 128);
  EXPECT_EQ(box.rect.top, 103);
  EXPECT_EQ(box.colour.b, 3);
  EXPECT_EQ(box.editType, 2);
  // vistype 0 makes the box hidden, and pause 1 sets pause.
  EXPECT_FALSE(box.visible);
  EXPECT_TRUE(box.pause);
  // Two text keys: two lines and an empty third; quoted text is lower-cased.
  EXPECT_EQ(box.lines, (std::vector<ZString>{u"first\r", u"second\r", u""}));

  auto bitmaps = All<ZGuiBitmap>();
  ASSERT_EQ(bitmaps.size(), 1u);
  EXPECT_EQ(bitmaps[0]->kind, 100);
  EXPECT_TRUE(bitmaps[0]->visible);
  EXPECT_FALSE(bitmaps[0]->pause);
  // A bitmap block without a path loads no texture.
  EXPECT_EQ(bitmaps[0]->texture, -1);
}

TEST_F(GuiLayout, OnlyTheBuiltInBoxesWithTheEnginesIds) {
  engine.showGameTimer = 1;
  // A second line of 0 with no blocks still yields the built-in boxes and a result of 0.
  ASSERT_EQ(Load("velmora_designer_ui_file\n0\nendscript\n"), 0);
  const auto boxes = All<ZGuiTextBox>();
  ASSERT_EQ(Gui().Windows().size(), boxes.size());
  // With showGameTimer set there are four boxes, in this order; the message box and the message
  // text box share one id.
  ASSERT_EQ(boxes.size(), 4u);  // frame rate, triangles, game timer, message
  EXPECT_EQ(engine.frameRateBox, boxes[0]->id);
  EXPECT_EQ(engine.triangleCountBox, boxes[1]->id);
  EXPECT_EQ(engine.timeLeftBox, boxes[2]->id);
  EXPECT_EQ(engine.messageBox, boxes[3]->id);
  EXPECT_EQ(engine.messageTextBox, boxes[3]->id);
  // No camera box is made here, so the id stays -1.
  EXPECT_EQ(engine.cameraInfoBox, -1);
  EXPECT_EQ(boxes[0]->rect.top, -10);
  EXPECT_EQ(boxes[0]->colour.r, 255);
  EXPECT_EQ(boxes[0]->colour.g, 0);
  // The watermarks belong to the manager, unlisted.
  ASSERT_NE(Gui().Watermark(), nullptr);
  EXPECT_EQ(Gui().Watermark()->GetName(), u"_watermark");
  EXPECT_EQ(Gui().Watermark()->textX, 500);
  EXPECT_EQ(Gui().SecondWatermark()->GetName(), u"_vrxwatermark");
  // SetWatermarkText changes the second watermark's text.
  Gui().SetWatermarkText(u"SAMPLE");
  EXPECT_EQ(Gui().SecondWatermark()->GetText(), u"SAMPLE");
}

// A world reload (Ctrl+F7) clears the overlay and reads the layout again:
// the windows get the ids they had, so the world script's "showtext N"
// still names its box.
TEST_F(GuiLayout, AReloadGivesTheSameIds) {
  engine.showGameTimer = 1;
  const std::string layout = "velmora_designer_ui_file\n0\nendscript\n";
  ASSERT_EQ(Load(layout), 0);
  std::vector<int32_t> first;
  for (ZGuiWindow* w : Gui().Windows()) first.push_back(w->id);
  const int32_t timeLeft = engine.timeLeftBox;
  // Clear resets the engine's box ids to -1 and removes the windows, so an old id finds nothing.
  Gui().Clear();
  EXPECT_EQ(engine.timeLeftBox, -1);
  EXPECT_EQ(engine.messageTextBox, -1);
  EXPECT_EQ(Gui().FindWindow(first.front()), nullptr);
  ASSERT_EQ(Load(layout), 0);
  std::vector<int32_t> second;
  for (ZGuiWindow* w : Gui().Windows()) second.push_back(w->id);
  // The same windows get the same ids again, so ids do not keep counting up across loads.
  EXPECT_EQ(second, first);
  EXPECT_EQ(engine.timeLeftBox, timeLeft);
}

TEST_F(GuiLayout, BuiltInBoxesFollowTheScreen) {
  engine.screenWidth = 1024;
  engine.screenHeight = 768;
  engine.showGameTimer = 1;
  engine.showTimeLimit = 1;
  // Stereo, the time limit and a current camera add boxes that the other tests do not make.
  engine.stereo = 1;
  auto* camera = new ZCamera(&engine);
  camera->SetName(u"main");
  world.cameras.push_back(camera);
  world.currentCamera = camera;
  // With no layout file present, LoadUiFiles still returns 0 and builds the built-in boxes.
  ASSERT_EQ(Gui().LoadUiFiles(), 0);  // no layout file at all
  auto* timer = dynamic_cast<ZGuiTextBox*>(Gui().FindWindow(engine.timeLeftBox));
  ASSERT_NE(timer, nullptr);
  // The timer keeps its 800 by 600 position scaled to the screen: 1024 * 654 / 800 = 837 and 768 *
  // 560 / 600 = 716 after integer division.
  EXPECT_EQ(timer->textX, 1024 * 654 / 800);
  EXPECT_EQ(timer->textY, 768 * 560 / 600);
  auto* limit = dynamic_cast<ZGuiTextBox*>(Gui().FindWindow(engine.timeLimitBox));
  ASSERT_NE(limit, nullptr);
  EXPECT_EQ(limit->textX, 819);
  EXPECT_EQ(Gui().Watermark()->textX, 704);
  auto* info = dynamic_cast<ZGuiTextBox*>(Gui().FindWindow(engine.cameraInfoBox));
  ASSERT_NE(info, nullptr);
  // The camera box names the current camera.
  EXPECT_NE(info->GetText().find(u"main"), ZString::npos);
  auto* message = dynamic_cast<ZGuiTextBox*>(Gui().FindWindow(engine.messageBox));
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->textX, 320);
  EXPECT_EQ(message->textY, 70);
}

TEST_F(GuiLayout, ActorNamesLinkTheFirstLiveActorOfThatName) {
  // Two live actors are spawned from one template under the same name.
  auto* t = new ZActor(&engine);
  t->firstName = t->secondName = u"hero";
  world.actorManager->AddTemplate(t);
  ZActor* first = world.actorManager->SpawnActor(t, ZVec3(), ZVec3(), nullptr, u"hero");
  ZActor* second = world.actorManager->SpawnActor(t, ZVec3(), ZVec3(), nullptr, u"hero");
  ASSERT_TRUE(first && second);
  // A slider named "hero", a box named "HERO" and a box naming an actor that does not exist.
  ASSERT_EQ(Load(std::string(kHeader) + "0\nactorname \"hero\"\nend_slider\n2\nactorname \"HERO\"\ntext \"x\"\n"
                                        "end_textbox\n2\nactorname \"nobody\"\nend_textbox\nendscript\n"),
            0);
  const auto sliders = All<ZGuiSlider>();
  const auto boxes = All<ZGuiTextBox>();
  // Both windows link to the first spawned actor, even though one name was written in upper case;
  // the second actor gets neither.
  EXPECT_EQ(first->healthSliderId, sliders[0]->id);
  EXPECT_EQ(first->healthTextBoxId, boxes[0]->id);
  EXPECT_EQ(second->healthSliderId, -1);
  EXPECT_EQ(second->healthTextBoxId, -1);
  // A named box shows no text of the file.
  EXPECT_EQ(boxes[0]->GetName(), u"hero");
  // A box linked to an actor takes the actor's name and drops the text from the file.
  EXPECT_EQ(boxes[0]->GetText(), u"");
}

TEST_F(GuiLayout, TheMapGetsItsMarkerAndFollowsTheCamera) {
  // The map covers 0 to 100 in both axes, and the map window (100 to 200) is 100 pixels wide, so
  // one unit maps to one pixel at 800 by 600.
  engine.mapBounds = {0, 100, 100, 0};
  engine.mapWidth = engine.mapHeight = 100.0f;
  // The marker block comes before the map block and is still attached to the map.
  ASSERT_EQ(Load(std::string(kHeader) +
                 "3\ntype 2\nleft 0\ntop 0\nright 10\nbottom 10\nend_bitmap\n"
                 "3\ntype 1\nleft 100\ntop 100\nright 200\nbottom 200\npath \"map.tga\"\nend_bitmap\nendscript\n"),
            0);
  ZGuiMap* map = Gui().Map();
  ASSERT_NE(map, nullptr);
  ASSERT_NE(Gui().MapMarker(), nullptr);
  EXPECT_EQ(map->marker, Gui().MapMarker());
  // The marker belongs to the manager and is never in Windows().
  EXPECT_EQ(All<ZGuiMapMarker>().size(), 0u);  // never listed

  auto* camera = new ZCamera(&engine);
  camera->position = ZVec3(25.0f, 75.0f, 0.0f);
  world.cameras.push_back(camera);
  world.currentCamera = camera;
  Gui().Update(0.0f);
  // The camera is 25 units into the map along both axes; centring the 10-pixel marker on that
  // point gives 100 + 25 - 5 = 120.
  EXPECT_EQ(map->marker->rect.left, 120);
  EXPECT_EQ(map->marker->rect.top, 120);
  EXPECT_EQ(map->marker->heading, 0.0f);

  // The active actor wins; with rotation its facing less 180 turns it.
  auto* t = new ZActor(&engine);
  t->firstName = t->secondName = u"hero";
  world.actorManager->AddTemplate(t);
  // The actor stands at (50, 50) and faces 200 about the z axis.
  world.activeActor = world.actorManager->SpawnActor(t, ZVec3(50.0f, 50.0f, 0.0f), ZVec3(0, 0, 200.0f), nullptr,
                                                     u"hero");
  ASSERT_NE(world.activeActor, nullptr);
  Gui().SetRotateMapMarker(true);
  Gui().Update(0.0f);
  // The active actor is followed instead of the camera: 100 + 50 - 5 = 145. With rotation on, the
  // heading is 200 - 180 = 20.
  EXPECT_EQ(map->marker->rect.left, 145);
  EXPECT_NEAR(map->marker->heading, world.activeActor->rotation[2] - 180.0f, 1e-4);
  // The world's pointer is dropped before TearDown clears the actors.
  world.activeActor = nullptr;
}

TEST_F(GuiLayout, StrayMarkersAndUnfinishedBlocksLeakNothing) {
  // Two markers without a map, and a text that ends inside a block.
  ASSERT_EQ(Load(std::string(kHeader) + "3\ntype 2\nend_bitmap\n3\ntype 2\nend_bitmap\n0\nleft 5\n"), 0);
  EXPECT_EQ(Gui().Map(), nullptr);
  // Without a map the manager still keeps a marker, though nothing is listed and no slider is
  // made.
  EXPECT_NE(Gui().MapMarker(), nullptr);
  EXPECT_TRUE(All<ZGuiSlider>().empty());
  EXPECT_EQ(Gui().Windows().size(), BuiltInCount());
  Gui().Clear();
  // Clear also releases the stray marker.
  EXPECT_EQ(Gui().MapMarker(), nullptr);
  // Ending right after a type line, and with no "endscript" at all.
  ASSERT_EQ(Load(std::string(kHeader) + "0\nend_slider\n1\n"), 0);
  Gui().Clear();
  ASSERT_EQ(Load(std::string(kHeader) + "2\ntext \"a\"\nend_textbox\n"), 0);
  // Without "endscript" the finished text box is still made.
  EXPECT_EQ(All<ZGuiTextBox>().size(), 1u + BuiltInCount());
}

TEST_F(GuiLayout, BadFilesStopWithTheirMessages) {
  struct Case {
    const char* name;
    std::string text;
    int result;
    ZString caption, message;  // empty message: none
  } cases[] = {
      {"wrong first token", "not_a_layout\n0\nendscript\n", 4, u"", u"<path> is an Invalid GUI file."},
      {"wrong third line", "velmora_designer_ui_file\n1\nxyz\n", 4, u"Script Error",
       u"File value \"xyz\" is not a valid command.\n<path>\nAborting."},
      // A text with no line, or a file with nothing in it, is named too.
      {"only comments", "// nothing\n\n", 4, u"", u"<path> is an Invalid GUI file."},
      {"no line end", "velmora_designer_ui_file", 4, u"", u"<path> is an Invalid GUI file."},
      {"empty file", "", 1, u"File Error", u"File is empty: <path>"},
      {"utf-16 byte-order mark alone", "\xFF\xFE", 1, u"File Error", u"File is empty: <path>"},
      {"utf-8 byte-order mark alone", "\xEF\xBB\xBF", 1, u"File Error", u"File is empty: <path>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages.clear();
    Gui().Clear();
    // frameRateBox is reset first, so a -1 afterwards shows that no built-in box was made.
    engine.frameRateBox = -1;
    const ZString path = Put("layout.vui", c.text);
    EXPECT_EQ(Gui().LoadUiFiles(), c.result);
    if (c.message.empty()) {
      EXPECT_TRUE(messages.empty());
    } else {
      ZString expected = c.message;
      // Six is the length of "<path>", which is replaced with the full path Put returns.
      expected.replace(expected.find(u"<path>"), 6, path);
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0].caption, c.caption);
      EXPECT_EQ(messages[0].text, expected);
    }
    // A failed load leaves the manager empty, including the built-in boxes.
    EXPECT_TRUE(Gui().Windows().empty());  // no built-in box either
    EXPECT_EQ(engine.frameRateBox, -1);
  }
}

// A layout names its pictures and shows its lines whatever the encoding it
// was saved in: UTF-8 without a mark (as editors here save it), with the
// mark, UTF-16, or Latin-1. One that is not well-formed UTF-8 is read byte
// for byte, as it always was: its UTF-8 name then names nothing.
TEST_F(GuiLayout, ANameBeyondAsciiNamesItsPictureInEveryEncoding) {
  // The texture file's name is written in UTF-8, under a Textures folder with a capital T.
  dir.Write("level/Textures/W\xC3\xA4rme.tga", "x");
  const std::string layout = std::string(kHeader) +
                             "1\npath \"c:\\designer\\art\\W\xC3\xA4rme.TGA\"\nend_button\n"
                             "2\ntext \"Gr\xC3\xBC\xC3\x9F" "e\"\nend_textbox\nendscript\n";
  std::string latin1;
  // Each two-byte UTF-8 sequence that starts with 0xC3 becomes the single Latin-1 byte 0x40 plus
  // its second byte: C3 A4 gives E4 and C3 BC gives FC.
  for (size_t i = 0; i < layout.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(layout[i]);
    if (b == 0xC3) latin1.push_back(static_cast<char>(0x40 + static_cast<unsigned char>(layout[++i])));
    else latin1.push_back(static_cast<char>(b));
  }
  const struct {
    const char* what;
    std::string bytes;
    bool found;
  } cases[] = {
      {"utf-8 without a mark", vtest::Crlf(layout), true},
      {"utf-8 with a mark", "\xEF\xBB\xBF" + vtest::Crlf(layout), true},
      {"utf-16 with a mark", vtest::Utf16LeWithBom(plat::Utf8ToUtf16(vtest::Crlf(layout))), true},
      {"latin-1", vtest::Crlf(latin1), true},
      {"utf-8 and a latin-1 byte in a comment", vtest::Crlf("// \xB7\n" + layout), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    messages.clear();
    Gui().Clear();
    dir.Write("level/Scripts/layout.vui", c.bytes);
    plat::ClearPathCache();
    ASSERT_EQ(Gui().LoadUiFiles(), 0);
    const auto buttons = All<ZGuiButton>();
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(FileExists(buttons[0]->imagePath, false), c.found) << plat::Utf16ToUtf8(buttons[0]->imagePath);
    const auto boxes = All<ZGuiTextBox>();
    ASSERT_FALSE(boxes.empty());
    ASSERT_FALSE(boxes[0]->lines.empty());
    // The text is compared in lower case, with the line's carriage return kept.
    EXPECT_EQ(boxes[0]->lines[0] == u"gr\u00FC\u00DFe\r", c.found);
  }
}

TEST_F(GuiLayout, TypeLinesThatAreNoIntegers) {
  // First block: nothing earlier to fall back on, skipped line by line.
  // Later: the block is read with the previous block's type.
  ASSERT_EQ(Load(std::string(kHeader) + "x\nleft 5\nend_slider\n0\nleft 50\nend_slider\nbegin_new_ui\nleft 60\n"
                                        "end_slider\n7\nleft 1\n0\nend_slider\nendscript\n"),
            0);
  const auto sliders = All<ZGuiSlider>();
  ASSERT_EQ(sliders.size(), 2u);
  EXPECT_EQ(sliders[0]->rect.left, 50);
  EXPECT_EQ(sliders[1]->rect.left, 60);
  ASSERT_FALSE(messages.empty());
  // The type line that is not an integer is named in the message.
  EXPECT_NE(messages[0].text.find(u"variable \"x\" is not a valid integer."), ZString::npos);
}

TEST_F(GuiLayout, ValuesAtTheLimitsAndUnquotedStrings) {
  // Out-of-range numbers, a number followed by junk, a word where a number belongs, an unquoted
  // name, the int32 limits and an empty quoted path.
  ASSERT_EQ(Load(std::string(kHeader) + "0\nleft 99999999999999\nright -99999999999999\ntop +7x\nbottom abc\n"
                                        "actorname hero\nend_slider\n"
                                        "2\nstartx 2147483647\nstarty -2147483648\nend_textbox\n"
                                        "3\npath \"\"\nend_bitmap\nendscript\n"),
            0);
  // Digits beyond 32 bits are no integer: named with their key, and the
  // key keeps its default (screen pixels); the int32 limits themselves are
  // read.
  const auto sliders = All<ZGuiSlider>();
  ASSERT_EQ(sliders.size(), 1u);
  EXPECT_EQ(sliders[0]->rect.left, 10);
  EXPECT_EQ(sliders[0]->rect.right, 20);
  // "+7x" is read as 7 and "abc" as 0, neither with a message; only three messages are expected.
  EXPECT_EQ(sliders[0]->rect.top, 7);
  EXPECT_EQ(sliders[0]->rect.bottom, 0);
  EXPECT_EQ(sliders[0]->GetActorName(), u"actorname");
  const auto boxes = All<ZGuiTextBox>();
  // At 800 by 600 the scale is one, so the int32 limits pass through unchanged.
  EXPECT_EQ(boxes[0]->rect.right, INT32_MAX);
  EXPECT_EQ(boxes[0]->rect.top, INT32_MIN);
  const ZString file = engine.projectFolder + u"\\Scripts\\layout.vui";
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].caption, u"Script Error");
  EXPECT_EQ(messages[0].text,
            u"File \"" + file + u"\"\nCommand \"left\", variable \"99999999999999\" is not a valid integer.");
  EXPECT_EQ(messages[1].text,
            u"File \"" + file + u"\"\nCommand \"right\", variable \"-99999999999999\" is not a valid integer.");
  // The unquoted actor name is reported as not being in string format.
  EXPECT_NE(messages[2].text.find(u"A parameter is not in string format."), ZString::npos);
  EXPECT_EQ(All<ZGuiBitmap>()[0]->imagePath, u"");
}

TEST_F(GuiLayout, TheAlphabeticallyFirstLayoutFileIsRead) {
  // Zeta.vui would make two sliders and Demo.VUI one with left 2, so the slider count shows which
  // file was read.
  Put("Zeta.vui", "velmora_designer_ui_file\n1\nbegin_new_ui\n0\nend_slider\n0\nleft 1\nend_slider\nendscript\n");
  Put("Demo.VUI", "velmora_designer_ui_file\n1\nbegin_new_ui\n0\nleft 2\nend_slider\nendscript\n");
  // A name that only contains ".vui" is ignored, and so is its garbage content.
  Put("Alpha.vui.txt", "garbage\n");
  ASSERT_EQ(Gui().LoadUiFiles(), 0);
  const auto sliders = All<ZGuiSlider>();
  ASSERT_EQ(sliders.size(), 1u);
  EXPECT_EQ(sliders[0]->rect.left, 2);
  EXPECT_TRUE(messages.empty());
  // A layout that cannot be read: 1, and the file is named.
  Gui().Clear();
  dir.Write("level/Scripts/Demo.VUI", "");
  plat::ClearPathCache();
  // An empty first file fails with 1 and a message naming it; Zeta.vui is not read in its place.
  EXPECT_EQ(Gui().LoadUiFiles(), 1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, u"File is empty: " + engine.projectFolder + u"\\Scripts\\Demo.VUI");
}

TEST_F(GuiLayout, LoadingScreenPlacesItsPieces) {
  engine.screenWidth = 1024;
  engine.screenHeight = 768;
  Gui().CreateLoadingScreen(ZColor3(1, 2, 3), ZColor3(4, 5, 6));
  const ZGuiSlider* s = Gui().LoadingSlider();
  ASSERT_NE(s, nullptr);
  // Before a loading image is chosen, the slider spans the whole height of the screen.
  EXPECT_EQ(s->rect.left, 358);
  EXPECT_EQ(s->rect.right, 665);
  EXPECT_EQ(s->rect.top, 0);
  EXPECT_EQ(s->rect.bottom, 768);
  EXPECT_EQ(s->orientation, 1);
  EXPECT_EQ(Gui().LoadingText(), u"Loading...");
  EXPECT_EQ(Gui().LoadingTextBox()->textX, 471);
  EXPECT_EQ(Gui().LoadingTextBox()->textY, 345);
  Gui().SetLoadingImage(nullptr);  // no image: the thin bar and the text
  // With no image, the bar becomes the thin strip from 368 to 399 that the drawing test checks.
  EXPECT_EQ(s->rect.top, 368);
  EXPECT_EQ(s->rect.bottom, 399);
  EXPECT_TRUE(Gui().LoadingTextShown());
  Gui().SetLoadingProgress(150.0f);
  // The progress is stored unchanged at 150 and is limited only when drawn.
  EXPECT_EQ(Gui().LoadingProgress(), 150.0f);  // clamped only when drawn
  Gui().SetLoadingText(u"You Win!");
  EXPECT_EQ(Gui().LoadingText(), u"You Win!");
}

}  // namespace
