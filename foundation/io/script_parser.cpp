/*
 * Reads NUL-terminated UTF-16 script text by moving a position forward. ReadLine yields lines,
 * ReadToken splits them at blanks, and the typed readers build on ReadToken. Each reader returns
 * the next position, or null after a message that names the file and command set by SetFileName
 * and SetCommand. The file also keeps a registry of named vector and colour variables: it owns
 * their heap values, finds them through a name index, leaves free slots behind on redefinition and
 * rebuilds a list view only when asked for it.
 */
#include "foundation/io/script_parser.h"

#include <climits>
#include <cmath>
#include <string>

#include "foundation/io/file_loader.h"
#include "foundation/io/message_funnel.h"

namespace {

constexpr ZStringView kScriptError = u"Script Error";
constexpr size_t kMessageCapacity = 512;
constexpr ZStringView kNotNumber = u"File \"%s\"\nCommand \"%s\", variable \"%s\" is not a valid number.";
constexpr ZStringView kNotInteger = u"File \"%s\"\nCommand \"%s\", variable \"%s\" is not a valid integer.";

bool IsBlankOrTab(ZChar c) { return c == u' ' || c == u'\t'; }
bool EndsToken(ZChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
// The terminator counts as a line end, so FindInLine stops at the end of the text.
bool EndsLine(ZChar c) { return c == 0 || c == u'\r' || c == u'\n'; }

const ZChar* SkipBlanks(const ZChar* p) {
  while (IsBlankOrTab(*p)) ++p;
  return p;
}

// First occurrence of what in the rest of the line starting at p.
const ZChar* FindInLine(const ZChar* p, ZStringView what) {
  if (what.empty()) return nullptr;
  for (; !EndsLine(*p); ++p) {
    size_t k = 0;
    while (k < what.size() && p[k] == what[k]) ++k;
    if (k == what.size()) return p;
  }
  return nullptr;
}

}  // namespace

ZScriptVariable ZScriptVariable::MakeVector(ZStringView name, const ZVec3& v) {
  ZScriptVariable r;
  r.name = ZString(name);
  r.kind = SCRIPT_VAR_VECTOR;
  r.value = new ZVec3(v);
  return r;
}

ZScriptVariable ZScriptVariable::MakeColor(ZStringView name, const ZColor4& c) {
  ZScriptVariable r;
  r.name = ZString(name);
  r.kind = SCRIPT_VAR_COLOR;
  r.value = new ZColor4(c);
  return r;
}

ZScriptParser::ZScriptParser(ZMessageFunnel* messages) : messages_(messages) {}

ZScriptParser::~ZScriptParser() { ClearVariables(); }

// The name is kept to at most 259 units.
void ZScriptParser::SetFileName(ZStringView path) { fileName_ = ZString(path.substr(0, 259)); }

void ZScriptParser::SetCommand(ZStringView word) { command_ = ZString(word); }

void ZScriptParser::ReportError(ZStringView format, ZStringView third) {
  ZString text = plat::Format(format, fileName_, command_, third);
  // A long path in the format can push the text past 511 units; it is cut there so it fits the
  // 512-unit message buffer.
  if (text.size() > kMessageCapacity - 1) text.resize(kMessageCapacity - 1);
  ShowThroughFunnel(messages_, kScriptError, text);
}

const ZChar* ZScriptParser::ReadLine(const ZChar* pos, ZString& line) {
  static constexpr ZStringView kEnd = u"endscript";
  while (pos) {
    // The end marker is matched only at the very start of a line and in any case, so "EndScript"
    // stops reading but "  endscript" does not.
    size_t k = 0;
    while (k < kEnd.size() && pos[k] && plat::ToLowerChar(pos[k]) == kEnd[k]) ++k;
    if (k == kEnd.size()) {
      line = u"endscript\n";
      return nullptr;
    }
    const ZChar* lf = pos;
    while (*lf && *lf != u'\n') ++lf;
    if (!*lf) return nullptr;  // a last line without a line end is not read

    const ZChar* p = SkipBlanks(pos);
    while (*p == u'\r') ++p;
    // A comment must follow only blanks; a // after a token stays part of the line.
    if (*p == u'\n' || (p[0] == u'/' && p[1] == u'/')) {
      pos = lf + 1;
      continue;
    }
    line.assign(pos, lf);
    // Without a CR the line keeps its LF, so that its last token is ended
    // just as in a script with CR LF line ends.
    if (line.empty() || line.back() != u'\r') line += u'\n';
    return lf + 1;
  }
  return nullptr;
}

const ZChar* ZScriptParser::SkipLine(const ZChar* pos) {
  if (!pos) return nullptr;
  while (*pos && *pos != u'\r' && *pos != u'\n') ++pos;
  // Only one end character is stepped over, so after CR LF the returned position is at the LF.
  return *pos ? pos + 1 : nullptr;
}

const ZChar* ZScriptParser::ReadToken(const ZChar* pos, ZString& token, bool lower, bool report) {
  if (!pos) return nullptr;
  const ZChar* start = SkipBlanks(pos);
  const ZChar* p = start;
  while (*p && !EndsToken(*p)) ++p;
  // Reaching the terminator means the value is missing, which is why ReadLine leaves a line end on
  // every line.
  if (!*p) {
    if (report) {
      ReportError(u"File \"%s\"\nCommand \"%s\" is missing a value.\nPlease check the script documentation.");
    }
    return nullptr;
  }
  token.assign(start, p);
  if (lower) token = plat::ToLower(token);
  return p + 1;
}

bool ZScriptParser::IsNumber(ZStringView token) {
  bool valid = true;
  int dots = 0;
  // A minus is allowed only first, and at most one dot: "-1.5" passes, "1.2.3" fails on its second
  // dot, and "1e5" fails on the e.
  for (size_t i = 0; i < token.size() && valid; ++i) {
    const ZChar c = token[i];
    if (c >= u'0' && c <= u'9') continue;
    if (c == u'-' && i == 0) continue;
    if (c == u'.' && ++dots == 1) continue;
    valid = false;
  }
  if (!valid) ReportError(kNotNumber, token);
  return valid;
}

bool ZScriptParser::IsInteger(ZStringView token) {
  for (ZChar c : token) {
    if (c < u'0' || c > u'9') {
      ReportError(kNotInteger, token);
      return false;
    }
  }
  return true;
}

const ZChar* ZScriptParser::ReadNumber(const ZChar* pos, float& out) {
  ZString token;
  pos = ReadToken(pos, token, true, true);
  if (!pos || !IsNumber(token)) return nullptr;
  float v = 0;
  // When ParseFloatText reports failure, the value is 0.
  if (!ParseFloatText(plat::Utf16ToUtf8(token), v)) v = 0;
  // Digits beyond the float range would be an infinity: refused as "1e39" is.
  if (!std::isfinite(v)) {
    ReportError(kNotNumber, token);
    return nullptr;
  }
  out = v;
  return pos;
}

const ZChar* ZScriptParser::ReadInteger(const ZChar* pos, int32_t& out) {
  ZString token;
  pos = ReadToken(pos, token, true, true);
  if (!pos || !IsInteger(token)) return nullptr;
  long long v = 0;
  for (ZChar c : token) {
    // v is at most INT32_MAX before each step, so v * 10 + 9 fits in a long long; "2147483648"
    // goes over on its last digit and is refused.
    v = v * 10 + (c - u'0');
    if (v > INT32_MAX) {
      // Digits beyond 32 bits: refused as any other integer that is none.
      ReportError(kNotInteger, token);
      return nullptr;
    }
  }
  out = static_cast<int32_t>(v);
  return pos;
}

const ZChar* ZScriptParser::ReadBool(const ZChar* pos, uint8_t& out) {
  ZString token;
  pos = ReadToken(pos, token, true, true);
  if (!pos) return nullptr;
  // The token was lower-cased, so "TRUE" and "False" are accepted too.
  if (token == u"true") {
    out = 1;
  } else if (token == u"false") {
    out = 0;
  } else {
    ReportError(u"File \"%s\"\nCommand \"%s\", variable \"%s\" must be \"true\" or \"false\".", token);
    return nullptr;
  }
  return pos;
}

const ZChar* ZScriptParser::ReadBool(const ZChar* pos, bool& out) {
  uint8_t v = 0;
  pos = ReadBool(pos, v);
  if (pos) out = v != 0;
  return pos;
}

const ZChar* ZScriptParser::ReadString(const ZChar* pos, ZString& out, bool lower, bool report) {
  ZString token;
  // The token is read only to check that a value follows; the string is then scanned again from
  // pos.
  if (!ReadToken(pos, token, lower, report)) return nullptr;
  const ZChar* open = SkipBlanks(pos);
  const ZChar* close = nullptr;
  if (*open == u'"') {
    close = open + 1;
    // A string never runs past its line.
    while (*close && *close != u'"' && *close != u'\n') ++close;
    if (*close != u'"') close = nullptr;
  }
  if (!close) {
    if (report) {
      ReportError(
          u"File \"%s\"\nCommand \"%s\"\nA parameter is not in string format.\nPlease check the script "
          u"documentation.");
    }
    return nullptr;
  }
  // The quotes are dropped, and blanks inside them are kept; reading goes on just past the closing
  // quote.
  out.assign(open + 1, close);
  if (lower) out = plat::ToLower(out);
  return close + 1;
}

const ZChar* ZScriptParser::ReadQualified(const ZChar* pos, ZStringView other, uint8_t& isName, ZString& out) {
  ZString token;
  if (!ReadToken(pos, token, true, true)) return nullptr;
  // Both searches start at pos, so a "name:" anywhere in the rest of the line wins over the other
  // qualifier.
  const ZChar* q = FindInLine(pos, u"name:");
  uint8_t named = 1;
  if (!q) {
    q = FindInLine(pos, other);
    named = 0;
  }
  if (!q) {
    ReportError(u"File \"%s\"\nCommand \"%s\", qualifier \"%s\" is not a valid qualifier.", token);
    return nullptr;
  }
  isName = named;
  // "name:", "type:" and "link:" are each five units long, so q + 5 is the unit right after the
  // colon.
  return ReadString(q + 5, out, true, true);
}

const ZChar* ZScriptParser::ReadNameOrType(const ZChar* pos, uint8_t& isName, ZString& out) {
  return ReadQualified(pos, u"type:", isName, out);
}

const ZChar* ZScriptParser::ReadNameOrType(const ZChar* pos, bool& isName, ZString& out) {
  uint8_t v = 0;
  pos = ReadNameOrType(pos, v, out);
  if (pos) isName = v != 0;
  return pos;
}

const ZChar* ZScriptParser::ReadNameOrLink(const ZChar* pos, uint8_t& isName, ZString& out) {
  return ReadQualified(pos, u"link:", isName, out);
}

const ZChar* ZScriptParser::ReadNameOrLink(const ZChar* pos, bool& isName, ZString& out) {
  uint8_t v = 0;
  pos = ReadNameOrLink(pos, v, out);
  if (pos) isName = v != 0;
  return pos;
}

const ZChar* ZScriptParser::ReadLabelledNumber(const ZChar* pos, ZStringView label, float& out) {
  ZString token;
  if (!ReadToken(pos, token, true, true)) return nullptr;
  const ZChar* at = FindInLine(pos, label);
  // A missing label is no error: out becomes 0, and the position does not move.
  if (!at) {
    out = 0.0f;
    return pos;
  }
  return ReadNumber(at + label.size(), out);
}

namespace {

void FreeValue(ZScriptVariable& v) {
  // Each block is deleted through the type that MakeVector or MakeColor created it with.
  if (v.kind == SCRIPT_VAR_VECTOR) delete static_cast<ZVec3*>(v.value);
  else if (v.kind == SCRIPT_VAR_COLOR) delete static_cast<ZColor4*>(v.value);
  v.value = nullptr;
}

}  // namespace

bool ZScriptParser::SetVariable(const ZScriptVariable& variable) {
  if (variable.kind != SCRIPT_VAR_VECTOR && variable.kind != SCRIPT_VAR_COLOR) return false;
  const int old = FindSlot(variable.name);
  if (old >= 0) {
    ZScriptVariable& was = slots_[static_cast<size_t>(old)];
    // If the same block is passed again, it is not freed, because it is about to be stored.
    if (was.value != variable.value) FreeValue(was);
    // The old slot is blanked to kind 0 instead of erased, so the slot numbers held in slotOfName_
    // stay valid.
    was = ZScriptVariable();
    ++freeSlots_;
  }
  ZScriptVariable stored = variable;
  stored.missing = 0;
  slots_.push_back(std::move(stored));
  // The name now maps to the new last slot, so a redefined variable moves to the end of
  // Variables().
  slotOfName_[variable.name] = slots_.size() - 1;
  // With 5 slots of which 3 are free, 6 > 5: the 2 live records move down in order and are indexed
  // again.
  if (freeSlots_ * 2 > slots_.size()) {
    std::vector<ZScriptVariable> packed;
    packed.reserve(slots_.size() - freeSlots_);
    slotOfName_.clear();
    for (ZScriptVariable& v : slots_) {
      if (v.kind == 0) continue;
      slotOfName_[v.name] = packed.size();
      packed.push_back(std::move(v));
    }
    slots_ = std::move(packed);
    freeSlots_ = 0;
  }
  viewStale_ = true;
  return true;
}

int ZScriptParser::FindSlot(ZStringView name) const {
  const auto it = slotOfName_.find(ZString(name));
  return it == slotOfName_.end() ? -1 : static_cast<int>(it->second);
}

ZScriptVariable ZScriptParser::FindVariable(ZStringView name, int& index) const {
  const int slot = FindSlot(name);
  if (slot >= 0) {
    index = 0;
    // Only live slots are counted, which gives the place in Variables(): with slots live, free,
    // live, the third slot has index 1.
    for (int i = 0; i < slot; ++i) index += slots_[static_cast<size_t>(i)].kind != 0 ? 1 : 0;
    return slots_[static_cast<size_t>(slot)];
  }
  index = -1;
  ZScriptVariable missing;
  missing.missing = 1;
  missing.name = ZString(name);
  return missing;
}

ZScriptVariable ZScriptParser::GetVariable(ZStringView name) {
  const int slot = FindSlot(name);
  if (slot >= 0) return slots_[static_cast<size_t>(slot)];
  // Unlike FindVariable, an unknown name is reported.
  ReportError(u"File \"%s\"\nCommand \"%s\", variable \"%s\" is not a registered variable.", name);
  ZScriptVariable missing;
  missing.missing = 1;
  missing.name = ZString(name);
  return missing;
}

const std::vector<ZScriptVariable>& ZScriptParser::Variables() const {
  if (viewStale_) {
    // Copies of the records: the values stay with the slots.
    view_.clear();
    for (const ZScriptVariable& v : slots_)
      if (v.kind != 0) view_.push_back(v);
    viewStale_ = false;
  }
  return view_;
}

void ZScriptParser::ClearVariables() {
  // Value pointers in records copied out earlier must not be used after this.
  for (ZScriptVariable& v : slots_) FreeValue(v);
  slots_.clear();
  slotOfName_.clear();
  freeSlots_ = 0;
  view_.clear();
  viewStale_ = false;
}

void ConvertScriptCoordinates(ZVec3& v) {
  // (1, 2, 3) becomes (1, -3, 2); the old y is saved because v.y is overwritten first.
  const float y = v.y;
  v.y = -v.z;
  v.z = y;
}

void ConvertScriptCoordinates(float v[3]) {
  const float y = v[1];
  v[1] = -v[2];
  v[2] = y;
}
