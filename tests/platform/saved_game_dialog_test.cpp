// The saved-game dialog: its window driven by injected keys and mouse under
// the test display, its picture, and its record-mode answers.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/events.h"
#include "platform/message_box.h"
#include "platform/saved_game_dialog.h"
#include "platform/sdl_video.h"

namespace {

// RunSavedGameWindow and ChooseSavedGameScripted answer with an index into this list, so the order
// matters: the scripted answer "Saved 3-7-2011 9:5:0" must come back as 2.
const std::vector<ZString> kEntries = {u"Saved 3-7-2011 10:0:0", u"Saved 3-7-2011 9:0:0", u"Saved 3-7-2011 9:5:0"};

class SavedGameDialog : public ::testing::Test {
 protected:
  // SetUp sets the shared state each window run reads. System input is ignored, so only injected
  // events reach the dialog. The clock is manual. Every message box is recorded as caption, bar,
  // text, and is answered Ok.
  void SetUp() override {
    plat::ResetEvents();
    plat::IgnoreSystemInput(true);
    plat::SetClock(&clock_);
    plat::SetMessageHook([this](ZStringView c, ZStringView t, plat::MsgButtons, plat::MsgResult& answer) {
      messages_.push_back(ZString(c) + u"|" + ZString(t));
      answer = plat::MsgResult::Ok;
      return true;
    });
  }
  // TearDown undoes SetUp in reverse order and clears the dialog hook Run installs, so no hook or
  // lambda capturing this fixture outlives the test.
  void TearDown() override {
    plat::SetSavedGameDialogHook(nullptr);
    plat::SetMessageHook(nullptr);
    plat::SetClock(nullptr);
    plat::IgnoreSystemInput(false);
    plat::ResetEvents();
  }

  // Runs the window with `steps[pass]` done at the start of that pass; a
  // dialog still open after the last step is closed by the test.
  int Run(const std::vector<ZString>& entries, std::map<int, std::function<void()>> steps) {
    // -3 is neither -1 (new game) nor an entry index, which lets SKIP_WITHOUT_DISPLAY tell a
    // missing display from an answer.
    if (!plat::InitVideo()) return -3;
    // std::map keeps its keys sorted, so rbegin is the highest pass that has a step; with no steps
    // it is 0.
    const int last = steps.empty() ? 0 : steps.rbegin()->first;
    // The hook runs once per pass and logs the top row and selection before that pass's step.
    // Steps is captured by reference, which is sound only because RunSavedGameWindow returns
    // before Run does.
    plat::SetSavedGameDialogHook([&, last](int pass, int topRow, int selected) {
      topRows_.push_back(topRow);
      selections_.push_back(selected);
      if (auto it = steps.find(pass); it != steps.end()) it->second();
      // Five passes past the last step with the window still open marks the test stuck and closes
      // the window. For example, with a last step at pass 3, the close comes at pass 9.
      if (pass > last + 5) {
        stuck_ = true;
        plat::InjectClose();
      }
    });
    return plat::RunSavedGameWindow(entries);
  }

  // ASSERT_TRUE in a void helper returns only from the helper; the test goes on but is marked
  // failed.
  static void Press(const char* key) {
    ASSERT_TRUE(plat::InjectKey(key, true));
    ASSERT_TRUE(plat::InjectKey(key, false));
  }
  // Injected mouse motion is relative, so the move is the target minus the current cursor
  // position.
  static void MoveTo(int x, int y) {
    const plat::Point at = plat::CursorPosition();
    plat::InjectMouseMove(x - at.x, y - at.y);
  }
  // Both button events happen at the same point, so the release lands over whatever was pressed.
  static void ClickAt(int x, int y) {
    MoveTo(x, y);
    plat::InjectMouseButton(0, true);
    plat::InjectMouseButton(0, false);
  }

  plat::ManualClock clock_;
  std::vector<ZString> messages_;
  std::vector<int> topRows_, selections_;
  bool stuck_ = false;
};

#define SKIP_WITHOUT_DISPLAY(result) \
  if ((result) == -3) GTEST_SKIP() << "no display: " << plat::LastVideoError()

}  // namespace

TEST_F(SavedGameDialog, KeyboardChoosesAnEntry) {
  // Nothing starts selected, so the first Down selects 0 and the second selects 1.
  const int chosen = Run(kEntries, {{1, [] { Press("Down"); }}, {2, [] { Press("Down"); }}, {3, [] { Press("Return"); }}});
  SKIP_WITHOUT_DISPLAY(chosen);
  EXPECT_EQ(chosen, 1);
  EXPECT_FALSE(stuck_);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(SavedGameDialog, LoadWithNothingSelectedStaysThenNewGame) {
  // Enter (the default button) and then a click on Load, both with nothing
  // selected: the message each time, the dialog stays; Esc starts anew.
  const auto& l = plat::GetSavedGameDialogLayout();
  const int chosen = Run(kEntries, {{1, [] { Press("Return"); }},
                                    {2, [&] { ClickAt(l.load.CenterX(), l.load.CenterY()); }},
                                    {3, [] { Press("Escape"); }}});
  SKIP_WITHOUT_DISPLAY(chosen);
  EXPECT_EQ(chosen, -1);
  EXPECT_FALSE(stuck_);
  EXPECT_EQ(messages_, (std::vector<ZString>{u"|Nothing Selected!", u"|Nothing Selected!"}));
}

TEST_F(SavedGameDialog, MouseChoosesARowThenLoads) {
  const auto& l = plat::GetSavedGameDialogLayout();
  // The click is 20 pixels in from the list's left edge. Vertically it is past the one-pixel
  // border and two full rows, then three pixels into the third row, which is index 2.
  const int chosen = Run(kEntries, {{1, [&] { ClickAt(l.list.x + 20, l.list.y + 1 + 2 * l.rowHeight + 3); }},
                                    {2, [&] { ClickAt(l.load.CenterX(), l.load.CenterY()); }}});
  SKIP_WITHOUT_DISPLAY(chosen);
  EXPECT_EQ(chosen, 2);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(SavedGameDialog, ButtonsActOnlyWhenReleasedOverThemselves) {
  const auto& l = plat::GetSavedGameDialogLayout();
  // Home selects row 0. Pass 2 presses on Load but releases at (5, 5), so Load never acts. Pass 4
  // clicks New Game, which answers -1 despite the selection.
  const int chosen = Run(kEntries, {{1, [] { Press("Home"); }},
                                    // Down on Load, up outside: nothing.
                                    {2, [&] {
                                       MoveTo(l.load.CenterX(), l.load.CenterY());
                                       plat::InjectMouseButton(0, true);
                                       MoveTo(5, 5);
                                       plat::InjectMouseButton(0, false);
                                     }},
                                    {4, [&] { ClickAt(l.newGame.CenterX(), l.newGame.CenterY()); }}});
  SKIP_WITHOUT_DISPLAY(chosen);
  EXPECT_EQ(chosen, -1);
  EXPECT_FALSE(stuck_);
  // The last hook call's selection is the one in force when New Game was clicked.
  EXPECT_EQ(selections_.back(), 0);  // Home selected the first; New Game still wins
}

TEST_F(SavedGameDialog, ClosingTheWindowStartsANewGame) {
  const int chosen = Run(kEntries, {{1, [] { Press("End"); }}, {2, [] { plat::InjectClose(); }}});
  SKIP_WITHOUT_DISPLAY(chosen);
  EXPECT_EQ(chosen, -1);
  EXPECT_FALSE(stuck_);
}

TEST_F(SavedGameDialog, ALongListScrollsToTheSelection) {
  std::vector<ZString> many;
  // With 40 entries, End selects 39 and Up selects 38. The list then scrolls so its last page
  // shows, with top row 40 minus the visible rows. The ASSERT keeps that page deep enough for the
  // step back up.
  for (int i = 0; i < 40; ++i) many.push_back(plat::Format(u"Saved 1-1-2011 0:0:%d", i));
  const int visible = plat::GetSavedGameDialogLayout().VisibleRows();
  ASSERT_GT(visible, 3);
  const int chosen =
      Run(many, {{1, [] { Press("End"); }}, {2, [] { Press("Up"); }}, {3, [] { Press("Return"); }}});
  SKIP_WITHOUT_DISPLAY(chosen);
  EXPECT_EQ(chosen, 38);
  EXPECT_EQ(topRows_.back(), 40 - visible);
}

TEST(SavedGameDialogPicture, ShowsTitlesListAndSelection) {
  const auto& l = plat::GetSavedGameDialogLayout();
  // The picture is row-major, width by height, drawn for a selected index (-1 for none) and a top
  // row.
  const std::vector<uint32_t> none = plat::DrawSavedGameDialog(kEntries, -1, 0);
  const std::vector<uint32_t> second = plat::DrawSavedGameDialog(kEntries, 1, 0);
  ASSERT_EQ(none.size(), static_cast<size_t>(l.width) * l.height);
  // Counts the pixels inside a rectangle that pass the test, indexing each pixel as y times width
  // plus x.
  auto count = [&](const std::vector<uint32_t>& image, const plat::DialogRect& r, auto test) {
    int n = 0;
    for (int y = r.y; y < r.y + r.height; ++y)
      for (int x = r.x; x < r.x + r.width; ++x) n += test(image[static_cast<size_t>(y) * l.width + x]) ? 1 : 0;
    return n;
  };
  // A pixel is dark when its lowest two bytes are both below 0x80.
  auto dark = [](uint32_t p) { return (p & 0xFF) < 0x80 && ((p >> 8) & 0xFF) < 0x80; };
  // Text in both titles and on both buttons.
  for (const plat::DialogRect& r : {l.title, l.caption, l.load, l.newGame}) EXPECT_GT(count(none, r, dark), 10);
  // The selected row is filled with the highlight; no row is without one.
  const plat::DialogRect row1{l.list.x + 1, l.list.y + 1 + l.rowHeight, l.list.width - 2, l.rowHeight};
  // Only this exact pixel value counts as highlight.
  auto highlight = [](uint32_t p) { return p == 0x0078D7; };
  EXPECT_EQ(count(none, l.list, highlight), 0);
  // More than half of row 1 must be highlight, so a thin outline alone would fail.
  EXPECT_GT(count(second, row1, highlight), row1.width * row1.height / 2);
  // Entries are written in the list.
  const plat::DialogRect row0{l.list.x + 1, l.list.y + 1, l.list.width - 2, l.rowHeight};
  EXPECT_GT(count(none, row0, dark), 10);
}

// A null or empty answer gives -1 with no message. An answer matching an entry gives its index.
// Any other answer, "none" included, gives -1 after one "Nothing Selected!" message.
TEST(SavedGameDialogRecorded, AnswersAsScripted) {
  std::vector<ZString> messages;
  plat::SetMessageHook([&](ZStringView c, ZStringView t, plat::MsgButtons, plat::MsgResult& answer) {
    messages.push_back(ZString(c) + u"|" + ZString(t));
    answer = plat::MsgResult::Ok;
    return true;
  });
  struct Case {
    const char* answer;
    int chosen;
    size_t messages;
  } cases[] = {
      {nullptr, -1, 0}, {"", -1, 0}, {"Saved 3-7-2011 9:5:0", 2, 0}, {"none", -1, 1}, {"Saved 1-1-1 1:1:1", -1, 1},
  };
  for (const Case& c : cases) {
    messages.clear();
    EXPECT_EQ(plat::ChooseSavedGameScripted(kEntries, c.answer), c.chosen) << (c.answer ? c.answer : "unset");
    ASSERT_EQ(messages.size(), c.messages);
    if (c.messages) {
      EXPECT_EQ(messages[0], u"|Nothing Selected!");
    }
  }
  // No fixture runs here, so the test clears its own hook.
  plat::SetMessageHook(nullptr);
}
