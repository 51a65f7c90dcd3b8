#include "core/app.h"

#include <GL/gl.h>

#include "actor/gui/gui_manager.h"
#include "core/engine.h"
#include "core/gl_window.h"
#include "core/input.h"
#include "core/intro.h"
#include "core/math/frustum.h"
#include "core/world.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "render/frustum_gl.h"
#include "render/shader_manager.h"

bool ZFrameTimer::Start() {
  plat::Clock& clock = plat::GetClock();
  frequency = clock.Frequency();
  if (frequency <= 0) return false;
  startCount = clock.Counter();
  lastCount = startCount;
  return true;
}

ZApp::ZApp(ZEngine* owner) : engine(owner) {
  window = new ZGLWindow(engine);
  input = new ZInputManager(engine);
  frameTimer = new ZFrameTimer(engine);
  world = new ZWorld(engine);
}

ZApp::~ZApp() {
  delete window;
  delete input;
  delete frameTimer;
  DestroyWorld();
}

void ZApp::DestroyWorld() {
  delete world;
  world = nullptr;
}

bool ZApp::CreateMainWindow() { return window->Create(u"Velmora ", engine->displayMode); }

int ZApp::LoadStage(int stage) {
  if (stage < 0 || stage > kLastStage) return 1;
  if (stageHook_) {
    if (stageHook_(stage) != 0) return 0;
  }
  int code = 0;
  switch (stage) {
    case 0:
      if (!graphicsReady) {
        // Images need no library start-up here; only the shaders do.
        engine->shaderManager->Init();
        graphicsReady = 1;
      }
      break;
    case 1:
      code = world->LoadTerrain();
      break;
    case 2:
      code = world->LoadStructuresAndScripts();
      break;
    case 3:
      code = world->SortModelLists();
      break;
    case 4:
      code = world->LoadActorTemplates();
      break;
    case 5:
      code = world->RestoreSavedGame();
      break;
    case 6:
      code = world->BuildCollisionTree();
      break;
    case 7:
      code = world->BuildGroundTree();
      break;
    case 8:
      code = world->BuildSceneTrees();
      break;
    case 9:
      code = world->GetGuiManager()->LoadUiFiles();
      break;
    case 10:
      world->StartAutoActions();
      break;
    case 11:
      if (!inputReady) {
        frameTimer->Start();
        if (!input->Init(engine->mainWindow, engine->moduleInstance, false, 0x11)) return 0;
        inputReady = 1;
      }
      engine->running = 1;
      engine->introShowing = 1;
      if (engine->intro) engine->intro->Next();
      break;
  }
  return code == 0 ? 1 : 0;
}

float ZApp::BeginFrame(float fixedFrameTime, bool useFixed) {
  if (engine->glContext) {
    CaptureProjection(*engine->frustum);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  int64_t now = plat::GetClock().Counter();
  if (useFixed) {
    frameTime = fixedFrameTime;
  } else {
    float delta = static_cast<float>(now - frameTimer->lastCount);
    frameTime = frameTimer->frequency > 0 ? delta / static_cast<float>(frameTimer->frequency) : 0.0f;
  }
  frameTimer->lastCount = now;
  if (engine->running && !engine->introShowing && !engine->gameOver) world->Update(frameTime);
  return frameTime;
}

void ZApp::ResetClock() {
  frameTimer->lastCount = plat::GetClock().Counter();
  frameTime = 0.0f;
}

void ZApp::Shutdown() {
  input->Shutdown();
  window->Destroy();
}

void ZApp::ProcessInput(bool play) {
  if (!input->IsInitialised()) return;
  input->Poll();
  engine->keyboardState = input->KeyboardState();
  if (input->IsKeyDown(kKeyEscape)) {
    // Esc closes the window, which ends the program.
    if (engine->mainWindow) {
      plat::SendWindowMessage(engine->mainWindow, plat::WM_CLOSE);
    } else {
      engine->quit = 1;
      engine->closeRequested = 1;
    }
  }
  bool enterDown = input->IsKeyDown(kKeyEnter);
  if (!play && engine->introShowing && enterDown && !enterWasDown_ && engine->intro) {
    if (engine->intro->Next() == -1) {
      engine->introShowing = 0;
      engine->intro->FreeImages();
    }
  }
  enterWasDown_ = enterDown;
}

void ZApp::Render() {
  if (!engine->focus) return;
  // The colour the next frame begins with: the world's own while it runs,
  // the loading colour before it runs and on the end screen.
  if (engine->glContext) {
    const ZColor3& c = engine->running && !engine->gameOver ? engine->backgroundColor : engine->loadingColor;
    glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f);
  }
  world->Render();
  if (engine->renderMode == kGlRender) window->SwapBuffers();
  engine->renderMode = kGlRender;
}
