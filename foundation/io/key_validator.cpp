/*
 * Maps a script's key letter to its keyboard scan code through a 26-entry table and marks each
 * converted code in a 256-flag array, so ConvertKey can refuse a letter taken earlier. Refusals go
 * out through the message funnel, and the flags last until ClearUsedKeys.
 */
#include "foundation/io/key_validator.h"

#include "foundation/io/message_funnel.h"

namespace {

// Scan codes of the letters A..Z, keyboard set 1.
constexpr uint8_t kLetterCodes[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,  // A..M
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // N..Z
};

}  // namespace

ZKeyValidator::ZKeyValidator(ZMessageFunnel* messages) : messages_(messages) {}

int32_t ZKeyValidator::LetterScanCode(ZChar letter) {
  // Lower case is folded up first, so 'k' and 'K' give the same code.
  if (letter >= u'a' && letter <= u'z') letter = static_cast<ZChar>(letter - u'a' + u'A');
  if (letter < u'A' || letter > u'Z') return 0;
  return kLetterCodes[letter - u'A'];
}

bool ZKeyValidator::IsKeyUsed(int32_t keyCode) const {
  // Codes outside 0..255 read as unused.
  return keyCode >= 0 && keyCode < static_cast<int32_t>(used_.size()) && used_[static_cast<size_t>(keyCode)];
}

void ZKeyValidator::Refuse(ZStringView format, ZStringView key) {
  ShowThroughFunnel(messages_, u"Bad Script Value", plat::Format(format, key));
}

int ZKeyValidator::ConvertKey(ZString& keyText, int32_t& keyCode, bool check) {
  for (ZChar& c : keyText) c = plat::ToUpperChar(c);
  // An empty text gives code 0, which ends in 9 with or without check.
  const int32_t code = keyText.empty() ? 0 : LetterScanCode(keyText[0]);
  if (check) {
    if (keyText.size() > 1) {
      Refuse(u"Key value \"%s\" is not valid.\nA key is a single letter A to Z.", keyText);
      return 9;
    }
    if (code == 0) {
      Refuse(u"Key value \"%s\" is not valid.\nA key is a single letter A to Z.", keyText);
      return 9;
    }
    if (used_[static_cast<size_t>(code)]) {
      Refuse(u"Key value \"%s\" is already in use.", keyText);
      return 9;
    }
  }
  // Without check, a longer text such as "KEY" still takes its first letter, K.
  if (code == 0) return 9;
  used_[static_cast<size_t>(code)] = true;
  keyCode = code;
  return 0;
}
