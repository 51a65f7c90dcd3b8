// The program: start-up, one pass of the main loop at a time, shut-down.
// `main` runs StartUp, then Pass until it returns false, then ShutDown; tests
// drive the same steps pass by pass.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "core/engine.h"
#include "platform/output_file.h"
#include "platform/system.h"

class ZApp;

// The process's exit status: 0 when the run ends as a person ends it (Esc,
// closing the window, after a win or lose ending) or after
// VELMORA_MAX_FRAMES passes; otherwise what stopped it.
enum ZExitCode : int {
  kExitOk = 0,
  kExitFailure = 1,         // any other failure that ended the loop
  kExitSecondCopy = 2,      // another copy holds the lock
  kExitBadInstallation = 3, // the data root reads "no path"
  kExitProjectError = 4,    // no models or scripts folder
  kExitIntroScript = 5,     // the intro script is missing or failed
  kExitNoWindow = 6,        // the main window or its GL context failed
  kExitLoadFailed = 7,      // "Initialization failed"
};

struct ZProgramOptions {
  ZVariantFlags variants;
  std::string lockFile;         // empty: the default lock file
  long maxFrames = -1;          // quit after this many passes; -1: never
  bool useFixedFrameTime = false;
  float fixedFrameTime = 0.0f;  // seconds per frame when used
  // A file that gets the eye position of every play pass, a line as each
  // pass ends, made anew as the run starts; empty: none.
  std::string cameraLog;

  // VELMORA_MAX_FRAMES, VELMORA_FIXED_DT and VELMORA_CAMERA_LOG; anything
  // unset or malformed leaves the default.
  static ZProgramOptions FromEnvironment();
};

class ZProgram {
 public:
  explicit ZProgram(ZProgramOptions options = ZProgramOptions::FromEnvironment());
  virtual ~ZProgram();
  ZProgram(const ZProgram&) = delete;
  ZProgram& operator=(const ZProgram&) = delete;

  // Everything up to the main loop. False when the program ends here (the
  // loop must not run); ShutDown is still to be called.
  bool StartUp(std::string_view commandLine);
  // One pass of the main loop. False once the quit flag is set.
  bool Pass();
  void ShutDown();
  // StartUp, passes until quit, ShutDown. The process's exit code. A
  // variant with a start-up of its own (the package player) replaces it.
  virtual int Run(std::string_view commandLine);
  // What the run so far ends with (ZExitCode); final after ShutDown.
  int ExitCode() const { return exitCode_; }

  ZEngine* Engine() const { return engine_; }
  ZApp* App() const { return app_.get(); }
  int LoadStageCounter() const { return loadStage_; }
  long PassCount() const { return passes_; }

 protected:
  // The first step of every run, before anything can end it: a file-size
  // limit fails a write instead of ending the program.
  void BeginRun();
  // The run's outputs begin once nothing can refuse it for another copy
  // (the instance lock is held, or off): the camera log is made anew, and
  // an earlier screenshot at VELMORA_SCREENSHOT's path is gone, so that
  // whatever ends the run the files there are its own. A copy refused
  // never gets here: the files of the copy that runs stay as they are.
  void BeginOutputs();
  // The screenshot that a run which drew no frame cannot write is said.
  void SayWhyNoScreenshot();
  void ShowProjectError(ZStringView firstLines);
  // One copy at a time: takes the instance lock (the options' lock file,
  // else in `folder`, the run's private folder, else in the one found now).
  // False when it cannot be had, after saying why: another copy holds it,
  // or the reason (the folder named).
  bool TakeInstanceLock(const plat::PrivateDir* folder = nullptr);
  bool ReadIntroScript();
  // False when the intro script is missing: the pass ends there.
  bool Reload();
  // One pass of the intro's pictures after the load: the current one shown
  // (input read, the frame drawn); none left ends them.
  void ShowIntroPicture(float dt, bool fixed);
  // One pass of play, the same in every program: input with the play keys,
  // the frame with the world's update (cameras and actors move here), its
  // picture unless that update ended the game, the camera log.
  void PlayFrame(float dt, bool fixed);
  // One pass of the end screen: the win or lose picture, else its text.
  void ShowEndScreen(float dt, bool fixed);
  // One line of the camera log, written at once: the pass number and the
  // eye position.
  void LogCamera();
  // Keeps the first reason the run failed.
  void Fail(ZExitCode code) {
    if (exitCode_ == kExitOk) exitCode_ = code;
  }

  ZProgramOptions options_;
  ZEngine* engine_ = nullptr;
  std::unique_ptr<ZApp> app_;
  plat::InstanceLock lock_;
  bool socketControl_ = false;
  int loadStage_ = 0;
  long passes_ = 0;
  plat::LineLog cameraLog_;
  std::string screenshot_;  // VELMORA_SCREENSHOT's path as the outputs began
  bool shutDown_ = false;
  int exitCode_ = kExitOk;
};
