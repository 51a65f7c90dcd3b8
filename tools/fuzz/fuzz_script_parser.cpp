// The script tokenizer on arbitrary zero-terminated text, as every script
// reader drives it: the next line, its command word, then the command's
// values. The first byte picks which value readers follow each command.
#include <cstdlib>
#include <memory>

#include "foundation/io/script_parser.h"
#include "fuzz_support.h"

namespace {

// Position checks: a reader either stops or moves forward inside the text.
void Check(const ZChar* before, const ZChar* after, const ZChar* begin, const ZChar* end) {
  if (after && (after <= before || after < begin || after > end)) std::abort();
}

void ReadValues(ZScriptParser& parser, const ZChar* p, const ZChar* begin, const ZChar* end, int op) {
  float f = 0;
  int32_t n = 0;
  bool b = false;
  uint8_t isName = 0;
  ZString s;
  for (int k = 0; p && k < 8; ++k) {
    const ZChar* q = nullptr;
    switch ((op + k) % 9) {
      case 0: q = parser.ReadNumber(p, f); break;
      case 1: q = parser.ReadInteger(p, n); break;
      case 2: q = parser.ReadBool(p, b); break;
      case 3: q = parser.ReadString(p, s, (op & 16) != 0, true); break;
      case 4: q = parser.ReadNameOrType(p, isName, s); break;
      case 5: q = parser.ReadNameOrLink(p, isName, s); break;
      case 6: q = parser.ReadLabelledNumber(p, u"scale:", f); break;
      case 7: q = parser.ReadToken(p, s, (op & 32) != 0, (op & 64) != 0); break;
      default: {
        q = parser.SkipLine(p);
        Check(p, q, begin, end + 1);
        return;
      }
    }
    // ReadLabelledNumber leaves the position where it was without its label.
    if (q != p) Check(p, q, begin, end);
    if (q == p) return;
    p = q;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::SilenceMessages();
  const int control = data[0];
  std::vector<ZChar> units = fuzz::Units(data + 1, size - 1, true);
  std::unique_ptr<ZChar[]> buffer(new ZChar[units.size()]);
  std::copy(units.begin(), units.end(), buffer.get());
  const ZChar* text = buffer.get();
  const ZChar* textEnd = text + units.size() - 1;  // the terminator

  ZScriptParser parser(nullptr);
  parser.SetFileName(u"fuzz.txt");
  ZString line;
  int index = 0;
  for (const ZChar* pos = parser.ReadLine(text, line); pos; pos = parser.ReadLine(pos, line), ++index) {
    if (pos <= text || pos > textEnd) std::abort();
    ZString word;
    const ZChar* lineBegin = line.c_str();
    const ZChar* lineEnd = lineBegin + line.size();
    const ZChar* p = parser.ReadToken(lineBegin, word, true, true);
    if (!p) continue;
    Check(lineBegin, p, lineBegin, lineEnd);
    parser.SetCommand(word);
    if (control & 128) {
      // Straight on the file text too, as the readers that keep positions
      // into it do.
      ReadValues(parser, pos, text, textEnd, control + index);
    }
    ReadValues(parser, p, lineBegin, lineEnd, control + index);
    if (index % 3 == 0) parser.SetVariable(ZScriptVariable::MakeVector(word, ZVec3(1, 2, 3)));
    if (index % 3 == 1) parser.SetVariable(ZScriptVariable::MakeColor(word, ZColor4()));
    (void)parser.GetVariable(word);
    (void)parser.IsNumber(word);
    (void)parser.IsInteger(word);
  }
  return 0;
}
