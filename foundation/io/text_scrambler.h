// Reversible scrambling of script text shipped with a project: every unit is
// shifted by a unit of a fixed 45-character key plus one (modulo 65536). A
// scrambled text starts with the scrambled form of a marker line, so plain
// and scrambled texts can be handed to the same reader; unscrambled, the
// marker is a comment line of the script language.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/text.h"

class ZFileLoader;

class ZTextScrambler {
 public:
  static constexpr int kKeyLength = 45;
  static constexpr int kMarkerLength = 13;

  ZTextScrambler();
  ~ZTextScrambler();
  ZTextScrambler(const ZTextScrambler&) = delete;
  ZTextScrambler& operator=(const ZTextScrambler&) = delete;

  // The marker line followed by the text (a text that already starts with
  // the marker gets no second one), scrambled. The result lives in the
  // scrambler's buffer, zero-terminated, until the next Scramble.
  const ZChar* Scramble(ZStringView text, int32_t& outLength);
  // When the first count units start with the scrambled marker, unscrambles
  // them in place; with stripMarker the text after the marker moves to the
  // front and is terminated there. Any other text is returned unchanged.
  // A count of -1 means up to the first zero unit, which suits only a caller
  // that owns a text without zero units: a scrambled text may hold zeros (a
  // unit plus its key unit wraps to 0), so a text read from a file is
  // unscrambled by the length that was read (the overload below).
  ZChar* Unscramble(ZChar* text, bool stripMarker, int32_t count = -1);
  // Unscrambles the text a loader last read, by the length it read.
  ZChar* Unscramble(ZFileLoader& loader, bool stripMarker);
  bool IsScrambled(const ZChar* text, int32_t count = -1) const;

  ZStringView PlainMarker() const { return ZStringView(plainMarker_, kMarkerLength); }
  ZStringView ScrambledMarker() const { return ZStringView(scrambledMarker_, kMarkerLength); }

 private:
  ZChar Shift(size_t index) const { return static_cast<ZChar>(key_[index % kKeyLength] + 1); }

  ZChar key_[kKeyLength + 1];
  ZChar plainMarker_[kMarkerLength + 1];
  ZChar scrambledMarker_[kMarkerLength + 1];
  std::vector<ZChar> output_;
};
