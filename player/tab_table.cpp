/*
 * Splits a text into a header and tab-separated rows. Load reads a file through the engine's
 * loader and hands the text to LoadText, which calls ReadRow once per line: the first call keeps
 * the header, later calls keep rows, and the working copy of the text is then released.
 */
#include "player/tab_table.h"

#include "core/engine.h"
#include "foundation/io/file_loader.h"

bool ZTabTable::Load(ZStringView path, ZEngine* engine) {
  ZFileLoader loader(engine);
  ZChar* text = nullptr;
  // Any nonzero loader result counts as failure and leaves the table as it was.
  if (loader.ReadTextFile(path, &text, true) != 0) return true;
  LoadText(ZStringView(loader.Text(), loader.TextLength()));
  return false;
}

void ZTabTable::LoadText(ZStringView text) {
  Clear();
  text_.assign(text);
  // The added line end lets the last line be read. For "h\ta\nx\ty": header {h,a}, row {x,y},
  // calls 3, row count 1.
  text_ += u"\r\n";
  position_ = 0;
  int32_t calls = 1;
  bool store = false;  // the header line
  while (ReadRow(store)) {
    store = true;
    ++calls;
  }
  rowCount_ = calls - 2 < 0 ? 0 : calls - 2;
  text_.clear();
  text_.shrink_to_fit();
}

bool ZTabTable::ReadRow(bool store) {
  const size_t end = text_.find_first_of(u"\r\n", position_);
  if (end == ZString::npos) return false;
  size_t from = position_;
  for (size_t i = from; i < end; ++i) {
    if (text_[i] != u'\t') continue;
    // N tabs give N+1 fields; adjacent tabs give an empty field.
    current_.emplace_back(text_, from, i - from);
    from = i + 1;
  }
  current_.emplace_back(text_, from, end - from);
  if (store)
    rows_.push_back(std::move(current_));
  else
    header_ = std::move(current_);
  current_.clear();
  // CR LF, or a lone LF (or CR): the next line starts right after it.
  position_ = end + ((text_[end] == u'\r' && end + 1 < text_.size() && text_[end + 1] == u'\n') ? 2 : 1);
  return true;
}

void ZTabTable::Clear() {
  rows_.clear();
  header_.clear();
  current_.clear();
  rowCount_ = 0;
}
