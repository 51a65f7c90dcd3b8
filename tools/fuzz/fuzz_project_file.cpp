// The project file of the package player: the input is the file (any
// encoding, scrambled or plain). It is read first as a project played where
// it lies (the file must stay as it was), then loaded as a package's (an
// 8-bit file is rewritten, the old vocabulary upgraded and saved), which
// must give the same text; every block, id list and the blocks of the
// first ids are read, and a text whose line ends are CR LF reads as its
// twin with LF alone.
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
  // Read with its CR LF pairs turned into LF alone, the text gives the same
  // blocks with LF ends, where every CR stands in such a pair, every block
  // keyword is followed by its line end and every end marker follows one.
  {
    const ZString& text = project.Text();
    bool pairsOnly = true;
    for (size_t i = 0; i < text.size() && pairsOnly; ++i)
      if (text[i] == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n')) pairsOnly = false;
    auto ended = [&](ZStringView keyword, bool after) {
      for (size_t at = text.find(keyword); at != ZString::npos; at = text.find(keyword, at + 1)) {
        const size_t pos = after ? at + keyword.size() : at;
        if (after ? text.compare(pos, 2, u"\r\n") != 0 : pos < 2 || text.compare(pos - 2, 2, u"\r\n") != 0)
          return false;
      }
      return true;
    };
    auto toLf = [](const ZString& t) {
      ZString out;
      for (size_t i = 0; i < t.size(); ++i)
        if (!(t[i] == u'\r' && i + 1 < t.size() && t[i + 1] == u'\n')) out += t[i];
      return out;
    };
    if (pairsOnly && ended(u"//ENDBLOCK//", false)) {
      ZProjectFile lf(engine);
      lf.SetText(toLf(text));
      for (const auto& p : kPairs)
        if (ended(p[1], true) && toLf(project.GetSectionText(p[0], p[1])) != lf.GetSectionText(p[0], p[1])) std::abort();
      if (lf.GetIdList(0) != project.GetIdList(0) || lf.GetIdList(1) != project.GetIdList(1)) std::abort();
    }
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
