// A tab-separated text table: the package player's play list. The first
// line is a header, kept apart from the rows; every other line becomes a
// row of fields split at TAB characters. Lines end with CR LF or a lone LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/text.h"

class ZEngine;

class ZTabTable {
 public:
  ZTabTable() = default;

  // False on success; true when the file cannot be read (the loader has
  // shown its message).
  bool Load(ZStringView path, ZEngine* engine);
  // Reads a text directly (as Load does after reading the file).
  void LoadText(ZStringView text);
  // Splits the line at the position into the current row, keeps the row
  // when asked and moves past the line end. False when no line end is left.
  bool ReadRow(bool store);
  void Clear();

  const std::vector<std::vector<ZString>>& Rows() const { return rows_; }
  // The header line's fields (none before a text is read).
  const std::vector<ZString>& Header() const { return header_; }
  int32_t RowCount() const { return rowCount_; }

 private:
  std::vector<ZString> current_;
  std::vector<std::vector<ZString>> rows_;
  std::vector<ZString> header_;
  int32_t rowCount_ = 0;
  ZString text_;
  size_t position_ = 0;
};
