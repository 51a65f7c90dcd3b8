#include "core/program.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "actor/gui/gui_manager.h"
#include "core/app.h"
#include "core/gl_window.h"
#include "core/intro.h"
#include "core/registry_keys.h"
#include "core/saved_game.h"
#include "core/world.h"
#include "media/sound_manager.h"
#include "platform/message_box.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/saved_game_dialog.h"
#include "render/texture_manager.h"

namespace {

// Paths are read from the registry whole, however long.
constexpr size_t kWholeValue = std::numeric_limits<size_t>::max();

void StripOneTrailingSeparator(ZString& path) {
  if (!path.empty() && (path.back() == u'\\' || path.back() == u'/')) path.pop_back();
}

// What the message that finds no project says of the folder: which folder
// it lacks, and the store value the project folder comes from (or that the
// stores give none, and it is the folder the program was started in).
ZString ProjectFolderLacks(ZStringView folder, ZStringView lacks) {
  using plat::Hive;
  using plat::RegStatus;
  ZString value;
  ZString source;
  if (plat::RegReadString(Hive::LocalMachine, regkeys::kDataPaths, regkeys::kPath, value, kWholeValue) ==
      RegStatus::Ok) {
    source = plat::RegValueName(Hive::LocalMachine, regkeys::kDataPaths, regkeys::kPath) + u", followed by \\Level.";
  } else if (plat::RegReadString(Hive::LocalMachine, regkeys::kInstallPaths, regkeys::kPath, value, kWholeValue) ==
                 RegStatus::Ok &&
             !value.empty()) {
    source = plat::RegValueName(Hive::LocalMachine, regkeys::kInstallPaths, regkeys::kPath) +
             u", followed by \\Level (there is no value \"Path\" of [" + regkeys::kDataPaths + u"]).";
  } else {
    source = u"the folder the program was started in, followed by \\Level (" +
             plat::Utf8ToUtf16(plat::RegistryFile(Hive::LocalMachine)) + u" gives no value \"Path\" of [" +
             regkeys::kDataPaths + u"] or of [" + regkeys::kInstallPaths + u"]).";
  }
  return u"\nThe project folder " + ZString(folder) + u" has no " + ZString(lacks) + u" folder. It is " + source;
}

void ShowMissingIntroScript() {
  plat::ShowMessageBox(u"Script Error", u"Missing Intro Script!\nAborting.", plat::MsgButtons::Ok,
                       plat::MsgIcon::None, nullptr);
}

}  // namespace

ZProgramOptions ZProgramOptions::FromEnvironment() {
  ZProgramOptions o;
  std::string frames = plat::GetEnv("VELMORA_MAX_FRAMES");
  if (!frames.empty()) {
    char* end = nullptr;
    long n = std::strtol(frames.c_str(), &end, 10);
    if (end && *end == '\0' && n >= 0) o.maxFrames = n;
  }
  std::string dt = plat::GetEnv("VELMORA_FIXED_DT");
  if (!dt.empty()) {
    double v = 0.0;
    size_t used = 0;
    if (plat::ParseDouble(dt, v, &used) && used == dt.size() && std::isfinite(v) && v >= 0.0) {
      o.useFixedFrameTime = true;
      o.fixedFrameTime = static_cast<float>(v);
    }
  }
  o.cameraLog = plat::GetEnv("VELMORA_CAMERA_LOG");
  return o;
}

ZProgram::ZProgram(ZProgramOptions options) : options_(std::move(options)) {}

ZProgram::~ZProgram() { ShutDown(); }

bool ZProgram::TakeInstanceLock(const plat::PrivateDir* folder) {
  bool locked = false;
  if (!options_.lockFile.empty())
    locked = lock_.Acquire(options_.lockFile);
  else if (folder)
    locked = lock_.Acquire(*folder, plat::InstanceLock::LockFileName());
  else
    locked = lock_.Acquire();
  if (locked) return true;
  if (!lock_.Error().empty()) {
    // Not another copy: the lock itself could not be taken.
    plat::ShowMessageBox(u"", u"Cannot take the instance lock: " + plat::Utf8ToUtf16(lock_.Error()),
                         plat::MsgButtons::Ok, plat::MsgIcon::None, nullptr);
  } else if (!socketControl_) {
    plat::ShowMessageBox(u"", u"Only one copy of Velmora may run!", plat::MsgButtons::Ok, plat::MsgIcon::None,
                         nullptr);
  }
  Fail(kExitSecondCopy);
  return false;
}

void ZProgram::BeginRun() {
  // A file-size limit fails a write as a full disk does (a save past it is
  // not kept, and the run plays on), in this program as in the player.
  plat::FailWritesPastFileSizeLimit();
}

void ZProgram::BeginOutputs() {
  std::string failure;
  if (!options_.cameraLog.empty()) {
    const std::string path = plat::ResolvePathForWrite(plat::Utf8ToUtf16(options_.cameraLog));
    if (!cameraLog_.Open(path, failure))
      std::fprintf(stderr, "velmora: cannot open the camera log %s: %s; the run goes on without it\n", path.c_str(),
                   failure.c_str());
  }
  // A run that writes no screenshot leaves none: where it cannot write
  // one, it says why (at its end).
  screenshot_ = ScreenshotPath();
  if (!screenshot_.empty()) screenshot_ = plat::ResolvePathForWrite(plat::Utf8ToUtf16(screenshot_));
  plat::EarlierOutput earlier = plat::EarlierOutput::kLeft;
  if (!screenshot_.empty() && !plat::RemoveEarlierOutput(screenshot_, failure, &earlier))
    std::fprintf(stderr, "velmora: cannot remove the earlier screenshot %s: %s\n", screenshot_.c_str(),
                 failure.c_str());
  // A screenshot that cannot be written at the end says what became of the
  // earlier one here.
  if (app_ && app_->window) app_->window->SetEarlierScreenshot(earlier);
}

void ZProgram::SayWhyNoScreenshot() {
  if (screenshot_.empty() || (app_ && app_->window && app_->window->FramesKept() > 0)) return;
  const char* why = !engine_ || !engine_->mainWindow ? "the run ended before its window was made"
                    : options_.maxFrames == 0       ? "VELMORA_MAX_FRAMES=0 ends the run before its first pass"
                                                    : "the run ended before it drew a frame";
  std::fprintf(stderr, "velmora: no screenshot was written to %s: %s\n", screenshot_.c_str(), why);
}

bool ZProgram::StartUp(std::string_view commandLine) {
  if (engine_ || shutDown_) return false;  // one start-up per program object
  BeginRun();
  // 1. The engine first, then the application object with the world.
  engine_ = new ZEngine(options_.variants);
  gEngine = engine_;
  app_ = std::make_unique<ZApp>(engine_);

  // 2.
  socketControl_ = commandLine == "socketcontrol";

  // 3. One copy at a time; only the copy that runs begins its outputs.
  if (!TakeInstanceLock()) return false;
  BeginOutputs();

  // 4. Image decoding needs no library start-up here.
  engine_->quit = 0;

  // 5. The data root, read whole (a cut path names another folder); without
  // its key the install path stays.
  ZString root;
  if (plat::RegReadString(plat::Hive::LocalMachine, regkeys::kDataPaths, regkeys::kPath, root, kWholeValue) ==
      plat::RegStatus::Ok) {
    engine_->projectFolder = root;
  }
  StripOneTrailingSeparator(engine_->projectFolder);
  if (engine_->projectFolder == u"no path") {
    plat::ShowMessageBox(u"Duskmere", u"Bad Installation. Registry path not found!\nDuskmere will now close.",
                         plat::MsgButtons::Ok, plat::MsgIcon::None, nullptr);
    Fail(kExitBadInstallation);
    return false;
  }
  engine_->projectFolder = plat::ToLower(engine_->projectFolder + u"\\Level");

  // 6. Saved games: when there are any, the dialog offers them; a chosen
  // one is restored in load stage 5.
  const std::vector<ZSavedGameEntry> saved = ListSavedGames(engine_->projectFolder);
  if (!saved.empty()) {
    std::vector<ZString> labels;
    for (const ZSavedGameEntry& entry : saved) labels.push_back(entry.label);
    const int chosen = plat::RunSavedGameDialog(labels);
    if (chosen >= 0 && chosen < static_cast<int>(saved.size())) {
      engine_->loadSavedGame = 1;
      engine_->savedWorldPath = saved[chosen].path;
    }
  }

  // 7. A project needs its models and scripts folders.
  if (!plat::PathExists(engine_->projectFolder + u"\\Models")) {
    ShowProjectError(u"You did not choose a valid Velmora Project!\nPlease refer to the curriculum on how to run Velmora." +
                     ProjectFolderLacks(engine_->projectFolder, u"Models"));
    Fail(kExitProjectError);
    return false;
  }
  if (!plat::PathExists(engine_->projectFolder + u"\\Scripts")) {
    ShowProjectError(u"You did not choose a valid Velmora Project!\nPlease read the documentation on how to run Velmora." +
                     ProjectFolderLacks(engine_->projectFolder, u"Scripts"));
    Fail(kExitProjectError);
    return false;
  }

  // 8.
  engine_->soundManager = new ZSoundManager(engine_);
  engine_->texturesFolder = engine_->projectFolder + u"\\textures\\";

  // 9.
  if (!ReadIntroScript()) return false;

  // 10. The textures script's result is not tested.
  engine_->textureManager->LoadTextureScript(nullptr);

  // 11. Without a window there is nothing to run in.
  if (!engine_->quit && !app_->CreateMainWindow()) {
    engine_->quit = 1;
    Fail(kExitNoWindow);
  }

  // 12.
  if (engine_->intro) {
    app_->world->GetGuiManager()->CreateLoadingScreen(engine_->intro->progressFront, engine_->intro->progressBack);
  }

  // 13.
  loadStage_ = 0;
  return !engine_->quit;
}

// Reads the intro script into a fresh intro. False when the program must
// stop at once (the script is missing).
bool ZProgram::ReadIntroScript() {
  delete engine_->intro;
  engine_->intro = new ZIntro(engine_);
  bool missing = false;
  bool ok = engine_->intro->ReadScript(engine_->projectFolder, missing);
  if (!ok) {
    engine_->quit = 1;
    Fail(kExitIntroScript);
  }
  if (missing) {
    ShowMissingIntroScript();
    engine_->quit = 1;
    Fail(kExitIntroScript);
    return false;
  }
  return true;
}

void ZProgram::ShowProjectError(ZStringView firstLines) {
  ZString text = ZString(firstLines) + u"\n\nYou can view a brief description on how to use Velmora by pressing YES below.";
  plat::MsgResult answer =
      plat::ShowMessageBox(u"Project Error", text, plat::MsgButtons::YesNo, plat::MsgIcon::None, nullptr);
  if (answer != plat::MsgResult::Yes) return;
  ZString install;
  plat::RegStatus status =
      plat::RegReadString(plat::Hive::LocalMachine, regkeys::kInstallPaths, regkeys::kPath, install, kWholeValue);
  if (status != plat::RegStatus::MissingKey && install.empty()) return;
  ZString doc = install + u"\\RunVelmora.doc";
  if (!plat::OpenDocument(plat::ResolvePath(doc))) {
    plat::ShowMessageBox(u"File Error", u"Could not open doc file.", plat::MsgButtons::Ok, plat::MsgIcon::None,
                         nullptr);
  }
}

bool ZProgram::Reload() {
  ZWorld* world = app_->world;
  world->Reset();
  engine_->running = 0;
  engine_->texturesFolder = engine_->projectFolder + u"\\textures\\";
  if (!ReadIntroScript()) {
    engine_->reloadRequest = 0;
    return false;
  }
  engine_->textureManager->LoadTextureScript(nullptr);
  world->GetGuiManager()->CreateLoadingScreen(engine_->intro->progressFront, engine_->intro->progressBack);
  engine_->reloadRequest = 0;
  loadStage_ = 0;
  return true;
}

bool ZProgram::Pass() {
  if (!engine_ || !app_ || shutDown_) return false;
  ZApp& app = *app_;
  ZEngine& engine = *engine_;
  ZGuiManager* gui = app.world->GetGuiManager();
  const bool fixed = options_.useFixedFrameTime;
  const float dt = options_.fixedFrameTime;

  // 1. At most one window message.
  app.window->PumpMessage();

  // 2. Reload; a missing intro script ends the pass.
  bool runState = true;
  if (engine.reloadRequest) runState = Reload();

  // 3. Exactly one state.
  if (runState) {
    if (!engine.running) {
      if (engine.intro) {
        const ZIntroImage* image = engine.intro->GetCurrentImage(1);
        gui->SetLoadingImage(image ? &image->path : nullptr);
      }
      gui->SetLoadingProgress(static_cast<float>(loadStage_) / 11.0f * 100.0f);
      app.BeginFrame(dt, fixed);
      app.Render();
      if (!app.LoadStage(loadStage_)) {
        engine.ShowMessage(u"Error", u"Initialization failed");
        engine.quit = 1;
        Fail(kExitLoadFailed);
      }
      ++loadStage_;
    } else if (engine.introShowing) {
      ShowIntroPicture(dt, fixed);
    } else if (!engine.gameOver) {
      PlayFrame(dt, fixed);
    } else {
      ShowEndScreen(dt, fixed);
    }
  }

  ++passes_;
  const bool lastFrame = options_.maxFrames >= 0 && passes_ >= options_.maxFrames;
  if (lastFrame) engine.quit = 1;
  // Closed by a person or by the frame limit, the run ended well; any other
  // quit is a failure that reported itself.
  if (engine.quit && !lastFrame && !engine.closeRequested) Fail(kExitFailure);
  // 4.
  return !engine.quit;
}

void ZProgram::LogCamera() {
  // The shortest text that reads back as the same float, whatever the locale.
  std::string line = std::to_string(passes_ + 1);
  for (float v : {engine_->eyePosition.x, engine_->eyePosition.y, engine_->eyePosition.z}) {
    char text[32];
    const auto r = std::to_chars(text, text + sizeof text, v);
    line += ' ';
    line.append(text, r.ptr);
  }
  line += '\n';
  // A line as it is made: a run that is killed leaves its whole lines so
  // far. A failed write ends the log, not the run, and is said once.
  std::string failure;
  if (!cameraLog_.Write(line, failure))
    std::fprintf(stderr,
                 "velmora: cannot write the camera log %s: %s; no line from pass %ld on is written, and the run goes "
                 "on without it\n",
                 cameraLog_.Path().c_str(), failure.c_str(), passes_ + 1);
}

void ZProgram::ShutDown() {
  if (shutDown_) return;
  shutDown_ = true;
  cameraLog_.Close();
  SayWhyNoScreenshot();
  if (engine_) {
    delete engine_->intro;
    engine_->intro = nullptr;
  }
  if (app_) {
    // The world goes first, while the engine and the GL context it may use
    // still exist; then the devices and the window; then the engine.
    app_->DestroyWorld();
    app_->Shutdown();
    app_.reset();
  }
  delete engine_;
  engine_ = nullptr;
  lock_.Release();
}

void ZProgram::ShowIntroPicture(float dt, bool fixed) {
  ZApp& app = *app_;
  ZEngine& engine = *engine_;
  ZGuiManager* gui = app.world->GetGuiManager();
  gui->SetShowLoadingText(false);
  const ZIntroImage* image = engine.intro ? engine.intro->GetCurrentImage(0) : nullptr;
  if (!image) {
    engine.introShowing = 0;
    return;
  }
  gui->SetLoadingImage(image->path);
  app.ProcessInput(false);
  app.BeginFrame(dt, fixed);
  app.Render();
}

void ZProgram::PlayFrame(float dt, bool fixed) {
  ZApp& app = *app_;
  ZEngine& engine = *engine_;
  engine.soundStartGate = 1;
  app.ProcessInput(true);
  app.BeginFrame(dt, fixed);
  // The pass whose update ended the game draws nothing.
  if (!engine.gameOver) app.Render();
  if (cameraLog_.IsOpen()) LogCamera();
}

void ZProgram::ShowEndScreen(float dt, bool fixed) {
  ZApp& app = *app_;
  ZEngine& engine = *engine_;
  ZGuiManager* gui = app.world->GetGuiManager();
  const ZString end = engine.intro ? engine.intro->GetEndImage() : ZString();
  gui->SetLoadingImage(end);
  if (end.empty()) gui->SetLoadingText(engine.win ? u"You Win!" : u"You Lose!");
  app.BeginFrame(dt, fixed);
  app.Render();
}

int ZProgram::Run(std::string_view commandLine) {
  // The variants' run is their own program type's; the standard start-up
  // with their flags set is no program at all.
  if (options_.variants.player || options_.variants.screensaver) {
    std::fprintf(stderr, "velmora: the player's and the screensaver's run is the player program's\n");
    return kExitFailure;
  }
  if (StartUp(commandLine)) {
    // VELMORA_MAX_FRAMES=0 starts and shuts down without a single pass.
    while ((options_.maxFrames < 0 || passes_ < options_.maxFrames) && Pass()) {
    }
  } else {
    Fail(kExitFailure);  // every early end has its own code; this is a guard
  }
  ShutDown();
  return exitCode_;
}
