// The line and token reader behind every text script: lines, lower-cased
// tokens, numbers, integers, booleans, quoted strings, qualifiers and the
// registry of named script variables.
//
// Positions point into zero-terminated UTF-16 text (the file loader always
// terminates what it reads); no reader looks past the terminator. A null
// position means "stop reading": the value was missing or malformed and the
// message has been shown (caption "Script Error").
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "foundation/math/color.h"
#include "foundation/math/vec3.h"
#include "platform/text.h"

class ZMessageFunnel;

enum : int32_t {
  SCRIPT_VAR_VECTOR = 2,
  SCRIPT_VAR_COLOR = 4,
};

// A registered script variable; copied by value. The value block belongs to
// the registry once the record is passed to SetVariable: a ZVec3 for a vector,
// a ZColor4 for a colour, both made with new.
struct ZScriptVariable {
  uint8_t missing = 0;  // 1 only in the record returned for an unknown name
  ZString name;
  int32_t kind = 0;
  void* value = nullptr;

  static ZScriptVariable MakeVector(ZStringView name, const ZVec3& v);
  static ZScriptVariable MakeColor(ZStringView name, const ZColor4& c);
  ZVec3* Vector() const { return kind == SCRIPT_VAR_VECTOR ? static_cast<ZVec3*>(value) : nullptr; }
  ZColor4* Color() const { return kind == SCRIPT_VAR_COLOR ? static_cast<ZColor4*>(value) : nullptr; }
};

class ZScriptParser {
 public:
  // Messages go through the funnel (none: a box of their own).
  explicit ZScriptParser(ZMessageFunnel* messages);
  ~ZScriptParser();
  ZScriptParser(const ZScriptParser&) = delete;
  ZScriptParser& operator=(const ZScriptParser&) = delete;

  void SetFileName(ZStringView path);
  void SetCommand(ZStringView word);
  const ZString& FileName() const { return fileName_; }
  const ZString& Command() const { return command_; }

  // The next line that is neither blank nor a comment, without its LF (a CR
  // before the LF stays; a line ended by a bare LF keeps that LF, so its last
  // token ends as it would before a CR). Returns the position after the line,
  // or null at the end: a line starting with "endscript" (any case) sets line
  // to "endscript\n"; text after the last LF is never read.
  const ZChar* ReadLine(const ZChar* pos, ZString& line);
  // The position after the next CR or LF; null when there is none.
  const ZChar* SkipLine(const ZChar* pos);
  // Skips blanks and tabs; the token ends at a blank, tab, CR or LF, which
  // must follow (else "missing a value"). Returns the position after it.
  const ZChar* ReadToken(const ZChar* pos, ZString& token, bool lower = true, bool report = true);

  bool IsNumber(ZStringView token);
  bool IsInteger(ZStringView token);
  // A number rounded to the nearest float; digits beyond the float range
  // are "not a valid number", as an exponent is.
  const ZChar* ReadNumber(const ZChar* pos, float& out);
  // Digits beyond 32 bits are "not a valid integer", as a sign is.
  const ZChar* ReadInteger(const ZChar* pos, int32_t& out);
  const ZChar* ReadBool(const ZChar* pos, uint8_t& out);
  const ZChar* ReadBool(const ZChar* pos, bool& out);
  // A double-quoted string (no escapes) after a check that a value follows.
  const ZChar* ReadString(const ZChar* pos, ZString& out, bool lower = true, bool report = true);
  // "name:" (wins) or "type:" / "link:" somewhere in the rest of the line,
  // then the quoted string right after it, lower-cased.
  const ZChar* ReadNameOrType(const ZChar* pos, uint8_t& isName, ZString& out);
  const ZChar* ReadNameOrType(const ZChar* pos, bool& isName, ZString& out);
  const ZChar* ReadNameOrLink(const ZChar* pos, uint8_t& isName, ZString& out);
  const ZChar* ReadNameOrLink(const ZChar* pos, bool& isName, ZString& out);
  // The number after the label when the rest of the line holds the label;
  // otherwise 0 and the position unchanged.
  const ZChar* ReadLabelledNumber(const ZChar* pos, ZStringView label, float& out);

  // Registers the record, replacing (and freeing) a variable of the same
  // name, which thereby moves to the end. Records of any other kind than
  // vector or colour are refused (false) and their value is not taken.
  bool SetVariable(const ZScriptVariable& variable);
  ZScriptVariable GetVariable(ZStringView name);
  // `index` is the variable's place in Variables().
  ZScriptVariable FindVariable(ZStringView name, int& index) const;
  void ClearVariables();
  // The registered variables, oldest definition first.
  const std::vector<ZScriptVariable>& Variables() const;

  // Shows a message through the funnel, caption "Script Error",
  // formatted into the script messages' 512-character buffer.
  void ReportError(ZStringView format, ZStringView third = {});

 private:
  const ZChar* ReadQualified(const ZChar* pos, ZStringView other, uint8_t& isName, ZString& out);

  // The slot of a registered name, or -1.
  int FindSlot(ZStringView name) const;

  ZMessageFunnel* messages_;
  // A script may define and use thousands of variables: names are found
  // through an index, and a redefinition leaves a free slot behind (kind 0)
  // instead of closing the gap, so that neither grows with the count. The
  // slots are packed again once half of them are free.
  std::vector<ZScriptVariable> slots_;
  std::unordered_map<ZString, size_t> slotOfName_;
  size_t freeSlots_ = 0;
  mutable std::vector<ZScriptVariable> view_;  // Variables(), made on demand
  mutable bool viewStale_ = false;
  ZString fileName_;
  ZString command_;
};

// A script vector in y-up axes (x, y, z) becomes (x, -z, y).
void ConvertScriptCoordinates(ZVec3& v);
void ConvertScriptCoordinates(float v[3]);
