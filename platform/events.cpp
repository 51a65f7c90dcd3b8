#include "platform/events.h"
#include "platform/socket.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/input_script.h"
#include "platform/sdl_internal.h"
#include "platform/text.h"

namespace plat {

namespace {

// Messages waiting for the main loop, posted from any thread. Bounded so a
// loop that never drains cannot grow it without end.
constexpr size_t kQueueLimit = 10000;

struct State {
  std::mutex mutex;  // guards the queue: PostWindowMessage may come from any thread
  std::deque<WindowMessage> queue;

  // UI thread only from here on.
  struct Proc {
    Window* window;
    WindowProc proc;
    MessageFilter wants;
  };
  std::vector<Proc> procs;
  // The last key-down was an auto-repeat: the text it types is one too.
  bool repeatText = false;
  uint8_t keys[256] = {};
  MouseState mouse;
  Point cursor;
  bool ignoreSystem = false;
  uint32_t pass = 0;
};

State& S() {
  static State* s = new State;  // outlives static destructors of callers
  return *s;
}

Window* InputWindow() {
  auto& s = S();
  return s.procs.empty() ? nullptr : s.procs.front().window;
}

// Messages that end the program or pause it: a full queue still takes them.
bool MustKeep(uint32_t message) {
  return message == WM_CLOSE || message == WM_SETFOCUS || message == WM_KILLFOCUS;
}

// Queues under the lock; false when the bound refuses the message.
bool PushLocked(State& s, const WindowMessage& m) {
  if (m.message == WM_CLOSE) {
    // One pending close is as good as many.
    for (const WindowMessage& q : s.queue)
      if (q.message == WM_CLOSE && q.window == m.window) return true;
  }
  if (s.queue.size() >= kQueueLimit && !MustKeep(m.message)) return false;
  s.queue.push_back(m);
  return true;
}

// A message of the desktop (SDL's or injected) for the main loop.
void Enqueue(const WindowMessage& m) {
  auto& s = S();
  // Nothing acts on it: queueing it would only delay what follows.
  for (const auto& p : s.procs)
    if (p.window == m.window && p.wants && !p.wants(m.message, m.wParam)) return;
  std::lock_guard<std::mutex> lock(s.mutex);
  if (m.message == WM_MOUSEMOVE) {
    // Only the latest position matters; it goes behind what came before it.
    for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
      if (it->message == WM_MOUSEMOVE && it->window == m.window) {
        s.queue.erase(it);
        break;
      }
    }
  }
  PushLocked(s, m);
}

void Enqueue(Window* w, uint32_t msg, uint64_t wp = 0, int64_t lp = 0) { Enqueue(WindowMessage{w, msg, wp, lp}); }

// PC set-1 scan codes (the codes DirectInput uses), extended keys with bit 7.
uint8_t SetOneCode(SDL_Scancode sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
    static const uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                        0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                        0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    return letters[sc - SDL_SCANCODE_A];
  }
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) return static_cast<uint8_t>(0x02 + (sc - SDL_SCANCODE_1));
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) return static_cast<uint8_t>(0x3B + (sc - SDL_SCANCODE_F1));
  switch (sc) {
    case SDL_SCANCODE_RETURN: return 0x1C;
    case SDL_SCANCODE_ESCAPE: return 0x01;
    case SDL_SCANCODE_BACKSPACE: return 0x0E;
    case SDL_SCANCODE_TAB: return 0x0F;
    case SDL_SCANCODE_SPACE: return 0x39;
    case SDL_SCANCODE_MINUS: return 0x0C;
    case SDL_SCANCODE_EQUALS: return 0x0D;
    case SDL_SCANCODE_LEFTBRACKET: return 0x1A;
    case SDL_SCANCODE_RIGHTBRACKET: return 0x1B;
    case SDL_SCANCODE_BACKSLASH: return 0x2B;
    case SDL_SCANCODE_NONUSHASH: return 0x2B;
    case SDL_SCANCODE_SEMICOLON: return 0x27;
    case SDL_SCANCODE_APOSTROPHE: return 0x28;
    case SDL_SCANCODE_GRAVE: return 0x29;
    case SDL_SCANCODE_COMMA: return 0x33;
    case SDL_SCANCODE_PERIOD: return 0x34;
    case SDL_SCANCODE_SLASH: return 0x35;
    case SDL_SCANCODE_CAPSLOCK: return 0x3A;
    case SDL_SCANCODE_F11: return 0x57;
    case SDL_SCANCODE_F12: return 0x58;
    case SDL_SCANCODE_F13: return 0x64;
    case SDL_SCANCODE_F14: return 0x65;
    case SDL_SCANCODE_F15: return 0x66;
    case SDL_SCANCODE_PRINTSCREEN: return 0xB7;
    case SDL_SCANCODE_SCROLLLOCK: return 0x46;
    case SDL_SCANCODE_PAUSE: return 0xC5;
    case SDL_SCANCODE_INSERT: return 0xD2;
    case SDL_SCANCODE_HOME: return 0xC7;
    case SDL_SCANCODE_PAGEUP: return 0xC9;
    case SDL_SCANCODE_DELETE: return 0xD3;
    case SDL_SCANCODE_END: return 0xCF;
    case SDL_SCANCODE_PAGEDOWN: return 0xD1;
    case SDL_SCANCODE_RIGHT: return 0xCD;
    case SDL_SCANCODE_LEFT: return 0xCB;
    case SDL_SCANCODE_DOWN: return 0xD0;
    case SDL_SCANCODE_UP: return 0xC8;
    case SDL_SCANCODE_NUMLOCKCLEAR: return 0x45;
    case SDL_SCANCODE_KP_DIVIDE: return 0xB5;
    case SDL_SCANCODE_KP_MULTIPLY: return 0x37;
    case SDL_SCANCODE_KP_MINUS: return 0x4A;
    case SDL_SCANCODE_KP_PLUS: return 0x4E;
    case SDL_SCANCODE_KP_ENTER: return 0x9C;
    case SDL_SCANCODE_KP_1: return 0x4F;
    case SDL_SCANCODE_KP_2: return 0x50;
    case SDL_SCANCODE_KP_3: return 0x51;
    case SDL_SCANCODE_KP_4: return 0x4B;
    case SDL_SCANCODE_KP_5: return 0x4C;
    case SDL_SCANCODE_KP_6: return 0x4D;
    case SDL_SCANCODE_KP_7: return 0x47;
    case SDL_SCANCODE_KP_8: return 0x48;
    case SDL_SCANCODE_KP_9: return 0x49;
    case SDL_SCANCODE_KP_0: return 0x52;
    case SDL_SCANCODE_KP_PERIOD: return 0x53;
    case SDL_SCANCODE_KP_EQUALS: return 0x8D;
    case SDL_SCANCODE_NONUSBACKSLASH: return 0x56;
    case SDL_SCANCODE_APPLICATION: return 0xDD;
    case SDL_SCANCODE_LCTRL: return 0x1D;
    case SDL_SCANCODE_LSHIFT: return 0x2A;
    case SDL_SCANCODE_LALT: return 0x38;
    case SDL_SCANCODE_LGUI: return 0xDB;
    case SDL_SCANCODE_RCTRL: return 0x9D;
    case SDL_SCANCODE_RSHIFT: return 0x36;
    case SDL_SCANCODE_RALT: return 0xB8;
    case SDL_SCANCODE_RGUI: return 0xDC;
    default: return 0;
  }
}

Window* EventWindow(Uint32 windowID) {
  SDL_Window* sdl = windowID && SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetWindowFromID(windowID) : nullptr;
  Window* w = WindowOfSdl(sdl);
  return w ? w : InputWindow();
}

void ReleaseAll() {
  auto& s = S();
  std::memset(s.keys, 0, sizeof s.keys);
  std::memset(s.mouse.buttons, 0, sizeof s.mouse.buttons);
}

uint64_t ButtonFlags() {
  const auto& b = S().mouse.buttons;
  uint64_t flags = 0;
  if (b[0]) flags |= MK_LBUTTON;
  if (b[1]) flags |= MK_RBUTTON;
  if (b[2]) flags |= MK_MBUTTON;
  return flags;
}

int ButtonIndex(Uint8 sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    default: return -1;
  }
}

// The one translation every event takes, SDL's and injected ones alike.
void Translate(const SDL_Event& e) {
  auto& s = S();
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const bool down = e.type == SDL_KEYDOWN;
      const uint8_t code = SetOneCode(e.key.keysym.scancode);
      if (code) s.keys[code] = down ? 0x80 : 0;
      // A held key repeats; its state already says it is down.
      s.repeatText = down && e.key.repeat != 0;
      if (s.repeatText) break;
      Window* w = EventWindow(e.key.windowID);
      Enqueue(w, down ? WM_KEYDOWN : WM_KEYUP, code, static_cast<int64_t>(code) << 16);
      if (down) {
        // Keys that type a control character (no text event comes for them).
        uint64_t ch = 0;
        switch (e.key.keysym.scancode) {
          case SDL_SCANCODE_ESCAPE: ch = 27; break;
          case SDL_SCANCODE_RETURN:
          case SDL_SCANCODE_KP_ENTER: ch = 13; break;
          case SDL_SCANCODE_BACKSPACE: ch = 8; break;
          case SDL_SCANCODE_TAB: ch = 9; break;
          default: break;
        }
        if (ch) Enqueue(w, WM_CHAR, ch, static_cast<int64_t>(code) << 16);
      }
      break;
    }
    case SDL_TEXTINPUT: {
      if (s.repeatText) {
        s.repeatText = false;
        break;
      }
      Window* w = EventWindow(e.text.windowID);
      for (char16_t c : Utf8ToUtf16(e.text.text)) Enqueue(w, WM_CHAR, c, 0);
      break;
    }
    case SDL_MOUSEMOTION: {
      s.mouse.dx += e.motion.xrel;
      s.mouse.dy += e.motion.yrel;
      s.cursor = {e.motion.x, e.motion.y};
      Enqueue(EventWindow(e.motion.windowID), WM_MOUSEMOVE, ButtonFlags(), PackXY(e.motion.x, e.motion.y));
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const bool down = e.type == SDL_MOUSEBUTTONDOWN;
      const int i = ButtonIndex(e.button.button);
      if (i < 0) break;
      s.mouse.buttons[i] = down ? 0x80 : 0;
      s.cursor = {e.button.x, e.button.y};
      static const uint32_t downMsg[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
      static const uint32_t upMsg[] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
      if (i < 3) Enqueue(EventWindow(e.button.windowID), down ? downMsg[i] : upMsg[i], ButtonFlags(), PackXY(e.button.x, e.button.y));
      break;
    }
    case SDL_MOUSEWHEEL: {
      int y = e.wheel.y;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
      s.mouse.dz += y * 120;
      Enqueue(EventWindow(e.wheel.windowID), WM_MOUSEWHEEL, static_cast<uint64_t>(static_cast<int64_t>(y) * 120), PackXY(s.cursor.x, s.cursor.y));
      break;
    }
    case SDL_WINDOWEVENT: {
      // News of a window that is gone (its focus lost as it was destroyed)
      // can arrive after it: it is no concern of the window made since,
      // which a lost focus would pause or, in the screensaver, end.
      if (e.window.windowID && SDL_WasInit(SDL_INIT_VIDEO) && !SDL_GetWindowFromID(e.window.windowID)) break;
      Window* w = EventWindow(e.window.windowID);
      switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED: Enqueue(w, WM_SETFOCUS); break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          // Keys and buttons let go elsewhere never report their release here.
          ReleaseAll();
          Enqueue(w, WM_KILLFOCUS);
          break;
        case SDL_WINDOWEVENT_CLOSE: Enqueue(w, WM_CLOSE); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: Enqueue(w, WM_SIZE, 0, PackXY(e.window.data1, e.window.data2)); break;
        default: break;
      }
      break;
    }
    case SDL_QUIT:
      // The desktop (or an interrupt) asks the program to end: the main window
      // closes as if its close button was used.
      if (Window* w = InputWindow()) Enqueue(w, WM_CLOSE);
      break;
    default: break;
  }
}

bool IsSystemInput(Uint32 type) {
  switch (type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
    case SDL_WINDOWEVENT:
      return true;
    default:
      return false;
  }
}

Uint32 InputWindowId() {
  SDL_Window* w = SdlOf(InputWindow());
  return w && SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetWindowID(w) : 0;
}

// SDL's scancode of a key name (blanks may be written as '_'), or
// SDL_SCANCODE_UNKNOWN.
SDL_Scancode ScancodeOfName(std::string_view name) {
  std::string spaced(name);
  std::replace(spaced.begin(), spaced.end(), '_', ' ');
  return SDL_GetScancodeFromName(spaced.c_str());
}

}  // namespace

bool IsKeyName(std::string_view name) { return ScancodeOfName(name) != SDL_SCANCODE_UNKNOWN; }

uint8_t ScanCodeFromKeyName(std::string_view name) { return SetOneCode(ScancodeOfName(name)); }

void SetWindowProc(Window* window, WindowProc proc, MessageFilter wants) {
  auto& procs = S().procs;
  auto it = std::find_if(procs.begin(), procs.end(), [&](const auto& p) { return p.window == window; });
  if (!proc) {
    if (it != procs.end()) procs.erase(it);
    // Messages for a window that is gone must not reach a later one.
    auto& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.queue.erase(std::remove_if(s.queue.begin(), s.queue.end(), [&](const WindowMessage& m) { return m.window == window; }),
                  s.queue.end());
    return;
  }
  if (it != procs.end()) *it = State::Proc{window, proc, wants};
  else procs.push_back(State::Proc{window, proc, wants});
}

int64_t DefWindowProc(Window*, uint32_t, uint64_t, int64_t) { return 0; }

void PumpEvents() {
  auto& s = S();
  // Watched sockets (the control channel) report even without video.
  PollWatchedSockets();
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  // A scripted run is driven by its script alone, and so is a test that
  // shares its virtual screen with others (their windows take the focus).
  static const bool desktopOff = [] {
    const char* v = std::getenv("VELMORA_DESKTOP_INPUT");
    const char* script = std::getenv("VELMORA_INPUT");
    return (v && std::strcmp(v, "off") == 0) || (script && *script);
  }();
  const bool ignore = s.ignoreSystem || desktopOff || IsScriptedRun();
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    // Closing stays possible: a person can always end a scripted run.
    const bool isClose = e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE);
    if (ignore && IsSystemInput(e.type) && !isClose) continue;
    Translate(e);
  }
}

bool PeekWindowMessage(WindowMessage& out) {
  auto& s = S();
  ++s.pass;
  InjectScriptedInput(s.pass);
  PumpEvents();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.queue.empty()) return false;
  out = s.queue.front();
  s.queue.pop_front();
  return true;
}

bool TakeWindowMessage(Window* window, WindowMessage& out) {
  auto& s = S();
  PumpEvents();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
    if (it->window != window) continue;
    out = *it;
    s.queue.erase(it);
    return true;
  }
  return false;
}

int64_t DispatchWindowMessage(const WindowMessage& m) { return SendWindowMessage(m.window, m.message, m.wParam, m.lParam); }

int64_t SendWindowMessage(Window* window, uint32_t message, uint64_t wParam, int64_t lParam) {
  for (const auto& p : S().procs)
    if (p.window == window) return p.proc(window, message, wParam, lParam);
  return DefWindowProc(window, message, wParam, lParam);
}

bool PostWindowMessage(Window* window, uint32_t message, uint64_t wParam, int64_t lParam) {
  auto& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  return PushLocked(s, WindowMessage{window, message, wParam, lParam});
}

uint32_t PassNumber() { return S().pass; }

void ResetEvents() {
  auto& s = S();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.queue.clear();
  }
  ReleaseAll();
  s.mouse = MouseState{};
  s.cursor = {};
  s.repeatText = false;
  s.pass = 0;
  ClearInputScript();
}

void IgnoreSystemInput(bool ignore) { S().ignoreSystem = ignore; }

void PollKeyboard(uint8_t state[256]) {
  PumpEvents();
  std::memcpy(state, S().keys, 256);
}

void PollMouse(MouseState& out) {
  PumpEvents();
  auto& m = S().mouse;
  out = m;
  m.dx = m.dy = m.dz = 0;
}

Point CursorPosition() { return S().cursor; }

bool InjectKey(std::string_view keyName, bool down, bool repeat) {
  const SDL_Scancode sdlScancode = ScancodeOfName(keyName);
  if (sdlScancode == SDL_SCANCODE_UNKNOWN) return false;
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = InputWindowId();
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = down && repeat ? 1 : 0;
  e.key.keysym.scancode = sdlScancode;
  Translate(e);
  return true;
}

void InjectText(const std::string& utf8) {
  // SDL's text events carry at most 31 bytes: longer text comes in pieces,
  // never split inside a character.
  constexpr size_t kMax = sizeof(SDL_TextInputEvent::text) - 1;
  size_t at = 0;
  while (at < utf8.size()) {
    size_t n = std::min(kMax, utf8.size() - at);
    while (n > 0 && at + n < utf8.size() && (static_cast<unsigned char>(utf8[at + n]) & 0xC0) == 0x80) --n;
    if (n == 0) n = std::min(kMax, utf8.size() - at);
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = InputWindowId();
    std::memcpy(e.text.text, utf8.data() + at, n);
    e.text.text[n] = '\0';
    Translate(e);
    at += n;
  }
}

void InjectMouseMove(int32_t dx, int32_t dy) {
  auto& s = S();
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = InputWindowId();
  e.motion.xrel = dx;
  e.motion.yrel = dy;
  e.motion.x = s.cursor.x + dx;
  e.motion.y = s.cursor.y + dy;
  Translate(e);
}

void InjectMouseButton(int button, bool down) {
  static const Uint8 sdlButtons[] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE};
  if (button < 0 || button > 2) return;
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = InputWindowId();
  e.button.button = sdlButtons[button];
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = S().cursor.x;
  e.button.y = S().cursor.y;
  Translate(e);
}

void InjectWheel(int32_t notches) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = InputWindowId();
  e.wheel.y = notches;
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  Translate(e);
}

void InjectFocus(bool gained) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = InputWindowId();
  e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
  Translate(e);
}

void InjectClose() {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = InputWindowId();
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  Translate(e);
}

void InjectSystemCommand(uint64_t command) { Enqueue(InputWindow(), WM_SYSCOMMAND, command, 0); }

}  // namespace plat
