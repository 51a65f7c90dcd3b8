// The textures script reader on an arbitrary scripts\textures_script.txt of
// a project folder.
#include <sys/stat.h>

#include <cstdlib>

#include "core/engine.h"
#include "fuzz_support.h"
#include "render/texture_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceMessages();
  // Made once per process: the project folder and its scripts folder inside the scratch folder,
  // where each input is written as the textures script.
  static const std::string folder = [] {
    const std::string f = fuzz::ScratchFolder() + "/project";
    ::mkdir(f.c_str(), 0700);
    ::mkdir((f + "/scripts").c_str(), 0700);
    return f;
  }();
  fuzz::WriteFile(folder + "/scripts/textures_script.txt", data, size);

  // One engine for the whole run, its project folder pointed at that folder.
  static ZEngine* engine = [] {
    auto* e = new ZEngine();
    e->silent = 1;
    e->projectFolder = fuzz::ToZ(folder);
    return e;
  }();
  ZTextureManager& manager = *engine->textureManager;
  // Emptied before each load, so the checks below see only this input's entries.
  manager.Clear();
  // Any input must be taken with status 0.
  if (manager.LoadTextureScript(nullptr) != 0) std::abort();
  for (const ZTextureScriptEntry& e : manager.ScriptEntries()) {
    // Each entry must keep greyscale at 0 or 1 and a name already in lower case.
    if (e.greyscale > 1 || e.name != plat::ToLower(e.name)) std::abort();
  }
  return 0;
}
