/*
 * Polls the platform's keyboard into a 256-byte key table and its mouse into a snapshot, each only
 * if Init's mask enabled that device. Key queries test bit 0x80 of a key's byte.
 */
#include "core/input.h"

#include "platform/events.h"

bool ZInputManager::Init(void*, void*, bool, uint32_t deviceMask) {
  keyboard_ = (deviceMask & 0x01) != 0;
  mouse_ = (deviceMask & 0x10) != 0;
  keys_.fill(0);
  initialised_ = true;
  return true;
}

bool ZInputManager::Poll() {
  if (keyboard_) plat::PollKeyboard(keys_.data());
  if (mouse_) {
    plat::MouseState m;
    plat::PollMouse(m);
    mouseState_.dx = m.dx;
    mouseState_.dy = m.dy;
    mouseState_.dz = m.dz;
    for (int i = 0; i < 4; ++i) mouseState_.buttons[i] = m.buttons[i];
  }
  return true;
}

bool ZInputManager::IsKeyDown(int code) const {
  if (!keyboard_ || code < 0 || code > 255) return false;
  return (keys_[code] & 0x80) != 0;
}

bool ZInputManager::IsKeyUp(int code) const {
  // Without a keyboard or with a code outside 0..255, IsKeyUp answers false just like IsKeyDown,
  // so it is not simply the opposite of IsKeyDown.
  if (!keyboard_ || code < 0 || code > 255) return false;
  return (keys_[code] & 0x80) == 0;
}

void ZInputManager::Unacquire() {
  keys_.fill(0);
  mouseState_ = ZMouseState{};
}

bool ZInputManager::Shutdown() {
  // The destructor calls this, so a manager that was never initialised, or was already shut down,
  // returns at once.
  if (!initialised_) return true;
  Unacquire();
  keyboard_ = false;
  mouse_ = false;
  initialised_ = false;
  return true;
}
