// The GUI layout reader on an arbitrary scripts\layout.vui in a project
// folder that also holds an image, with a live actor the layout may name;
// then the overlay runs a few frames: updates, events to every id, clicks
// all over the screen, and the reset's clear.
#include <sys/stat.h>

#include <cstdlib>

#include "actor/actor.h"
#include "actor/actor_manager.h"
#include "actor/gui/gui_manager.h"
#include "core/engine.h"
#include "core/world.h"
#include "fuzz_support.h"
#include "platform/paths.h"
#include "render/camera.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceMessages();
  static const std::string folder = [] {
    const std::string f = fuzz::ScratchFolder() + "/project";
    ::mkdir(f.c_str(), 0700);
    ::mkdir((f + "/scripts").c_str(), 0700);
    ::mkdir((f + "/textures").c_str(), 0700);
    // A 1 x 1 TGA that the "path" values may name.
    static const uint8_t image[] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0, 10, 20, 30};
    fuzz::WriteFile(f + "/textures/map.tga", image, sizeof image);
    return f;
  }();
  fuzz::WriteFile(folder + "/scripts/layout.vui", data, size);
  plat::ClearPathCache();

  static ZEngine* engine = [] {
    auto* e = new ZEngine();
    e->silent = 1;
    e->projectFolder = fuzz::ToZ(folder);
    e->screenWidth = 1024;
    e->screenHeight = 768;
    e->showGameTimer = 1;
    e->showTimeLimit = 1;
    e->timeLimit = 60.0f;
    e->mapBounds = {-100, 100, 100, -100};
    e->mapWidth = e->mapHeight = 200.0f;
    return e;
  }();
  static ZWorld* world = [] {
    auto* w = new ZWorld(engine);
    auto* camera = new ZCamera(engine);
    w->cameras.push_back(camera);
    w->currentCamera = camera;
    auto* t = new ZActor(engine);
    t->firstName = t->secondName = u"hero";
    w->actorManager->AddTemplate(t);
    w->actorManager->SpawnActor(t, ZVec3(), ZVec3(), nullptr, u"hero");
    return w;
  }();

  ZGuiManager* gui = world->guiManager;
  engine->running = 1;
  engine->guiPause = 0;
  gui->CreateLoadingScreen(ZColor3(255, 0, 0), ZColor3(0, 0, 0));
  const int rc = gui->LoadUiFiles();
  if (rc != 0 && rc != 1 && rc != 4) std::abort();
  gui->SetRotateMapMarker(size & 1);
  for (int frame = 0; frame < 3; ++frame) gui->Update(0.25f);
  bool show = true;
  float value = 55.0f;
  const int32_t last = gui->NextId();
  for (int32_t id = last - 20; id < last; ++id) {
    gui->SendEvent(GUI_EVENT_SLIDER_VALUE, id, &value);
    gui->SendEvent(GUI_EVENT_NUMBER, id, &value);
    gui->SendEvent(GUI_EVENT_SHOW, id, &show);
    gui->SendEvent(GUI_EVENT_SHOW_STICKY, id, &show);
  }
  for (int y = 0; y < 768; y += 96)
    for (int x = 0; x < 1024; x += 128) {
      engine->cursorX = x;
      engine->cursorY = y;
      gui->SendEvent(GUI_EVENT_CLICK, -1, nullptr);
    }
  gui->Update(0.25f);
  gui->Clear();
  return 0;
}
