// Captures the messages the system shows, in order, for the test that owns it:
// MessageLog those that reach the message boxes, RecordingFunnel those given
// to a funnel.
#pragma once

#include <string>
#include <vector>

#include "foundation/io/message_funnel.h"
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

// A funnel that keeps what it is given and answers as told.
class RecordingFunnel : public ZMessageFunnel {
 public:
  using ZMessageFunnel::ShowMessage;
  plat::MsgResult ShowMessage(ZStringView caption, ZStringView text, plat::MsgButtons buttons) override {
    messages.push_back({ZString(caption), ZString(text)});
    this->buttons.push_back(buttons);
    return buttons == plat::MsgButtons::Ok ? plat::MsgResult::Ok : answer;
  }

  std::u16string LastText() const { return messages.empty() ? u"" : messages.back().text; }
  std::u16string LastCaption() const { return messages.empty() ? u"" : messages.back().caption; }

  std::vector<ShownMessage> messages;
  std::vector<plat::MsgButtons> buttons;
  plat::MsgResult answer = plat::MsgResult::Yes;
};

inline std::u16string W(const std::string& s) { return plat::Utf8ToUtf16(s); }

}  // namespace vtest
