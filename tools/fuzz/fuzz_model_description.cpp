// The model file tool's reading of a description: the file read as the
// programs read text (any of their encodings), and the same bytes decoded
// as the tool decodes a stream, which must give the same text, then parsed as a value
// description and as a morph description. Each value's place in both
// written forms must lie inside the output, in order. A model description
// is read by the model reader in both forms, every value noted (the runs of
// binary values taken one by one), and each value the reader reads in
// another form is converted to that form where it is the same value there
// (ConvertToReaderForms). Refused, nothing is converted. Converted: no value
// reads otherwise in the two forms any more; a value made a string, or a
// string made a number, leaves the text form's bytes as they were; a number
// converted holds the numbers its line writes exactly as written (made a
// string, that string holds the line's own number texts; made another kind
// of number, each is the number its text denotes); each converted value's
// description line gives it back; and, loaded as files,
// the converted list's text form gives the model the given list's text form
// gave (what the runtime loaded), and its binary form the same model.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/engine.h"
#include "fuzz_support.h"
#include "fuzz_walker.h"
#include "model/model.h"
#include "model/model_writer.h"
#include "model/object.h"

namespace {

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// A number of a description converted to another form: the numbers its
// line writes, as written.
bool HoldsTheLinesNumbers(const ZValueEntry& given, const ZValueEntry& converted) {
  const std::vector<std::string> written = Words(given.written);
  if (converted.kind == ZValueEntry::kString) {
    std::string text = plat::Utf16ToUtf8(converted.text);
    for (char& c : text)
      if (c == '[' || c == ']' || c == ',') c = ' ';
    return Words(text) == written;
  }
  const bool ints = converted.kind == ZValueEntry::kInt || converted.kind == ZValueEntry::kInt3 ||
                    converted.kind == ZValueEntry::kColour;
  const std::vector<std::string> own = Words(DescriptionLine(converted));
  if (own.size() != written.size() + 1) return false;
  for (size_t i = 0; i < written.size(); ++i) {
    char* end = nullptr;
    const double x = std::strtod(written[i].c_str(), &end);
    if (*end != '\0' || x != (ints ? converted.ints[i] : static_cast<double>(converted.floats[i]))) return false;
  }
  return true;
}

void CheckStarts(const std::string& bytes, const std::vector<size_t>& starts, size_t count, size_t unitBytes,
                 size_t markBytes) {
  if (starts.size() != count) std::abort();
  const size_t units = (bytes.size() - markBytes) / unitBytes;
  for (size_t i = 0; i < starts.size(); ++i)
    if (starts[i] >= units || (i && starts[i] <= starts[i - 1])) std::abort();
}

std::unique_ptr<ZModel> LoadWritten(ZEngine* engine, const std::string& file, const std::string& bytes, int& code) {
  fuzz::WriteFile(file, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  auto model = std::make_unique<ZModel>(engine);
  code = model->ReadModelFiles(fuzz::ToZ(file));
  return model;
}

template <typename T>
bool SameBits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <typename Array>
bool SameArrays(const Array& a, const Array& b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!SameBits(a[i], b[i])) return false;
  return true;
}

// What two loads of a model made, to the bit: its header and each object's
// name, pivot, parent, geometry and materials.
bool SameModel(const ZModel& a, const ZModel& b) {
  if (a.kind != b.kind || !SameBits(a.version, b.version) || a.firstName != b.firstName ||
      a.secondName != b.secondName || a.collisionValue1 != b.collisionValue1 ||
      a.collisionValue2 != b.collisionValue2 || a.heights != b.heights || a.visible != b.visible ||
      a.scriptOnly != b.scriptOnly || a.groupPivotFlag != b.groupPivotFlag || !SameBits(a.groupPivot, b.groupPivot) ||
      a.objects.size() != b.objects.size())
    return false;
  for (size_t i = 0; i < a.objects.size(); ++i) {
    const ZObject& x = *a.objects[i];
    const ZObject& y = *b.objects[i];
    if (x.name != y.name || !SameBits(x.pivot, y.pivot) || x.parentIndex != y.parentIndex ||
        x.vertexCount != y.vertexCount || x.faceCount != y.faceCount || x.materials.size() != y.materials.size() ||
        !SameArrays(x.restPositions, y.restPositions, static_cast<size_t>(x.vertexCount)) ||
        !SameArrays(x.faces, y.faces, static_cast<size_t>(x.faceCount)))
      return false;
    for (size_t m = 0; m < x.materials.size(); ++m)
      if (!SameBits(x.materials[m].diffuse, y.materials[m].diffuse) ||
          !SameBits(x.materials[m].opacity, y.materials[m].opacity) ||
          x.materials[m].diffuseMap != y.materials[m].diffuseMap)
        return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceMessages();
  // No world: a model read here puts nothing on a world's lists.
  static ZEngine* engine = fuzz::SilentEngine(false);
  const std::string file = fuzz::ScratchFolder() + "/description.txt";
  fuzz::WriteFile(file, data, size);
  ZFileLoader loader(nullptr);
  ZChar* read = nullptr;
  ZString text;
  if (loader.ReadTextFile(fuzz::ToZ(file), &read, false) == 0) text.assign(loader.Text(), loader.TextLength());
  // The same bytes through a stream (what the tool reads from a pipe) give
  // the same text, or fail alike.
  ZString streamed;
  const plat::DecodedText decoded =
      plat::DecodeText(std::string_view(reinterpret_cast<const char*>(data), size), streamed);
  switch (loader.LastFailure()) {
    case ZFileLoader::Failure::kNone:
      if (decoded.outcome != plat::DecodedText::Outcome::kText || streamed != text) std::abort();
      break;
    case ZFileLoader::Failure::kEmpty:
      if (!streamed.empty() || decoded.outcome == plat::DecodedText::Outcome::kZeroInside) std::abort();
      break;
    case ZFileLoader::Failure::kUnreadableEncoding:
      if (decoded.outcome != plat::DecodedText::Outcome::kZeroInside) std::abort();
      break;
    default:
      break;
  }

  ZMorphDescription morph;
  int errorLine = 0;
  if (ParseMorphDescription(text, morph, errorLine)) {
    if (WriteMorphFile(morph).size() < 2) std::abort();
  } else if (errorLine < 0) {
    std::abort();
  }

  std::vector<ZValueEntry> values;
  if (!ParseValueDescription(text, values, errorLine)) {
    if (errorLine < 1) std::abort();
    return 0;
  }
  for (size_t i = 0; i < values.size(); ++i)
    if (values[i].line < 1 || (i && values[i].line <= values[i - 1].line)) std::abort();
  std::vector<size_t> textStarts, binaryStarts;
  const std::string textForm = WriteTextValues(values, &textStarts);
  const std::string binaryForm = WriteBinaryValues(values, &binaryStarts);
  const bool wide = textForm.size() >= 2 && textForm[0] == '\xFF' && textForm[1] == '\xFE';
  CheckStarts(textForm, textStarts, values.size(), wide ? 2 : 1, wide ? 2 : 0);
  CheckStarts(binaryForm, binaryStarts, values.size(), 2, 2);

  ZFormMismatch mismatch;
  const bool mismatched = FindFormMismatch(values, mismatch);
  if (mismatched && mismatch.entry >= values.size()) std::abort();
  std::vector<ZValueEntry> converted = values;
  std::vector<ZFormConversion> conversions;
  if (!ConvertToReaderForms(converted, conversions, mismatch)) {
    if (!mismatched || mismatch.entry >= values.size() || !conversions.empty() ||
        WriteTextValues(converted) != textForm || WriteBinaryValues(converted) != binaryForm)
      std::abort();
    return 0;
  }
  if (!mismatched && !conversions.empty()) std::abort();
  bool bytesKept = true;
  for (size_t i = 0; i < conversions.size(); ++i) {
    const ZFormConversion& c = conversions[i];
    if (c.entry >= values.size() || (i && c.entry <= conversions[i - 1].entry) || values[c.entry].kind != c.from ||
        converted[c.entry].kind == c.from || converted[c.entry].line != values[c.entry].line)
      std::abort();
    bytesKept = bytesKept && (c.from == ZValueEntry::kString || converted[c.entry].kind == ZValueEntry::kString);
    if (c.from != ZValueEntry::kString && !HoldsTheLinesNumbers(values[c.entry], converted[c.entry])) std::abort();
    std::vector<ZValueEntry> back;
    if (!ParseValueDescription(DescriptionLine(converted[c.entry]), back, errorLine) || back.size() != 1 ||
        WriteTextValues(back) != WriteTextValues({converted[c.entry]}) ||
        WriteBinaryValues(back) != WriteBinaryValues({converted[c.entry]}))
      std::abort();
  }
  const std::string convertedText = WriteTextValues(converted);
  if (bytesKept && convertedText != textForm) std::abort();
  if (FindFormMismatch(converted, mismatch)) std::abort();
  if (values.empty() || values[0].kind != ZValueEntry::kString || values[0].text != u"ZMODEL") return 0;
  int givenCode = 0, textCode = 0, binaryCode = 0;
  const auto given = LoadWritten(engine, fuzz::ScratchFolder() + "/given.zmm", textForm, givenCode);
  const auto asText = LoadWritten(engine, fuzz::ScratchFolder() + "/text.zmm", convertedText, textCode);
  const auto binary =
      LoadWritten(engine, fuzz::ScratchFolder() + "/binary.zmm", WriteBinaryValues(converted), binaryCode);
  // The runtime's model from the text form as it was; both forms alike, or
  // refused in both (which the tool writes as asked).
  if (givenCode != textCode || (givenCode == 0 && !SameModel(*given, *asText))) std::abort();
  if (textCode != binaryCode && (textCode == 0 || binaryCode == 0)) std::abort();
  if (textCode == 0 && binaryCode == 0 && !SameModel(*asText, *binary)) std::abort();
  return 0;
}
