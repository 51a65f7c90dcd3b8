// The model file tool's reading of a description: the file read as the
// programs read text (any of their encodings), then parsed as a value
// description and as a morph description. Each value's place in both
// written forms must lie inside the output, in order. A model description
// is read by the model reader in both forms, every value noted (the runs of
// binary values taken one by one); when the tool finds no value read
// otherwise in the two forms, the two forms written as files must load
// alike (the same result from ZModel::ReadModelFiles).
#include <cstdlib>
#include <string>
#include <vector>

#include "core/engine.h"
#include "fuzz_support.h"
#include "fuzz_walker.h"
#include "model/model.h"
#include "model/model_writer.h"

namespace {

void CheckStarts(const std::string& bytes, const std::vector<size_t>& starts, size_t count, size_t unitBytes,
                 size_t markBytes) {
  if (starts.size() != count) std::abort();
  const size_t units = (bytes.size() - markBytes) / unitBytes;
  for (size_t i = 0; i < starts.size(); ++i)
    if (starts[i] >= units || (i && starts[i] <= starts[i - 1])) std::abort();
}

int LoadWritten(ZEngine* engine, const std::string& file, const std::string& bytes) {
  fuzz::WriteFile(file, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  ZModel model(engine);
  return model.ReadModelFiles(fuzz::ToZ(file));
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
  if (FindFormMismatch(values, mismatch)) {
    if (mismatch.entry >= values.size()) std::abort();
    return 0;
  }
  if (values.empty() || values[0].kind != ZValueEntry::kString || values[0].text != u"ZMODEL") return 0;
  const int textCode = LoadWritten(engine, fuzz::ScratchFolder() + "/text.zmm", textForm);
  const int binaryCode = LoadWritten(engine, fuzz::ScratchFolder() + "/binary.zmm", binaryForm);
  // Alike, or refused in both forms (which the tool writes as asked).
  if (textCode != binaryCode && (textCode == 0 || binaryCode == 0)) std::abort();
  return 0;
}
