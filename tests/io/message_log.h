// Captures the messages the system shows, in order, for the test that owns it.
#pragma once

#include <string>
#include <vector>

#include "platform/message_box.h"

namespace vtest {

struct ShownMessage {
  std::u16string caption;
  std::u16string text;
};

class MessageLog {
 public:
  MessageLog() {
    plat::SetMessageHook([this](ZStringView caption, ZStringView text, plat::MsgButtons, plat::MsgResult&) {
      messages.push_back({ZString(caption), ZString(text)});
      return true;
    });
  }
  ~MessageLog() { plat::SetMessageHook(nullptr); }
  MessageLog(const MessageLog&) = delete;
  MessageLog& operator=(const MessageLog&) = delete;

  std::u16string LastText() const { return messages.empty() ? u"" : messages.back().text; }
  std::u16string LastCaption() const { return messages.empty() ? u"" : messages.back().caption; }

  std::vector<ShownMessage> messages;
};

inline std::u16string W(const std::string& s) { return plat::Utf8ToUtf16(s); }

}  // namespace vtest
