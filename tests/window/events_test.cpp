#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/events.h"
#include "support/test_support.h"

using namespace plat;

namespace {

class Events : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEvents();
    IgnoreSystemInput(true);
  }
  void TearDown() override {
    ResetEvents();
    IgnoreSystemInput(false);
  }
  std::vector<WindowMessage> Drain() {
    std::vector<WindowMessage> out;
    WindowMessage m;
    while (PeekWindowMessage(m)) out.push_back(m);
    return out;
  }
  uint8_t Key(uint8_t code) {
    uint8_t k[256];
    PollKeyboard(k);
    return k[code];
  }
};

TEST_F(Events, KeysLandOnSetOneScanCodes) {
  struct Case {
    SDL_Scancode sdl;
    uint8_t code;
  } cases[] = {
      {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_A, 0x1E},      {SDL_SCANCODE_W, 0x11},
      {SDL_SCANCODE_Z, 0x2C},      {SDL_SCANCODE_Q, 0x10},      {SDL_SCANCODE_1, 0x02},
      {SDL_SCANCODE_0, 0x0B},      {SDL_SCANCODE_MINUS, 0x0C},  {SDL_SCANCODE_EQUALS, 0x0D},
      {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_SPACE, 0x39},  {SDL_SCANCODE_F1, 0x3B},
      {SDL_SCANCODE_F7, 0x41},     {SDL_SCANCODE_F12, 0x58},    {SDL_SCANCODE_LCTRL, 0x1D},
      {SDL_SCANCODE_RCTRL, 0x9D},  {SDL_SCANCODE_UP, 0xC8},     {SDL_SCANCODE_DOWN, 0xD0},
      {SDL_SCANCODE_LEFT, 0xCB},   {SDL_SCANCODE_RIGHT, 0xCD},  {SDL_SCANCODE_PAGEUP, 0xC9},
      {SDL_SCANCODE_PAGEDOWN, 0xD1}, {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_L, 0x26},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(SDL_GetScancodeName(c.sdl));
    EXPECT_EQ(ScanCodeFromSdl(c.sdl), c.code);
    InjectKey(c.sdl, true);
    EXPECT_EQ(Key(c.code), 0x80);
    InjectKey(c.sdl, false);
    EXPECT_EQ(Key(c.code), 0);
  }
  // Left and right Ctrl are told apart: only the left one reloads.
  InjectKey(SDL_SCANCODE_RCTRL, true);
  EXPECT_EQ(Key(0x1D), 0);
  EXPECT_EQ(ScanCodeFromSdl(SDL_SCANCODE_UNKNOWN), 0);
  EXPECT_EQ(ScanCodeFromSdl(100000), 0);
}

TEST_F(Events, OneMessagePerPassInOrder) {
  InjectKey(SDL_SCANCODE_ESCAPE, true);
  InjectKey(SDL_SCANCODE_ESCAPE, false);
  InjectText("h\xC3\xA9");
  WindowMessage m;
  ASSERT_TRUE(PeekWindowMessage(m));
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
  EXPECT_EQ(PassNumber(), 6u);

  // Long text reaches the window whole, character by character.
  std::string longText;
  for (int i = 0; i < 20; ++i) longText += "\xC3\xA9x";  // 60 bytes, 40 characters
  InjectText(longText);
  std::u16string got;
  while (PeekWindowMessage(m)) got += static_cast<char16_t>(m.wParam);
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
  EXPECT_EQ(ms.dx, 11);
  EXPECT_EQ(ms.dy, 8);
  EXPECT_EQ(ms.dz, -240);
  EXPECT_EQ(ms.buttons[0], 0x80);
  EXPECT_EQ(ms.buttons[1], 0);
  PollMouse(ms);  // motion is per poll, buttons are state
  EXPECT_EQ(ms.dx, 0);
  EXPECT_EQ(ms.dz, 0);
  EXPECT_EQ(ms.buttons[0], 0x80);

  auto msgs = Drain();
  ASSERT_EQ(msgs.size(), 4u);
  EXPECT_EQ(msgs[0].message, WM_MOUSEMOVE);  // three moves became one, the latest
  EXPECT_EQ(LowWord(msgs[0].lParam), 4);
  EXPECT_EQ(HighWord(msgs[0].lParam), 8);
  EXPECT_EQ(msgs[1].message, WM_LBUTTONDOWN);
  EXPECT_EQ(msgs[2].message, WM_MOUSEMOVE);
  EXPECT_EQ(msgs[2].wParam, MK_LBUTTON);
  EXPECT_EQ(msgs[3].message, WM_MOUSEWHEEL);
}

TEST_F(Events, FocusLossReleasesEverythingHeld) {
  InjectKey(SDL_SCANCODE_W, true);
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
  ASSERT_EQ(msgs.size(), 6u);
  EXPECT_EQ(msgs[2].message, WM_KILLFOCUS);
  EXPECT_EQ(msgs[3].message, WM_SETFOCUS);
  EXPECT_EQ(msgs[4].message, WM_CLOSE);
  EXPECT_EQ(msgs[5].message, WM_SYSCOMMAND);
  EXPECT_EQ(msgs[5].wParam, SC_SCREENSAVE);
}

std::vector<uint32_t> gSeen;
int64_t RecordingProc(SDL_Window*, uint32_t msg, uint64_t, int64_t) {
  gSeen.push_back(msg);
  return msg == WM_CLOSE ? 7 : 0;
}

TEST_F(Events, DispatchAndSendReachTheWindowProcedure) {
  // Stands for a window: SDL, when it is up, looks inside and finds no window
  // there, so no display is needed.
  alignas(64) static unsigned char storage[512] = {};
  auto* fake = reinterpret_cast<SDL_Window*>(storage);
  gSeen.clear();
  SetWindowProc(fake, RecordingProc);
  InjectClose();  // injected events go to the first window with a procedure
  WindowMessage m;
  ASSERT_TRUE(PeekWindowMessage(m));
  EXPECT_EQ(m.window, fake);
  EXPECT_EQ(DispatchWindowMessage(m), 7);
  EXPECT_EQ(SendWindowMessage(fake, WM_CHAR, 27), 0);
  EXPECT_EQ(gSeen, (std::vector<uint32_t>{WM_CLOSE, WM_CHAR}));
  // A window that loses its procedure loses its queued messages too.
  PostWindowMessage(fake, WM_USER + 1);
  SetWindowProc(fake, nullptr);
  EXPECT_FALSE(PeekWindowMessage(m));
  EXPECT_EQ(SendWindowMessage(fake, WM_CLOSE), 0);
}

TEST_F(Events, PostingFromOtherThreadsLosesNothing) {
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
      case 6: EXPECT_EQ(k[0x1D], 0); break;  // focus loss let the keys go
      default: break;
    }
  }
  // Whatever is still queued comes out in order.
  std::vector<uint32_t> rest;
  while (PeekWindowMessage(m)) rest.push_back(m.message);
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
  EXPECT_FALSE(LoadInputScript((tmp.Path() / "missing.txt").string(), &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
