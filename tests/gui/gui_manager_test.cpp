// The overlay's manager and widgets without drawing: event delivery, the
// GUI pause, the slider's quads, text lines and their timing, the map
// marker, ids and drawing order.
#include <gtest/gtest.h>
#include <vector>

#include "actor/actor.h"
#include "actor/gui/gui_manager.h"
#include "core/engine.h"
#include "core/world.h"
#include "platform/bitmap_font.h"
#include "platform/message_box.h"
#include "render/camera.h"

namespace {

// Records what reached it and answers as told.
class Probe : public ZGuiWindow {
 public:
  Probe(ZEngine* e, bool answer) : ZGuiWindow(e), answer_(answer) {}
  bool HandleEvent(int32_t type, void* data) override {
    types.push_back(type);
    if (type == GUI_EVENT_SLIDER_VALUE && data) value = *static_cast<float*>(data);
    return answer_;
  }
  std::vector<int32_t> types;
  float value = -1.0f;

 private:
  bool answer_;
};

class GuiManagerTest : public ::testing::Test {
 protected:
  GuiManagerTest() { engine.running = 1; }
  // A message would otherwise open a real box and wait for an answer.
  void SetUp() override {
    plat::SetMessageHook([this](ZStringView c, ZStringView, plat::MsgButtons, plat::MsgResult& answer) {
      captions.emplace_back(c);
      answer = plat::MsgResult::Ok;
      return true;
    });
  }
  void TearDown() override { plat::SetMessageHook(nullptr); }
  ZGuiManager& Gui() { return *world.guiManager; }
  Probe* AddProbe(int l, int t, int r, int b, bool answer) {
    auto* p = new Probe(&engine, answer);
    p->SetRect(l, t, r, b);
    Gui().AddWindow(p);
    return p;
  }

  ZEngine engine;
  ZWorld world{&engine};
  std::vector<ZString> captions;
};

TEST_F(GuiManagerTest, EventsReachTheWindowsTheirTypeNames) {
  Probe* a = AddProbe(0, 0, 100, 100, false);
  Probe* b = AddProbe(50, 50, 150, 150, true);
  Probe* far = AddProbe(500, 500, 600, 600, true);
  float v = 42.0f;
  bool show = true;

  EXPECT_FALSE(Gui().SendEvent(7, a->id, &v));
  EXPECT_FALSE(Gui().SendEvent(-1, a->id, &v));
  EXPECT_TRUE(a->types.empty());

  // Values: stored, but never "taken".
  EXPECT_FALSE(Gui().SendEvent(GUI_EVENT_SLIDER_VALUE, a->id, &v));
  EXPECT_EQ(a->value, 42.0f);
  EXPECT_FALSE(Gui().SendEvent(GUI_EVENT_SHOW, 999, &show));  // no such id
  EXPECT_TRUE(Gui().SendEvent(GUI_EVENT_SHOW, a->id, &show));

  // A click reaches every window under the hot spot; one taker is enough.
  engine.cursorX = 60;
  engine.cursorY = 60;
  a->types.clear();
  EXPECT_TRUE(Gui().SendEvent(GUI_EVENT_CLICK, -1, nullptr));
  EXPECT_EQ(a->types, std::vector<int32_t>{GUI_EVENT_CLICK});
  EXPECT_EQ(b->types, std::vector<int32_t>{GUI_EVENT_CLICK});
  EXPECT_TRUE(far->types.empty());
  // Right and bottom edges are outside.
  engine.cursorX = 100;
  EXPECT_TRUE(Gui().SendEvent(GUI_EVENT_CLICK, -1, nullptr));
  EXPECT_EQ(a->types.size(), 1u);
  engine.cursorX = 10;
  engine.cursorY = 10;
  EXPECT_FALSE(Gui().SendEvent(GUI_EVENT_CLICK_ALT, -1, nullptr));  // only a, which declines
}

TEST_F(GuiManagerTest, IdsStartAgainAfterClearAndShownWindowsComeToTheFront) {
  Probe* a = AddProbe(0, 0, 1, 1, false);
  Probe* b = AddProbe(0, 0, 1, 1, false);
  AddProbe(0, 0, 1, 1, false);
  EXPECT_EQ(Gui().DrawOrder(), (std::vector<int32_t>{0, 1, 2}));
  bool show = true;
  Gui().SendEvent(GUI_EVENT_SHOW_STICKY, a->id, &show);
  EXPECT_EQ(Gui().DrawOrder(), (std::vector<int32_t>{1, 2, 0}));
  Gui().SendEvent(GUI_EVENT_SHOW, b->id, &show);
  EXPECT_EQ(Gui().DrawOrder(), (std::vector<int32_t>{2, 0, 1}));
  AddProbe(0, 0, 1, 1, false);  // new windows go on top
  EXPECT_EQ(Gui().DrawOrder(), (std::vector<int32_t>{2, 0, 1, 3}));

  Gui().Clear();
  EXPECT_TRUE(Gui().Windows().empty());
  Probe* c = AddProbe(0, 0, 1, 1, false);
  EXPECT_EQ(c->id, 0);
  float v = 7.0f;
  Gui().SendEvent(GUI_EVENT_NUMBER, 0, &v);
  EXPECT_EQ(c->types, std::vector<int32_t>{GUI_EVENT_NUMBER});
}

TEST_F(GuiManagerTest, WithTheSystemCursorThePointerIsTheHotSpot) {
  Probe* p = AddProbe(100, 100, 110, 110, true);
  engine.cursorX = 90;
  engine.cursorY = 90;
  EXPECT_FALSE(Gui().SendEvent(GUI_EVENT_CLICK, -1, nullptr));  // the system cursor: the pointer itself
  EXPECT_TRUE(p->types.empty());
}

// The pause a pop-up holds: shown, clicked away, sticky.
TEST_F(GuiManagerTest, PopUpBitmapsHoldAndReleaseTheGuiPause) {
  auto* popup = new ZGuiBitmap(&engine);
  popup->SetRect(0, 0, 100, 100);
  popup->SetBehaviour(0, false, true);
  EXPECT_FALSE(popup->visible);  // a pop-up starts hidden
  Gui().AddWindow(popup);
  engine.cursorX = engine.cursorY = 50;
  bool show = true;

  EXPECT_TRUE(Gui().SendEvent(GUI_EVENT_SHOW, popup->id, &show));
  EXPECT_TRUE(popup->visible);
  EXPECT_EQ(engine.guiPause, 1);
  EXPECT_TRUE(Gui().SendEvent(GUI_EVENT_CLICK, -1, nullptr));
  EXPECT_FALSE(popup->visible);
  EXPECT_EQ(engine.guiPause, 0);
  // A hidden pop-up ignores clicks.
  EXPECT_FALSE(Gui().SendEvent(GUI_EVENT_CLICK, -1, nullptr));

  Gui().SendEvent(GUI_EVENT_SHOW_STICKY, popup->id, &show);
  EXPECT_TRUE(popup->sticky);
  EXPECT_EQ(engine.guiPause, 1);
  EXPECT_FALSE(Gui().SendEvent(GUI_EVENT_CLICK, -1, nullptr));
  EXPECT_TRUE(popup->visible);
  EXPECT_EQ(engine.guiPause, 1);

  // Hidden by a sticky request: a bitmap leaves the pause as it is.
  show = false;
  Gui().SendEvent(GUI_EVENT_SHOW_STICKY, popup->id, &show);
  EXPECT_FALSE(popup->visible);
  EXPECT_EQ(engine.guiPause, 1);

  // Kind 100 takes every event and does nothing.
  popup->kind = ZGuiBitmap::kSwallowEvents;
  show = true;
  engine.guiPause = 0;
  EXPECT_TRUE(popup->HandleEvent(GUI_EVENT_SHOW, &show));
  EXPECT_FALSE(popup->visible);
  EXPECT_EQ(engine.guiPause, 0);
  // A show request without its bool changes nothing.
  popup->kind = 0;
  EXPECT_FALSE(popup->HandleEvent(GUI_EVENT_SHOW, nullptr));
}

TEST_F(GuiManagerTest, ATextBoxHiddenByAStickyRequestAlwaysReleasesThePause) {
  auto* box = new ZGuiTextBox(&engine);
  box->SetBehaviour(2, true, false);  // pause flag off
  Gui().AddWindow(box);
  engine.guiPause = 1;
  bool show = false;
  EXPECT_TRUE(Gui().SendEvent(GUI_EVENT_SHOW_STICKY, box->id, &show));
  EXPECT_EQ(engine.guiPause, 0);
  // Shown without its pause flag: no pause.
  show = true;
  EXPECT_FALSE(box->HandleEvent(GUI_EVENT_SHOW_STICKY, &show));
  EXPECT_EQ(engine.guiPause, 0);
  // Numbers become its text.
  float v = 12.345f;
  EXPECT_FALSE(Gui().SendEvent(GUI_EVENT_NUMBER, box->id, &v));
  EXPECT_EQ(box->GetText(), u"12.3");
}

TEST_F(GuiManagerTest, PauseButtonAlternatesAndSaveButtonTakesTheClick) {
  auto* pause = new ZGuiButton(&engine);
  pause->SetRect(0, 0, 10, 10);
  Gui().AddWindow(pause);
  auto* save = new ZGuiButton(&engine);
  save->SetRect(20, 0, 30, 10);
  save->SetAction(ZGuiButton::kSave);
  Gui().AddWindow(save);

  engine.cursorX = engine.cursorY = 5;
  EXPECT_TRUE(Gui().SendEvent(GUI_EVENT_CLICK, -1, nullptr));
  EXPECT_TRUE(pause->toggled);
  EXPECT_EQ(engine.guiPause, 1);
  EXPECT_TRUE(Gui().SendEvent(GUI_EVENT_CLICK, -1, nullptr));
  EXPECT_FALSE(pause->toggled);
  EXPECT_EQ(engine.guiPause, 0);
  // Every other event flips the state without acting.
  EXPECT_FALSE(pause->HandleEvent(GUI_EVENT_CLICK_ALT, nullptr));
  EXPECT_TRUE(pause->toggled);
  EXPECT_EQ(engine.guiPause, 0);

  engine.cursorX = 25;
  EXPECT_TRUE(Gui().SendEvent(GUI_EVENT_CLICK, -1, nullptr));
  EXPECT_TRUE(save->toggled);
  EXPECT_EQ(engine.guiPause, 0);

  auto* other = new ZGuiButton(&engine);
  other->SetAction(7);
  Gui().AddWindow(other);
  EXPECT_FALSE(other->HandleEvent(GUI_EVENT_CLICK, nullptr));
}

TEST(GuiSlider, QuadsFollowOrientationAndClampedValue) {
  ZEngine engine;
  ZGuiSlider s(&engine);
  s.SetRect(100, 100, 200, 300);
  float v = 25.0f;
  EXPECT_FALSE(s.HandleEvent(GUI_EVENT_SLIDER_VALUE, &v));
  struct Case {
    int orientation;
    ZRect fore, back;
  } cases[] = {
      {0, {100, 250, 200, 300}, {100, 100, 200, 250}},
      {1, {100, 100, 125, 300}, {125, 100, 200, 300}},
      {2, {175, 100, 200, 300}, {100, 100, 175, 300}},
  };
  auto same = [](const ZRect& a, const ZRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  };
  for (const Case& c : cases) {
    s.SetOrientation(c.orientation);
    s.ComputeQuads();
    EXPECT_TRUE(same(s.foreQuad, c.fore)) << c.orientation;
    EXPECT_TRUE(same(s.backQuad, c.back)) << c.orientation;
  }
  // Another orientation keeps the quads as last set.
  s.SetOrientation(9);
  s.SetRect(0, 0, 10, 10);
  s.ComputeQuads();
  EXPECT_TRUE(same(s.foreQuad, ZRect{0, 0, 10, 10}));

  for (auto [in, stored] : {std::pair{130.0f, 100.0f}, {-5.0f, 0.0f}, {NAN, 0.0f}}) {
    s.value = in;
    s.ComputeQuads();
    EXPECT_EQ(s.value, stored);
  }
  // Extreme rectangles neither overflow nor convert out of range.
  s.SetOrientation(1);
  s.SetRect(INT32_MIN, 0, INT32_MAX, 10);
  s.value = 50.0f;
  s.ComputeQuads();
  EXPECT_EQ(s.foreQuad.right, 0);
}

TEST(GuiTextBox, LinesWidenTheBoxAndMeasureTheirHeight) {
  ZEngine engine;
  plat::BitmapFont font;
  ASSERT_TRUE(font.Open("arial", 16, 700));
  engine.bitmapFont = &font;
  ZGuiTextBox box(&engine);
  box.SetRect(10, 20, 11, 21);
  box.SetText(u"a\nbc");
  EXPECT_EQ(box.lines, (std::vector<ZString>{u"a", u"bc"}));
  EXPECT_GT(box.lineHeight, 0.0f);
  // Widened for "a" alone: "bc" is wider but never measured.
  EXPECT_EQ(box.rect.right, 10 + font.MeasureText("a"));
  EXPECT_EQ(box.rect.bottom, 20 + 2 * font.TextHeight());

  // Cut at 1023 units; a carriage return stays in its line.
  box.SetText(ZString(2000, u'x'));
  EXPECT_EQ(box.lines[0].size(), ZGuiTextBox::kMaxText);
  box.SetText(u"one\r\ntwo\r\n");
  EXPECT_EQ(box.lines, (std::vector<ZString>{u"one\r", u"two\r", u""}));
  EXPECT_EQ(box.GetText(), u"one\r\ntwo\r\n");
}

TEST(GuiTextBox, DisplayTimeRunsAtTwiceTheFrameTime) {
  ZEngine engine;
  ZGuiTextBox box(&engine);
  box.SetText(u"hello");
  box.SetDisplayTime(3.0f);
  for (int i = 0; i < 14; ++i) box.Update(0.1f);
  EXPECT_TRUE(box.TextShowing());
  box.Update(0.1f);
  box.Update(0.1f);
  EXPECT_FALSE(box.TextShowing());
  box.SetText(u"again");  // a new text starts its time afresh
  EXPECT_TRUE(box.TextShowing());
}

TEST(GuiTextBox, EditTypesWriteTheClockAndWatermarksCycleTheirColour) {
  ZEngine engine;
  engine.timeLimit = 90.0f;
  engine.gameTime = 100.0f;
  ZGuiTextBox left(&engine), limit(&engine);
  left.SetBehaviour(0, true, false);
  limit.SetBehaviour(1, true, false);
  left.Update(0.0f);
  limit.Update(0.0f);
  EXPECT_EQ(left.GetText(), u"Time Left:  0 sec");
  EXPECT_EQ(limit.GetText(), u"Time Limit:  90 sec");

  ZGuiTextBox mark(&engine);
  mark.SetTextPosition(0, 0, ZColor3(255, 0, 0));
  mark.SetName(u"_watermark");
  mark.Update(10.0f);  // green rises 50 a frame
  EXPECT_EQ(mark.colour.g, 50);
  for (int i = 0; i < 5; ++i) mark.Update(10.0f);
  EXPECT_EQ(mark.colour.g, 255);
  EXPECT_TRUE(mark.cyclePhase[1]);
  mark.Update(10.0f);  // then red falls
  EXPECT_EQ(mark.colour.r, 205);
}

TEST(GuiMap, MarkerCentresOnTheWorldPosition) {
  ZEngine engine;
  engine.mapBounds = {-100, 50, 100, -50};  // left, top, right, bottom
  engine.mapWidth = 200.0f;
  engine.mapHeight = 100.0f;
  ZGuiMap map(&engine);
  map.SetRect(100, 200, 300, 400);
  auto* marker = new ZGuiMapMarker(&engine);
  marker->SetRect(0, 0, 10, 20);
  marker->visible = false;
  map.SetMarker(marker);
  EXPECT_TRUE(marker->visible);

  map.PlaceMarker(ZVec3(-100.0f, -50.0f, 0.0f), 30.0f);  // (minX, minY): bottom-left
  EXPECT_EQ(marker->rect.left, 95);
  EXPECT_EQ(marker->rect.right, 105);
  EXPECT_EQ(marker->rect.bottom, 410);
  EXPECT_EQ(marker->rect.top, 390);
  EXPECT_EQ(marker->heading, 30.0f);
  map.PlaceMarker(ZVec3(100.0f, 50.0f, 0.0f), 0.0f);  // top-right
  EXPECT_EQ(marker->rect.left, 295);
  EXPECT_EQ(marker->rect.top, 190);

  // No extents: the corner, never a division by zero.
  engine.mapWidth = engine.mapHeight = 0.0f;
  map.PlaceMarker(ZVec3(5.0f, 5.0f, 0.0f), 0.0f);
  EXPECT_EQ(marker->rect.left, 95);
  // A hidden map leaves the marker.
  engine.mapWidth = 200.0f;
  map.visible = false;
  map.PlaceMarker(ZVec3(100.0f, 50.0f, 0.0f), 0.0f);
  EXPECT_EQ(marker->rect.left, 95);
}

TEST_F(GuiManagerTest, BitmapImagesAreFoundByTheirLowerCasedPath) {
  auto* b = new ZGuiBitmap(&engine);
  b->SetImage(u"C:\\Proj\\Textures\\Medkit.TGA");  // no such file: no texture, path kept
  Gui().AddWindow(b);
  EXPECT_EQ(b->texture, -1);
  EXPECT_EQ(captions, std::vector<ZString>{u"File Error"});  // a missing picture is reported
  EXPECT_EQ(b->imagePath, u"c:\\proj\\textures\\medkit.tga");
  EXPECT_EQ(Gui().FindBitmapByImage(u"c:\\proj\\textures\\medkit.tga"), b);
  EXPECT_EQ(Gui().FindBitmapByImage(u"C:\\Proj\\Textures\\Medkit.TGA"), nullptr);
  EXPECT_EQ(*b->GetImagePath(), b->imagePath);
  b->SetImage(static_cast<const ZString*>(nullptr));
  EXPECT_FALSE(b->imagePath.empty());
}

}  // namespace
