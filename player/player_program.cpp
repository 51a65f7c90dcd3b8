// The package player's and the screensaver's run: what to play, the
// control channel, and per package its unpacking, preparation, load
// sequence and timed play. Only the player and screensaver variants reach
// it; the standard program never does.
#include <cmath>
#include <memory>
#include <string>

#include "actor/actor.h"
#include "actor/actor_manager.h"
#include "actor/gui/gui_manager.h"
#include "core/app.h"
#include "core/gl_window.h"
#include "core/intro.h"
#include "foundation/io/file_loader.h"
#include "player/package.h"
#include "player/player_program.h"
#include "player/player_start.h"
#include "player/project_file.h"
#include "player/project_in_place.h"
#include "core/registry_keys.h"
#include "player/socket_control.h"
#include "player/tab_table.h"
#include "core/world.h"
#include "media/sound_manager.h"
#include "model/model.h"
#include "model/model_list.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/sdl_video.h"
#include "platform/system.h"
#include "render/camera.h"
#include "render/texture_manager.h"
#include "script/world_script.h"

namespace {

constexpr int32_t kForever = 1000000000;
// The system store's key whose "Version" says which packages the player
// plays, and the user store's key whose "File" the screensaver plays.
constexpr char16_t kPlayerKey[] = u"SOFTWARE\\Quillmark\\VRX3D Player";
constexpr char16_t kScreensaverKey[] = u"SOFTWARE\\Quillmark\\VRXScreenSaver";

// Asks for a package with the desktop's file chooser, started without a
// shell. Empty when it was cancelled, or when no chooser can be shown: then
// `unavailable` says why (zenity is missing or fails, or there is no
// display for it).
ZString ChooseFile(ZStringView title, ZStringView pattern, ZString& unavailable) {
  unavailable.clear();
  if (plat::GetEnv("DISPLAY").empty() && plat::GetEnv("WAYLAND_DISPLAY").empty()) {
    unavailable = u"there is no display to show it on";
    return ZString();
  }
  const plat::ProcessResult r = plat::RunProcess(
      {"zenity", "--file-selection", "--title=" + plat::Utf16ToUtf8(title),
       "--file-filter=" + plat::Utf16ToUtf8(pattern)});
  if (!r.started) {
    unavailable = u"zenity, the file chooser, cannot be started (it is not installed, or cannot be run)";
    return ZString();
  }
  // 1: cancelled or closed; anything else but a choice is a failure.
  if (r.status != 0 && r.status != 1)
    unavailable = u"zenity, the file chooser, failed (status " + plat::Utf8ToUtf16(std::to_string(r.status)) + u")";
  if (r.status != 0) return ZString();
  std::string path = r.output;
  while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
  return plat::Utf8ToUtf16(path);
}

uint16_t ControlPort() {
  const std::string v = plat::GetEnv("VELMORA_CONTROL_PORT");
  if (v.empty()) return ZSocketControl::kDefaultPort;
  char* end = nullptr;
  const long n = std::strtol(v.c_str(), &end, 10);
  return end && *end == '\0' && n >= 0 && n <= 65535 ? static_cast<uint16_t>(n) : ZSocketControl::kDefaultPort;
}

// One script of the project file as a file of the package's folder:
// UTF-16LE with its byte-order mark (8-bit text would read back as ANSI),
// its last line ended. An empty block gives an empty file, which the
// readers take as missing. 0, or the system's error.
int WriteSection(ZEngine* engine, const ZProjectFile& project, ZStringView section, ZStringView block,
                 ZStringView leaf) {
  const ZString text = project.GetScriptText(section, block);
  int error = 0;
  FILE* out = engine->writeFolder.CreateFile(leaf, &error);
  if (!out) return error != 0 ? error : EIO;
  return WriteAndClose(out, text.empty() ? std::vector<uint8_t>() : std::vector<uint8_t>{0xFF, 0xFE},
                       Utf16LeBytes(text));
}

bool IsPackagePath(ZStringView path) { return path.size() >= 4 && path.substr(path.size() - 4) == u".vxp"; }

// What the player can play: a package, or a project file where it lies.
// Anything else would be played from an extraction folder as it stands
// (none, or the last package's, deleted), with the scripts of no project
// written wherever that names: it is refused as a file that cannot be read.
bool IsPlayablePath(ZStringView path) { return IsPackagePath(path) || IsProjectFilePath(path); }

// The first line of what is said of a file named to play that cannot be.
constexpr char16_t kCannotBeFound[] = u"The VXP file cannot be found or read!";

// Why the file named to play cannot be tried, with its path ("File not
// found: " and the path, as the file loader says it); empty when it can.
ZString WhyNotPlayable(ZStringView path) {
  if (!IsPlayablePath(path)) return u"Not a package (\".vxp\") or project file (\".vrx\"): " + ZString(path);
  if (!FileExists(path, false)) return u"File not found: " + ZString(path);
  return ZString();
}

// Names each row a play list leaves out, once, as the list is read: a
// notice and never a box, which would hold up the rows that do play. A list
// with no row left to play ends at once with "No vxp files found!", which
// names them.
void TellRowsLeftOut(const ZEngine& e, ZStringView listPath, const ZPlayList& list,
                     const std::vector<ZString>& leftOut) {
  if (list.Empty()) return;
  for (const ZString& row : leftOut)
    plat::ShowNotice(e.screensaver ? u"VRX Screensaver" : u"VRX Player",
                     u"A row of the play list " + ZString(listPath) + u" is left out:\n" + row);
}

ZString LineOf(int32_t line) {
  return line > 0 ? u"Line " + plat::Utf8ToUtf16(std::to_string(line)) + u": " : ZString();
}

}  // namespace

// What one player run keeps between its steps.
struct ZPlayerProgram::PlayerRun {
  ZPlayList list;
  // The play list read (empty for none), the rows it left out and, of this
  // round, the rows whose file could not be tried when their turn came,
  // each with why: "No vxp files found!" names them.
  ZString listPath;
  std::vector<ZString> leftOut;
  std::vector<ZString> untoldRows;
  ZItemClock itemClock;
  bool control = false;
  ZSocketControl* channel = nullptr;  // the engine's control channel
  bool oncePackage = false;  // a package of the command line plays once
  int32_t seconds = 0;
  ZString packagePath;
  ZProjectFile* project = nullptr;
  std::vector<ZString> lightIds;
  std::vector<ZString> models[4];  // terrain, structure, actor, text actor
  // The current entry names a project file played where it lies; its world
  // script is kept as text (nothing is written beside it).
  bool inPlace = false;
  ZInPlaceProject inPlaceProject;
  ZString worldScript;
  bool firstPlayPass = true;
  // How the current item failed (kExitOk: it did not), and whether it
  // loaded whole, so that it played.
  ZExitCode itemFailure = kExitOk;
  bool loaded = false;
  // Items in a row that did not play; one of them was skipped without a
  // message of its own.
  size_t unplayedInARow = 0;
  bool unplayedUntold = false;
  // Where the player's version comes from, said once a run beside the
  // first refusal of a package newer than it.
  ZString versionSource;
  bool versionSourceTold = false;
};

// Shows one of the player's fatal load messages (as a caption) and ends.
bool ZPlayerProgram::PlayerFatal(ZStringView caption, ZStringView text) {
  engine_->ShowMessage(caption, text);
  engine_->quit = 1;
  engine_->closeRequested = 1;
  Fail(kExitFailure);
  return false;
}

// What "No vxp files found!" adds: the play list and each row left out,
// with why.
ZString ZPlayerProgram::ListLeftOut(const PlayerRun& run) {
  if (run.listPath.empty() && run.leftOut.empty() && run.untoldRows.empty()) return ZString();
  ZString text;
  if (!run.listPath.empty()) text += u"\nPlay list: " + run.listPath;
  if (run.leftOut.empty() && run.untoldRows.empty() && run.list.Empty()) text += u"\nIt has no rows.";
  for (const std::vector<ZString>* rows : {&run.leftOut, &run.untoldRows})
    for (const ZString& row : *rows) text += u"\n" + row;
  return text;
}

bool ZPlayerProgram::ChoosePlayerItems(std::string_view commandLine, PlayerRun& run) {
  ZEngine& e = *engine_;
  if (e.screensaver) {
    ZString file;
    plat::RegReadString(plat::Hive::CurrentUser, kScreensaverKey, u"File", file, 260);
    // A file that cannot be played is named with the store that names it.
    const ZString fromStore =
        u"\nIt is " + plat::RegValueName(plat::Hive::CurrentUser, kScreensaverKey, u"File") + u".";
    if (IsPackagePath(file) || IsProjectFilePath(file)) {
      if (!FileExists(file, false)) {
        plat::ShowMessageBox(u"VRX Screensaver", ZString(kCannotBeFound) + u"\n" + WhyNotPlayable(file) + fromStore,
                             plat::MsgButtons::Ok, plat::MsgIcon::None, nullptr);
        return false;
      }
      run.list.Add(file, kForever);
    } else if (file.size() >= 4 && file.substr(file.size() - 4) == u".vxl") {
      ZTabTable table;
      if (table.Load(file, engine_)) {
        plat::ShowMessageBox(u"VRX Screensaver", u"The VXL file cannot be found or read!" + fromStore,
                             plat::MsgButtons::Ok, plat::MsgIcon::None, nullptr);
        return false;
      }
      run.listPath = file;
      run.list.AddRows(table, file, &run.leftOut);
      TellRowsLeftOut(e, file, run.list, run.leftOut);
    } else {
      plat::ShowMessageBox(u"VRX Screensaver", u"Screensaver not yet configured!", plat::MsgButtons::Ok,
                           plat::MsgIcon::None, nullptr);
      return false;
    }
  } else {
    const ZPlayerCommand command = ParsePlayerCommandLine(plat::Utf8ToUtf16(std::string(commandLine)));
    switch (command.kind) {
      case ZPlayerCommand::kChooseFile: {
        ZString unavailable;
        const ZString file = ChooseFile(u"VXP Files", u"*.vxp", unavailable);
        if (!unavailable.empty())
          e.ShowMessage(u"VRX Player", u"No file chooser can be shown: " + unavailable +
                                           u".\nName the package to play instead: velmora-player "
                                           u"/path/to/show.vxp 60 (or a project file, or a play list).");
        if (file.empty()) return false;
        run.list.Add(file, kForever);
        break;
      }
      case ZPlayerCommand::kSocketControl:
        run.control = true;
        e.packageMode = 1;
        break;
      case ZPlayerCommand::kPackage:
        e.packageMode = 1;
        if (!FileExists(command.path, false)) {
          ZString text = ZString(kCannotBeFound) + u"\n" + WhyNotPlayable(command.path);
          // What follows a play time is no part of the path: one with ".vxp "
          // or ".vrx " inside was cut there.
          const ZString& rest = command.rest;
          if (!rest.empty() && !(rest[0] >= u'0' && rest[0] <= u'9') && rest[0] != u'-' && rest[0] != u'+')
            text += u"\nThe path ends at the first \"" + command.path.substr(command.path.size() - 4) +
                    u"\" a blank follows; \"" + rest + u"\" after it is no play time.";
          plat::ShowMessageBox(u"VRX Player", text, plat::MsgButtons::Ok, plat::MsgIcon::None, nullptr);
          return false;
        }
        run.list.Add(command.path, command.seconds);
        run.oncePackage = true;
        break;
      case ZPlayerCommand::kPlayList: {
        e.packageMode = 1;
        // A folder is no play list: the loader would call it a file that
        // cannot be opened, or (named with its last '/') not found.
        ZString folder = command.path;
        while (folder.size() > 1 && (folder.back() == u'/' || folder.back() == u'\\')) folder.pop_back();
        if (plat::DirectoryExists(folder)) {
          plat::ShowMessageBox(u"VRX Player",
                               u"The VXL file cannot be found or read!\nIt is a folder: " + command.path +
                                   u"\nName a package (\".vxp\"), a project file (\".vrx\") or a play list in it.",
                               plat::MsgButtons::Ok, plat::MsgIcon::None, nullptr);
          return false;
        }
        ZTabTable table;
        if (table.Load(command.path, engine_)) return false;
        run.listPath = command.path;
        run.list.AddRows(table, command.path, &run.leftOut);
        TellRowsLeftOut(e, command.path, run.list, run.leftOut);
        break;
      }
    }
  }
  if (!run.control && run.list.Empty()) {
    plat::ShowMessageBox(u"Missing Files", u"No vxp files found!.\nAborting." + ListLeftOut(run), plat::MsgButtons::Ok,
                         plat::MsgIcon::None, nullptr);
    return false;
  }
  return true;
}

// Waits for the controller's next command. False when the program ends.
bool ZPlayerProgram::WaitForControlCommand(PlayerRun& run) {
  ZSocketControl& channel = *run.channel;
  for (;;) {
    app_->window->PumpMessageWithinPass();
    if (engine_->closeRequested) return false;
    while (channel.IsPending()) {
      const ZString command = channel.PopCommand();
      if (command.empty()) continue;
      if (command == u"shutdown") return false;
      if (command == u"silent") {
        engine_->silent = 1;
        continue;
      }
      if (command.find(u"load") == ZString::npos) continue;
      ZString path;
      int32_t seconds = 0;
      if (!ParseLoadCommand(command, path, seconds)) return false;
      if (const ZString why = WhyNotPlayable(path); !why.empty()) {
        engine_->ShowMessage(u"VRX Player", ZString(kCannotBeFound) + u"\n" + why);
        return false;
      }
      run.list.Clear();
      run.list.Add(path, seconds);
      return true;
    }
    plat::GetClock().Sleep(100);
  }
}

// Reads the item's project file, sorts its models and reads its intro.
// False when the program ends (the intro is missing or failed).
bool ZPlayerProgram::PreparePackage(PlayerRun& run) {
  ZEngine& e = *engine_;
  ZPackageState& state = PackagePlayerState();
  // A project played where it lies is read from its own folder and file;
  // its scripts stay text, so nothing is written there.
  const bool inPlace = run.inPlace;
  const ZString& projectFile = run.inPlaceProject.projectFile;
  const ZString folder = inPlace ? run.inPlaceProject.folder : state.extractionFolder;
  e.projectFolder = folder;
  delete run.project;
  run.project = new ZProjectFile(engine_);
  if (inPlace) {
    run.project->Load(projectFile, true);
  } else {
    // Only read: an old-style project is converted in memory.
    std::vector<plat::DirEntry> projects = plat::ListDirectory(folder, u"*.vrx");
    if (!projects.empty()) run.project->Load(plat::JoinPath(folder, projects.front().name), true);
  }

  for (auto& list : run.models) list.clear();
  std::vector<ZString> files;
  if (inPlace)
    files = run.inPlaceProject.modelFiles;
  else
    FindFiles(folder + u"\\", u".zmm", files, true);
  for (const ZString& f : files) {
    int kind = 0;
    if (ReadModelKind(engine_, f, kind) != 0) {
      // A file that is no model (line ends converted twice, a wrong magic
      // word, nothing in it) is loaded where its kind word says, else with
      // the terrain: its load names it and ends the run, as any model's
      // failed load does, instead of the world playing without it.
      kind = GuessModelKind(engine_, f);
      if (kind == 0) kind = ZModel::kTerrain;
    }
    if (kind >= 1 && kind <= 4) run.models[kind - 1].push_back(f);
  }
  const ZString intro = folder + u"\\Intro_script.txt";
  const ZString textures = folder + u"\\Textures_script.txt";
  if (inPlace) {
    run.worldScript = run.project->GetScriptText(u"[WORLD]", u"//WORLDSCRIPT//");
    e.packageGuiText = run.project->GetScriptText(u"[VUI]", u"//VUISCRIPT//");
    // The project file names the layout in messages; without one, no file.
    e.packageGuiFile = e.packageGuiText.empty() ? ZString() : projectFile;
  } else {
    static constexpr const char16_t* kSections[][3] = {
        {u"[INTRO]", u"//INTROSCRIPT//", u"Intro_script.txt"},
        {u"[WORLD]", u"//WORLDSCRIPT//", u"World_script.txt"},
        {u"[TEXTURES]", u"//TEXTURESCRIPT//", u"Textures_script.txt"},
        {u"[VUI]", u"//VUISCRIPT//", u"vui.vui"},
    };
    // A script that cannot be written (a full disk) is named with the
    // system's reason, as the package's own files are: read missing, it
    // would be taken for one the package lacks.
    for (const auto& section : kSections)
      if (const int error = WriteSection(engine_, *run.project, section[0], section[1], section[2]); error != 0)
        return PlayerFatal(u"Could not create file.",
                           folder + u"\\" + section[2] + u"\n" + plat::Utf8ToUtf16(std::strerror(error)));
    run.worldScript.clear();
    e.packageGuiText.clear();
    e.packageGuiFile = folder + u"\\vui.vui";
  }
  run.lightIds = run.project->GetIdList(1);

  delete e.intro;
  e.intro = new ZIntro(engine_);
  bool missing = false;
  const bool introRead =
      inPlace ? e.intro->ReadScriptText(run.project->GetScriptText(u"[INTRO]", u"//INTROSCRIPT//"), projectFile,
                                        folder, missing)
              : e.intro->ReadScript(intro, missing);
  // Both messages say "Aborting.": the item ends there; a package or
  // project given alone ends the program with it, as the standard
  // program's run ends, while a play list goes on with its next row.
  if (missing) e.ShowMessage(u"Script Error", u"Missing Intro Script!\nAborting.");
  if (!introRead || missing) {
    e.quit = 1;
    run.itemFailure = kExitIntroScript;
    return false;
  }
  if (inPlace)
    e.textureManager->LoadTextureScriptText(run.project->GetScriptText(u"[TEXTURES]", u"//TEXTURESCRIPT//").c_str(),
                                            projectFile);
  else
    e.textureManager->LoadTextureScript(textures.c_str());
  // The window was made before this world's intro said whether it is
  // stereo: the overlay's text takes that picture's size.
  app_->window->MatchFontToPicture();
  if (e.intro)
    app_->world->GetGuiManager()->CreateLoadingScreen(e.intro->progressFront, e.intro->progressBack);
  return true;
}

// The player's load sequence, in one pass. False when the program ends.
bool ZPlayerProgram::PlayerLoad(PlayerRun& run) {
  ZEngine& e = *engine_;
  ZWorld& world = *app_->world;
  ZGuiManager& gui = *world.GetGuiManager();
  ZPackageState& state = PackagePlayerState();
  auto progress = [&](float percent) {
    if (e.intro)
      if (const ZIntroImage* image = e.intro->GetCurrentImage(1)) gui.SetLoadingImage(image->path);
    gui.SetLoadingProgress(percent);
  };
  auto folderOf = [](const ZString& path) {
    const size_t slash = path.find_last_of(u"\\/");
    return slash == ZString::npos ? ZString() : path.substr(0, slash + 1);
  };

  app_->LoadStage(0);
  for (const ZString& path : run.models[0]) {
    e.texturesFolder = folderOf(path);
    if (world.terrainList->LoadModel(path) != 0) return PlayerFatal(u"Could not create static zmm file.");
  }
  app_->window->PumpMessageWithinPass();
  if (e.quit) return false;
  progress(9.090909f);
  world.terrainList->BuildPlanes();
  e.terrainModels = world.terrainList;
  for (const ZString& path : run.models[1]) {
    e.texturesFolder = folderOf(path);
    if (world.structureList->LoadModel(path) != 0) return PlayerFatal(u"Could not create static zmm file.");
  }
  // A package keeps its camera scripts among its user textures (it has no
  // place for them beside its project file); a project in place may too.
  const ZString packedCameras = e.userTexturesFolder.empty() ? ZString() : e.userTexturesFolder + u"\\";
  if (LoadCameraScripts(&world, e.projectFolder + u"\\", packedCameras) != 0)
    return PlayerFatal(u"Could not read camera script file.");
  e.texturesFolder = e.userTexturesFolder;
  const int worldRc = run.inPlace ? RunWorldScript(&world, run.worldScript, 0, run.inPlaceProject.projectFile)
                                  : RunWorldScript(&world, e.projectFolder + u"\\World_script.txt", 1);
  app_->window->PumpMessageWithinPass();
  if (worldRc != 0) return PlayerFatal(u"Could not create world script file.");
  if (e.quit) return false;
  if (world.currentCamera) world.currentCamera->ApplyProjection();
  for (const ZString& id : run.lightIds) {
    if (id != world.defaultLightSet) continue;
    const std::vector<ZString> blocks = run.project->GetIdBlocks(id, u"VRXLIGHTID_");
    if (!blocks.empty()) RunWorldScript(&world, blocks.front() + u"\r\nENDSCRIPT", 0);
  }
  for (ZCamera* camera : world.cameras) {
    camera->SetupMultiview(false);
    camera->SyncViewCameras();
  }
  if (world.currentCamera) world.currentCamera->ApplyProjection();
  for (ZCamera* camera : world.cameras) camera->SyncViewCameras();
  progress(18.181818f);
  world.structureList->BuildPlanes();
  e.structureModels = world.structureList;
  app_->window->PumpMessageWithinPass();
  if (e.quit) return false;

  app_->LoadStage(3);
  progress(36.363636f);
  world.actorManager->CreateCameraActor();
  for (int kind : {3, 4}) {
    for (const ZString& path : run.models[kind - 1]) {
      e.texturesFolder = folderOf(path);
      const auto id = state.modelIds.find(path);
      if (id == state.modelIds.end())
        return PlayerFatal(kind == 3 ? u"Could not create actor file association."
                                     : u"Could not text actor file association.");
      const auto source = state.modelFolders.find(path);
      if (source != state.modelFolders.end()) e.templateRoot = source->second;
      world.actorManager->SetTemplateNameList(run.project->GetIdBlocks(id->second, u"VRXMODELID_"));
      if (world.actorManager->LoadActorTemplate(path, kind) != 0)
        return PlayerFatal(kind == 3 ? u"Could not load actor." : u"Could not load text actor.");
    }
  }
  app_->window->PumpMessageWithinPass();
  if (e.quit) return false;
  for (ZActor* actor : world.actorManager->GetLiveActors()) {
    if (!actor->platform) continue;
    actor->BuildFacePlanes();
    world.AddPlatformActor(actor);
  }
  for (int stage = 5; stage <= 11; ++stage) {
    progress(static_cast<float>(stage) / 11.0f * 100.0f);
    if (!app_->LoadStage(stage)) {
      e.ShowMessage(u"Error", u"Initialization failed");
      e.quit = 1;
      run.itemFailure = kExitLoadFailed;
    }
  }
  run.itemClock.Restart();
  // The loading image stays at least 4 s. In a scripted run the item's
  // clock counts 4 s of the program's time for it, whatever the wall clock
  // says: none of that time passed while the package was unpacked and
  // loaded, within this one pass.
  plat::Clock& clock = plat::GetClock();
  while (static_cast<uint32_t>(clock.Ticks() - state.loadingImageTime) < 4000) clock.Sleep(100);
  run.itemClock.Advance(4000000);
  app_->ResetClock();
  if (!run.project->GetSectionText(u"[TEMPLATE]", u"//TEMPLATEDEMO//").empty())
    gui.SetWatermarkText(u"SAMPLE CONTENT ONLY\nCOMMERCIAL USE IS PROHIBITED");
  if (run.control) {
    run.channel->Send(u"loaded\n");
    plat::ShowGlWindow(e.mainWindow);
  }
  return true;
}

// An item that did not play (missing, refused, its intro or a load stage
// failed). In control mode the controller hears that the item ended and
// sends the next command. Otherwise a whole round in which no item played
// means nothing can play, and the run ends there, in order, with that
// failure's status, instead of going round for ever; an item passed over
// decides nothing. True when it ends. An item whose file was found but
// named as unreadable (an empty project file, a failed intro) was told
// already: when every unplayed item was, "No vxp files" would be untrue.
bool ZPlayerProgram::ItemFailed(PlayerRun& run, bool told) {
  if (run.control) {
    run.channel->Send(u"finished\n");
    return false;
  }
  if (!told) run.unplayedUntold = true;
  if (++run.unplayedInARow < run.list.Size()) return false;
  if (run.unplayedUntold) engine_->ShowMessage(u"Missing Files", u"No vxp files found!.\nAborting." + ListLeftOut(run));
  Fail(run.itemFailure);
  return true;
}

// Unpacks the item's package, or opens its project where it lies. False
// when it cannot play (its failure said, or the program ends).
bool ZPlayerProgram::StartItem(PlayerRun& run, const ZPlayListEntry& entry) {
  ZEngine& e = *engine_;
  ZPackageState& state = PackagePlayerState();
  const bool package = IsPackagePath(entry.path);
  run.inPlace = !package && IsProjectFilePath(entry.path);
  e.packageMode = 1;
  run.itemClock.Restart();
  run.itemFailure = kExitFailure;
  if (package) {
    if (!state.privateFolder.Valid()) state.privateFolder = plat::PrivateDir::OpenUserFolder();
    if (!UnpackPackage(engine_, entry.path, state)) {
      if (state.refusal == "version too new" && !run.versionSourceTold) {
        run.versionSourceTold = true;
        e.ShowMessage(e.screensaver ? u"VRX Screensaver" : u"VRX Player", run.versionSource);
      }
      // Its messages that end the program end it as a failure.
      if (e.closeRequested) Fail(kExitFailure);
      return false;
    }
  } else {
    const bool opened = OpenProjectInPlace(engine_, entry.path, state, run.inPlaceProject);
    // An author's folder, opened or not: never deleted (each kept once).
    state.inPlaceFolders.insert(run.inPlaceProject.folder);
    if (!opened) return false;
  }
  run.itemFailure = kExitOk;
  return true;
}

// One item's state loop; false when the program ends.
bool ZPlayerProgram::PlayItem(PlayerRun& run) {
  ZEngine& e = *engine_;
  ZApp& app = *app_;
  const bool fixed = options_.useFixedFrameTime;
  const float dt = options_.fixedFrameTime;
  // What each pass after the load adds to the program's time.
  const int64_t frameMicroseconds = fixed ? std::llround(static_cast<double>(dt) * 1e6) : 0;
  run.firstPlayPass = true;
  loadStage_ = 0;
  e.quit = 0;
  while (!e.quit) {
    // VELMORA_MAX_FRAMES counts passes over the whole run (0: none at all).
    if (options_.maxFrames >= 0 && passes_ >= options_.maxFrames) {
      e.quit = 1;
      e.closeRequested = 1;
      break;
    }
    plat::ShowGlWindow(e.mainWindow);
    app.window->PumpMessage();
    // A message that ends the run (Esc, a close) ends it after this pass,
    // which counts as the standard loop counts it.
    if (e.quit) {
      ++passes_;
      break;
    }
    if (e.running) run.itemClock.Advance(frameMicroseconds);
    if (!e.running) {
      if (!PlayerLoad(run)) break;
      run.loaded = run.itemFailure == kExitOk && !e.quit;
    } else if (e.introShowing) {
      ShowIntroPicture(dt, fixed);
    } else if (!e.gameOver) {
      // The first play pass applies the instance scripts' queued texture
      // changes of every live actor.
      if (run.firstPlayPass && e.world && e.world->GetActorManager())
        for (ZActor* actor : e.world->GetActorManager()->GetLiveActors()) actor->ApplyTextureChanges();
      run.firstPlayPass = false;
      PlayFrame(dt, fixed);
      plat::GetClock().Sleep(20);
      if (run.control && run.channel->IsPending()) {
        if (run.channel->PopCommand() == u"shutdown") {
          e.quit = 1;
          e.closeRequested = 1;
        }
      }
      if (run.itemClock.ElapsedSeconds() > run.seconds) {
        e.quit = 1;
        if (run.control) {
          e.closeRequested = 1;
          run.channel->Send(u"finished\n");
          plat::HideGlWindow(e.mainWindow);
        }
        if (run.oncePackage) e.closeRequested = 1;
      }
    } else {
      ShowEndScreen(dt, fixed);
    }
    ++passes_;
    if (options_.maxFrames >= 0 && passes_ >= options_.maxFrames) {
      e.quit = 1;
      e.closeRequested = 1;
    }
  }
  return !e.closeRequested;
}

// The player's start-up after the standard steps up to the sound manager
// and the textures folder, then its playback loop.
int ZPlayerProgram::RunPlayer(std::string_view commandLine) {
  ZEngine& e = *engine_;
  PlayerRun run;
  ZPackageState& state = PackagePlayerState();
  ZString version;
  const plat::RegStatus versionStatus =
      plat::RegReadString(plat::Hive::LocalMachine, kPlayerKey, u"Version", version, 64);
  if (versionStatus == plat::RegStatus::Ok && !version.empty())
    state.playerVersion = static_cast<int32_t>(std::strtol(plat::Utf16ToUtf8(version).c_str(), nullptr, 10));
  run.versionSource = u"This player plays packages up to version " +
                      plat::Utf8ToUtf16(std::to_string(state.playerVersion)) + u": " +
                      plat::RegValueName(plat::Hive::LocalMachine, kPlayerKey, u"Version") +
                      (versionStatus == plat::RegStatus::Ok
                           ? (version.empty() ? ZString(u" is empty.") : u" is \"" + version + u"\".")
                       : versionStatus == plat::RegStatus::WrongType ? ZString(u" is a number, not a text.")
                                                                     : ZString(u" is not there."));
  e.displayMode = kDisplayFullscreen;
  // A scripted run counts its play times and the loading picture's stay on
  // its own time, so that it plays the same passes every time.
  // (With a frame time of 0 none would ever pass: the platform clock counts.)
  if (options_.useFixedFrameTime && options_.fixedFrameTime > 0.0f) run.itemClock.CountProgramTime();
  // Nothing is written before an item says where (its package's folder, or
  // for a project played in place a folder of the user's own).
  e.writeFolder = plat::WriteFolder::Nowhere();
  if (!e.screensaver) ApplyMonitorChoice(e);
  if (!ChoosePlayerItems(commandLine, run)) {
    Fail(kExitFailure);
    return exitCode_;
  }

  // The window, then in control mode the channel and its controller.
  e.stereo = 1;
  if (run.control) e.silent = 1;
  const bool created = app_->CreateMainWindow();
  e.stereo = 0;
  e.silent = 0;
  if (run.control) {
    // The engine owns it (and frees it); the run keeps the typed view.
    e.socketControl = run.channel = new ZSocketControl(engine_);
    if (run.channel->Start(ControlPort()) != 0 || run.channel->Accept() != 0) {
      Fail(kExitFailure);
      return exitCode_;
    }
    if (!created) {
      run.channel->Send(u"launchfail\n");
      Fail(kExitNoWindow);
      return exitCode_;
    }
  } else if (!created) {
    Fail(kExitNoWindow);
    return exitCode_;
  }

  while (!e.closeRequested) {
    app_->world->Reset();
    e.running = 0;
    if (run.control && !WaitForControlCommand(run)) break;
    const ZPlayListEntry* entry = run.list.Advance();
    if (!entry) break;
    run.packagePath = entry->path;
    run.seconds = entry->seconds;
    run.itemFailure = kExitOk;
    run.loaded = false;
    bool told = true;
    if (const ZString why = WhyNotPlayable(entry->path); !why.empty()) {
      told = false;
      run.untoldRows.push_back(LineOf(entry->line) + why);
      run.itemFailure = kExitFailure;
    } else if (StartItem(run, *entry)) {
      if (PreparePackage(run)) PlayItem(run);
      // A project played in place is the author's folder: it is never deleted.
      if (!run.inPlace) DeleteFolder(state, state.extractionFolder);
      e.writeFolder = plat::WriteFolder::Nowhere();
    }
    if (e.closeRequested) {
      // Ended by a person, the frame limit or the play time, the run ended
      // well, unless this item's failure ends it anyway.
      if (!run.loaded && run.itemFailure != kExitOk && !run.control && run.unplayedInARow + 1 >= run.list.Size())
        Fail(run.itemFailure);
      break;
    }
    if (run.loaded) {
      run.unplayedInARow = 0;
      run.unplayedUntold = false;
      run.untoldRows.clear();
      // An item of the command line plays once.
      if (run.oncePackage) break;
      // Ended before its time (the game ended): the controller hears it.
      if (run.control) run.channel->Send(u"finished\n");
      continue;
    }
    if (ItemFailed(run, told)) break;
  }
  // The unpacked packages go with the run: this run's, and what a killed
  // run left (never anything the player did not unpack).
  DeleteUnpackedPackages(state);
  state.privateFolder = plat::PrivateDir();
  state.inPlaceFolders.clear();
  state.told.clear();
  if (run.control && run.channel) run.channel->Send(u"finished\n");
  delete run.project;
  return exitCode_;
}

// The screensaver's configuration: the file to play, chosen with the
// desktop's file chooser, kept as the user's "File" value. False when no
// chooser can be shown (said, with where to name the file instead) or the
// choice cannot be kept (said, with the store's path and why; the store is
// as it was); a choice cancelled changes nothing and is no failure.
bool ZPlayerProgram::ConfigureScreensaver() {
  ZString unavailable;
  const ZString file = ChooseFile(u"VRX Files (*.vxp;*.vxl;)", u"*.vxp *.vxl", unavailable);
  if (!unavailable.empty()) {
    engine_->ShowMessage(u"VRX Screensaver",
                         u"No file chooser can be shown: " + unavailable +
                             u".\nName the package or play list to play instead as the value File of "
                             u"[SOFTWARE\\Quillmark\\VRXScreenSaver] in " +
                             plat::Utf8ToUtf16(plat::RegistryFile(plat::Hive::CurrentUser)) +
                             u" (File=/path/to/show.vxp).");
    return false;
  }
  if (file.empty()) return true;
  std::string failure;
  if (!plat::RegWriteString(plat::Hive::CurrentUser, kScreensaverKey, u"File", file,
                            &failure)) {
    // The store is as it was; the choice is not kept.
    engine_->ShowMessage(u"VRX Screensaver", u"The file chosen cannot be kept: the settings store cannot be written: " +
                                                 plat::Utf8ToUtf16(failure) + u"\nNot kept: " + file);
    return false;
  }
  return true;
}

// The player's and the screensaver's whole run: their start-up, then the
// playback loop. The process's exit code.
int ZPlayerProgram::Run(std::string_view commandLine) {
  if (engine_ || shutDown_) return kExitFailure;
  // As the standard program's start-up: a file-size limit fails the write
  // that passes it ("File too large"), which the unpacking names as it
  // names a full disk and leaves nothing of, instead of ending the player
  // at once with the package half written (the screensaver's configuration
  // keeps its choice so too).
  BeginRun();
  engine_ = new ZEngine(options_.variants);
  gEngine = engine_;
  app_ = std::make_unique<ZApp>(engine_);
  ZEngine& e = *engine_;

  if (e.screensaver) {
    // The main window ends the running screensaver on input by this rule.
    e.endsRunOnMessage = [](const ZEngine& engine, uint32_t message, int64_t lParam) {
      return engine.screensaverMode == kScreensaverRun && ScreensaverMessageEnds(message, lParam);
    };
    int32_t mode = e.screensaverMode;
    e.screensaverParent = reinterpret_cast<void*>(
        static_cast<uintptr_t>(ParseScreensaverCommandLine(plat::Utf8ToUtf16(std::string(commandLine)), mode)));
    e.screensaverMode = mode;
    // A preview inside another program's window cannot exist here. Neither
    // mode draws or takes the lock: the camera log and the screenshot are
    // never touched.
    if (mode == kScreensaverConfigure && !ConfigureScreensaver()) Fail(kExitFailure);
    if (mode == kScreensaverConfigure || mode == kScreensaverPreview) {
      ShutDown();
      return exitCode_;
    }
  }
  socketControl_ = commandLine == "socketcontrol";
  // The private folder is opened once: the lock is taken there, and every
  // package of the run is unpacked and deleted through that descriptor, so
  // a folder made or swapped meanwhile (a runtime folder that appeared, the
  // user's own rename) is never the one deleted in.
  // With the lock off, nothing is made before a package needs it.
  ZPackageState& state = PackagePlayerState();
  const plat::PrivateDir privateFolder = plat::PrivateDir::OpenUserFolder(nullptr, !plat::InstanceLock::TurnedOff());
  if (!TakeInstanceLock(&privateFolder)) {
    ShutDown();
    return exitCode_;
  }
  // The camera log and the screenshot are this run's from here on.
  BeginOutputs();
  state.privateFolder = privateFolder;
  e.quit = 0;
  e.soundManager = new ZSoundManager(engine_);
  e.texturesFolder = e.projectFolder + u"\\textures\\";
  RunPlayer(commandLine);
  ShutDown();
  return exitCode_;
}
