/*
 * Runs the program from loading to frames. The constructor creates the window, input manager,
 * frame timer and world. LoadStage then takes stages 0 to 11: 0 starts the shaders, 1 to 10 load
 * the world, and 11 starts the timer and input and sets the engine running with the intro shown.
 * Per frame, BeginFrame measures time and updates the world, ProcessInput turns device state into
 * engine flags, and Render draws. They share the engine's flags (running, introShowing, gameOver,
 * the mouse button and click state) and the timer's last count.
 */
#include "core/app.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <cstdlib>
#include <string>

#include <cmath>
#include <cstdio>
#include <vector>

#include "actor/gui/gui_manager.h"
#include "core/engine.h"
#include "core/gl_window.h"
#include "core/input.h"
#include "core/intro.h"
#include "foundation/io/file_loader.h"
#include "core/test_image_list.h"
#include "foundation/math/frustum.h"
#include "core/world.h"
#include "platform/clock.h"
#include "platform/events.h"
#include "render/camera.h"
#include "render/frustum_gl.h"
#include "render/shader_manager.h"

bool ZFrameTimer::Start() {
  plat::Clock& clock = plat::GetClock();
  frequency = clock.Frequency();
  // Without a frequency the counts stay untouched, and measured frame times in BeginFrame come out
  // as 0.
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
  delete testImages;
  DestroyWorld();
}

void ZApp::DestroyWorld() {
  delete world;
  world = nullptr;
}

bool ZApp::CreateMainWindow() { return window->Create(u"Velmora ", engine->displayMode); }

int ZApp::LoadStage(int stage) {
  // An out-of-range stage reports success and does nothing.
  if (stage < 0 || stage > kLastStage) return 1;
  if (stageHook_) {
    // A hook's non-zero result fails the stage before any of its work runs.
    if (stageHook_(stage) != 0) return 0;
  }
  int code = 0;
  switch (stage) {
    case 0:
      // The flag keeps a repeated stage 0 from starting the shaders twice.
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
      // Until input starts, each retry of this stage restarts the timer too. After that, a
      // repeated stage 11 only sets the flags and moves the intro on.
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
  // World loaders give 0 on success, so any other code becomes this method's 0 for failure.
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
    // Counts over frequency give seconds: 166,667 counts at 10,000,000 a second is about 0.0167.
    float delta = static_cast<float>(now - frameTimer->lastCount);
    frameTime = frameTimer->frequency > 0 ? delta / static_cast<float>(frameTimer->frequency) : 0.0f;
  }
  // This runs in fixed mode too, so a later measured frame spans one frame, not the whole time
  // spent on fixed ones.
  frameTimer->lastCount = now;
  // The world moves only once running, with the intro gone and before game over. The time is
  // returned either way.
  if (engine->running && !engine->introShowing && !engine->gameOver) world->Update(frameTime);
  return frameTime;
}

void ZApp::ResetClock() {
  // Measuring restarts from now, so time spent before this call never reaches a frame as one large
  // step.
  frameTimer->lastCount = plat::GetClock().Counter();
  frameTime = 0.0f;
}

void ZApp::Shutdown() {
  input->Shutdown();
  window->Destroy();
}

namespace {

// A toggle acts on the first pass the key is up after a press.
bool ReleasedAfterPress(bool down, bool& latch) {
  if (down) {
    latch = true;
    return false;
  }
  if (!latch) return false;
  latch = false;
  return true;
}

}  // namespace

void ZApp::ProcessInput(bool play) {
  ZEngine& e = *engine;
  // Motion is zeroed first so that each early return below leaves no motion from an earlier pass.
  e.mouseDx = 0;
  e.mouseDy = 0;
  if (e.inputLess || !input->IsInitialised()) return;
  input->Poll();
  e.keyboardState = input->KeyboardState();
  auto down = [this](int code) { return input->IsKeyDown(code); };
  const bool ctrl = down(kKeyLeftCtrl) || down(kKeyRightCtrl);
  ZCamera* camera = world ? world->currentCamera : nullptr;

  // Only the left Ctrl reloads: the right one is left for the host's keys.
  if (e.running && play && down(kKeyLeftCtrl) && down(kKeyF7)) {
    e.reloadRequest = 1;
    // The reload pass handles nothing else.
    return;
  }

  if (e.introShowing) {
    // One image per press: the intro moves on when Enter is let go.
    if (down(kKeyEnter)) {
      enterLatch_ = true;
    } else if (enterLatch_) {
      enterLatch_ = false;
      if (e.intro && e.intro->Next() == -1) {
        e.introShowing = 0;
        e.intro->FreeImages();
      }
    }
    // While the intro shows, the mouse, movement and toggle keys are not read.
    return;
  }

  const ZMouseState& mouse = input->Mouse();
  e.mouseWheel = input->HasMouse() ? mouse.dz : 0;

  bool inside = true;
  // In design mode the mouse counts only while the cursor is inside the screen rectangle, unless
  // the window is being dragged. Outside it, the button flags keep their values.
  if (e.dllDesignMode && !e.windowDrag) {
    const plat::Point p = plat::CursorPosition();
    inside = p.x >= 0 && p.y >= 0 && p.x < e.screenWidth && p.y < e.screenHeight;
  }
  const bool viewer = (camera && camera->IsViewerMode()) || e.modelRotate;

  bool dragFlag = false;
  if (inside) {
    if (input->IsButtonDown(1)) e.selectedActor = nullptr;
    // mouseButtonState is 0 for idle, 1 for held, 2 for dragged and 3 for released without a drag.
    // A 3 lasts one pass, and a release below turns 1 into 3 and 2 into 0.
    if (e.mouseButtonState == 3) e.mouseButtonState = 0;
    const bool leftDown = input->IsButtonDown(0);
    e.leftButtonUp = input->HasMouse() && !leftDown;
    e.leftButtonDown = leftDown;
    e.leftButtonPressed = leftDown;
    if (leftDown && e.mouseButtonState != 2 && e.mouseButtonState != 3) e.mouseButtonState = 1;
    e.mouseDx = mouse.dx;
    e.mouseDy = mouse.dy;
    // A drag needs more than the threshold on either axis in one pass. In normal mode a move of 12
    // drags and 5 does not; in viewer mode or during a window drag, 2 is enough.
    const float threshold = (viewer || e.windowDrag) ? 1.0f : 10.0f;
    dragFlag = leftDown && (std::fabs(static_cast<float>(mouse.dx)) > threshold ||
                            std::fabs(static_cast<float>(mouse.dy)) > threshold);
    e.dragging = dragFlag;
    if (e.mouseButtonState == 1 && dragFlag) e.mouseButtonState = 2;
    if (!leftDown) {
      leftReleasedLatch_ = true;
    } else if (!leftReleasedLatch_) {
      e.leftButtonPressed = 0;
    }
    if (e.leftButtonPressed) leftReleasedLatch_ = false;
    if (e.mouseButtonState == 2 && !leftDown) {
      e.mouseButtonState = 0;
    } else if (e.mouseButtonState == 1 && !leftDown) {
      e.mouseButtonState = 3;
    }
  }

  // In design mode at full screen the movement flags keep their last values.
  if (!(e.dllDesignMode && e.displayMode == kDisplayFullscreen)) {
    e.moveLeft = down(kKeyLeft) || down(kKeyA);
    e.moveRight = down(kKeyRight) || down(kKeyD);
    e.moveForward = down(kKeyW);
    e.moveBack = down(kKeyS);
    e.moveQ = down(kKeyQ);
    e.moveE = down(kKeyE);
    e.movePageUp = down(kKeyPageUp);
    e.movePageDown = down(kKeyPageDown);
    e.moveUpArrow = down(kKeyUp);
    e.moveDownArrow = down(kKeyDown);
    e.moveR = down(kKeyR);
  }

  if (ReleasedAfterPress(down(kKeyF1), f1Latch_)) e.showFrameRate = !e.showFrameRate;
  if (ReleasedAfterPress(down(kKeyF2), f2Latch_)) e.showTriangleCount = !e.showTriangleCount;
  if (e.stereo) {
    if (ReleasedAfterPress(down(kKeyF3), f3Latch_)) e.showCameraInfo = !e.showCameraInfo;
    if (ReleasedAfterPress(down(kKeyF4), f4Latch_)) {
      e.cameraMoveMode = !e.cameraMoveMode;
      if (camera) camera->ToggleMoveMode();
    }
  }
  if (ReleasedAfterPress(down(kKeySpace), spaceLatch_)) e.jumpRequest = !e.jumpRequest;
  if (ReleasedAfterPress(down(kKeyI), iLatch_)) e.iKeyToggle = !e.iKeyToggle;

  if (down(kKeyEscape)) {
    if (e.mainWindow) {
      plat::SendWindowMessage(e.mainWindow, plat::WM_CLOSE);
    } else {
      e.quit = 1;
      e.closeRequested = 1;
    }
  }

  if (inside) {
    if (!viewer) {
      // Normal mode: the click fires on the press; a release arms the next.
      if (e.clickArmed && e.mouseButtonState == 1 && !dragFlag) e.clickPending = 1;
      if (e.mouseButtonState == 3) e.clickArmed = 1;
    } else {
      // Viewer mode: a press arms; the release of an undragged press fires.
      if (e.clickArmed && e.mouseButtonState == 3 && !dragFlag) e.clickPending = 1;
      if (e.mouseButtonState == 1) e.clickArmed = 1;
    }
  }
  if (e.displayMode == kDisplayChild && e.clickPending) {
    const plat::Point p = plat::CursorPosition();
    // In the child display mode a pending click is dropped once the cursor has left the screen.
    if (p.x < 0 || p.y < 0 || p.x > e.screenWidth || p.y > e.screenHeight) e.clickPending = 0;
  }

  // Ctrl+R and Ctrl+P: the letter's release while Ctrl is still held.
  if (ctrl && down(kKeyR)) {
    ctrlRLatch_ = true;
  } else if (ctrlRLatch_) {
    ctrlRLatch_ = false;
    // Nothing happens when Ctrl was let go before the letter.
    if (ctrl && camera) camera->PlayAnimationIndex(0);
  }
  if (ctrl && down(kKeyP)) {
    ctrlPLatch_ = true;
  } else if (ctrlPLatch_) {
    ctrlPLatch_ = false;
    if (ctrl) e.pause = e.pause ? 0 : 1;
  }

  if (e.stereo) {
    const uint32_t now = plat::GetClock().Ticks();
    // Unsigned subtraction keeps the difference right across a tick wrap. The first stereo pass
    // only starts the count.
    if (stereoTickStarted_) stereoAccumulatedMs += now - lastTick;
    stereoTickStarted_ = true;
    if (camera) {
      const bool one = down(kKey1);
      const bool two = down(kKey2);
      const bool minus = down(kKeyMinus);
      const bool equals = down(kKeyEquals);
      auto step = [&](bool held, auto action) {
        // One accumulator serves all four adjustments: a held pair acts once more than
        // stereoRepeatMs (50) have gathered, then the count starts over.
        if (held && stereoAccumulatedMs > static_cast<uint32_t>(stereoRepeatMs)) {
          action();
          stereoAccumulatedMs = 0;
        }
      };
      step(one && minus, [&] { camera->StepDepthScale(false); });
      step(one && equals, [&] { camera->StepDepthScale(true); });
      step(two && minus, [&] { camera->Step3DTo2D(false); });
      step(two && equals, [&] { camera->Step3DTo2D(true); });
      // Held Ctrl+R also resets the stereo settings on every pass, besides playing animation 0 on
      // release.
      if (ctrl && down(kKeyR)) camera->ResetStereo();
    }
    lastTick = now;

    // After a write, the next pass only clears the latch, so a held Ctrl+L writes every other
    // pass.
    if (stereoLogLatch) {
      stereoLogLatch = 0;
    } else if (ctrl && down(kKeyL)) {
      WriteStereoLog();
      stereoLogLatch = 1;
    }
  }

  if (e.playerVariant) {
    // Only these six are cleared, after being read; the arrows, page keys and R stay as read.
    e.moveLeft = e.moveRight = e.moveForward = e.moveBack = e.moveQ = e.moveE = 0;
  }
}

bool ZApp::WriteStereoLog() {
  ZCamera* camera = world ? world->currentCamera : nullptr;
  if (!camera) return false;
  char text[512];
  const int n = std::snprintf(text, sizeof text,
                              "Depth Scale: %f\r\n3D to 2D: %f\r\nEye Separation: %f\r\n"
                              "Image Plane Distance: %f\r\nCamera FOV: %f",
                              camera->depthScale, camera->factor3DTo2D, camera->eyeSeparation,
                              camera->imagePlaneZ, camera->fieldOfView);
  // A formatting failure, or text that would not fit in 512 bytes, writes nothing.
  if (n <= 0 || n >= static_cast<int>(sizeof text)) return false;
  // The text is ASCII: each byte becomes one UTF-16LE unit.
  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(n) * 2);
  for (int i = 0; i < n; ++i) {
    bytes.push_back(static_cast<uint8_t>(text[i]));
    bytes.push_back(0);
  }
  // In the run's write folder (the project folder, unless the player says
  // otherwise), whole or not at all: an earlier log stays as it was when
  // this one cannot be written (which is said).
  return engine->WriteRunFile(u"scripts\\stereoLog.txt",
                              std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())) == 0;
}

namespace {

void SetClearColor(const ZColor3& c) {
  glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f);
}

}  // namespace

void ZApp::Render() {
  ZEngine& e = *engine;
  // A window without the focus costs nothing and shows nothing new.
  if (!e.focus) return;
  if (e.frameDumpTest && testImages) {
    RenderTestImage();
    return;
  }
  ZCamera* camera = world ? world->currentCamera : nullptr;
  // After game over, the scene is cleared with the loading colour.
  const ZColor3& sceneColor = e.gameOver ? e.loadingColor : e.backgroundColor;
  if (e.running && e.stereo && camera && camera->viewsBuilt) {
    RenderStereo(*camera, sceneColor);
    return;
  }
  if (e.running) {
    SetClearColor(sceneColor);
    world->Render();
    // Buffers swap only in GL render mode, which is then set again, so any other mode skips one
    // present.
    if (e.renderMode == kGlRender) window->SwapBuffers();
    e.renderMode = kGlRender;
    return;
  }
  SetClearColor(e.loadingColor);
  if (e.stereo) {
    // The loading and intro screens: the overlay alone, no strip.
    glDisable(GL_TEXTURE_2D);
    if (world && world->guiManager) world->guiManager->Draw();
    window->SwapBuffers();
    return;
  }
  world->Render();
  if (e.renderMode == kGlRender) window->SwapBuffers();
  e.renderMode = kGlRender;
}

void ZApp::RenderStereo(ZCamera& camera, const ZColor3& sceneColor) {
  ZEngine& e = *engine;
  const int n = static_cast<int>(camera.views.size());
  for (int v = 0; v < n; ++v) {
    // The world renders with viewIndex naming the view being drawn; after the loop it is -1.
    e.viewIndex = v;
    ZCamera* view = camera.GetViewCamera(v);
    if (!view) continue;
    view->ApplyViewFrustum();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    view->ApplyView();
    SetClearColor(sceneColor);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (viewRenderHook_) {
      viewRenderHook_(v);
    } else {
      world->Render();
    }
    // View 0 lands at the top of the strip, the last view at the bottom.
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(camera.GetViewTexture()));
    // Each view is copied into its band of the strip texture. With 8 views, view 0 goes to y = 7 x
    // viewHeight and view 7 to y = 0.
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, (n - 1 - v) * e.viewHeight, 0, 0, e.viewWidth, e.viewHeight);
    glViewport(0, 0, e.screenWidth, e.screenHeight);
  }

  e.viewIndex = -1;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Above project version 1, the field of view is scaled by height over width (0.5625 at 1920 x
  // 1080). The near and far planes bracket the distance 1 from the eye at z = 1 to the quad at z =
  // 0.
  const float a = e.projectVersion > 1.0f && e.screenWidth > 0
                      ? static_cast<float>(e.screenHeight) / static_cast<float>(e.screenWidth)
                      : 1.0f;
  const double aspect = e.screenHeight > 0 ? static_cast<double>(e.screenWidth) / e.screenHeight : 1.0;
  gluPerspective(camera.fieldOfView * a, aspect, 0.999, 1.001);
  gluLookAt(0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // The last view's camera transform is still loaded: the quad must not
  // move with it, or the composite lands off the screen.
  glLoadIdentity();
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_TEXTURE_2D);
  ZShaderManager* shaders = e.shaderManager;
  auto resetUnits = [&] {
    // With shaders, texturing is turned off on units 1 and 2 so only unit 0 feeds the quad.
    if (!e.shadersAvailable) return;
    for (GLenum unit : {GL_TEXTURE2, GL_TEXTURE1}) {
      glActiveTexture(unit);
      glDisable(GL_TEXTURE_2D);
    }
    glActiveTexture(GL_TEXTURE0);
  };
  resetUnits();
  // Using a missing program fails silently, so ask first.
  if (!shaders || !shaders->HasShader(u"mix8")) {
    e.ShowMessage(u"Incorrect Configuration",
                  u"Incorrect Monitor Configuration.\nPlease Reconcile Configuration Utility with Correct "
                  u"Primary Monitor");
    // The pop balances the push above, and this frame is not presented.
    e.quit = 1;
    glPopMatrix();
    return;
  }
  shaders->UseShader(u"mix8", 0);
  shaders->BindTexture(static_cast<uint32_t>(camera.GetViewTexture()));
  glPushMatrix();
  glBegin(GL_QUADS);
  glTexCoord2f(0.0f, 1.0f);
  glVertex3f(-1.0f, 1.0f, 0.0f);
  glTexCoord2f(0.0f, 0.0f);
  glVertex3f(-1.0f, -1.0f, 0.0f);
  glTexCoord2f(1.0f, 0.0f);
  glVertex3f(1.0f, -1.0f, 0.0f);
  glTexCoord2f(1.0f, 1.0f);
  glVertex3f(1.0f, 1.0f, 0.0f);
  glEnd();
  glPopMatrix();
  resetUnits();
  shaders->UseShader(u"fixedfunction", 0);
  // Restores the last view's model-view matrix pushed above.
  glPopMatrix();

  glDisable(GL_TEXTURE_2D);
  if (world->guiManager) world->guiManager->Draw();
  if (e.renderMode == kGlRender) window->SwapBuffers();
  e.renderMode = kGlRender;
}

void ZApp::LoadTestImages() {
  if (testImages) return;
  testImages = new ZTestImageList;
  testImages->AddSlots(20);
  ZString base = testImageBase;
  if (base.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = tmp && *tmp ? tmp : "/tmp";
    base = ZString(folder.begin(), folder.end()) + u"\\bmpTest\\test";
  }
  // Each slot needs a whole screen of 3-byte pixels: 640 x 480 needs 921,600 bytes after the
  // offset.
  const int64_t need = static_cast<int64_t>(engine->screenWidth) * engine->screenHeight * 3;
  for (int i = 0; i < 20; ++i) {
    char number[8];
    std::snprintf(number, sizeof number, "%03d.bmp", i);
    ZString path = base;
    for (const char* c = number; *c; ++c) path += static_cast<char16_t>(*c);
    ZFileLoader loader(engine);
    uint8_t* bytes = nullptr;
    // A missing or unreadable file ends loading, so if 005 is missing, 006 to 019 stay empty.
    if (loader.ReadBinaryFile(path, &bytes, true) != 0 || !bytes) break;
    const int64_t size = loader.Size();
    // The pixel offset comes from the file: a slot takes it only when a
    // whole screen of pixels follows it.
    if (size < 14 || need <= 0) continue;
    // The little-endian 32-bit value at byte 10 is the BMP pixel offset. With offset 54 and a 640
    // x 480 screen, the file needs at least 921,654 bytes.
    const uint32_t offset = static_cast<uint32_t>(bytes[10]) | static_cast<uint32_t>(bytes[11]) << 8 |
                            static_cast<uint32_t>(bytes[12]) << 16 | static_cast<uint32_t>(bytes[13]) << 24;
    if (offset >= static_cast<uint64_t>(size) || static_cast<int64_t>(offset) + need > size) continue;
    // The slot takes the file's bytes, with a pointer into them at the offset.
    std::unique_ptr<uint8_t[]> file = loader.TakeBytes();
    const uint8_t* pixels = file.get() + offset;
    testImages->Set(i, std::move(file), pixels);
  }
}

void ZApp::RenderTestImage() {
  ZEngine& e = *engine;
  // A dx of 10 moves two images. Past either end the index jumps to the other end, so 23 becomes
  // 0, not 3.
  e.testImageIndex += e.mouseDx / 5;
  if (e.testImageIndex > 19) e.testImageIndex = 0;
  if (e.testImageIndex < 0) e.testImageIndex = 19;
  glViewport(0, 0, e.screenWidth, e.screenHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0.0, e.screenWidth, 0.0, e.screenHeight, -2.0, 2.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // An empty slot leaves the screen black.
  if (const uint8_t* pixels = testImages->Get(e.testImageIndex)) {
    glRasterPos2i(0, 0);
    // Rows of 3-byte pixels need not be a multiple of 4 bytes long, so alignment is 1 for the draw
    // and is then set back to 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glDrawPixels(e.screenWidth, e.screenHeight, GL_BGR, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  }
  window->SwapBuffers();
}
