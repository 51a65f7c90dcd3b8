// Shared pieces of the file-reader fuzzers: a private scratch folder, the
// input written there as a file, and every message box answered silently.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/io/file_loader.h"
#include "platform/message_box.h"
#include "platform/text.h"

namespace fuzz {

// Messages are the readers' normal answer to a bad file: swallow them.
inline void SilenceMessages() {
  static const bool once = [] {
    plat::SetMessageHook([](ZStringView, ZStringView, plat::MsgButtons, plat::MsgResult& answer) {
      answer = plat::MsgResult::Ok;
      return true;
    });
    return true;
  }();
  (void)once;
}

// A folder of this process's own, removed at exit.
inline const std::string& ScratchFolder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/velmora-fuzz-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (!made) std::abort();
    std::string f = made;
    static std::string removeAtExit;
    removeAtExit = f;
    std::atexit([] { (void)std::system(("rm -rf '" + removeAtExit + "'").c_str()); });
    return f;
  }();
  return folder;
}

inline void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

inline ZString ToZ(const std::string& s) { return plat::Utf8ToUtf16(s); }

// The bytes as UTF-16 units (little-endian pairs, a last odd byte alone),
// in a buffer of exactly that size plus the terminating zero when asked, so
// that a read past the end is caught.
inline std::vector<ZChar> Units(const uint8_t* data, size_t size, bool terminate) {
  std::vector<ZChar> out;
  out.reserve(size / 2 + 2);
  for (size_t i = 0; i + 1 < size; i += 2) out.push_back(static_cast<ZChar>(data[i] | (data[i + 1] << 8)));
  if (size % 2) out.push_back(data[size - 1]);
  if (terminate) out.push_back(0);
  out.shrink_to_fit();
  return out;
}

// Runs every value parser in turn, starting with the one `firstStep` picks,
// until one reports the end; each must stop (null) or move forward and never
// past the end.
inline void RunValueParsers(const ZChar* text, const ZChar* end, int firstStep) {
  int32_t i = 0, i3[3] = {};
  float f = 0, v2[2] = {};
  ZString s;
  ZVec3 v;
  ZColor3 c;
  ZMatrix4 m;
  const ZChar* pos = text;
  for (int step = firstStep; pos; ++step) {
    const ZChar* next = nullptr;
    switch (step % 9) {
      case 0: next = ParseIntValue(pos, end, i); break;
      case 1: next = ParseFloatValue(pos, end, f); break;
      case 2: next = ParseStringValue(pos, end, s); break;
      case 3: next = ParseVec3Value(pos, end, v); break;
      case 4: next = ParseColor3Value(pos, end, c); break;
      case 5: next = ParseInt3Value(pos, end, i3); break;
      case 6: next = ParseVec2Value(pos, end, v2); break;
      case 7: next = ParseMatrix4x3Value(pos, end, m); break;
      default: next = ParseMatrix3x3Value(pos, end, m); break;
    }
    if (next && (next <= pos || next > end)) std::abort();
    // A text number is a finite float or refused: nothing else is stored.
    if (!gBinaryValueMode && !(std::isfinite(f) && std::isfinite(v2[0]) && std::isfinite(v2[1]) &&
                               std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)))
      std::abort();
    if (!gBinaryValueMode)
      for (float e : m.m)
        if (!std::isfinite(e)) std::abort();
    pos = next;
  }
}

}  // namespace fuzz
