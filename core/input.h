// Keyboard and mouse devices, polled once per input pass from the event
// pump's device state.
#pragma once

#include <array>
#include <cstdint>

class ZEngine;

// Scan codes of the keys the program itself reads (PC set 1).
constexpr int kKeyEscape = 0x01;
constexpr int kKeyEnter = 0x1C;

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

 private:
  ZEngine* engine_;
  bool initialised_ = false;
  bool keyboard_ = false;
  bool mouse_ = false;
  std::array<uint8_t, 256> keys_{};
};
