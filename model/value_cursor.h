// A position in a model, animation or morph file's text with its end: every
// value read through it is bounded by the end, and the first value that does
// not fit marks the cursor failed (the file is truncated or corrupt), after
// which every further read fails too.
#pragma once

#include <cstdint>

#include "core/io/file_loader.h"

class ZValueCursor {
 public:
  ZValueCursor(const ZChar* pos, const ZChar* end) : pos_(pos), end_(end) {}

  bool Int(int32_t& out) { return Step(ParseIntValue(pos_, end_, out)); }
  bool Float(float& out) { return Step(ParseFloatValue(pos_, end_, out)); }
  bool String(ZString& out) { return Step(ParseStringValue(pos_, end_, out)); }
  bool Vec3(ZVec3& out) { return Step(ParseVec3Value(pos_, end_, out)); }
  bool Color3(ZColor3& out) { return Step(ParseColor3Value(pos_, end_, out)); }
  bool Int3(int32_t out[3]) { return Step(ParseInt3Value(pos_, end_, out)); }
  bool Vec2(float out[2]) { return Step(ParseVec2Value(pos_, end_, out)); }
  bool Matrix4x3(ZMatrix4& out) { return Step(ParseMatrix4x3Value(pos_, end_, out)); }
  bool Matrix3x3(ZMatrix4& out) { return Step(ParseMatrix3x3Value(pos_, end_, out)); }

  // Skips count units (a marker), never past the end.
  void Skip(size_t count) {
    const size_t left = Remaining();
    pos_ += count < left ? count : left;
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

  const ZChar* pos_;
  const ZChar* end_;
  bool failed_ = false;
};
