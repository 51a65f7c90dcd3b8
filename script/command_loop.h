// The command loop both script interpreters share: lines are read one by
// one, the first token of a line (lower-cased) is the command word, the word
// is compared with the interpreter's own list in its fixed order, and the
// first equal word reads its arguments from the rest of the line. Anything a
// word leaves on its line is ignored. The "vector" and "color" variables, the
// argument readers and the message for a word that is not in the list are
// shared too. Variables live for one call: the call's parser frees them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/io/script_parser.h"
#include "foundation/math/color.h"
#include "foundation/math/vec3.h"
#include "platform/text.h"

class ZEngine;

// Results of a word and of a whole script.
constexpr int kScriptOk = 0;
constexpr int kScriptError = 4;

// Longest name a script keeps (names live in fields of 256 units with the
// terminator); longer names are cut, the same way wherever they are read.
constexpr size_t kScriptNameLimit = 255;

// One run of an interpreter over one text. The words read their arguments
// through the readers below, which move `pos` along the current line; a
// reader that fails has shown its message and returns false.
class ZScriptCall {
 public:
  ZScriptCall(ZEngine* engine, ZStringView path);
  virtual ~ZScriptCall() = default;
  ZScriptCall(const ZScriptCall&) = delete;
  ZScriptCall& operator=(const ZScriptCall&) = delete;

  bool Number(float& out);
  bool Integer(int32_t& out);
  bool Bool(bool& out);
  // Lower-cased unless asked otherwise.
  bool Token(ZString& out, bool lower = true);
  // A double-quoted string, lower-cased unless asked otherwise.
  bool String(ZString& out, bool lower = true);
  // A quoted name, lower-cased and cut to kScriptNameLimit.
  bool Name(ZString& out);
  // A token naming a variable registered earlier in this call. A variable
  // of the other kind is refused with its own message: a colour is a larger
  // block than a vector, and neither may be read as the other.
  bool VectorVariable(ZVec3& out);
  // The same for a name the word has already read.
  bool VectorVariableNamed(ZStringView name, ZVec3& out);
  bool ColorVariable(ZColor4& out);
  // The first non-blank character left on the line (0 at its end).
  ZChar Peek() const;
  // Whether the next token begins with "name" (any case): the "name:" forms.
  bool NextBeginsWithName() const;

  // Script lengths in the engine's units, and script points in its axes.
  void Scale(float& length) const;
  // Converted (y-up scripts) and then scaled.
  void ConvertAndScale(ZVec3& point) const;

  ZEngine* engine;
  ZScriptParser parser;
  const ZChar* pos = nullptr;  // read position in `line`
  ZString line;                // the current line, ending in CR or LF
  ZString word;                // the current command word
};

// What a word handler returns when the command word is none of its words.
constexpr int kScriptNoSuchWord = -1;

// Runs the loop over zero-terminated text. `runWord` compares call.word with
// the interpreter's words in their fixed order and runs the first equal one:
// 0 to go on, the script's result to stop, or kScriptNoSuchWord, for which
// the loop shows its message and stops with 4. 0 at the end of the text.
int RunCommandLoop(ZScriptCall& call, const ZChar* text, int (*runWord)(ZScriptCall& call));

// An interpreter's word list: words and handlers, compared in table order.
template <class Call>
struct ZScriptWord {
  ZStringView word;
  int (*run)(Call& call);
};

template <class Call, size_t N>
int RunFirstEqualWord(const ZScriptWord<Call> (&words)[N], Call& call) {
  for (const ZScriptWord<Call>& w : words)
    if (w.word == call.word) return w.run(call);
  return kScriptNoSuchWord;
}

// The two variable words both interpreters know.
// "vector" name x y z: converted in y-up scripts, then scaled.
int RunVectorWord(ZScriptCall& call);
// "color" name r g b a: four integers, each divided by 255.
int RunColorWord(ZScriptCall& call);

// Toward zero to a 32-bit integer, saturating at the limits (not a number
// gives 0): script numbers may be far outside the integer range.
int32_t TruncateToInt32(float v);
