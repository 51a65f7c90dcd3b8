// The model tool asks the model reader how it reads a description's values
// in each form (model_writer.h, FindFormMismatch).
#include <algorithm>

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
    const size_t at = static_cast<size_t>(read.at - units.data());
    const auto after = std::upper_bound(starts.begin(), starts.end(), at);
    return after == starts.begin() ? 0 : static_cast<size_t>(after - starts.begin()) - 1;
  }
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
