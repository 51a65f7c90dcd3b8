// The one engine object: settings, data roots, window and display state, the
// state bytes the main loop and the subsystems share, the per-frame input
// results, the trigonometric tables and the engine-wide managers. Every
// manager keeps its owning engine.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "foundation/io/message_funnel.h"
#include "foundation/math/color.h"
#include "foundation/math/matrix4.h"
#include "foundation/math/vec3.h"
#include "platform/private_folder.h"
#include "platform/text.h"

namespace plat {
class BitmapFont;
struct Window;
}  // namespace plat

class ZActor;
class ZCollisionNode;
class ZFileLoader;
class ZFrustum;
class ZGroundNode;
class ZIntro;
class ZKeyValidator;
class ZModelList;
class ZOctreeNode;
class ZShaderManager;
class ZControlChannel;
class ZSoundManager;
class ZTextureManager;
class ZWorld;

// OpenGL render modes; the world render switches to selection for a pick.
constexpr int32_t kGlRender = 0x1C00;
constexpr int32_t kGlSelect = 0x1C02;

// Display modes.
constexpr int32_t kDisplayChild = 0;       // inside a host window (design mode)
constexpr int32_t kDisplayWindow = 1;      // an ordinary window
constexpr int32_t kDisplayFullscreen = 2;  // full screen

struct ZRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// One monitor of the player variant's list: its size and whether its left
// edge lies away from the desktop's origin.
struct ZMonitorInfo {
  int32_t width = 0;
  int32_t height = 0;
  uint8_t notAtOrigin = 0;
};

// The switched-off variants of the program. They are fixed when the engine
// is built; the standard configuration has all of them off.
struct ZVariantFlags {
  uint8_t player = 0;       // package and play-list player
  uint8_t dllDesign = 0;    // hosted inside the designer
  uint8_t inputLess = 0;    // no keyboard or mouse
  uint8_t screensaver = 0;  // screensaver
  uint8_t frameDump = 0;    // frame-dump test mode
  uint8_t perimeter = 0;    // perimeter build
  uint8_t largeGlyphs = 0;  // larger 3D text glyphs
  uint8_t uniformScale = 0;  // design mode: the scale handles scale all three axes
};

// The engine is the message funnel of the running program.
class ZEngine : public ZMessageFunnel {
 public:
  explicit ZEngine(const ZVariantFlags& variants = {});
  ~ZEngine() override;
  ZEngine(const ZEngine&) = delete;
  ZEngine& operator=(const ZEngine&) = delete;

  // The message funnel: a box owned by the main window, skipped while the
  // silent flag is set (an OK box then answers OK, a Yes/No box No). The
  // two-argument form shows an OK box.
  using ZMessageFunnel::ShowMessage;
  plat::MsgResult ShowMessage(ZStringView caption, ZStringView text, plat::MsgButtons buttons) override;

  // Restores the per-world state for a reload (called by the world reset).
  void Reset();
  // Makes the per-user key (regkeys::kUser) when it is missing, as a reload
  // and the stereo window do; a store that cannot take it is said once a
  // run, on stderr, with its path and why (the key carries nothing the run
  // needs).
  static void EnsureUserKey();

  // Script lengths are inches unless the scripts said "meters".
  void ApplyScriptUnits(float& length) const;
  void ApplyScriptUnitsVec3(ZVec3& v) const;

  void SetDefaultOctreeParameters();
  void SetOctreeParameters(int32_t maxFaces, int32_t maxDepth);
  // The graphics interface code has no effect; explicit limits win.
  void ApplyOctreeDefaults(int32_t graphicsInterface);

  // Pushes one sample into the 30-frame window and returns the mean.
  float AverageFrameRate(float rate);

  void ResetSpatialTrees();

  // Moves the screen size to a full-screen mode the monitor offers.
  void PickFullscreenMode();
  // The choice itself: among modes whose aspect lies within 0.101 of the
  // desktop's, the first pair of neighbours whose widths bracket the request
  // gives the larger one. Returns false (size untouched) when none does.
  struct ModeSize {
    int32_t width;
    int32_t height;
  };
  static bool ChooseFullscreenSize(ModeSize desktop, const std::vector<ModeSize>& modes,
                                   int32_t& width, int32_t& height);

  // ---- Window and display ----
  plat::Window* deviceContext = nullptr;  // the surface whose buffers are swapped
  void* glContext = nullptr;            // the OpenGL rendering context
  int32_t displayMode = kDisplayFullscreen;
  // Owner of the funnel's boxes once the main window exists.
  plat::Window* mainWindow = nullptr;
  void* moduleInstance = nullptr;
  uint32_t fontListBase = 0;  // first of the 96 bitmap-font display lists
  // The font behind those lists, for measuring text without GL (owned by
  // the main window; null without one).
  const plat::BitmapFont* bitmapFont = nullptr;
  float projectVersion = 1.0f;
  ZIntro* intro = nullptr;  // not owned: the start-up creates and deletes it
  ZString projectFolder;    // data root + "\level", lower-cased
  ZString texturesFolder;   // project folder + "\textures\"
  // Where this run may write (saved worlds, the stereo log, the player's
  // script files). Unset: the project folder, as the standard program
  // writes. The player sets its package's extraction folder, or for a
  // project played where it lies a folder of its own in the user's private
  // folder, so that nothing is ever written into the author's folder.
  plat::WriteFolder writeFolder;
  // Writes the file at `relative` (names joined by '\') of that folder
  // whole or not at all: a new file takes the place of one of that name
  // only once every byte is on the disk, so a write that fails part way (a
  // full disk, a file-size limit) leaves nothing cut short and what was
  // there as it was. 0 when written; 1 when there is no place for it (the
  // project's own folder that would hold it is not there, or the run may
  // write nowhere): nothing is written or said; 2 when the write failed,
  // which is said ("File Error": the path and the system's reason).
  int WriteRunFile(ZStringView relative, std::string_view bytes);

  // ---- Managers and trees ----
  ZTextureManager* textureManager = nullptr;
  ZModelList* structureModels = nullptr;  // registered by the world, not owned
  ZModelList* terrainModels = nullptr;
  int32_t maxOctreeFaces = 1000;
  int32_t maxOctreeDepth = 5;
  uint8_t explicitOctreeLimits = 0;
  ZCollisionNode* collisionRoot = nullptr;
  ZGroundNode* groundRoot = nullptr;
  ZOctreeNode* sceneOctree = nullptr;
  int32_t renderMode = kGlRender;
  // One entry per finalised mesh object; its index is the object's pick name.
  int32_t meshObjectCount = 0;
  std::vector<int32_t> meshObjectTable;
  ZMatrix4 yUpMatrix;  // 90 degrees about x
  // ---- Model code (kept together for an easy merge) ----
  // Takes the next entry of the mesh object table: the pick name of a
  // finalised or cloned mesh object.
  int32_t TakeSelectionName() {
    const int32_t name = meshObjectCount++;
    meshObjectTable.push_back(name);
    return name;
  }
  // Pushed into the face planes of structures and models (stays 0).
  float planeMargin = 0.0f;
  // ---- end of model code ----

  // ---- Per-frame input results ----
  uint8_t leftButtonPressed = 0;  // new press this frame
  uint8_t leftButtonDown = 0;     // held (also the mouse-look flag)
  uint8_t leftButtonUp = 0;
  uint8_t moveLeft = 0;
  uint8_t moveRight = 0;
  uint8_t moveForward = 0;
  uint8_t moveBack = 0;
  uint8_t moveQ = 0;
  uint8_t moveE = 0;
  uint8_t movePageUp = 0;
  uint8_t movePageDown = 0;  // Page Down or J held
  uint8_t moveUpArrow = 0;
  uint8_t moveDownArrow = 0;
  uint8_t moveR = 0;  // the aim flag
  uint8_t iKeyToggle = 0;
  int32_t mouseWheel = 0;
  uint8_t dragging = 0;
  int32_t mouseDx = 0;
  int32_t mouseDy = 0;
  uint8_t clickPending = 0;
  uint8_t clickArmed = 1;
  const uint8_t* keyboardState = nullptr;  // 256 bytes by scan code

  // ---- Timing and tables ----
  float frameRateBase = 30.0f;
  ZFrustum* frustum = nullptr;
  std::array<float, 360> cosTable{};
  std::array<float, 360> sinTable{};
  std::array<float, 360> asinTable{};  // asin(i / 360)

  // ---- Camera, screen and pointer ----
  ZVec3 eyePosition;
  ZRect screenRect;
  int32_t cursorX = 0;  // client pixels, kept by the overlay
  int32_t cursorY = 0;
  int32_t screenWidth = 1024;
  int32_t screenHeight = 768;
  ZRect hostRect;
  void* hostWindow = nullptr;
  ZWorld* world = nullptr;  // registered by the world; owned by the application
  ZActor* keyboardActor = nullptr;  // the player avatar the keyboard drives

  // ---- State bytes (sound and video threads read the two pauses) ----
  std::atomic<uint8_t> pause{0};
  std::atomic<uint8_t> guiPause{0};
  uint8_t loadSavedGame = 0;
  uint8_t focus = 1;
  uint8_t running = 0;
  uint8_t introShowing = 0;
  uint8_t gameOver = 0;
  uint8_t lose = 0;
  uint8_t win = 0;
  uint8_t quit = 0;

  // ---- Colour depth, frame rate, GUI hooks ----
  int32_t colorBits = 32;
  float averageFrameRate = 0.0f;
  int32_t frameRateBox = -1;
  int32_t triangleCountBox = -1;
  int32_t timeLeftBox = -1;
  int32_t timeLimitBox = -1;
  int32_t cameraInfoBox = -1;
  int32_t messageBox = -1;
  int32_t messageTextBox = -1;
  int32_t triangleCount = 0;
  std::array<float, 30> frameRateWindow{};
  uint8_t showFrameRate = 0;      // F1
  uint8_t showTriangleCount = 0;  // F2
  uint8_t showCameraInfo = 0;     // F3
  uint8_t cameraMoveMode = 0;     // F4, stereo only
  uint8_t jumpRequest = 0;        // Space; consumed by the actor update
  uint8_t mapLoaded = 0;
  int32_t mapColumns = 0;
  int32_t mapRows = 0;
  float mapCellSize = 0.0f;
  float mapOriginX = 0.0f;
  float mapOriginY = 0.0f;
  uint8_t pathGridPresent = 0;
  int32_t mapWidthCells = 0;
  ZKeyValidator* keyValidator = nullptr;
  float gameTime = 0.0f;
  float timeLimit = 0.0f;  // 0: none
  uint8_t showGameTimer = 0;
  uint8_t showTimeLimit = 0;
  int32_t mouseButtonState = 0;
  ZShaderManager* shaderManager = nullptr;
  uint8_t shadersAvailable = 0;
  uint8_t multitextureAvailable = 0;
  uint8_t systemCursorShown = 1;

  // ---- Files, units and colours ----
  ZFileLoader* fileLoader = nullptr;
  ZFileLoader* fileLoader2 = nullptr;
  ZSoundManager* soundManager = nullptr;  // created by the start-up, deleted here
  ZColor3 backgroundColor;
  ZColor3 loadingColor{7, 30, 57};
  float terrainMinX = 0.0f;
  float terrainMaxX = 0.0f;
  float terrainSizeX = 0.0f;
  float terrainMinZ = 0.0f;
  float terrainMaxZ = 0.0f;
  float terrainSizeZ = 0.0f;
  std::array<int32_t, 4> mapBounds{};
  float mapWidth = 0.0f;
  float mapHeight = 0.0f;
  uint8_t soundStartGate = 0;  // set on every play pass
  int32_t yUp = 0;
  int32_t scriptUnitsMeters = 0;
  uint8_t modelRotate = 0;
  ZString backgroundSound;
  float maxFogStart = 0.0f;
  float maxFogEnd = 0.0f;
  int32_t eventIdCounter = 0;
  uint8_t debugDraw = 1;

  // Stereo.
  uint8_t stereo = 0;
  int32_t viewIndex = 0;
  float eyeSeparation = 2.56f;
  float nearZ = 1.0f;
  float imagePlaneZ = 138.0f;
  float farZ = 5000.0f;
  float stereoVerticalOffset = 0.0f;
  float stereoFov = 45.0f;
  int32_t viewCount = 8;
  int32_t viewWidth = 0;
  int32_t viewHeight = 0;
  uint8_t stereoOnSecondaryMonitor = 0;
  // Player variant: the monitors, the one chosen and the top of the
  // picture's band on it.
  std::vector<ZMonitorInfo> monitors;
  int32_t chosenMonitor = 0;
  int32_t monitorVerticalOffset = 0;

  ZActor* selectedActor = nullptr;  // design-mode manipulator
  // Set by the designer that hosts the engine only: 0 off, 2 move, 3 rotate,
  // 4 scale.
  int32_t manipulatorMode = 0;
  uint8_t windowDrag = 0;
  uint8_t reloadRequest = 0;
  ZString savedWorldPath;
  float facePlaneMargin = 0.0f;

  // Player variant: the unpacked package.
  ZString sharedAnimationFolder = u"no_shared_animation_path";
  ZString sharedTexturesFolder;
  ZString userTexturesFolder;
  ZString templateRoot;
  ZString packageGuiFile;
  // A project played where it lies: the layout's text itself (no file is
  // written for it); packageGuiFile then only names it in messages.
  ZString packageGuiText;
  ZString sharedResourcesFolder;
  ZString playerResourceFolder;
  ZString unpackedPackageFolder;
  uint8_t projectFileDirty = 0;   // the project file has changes not saved
  ZString templatePath;
  void* modelBeingLoaded = nullptr;
  uint8_t packageMode = 0;
  uint8_t closeRequested = 0;
  ZString hostAppPathsKey;
  std::vector<ZString> remappedNames;
  ZString remapString;
  // Video files whose open failure was shown since the last reset.
  std::vector<ZString> reportedVideoPaths;

  float linearAttenuationDivisor = 10000.0f;
  float quadraticAttenuationDivisor = 1000000.0f;

  // ---- Variants (written only by the constructor) ----
  const uint8_t playerVariant;
  const uint8_t dllDesignMode;
  uint8_t inputLess;  // the reset clears it
  const uint8_t screensaver;
  const uint8_t frameDumpTest;
  const uint8_t perimeter;
  const uint8_t largeGlyphs;
  const uint8_t uniformScale;
  int32_t screensaverMode = 4;  // 3 preview, 4 full screen
  void* screensaverParent = nullptr;
  // The running screensaver's rule, set by its variant: true when this
  // message to the main window ends the run. Null: no message does.
  bool (*endsRunOnMessage)(const ZEngine& e, uint32_t message, int64_t lParam) = nullptr;
  // Suppresses every message of the system.
  uint8_t silent = 0;
  int32_t testImageIndex = 0;
  ZControlChannel* socketControl = nullptr;

 private:
  void ReadInstallPath();
  void SetStereoDefaults();
};

// The one engine of the process, for the start-up code, the main loop and
// callbacks that get no context.
extern ZEngine* gEngine;

// Keeps the engine silent for its life, then as it was: a read that only
// peeks (the intro's loading image before the item loads) leaves naming
// what is wrong to the read that follows, so it is named once.
class ZQuietEngine {
 public:
  explicit ZQuietEngine(ZEngine* engine) : engine_(engine), was_(engine ? engine->silent : 0) {
    if (engine_) engine_->silent = 1;
  }
  ~ZQuietEngine() {
    if (engine_) engine_->silent = was_;
  }
  ZQuietEngine(const ZQuietEngine&) = delete;
  ZQuietEngine& operator=(const ZQuietEngine&) = delete;

 private:
  ZEngine* engine_;
  uint8_t was_;
};
