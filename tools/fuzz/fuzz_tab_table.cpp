// The play-list table: the input is the list file, read as the player reads
// it; every row is checked against the row count.
#include <cstdlib>

#include "core/engine.h"
#include "player/tab_table.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceMessages();
  static const std::string path = fuzz::ScratchFolder() + "/list.vxl";
  static ZEngine* engine = [] {
    auto* e = new ZEngine();
    e->silent = 1;
    return e;
  }();
  fuzz::WriteFile(path, data, size);
  ZTabTable table;
  if (table.Load(fuzz::ToZ(path), engine)) return 0;
  if (table.RowCount() != static_cast<int32_t>(table.Rows().size())) std::abort();
  for (const auto& row : table.Rows())
    if (row.empty()) std::abort();
  return 0;
}
