// The project file of the package player: the input is the file (any
// encoding, scrambled or plain). It is read first as a project played where
// it lies (the file must stay as it was), then loaded as a package's (an
// 8-bit file is rewritten, the old vocabulary upgraded and saved), which
// must give the same text; every block, id list and the blocks of the
// first ids are read.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "core/engine.h"
#include "player/project_file.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceMessages();
  static const std::string path = fuzz::ScratchFolder() + "/project.vrx";
  static ZEngine* engine = [] {
    auto* e = new ZEngine();
    e->silent = 1;
    return e;
  }();
  fuzz::WriteFile(path, data, size);
  ZProjectFile kept(engine);
  const int keptRc = kept.Load(fuzz::ToZ(path), true);
  {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes != std::string(reinterpret_cast<const char*>(data), size)) std::abort();
  }
  ZProjectFile project(engine);
  if (project.Load(fuzz::ToZ(path)) != 0) {
    if (keptRc == 0) std::abort();
    return 0;
  }
  if (keptRc != 0 || kept.Text() != project.Text()) std::abort();
  static const ZStringView kPairs[][2] = {
      {u"[TEMPLATE]", u"//TEMPLATEDEMO//"}, {u"[INTRO]", u"//INTROSCRIPT//"},
      {u"[WORLD]", u"//WORLDSCRIPT//"},     {u"[VUI]", u"//VUISCRIPT//"},
      {u"[TEXTURES]", u"//TEXTURESCRIPT//"},
  };
  for (const auto& p : kPairs) {
    const ZString text = project.GetSectionText(p[0], p[1]);
    if (text.size() > project.Text().size()) std::abort();
  }
  for (int kind = 0; kind < 2; ++kind) {
    const std::vector<ZString> ids = project.GetIdList(kind);
    const ZStringView prefix = kind == 0 ? u"VRXMODELID_" : u"VRXLIGHTID_";
    for (size_t i = 0; i < ids.size() && i < 4; ++i) {
      const std::vector<ZString> blocks = project.GetIdBlocks(ids[i], prefix);
      if (blocks.empty()) std::abort();  // an id that was listed has its entry line
    }
  }
  return 0;
}
