/*
 * Keeps a project file's text in memory as UTF-16 units. Load reads the file, rewriting an 8-bit
 * one as UTF-16 first, then unscrambles it and upgrades old block keywords; Save writes it back
 * scrambled. The queries search that text for a section heading, then for entry lines (prefix, id,
 * '/') or a block keyword after it. A block's body runs from two units past a keyword or line end
 * to two units before the next //ENDBLOCK// marker, and an EndSearch carries that marker between
 * calls whose starts only grow.
 */
#include "core/project_file.h"

#include <unordered_set>

#include "core/engine.h"
#include "core/io/file_loader.h"

namespace {

constexpr ZStringView kEndBlock = u"//ENDBLOCK//";
// Project paths were fixed-size buffers: longer ones are cut.
constexpr size_t kMaxPathLength = 259;

// Every occurrence of from replaced by to, in one pass.
ZString ReplaceAll(const ZString& text, ZStringView from, ZStringView to) {
  ZString out;
  size_t at = 0;
  // No hit returns the text as it is; otherwise the gaps between hits are joined with `to`, so
  // "aXbX" with X replaced by YY gives "aYYbYY".
  for (size_t hit = text.find(from); hit != ZString::npos; hit = text.find(from, at)) {
    out.append(text, at, hit - at);
    out.append(to);
    at = hit + from.size();
  }
  if (at == 0) return text;
  out.append(text, at, ZString::npos);
  return out;
}

// Each unit becomes two bytes, low byte first: 0x0041 gives 0x41, 0x00.
void WriteUnits(std::vector<uint8_t>& out, const ZChar* units, size_t count) {
  out.reserve(out.size() + count * 2);
  for (size_t i = 0; i < count; ++i) {
    out.push_back(static_cast<uint8_t>(units[i] & 0xFF));
    out.push_back(static_cast<uint8_t>(units[i] >> 8));
  }
}

}  // namespace

ZProjectFile::ZProjectFile(ZEngine* engine) : engine_(engine) {}
ZProjectFile::~ZProjectFile() = default;

int ZProjectFile::Load(ZStringView path) {
  // path_ is also where a keyword upgrade saves back to.
  path_ = ZString(path.substr(0, kMaxPathLength));
  ZFileLoader loader(engine_);
  ZChar* text = nullptr;
  if (loader.DetectEncoding(path_, false) == 0 && loader.ReadTextFile(path_, &text, false) == 0) {
    // An 8-bit project file becomes a UTF-16 one on disk.
    std::vector<uint8_t> bytes;
    WriteUnits(bytes, loader.Text(), loader.TextLength());
    ZFileLoader writer(engine_);
    writer.WriteWholeFile(path_, bytes.data(), bytes.size(), false, true);
  }
  // The file is read again either way, so the text comes from what is on disk now; a failed read
  // returns its code and leaves text_ as it was.
  const int code = loader.ReadTextFile(path_, &text, false);
  if (code != 0) return code;
  scrambler_.Unscramble(loader, false);
  text_.assign(loader.Text(), loader.TextLength());
  loader.FreeBuffers();
  UpgradeBlockKeywords();
  return 0;
}

int ZProjectFile::Save(ZStringView path) {
  ZFileLoader loader(engine_);
  std::vector<uint8_t> bytes;
  WriteUnits(bytes, text_.data(), text_.size());
  // The plain text is written and read back, and what was read is scrambled and written over it;
  // any failed step gives 3, and only full success clears the engine's dirty flag.
  if (!loader.WriteWholeFile(path, bytes.data(), bytes.size(), false, true)) return 3;
  ZChar* text = nullptr;
  if (loader.ReadTextFile(path, &text, false) != 0) return 3;
  int32_t length = 0;
  const ZChar* scrambled = scrambler_.Scramble(ZStringView(loader.Text(), loader.TextLength()), length);
  bytes.clear();
  WriteUnits(bytes, scrambled, static_cast<size_t>(length));
  if (!loader.WriteWholeFile(path, bytes.data(), bytes.size(), false, true)) return 3;
  if (engine_) engine_->projectFileDirty = 0;
  return 0;
}

ZString ZProjectFile::GetSectionText(ZStringView section, ZStringView block) const {
  const size_t s = text_.find(section);
  if (s == ZString::npos) return {};
  const size_t b = text_.find(block, s);
  if (b == ZString::npos) return {};
  EndSearch search;
  return BlockAt(b + block.size(), search);
}

ZString ZProjectFile::BlockAt(size_t keywordEnd, EndSearch& search) const {
  // A keyword ending at 10 with the marker at 20 gives start 12 and body units 12 to 17; a gap
  // under two units would make the length negative, so it gives empty.
  const size_t start = keywordEnd + 2;
  if (start > text_.size()) return {};
  // Starts only grow: the marker found for an earlier start is still the
  // first one when it lies ahead, and none found then means none now.
  if (!search.searched || (search.found != ZString::npos && search.found < start)) {
    search.found = text_.find(kEndBlock, start);
    search.searched = true;
  }
  const size_t end = search.found;
  if (end == ZString::npos || end - start < 2) return {};
  return text_.substr(start, end - 2 - start);
}

void ZProjectFile::UpgradeBlockKeywords() {
  static constexpr ZStringView kPairs[][2] = {
      {u"STARTTEXTUREBLOCK", u"START_TEXTURE_ENTRIES"},
      {u"ENDTEXTUREBLOCK", u"END_TEXTURE_ENTRIES"},
      {u"STARTTEXTURESWAPBLOCK", u"START_TEXTURESWAP_ENTRIES"},
      {u"ENDTEXTURESWAPBLOCK", u"END_TEXTURESWAP_ENTRIES"},
      {u"STARTDEFAULTTEXTURESWAPBLOCK", u"START_DEFAULTTEXTURESWAP_ENTRIES"},
      {u"ENDDEFAULTTEXTURESWAPBLOCK", u"END_DEFAULTTEXTURESWAP_ENTRIES"},
      {u"STARTLIGHTBLOCK", u"START_LIGHT_ENTRIES"},
      {u"ENDLIGHTBLOCK", u"END_LIGHT_ENTRIES"},
      {u"STARTDEFAULTLIGHTBLOCK", u"START_DEFAULTLIGHT_ENTRIES"},
      {u"ENDDEFAULTLIGHTBLOCK", u"END_DEFAULTLIGHT_ENTRIES"},
      {u"STARTTEXTBLOCK", u"START_TEXT_ENTRIES"},
      {u"ENDTEXTBLOCK", u"END_TEXT_ENTRIES"},
      {u"STARTANIMATIONBLOCK", u"START_ANIMATION_ENTRIES"},
      {u"ENDANIMATIONBLOCK", u"END_ANIMATION_ENTRIES"},
      {u"STARTFOGBLOCK", u"START_FOG_ENTRIES"},
      {u"ENDFOGBLOCK", u"END_FOG_ENTRIES"},
      {u"STARTDEFORMERBLOCK", u"START_DEFORMER_ENTRIES"},
      {u"ENDDEFORMERBLOCK", u"END_DEFORMER_ENTRIES"},
      {u"STARTPRSBLOCK", u"START_PRS_ENTRIES"},
      {u"ENDPRSBLOCK", u"END_PRS_ENTRIES"},
      {u"STARTUIBLOCK", u"START_UI_ENTRIES"},
      {u"ENDUIBLOCK", u"END_UI_ENTRIES"},
      {u"STARTALIOSCOPYBLOCK", u"START_ALIOSCOPY_ENTRIES"},
      {u"ENDALIOSCOPYBLOCK", u"END_ALIOSCOPY_ENTRIES"},
      {u"STARTCAMERABLOCK", u"START_CAMERA_ENTRIES"},
      {u"ENDCAMERABLOCK", u"END_CAMERA_ENTRIES"},
      {u"STARTPARTICLEBLOCK", u"START_PARTICLE_ENTRIES"},
      {u"ENDPARTICLEBLOCK", u"END_PARTICLE_ENTRIES"},
  };
  // Only a text still holding the old default-light keyword is upgraded: all 28 pairs are
  // replaced, the result is saved to path_, and text_ stays upgraded whatever Save returns.
  if (text_.find(u"STARTDEFAULTLIGHTBLOCK") == ZString::npos) return;
  for (const auto& pair : kPairs) text_ = ReplaceAll(text_, pair[0], pair[1]);
  Save(path_);
}

std::vector<ZString> ZProjectFile::GetIdList(int kind) const {
  std::vector<ZString> ids;
  const ZStringView section = kind == 0 ? u"[MODELS]" : u"[LIGHTS]";
  const ZStringView prefix = kind == 0 ? u"VRXMODELID_" : u"VRXLIGHTID_";
  // Kind 0 lists model ids, 1 light ids, and any other kind an empty list.
  if (kind != 0 && kind != 1) return ids;
  const size_t s = text_.find(section);
  if (s == ZString::npos) return ids;
  std::unordered_set<ZString> seen;
  // The next '/' after an occurrence is the one found for an earlier
  // occurrence while that still lies ahead: one pass over the text.
  size_t slash = 0;
  bool slashValid = false;
  // Matches count from the section heading's first occurrence to the text's end:
  // "VRXMODELID_tree/" gives "tree", and the set keeps only each id's first entry.
  for (size_t p = text_.find(prefix, s); p != ZString::npos; p = text_.find(prefix, p + prefix.size())) {
    const size_t idStart = p + prefix.size();
    if (!slashValid || slash < idStart) {
      slash = text_.find(u'/', idStart);
      slashValid = true;
    }
    // No '/' after this one means none after any later one either.
    if (slash == ZString::npos) break;
    ZString id = text_.substr(idStart, slash - idStart);
    if (seen.insert(id).second) ids.push_back(std::move(id));
  }
  return ids;
}

std::vector<ZString> ZProjectFile::GetIdBlocks(ZStringView id, ZStringView prefix) const {
  std::vector<ZString> blocks;
  ZStringView section;
  // Prefixes other than these two give an empty list.
  if (prefix == u"VRXMODELID_") {
    section = u"[MODELS]";
  } else if (prefix == u"VRXLIGHTID_") {
    section = u"[LIGHTS]";
  } else {
    return blocks;
  }
  const size_t s = text_.find(section);
  if (s == ZString::npos) return blocks;
  size_t slash = 0, cr = 0;
  bool slashValid = false, crValid = false;
  EndSearch search;
  for (size_t p = text_.find(prefix, s); p != ZString::npos; p = text_.find(prefix, p + prefix.size())) {
    const size_t idStart = p + prefix.size();
    // cr, the first '\r' at or after the entry, is reused while it still lies ahead; npos is kept,
    // as no later one exists.
    if (!crValid || (cr != ZString::npos && cr < p)) {
      cr = text_.find(u'\r', p);
      crValid = true;
    }
    if (!slashValid || (slash != ZString::npos && slash < idStart)) {
      slash = text_.find(u'/', idStart);
      slashValid = true;
    }
    if (slash == ZString::npos) break;
    if (ZStringView(text_).substr(idStart, slash - idStart) != id) continue;
    // Each entry line gives its own block (a repeated identical line gives
    // the block that follows it, not the first one's again).
    const size_t lineEnd = cr == ZString::npos ? text_.size() : cr;
    blocks.push_back(BlockAt(lineEnd, search));
  }
  return blocks;
}
