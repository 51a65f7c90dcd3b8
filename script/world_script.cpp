#include "script/world_script.h"

#include "core/engine.h"
#include "foundation/io/file_loader.h"
#include "core/world.h"
#include "platform/paths.h"
#include "render/camera.h"
#include "script/world_words.h"

ZWorldScriptCall::ZWorldScriptCall(ZWorld* w, ZStringView path) : ZScriptCall(w->engine, path), world(w) {}

namespace {

// "scriptcoordinatesystem": only "yaxisup" keeps y up; any other token
// clears what an earlier script set.
int RunCoordinateSystem(ZWorldScriptCall& call) {
  ZString token;
  if (!call.Token(token)) return kScriptError;
  call.engine->yUp = token == u"yaxisup" ? 1 : 0;
  return kScriptOk;
}

int RunScriptUnits(ZWorldScriptCall& call) {
  ZString token;
  if (!call.Token(token)) return kScriptError;
  if (token == u"meters") {
    call.engine->scriptUnitsMeters = 1;
  } else if (token == u"generic" || token == u"inches") {
    call.engine->scriptUnitsMeters = 0;
  } else {
    call.engine->ShowMessage(u"Script Error", u"Specified Script units are unsupported.");
    return kScriptError;
  }
  return kScriptOk;
}

int RunVector(ZWorldScriptCall& call) { return RunVectorWord(call); }
int RunColor(ZWorldScriptCall& call) { return RunColorWord(call); }

const ZScriptWord<ZWorldScriptCall> kFrameWords[] = {
    {u"scriptcoordinatesystem", RunCoordinateSystem},
    {u"scriptunits", RunScriptUnits},
    {u"vector", RunVector},
    {u"color", RunColor},
};

int RunWorldWord(ZScriptCall& base) {
  ZWorldScriptCall& call = static_cast<ZWorldScriptCall&>(base);
  int result = RunFirstEqualWord(kFrameWords, call);
  if (result == kScriptNoSuchWord) result = RunWorldSettingsWord(call);
  if (result == kScriptNoSuchWord) result = RunCameraWord(call);
  if (result == kScriptNoSuchWord) result = RunWorldMediaWord(call);
  if (result == kScriptNoSuchWord) result = RunWorldEventWord(call);
  return result;
}

}  // namespace

int RunWorldScript(ZWorld* world, ZStringView source, int fromFile, ZStringView label) {
  ZEngine* engine = world->engine;
  ZFileLoader loader(engine);
  ZString path;
  ZString text;
  const ZChar* script = nullptr;
  if (fromFile) {
    path = ZString(source);
    if (path.empty()) {
      // The default script: "world.txt" when it exists, else "world_script.txt".
      path = engine->projectFolder + u"\\scripts\\world.txt";
      if (!plat::RegularFileExists(path)) path = engine->projectFolder + u"\\scripts\\world_script.txt";
    }
    ZChar* read = nullptr;
    // A world without a script keeps what the camera scripts set up.
    if (loader.ReadTextFile(path, &read, false, true) != 0 || !read) return kScriptOk;
    script = read;
  } else {
    text = ZString(source);
    script = text.c_str();
    path = ZString(label);
  }
  ZWorldScriptCall call(world, path);
  return RunCommandLoop(call, script, RunWorldWord);
}

namespace {

// The position after the last path separator of either kind.
size_t LeafStart(ZStringView path) {
  const size_t slash = path.find_last_of(u"\\/");
  return slash == ZStringView::npos ? 0 : slash + 1;
}

}  // namespace

int LoadCameraScripts(ZWorld* world, ZStringView scriptsFolder, ZStringView secondFolder) {
  for (const ZStringView folderView : {scriptsFolder, secondFolder}) {
    if (folderView.empty()) continue;
    const ZString folder(folderView);
    // A folder of such a name is taken as a script and refused by the
    // reader, as a pipe is.
    for (const plat::DirEntry& entry : plat::ListDirectory(folder, u"Camera_*_script.txt")) {
      const ZString path = folder + entry.name;
      if (int rc = RunWorldScript(world, path, 1)) return rc;
      if (int rc = LoadCameraAnimations(world, path)) return rc;
    }
  }
  if (world->cameras.empty()) {
    ZCamera* camera = MakeWorldCamera(world);
    world->currentCamera = camera;
    camera->SetName(u"default_camera");
    world->cameras.push_back(camera);
  }
  return 0;
}

int LoadCameraAnimations(ZWorld* world, ZStringView cameraScriptPath) {
  // A script that made no camera while none exists has nobody to give its
  // animations to: they are skipped and the load goes on.
  if (world->cameras.empty()) return 0;
  ZCamera* newest = world->cameras.back();
  const size_t leaf = LeafStart(cameraScriptPath);
  const ZString folder(cameraScriptPath.substr(0, leaf));
  ZStringView stem = cameraScriptPath.substr(leaf);
  if (const size_t dot = stem.find_last_of(u'.'); dot != ZStringView::npos) stem = stem.substr(0, dot);
  // Without its "_script" the name is the camera label's prefix.
  constexpr size_t kScriptSuffix = 7;
  stem = stem.substr(0, stem.size() > kScriptSuffix ? stem.size() - kScriptSuffix : 0);
  const ZString pattern = ZString(stem) + u"_*.zma";
  for (const plat::DirEntry& entry : plat::ListDirectory(folder, pattern)) {
    if (int rc = newest->LoadAnimationFile(folder + entry.name)) return rc;
  }
  return 0;
}

ZCamera* FindCamera(ZWorld* world, bool byName, ZStringView name) {
  if (!byName) return world->currentCamera;
  for (ZCamera* camera : world->cameras)
    if (camera->GetName() == name) return camera;
  world->engine->ShowMessage(u"Camera Error", u"Camera: " + ZString(name) + u" has not yet been created.");
  return nullptr;
}

ZCamera* MakeWorldCamera(ZWorld* world) {
  return world->cameraMaker ? world->cameraMaker(world->engine) : new ZCamera(world->engine);
}
