// The one engine object: settings, shared state bytes, tables and the
// engine-wide managers. Every manager keeps its owning engine.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/text.h"

struct SDL_Window;

class ZEngine {
 public:
  ZEngine();
  ~ZEngine();
  ZEngine(const ZEngine&) = delete;
  ZEngine& operator=(const ZEngine&) = delete;

  // The message funnel: a box owned by the main window with an OK button,
  // skipped while the silent flag is set.
  void ShowMessage(ZStringView caption, ZStringView text);

  // Suppresses every message of the system.
  uint8_t silent = 0;
  // Owner of the funnel's boxes once the main window exists.
  SDL_Window* mainWindow = nullptr;
};
