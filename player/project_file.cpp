#include "player/project_file.h"

#include <unordered_set>

#include "core/engine.h"
#include "foundation/io/file_loader.h"

namespace {

constexpr ZStringView kEndBlock = u"//ENDBLOCK//";

// Every occurrence of from replaced by to, in one pass.
ZString ReplaceAll(const ZString& text, ZStringView from, ZStringView to) {
  ZString out;
  size_t at = 0;
  for (size_t hit = text.find(from); hit != ZString::npos; hit = text.find(from, at)) {
    out.append(text, at, hit - at);
    out.append(to);
    at = hit + from.size();
  }
  if (at == 0) return text;
  out.append(text, at, ZString::npos);
  return out;
}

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

int ZProjectFile::Load(ZStringView path, bool keepFile) {
  path_ = ZString(path.substr(0, kMaxPathLength));
  ZFileLoader loader(engine_);
  ZChar* text = nullptr;
  if (!keepFile && loader.DetectEncoding(path_, false) == 0 && loader.ReadTextFile(path_, &text, false) == 0 &&
      loader.TextLength() > 0) {
    // An 8-bit project file becomes a UTF-16 one on disk. One whose text
    // is empty stays as it is: a bare byte-order mark would read back as
    // two 8-bit characters.
    std::vector<uint8_t> bytes;
    WriteUnits(bytes, loader.Text(), loader.TextLength());
    ZFileLoader writer(engine_);
    writer.WriteWholeFile(path_, bytes.data(), bytes.size(), false, true);
  }
  const int code = loader.ReadTextFile(path_, &text, false);
  loadFailure_ = loader.LastFailure();
  if (code != 0) return code;
  scrambler_.Unscramble(loader, false);
  text_.assign(loader.Text(), loader.TextLength());
  loader.FreeBuffers();
  UpgradeBlockKeywords(!keepFile);
  return 0;
}

void ZProjectFile::ReportLoadFailure() const {
  ZFileLoader(engine_).ReportFailure(loadFailure_, path_);
}

int ZProjectFile::Save(ZStringView path) {
  ZFileLoader loader(engine_);
  std::vector<uint8_t> bytes;
  WriteUnits(bytes, text_.data(), text_.size());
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

ZString ZProjectFile::GetScriptText(ZStringView section, ZStringView block) const {
  ZString text = GetSectionText(section, block);
  if (!text.empty()) text += u"\r\n";
  return text;
}

// The keyword's line end is CR LF as the project file is written, or LF
// alone as editors here save it (a lone CR counts as one too); anything else
// after the keyword is passed over as two characters, as before.
ZString ZProjectFile::BlockAt(size_t keywordEnd, EndSearch& search) const {
  size_t start = keywordEnd + 2;
  if (keywordEnd < text_.size()) {
    if (text_[keywordEnd] == u'\n' ||
        (text_[keywordEnd] == u'\r' && (keywordEnd + 1 == text_.size() || text_[keywordEnd + 1] != u'\n')))
      start = keywordEnd + 1;
  }
  if (start > text_.size()) return {};
  // Starts only grow: the marker found for an earlier start is still the
  // first one when it lies ahead, and none found then means none now.
  if (!search.searched || (search.found != ZString::npos && search.found < start)) {
    search.found = text_.find(kEndBlock, start);
    search.searched = true;
  }
  const size_t end = search.found;
  if (end == ZString::npos) return {};
  // The line end before the marker: CR LF, or LF alone.
  const size_t lineEnd = end >= 1 && text_[end - 1] == u'\n' && (end < 2 || text_[end - 2] != u'\r') ? 1 : 2;
  if (end - start < lineEnd) return {};
  return text_.substr(start, end - lineEnd - start);
}

void ZProjectFile::UpgradeBlockKeywords(bool save) {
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
  if (text_.find(u"STARTDEFAULTLIGHTBLOCK") == ZString::npos) return;
  for (const auto& pair : kPairs) text_ = ReplaceAll(text_, pair[0], pair[1]);
  if (save) Save(path_);
}

// Walks the entry lines of a section: for each occurrence of the prefix,
// its id (up to the next '/') and the end of its keyword line (the next CR
// or LF).
// An id ends at its '/' before the line ends and before the next prefix, so
// that ids never overlap: an occurrence without one is no entry. Each
// search resumes where the last one ended, so the walk is one pass.
template <typename Visit>
void ZProjectFile::ForEachEntry(size_t from, ZStringView prefix, Visit visit) const {
  size_t slash = 0, lineEnd = 0, cr = 0;
  bool searched = false;
  for (size_t p = text_.find(prefix, from); p != ZString::npos;) {
    const size_t next = text_.find(prefix, p + prefix.size());
    const size_t idStart = p + prefix.size();
    if (!searched || (slash != ZString::npos && slash < idStart)) slash = text_.find(u'/', idStart);
    if (!searched || (lineEnd != ZString::npos && lineEnd < idStart)) lineEnd = text_.find_first_of(u"\r\n", idStart);
    if (!searched || (cr != ZString::npos && cr < p)) cr = text_.find_first_of(u"\r\n", p);
    searched = true;
    // No '/' after this one means none after any later one either.
    if (slash == ZString::npos) return;
    if (slash < next && slash < lineEnd) {
      visit(ZStringView(text_).substr(idStart, slash - idStart), cr == ZString::npos ? text_.size() : cr);
    }
    p = next;
  }
}

std::vector<ZString> ZProjectFile::GetIdList(int kind) const {
  std::vector<ZString> ids;
  if (kind != 0 && kind != 1) return ids;
  const ZStringView section = kind == 0 ? u"[MODELS]" : u"[LIGHTS]";
  const ZStringView prefix = kind == 0 ? u"VRXMODELID_" : u"VRXLIGHTID_";
  const size_t s = text_.find(section);
  if (s == ZString::npos) return ids;
  std::unordered_set<ZString> seen;
  ForEachEntry(s, prefix, [&](ZStringView id, size_t) {
    if (seen.emplace(id).second) ids.emplace_back(id);
  });
  return ids;
}

std::vector<ZString> ZProjectFile::GetIdBlocks(ZStringView id, ZStringView prefix) const {
  std::vector<ZString> blocks;
  ZStringView section;
  if (prefix == u"VRXMODELID_") {
    section = u"[MODELS]";
  } else if (prefix == u"VRXLIGHTID_") {
    section = u"[LIGHTS]";
  } else {
    return blocks;
  }
  const size_t s = text_.find(section);
  if (s == ZString::npos) return blocks;
  EndSearch search;
  ForEachEntry(s, prefix, [&](ZStringView entryId, size_t lineEnd) {
    // Each entry line gives its own block (a repeated identical line gives
    // the block that follows it, not the first one's again).
    if (entryId == id) blocks.push_back(BlockAt(lineEnd, search));
  });
  return blocks;
}

std::vector<uint8_t> Utf16LeBytes(ZStringView text) {
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() * 2);
  for (ZChar c : text) {
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  return bytes;
}
