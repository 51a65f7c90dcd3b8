// The model tool asks the model reader how it reads a description's values
// in each form (model_writer.h, FindFormMismatch).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <sstream>
#include <string_view>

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

// A description line's numbers, split at its blanks as they are read.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The numbers of a value as its own description line writes them.
std::vector<std::string> OwnNumbers(const ZValueEntry& value) {
  const std::string line = DescriptionLine(value);
  return Words(line.substr(line.find(' ') + 1));
}

// The numbers a value's line writes; a value built in code writes its own.
std::vector<std::string> NumbersWritten(const ZValueEntry& value) {
  return value.written.empty() ? OwnNumbers(value) : Words(value.written);
}

// Whether a value's line writes every number as its own text does ("7",
// "0.5"; not "007", nor "4.2" for the float 4.19999981, nor "1e3" for 1000).
bool WrittenAsItsOwnText(const ZValueEntry& value) { return NumbersWritten(value) == OwnNumbers(value); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The integer a decimal number's text denotes exactly (a sign, digits, a
// fraction, an exponent: "16777216", "1.6777216e7", "+7", "-0"), when it
// denotes one that a 32-bit int holds; none for any other text.
std::optional<int32_t> ExactInteger(std::string_view text) {
  size_t i = 0;
  const bool negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::string digits;
  for (; i < text.size() && IsDigit(text[i]); ++i) digits += text[i];
  const int64_t wholeDigits = static_cast<int64_t>(digits.size());
  if (i < text.size() && text[i] == '.')
    for (++i; i < text.size() && IsDigit(text[i]); ++i) digits += text[i];
  if (digits.empty()) return std::nullopt;
  int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    const bool down = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (i == text.size() || !IsDigit(text[i])) return std::nullopt;
    for (; i < text.size() && IsDigit(text[i]); ++i) exponent = std::min<int64_t>(exponent * 10 + (text[i] - '0'), 1 << 24);
    if (down) exponent = -exponent;
  }
  if (i != text.size()) return std::nullopt;
  // The digits before the point, where the exponent puts it, make the
  // integer; every digit after it is a zero.
  constexpr int64_t kBeyond = int64_t{1} << 31;
  const int64_t point = wholeDigits + exponent;
  int64_t value = 0;
  for (int64_t d = 0; d < static_cast<int64_t>(digits.size()); ++d) {
    if (d >= point) {
      if (digits[static_cast<size_t>(d)] != '0') return std::nullopt;
    } else if ((value = value * 10 + (digits[static_cast<size_t>(d)] - '0')) > kBeyond) {
      return std::nullopt;
    }
  }
  for (int64_t d = static_cast<int64_t>(digits.size()); d < point && value != 0; ++d)
    if ((value *= 10) > kBeyond) return std::nullopt;
  if (negative) value = -value;
  if (value >= kBeyond) return std::nullopt;
  return static_cast<int32_t>(value);
}

// Component i of `to` set to the number the line writes as `written`, which
// the given kind read as `given`: when that text denotes exactly an integer
// that is `given` and that `to` holds exactly.
bool SetComponent(ZValueEntry& to, size_t i, const std::string& written, double given) {
  const std::optional<int32_t> exact = ExactInteger(written);
  if (!exact || static_cast<double>(*exact) != given) return false;
  if (HoldsInts(to.kind)) {
    to.ints[i] = *exact;
    return true;
  }
  const float f = static_cast<float>(*exact);
  if (static_cast<double>(f) != static_cast<double>(*exact)) return false;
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
    // A value of one line reads as the string its line holds: that string
    // is the value only where the description's line writes it so.
    if (IsMatrix(from.kind) || !WrittenAsItsOwnText(from)) return false;
    to.text = plat::Utf8ToUtf16(ValueText(from));
    return true;
  }
  if (from.kind == ZValueEntry::kString) return !IsMatrix(kind) && NumberOfText(from.text, to);
  const size_t count = ComponentCount(kind);
  const std::vector<std::string> written = NumbersWritten(from);
  if (ComponentCount(from.kind) != count || written.size() != count) return false;
  for (size_t i = 0; i < count; ++i)
    if (!SetComponent(to, i, written[i], HoldsInts(from.kind) ? from.ints[i] : static_cast<double>(from.floats[i])))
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
