#include "script/world_script.h"

#include <algorithm>
#include <set>
#include <vector>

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
    // A world without a script keeps what the camera scripts set up. A
    // script there in an encoding that is not read (UTF-16 without its
    // mark) has been named, and stops the load as a script error does.
    if (loader.ReadTextFile(path, &read, false, true) != 0 || !read)
      return loader.LastFailure() == ZFileLoader::Failure::kUnreadableEncoding ? kScriptError : kScriptOk;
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

namespace {

// The files of the folders that match the pattern, as paths, in the sorted
// case-insensitive order of one listing: a name in the first folder hides
// the same name, in any case, in the second. A package holds the files of
// both in one folder, where the first folder's copy took the place, so a
// project played where it lies reads each name once, in the order and with
// the bytes of its package.
std::vector<ZString> ListBoth(ZStringView first, ZStringView second, ZStringView pattern) {
  std::vector<plat::DirEntry> entries;
  std::vector<ZString> folders;
  std::set<ZString> names;
  for (const ZStringView folderView : {first, second}) {
    if (folderView.empty()) continue;
    for (plat::DirEntry& entry : plat::ListDirectory(folderView, pattern)) {
      if (!names.insert(plat::ToLower(entry.name)).second) continue;
      entries.push_back(std::move(entry));
      folders.emplace_back(folderView);
    }
  }
  std::vector<size_t> order(entries.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return plat::CompareNoCase(entries[a].name, entries[b].name) < 0; });
  std::vector<ZString> paths;
  for (const size_t i : order) paths.push_back(folders[i] + entries[i].name);
  return paths;
}

int LoadCameraAnimationsFrom(ZWorld* world, ZStringView cameraScriptPath, ZStringView first, ZStringView second) {
  // A script that made no camera while none exists has nobody to give its
  // animations to: they are skipped and the load goes on.
  if (world->cameras.empty()) return 0;
  ZCamera* newest = world->cameras.back();
  ZStringView stem = cameraScriptPath.substr(LeafStart(cameraScriptPath));
  if (const size_t dot = stem.find_last_of(u'.'); dot != ZStringView::npos) stem = stem.substr(0, dot);
  // Without its "_script" the name is the camera label's prefix.
  constexpr size_t kScriptSuffix = 7;
  stem = stem.substr(0, stem.size() > kScriptSuffix ? stem.size() - kScriptSuffix : 0);
  for (const ZString& path : ListBoth(first, second, ZString(stem) + u"_*.zma")) {
    if (int rc = newest->LoadAnimationFile(path)) return rc;
  }
  return 0;
}

}  // namespace

int LoadCameraScripts(ZWorld* world, ZStringView scriptsFolder, ZStringView secondFolder) {
  // A folder of such a name is taken as a script and refused by the
  // reader, as a pipe is.
  for (const ZString& path : ListBoth(scriptsFolder, secondFolder, u"Camera_*_script.txt")) {
    if (int rc = RunWorldScript(world, path, 1)) return rc;
    if (int rc = LoadCameraAnimationsFrom(world, path, scriptsFolder, secondFolder)) return rc;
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
  return LoadCameraAnimationsFrom(world, cameraScriptPath, cameraScriptPath.substr(0, LeafStart(cameraScriptPath)), {});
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
