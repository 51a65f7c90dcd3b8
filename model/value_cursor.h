// A position in a model, animation or morph file's text with its end: every
// value read through it is bounded by the end, and the first value that does
// not fit marks the cursor failed (the file is truncated or corrupt), after
// which every further read fails too.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/io/file_loader.h"

// The forms of values, as the model tool's descriptions name them.
enum class ZValueForm : uint8_t { kString, kInt, kFloat, kVec2, kVec3, kInt3, kColour, kMatrix4x3, kMatrix3x3 };

// One value a traced cursor was asked for: where it starts, in which form,
// whether it was there, and what it gave (a string's text, or the numbers).
struct ZValueRead {
  const ZChar* at = nullptr;
  ZValueForm form = ZValueForm::kString;
  bool ok = false;
  ZString text;
  std::vector<double> numbers;
  bool operator==(const ZValueRead& o) const {
    return form == o.form && ok == o.ok && text == o.text && numbers == o.numbers;
  }
};

class ZValueCursor {
 public:
  ZValueCursor(const ZChar* pos, const ZChar* end) : pos_(pos), end_(end) {}

  bool Int(int32_t& out) {
    return Value(ZValueForm::kInt, [&](auto p, auto e) { return ParseIntValue(p, e, out); },
                 [&](ZValueRead& r) { r.numbers = {double(out)}; });
  }
  bool Float(float& out) {
    return Value(ZValueForm::kFloat, [&](auto p, auto e) { return ParseFloatValue(p, e, out); },
                 [&](ZValueRead& r) { r.numbers = {double(out)}; });
  }
  bool String(ZString& out) {
    return Value(ZValueForm::kString, [&](auto p, auto e) { return ParseStringValue(p, e, out); },
                 [&](ZValueRead& r) { r.text = out; });
  }
  bool Vec3(ZVec3& out) {
    return Value(ZValueForm::kVec3, [&](auto p, auto e) { return ParseVec3Value(p, e, out); },
                 [&](ZValueRead& r) { r.numbers = {out.x, out.y, out.z}; });
  }
  bool Color3(ZColor3& out) {
    return Value(ZValueForm::kColour, [&](auto p, auto e) { return ParseColor3Value(p, e, out); },
                 [&](ZValueRead& r) { r.numbers = {double(out.r), double(out.g), double(out.b)}; });
  }
  bool Int3(int32_t out[3]) {
    return Value(ZValueForm::kInt3, [&](auto p, auto e) { return ParseInt3Value(p, e, out); },
                 [&](ZValueRead& r) { r.numbers = {double(out[0]), double(out[1]), double(out[2])}; });
  }
  bool Vec2(float out[2]) {
    return Value(ZValueForm::kVec2, [&](auto p, auto e) { return ParseVec2Value(p, e, out); },
                 [&](ZValueRead& r) { r.numbers = {out[0], out[1]}; });
  }
  // A matrix's rows 0..2: all a matrix value writes.
  bool Matrix4x3(ZMatrix4& out) {
    return Value(ZValueForm::kMatrix4x3, [&](auto p, auto e) { return ParseMatrix4x3Value(p, e, out); },
                 [&](ZValueRead& r) { r.numbers.assign(out.m, out.m + 12); });
  }
  bool Matrix3x3(ZMatrix4& out) {
    return Value(ZValueForm::kMatrix3x3, [&](auto p, auto e) { return ParseMatrix3x3Value(p, e, out); },
                 [&](ZValueRead& r) { r.numbers.assign(out.m, out.m + 12); });
  }

  // With a trace, every value asked for through the typed reads above is
  // noted there, in order (the raw reads below are not). The readers then
  // take runs of binary values one by one, so that each is noted: a caller
  // learns what a reader reads, in which form, where. Null stops it.
  void SetTrace(std::vector<ZValueRead>* trace) { trace_ = trace; }
  bool Traced() const { return trace_ != nullptr; }

  // Four bytes as they stand in the text (two units, low unit first),
  // whatever the value mode: the raw parts of deformation blocks and the
  // morph file's header.
  bool Raw32(uint32_t& out) {
    if (failed_) return false;
    if (Remaining() < 2) {
      failed_ = true;
      return false;
    }
    out = static_cast<uint32_t>(pos_[0]) | (static_cast<uint32_t>(pos_[1]) << 16);
    pos_ += 2;
    return true;
  }
  bool RawInt(int32_t& out) {
    uint32_t bits = 0;
    if (!Raw32(bits)) return false;
    out = static_cast<int32_t>(bits);
    return true;
  }
  bool RawFloat(float& out) {
    uint32_t bits = 0;
    if (!Raw32(bits)) return false;
    std::memcpy(&out, &bits, 4);
    return true;
  }
  // count units as they stand (names of the morph file).
  bool Units(size_t count, ZString& out) {
    if (failed_) return false;
    if (Remaining() < count) {
      failed_ = true;
      return false;
    }
    out.assign(pos_, pos_ + count);
    pos_ += count;
    return true;
  }

  // Sets the value mode from the file's first character and skips its
  // marker: "B" binary values (two units), anything else text values
  // ("A" and its line end: three units). Model and animation files share it.
  // The text marker's line may end with CR LF or a bare LF: only a line end
  // is skipped after the "A", never the first unit of the magic word.
  void ReadMarker() {
    const ZChar first = Remaining() ? *pos_ : 0;
    if (first == u'B') {
      gBinaryValueMode = 1;
      Skip(2);
    } else {
      gBinaryValueMode = 0;
      if (first == u'A') {
        Skip(1);
        if (Remaining() && *pos_ == u'\r') Skip(1);
        if (Remaining() && *pos_ == u'\n') Skip(1);
      }
    }
  }

  // Skips count units (a marker), never past the end.
  void Skip(size_t count) {
    const size_t left = Remaining();
    pos_ += count < left ? count : left;
  }
  // Binary form: count 8-byte slots in a row, checked against the end once.
  // Returns where they start and moves past them; null (the cursor failed)
  // when they do not fit. SlotBits reads one slot's 4 value bytes.
  static constexpr size_t kSlotUnits = 4;
  const ZChar* Slots(size_t count) {
    if (failed_) return nullptr;
    if (count > Remaining() / kSlotUnits) {
      failed_ = true;
      return nullptr;
    }
    const ZChar* at = pos_;
    pos_ += count * kSlotUnits;
    return at;
  }
  static uint32_t SlotBits(const ZChar* slot) {
    uint32_t bits;
    std::memcpy(&bits, slot, 4);
    return bits;
  }
  static float SlotFloat(const ZChar* slot) {
    float value;
    std::memcpy(&value, slot, 4);
    return value;
  }

  // A count of values is plausible only when the text left could hold them:
  // every value takes at least one unit.
  bool CountFits(int32_t count) {
    if (count < 0 || static_cast<size_t>(count) > Remaining()) failed_ = true;
    return !failed_;
  }
  void Fail() { failed_ = true; }

  const ZChar* Pos() const { return pos_; }
  const ZChar* End() const { return end_; }
  size_t Remaining() const { return (pos_ && end_ && end_ > pos_) ? static_cast<size_t>(end_ - pos_) : 0; }
  bool Failed() const { return failed_; }

 private:
  bool Step(const ZChar* next) {
    if (failed_) return false;
    if (!next) {
      failed_ = true;
      return false;
    }
    pos_ = next;
    return true;
  }

  // One value read by parse (position, end) -> the position after it; with
  // a trace, noted, and once read, what it gave (keep).
  template <typename Parse, typename Keep>
  bool Value(ZValueForm form, Parse parse, Keep keep) {
    const ZChar* at = pos_;
    const bool ok = Step(parse(pos_, end_));
    if (trace_) {
      ZValueRead read;
      read.at = at;
      read.form = form;
      read.ok = ok;
      if (ok) keep(read);
      trace_->push_back(std::move(read));
    }
    return ok;
  }

  const ZChar* pos_;
  const ZChar* end_;
  bool failed_ = false;
  std::vector<ZValueRead>* trace_ = nullptr;
};

// Reads a model, animation or camera-animation file whole for a cursor. Its
// first character says its value form (ReadMarker): an 8-bit file without a
// byte-order mark that starts with "B" keeps one unit per byte, its slots
// being data; any other is text, its names read as UTF-8 when the whole
// text is well-formed UTF-8 (ZFileLoader::EightBit::kText).
inline int ReadValueFile(ZFileLoader& loader, ZStringView path, bool showMessages) {
  if (const int rc = loader.ReadTextFile(path, nullptr, showMessages, true, ZFileLoader::EightBit::kBytes)) return rc;
  if (loader.TextLength() == 0 || loader.Text()[0] != u'B') loader.ReadEightBitAsText();
  return 0;
}
