/*
 * Scrambles script text by adding a position-dependent key unit to every unit behind a marker
 * line, and reverses that in place. The constructor builds the plain and scrambled markers once.
 * Scramble writes into the object's own buffer. IsScrambled and Unscramble recognise a scrambled
 * text by its first marker-length units matching the scrambled marker; Unscramble then subtracts
 * the same shifts.
 */
#include "foundation/io/text_scrambler.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "foundation/io/file_loader.h"

namespace {

constexpr char16_t kKey[] = u"Velmora scrambles scripts; keep this key safe";
static_assert(sizeof(kKey) / sizeof(kKey[0]) - 1 == ZTextScrambler::kKeyLength);
constexpr char16_t kMarker[] = u"//RIDI3V100\r\n";
static_assert(sizeof(kMarker) / sizeof(kMarker[0]) - 1 == ZTextScrambler::kMarkerLength);

size_t Length(const ZChar* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

}  // namespace

ZTextScrambler::ZTextScrambler() {
  std::copy(std::begin(kKey), std::end(kKey), key_);
  std::copy(std::begin(kMarker), std::end(kMarker), plainMarker_);
  // Each marker unit gets the shift of its own position, the same shift Scramble gives positions 0
  // to 12, so every Scramble result begins with exactly these units.
  for (int i = 0; i < kMarkerLength; ++i)
    scrambledMarker_[i] = static_cast<ZChar>(plainMarker_[i] + Shift(static_cast<size_t>(i)));
  scrambledMarker_[kMarkerLength] = 0;
}

ZTextScrambler::~ZTextScrambler() = default;

const ZChar* ZTextScrambler::Scramble(ZStringView text, int32_t& outLength) {
  const bool marked = text.size() >= static_cast<size_t>(kMarkerLength) &&
                      text.substr(0, kMarkerLength) == PlainMarker();
  // Clearing reuses the buffer, so the text a pointer from an earlier call points at is
  // overwritten.
  output_.clear();
  output_.reserve(text.size() + kMarkerLength + 1);
  if (!marked) output_.insert(output_.end(), plainMarker_, plainMarker_ + kMarkerLength);
  output_.insert(output_.end(), text.begin(), text.end());
  // The shift cycles through the key: unit 46 gets key unit 1 plus one, because 46 mod 45 is 1.
  for (size_t i = 0; i < output_.size(); ++i) output_[i] = static_cast<ZChar>(output_[i] + Shift(i));
  outLength = static_cast<int32_t>(output_.size());
  // The terminator is added after the shifting, so it stays zero and outLength does not count it.
  output_.push_back(0);
  return output_.data();
}

bool ZTextScrambler::IsScrambled(const ZChar* text, int32_t count) const {
  if (!text) return false;
  if (count == -1) count = static_cast<int32_t>(Length(text));
  if (count < kMarkerLength) return false;
  return std::equal(scrambledMarker_, scrambledMarker_ + kMarkerLength, text);
}

ZChar* ZTextScrambler::Unscramble(ZChar* text, bool stripMarker, int32_t count) {
  if (!text) return text;
  if (count == -1) count = static_cast<int32_t>(Length(text));
  if (!IsScrambled(text, count)) return text;
  for (int32_t i = 0; i < count; ++i) text[i] = static_cast<ZChar>(text[i] - Shift(static_cast<size_t>(i)));
  if (stripMarker) {
    std::memmove(text, text + kMarkerLength, static_cast<size_t>(count - kMarkerLength) * sizeof(ZChar));
    text[count - kMarkerLength] = 0;
  }
  return text;
}

ZChar* ZTextScrambler::Unscramble(ZFileLoader& loader, bool stripMarker) {
  if (!loader.Text()) return nullptr;
  // A text longer than a count can say is unscrambled as far as it can.
  const size_t length = std::min<size_t>(loader.TextLength(), INT32_MAX);
  return Unscramble(loader.Text(), stripMarker, static_cast<int32_t>(length));
}
