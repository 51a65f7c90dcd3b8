/*
 * Implements the argument readers and the command loop declared in the header. Each reader passes
 * `pos` to the parser and stores the position the parser returns. A failed read leaves `pos` null,
 * so `Peek` and `NextBeginsWithName` then see the line as ended. `RunCommandLoop` points `pos` at
 * the start of each new line and reads the command word. It then hands the call to the
 * interpreter's dispatcher and frees the call's variables on every way out.
 */
#include "script/command_loop.h"

#include <cmath>
#include <limits>

#include "core/engine.h"

namespace {

// Script messages are formatted into a buffer of 512 units with its end.
constexpr size_t kMessageLimit = 511;

constexpr ZStringView kNotACommand = u"Script value \"%s\" is not a valid script command.\n%s\nAborting.";
constexpr ZStringView kNotAVector = u"File \"%s\"\nCommand \"%s\", variable \"%s\" is not a vector.";
constexpr ZStringView kNotAColor = u"File \"%s\"\nCommand \"%s\", variable \"%s\" is not a color.";

}  // namespace

ZScriptCall::ZScriptCall(ZEngine* e, ZStringView path) : engine(e), parser(e) { parser.SetFileName(path); }

bool ZScriptCall::Number(float& out) { return (pos = parser.ReadNumber(pos, out)) != nullptr; }

bool ZScriptCall::Integer(int32_t& out) { return (pos = parser.ReadInteger(pos, out)) != nullptr; }

bool ZScriptCall::Bool(bool& out) { return (pos = parser.ReadBool(pos, out)) != nullptr; }

bool ZScriptCall::Token(ZString& out, bool lower) { return (pos = parser.ReadToken(pos, out, lower, true)) != nullptr; }

bool ZScriptCall::String(ZString& out, bool lower) {
  return (pos = parser.ReadString(pos, out, lower, true)) != nullptr;
}

bool ZScriptCall::Name(ZString& out) {
  if (!String(out)) return false;
  // The name is cut after it has been lower-cased, so every name read by a word is at most 255
  // units long.
  if (out.size() > kScriptNameLimit) out.resize(kScriptNameLimit);
  return true;
}

bool ZScriptCall::VectorVariable(ZVec3& out) {
  ZString name;
  return Token(name) && VectorVariableNamed(name, out);
}

bool ZScriptCall::VectorVariableNamed(ZStringView name, ZVec3& out) {
  const ZScriptVariable v = parser.GetVariable(name);
  // A name that is not a variable returns false here without a message of its own.
  if (v.missing) return false;
  if (!v.Vector()) {
    parser.ReportError(kNotAVector, name);
    return false;
  }
  out = *v.Vector();
  return true;
}

bool ZScriptCall::ColorVariable(ZColor4& out) {
  ZString name;
  if (!Token(name)) return false;
  const ZScriptVariable v = parser.GetVariable(name);
  if (v.missing) return false;
  if (!v.Color()) {
    parser.ReportError(kNotAColor, name);
    return false;
  }
  out.CopyConstruct(*v.Color());
  return true;
}

bool ZScriptCall::NextBeginsWithName() const {
  if (!pos) return false;
  const ZChar* p = pos;
  while (*p == u' ' || *p == u'\t') ++p;
  static constexpr char16_t kName[] = u"name";
  for (int i = 0; i < 4; ++i) {
    ZChar c = p[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<ZChar>(c - u'A' + u'a');
    if (c != kName[i]) return false;
  }
  return true;
}

ZChar ZScriptCall::Peek() const {
  if (!pos) return 0;
  const ZChar* p = pos;
  while (*p == u' ' || *p == u'\t') ++p;
  return *p;
}

void ZScriptCall::Scale(float& length) const { engine->ApplyScriptUnits(length); }

void ZScriptCall::ConvertAndScale(ZVec3& point) const {
  // Conversion happens before scaling, and only when `yUp` is exactly 1.
  if (engine->yUp == 1) ConvertScriptCoordinates(point);
  engine->ApplyScriptUnitsVec3(point);
}

int RunCommandLoop(ZScriptCall& call, const ZChar* text, int (*runWord)(ZScriptCall& call)) {
  const ZChar* next = text;
  int result = kScriptOk;
  while (next) {
    next = call.parser.ReadLine(next, call.line);
    if (!next) break;  // the end of the text, or "endscript"
    // `pos` must be reset for each line, because the readers move it and leave it null after a
    // failure.
    call.pos = call.line.c_str();
    if (!call.Token(call.word)) {
      result = kScriptError;
      break;
    }
    call.parser.SetCommand(call.word);
    result = runWord(call);
    if (result == kScriptNoSuchWord) {
      ZString message = plat::Format(kNotACommand, call.word, call.parser.FileName());
      // The message is cut to 511 units so it fits the 512-unit buffer with its terminator.
      if (message.size() > kMessageLimit) message.resize(kMessageLimit);
      call.engine->ShowMessage(u"Script Error", message);
      result = kScriptError;
    }
    if (result != kScriptOk) break;
  }
  // Variables are cleared on every exit: at the end of the text, on an error, and on an unknown
  // word.
  call.parser.ClearVariables();
  return result;
}

int RunVectorWord(ZScriptCall& call) {
  ZString name;
  ZVec3 v;
  if (!call.Token(name) || !call.Number(v.x) || !call.Number(v.y) || !call.Number(v.z)) return kScriptError;
  call.ConvertAndScale(v);
  call.parser.SetVariable(ZScriptVariable::MakeVector(name, v));
  return kScriptOk;
}

int RunColorWord(ZScriptCall& call) {
  ZString name;
  int32_t c[4] = {};
  if (!call.Token(name)) return kScriptError;
  for (int32_t& component : c)
    if (!call.Integer(component)) return kScriptError;
  // The components are not clamped: 255 128 0 255 gives 1, about 0.502, 0 and 1, and 510 would
  // give 2.
  const ZColor4 colour(static_cast<float>(c[0] / 255.0), static_cast<float>(c[1] / 255.0),
                       static_cast<float>(c[2] / 255.0), static_cast<float>(c[3] / 255.0));
  call.parser.SetVariable(ZScriptVariable::MakeColor(name, colour));
  return kScriptOk;
}

int32_t TruncateToInt32(float v) {
  if (std::isnan(v)) return 0;
  // 2147483648.0f is 2^31, the first float above the int32 maximum. For example, 3e9 saturates,
  // while -2.7 truncates to -2.
  if (v >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}
