// Keyboard and mouse devices, polled once per input pass from the event
// pump's device state.
#pragma once

#include <array>
#include <cstdint>

class ZEngine;

// Scan codes of the keys the program itself reads (PC set 1).
constexpr int kKeyEscape = 0x01;
constexpr int kKey1 = 0x02;
constexpr int kKey2 = 0x03;
constexpr int kKeyMinus = 0x0C;
constexpr int kKeyEquals = 0x0D;
constexpr int kKeyQ = 0x10;
constexpr int kKeyW = 0x11;
constexpr int kKeyE = 0x12;
constexpr int kKeyR = 0x13;
constexpr int kKeyI = 0x17;
constexpr int kKeyP = 0x19;
constexpr int kKeyEnter = 0x1C;
constexpr int kKeyLeftCtrl = 0x1D;
constexpr int kKeyA = 0x1E;
constexpr int kKeyS = 0x1F;
constexpr int kKeyD = 0x20;
constexpr int kKeyL = 0x26;
constexpr int kKeySpace = 0x39;
constexpr int kKeyF1 = 0x3B;
constexpr int kKeyF2 = 0x3C;
constexpr int kKeyF3 = 0x3D;
constexpr int kKeyF4 = 0x3E;
constexpr int kKeyF7 = 0x41;
constexpr int kKeyRightCtrl = 0x9D;
constexpr int kKeyUp = 0xC8;
constexpr int kKeyPageUp = 0xC9;
constexpr int kKeyLeft = 0xCB;
constexpr int kKeyRight = 0xCD;
constexpr int kKeyDown = 0xD0;
constexpr int kKeyPageDown = 0xD1;

// The mouse state of the last poll: relative motion, wheel (120 per notch)
// and four button bytes (bit 7 = pressed; 0 left, 1 right).
struct ZMouseState {
  int32_t dx = 0, dy = 0, dz = 0;
  uint8_t buttons[4] = {0, 0, 0, 0};
};

class ZInputManager {
 public:
  explicit ZInputManager(ZEngine* engine) : engine_(engine) {}
  ~ZInputManager() { Shutdown(); }
  ZInputManager(const ZInputManager&) = delete;
  ZInputManager& operator=(const ZInputManager&) = delete;

  // Mask bit 0x01 keyboard, 0x10 mouse. Success flag.
  bool Init(void* window, void* moduleInstance, bool exclusiveMouse, uint32_t deviceMask);
  bool Poll();
  bool IsKeyDown(int code) const;
  bool IsKeyUp(int code) const;
  void Unacquire();
  bool Shutdown();
  bool IsInitialised() const { return initialised_; }
  const uint8_t* KeyboardState() const { return keys_.data(); }
  bool HasMouse() const { return mouse_; }
  // The last poll's mouse state (all zero without a mouse).
  const ZMouseState& Mouse() const { return mouseState_; }
  bool IsButtonDown(int button) const {
    return mouse_ && button >= 0 && button < 4 && (mouseState_.buttons[button] & 0x80) != 0;
  }

 private:
  ZEngine* engine_;
  bool initialised_ = false;
  bool keyboard_ = false;
  bool mouse_ = false;
  std::array<uint8_t, 256> keys_{};
  ZMouseState mouseState_;
};
