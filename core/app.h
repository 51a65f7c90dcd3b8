// The application object: owns the main window, the input devices, the frame
// timer and the world; runs the twelve load stages one per loop pass, begins
// each frame, handles input and renders.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/text.h"

class ZCamera;
struct ZColor3;
class ZEngine;
class ZGLWindow;
class ZInputManager;
class ZTestImageList;
class ZWorld;

// Frame time from the performance counter.
class ZFrameTimer {
 public:
  explicit ZFrameTimer(ZEngine* engine) : engine(engine) {}
  // Reads the counter frequency (false without one) and the start count.
  bool Start();

  ZEngine* engine;
  int64_t startCount = 0;
  int64_t frequency = 0;
  int64_t lastCount = 0;
};

class ZApp {
 public:
  static constexpr int kLastStage = 11;

  explicit ZApp(ZEngine* engine);
  ~ZApp();
  ZApp(const ZApp&) = delete;
  ZApp& operator=(const ZApp&) = delete;

  // The main window with the title "Velmora " in the engine's display mode.
  bool CreateMainWindow();
  // Stage 0..11; 1 on success, 0 on failure. Above 11: nothing, 1.
  int LoadStage(int stage);
  // Returns the frame time: the fixed one when asked, else measured.
  float BeginFrame(float fixedFrameTime, bool useFixed);
  void ResetClock();
  // Input devices, then the window, its context and the display mode.
  void Shutdown();
  // One input pass: device state to the engine's flags and commands.
  void ProcessInput(bool play);
  // Draws and presents one frame (mono, stereo composite or the screens
  // before the world runs).
  void Render();
  // Writes "stereoLog.txt" in the project's scripts folder from the current
  // camera, whole or not at all. False when it was not written (a failed
  // write is said, ZEngine::WriteRunFile).
  bool WriteStereoLog();
  // Frame-dump mode: reads up to 20 test images "<base>000.bmp" ... once.
  void LoadTestImages();
  // Base of the test image names; empty: "bmpTest\test" in the temporary
  // folder.
  ZString testImageBase;
  // Draws view v of the stereo pass instead of the world (tests).
  void SetViewRenderHook(std::function<void(int)> hook) { viewRenderHook_ = std::move(hook); }

  // Deletes the world now (the shut-down frees it before the engine and the
  // GL context it may still use).
  void DestroyWorld();

  // Runs before each load stage; a non-zero result fails the stage as a
  // world operation's error code would. For tests and tools.
  using StageHook = std::function<int(int stage)>;
  void SetStageHook(StageHook hook) { stageHook_ = std::move(hook); }

  ZEngine* engine;
  ZGLWindow* window = nullptr;
  ZInputManager* input = nullptr;
  ZFrameTimer* frameTimer = nullptr;
  ZWorld* world = nullptr;
  uint8_t graphicsReady = 0;
  uint8_t inputReady = 0;
  float frameTime = 0.0f;
  uint32_t lastTick = 0;
  uint32_t stereoAccumulatedMs = 0;
  int32_t stereoRepeatMs = 50;
  uint8_t stereoLogLatch = 0;
  ZTestImageList* testImages = nullptr;

 private:
  void RenderStereo(ZCamera& camera, const ZColor3& sceneColor);
  void RenderTestImage();

  StageHook stageHook_;
  std::function<void(int)> viewRenderHook_;
  // Latches of the input pass (each set while its key is down, consumed on
  // the first pass the key is up).
  bool enterLatch_ = false;
  bool f1Latch_ = false;
  bool f2Latch_ = false;
  bool f3Latch_ = false;
  bool f4Latch_ = false;
  bool spaceLatch_ = false;
  bool iLatch_ = false;
  bool ctrlRLatch_ = false;
  bool ctrlPLatch_ = false;
  bool leftReleasedLatch_ = true;
  bool stereoTickStarted_ = false;
};
