// The event pump: window messages for the main loop, and the keyboard and
// mouse state that the input pass polls.
//
// Every call that pumps drains all of SDL's pending events. Each event
// updates the device state (a 256-byte keyboard state indexed by PC set-1
// scan codes, extended keys with bit 7 set; relative mouse motion, wheel and
// buttons) and may queue window messages. The main loop takes one message
// per pass with PeekWindowMessage, so the queue must not back up behind
// input: key auto-repeats are not queued (the keyboard state already holds
// the key), at most one mouse move per window is pending (a newer one
// replaces it, at the back), and a window whose procedure names the messages
// it acts on (SetWindowProc's filter) is sent no others from the desktop.
// Close and focus messages are never dropped, however full the queue. Tests
// and scripted runs (platform/input_script.h) inject events through the same
// translation as SDL's own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

struct Window;  // platform/sdl_video.h

// Window messages.
enum : uint32_t {
  WM_NULL = 0x0000,
  WM_CREATE = 0x0001,
  WM_SIZE = 0x0005,           // lParam: width | height << 16
  WM_SETFOCUS = 0x0007,
  WM_KILLFOCUS = 0x0008,
  WM_CLOSE = 0x0010,
  WM_GETMINMAXINFO = 0x0024,  // lParam: MinMaxInfo*
  WM_KEYDOWN = 0x0100,        // wParam: scan code
  WM_KEYUP = 0x0101,
  WM_CHAR = 0x0102,           // wParam: UTF-16 code unit
  WM_SYSCOMMAND = 0x0112,     // wParam: SC_*
  WM_MOUSEMOVE = 0x0200,      // lParam: x | y << 16 in client pixels; wParam: MK_* buttons
  WM_LBUTTONDOWN = 0x0201,
  WM_LBUTTONUP = 0x0202,
  WM_RBUTTONDOWN = 0x0204,
  WM_RBUTTONUP = 0x0205,
  WM_MBUTTONDOWN = 0x0207,
  WM_MBUTTONUP = 0x0208,
  WM_MOUSEWHEEL = 0x020A,     // wParam: wheel delta (120 per notch)
  WM_USER = 0x0400,           // first message number free for the program
};
enum : uint64_t { MK_LBUTTON = 0x1, MK_RBUTTON = 0x2, MK_MBUTTON = 0x10 };
// System commands (WM_SYSCOMMAND): requests the desktop makes of a window.
enum : uint64_t { SC_MINIMIZE = 0xF020, SC_SCREENSAVE = 0xF140, SC_MONITORPOWER = 0xF170 };

struct Point {
  int32_t x = 0, y = 0;
};
// The size limits a window procedure may set on WM_GETMINMAXINFO.
struct MinMaxInfo {
  Point maxSize, maxPosition, minTrackSize, maxTrackSize;
};

inline int64_t PackXY(int32_t x, int32_t y) {
  return static_cast<int64_t>((static_cast<uint32_t>(y) & 0xFFFF) << 16 | (static_cast<uint32_t>(x) & 0xFFFF));
}
inline int32_t LowWord(int64_t l) { return static_cast<int16_t>(l & 0xFFFF); }
inline int32_t HighWord(int64_t l) { return static_cast<int16_t>((l >> 16) & 0xFFFF); }

struct WindowMessage {
  Window* window = nullptr;
  uint32_t message = WM_NULL;
  uint64_t wParam = 0;
  int64_t lParam = 0;
};

using WindowProc = int64_t (*)(Window* window, uint32_t message, uint64_t wParam, int64_t lParam);
// True for a message the procedure acts on.
using MessageFilter = bool (*)(uint32_t message, uint64_t wParam);

// Gives a window its procedure; null removes it. The first window with a
// procedure receives injected events and SDL's quit request. With a filter,
// the desktop's messages that the filter refuses are not queued for the
// window (posted messages always are); without one, every message is.
void SetWindowProc(Window* window, WindowProc proc, MessageFilter wants = nullptr);
// The default processing of a message: nothing, 0.
int64_t DefWindowProc(Window* window, uint32_t message, uint64_t wParam, int64_t lParam);

// One pass of the main loop: injects this pass's scripted events (see
// platform/input_script.h), drains SDL's events, then removes the oldest
// queued message. False when the queue is empty.
bool PeekWindowMessage(WindowMessage& out);
// A modal window's own loop: drains SDL's events, then removes the oldest
// queued message for `window` (others stay queued). The main loop's pass
// count and its scripted input are left alone. False when none is queued.
bool TakeWindowMessage(Window* window, WindowMessage& out);
// Runs the message's window procedure (DefWindowProc when it has none).
int64_t DispatchWindowMessage(const WindowMessage& msg);
// Calls the window's procedure at once, on this thread.
int64_t SendWindowMessage(Window* window, uint32_t message, uint64_t wParam = 0, int64_t lParam = 0);
// Queues a message; safe from any thread. False when the queue is full
// (close and focus messages are taken even then).
bool PostWindowMessage(Window* window, uint32_t message, uint64_t wParam = 0, int64_t lParam = 0);

// Drains SDL's events into the device state and the queue.
void PumpEvents();
// Number of PeekWindowMessage calls so far (the main loop's pass number).
uint32_t PassNumber();
// Empties the queue and the device state; the pass counter starts again.
// Tests call it between cases.
void ResetEvents();
// Drops the desktop's own keyboard, mouse and focus events (not its close
// requests); only injected and scripted events count. Also in force when
// VELMORA_DESKTOP_INPUT=off (the tests: their windows share one virtual
// screen and take the focus from each other) or VELMORA_INPUT is set.
void IgnoreSystemInput(bool ignore);

// --- Device state ----------------------------------------------------------

// Copies the 256-byte keyboard state (bit 7 set = key down) after pumping.
void PollKeyboard(uint8_t state[256]);
// Mouse motion since the previous poll, wheel movement (120 per notch) and
// button bytes (bit 7 = pressed; 0 left, 1 right, 2 middle, 3 extra).
struct MouseState {
  int32_t dx = 0, dy = 0, dz = 0;
  uint8_t buttons[4] = {0, 0, 0, 0};
};
void PollMouse(MouseState& out);
// Pointer position in client pixels of the window it was last seen in.
Point CursorPosition();

// Keys are named as SDL names them ("Escape", "Return", "Left Ctrl", "A",
// "F7", "Up", "Keypad Enter", ...), without regard to case; a blank may be
// written as '_'.
bool IsKeyName(std::string_view name);
// The set-1 scan code of a named key (0 when it has none or the name is
// unknown).
uint8_t ScanCodeFromKeyName(std::string_view name);

// --- Injection ----------------------------------------------------------------

// Each goes through the translation SDL's events take. False for a key name
// that names no key (nothing is injected). `repeat` marks a key-down as the
// keyboard's auto-repeat of a held key.
bool InjectKey(std::string_view keyName, bool down, bool repeat = false);
void InjectText(const std::string& utf8);
void InjectMouseMove(int32_t dx, int32_t dy);
void InjectMouseButton(int button, bool down);  // 0 left, 1 right, 2 middle
void InjectWheel(int32_t notches);
void InjectFocus(bool gained);
void InjectClose();
// Requests that have no desktop source here: SC_SCREENSAVE, SC_MONITORPOWER.
void InjectSystemCommand(uint64_t command);

}  // namespace plat
