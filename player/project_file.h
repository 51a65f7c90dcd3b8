// The project file of the package player: one file that carries a project's
// scripts (intro, world, textures, GUI layout) and its model and light
// blocks. On disk it is UTF-16LE with a byte-order mark and scrambled; a
// plain UTF-16LE or 8-bit file loads too (an 8-bit one is rewritten as
// UTF-16 first), and a file in the old block vocabulary is converted and
// saved on loading.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/io/file_loader.h"
#include "foundation/io/text_scrambler.h"
#include "platform/text.h"

class ZEngine;

// The longest path, in UTF-16 units, that the engine keeps whole (a project
// file's, a texture's): a longer one is cut, and what it names is not found.
inline constexpr size_t kMaxPathLength = 259;

// A project text as the script files the player writes hold it: UTF-16LE
// without a byte-order mark.
std::vector<uint8_t> Utf16LeBytes(ZStringView text);

class ZProjectFile {
 public:
  explicit ZProjectFile(ZEngine* engine);
  ~ZProjectFile();
  ZProjectFile(const ZProjectFile&) = delete;
  ZProjectFile& operator=(const ZProjectFile&) = delete;

  // 0, or the file loader's code. Shows no message. An 8-bit file is
  // rewritten as UTF-16 first and an old-vocabulary one saved upgraded,
  // unless keepFile: then the file is only read and the upgrade stays in
  // memory (a project played where it lies belongs to its author).
  int Load(ZStringView path, bool keepFile = false);
  // Names the file as a read asked for messages would have named it, when
  // the last Load failed (empty, missing, not openable).
  void ReportLoadFailure() const;
  // Why the last Load failed; kNone after a success.
  ZFileLoader::Failure LoadFailure() const { return loadFailure_; }
  // Writes the project scrambled: FF FE, then the scrambled text. 0, or 3
  // when the file cannot be written. Clears the engine's dirty flag.
  int Save(ZStringView path);
  // The text of a block: from the line after the block keyword (searched
  // from the first occurrence of the section keyword on, not limited to the
  // section) up to the line end before "//ENDBLOCK//". Empty when any part
  // is missing.
  ZString GetSectionText(ZStringView section, ZStringView block) const;
  // The block as a script reader takes it: its last line ended too (a
  // reader drops a line without its end). Empty when the block is.
  ZString GetScriptText(ZStringView section, ZStringView block) const;
  // Converts the old block vocabulary when the text holds
  // "STARTDEFAULTLIGHTBLOCK", and saves the project to its path when asked.
  void UpgradeBlockKeywords(bool save = true);
  // Ids of the model (kind 0) or light (kind 1) entries, first appearance
  // first, each once. An id is the text between the prefix and the next
  // '/', within its line and before the next prefix.
  std::vector<ZString> GetIdList(int kind) const;
  // The block texts of every entry line with this id, in order; the prefix
  // is "VRXMODELID_" or "VRXLIGHTID_" (anything else gives none).
  std::vector<ZString> GetIdBlocks(ZStringView id, ZStringView prefix) const;

  const ZString& Text() const { return text_; }
  void SetText(ZString text) { text_ = std::move(text); }
  const ZString& Path() const { return path_; }

 private:
  // The last "//ENDBLOCK//" found, so that a run of blocks with growing
  // positions is read in one pass.
  struct EndSearch {
    bool searched = false;
    size_t found = 0;
  };
  template <typename Visit>
  void ForEachEntry(size_t from, ZStringView prefix, Visit visit) const;
  // The block text whose keyword line ends at keywordEnd.
  ZString BlockAt(size_t keywordEnd, EndSearch& search) const;

  ZEngine* engine_;
  ZFileLoader::Failure loadFailure_ = ZFileLoader::Failure::kNone;
  ZTextScrambler scrambler_;
  ZString text_;
  ZString path_;
};
