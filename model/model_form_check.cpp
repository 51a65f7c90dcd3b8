// The model tool asks the model reader how it reads a description's values
// in each form (model_writer.h, FindFormMismatch).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "model/model.h"
#include "model/model_writer.h"
#include "model/value_cursor.h"

namespace {

// The text a reader decodes from a form the writer wrote: UTF-16LE after its
// mark, or ASCII, one character a byte. A zero unit follows the end, as in
// the file loader's text.
std::vector<ZChar> UnitsOf(const std::string& bytes) {
  std::vector<ZChar> units;
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
    units.reserve(bytes.size() / 2 + 1);
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      units.push_back(static_cast<ZChar>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
  } else {
    units.assign(bytes.begin(), bytes.end());
  }
  units.push_back(0);
  return units;
}

struct FormRead {
  std::vector<ZChar> units;
  std::vector<size_t> starts;  // where each value begins
  std::vector<ZValueRead> reads;
  int code = 0;

  // The value a read falls in: the last that begins at or before it.
  size_t EntryOf(const ZValueRead& read) const {
    const auto after = std::upper_bound(starts.begin(), starts.end(), Offset(read));
    return after == starts.begin() ? 0 : static_cast<size_t>(after - starts.begin()) - 1;
  }
  // Whether the read begins where its value begins (not inside a value of
  // several lines, nor past the end of a string).
  bool StartsItsEntry(const ZValueRead& read) const {
    return !starts.empty() && starts[EntryOf(read)] == Offset(read);
  }
  size_t Offset(const ZValueRead& read) const { return static_cast<size_t>(read.at - units.data()); }
};

// The model's own text read as the loader reads a model file, every value
// noted; no engine, so nothing is shown and no picture is loaded.
FormRead ReadForm(const std::vector<ZValueEntry>& values, bool binary) {
  FormRead form;
  form.units = UnitsOf(binary ? WriteBinaryValues(values, &form.starts) : WriteTextValues(values, &form.starts));
  ZValueCursor cursor(form.units.data(), form.units.data() + form.units.size() - 1);
  cursor.SetTrace(&form.reads);
  ZModel model(nullptr);
  form.code = model.ReadModelText(cursor, u"");
  return form;
}

ZValueEntry::Kind KindOf(ZValueForm form) {
  switch (form) {
    case ZValueForm::kString: return ZValueEntry::kString;
    case ZValueForm::kInt: return ZValueEntry::kInt;
    case ZValueForm::kFloat: return ZValueEntry::kFloat;
    case ZValueForm::kVec2: return ZValueEntry::kVec2;
    case ZValueForm::kVec3: return ZValueEntry::kVec3;
    case ZValueForm::kInt3: return ZValueEntry::kInt3;
    case ZValueForm::kColour: return ZValueEntry::kColour;
    case ZValueForm::kMatrix4x3: return ZValueEntry::kMatrix4x3;
    case ZValueForm::kMatrix3x3: return ZValueEntry::kMatrix3x3;
  }
  return ZValueEntry::kString;
}

}  // namespace

const char* ValueKindWord(ZValueEntry::Kind kind) {
  switch (kind) {
    case ZValueEntry::kString: return "str";
    case ZValueEntry::kInt: return "int";
    case ZValueEntry::kFloat: return "float";
    case ZValueEntry::kVec2: return "vec2";
    case ZValueEntry::kVec3: return "vec3";
    case ZValueEntry::kInt3: return "int3";
    case ZValueEntry::kColour: return "colour";
    case ZValueEntry::kMatrix4x3: return "matrix";
    case ZValueEntry::kMatrix3x3: return "matrix3";
  }
  return "str";
}

bool FindFormMismatch(const std::vector<ZValueEntry>& values, ZFormMismatch& out) {
  if (values.empty() || values[0].kind != ZValueEntry::kString || values[0].text != u"ZMODEL") return false;
  const FormRead text = ReadForm(values, false);
  const FormRead binary = ReadForm(values, true);
  if (text.code != 0 && binary.code != 0) return false;
  const size_t common = std::min(text.reads.size(), binary.reads.size());
  size_t i = 0;
  while (i < common && text.reads[i] == binary.reads[i]) ++i;
  if (i == text.reads.size() && i == binary.reads.size()) return false;
  // The text form reads one value a line: its read names the line; past
  // its end, the binary form's.
  const FormRead& form = i < text.reads.size() ? text : binary;
  out.entry = form.EntryOf(form.reads[i]);
  out.readAs = KindOf(form.reads[i].form);
  return true;
}

namespace {

bool HoldsInts(ZValueEntry::Kind kind) {
  return kind == ZValueEntry::kInt || kind == ZValueEntry::kInt3 || kind == ZValueEntry::kColour;
}

bool IsMatrix(ZValueEntry::Kind kind) { return kind == ZValueEntry::kMatrix4x3 || kind == ZValueEntry::kMatrix3x3; }

// Component i of `to` set to x, when x is such a component exactly.
bool SetComponent(ZValueEntry& to, size_t i, double x) {
  if (!std::isfinite(x)) return false;
  if (HoldsInts(to.kind)) {
    if (x != std::trunc(x) || x < -2147483648.0 || x > 2147483647.0) return false;
    to.ints[i] = static_cast<int32_t>(x);
    return true;
  }
  const float f = static_cast<float>(x);
  if (static_cast<double>(f) != x) return false;
  to.floats[i] = f;
  return true;
}

// A string that is exactly the text-form line of a number of `to`'s kind:
// that number.
bool NumberOfText(const ZString& text, ZValueEntry& to) {
  std::string narrow;
  for (ZChar u : text) {
    if (u >= 0x80) return false;
    narrow.push_back(static_cast<char>(u));
  }
  const size_t count = ComponentCount(to.kind);
  std::string_view rest = narrow;
  if (count > 1) {
    if (rest.size() < 2 || rest.front() != '[' || rest.back() != ']') return false;
    rest = rest.substr(1, rest.size() - 2);
  }
  for (size_t i = 0; i < count; ++i) {
    const size_t comma = i + 1 < count ? rest.find(',') : rest.size();
    if (comma == std::string_view::npos) return false;
    std::string_view number = rest.substr(0, comma);
    rest.remove_prefix(std::min(rest.size(), comma + 1));
    while (!number.empty() && number.front() == ' ') number.remove_prefix(1);
    if (HoldsInts(to.kind)) {
      const auto parsed = std::from_chars(number.data(), number.data() + number.size(), to.ints[i]);
      if (parsed.ec != std::errc() || parsed.ptr != number.data() + number.size()) return false;
    } else {
      size_t used = 0;
      if (!ParseFloatText(number, to.floats[i], &used) || used != number.size()) return false;
    }
  }
  // Its own text, nothing else ("01", "1.0" and "+1" are other lines).
  return ValueText(to) == narrow;
}

// The value written in the reader's form, when it is the same value there.
bool Converted(const ZValueEntry& from, ZValueEntry::Kind kind, ZValueEntry& to) {
  to = ZValueEntry();
  to.kind = kind;
  to.line = from.line;
  if (kind == ZValueEntry::kString) {
    // A value of one line reads as the string its line holds.
    if (IsMatrix(from.kind)) return false;
    to.text = plat::Utf8ToUtf16(ValueText(from));
    return true;
  }
  if (from.kind == ZValueEntry::kString) return !IsMatrix(kind) && NumberOfText(from.text, to);
  const size_t count = ComponentCount(kind);
  if (ComponentCount(from.kind) != count) return false;
  for (size_t i = 0; i < count; ++i)
    if (!SetComponent(to, i, HoldsInts(from.kind) ? from.ints[i] : static_cast<double>(from.floats[i])))
      return false;
  return true;
}

bool SameBytes(const ZValueEntry& a, const ZValueEntry& b) {
  return WriteTextValues({a}) == WriteTextValues({b}) && WriteBinaryValues({a}) == WriteBinaryValues({b});
}

}  // namespace

bool ConvertToReaderForms(std::vector<ZValueEntry>& values, std::vector<ZFormConversion>& converted,
                          ZFormMismatch& refused) {
  converted.clear();
  ZFormMismatch mismatch;
  if (!FindFormMismatch(values, mismatch)) return true;
  // The form the text form's reader reads each value in: the read that
  // begins where the value begins. Every value that it reads otherwise is
  // converted at once (one by one, a description of many such values would
  // be read as many times).
  const FormRead original = ReadForm(values, false);
  std::vector<std::optional<ZValueEntry::Kind>> readAs(values.size());
  for (const ZValueRead& read : original.reads)
    if (original.StartsItsEntry(read) && !readAs[original.EntryOf(read)])
      readAs[original.EntryOf(read)] = KindOf(read.form);
  std::vector<ZValueEntry> candidate = values;
  std::vector<ZFormConversion> done;
  for (size_t i = 0; i < values.size(); ++i) {
    ZValueEntry to;
    if (!readAs[i] || *readAs[i] == values[i].kind || !Converted(values[i], *readAs[i], to) || SameBytes(values[i], to))
      continue;
    candidate[i] = to;
    done.push_back({i, values[i].kind});
  }
  // The first value the converted list reads otherwise than the runtime
  // read the text form given, or still reads otherwise in the two forms.
  size_t bad = values.size();
  ZValueEntry::Kind badAs = ZValueEntry::kString;
  const FormRead after = ReadForm(candidate, false);
  size_t r = 0;
  while (r < original.reads.size() && r < after.reads.size() && original.reads[r] == after.reads[r]) ++r;
  if (r < original.reads.size() || r < after.reads.size()) {
    const FormRead& form = r < original.reads.size() ? original : after;
    bad = form.EntryOf(form.reads[r]);
    badAs = KindOf(form.reads[r].form);
  } else if (after.code != original.code) {
    bad = done.empty() ? mismatch.entry : done.front().entry;
    badAs = mismatch.readAs;
  }
  if (FindFormMismatch(candidate, mismatch) && mismatch.entry < bad) {
    bad = mismatch.entry;
    badAs = mismatch.readAs;
  }
  if (bad < values.size()) {
    refused.entry = bad;
    refused.readAs = badAs;
    return false;
  }
  values = std::move(candidate);
  converted = std::move(done);
  return true;
}
