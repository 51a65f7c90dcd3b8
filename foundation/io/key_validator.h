// Turns the key letter of a script into the keyboard scan code of that letter
// (PC set 1, the codes the input layer's key state is indexed by), and keeps
// track of the keys the scripts have taken.
#pragma once

#include <array>
#include <cstdint>

#include "platform/text.h"

class ZMessageFunnel;

class ZKeyValidator {
 public:
  // Messages go through the funnel (none: a box of their own).
  explicit ZKeyValidator(ZMessageFunnel* messages);

  // Upper-cases keyText in place and maps its first character, A..Z, to the
  // letter's scan code, which is recorded as used; 0 then. Any other first
  // character gives 9 and leaves keyCode alone. With check set a text of more
  // than one character, a non-letter and a key already used are refused too
  // (9), each with a "Bad Script Value" message.
  int ConvertKey(ZString& keyText, int32_t& keyCode, bool check = false);

  bool IsKeyUsed(int32_t keyCode) const;
  void ClearUsedKeys() { used_.fill(false); }

  // The scan code of a letter A..Z (either case), or 0.
  static int32_t LetterScanCode(ZChar letter);

 private:
  void Refuse(ZStringView format, ZStringView key);

  ZMessageFunnel* messages_;
  std::array<bool, 256> used_{};
};
