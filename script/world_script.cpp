#include "script/world_script.h"

#include "core/engine.h"
#include "core/io/file_loader.h"
#include "core/world.h"
#include "platform/paths.h"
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
  return result;
}

}  // namespace

int RunWorldScript(ZWorld* world, ZStringView source, int fromFile) {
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
  }
  ZWorldScriptCall call(world, path);
  return RunCommandLoop(call, script, RunWorldWord);
}

int LoadCameraScripts(ZWorld*, ZStringView) { return 0; }
void LoadCameraAnimations(ZWorld*, ZStringView) {}
ZCamera* FindCamera(ZWorld*, ZStringView) { return nullptr; }
