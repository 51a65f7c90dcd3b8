/*
 * Tests for the platform event layer: injected keys, text, mouse, focus and close events feed both
 * a bounded message queue and the keyboard and mouse state that polling reads, and a scripted
 * input file injects the same events at set passes. Each call to PeekWindowMessage counts as a
 * pass. A window procedure can come with a filter that decides which injected messages are queued
 * for it, while posted messages are always queued. The fixture resets the layer before and after
 * each test and ignores system input, so only what a test injects is seen.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/events.h"
#include "platform/input_script.h"
#include "support/test_support.h"

using namespace plat;

namespace {

// Message ids that RecordingProc received, in order; DispatchAndSendReachTheWindowProcedure clears
// it before use.
std::vector<uint32_t> gSeen;
int64_t RecordingProc(Window*, uint32_t msg, uint64_t, int64_t) {
  gSeen.push_back(msg);
  // WM_CLOSE returns 7 and everything else 0, so a test can tell that DispatchWindowMessage hands
  // back the procedure's own result.
  return msg == WM_CLOSE ? 7 : 0;
}
class Events : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears the queue and held state left by any earlier test, and with IgnoreSystemInput only
    // injected events reach the queue.
    ResetEvents();
    IgnoreSystemInput(true);
  }
  void TearDown() override {
    ResetEvents();
    IgnoreSystemInput(false);
  }
  // Peeks until the queue is empty and returns the messages in queue order; each peek also counts
  // as a pass.
  std::vector<WindowMessage> Drain() {
    std::vector<WindowMessage> out;
    WindowMessage m;
    while (PeekWindowMessage(m)) out.push_back(m);
    return out;
  }
  // Takes a full 256-entry snapshot and returns one code's entry: 0x80 while held, 0 when
  // released.
  uint8_t Key(uint8_t code) {
    uint8_t k[256];
    PollKeyboard(k);
    return k[code];
  }
};

// Names match case-insensitively ("z" gives 0x2C) and accept a space or an underscore; extended
// keys carry the 0x80 bit, so Right Ctrl is 0x1D | 0x80 = 0x9D.
TEST_F(Events, KeysLandOnSetOneScanCodes) {
  struct Case {
    const char* name;
    uint8_t code;
  } cases[] = {
      {"Escape", 0x01}, {"A", 0x1E},      {"W", 0x11},        {"z", 0x2C},          {"Q", 0x10},
      {"1", 0x02},      {"0", 0x0B},      {"-", 0x0C},        {"=", 0x0D},          {"Return", 0x1C},
      {"Space", 0x39},  {"F1", 0x3B},     {"F7", 0x41},       {"F12", 0x58},        {"Left Ctrl", 0x1D},
      {"Right_Ctrl", 0x9D}, {"Up", 0xC8}, {"Down", 0xD0},     {"Left", 0xCB},       {"Right", 0xCD},
      {"PageUp", 0xC9}, {"PageDown", 0xD1}, {"Keypad Enter", 0x9C}, {"L", 0x26},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(IsKeyName(c.name));
    EXPECT_EQ(ScanCodeFromKeyName(c.name), c.code);
    EXPECT_TRUE(InjectKey(c.name, true));
    EXPECT_EQ(Key(c.code), 0x80);
    EXPECT_TRUE(InjectKey(c.name, false));
    EXPECT_EQ(Key(c.code), 0);
  }
  // Left and right Ctrl are told apart: only the left one reloads.
  InjectKey("Right Ctrl", true);
  // Right Ctrl sets only entry 0x9D, so code that checks 0x1D for left Ctrl does not fire.
  EXPECT_EQ(Key(0x1D), 0);
  // An unknown name is no key: nothing is injected.
  EXPECT_FALSE(IsKeyName("NoSuchKey"));
  EXPECT_EQ(ScanCodeFromKeyName("NoSuchKey"), 0);
  EXPECT_EQ(ScanCodeFromKeyName(""), 0);
  // Empties the queue first, so the check below proves that the unknown name queued nothing.
  Drain();
  EXPECT_FALSE(InjectKey("NoSuchKey", true));
  EXPECT_TRUE(Drain().empty());
}

TEST_F(Events, OneMessagePerPassInOrder) {
  InjectKey("Escape", true);
  InjectKey("Escape", false);
  // The text is UTF-8: 'h' and one two-byte sequence, which arrive as two WM_CHAR units.
  InjectText("h\xC3\xA9");
  WindowMessage m;
  ASSERT_TRUE(PeekWindowMessage(m));
  // Escape down queues its scan code, then WM_CHAR 27 for the character it types, then the key-up.
  EXPECT_EQ(m.message, WM_KEYDOWN);
  EXPECT_EQ(m.wParam, 0x01u);
  ASSERT_TRUE(PeekWindowMessage(m));
  EXPECT_EQ(m.message, WM_CHAR);
  EXPECT_EQ(m.wParam, 27u);
  ASSERT_TRUE(PeekWindowMessage(m));
  EXPECT_EQ(m.message, WM_KEYUP);
  ASSERT_TRUE(PeekWindowMessage(m));
  EXPECT_EQ(m.wParam, u'h');
  ASSERT_TRUE(PeekWindowMessage(m));
  EXPECT_EQ(m.wParam, 0xE9u);
  EXPECT_FALSE(PeekWindowMessage(m));
  // Five messages plus the last, empty peek make six peeks, and so six passes.
  EXPECT_EQ(PassNumber(), 6u);

  // Long text reaches the window whole, character by character.
  std::string longText;
  for (int i = 0; i < 20; ++i) longText += "\xC3\xA9x";  // 60 bytes, 40 characters
  InjectText(longText);
  std::u16string got;
  while (PeekWindowMessage(m)) got += static_cast<char16_t>(m.wParam);
  // Each of the 20 repetitions decodes to two UTF-16 units, so 40 in all.
  EXPECT_EQ(got.size(), 40u);
  EXPECT_EQ(got.substr(0, 2), u"\u00e9x");
}

TEST_F(Events, MouseMovesCoalesceButMotionAccumulates) {
  InjectMouseMove(5, 3);
  InjectMouseMove(-2, 4);
  InjectMouseMove(1, 1);
  InjectMouseButton(0, true);
  InjectMouseMove(7, 0);
  InjectWheel(-2);
  MouseState ms;
  PollMouse(ms);
  // Motion sums over all moves: dx 5 - 2 + 1 + 7 = 11, dy 3 + 4 + 1 + 0 = 8; dz is two notches
  // down at 120 each, so -240.
  EXPECT_EQ(ms.dx, 11);
  EXPECT_EQ(ms.dy, 8);
  EXPECT_EQ(ms.dz, -240);
  EXPECT_EQ(ms.buttons[0], 0x80);
  EXPECT_EQ(ms.buttons[1], 0);
  PollMouse(ms);  // motion is per poll, buttons are state
  EXPECT_EQ(ms.dx, 0);
  EXPECT_EQ(ms.dz, 0);
  EXPECT_EQ(ms.buttons[0], 0x80);

  // One move is pending at most: the latest, behind the button that came
  // before it.
  auto msgs = Drain();
  ASSERT_EQ(msgs.size(), 3u);
  EXPECT_EQ(msgs[0].message, WM_LBUTTONDOWN);
  EXPECT_EQ(msgs[1].message, WM_MOUSEMOVE);
  // The single pending move is queued after the button-down, carries the summed motion 11, 8 in
  // its low and high words, and has MK_LBUTTON set because the left button is now held.
  EXPECT_EQ(msgs[1].wParam, MK_LBUTTON);
  EXPECT_EQ(LowWord(msgs[1].lParam), 11);
  EXPECT_EQ(HighWord(msgs[1].lParam), 8);
  EXPECT_EQ(msgs[2].message, WM_MOUSEWHEEL);
}

// A held key repeats: the state holds it, and neither the repeated key-down
// nor the text it types again is queued.
TEST_F(Events, KeyRepeatsAreNotQueued) {
  InjectKey("W", true);
  InjectText("w");
  for (int i = 0; i < 50; ++i) {
    InjectKey("W", true, /*repeat=*/true);
    InjectText("w");
    InjectKey("Escape", true, /*repeat=*/i > 0);
  }
  EXPECT_EQ(Key(0x11), 0x80);
  EXPECT_EQ(Key(0x01), 0x80);
  InjectKey("W", false);
  InjectText("x");  // typed after the repeats: a new character
  std::vector<std::pair<uint32_t, uint64_t>> got;
  for (const WindowMessage& m : Drain()) got.emplace_back(m.message, m.wParam);
  const std::vector<std::pair<uint32_t, uint64_t>> expected = {
      {WM_KEYDOWN, 0x11}, {WM_CHAR, u'w'}, {WM_KEYDOWN, 0x01}, {WM_CHAR, 27}, {WM_KEYUP, 0x11}, {WM_CHAR, u'x'}};
  EXPECT_EQ(got, expected);
}

// The filter given to SetWindowProc: only focus changes, close, moves and the Esc character are
// queued for the window.
bool WantsFocusCloseEscAndMoves(uint32_t msg, uint64_t wParam) {
  return msg == WM_CLOSE || msg == WM_SETFOCUS || msg == WM_KILLFOCUS || msg == WM_MOUSEMOVE ||
         (msg == WM_CHAR && wParam == 27);
}

TEST_F(Events, AWindowIsSentOnlyWhatItsProcedureActsOn) {
  alignas(64) static unsigned char storage[512] = {};
  auto* fake = reinterpret_cast<Window*>(storage);
  SetWindowProc(fake, RecordingProc, WantsFocusCloseEscAndMoves);
  struct Case {
    const char* what;
    void (*inject)();
    std::vector<uint32_t> queued;
  } cases[] = {
      {"key down and up", [] { InjectKey("A", true); InjectKey("A", false); }, {}},
      {"text", [] { InjectText("abc"); }, {}},
      {"Esc", [] { InjectKey("Escape", true); }, {WM_CHAR}},
      {"wheel and right button", [] { InjectWheel(1); InjectMouseButton(1, true); }, {}},
      {"moves", [] { InjectMouseMove(1, 1); InjectMouseMove(2, 2); }, {WM_MOUSEMOVE}},
      {"focus and close", [] { InjectFocus(false); InjectFocus(true); InjectClose(); InjectClose(); },
       {WM_KILLFOCUS, WM_SETFOCUS, WM_CLOSE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Esc queues only its WM_CHAR, the two moves coalesce into one WM_MOUSEMOVE, and the second
    // close merges with the pending one.
    c.inject();
    std::vector<uint32_t> got;
    for (const WindowMessage& m : Drain()) got.push_back(m.message);
    EXPECT_EQ(got, c.queued);
  }
  // What a thread posts is always queued.
  PostWindowMessage(fake, WM_USER + 5);
  WindowMessage m;
  ASSERT_TRUE(PeekWindowMessage(m));
  EXPECT_EQ(m.message, WM_USER + 5);
  // Removes the procedure so later tests don't route injected events to this static buffer.
  SetWindowProc(fake, nullptr);
}

TEST_F(Events, AFullQueueStillTakesCloseAndFocus) {
  // Posts until one is refused, filling the queue to its bound of 10000.
  while (PostWindowMessage(nullptr, WM_USER)) {
  }
  InjectKey("A", true);  // refused: the queue is full
  InjectFocus(false);
  InjectFocus(true);
  InjectClose();
  // Returns true although no second WM_CLOSE is added; the tail below holds one.
  EXPECT_TRUE(PostWindowMessage(nullptr, WM_CLOSE));  // the same close, pending once
  std::vector<uint32_t> tail;
  for (const WindowMessage& m : Drain())
    if (m.message != WM_USER) tail.push_back(m.message);
  EXPECT_EQ(tail, (std::vector<uint32_t>{WM_KILLFOCUS, WM_SETFOCUS, WM_CLOSE}));
}

TEST_F(Events, FocusLossReleasesEverythingHeld) {
  InjectKey("W", true);
  InjectMouseButton(1, true);
  InjectFocus(false);
  EXPECT_EQ(Key(0x11), 0);
  MouseState ms;
  PollMouse(ms);
  EXPECT_EQ(ms.buttons[1], 0);
  InjectFocus(true);
  InjectClose();
  InjectSystemCommand(SC_SCREENSAVE);
  auto msgs = Drain();
  // Two presses, then the four messages below: releasing held state on focus loss queues no key-up
  // or button-up.
  ASSERT_EQ(msgs.size(), 6u);
  EXPECT_EQ(msgs[2].message, WM_KILLFOCUS);
  EXPECT_EQ(msgs[3].message, WM_SETFOCUS);
  EXPECT_EQ(msgs[4].message, WM_CLOSE);
  EXPECT_EQ(msgs[5].message, WM_SYSCOMMAND);
  EXPECT_EQ(msgs[5].wParam, SC_SCREENSAVE);
}


TEST_F(Events, DispatchAndSendReachTheWindowProcedure) {
  // Stands for a window: the layer finds no desktop window behind it, so no
  // display is needed.
  alignas(64) static unsigned char storage[512] = {};
  auto* fake = reinterpret_cast<Window*>(storage);
  gSeen.clear();
  SetWindowProc(fake, RecordingProc);
  // The queued close names the window, and dispatching it returns RecordingProc's 7;
  // SendWindowMessage calls the procedure directly, without the queue.
  InjectClose();  // injected events go to the first window with a procedure
  WindowMessage m;
  ASSERT_TRUE(PeekWindowMessage(m));
  EXPECT_EQ(m.window, fake);
  EXPECT_EQ(DispatchWindowMessage(m), 7);
  EXPECT_EQ(SendWindowMessage(fake, WM_CHAR, 27), 0);
  EXPECT_EQ(gSeen, (std::vector<uint32_t>{WM_CLOSE, WM_CHAR}));
  // A window that loses its procedure loses its queued messages too.
  PostWindowMessage(fake, WM_USER + 1);
  // Detaching drops the pending WM_USER + 1, and sending to a window with no procedure returns 0.
  SetWindowProc(fake, nullptr);
  EXPECT_FALSE(PeekWindowMessage(m));
  EXPECT_EQ(SendWindowMessage(fake, WM_CLOSE), 0);
}

TEST_F(Events, PostingFromOtherThreadsLosesNothing) {
  // 4 threads post 500 each, 2000 in all, well below the bound, so none should be refused; wParam
  // carries the thread index and lParam its sequence number.
  constexpr int kThreads = 4, kEach = 500;
  std::vector<std::thread> threads;
  std::atomic<int> refused{0};
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &refused] {
      for (int i = 0; i < kEach; ++i)
        if (!PostWindowMessage(nullptr, WM_USER + 1000, static_cast<uint64_t>(t), i)) ++refused;
    });
  std::vector<int> next(kThreads, 0);
  int got = 0;
  WindowMessage m;
  while (got < kThreads * kEach) {
    // The main thread drains while the others post, yielding whenever the queue is momentarily
    // empty.
    if (!PeekWindowMessage(m)) {
      std::this_thread::yield();
      continue;
    }
    ASSERT_EQ(m.message, WM_USER + 1000);
    ASSERT_LT(m.wParam, static_cast<uint64_t>(kThreads));
    EXPECT_EQ(m.lParam, next[m.wParam]++);  // each thread's posts stay in order
    ++got;
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(refused.load(), 0);
}

TEST_F(Events, QueueIsBounded) {
  int accepted = 0;
  // Of 20000 posts exactly 10000 are taken; nothing is drained in between.
  for (int i = 0; i < 20000; ++i) accepted += PostWindowMessage(nullptr, WM_USER) ? 1 : 0;
  EXPECT_EQ(accepted, 10000);
}

TEST_F(Events, ScriptedInputArrivesAtItsPass) {
  const std::string script =
      "# intro\r\n"
      "2 press Return\r\n"
      "3 key Left_Ctrl down   # held\n"
      "3 key F7 down\n"
      "4 move 12 -3\n"
      "4 click left\n"
      "5 wheel 1\n"
      "5 text ok\n"
      "6 focus lost\n"
      "7 focus gained\n"
      "7 syscommand monitorpower\n"
      "8 close\n"
      "\n"
      "0 close\n"
      "x close\n"
      "9 key NoSuchKey down\n"
      "9 key A sideways\n"
      "9 button left\n"
      "9 jump\n"
      "9 move 1\n";
  std::string error;
  EXPECT_EQ(LoadInputScriptText(script, &error), 7);
  EXPECT_NE(error.find("line 14"), std::string::npos) << error;

  WindowMessage m;
  uint8_t k[256];
  MouseState ms;
  // Each iteration is one pass, one peek followed by the polls; "press" holds a key for its own
  // pass only, so Return is down at pass 2 and up at 3.
  for (int pass = 1; pass <= 9; ++pass) {
    PeekWindowMessage(m);
    PollKeyboard(k);
    PollMouse(ms);
    switch (pass) {
      case 1: EXPECT_EQ(k[0x1C], 0); break;
      case 2: EXPECT_EQ(k[0x1C], 0x80); break;
      case 3:
        EXPECT_EQ(k[0x1C], 0);
        EXPECT_EQ(k[0x1D], 0x80);
        EXPECT_EQ(k[0x41], 0x80);
        break;
      case 4:
        EXPECT_EQ(ms.dx, 12);
        EXPECT_EQ(ms.dy, -3);
        EXPECT_EQ(ms.buttons[0], 0x80);
        break;
      case 5:
        EXPECT_EQ(ms.buttons[0], 0);
        EXPECT_EQ(ms.dz, 120);
        break;
      // The focus loss at pass 6 released Left Ctrl, held since pass 3.
      case 6: EXPECT_EQ(k[0x1D], 0); break;  // focus loss let the keys go
      default: break;
    }
  }
  // Whatever is still queued comes out in order.
  std::vector<uint32_t> rest;
  while (PeekWindowMessage(m)) rest.push_back(m.message);
  // The close from pass 8 is still among the messages left in the queue.
  EXPECT_NE(std::find(rest.begin(), rest.end(), static_cast<uint32_t>(WM_CLOSE)), rest.end());
}

TEST_F(Events, ScriptFileFromDisk) {
  vtest::TempDir tmp;
  const auto path = tmp.Write("input.txt", std::string("1 key Escape down\n"));
  ASSERT_TRUE(LoadInputScript(path.string()));
  WindowMessage m;
  ASSERT_TRUE(PeekWindowMessage(m));
  EXPECT_EQ(m.message, WM_KEYDOWN);
  std::string error;
  // A missing file returns false and fills in the error text.
  EXPECT_FALSE(LoadInputScript((tmp.Path() / "missing.txt").string(), &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
