/*
 * Builds and tears down the single engine object and restores its per-world state. The constructor
 * turns the variant flags into fields the constructor alone sets, creates the file loaders,
 * spatial trees and managers (each given this engine), and deletes them again in the destructor.
 * It also reads the install path, fills the degree tables, and may widen the screen size to a
 * full-screen mode. Reset puts the per-world fields back for a reload, repeating the octree,
 * random-seed and stereo defaults the constructor applied. The remaining methods serve other code:
 * unit scaling, octree limits, the frame-rate mean, message boxes and whole-file writes.
 */
#include "core/engine.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

#include "core/control_channel.h"
#include "core/registry_keys.h"
#include "foundation/io/file_loader.h"
#include "foundation/io/key_validator.h"
#include "foundation/math/frustum.h"
#include "media/sound_manager.h"
#include "platform/display.h"
#include "platform/message_box.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "platform/random.h"
#include "platform/registry.h"
#include "render/collision_tree.h"
#include "render/ground_tree.h"
#include "render/octree.h"
#include "render/shader_manager.h"
#include "render/texture_manager.h"

ZEngine* gEngine = nullptr;

namespace {

// Degrees to radians (pi / 180), as a float.
constexpr float kDegToRad = 0.01745329238474369f;

// Seeds with the wall clock in whole seconds, so engines seeded within the same second draw the
// same sequence.
void SeedRandom() { plat::UiRandom().Seed(static_cast<uint32_t>(std::time(nullptr))); }

}  // namespace

ZEngine::ZEngine(const ZVariantFlags& variants)
    : playerVariant(variants.player),
      dllDesignMode(variants.dllDesign),
      inputLess(variants.inputLess),
      screensaver(variants.screensaver),
      frameDumpTest(variants.frameDump),
      perimeter(variants.perimeter),
      largeGlyphs(variants.largeGlyphs),
      uniformScale(variants.uniformScale) {
  hostAppPathsKey = regkeys::kHostAppPaths;

  // Every object made here is deleted by the destructor.
  fileLoader = new ZFileLoader(this);
  fileLoader2 = new ZFileLoader(this);
  collisionRoot = new ZCollisionNode(this);
  groundRoot = new ZGroundNode(this);
  sceneOctree = new ZOctreeNode(this);
  textureManager = new ZTextureManager(this);
  frustum = new ZFrustum;
  keyValidator = new ZKeyValidator(this);
  shaderManager = new ZShaderManager(this);

  // The 90 degrees go through kDegToRad, so the rotation takes radians.
  yUpMatrix.Rotate(0, 90.0f * kDegToRad);

  // Sets projectFolder and texturesFolder before anything that reads them.
  ReadInstallPath();

  // Entry i holds the cosine and sine of i degrees; asinTable holds asin(i / 360), e.g. i = 180
  // gives asin(0.5), about 0.5236.
  for (int i = 0; i < 360; ++i) {
    float r = static_cast<float>(i) * kDegToRad;
    cosTable[i] = std::cos(r);
    sinTable[i] = std::sin(r);
    asinTable[i] = std::asin(static_cast<float>(i) / 360.0f);
  }

  SetDefaultOctreeParameters();
  explicitOctreeLimits = 0;
  SeedRandom();

  // The requested size; PickFullscreenMode may raise it to a mode the monitor offers.
  screenWidth = 1024;
  screenHeight = 768;
  PickFullscreenMode();

  SetStereoDefaults();
}

ZEngine::~ZEngine() {
  meshObjectTable.clear();
  // The loader is closed before it is deleted.
  fileLoader->Close();
  delete fileLoader;
  delete fileLoader2;
  delete soundManager;
  soundManager = nullptr;
  delete textureManager;
  delete collisionRoot;
  delete groundRoot;
  delete sceneOctree;
  delete frustum;
  delete keyValidator;
  delete shaderManager;
  // The control channel belongs to the player variant; the standard
  // configuration never makes it.
  if (socketControl) socketControl->ClearQueue();
  delete socketControl;
  socketControl = nullptr;
  monitors.clear();
  remappedNames.clear();
  // Clears the global only when it points at this engine, so deleting another engine leaves it
  // intact.
  if (gEngine == this) gEngine = nullptr;
}

void ZEngine::ReadInstallPath() {
  ZString path;
  // Read whole: a cut path would name another folder.
  if (plat::RegReadString(plat::Hive::LocalMachine, regkeys::kInstallPaths, regkeys::kPath, path,
                          std::numeric_limits<size_t>::max()) != plat::RegStatus::Ok) {
    path.clear();
  }
  // Drops a single trailing separator, e.g. "C:\Game\" becomes "C:\Game", before lower-casing.
  if (!path.empty() && (path.back() == u'\\' || path.back() == u'/')) path.pop_back();
  // A failed read and an empty value both fall back to the current directory.
  if (path.empty()) path = plat::CurrentDirectory();
  projectFolder = plat::ToLower(path);
  texturesFolder = projectFolder;
}

int ZEngine::WriteRunFile(ZStringView relative, std::string_view bytes) {
  std::string failure;
  ZString path;
  if (writeFolder.IsSet()) {
    if (writeFolder.WriteWholeFile(relative, bytes, failure)) return 0;
    // The folder gave no reason, so there is no place to write and nothing is shown.
    if (failure.empty()) return 1;  // nowhere to write
    path = writeFolder.Path() + u"\\" + ZString(relative);
  } else {
    path = projectFolder + u"\\" + ZString(relative);
    // The separator added above guarantees a match; e.g. "Saved\a.sav" checks that the project's
    // Saved folder exists.
    const size_t folderEnd = path.rfind(u'\\');
    // The program makes none of the project's folders (a save needs its
    // "Saved" folder).
    if (!plat::DirectoryExists(ZStringView(path).substr(0, folderEnd))) return 1;
    if (plat::WriteWholeFile(plat::ResolvePathForWrite(path), bytes, failure)) return 0;
  }
  ShowMessage(u"File Error", u"File could not be written: " + path + u"\n" + plat::Utf8ToUtf16(failure));
  return 2;
}

void ZEngine::EnsureUserKey() {
  std::string failure;
  if (plat::RegEnsureKey(plat::Hive::CurrentUser, regkeys::kUser, &failure)) return;
  // The exchange lets only the first failure of the process print.
  static std::atomic<bool> said{false};
  if (!said.exchange(true)) std::fprintf(stderr, "velmora: cannot write the settings store: %s\n", failure.c_str());
}

void ZEngine::SetStereoDefaults() {
  eyeSeparation = 2.56f;
  nearZ = 1.0f;
  imagePlaneZ = 138.0f;
  farZ = 5000.0f;
  stereoVerticalOffset = 0.0f;
  viewCount = 8;
}

plat::MsgResult ZEngine::ShowMessage(ZStringView caption, ZStringView text, plat::MsgButtons buttons) {
  // Silent: an OK box answers Ok and any other box No, without showing anything.
  if (silent) return buttons == plat::MsgButtons::Ok ? plat::MsgResult::Ok : plat::MsgResult::No;
  return plat::ShowMessageBox(caption, text, buttons, plat::MsgIcon::None, mainWindow);
}

void ZEngine::Reset() {
  // Only design mode reads the install path again; otherwise the existing project folder is just
  // lower-cased.
  if (dllDesignMode) ReadInstallPath();
  projectFolder = plat::ToLower(projectFolder);
  texturesFolder = projectFolder;

  running = 0;
  pause = 0;
  guiPause = 0;
  introShowing = 0;
  gameOver = 0;
  lose = 0;
  win = 0;
  loadSavedGame = 0;
  quit = 0;
  focus = 1;
  keyboardActor = nullptr;
  showFrameRate = showTriangleCount = showCameraInfo = cameraMoveMode = 0;
  jumpRequest = 0;
  mapLoaded = 0;
  frameRateWindow.fill(0.0f);
  gameTime = 0.0f;
  timeLimit = 0.0f;
  showGameTimer = 0;
  showTimeLimit = 0;
  mouseButtonState = 0;
  systemCursorShown = 1;

  SetDefaultOctreeParameters();
  explicitOctreeLimits = 0;
  SeedRandom();

  leftButtonPressed = leftButtonDown = leftButtonUp = 0;
  dragging = 0;
  clickPending = 0;
  clickArmed = 1;
  yUp = 0;
  scriptUnitsMeters = 0;

  SetStereoDefaults();
  stereo = 0;
  viewIndex = 0;
  cameraInfoBox = -1;
  selectedActor = nullptr;

  // The per-user key is made when missing; its value is read but unused.
  EnsureUserKey();
  // The value read is discarded; only the read itself happens.
  uint32_t unused = 0;
  plat::RegReadDword(plat::Hive::CurrentUser, regkeys::kUser, regkeys::kCameraConfiguration, unused);

  soundStartGate = 0;
  remappedNames.clear();
  reportedVideoPaths.clear();
  moveLeft = moveRight = moveForward = moveBack = moveQ = moveE = 0;
  movePageUp = movePageDown = moveUpArrow = moveDownArrow = moveR = 0;
  inputLess = 0;
}

void ZEngine::ApplyScriptUnits(float& length) const {
  // 39.37 inches per meter: 2 script meters become 78.74.
  if (scriptUnitsMeters == 1) length *= 39.37f;
}

void ZEngine::ApplyScriptUnitsVec3(ZVec3& v) const {
  ApplyScriptUnits(v.x);
  ApplyScriptUnits(v.y);
  ApplyScriptUnits(v.z);
}

void ZEngine::SetDefaultOctreeParameters() {
  maxOctreeFaces = 1000;
  maxOctreeDepth = 5;
}

void ZEngine::SetOctreeParameters(int32_t maxFaces, int32_t maxDepth) {
  maxOctreeFaces = maxFaces;
  maxOctreeDepth = maxDepth;
  explicitOctreeLimits = 1;
}

// The argument is ignored; limits set through SetOctreeParameters survive.
void ZEngine::ApplyOctreeDefaults(int32_t) {
  if (!explicitOctreeLimits) SetDefaultOctreeParameters();
}

float ZEngine::AverageFrameRate(float rate) {
  // A frame that took no time (or a clock that went back) has no rate: it
  // would fill the window with infinities or negatives for 30 frames.
  if (!(rate > 0.0f) || !std::isfinite(rate)) return averageFrameRate;
  // Shifts every sample one slot toward the front, dropping the oldest, so the newest sits at the
  // back.
  for (size_t i = 1; i < frameRateWindow.size(); ++i) frameRateWindow[i - 1] = frameRateWindow[i];
  frameRateWindow.back() = rate;
  float sum = 0.0f;
  for (float f : frameRateWindow) sum += f;
  // The sum is always divided by 30, counting the zero-filled empty slots: a first sample of 60
  // gives a mean of 2.
  averageFrameRate = sum / 30.0f;
  return averageFrameRate;
}

void ZEngine::ResetSpatialTrees() {
  collisionRoot->Clear();
  groundRoot->Clear();
  sceneOctree->Clear();
}

bool ZEngine::ChooseFullscreenSize(ModeSize desktop, const std::vector<ModeSize>& modes, int32_t& width,
                                   int32_t& height) {
  if (desktop.height <= 0) return false;
  float aspect = static_cast<float>(desktop.width) / static_cast<float>(desktop.height);
  std::vector<ModeSize> kept;
  for (const ModeSize& m : modes) {
    if (m.height <= 0) continue;
    float a = static_cast<float>(m.width) / static_cast<float>(m.height);
    // Keeps modes whose aspect ratio lies within 0.101 of the desktop's; on a 1920x1080 desktop
    // (1.778) 1024x768 (1.333) is dropped.
    if (a > aspect - 0.101f && a < aspect + 0.101f) kept.push_back(m);
  }
  // Pairs are taken in list order, not sorted order. With kept widths 1280, 1600, 1920, a request
  // of 1366 becomes 1600x900, while 1024 matches no pair and returns false.
  for (size_t i = 1; i < kept.size(); ++i) {
    if (kept[i - 1].width <= width && width <= kept[i].width) {
      width = kept[i].width;
      height = kept[i].height;
      return true;
    }
  }
  return false;
}

void ZEngine::PickFullscreenMode() {
  // Only a full-screen engine that is not the screensaver, and only when the desktop mode can be
  // read.
  if (displayMode != kDisplayFullscreen || screensaver) return;
  plat::DisplayMode desktop;
  if (!plat::GetDesktopDisplayMode(desktop)) return;
  std::vector<ModeSize> modes;
  for (const plat::DisplayMode& m : plat::ListDisplayModes()) modes.push_back({m.width, m.height});
  ChooseFullscreenSize({desktop.width, desktop.height}, modes, screenWidth, screenHeight);
}
